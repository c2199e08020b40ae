# SPDX-License-Identifier: MIT
# Makes the Debian package: cmake -D build=... -D here=... -D source=...
# -D dpkg_deb=... -D strip=... -D date=EPOCH -D deb=FILE -P deb.cmake, as the
# target deb runs it, after the target download has found what the static
# link copied in (HERE/facts.cmake) and written the copyright file.
# The package is the same bit for bit whatever the checkout's path, the
# filesystem, the umask or the time: its date is the changelog's latest
# entry, modes and sizes are set here, and dpkg-deb orders the entries.
cmake_minimum_required(VERSION 3.22)
include(${CMAKE_CURRENT_LIST_DIR}/stage.cmake)

set(root ${here}/root)
set(doc ${root}/usr/share/doc/atlag)
stage(${root})
file(MAKE_DIRECTORY ${doc} ${root}/usr/share/lintian/overrides)
file(COPY ${here}/copyright DESTINATION ${doc})
configure_file(${source}/CHANGELOG ${doc}/changelog COPYONLY)
run(gzip -9n ${doc}/changelog)
configure_file(${here}/lintian-overrides ${root}/usr/share/lintian/overrides/atlag COPYONLY)
files_as_listed(${root} deb)

# Installed-Size as dpkg-gencontrol counts it: each file in KiB, rounded up,
# and 1 for each folder; not the folders' own sizes, which the filesystem sets.
file(GLOB_RECURSE files RELATIVE ${root} ${root}/*)
file(GLOB_RECURSE dirs LIST_DIRECTORIES true RELATIVE ${root} ${root}/*)
list(REMOVE_ITEM dirs ${files})
list(LENGTH dirs kib)
math(EXPR kib "${kib} + 1")  # the root
list(SORT files)
set(md5sums "")
foreach(f IN LISTS files)
  file(SIZE ${root}/${f} size)
  math(EXPR kib "${kib} + (${size} + 1023) / 1024")
  file(MD5 ${root}/${f} sum)
  string(APPEND md5sums "${sum}  ${f}\n")
endforeach()

file(MAKE_DIRECTORY ${root}/DEBIAN)
# Built-Using names the C library that the static link copied in, whose
# licence asks for its source to be kept.
include(${here}/facts.cmake)
message(STATUS "atlag: Built-Using: ${runtime_source}")
file(READ ${here}/control control)
string(REPLACE "@installed_size@" "${kib}" control "${control}")
string(REPLACE "@built_using@" "${runtime_source}" control "${control}")
file(WRITE ${root}/DEBIAN/control "${control}")
file(WRITE ${root}/DEBIAN/md5sums "${md5sums}")

# Modes and times from here, not from the umask or the checkout.
run(chmod -R u=rwX,go=rX ${root})
run(find ${root} -exec touch -h -d @${date} {} +)
run(${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${date}
  ${dpkg_deb} --root-owner-group -Zxz --build ${root} ${deb})
