// SPDX-License-Identifier: MIT
// atlag: the sum of the numbers on a value file's first ten lines, divided
// by ten, lines that the file does not have counting as 0. atlag.1 says what
// it does, byte for byte; main, at the end, runs it in that order, and
// reader.h holds what it reads and how it sums it.
//
// C stdio rather than iostreams: the program's whole work is a few hundred
// bytes, and setting up the iostream locales would cost more than all of it.
#include <cerrno>
#include <cmath>
#include <cstdio>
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

#include "reader.h"

namespace {

using namespace atlag;

// Single bytes of ISO 8859-2 / Windows-1250: 0xE1 is a-acute, 0xE9 is e-acute.
// A hex escape runs on through hex digits; j and n are none.
const char prompt[] = " Mi a f\xE1jl neve?:";
const char result[] = "az eredm\xE9ny ";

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

  // Standard output may have failed at the prompt (a full non-blocking pipe,
  // say) and taken bytes again since: status 1 means that no result was
  // written, so none is.
  if (std::ferror(stdout)) {
    complain("irasi hiba\n");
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
