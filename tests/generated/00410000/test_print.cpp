// Formatted output (units 0x40C000 and 0x410000): the printf and sprintf
// entry points, the stream-level entries and the formatting engine's
// literal text, directives, fields and the integer, character, string,
// pointer and count conversions. Outputs against the host's snprintf, the
// batching seen at the stream, the loop charges and the cycles of each entry
// and path, the three harness modes and the entry sweep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "generated/helpers/ee_memory.h"
#include "runtime/clock.h"
#include "runtime/memory.h"
#include "tests/generated/00410000/engine_data.h"
#include "tests/generated/00410000/print_flushes.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;

using U40C = kit::UnitInfo<0x40C000>;
using U410 = kit::UnitInfo<0x410000>;
using U414 = kit::UnitInfo<0x414000>;
using U404 = kit::UnitInfo<0x404000>;

constexpr u32 kPrintfCtx = 0x40FB30, kPrintf = 0x40FB70, kSprintfCtx = 0x40FC60, kSprintf = 0x40FCC8;
constexpr u32 kFlush = 0x410528, kUnbuffered = 0x410570, kVfprintf = 0x410628, kEngine = 0x4106A0;

// Guest data.
constexpr u32 kStatePtr = 0x4F5A8C, kMbMax = 0x4F5EE8, kState = 0x500000;
constexpr u32 kBlanks = 0x5F4CD0, kZeroes = 0x5F4CE0, kLower = 0x5F4D00, kNullText = 0x5F4D18;
constexpr u32 kUpper = 0x5F4D20, kBadBase = 0x5F4D38, kJumpTable = 0x5F4D70;
constexpr u32 kSp = 0x1F0000, kOut = 0x120000, kFmt = 0x130000, kStrings = 0x140000;
constexpr u32 kStdout = 0x501000, kStdoutBuf = 0x502000, kS = 0x503000, kSBuf = 0x504000;

void put(u32 a, const std::string& s) {
  std::memcpy(ram(a), s.data(), s.size());
  *ram(a + static_cast<u32>(s.size())) = 0;
}
std::string text_at(u32 a) { return std::string(reinterpret_cast<const char*>(ram(a))); }

// The write routine of the recording streams: one entry of unit 0x404000 that
// takes every byte, one that takes none.
constexpr u32 kWriteAll = 0x404000, kWriteZero = 0x40400C;
std::vector<std::string> g_writes;

}  // namespace

void unit_00404000(EeContext& c, u32 e, u32 d) {
  const u32 target = e >= 1 && e <= U404::count ? U404::addr[e] : 0;
  const u32 p = static_cast<u32>(c.gpr[a1].lo), n = static_cast<u32>(c.gpr[a2].lo);
  harness::stub_enter(c, target, d);
  if (target == kWriteAll) {
    g_writes.emplace_back(reinterpret_cast<const char*>(ram(p)), n);
    c.gpr[v0].lo = n;
  } else if (target == kWriteZero) {
    c.gpr[v0].lo = 0;
  }
}
HARNESS_UNIT_STEP(00404000)

namespace {


void game_data() {
  u10_engine::write_engine_data();
  put(kNullText, "(null)");
  put(kBadBase, "bug in vfprintf: bad base");
}

// A standard-output stream that is line buffered and writes through
// kWriteAll; the state's set-up is done.
void make_stdout(u16 flags = 0x0009, u32 write_fn = kWriteAll, i32 file = 1) {
  std::memset(ram(kStdout), 0, 0x58);
  wr16(kStdout + 0xC, flags);
  wr16(kStdout + 0xE, static_cast<u32>(file));
  wr32(kStdout + 0x10, kStdoutBuf);
  wr32(kStdout + 0x00, kStdoutBuf);
  wr32(kStdout + 0x14, 0x100);
  wr32(kStdout + 0x08, 0);
  wr32(kStdout + 0x18, static_cast<u32>(-0x100));
  wr32(kStdout + 0x1C, kStdout);
  wr32(kStdout + 0x24, write_fn);
  wr32(kStdout + 0x54, kState);
  wr32(kState + 0x08, kStdout);
}

void reset_world() {
  harness::reset_run();
  std::memset(ram(kState), 0, 0x6000);
  std::memset(ram(kOut), 0xEE, 0x1000);
  std::memset(ram(kStrings), 0, 0x1000);
  wr32(kStatePtr, kState);
  wr32(kMbMax, 1);
  wr32(kState + 0x38, 1);
  game_data();
  make_stdout();
  g_writes.clear();
}

std::vector<harness::Region> world_regions() {
  return {{ram(kState), 0x6000}, {ram(kOut), 0x1000}, {ram(kStrings), 0x1000}, {ram(kSp - 0x800), 0x900}};
}

class Print : public UnitTest<0x40C000, 0x410000, 0x414000, 0x404000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    reset_world();
  }
};

struct Call {
  u64 v0;
  u64 cycles;
  bool finished;
};

// The argument slots as a variadic caller leaves them: registers from
// `first` up to t3, then 8-byte words from the caller's sp on.
void place_args(EeContext& c, u32 first, const std::vector<u64>& args) {
  u32 r = first;
  for (size_t i = 0; i < args.size(); ++i) {
    if (r <= t3) {
      c.gpr[r++].lo = args[i];
    } else {
      wr64(kSp + 8 * static_cast<u32>(i - (t3 + 1 - first)), args[i]);
    }
  }
}

// What a call of `start` may store besides `more`: sprintf the caller's
// buffer (the window at kOut); the stream routines the standard output's
// record and buffer, and the state's streams that its set-up makes.
Spans call_writes(u32 start) {
  if (start == kSprintf || start == kSprintfCtx) return {{kOut, 0x1000}};
  return {{kStdout, 0x58}, {kStdoutBuf, 0x100}, {kState + 0x38, 8}, {kState + 0x1D8, 12 + 3 * 0x58}};
}

Call call(u32 start, const std::vector<u64>& fixed, const std::vector<u64>& vargs,
          harness::Mode mode = harness::Mode::plain, const Spans& more = {}) {
  const Spans writes = call_writes(start) + more;
  EeContext& c = ps2::live_context;
  for (size_t i = 0; i < fixed.size(); ++i) c.gpr[a0 + i].lo = fixed[i];
  place_args(c, a0 + static_cast<u32>(fixed.size()), vargs);
  c.gpr[sp].lo = kSp;
  c.gpr[ra].lo = 0x1000;
  c.pc = start;
  const u64 before = ps2::cycle_now();
  harness::Outcome o;
  harness::drive(mode, 1000000, o, writes);
  return {c.gpr[v0].lo, ps2::cycle_now() - before, o.finished};
}

// guest_sprintf into kOut: the text and the result.
struct Printed {
  std::string text;
  i32 result;
};
// `counts`: what the format's count conversions store.
Printed sprintf_guest(const std::string& fmt, const std::vector<u64>& args, const Spans& counts = {}) {
  put(kFmt, fmt);
  const Call r = call(kSprintf, {kOut, kFmt}, args, harness::Mode::plain, counts);
  EXPECT_TRUE(r.finished) << fmt;
  return {text_at(kOut), static_cast<i32>(r.v0)};
}

// A slot for each host argument; strings are copied into guest memory.
u32 g_next_string = kStrings;
u64 slot(int v) { return sx(static_cast<u32>(v)); }
u64 slot(unsigned v) { return v; }
u64 slot(long long v) { return static_cast<u64>(v); }
u64 slot(unsigned long long v) { return v; }
u64 slot(const char* s) {
  const u32 at = g_next_string;
  put(at, s);
  g_next_string += static_cast<u32>(std::strlen(s)) + 1;
  return at;
}

