# SPDX-License-Identifier: MIT
# What a static build is published with, as the target download makes it
# (and deb and rpm, which need it), not at configuration, so that a plain
# build asks nothing of dpkg:
#
#   cmake -D compiler=CXX -D windows=0|1 -D bits=64 -D version=VERSION
#     -D source=SOURCE -D out=BUILD -P download.cmake
#
# It finds the Debian source packages of what the static link copies in (the
# C library and the GCC runtime on Linux, the GCC runtime and MinGW-w64's on
# Windows), and writes, each only when it changes:
#   BUILD/download/          README, OLVASSEL (the same in Hungarian), LICENSE and
#                            NOTICES (.txt, CR LF, for Windows)
#   BUILD/packaging/copyright   the Debian package's copyright file
#   BUILD/packaging/facts.cmake those sources and their licences, and the
#                               packages of the compiler and the linker, for
#                               the packages and their bills of materials
# Where a source cannot be named, it says why and fails.
cmake_minimum_required(VERSION 3.22)
set(here ${CMAKE_CURRENT_LIST_DIR})
set(PROJECT_VERSION ${version})
set(common_licenses /usr/share/common-licenses)
set(mingw_copyright /usr/share/doc/mingw-w64-x86-64-dev/copyright)
string(REPEAT "=" 72 rule)  # between the notices' sections

function(refuse why)
  message(FATAL_ERROR "no notices for this build: ${why}")
endfunction()

# write(FILE TEXT): FILE holds TEXT, rewritten only when it changes.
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

find_program(dpkg_query dpkg-query)
if(NOT dpkg_query)
  refuse("it needs dpkg-query (Debian's dpkg) to name what the static link copied in")
endif()

