// The count-down callbacks 0x3AA410 and 0x3AA4B8, the getter 0x3AA478, the
// four yes/no queries and the reset 0x3AA5F0 of unit 0x3A8000 (with the
// harness probes). 0x3ABCD0 and 0x3AA5E8 of this unit run real; 0x3465C8,
// 0x39A140 and every other unit are recording stubs; the pool reset 0x3ABDC8
// and the track reset 0x3A87E8 run real. The kind byte table at 0x51B678 is
// game data: a fixture.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/003a8000/unit_3a8000.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x3A8000>;

// Globals are reached as signed offsets from kGp and frames are laid out around kSp. Tests that
// enter at a routine's head expect its frame below kSp, while tests that resume inside a routine
// put the already open frame at kSp and upwards.
constexpr u32 kGp = 0x5FD0F0, kSp = 0x1F0000;
// The offset is added in signed 64-bit arithmetic and then narrowed, so negative offsets work
// without unsigned mixing: gp_at(-0x74D0) gives 0x5F5C20.
constexpr u32 gp_at(i32 off) { return static_cast<u32>(static_cast<i64>(kGp) + off); }
constexpr u32 kRecord = 0x640000, kKinds = 0x51B678, kTracks = 0x8D5E20;
constexpr u32 kEndTask = 0x3465C8, kTail = 0x39A140;
constexpr u32 kKind = gp_at(-0x74D0), kPhase = gp_at(-0x74CE), kMode = gp_at(-0x63B8);

class Countdown : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    // Zeroes the 32 KiB below gp, the whole reach of negative 16-bit offsets, so no flag or mode
    // left by an earlier test can steer the next one.
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
  }
};

// ---- the callbacks
// --------------------------------------------------------------------------------

struct Callback {
  const char *what;
  u32 start;
  // The halfword the callback sets to 1 while it is still counting. Each callback has its own, and
  // the tests also check that the other one's stays untouched.
  u32 flag;
  bool ends_below_zero;  // 0x3AA4B8 ends one call later, when the count turns
                         // negative
};
// The order matters: OnlyTheSecondCallbackEndsByAJump indexes this table and expects entry 0 to
// reach its stub by a call and entry 1 by a jump.
const Callback kCallbacks[] = {{"0x3AA410", 0x3AA410, gp_at(-0x6E78), false},
                               {"0x3AA4B8", 0x3AA4B8, gp_at(-0x6E82), true}};

// The record's count and its neighbours; the other callback's flag holds a
// mark.
void record(i32 count) {
  // The fill makes the words at +0x18 and +0x20 read 0x3C3C3C3C, so a store that is misplaced or
  // wider than the count at +0x1C shows up in them.
  std::memset(ram(kRecord), 0x3C, 0x30);
  wr32(kRecord + 0x1C, static_cast<u32>(count));
}

