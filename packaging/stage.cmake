# SPDX-License-Identifier: MIT
# What deb.cmake and rpm.cmake share, included by each: run(), the
# package's date, and stage(ROOT), the files of a package staged as they are
# installed.
cmake_minimum_required(VERSION 3.22)

# run(COMMAND...): runs it, and stops the script if it fails.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}")
  endif()
endfunction()

# The date: SOURCE_DATE_EPOCH when the caller sets one, else the changelog's
# (-D date=EPOCH, as CMake read it).
if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(date "$ENV{SOURCE_DATE_EPOCH}")
endif()

# stage(ROOT): the build (-D build=...) installed below ROOT/usr, stripped
# (with -D strip=..., of the build's own toolchain) of its symbols and of the
# compiler versions, which lintian flags, and with its manual page compressed.
function(stage root)
  file(REMOVE_RECURSE ${root})
  run(${CMAKE_COMMAND} --install ${build} --prefix ${root}/usr --strip)
  run(${strip} --remove-section=.comment ${root}/usr/bin/atlag)
  run(gzip -9n ${root}/usr/share/man/man1/atlag.1)
endfunction()
