# SPDX-License-Identifier: MIT
# What deb.cmake and rpm.cmake share, included by each: the package's date,
# stage(ROOT), the files of a package staged as they are installed, and
# files_as_listed(ROOT KIND), the check of what was staged.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

# The date: SOURCE_DATE_EPOCH when the caller sets one, else the changelog's
# (-D date=EPOCH, as CMake read it).
if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(date "$ENV{SOURCE_DATE_EPOCH}")
endif()

# stage(STAGED): the build (-D build=...) installed below STAGED/usr,
# stripped (with -D strip=..., of the build's own toolchain) of its symbols
# and of the compiler versions, which lintian flags, and with its manual
# pages compressed.
function(stage staged)
  file(REMOVE_RECURSE ${staged})
  run(${CMAKE_COMMAND} --install ${build} --prefix ${staged}/usr --strip)
  run(${strip} --remove-section=.comment ${staged}/usr/bin/atlag)
  file(GLOB_RECURSE pages ${staged}/usr/share/man/*)
  run(gzip -9n ${pages})
endfunction()

# files_as_listed(STAGED KIND): the files below STAGED are those that
# packaging/contents gives KIND, or the script stops, naming the difference.
function(files_as_listed staged kind)
  contents(${kind} rows)
  file(GLOB_RECURSE held RELATIVE ${staged} ${staged}/*)
  list(SORT held)
  if(NOT held STREQUAL rows)
    message(FATAL_ERROR "the ${kind} package would hold: ${held}\npackaging/contents gives: ${rows}")
  endif()
endfunction()
