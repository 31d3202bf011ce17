// The formatted debug print of unit 0x400000: the format interpreter through
// a recording output hook (an entry of the recording unit 0x414000) against
// the host's snprintf for the conversions both share, the interpreter's own
// rules (zeros after the minus sign, widths cut at 31, "(null)", skipped
// conversion characters), the argument slots of both print entry points,
// and the double printing and conversions against host models of their
// steps, with the real 64-bit division and soft doubles of units 0x408000
// and 0x40C000. Three harness modes on every run; an entry sweep.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runtime/clock.h"
#include "runtime/memory.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using U = kit::UnitInfo<0x400000>;
using U408 = kit::UnitInfo<0x408000>;
using U40C = kit::UnitInfo<0x40C000>;
using U414 = kit::UnitInfo<0x414000>;

constexpr u32 kSp = 0x1F0000;
constexpr u32 kFmt = 0x102000, kStrings = 0x103000;
constexpr u32 kToIntAbs = 0x401338, kPackToDouble = 0x4013C8, kPrintDouble = 0x401490, kFormat = 0x401630,
              kPrintf = 0x401B88, kTtyPrintf = 0x401BD0, kPutcBuffered = 0x401250, kPuts = 0x4044E0;
constexpr u32 kHookWord = 0x4F566C, kLine = 0x1FC8900;
// Game data.
constexpr u32 kConvTable = 0x5F3E50;
constexpr u32 kFmtMantissa = 0x5F3E10, kFmtExp = 0x5F3E18, kFmtNegExp = 0x5F3E20;
constexpr u32 kThreshold = 0x5F3E28, kSmallScale = 0x5F3E30, kBound = 0x5F3E38, kLargeScale = 0x5F3E40;
// The fixture's constants: values below 0.1 are scaled up into [0.1, 1) and
// multiplied by 1e8, the others scaled down into it and multiplied by 1e19.
constexpr double kThresholdValue = 0.1, kBoundValue = 0.1, kSmallScaleValue = 1e8, kLargeScaleValue = 1e19;

u32 hook_address() { return U414::addr[1]; }
u64 sx(i64 v) { return static_cast<u64>(v); }  // a 64-bit value as the register holds it
u64 bits(double d) { return std::bit_cast<u64>(d); }
u32 fbits(float f) { return std::bit_cast<u32>(f); }

void put(u32 a, const std::string& s) {
  std::memcpy(ram(a), s.data(), s.size());
  *ram(a + static_cast<u32>(s.size())) = 0;
}

template <class... A>
std::string host(const char* f, A... args) {
  char b[128];
  std::snprintf(b, sizeof b, f, args...);
  return b;
}

// Where each conversion character continues in the interpreter.
void put_conversion_table() {
  for (u32 i = 0; i < 73; ++i) wr32(kConvTable + 4 * i, 0x401B58);
  const std::pair<char, u32> cases[] = {{'0', 0x4016A8}, {'l', 0x401734}, {'h', 0x40173C}, {'o', 0x401744},
                                        {'x', 0x4017F0}, {'d', 0x4018A8}, {'u', 0x401988}, {'f', 0x401A48},
                                        {'s', 0x401A90}, {'c', 0x401B20}};
  for (const auto& [ch, target] : cases) wr32(kConvTable + 4 * static_cast<u32>(ch - '0'), target);
}

// The bit-length tables of the library's 64-bit division routines.
void put_division_tables() {
  for (u32 t : {0x5F48C8u, 0x5F49C8u, 0x5F4AC8u, 0x5F4BC8u})
    for (u32 i = 0; i < 256; ++i) *ram(t + i) = static_cast<u8>(std::bit_width(i));
}

void put_print_double_data() {
  put(kFmtMantissa, "%d");
  put(kFmtExp, "e+%d");
  put(kFmtNegExp, "e%d");
  wr64(kThreshold, bits(kThresholdValue));
  wr64(kSmallScale, bits(kSmallScaleValue));
  wr64(kBound, bits(kBoundValue));
  wr64(kLargeScale, bits(kLargeScaleValue));
}

