// SPDX-License-Identifier: MIT
// Step checker: compares atlag's per-slot step, s <- float(s + x/10), with the
// exactly computed, correctly rounded result (to nearest, ties to even,
// subnormals and overflow to infinity included), and so do a double step and,
// as a control that shows the comparison can see a difference, a float-only
// step. Run by tests/steps/run, which builds it for this machine or another
// target; exits 0 only when neither the program's long double step nor the
// double step differs.
//
// Where a difference could lie: s + x/10 = (10s + x)/10, so it is either an
// exact tie or at least a tenth of the smaller operand's last place away from
// the nearest midpoint of two floats. A step that holds the sum to 53 bits or
// more before rounding it to float can round otherwise only within about 2^-53
// of the result's size of a midpoint: where x/10 is roughly 2^15 to 2^36 times
// s. That region is covered exhaustively, for s near small multiples of a
// tenth at several scales; random steps cover all exponents. Every long double
// here holds that much: the x87's 64 bits, IEEE quad's 113 (arm64, s390x,
// mips64el, riscv64), double's 53 (32-bit ARM and MIPS), and IBM double-double
// (ppc64el), whose high double alone is rounded to float.
//
//   steps [N]    every N-th x of each region chunk, and 1/N of the random steps
#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>
#ifdef __linux__
#include <sched.h>
#endif

#include "reader.h"  // the program's own step

#ifndef STEPS_TARGET
#define STEPS_TARGET "this machine"  // the build names the triple
#endif

using namespace atlag;

