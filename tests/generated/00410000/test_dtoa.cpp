// The decimal digits of a double (unit 0x410000): the digit generator in its
// modes against the host's correctly rounded conversions, its special values
// and the edge cases of its paths, the quotient digit, the digits and
// exponent of the formatter, and the engine's e, E, f, g and G conversions
// against the host's snprintf; the charges of each of them and of their
// paths and loops. Units 0x40C000, 0x410000 and 0x414000 run for
// real with the heap; unit 0x400000 is the test's own break and unit
// 0x408000 answers guest_isnan.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "generated/helpers/ee_memory.h"
#include "runtime/clock.h"
#include "runtime/memory.h"
#include "tests/generated/common/guest_heap.h"
#include "tests/generated/00410000/engine_data.h"
#include "tests/generated/00410000/print_flushes.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace guest_heap;

using U40C = kit::UnitInfo<0x40C000>;
using U410 = kit::UnitInfo<0x410000>;
using U414 = kit::UnitInfo<0x414000>;
using U400 = kit::UnitInfo<0x400000>;
using U408 = kit::UnitInfo<0x408000>;

constexpr u32 kDtoa = 0x412228, kQuotientDigit = 0x412010, kFloatDigits = 0x411BB8, kExponent = 0x411D68;
constexpr u32 kSprintf = 0x40FCC8, kIsnan = 0x40B070;

// Guest data (fixtures at the game's addresses) and the places the tests use.
constexpr u32 kMbMax = 0x4F5EE8;
constexpr u32 kInfText = 0x5F4EE0, kNanText = 0x5F4EF0, kZeroText = 0x5F4EF8, kCoefficients = 0x5F4F00;
constexpr u32 kModeTable = 0x5F4F20, kLconv = 0x5F4F38, kPow5Table = 0x5F4F80, kTens = 0x5F4F90, kBigTens = 0x5F5058;
constexpr u32 kEngineInf = 0x5F4CF0, kEngineNan = 0x5F4CF8, kEngineZero = 0x5F4D58, kEnginePoint = 0x5F4D60;
constexpr u32 kLocalePoint = 0x5F6000;  // the locale's point text (the test's own place)
constexpr u32 kSp = 0x1F0000;
constexpr u32 kOut = 0x120000, kFmt = 0x130000, kScratch = 0x140000;
constexpr u32 kPoint = kScratch, kSign = kScratch + 4, kEnd = kScratch + 8, kLen = kScratch + 12;

u64 bits(double d) { return std::bit_cast<u64>(d); }
double dbl(u64 b) { return std::bit_cast<double>(b); }
std::string text_at(u32 a) { return std::string(reinterpret_cast<const char*>(ram(a))); }
void put(u32 a, const std::string& s) {
  std::memcpy(ram(a), s.data(), s.size());
  *ram(a + static_cast<u32>(s.size())) = 0;
}

u32 g_break_limit = kArena + kArenaSize;

// The write routine of the refusing stream: an entry of unit 0x400000 that
// takes no byte; the calls it had.
constexpr u32 kWriteNone = 0x400800;
u32 g_refused_writes = 0;

}  // namespace

// Unit 0x400000: the break, granted up to g_break_limit, and the refusing
// write routine.
void unit_00400000(EeContext& c, u32 e, u32 d) {
  const u32 target = e >= 1 && e <= U400::count ? U400::addr[e] : 0;
  harness::stub_enter(c, target, d);
  if (target == kSbrk) grant_break(c, g_break_limit);
  if (target == kWriteNone) {
    ++g_refused_writes;
    c.gpr[v0].lo = 0;
  }
}
HARNESS_UNIT_STEP(00400000)

// Unit 0x408000: guest_isnan of the double in a0.
void unit_00408000(EeContext& c, u32 e, u32 d) {
  const u32 target = e >= 1 && e <= U408::count ? U408::addr[e] : 0;
  const u64 x = c.gpr[a0].lo;
  harness::stub_enter(c, target, d);
  if (target == kIsnan) c.gpr[v0].lo = std::isnan(dbl(x)) ? 1 : 0;
}
HARNESS_UNIT_STEP(00408000)

namespace {

// ---- the world -------------------------------------------------------------------------


double pow10_exact(int n) { return std::strtod(("1e" + std::to_string(n)).c_str(), nullptr); }

void game_data() {
  put(kInfText, "Infinity");
  put(kNanText, "NaN");
  put(kZeroText, "0");
  wr64(kCoefficients, bits(0.289529654602168));
  wr64(kCoefficients + 8, bits(0.1760912590558));
  wr64(kCoefficients + 16, bits(0.301029995663981));
  const u32 modes[6] = {0x412618, 0x412618, 0x412634, 0x412658, 0x412638, 0x41265C};
  for (u32 i = 0; i < 6; ++i) wr32(kModeTable + 4 * i, modes[i]);
  wr32(kPow5Table, 5);
  wr32(kPow5Table + 4, 25);
  wr32(kPow5Table + 8, 125);
  for (int i = 0; i < 23; ++i) wr64(kTens + 8 * static_cast<u32>(i), bits(pow10_exact(i)));
  for (int i = 0; i < 5; ++i) wr64(kBigTens + 8 * static_cast<u32>(i), bits(pow10_exact(16 << i)));
  put(kEngineInf, "Inf");
  put(kEngineNan, "NaN");
  put(kEngineZero, "0");
  put(kEnginePoint, ".");
  put(kLocalePoint, ".");
  wr32(kLconv, kLocalePoint);
  u10_engine::write_engine_data();
}

// A fresh library state and heap, the stack and the game's data.
void reset_world() {
  harness::reset_run();
  std::memset(ram(kArena), 0xA5, kArenaSize);
  std::memset(ram(kState), 0, 0x1000);
  std::memset(ram(kSp - 0x1000), 0, 0x1100);
  std::memset(ram(kOut), 0xEE, 0x400);
  std::memset(ram(kScratch), 0, 0x1000);
  fresh_heap();
  wr32(kMbMax, 1);
  wr32(kState + 0x38, 1);
  g_break_limit = kArena + kArenaSize;
  game_data();
}

std::vector<harness::Region> world_regions() {
  return {{ram(0x4F5000), 0x1000}, {ram(kArena), kArenaSize}, {ram(kState), 0x1000},
          {ram(kSp - 0x1000), 0x1100}, {ram(kOut), 0x400}, {ram(kScratch), 0x1000}};
}

// What a conversion may write besides its outputs: the state's digit buffer,
// power-of-five cache and free-list fields (+0x40..+0x4F), and the heap its
// big integers come from (bins, base, statistics, the arena; the break
// wrapper's error words).
const Spans kConversionWrites = {{kState, 4},      {kState + 0x40, 0x10}, {kBins, 0x408},      {kHeapBase, 4},
                                 {0x4F5EB0, 0x14}, {0x5F7118, 4},        {kArena, kArenaSize}};
// A conversion's outputs and the writes above.
Spans conversion_writes(std::initializer_list<harness::Span> outputs) {
  Spans w(outputs);
  w.insert(w.end(), kConversionWrites.begin(), kConversionWrites.end());
  return w;
}

class Dtoa : public UnitTest<0x40C000, 0x410000, 0x414000, 0x400000, 0x408000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    reset_world();
  }
};

void set_args(EeContext& c, const std::vector<u64>& args) {
  for (size_t i = 0; i < args.size(); ++i) c.gpr[a0 + i].lo = args[i];
  c.gpr[sp].lo = kSp;
  c.gpr[ra].lo = 0x1000;
}

struct Call {
  u64 v0;
  u64 cycles;
  bool finished;
};
// What the calls may store: the outputs at kScratch (point, sign, end,
// length, and the quotient's numerator at +0x100), the text at kOut and the
// conversion's regions.
const Spans kCallWrites = conversion_writes({{kScratch, 0x200}, {kOut, 0x1000}});

Call call(u32 start, const std::vector<u64>& args) {
  EeContext& c = ps2::live_context;
  set_args(c, args);
  c.pc = start;
  const u64 before = ps2::cycle_now();
  harness::Outcome o;
  harness::drive(harness::Mode::plain, 2000000, o, kCallWrites);
  return {c.gpr[v0].lo, ps2::cycle_now() - before, o.finished};
}

// ---- the digit generator -------------------------------------------------------------

