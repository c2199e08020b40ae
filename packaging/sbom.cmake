# SPDX-License-Identifier: MIT
# The bill of materials of one binary download of a release, in CycloneDX
# 1.6 JSON, as packaging/release makes it beside each:
#
#   cmake -D facts=BUILD/packaging/facts.cmake -D download=FILE -D kind=KIND
#     -D files=DIR -D version=VERSION -D epoch=SECONDS -D source_sha256=SUM
#     -D out=FILE.cdx.json -P sbom.cmake
#
# It names the download (its sha256), atlag (version, licence, the source
# tarball's sha256), what the static link copied into it (the C library and
# the GCC runtime, or MinGW-w64's runtime, with their Debian source packages
# as package URLs and their licences: the facts that the notices are made
# of), the files of the download (those that packaging/contents gives KIND,
# found below DIR) with their sha256, and the compiler and linker that built
# it. Its time is EPOCH and its serial number is made of the download's
# bytes, so that two runs give the same bytes.
cmake_minimum_required(VERSION 3.22)
include(${facts})
get_filename_component(name ${download} NAME)
file(SHA256 ${download} sha256)

# deb_purl(PACKAGE VAR [ARCH]): the package URL of "NAME (= VERSION)", a
# Debian 12 source package, or of a binary one for ARCH.
function(deb_purl package var)
  if(NOT package MATCHES "^([^ ]+) \\(= ([^)]+)\\)")
    message(FATAL_ERROR "not a Debian package with its version: \"${package}\"")
  endif()
  set(arch source)
  if(ARGC GREATER 2)
    set(arch ${ARGV2})
  endif()
  string(REPLACE "+" "%2B" v "${CMAKE_MATCH_2}")
  string(REPLACE "~" "%7E" v "${v}")
  set(${var} "pkg:deb/debian/${CMAKE_MATCH_1}@${v}?arch=${arch}&distro=debian-12" PARENT_SCOPE)
endfunction()

# object(VAR KEY VALUE...): VAR holds a JSON object of those keys; a value is
# a string, or JSON already when it begins with [ or {.
function(object var)
  set(json "{}")
  set(args ${ARGN})
  while(args)
    list(POP_FRONT args key value)
    if(value MATCHES "^[[{]")
      string(JSON json SET "${json}" "${key}" "${value}")
    else()
      string(REPLACE "\\" "\\\\" value "${value}")
      string(REPLACE "\"" "\\\"" value "${value}")
      string(JSON json SET "${json}" "${key}" "\"${value}\"")
    endif()
  endwhile()
  set(${var} "${json}" PARENT_SCOPE)
endfunction()

# array(VAR JSON...): VAR holds a JSON array of them.
function(array var)
  list(JOIN ARGN "," items)
  set(${var} "[${items}]" PARENT_SCOPE)
endfunction()

function(sha256 var sum)
  object(hash alg SHA-256 content ${sum})
  array(hashes "${hash}")
  set(${var} "${hashes}" PARENT_SCOPE)
endfunction()

# library(VAR REF SOURCE LICENCES PART): what the static link copied in.
function(library var ref source licences part)
  string(REGEX REPLACE " .*" "" lib "${source}")
  string(REGEX REPLACE ".*\\(= ([^)]+)\\)" "\\1" v "${source}")
  deb_purl("${source}" purl)
  object(linkage name atlag:linkage value "statically linked into atlag: ${part}")
  array(properties "${linkage}")
  object(json bom-ref ${ref} type library name ${lib} version ${v} purl ${purl} licenses "${licences}"
    properties "${properties}")
  set(${var} "${json}" PARENT_SCOPE)
endfunction()