struct HostCase {
  std::string fmt;
  std::string text;
  int result;
  std::vector<u64> args;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
// The guest's long is 64 bits wide, the host's may be 32: the host reference
// reads each single-l conversion as ll.
std::string host_format(const std::string& fmt) {
  std::string out;
  for (size_t i = 0; i < fmt.size(); ++i) {
    out += fmt[i];
    if (fmt[i] != '%') continue;
    for (++i; i < fmt.size() && std::strchr("-+ #0123456789.*", fmt[i]) != nullptr; ++i) out += fmt[i];
    if (i + 1 < fmt.size() && fmt[i] == 'l' && fmt[i + 1] != 'l') out += 'l';
    if (i < fmt.size()) out += fmt[i];
  }
  return out;
}

template <class... T>
HostCase host(const char* fmt, T... v) {
  char buf[512];
  const int n = std::snprintf(buf, sizeof buf, host_format(fmt).c_str(), v...);
  return {fmt, std::string(buf, static_cast<size_t>(std::max(n, 0))), n, {slot(v)...}};
}
#pragma GCC diagnostic pop

std::vector<HostCase> host_cases() {
  g_next_string = kStrings;
  return {
      host("plain text"), host("%d", 0), host("%d", 42), host("%d", -5), host("%i", 2147483647),
      host("%d", -2147483647 - 1), host("%u", 4294967295u), host("%o", 8u), host("%x", 255u), host("%X", 0xBEEFu),
      host("%5d", 42), host("%-5d", 42), host("%05d", 42), host("%-05d", 42), host("%+05d", 42),
      host("%+d", 5), host("% d", 5), host("% +d", 5), host("%+ d", 5), host("% d", -5), host("%05d", -42),
      host("%.3d", 7), host("%05.3d", 7), host("%.0d", 0), host("%5.0d", 0), host("%3d", 12345),
      host("%40d", 1), host("%-40d|", 1), host("%040d", 1), host("%#o", 8u), host("%#o", 0u), host("%#x", 0u),
      host("%#x", 255u), host("%#X", 255u), host("%#08x", 255u), host("%#-8x|", 255u), host("%.5x", 0xABu),
      host("%#.5o", 9u), host("%x", 0xFFFFFFFFu), host("%hx", 0xFFFFFFFFu), host("%hd", 0x18000),
      host("%hu", 0x12345u), host("%hu", 0x18001u), host("%ho", 0x18000u), host("%ho", 0x12345u),
      host("%hx", 0x12345u), host("%o", 0x80000001u), host("%u", 0x80000000u), host("%ld", 4294967301ll), host("%lx", ~0ull), host("%lu", ~0ull), host("%lo", 1ull << 63),
      host("%ld", -9223372036854775807ll - 1), host("%c", 'A'), host("%3c|%-3c|", 'x', 'y'),
      host("%s", "hello"), host("%10s|", "abc"), host("%-10s|", "abc"), host("%.2s", "abc"), host("%.0s|", "abc"),
      host("%.10s", "abc"), host("%*d", 6, 42), host("%*d|", -4, 42), host("%-*d|", 3, 7), host("%.*d", 4, 3),
      host("%.*d", -3, 3), host("%.d", 0), host("%.x|", 0u), host("%*.*d|", 8, 5, -12), host("%%"), host("a%%b"),
      host("%d %s %c %x %o %u %d %d %d", 1, "two", '3', 4u, 5u, 6u, 7, 8, 9),
      host("%d%d%d%d%d%d%d%d%d%d%d%d", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12),
      host("[%6.2d][%-6.2d][%06d][% 06d]", 5, 5, -5, 5), host("%+.3d", -7), host("%+5s|", "ab"),
      host("%lld", 0x100000005ll) /* the host reads 64 bits, see QuadReadsThirtyTwoBits */,
  };
}

TEST_F(Print, SprintfAgreesWithTheHost) {
  for (const HostCase& k : host_cases()) {
    if (k.fmt == "%lld") continue;  // asserted on its own below
    reset_world();
    for (size_t i = 0; i < k.args.size(); ++i) (void)i;
    // The strings of the case live at kStrings; rebuild them after the reset.
    std::vector<HostCase> again = host_cases();
    const auto it = std::find_if(again.begin(), again.end(), [&](const HostCase& h) { return h.fmt == k.fmt && h.text == k.text; });
    ASSERT_NE(it, again.end());
    const Printed p = sprintf_guest(k.fmt, it->args);
    EXPECT_EQ(p.text, k.text) << "format \"" << k.fmt << "\"";
    EXPECT_EQ(p.result, k.result) << "format \"" << k.fmt << "\"";
  }
}

TEST_F(Print, DirectivesAssertedOnTheirOwn) {
  struct Case {
    const char* fmt;
    std::vector<u64> args;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"%5%", {}, "    %"},
      {"%-5%|", {}, "%    |"},
      {"%#.0o|", {0}, "|"},
      {"%.0d|%3.0d|", {0, 0}, "|   |"},
      {"%lld", {0x100000005ull}, "5"},
      {"%qd", {0x1FFFFFFFFull}, "-1"},
      {"%qx", {0x1FFFFFFFFull}, "ffffffff"},
      {"%d", {0x100000005ull}, "5"},
      {"%D", {0x100000005ull}, "4294967301"},
      {"%O", {1ull << 33}, "100000000000"},
      {"%U", {~0ull}, "18446744073709551615"},
      {"%p", {0}, "0x0"},
      {"%p", {0x1234}, "0x1234"},
      {"%p", {0x80000000u}, "0xffffffff80000000"},
      {"%10p|", {0xAB}, "      0xab|"},
      {"%s", {0}, "(null)"},
      {"%.3s|", {0}, "(nu|"},
      {"%y", {}, "y"},
      {"%5y|", {}, "    y|"},
      {"a%\xC3z", {}, "a\xC3z"},
      {"abc%", {}, "abc"},
      {"%", {}, ""},
      {"%c", {0x141}, "A"},
      {"%Ld", {7}, "7"},
      {"%5-d|", {3}, "3    |"},
      {"%.2.4d", {3}, "0003"},
      {"%hhd", {0x1FFFF}, "-1"},
      // Characters just below and at the end of the digits' range after a
      // point, inside a precision and inside a width.
      {"%./|", {}, "/|"},
      {"%.:|", {}, ":|"},
      {"%.5/|", {}, "/|"},
      {"%.5:|", {}, ":|"},
      {"%5/|", {}, "    /|"},
      {"%5:|", {}, "    :|"},
      // A precision of 2^32 - 1 wraps to -1 (none), 2^32 - 2 to -2 (none),
      // 2^32 to 0.
      {"%.4294967295d|", {0}, "0|"},
      {"%.4294967294d|", {7}, "7|"},
      {"%.4294967296d|", {0}, "|"},
  };
  for (const Case& k : cases) {
    reset_world();
    const Printed p = sprintf_guest(k.fmt, k.args);
    EXPECT_EQ(p.text, k.text) << "format \"" << k.fmt << "\"";
    EXPECT_EQ(p.result, static_cast<i32>(k.text.size())) << "format \"" << k.fmt << "\"";
  }
}