struct Digits {
  std::string digits;
  int point;
  bool operator==(const Digits&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Digits& d) { return o << '"' << d.digits << "\" point " << d.point; }

struct DtoaResult {
  Digits d;
  u32 sign;
  u32 start, end;
};
DtoaResult dtoa(double x, int mode, int ndigits) {
  wr32(kPoint, 0x5A5A5A5A);
  wr32(kSign, 0x5A5A5A5A);
  wr32(kEnd, 0);
  const Call r = call(kDtoa, {kState, bits(x), sx(static_cast<u32>(mode)), sx(static_cast<u32>(ndigits)), kPoint,
                              kSign, kEnd});
  EXPECT_TRUE(r.finished) << x << " mode " << mode << " digits " << ndigits;
  const u32 start = static_cast<u32>(r.v0);
  return {{text_at(start), static_cast<i32>(rd32(kPoint))}, rd32(kSign), start, rd32(kEnd)};
}

std::string strip_zeros(std::string s) {
  while (!s.empty() && s.back() == '0') s.pop_back();
  return s;
}

// The host's digits of "%.*e" (n significant digits), trailing zeros removed.
Digits host_significant(double x, int n) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%.*e", n - 1, x);
  std::string s(buf), digits;
  const size_t e = s.find('e');
  for (size_t i = 0; i < e; ++i)
    if (s[i] >= '0' && s[i] <= '9') digits += s[i];
  return {strip_zeros(digits), std::atoi(s.c_str() + e + 1) + 1};
}
// The host's digits of "%.*f" (n after the point), as the generator gives them.
Digits host_fixed(double x, int n) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", n, x);
  std::string s(buf), digits;
  int point = 0;
  bool before = true;
  for (char ch : s) {
    if (ch == '.') {
      before = false;
    } else {
      digits += ch;
      point += before;
    }
  }
  size_t lead = 0;
  while (lead < digits.size() && digits[lead] == '0') ++lead;
  if (lead == digits.size()) return {"", -n};
  return {strip_zeros(digits.substr(lead)), point - static_cast<int>(lead)};
}
// The shortest round-trip digits.
Digits host_shortest(double x) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  std::string s(buf, res.ptr), digits;
  const size_t e = s.find('e');
  for (size_t i = 0; i < e; ++i)
    if (s[i] >= '0' && s[i] <= '9') digits += s[i];
  return {strip_zeros(digits), std::atoi(s.c_str() + e + 1) + 1};
}

TEST_F(Dtoa, SpecialValuesAreTextsWithoutABuffer) {
  struct Case {
    double x;
    u32 text, end_offset;
    int point;
    u32 sign;
  };
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> cases = {
      {inf, kInfText, 8, 9999, 0}, {-inf, kInfText, 8, 9999, 1}, {nan, kNanText, 3, 9999, 0},
      {-nan, kNanText, 3, 9999, 1}, {0.0, kZeroText, 1, 1, 0},     {-0.0, kZeroText, 1, 1, 1},
  };
  for (const Case& k : cases) {
    reset_world();
    // A buffer left by an earlier conversion goes back to its free list.
    const DtoaResult first = dtoa(1.25, 2, 3);
    EXPECT_EQ(first.d, (Digits{"125", 1}));
    const u32 record = rd32(kState + 0x40);
    const u32 k0 = rd32(kState + 0x44);
    const DtoaResult r = dtoa(k.x, 2, 5);
    EXPECT_EQ(r.start, k.text) << k.x;
    EXPECT_EQ(r.end, k.text + k.end_offset) << k.x;
    EXPECT_EQ(r.d.point, k.point) << k.x;
    EXPECT_EQ(r.sign, k.sign) << k.x;
    EXPECT_EQ(rd32(kState + 0x40), 0u);
    EXPECT_EQ(rd32(rd32(kState + 0x4C) + 4 * k0), record);
    EXPECT_EQ(rd32(record + 4), k0);
    EXPECT_EQ(rd32(record + 8), 1u << k0);
  }
  // Without an end output nothing is stored there.
  reset_world();
  wr32(kEnd, 0x77);
  call(kDtoa, {kState, bits(inf), 0, 0, kPoint, kSign, 0});
  EXPECT_EQ(rd32(kEnd), 0x77u);
}

TEST_F(Dtoa, EdgeCasesOfThePaths) {
  struct Case {
    double x;
    int mode, n;
    Digits want;
  };
  const std::vector<Case> cases = {
      {1.5, 2, 4, {"15", 1}},          // the fast attempt with fixed digits, zeros stripped
      {0.001, 3, 2, {"", -2}},         // no digit at all
      {100.0, 2, 6, {"1", 3}},         // six digits, five zeros stripped
      {25.0, 2, 1, {"2", 2}},          // a tie in the small-integer path goes to even
      {35.0, 2, 1, {"4", 2}},
      {9.5, 2, 1, {"1", 2}},           // the exact path: to even, and carried
      {0.1, 0, 0, {"1", 0}},           // shortest: the exact path ends on a margin
      {0.1, 2, 17, {"10000000000000001", 0}},
      {0.5, 3, 0, {"", 0}},            // half rounds to even: no digit
      {1.5, 3, 0, {"2", 1}},
      {0.05, 3, 1, {"1", 0}},          // 0.05 is above one half of 0.1
      {999.9999999, 2, 3, {"1", 4}},   // a carry through all digits
      {9.9999999999999995e22, 2, 5, {"1", 24}},
      {123456789012345680.0, 2, 18, {"12345678901234568", 18}},
      {1e23, 0, 0, {"1", 24}},
      {5e-324, 0, 0, {"5", -323}},
      {std::numeric_limits<double>::max(), 0, 0, {"17976931348623157", 309}},
      {std::numeric_limits<double>::min(), 0, 0, {"22250738585072014", -307}},
      // Mode 5 with no digit inside the limit: only whether it rounds to one
      // (the margin takes no negative power of five).
      {0.004, 5, 2, {"", -2}},
      {0.006, 5, 2, {"1", -1}},
      {8e-23, 9, 8, {"", -8}},
      {6e-9, 9, 8, {"1", -7}},
      // A negative count: modes 3 and 5 round to a power of ten above the
      // units, modes 2 and 4 give one digit.
      {12345.0, 3, -2, {"123", 5}},
      {12367.0, 3, -2, {"124", 5}},
      {45.0, 3, -2, {"", 2}},
      {51.0, 3, -2, {"1", 3}},
      {-987654.0, 3, -3, {"988", 6}},
      {35.0, 2, -3, {"4", 2}},
      {35.0, 4, -3, {"4", 2}},
      {0.125, 2, -1, {"1", 0}},
      // The same without the fast attempt (modes 6 to 9): the small-integer
      // path sees the negative count.
      {45.0, 7, -2, {"", 2}},
      {51.0, 7, -2, {"1", 3}},
      {45.0, 7, -3, {"", 3}},
      {12345.0, 7, -2, {"123", 5}},
      {35.0, 6, -3, {"4", 2}},
  };
  for (const Case& k : cases) {
    reset_world();
    EXPECT_EQ(dtoa(k.x, k.mode, k.n).d, k.want) << k.x << " mode " << k.mode << " digits " << k.n;
  }
}

TEST_F(Dtoa, ModesOutsideTheTableAndTheQuickOnes) {
  const std::vector<double> values = {0.1, 2.5, 1.0 / 3, 123.456, 6.02214076e23, 1.602e-19, 1e22, 7.0};
  for (double x : values) {
    for (int n = 0; n <= 17; ++n) {
      reset_world();
      const Digits two = dtoa(x, 2, n).d, six = dtoa(x, 6, n).d;
      EXPECT_EQ(six, two) << x << " digits " << n;
      const Digits three = dtoa(x, 3, n).d, seven = dtoa(x, 7, n).d;
      EXPECT_EQ(seven, three) << x << " digits " << n;
    }
    reset_world();
    const Digits zero = dtoa(x, 0, 5).d;
    EXPECT_EQ(dtoa(x, 10, 5).d, zero) << x;
    EXPECT_EQ(dtoa(x, -1, 5).d, zero) << x;
    EXPECT_EQ(dtoa(x, 1, 5).d, zero) << x;
  }
}

TEST_F(Dtoa, HardCasesAgainstTheHost) {
  std::vector<double> values = {0.1, 0.2, 0.3, 1.0 / 3, 2.0 / 3, 25.0, 35.0, 9.5, 0.5, 1.5, 2.5, 1e15, 1e16, 1e17,
                                1e22, 1e23, 9.999999999999999e22, 123456.789, 5e-5, 0.000123, 4.35, 2.675,
                                1.005, 9007199254740993.0, 9007199254740992.0, 0.9999999999999999,
                                std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
                                999999.9999999, 0.0009765625, 1e-300, 3e300};
  for (int e = -60; e <= 60; e += 7) values.push_back(std::ldexp(1.0, e));
  for (double x : values) {
    reset_world();
    EXPECT_EQ(dtoa(x, 0, 0).d, host_shortest(x)) << x << " shortest";
    for (int n = 1; n <= 20; ++n) EXPECT_EQ(dtoa(x, 2, n).d, host_significant(x, n)) << x << " digits " << n;
    for (int n = 0; n <= 20; ++n) EXPECT_EQ(dtoa(x, 3, n).d, host_fixed(x, n)) << x << " after the point " << n;
  }
}

