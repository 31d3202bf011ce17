// The history's byte field +0x32, the live pair list, the parity test and
// the setters of unit 0x364000 (with the harness probes), on fixture state
// and entries, with wrap_120 real and the callees of other units recording
// stubs; charges from the placed layouts.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "tests/generated/00364000/history.h"

namespace {

using namespace unit_test;
using namespace u13_history;
using L = kit::UnitInfo<0x364000>;
namespace sr = slot_record;

constexpr u32 kByte32 = 0x365AC0, kAppend = 0x365BB0, kAdvance = 0x365C30, kDispatch = 0x365C80, kEven = 0x365D00,
              kClearPhase = 0x366090, kRecordMode = 0x366098, kEndMode = 0x3660A8;
// Both lie in unit 0x374000, whose routines are recording stubs here. In the dispatch cases mode 6
// reaches kStart, while modes 1 and 3 reach kShow.
constexpr u32 kStart = 0x374E00, kShow = 0x374D90;
constexpr u32 kSp = u13_tables::kSp;
// The current index is odd on purpose of the halving: 15 >> 1 picks entry 7, so a routine that
// indexed with 15 or with the base 100 would miss the planted byte.
constexpr i32 kPageNo = 6, kCurrent = 15, kBaseNo = 100;

// The real wrap_120 runs inside the measured routines, so its cost is part of their totals. The
// argument is the sum before wrapping: -1 costs 13 cycles, 120 costs 11.
u32 cycles_of_wrap(i32 x) { return x < 0 ? 13 : 11; }

class Pairs : public u13_tables::Fixture<0x364000, 0x374000> {
 protected:
  // The marks go down first, then the state, then the test's own init, so a later step can
  // override an earlier one. Bytes left unwritten keep the mark 0x5A, which the tests look for
  // when they check that a neighbour was not touched.
  static harness::Outcome run(u32 routine, const State& st, std::function<void(EeContext&)> init = {}) {
    return u13_tables::run_marked(
        routine,
        [=](EeContext& c) {
          mark_all();
          put_state(st);
          if (init) init(c);
        },
        variables() + history_areas(), {{ram(h::kPairRows), h::kPages * h::kPairRowBytes}});
  }
};

// ---- history_sync_byte32 ---------------------------------------------------------------------------

TEST_F(Pairs, Byte32ByMode) {
  // Per mode 0..8.
  constexpr u64 kCycles[9] = {19, 26, 19, 33, 22, 19, 30, 29, 19};
  // The bits above the low byte separate two behaviours: a mode that hands the argument back must
  // return the full 64 bits, while modes 3 and 7 store just the low byte, 0x9F.
  const u64 value = 0x0123456789ABCD9Full;
  // Each pair has one byte with the top bit set: both are read unsigned.
  const std::pair<u8, u8> bytes[] = {{0xE1, 0x17}, {0x61, 0x97}};
  for (const auto& [played, saved] : bytes)
  for (u32 side = 0; side < 2; ++side)
    for (i32 m = 0; m <= 8; ++m) {
      SCOPED_TRACE(testing::Message() << "bytes " << int{played} << " " << int{saved} << ", side " << side
                                      << ", mode " << m);
      // These are the three places the routine may touch: entry 7 of page 6, the side's save area,
      // and entry 100 of the live page. Planting different bytes in the first two shows which one
      // a mode read.
      const u32 p = h::entry(kPageNo, side, kCurrent >> 1), s = h::save_entry(side),
                l = h::entry(h::kLivePage, side, kBaseNo);
      const harness::Outcome o = run(kByte32, {m, kBaseNo, kCurrent, 3, kPageNo, 9}, [&](EeContext& c) {
        // The side is planted in the record at +0x1E, in agreement with the record's own number,
        // because the expected addresses and the LO product below depend on it.
        wr16(sr::record(side) + 0x1E, static_cast<u16>(side));
        *ram(p + h::kByte32) = played;
        *ram(s + h::kByte32) = saved;
        c.gpr[a0].lo = sr::record(side);
        c.gpr[a1].lo = value;
      });
      // Modes 1, 3 and 6 load from the page, mode 4 from the save area, and the rest return the
      // argument. Loads zero-extend: 0xE1 must come back as 0xE1 and not as 0xFFFFFFFFFFFFFFE1.
      const bool play = m == 1 || m == 3 || m == 6;
      const u64 want = play ? played : m == 4 ? saved : value;
      EXPECT_EQ(o.ctx.gpr[v0].lo, want);
      EXPECT_EQ(o.ctx.gpr[a3].lo, want);
      EXPECT_EQ(*ram(s + h::kByte32), m == 3 ? 0x9F : saved) << "mode 3 writes the save area, and reads the page";
      EXPECT_EQ(*ram(l + h::kByte32), m == 7 ? 0x9F : 0x5A);
      EXPECT_EQ(o.stores.size(), m == 3 || m == 7 ? 1u : 0u);
      if (play) {
        // The address products remain in the multiply registers. A side takes 6720 bytes, 120
        // entries of 56, and a page holds two sides, 13440 bytes; page 6 therefore leaves 80640 in
        // LO1.
        EXPECT_EQ(o.ctx.lo.lo, 6720u * side);
        EXPECT_EQ(o.ctx.lo.hi, 13440u * kPageNo) << "LO1";
      }
      if (m == 7) {
        EXPECT_EQ(o.ctx.lo.lo, 6720u * side);
        // In mode 7 the second product scales the entry index instead of the page: 56 * 100 =
        // 5600.
        EXPECT_EQ(o.ctx.lo.hi, 56u * kBaseNo) << "LO1";
      }
      EXPECT_EQ(o.cycles, kCycles[m]);
    }
}

// ---- pair_list_append, pair_list_advance --------------------------------------------------------------

TEST_F(Pairs, AppendOnlyWhileRecording) {
  // The expected index is base plus count brought into 0..119: 100 + 20 = 120 becomes 0, and 0 - 1
  // becomes 119. For the modes other than 7 the index column is not used.
  const struct {
    i32 mode, base, count;
    u32 index;
  } cases[] = {{7, 100, 20, 0}, {7, 0, -1, 119}, {7, 30, 7, 37}, {7, 119, 0, 119}, {1, 30, 7, 0}, {5, 30, 7, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << k.mode << ", b + n = " << k.base + k.count);
    const harness::Outcome o = run(kAppend, {k.mode, k.base, 0, 3, 2, 9}, [&](EeContext& c) {
      wr32(var(h::kPairCount), static_cast<u32>(k.count));
      // Both arguments carry set bits above the low halfword, so a store wider than 16 bits would
      // spoil the pair or its neighbour.
      c.gpr[a0].lo = 0xFFFF1234;  // the second halfword
      c.gpr[a1].lo = 0x0001ABCD;  // the first
    });
    if (k.mode != 7) {
      EXPECT_EQ(get(h::kPairCount), k.count) << "not even the count";
      EXPECT_EQ(o.stores.size(), 3u) << "the frame's saves only";
      EXPECT_EQ(o.cycles, 15u);
      continue;
    }
    const u32 at = h::pair(h::kLivePage, k.index);
    EXPECT_EQ(rd16(at), 0xABCDu);
    EXPECT_EQ(rd16(at + 2), 0x1234u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, h::kPairRows + 4 * k.index) << "the address in row 0's terms";
    EXPECT_EQ(get(h::kPairCount), k.count + 1);
    // The neighbour wraps as well: after index 119 the next pair is 0, so the check stays inside
    // the row.
    EXPECT_EQ(rd32(h::pair(h::kLivePage, (k.index + 1) % 120)), 0x5A5A5A5Au);
    EXPECT_EQ(rd32(h::pair(7, k.index)), 0x5A5A5A5Au) << "row 7 untouched";
    // The sum uses the count from before the increment: 100 + 20 gives 30 + 11 = 41 cycles, and 0
    // - 1 gives 30 + 13 = 43.
    EXPECT_EQ(o.cycles, 30u + cycles_of_wrap(k.base + k.count));
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, sp, gp, ra}));
  }
}