void fresh_machine(EeContext& c) {
  ps2::rebase_clock(c, ps2::kMaxSlice);
  std::memset(ram(kSp - 0x1000), 0, 0x1100);
  std::memset(ram(kFmt), 0, 0x2000);
  std::memset(ram(0x4F5600), 0, 0x100);
  std::memset(ram(0x1FC8900), 0, 0x80);
  std::memset(ram(0x5F3D00), 0, 0x1000);
  put_conversion_table();
  put_division_tables();
  put_print_double_data();
  wr32(kHookWord, hook_address());
  c.gpr[sp].lo = kSp;
  c.gpr[28].lo = 0x4F8000;
}

// The print routines write only their frames and hand every character to
// the hook; guest_tty_printf swaps the hook word and its hook fills the
// console's line buffer and index.
const Spans kTtyPrintWrites = {{kHookWord, 4}, {kLine, 0x80}, {0x4F5668, 4}};

harness::Setup fresh(std::function<void(EeContext&)> more = nullptr, const Spans& writes = {}) {
  harness::Setup s = harness::chained(fresh_machine, std::move(more),
                                      {{ram(kSp - 0x1000), 0x1100}, {ram(0x4F5600), 0x100}, {ram(0x1FC8900), 0x80}});
  s.writes = writes;
  return s;
}

std::string hook_text(const harness::Outcome& o) {
  std::string s;
  for (const auto& k : o.calls)
    if (k.target == hook_address()) s.push_back(static_cast<char>(k.a[0]));
  return s;
}

// guest_printf(format, up to seven register arguments, the rest on the
// caller's stack).
harness::Outcome print(const std::string& format, std::vector<u64> args = {}, std::vector<std::string> strings = {}) {
  return harness::checked_run(kPrintf, fresh([format, args, strings](EeContext& c) {
    put(kFmt, format);
    for (std::size_t i = 0; i < strings.size(); ++i) put(kStrings + 0x100 * static_cast<u32>(i), strings[i]);
    c.gpr[a0].lo = kFmt;
    const u32 regs[] = {a1, a2, a3, t0, t1, t2, t3};
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (i < 7) {
        c.gpr[regs[i]].lo = args[i];
      } else {
        wr64(kSp + 8 * static_cast<u32>(i - 7), args[i]);
      }
    }
  }));
}
u64 str(u32 i) { return kStrings + 0x100 * i; }

class U11ConsolePrint : public UnitTest<0x400000, 0x408000, 0x40C000, 0x414000, 0x404000> {
 protected:
  void TearDown() override { harness::reset_run(); }
};

// ---- the interpreter against snprintf ----------------------------------------------------

