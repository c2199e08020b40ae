// SPDX-License-Identifier: MIT
#include "reader.h"

#include <cctype>
#include <cerrno>
#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#elif defined(_WIN32)
#include <io.h>
#endif

namespace atlag {

std::string read_word(std::FILE* in, int& end) {
  std::string w;
  int c;
  while ((c = std::getc(in)) != EOF && std::isspace(c))
    ;
  for (; c != EOF && !std::isspace(c); c = std::getc(in)) {
    w += static_cast<char>(c);
    // Leaving before the loop's next getc keeps the byte after the bound unread; open_values
    // refuses a word this long.
    if (w.size() == name_max)
      break;
  }
  end = c;
  return w;
}

long Descriptor::read(char* b, std::size_t n) const {
  for (;;) {
#if defined(__unix__) || defined(__APPLE__)
    const long got = ::read(fd, b, n);
#else
    const long got = _read(fd, b, static_cast<unsigned>(n));
#endif
    // A signal that interrupts the read is retried, or Lines::fill would report it as an error.
    if (got >= 0 || errno != EINTR)
      return got;
  }
}

// Casting x first widens the whole expression: 3.3 then -3.3 leaves -1.19209e-08, the first sum's
// rounding, not 0.
float step(float s, float x) { return static_cast<float>(s + static_cast<long double>(x) / 10.0f); }

float average(const float (&x)[slots]) {
  float s = 0;
  for (int i = 0; i < 10; ++i)
    s = step(s, x[i]);
  return s;
}

}  // namespace atlag
