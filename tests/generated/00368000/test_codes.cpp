// Code remapping and state tests of units 0x368000 and 0x36C000 (both with
// the harness probes): 0x36BE08 with its window test 0x36BEC0, 0x36BF00,
// 0x36BF58, the state classification 0x36BFA0, which runs on into unit
// 0x36C000, and the repeat counter 0x36C128. The jump tables at 0x4FFB40 and
// 0x4FFBA0 and the descriptors are game data: the tests write them as fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "generated/units/common/object_records.h"
#include "tests/generated/common/object_unit_checks.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x368000>;
using M = kit::UnitInfo<0x36C000>;

// Each routine is run on fixtures written into emulated memory, and its result, cycle count and
// surviving registers are compared with a model written in plain C++. The place functions write
// the fixtures, Codes::run starts the routine with two records in a0 and a1, and window,
// record_test, remapped and state work out the expected answers from the same inputs. The remap
// model calls the window model, so a change to the window rule shows in both sets of tests.
// Fixtures stay in memory between runs, so each case has to place its own before the routine
// starts.
constexpr u32 kRemap = 0x36BE08, kWindow = 0x36BEC0, kRecordTest = 0x36BF00, kCodeValue = 0x36BF58,
              kState = 0x36BFA0, kRepeat = 0x36C128;
// The tests fill 24 words of the first table, indexed by request minus 2, and 47 of the second,
// indexed directly by codes 0 to 0x2E.
constexpr u32 kRemapTable = 0x4FFB40, kValueTable = 0x4FFBA0;
constexpr u32 kA = object_records::object::kSlot0, kB = object_records::object::kSlot1;
constexpr u32 kD = 0x600000;  // the descriptor R+0x188 names
constexpr u32 kSp = 0x1F0000;

// The descriptor's bytes and the record fields the tests read.
struct Record {
  // The digits in each name are the hex offset that place writes it to: d fields are descriptor
  // bytes, r fields belong to the record.
  u8 d18 = 0, d2c = 0, d2d = 0;
  i16 r178 = 0, rc4 = 0;
  u8 rf8 = 0;
};
// Both areas are cleared first so that nothing from an earlier case survives. The clearing has to
// precede the pointer store, because +0x188 lies inside the 0x190 bytes being zeroed.
void place(u32 r, const Record& k) {
  std::memset(ram(r), 0, 0x190);
  std::memset(ram(kD), 0, 0x30);
  wr32(r + 0x188, kD);
  ram(kD)[0x18] = k.d18, ram(kD)[0x2C] = k.d2c, ram(kD)[0x2D] = k.d2d;
  wr16(r + 0x178, static_cast<u16>(k.r178));
  wr16(r + 0xC4, static_cast<u16>(k.rc4));
  ram(r)[0xF8] = k.rf8;
}

// 0x36BEC0 and 0x36BF00 as the description states them.
u64 window(const Record& k) {
  // A zero byte at +0x2C closes the window whatever the other fields hold; record_test gives the
  // opposite answer, 1, for the same byte.
  if (k.d2c == 0) return 0;
  // The sum is taken in int, so it cannot wrap at 16 bits. With d2d = 5, r178 = 3 gives 4 and
  // passes, while r178 = 4 gives 5 and closes the window.
  if (k.r178 + 1 >= i32{k.d2d}) return 0;
  return k.d2d <= k.d18 ? 1 : 0;
}
u64 record_test(const Record& k) {
  // This test comes first: with rf8 = 3 the answer is 0 even when d2c is zero, which would
  // otherwise give 1.
  if (k.rf8 == 3) return 0;
  if (k.d2c == 0) return 1;
  if (k.d2c > k.d18) return 0;
  // The byte is widened without sign and the halfword is signed, so any negative rc4 passes. For
  // d2d = 7, rc4 = 7 passes and 8 fails.
  return i32{k.d2d} >= k.rc4 ? 1 : 0;
}

