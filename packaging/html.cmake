# SPDX-License-Identifier: MIT
# A manual page as one HTML file, as the target html makes it (with
# packaging/CMakeLists.txt's -D values). mandoc writes it with a small style
# sheet inside; the project's is added to that, the page's language set, and
# every link must stay inside the page, and lead to an anchor there, so that
# the file reads the same wherever it is opened from.
cmake_minimum_required(VERSION 3.22)
execute_process(COMMAND ${mandoc} -T html -K utf-8 ${page} OUTPUT_VARIABLE html
  ERROR_VARIABLE warnings RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR warnings)
  message(FATAL_ERROR "mandoc -T html ${page}: ${warnings}")
endif()
file(READ ${style} css)
if(NOT html MATCHES "<html>" OR NOT html MATCHES "</style>")
  message(FATAL_ERROR "mandoc's page holds no <html> or no <style>: its form has changed")
endif()
string(REPLACE "<html>" "<html lang=\"${lang}\">" html "${html}")
# mandoc's id of a heading stops at its first letter beyond ASCII (NÉV gives
# #N, ÖSSZEGZÉS none at all): each heading's id is its whole text instead,
# its Hungarian letters without their accents, its words joined by _.
# The entities' ; would split CMake's lists: it is @semicolon@ until the end.
string(REPLACE ";" "@semicolon@" html "${html}")
set(plain 00C1=A 00C9=E 00CD=I 00D3=O 00D6=O 0150=O 00DA=U 00DC=U 0170=U
  00E1=a 00E9=e 00ED=i 00F3=o 00F6=o 0151=o 00FA=u 00FC=u 0171=u)
string(REGEX MATCHALL "<h[12] class=\"S[hs]\"[^>]*>[^<]*(<a [^>]*>[^<]*</a>)?[^<]*</h[12]>" heads "${html}")
set(ids "")
foreach(head IN LISTS heads)
  string(REGEX MATCH "^<(h[12]) class=\"(S[hs])\"" _ "${head}")
  set(tag ${CMAKE_MATCH_1})
  set(class ${CMAKE_MATCH_2})
  string(REGEX REPLACE "<[^>]*>" "" text "${head}")
  set(id "${text}")
  foreach(pair IN LISTS plain)
    string(REGEX MATCH "^(.+)=(.)$" _ "${pair}")
    string(REPLACE "&#x${CMAKE_MATCH_1}@semicolon@" "${CMAKE_MATCH_2}" id "${id}")
  endforeach()
  string(STRIP "${id}" id)
  string(REGEX REPLACE "[ \t\n]+" "_" id "${id}")
  if(NOT id MATCHES "^[A-Za-z0-9_]+$" OR id IN_LIST ids)
    message(FATAL_ERROR "${page}: the heading ${text} gives no id of its own: ${id}")
  endif()
  list(APPEND ids "${id}")
  string(REPLACE "${head}" "<${tag} class=\"${class}\" id=\"${id}\"><a class=\"permalink\" href=\"#${id}\">${text}</a></${tag}>" html "${html}")
endforeach()
string(REPLACE "@semicolon@" ";" html "${html}")
string(REPLACE "</style>" "${css}</style>" html "${html}")
string(REGEX MATCHALL "(href|src)=\"[^\"]*\"" links "${html}")
foreach(link IN LISTS links)
  if(NOT link MATCHES "^href=\"#([^\"]*)\"$")
    message(FATAL_ERROR "${page}: the page links out of itself: ${link}")
  elseif(NOT html MATCHES "id=\"${CMAKE_MATCH_1}\"")
    message(FATAL_ERROR "${page}: the page links to no anchor of its own: ${link}")
  endif()
endforeach()
file(WRITE ${out} "${html}")
