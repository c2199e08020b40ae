# SPDX-License-Identifier: MIT
# Makes the RPM package: cmake -D build=... -D here=... -D root=... -D rpmbuild=...
# -D strip=... -D arch=RPMARCH -D date=EPOCH -D rpm=FILE -P rpm.cmake, as the
# target rpm runs it: rpmbuild reads HERE/atlag.rpm.txt, which CMake filled
# in from rpm.in, with the licences of download.cmake's facts put in. The
# package is the same bit for bit whatever the checkout's path, the umask or
# the time: its build time and every file's time are its date
# (SOURCE_DATE_EPOCH when the caller sets one, else the changelog's), its
# build host is fixed, and modes are set here.
cmake_minimum_required(VERSION 3.22)
include(${CMAKE_CURRENT_LIST_DIR}/stage.cmake)

# Its licence: atlag's, and those of what the static link copied in.
include(${here}/facts.cmake)
file(READ ${here}/atlag.rpm.txt recipe)
string(REPLACE "@rpm_licence@" "MIT AND ${runtime_licence} AND ${gcc_licence}" recipe "${recipe}")
file(WRITE ${here}/rpmbuild-input.txt "${recipe}")

# What the package holds: the .deb's files, and the licence and notices.
set(licenses ${root}/usr/share/licenses/atlag)
file(REMOVE_RECURSE ${here}/rpmbuild)
stage(${root})
file(MAKE_DIRECTORY ${licenses})
file(COPY ${build}/download/LICENSE ${build}/download/NOTICES DESTINATION ${licenses})
files_as_listed(${root} rpm)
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
  ${here}/rpmbuild-input.txt)
file(COPY_FILE ${top}/out/atlag.rpm ${rpm})