class Codes : public UnitTest<0x368000, 0x36C000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
  // The caller's init runs last, after the default registers are set, so it can replace a0 or a1
  // as the remap test does with its request. The writes argument lists the memory the routine may
  // store to; by default there is none.
  static harness::Outcome run(u32 start, std::function<void(EeContext&)> init, Spans writes = {}) {
    harness::Setup s{.init = from_marked(kSp,
                                         [init](EeContext& c) {
                                           // A marker in the upper half of the 128-bit s0, which
                                           // the remap test expects to find intact after the
                                           // routine has used its frame.
                                           c.gpr[s0].hi = 0x5050505050505050ull;
                                           c.gpr[a0].lo = kA;
                                           c.gpr[a1].lo = kB;
                                           init(c);
                                         }),
                     .writes = std::move(writes)};
    return harness::checked_run(start, s);
  }
};

// ---- 0x36BEC0 and 0x36BF00 ------------------------------------------------------------------

TEST_F(Codes, WindowTestComparesTheNextCountWithTheDescriptor) {
  // The cases sit on both sides of each comparison. With d2d = 0, r178 = -1 gives 0 >= 0 and
  // closes the window, while -2 gives -1 and leaves it open; d18 = 5 against d2d = 5 passes and 4
  // fails.
  const Record cases[] = {
      {.d18 = 9, .d2c = 0, .d2d = 5, .r178 = 0},    {.d18 = 9, .d2c = 1, .d2d = 0, .r178 = -1},
      {.d18 = 9, .d2c = 1, .d2d = 0, .r178 = 5},    {.d18 = 9, .d2c = 1, .d2d = 0, .r178 = -2},
      {.d18 = 9, .d2c = 1, .d2d = 5, .r178 = 3},    {.d18 = 9, .d2c = 1, .d2d = 5, .r178 = 4},
      {.d18 = 5, .d2c = 1, .d2d = 5, .r178 = 3},    {.d18 = 4, .d2c = 1, .d2d = 5, .r178 = 3},
      {.d18 = 0xFF, .d2c = 0xFF, .d2d = 0xFF, .r178 = -32768}};
  for (const Record& k : cases) {
    SCOPED_TRACE(testing::Message() << int{k.d2c} << " " << int{k.d2d} << " " << int{k.d18} << " " << k.r178);
    const harness::Outcome o = run(kWindow, [&k](EeContext&) { place(kA, k); });
    EXPECT_EQ(o.ctx.gpr[v0].lo, window(k));
    EXPECT_EQ(o.ctx.gpr[v1].lo, kD);
    if (k.d2c != 0) {
      // a0 receives the +0x2D byte only once the +0x2C test has been passed, so the early exit is
      // left out of this check.
      EXPECT_EQ(o.ctx.gpr[a0].lo, k.d2d);
    }
    // One count per exit: 6 for a zero d2c, 11 when the next count reaches d2d, and 13 for the
    // last comparison whichever way it goes.
    const u64 cycles = k.d2c == 0 ? 6 : k.r178 + 1 >= i32{k.d2d} ? 11 : 13;
    EXPECT_EQ(o.cycles, cycles);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, sp, ra}));
  }
}

TEST_F(Codes, RecordTestAnswersThroughItsZeroExit) {
  const Record cases[] = {
      {.d2c = 0, .rf8 = 3},
      {.d2c = 0, .rf8 = 2},
      {.d18 = 4, .d2c = 5},
      {.d18 = 5, .d2c = 5, .d2d = 7, .rc4 = 7},
      {.d18 = 5, .d2c = 5, .d2d = 7, .rc4 = 8},
      {.d18 = 5, .d2c = 5, .d2d = 0xFF, .rc4 = -1},
      {.d18 = 0xFF, .d2c = 0x80, .d2d = 0, .rc4 = -32768},
  };
  for (const Record& k : cases) {
    SCOPED_TRACE(testing::Message() << int{k.rf8} << " " << int{k.d2c} << " " << int{k.d18} << " " << int{k.d2d}
                                    << " " << k.rc4);
    const harness::Outcome o = run(kRecordTest, [&k](EeContext&) { place(kA, k); });
    EXPECT_EQ(o.ctx.gpr[v0].lo, record_test(k));
    // The order of these conditions must follow record_test, since a case with rf8 = 3 and d2c = 0
    // leaves by the first exit at 6 cycles, not 9.
    const u64 cycles = k.rf8 == 3 ? 6 : k.d2c == 0 ? 9 : k.d2c > k.d18 ? 12 : 17;
    EXPECT_EQ(o.cycles, cycles);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, sp, ra}));
  }
}

