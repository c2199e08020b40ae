# SPDX-License-Identifier: MIT
# What the static link copied in, as the target facts finds it (not at
# configuration, so that a plain build asks nothing of dpkg; its -D values
# are packaging/CMakeLists.txt's). The Debian source packages of the GCC
# runtime and the C library (MinGW-w64's on Windows), with their SPDX
# licences, and the compiler's and linker's packages, into OUT/facts.cmake,
# for the packages, notices and bills; and OUT/copyright,
# packaging/copyright.in with the sources named; each written only when it
# changes. Where a source cannot be named, it says why and fails.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

function(refuse why)
  message(FATAL_ERROR "no facts of the static link: ${why}")
endfunction()

find_program(dpkg_query dpkg-query)
if(NOT dpkg_query)
  refuse("it needs dpkg-query (Debian's dpkg) to name what the static link copied in")
endif()

# owner_says(PATH FORMAT VAR): dpkg-query's FORMAT of the Debian package
# that holds PATH (its real path), empty where none does.
function(owner_says path format var)
  set(${var} "" PARENT_SCOPE)
  get_filename_component(path "${path}" REALPATH)
  execute_process(COMMAND ${dpkg_query} -S "${path}" OUTPUT_VARIABLE owner
    RESULT_VARIABLE rc ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX REPLACE "[,:] .*" "" owner "${owner}")
  if(rc EQUAL 0)
    execute_process(COMMAND ${dpkg_query} -W "-f=${format}" "${owner}" OUTPUT_VARIABLE says)
    set(${var} "${says}" PARENT_SCOPE)
  endif()
endfunction()

# debian_source(FILE PATTERN VAR): "NAME (= VERSION)", the Debian source
# package, of a name that matches PATTERN, of the code in FILE, a file that
# the compiler links: the source of the package that holds FILE or, where
# that package repackages another's build (a cross or MinGW toolchain), the
# one its Built-Using names. Empty where no Debian package holds FILE.
function(debian_source file pattern var)
  execute_process(COMMAND ${compiler} -print-file-name=${file}
    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  owner_says("${path}" "\${source:Package} (= \${source:Version}), \${Built-Using}" sources)
  string(REGEX MATCH ", (${pattern} \\(= [^)]+\\))" _ ", ${sources}")
  set(${var} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

# The SPDX licences, as the notices name them; MinGW-w64's copyright file,
# which the notices carry, lists its others.
debian_source(libstdc++.a "gcc-[0-9]+" gcc_source)
set(gcc_licence "GPL-3.0-or-later WITH GCC-exception-3.1")
if(windows)
  debian_source(crt2.o "mingw-w64" runtime_source)
  set(runtime "MinGW-w64's crt2.o")
  set(runtime_licence "ZPL-2.1")
else()
  debian_source(libc.a "glibc" runtime_source)
  set(runtime "the toolchain's libc.a")
  set(runtime_licence "LGPL-2.1-or-later")
  set(libc_source "${runtime_source}")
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
  if(NOT IS_ABSOLUTE "${program}")
    find_program(path_of_${program} ${program})
    set(program "${path_of_${program}}")
  endif()
  owner_says("${program}" "\${Package} (= \${Version}) \${Architecture}" package)
  set(${var} "${package}" PARENT_SCOPE)
endfunction()
execute_process(COMMAND ${compiler} -print-prog-name=ld OUTPUT_VARIABLE linker OUTPUT_STRIP_TRAILING_WHITESPACE)
tool_package(${compiler} compiler_package)
tool_package(${linker} linker_package)
set(facts "")
foreach(fact IN ITEMS gcc_source gcc_licence runtime_source runtime_licence compiler_package linker_package)
  string(APPEND facts "set(${fact} \"${${fact}}\")\n")
endforeach()
write(${out}/facts.cmake "${facts}")
file(READ ${CMAKE_CURRENT_LIST_DIR}/copyright.in copyright)
string(CONFIGURE "${copyright}" copyright @ONLY)
write(${out}/copyright "${copyright}")