// Doubles whose left-to-right digits end on each of the margin tests: num
// equal to the lower margin with den minus the upper one above it, num
// equal to den minus the upper margin (odd last digit, and with the
// mantissa even), a last digit pushed up past the upper margin, a '9'
// carried, a digit under the limit that goes on, and num below the lower
// margin and equal to den minus the upper one with the mantissa odd: its odd
// digit stays, as only a doubled num above den would round it up.
TEST_F(Dtoa, LeftToRightDigitsAtTheMargins) {
  const double shortest[] = {0x1.91fe3c59a28e5p+54, 0x1.10aa3c6e253bp+54,  0x1.da59a3a07b73ep+59,
                             0x1.6345785d89ffep+56, 0x1.4deb589bc1d5bp+53, 0x1.1c37937e07fffp+53,
                             0x1.c6bf52633fffep+49, 0x1.cc9d2502ea318p+55, 0x1.7553c6694d51p+55,
                             0x1.8557f31326bbbp+697, 0x1.655279a3e8c0fp+56};
  for (double x : shortest) {
    reset_world();
    EXPECT_EQ(dtoa(x, 0, 0).d, host_shortest(x)) << std::hexfloat << x;
  }
  reset_world();
  EXPECT_EQ(dtoa(0x1.8p-5, 5, 5).d, host_fixed(0x1.8p-5, 5));
  EXPECT_EQ(dtoa(0x1.8p-5, 5, 5).d, (Digits{"4688", -1}));
}

TEST_F(Dtoa, SeededSweepOfNormalDoubles) {
  std::mt19937_64 rng(0x5EED1066);
  for (int i = 0; i < 400; ++i) {
    u64 b = rng();
    const u64 e = 1 + rng() % 2046;
    b = (b & 0x800FFFFFFFFFFFFFull) | (e << 52);
    const double x = std::fabs(dbl(b));
    reset_world();
    EXPECT_EQ(dtoa(x, 0, 0).d, host_shortest(x)) << std::hexfloat << x;
    const int n = 1 + static_cast<int>(rng() % 20);
    EXPECT_EQ(dtoa(x, 2, n).d, host_significant(x, n)) << std::hexfloat << x << " digits " << n;
    if (std::fabs(x) < 1e30 && std::fabs(x) > 1e-30) {
      const int f = static_cast<int>(rng() % 21);
      EXPECT_EQ(dtoa(x, 3, f).d, host_fixed(x, f)) << std::hexfloat << x << " after the point " << f;
    }
  }
}

TEST_F(Dtoa, ShortestModesWithALimit) {
  // Modes 4 and 5 generate with the stopping tests, their margins half a
  // unit of the last digit allowed: the digits of modes 2 and 3.
  std::mt19937_64 rng(0x4D0DE5);
  for (int i = 0; i < 200; ++i) {
    const double x = std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 200) - 150);
    if (x == 0.0) continue;
    const int n = 1 + static_cast<int>(rng() % 18), f = static_cast<int>(rng() % 18);
    reset_world();
    EXPECT_EQ(dtoa(x, 4, n).d, host_significant(x, n)) << std::hexfloat << x << " digits " << n;
    EXPECT_EQ(dtoa(x, 8, n).d, host_significant(x, n)) << std::hexfloat << x << " digits " << n;
    EXPECT_EQ(dtoa(x, 5, f).d, host_fixed(x, f)) << std::hexfloat << x << " after the point " << f;
  }
}

TEST_F(Dtoa, ResultBufferClassFollowsTheDigitCount) {
  struct Case {
    int mode, n;
    u32 cls;
  };
  // i = n for mode 2; i = n + k + 1 for mode 3 (k = 0 for 1.25); 18 for mode 0.
  const std::vector<Case> cases = {{0, 0, 0},  {2, 23, 0}, {2, 24, 1}, {2, 27, 1}, {2, 28, 2},
                                   {2, 35, 2}, {2, 36, 3}, {2, 51, 3}, {3, 22, 0}, {3, 23, 1}};
  for (const Case& k : cases) {
    reset_world();
    dtoa(1.25, k.mode, k.n);
    EXPECT_EQ(rd32(kState + 0x44), k.cls) << "mode " << k.mode << " digits " << k.n;
    // The digits overwrote the record's header; the next conversion writes
    // class and capacity back and returns it to its own list.
    const u32 record = rd32(kState + 0x40);
    dtoa(std::numeric_limits<double>::infinity(), 0, 0);
    EXPECT_EQ(rd32(record + 4), k.cls);
    EXPECT_EQ(rd32(record + 8), 1u << k.cls);
    EXPECT_EQ(rd32(rd32(kState + 0x4C) + 4 * k.cls), record);
  }
}

TEST_F(Dtoa, SubnormalsTakeTheirOwnEstimate) {
  // The soft doubles read a subnormal as zero, so the exact path decides.
  struct Case {
    u64 pattern;
    int mode, n;
    Digits want;
  };
  const std::vector<Case> cases = {
      {1, 0, 0, {"5", -323}},
      {1, 2, 3, {"494", -323}},
      {2, 0, 0, {"1", -322}},
      {0x000FFFFFFFFFFFFFull, 0, 0, {"2225073858507201", -307}},
      {0x0008000000000000ull, 2, 5, {"11125", -307}},
  };
  for (const Case& k : cases) {
    reset_world();
    EXPECT_EQ(dtoa(dbl(k.pattern), k.mode, k.n).d, k.want) << std::hex << k.pattern;
  }
  // Significands of 31 to 34 bits: the estimate takes them from one word up
  // to 32 bits and from both above.
  for (u64 pattern : {0x7FFFFFFFull, 0xFFFFFFFFull, 0x100000000ull, 0x1FFFFFFFFull, 0x2ABCDEF01ull}) {
    reset_world();
    const double x = dbl(pattern);
    EXPECT_EQ(dtoa(x, 0, 0).d, host_shortest(x)) << std::hex << pattern;
    EXPECT_EQ(dtoa(x, 2, 12).d, host_significant(x, 12)) << std::hex << pattern;
  }
}

// The three harness modes over a table of values that covers every path.
harness::Setup dtoa_setup(double x, int mode, int n) {
  return harness::Setup{[=](EeContext& c) {
                          reset_world();
                          set_args(c, {kState, bits(x), sx(static_cast<u32>(mode)), sx(static_cast<u32>(n)), kPoint,
                                       kSign, kEnd});
                        },
                        world_regions(), 2000000,
                        // the point, the sign and the end pointer
                        conversion_writes({{kPoint, 4}, {kSign, 4}, {kEnd, 4}})};
}

TEST_F(Dtoa, EveryPathAgreesInTheThreeModes) {
  struct Case {
    double x;
    int mode, n;
  };
  const std::vector<Case> cases = {
      {1.5, 2, 4},     {100.0, 2, 6}, {25.0, 2, 1},  {9.5, 2, 1},   {0.1, 0, 0},   {0.1, 2, 17},
      {0.001, 3, 2},   {0.5, 3, 0},   {123.456, 3, 3}, {1e-5, 2, 3}, {1e300, 2, 5}, {1e-300, 0, 0},
      {2.0 / 3, 4, 5}, {2.0 / 3, 5, 2}, {1024.0, 0, 0}, {999.9999999, 2, 3}, {0.3, 1, 0}, {7.0, 5, 0},
      {dbl(1), 0, 0},  {1e23, 0, 0},  {0.0, 2, 3},   {std::numeric_limits<double>::infinity(), 0, 0},
      // The exact path in each mode, its margins' cases and the carry.
      {0.1, 3, 20},    {2.0 / 3, 8, 5}, {2.0 / 3, 9, 2}, {0.001, 7, 2}, {0.006, 7, 2}, {9.5, 6, 1},
      {9007199254740993.0, 0, 0}, {5e-324, 1, 0}, {0.3, 0, 0}, {123456.789, 0, 0}, {1e-7, 4, 3},
      {99.99999999999999, 6, 3}, {std::numeric_limits<double>::max(), 0, 0}, {8e-23, 9, 8}, {0.006, 9, 2},
  };
  for (const Case& k : cases)
    EXPECT_TRUE(harness::same_in_all_modes(kDtoa, dtoa_setup(k.x, k.mode, k.n)))
        << k.x << " mode " << k.mode << " digits " << k.n;
  // And a seeded handful over the modes.
  std::mt19937_64 rng(0xB0D6E7);
  for (int i = 0; i < 30; ++i) {
    const double x = std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 400) - 250);
    const int mode = static_cast<int>(rng() % 10), n = static_cast<int>(rng() % 20);
    EXPECT_TRUE(harness::same_in_all_modes(kDtoa, dtoa_setup(x, mode, n)))
        << std::hexfloat << x << " mode " << mode << " digits " << n;
  }
}

// ---- the quotient digit --------------------------------------------------------------------

// A record with the words given (least significant first) at `at`.
u32 put_big(u32 at, const std::vector<u32>& w) {
  wr32(at + 0x10, static_cast<u32>(w.size()));
  wr32(at + 0x0C, 0);
  for (size_t i = 0; i < w.size(); ++i) wr32(at + 0x14 + 4 * static_cast<u32>(i), w[i]);
  return at;
}
std::vector<u32> words_of(u32 at, u32 n) {
  std::vector<u32> w;
  for (u32 i = 0; i < n; ++i) w.push_back(rd32(at + 0x14 + 4 * i));
  return w;
}
using u128 = unsigned __int128;
u128 value(const std::vector<u32>& w) {
  u128 v = 0;
  for (size_t i = w.size(); i-- > 0;) v = (v << 32) | w[i];
  return v;
}