TEST_F(Countdown, EachCallbackCountsDownAndEndsItsTaskAtItsOwnEnd) {
  // The count is lowered first and tested afterwards. From 3, 0x3AA410 ends on the third call (2,
  // 1, 0) and 0x3AA4B8 on the fourth (2, 1, 0, -1). From 0 both end at once with -1, and
  // 0x80000001 becomes 0x80000000, which is still negative, so it ends at once too.
  const struct {
    i32 count;
    u32 calls_first,
        calls_second;  // calls up to the end, for 0x3AA410 and 0x3AA4B8
  } cases[] = {{1, 1, 2}, {0, 1, 1}, {-3, 1, 1}, {3, 3, 4}, {static_cast<i32>(0x80000001u), 1, 1}};
  for (const Callback &cb : kCallbacks) {
    for (const auto &k : cases) {
      SCOPED_TRACE(testing::Message() << cb.what << " count " << k.count);
      const u32 want_calls = cb.ends_below_zero ? k.calls_second : k.calls_first;
      const u32 other_flag = cb.ends_below_zero ? gp_at(-0x6E78) : gp_at(-0x6E82);
      for (u32 i = 1; i <= want_calls; ++i) {
        SCOPED_TRACE(i);
        harness::reset_run();
        // The stub leaves a mark in the flag: what the callback stores after
        // its final call overwrites it.
        harness::script(kEndTask, {.writes = {{ram(cb.flag), {0x77, 0x77}}}});
        // The record is rebuilt for each run, so the loop works out the count that call i would
        // find: with a starting count of 3, call 2 starts from 2. The subtraction is unsigned to
        // stay defined for counts near the lowest i32.
        const i32 now = static_cast<i32>(static_cast<u32>(k.count) - (i - 1));
        const harness::Outcome o = harness::checked_run(cb.start, {.init = from_marked(kSp, kGp,
                                                                                       [&](EeContext &c) {
                                                                                         record(now);
                                                                                         wr16(cb.flag, 0x5A5A);
                                                                                         wr16(other_flag, 0x6B6B);
                                                                                         c.gpr[a0].lo = kRecord;
                                                                                       }),
                                                                   .writes = {{kRecord + 0x1C, 4}, {cb.flag, 2}}});
        // Unsigned again, so a count of 0 becomes 0xFFFFFFFF, the same word as -1, without signed
        // arithmetic.
        const u32 left = static_cast<u32>(now) - 1;
        EXPECT_EQ(rd32(kRecord + 0x1C), left);
        EXPECT_EQ(rd32(kRecord + 0x18), 0x3C3C3C3Cu);
        EXPECT_EQ(rd32(kRecord + 0x20), 0x3C3C3C3Cu);
        EXPECT_EQ(rd16(other_flag), 0x6B6Bu);
        EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
        EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
        // The callback opens a frame of 0x20 bytes with s0 at its bottom and ra at +0x10. After
        // the return that memory lies below sp but still holds what was saved, which is why it can
        // be read here.
        EXPECT_EQ(rd64(kSp - 0x20), harness::register_mark(s0)) << "s0 held in the frame";
        EXPECT_EQ(rd64(kSp - 0x10), 0x1000u) << "ra held in the frame";
        // The listed registers are the ones left out of the comparison, as v0 shows: it ends up
        // holding the new count. s0 is not listed, so it has to come back unchanged.
        EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, a0}));
        if (i < want_calls) {
          EXPECT_TRUE(o.calls.empty());
          EXPECT_EQ(rd16(cb.flag), 1u) << "busy";
          // While counting goes on, the lowered count is still in v0 as a sign-extended 64-bit
          // value, and the stub has not been reached.
          EXPECT_EQ(o.ctx.gpr[v0].lo, sx(left));
          EXPECT_EQ(o.cycles, 7u + 2u + 2u + 4u + 4u);
        } else {
          ASSERT_EQ(call_targets(o), std::vector<u32>{kEndTask});
          EXPECT_EQ(o.calls[0].a[0], kRecord);
          // 0x3AA410 clears its flag after the call, 0x3AA4B8 before its jump.
          EXPECT_EQ(rd16(cb.flag), cb.ends_below_zero ? 0x7777u : 0u);
          // The jump ending charges 20 cycles and the call ending 22, because 0x3AA410 comes back
          // from the task call, clears its flag and still has to pop its own frame. A call that
          // only counts charges 19.
          EXPECT_EQ(o.cycles, cb.ends_below_zero ? 7u + 2u + 2u + 4u + 5u : 7u + 2u + 2u + 4u + 2u + 1u + 4u);
        }
      }
    }
  }
}

// The call at the end is a JAL in 0x3AA410 and a J in 0x3AA4B8: the stub is
// reached one level deeper from the first.
TEST_F(Countdown, OnlyTheSecondCallbackEndsByAJump) {
  u32 depth[2] = {};
  for (u32 n = 0; n < 2; ++n) {
    harness::reset_run();
    const harness::Outcome o =
        harness::checked_run(kCallbacks[n].start, {.init = from_marked(kSp, kGp,
                                                                       [](EeContext &c) {
                                                                         // A count of 0 turns into -1, which satisfies both
                                                                         // end conditions, so one run of each callback
                                                                         // reaches the stub. With a count of 1 the second
                                                                         // callback would only mark itself busy.
                                                                         record(0);
                                                                         c.gpr[a0].lo = kRecord;
                                                                       }),
                                                   .writes = {{kRecord + 0x1C, 4}, {kCallbacks[n].flag, 2}}});
    // This has to be an ASSERT, since the next line indexes the first call and would read past an
    // empty list if the stub was not reached.
    ASSERT_EQ(o.calls.size(), 1u);
    depth[n] = o.calls[0].depth;
  }
  EXPECT_EQ(depth[0], depth[1] + 1);
  // The reset's end is a jump as well.
  harness::reset_run();
  // Starts inside the reset at 0x3AA62C, with the return address placed where its 0x10-byte frame
  // keeps it. The final stub must then run at the same depth as the one 0x3AA4B8 jumps to.
  const harness::Outcome o =
      harness::checked_run(0x3AA62C, {.init = from_marked(kSp, kGp, [](EeContext &) { wr64(kSp, 0x1000); }),
                                      .writes = {{kTracks, 0x80}},
                                      .frame = 0x10});
  ASSERT_EQ(call_targets(o), std::vector<u32>{kTail});
  EXPECT_EQ(o.calls[0].depth, depth[1]);
}

