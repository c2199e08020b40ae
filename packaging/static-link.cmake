# SPDX-License-Identifier: MIT
# What the static link copied in, as the target facts finds it (not at
# configuration, so that a plain build asks nothing of dpkg):
#
#   cmake -D compiler=CXX -D windows=0|1 -D source=SOURCE -D out=BUILD/packaging -P static-link.cmake
#
# It finds the Debian source packages of what the static link copies in (the
# C library and the GCC runtime on Linux, the GCC runtime and MinGW-w64's on
# Windows) and the packages of the compiler and the linker, and writes, each
# only when it changes:
#   OUT/facts.cmake  those sources and their SPDX licences, and the tools'
#                    packages, for the packages, the notices and the bills of
#                    materials
#   OUT/copyright    the Debian package's copyright file, packaging/copyright.in
#                    with the sources named
# Where a source cannot be named, it says why and fails.
cmake_minimum_required(VERSION 3.22)
set(common_licenses /usr/share/common-licenses)
set(mingw_copyright /usr/share/doc/mingw-w64-x86-64-dev/copyright)

function(refuse why)
  message(FATAL_ERROR "no facts of the static link: ${why}")
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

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
write(${out}/facts.cmake "${facts}")


file(READ ${CMAKE_CURRENT_LIST_DIR}/copyright.in copyright)
string(CONFIGURE "${copyright}" copyright @ONLY)
write(${out}/copyright "${copyright}")
