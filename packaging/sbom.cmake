# SPDX-License-Identifier: MIT
# The bill of materials of one binary download of a release, in CycloneDX
# 1.6 JSON, as packaging/release makes it beside each:
#
#   cmake -D facts=BUILD/packaging/facts.cmake -D download=FILE -D kind=KIND
#     -D files=DIR -D version=VERSION -D epoch=SECONDS -D source_sha256=SUM
#     -D maintainer='NAME <ADDRESS>' -D objdump=OBJDUMP
#     -D out=FILE.cdx.json -P sbom.cmake
#
#   maintainer  who publishes the release, ATLAG_MAINTAINER as the build
#               has it: the bill's author, and the supplier and maker of
#               the download, of atlag and of the download's files.
#   objdump     the toolchain's (CMAKE_OBJDUMP), which reads what the
#               program imports: the DLLs of Windows, which the bill names;
#               for Linux nothing, or there is no bill.
#
# What a bill names, docs/packaging.md says ("The bills of materials");
# whether one is valid and true, packaging/bill.py. Its time is EPOCH and
# its serial number is made of the download's bytes, so that two runs give
# the same bytes.
cmake_minimum_required(VERSION 3.22)
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
include(${facts})
get_filename_component(name ${download} NAME)
file(SHA256 ${download} sha256)
if(NOT maintainer MATCHES "^([^<>]*[^<> ]) <([^<> ]+@[^<> ]+)>$")
  message(FATAL_ERROR "the maintainer is not \"Name <address>\": \"${maintainer}\"")
endif()
set(maintainer_name "${CMAKE_MATCH_1}")
set(maintainer_email "${CMAKE_MATCH_2}")