TEST_F(Dtoa, QuotientDigitReducesTheNumerator) {
  constexpr u32 kB = kScratch + 0x100, kS = kScratch + 0x200;
  // b shorter than S: 0, b unchanged.
  put_big(kB, {5});
  put_big(kS, {1, 0x08000000});
  EXPECT_EQ(call(kQuotientDigit, {kB, kS}).v0, 0u);
  EXPECT_EQ(rd32(kB + 0x10), 1u);
  EXPECT_EQ(rd32(kB + 0x14), 5u);
  // b = 7 S: 6 from the division, one more after the comparison.
  const std::vector<u32> s2 = {0x12345678, 0x09ABCDEF};
  const u128 s = value(s2);
  const u128 b = 7 * s;
  put_big(kS, s2);
  put_big(kB, {static_cast<u32>(b), static_cast<u32>(b >> 32)});
  EXPECT_EQ(call(kQuotientDigit, {kB, kS}).v0, 7u);
  EXPECT_EQ(rd32(kB + 0x10), 1u);
  EXPECT_EQ(value(words_of(kB, 2)), 0u);
  // A one-word S leaves b's length 0.
  put_big(kS, {0x0800000F});
  put_big(kB, {7 * 0x0800000Fu});
  EXPECT_EQ(call(kQuotientDigit, {kB, kS}).v0, 7u);
  EXPECT_EQ(rd32(kB + 0x10), 0u);
  // The estimate exact and b's top word gone after the first pass: the trim
  // tests the top word as read before the pass, so the length stays 3.
  {
    const std::vector<u32> sw = {0xFFFFFFFF, 0xFFFFFFFF, 0x08000003};
    const u128 bv = 5 * value(sw) + (static_cast<u128>(7) << 32);
    put_big(kS, sw);
    put_big(kB, {static_cast<u32>(bv), static_cast<u32>(bv >> 32), static_cast<u32>(bv >> 64)});
    EXPECT_EQ(call(kQuotientDigit, {kB, kS}).v0, 5u);
    EXPECT_EQ(rd32(kB + 0x10), 3u);
    EXPECT_EQ(words_of(kB, 3), (std::vector<u32>{0, 7, 0}));
  }
  // The estimate one short: the second pass leaves a nonzero top word, so
  // nothing is trimmed.
  put_big(kS, {0, 0x08000000});
  put_big(kB, {0, 0x48000001});
  EXPECT_EQ(call(kQuotientDigit, {kB, kS}).v0, 9u);
  EXPECT_EQ(rd32(kB + 0x10), 2u);
  EXPECT_EQ(words_of(kB, 2), (std::vector<u32>{0, 1}));
  // A seeded table against host division: S's top word in [2^27, 2^28).
  std::mt19937 rng(77);
  for (int i = 0; i < 200; ++i) {
    const u32 n = 1 + rng() % 3;
    std::vector<u32> sw(n);
    for (u32& w : sw) w = rng();
    sw.back() = 0x08000000u | (rng() & 0x07FFFFFFu);
    const u128 sv = value(sw);
    const u32 q = rng() % 10;
    const u128 rem = sv > 1 ? (static_cast<u128>(rng()) * rng() * rng()) % sv : 0;
    const u128 bv = q * sv + rem;
    std::vector<u32> bw;
    for (u128 t = bv; t; t >>= 32) bw.push_back(static_cast<u32>(t));
    if (bw.size() < n) bw.resize(n, 0);
    put_big(kS, sw);
    put_big(kB, bw);
    EXPECT_EQ(call(kQuotientDigit, {kB, kS}).v0, q) << i;
    EXPECT_EQ(value(words_of(kB, static_cast<u32>(bw.size()))), rem) << i;
  }
}

// S's top word all ones makes the divisor 0: the guard's BREAK is reported
// and the run goes on with DIVU's quotient for a zero divisor, all ones.
// b - (2^32 - 1) S in 16-bit halves with wrap-around leaves b - 1.
TEST_F(Dtoa, QuotientDigitWithAZeroDivisorBreaksAndGoesOn) {
  constexpr u32 kB = kScratch + 0x100, kS = kScratch + 0x200;
  put_big(kS, {0xFFFFFFFF});
  put_big(kB, {0x12345678});
  testsupport::StderrCapture err;
  const Call r = call(kQuotientDigit, {kB, kS});
  const std::string text = err.text();
  EXPECT_TRUE(r.finished);
  EXPECT_EQ(r.v0, ~0ull);
  EXPECT_EQ(rd32(kB + 0x10), 1u);
  EXPECT_EQ(rd32(kB + 0x14), 0x12345677u);
  EXPECT_NE(text.find("break at 0x00412088"), std::string::npos) << text;
}

TEST_F(Dtoa, QuotientDigitChargesPerWord) {
  // b = 5 S with S's top word 2^27: the first estimate is 4, so both passes
  // run over every word (26 and 24), the comparison between them finds b
  // equal to S word by word (8 each), and b = 0 at the end trims a zero word
  // a step (7).
  constexpr u32 kB = kScratch + 0x100, kS = kScratch + 0x200;
  auto cycles = [](u32 words) {
    std::vector<u32> sw(words, 0), bw(words, 0);
    sw.back() = 0x08000000;
    bw.back() = 5 * 0x08000000;
    put_big(kS, sw);
    put_big(kB, bw);
    const Call r = call(kQuotientDigit, {kB, kS});
    EXPECT_EQ(r.v0, 5u);
    return r.cycles;
  };
  // The trim stops above index 0, so a second word adds no trim step.
  EXPECT_EQ(cycles(2) - cycles(1), 26u + 24u + 8u);
  for (u32 n : {2u, 5u}) EXPECT_EQ(cycles(n + 1) - cycles(n), 26u + 24u + 8u + 7u) << n;
}

TEST_F(Dtoa, QuotientDigitAgreesInTheThreeModes) {
  constexpr u32 kB = kScratch + 0x100, kS = kScratch + 0x200;
  const std::vector<std::pair<std::vector<u32>, std::vector<u32>>> cases = {
      {{5}, {1, 0x08000000}},
      {{0x9ABCDEF0, 0x4E2F3A10}, {0x12345678, 0x09ABCDEF}},
      {{7 * 0x0800000Fu}, {0x0800000F}},
      {{0xFFFFFFFF, 0xFFFFFFFF, 0x4FFFFFFF}, {0x1, 0x2, 0x08000003}},
  };
  for (const auto& [b, s] : cases) {
    const harness::Setup setup{[=](EeContext& c) {
                                 reset_world();
                                 put_big(kB, b);
                                 put_big(kS, s);
                                 set_args(c, {kB, kS});
                               },
                               world_regions(), 100000,
                               // b's length and words: the remainder replaces it
                               {{kB + 0x10, 4 + 4 * static_cast<u32>(b.size())}}};
    EXPECT_TRUE(harness::same_in_all_modes(kQuotientDigit, setup));
  }
}

// ---- the formatter's digits and exponent ---------------------------------------------------

TEST_F(Dtoa, ExponentSuffix) {
  struct Case {
    i32 e;
    char letter;
    std::string text;
  };
  const std::vector<Case> cases = {{5, 'e', "e+05"},     {-123, 'E', "E-123"}, {0, 'e', "e+00"},
                                   {9, 'E', "E+09"},     {10, 'e', "e+10"},   {-99, 'e', "e-99"},
                                   {308, 'e', "e+308"},  {-324, 'E', "E-324"}, {12345, 'e', "e+12345"}};
  for (const Case& k : cases) {
    std::memset(ram(kOut), 0xEE, 16);
    const Call r = call(kExponent, {kOut, sx(static_cast<u32>(k.e)), static_cast<u8>(k.letter)});
    EXPECT_EQ(static_cast<i32>(r.v0), static_cast<i32>(k.text.size())) << k.e;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ram(kOut)), k.text.size()), k.text) << k.e;
    EXPECT_EQ(*ram(kOut + static_cast<u32>(k.text.size())), 0xEE) << k.e;
  }
  // Two digits more or less: 13 a digit, 7 a copied byte.
  const u64 c2 = call(kExponent, {kOut, 10, 'e'}).cycles, c3 = call(kExponent, {kOut, 100, 'e'}).cycles;
  const u64 c4 = call(kExponent, {kOut, 1000, 'e'}).cycles;
  EXPECT_EQ(c4 - c3, 13u + 7u);
  EXPECT_EQ(c3 - c2, 13u + 7u);
}