// ---- 0x36BE08 ------------------------------------------------------------------------------

// The remap table as the tests place it: t = c - 2 names a case body.
constexpr u32 kMiss = 0x36BE60;  // an address with no entry
u32 remap_case(u32 t) {
  switch (t) {
    case 0: return 0x36BE54;
    case 1: return 0x36BE68;
    case 2: return 0x36BE7C;
    case 3: return 0x36BE90;
    case 4:
    // Requests 6 and 25 share one body, which answers 0x10 without looking at the record.
    case 23: return 0x36BEA4;
    // Request 8 is kept for the miss test; the ordinary remap test leaves it out of its list.
    case 6: return kMiss;
    default: return 0x36BEA8;
  }
}
void place_remap_table() {
  for (u32 t = 0; t < 24; ++t) wr32(kRemapTable + 4 * t, remap_case(t));
}

// What the case bodies leave, as the description lists them.
i64 remapped(i32 request, const Record& k) {
  const i32 c = static_cast<i16>(request);
  // The difference is cut to 16 bits, sign-extended and then compared as unsigned, so one bound
  // rejects both ends. Request 1 gives 0xFFFF, then 0xFFFFFFFF, and is returned unchanged; 25
  // gives 23 and uses the table; 26 gives 24 and does not.
  const u32 t = static_cast<u16>(c - 2);
  if (static_cast<u32>(static_cast<i16>(t)) >= 24) return c;
  switch (remap_case(t)) {
    case 0x36BE54: return window(k) ? 0x14 : c;
    // Request 3 depends on the +0x2C byte alone, while requests 2, 4 and 5 need the full window
    // test.
    case 0x36BE68: return k.d2c ? c : 0xB;
    case 0x36BE7C: return window(k) ? c : 0xB;
    case 0x36BE90: return window(k) ? 0x16 : c;
    case 0x36BEA4: return 0x10;
    default: return c;
  }
}
u64 remap_cycles(i32 request, const Record& k) {
  const i32 c = static_cast<i16>(request);
  const u32 t = static_cast<u16>(c - 2);
  if (static_cast<u32>(static_cast<i16>(t)) >= 24) return 16;
  // The bodies that use the window test pay 28 cycles plus that test's own 6, 11 or 13, the same
  // figures as in its direct test. The open record here costs 41 and the shut one 34.
  const u64 windowed = 28 + (k.d2c == 0 ? 6 : k.r178 + 1 >= i32{k.d2d} ? 11 : 13);
  switch (remap_case(t)) {
    case 0x36BE68: return 28;
    case 0x36BEA4: return 24;
    case 0x36BEA8: return 23;
    default: return windowed;
  }
}

TEST_F(Codes, RemapGoesThroughTheTableForRequestsTwoToTwentyFive) {
  const Record open{.d18 = 9, .d2c = 1, .d2d = 5, .r178 = 0}, shut{.d18 = 9, .d2c = 0, .d2d = 5};
  // 0x10002 and 0x10003 must act as 2 and 3, because only the low 16 bits count; the negative and
  // extreme values must come back sign-extended and unchanged.
  const i64 requests[] = {1, 2, 3, 4, 5, 6, 7, 25, 26, -3, 0x10002, 0x10003, -0x7FFF, 0x7FFF};
  for (const Record& k : {open, shut}) {
    for (const i64 request : requests) {
      SCOPED_TRACE(testing::Message() << "request " << request << (k.d2c ? " open" : " shut"));
      const harness::Outcome o = run(kRemap, [&k, request](EeContext& c) {
        place(kA, k);
        place_remap_table();
        c.gpr[a1].lo = static_cast<u64>(request);
      });
      EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), remapped(static_cast<i32>(request), k));
      EXPECT_EQ(o.cycles, remap_cycles(static_cast<i32>(request), k));
      EXPECT_TRUE(o.calls.empty());
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      EXPECT_EQ(o.ctx.gpr[s0].hi, 0x5050505050505050ull);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, sp, ra}));
    }
  }
}