// The width's digits are taken with MULT: once the width has passed 2^31 it
// is negative, and the next digit's product leaves the signed high word.
TEST_F(Print, AWidthPastTwoToThe31MultipliesSigned) {
  const Printed p = sprintf_guest("%21474836480s|", {slot("ab")});
  EXPECT_EQ(p.text, "ab|");  // the width wrapped to 0
  EXPECT_EQ(p.result, 3);
  // -2^31 * 10 = -0x500000000: HI -5, LO 0.
  EXPECT_EQ(ps2::live_context.hi.lo, 0xFFFFFFFFFFFFFFFBull);
  EXPECT_EQ(ps2::live_context.lo.lo, 0ull);
}

// The character limit is read as a word and handed on in a3 to the character
// routine, which only tests it for zero: a limit with bit 31 set still reads
// one byte a character, and an empty format leaves it in a3, sign-extended.
TEST_F(Print, ACharacterLimitWithBit31SetIsAWord) {
  wr32(kMbMax, 0x80000001u);
  Printed p = sprintf_guest("ab%dc", {sx(static_cast<u32>(-7))});
  EXPECT_EQ(p.text, "ab-7c");
  EXPECT_EQ(p.result, 5);
  reset_world();
  wr32(kMbMax, 0x80000001u);
  p = sprintf_guest("", {});
  EXPECT_EQ(p.text, "");
  EXPECT_EQ(p.result, 0);
  EXPECT_EQ(ps2::live_context.gpr[a3].lo, 0xFFFFFFFF80000001ull);
}

TEST_F(Print, StringPrecisionReadsNoFurtherThanItself) {
  // Three bytes with no zero byte after them inside the precision.
  std::memcpy(ram(kStrings), "xyzQQQ", 6);
  const Printed p = sprintf_guest("%.3s|", {kStrings});
  EXPECT_EQ(p.text, "xyz|");
  EXPECT_EQ(p.result, 4);
}

TEST_F(Print, CountStoresAtTheModifiersSize) {
  wr64(kStrings, ~0ull);
  wr64(kStrings + 8, ~0ull);
  wr64(kStrings + 16, ~0ull);
  const Printed p = sprintf_guest("abc%hn%ln de%n", {kStrings, kStrings + 8, kStrings + 16},
                                  {{kStrings, 2}, {kStrings + 8, 8}, {kStrings + 16, 4}});
  EXPECT_EQ(p.text, "abc de");
  EXPECT_EQ(p.result, 6);
  EXPECT_EQ(rd64(kStrings), 0xFFFFFFFFFFFF0003ull);
  EXPECT_EQ(rd64(kStrings + 8), 3ull);
  EXPECT_EQ(rd64(kStrings + 16), 0xFFFFFFFF00000006ull);
}

// A count past 2^31 (what 2 GB of output would leave) stands in the frame
// as the n conversion is reached: it is read as a word, so the 64-bit count
// and the result come out sign-extended.
void (*g_hook_before)(EeContext&, u32) = nullptr;
void count_past_2_31(EeContext& c, u32 addr) {
  g_hook_before(c, addr);
  if (addr != 0x410C64) return;
  const u32 at = static_cast<u32>(c.gpr[sp].lo) + 0x1F0;
  wr32(at, rd32(at) + 0x80000000u);
}

TEST_F(Print, ACountPastTwoToThe31IsReadAsAWord) {
  wr64(kStrings, 0x5A5A5A5A5A5A5A5Aull);
  g_hook_before = kit::probe_hook;
  kit::probe_hook = &count_past_2_31;
  put(kFmt, "abc%lnd");
  const Call r = call(kSprintf, {kOut, kFmt}, {kStrings}, harness::Mode::plain, {{kStrings, 8}});
  kit::probe_hook = g_hook_before;
  EXPECT_TRUE(r.finished);
  EXPECT_EQ(text_at(kOut), "abcd");
  EXPECT_EQ(rd64(kStrings), 0xFFFFFFFF80000003ull);
  EXPECT_EQ(r.v0, 0xFFFFFFFF80000004ull);
}