struct FloatDigits {
  std::string text;
  int len, point;
  u8 sign;
};
FloatDigits float_digits(double x, int n, u32 flags, char conv) {
  wr32(kPoint, 0);
  wr32(kLen, 0x5A5A5A5A);
  *ram(kSign) = 0x77;
  const Call r = call(kFloatDigits, {kState, bits(x), sx(static_cast<u32>(n)), flags, kSign, kPoint,
                                     static_cast<u8>(conv), kLen});
  EXPECT_TRUE(r.finished);
  const int len = static_cast<i32>(rd32(kLen));
  const char* at = reinterpret_cast<const char*>(ram(static_cast<u32>(r.v0)));
  return {std::string(at, static_cast<size_t>(std::max(len, 0))),
          len, static_cast<i32>(rd32(kPoint)), *ram(kSign)};
}

TEST_F(Dtoa, FloatDigitsPadToTheCount) {
  struct Case {
    double x;
    int n;
    u32 flags;
    char conv;
    std::string text;
    int len, point;
    u8 sign;
  };
  const std::vector<Case> cases = {
      // A zero's length covers the count although only "0" is stored.
      {1.5, 3, 0, 'e', "1500", 4, 1, 0},    {0.0, 2, 0, 'f', "0", 3, 1, 0},      {0.0, 3, 0, 'e', "0", 4, 1, 0},
      {0.001, 2, 0, 'f', "", 0, -2, 0},     {100.0, 6, 0, 'g', "1", 1, 3, 0},    {100.0, 6, 1, 'g', "100000", 6, 3, 0},
      {-0.0, 2, 0, 'f', "0", 3, 1, '-'},    {-2.5, 1, 0, 'E', "25", 2, 1, '-'},  {123.456, 2, 0, 'f', "12346", 5, 3, 0},
      {0.00456, 3, 0, 'f', "5", 1, -2, 0},  {0.000456, 2, 0, 'f', "", 0, -2, 0}, {1e20, 4, 0, 'G', "1", 1, 21, 0},
      {0.05, 1, 0, 'f', "1", 1, 0, 0},      {0.04, 1, 0, 'f', "", 0, -1, 0},     {7.0, 0, 1, 'g', "7", 1, 1, 0},
  };
  for (const Case& k : cases) {
    reset_world();
    const FloatDigits d = float_digits(k.x, k.n, k.flags, k.conv);
    EXPECT_EQ(std::string(d.text.c_str()), k.text) << k.x << " " << k.conv << k.n;
    EXPECT_EQ(d.len, k.len) << k.x << " " << k.conv << k.n;
    EXPECT_EQ(d.point, k.point) << k.x << " " << k.conv << k.n;
    EXPECT_EQ(d.sign, k.sign) << k.x << " " << k.conv << k.n;
  }
}

TEST_F(Dtoa, FloatDigitsChargeEightPerPaddingByte) {
  // The same conversion with and without the formatter around it: what is
  // left is the formatter's own cost, 8 more for each '0' it appends.
  auto own = [](int n) {
    reset_world();
    const u64 all =
        call(kFloatDigits, {kState, bits(2.0), sx(static_cast<u32>(n)), 0, kSign, kPoint, 'e', kLen}).cycles;
    reset_world();
    const u64 inner = call(kDtoa, {kState, bits(2.0), 2, sx(static_cast<u32>(n + 1)), kPoint, kSign, kEnd}).cycles;
    return all - inner;
  };
  for (int n : {1, 4, 9}) EXPECT_EQ(own(n + 1) - own(n), 8u) << n;
}

// ---- the engine's floating-point conversions ----------------------------------------------

struct Printed {
  std::string text;
  i32 result;
};
Printed sprintf_guest(const std::string& fmt, const std::vector<u64>& args) {
  put(kFmt, fmt);
  EeContext& c = ps2::live_context;
  c.gpr[a0].lo = kOut;
  c.gpr[a1].lo = kFmt;
  u32 r = a2;
  for (size_t i = 0; i < args.size(); ++i) {
    if (r <= t3) {
      c.gpr[r++].lo = args[i];
    } else {
      wr64(kSp + 8 * static_cast<u32>(i - (t3 + 1 - a2)), args[i]);
    }
  }
  c.gpr[sp].lo = kSp;
  c.gpr[ra].lo = 0x1000;
  c.pc = kSprintf;
  harness::Outcome o;
  harness::drive(harness::Mode::plain, 5000000, o, kCallWrites);
  EXPECT_TRUE(o.finished) << fmt;
  return {text_at(kOut), static_cast<i32>(c.gpr[v0].lo)};
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
std::string host_print(const std::string& fmt, double x) {
  char buf[512];
  const int n = std::snprintf(buf, sizeof buf, fmt.c_str(), x);
  return std::string(buf, static_cast<size_t>(n));
}
#pragma GCC diagnostic pop

// Where the engine's layout and the host differ, the layout holds (asserted in
// LayoutCasesThatDifferFromTheHost): %.0f of a value that rounds to a zero
// integer part keeps its point ("0."), and '#' with g keeps the padded
// digits after rounding up to the next power of ten.
bool settled_by_the_layout(const std::string& f, double x) {
  const bool alt = f.find('#') != std::string::npos;
  const char conv = f[f.find_first_of("eEfgG")];
  if (conv == 'f' && !alt && f.find(".0") != std::string::npos && std::fabs(x) <= 0.5 && x != 0.0) return true;
  return alt && (conv == 'g' || conv == 'G') && std::fabs(x) == 999999.5;
}

TEST_F(Dtoa, LayoutCasesThatDifferFromTheHost) {
  struct Case {
    const char* fmt;
    double x;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"%.0f", 0.1, "0."},         {"%.0f", -0.25, "-0."},       {"%5.0f|", 1e-5, "   0.|"},
      {"%#12g|", 999999.5, " 1.00000e+06|"}, {"%#G", 999999.5, "1.00000E+06"},
      {"%.0f", 0.5, "0."},         {"%.0f", 0.0, "0"},           {"%.0f", 0.6, "1"},
  };
  for (const Case& k : cases) {
    reset_world();
    const Printed p = sprintf_guest(k.fmt, {bits(k.x)});
    EXPECT_EQ(p.text, k.text) << k.fmt << " of " << k.x;
    EXPECT_EQ(p.result, static_cast<i32>(k.text.size())) << k.fmt << " of " << k.x;
  }
}

TEST_F(Dtoa, FloatingPointPrintingAgreesWithTheHost) {
  const std::vector<double> values = {0.0, -0.0, 1.0, -1.5, 0.1, 123.456, 99.99, 9.9999, 0.00001234, 1e-5, 1e-4,
                                      123456789.0, 1e20, 1.5e-10, 2.5, 0.5, 999999.5, 9.5, 6.02214076e23, -3.75e-7,
                                      0.0999999, 9.96, -0.000999951, 1e100, 0.3, 2.0 / 3};
  std::vector<std::string> formats;
  for (const char* conv : {"e", "E", "f", "g", "G"}) {
    formats.push_back(std::string("%") + conv);
    for (int p = 0; p <= 17; ++p) formats.push_back("%." + std::to_string(p) + conv);
    for (const char* flags : {"#", "+", " ", "-", "0", "+0", "#-", "# "}) {
      formats.push_back(std::string("%") + flags + "12" + conv + "|");
      formats.push_back(std::string("%") + flags + ".3" + conv + "|");
    }
    formats.push_back(std::string("%#.0") + conv);
    formats.push_back(std::string("%-#20.4") + conv + "|");
    formats.push_back(std::string("%020.7") + conv);
  }
  for (double x : values) {
    for (const std::string& f : formats) {
      if (settled_by_the_layout(f, x)) continue;
      reset_world();
      const std::string want = host_print(f, x);
      const Printed p = sprintf_guest(f, {bits(x)});
      EXPECT_EQ(p.text, want) << "format \"" << f << "\" of " << x;
      EXPECT_EQ(p.result, static_cast<i32>(want.size())) << "format \"" << f << "\" of " << x;
    }
  }
}

TEST_F(Dtoa, InfinityAndNanPrintAsTheEnginesTexts) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* fmt;
    double x;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"%f", inf, "Inf"},     {"%e", -inf, "-Inf"},    {"%g", nan, "NaN"},     {"%f", -nan, "NaN"},
      {"%5f|", inf, "  Inf|"}, {"%05f", inf, "00Inf"}, {"%-6E|", -inf, "-Inf  |"}, {"%+f", inf, "+Inf"},
      {"%+G", nan, "+NaN"},   {"% f", nan, " NaN"},    {"%.10f", inf, "Inf"},
  };
  for (const Case& k : cases) {
    reset_world();
    const Printed p = sprintf_guest(k.fmt, {bits(k.x)});
    EXPECT_EQ(p.text, k.text) << k.fmt;
    EXPECT_EQ(p.result, static_cast<i32>(k.text.size())) << k.fmt;
  }
}

