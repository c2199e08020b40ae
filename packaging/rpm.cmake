# SPDX-License-Identifier: MIT
# Makes the RPM package of the static build, as the target rpm runs it
# (packaging/CMakeLists.txt gives its -D values), with HERE/atlag.spec: the
# staged files go in as the build made them; the licence is atlag's and that
# of what the static link copied in (HERE/facts.cmake). The package is the
# same bit for bit whatever the checkout's path, the umask or the time: its
# build time and every file's time are its date, its build host is fixed,
# and modes are set here.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
include(${here}/facts.cmake)

# What the package holds: the .deb's files, and the licence and notices.
set(staged ${here}/rpm-staged)
set(licenses ${staged}/usr/share/licenses/atlag)
stage(${staged})
file(COPY ${build}/archive/LICENSE ${build}/archive/NOTICES DESTINATION ${licenses})
files_as_listed(${staged} rpm)
run(chmod -R u=rwX,go=rX ${staged})

# Its %files, as packaging/contents gives them; a licence is marked so, and a
# translation with its language.
contents(rpm rows)
list(TRANSFORM rows PREPEND "/")
list(TRANSFORM rows REPLACE "^(/usr/share/licenses/.*)" "%license \\1")
list(TRANSFORM rows REPLACE "^(/.*/man/([a-z][a-z])/.*)" "%lang(\\2) \\1")
list(JOIN rows "\n" listed)
file(WRITE ${staged}.files "%dir %{_datadir}/licenses/atlag\n${listed}\n")

# No stripping, compressing or debug package of rpmbuild's own: the files are
# the .deb's, and a cross build's program is not for the host's tools. No
# BuildRequires either: nothing is built.
set(top ${here}/rpmbuild)
file(REMOVE_RECURSE ${top})
# rpmbuild runs each script of the recipe by a path it does not quote: where
# the build's path holds a blank, they are written to a folder of /tmp instead.
set(scripts ${top}/tmp)
if(scripts MATCHES "[ \t]")
  execute_process(COMMAND mktemp -d /tmp/atlag-rpmbuild.XXXXXX OUTPUT_VARIABLE scripts
    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endif()
run(${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${date}
  ${rpmbuild} -bb --quiet --nodeps --target ${arch}-linux
  --define "atlag_staged ${staged}" --define "atlag_licence MIT AND ${runtime_licence} AND ${gcc_licence}"
  --define "packager ${maintainer}"
  --define "_topdir ${top}" --define "_tmppath ${scripts}" --define "_rpmdir ${top}/out"
  --define "_rpmfilename atlag.rpm" --define "_buildhost reproducible"
  --define "use_source_date_epoch_as_buildtime 1" --define "clamp_mtime_to_source_date_epoch 1"
  --define "_build_id_links none" --define "debug_package %{nil}" --define "__os_install_post %{nil}"
  --define "_binary_payload w9.gzdio"
  ${here}/atlag.spec)
file(COPY_FILE ${top}/out/atlag.rpm ${rpm})
if(NOT scripts STREQUAL "${top}/tmp")
  file(REMOVE_RECURSE ${scripts})
endif()