TEST_F(U11ConsolePrint, ConversionsSharedWithTheHostPrintAsSnprintf) {
  struct Case {
    const char* format;
    u64 slot;
    std::string want;
  };
  const Case cases[] = {
      {"%d", 0, host("%d", 0)},
      {"<%d>", sx(-7), host("<%d>", -7)},
      {"%d", 42, host("%d", 42)},
      {"%d", sx(INT_MIN), host("%d", INT_MIN)},
      {"%d", INT_MAX, host("%d", INT_MAX)},
      {"%d", 0xFFFFFFFF00000005ull, host("%d", 5)},  // 32 bits of the slot
      {"%u", 0xFFFFFFFF, host("%u", 0xFFFFFFFFu)},
      {"%u", 123456789, host("%u", 123456789u)},
      {"%o", 0, host("%o", 0u)},
      {"%o", 8, host("%o", 8u)},
      {"%o", 0xFFFFFFFF, host("%o", 0xFFFFFFFFu)},
      {"%x", 0, host("%x", 0u)},
      {"%x", 0xABCDEF, host("%x", 0xABCDEFu)},
      {"%x", 0x1234567890ull, host("%x", 0x34567890u)},
      {"%ld", sx(-1234567890123), host("%lld", -1234567890123ll)},
      {"%ld", 0x7FFFFFFFFFFFFFFFull, host("%lld", LLONG_MAX)},
      {"%lu", ~0ull, host("%llu", ~0ull)},
      {"%lx", 0xDEADBEEFCAFEBABEull, host("%llx", 0xDEADBEEFCAFEBABEull)},
      {"%lo", 0x8000000000000000ull, host("%llo", 0x8000000000000000ull)},
      {"%hd", 0x18000, host("%hd", static_cast<short>(0x8000))},
      {"%hd", 0x7FFF, host("%hd", static_cast<short>(0x7FFF))},
      {"%hu", 0x12345, host("%hu", static_cast<unsigned short>(0x2345))},
      {"%hu", 0x38001, host("%hu", static_cast<unsigned short>(0x8001))},  // bit 15 set: no sign
      {"%u", 0, host("%u", 0u)},
      {"%hx", 0x28001, host("%hx", static_cast<unsigned short>(0x8001))},
      {"%ho", 0x18001, host("%ho", static_cast<unsigned short>(0x8001))},
      {"%ho", 0x47FFE, host("%ho", static_cast<unsigned short>(0x7FFE))},
      {"%05d", 42, host("%05d", 42)},
      {"%08x", 0xBEEF, host("%08x", 0xBEEFu)},
      {"%031u", 7, host("%031u", 7u)},
      {"%03d", 12345, host("%03d", 12345)},
      {"%010o", 8, host("%010o", 8u)},
      {"%02x", 0xABC, host("%02x", 0xABCu)},
      {"%012ld", 9876543210ull, host("%012lld", 9876543210ll)},
      {"%c", 'A', host("%c", 'A')},
      {"[%c]", 0x7A00 | 'q', host("[%c]", 'q')},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.format);
    const auto o = print(k.format, {k.slot});
    EXPECT_EQ(hook_text(o), k.want);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
  const auto s = print("(%s|%s)", {str(0), str(1)}, {"hello", "a b"});
  EXPECT_EQ(hook_text(s), host("(%s|%s)", "hello", "a b"));
}

TEST_F(U11ConsolePrint, EveryArgumentTakesTheNextSlotIncludingTheCallersStack) {
  const auto o = print("%d %d %d %d %d %d %d %d %d", {1, 2, 3, 4, 5, 6, 7, 8, 9});
  EXPECT_EQ(hook_text(o), "1 2 3 4 5 6 7 8 9");
  // Integer conversions read the slot's low part; the next one starts 8 on.
  const auto m = print("%hx %x %c %s %lx", {0xAAAA0001, 0xBBBB00000002ull, 0x4343, str(0), 5}, {"s"});
  EXPECT_EQ(hook_text(m), "1 2 C s 5");
}

// ---- the interpreter's own rules ------------------------------------------------------------

