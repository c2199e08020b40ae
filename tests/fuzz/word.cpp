// SPDX-License-Identifier: MIT
// Fuzz test of the reading of the file name: the program's own read_word reads
// the bytes through a FILE*, and must give the first word as the C locale
// splits words, at most name_max bytes of it, having taken from the stream
// the leading white space, the word and the one byte that ends it, and say
// what ended it: that byte, EOF, or at the bound the word's last byte.
#include "fuzz.h"

namespace {

bool white(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string in(reinterpret_cast<const char*>(data), size);
  std::size_t i = 0;
  while (i < in.size() && white(in[i]))
    ++i;
  const std::size_t from = i;
  while (i < in.size() && !white(in[i]) && i - from < name_max)
    ++i;
  const std::string want = in.substr(from, i - from);
  const bool bound = want.size() == name_max;
  const long taken = static_cast<long>(i < in.size() && !bound ? i + 1 : i);
  const int ended = bound           ? static_cast<unsigned char>(in[i - 1])
                    : i < in.size() ? static_cast<unsigned char>(in[i])
                                    : EOF;

  std::FILE* f = fmemopen(const_cast<char*>(in.data()), in.size(), "r");
  if (!f)
    differs(in, "fmemopen failed");
  int end = 0;
  const std::string w = read_word(f, end);
  const long at = std::ftell(f);
  std::fclose(f);
  if (w != want || at != taken || end != ended)
    differs(in, "the word is " + std::to_string(want.size()) + " bytes from byte " +
                    std::to_string(from) + ", " + std::to_string(taken) +
                    " bytes are taken, ended by " + std::to_string(ended) + "; read_word gave " +
                    std::to_string(w.size()) + " bytes, \"" + w.substr(0, 40) + "\"..., took " +
                    std::to_string(at) + ", ended by " + std::to_string(end));
  return 0;
}