# tool(VAR PACKAGE): the Debian package "NAME (= VERSION) ARCH" of a tool.
function(tool var package)
  string(REGEX REPLACE " ([^ ]+)$" "" source "${package}")
  string(REGEX REPLACE ".* " "" arch "${package}")
  string(REGEX REPLACE " .*" "" tool "${package}")
  string(REGEX REPLACE ".*\\(= ([^)]+)\\).*" "\\1" v "${package}")
  deb_purl("${source}" purl ${arch})
  object(json type application name ${tool} version ${v} purl ${purl})
  set(${var} "${json}" PARENT_SCOPE)
endfunction()

# The static link's libraries.
object(gcc_expression expression "${gcc_licence}")
array(gcc_licences "${gcc_expression}")
library(gcc gcc-runtime "${gcc_source}" "${gcc_licences}" "the GCC runtime (libstdc++, libgcc)")
if(runtime_source MATCHES "^mingw-w64 ")
  object(zpl id ${runtime_licence})
  object(zpl_licence license "${zpl}")
  object(others name "the other free licences that Debian's copyright file of mingw-w64 lists, in NOTICES.txt")
  object(others_licence license "${others}")
  array(runtime_licences "${zpl_licence}" "${others_licence}")
  set(part "the MinGW-w64 runtime (start-up code and C library)")
else()
  object(runtime_expression expression "${runtime_licence}")
  array(runtime_licences "${runtime_expression}")
  set(part "the GNU C library")
endif()
library(runtime runtime "${runtime_source}" "${runtime_licences}" "${part}")

# atlag, built from the source tarball, with them in it.
object(mit id MIT)
object(mit_licence license "${mit}")
array(atlag_licences "${mit_licence}")
sha256(source_hashes ${source_sha256})
object(source_ref type source-distribution url atlag-${version}.tar.gz hashes "${source_hashes}")
array(atlag_refs "${source_ref}")
array(linked "${runtime}" "${gcc}")
object(atlag bom-ref atlag type application name atlag version ${version} licenses "${atlag_licences}"
  externalReferences "${atlag_refs}" components "${linked}")

# The download's files, as packaging/contents lists them.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/contents rows REGEX "^${kind} +")
list(TRANSFORM rows REPLACE "^${kind} +" "")
list(SORT rows)
set(file_components "")
foreach(path IN LISTS rows)
  if(NOT EXISTS ${files}/${path})
    message(FATAL_ERROR "${name}: no ${path} in ${files}")
  endif()
  file(SHA256 ${files}/${path} sum)
  sha256(hashes ${sum})
  object(f bom-ref file:${path} type file name ${path} hashes "${hashes}")
  list(APPEND file_components "${f}")
endforeach()
array(components "${atlag}" ${file_components})

array(needs "\"runtime\"" "\"gcc-runtime\"")
object(atlag_needs ref atlag dependsOn "${needs}")
object(runtime_needs ref runtime dependsOn [])
object(gcc_needs ref gcc-runtime dependsOn [])
array(dependencies "${atlag_needs}" "${runtime_needs}" "${gcc_needs}")

tool(compiler "${compiler_package}")
tool(linker "${linker_package}")
array(tool_list "${compiler}" "${linker}")
object(tools components "${tool_list}")
sha256(download_hashes ${sha256})
object(subject bom-ref download type file name ${name} version ${version} hashes "${download_hashes}")
set(ENV{SOURCE_DATE_EPOCH} ${epoch})  # the time that string(TIMESTAMP) gives
string(TIMESTAMP now "%Y-%m-%dT%H:%M:%SZ" UTC)
object(metadata timestamp ${now} tools "${tools}" component "${subject}")

# A name-based UUID (RFC 4122, version 5) of the download's bytes.
string(UUID serial NAMESPACE 6ba7b811-9dad-11d1-80b4-00c04fd430c8 NAME "${name} ${sha256}" TYPE SHA1)
object(bom bomFormat CycloneDX specVersion 1.6 serialNumber urn:uuid:${serial} metadata "${metadata}"
  components "${components}" dependencies "${dependencies}")
string(JSON bom SET "${bom}" version 1)
file(WRITE ${out} "${bom}\n")
