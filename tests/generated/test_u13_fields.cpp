// The record fields' history of unit 0x364000 (with the harness probes): by
// the mode word each routine writes into the live ring entry, reads back
// from the played page's entry or the save area, or leaves everything, on a
// fixture record of each side and fixture entries; with the charges of the
// placed layouts.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/u13_history.h"

namespace {

using namespace unit_test;
using namespace u13_history;
using L = kit::UnitInfo<0x364000>;
namespace sr = slot_record;

constexpr u32 kHalf16 = 0x365520, kByte = 0x365610;
constexpr u32 kSp = u13_tables::kSp;
constexpr i32 kPageNo = 5, kCurrent = 21, kBaseNo = 33;  // entry 10 of page 5, live entry 33

u32 play(u32 side) { return h::entry(kPageNo, side, kCurrent >> 1); }
u32 live(u32 side) { return h::entry(h::kLivePage, side, kBaseNo); }

class Fields : public u13_tables::Fixture<0x364000> {
 protected:
  // A run on record `side` in `mode`, the areas marked and the state in place.
  static harness::Outcome run(u32 routine, i32 mode, u32 side, std::function<void(EeContext&)> init) {
    return u13_tables::run_marked(
        routine,
        [=](EeContext& c) {
          mark_all();
          put_state({mode, kBaseNo, kCurrent, 3, kPageNo, 9});
          wr16(sr::record(side) + 0x1E, static_cast<u16>(side));
          c.gpr[a0].lo = sr::record(side);
          init(c);
        },
        history_areas(), {{ram(h::kSaveArea), 2 * h::kEntryBytes}});
  }
};

// What a field routine does in a mode: where it stores, and what it gives.
enum class Does { nothing, read_play, save_read_play, read_save, write_live };
Does by_mode(i32 m) {
  switch (m) {
    case 1:
    case 6:
      return Does::read_play;
    case 3:
      return Does::save_read_play;
    case 4:
      return Does::read_save;
    case 7:
      return Does::write_live;
    default:
      return Does::nothing;
  }
}

// Per mode 0..8, the charges of the placed layouts.
constexpr u64 kHalf16Cycles[9] = {18, 25, 18, 32, 21, 18, 29, 28, 18};
constexpr u64 kByteCycles[9] = {18, 26, 18, 34, 22, 18, 30, 29, 18};

TEST_F(Fields, Half16ByMode) {
  const u64 value = 0xFEDCBA9876548001ull;
  for (u32 side = 0; side < 2; ++side)
    for (i32 m = 0; m <= 8; ++m) {
      SCOPED_TRACE(testing::Message() << "side " << side << ", mode " << m);
      const harness::Outcome o = run(kHalf16, m, side, [&](EeContext& c) {
        wr16(play(side) + h::kHalf, 0x9ABC);
        wr16(h::save_entry(side) + h::kHalf, 0x1234);
        c.gpr[a1].lo = value;
      });
      const Does d = by_mode(m);
      const u64 want = d == Does::read_play || d == Does::save_read_play ? sx(0xFFFF9ABC)
                       : d == Does::read_save                           ? 0x1234
                                                                        : value;
      EXPECT_EQ(o.ctx.gpr[v0].lo, want);
      EXPECT_EQ(rd16(h::save_entry(side) + h::kHalf), d == Does::save_read_play ? 0x8001 : 0x1234);
      EXPECT_EQ(rd16(live(side) + h::kHalf), d == Does::write_live ? 0x8001 : 0x5A5A);
      EXPECT_EQ(o.stores.size(), d == Does::save_read_play || d == Does::write_live ? 1u : 0u);
      if (d == Does::read_play || d == Does::save_read_play) {
        EXPECT_EQ(o.ctx.lo.lo, 6720u * side) << "6720 k";
      }
      EXPECT_EQ(o.cycles, kHalf16Cycles[m]);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, t0, t1, t2, t3, sp, gp, ra}));
    }
}

