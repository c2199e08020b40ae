# SPDX-License-Identifier: MIT
# What the scripts of packaging/ that CMake runs share: run(), write(),
# contents() (CMake's one reader of packaging/contents), and where Debian
# keeps the licences' texts.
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
