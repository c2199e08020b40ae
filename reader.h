// SPDX-License-Identifier: MIT
// What atlag reads and how it sums it: the name, the value file and the
// average of its first ten slots. A unit of its own, so that the fuzz
// targets and the step and form checkers test the very code the program
// runs; main.cpp holds the rest of the run.
#ifndef ATLAG_READER_H
#define ATLAG_READER_H

#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace atlag {

constexpr int slots = 20;

// No name this long can be opened: Linux refuses a path of PATH_MAX bytes, and
// Windows one of more than 32,767 UTF-16 units, each two bytes at most in an
// ANSI code page. Reading stops there, so an endless name costs nothing.
#if defined(_WIN32) || !defined(PATH_MAX)
constexpr std::size_t name_max = 65536;
#else
constexpr std::size_t name_max = PATH_MAX;
#endif

// One word, as the C locale splits words: leading white space is skipped, and
// the white-space byte that ends the word is taken with it, into end (EOF
// when the input ends first, the last byte when the bound stops the word).
// Standard input is unbuffered, so that byte has left the descriptor, and
// from a pipe or a file whoever reads on after the program reads what
// follows it. Stops at name_max bytes.
std::string read_word(std::FILE* in, int& end);

// White space that atof reads past; the LF ends the line instead.
inline bool blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r' && c != '\n'); }

// Whether a later byte of a line could still change what atof reads from it,
// a byte at a time; the reader keeps a line no further. The forms are those
// of every atof the program is built with: decimal, its exponent after e or
// (Windows' runtime) d; hexadecimal, after p; inf, infinity, nan. A
// recogniser rather than asking strtod where it stopped: MinGW's strtod is
// not the atof it links (that reads "1d2" as 100, strtod as 1). A NaN ends at
// "nan": what nan(...) adds changes only its payload, which no result shows.
// An infinity could end at "inf" too, since atof reads "infinity" as the same
// infinity; it is followed to the end of the word all the same, so that what
// is kept is the number as written: five bytes more through the recogniser.
class Number {
  enum Part { start, sign, zero, whole, fraction, mark, exp_sign, exponent, word } at = start;
  bool hex = false, digits = false;  // after 0x; a digit seen, the exponent's too
  const char* rest = "";             // what is still to come of "infinity" or "nan"

  bool to(Part p) {
    at = p;
    return true;
  }

 public:
  // Whether c can continue the number; once it cannot, no later byte can.
  bool take(char c) {
    const char l = static_cast<char>(c | 0x20);
    const bool digit = c >= '0' && c <= '9';
    // A digit of a number under way, the usual byte of a long line: no switch.
    if (digit && (at == whole || at == fraction || at == exponent)) {
      digits = true;
      return true;
    }
    switch (at) {
      case start:
        if (c == '+' || c == '-')
          return to(sign);
        [[fallthrough]];
      case sign:
        if (l == 'i' || l == 'n') {
          rest = l == 'i' ? "nfinity" : "an";
          return to(word);
        }
        if (c == '.')
          return to(fraction);
        if (!digit)
          return false;
        digits = true;
        return to(c == '0' ? zero : whole);
      case zero:
        if (l == 'x') {
          hex = true;
          digits = false;
          return to(whole);
        }
        [[fallthrough]];
      case whole:
        if (c == '.')
          return to(fraction);
        [[fallthrough]];
      case fraction:
        if (digit || (hex && l >= 'a' && l <= 'f')) {
          digits = true;
          return to(at == zero ? whole : at);
        }
        return digits && (hex ? l == 'p' : l == 'e' || l == 'd') && to(mark);
      case mark:
        if (c == '+' || c == '-')
          return to(exp_sign);
        [[fallthrough]];
      case exp_sign:
      case exponent:
        return digit && to(exponent);
      case word:
        if (!*rest || l != *rest)
          return false;
        ++rest;
        return true;
    }
    return false;
  }
};

// What a descriptor holds, as one read gives it: at most n bytes, and no
// more than are there, so that on a pipe, a FIFO or a terminal the reader
// answers as soon as its lines are in. 0 is the end of the file, -1 an error.
// On Windows the runtime's _read in text mode reads CR LF as LF and ends the
// file at Ctrl-Z, as fread does.
struct Descriptor {
  int fd;
  long read(char* b, std::size_t n) const;
};

// The value file, read a block at a time from a Source such as Descriptor
// (the fuzz test sets blocks of a few bytes and reads of any length). Of
// each line only the start of its number is kept, in sor: a line of any
// length costs one pass and the memory of its number's digits.
template <class Source, std::size_t size = 65536>
struct Lines {
  Source in;
  bool eof = false;    // set only by a read that met the end of the file
  bool error = false;  // a read failed for another reason
  std::size_t pos = 0, len = 0;
  std::unique_ptr<char[]> b{new char[size]};  // alone in its allocation, so a read past it shows

  bool fill() {
    pos = len = 0;
    const long got = in.read(b.get(), size);
    if (got <= 0)
      (got < 0 ? error : eof) = true;
    else
      len = static_cast<std::size_t>(got);
    return got > 0;
  }

  // The next line into sor: its leading white space is read past, then what
  // can still belong to its number is kept; atof stops where that ends, so
  // the rest of the line, up to and with its LF, is read and dropped.
  void next(std::string& sor) {
    sor.clear();
    enum { lead, keep, drop } at = lead;
    Number n;
    for (;;) {
      if (pos == len && !fill())
        return;
      const char *p = b.get() + pos, *e = b.get() + len;
      if (at == lead) {
        while (p < e && blank(*p))
          ++p;
        if (p < e)
          at = keep;
      }
      if (at == keep) {
        const char* q = p;
        while (q < e && n.take(*q))
          ++q;
        sor.append(p, q);
        if (q < e)
          at = drop;
        p = q;
      }
      if (at == drop) {
        if (const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(e - p))) {
          pos = static_cast<std::size_t>(static_cast<const char*>(lf) - b.get()) + 1;
          return;
        }
        p = e;
      }
      pos = static_cast<std::size_t>(p - b.get());
    }
  }
};

// One slot per line, until the end of the file or a full table: the
// twentieth line ends the reading. What the last read brought past it is
// dropped, so on a pipe the bytes that follow may be gone. False when a read
// fails otherwise.
template <std::size_t block = 65536, class Source>
bool read_values(Source f, std::string& sor, float (&x)[slots], int& k) {
  Lines<Source, block> in{f};  // the block is left unset: it is always read first
  for (k = 0; k < slots && !in.eof; ++k) {
    in.next(sor);
    if (in.error)
      return false;
    x[k] = static_cast<float>(std::atof(sor.c_str()));
  }
  return true;
}

// One slot's step: its tenth and the addition are formed in long double (on
// x86 the x87 format, 64-bit significand); only the sum is rounded to float.
float step(float s, float x);

// The sum of the tenths of slots 0 to 9, a step each, in that order.
float average(const float (&x)[slots]);

}  // namespace atlag

#endif
