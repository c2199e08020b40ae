// SPDX-License-Identifier: MIT
// Fuzz test of the value file reader: the program's own read_values reads the
// bytes through a FILE*, in blocks of several sizes down to one byte, and each
// slot must hold what atof gives on the whole line (a C string, so a NUL ends
// it), line by line up to the table's 20, bit for bit; any NaN equals any NaN.
#include "fuzz.h"

namespace {

// The plain meaning of a value file: split at LF, each line converted whole.
// A read that meets the end of the file is the last, so a final LF gives one
// more, empty, line.
int model(const std::string& file, float (&x)[slots]) {
  int k = 0;
  for (std::size_t i = 0; k < slots;) {
    std::size_t lf = file.find('\n', i);
    x[k++] = static_cast<float>(std::atof(file.substr(i, lf - i).c_str()));
    if (lf == std::string::npos)
      break;
    i = lf + 1;
  }
  return k;
}

bool same(float a, float b) {
  return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

template <std::size_t block>
void check(const std::string& file, const float (&want)[slots], int n) {
  std::FILE* f = fmemopen(const_cast<char*>(file.data()), file.size(), "r");
  if (!f)
    differs(file, "fmemopen failed");
  std::string sor;
  float x[slots] = {};
  int k = 0;
  const bool read = read_values<block>(f, sor, x, k);
  std::fclose(f);
  const std::string in_blocks = "in blocks of " + std::to_string(block) + " bytes: ";
  if (!read || k != n)
    differs(file, in_blocks + (read ? "" : "a read error after ") + std::to_string(k) +
                      " slots filled, of " + std::to_string(n) + " lines");
  char b[128];
  for (int i = 0; i < n; ++i)
    if (!same(x[i], want[i])) {
      std::snprintf(b, sizeof b, "slot %d holds %a, atof on the line gives %a", i,
                    static_cast<double>(x[i]), static_cast<double>(want[i]));
      differs(file, in_blocks + b);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file(reinterpret_cast<const char*>(data), size);
  float want[slots];
  const int n = model(file, want);
  check<1>(file, want, n);
  check<2>(file, want, n);
  check<3>(file, want, n);
  check<7>(file, want, n);
  check<64>(file, want, n);
  check<65536>(file, want, n);
  return 0;
}