TEST_F(Fields, ByteByModeAndIndex) {
  const u64 value = 0x1234567890ABCDEFull;
  for (const u32 i : {0u, 1u, 3u})
    for (u32 side = 0; side < 2; ++side)
      for (i32 m = 0; m <= 8; ++m) {
        SCOPED_TRACE(testing::Message() << "byte " << i << ", side " << side << ", mode " << m);
        const harness::Outcome o = run(kByte, m, side, [&](EeContext& c) {
          *ram(play(side) + h::kBytes + i) = 0xC3;
          *ram(h::save_entry(side) + h::kBytes + i) = 0x81;
          c.gpr[a1].lo = value;
          c.gpr[a2].lo = i;
        });
        const Does d = by_mode(m);
        const u64 want = d == Does::read_play || d == Does::save_read_play ? 0xC3
                         : d == Does::read_save                           ? 0x81
                                                                          : value;
        EXPECT_EQ(o.ctx.gpr[v0].lo, want) << "unsigned bytes";
        EXPECT_EQ(*ram(h::save_entry(side) + h::kBytes + i), d == Does::save_read_play ? 0xEF : 0x81);
        EXPECT_EQ(*ram(live(side) + h::kBytes + i), d == Does::write_live ? 0xEF : 0x5A);
        // The neighbours of byte i stay.
        EXPECT_EQ(*ram(live(side) + h::kBytes + i + 1), 0x5A);
        EXPECT_EQ(*ram(h::save_entry(side) + h::kBytes + i + 1), 0x5A);
        EXPECT_EQ(o.stores.size(), d == Does::save_read_play || d == Does::write_live ? 1u : 0u);
        EXPECT_EQ(o.cycles, kByteCycles[m]);
      }
}

// The played entry follows the current index (its half position shifted
// arithmetically) and the page; the live entry the base index.
TEST_F(Fields, TheEntriesFollowTheIndexes) {
  const struct {
    i32 current, page, base;
  } cases[] = {{0, 0, 0}, {239, 8, 119}, {1, 7, 60}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.current << ", " << k.page << ", " << k.base);
    for (const i32 m : {1, 7}) {
      const harness::Outcome o = u13_tables::run_marked(
          kHalf16,
          [&](EeContext& c) {
            mark_all();
            put_state({m, k.base, k.current, 3, k.page, 9});
            wr16(sr::record(1) + 0x1E, 1);
            wr16(h::entry(static_cast<u32>(k.page), 1, static_cast<u32>(k.current >> 1)) + h::kHalf, 0x0777);
            c.gpr[a0].lo = sr::record(1);
            c.gpr[a1].lo = 0x4321;
          },
          history_areas());
      if (m == 1) {
        EXPECT_EQ(o.ctx.gpr[v0].lo, 0x0777u);
      } else {
        EXPECT_EQ(rd16(h::entry(h::kLivePage, 1, static_cast<u32>(k.base)) + h::kHalf), 0x4321u);
      }
    }
  }
}


// ---- the entry sweep ------------------------------------------------------------------------------

constexpr std::pair<u32, u32> kWritten[] = {{kHalf16, 0x365718}};

TEST_F(Fields, EveryEntryStartsAtItsOwnLabel) {
  testsupport::StderrCapture quiet;
  harness::Setup s{.init =
                       [](EeContext& c) {
                         put_state({3, kBaseNo, kCurrent, 3, kPageNo, 9});
                         wr16(sr::record(1) + 0x1E, 1);
                         c.gpr[gp].lo = kGp;
                         c.gpr[sp].lo = kSp - 0x90;
                         for (u32 off = 0; off < 0x90; off += 0x10) wr64(kSp - 0x90 + off, 0x1000);
                         c.gpr[a0].lo = sr::record(1);
                         c.gpr[a1].lo = 0x80;
                         c.gpr[a2].lo = 1;
                       },
                   .max_dispatches = 200,
                   .writes = history_areas() + records(),
                   .frame = 0x90};
  std::vector<u32> mine = {0};
  for (const auto& range : kWritten)
    for (const u32 e : harness::entries_in<L>({range})) if (e) mine.push_back(e);
  EXPECT_EQ(mine.size() - 1, 2u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