// Resumed after 0x3AA5E8 with a non-zero answer, neither callback counts.
TEST_F(Countdown, ANonZeroAnswerOfTheGateReturnsWithoutCounting) {
  // These are the points just behind the gate call in each callback. Entering there lets the test
  // choose the gate's answer through v0 instead of relying on what the real 0x3AA5E8 returns.
  for (const u32 at : {0x3AA42Cu, 0x3AA4D4u}) {
    SCOPED_TRACE(at);
    const harness::Outcome o = harness::checked_run(at, {.init = from_marked(kSp, kGp,
                                                                             [](EeContext &c) {
                                                                               record(1);
                                                                               // Stands in for the frame that the skipped head
                                                                               // would have built: the caller's s0 at +0 and the
                                                                               // return address at +0x10. The 0x5E5E must be back
                                                                               // in s0 at the end, which shows that the early exit
                                                                               // still restores it.
                                                                               wr64(kSp + 0x00, 0x5E5E);
                                                                               wr64(kSp + 0x10, 0x1000);
                                                                               c.gpr[s0].lo = kRecord;
                                                                               c.gpr[v0].lo = 1;
                                                                             }),
                                                         .frame = 0x20});
    EXPECT_EQ(rd32(kRecord + 0x1C), 1u);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.ctx.gpr[s0].lo, 0x5E5Eu);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp + 0x20);
    // No store at all means that the busy flag is left alone as well as the count, so a closed
    // gate leaves the callback's state exactly as it was.
    EXPECT_TRUE(o.stores.empty());
    EXPECT_EQ(o.cycles, 2u + 4u);
  }
}

// The value has its top bit set to show the sign extension: the word 0x80000001 must arrive in v0
// as 0xFFFFFFFF80000001.
TEST_F(Countdown, TheGetterReadsTheWord) {
  const harness::Outcome o = harness::checked_run(
      0x3AA478, {.init = from_marked(kSp, kGp, [](EeContext &) { wr32(gp_at(-0x63B4), 0x80000001u); })});
  EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0x80000001u));
  EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0}));
  EXPECT_EQ(o.cycles, 2u);
}

// ---- the queries
// ----------------------------------------------------------------------------------

struct Query {
  const char *what;
  u32 start;
  i32 kind;  // the kind byte it asks for; 0 for the flag gp-0x6E82
};
const Query kQueries[] = {
    {"0x3AA480", 0x3AA480, 0}, {"0x3AA510", 0x3AA510, 13}, {"0x3AA558", 0x3AA558, 9}, {"0x3AA5A0", 0x3AA5A0, 17}};

