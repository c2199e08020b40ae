# SPDX-License-Identifier: MIT
# Makes the Debian package, as the target deb runs it (packaging/CMakeLists.txt
# gives its -D values), after the target facts has found what the static link
# copied in (HERE/facts.cmake) and written the copyright file (HERE/copyright).
# The package is the same bit for bit whatever the checkout's path, the
# filesystem, the umask or the time: its date is the changelog's latest
# entry, modes and sizes are set here, and dpkg-deb orders the entries.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
include(${here}/facts.cmake)

set(staged ${here}/staged)
set(doc ${staged}/usr/share/doc/atlag)
stage(${staged})
file(COPY ${here}/copyright DESTINATION ${doc})
configure_file(${source}/CHANGELOG ${doc}/changelog COPYONLY)
run(gzip -9n ${doc}/changelog)
# lintian takes a static PIE for a shared library; a plain static link, it flags as such.
if(static_link STREQUAL -static-pie)
  set(static_tag shared-library-lacks-prerequisites)
else()
  set(static_tag statically-linked-binary)
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/lintian-overrides.in ${staged}/usr/share/lintian/overrides/atlag @ONLY)
files_as_listed(${staged} deb)

# Installed-Size as dpkg-gencontrol counts it: each file in KiB, rounded up,
# and 1 for each folder; not the folders' own sizes, which the filesystem sets.
file(GLOB_RECURSE files RELATIVE ${staged} ${staged}/*)
file(GLOB_RECURSE dirs LIST_DIRECTORIES true RELATIVE ${staged} ${staged}/*)
list(REMOVE_ITEM dirs ${files})
list(LENGTH dirs installed_size)
math(EXPR installed_size "${installed_size} + 1")  # the top folder
list(SORT files)
set(md5sums "")
foreach(f IN LISTS files)
  file(SIZE ${staged}/${f} size)
  math(EXPR installed_size "${installed_size} + (${size} + 1023) / 1024")
  file(MD5 ${staged}/${f} sum)
  string(APPEND md5sums "${sum}  ${f}\n")
endforeach()

# The description: the summary, then packaging/description in control's form.
file(READ ${source}/packaging/description description)
string(STRIP "${description}" description)
string(REPLACE "\n" "\n " description " ${description}")
string(REPLACE "\n \n" "\n .\n" description "${description}")
# Built-Using names the C library that the static link copied in, whose
# licence asks for its source to be kept.
set(built_using "${runtime_source}")
message(STATUS "atlag: Built-Using: ${built_using}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/control.in ${staged}/DEBIAN/control @ONLY)
file(WRITE ${staged}/DEBIAN/md5sums "${md5sums}")

# Modes and times from here, not from the umask or the checkout.
run(chmod -R u=rwX,go=rX ${staged})
run(find ${staged} -exec touch -h -d @${date} {} +)
run(${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${date}
  ${dpkg_deb} --root-owner-group -Zxz --build ${staged} ${deb})