# debian_source(FILE PATTERN VAR): "NAME (= VERSION)", the Debian source
# package, of a name that matches PATTERN, of the code in FILE, a file that
# the compiler links: the source of the package that holds FILE or, where
# that package repackages another's build (a cross or MinGW toolchain), the
# one its Built-Using names. Empty where no Debian package holds FILE.
function(debian_source file pattern var)
  set(${var} "" PARENT_SCOPE)
  execute_process(COMMAND ${compiler} -print-file-name=${file}
    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  get_filename_component(path "${path}" REALPATH)
  if(NOT IS_ABSOLUTE "${path}")
    return()
  endif()
  execute_process(COMMAND ${dpkg_query} -S "${path}" OUTPUT_VARIABLE owner
    RESULT_VARIABLE rc ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX REPLACE "[,:] .*" "" owner "${owner}")
  if(rc EQUAL 0)
    execute_process(COMMAND ${dpkg_query} -W "-f=\${source:Package} (= \${source:Version}), \${Built-Using}"
      "${owner}" OUTPUT_VARIABLE sources)
    if(", ${sources}" MATCHES ", (${pattern} \\(= [^)]+\\))")
      set(${var} "${CMAKE_MATCH_1}" PARENT_SCOPE)
    endif()
  endif()
endfunction()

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

# download(TEMPLATE NAME [BOM]): TEMPLATE filled in as BUILD/download/NAME,
# with CR LF line ends for Windows, and with BOM a UTF-8 byte-order mark
# before it, by which Notepad knows UTF-8.
function(download template name)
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
  write(${out}/download/${name} "${text}")
endfunction()

debian_source(libstdc++.a "gcc-[0-9]+" gcc_source)
if(windows)
  debian_source(crt2.o "mingw-w64" runtime_source)
  set(runtime "MinGW-w64's crt2.o")
else()
  debian_source(libc.a "glibc" libc_source)
  set(runtime "the toolchain's libc.a")
  set(runtime_source "${libc_source}")
endif()
if(NOT runtime_source)
  refuse("no Debian package holds ${runtime}")
elseif(NOT gcc_source)
  refuse("no Debian package holds the toolchain's libstdc++.a")
elseif(NOT EXISTS ${common_licenses}/GPL-3 OR NOT EXISTS ${common_licenses}/LGPL-2.1)
  refuse("no ${common_licenses}/GPL-3 and LGPL-2.1 (Debian's base-files)")
elseif(windows AND NOT EXISTS ${mingw_copyright})
  refuse("no ${mingw_copyright} (Debian's mingw-w64-x86-64-dev)")
endif()

# tool_package(PROGRAM VAR): "NAME (= VERSION) ARCH", the Debian package that
# holds PROGRAM (a name on PATH or a path), empty where none does.
function(tool_package program var)
  set(${var} "" PARENT_SCOPE)
  if(NOT IS_ABSOLUTE "${program}")
    find_program(path_of_${program} ${program})
    set(program "${path_of_${program}}")
  endif()
  get_filename_component(program "${program}" REALPATH)
  execute_process(COMMAND ${dpkg_query} -S "${program}" OUTPUT_VARIABLE owner
    RESULT_VARIABLE rc ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(rc EQUAL 0)
    string(REGEX REPLACE "[,:] .*" "" owner "${owner}")
    execute_process(COMMAND ${dpkg_query} -W "-f=\${Package} (= \${Version}) \${Architecture}" "${owner}"
      OUTPUT_VARIABLE package)
    set(${var} "${package}" PARENT_SCOPE)
  endif()
endfunction()
execute_process(COMMAND ${compiler} -print-prog-name=ld OUTPUT_VARIABLE linker OUTPUT_STRIP_TRAILING_WHITESPACE)
tool_package(${compiler} compiler_package)
tool_package(${linker} linker_package)

# The SPDX licences of what the static link copied in, as the notices name them.
set(gcc_licence "GPL-3.0-or-later WITH GCC-exception-3.1")
if(windows)
  # The copyright file that the notices carry lists its other licences.
  set(runtime_licence "ZPL-2.1")
else()
  set(runtime_licence "LGPL-2.1-or-later")
endif()
set(facts "")
foreach(fact IN ITEMS gcc_source gcc_licence runtime_source runtime_licence compiler_package linker_package)
  string(APPEND facts "set(${fact} \"${${fact}}\")\n")
endforeach()
write(${out}/packaging/facts.cmake "${facts}")

file(READ ${source}/packaging/description description)
string(STRIP "${description}" description)
execute_process(COMMAND ${compiler} -dumpmachine OUTPUT_VARIABLE platform OUTPUT_STRIP_TRAILING_WHITESPACE)
file(READ ${here}/copyright.in dep5_text)
string(CONFIGURE "${dep5_text}" dep5_text @ONLY)
write(${out}/packaging/copyright "${dep5_text}")
dep5("${dep5_text}" "License: GPL-3+ with GCC-exception-3.1 exception" gcc_notice)
licence("The GCC runtime: ${gcc_source}" "${gcc_notice}" ${common_licenses}/GPL-3 gcc_text)
if(windows)
  set(platform "${bits}-bit Windows")
  set(holds "atlag.exe is linked statically, so besides atlag's own code, under the\n"
    "MIT licence of LICENSE.txt, it holds parts of the GCC runtime (libstdc++,\n"
    "libgcc and libssp), from Debian's source package ${gcc_source},\n"
    "under the GPL-3+ licence with the GCC Runtime Library Exception, and of\n"
    "the MinGW-w64 runtime (its start-up code and C library), from Debian's\n"
    "source package ${runtime_source}, under the ZPL-2.1 licence and\n"
    "the other free licences that its copyright file, below, lists.")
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
download(${here}/notices.in NOTICES${txt})
download(${source}/LICENSE LICENSE${txt})
if(windows)
  download(${here}/README.windows.in README.txt)
  download(${here}/OLVASSEL.windows.in OLVASSEL.txt BOM)
else()
  download(${here}/README.linux.in README)
  download(${here}/OLVASSEL.linux.in OLVASSEL)
endif()