TEST_F(Dtoa, LongDoubleReadsTheSameEightBytes) {
  const Printed a = sprintf_guest("%Lf %f %Le", {bits(2.25), bits(-7.5), bits(1e10)});
  EXPECT_EQ(a.text, "2.250000 -7.500000 1.000000e+10");
  // The next argument follows in the next slot.
  reset_world();
  EXPECT_EQ(sprintf_guest("%.1f|%d|%.2e", {bits(0.25), 42, bits(5.0)}).text, "0.2|42|5.00e+00");
}

TEST_F(Dtoa, ZeroRunsFlushWhenTheVectorFills) {
  // More than eight 16-byte zero runs in one field.
  for (const char* f : {"%.200f", "%.150e", "%#.180g", "%300.100f|", "%-300.100e|"}) {
    for (double x : {0.0, 1.0, 1e-100, 3.0e100}) {
      reset_world();
      const std::string want = host_print(f, x);
      EXPECT_EQ(sprintf_guest(f, {bits(x)}).text, want) << f << " of " << x;
    }
  }
}

// The host's text of a form whose width comes from '*': the number as the
// form prints it without a width, then blank-padded to w (on the right for
// '-'). MinGW's C library, under Wine, leaves "%*.20g" of 1e17 unpadded.
std::string host_field(const char* fmt, int w, double x) {
  std::string bare(fmt);
  bare.erase(bare.find('*'), 1);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  char buf[512];
  const int n = std::snprintf(buf, sizeof buf, bare.c_str(), x);
#pragma GCC diagnostic pop
  std::string text(buf, static_cast<size_t>(n));
  const size_t width = static_cast<size_t>(w);
  if (text.size() < width) {
    const bool left = bare.find('-') < bare.find_first_of("0123456789.eEfFgG", 1);
    text = left ? text + std::string(width - text.size(), ' ') : std::string(width - text.size(), ' ') + text;
  }
  return text;
}

// Each part of a number's layout (sign, digits, point, zero runs, exponent)
// can bring the eighth segment of the field: a blank pad of 16 a segment,
// grown through the widths, moves that place through all of them.
TEST_F(Dtoa, EveryPartOfANumberCanFillTheVector) {
  struct Form {
    const char* fmt;
    double x;
  };
  const Form forms[] = {
      {"%*f", 0.0},          {"%*.17f", 0.0},      {"%*.16f", 0.0},      {"%#*.0f", 0.0},     {"%+*.3f", 0.0},
      {"%*.3f", 0.00123},    {"%*.20f", 1e-5},     {"%*.17f", 1e-17},    {"%*.5f", -0.25},   {"%*f", 123.456},
      {"%#*.0f", 42.0},      {"%*.17f", 5e17},     {"%+*.2f", 1e20},     {"%*.33f", 1.5},     {"%*e", 0.0},
      {"%*.17e", 0.0},       {"%#*.0e", 0.0},      {"%*e", -6.5e-300},   {"%+*.0e", 3e7},     {"%*.3E", 1.25e101},
      {"%*.4e", -9.75},      {"%*.25e", 0.1},      {"%*g", 0.0001},      {"%#*g", 100.0},     {"%*G", 1e-30},
      {"%#*.17g", 1e30},     {"%*g", -7.0},       {"%*.10g", 0.5},      {"% *.3g", 12345.0}, {"%#*.0e", 5.0},
      {"%*.40f", 0.0},       {"%*.40f", 2.5e-30},  {"%*.18f", 1e-17},    {"%*.0f", 1e25},     {"%*.2f", 1e18},
      {"%*f", 1e17},         {"%*.0f", 1e22},      {"%#*.0f", 1e16},     {"%*.1f", 2e33},     {"%*.17f", 1e-18},
      {"%*.1e", 0.0},        {"%*.34f", 0.0},      {"%*.33e", 0.0},      {"%#*.17g", 0.0},    {"%*.19f", 1e-18},
      // g in the fixed form with fewer digits than the point's place: 17
      // and 22 zeroes after the digit.
      {"%*.20g", 1e17},      {"%*.30g", 1e22},
  };
  for (const Form& f : forms) {
    for (int w = 0; w <= 180; ++w) {
      const std::string want = host_field(f.fmt, w, f.x);
      const int n = static_cast<int>(want.size());
      reset_world();
      SCOPED_TRACE(testing::Message() << f.fmt << " width " << w << " of " << f.x);
      u10_engine::RecordFlushes rec;
      const Printed p = sprintf_guest(f.fmt, {static_cast<u64>(w), bits(f.x)});
      ASSERT_EQ(p.text, want);
      EXPECT_EQ(p.result, n);
      // Every flush but the field's last goes out full, and none holds more.
      const auto& flushed = u10_engine::g_flushed;
      ASSERT_FALSE(flushed.empty());
      std::string joined;
      for (size_t i = 0; i < flushed.size(); ++i) {
        if (i + 1 < flushed.size()) {
          EXPECT_EQ(flushed[i].size(), 8u) << "flush " << i;
        } else {
          EXPECT_LE(flushed[i].size(), 8u) << "flush " << i;
        }
        for (const std::string& seg : flushed[i]) joined += seg;
      }
      EXPECT_EQ(joined, want);
    }
  }
}

// A stream without a buffer or a file whose write routine takes nothing: the
// first flush of the vector fails, wherever the eighth segment (or the
// field's end) brings it, and the format stops there with -1 and the
// stream's error flag.
TEST_F(Dtoa, AFailedFlushAnywhereInANumberStopsTheFormat) {
  constexpr u32 kTheEngine = 0x4106A0, kStream = kScratch + 0x180, kArgs = kOut + 0x800;
  struct Form {
    const char* fmt;
    double x;
  };
  const Form forms[] = {{"%*f", 0.0},   {"%*.17f", 0.0}, {"%#*.0f", 0.0},   {"%*.3f", 0.00123}, {"%*.20f", 1e-5},
                        {"%*f", 123.45}, {"%*f", 1e17},  {"%#*.0f", 1e16},  {"%*.0f", 1e22},    {"%*.3e", -9.75},
                        {"%*.17e", 0.0}, {"%*e", 1e-300}, {"%#*.0e", 5.0},  {"%*g", 0.0001},    {"%#*g", 100.0},
                        {"%*.40f", 0.0}, {"%*.2f", 1e18}, {"%+*.0e", 3e7},  {"%*.1e", 0.0},     {"%*.19f", 1e-18},
                        {"%*.20g", 1e17}, {"%*.30g", 1e22}};
  for (const Form& f : forms) {
    for (int w = 0; w <= 150; w += 1) {
      reset_world();
      std::memset(ram(kStream), 0, 0x58);
      wr16(kStream + 0xC, 0x000A);  // unbuffered, open for writing
      wr16(kStream + 0xE, 0xFFFF);  // no file
      wr32(kStream + 0x1C, kStream);
      wr32(kStream + 0x24, kWriteNone);
      wr32(kStream + 0x54, kState);
      wr64(kArgs, static_cast<u64>(w));
      wr64(kArgs + 8, bits(f.x));
      put(kFmt, f.fmt);
      g_refused_writes = 0;
      SCOPED_TRACE(testing::Message() << f.fmt << " width " << w << " of " << f.x);
      u10_engine::RecordFlushes rec;
      const Call r = call(kTheEngine, {kState, kStream, kFmt, kArgs});
      ASSERT_TRUE(r.finished);
      EXPECT_EQ(static_cast<i32>(r.v0), -1);
      EXPECT_EQ(rd16(kStream + 0xC), 0x004Au);
      EXPECT_EQ(g_refused_writes, 1u);
      // One flush only: eight segments, or the whole field when it has fewer.
      const std::string whole = host_field(f.fmt, w, f.x);
      ASSERT_EQ(u10_engine::g_flushed.size(), 1u);
      std::string joined;
      for (const std::string& seg : u10_engine::g_flushed[0]) joined += seg;
      if (u10_engine::g_flushed[0].size() < 8) {
        EXPECT_EQ(joined, whole);
      } else {
        EXPECT_EQ(u10_engine::g_flushed[0].size(), 8u);
        EXPECT_EQ(joined, whole.substr(0, joined.size()));
      }
    }
  }
}

u64 print_cycles(const std::string& fmt, u64 arg) {
  reset_world();
  put(kFmt, fmt);
  EeContext& c = ps2::live_context;
  set_args(c, {kOut, kFmt, arg});
  c.pc = kSprintf;
  const u64 before = ps2::cycle_now();
  harness::Outcome o;
  harness::drive(harness::Mode::plain, 5000000, o, kCallWrites);
  EXPECT_TRUE(o.finished);
  return ps2::cycle_now() - before;
}

