# SPDX-License-Identifier: MIT
# Makes the RPM package: cmake -D build=... -D here=... -D root=... -D rpmbuild=...
# -D strip=... -D arch=RPMARCH -D date=EPOCH -D rpm=FILE -P rpm.cmake, as the
# target rpm runs it, from the spec that CMake made in HERE. The package is
# the same bit for bit whatever the checkout's path, the umask or the time:
# its build time and every file's time are its date (SOURCE_DATE_EPOCH when
# the caller sets one, else the changelog's), its build host is fixed, and
# modes are set here.
cmake_minimum_required(VERSION 3.22)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}")
  endif()
endfunction()

if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(date "$ENV{SOURCE_DATE_EPOCH}")
endif()

# What the package holds, staged as it is installed.
set(licenses ${root}/usr/share/licenses/atlag)
file(REMOVE_RECURSE ${root} ${here}/rpmbuild)
run(${CMAKE_COMMAND} --install ${build} --prefix ${root}/usr --strip)
run(${strip} --remove-section=.comment ${root}/usr/bin/atlag)  # compiler versions, as in the .deb
run(gzip -9n ${root}/usr/share/man/man1/atlag.1)
file(MAKE_DIRECTORY ${licenses})
file(COPY ${build}/download/LICENSE ${build}/download/NOTICES DESTINATION ${licenses})
run(chmod -R u=rwX,go=rX ${root})

# No stripping, compressing or debug package of rpmbuild's own: the files are
# the .deb's, and a cross build's program is not for the host's tools.
set(top ${here}/rpmbuild)
run(${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${date}
  ${rpmbuild} -bb --quiet --target ${arch}-linux
  --define "_topdir ${top}" --define "_tmppath ${top}/tmp" --define "_rpmdir ${top}/out"
  --define "_rpmfilename atlag.rpm" --define "_buildhost reproducible"
  --define "use_source_date_epoch_as_buildtime 1" --define "clamp_mtime_to_source_date_epoch 1"
  --define "_build_id_links none" --define "debug_package %{nil}" --define "__os_install_post %{nil}"
  --define "_binary_payload w9.gzdio"
  ${here}/atlag.spec)
file(COPY_FILE ${top}/out/atlag.rpm ${rpm})