TEST_F(Print, ArgumentsRunOnIntoTheCallersStack) {
  // Fourteen arguments: six in registers, the rest in the caller's stack.
  std::vector<u64> args;
  std::string want;
  for (int i = 0; i < 14; ++i) {
    args.push_back(sx(static_cast<u32>(i * 11 - 40)));
    want += std::to_string(i * 11 - 40) + ",";
  }
  std::string fmt;
  for (int i = 0; i < 14; ++i) fmt += "%d,";
  EXPECT_EQ(sprintf_guest(fmt, args).text, want);
  // guest_sprintf_ctx starts its slots one register later.
  put(kFmt, "%d %d %d %d %d %d");
  const Call r = call(kSprintfCtx, {kState, kOut, kFmt}, {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(static_cast<i32>(r.v0), 11);
  EXPECT_EQ(text_at(kOut), "1 2 3 4 5 6");
  EXPECT_EQ(rd32(kSp - 224 + 0x54), kState);
}

TEST_F(Print, SprintfStringStreamAndTheEndByte) {
  const Printed p = sprintf_guest("abc", {});
  EXPECT_EQ(p.text, "abc");
  EXPECT_EQ(p.result, 3);
  const u32 stream = kSp - 224;
  EXPECT_EQ(rd32(stream + 0x00), kOut + 3);
  EXPECT_EQ(rd16(stream + 0x0C), 0x0208u);
  EXPECT_EQ(rd32(stream + 0x10), kOut);
  EXPECT_EQ(rd32(stream + 0x14), 0x7FFFFFFFu);
  EXPECT_EQ(rd32(stream + 0x54), kState);
}

// ---- streams -------------------------------------------------------------------

TEST_F(Print, PrintfWritesOnTheStandardOutputAndTellsItTheState) {
  wr32(kStdout + 0x54, 0x12340);  // overwritten before formatting
  put(kFmt, "n=%d\n");
  const Call r = call(kPrintf, {kFmt}, {77});
  EXPECT_TRUE(r.finished);
  EXPECT_EQ(static_cast<i32>(r.v0), 5);
  EXPECT_EQ(rd32(kStdout + 0x54), kState);
  ASSERT_EQ(g_writes.size(), 1u);
  EXPECT_EQ(g_writes[0], "n=77\n");
}

TEST_F(Print, PrintfCtxFormatsStraightIntoTheStatesStandardOutput) {
  put(kFmt, "%s-%d\n");
  const u32 s = slot("ab");
  const Call r = call(kPrintfCtx, {kState, kFmt}, {s, 9});
  EXPECT_EQ(static_cast<i32>(r.v0), 5);
  ASSERT_EQ(g_writes.size(), 1u);
  EXPECT_EQ(g_writes[0], "ab-9\n");
}

TEST_F(Print, VfprintfAdoptsTheCurrentStateAndRunsTheSetupOnce) {
  make_stdout();
  wr32(kStdout + 0x54, 0);
  wr32(kState + 0x38, 0);  // not set up: guest_stream_setup runs
  put(kFmt, "x\n");
  wr64(kStrings, 0);
  const Call r = call(kVfprintf, {kStdout, kFmt, kStrings}, {});
  EXPECT_TRUE(r.finished);
  EXPECT_EQ(rd32(kStdout + 0x54), kState);
  EXPECT_NE(rd32(kState + 0x38), 0u);
  EXPECT_EQ(static_cast<i32>(r.v0), 2);
}

// The write preparation on its own sets the state up when it is not yet.
TEST_F(Print, PrepareWriteRunsTheSetupOfAStateNotSetUp) {
  wr32(kState + 0x38, 0);
  const Call r = call(0x411EA8, {kStdout}, {});
  EXPECT_TRUE(r.finished);
  EXPECT_EQ(r.v0, 0u);
  EXPECT_NE(rd32(kState + 0x38), 0u);
  EXPECT_EQ(rd32(kStdout + 0x54), kState);
}

TEST_F(Print, UnbufferedStreamGoesThroughATemporaryBuffer) {
  make_stdout(0x000A);
  put(kFmt, "%d-%s");
  wr64(kStrings + 0x100, 12);
  wr64(kStrings + 0x108, slot("zz"));
  const Call r = call(kVfprintf, {kStdout, kFmt, kStrings + 0x100}, {});
  EXPECT_EQ(static_cast<i32>(r.v0), 5);
  // One write of the whole text from the temporary buffer in the frame.
  ASSERT_EQ(g_writes.size(), 1u);
  EXPECT_EQ(g_writes[0], "12-zz");
  EXPECT_EQ(rd16(kStdout + 0xC) & 0x40, 0);
  // A write that takes nothing fails the flush: -1, and the error flag
  // reaches the real stream.
  reset_world();
  make_stdout(0x000A, kWriteZero);
  put(kFmt, "abc");
  const Call f = call(kVfprintf, {kStdout, kFmt, kStrings}, {});
  EXPECT_EQ(static_cast<i32>(f.v0), -1);
  EXPECT_EQ(rd16(kStdout + 0xC) & 0x40, 0x40);
  // File 0 is a file too: the temporary buffer again.
  reset_world();
  make_stdout(0x000A, kWriteAll, 0);
  put(kFmt, "%d-%s");
  wr64(kStrings + 0x100, 34);
  wr64(kStrings + 0x108, slot("yy"));
  const Call z = call(kVfprintf, {kStdout, kFmt, kStrings + 0x100}, {});
  EXPECT_EQ(static_cast<i32>(z.v0), 5);
  ASSERT_EQ(g_writes.size(), 1u);
  EXPECT_EQ(g_writes[0], "34-yy");
  // More than the temporary buffer holds on a write that takes nothing: the
  // format itself fails (-1) before the closing flush, and the error flag
  // reaches the real stream.
  reset_world();
  make_stdout(0x000A, kWriteZero);
  put(kFmt, "%1500d");
  wr64(kStrings + 0x100, 7);
  const Call big = call(kVfprintf, {kStdout, kFmt, kStrings + 0x100}, {});
  EXPECT_EQ(static_cast<i32>(big.v0), -1);
  EXPECT_EQ(rd16(kStdout + 0xC) & 0x40, 0x40);
}

TEST_F(Print, AStreamThatCannotBeWrittenGivesMinusOne) {
  make_stdout(0x0004);  // open for reading only
  put(kFmt, "abc");
  const Call r = call(kVfprintf, {kStdout, kFmt, kStrings}, {});
  EXPECT_EQ(static_cast<i32>(r.v0), -1);
  EXPECT_TRUE(g_writes.empty());
}

// A read-write stream not yet writing is made writable first: straight
// from idle, or out of read mode (the read count cleared, the position back
// at the buffer's start, no extra buffer to release).
TEST_F(Print, AReadWriteStreamIsMadeWritable) {
  for (const u16 flags : {u16{0x0011}, u16{0x0015}}) {
    SCOPED_TRACE(flags);
    reset_world();
    make_stdout(flags);
    if (flags & 4) {
      wr32(kStdout + 0x04, 9);                  // bytes left to read
      wr32(kStdout + 0x00, kStdoutBuf + 0x40);  // the read position
    }
    put(kFmt, "ab\n");
    const Call r = call(kVfprintf, {kStdout, kFmt, kStrings}, {});
    EXPECT_EQ(static_cast<i32>(r.v0), 3);
    ASSERT_EQ(g_writes.size(), 1u);
    EXPECT_EQ(g_writes[0], "ab\n");
    EXPECT_EQ(rd16(kStdout + 0xC), (flags & ~0x24) | 0x08);
    EXPECT_EQ(rd32(kStdout + 0x04), 0u);
  }
}

TEST_F(Print, AStreamWithItsErrorFlagGivesMinusOne) {
  make_stdout(0x0049);
  put(kFmt, "ab\n");
  const Call r = call(kVfprintf, {kStdout, kFmt, kStrings}, {});
  EXPECT_EQ(static_cast<i32>(r.v0), -1);
  ASSERT_EQ(g_writes.size(), 1u);
  EXPECT_EQ(g_writes[0], "ab\n");
}

TEST_F(Print, PrintFlushWithNothingPendingClearsTheCount) {
  constexpr u32 kVec = kStrings + 0x200;
  wr32(kVec, kVec + 0x10);
  wr32(kVec + 4, 5);
  wr32(kVec + 8, 0);
  const Call r = call(kFlush, {kStdout, kVec}, {}, harness::Mode::plain, {{kVec + 4, 4}});  // the vector's count
  EXPECT_EQ(r.v0, 0u);
  EXPECT_EQ(rd32(kVec + 4), 0u);
  EXPECT_TRUE(g_writes.empty());
  // From the placed layout: 7 to the pending test, 5 to clear the count and return.
  EXPECT_EQ(r.cycles, 7u + 5);
}

// ---- batching ----------------------------------------------------------------------

// An unbuffered stream without a file: the engine formats for it directly and
// the vector writer hands each segment to the write routine on its own.
void make_segment_stream() {
  make_stdout(0x000A, kWriteAll, -1);
}
u32 flushes() {
  const auto& p = harness::probes();
  return static_cast<u32>(std::count(p.begin(), p.end(), 0x410554u));
}
std::vector<std::string> segments_of(const std::string& fmt, const std::vector<u64>& args, i32* result = nullptr) {
  g_writes.clear();
  harness::reset_run();
  put(kFmt, fmt);
  for (size_t i = 0; i < args.size(); ++i) wr64(kStrings + 0x800 + 8 * static_cast<u32>(i), args[i]);
  const Call r = call(kEngine, {kState, kStdout, kFmt, kStrings + 0x800}, {});
  EXPECT_TRUE(r.finished);
  if (result) *result = static_cast<i32>(r.v0);
  return g_writes;
}

TEST_F(Print, BatchingSeenAtTheStream) {
  make_segment_stream();
  i32 n = 0;
  EXPECT_TRUE(segments_of("", {}, &n).empty());
  EXPECT_EQ(n, 0);
  EXPECT_EQ(flushes(), 0u);
  EXPECT_EQ(segments_of("abcdefghijklmnopqrst", {}, &n), std::vector<std::string>{"abcdefghijklmnopqrst"});
  EXPECT_EQ(n, 20);
  EXPECT_EQ(flushes(), 1u);
  const std::string b16(16, ' ');
  EXPECT_EQ(segments_of("%40d", {1}, &n), (std::vector<std::string>{b16, b16, std::string(7, ' '), "1"}));
  EXPECT_EQ(n, 40);
  EXPECT_EQ(flushes(), 1u);
  EXPECT_EQ(segments_of("%+05d", {42}, &n), (std::vector<std::string>{"+", "00", "42"}));
  EXPECT_EQ(segments_of("%#08x", {255}, &n), (std::vector<std::string>{"0x", "0000", "ff"}));
  EXPECT_EQ(segments_of("%-5d|", {42}, &n), (std::vector<std::string>{"42", "   ", "|"}));
  // A literal run and a directive: two flushes.
  // A literal run waits for the directive's flush; the last run for the end.
  EXPECT_EQ(segments_of("ab%dc", {7}, &n), (std::vector<std::string>{"ab", "7", "c"}));
  EXPECT_EQ(flushes(), 2u);
  // 199 blanks: thirteen segments and the body; the vector is full after
  // eight and flushed inside the field, then again at its end.
  const auto segs = segments_of("%200d", {3}, &n);
  EXPECT_EQ(n, 200);
  ASSERT_EQ(segs.size(), 14u);
  EXPECT_EQ(segs[12], std::string(7, ' '));
  EXPECT_EQ(segs[13], "3");
  EXPECT_EQ(flushes(), 2u);
}

TEST_F(Print, AFailedWriteStopsTheFormat) {
  make_stdout(0x000A, kWriteZero, -1);
  i32 n = 0;
  segments_of("abc%dxyz", {5}, &n);
  EXPECT_EQ(n, -1);
  EXPECT_EQ(rd16(kStdout + 0xC) & 0x40, 0x40);
  EXPECT_EQ(flushes(), 1u);  // the first flush fails; nothing more is handed over
}

using u10_engine::g_flushed;
using u10_engine::RecordFlushes;

TEST_F(Print, BatchingBehindALineBufferedStandardOutput) {
  using Segs = std::vector<std::string>;
  auto with_first = [](std::string first, Segs rest) {
    rest.insert(rest.begin(), std::move(first));
    return rest;
  };
  const std::string b16(16, ' ');
  struct Case {
    const char* fmt;
    std::vector<u64> args;
    std::vector<Segs> flushes;       // segments per flush, in order
    std::vector<std::string> writes;  // what the write routine received
    i32 result;
  };
  const std::vector<Case> cases = {
      {"", {}, {}, {}, 0},
      {"abcdefghijklmnopqrs\n", {}, {{"abcdefghijklmnopqrs\n"}}, {"abcdefghijklmnopqrs\n"}, 20},
      {"%40d\n", {1}, {{b16, b16, std::string(7, ' '), "1"}, {"\n"}}, {std::string(39, ' ') + "1\n"}, 41},
      // 199 blanks: the vector fills after eight segments inside the field and
      // goes out again at the field's end; the line waits for its new-line.
      {"%200d\n",
       {3},
       {Segs(8, b16), {b16, b16, b16, b16, std::string(7, ' '), "3"}, {"\n"}},
       {std::string(199, ' ') + "3\n"},
       201},
      // Without a new-line nothing reaches the write routine.
      {"%d-%d", {4, 5}, {{"4"}, {"-", "5"}}, {}, 3},
      // Past the 256-byte buffer the stream writes it out whole.
      {"%-300d\n",
       {6},
       {with_first("6", Segs(7, b16)), Segs(8, b16), {b16, b16, b16, std::string(11, ' ')}, {"\n"}},
       {"6" + std::string(255, ' '), std::string(44, ' ') + "\n"},
       301},
  };
  for (const Case& k : cases) {
    reset_world();
    RecordFlushes rec;
    i32 n = 0;
    EXPECT_EQ(segments_of(k.fmt, k.args, &n), k.writes) << k.fmt;
    EXPECT_EQ(n, k.result) << k.fmt;
    EXPECT_EQ(g_flushed, k.flushes) << k.fmt;
    EXPECT_EQ(flushes(), k.flushes.size()) << k.fmt;
  }
}

// One directive after a literal run, its field grown through the widths and
// precisions: whichever part of the field brings the eighth segment, the
// vector goes out then, full, and the rest at the directive's end.
TEST_F(Print, TheVectorGoesOutFullWhereverTheEighthSegmentFalls) {
  struct Form {
    const char* fmt;
    bool string;
  };
  const Form forms[] = {{"ab%*.*d", false}, {"ab%-+*.*d", false}, {"ab%0*.*d", false}, {"ab% -*.*d", false},
                        {"ab%#*.*x", false}, {"ab%#0*.*x", false}, {"ab%#-*.*o", false}, {"ab%*.*s", true},
                        {"ab%-*.*s", true}};
  make_segment_stream();
  const u32 text = kStrings + 0x900;
  put(text, "seven77");
  for (const Form& f : forms) {
    for (int p : {-1, 0, 3, 17, 21, 40, 100}) {  // 21: 17 zeroes before the 4 digits
      for (int w = 0; w <= 150; ++w) {
        const int v = -0x5A5;
        char want[512];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        const int n = f.string ? std::snprintf(want, sizeof want, f.fmt, w, p, "seven77")
                               : std::snprintf(want, sizeof want, f.fmt, w, p, v);
#pragma GCC diagnostic pop
        SCOPED_TRACE(testing::Message() << f.fmt << " width " << w << " precision " << p);
        RecordFlushes rec;
        i32 got = 0;
        const auto writes = segments_of(f.fmt, {sx(static_cast<u32>(w)), sx(static_cast<u32>(p)),
                                                f.string ? text : sx(static_cast<u32>(v))}, &got);
        ASSERT_EQ(got, n);
        std::string joined;
        for (const auto& w8 : writes) joined += w8;
        EXPECT_EQ(joined, std::string(want, static_cast<size_t>(n)));
        ASSERT_FALSE(g_flushed.empty());
        for (size_t i = 0; i + 1 < g_flushed.size(); ++i) EXPECT_EQ(g_flushed[i].size(), 8u) << "flush " << i;
        EXPECT_GE(g_flushed.back().size(), 1u);
        EXPECT_LE(g_flushed.back().size(), 8u);
      }
    }
  }
}

TEST_F(Print, AFailedLineWriteStopsTheFormat) {
  make_stdout(0x0009, kWriteZero);
  RecordFlushes rec;
  i32 n = 0;
  EXPECT_TRUE(segments_of("ab\n%dxyz\n", {5}, &n).empty());
  EXPECT_EQ(n, -1);
  EXPECT_EQ(rd16(kStdout + 0xC) & 0x40, 0x40);
  // The new-line's flush fails inside the directive's flush; nothing more.
  EXPECT_EQ(g_flushed, (std::vector<std::vector<std::string>>{{"ab\n", "5"}}));
}

// ---- charges -----------------------------------------------------------------------

// Whole runs, counted block by block from the placed layout of the units as
// written (one a word on the path taken, delay slots included; the recording
// write routine charges nothing). The shared parts:
//   guest_localeconv 12: 6 to its call, 3 in guest_localeconv_ctx, 3 back;
//   guest_mbtowc_ctx 14 for a byte or the zero byte: 3 to the result-pointer
//     test, 2 + 2 for the string and count tests, 5 to the return, 2 back;
//   the engine on an empty format, 82 of its own on a buffered stream: 16 to
//     the localeconv call, 11 through the writable and buffer tests, 4 past
//     the unbuffered test, 10 + 2 + 8 to the scan's call, 3 back at the zero,
//     4 to the empty run's test, 2 to the byte count's, 3 + 1 with nothing
//     pending, 6 for the error check and 12 to return;
//   on the unbuffered stream without a file 3 more for the file test.
constexpr u64 kLocaleconvCycles = 6 + 3 + 3, kMbtowcCycles = 3 + 2 + 2 + 5 + 2;
constexpr u64 kEngineEmptyOwn = 16 + 11 + 4 + 10 + 2 + 8 + 3 + 4 + 2 + 3 + 1 + 6 + 12;
constexpr u64 kEngineEmpty = kEngineEmptyOwn + kLocaleconvCycles + kMbtowcCycles;
constexpr u64 kEngineEmptySegments = kEngineEmpty + 3;
// guest_vfprintf 26 of its own with a state that is set up: 11 + 4 to the
// two tests, 5 to the engine's call, 6 to return.
constexpr u64 kVfprintfOwn = 11 + 4 + 5 + 6;
// The vector writer on the unbuffered stream without a file, one segment:
// 20 to the pending and writable tests, 5 to the mode's dispatch, 2 + 7 to
// take the segment, 8 to the write call, 9 after it and 11 to return; each
// segment more 7 to loop back, 2 + 7 and 8. guest_print_flush of one
// pending segment: 11 to the writer's call, 2 + 5 after it.
constexpr u64 kWriterOneSegment = 20 + 5 + 2 + 7 + 8 + 9 + 11, kWriterSegment = 7 + 2 + 7 + 8;
constexpr u64 kFlushOneSegment = 11 + 2 + 5 + kWriterOneSegment;

// The engine's cycles on the segment stream, where the vector writer's cost
// depends on the number of segments only.
u64 cycles_of(const std::string& fmt, const std::vector<u64>& args) {
  reset_world();
  make_segment_stream();
  put(kFmt, fmt);
  for (size_t i = 0; i < args.size(); ++i) wr64(kStrings + 0x800 + 8 * static_cast<u32>(i), args[i]);
  const Call r = call(kEngine, {kState, kStdout, kFmt, kStrings + 0x800}, {});
  EXPECT_TRUE(r.finished);
  return r.cycles;
}
// The vector writer's cost of n one-byte segments on that stream.
u64 writer_cycles(u32 n) {
  reset_world();
  make_segment_stream();
  constexpr u32 kVec = kStrings + 0x400;
  wr32(kVec, kVec + 0x10);
  wr32(kVec + 4, n);
  wr32(kVec + 8, n);
  for (u32 i = 0; i < n; ++i) {
    wr32(kVec + 0x10 + 8 * i, kFmt);
    wr32(kVec + 0x14 + 8 * i, 1);
  }
  return call(0x413990, {kStdout, kVec}, {}, harness::Mode::plain, {{kVec + 8, 4}}).cycles;  // the pending count
}

// Nothing pending: 0 at once, before the stream is looked at (head 15, the
// branch to the exit 2, the exit 11).
TEST_F(Print, AVectorWithNothingPendingWritesNothing) {
  EXPECT_EQ(writer_cycles(0), 15u + 2 + 11);
  EXPECT_EQ(ps2::live_context.gpr[v0].lo, 0u);
  EXPECT_TRUE(g_writes.empty());
  EXPECT_EQ(rd32(kStdout + 0x00), kStdoutBuf);
  EXPECT_EQ(rd16(kStdout + 0xC) & 0x40, 0);
}

// A line-buffered stream with 0xF0 of its 0x100 bytes taken and a write
// that takes nothing: a 0x20-byte segment without a new-line fills the room
// (0x10 bytes), the flush fails, and the stream is marked.
TEST_F(Print, AFullLineBufferWhoseFlushFailsMarksTheStream) {
  make_stdout(0x0009, kWriteZero);
  std::memset(ram(kStdoutBuf), 'q', 0x100);
  wr32(kStdout + 0x00, kStdoutBuf + 0xF0);
  wr32(kStdout + 0x08, static_cast<u32>(-0xF0));
  constexpr u32 kVec = kStrings + 0x400, kText = kStrings + 0x600;
  std::memset(ram(kText), 'A', 0x20);
  wr32(kVec, kVec + 0x10);
  wr32(kVec + 4, 1);
  wr32(kVec + 8, 0x20);
  wr32(kVec + 0x10, kText);
  wr32(kVec + 0x14, 0x20);
  const Call r = call(0x413990, {kStdout, kVec}, {}, harness::Mode::plain, {{kVec + 8, 4}});
  EXPECT_TRUE(r.finished);
  EXPECT_EQ(r.v0, ~0ull);
  EXPECT_EQ(rd16(kStdout + 0xC), 0x0049u);
  for (u32 i = 0; i < 0x100; ++i) EXPECT_EQ(*ram(kStdoutBuf + i), i < 0xF0 ? 'q' : 'A') << i;
  EXPECT_TRUE(g_writes.empty());
}

TEST_F(Print, LoopCharges) {
  // Literal characters 15 each, besides the character routine's own cost.
  reset_world();
  put(kFmt, "a");
  const u64 mb = call(0x414008, {kState, kStrings, kFmt, 1, kStrings + 8}, {}, harness::Mode::plain, {{kStrings, 4}})
                     .cycles;  // the character it stores
  EXPECT_EQ(mb, kMbtowcCycles);
  EXPECT_EQ(cycles_of("abcdef", {}) - cycles_of("abcde", {}), 15u + mb);
  // Width and precision digits 10 each.
  EXPECT_EQ(cycles_of("%12d", {1}) - cycles_of("%2d", {1}), 10u);
  EXPECT_EQ(cycles_of("%.12d", {1}) - cycles_of("%.2d", {1}), 10u);
  // Octal 8 and hexadecimal 10 a digit.
  EXPECT_EQ(cycles_of("%o", {0100}) - cycles_of("%o", {010}), 8u);
  EXPECT_EQ(cycles_of("%x", {0x100}) - cycles_of("%x", {0x10}), 10u);
  // A pad round 17, and the segment it adds for the writer.
  EXPECT_EQ(writer_cycles(1), kWriterOneSegment);
  const u64 w = writer_cycles(4) - writer_cycles(3);
  EXPECT_EQ(w, kWriterSegment);
  EXPECT_EQ(cycles_of("%40d", {1}) - cycles_of("%24d", {1}), 17u + w);
  EXPECT_EQ(cycles_of("%040d", {1}) - cycles_of("%024d", {1}), 17u + w);
  EXPECT_EQ(cycles_of("%.40d", {1}) - cycles_of("%.24d", {1}), 17u + w);
  EXPECT_EQ(cycles_of("%-40d", {1}) - cycles_of("%-24d", {1}), 17u + w);
  // A round that fills the vector: 23 in the blank loops, 22 in the zero
  // loops, with the flush's own cost (the vector writer) the same.
  const u64 blank8 = cycles_of("%120d", {1}) - cycles_of("%104d", {1});
  const u64 zero8 = cycles_of("%0120d", {1}) - cycles_of("%0104d", {1});
  EXPECT_EQ(blank8 - zero8, 1u);
}

TEST_F(Print, DecimalDigitsChargeFourteenEachBesidesTheTwoCalls) {
  // One more digit is one more round of the loop: 14, plus the remainder and
  // the quotient by 10 of the value the round starts with.
  const std::vector<u64> values = {12, 345, 6789, 4294967295ull, 4294967296ull, 98765432109876ull,
                                   12345678901234567890ull, ~0ull};
  for (const u64 v : values) {
    reset_world();
    const u64 mod = call(0x40CEC8, {v, 10}, {}).cycles;
    const u64 div = call(0x40C8F8, {v, 10}, {}).cycles;
    EXPECT_EQ(cycles_of("%lu", {v}) - cycles_of("%lu", {v / 10}), 14u + mod + div) << v;
  }
}

TEST_F(Print, ChargedCyclesOfEachEntryAndPath) {
  constexpr u32 kVec = kStrings + 0x200;
  // What each path may store: the standard output's state word, the end byte
  // of an empty sprintf, the vector's count and pending words, and for the
  // library's set-up its done and clean-up words and its first stream block
  // (the header and the three streams after it).
  const harness::Span stdout_state{kStdout + 0x54, 4}, end_byte{kOut, 1}, vector_counts{kVec + 4, 8};
  const Spans setup_writes = {stdout_state, {kState + 0x38, 8}, {kState + 0x1D8, 12 + 3 * 0x58}};
  struct Case {
    const char* what;
    u32 start;
    std::function<void(EeContext&)> init;
    Spans writes;
    u64 cycles;
  };
  auto on = [](const std::string& fmt, std::function<void()> world, std::vector<u64> regs) {
    return [=](EeContext& c) {
      reset_world();
      if (world) world();
      put(kFmt, fmt);
      wr64(kStrings + 0x800, 7);
      for (size_t i = 0; i < regs.size(); ++i) c.gpr[a0 + i].lo = regs[i];
      c.gpr[sp].lo = kSp;
    };
  };
  const std::vector<u64> engine_args = {kState, kStdout, kFmt, kStrings + 0x800};
  const std::vector<u64> stdout_args = {kStdout, kFmt, kStrings + 0x800};
  const std::vector<Case> cases = {
      {"engine, empty format", kEngine, on("", make_segment_stream, engine_args), {}, kEngineEmptySegments},
      // A literal character: a scan round (15 and the character routine), 19
      // instead of 4 for its segment and the run, 7 instead of 3 at the end
      // for the flush's call, and the flush.
      {"engine, one character", kEngine, on("a", make_segment_stream, engine_args), {},
       kEngineEmptySegments + 15 + kMbtowcCycles + 15 + 4 + kFlushOneSegment},
      // %d of 7: 130 from the scan's return at the '%' to the jump back to
      // the literal step (9 + 4 to the empty run's test, 11 to the
      // directive's first character, 2 + 5 + 9 to the dispatch, 6 + 2 in the
      // d case, 3 + 2 + 3 + 3 + 4 + 3 to its one digit, 16 + 4 + 3 + 3 + 4 + 3
      // through a field without pads, 11 + 3 to the body's end, 12 to the
      // per-directive flush's call and 2 + 3 after it), then 2 + 8 to the
      // second scan's call; the rest as for an empty format.
      {"engine, %d of 7", kEngine, on("%d", make_segment_stream, engine_args), {},
       kEngineEmptySegments + 130 + 2 + 8 + kMbtowcCycles + kFlushOneSegment},
      // A stream open for reading only: the engine's 16, 8 to the writable
      // test, 2 to the preparation's call, 2 back and 12 to return; the
      // preparation's 24 (7 + 4 + 9 to refuse, 4 to return).
      {"vfprintf, stream not writable", kVfprintf, on("abc", [] { make_stdout(0x0004); }, stdout_args), {stdout_state},
       kVfprintfOwn + (16 + 8 + 2 + 2 + 12) + kLocaleconvCycles + (7 + 4 + 9 + 4)},
      // An unbuffered stream with a file: the engine's 16 + 11, 10 to the
      // redirect's call, 2 + 12 after it; guest_vfprintf_unbuffered's 42 (25
      // to its call, 5 to the flush's, 2 + 4 for the two tests, 6 to return)
      // around a second guest_vfprintf and engine on its buffered copy, and
      // guest_fflush's 34 with nothing in the buffer (7 + 3 + 3 + 8 + 8 + 5).
      {"vfprintf, unbuffered stream", kVfprintf, on("", [] { make_stdout(0x000A); }, stdout_args), {stdout_state},
       kVfprintfOwn + (16 + 11 + 10 + 2 + 12) + kLocaleconvCycles + 42 + kVfprintfOwn + kEngineEmpty + 34},
      {"vfprintf", kVfprintf, on("", nullptr, stdout_args), {stdout_state}, kVfprintfOwn + kEngineEmpty},
      // A stream without a state, the library not set up: 13 + 6 to the
      // set-up's call, 5 + 6 after it; guest_stream_setup's 36 (16, 5, 5 to
      // its three calls, 10 to return) and three guest_stream_init of 22.
      {"vfprintf, library set-up", kVfprintf, on("", [] {
         wr32(kStdout + 0x54, 0);
         wr32(kState + 0x38, 0);
       }, stdout_args), setup_writes, (13 + 6 + 5 + 6) + (16 + 5 + 5 + 10) + 3 * 22 + kEngineEmpty},
      // The variadic entries: the argument slots and frame to the call, then
      // the return (sprintf's also stores the end byte).
      {"printf", kPrintf, on("", nullptr, {kFmt}), {stdout_state}, (17 + 3) + kVfprintfOwn + kEngineEmpty},
      {"printf_ctx", kPrintfCtx, on("", nullptr, {kState, kFmt}), {}, (12 + 3) + kEngineEmpty},
      {"sprintf", kSprintf, on("", nullptr, {kOut, kFmt}), {end_byte}, (23 + 5) + kVfprintfOwn + kEngineEmpty},
      {"sprintf_ctx", kSprintfCtx, on("", nullptr, {kState, kOut, kFmt}), {end_byte},
       (21 + 5) + kVfprintfOwn + kEngineEmpty},
      {"print_flush, one segment", kFlush, on("abc", [] {
         make_segment_stream();
         wr32(kVec, kVec + 0x10);
         wr32(kVec + 4, 1);
         wr32(kVec + 8, 3);
         wr32(kVec + 0x10, kFmt);
         wr32(kVec + 0x14, 3);
       }, {kStdout, kVec}), {vector_counts}, kFlushOneSegment},
  };
  for (const Case& k : cases) {
    const harness::Outcome o = harness::checked_run(k.start, {k.init, world_regions(), 1000000, k.writes});
    EXPECT_EQ(o.cycles, k.cycles) << k.what;
  }
}

// ---- harness modes and the entry sweep -----------------------------------------------


// sprintf writes the caller's buffer (the text of `length` bytes and its
// zero) and what a count conversion's pointer names. The caller's stack past
// the arguments holds zeros, so that a slot no argument fills reads 0.
harness::Setup sprintf_setup(const std::string& fmt, std::vector<u64> args, u32 length, const Spans& counts = {}) {
  Spans writes = {{kOut, length + 1}};
  writes.insert(writes.end(), counts.begin(), counts.end());
  return harness::Setup{[fmt, args](EeContext& c) {
                          reset_world();
                          std::memset(ram(kSp), 0, 0x100);
                          put(kFmt, fmt);
                          c.gpr[a0].lo = kOut;
                          c.gpr[a1].lo = kFmt;
                          place_args(c, a2, args);
                          c.gpr[sp].lo = kSp;
                        },
                        world_regions(), 1000000, writes};
}

TEST_F(Print, EveryPathAgreesInTheThreeModes) {
  struct Case {
    std::string fmt;
    std::vector<u64> args;
    u32 length;         // of the text
    Spans counts = {};  // %hn, %ln, %n: 16, 64 and 32 bits at their pointers
  };
  const std::vector<Case> cases = {
      {"", {}, 0},
      {"plain text", {}, 10},
      {"%d|%5d|%-5d|%05d|%+d|% d", {1, 2, 3, 4, 5, 6}, 25},
      // "007|08|9     |10|11|12|0": %qd reads the zero past the arguments
      {"%.3d|%.*d|%*d|%hd|%ld|%lld|%qd", {7, 2, 8, static_cast<u64>(-6), 9, 10, 11, 12}, 24},
      {"%o|%#o|%x|%#X|%u|%D|%O|%U", {8, 8, 255, 255, 4000000000u, 3, 4, 5}, 31},
      {"%c%s%.2s%p%5%%y", {'q', 0, 0, 0x1234}, 21},
      {"%200d|%-200d|%0200d|%.200d", {1, 2, 3, 4}, 803},
      {"%d%d%d%d%d%d%d%d%d%d%d", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 13},
      {"%hn%ln%n", {kStrings, kStrings + 8, kStrings + 16}, 0,
       {{kStrings, 2}, {kStrings + 8, 8}, {kStrings + 16, 4}}},
      {"abc%", {}, 3},
  };
  for (const Case& k : cases)
    EXPECT_TRUE(harness::same_in_all_modes(kSprintf, sprintf_setup(k.fmt, k.args, k.length, k.counts))) << k.fmt;
  // The other stream paths. Every one stores the stream's state word; the
  // line-buffered one its position and write room and, in its buffer, at
  // most the 40 bytes of the field after the first line went out; a failed
  // write the error flag. An unbuffered one with a file formats into a
  // temporary stream on the stack.
  const harness::Span state_word{kStdout + 0x54, 4}, pos{kStdout + 0x00, 4}, room{kStdout + 0x08, 4};
  const harness::Span flags_word{kStdout + 0x0C, 2}, line{kStdoutBuf, 40};
  auto stream_setup = [&](u16 flags, u32 write_fn, i32 file, const Spans& stream_writes) {
    return harness::Setup{[=](EeContext& c) {
                            reset_world();
                            make_stdout(flags, write_fn, file);
                            put(kFmt, "%d %s\n%40d");
                            wr64(kStrings + 0x800, 5);
                            wr64(kStrings + 0x808, kNullText);
                            wr64(kStrings + 0x810, 6);
                            c.gpr[a0].lo = kStdout;
                            c.gpr[a1].lo = kFmt;
                            c.gpr[a2].lo = kStrings + 0x800;
                            c.gpr[sp].lo = kSp;
                          },
                          world_regions(), 1000000, stream_writes};
  };
  EXPECT_TRUE(harness::same_in_all_modes(kVfprintf, stream_setup(0x0009, kWriteAll, 1, {state_word, pos, room, line})));
  EXPECT_TRUE(harness::same_in_all_modes(kVfprintf, stream_setup(0x000A, kWriteAll, 1, {state_word})));
  EXPECT_TRUE(harness::same_in_all_modes(kVfprintf, stream_setup(0x000A, kWriteAll, -1, {state_word})));
  EXPECT_TRUE(harness::same_in_all_modes(kVfprintf, stream_setup(0x000A, kWriteZero, -1, {state_word, flags_word})));
  EXPECT_TRUE(harness::same_in_all_modes(kVfprintf, stream_setup(0x0004, kWriteAll, 1, {state_word})));
}

// The floating-point case and body are part of the engine now (their digits
// are tested with the heap in 00410000/test_dtoa.cpp): a zero and the two texts need
// no big integer.
TEST_F(Print, FloatingPointConversionsJoinTheEngine) {
  reset_world();
  put(0x5F4CF0, "Inf");
  put(0x5F4CF8, "NaN");
  put(0x5F4D58, "0");
  put(0x5F4D60, ".");
  put(0x5F4EF8, "0");
  put(kStrings + 0x10, ".");
  wr32(0x5F4F38, kStrings + 0x10);  // the locale's point
  const Printed p = sprintf_guest("%f|%5.2e|%g|%-5f|%05f", {0, 0, 0x8000000000000000ull, 0x7FF0000000000000ull,
                                                             0xFFF0000000000000ull});
  EXPECT_EQ(p.text, "0.000000|0.00e+00|-0|Inf  |-0Inf");
  EXPECT_EQ(p.result, 32);
}

TEST_F(Print, EntrySweep) {
  testsupport::StderrCapture quiet;
  u64 v0_value = 3, s3_value = 0;
  auto setup = harness::Setup{[&](EeContext& c) {
                                reset_world();
                                make_segment_stream();
                                put(kFmt, "a%d");
                                // A frame as the engine keeps it: the vector
                                // empty, the cursor on the format, the stream.
                                const u32 f = kSp - 0x2D0;
                                std::memset(ram(f), 0, 0x2D0);
                                wr32(f + 0x10, f + 0x20);
                                wr32(f + 0x1E4, kState);
                                wr32(f + 0x1E8, kStdout);
                                wr32(f + 0x1EC, kFmt);
                                wr32(f + 0x1F8, kFmt);
                                wr32(f + 0x214, kLower);
                                wr32(f + 0x218, f + 0x1D4);
                                wr32(f + 0x21C, f + 0x1D8);
                                for (u32 r = 1; r < 32; ++r) c.gpr[r].lo = 0;
                                c.gpr[sp].lo = f;
                                c.gpr[s1].lo = f + 0x20;
                                c.gpr[s3].lo = f + 0x1BC;
                                c.gpr[s4].lo = kStrings;
                                c.gpr[a0].lo = kStdout;
                                c.gpr[a1].lo = f + 0x10;
                                c.gpr[a2].lo = kFmt;
                                c.gpr[v0].lo = 3;
                                c.gpr[v1].lo = kFmt;
                                c.gpr[ra].lo = 0x1000;
                                c.gpr[v0].lo = v0_value;
                                if (s3_value) c.gpr[s3].lo = s3_value;
                              },
                              {},
                              2000,
                              // The stream a0 names, also taken for a state
                              // whose streams the set-up makes; the registers
                              // left 0 name the low 0x58 bytes.
                              {{kStdout, 0x58}, {kStdout + 0x38, 8}, {kStdout + 0x1D8, 12 + 3 * 0x58}, {0, 0x58}},
                              0x2D0};  // the engine's frame, made above the sp it starts with
  auto sweep_of = [&]<class Info>(Info, const std::vector<u32>& entries) {
    const auto bad = harness::sweep_entries<Info>(entries, setup);
    EXPECT_TRUE(bad.empty()) << bad.size() << " failures";
    for (const std::string& f : bad) ADD_FAILURE() << f;
  };
  // The engine but its floating-point case and body, and the entries swept
  // on their own below.
  std::vector<u32> e410 = harness::entries_in<U410>(
      {{0x410528, 0x410A9C}, {0x410C64, 0x41131C}, {0x411A34, 0x411BB8}});
  for (u32 own : {0x410D34u, 0x410788u, 0x4107A8u}) std::erase(e410, kit::entry_number<0x410000>(own));
  sweep_of(U410{}, e410);
  // The memchr return: a zero byte found one past the string's start.
  v0_value = kFmt + 1;
  s3_value = kFmt;
  sweep_of(U410{}, {0, kit::entry_number<0x410000>(0x410D34)});
  // The scan: the run starts at the format, one byte taken.
  v0_value = 1;
  sweep_of(U410{}, {0, kit::entry_number<0x410000>(0x410788), kit::entry_number<0x410000>(0x4107A8)});
  v0_value = 3;
  s3_value = 0;
  sweep_of(U40C{}, harness::entries_in<U40C>({{0x40FB30, 0x40FBC0}, {0x40FC60, 0x40FD38}}));
}

}  // namespace
