# SPDX-License-Identifier: MIT
# CMake's one reader of packaging/targets (scripts/lib.sh's target is the
# shell's): a field of a target by the field's name in the table's header.
#
#   atlag_target(NAME FIELD VAR)   VAR: the FIELD of the target NAME (Debian's name or the triple)
#   atlag_targets(VAR)             VAR: the names of every target
# Each stops, saying why, at a name or field the table does not have.
set(atlag_targets_file ${CMAKE_CURRENT_LIST_DIR}/../packaging/targets)

# The table's rows, each its trimmed fields joined by |; the header first.
function(atlag_target_rows var)
  file(STRINGS ${atlag_targets_file} rows REGEX "^[^#]")
  list(TRANSFORM rows REPLACE " *\\| *" "|")
  list(TRANSFORM rows STRIP)
  set(${var} "${rows}" PARENT_SCOPE)
endfunction()

function(atlag_target name field var)
  atlag_target_rows(rows)
  list(POP_FRONT rows header)
  string(REPLACE "|" ";" header "${header}")
  list(FIND header ${field} at)
  list(FIND header triple triple_at)
  if(at EQUAL -1)
    message(FATAL_ERROR "packaging/targets has no field \"${field}\"; it has: ${header}")
  endif()
  foreach(row IN LISTS rows)
    string(REPLACE "|" ";" row "${row}")
    list(GET row 0 row_name)
    list(GET row ${triple_at} row_triple)
    if(name STREQUAL row_name OR name STREQUAL row_triple)
      list(GET row ${at} value)
      set(${var} "${value}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  atlag_targets(names)
  message(FATAL_ERROR "packaging/targets has no target \"${name}\"; it has: ${names}")
endfunction()

function(atlag_targets var)
  atlag_target_rows(rows)
  list(POP_FRONT rows)
  list(TRANSFORM rows REPLACE "\\|.*" "")
  set(${var} "${rows}" PARENT_SCOPE)
endfunction()