namespace {

#if defined(__SIZEOF_INT128__) && !defined(STEPS_NO_INT128)
__extension__ typedef unsigned __int128 u128;  // a GNU type: no -Wpedantic warning
std::uint64_t high(u128 u) { return static_cast<std::uint64_t>(u >> 64); }
std::uint64_t low(u128 u) { return static_cast<std::uint64_t>(u); }
#else
// 32-bit targets have no __int128: just what exact_step needs, shifts below 128.
struct u128 {
  std::uint64_t hi, lo;
  u128(std::uint64_t l = 0) : hi(0), lo(l) {}
  u128(std::uint64_t h, std::uint64_t l) : hi(h), lo(l) {}
  friend bool operator==(u128 a, u128 b) { return a.hi == b.hi && a.lo == b.lo; }
  friend bool operator!=(u128 a, u128 b) { return !(a == b); }
  friend bool operator<(u128 a, u128 b) { return a.hi != b.hi ? a.hi < b.hi : a.lo < b.lo; }
  friend u128 operator+(u128 a, u128 b) {
    return {a.hi + b.hi + (a.lo + b.lo < a.lo), a.lo + b.lo};
  }
  friend u128 operator-(u128 a, u128 b) { return {a.hi - b.hi - (a.lo < b.lo), a.lo - b.lo}; }
  friend u128 operator<<(u128 a, int k) {
    return k == 0   ? a
           : k < 64 ? u128(a.hi << k | a.lo >> (64 - k), a.lo << k)
                    : u128(a.lo << (k - 64), 0);
  }
  friend u128 operator>>(u128 a, int k) {
    return k == 0   ? a
           : k < 64 ? u128(a.hi >> k, a.lo >> k | a.hi << (64 - k))
                    : u128(a.hi >> (k - 64));
  }
};
std::uint64_t high(u128 u) { return u.hi; }
std::uint64_t low(u128 u) { return u.lo; }
#endif

std::uint32_t bits(float f) {
  std::uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

float from_bits(std::uint32_t b) {
  float f;
  std::memcpy(&f, &b, sizeof f);
  return f;
}

// |f| = m * 2^e, m an integer of at most 24 bits.
void split(float f, std::uint64_t& m, int& e) {
  std::uint32_t b = bits(f);
  int ef = static_cast<int>(b >> 23 & 0xFF);
  m = b & 0x7FFFFF;
  if (ef != 0)
    m |= 0x800000;
  e = std::max(ef, 1) - 150;
}

int bit_length(u128 u) {
  std::uint64_t hi = high(u), lo = low(u);
  return hi ? 128 - __builtin_clzll(hi) : lo ? 64 - __builtin_clzll(lo) : 0;
}

// s + x/10, exactly, rounded once to float.
float exact_step(float s, float x) {
  // 10(s + x/10) = 10s + x = +-a * 2^ea +- b * 2^eb, in integers.
  std::uint64_t a, b;
  int ea, eb;
  split(s, a, ea);
  split(x, b, eb);
  a *= 10;
  bool na = std::signbit(s), nb = std::signbit(x);
  if (a == 0 && b == 0)
    return na && nb ? -0.0f : 0.0f;
  if (a == 0)
    ea = eb;
  if (b == 0)
    eb = ea;
  // A term more than 96 places below the other cannot reach a midpoint (those
  // lie at least 2^-27 of the larger term away from it, or on it); it only
  // says on which side, so a unit with its sign stands for it.
  if (ea - eb > 96) {
    b = 1;
    eb = ea - 96;
  } else if (eb - ea > 96) {
    a = 1;
    ea = eb - 96;
  }
  int e = std::min(ea, eb);
  u128 ua = u128(a) << (ea - e), ub = u128(b) << (eb - e), u;  // each < 2^124
  bool neg;
  if (na == nb) {
    u = ua + ub;
    neg = na;
  } else {
    u = ua < ub ? ub - ua : ua - ub;
    neg = ua < ub ? nb : na;
  }
  if (u == 0)
    return 0.0f;  // an exact cancellation is +0 when rounding to nearest

  // The result is u * 2^e / 10. Take 62 leading bits of u (the rest as a
  // sticky bit), divide them by 10 and keep the remainder as sticky too.
  int n = bit_length(u);
  std::uint64_t top;
  bool sticky = false;
  if (n > 62) {
    int k = n - 62;
    sticky = (u >> k << k) != u;
    top = low(u >> k);
    e += k;
  } else {
    top = low(u) << (62 - n);
    e -= 62 - n;
  }
  std::uint64_t q = top / 10;
  sticky = sticky || top % 10 != 0;

  // q * 2^e, plus a little when sticky: keep 24 bits, none below 2^-149.
  int nq = 64 - __builtin_clzll(q);  // 58 or 59
  int lsb = std::max(e + nq - 24, -149);
  int sh = lsb - e;  // at least 34
  std::uint64_t m = 0;
  if (sh < 64) {  // else q < 2^59 is below half of 2^sh: it rounds to 0
    std::uint64_t rest = q & ((std::uint64_t(1) << sh) - 1), half = std::uint64_t(1) << (sh - 1);
    m = q >> sh;
    if (rest > half || (rest == half && (sticky || (m & 1))))
      ++m;  // to nearest, a tie to even
  }
  double r = std::ldexp(static_cast<double>(m), lsb);  // exact: m <= 2^24
  float f = r >= 0x1p128 ? std::numeric_limits<float>::infinity() : static_cast<float>(r);
  return neg ? -f : f;
}

#if FLT_EVAL_METHOD == 0
float double_step(float s, float x) {
  return static_cast<float>(s + static_cast<double>(x) / 10.0);
}

float float_step(float s, float x) { return s + x / 10.0f; }
#elif defined(__i386__) || defined(__x86_64__)
// The x87 keeps float and double results to its full 64-bit significand and
// rounds them only when it stores them. A float store after each operation
// rounds as a float operation would: 64 >= 2 * 24 + 2, so rounding twice is
// harmless. For double it is not, so the double step runs with the x87
// rounding to 53 bits (as MSVC leaves it); nothing in that step comes near
// double's subnormals or overflow.
float float_step(float s, float x) {
  volatile float q = x / 10.0f, r = s + q;
  return r;
}

__attribute__((noinline)) float double_step(float s, float x) {  // nothing else runs at 53 bits
  unsigned short cw, dw;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  dw = static_cast<unsigned short>((cw & ~0x300) | 0x200);
  volatile double vs = s, vx = x;  // volatile: the arithmetic stays between the two fldcw
  __asm__ volatile("fldcw %0" : : "m"(dw) : "memory");
  volatile double q = vx / 10.0, r = vs + q;
  __asm__ volatile("fldcw %0" : : "m"(cw) : "memory");
  return static_cast<float>(r);
}
#else
#error "no float and double steps for this FLT_EVAL_METHOD"
#endif

// What one batch of steps found.
struct Count {
  std::uint64_t steps = 0, wide = 0, dbl = 0, flt = 0;  // wide: the program's step
  void add(const Count& c) {
    steps += c.steps;
    wide += c.wide;
    dbl += c.dbl;
    flt += c.flt;
  }
};

inline void compare(float s, float x, Count& c) {
  std::uint32_t want = bits(exact_step(s, x));
  ++c.steps;
  c.wide += bits(step(s, x)) != want;
  c.dbl += bits(double_step(s, x)) != want;
  c.flt += bits(float_step(s, x)) != want;
}

std::uint64_t splitmix(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// A random finite float: random bits, its exponent field drawn from [lo, hi].
float random_float(std::uint64_t& state, int lo, int hi) {
  std::uint64_t r = splitmix(state);
  std::uint32_t ef = static_cast<std::uint32_t>(
      lo + static_cast<int>((r >> 32) % static_cast<unsigned>(hi - lo + 1)));
  return from_bits((static_cast<std::uint32_t>(r) & 0x807FFFFFu) | ef << 23);
}

std::uint64_t sample = 1;  // every sample-th step is run; set before the threads start

// A section of the table: `units` batches, each run by batch(i, count).
struct Section {
  std::string name;
  std::uint64_t units;
  void (*batch)(std::uint64_t unit, int scale, Count& c);
  int scale;
  Count found;
};

// The region: s within 3 units in the last place of +-j/10 * 2^scale, for
// j = 1..9, against every float x of both signs in [2^(20+scale), 2^(33+scale)).
constexpr std::uint64_t x_chunk = 1 << 18;
constexpr std::uint64_t region_xs = 13ull << 23;  // 13 binades of 2^23 floats

void region_batch(std::uint64_t unit, int scale, Count& c) {
  float ss[9 * 7 * 2];
  int n = 0;
  for (int j = 1; j <= 9; ++j) {
    float near = static_cast<float>(std::ldexp(j / 10.0, scale));
    for (int d = -3; d <= 3; ++d) {
      std::uint32_t b = bits(near) + static_cast<std::uint32_t>(d);
      ss[n++] = from_bits(b);
      ss[n++] = from_bits(b | 0x80000000u);
    }
  }
  std::uint32_t first = bits(std::ldexp(1.0f, 20 + scale));
  std::uint64_t start = (unit / 2) * x_chunk;
  std::uint32_t sign = unit % 2 ? 0x80000000u : 0;
  // Sampled, each chunk starts at its own offset, so that the low bits of x vary.
  std::uint64_t offset = (unit * 0x9E3779B97F4A7C15ull >> 40) % sample;
  for (std::uint64_t i = start + offset; i < std::min(start + x_chunk, region_xs); i += sample) {
    float x = from_bits((first + static_cast<std::uint32_t>(i)) | sign);
    for (float s : ss)
      compare(s, x, c);
  }
}

constexpr std::uint64_t random_batch_steps = 1 << 22;

std::uint64_t random_steps() { return (random_batch_steps + sample - 1) / sample; }

// Any finite s and x: exponents drawn at random, so mostly one term swamps the other.
void random_any(std::uint64_t unit, int, Count& c) {
  std::uint64_t state = unit * 3 + 1;
  for (std::uint64_t i = 0, n = random_steps(); i < n; ++i) {
    float s = random_float(state, 0, 254), x = random_float(state, 0, 254);
    compare(s, x, c);
  }
}

// Random s of any exponent, and x/10 from 2^12 to 2^39 times it.
void random_region(std::uint64_t unit, int, Count& c) {
  std::uint64_t state = unit * 3 + 2;
  for (std::uint64_t i = 0, n = random_steps(); i < n; ++i) {
    float s = random_float(state, 0, 254);
    int es = std::max(static_cast<int>(bits(s) >> 23 & 0xFF), 1);
    int ex = es + 15 + static_cast<int>(splitmix(state) % 28);  // x/10 ~ 2^(ex-es-3) s
    if (ex > 254)
      ex = 254;
    float x = random_float(state, ex, ex);
    compare(s, x, c);
  }
}

// Near the ends of the range: subnormal and tiny results, and overflow.
void random_edges(std::uint64_t unit, int, Count& c) {
  std::uint64_t state = unit * 3 + 3;
  for (std::uint64_t i = 0, n = random_steps(); i < n; ++i) {
    bool top = i & 1;
    float s = top ? random_float(state, 240, 254) : random_float(state, 0, 30);
    float x = top ? random_float(state, 240, 254) : random_float(state, 0, 34);
    compare(s, x, c);
  }
}

// The CPUs this process may run on (taskset), else all of them.
unsigned threads() {
#ifdef __linux__
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<unsigned>(CPU_COUNT(&set));
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    char* end;
    unsigned long n = std::strtoul(argv[1], &end, 10);
    if (argc > 2 || argv[1][0] < '1' || argv[1][0] > '9' || *end || n > x_chunk) {
      std::fprintf(stderr, "usage: steps [N], N from 1 to %u: every N-th step is run\n",
                   unsigned(x_chunk));
      return 2;
    }
    sample = n;
  }
  std::vector<Section> sections;
  for (int scale : {-140, 0, 94}) {
    char name[64];
    std::snprintf(name, sizeof name, "region, s ~ j/10 * 2^%d", scale);
    sections.push_back({name, 2 * ((region_xs + x_chunk - 1) / x_chunk), region_batch, scale, {}});
  }
  sections.push_back({"random, any exponents", 1024, random_any, 0, {}});
  sections.push_back({"random, x/10 ~ 2^12..2^39 s", 2048, random_region, 0, {}});
  sections.push_back({"random, subnormal and overflow", 512, random_edges, 0, {}});

  unsigned cores = threads();
  char every[48] = "";
  if (sample > 1)
    std::snprintf(every, sizeof every, "; 1 step in %" PRIu64, sample);
  std::printf("step checker for %s: long double has a %d-bit significand%s; %u threads\n",
              STEPS_TARGET, LDBL_MANT_DIG, every, cores);
  std::printf("%-32s %14s %12s %12s %12s\n", "section", "steps", "long double", "double", "float");
  std::uint64_t total = 0, differ = 0;
  for (Section& sec : sections) {
    std::atomic<unsigned> next{0};  // 32 bits: lock-free on every target, no libatomic
    std::vector<Count> per(cores);
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < cores; ++t)
      workers.emplace_back([&, t] {
        Count mine;  // counted apart: threads sharing a cache line would crawl
        for (unsigned u; (u = next++) < sec.units;)
          sec.batch(u, sec.scale, mine);
        per[t] = mine;
      });
    for (auto& w : workers)
      w.join();
    for (const auto& c : per)
      sec.found.add(c);
    const Count& f = sec.found;
    std::printf("%-32s %14" PRIu64 " %12" PRIu64 " %12" PRIu64 " %12" PRIu64 "\n", sec.name.c_str(),
                f.steps, f.wide, f.dbl, f.flt);
    std::fflush(stdout);
    total += f.steps;
    differ += f.wide + f.dbl;
  }
  std::printf("%" PRIu64 " steps compared with the exact rounding: %" PRIu64 " differ\n", total,
              differ);
  return differ == 0 ? 0 : 1;
}
