# SPDX-License-Identifier: MIT
# A manual page as one HTML file, as the target html makes it:
#   cmake -D mandoc=MANDOC -D page=PAGE -D lang=LANG -D style=CSS -D out=FILE -P html.cmake
# mandoc writes it with a small style sheet inside; the project's is added to
# that, the page's language set, and every link must stay inside the page,
# so that the file reads the same wherever it is opened from.
cmake_minimum_required(VERSION 3.22)
execute_process(COMMAND ${mandoc} -T html -K utf-8 ${page} OUTPUT_VARIABLE html
  ERROR_VARIABLE warnings RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR warnings)
  message(FATAL_ERROR "mandoc -T html ${page}: ${warnings}")
endif()
file(READ ${style} css)
string(FIND "${html}" "<html>" at)
string(FIND "${html}" "</style>" end)
if(at EQUAL -1 OR end EQUAL -1)
  message(FATAL_ERROR "mandoc's page holds no <html> or no <style>: its form has changed")
endif()
string(REPLACE "<html>" "<html lang=\"${lang}\">" html "${html}")
string(REPLACE "</style>" "${css}</style>" html "${html}")
string(REGEX MATCHALL "(href|src)=\"[^\"]*\"" links "${html}")
foreach(link IN LISTS links)
  if(NOT link MATCHES "^href=\"#")
    message(FATAL_ERROR "${page}: the page links out of itself: ${link}")
  endif()
endforeach()
file(WRITE ${out} "${html}")