TEST_F(Pairs, AdvanceClearsTheSecondHalfOfPairBPlusN) {
  // A positive count is lowered before the pair is chosen, and a zero or negative count stays.
  // With base 118 and count 3 the count becomes 2, the sum 120, and pair 0 is cleared; with base 0
  // and count -3 it is pair 117.
  const struct {
    i32 base, count;
    i32 count_after;
    u32 index;
  } cases[] = {{40, 0, 0, 40}, {40, 5, 4, 44}, {118, 3, 2, 0}, {0, -3, -3, 117}, {-1, 1, 0, 119}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "b " << k.base << ", n " << k.count);
    const harness::Outcome o = run(kAdvance, {7, k.base, 0, 3, 2, 9}, [&](EeContext&) {
      wr32(var(h::kPairCount), static_cast<u32>(k.count));
    });
    EXPECT_EQ(get(h::kPairCount), k.count_after);
    const u32 at = h::pair(h::kLivePage, k.index);
    EXPECT_EQ(rd16(at), 0x5A5Au) << "the first half kept";
    EXPECT_EQ(rd16(at + 2), 0u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, h::kPairRows + 4 * k.index);
    // Lowering the count costs two more cycles, and wrap_120 sees the lowered value: base -1 with
    // count 1 gives the sum -1, so 20 + 13 = 33.
    EXPECT_EQ(o.cycles, (k.count > 0 ? 20u : 18u) + cycles_of_wrap(k.base + k.count_after));
  }
}

// ---- pair_dispatch_current ------------------------------------------------------------------------------

