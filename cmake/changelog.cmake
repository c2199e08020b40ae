# SPDX-License-Identifier: MIT
# CMake's one reader of CHANGELOG (scripts/lib.sh's changelog is the shell's):
#
#   atlag_changelog(FILE)
#
# sets, from the entries of FILE, Debian's changelog format:
#   ATLAG_VERSION        the latest entry's version
#   ATLAG_EPOCH          its date, in seconds since 1970
#   ATLAG_DAY            its date as YYYY-MM-DD
#   ATLAG_RPM_CHANGELOG  every entry as RPM's %changelog has it: "* Sun Dec 20
#                        2026 NAME <MAIL> - VERSION-1", then its items as "- " lines
# and stops, saying why, where the latest entry lacks one of them.
function(atlag_changelog file)
  file(STRINGS ${file} lines)
  set(version "")
  set(epoch "")
  set(rpm "")
  set(items "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^atlag \\(([0-9][0-9.]*)\\) ")
      set(entry ${CMAKE_MATCH_1})
      if(NOT version)
        set(version ${entry})
      endif()
    elseif(line MATCHES "^  \\* (.*)")
      string(APPEND items "- ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^    (.*)")
      string(APPEND items "  ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^ -- (.*>)  ([A-Z][a-z][a-z]), 0?([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) (.*)$")
      string(APPEND rpm "* ${CMAKE_MATCH_2} ${CMAKE_MATCH_4} ${CMAKE_MATCH_3} ${CMAKE_MATCH_5} "
        "${CMAKE_MATCH_1} - ${entry}-1\n${items}\n")
      set(items "")
      set(d ${CMAKE_MATCH_3})
      set(month ${CMAKE_MATCH_4})
      set(y ${CMAKE_MATCH_5})
      if(epoch STREQUAL "" AND CMAKE_MATCH_6 MATCHES "^([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) ([-+])([0-9][0-9])([0-9][0-9])$")
        # Days since 1970 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
        string(FIND "JanFebMarAprMayJunJulAugSepOctNovDec" "${month}" m)
        math(EXPR m "${m} / 3 + 1")
        if(m LESS_EQUAL 2)
          math(EXPR y "${y} - 1")
          math(EXPR shifted "${m} + 9")
        else()
          math(EXPR shifted "${m} - 3")
        endif()
        math(EXPR era "${y} / 400")
        math(EXPR yoe "${y} - ${era} * 400")
        math(EXPR doy "(153 * ${shifted} + 2) / 5 + ${d} - 1")
        math(EXPR days "${era} * 146097 + ${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy} - 719468")
        # 1HH - 100: a leading zero is no octal.
        math(EXPR offset "(1${CMAKE_MATCH_5} - 100) * 3600 + (1${CMAKE_MATCH_6} - 100) * 60")
        if(CMAKE_MATCH_4 STREQUAL "+")
          math(EXPR offset "0 - ${offset}")
        endif()
        math(EXPR epoch "${days} * 86400 + (1${CMAKE_MATCH_1} - 100) * 3600 + (1${CMAKE_MATCH_2} - 100) * 60 + 1${CMAKE_MATCH_3} - 100 + ${offset}")
      endif()
    endif()
  endforeach()
  if(NOT version)
    message(FATAL_ERROR "${file} does not begin with an entry \"atlag (VERSION) ...\"")
  elseif(epoch STREQUAL "")
    message(FATAL_ERROR "${file}: no date in its latest entry's last line")
  endif()
  # string(TIMESTAMP) gives the time of SOURCE_DATE_EPOCH, where that is set.
  set(saved "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
  string(TIMESTAMP day "%Y-%m-%d" UTC)
  if(saved STREQUAL "")
    unset(ENV{SOURCE_DATE_EPOCH})
  else()
    set(ENV{SOURCE_DATE_EPOCH} "${saved}")
  endif()
  string(STRIP "${rpm}" rpm)
  set(ATLAG_VERSION ${version} PARENT_SCOPE)
  set(ATLAG_EPOCH ${epoch} PARENT_SCOPE)
  set(ATLAG_DAY ${day} PARENT_SCOPE)
  set(ATLAG_RPM_CHANGELOG "${rpm}" PARENT_SCOPE)
endfunction()
