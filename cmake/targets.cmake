# SPDX-License-Identifier: MIT
# packaging/targets for CMake, read by the one reader of it, scripts/lib.sh's
# target and targets (a Linux build runs bash for lib.sh's runner already):
#
#   atlag_target(NAME FIELD VAR)   VAR: the FIELD of the target NAME (Debian's name or the triple)
#   atlag_targets(VAR)             VAR: the names of every target
# Each stops, saying why, at a name or field the table does not have.
function(atlag_target name field var)
  if(name STREQUAL "")  # atlag_targets
    set(ask targets)
  else()
    set(ask target ${name} ${field})
  endif()
  execute_process(COMMAND bash -c [[. "$0/scripts/lib.sh" && "$@"]]
    ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/.. ${ask} OUTPUT_VARIABLE lines ERROR_VARIABLE why
    RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    string(REGEX MATCH "^[^\n]*" why "${why}")  # lib.sh's own FAILED line follows
    message(FATAL_ERROR "${why}")
  endif()
  string(REPLACE "\n" ";" lines "${lines}")
  set(${var} "${lines}" PARENT_SCOPE)
endfunction()

function(atlag_targets var)
  atlag_target("" "" names)
  set(${var} "${names}" PARENT_SCOPE)
endfunction()