// A table word that names no entry of the unit leaves through the dispatcher.
TEST_F(Codes, ARemapTableWordWithoutAnEntryIsAMiss) {
  place(kA, Record{});
  place_remap_table();
  harness::Setup s{.init = [](EeContext& c) {
    c.gpr[sp].lo = kSp;
    c.gpr[a0].lo = kA;
    c.gpr[a1].lo = 8;  // t = 6
  }};
  EXPECT_TRUE(u14_checks::halts_missing(kRemap, s, 0x36BE60));
}

// ---- 0x36BF58 --------------------------------------------------------------------------------

TEST_F(Codes, CodeValueByTheStoredCode) {
  // The table: 0 names the first zero case, 1 and 0x2E the value, 2 the second zero case.
  const struct {
    u16 code;
    // A zero target marks a code beyond the table, for which no word is written and the short
    // 6-cycle exit is expected.
    u32 target;
    u64 v0;
    u64 cycles;
  } cases[] = {{0, 0x36BF84, 0, 12},       {1, 0x36BF8C, sx(0xFFFF8123u), 12}, {2, 0x36BF94, 0, 12},
               {0x2E, 0x36BF8C, sx(0xFFFF8123u), 12}, {0x2F, 0, 0, 6},    {0xFFFF, 0, 0, 6}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.code);
    const harness::Outcome o = run(kCodeValue, [&k](EeContext&) {
      place(kA, Record{.r178 = static_cast<i16>(0x8123)});
      // Every word first names the zero case, then the one under test is replaced, so reading a
      // wrong index for code 1 or 0x2E would give 0 instead of the sign-extended 0x8123.
      for (u32 i = 0; i < 47; ++i) wr32(kValueTable + 4 * i, 0x36BF84);
      if (k.target) wr32(kValueTable + 4 * k.code, k.target);
      // This is the word just past the table. It names an address without an entry, so a bound
      // that let 0x2F through would not pass as an ordinary zero answer.
      wr32(kValueTable + 4 * 0x2F, kMiss);  // read by nothing
      wr16(kA + 0x17A, k.code);
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, sp, ra}));
  }
}

// ---- 0x36BFA0 --------------------------------------------------------------------------------

// The state number as the description decides it.
i32 state(u8 a132, u8 b135, u8 b139, i16 v, i16 h, u32 w) {
  if (a132 == 0 || b135 != 0 || b139 != 0) return -1;
  // The four h values map to consecutive states, but 1 and 2 are crossed: h = 1 adds 2 and h = 2
  // adds 1. Any other h gives no state.
  auto from = [h](i32 base) {
    switch (h) {
      case 0: return base;
      case 1: return base + 2;
      case 2: return base + 1;
      case 3: return base + 3;
      default: return -1;
    }
  };
  // v is signed, so negative values fall in this lowest band too.
  if (v < 0x2AAA) {
    // Bit 0x80 decides first, and when it is set bits 0x40 and 0x20 are not looked at. Without it,
    // 0x40 wins over 0x20.
    if (!(w & 0x80)) {
      if (w & 0x40) return from(2);
      if (w & 0x20) return from(6);
      return -1;
    }
    // For example, w = 0x280 with h = 1 takes base 0xE and gives state 0x10.
    return from((w & 0x200) ? 0xE : 0xA);
  }
  // From 0x2AAA to 0x5555 no state exists, whatever h and w hold.
  if (v < 0x5556) return -1;
  if (!(w & 2)) return -1;
  return h == 0 ? 0x12 : h == 2 ? 0x13 : -1;
}

void place_pair(u8 a132, u8 b135, u8 b139, i16 v, i16 h, u32 w) {
  std::memset(ram(kA + 0x130), 0, 0x50);
  std::memset(ram(kB + 0x130), 0, 0x50);
  ram(kA)[0x132] = a132, ram(kB)[0x135] = b135, ram(kB)[0x139] = b139;
  wr16(kA + 0x40, static_cast<u16>(v));
  wr16(kB + 0x42, static_cast<u16>(h));
  wr32(kB + 0xCC, w);
  // The result field starts with a value that no case expects, so a routine that failed to store
  // would be noticed, even where -1 is the answer.
  wr16(kA + 0x172, 0x5A5A);
}