TEST_F(U11ConsolePrint, InterpreterRulesBeyondTheHostsShareOfThem) {
  struct Case {
    const char* format;
    u64 slot;
    std::string want;
  };
  const Case cases[] = {
      {"abc", 0, "abc"},
      {"%c", 0x42, "B"},
      {"%05d", 42, "00042"},
      {"%05d", sx(-42), "-00042"},  // the zeros follow the sign
      {"%02d", sx(-7), "-07"},
      {"%045d", 7, std::string(30, '0') + "7"},  // 31 wide
      {"%099x", 0xF, std::string(30, '0') + "f"},
      {"%hx", 0x12345, "2345"},
      {"%x", 0xFFFFFFFF, "ffffffff"},
      {"%hd", 0xFFFF, "-1"},
      {"%00d", 42, "42"},  // width 0: no padding
      {"%0d", 42, "42"},
      {"a%qb", 0, "ab"},     // no case for q: skipped
      {"a% b", 0, "ab"},     // below '0': skipped
      {"100%%", 0, "100"},   // '%' is below '0' too
      {"%lhd", 0x12345, "9029"},  // the last modifier counts
      {"%hld", 0x123456789ull, "4886718345"},
      // Digits are tested as unsigned differences from '0'; a character
      // after the digits is then the conversion character.
      {"%0 d", 42, "d"},    // below '0': no width, the space is skipped
      {"%0:d", 42, "d"},    // ':' is '0' + 10: no digit either
      {"%05 d", 42, "d"},   // one digit, then a space as the conversion
      {"%05:d", 42, "d"},
      {"%032d", 7, std::string(30, '0') + "7"},  // 32 is limited to 31
      {"%031d", 7, std::string(30, '0') + "7"},
      {"%030d", 7, std::string(29, '0') + "7"},
      {"a%yb", 0, "ab"},    // 'y' is '0' + 73, past the table
      {"%xy", 0xAB, "aby"},  // 'x' is its last entry
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.format);
    const auto o = print(k.format, {k.slot});
    EXPECT_EQ(hook_text(o), k.want);
  }
  // A character conversion is one hook call; plain text one per character.
  EXPECT_EQ(print("%c", {0x42}).calls.size(), 1u);
  EXPECT_EQ(print("xyz").calls.size(), 3u);
  // An empty string prints "(null)".
  EXPECT_EQ(hook_text(print("<%s>", {str(0)}, {""})), "<(null)>");
  // Characters are loaded as signed bytes: one with bit 7 set reaches the
  // hook sign-extended, from the format, a %c slot and a %s string alike;
  // a following conversion character with bit 7 set is skipped.
  const auto high = print("\xE9%c%s%\xF0\x80", {0x41FF, str(0)}, {"\xC3\x7F\xA9"});
  std::vector<u64> got;
  for (const auto& k : high.calls)
    if (k.target == hook_address()) got.push_back(k.a[0]);
  EXPECT_EQ(got, (std::vector<u64>{sx(-0x17), sx(-1), sx(-0x3D), 0x7F, sx(-0x57), sx(-0x80)}));
}

TEST_F(U11ConsolePrint, ThePaddingFollowsTheZerosOfEachWidthOnly) {
  // A later conversion without a width starts at its first digit.
  const auto o = print("%08x/%x/%04o", {0x1F, 0xAB, 9});
  EXPECT_EQ(hook_text(o), "0000001f/ab/0011");
}

TEST_F(U11ConsolePrint, TtyPrintfSendsThroughTheLineBufferAndPutsTheHookBack) {
  const auto o = harness::checked_run(kTtyPrintf, fresh([](EeContext& c) {
    put(kFmt, "v=%d %x\n");
    c.gpr[a0].lo = kFmt;
    c.gpr[a1].lo = sx(-15);
    c.gpr[a2].lo = 0xC0DE;
  }, kTtyPrintWrites));
  EXPECT_EQ(hook_text(o), "");
  ASSERT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].target, kPuts);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ram(kLine))), "v=-15 c0de\n");
  EXPECT_EQ(rd32(kHookWord), hook_address());
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
}

// ---- doubles ---------------------------------------------------------------------------------

// The integer part as guest_double_to_int_abs forms it.
i32 model_to_int_abs(u64 x) {
  const u32 e = static_cast<u32>(x >> 52) & 0x7FF;
  const u64 m = (x & ((u64{1} << 52) - 1)) | (u64{1} << 52);
  if (e <= 1021) return 0;
  if (e >= 1088) return 9999;
  if (e >= 1075) return static_cast<i32>(static_cast<u32>(m << (e - 1075)));
  u64 r = m >> ((1073 - static_cast<i32>(e)) & 63);
  const u64 g = r & 3;
  r >>= 2;
  if (g == 3) ++r;
  return static_cast<i32>(static_cast<u32>(r));
}

