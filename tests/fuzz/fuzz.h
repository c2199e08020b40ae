// SPDX-License-Identifier: MIT
// What the fuzz targets share: the program's own code, from its source,
// unchanged, and a way to show the input that made a target fail.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "reader.h"

using namespace atlag;

namespace {

// Prints what, then the input as a C string, and ends the run for libFuzzer to report.
[[noreturn]] void differs(const std::string& in, const std::string& what) {
  std::fprintf(stderr, "%s\ninput of %zu bytes: \"", what.c_str(), in.size());
  for (unsigned char c : in)
    std::fprintf(stderr, c == '\\' || c == '"' || c < 0x20 || c > 0x7E ? "\\x%02X" : "%c", c);
  std::fprintf(stderr, "\"\n");
  std::abort();
}

}  // namespace
