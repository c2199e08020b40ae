# SPDX-License-Identifier: MIT
# What deb.cmake and rpm.cmake share, included by each: the package's date,
# stage(ROOT), the files of a package staged as they are installed, and
# files_as_listed(ROOT KIND), the check of what was staged.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
set(contents ${CMAKE_CURRENT_LIST_DIR}/contents)

# The date: SOURCE_DATE_EPOCH when the caller sets one, else the changelog's
# (-D date=EPOCH, as CMake read it).
if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(date "$ENV{SOURCE_DATE_EPOCH}")
endif()

# stage(ROOT): the build (-D build=...) installed below ROOT/usr, stripped
# (with -D strip=..., of the build's own toolchain) of its symbols and of the
# compiler versions, which lintian flags, and with its manual pages compressed.
function(stage root)
  file(REMOVE_RECURSE ${root})
  run(${CMAKE_COMMAND} --install ${build} --prefix ${root}/usr --strip)
  run(${strip} --remove-section=.comment ${root}/usr/bin/atlag)
  file(GLOB_RECURSE pages ${root}/usr/share/man/*)
  run(gzip -9n ${pages})
endfunction()

# files_as_listed(ROOT KIND): the files below ROOT are those that
# packaging/contents gives KIND, or the script stops, naming the difference.
function(files_as_listed root kind)
  file(STRINGS ${contents} rows REGEX "^${kind} +")
  list(TRANSFORM rows REPLACE "^${kind} +" "")
  list(SORT rows)
  file(GLOB_RECURSE staged RELATIVE ${root} ${root}/*)
  list(SORT staged)
  if(NOT staged STREQUAL rows)
    message(FATAL_ERROR "the ${kind} package would hold: ${staged}\npackaging/contents gives: ${rows}")
  endif()
endfunction()