TEST_F(Dtoa, ZeroRunsChargeLikeThePrecisionZeroes) {
  // A zero value's digits come from the zero runs: a round of 16 costs what
  // a round of an integer's precision zeroes costs (17 and its segment).
  const u64 run = print_cycles("%.40e", bits(0.0)) - print_cycles("%.24e", bits(0.0));
  const u64 pad = print_cycles("%.40d", 1) - print_cycles("%.24d", 1);
  EXPECT_EQ(run, pad);
  EXPECT_EQ(print_cycles("%.56f", bits(0.0)) - print_cycles("%.40f", bits(0.0)), pad);
  // Eight rounds more hold one that fills the vector (22 in both loops).
  const u64 runs8 = print_cycles("%.200f", bits(0.0)) - print_cycles("%.72f", bits(0.0));
  const u64 pads8 = print_cycles("%.200d", 1) - print_cycles("%.72d", 1);
  EXPECT_EQ(runs8, pads8);
}

// sprintf into kOut: the caller's buffer holds the text of `length` bytes
// and its zero; the conversions' own writes besides.
harness::Setup print_setup(const std::string& fmt, std::vector<u64> args, u32 length) {
  return harness::Setup{[fmt, args](EeContext& c) {
                          reset_world();
                          put(kFmt, fmt);
                          set_args(c, {kOut, kFmt});
                          for (size_t i = 0; i < args.size() && i < 6; ++i) c.gpr[a2 + i].lo = args[i];
                        },
                        world_regions(), 5000000, conversion_writes({{kOut, length + 1}})};
}

TEST_F(Dtoa, FloatFormatsAgreeInTheThreeModes) {
  struct Case {
    std::string fmt;
    std::vector<u64> args;
    u32 length;  // of the text
  };
  const std::vector<Case> cases = {
      {"%f|%e|%g", {bits(1.5), bits(-0.0), bits(100.0)}, 26},
      {"%.0f|%#.0f|%.3e|%G", {bits(2.0), bits(2.0), bits(0.0), bits(1e20)}, 20},
      {"%.200f", {bits(0.0)}, 202},
      {"%.150e|%.120f", {bits(0.0), bits(1e-100)}, 279},
      {"%#.180g|%-300.100e|", {bits(1.0), bits(3e100)}, 483},
      {"%f %f %05f", {bits(std::numeric_limits<double>::infinity()), bits(std::nan("")),
                      bits(-std::numeric_limits<double>::infinity())}, 13},
      {"%.17g %.17g", {bits(0.1), bits(1.0 / 3)}, 39},
  };
  for (const Case& k : cases)
    EXPECT_TRUE(harness::same_in_all_modes(kSprintf, print_setup(k.fmt, k.args, k.length))) << k.fmt;
}

// ---- charged cycles ----------------------------------------------------------------------------

constexpr u32 kDcmp = 0x40DE00, kDtoaEnd = 0x4133F8, kEngine = 0x4106A0, kEngineEnd = 0x411BB8;
constexpr u32 kFloatDigitsEnd = 0x411D68;

// guest_dcmp(0, 0): a register-only routine, charged as its own test asserts.
u64 dcmp_zero_cycles() {
  harness::reset_run();
  return call(kDcmp, {0, 0}).cycles;
}

// Counted block by block from the placed layout of the unit as written (one
// a word on the path taken, delay slots and no-op words included).
TEST_F(Dtoa, ChargedCyclesOfTheSpecialValues) {
  // 21 to the release test, 3 past the sign (7 when it is set), 12 to the
  // infinity's text (13 for a NaN's), 7 to store the end and jump to the
  // exit, 12 to return. A zero: 5 past the special test, 18 to the
  // compare's call (fifteen of them no-op words), 13 to the text and end. A
  // buffer left by an earlier conversion: 7 more to give it back its class
  // and capacity and call guest_bigint_free (9 + 2), 1 to clear the word.
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    double x;
    bool earlier;
    u64 cycles;
  };
  const Case cases[] = {
      {"infinity", inf, false, 21 + 3 + 12 + 7 + 12},
      {"-infinity", -inf, false, 21 + 7 + 12 + 7 + 12},
      {"NaN", std::numeric_limits<double>::quiet_NaN(), false, 21 + 3 + 13 + 7 + 12},
      {"zero", 0.0, false, 21 + 3 + 5 + 18 + dcmp_zero_cycles() + 13 + 12},
      {"infinity after a conversion", inf, true, 21 + 7 + (9 + 2) + 1 + 3 + 12 + 7 + 12},
  };
  for (const Case& k : cases) {
    harness::Setup s = dtoa_setup(k.x, 2, 3);
    if (k.earlier) {
      const auto init = s.init;
      s.init = [init](EeContext& c) {
        init(c);
        dtoa(1.25, 2, 3);  // leaves its buffer in the state
        set_args(c, {kState, bits(std::numeric_limits<double>::infinity()), 2, 3, kPoint, kSign, kEnd});
      };
    }
    EXPECT_EQ(harness::checked_run(kDtoa, s).cycles, k.cycles) << k.what;
  }
}

TEST_F(Dtoa, ChargesOfTheDigitPaths) {
  // The conversion's own blocks; its callees (the soft doubles, the big
  // integers, the heap) besides. The parts, counted block by block:
  //   set-up 135 (136 for a negative k): 47 to the zero test's call, 7 to
  //     the split's, 81 (82) through the estimate of k and the scale
  //     exponents;
  //   the mode 6 (8 from mode 6 on) to the jump, 9 through the table, then
  //     its case: 1 + 8 for mode 2, 8 for 4, 6 for 0, 1 + 9 for 3;
  //   the buffer 12: 5 out of the class loop, 7 to its allocation;
  //   the fast attempt 9 when the mode asks for none, 7 for a limit of -1;
  //     a small integer's test 3 when it fails;
  //   the exits: the short one 25 (num freed, the terminator, the point, the
  //     end), the full one 31 without margins and 38 with one.
  // 1.5, mode 2, 4 digits: the fast attempt's 142 (48 to the first digit, 20
  // for each of three digits that go on, 34 for the last with its test
  // against 0.5 - eps), 23 stripping two zeros (7 each) to the exit.
  struct Case {
    const char* what;
    double x;
    int mode, n;
    u64 own;
  };
  const Case cases[] = {
      {"fast, fixed digits", 1.5, 2, 4, 135 + (6 + 9 + 1 + 8) + 12 + 142 + 23 + 25},
      {"fast, fixed digits, 5 of 1/3", 1.0 / 3, 2, 5, 136 + (6 + 9 + 1 + 8) + 12 + 187 + 9 + 25},
      {"fast, shortest digits, 5 of 1/3", 1.0 / 3, 4, 5, 136 + (6 + 9 + 8) + 12 + 259 + 25},
      // The fast attempt gives up (100 and 5), the small integer's 58.
      {"small integer after the fast attempt", 25.0, 2, 1, 135 + (6 + 9 + 1 + 8) + 12 + 100 + 5 + 58 + 25},
      {"small integer, 3 digits", 12341.0, 6, 3, 135 + (8 + 9 + 1 + 8) + 12 + 9 + 116 + 25},
      // Its one digit ends below the lower margin with j1 < 0: the store at once.
      {"exact, shortest", 0.1, 0, 0, 136 + (6 + 9 + 6) + 12 + 7 + 3 + 180 + 38},
      {"exact, fixed digits, 5 of 1/3", 1.0 / 3, 6, 5, 136 + (8 + 9 + 1 + 8) + 12 + 9 + 3 + 183 + 31},
      {"exact, limited shortest, 5 of 1/3", 1.0 / 3, 8, 5, 136 + (8 + 9 + 8) + 12 + 9 + 3 + 392 + 38},
      // Mode 3 with 2 digits of 0.001: the fast attempt's 86 to no digit, 3.
      {"no digit", 0.001, 3, 2, 136 + (6 + 9 + 1 + 9) + 12 + 86 + 3 + 31},
  };
  auto own = [](double x, int mode, int n) {
    return harness::own_cycles(kDtoa, kDtoa, kDtoaEnd, dtoa_setup(x, mode, n)).own;
  };
  for (const Case& k : cases) EXPECT_EQ(own(k.x, k.mode, k.n), k.own) << k.what;
  // A digit more in each loop: 20 in the fast fixed digits, 40 in the fast
  // shortest, 30 in the small integer's, 16 in the exact fixed digits and 49
  // in the exact loop with its margins one record.
  EXPECT_EQ(own(1.0 / 3, 2, 6) - own(1.0 / 3, 2, 5), 20u);
  EXPECT_EQ(own(1.0 / 3, 4, 6) - own(1.0 / 3, 4, 5), 40u);
  EXPECT_EQ(own(12341.0, 6, 4) - own(12341.0, 6, 3), 30u);
  EXPECT_EQ(own(1.0 / 3, 6, 6) - own(1.0 / 3, 6, 5), 16u);
  EXPECT_EQ(own(1.0 / 3, 8, 6) - own(1.0 / 3, 8, 5), 49u);
}