TEST_F(Countdown, TheQueriesAskTheStateQueryFirst) {
  // Only scene 8 with mode 9 or 5 opens the gate. The values 0xFF08 and 0xFF09 have matching low
  // bytes, so they fail only if the whole halfword is compared. The gate's cost differs by path
  // and is therefore kept per row.
  const struct {
    const char *what;
    u16 scene, mode;
    u64 gate_cycles;  // what 0x3ABCD0 charges on its path
  } states[] = {
      {"scene 8, mode 9", 8, 9, 11}, {"scene 8, mode 5", 8, 5, 13},  {"scene 8, mode 11", 8, 11, 12},
      {"scene 7, mode 9", 7, 9, 6},  {"scene 0xFF08", 0xFF08, 9, 6}, {"scene 8, mode 0xFF09", 8, 0xFF09, 12},
  };
  // The index is signed, so 0xFFFE addresses the byte two below the table. The byte 0x8D is 13
  // with the top bit set and must not count as 13, and the flag 0x0100 has an empty low byte but
  // still counts as set.
  const struct {
    u16 index;
    i8 byte;
    u16 flag;
  } tables[] = {{3, 13, 1}, {0xFFFE, 9, 0x8000}, {7, 17, 0}, {0, static_cast<i8>(0x8D), 0x0100}, {5, 0, 0},
                // one off each kind (the xor leaves 1): the kind test at its bound
                {9, 12, 0x8001}, {1, 8, 2}, {0xFFFF, 16, 0xFFFF}};
  for (const Query &q : kQueries) {
    for (const auto &st : states) {
      for (const auto &t : tables) {
        SCOPED_TRACE(testing::Message() << q.what << ", " << st.what << ", index " << t.index << " byte " << int{t.byte}
                                        << " flag " << t.flag);
        const u32 at = kKinds + static_cast<u32>(static_cast<i32>(static_cast<i16>(t.index)));
        const harness::Outcome o = harness::checked_run(q.start, {.init = from_marked(kSp, kGp, [&](EeContext &) {
                                                                    // Fills indexes -8 to 15, which holds every index
                                                                    // used in the rows, with 0x55, a value none of the
                                                                    // queries asks for. Only the one byte written next
                                                                    // can therefore produce a match.
                                                                    std::memset(ram(kKinds - 8), 0x55, 24);
                                                                    ram(at)[0] = static_cast<u8>(t.byte);
                                                                    wr16(kKind, st.scene);
                                                                    wr16(kPhase, 8);
                                                                    wr16(kMode, st.mode);
                                                                    // The halfwords on both sides of the mode hold 9 and
                                                                    // 5, the two modes that open the gate, so a load
                                                                    // that is off by one halfword gives a wrong yes in
                                                                    // the rows that expect no.
                                                                    wr16(kMode - 2, 9);
                                                                    wr16(kMode + 2, 5);
                                                                    wr16(gp_at(-0x6E82), t.flag);
                                                                    wr16(gp_at(-0x6E88), t.index);
                                                                  })});
        const bool gate = st.scene == 8 && (st.mode == 9 || st.mode == 5);
        const bool test = q.kind == 0 ? t.flag != 0 : t.byte == q.kind;
        EXPECT_EQ(o.ctx.gpr[v0].lo, gate && test ? 1u : 0u);
        EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
        EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
        EXPECT_TRUE(o.calls.empty());
        EXPECT_TRUE(o.stores.size() == 2u) << "only the frame";
        const u64 own = q.kind == 0 ? (gate ? 9u : 7u) : (gate ? 13u : 7u);
        // The total is the head, the gate's own path and the rest of the query. For 0x3AA510 in
        // scene 8 with mode 5 that is 5 + 13 + 13 = 31, whether or not the kind matches.
        EXPECT_EQ(o.cycles, 5u + st.gate_cycles + own);
        if (q.kind != 0) {
          if (gate) {
            EXPECT_EQ(o.ctx.gpr[v1].lo, at) << "the kind byte's address";
          } else {
            EXPECT_NE(o.ctx.gpr[v1].lo, at) << "the kind byte is not addressed";
          }
        }
      }
    }
  }
}

// Resumed after 0x3ABCD0: its answer is tested as a whole register, and a
// 0 leaves the kind byte unread.
TEST_F(Countdown, TheQueriesGoOnFromTheStateQuerysReturn) {
  const struct {
    u32 at;
    i32 kind;
  } points[] = {{0x3AA494, 0}, {0x3AA524, 13}, {0x3AA56C, 9}, {0x3AA5B4, 17}};
  for (const auto &p : points) {
    // The last value is zero in its low word and set only above it, so a test of the low 32 bits
    // would wrongly take it for a no.
    for (const u64 answer : {u64{0}, u64{1}, u64{0x100000000ull}}) {
      SCOPED_TRACE(testing::Message() << std::hex << p.at << " answer " << answer);
      const harness::Outcome o = harness::checked_run(p.at, {.init = from_marked(kSp, kGp,
                                                                                 [&](EeContext &c) {
                                                                                   wr64(kSp + 0x00, 0x5E5E);
                                                                                   wr64(kSp + 0x10, 0x1000);
                                                                                   // The flag and the kind byte at index 2 are both set
                                                                                   // up to say yes, which leaves the gate's answer as
                                                                                   // the only thing that can change the result.
                                                                                   wr16(gp_at(-0x6E82), 0x0100);
                                                                                   wr16(gp_at(-0x6E88), 2);
                                                                                   std::memset(ram(kKinds), 0x55, 4);
                                                                                   ram(kKinds + 2)[0] =
                                                                                       static_cast<u8>(p.kind);
                                                                                   c.gpr[s0].lo = 0;
                                                                                   c.gpr[v0].lo = answer;
                                                                                 }),
                                                             .frame = 0x20});
      EXPECT_EQ(o.ctx.gpr[v0].lo, answer != 0 ? 1u : 0u);
      EXPECT_EQ(o.ctx.gpr[s0].lo, 0x5E5Eu);
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp + 0x20);
      EXPECT_TRUE(o.stores.empty());
      if (p.kind != 0) {
        // v1 keeps its starting mark when the answer is 0, which shows that the address of the
        // kind byte was never formed on that path.
        EXPECT_EQ(o.ctx.gpr[v1].lo, answer != 0 ? u64{kKinds + 2} : harness::register_mark(v1));
      }
      EXPECT_EQ(o.cycles, answer == 0 ? 7u : (p.kind == 0 ? 9u : 13u));
    }
  }
}

