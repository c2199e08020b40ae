// SPDX-License-Identifier: MIT
// atlag: the average of the first ten numbers of a value file. atlag.1 says
// what it does, byte for byte; main, at the end, runs it in that order.
//
// C stdio rather than iostreams: the program's whole work is a few hundred
// bytes, and setting up the iostream locales would cost more than all of it.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#elif defined(_WIN32)
#include <io.h>
#endif

namespace {

// Single bytes of ISO 8859-2 / Windows-1250: 0xE1 is a-acute, 0xE9 is e-acute.
// A hex escape runs on through hex digits; j and n are none.
const char prompt[] = " Mi a f\xE1jl neve?:";
const char result[] = "az eredm\xE9ny ";

constexpr int slots = 20;

// No name this long can be opened: Linux refuses a path of PATH_MAX bytes, and
// Windows one of more than 32,767 UTF-16 units, each two bytes at most in an
// ANSI code page. Reading stops there, so an endless name costs nothing.
#if defined(_WIN32) || !defined(PATH_MAX)
constexpr std::size_t name_max = 65536;
#else
constexpr std::size_t name_max = PATH_MAX;
#endif

struct closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The value file is opened writable, so it must never land on descriptor 0, 1
// or 2: a closed one is taken by /dev/null opened the other way round, which
// keeps it as unusable as it was (gnulib's stdopen does the same).
void hold_std_fds() {
#if defined(__unix__) || defined(__APPLE__)
  for (int fd = 0; fd < 3; ++fd)
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF)
      open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
#endif
}

// Writes to standard error, after whatever standard output still holds.
void complain(const char* text) {
  std::fflush(stdout);
  std::fputs(text, stderr);
  std::fflush(stderr);
}

// One word, as the C locale splits words: leading white space is skipped, and
// the white-space byte that ends the word is taken with it, into end (EOF
// when the input ends first, the last byte when the bound stops the word).
// Standard input is unbuffered, so that byte has left the descriptor, and
// from a pipe or a file whoever reads on after the program reads what
// follows it. Stops at name_max bytes.
std::string read_word(std::FILE* in, int& end) {
  std::string w;
  int c;
  while ((c = std::getc(in)) != EOF && std::isspace(c))
    ;
  for (; c != EOF && !std::isspace(c); c = std::getc(in)) {
    w += static_cast<char>(c);
    if (w.size() == name_max)
      break;
  }
  end = c;
  return w;
}

bool terminal(std::FILE* in) {
#if defined(__unix__) || defined(__APPLE__)
  return isatty(fileno(in));
#elif defined(_WIN32)
  return _isatty(_fileno(in));
#else
  return false;
#endif
}

// At a terminal the typed line is the answer: what follows the name on it
// is read and dropped, or the user's shell would run it as a command once
// the program exits. From a pipe or a file it stays for the next reader.
void drop_rest_of_line(std::FILE* in, int end) {
  if (end == '\n' || end == EOF || !terminal(in))
    return;
  for (int c = end; c != '\n' && c != EOF;)
    c = std::getc(in);
}

// "r+": never created or truncated. A FIFO (or /dev/stdin on a pipe) is
// opened for reading only, once "r+" would be allowed: as a writer of it the
// program would wait for ever for its own end of file.
std::FILE* open_values(const std::string& fname) {
  if (fname.size() >= name_max || fname.find('\0') != std::string::npos)
    return nullptr;  // too long to open anywhere; a NUL would cut it short
#if defined(__unix__) || defined(__APPLE__)
  struct stat named, opened;
  if (stat(fname.c_str(), &named) == 0 && S_ISFIFO(named.st_mode)) {
    if (access(fname.c_str(), R_OK | W_OK) != 0)
      return nullptr;
    std::FILE* f = std::fopen(fname.c_str(), "r");  // waits for a writer, as cat does
    if (f && (fstat(fileno(f), &opened) != 0 || opened.st_dev != named.st_dev ||
              opened.st_ino != named.st_ino)) {
      std::fclose(f);  // not the FIFO whose permissions were checked
      return nullptr;
    }
    return f;
  }
#endif
  return std::fopen(fname.c_str(), "r+");
}

// White space that atof reads past; the LF ends the line instead.
bool blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r' && c != '\n'); }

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
  long read(char* b, std::size_t n) const {
    for (;;) {
#if defined(__unix__) || defined(__APPLE__)
      const long got = ::read(fd, b, n);
#else
      const long got = _read(fd, b, static_cast<unsigned>(n));
#endif
      if (got >= 0 || errno != EINTR)
        return got;
    }
  }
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
float step(float s, float x) { return static_cast<float>(s + static_cast<long double>(x) / 10.0f); }

float average(const float (&x)[slots]) {
  float s = 0;
  for (int i = 0; i < 10; ++i)
    s = step(s, x[i]);
  return s;
}

// %g rounds the exact value, ties to even; the C library would write -nan for
// a NaN whose sign bit is set.
std::string number(float s) {
  if (std::isnan(s))
    return "nan";
  char b[32];
  std::snprintf(b, sizeof b, "%g", static_cast<double>(s));
  return b;
}

}  // namespace

// Memory runs short only while reading, for a line's number or the name:
// that is a read that failed, reported as any other.
int main() try {
  hold_std_fds();
  std::unique_ptr<std::FILE, closer> f;
  std::string fname;

  std::fputs(prompt, stdout);
  std::fflush(stdout);
  std::setvbuf(stdin, nullptr, _IONBF, 0);  // take nothing past the name from a pipe
  int end = EOF;
  fname = read_word(stdin, end);
  drop_rest_of_line(stdin, end);

  f.reset(open_values(fname));
  if (!f) {
    complain("hibas fajlnev\n");
    return 2;
  }

  std::string sor;
  float x[slots] = {};  // slots the file never fills count as 0
  int k = 0;
  if (!read_values(Descriptor{fileno(f.get())}, sor, x, k)) {
    complain("olvasasi hiba\n");
    return 1;
  }

  std::fputs(result, stdout);
  std::fputs(number(average(x)).c_str(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    complain("irasi hiba\n");
    return 1;
  }
  return 0;
} catch (const std::bad_alloc&) {
  complain("olvasasi hiba\n");
  return 1;
}