# json_string(VAR TEXT): TEXT as a JSON string.
function(json_string var text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  string(REPLACE "\r" "\\r" text "${text}")
  string(REPLACE "\t" "\\t" text "${text}")
  set(${var} "\"${text}\"" PARENT_SCOPE)
endfunction()

# object(VAR KEY VALUE...): VAR holds a JSON object of those keys; a value is
# a string, or JSON already when it begins with [ or {. The arguments are
# read by their index, as ARGN would split a text at its semicolons.
function(object var)
  set(json "{}")
  math(EXPR last "${ARGC} - 1")
  foreach(i RANGE 1 ${last} 2)
    math(EXPR j "${i} + 1")
    set(value "${ARGV${j}}")
    if(NOT value MATCHES "^[[{]")
      json_string(value "${value}")
    endif()
    string(JSON json SET "${json}" "${ARGV${i}}" "${value}")
  endforeach()
  set(${var} "${json}" PARENT_SCOPE)
endfunction()

function(sha256 var sum)
  object(hash alg SHA-256 content ${sum})
  set(${var} "[${hash}]" PARENT_SCOPE)
endfunction()

# purl_part(VAR TEXT): TEXT as the name, version or qualifier value of a
# package URL in its canonical form (ECMA-427): every byte percent-encoded
# but letters, digits, ".-_~" and the colon, so "+" is "%2B" and "~" stays.
function(purl_part var text)
  set(encoded "")
  string(LENGTH "${text}" length)
  set(i 0)
  while(i LESS length)
    string(SUBSTRING "${text}" ${i} 1 c)
    if(NOT c MATCHES "^[A-Za-z0-9.~:_-]$")
      string(HEX "${c}" c)
      string(TOUPPER "%${c}" c)
    endif()
    string(APPEND encoded "${c}")
    math(EXPR i "${i} + 1")
  endwhile()
  set(${var} "${encoded}" PARENT_SCOPE)
endfunction()

# deb(VAR PACKAGE ARCH): of "NAME (= VERSION)", a Debian 12 package of ARCH
# (source, for a source package), VAR_name, VAR_version and VAR its purl.
function(deb var package arch)
  if(NOT package MATCHES "^([^ ]+) \\(= ([^)]+)\\)")
    message(FATAL_ERROR "not a Debian package with its version: \"${package}\"")
  endif()
  set(${var}_name "${CMAKE_MATCH_1}" PARENT_SCOPE)
  set(${var}_version "${CMAKE_MATCH_2}" PARENT_SCOPE)
  purl_part(n "${CMAKE_MATCH_1}")
  purl_part(v "${CMAKE_MATCH_2}")
  purl_part(arch "${arch}")
  set(${var} "pkg:deb/debian/${n}@${v}?arch=${arch}&distro=debian-12" PARENT_SCOPE)
endfunction()

# Who publishes the release, and who made what it was built with.
object(contact name "${maintainer_name}" email "${maintainer_email}")
object(publisher name "${maintainer_name}" contact "[${contact}]")
object(debian name Debian url "[\"https://www.debian.org/\"]")
object(microsoft name "Microsoft Corporation" url "[\"https://www.microsoft.com/\"]")

contents(${kind} rows)
set(program ${rows})
list(FILTER program INCLUDE REGEX "^((usr/)?bin/)?atlag(\\.exe)?$")
if(NOT rows)
  message(FATAL_ERROR "packaging/contents has no kind \"${kind}\"")
elseif(NOT program)
  message(FATAL_ERROR "packaging/contents gives ${kind} no atlag or atlag.exe")
endif()
get_filename_component(program_name ${program} NAME)

# What the program imports: on Windows the system's DLLs, which the bill
# names; a static Linux build must import nothing, as its bill names nothing.
if(NOT objdump)
  message(FATAL_ERROR "${name}: what ${program} imports is read with the objdump of its toolchain: -D objdump=...")
endif()
execute_process(COMMAND ${objdump} -p ${files}/${program} OUTPUT_VARIABLE dump
  COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "\n[\t ]*(DLL Name:|NEEDED)[\t ]+[^\n]*" imports "${dump}")
list(TRANSFORM imports REPLACE "^\n[\t ]*(DLL Name:|NEEDED)[\t ]+" "")
list(TRANSFORM imports STRIP)
foreach(lib IN LISTS imports)
  if(NOT lib MATCHES "^[A-Za-z0-9_.+-]+$")
    message(FATAL_ERROR "${program} imports a library of an unlikely name: \"${lib}\"")
  endif()
endforeach()
list(REMOVE_DUPLICATES imports)
list(SORT imports)
if(kind STREQUAL "windows" AND NOT imports)
  message(FATAL_ERROR "${objdump} -p finds no DLL that ${program} imports")
elseif(NOT kind STREQUAL "windows" AND imports)
  list(JOIN imports ", " imports)
  message(FATAL_ERROR "${program} needs shared libraries (${imports}), which a static build has none of")
endif()

# library(VAR REF SOURCE LICENCES PART): what the static link copied in.
function(library var ref source licences part)
  deb(p "${source}" source)
  object(linkage name atlag:linkage value "statically linked into ${program_name}: ${part}")
  object(json bom-ref ${ref} type library supplier "${debian}" name ${p_name} version ${p_version}
    purl ${p} licenses "${licences}" properties "[${linkage}]")
  set(${var} "${json}" PARENT_SCOPE)
endfunction()

# tool(VAR PACKAGE): the Debian package "NAME (= VERSION) ARCH" of a tool.
function(tool var package)
  string(REGEX REPLACE ".* " "" arch "${package}")
  deb(p "${package}" ${arch})
  object(json type application supplier "${debian}" name ${p_name} version ${p_version} purl ${p})
  set(${var} "${json}" PARENT_SCOPE)
endfunction()

object(gcc_licence expression "${gcc_licence}")
if(runtime_source MATCHES "^mingw-w64 ")
  # Debian's copyright file gives the others by short names of its own, not
  # all of them SPDX's: they go under one name, with that file as the text,
  # the one that the notices carry.
  set(mingw_copyright /usr/share/doc/mingw-w64-x86-64-dev/copyright)
  if(NOT EXISTS ${mingw_copyright})
    message(FATAL_ERROR "no ${mingw_copyright} (Debian's mingw-w64-x86-64-dev)")
  endif()
  file(READ ${mingw_copyright} copyright)
  object(zpl id ${runtime_licence})
  object(copyright_text contentType text/plain content "${copyright}")
  object(others name LicenseRef-mingw-w64-copyright text "${copyright_text}")
  set(runtime_licences "[{\"license\": ${zpl}}, {\"license\": ${others}}]")
  # The C library is Windows' own msvcrt.dll, imported, as the DLLs below.
  set(part "MinGW-w64's start-up code and its own helpers (libmingw32, libmingwex)")
  set(gcc_part "the GCC runtime (libstdc++, libgcc, libssp)")
else()
  object(runtime_licence expression "${runtime_licence}")
  set(runtime_licences "[${runtime_licence}]")
  set(part "the GNU C library")
  set(gcc_part "the GCC runtime (libstdc++, libgcc)")
endif()
library(gcc gcc-runtime "${gcc_source}" "[${gcc_licence}]" "${gcc_part}")
library(runtime runtime "${runtime_source}" "${runtime_licences}" "${part}")
set(atlag_needs runtime gcc-runtime)

# The DLLs that atlag.exe imports: Windows' own, needed where it runs, and
# no part of the download, so of whatever version that Windows has.
set(system "")
set(system_refs "")
if(imports)
  set(dlls "")
  object(linkage name atlag:linkage value "imported by ${program_name} when it starts: the system's own")
  foreach(dll IN LISTS imports)
    object(c bom-ref windows:${dll} type library supplier "${microsoft}" name ${dll} scope required
      properties "[${linkage}]")
    list(APPEND dlls "${c}")
    list(APPEND atlag_needs windows:${dll})
    list(APPEND system_refs windows:${dll})
  endforeach()
  string(JOIN ", " dll_list ${dlls})
  object(system bom-ref windows type operating-system supplier "${microsoft}" name Windows scope required
    description "The system that ${program_name} runs on, which provides the DLLs it imports: not in the download"
    components "[${dll_list}]")
  list(APPEND atlag_needs windows)
  list(PREPEND system_refs windows)
endif()

# atlag, built from the source tarball, with them in it: the program's
# file is where it is found, by the same sha256.
file(SHA256 ${files}/${program} program_sha256)
sha256(program_hashes ${program_sha256})
sha256(source_hashes ${source_sha256})
object(source_ref type source-distribution url atlag-${version}.tar.gz hashes "${source_hashes}")
object(occurrence location ${program})
purl_part(purl_version "${version}")
object(atlag bom-ref atlag type application supplier "${publisher}" manufacturer "${publisher}" name atlag
  version ${version} hashes "${program_hashes}" licenses "[{\"license\": {\"id\": \"MIT\"}}]"
  purl pkg:generic/atlag@${purl_version} externalReferences "[${source_ref}]"
  evidence "{\"occurrences\": [${occurrence}]}" components "[${runtime}, ${gcc}]")

# The download's files, as packaging/contents lists them.
set(file_components "")
set(file_refs "")
foreach(path IN LISTS rows)
  if(NOT EXISTS ${files}/${path})
    message(FATAL_ERROR "${name}: no ${path} in ${files}")
  endif()
  file(SHA256 ${files}/${path} sum)
  sha256(hashes ${sum})
  object(f bom-ref file:${path} type file supplier "${publisher}" name ${path} version ${version}
    hashes "${hashes}")
  list(APPEND file_components "${f}")
  list(APPEND file_refs file:${path})
endforeach()
string(JOIN ", " components "${atlag}" ${file_components} ${system})

# Every component has its entry, those that depend on nothing too.
set(download_needs atlag ${file_refs})
set(dependency_list "")
foreach(ref IN ITEMS download atlag runtime gcc-runtime ${file_refs} ${system_refs})
  list(TRANSFORM ${ref}_needs REPLACE ".+" "\"\\0\"" OUTPUT_VARIABLE needs)
  list(JOIN needs "," needs)
  object(d ref ${ref} dependsOn "[${needs}]")
  list(APPEND dependency_list "${d}")
endforeach()
string(JOIN ", " dependencies ${dependency_list})

# What made the bill, and what built the program.
file(SHA256 ${CMAKE_CURRENT_LIST_FILE} self_sha256)
sha256(self_hashes ${self_sha256})
object(generator type application supplier "${publisher}" group atlag name packaging/sbom.cmake
  version ${version} description "The script of atlag ${version}'s source that writes its bills of materials"
  hashes "${self_hashes}")
object(cmake type application name cmake version ${CMAKE_VERSION} description "CMake, which ran it")
tool(compiler "${compiler_package}")
tool(linker "${linker_package}")

sha256(download_hashes ${sha256})
object(subject bom-ref download type file supplier "${publisher}" manufacturer "${publisher}" name ${name}
  version ${version} hashes "${download_hashes}")
set(ENV{SOURCE_DATE_EPOCH} ${epoch})  # the time that string(TIMESTAMP) gives
string(TIMESTAMP now "%Y-%m-%dT%H:%M:%SZ" UTC)
object(metadata timestamp ${now} lifecycles "[{\"phase\": \"build\"}]" authors "[${contact}]"
  tools "{\"components\": [${generator}, ${cmake}]}"
  supplier "${publisher}" manufacturer "${publisher}" component "${subject}")

# A name-based UUID (RFC 4122, version 5) of the download's bytes.
string(UUID serial NAMESPACE 6ba7b811-9dad-11d1-80b4-00c04fd430c8 NAME "${name} ${sha256}" TYPE SHA1)
object(bom $schema http://cyclonedx.org/schema/bom-1.6.schema.json bomFormat CycloneDX specVersion 1.6
  serialNumber urn:uuid:${serial} metadata "${metadata}" components "[${components}]"
  dependencies "[${dependencies}]" formulation "[{\"components\": [${compiler}, ${linker}]}]")
string(JSON bom SET "${bom}" version 1)
file(WRITE ${out} "${bom}\n")