// ---- the reset
// ------------------------------------------------------------------------------------

// The globals the reset writes, with what it leaves there.
const struct {
  i32 off;
  u32 bytes;
  u32 value;
} kResetGlobals[] = {{-0x7210, 4, 0}, {-0x720C, 4, 0}, {-0x7434, 2, 1}, {-0x63B8, 2, 0},
                     {-0x63B6, 2, 0}, {-0x639A, 2, 0}, {-0x63A8, 2, 0}, {-0x6E84, 2, 0},
                     {-0x6E82, 2, 0}, {-0x6E78, 2, 0}, {-0x63B4, 4, 0}};

// Built from the same table that expect_reset_globals() checks, so a global added there is both
// permitted as a store and compared afterwards.
Spans reset_writes() {
  Spans w;
  for (const auto &g : kResetGlobals) w.push_back({gp_at(g.off), g.bytes});
  return w;
}

// Every other byte below gp keeps the fill.
void expect_reset_globals() {
  std::vector<u8> want(0x8000, 0xA5);
  for (const auto &g : kResetGlobals) {
    // Turns the address into an index of the 32 KiB image: offset -0x7434 lands at 0x8000 - 0x7434
    // = 0xBCC. The loop below then lays the value down with its low byte first, so the 1 there
    // becomes the bytes 01 00.
    const u32 i = gp_at(g.off) - (kGp - 0x8000);
    for (u32 b = 0; b < g.bytes; ++b) want[i + b] = static_cast<u8>(g.value >> (8 * b));
  }
  EXPECT_EQ(std::memcmp(ram(kGp - 0x8000), want.data(), want.size()), 0);
  // The image comparison above only says that something differs. This second pass names the global
  // concerned through its offset.
  for (const auto &g : kResetGlobals) {
    SCOPED_TRACE(g.off);
    EXPECT_EQ(g.bytes == 4 ? rd32(gp_at(g.off)) : rd16(gp_at(g.off)), g.value);
  }
}

// The pool's words the reset of 0x3ABDC8 clears on the way.
constexpr u32 kPool = 0x8D78E0, kControl = 0x8D7DE0, kPoolFlag = gp_at(-0x6E56);

// The pool is 64 entries of 20 bytes, 0x500 in all, so it ends exactly where the control block at
// 0x8D7DE0 begins. The track area is 8 entries of 0x10 bytes.
Spans pool_writes() { return {{kPool, 64 * 20}, {kControl, 0x14}, {kPoolFlag, 2}, {kTracks, 0x80}}; }

// The whole reset: its globals, the pool reset, the track reset, and the
// jump to 0x39A140 that returns straight to the caller.
TEST_F(Countdown, TheResetStoresItsGlobalsAndRunsThePoolAndTrackResets) {
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [](EeContext &) {
                                               std::memset(ram(kGp - 0x8000), 0xA5, 0x8000);
                                               // The fill runs through the pool, the 0x14 bytes of
                                               // the control block and one word more. That last
                                               // word, at kControl + 0x14, is checked later to show
                                               // that the reset stops at the block's end.
                                               std::memset(ram(kPool), 0xC3, 64 * 20 + 0x18);
                                               std::memset(ram(kTracks), 0xE7, 0x80);
                                             }),
                         .memory = {{ram(kGp - 0x8000), 0x8000}},
                         .writes = reset_writes() + pool_writes()};
  const harness::Outcome o = harness::checked_run(0x3AA5F0, s);
  // The pool reset stores to this halfword, which lies in the compared area but is not in
  // kResetGlobals. It is put back to the fill so that the image comparison covers the reset's own
  // globals only.
  wr16(kPoolFlag,
       0xA5A5);  // the pool's flag, checked below; the rest keeps the fill
  expect_reset_globals();
  ASSERT_EQ(call_targets(o), std::vector<u32>{kTail});
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
  for (u32 i = 0; i < 64; ++i) {
    EXPECT_EQ(rd32(kPool + 20 * i), 0u) << i;
    // Only the first word of each 20-byte pool entry is cleared. The rest keeps old contents, so
    // code that reuses an entry cannot count on finding zeroes there.
    EXPECT_EQ(rd32(kPool + 20 * i + 4), 0xC3C3C3C3u) << i;
  }
  EXPECT_EQ(rd32(kControl + 0x10), 0x51B880u);
  EXPECT_EQ(rd32(kControl + 0x14), 0xC3C3C3C3u);
  for (u32 t = 0; t < 8; ++t) EXPECT_EQ(rd32(kTracks + 0x10 * t + 8), 0x100u) << t;
}