TEST_F(Codes, StateNumberOverEveryBranch) {
  const i16 vs[] = {0, 0x2AA9, 0x2AAA, 0x5555, 0x5556, 0x7FFF, -1, -32768};
  const i16 hs[] = {-1, 0, 1, 2, 3, 4};
  const u32 bits[] = {0x2, 0x20, 0x40, 0x80, 0x200};
  std::vector<bool> seen(0x14);
  for (const i16 v : vs) {
    for (const i16 h : hs) {
      for (u32 m = 0; m < 32; ++m) {
        // The five tested bits all lie in the low half, so this pattern in the upper half varies
        // with m without changing the expected state.
        u32 w = 0xFFFF0000u & (m * 0x01230000u);  // bits the routine ignores
        for (u32 b = 0; b < 5; ++b)
          if (m & (1u << b)) w |= bits[b];
        SCOPED_TRACE(testing::Message() << "v " << v << " h " << h << " w 0x" << std::hex << w);
        const harness::Outcome o =
            run(kState, [v, h, w](EeContext&) { place_pair(1, 0, 0, v, h, w); }, {{kA + 0x172, 2}});
        const i32 want = state(1, 0, 0, v, h, w);
        ASSERT_EQ(rd16(kA + 0x172), static_cast<u16>(want));
        // The lowest base is 2, so states 0 and 1 cannot arise; -1 is stored as 0xFFFF.
        ASSERT_NE(want, 0);
        ASSERT_NE(want, 1);
        if (want >= 0) seen[want] = true;
        ASSERT_TRUE(o.calls.empty());
        ASSERT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, sp, ra}));
      }
    }
  }
  // Every state from 2 to 0x13 is reached.
  for (u32 s = 2; s < 0x14; ++s) EXPECT_TRUE(seen[s]) << s;
}

