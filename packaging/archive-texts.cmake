# SPDX-License-Identifier: MIT
# What a release's archive of a static build holds beside the program, as
# the target archive_texts makes it (packaging/CMakeLists.txt gives its -D
# values), of what the target facts found. It writes into OUT, each only
# when it changes: README, OLVASSEL (the same in Hungarian), LICENSE and
# NOTICES (what the static link copied in, with its licences' notices and
# full texts, from the build machine's /usr/share/common-licenses); for
# Windows each .txt, with CR LF line ends, and OLVASSEL.txt in UTF-8 with a
# byte-order mark.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
set(PROJECT_VERSION ${version})
string(REPEAT "=" 72 rule)  # between the notices' sections
include(${here}/facts.cmake)
set(libc_source "${runtime_source}")

# dep5(TEXT FIRST VAR): the text of the field or stand-alone paragraph that
# begins with the line FIRST in a Debian copyright file, out of its format.
function(dep5 text first var)
  string(FIND "${text}" "\n${first}\n " at)
  if(at EQUAL -1)
    message(FATAL_ERROR "packaging/copyright.in has no \"${first}\" with a text")
  endif()
  string(LENGTH "\n${first}\n" skip)
  math(EXPR at "${at} + ${skip}")
  string(SUBSTRING "${text}" ${at} -1 text)
  string(REGEX MATCH "^( [^\n]*\n)+" text "${text}")
  string(REPLACE "\n .\n" "\n\n" text "\n${text}")
  string(REPLACE "\n " "\n" text "${text}")
  string(STRIP "${text}" text)
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

# licence(TITLE NOTICE FILE VAR): a section of the notices: its title, the
# notice, and the licence's full text from the build machine's own copy.
function(licence title notice file var)
  file(READ ${file} full)
  # Not where Debian keeps the full text: it follows here.
  string(REGEX REPLACE "On Debian systems,[^/]*/usr/share/common-licenses/[A-Za-z0-9.-]*[A-Za-z0-9]\\.\n*"
    "" notice "${notice}")
  string(STRIP "${notice}" notice)
  set(${var} "${rule}\n${title}\n\n${notice}\n\nThe full text of the licence:\n\n${full}" PARENT_SCOPE)
endfunction()

# text(TEMPLATE NAME [BOM]): TEMPLATE filled in as OUT/NAME,
# with CR LF line ends for Windows, and with BOM a UTF-8 byte-order mark
# before it, by which Notepad knows UTF-8.
function(text template name)
  file(READ ${template} text)
  string(CONFIGURE "${text}" text @ONLY)
  if(windows)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
  endif()
  if(ARGV2 STREQUAL BOM)
    string(ASCII 239 187 191 bom)
    string(PREPEND text "${bom}")
  endif()
  write(${out}/${name} "${text}")
endfunction()

file(READ ${source}/packaging/description description)
string(STRIP "${description}" description)
execute_process(COMMAND ${compiler} -dumpmachine OUTPUT_VARIABLE platform OUTPUT_STRIP_TRAILING_WHITESPACE)
file(READ ${here}/copyright dep5_text)
dep5("${dep5_text}" "License: GPL-3+ with GCC-exception-3.1 exception" gcc_notice)
licence("The GCC runtime: ${gcc_source}" "${gcc_notice}" ${common_licenses}/GPL-3 gcc_text)
if(windows)
  set(platform "${bits}-bit Windows")
  set(holds "atlag.exe is linked statically, so besides atlag's own code, under the\n"
    "MIT licence of LICENSE.txt, it holds parts of the GCC runtime (libstdc++,\n"
    "libgcc and libssp), from Debian's source package ${gcc_source},\n"
    "under the GPL-3+ licence with the GCC Runtime Library Exception, and of\n"
    "the MinGW-w64 runtime (its start-up code and its own helpers, libmingw32\n"
    "and libmingwex), from Debian's source package ${runtime_source},\n"
    "under the ZPL-2.1 licence and the other free licences that its copyright\n"
    "file, below, lists. Its C library is Windows' own, msvcrt.dll.")
  string(JOIN "" holds ${holds})
  file(READ ${mingw_copyright} mingw_text)
  set(texts "${gcc_text}\n${rule}\nThe MinGW-w64 runtime: ${runtime_source}, Debian's copyright file of it\n\n${mingw_text}")
  set(txt .txt)
else()
  dep5("${dep5_text}" "Comment:" holds)
  dep5("${dep5_text}" "License: LGPL-2.1+" libc_notice)
  licence("The GNU C library: ${libc_source}" "${libc_notice}" ${common_licenses}/LGPL-2.1 libc_text)
  set(texts "${libc_text}\n${gcc_text}")
  set(txt "")
endif()
text(${CMAKE_CURRENT_LIST_DIR}/notices.in NOTICES${txt})
text(${source}/LICENSE LICENSE${txt})
if(windows)
  text(${CMAKE_CURRENT_LIST_DIR}/README.windows.in README.txt)
  text(${CMAKE_CURRENT_LIST_DIR}/OLVASSEL.windows.in OLVASSEL.txt BOM)
else()
  text(${CMAKE_CURRENT_LIST_DIR}/README.linux.in README)
  text(${CMAKE_CURRENT_LIST_DIR}/OLVASSEL.linux.in OLVASSEL)
endif()
