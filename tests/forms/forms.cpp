// SPDX-License-Identifier: MIT
// Form checker: for every string of a few alphabets up to a length, the
// program's own read_values, which keeps only the start of a line's number,
// must store in slot 0 what atof gives on the whole line, rounded to float,
// bit for bit (any NaN equals any NaN). Built against the platform's atof
// (glibc's here, the Windows runtime's when built with MinGW and run under
// Wine), so that the recogniser is checked against each. Run by tests/forms/run.
//
//   forms [SHARD SHARDS]    every SHARDS-th string from the SHARD-th, of each set
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "reader.h"  // the program's own reader

using namespace atlag;

namespace {

// One line, handed over whole.
struct Line {
  const char* s;
  std::size_t n;
  long read(char* b, std::size_t size) {
    const std::size_t got = n < size ? n : size;
    std::memcpy(b, s, got);
    s += got;
    n -= got;
    return static_cast<long>(got);
  }
};

struct Set {
  const char* chars;
  int longest;
};

// Every form's letters, digits, signs and points, with blank and bytes that
// end a number; then the decimal and exponent forms longer; then the words.
const Set sets[] = {{"019.+-eEdDxXafpPiInNty()_ ", 6}, {"01.eEdD+-xp", 8}, {"infINFty-a", 9}};

bool same(float a, float b) {
  return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t shard = argc == 3 ? std::strtoull(argv[1], nullptr, 10) : 0;
  const std::uint64_t shards = argc == 3 ? std::strtoull(argv[2], nullptr, 10) : 1;
  if (shards == 0 || shard >= shards) {
    std::fprintf(stderr, "usage: forms [SHARD SHARDS], SHARD < SHARDS\n");
    return 2;
  }
  std::uint64_t differ = 0;
  for (const Set& set : sets) {
    const int base = static_cast<int>(std::strlen(set.chars));
    std::uint64_t checked = 0, seen = 0;
    char s[16];
    int digit[16];
    for (int len = 0; len <= set.longest; ++len) {
      std::memset(digit, 0, sizeof digit);
      for (bool more = true; more; ++seen) {
        if (seen % shards == shard) {
          for (int i = 0; i < len; ++i)
            s[i] = set.chars[digit[i]];
          s[len] = '\0';
          std::string sor;
          float x[slots] = {};
          int k = 0;
          read_values<64>(Line{s, static_cast<std::size_t>(len)}, sor, x, k);
          const float whole = static_cast<float>(std::atof(s));
          if (!same(x[0], whole) && ++differ <= 20)
            std::printf("differs: \"%s\": the reader keeps \"%s\", %a; atof on the line, %a\n", s,
                        sor.c_str(), static_cast<double>(x[0]), static_cast<double>(whole));
          ++checked;
        }
        int i = 0;  // the next string of this length
        while (i < len && ++digit[i] == base)
          digit[i++] = 0;
        more = i < len;
      }
    }
    std::printf("%" PRIu64 " strings of up to %d of \"%s\"\n", checked, set.longest, set.chars);
  }
  std::printf("%" PRIu64 " differ\n", differ);
  return differ != 0;
}
