// atlag: asks for the name of a value file, reads one number per line from it
// and writes the average of the first ten.
//
// C stdio rather than iostreams: the program's whole work is a few hundred
// bytes, and setting up the iostream locales would cost more than all of it.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Single bytes of ISO 8859-2 / Windows-1250: 0xE1 is a-acute, 0xE9 is e-acute.
// The literals are split so that no hex escape runs on into the next letter.
const char prompt[] = " Mi a f\xE1" "jl neve?:";
const char result[] = "az eredm\xE9" "ny ";

constexpr int slots = 20;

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

// One word, as the C locale splits words: leading white space is skipped and
// the white space that ends the word is left unread.
std::string read_word(std::FILE* in) {
  std::string w;
  int c;
  while ((c = std::getc(in)) != EOF && std::isspace(c))
    ;
  for (; c != EOF && !std::isspace(c); c = std::getc(in))
    w += static_cast<char>(c);
  if (c != EOF)
    std::ungetc(c, in);
  return w;
}

// The value file, read a block at a time, so that a line of any length costs
// one pass and is held once, in sor.
struct Lines {
  std::FILE* f;
  bool eof = false;    // set only by a read that met the end of the file
  bool error = false;  // a read failed for another reason
  std::size_t pos = 0, len = 0;
  char b[65536];

  // The next line, without its LF, into sor.
  void next(std::string& sor) {
    sor.clear();
    for (;;) {
      if (pos == len) {
        pos = 0;
        len = std::fread(b, 1, sizeof b, f);
        if (len == 0) {
          (std::ferror(f) ? error : eof) = true;
          return;
        }
      }
      const char* lf = static_cast<const char*>(std::memchr(b + pos, '\n', len - pos));
      std::size_t n = lf ? static_cast<std::size_t>(lf - (b + pos)) : len - pos;
      sor.append(b + pos, n);
      pos += n;
      if (lf) {
        ++pos;
        return;
      }
    }
  }
};

// One slot per line, until the end of the file or a full table; what lies
// beyond the table is never read. False when a read fails otherwise.
bool read_values(std::FILE* f, std::string& sor, float (&x)[slots], int& k) {
  std::unique_ptr<Lines> in(new Lines);  // the block is left unset: it is always read first
  in->f = f;
  for (k = 0; k < slots && !in->eof; ++k) {
    in->next(sor);
    if (in->error)
      return false;
    x[k] = static_cast<float>(std::atof(sor.c_str()));
  }
  return true;
}

// Each tenth and its addition are formed in long double (on x86 the x87 format,
// 64-bit significand); only the stored sum is rounded to float, once a slot.
float average(const float (&x)[slots]) {
  float s = 0;
  for (int i = 0; i < 10; ++i)
    s = static_cast<float>(s + static_cast<long double>(x[i]) / 10.0f);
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

int main() {
  hold_std_fds();
  std::unique_ptr<std::FILE, closer> f;
  std::string fname;

  std::fputs(prompt, stdout);
  std::fflush(stdout);
  fname = read_word(stdin);

  // "r+": never created or truncated. A NUL would cut the name short.
  if (fname.find('\0') == std::string::npos)
    f.reset(std::fopen(fname.c_str(), "r+"));
  if (!f) {
    complain("hibas fajlnev\n");
    return 2;
  }

  std::string sor;
  float x[slots] = {};  // slots the file never fills count as 0
  int k = 0;
  if (!read_values(f.get(), sor, x, k)) {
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
}