TEST_F(U11ConsolePrint, DoubleToIntAbsRoundsUpOnlyFromThreeQuarters) {
  struct Case {
    double x;
    i32 want;
  };
  const Case stated[] = {
      {2.75, 3}, {2.5, 2}, {-2.75, 3}, {1.0e30, 9999}, {0.0, 0}, {0.49, 0}, {0.5, 0}, {0.75, 1},
      {1.0, 1},  {1.74, 1}, {1.75, 2}, {-7.2, 7},      {0x1p51, 0},  // the shift by 63
      {0x1p65, 9999}, {0x1p64, 0}, {0x1p63, 0},
  };
  for (const Case& k : stated) {
    SCOPED_TRACE(k.x);
    EXPECT_EQ(model_to_int_abs(bits(k.x)), k.want);
    const auto o = harness::checked_run(kToIntAbs, fresh([k](EeContext& c) { c.gpr[a0].lo = bits(k.x); }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(k.want));
  }
  const double more[] = {123456.8, 0x1p52, 0x1.8p52, 0x1.000001p52, 0x1p62 + 0x1p40, 0x1.fffffffffffffp64,
                         0x1p30 + 0.75, 0x1p31 - 0.25, 3.0e9, -3.0e9};
  for (double x : more) {
    SCOPED_TRACE(x);
    const auto o = harness::checked_run(kToIntAbs, fresh([x](EeContext& c) { c.gpr[a0].lo = bits(x); }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(model_to_int_abs(bits(x))));
  }
}

// What guest_int64_pack_to_double's steps give: the pattern w, then w as an
// unsigned integer converted to double.
u64 model_pack(u64 v) {
  if (v == 0 || v == 0x8000000000000000ull) return 0;
  const u64 sign = v & 0x8000000000000000ull;
  u64 a = sign ? 0 - v : v;
  u32 k = 0;
  while (a != 1) {
    a = static_cast<u64>(static_cast<i64>(a) >> 1);
    ++k;
  }
  const u64 m = k > 52 ? v : static_cast<u64>(static_cast<i64>(v << ((64 - k) & 63)) >> 12);
  const u64 w = (static_cast<u64>(k + 1023) << 52) | sign | m;
  return bits(static_cast<double>(w));
}

TEST_F(U11ConsolePrint, Int64PackToDoubleFollowsItsSteps) {
  const u64 cases[] = {0, 1, 2, 5, sx(-1), sx(-12345), u64{1} << 52, (u64{1} << 53) + 1, 0x7FFFFFFFFFFFFFFF,
                       0x8000000000000000ull, 0x0123456789ABCDEF, sx(-0x0123456789ABCDEF)};
  for (u64 v : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << v);
    const auto o = harness::checked_run(kPackToDouble, fresh([v](EeContext& c) { c.gpr[a0].lo = v; }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, model_pack(v));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// What guest_print_double prints: a sign, the mantissa the scaled value's
// conversions give and the decimal exponent, through the fixture's formats.
std::string model_print_double(double x) {
  std::string s;
  if (x < 0.0) {
    x = 0.0 - x;
    s += '-';
  }
  int e = 0;
  double scale;
  if (x < kThresholdValue) {
    scale = kSmallScaleValue;
    while (x < kBoundValue) {
      x = x * 10.0;
      --e;
    }
  } else {
    scale = kLargeScaleValue;
    while (x >= 1.0) {
      x = x / 10.0;
      ++e;
    }
  }
  const double scaled = x * scale;
  const u64 whole = scaled < 0 ? 0 : static_cast<u64>(scaled);
  s += host("%d", model_to_int_abs(whole));
  s += e < 0 ? host("e%d", e) : host("e+%d", e);
  return s;
}

TEST_F(U11ConsolePrint, PrintDoubleScalesThroughTheSoftDoublesAsItsStepsSay) {
  const double cases[] = {1.0,   0.5,   0.47,  -0.47, 0.463, 1234.5, -1234.5, 0.1,  0.099,
                          0.001, 9.99e-3, 1e-30, 1e300, 7.0,  0.4611686, 0.9999999};
  for (double x : cases) {
    SCOPED_TRACE(x);
    const auto o = harness::checked_run(kPrintDouble, fresh([x](EeContext& c) { c.gpr[a0].lo = bits(x); }));
    EXPECT_EQ(hook_text(o), model_print_double(x));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
  // The table holds both kinds of mantissa.
  EXPECT_EQ(model_print_double(1.0), "0e+1");
  EXPECT_NE(model_print_double(0.47).substr(0, 2), "0e");
}

TEST_F(U11ConsolePrint, TheFloatingConversionPrintsZeroOrTheWidenedSingle) {
  const float cases[] = {0.0f, -0.0f, 1.5f, -2.25f, 0.47f, 1e10f, 1e-5f, FLT_MAX};
  for (float f : cases) {
    SCOPED_TRACE(f);
    const auto o = print("[%f]", {fbits(f) | 0xFFFFFFFF00000000ull});
    const std::string want = f == 0.0f ? "0" : model_print_double(static_cast<double>(f));
    EXPECT_EQ(hook_text(o), "[" + want + "]");
  }
}

// ---- charged cycles --------------------------------------------------------------------------

// Simple paths, from the placed layout of the unit as written: each block
// charges its guest instructions up to the branch and its delay slot (a
// label reached by falling in, those before it); the recording hook charges
// nothing.
TEST_F(U11ConsolePrint, EachRoutineChargesTheBlocksOfItsPath) {
  // guest_format("a"): 10 to start, 3 + 3 to the plain character, 4 to the
  // hook, 2 on, 3 at the zero and 9 back.
  constexpr u64 kFormatA = 10 + 3 + 3 + 4 + 2 + 3 + 9;
  struct Case {
    const char* what;
    u32 routine;
    u64 a0;
    u64 cycles;
  };
  const Case cases[] = {
      {"format a", kFormat, kFmt, kFormatA},
      // 15 to the call, 3 after it.
      {"printf a", kPrintf, kFmt, 15 + kFormatA + 3},
      // 22 and 6 around the call; the hook is the line buffer's (11 + 6 + 8).
      {"tty_printf a", kTtyPrintf, kFmt, 22 + kFormatA + 25 + 6},
      // 5 to the first test; 3 more to the second; 8 to the third, 4 or
      // 7 + 1 (+ 1 rounding up) after it; 2 to return.
      {"to_int_abs 0", kToIntAbs, bits(0.0), 5 + 2},
      {"to_int_abs 1e30", kToIntAbs, bits(1e30), 5 + 3 + 2},
      {"to_int_abs 2^53", kToIntAbs, bits(9007199254740992.0), 5 + 3 + 8 + 4 + 2},
      {"to_int_abs 2.5", kToIntAbs, bits(2.5), 5 + 3 + 8 + 7 + 1 + 2},
      {"to_int_abs 2.75", kToIntAbs, bits(2.75), 5 + 3 + 8 + 7 + 1 + 1 + 2},
      // 4 to the zero test, 2 to the end, 3 back.
      {"pack_to_double 0", kPackToDouble, 0, 4 + 2 + 3},
  };
  for (const Case& k : cases) {
    const auto o = harness::checked_run(k.routine, fresh([k](EeContext& c) {
      put(kFmt, "a");
      c.gpr[a0].lo = k.a0;
    }, k.routine == kTtyPrintf ? kTtyPrintWrites : Spans{}));
    EXPECT_EQ(o.cycles, k.cycles) << k.what;
  }
}

// guest_print_double's own blocks (its callees, the soft doubles and the
// print routine, are charged in their own tests), from the placed layout:
// 13 to the sign test's call, 2 past it, 4 to the threshold's call, 2 past
// it. At or above the threshold: 6 and 2 to the first test against 1.0; at
// or above 1.0 4 more into the loop's head, 2 + 6 + 2 a division pass. Below it: 8 into
// the loop's head, 2 + 2 a test, 4 + 4 a multiplication pass. Then 3, 2, 2
// and 3 for the scaled value's calls, 3 to the exponent's sign, 1 more for
// a negative one, and 9 to the tail call.
TEST_F(U11ConsolePrint, PrintDoubleChargesItsOwnBlocksPerScalingPass) {
  constexpr u64 kHead = 13 + 2 + 4 + 2, kTail = 3 + 2 + 2 + 3 + 3 + 9;
  constexpr u64 kLarge = 6 + 2, kIntoLoop = 4, kDivide = 2 + 6 + 2;
  constexpr u64 kSmall = 8, kTest = 2 + 2, kMultiply = 4 + 4;
  struct Case {
    double x;
    u64 own;
  };
  const Case cases[] = {
      {1.0, kHead + kLarge + kIntoLoop + 1 * kDivide + kTail},             // 0.1 e+1
      {1234.5, kHead + kLarge + kIntoLoop + 4 * kDivide + kTail},          // 0.12345 e+4
      {0.5, kHead + kLarge + kTail},                                       // below 1.0 at once
      {0.05, kHead + kSmall + 1 * (kTest + kMultiply) + kTest + kTail + 1},   // 0.5 e-1
      {0.005, kHead + kSmall + 2 * (kTest + kMultiply) + kTest + kTail + 1},  // 0.5 e-2
  };
  for (const Case& k : cases) {
    const auto r = harness::own_cycles(kPrintDouble, kPrintDouble, kFormat,
                                       fresh([x = k.x](EeContext& c) { c.gpr[a0].lo = bits(x); }));
    EXPECT_EQ(r.own, k.own) << k.x;
  }
}

// ---- entry sweep ---------------------------------------------------------------------------

// Registers and memory that let every print entry run to its end: a short
// format at s0 and a0, slots of a string address, s2 a digit place before
// the zero at sp + 0x1F, no zero padding, s4 the hook's page (a value for
// the digit loops), a zero fill of three bytes, a bit-search start in a1,
// v0 = 1.5 for a call of guest_print_double; inside it x = 1.5 with 10.0
// and 1.0 for its loops.
void sweep_machine(EeContext& c, u32 addr) {
  put(kFmt, "%d;");
  put(kStrings, "s");
  for (u32 i = 0; i < 8; ++i) wr64(kStrings + 0x100 + 8 * i, kStrings);
  for (u32 off = 0; off < 0x80; off += 0x10) wr64(kSp + off, 0x1000);
  c.gpr[s0].lo = kFmt;
  c.gpr[s1].lo = kStrings + 0x100;
  c.gpr[s2].lo = kSp + 0x1E;
  c.gpr[s3].lo = 0;
  c.gpr[s4].lo = 0x4F0000;
  c.gpr[a0].lo = kFmt;
  c.gpr[a1].lo = 0x100;
  c.gpr[a3].lo = 1;
  c.gpr[v0].lo = bits(1.5);
  c.gpr[v1].lo = kFmt + 3;
  *ram(kSp + 0x1E) = '7';
  *ram(kSp + 0x1F) = 0;
  if (addr >= kPrintDouble && addr < kFormat) {
    c.gpr[s0].lo = bits(1.5);
    c.gpr[s3].lo = 0x5F0000;
    c.gpr[s4].lo = bits(10.0);
    c.gpr[s5].lo = bits(1.0);
    c.gpr[a0].lo = bits(1.5);
  }
}

TEST_F(U11ConsolePrint, TheEntrySweepEntersEveryPrintEntry) {
  const std::vector<u32> mine = harness::entries_in<U>({{0x401338, 0x401C40}});
  ASSERT_EQ(mine.size() - 1, 71u);
  EXPECT_EQ(mine[1], 167u);
  EXPECT_EQ(mine.back(), 237u);
  harness::Setup s = fresh([](EeContext& c) { sweep_machine(c, harness::sweep_address()); });
  s.max_dispatches = 20000;
  // The line buffer, its index and the hook word; entered past the code that
  // loads their bases, the format (a0, s0) is taken for a buffer and for the
  // hook word's base.
  s.writes = {{kLine, 0x80}, {0x4F5668, 4}, {kHookWord, 4}, {kFmt, 4}, {kFmt + 0x566C, 4}};
  s.frame = 0x80;  // the frames made above the sp the entries start with
  testsupport::StderrCapture err;
  auto failures = harness::sweep_entries<U>(mine, s);
  for (const std::string& line : harness::misses(err.lines())) failures.push_back(line);
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

}  // namespace
