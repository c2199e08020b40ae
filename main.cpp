// atlag: asks for the name of a value file, reads one number per line from it
// and writes the average of the first ten.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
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

// One slot per line, until the end of the file or a full table; what lies
// beyond the table is never read. False when a read fails otherwise.
bool read_values(std::fstream& f, std::string& sor, float (&x)[slots], int& k) {
  for (k = 0; k < slots && !f.eof(); ++k) {
    std::getline(f, sor);
    if (f.bad() || (f.fail() && !f.eof()))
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
  std::fstream f;
  std::string fname;

  std::cout << prompt << std::flush;
  std::cin >> fname;

  f.open(fname, std::ios::in | std::ios::out);  // "r+": never created or truncated
  if (!f) {
    std::cerr << "hibas fajlnev" << std::endl;
    return 2;
  }

  std::string sor;
  float x[slots] = {};  // slots the file never fills count as 0
  int k = 0;
  if (!read_values(f, sor, x, k)) {
    std::cerr << "olvasasi hiba" << std::endl;
    return 1;
  }

  std::cout << result << number(average(x)) << std::flush;
  if (!std::cout) {
    std::cerr << "irasi hiba" << std::endl;
    return 1;
  }
  return 0;
}