TEST_F(Dtoa, ChargesOfTheFloatDigitsAndTheExponent) {
  auto setup = [](double x, int n, u32 flags, char conv) {
    return harness::Setup{[=](EeContext& c) {
                            reset_world();
                            set_args(c, {kState, bits(x), sx(static_cast<u32>(n)), flags, kSign, kPoint,
                                         static_cast<u8>(conv), kLen});
                          },
                          world_regions(), 2000000,
                          // the sign byte, the point and the length, and the conversion's own
                          conversion_writes({{kSign, 1}, {kPoint, 4}, {kLen, 4}})};
  };
  // 0.0 with 'f' and 2 digits, the whole run: 24 to the mode's choice, 3
  // past the sign, 8 to the conversion's call, 8 + 10 to the first
  // compare's call (the first digit is '0'), 2 + 2 + 3 to the second's, 3 +
  // 4 past the padding loop, 16 to return; the conversion's zero path and
  // the two compares.
  const u64 dcmp = dcmp_zero_cycles();
  EXPECT_EQ(harness::checked_run(kFloatDigits, setup(0.0, 2, 0, 'f')).cycles,
            (24 + 3 + 8 + 8 + 10 + 2 + 2 + 3 + 3 + 4 + 16) + (21 + 3 + 5 + 18 + dcmp + 13 + 12) + 2 * dcmp);
  // Its own blocks around a conversion with digits: 22 to the 'f' test,
  // then 3 + 1 for e (found, the count raised), 5 + 1 for E, 5 for g; 3
  // past the sign (6 to the subtraction and 3 after it for a negative
  // value); 8 to the conversion's call; 8 past the g tests (4 with '#'; 6
  // for g without it, straight to the length); 4 + 3 to the compare's call
  // and 2 after it; 4 into the padding loop and 8 a padding byte (stated),
  // or 4 past it; 16 to return.
  struct Case {
    const char* what;
    double x;
    int n;
    u32 flags;
    char conv;
    u64 own;
  };
  const Case cases[] = {
      {"1.5, e, 3: two padding bytes", 1.5, 3, 0, 'e', 22 + 3 + 1 + 3 + 8 + 8 + 4 + 3 + 2 + 4 + 2 * 8 + 16},
      {"-2.5, E, 1: no padding", -2.5, 1, 0, 'E', 22 + 5 + 1 + 6 + 3 + 8 + 8 + 4 + 3 + 2 + 4 + 16},
      {"100, g, 6", 100.0, 6, 0, 'g', 22 + 5 + 3 + 8 + 6 + 16},
      {"100, #g, 6: five padding bytes", 100.0, 6, 1, 'g', 22 + 5 + 3 + 8 + 4 + 4 + 3 + 2 + 4 + 5 * 8 + 16},
  };
  for (const Case& k : cases)
    EXPECT_EQ(harness::own_cycles(kFloatDigits, kFloatDigits, kFloatDigitsEnd, setup(k.x, k.n, k.flags, k.conv)).own,
              k.own)
        << k.what;

  // guest_format_exponent, a leaf: 4 past the sign test (6 negating), 4 to
  // the one-digit test; below 10 10 to store both digits and 3 to return;
  // else 2 into the digit loop, 13 a digit (stated) but the last, 7 to store
  // it, 7 a byte copied (stated), 3.
  struct Exp {
    i32 e;
    u64 cycles;
  };
  const Exp exps[] = {{5, 4 + 10 + 3}, {-7, 6 + 10 + 3}, {10, 4 + 4 + 2 + 13 + 7 + 2 * 7 + 3},
                      {-123, 6 + 4 + 2 + 2 * 13 + 7 + 3 * 7 + 3}};
  for (const Exp& k : exps) {
    const harness::Setup s{[=](EeContext& c) { set_args(c, {kOut, sx(static_cast<u32>(k.e)), 'e'}); }, {}, 1000,
                           {{kOut, 6}}};  // the letter, the sign and up to four digits
    EXPECT_EQ(harness::checked_run(kExponent, s).cycles, k.cycles) << k.e;
  }
}

TEST_F(Dtoa, ChargesOfTheQuotientDigit) {
  // b shorter than S: 16 to the length test, 11 to return. b = 5 S of one
  // word: 36 to the first pass, 26 its word (stated) and 2 out, 3 to the
  // comparison (guest_bigint_compare of one equal word: 7 + 4 + 8 + 2), 7 to
  // the second pass, 24 its word (stated) and 6 out, 4 + 1 at the trim, 11.
  constexpr u32 kB = kScratch + 0x100, kS = kScratch + 0x200;
  struct Case {
    const char* what;
    std::vector<u32> b, s;
    u64 cycles;
  };
  const Case cases[] = {
      {"b shorter", {5}, {1, 0x08000000}, 16 + 11},
      {"b = 5 S", {5 * 0x08000000}, {0x08000000}, 36 + 26 + 2 + 3 + (7 + 4 + 8 + 2) + 7 + 24 + 6 + 4 + 1 + 11},
  };
  for (const Case& k : cases) {
    const harness::Setup s{[=](EeContext& c) {
                             reset_world();
                             put_big(kB, k.b);
                             put_big(kS, k.s);
                             set_args(c, {kB, kS});
                           },
                           world_regions(), 100000, {{kB + 0x10, 4 + 4 * static_cast<u32>(k.b.size())}}};
    EXPECT_EQ(harness::checked_run(kQuotientDigit, s).cycles, k.cycles) << k.what;
  }
}

TEST_F(Dtoa, ChargesOfTheEnginesFloatingPointConversions) {
  // The engine's own blocks for one conversion in sprintf, counted block by
  // block: the parts every conversion shares on a string stream (41 to the
  // literal step, 40 for the two scans of the format, 29 for the
  // directive's start and dispatch and the end's byte-count test, 30
  // through a field without pads, 20 from the body's end through the
  // per-directive flush, 22 for the end of the format), the case and the
  // body. The case: 13 to the infinity test's call; an infinity 4 to the
  // sign's compare and 5 to its text (7 when negative, and 10 for the sign
  // in the field); else 2 + 3 to the NaN test's call, a NaN 5 to its text;
  // a number 2 + 10 to the digits' call and 20 to 34 after it (the g
  // adjustment, the exponent's call, the field's size). The body: a text's
  // 14 (3 to the float-body test, 11 to print it), a number's layout 46 to
  // 79.
  constexpr u64 kShared = 41 + 40 + 29 + 30 + 20 + 22;
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* fmt;
    double x;
    u32 length;  // of the text
    u64 own;
  };
  const Case cases[] = {
      {"%f", inf, 3, kShared + 22 + 14},
      {"%f", std::numeric_limits<double>::quiet_NaN(), 3, kShared + 23 + 14},
      {"%f", -inf, 4, kShared + 24 + 10 + 14},
      {"%e", 0.0, 12, kShared + 58 + 79},
      {"%f", 0.0, 8, kShared + 56 + 74},
      {"%f", 1.5, 8, kShared + 56 + 70},
      {"%f", 0.5, 8, kShared + 50 + 64},
      {"%e", 1.5, 12, kShared + 58 + 69},
      {"%g", 1.5, 3, kShared + 64 + 70},
      // The precision: 9 more through the dispatch and 27 for '.' and its digit.
      {"%.0f", 100.0, 3, kShared + 9 + 27 + 58 + 46},
  };
  for (const Case& k : cases)
    EXPECT_EQ(harness::own_cycles(kSprintf, kEngine, kEngineEnd, print_setup(k.fmt, {bits(k.x)}, k.length)).own,
              k.own)
        << k.fmt << " of " << k.x;
}

// ---- entries ----------------------------------------------------------------------------------

TEST_F(Dtoa, EveryEntryOfTheFamilyStartsAtItsOwnLabel) {
  const harness::Setup setup{[](EeContext& c) {
                               reset_world();
                               std::memset(ram(kSp - 0x400), 0, 0x400);
                               for (u32 r = 1; r < 32; ++r) c.gpr[r].lo = 0;
                               c.gpr[sp].lo = kSp - 0x300;
                               c.gpr[30].lo = kState;
                               c.gpr[ra].lo = 0x1000;
                             },
                             {},
                             2000,
                             // The conversion's regions and the state's clean-up
                             // field (the write preparation's); the registers
                             // left 0 name the low 8 KB (the digit loops run
                             // on through it) and the two bytes below 0.
                             kConversionWrites + Spans{{kState + 0x3C, 4}, {0, 0x2000}, {0xFFFFFFFE, 2}},
                             0x300};  // the frame of 0x300 bytes set up above sp
  // Entered in the middle with an arbitrary frame, a digit loop may run on
  // (a limit of -1 asks for digits until the margins stop it, and these
  // zeros never do); what matters here is that each entry starts at its own
  // label. The three-mode tests resume every return point and loop head
  // that the conversions reach.
  const auto bad = harness::sweep_entries<U410>(
      harness::entries_in<U410>({{0x411BB8, 0x4133F8}, {0x410A9C, 0x410C64}, {0x41131C, 0x411A34}}), setup);
  size_t label_faults = 0;
  for (const std::string& f : bad) {
    if (f.find("did not end") != std::string::npos) continue;
    ADD_FAILURE() << f;
    ++label_faults;
  }
  EXPECT_EQ(label_faults, 0u);
}

}  // namespace
