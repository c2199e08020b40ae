// SPDX-License-Identifier: MIT
// Fuzz test of the value file reader: the program's own read_values reads the
// bytes in blocks of several sizes down to one byte, as a regular file gives
// them (every read whole) and as a pipe does (reads cut short where a piece
// of the input ends), and each slot must hold what atof gives on the whole
// line (a C string, so a NUL ends it), line by line up to the table's 20, bit
// for bit; any NaN equals any NaN.
#include <sanitizer/asan_interface.h>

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

// The input as a source of reads. Whole: a read takes all it asks for while
// there is any. In pieces: the input arrives in pieces of 1 to 256 bytes, as
// a writer's writes come through a pipe, and a read takes at most what is
// left of the current piece. The sizes follow from the input itself (a
// generator seeded with its hash), so each input has its own and a rerun of
// it the same. What a read did not fill of the block is poisoned, so that a
// reader that looks past its data is caught there, not only past the block.
struct Source {
  const std::string* file;
  bool pieces;
  std::size_t at = 0, left = 0;
  std::uint64_t state = 0;

  long read(char* b, std::size_t n) {
    ASAN_UNPOISON_MEMORY_REGION(b, n);
    if (left == 0) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      const unsigned r = static_cast<unsigned>(state >> 33);
      left = pieces ? 1 + (r & 1 ? r >> 1 & 7 : r >> 1 & 255) : file->size();
    }
    const std::size_t got = std::min({n, left, file->size() - at});
    std::memcpy(b, file->data() + at, got);
    at += got;
    left -= got;
    ASAN_POISON_MEMORY_REGION(b + got, n - got);
    return static_cast<long>(got);
  }
};

bool same(float a, float b) {
  return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

template <std::size_t block>
void check(const std::string& file, bool pieces, const float (&want)[slots], int n) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : file)
    hash = (hash ^ c) * 1099511628211ull;
  std::string sor;
  float x[slots] = {};
  int k = 0;
  const bool read = read_values<block>(Source{&file, pieces, 0, 0, hash}, sor, x, k);
  const std::string in_blocks =
      "in blocks of " + std::to_string(block) + " bytes" + (pieces ? ", in pieces" : "") + ": ";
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

// Every block size, whole and, but for one byte (a read of which is never
// short), in pieces.
template <std::size_t... block>
void check_all(const std::string& file, const float (&want)[slots], int n) {
  (check<block>(file, false, want, n), ...);
  ((block > 1 ? check<block>(file, true, want, n) : void()), ...);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file(reinterpret_cast<const char*>(data), size);
  float want[slots];
  const int n = model(file, want);
  check_all<1, 2, 3, 7, 64, 65536>(file, want, n);
  return 0;
}