// From the pool reset's return: the tracks of 0x3A87E8, then the frame is
// popped and the jump to 0x39A140 returns straight to the caller.
TEST_F(Countdown, TheResetEndsByTheTrackResetAndAJumpTo0x39A140) {
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [](EeContext &) {
                                               std::memset(ram(kTracks), 0xE7, 0x80);
                                               // The frame is only 0x10 bytes and holds the return
                                               // address at its bottom, unlike the 0x20-byte frames
                                               // of the callbacks, which keep it at +0x10.
                                               wr64(kSp, 0x1000);
                                             }),
                         .writes = {{kTracks, 0x80}},
                         .frame = 0x10};
  const harness::Outcome o = harness::checked_run(0x3AA62C, s);
  ASSERT_EQ(call_targets(o), std::vector<u32>{kTail});
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp + 0x10);
  EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
  for (u32 t = 0; t < 8; ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(rd16(kTracks + 0x10 * t), 0u);
    EXPECT_EQ(rd32(kTracks + 0x10 * t + 4), 0u);
    EXPECT_EQ(rd32(kTracks + 0x10 * t + 8), 0x100u);
  }
  EXPECT_EQ(harness::own_cycles(0x3AA62C, 0x3AA5F0, 0x3AA640, s).own, 2u + 3u);
}

// ---- entries
// ----------------------------------------------------------------------------------------

std::vector<u32> mine() {
  // The ranges leave out 0x3AA460 to 0x3AA478 and the gate at 0x3AA5E8, which the tests above use
  // without treating them as their own entries.
  return harness::entries_in<L>({{0x3AA410, 0x3AA460}, {0x3AA478, 0x3AA5E8}, {0x3AA5F0, 0x3AA640}});
}

TEST_F(Countdown, TheEntriesAreTheStatedOnes) {
  const std::vector<u32> e = mine();
  std::vector<u32> addrs;
  // Starts at 1 because the first element of the list is not one of the addresses compared here.
  // The same holds for the index checks, where e[1] is the first real entry.
  for (size_t i = 1; i < e.size(); ++i) addrs.push_back(L::addr[e[i]]);
  EXPECT_EQ(addrs,
            (std::vector<u32>{0x3AA410, 0x3AA42C, 0x3AA44C, 0x3AA478, 0x3AA480, 0x3AA494, 0x3AA4B8, 0x3AA4D4, 0x3AA510,
                              0x3AA524, 0x3AA558, 0x3AA56C, 0x3AA5A0, 0x3AA5B4, 0x3AA5F0, 0x3AA62C, 0x3AA634}));
  EXPECT_EQ(e[1], 232u);
  EXPECT_EQ(e.back(), 250u);
}

TEST_F(Countdown, TheEntrySweepEndsFromEveryEntry) {
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext &c) {
                                         // One setup has to serve heads and resume points alike. A
                                         // head takes the record from a0, a resume point from s0,
                                         // and the return address is placed at +0 and +0x10 to
                                         // suit both frame sizes.
                                         record(2);
                                         wr64(kSp + 0x00, 0x1000);
                                         wr64(kSp + 0x10, 0x1000);
                                         c.gpr[a0].lo = kRecord;
                                         c.gpr[s0].lo = kRecord;
                                       }),
                   .writes = reset_writes() + pool_writes() + Spans{{kRecord + 0x1C, 4}},
                   .frame = 0x20};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine(), s)));
}

}  // namespace