TEST_F(Pairs, DispatchHandsThePairOfTheCurrentIndexOn) {
  // A target of 0 stands for no call. The odd-index case still has a nonzero second half, so
  // parity alone must stop it there.
  const struct {
    const char* what;
    i32 mode, current, page;
    u16 second;
    u32 target;
    u64 cycles;
  } cases[] = {
      {"an odd index returns at once", 6, 5, 3, 0x22, 0, 9},
      {"index 4: pair 2, shown", 1, 4, 3, 0x22, kShow, 26},
      {"mode 6 starts it", 6, 4, 3, 0x22, kStart, 29},
      {"a zero second half is skipped", 6, 4, 3, 0, 0, 20},
      {"the live row", 3, 238, 8, 0x8001, kShow, 26},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // Two steps of the current index share one pair: index 4 is pair 2, and 238 is pair 119, the
    // last of a row.
    const u32 pair = k.current / 2;
    const harness::Outcome o = run(kDispatch, {k.mode, 50, k.current, 3, k.page, 9}, [&](EeContext& c) {
      wr16(h::pair(static_cast<u32>(k.page), pair), 0x9001);
      wr16(h::pair(static_cast<u32>(k.page), pair) + 2, k.second);
      c.gpr[a0].lo = 0xDEAD;  // ignored
    });
    if (k.target == 0) {
      EXPECT_TRUE(o.calls.empty());
    } else {
      ASSERT_EQ(call_targets(o), std::vector<u32>{k.target});
      // The halves are passed in reverse order, second half first. Both are zero-extended, which
      // 0x9001 and 0x8001 would reveal if they were read signed.
      EXPECT_EQ(o.calls[0].a[0], k.second);
      EXPECT_EQ(o.calls[0].a[1], 0x9001u);
      // A row is 120 pairs of 4 bytes, so page 3 leaves 3 * 480 = 1440 in LO.
      EXPECT_EQ(o.ctx.lo.lo, 480u * static_cast<u32>(k.page));
    }
    EXPECT_TRUE(o.stores.size() == 1u) << "ra only";
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- the parity test and the setters --------------------------------------------------------------------

TEST_F(Pairs, ParityAndSetters) {
  // The negative indices check that the test looks at the low bit: -1 is odd and gives 0, -2 is
  // even and gives 1, as a signed remainder compared with 1 would not guarantee.
  for (const i32 c : {0, 1, 238, 239, -1, -2}) {
    const harness::Outcome o = run(kEven, {5, 0, c, 0, 0, 0});
    EXPECT_EQ(o.ctx.gpr[v0].lo, (c & 1) ? 0u : 1u) << c;
    EXPECT_EQ(o.cycles, 4u);
  }
  // The mode setters also leave the stored value in v0, so they carry a v0 column. The phase clear
  // leaves v0 alone, and its column is not checked.
  const struct {
    u32 routine;
    i32 off, want;
    u64 v0;
    u64 cycles;
  } cases[] = {{kClearPhase, h::kPhase, 0, 0, 2}, {kRecordMode, h::kMode, 7, 7, 3},
               {kEndMode, h::kMode, 5, 5, 3}};
  for (const auto& k : cases) {
    const harness::Outcome o = run(k.routine, {2, 0, 0, 0, 0, 0});
    EXPECT_EQ(get(k.off), k.want);
    EXPECT_EQ(o.stores.size(), 1u);
    EXPECT_EQ(o.cycles, k.cycles);
    if (k.routine == kClearPhase) {
      EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra})) << "a store only";
    } else {
      EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    }
  }
}

// ---- the entry sweep ------------------------------------------------------------------------------

TEST_F(Pairs, EveryEntryStartsAtItsOwnLabel) {
  testsupport::StderrCapture quiet;
  harness::Setup s{.init =
                       [](EeContext& c) {
                         sweep_start_on_record(c, 0x40, {7, kBaseNo, kCurrent, 3, kPageNo, 9});
                         const u32 at = harness::sweep_address();
                         // These two entries lie inside the append and advance routines, past the
                         // point where the index is put in the frame. The slot is seeded with 5 so
                         // that the address built from it stays inside a row.
                         if (at == 0x365BEC || at == 0x365C5C) wr64(kSp - 0x40, 5);  // the index word
                         c.gpr[a1].lo = 0x80;
                         c.gpr[a3].lo = 0x880000 + 0x100;
                       },
                   .max_dispatches = 200,
                   .writes = variables() + history_areas(),
                   .frame = 0x40};
  // The two ranges leave out 0x365D10 up to 0x366090. Pinning the count makes a change to the
  // ranges or to the entries in them fail here.
  const std::vector<u32> mine = harness::entries_in<L>({{kByte32, 0x365D10}, {kClearPhase, 0x3660B8}});
  EXPECT_EQ(mine.size() - 1, 12u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