TEST_F(Codes, StateNumberFlagsAndItsChargedPaths) {
  const struct {
    const char* what;
    u8 a132, b135, b139;
    i16 v, h;
    u32 w;
    i32 state;
    u64 cycles;
  } cases[] = {
      {"A+0x132 zero", 0, 0, 0, 0, 0, 0x40, -1, 6},
      {"B+0x135 set", 1, 1, 0, 0, 0, 0x40, -1, 8},
      {"B+0x139 set", 1, 0, 0xFF, 0, 0, 0x40, -1, 10},
      {"state 2 at the edge of v", 1, 0, 0, 0x2AA9, 0, 0x40, 2, 22},
      {"no state 2 at 0x2AAA", 1, 0, 0, 0x2AAA, 0, 0x40, -1, 17},
      {"0x12 from v 0x5556", 1, 0, 0, 0x5556, 0, 0x2, 0x12, 22},
      {"0x10: base 0xE, h = 1", 1, 0, 0, 0, 1, 0x280, 0x10, 29},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o =
        run(kState, [&k](EeContext&) { place_pair(k.a132, k.b135, k.b139, k.v, k.h, k.w); }, {{kA + 0x172, 2}});
    EXPECT_EQ(rd16(kA + 0x172), static_cast<u16>(k.state));
    // The expected states are written by hand, so this line also checks the model that the
    // exhaustive test relies on.
    EXPECT_EQ(k.state, state(k.a132, k.b135, k.b139, k.v, k.h, k.w));
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// The tail is reached by jumps at the routine's own depth, never by calls.
TEST_F(Codes, StateNumberRunsIntoTheNextUnitAtTheSameDepth) {
  place_pair(1, 0, 0, 0, 1, 0x280);
  harness::Setup s{.init = [](EeContext& c) {
    c.gpr[sp].lo = kSp;
    c.gpr[a0].lo = kA;
    c.gpr[a1].lo = kB;
  }, .writes = {{kA + 0x172, 2}}};
  // The name must be qualified, since a plain run here would find the fixture's own member with
  // different parameters.
  const harness::Outcome o = harness::run(kState, harness::Mode::plain, s);
  const auto& p = harness::probes();
  EXPECT_TRUE(o.finished);
  for (const u32 at : {0x36C000u, 0x36C004u, 0x36C11Cu}) EXPECT_NE(std::find(p.begin(), p.end(), at), p.end()) << at;
  EXPECT_EQ(rd16(kA + 0x172), 0x10u);
}

// ---- 0x36C128 --------------------------------------------------------------------------------

TEST_F(Codes, RepeatCounterOfThreeCodes) {
  const struct {
    const char* what;
    // The three halfwords are placed at +0x17A, +0x16E and +0x16C. With the window at 0 the
    // counter restarts at 0; with it open, the code equal to the last one adds 1, wrapping 0xFFFF
    // to 0, and a different one leaves the counter alone.
    u16 code, window, counter;
    i16 last;
    u16 counter_after;
    // False for codes outside the counted ones. 0x2B stores nothing even though it repeats the
    // last code.
    bool changes;
    u64 cycles;
  } cases[] = {
      {"another code", 0x28, 5, 7, 0x28, 7, false, 9},
      {"0x2B", 0x2B, 5, 7, 0x2B, 7, false, 9},
      {"0x29, window closed", 0x29, 0, 7, 0x29, 0, true, 16},
      {"0x2D, window closed", 0x2D, 0, 7, 0x2D, 0, true, 18},
      {"0x2A again in the window", 0x2A, 3, 7, 0x2A, 8, true, 20},
      {"0x2D again in the window", 0x2D, 3, 0xFFFF, 0x2D, 0, true, 22},
      {"0x29 new in the window", 0x29, 3, 7, 0x2A, 7, true, 18},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run(
        kRepeat,
        [&k](EeContext&) {
          place(kA, Record{.d18 = 0xF8});
          wr16(kA + 0x17A, k.code);
          wr16(kA + 0x16E, k.window);
          wr16(kA + 0x16C, k.counter);
          wr16(kA + 0x174, static_cast<u16>(k.last));
        },
        {{kA + 0x16C, 4}, {kA + 0x174, 2}});
    EXPECT_EQ(rd16(kA + 0x16C), k.counter_after);
    EXPECT_EQ(rd16(kA + 0x174), k.changes ? k.code : static_cast<u16>(k.last));
    // The reloaded window, 0x102, is 10 more than the 0xF8 placed at descriptor byte 0x18, and is
    // too large for a byte, so the whole halfword matters.
    EXPECT_EQ(rd16(kA + 0x16E), k.changes ? 0x102u : k.window);
    EXPECT_EQ(o.cycles, k.cycles);
    if (!k.changes) {
      EXPECT_TRUE(o.stores.empty());
    }
  }
}

// ---- the entry sweeps ------------------------------------------------------------------------

TEST_F(Codes, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  // One setup serves the entries of both units, so it has to satisfy each routine at once: tables,
  // record, flags and a frame. The permitted 0x10 bytes from +0x16C take in the counter, the
  // window, the state number and the last code.
  harness::Setup s{.init =
                       [](EeContext& c) {
                         place(kA, Record{.d18 = 9, .d2c = 1, .d2d = 5});
                         place_remap_table();
                         // Every code leads to the case that returns the stored value, so no table
                         // word leaves the unit, whichever index a resumed entry uses.
                         for (u32 i = 0; i < 47; ++i) wr32(kValueTable + 4 * i, 0x36BF8C);
                         ram(kA)[0x132] = 1;
                         wr64(kSp + 0x10, 0x1000);  // the remap's frame for a resumed return
                         c.gpr[sp].lo = kSp;
                         c.gpr[a0].lo = kA;
                         c.gpr[a1].lo = kB;
                       },
                   .max_dispatches = 100,
                   .writes = {{kA + 0x16C, 0x10}},
                   .frame = 0x20};
  const std::vector<u32> here = harness::entries_in<L>({{kRemap, 0x36C000}});
  // The list holds one element more than the number of entries being counted, hence the
  // subtraction.
  EXPECT_EQ(here.size() - 1, 18u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(here, s)));
  const std::vector<u32> there = harness::entries_in<M>({{0x36C000, 0x36C1A0}});
  EXPECT_EQ(there.size() - 1, 8u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<M>(there, s)));
}

}  // namespace
