# SPDX-License-Identifier: MIT
# What the scripts of packaging/ that CMake runs share: run(), write(),
# contents() (CMake's one reader of packaging/contents), where Debian keeps
# the licences' texts, and what deb.cmake and rpm.cmake share: the package's
# date, stage(ROOT) and files_as_listed(ROOT KIND).
cmake_minimum_required(VERSION 3.22)
set(common_licenses /usr/share/common-licenses)
set(mingw_copyright /usr/share/doc/mingw-w64-x86-64-dev/copyright)

# contents(KIND VAR): VAR holds the paths that packaging/contents gives KIND, sorted.
function(contents kind var)
  file(STRINGS ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/contents rows REGEX "^${kind} +")
  list(TRANSFORM rows REPLACE "^${kind} +" "")
  list(SORT rows)
  set(${var} "${rows}" PARENT_SCOPE)
endfunction()

# run(COMMAND...): runs it, and stops the script if it fails.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}")
  endif()
endfunction()

# write(FILE TEXT): FILE holds TEXT, rewritten only when it changes, so that
# what depends on it is not made again.
function(write file text)
  string(SHA256 new "${text}")
  set(old "")
  if(EXISTS ${file})
    file(SHA256 ${file} old)
  endif()
  if(NOT old STREQUAL new)
    file(WRITE ${file} "${text}")
  endif()
endfunction()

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
