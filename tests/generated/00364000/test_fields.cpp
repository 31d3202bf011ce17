// The record fields' history of unit 0x364000 (with the harness probes): by
// the mode word each routine writes into the live ring entry, reads back
// from the played page's entry or the save area, or leaves everything, on a
// fixture record of each side and fixture entries; with the charges of the
// placed layouts.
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

constexpr u32 kWords = 0x364F38, kVector = 0x365108, kRecordFields = 0x365248, kSyncFields = 0x365300,
              kHalf16 = 0x365520, kByte = 0x365610, kSelectors = 0x365718, kHalved = 0x3659B0;
// This address belongs to unit 0x368000, so a jump there ends in a stub and is found among the
// recorded calls.
constexpr u32 kRecordFollows = 0x368168;
constexpr u32 kSp = u13_tables::kSp;
// The current index is odd and its half, 10, differs from the base index 33, so a routine that
// mixed up the two indexes would touch the wrong entry and be noticed.
constexpr i32 kPageNo = 5, kCurrent = 21, kBaseNo = 33;  // entry 10 of page 5, live entry 33

u32 play(u32 side) { return h::entry(kPageNo, side, kCurrent >> 1); }
u32 live(u32 side) { return h::entry(h::kLivePage, side, kBaseNo); }

class Fields : public u13_tables::Fixture<0x364000, 0x368000> {
 protected:
  // A run on record `side` in `mode`, the areas marked and the state in place.
  static harness::Outcome run(u32 routine, i32 mode, u32 side, std::function<void(EeContext&)> init) {
    return u13_tables::run_marked(
        routine,
        [=](EeContext& c) {
          // The marks go down first, then the state and the test's own values over them. Whatever
          // is left alone still reads 0x5A, which the tests compare against; marking later would
          // wipe the fixture.
          mark_all();
          put_state({mode, kBaseNo, kCurrent, 3, kPageNo, 9});
          // The routine gets only the record's address in a0 and takes the side from this
          // halfword, so it has to agree with the record chosen.
          wr16(sr::record(side) + 0x1E, static_cast<u16>(side));
          c.gpr[a0].lo = sr::record(side);
          init(c);
        },
        history_areas() + records(), {{ram(h::kSaveArea), 2 * h::kEntryBytes}});
  }
};

// What a field routine does in a mode: where it stores, and what it gives.
enum class Does { nothing, read_play, save_read_play, read_save, write_live };
// The tests below share this table of expectations. Modes 0, 2, 5 and 8 leave everything alone.
// Modes 1 and 6 have the same effect but different charges, which is why the cycle tables are
// indexed by mode and not by the result of this function.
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
// A byte access costs one cycle more than the halfword access above: one extra in modes 1, 4, 6
// and 7, two in mode 3, which both stores and reads (34 against 32). The idle modes stay at 18.
constexpr u64 kByteCycles[9] = {18, 26, 18, 34, 22, 18, 30, 29, 18};

TEST_F(Fields, Half16ByMode) {
  // A store keeps the low halfword, 0x8001. Modes that read nothing hand the argument back in v0
  // with its 64 bits unchanged, so the upper bits are filled as well.
  const u64 value = 0xFEDCBA9876548001ull;
  // Both halves are read signed: each pair has one with the top bit set.
  const std::pair<u16, u16> halves[] = {{0x9ABC, 0x1234}, {0x1ABC, 0x9234}};
  for (const auto& [played, saved] : halves)
  for (u32 side = 0; side < 2; ++side)
    for (i32 m = 0; m <= 8; ++m) {
      SCOPED_TRACE(testing::Message() << std::hex << "halves 0x" << played << " 0x" << saved << std::dec << ", side "
                                      << side << ", mode " << m);
      const harness::Outcome o = run(kHalf16, m, side, [&](EeContext& c) {
        wr16(play(side) + h::kHalf, played);
        wr16(h::save_entry(side) + h::kHalf, saved);
        c.gpr[a1].lo = value;
      });
      const Does d = by_mode(m);
      // The halfword is widened with its sign twice, to 32 and then to 64 bits: 0x9ABC comes back
      // as 0xFFFFFFFFFFFF9ABC and 0x1234 as 0x1234.
      const u64 want = d == Does::read_play || d == Does::save_read_play ? sx(static_cast<u32>(static_cast<i16>(played)))
                       : d == Does::read_save                           ? sx(static_cast<u32>(static_cast<i16>(saved)))
                                                                        : value;
      EXPECT_EQ(o.ctx.gpr[v0].lo, want);
      EXPECT_EQ(rd16(h::save_entry(side) + h::kHalf), d == Does::save_read_play ? 0x8001 : saved);
      EXPECT_EQ(rd16(live(side) + h::kHalf), d == Does::write_live ? 0x8001 : 0x5A5A);
      // A single store in modes 3 and 7 and none elsewhere: reading back changes the register, not
      // the memory.
      EXPECT_EQ(o.stores.size(), d == Does::save_read_play || d == Does::write_live ? 1u : 0u);
      if (d == Does::read_play || d == Does::save_read_play) {
        // The LO register still holds the product made while finding the played entry, 0 for side
        // 0 and 6720 for side 1. The other modes are not held to this.
        EXPECT_EQ(o.ctx.lo.lo, 6720u * side) << "6720 k";
      }
      EXPECT_EQ(o.cycles, kHalf16Cycles[m]);
      // The listed registers may change; a change in one outside the list fails the test.
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, t0, t1, t2, t3, sp, gp, ra}));
    }
}

TEST_F(Fields, ByteByModeAndIndex) {
  const u64 value = 0x1234567890ABCDEFull;
  // The second pair is the first with the top bits cleared. Bytes come back zero-extended, so 0xC3
  // must give 195 and not a negative number.
  const std::pair<u8, u8> bytes[] = {{0xC3, 0x81}, {0x43, 0x01}};
  for (const auto& [played, saved] : bytes)
  for (const u32 i : {0u, 1u, 3u})
    for (u32 side = 0; side < 2; ++side)
      for (i32 m = 0; m <= 8; ++m) {
        SCOPED_TRACE(testing::Message() << "bytes " << int{played} << " " << int{saved} << ", byte " << i << ", side "
                                        << side << ", mode " << m);
        const harness::Outcome o = run(kByte, m, side, [&](EeContext& c) {
          *ram(play(side) + h::kBytes + i) = played;
          *ram(h::save_entry(side) + h::kBytes + i) = saved;
          c.gpr[a1].lo = value;
          c.gpr[a2].lo = i;
        });
        const Does d = by_mode(m);
        const u64 want = d == Does::read_play || d == Does::save_read_play ? played
                         : d == Does::read_save                           ? saved
                                                                          : value;
        EXPECT_EQ(o.ctx.gpr[v0].lo, want) << "unsigned bytes";
        EXPECT_EQ(*ram(h::save_entry(side) + h::kBytes + i), d == Does::save_read_play ? 0xEF : saved);
        EXPECT_EQ(*ram(live(side) + h::kBytes + i), d == Does::write_live ? 0xEF : 0x5A);
        // The neighbours of byte i stay.
        EXPECT_EQ(*ram(live(side) + h::kBytes + i + 1), 0x5A);
        // With a neighbour still at 0x5A, the store in mode 3 is shown to be one byte wide and not
        // a halfword or word.
        EXPECT_EQ(*ram(h::save_entry(side) + h::kBytes + i + 1), 0x5A);
        EXPECT_EQ(o.stores.size(), d == Does::save_read_play || d == Does::write_live ? 1u : 0u);
        EXPECT_EQ(o.cycles, kByteCycles[m]);
      }
}

// The played entry follows the current index (its half position shifted
// arithmetically) and the page; the live entry the base index.
TEST_F(Fields, TheEntriesFollowTheIndexes) {
  // The indexes run to both ends: current 239 gives entry 119, the last of 120, while current 1
  // still gives entry 0. The base index is used as it is, without halving.
  const struct {
    i32 current, page, base;
  } cases[] = {{0, 0, 0}, {239, 8, 119}, {1, 7, 60}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.current << ", " << k.page << ", " << k.base);
    // Mode 1 shows where the played entry is found and mode 7 where the live one is; between them
    // they cover both address computations.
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



// ---- history_sync_halved ----------------------------------------------------------------------------

constexpr u64 kHalvedCycles[9] = {18, 26, 18, 36, 22, 18, 30, 31, 18};

TEST_F(Fields, HalvedStoresHalfAndPlaysBackTwice) {
  for (const i64 value : {i64{-3}, i64{7}, i64{0x7FFFFFFF}, i64{-0x80000000LL}, i64{0x1FF}})
    for (i32 m = 0; m <= 8; ++m) {
      SCOPED_TRACE(testing::Message() << value << ", mode " << m);
      // The side alternates with the mode, so both records are used without another loop.
      const u32 side = static_cast<u32>(m & 1);
      const u8 saved = value < 0 ? 0xC1 : 0x40;  // read back unsigned
      const harness::Outcome o = run(kHalved, m, side, [&](EeContext& c) {
        *ram(play(side) + h::kHalved) = 0xFF;
        *ram(h::save_entry(side) + h::kHalved) = saved;
        c.gpr[a1].lo = static_cast<u64>(value);
      });
      // The value is halved toward zero as a 32-bit number and then cut to its low byte: -3 gives
      // -1, stored as 0xFF; 7 gives 3; 0x1FF gives 0xFF; -0x80000000 gives 0x00.
      const u8 half = static_cast<u8>(static_cast<i32>(value) / 2);
      const Does d = by_mode(m);
      // Playback doubles the unsigned byte, so 0xFF gives 510 and a saved 0xC1 gives 386. The
      // round trip loses the odd unit: 7 is stored as 3 and would come back as 6.
      const u64 want = d == Does::read_play || d == Does::save_read_play ? 510
                       : d == Does::read_save                           ? 2u * saved
                                                                        : static_cast<u64>(value);
      EXPECT_EQ(o.ctx.gpr[v0].lo, want);
      EXPECT_EQ(*ram(h::save_entry(side) + h::kHalved), d == Does::save_read_play ? half : saved);
      EXPECT_EQ(*ram(live(side) + h::kHalved), d == Does::write_live ? half : 0x5A);
      EXPECT_EQ(o.cycles, kHalvedCycles[m]);
    }
}

// ---- history_record_fields, history_sync_fields ------------------------------------------------------

// The record's fields the entries keep (offset, width in bytes), in the
// entry's order, and where each lands in the entry.
struct Field {
  u32 record, width, entry, entry_width;
};
// Four fields are narrower in the entry than in the record: 0xC4, 0xB878, 0xB5DC and 0xB5E0 keep
// just their low byte. On the way back they are widened with zeros, so their upper bytes do not
// survive a round trip.
constexpr Field kFields[] = {{0xC0, 4, 0x00, 4},   {0xB888, 4, 0x04, 4}, {0xB88C, 4, 0x08, 4}, {0xB890, 1, 0x0C, 1},
                             {0xB891, 1, 0x0D, 1}, {0xC4, 2, 0x0E, 1},   {0xB878, 4, 0x0F, 1}, {0xB5DC, 4, 0x10, 1},
                             {0xB5E0, 4, 0x11, 1}, {0x28, 2, 0x34, 2}};

// The bytes are copied into a zeroed 64-bit value, which gives a zero-extended read on a
// little-endian host.
u64 rd(u32 at, u32 width) {
  u64 v = 0;
  std::memcpy(&v, ram(at), width);
  return v;
}
void wr(u32 at, u32 width, u64 v) { std::memcpy(ram(at), &v, width); }
// Width 8 is handled apart because shifting a 64-bit value by 64 is undefined in C++.
u64 low(u64 v, u32 width) { return width == 8 ? v : v & ((u64{1} << (8 * width)) - 1); }

// Adding the field's offset makes the fields differ from one another, so a value copied to the
// wrong place is seen. With seed 0xF1, offset 0x28 gives 0xF1F1F219, of which a two-byte field
// keeps 0xF219.
void put_record_fields(u32 side, u64 seed) {
  for (const Field& f : kFields) wr(sr::record(side) + f.record, f.width, seed * 0x01010101 + f.record);
}
void put_entry_fields(u32 e, u64 seed) {
  for (const Field& f : kFields) wr(e + f.entry, f.entry_width, seed + f.entry);
}

TEST_F(Fields, RecordFieldsIntoTheLiveEntryInModeSevenOnly) {
  for (i32 m = 0; m <= 8; ++m) {
    SCOPED_TRACE(m);
    const harness::Outcome o = run(kRecordFields, m, 1, [](EeContext&) { put_record_fields(1, 0x81); });
    for (const Field& f : kFields) {
      const u64 want = m == 7 ? low(0x81u * 0x01010101u + f.record, f.entry_width) : low(0x5A5A5A5A, f.entry_width);
      EXPECT_EQ(rd(live(1) + f.entry, f.entry_width), want) << std::hex << f.record;
    }
    // Ten stores, one for each row of kFields; outside mode 7 the routine leaves after 6 cycles
    // without writing.
    EXPECT_EQ(o.stores.size(), m == 7 ? 10u : 0u);
    EXPECT_EQ(o.cycles, m == 7 ? 36u : 6u);
  }
}

TEST_F(Fields, SyncFieldsByMode) {
  // Modes 1 and 3 run with the played +0x34 both equal to the record's +0x28 and different from
  // it, because that comparison decides whether the routine ends in the jump to kRecordFollows.
  // Mode 4 has them different and still does not jump.
  const struct {
    i32 mode;
    bool same_28;  // the played entry's +0x34 equals the record's +0x28
    u64 cycles;
  } cases[] = {{0, false, 16}, {1, true, 74}, {1, false, 75}, {3, true, 101}, {3, false, 102},
               {6, false, 79},  {4, false, 41}, {7, false, 16}, {5, false, 16}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << k.mode << (k.same_28 ? ", same +0x28" : ""));
    const u32 side = 1;
    // Seed 0xF1: the record's +0x28 is 0xF219, top bit set, and so is the
    // played +0x34 where the two are the same; its bytes read have it too.
    const harness::Outcome o = run(kSyncFields, k.mode, side, [&](EeContext&) {
      put_record_fields(side, 0xF1);
      put_entry_fields(play(side), 0xA0);
      put_entry_fields(h::save_entry(side), 0xC0);
      // The routine writes the word for +0xC0 to +0xB8 as well, and +0xB8 is not in kFields, so it
      // gets its own mark here and its own check below.
      wr32(sr::record(side) + 0xB8, 0x5A5A5A5A);
      // This has to come after both fills, since it copies the record's finished value over the
      // one put in the played entry.
      if (k.same_28) wr16(play(side) + 0x34, rd16(sr::record(side) + 0x28));
    });
    const Does d = by_mode(k.mode);
    const u64 source = d == Does::read_save ? 0xC0 : 0xA0;
    for (const Field& f : kFields) {
      const u64 kept = low(0xF1u * 0x01010101u + f.record, f.width);
      // The record keeps its value unless the mode reads. A read field becomes the seed plus its
      // entry offset: +0xB878 from the played entry is 0xA0 + 0x0F = 0xAF, with the upper bytes
      // zero.
      u64 want = kept;
      if (d == Does::read_play || d == Does::save_read_play || d == Does::read_save)
        want = f.record == 0x28 && k.same_28 ? kept : source + f.entry;
      EXPECT_EQ(rd(sr::record(side) + f.record, f.width), want) << std::hex << f.record;
      // Mode 3 saved the record as it was.
      const u64 saved = d == Does::save_read_play ? low(kept, f.entry_width) : 0xC0 + f.entry;
      EXPECT_EQ(rd(h::save_entry(side) + f.entry, f.entry_width), saved) << std::hex << f.record;
    }
    const bool read = d != Does::nothing && d != Does::write_live;
    EXPECT_EQ(rd32(sr::record(side) + 0xB8), read ? source : 0x5A5A5A5Au) << "+0xB8 with +0xC0";
    // The jump depends on the comparison with the old +0x28, yet the new value is already in the
    // record when control leaves, as the check above shows.
    const bool jumps = (d == Does::read_play || d == Does::save_read_play) && !k.same_28;
    ASSERT_EQ(call_targets(o), jumps ? std::vector<u32>{kRecordFollows} : std::vector<u32>{});
    if (jumps) {
      EXPECT_EQ(o.calls[0].a[0], sr::record(side));
      EXPECT_EQ(o.calls[0].depth, 0u) << "a tail jump";
    }
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- history_sync_vector16 --------------------------------------------------------------------------

TEST_F(Fields, Vector16ByMode) {
  constexpr u64 kVectorCycles[9] = {20, 33, 20, 45, 32, 20, 37, 34, 20};
  // V is the caller's own buffer of three halfwords, passed by address in a1. The reading modes
  // replace it in place, so the test looks at memory and not at a return register.
  constexpr u32 kV = 0x100000;
  for (i32 m = 0; m <= 8; ++m) {
    SCOPED_TRACE(m);
    const harness::Outcome o = u13_tables::run_marked(
        kVector,
        [&](EeContext& c) {
          mark_all();
          put_state({m, kBaseNo, kCurrent, 3, kPageNo, 9});
          wr16(sr::record(0) + 0x1E, 0);
          for (u32 i = 0; i < 3; ++i) {
            wr16(kV + 2 * i, 0x1110 + i);
            wr16(play(0) + h::kVector + 2 * i, 0xA0A0 + i);
            wr16(h::save_entry(0) + h::kVector + 2 * i, 0x5050 + i);
          }
          c.gpr[a0].lo = sr::record(0);
          c.gpr[a1].lo = kV;
        },
        history_areas() + Spans{{kV, 6}});
    const Does d = by_mode(m);
    for (u32 i = 0; i < 3; ++i) {
      const u32 v_want = d == Does::read_play || d == Does::save_read_play ? 0xA0A0 + i
                         : d == Does::read_save                           ? 0x5050 + i
                                                                          : 0x1110 + i;
      EXPECT_EQ(rd16(kV + 2 * i), v_want) << "V " << i;
      // Mode 3 must store V before loading the played values over it. The save entry then holds
      // 0x1110 and on; in the other order it would hold 0xA0A0 and on.
      EXPECT_EQ(rd16(h::save_entry(0) + h::kVector + 2 * i), d == Does::save_read_play ? 0x1110 + i : 0x5050 + i);
      EXPECT_EQ(rd16(live(0) + h::kVector + 2 * i), d == Does::write_live ? 0x1110 + i : 0x5A5A);
    }
    EXPECT_EQ(o.cycles, kVectorCycles[m]);
  }
}

// ---- history_sync_words -----------------------------------------------------------------------------

TEST_F(Fields, WordsPlayedBackAveragedOnOddIndexes) {
  // The charge depends on the parity of the index as well as on the mode: the odd cases load a
  // second entry and average, 123 cycles against 93 in mode 1.
  const struct {
    const char* what;
    i32 mode, current;
    i32 a[3], b[3];  // the entry's words and the next entry's
    u64 cycles;
  } cases[] = {
      {"even: the entry's words", 1, 20, {1, -2, 0x7FFFFFFF}, {9, 9, 9}, 93},
      {"odd: halfway, toward zero", 1, 21, {-3, 5, 0x7FFFFFFF}, {0, 8, 0x7FFFFFFF}, 123},
      {"odd at 239: entry 119 and entry 0", 6, 239, {-3, -4, 100}, {0, 0, -101}, 127},
      {"mode 3, even", 3, 0, {4, 5, 6}, {0, 0, 0}, 95},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // The entry after 119 is entry 0 of the same page, since a side of a page is a ring of 120
    // entries.
    const u32 side = 1, e = static_cast<u32>(k.current >> 1), next = (e + 1) % 120;
    const harness::Outcome o = u13_tables::run_marked(
        kWords,
        [&](EeContext& c) {
          mark_all();
          put_state({k.mode, kBaseNo, k.current, 3, kPageNo, 9});
          wr16(sr::record(side) + 0x1E, static_cast<u16>(side));
          for (u32 i = 0; i < 3; ++i) {
            wr32(h::entry(kPageNo, side, e) + h::kWords + 4 * i, static_cast<u32>(k.a[i]));
            wr32(h::entry(kPageNo, side, next) + h::kWords + 4 * i, static_cast<u32>(k.b[i]));
          }
          c.gpr[a0].lo = sr::record(side);
        },
        history_areas() + records(), {}, 0);
    for (u32 i = 0; i < 3; ++i) {
      // The sum wraps at 32 bits before it is halved, so 0x7FFFFFFF twice makes -2 and the average
      // is -1, not 0x7FFFFFFF. Halving is toward zero: -3 + 0 gives -1, and 100 - 101 gives 0.
      // Adding as unsigned avoids signed overflow in the test itself.
      const i32 sum = static_cast<i32>(static_cast<u32>(k.a[i]) + static_cast<u32>(k.b[i]));
      const i32 want = k.current & 1 ? sum / 2 : k.a[i];
      EXPECT_EQ(static_cast<i32>(rd32(sr::record(side) + h::kRecordWords + 4 * i)), want) << i;
    }
    EXPECT_EQ(o.ctx.gpr[v0].lo, 7u);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

TEST_F(Fields, WordsRestoredFromTheSaveOrRecorded) {
  // Mode 4 copies the save entry into the record, mode 7 the record into the live entry, and modes
  // 0 and 5 copy nothing. The save entry itself stays as it was in all four.
  const struct {
    i32 mode;
    u64 cycles;
  } cases[] = {{4, 59}, {7, 62}, {0, 25}, {5, 25}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.mode);
    const harness::Outcome o = run(kWords, k.mode, 0, [](EeContext&) {
      for (u32 i = 0; i < 3; ++i) {
        wr32(sr::record(0) + h::kRecordWords + 4 * i, 0x100 + i);
        wr32(h::save_entry(0) + h::kWords + 4 * i, 0x200 + i);
      }
    });
    for (u32 i = 0; i < 3; ++i) {
      EXPECT_EQ(rd32(sr::record(0) + h::kRecordWords + 4 * i), k.mode == 4 ? 0x200 + i : 0x100 + i);
      EXPECT_EQ(rd32(live(0) + h::kWords + 4 * i), k.mode == 7 ? 0x100 + i : 0x5A5A5A5Au);
      EXPECT_EQ(rd32(h::save_entry(0) + h::kWords + 4 * i), 0x200 + i);
    }
    // Mode 7 is not held to any value in v0.
    if (k.mode != 7) {
      EXPECT_EQ(o.ctx.gpr[v0].lo, 7u);
    }
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(o.calls.empty());
  }
}


// ---- history_sync_selectors --------------------------------------------------------------------------

TEST_F(Fields, SelectorsByModeWithTheLevelInSteps) {
  // Per mode 0..8: 46 + 2 passes + 11.
  constexpr u64 kCycles[9] = {91, 109, 91, 149, 121, 91, 117, 141, 91};
  const u32 side = 1, r = sr::record(side);
  const float levels[2] = {1.5f, 0.9921875f};  // 192 and 127 steps
  for (i32 m = 0; m <= 8; ++m) {
    SCOPED_TRACE(m);
    const harness::Outcome o = run(kSelectors, m, side, [&](EeContext& c) {
      for (u32 i = 0; i < 2; ++i) {
        // Codes and rows are words in the record but a byte and a halfword in the entry. Their
        // upper parts are filled here to show that they are dropped: 0x1234511 is stored as 0x11
        // and 0xABCD8001 as 0x8001.
        wr32(r + sr::kSelectorCodes + 4 * i, 0x1234500 + 0x11 * (i + 1));
        wr32(r + sr::kSelectorRows + 4 * i, 0xABCD8000 + i);
        std::memcpy(ram(r + 0xB07C + 4 * i), &levels[i], 4);
        *ram(play(side) + 0x2C + i) = static_cast<u8>(0xE0 + i);
        wr16(play(side) + 0x2E + 2 * i, 0x8000 + 7 * i);
        *ram(play(side) + 0x2A + i) = static_cast<u8>(0x40 + i);  // 0.5 and a step more
        *ram(h::save_entry(side) + 0x2C + i) = static_cast<u8>(0x70 + i);
        wr16(h::save_entry(side) + 0x2E + 2 * i, 0x0123 + i);
        *ram(h::save_entry(side) + 0x2A + i) = static_cast<u8>(0xFF - i);
      }
      // The float registers start with marks, so the constants expected in f1 and f2 after the run
      // must have been loaded by the routine, in the idle modes too.
      for (const u32 f : {1u, 2u, 3u}) c.fpr[f] = 0x7F000000 + f;
    });
    const Does d = by_mode(m);
    for (u32 i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      u32 code = 0x1234500 + 0x11 * (i + 1), row = 0xABCD8000 + i;
      float level = levels[i];
      // The code byte is widened with zeros but the row halfword with its sign: 0xE0 stays 0xE0,
      // while 0x8007 becomes 0xFFFF8007. The level byte is unsigned and counts steps of 1/128, so
      // 0x40 is 0.5 and 0xFF is 1.9921875.
      if (d == Does::read_play || d == Does::save_read_play) {
        code = 0xE0 + i;
        row = 0xFFFF8000u + 7 * i;
        level = static_cast<float>(0x40 + i) / 128.0f;
      } else if (d == Does::read_save) {
        code = 0x70 + i;
        row = 0x0123 + i;
        level = static_cast<float>(0xFF - i) / 128.0f;
      }
      EXPECT_EQ(rd32(r + sr::kSelectorCodes + 4 * i), code);
      EXPECT_EQ(rd32(r + sr::kSelectorRows + 4 * i), row);
      float got;
      std::memcpy(&got, ram(r + 0xB07C + 4 * i), 4);
      EXPECT_EQ(got, level);
      // What was written: mode 3 into the save entry, mode 7 into the live one.
      const u32 written = d == Does::save_read_play ? h::save_entry(side) : d == Does::write_live ? live(side) : 0;
      if (written) {
        EXPECT_EQ(*ram(written + 0x2C + i), static_cast<u8>(0x11 * (i + 1)));
        EXPECT_EQ(rd16(written + 0x2E + 2 * i), 0x8000u + i);
        EXPECT_EQ(*ram(written + 0x2A + i), static_cast<u8>(static_cast<i32>(levels[i] * 128.0f)));
      }
      if (d != Does::write_live) {
        EXPECT_EQ(*ram(live(side) + 0x2A + i), 0x5A);
      }
    }
    // These are the bit patterns of 1/128 and 128.0, the factors that turn a stored step into a
    // level and a level into steps.
    EXPECT_EQ(o.ctx.fpr[1], 0x3C000000u);
    EXPECT_EQ(o.ctx.fpr[2], 0x43000000u);
    EXPECT_EQ(o.cycles, kCycles[m]);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9, sp, gp, ra}));
  }
}

// 1.5 goes in as 192 and comes back as 1.5; CVT.W.S truncates and saturates.
TEST_F(Fields, SelectorLevelsRoundTrip) {
  // The level times 128 is cut to an integer and its low byte kept, so levels from 0 to just under
  // 2 survive to within a step. 2.0 makes 256, stored as 0; -1.0 makes -128, stored as 0x80 and
  // read back as 1.0; the largest finite float saturates to 0x7FFFFFFF, stored as 0xFF.
  const struct {
    u32 level;
    u8 byte;
  } cases[] = {{0x3FC00000, 192}, {0x3F7FFFFF, 127}, {0x40000000, 0}, {0xBF800000, 0x80}, {0x7F7FFFFF, 0xFF}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.level);
    run(kSelectors, 7, 0, [&](EeContext&) { wr32(sr::record(0) + 0xB07C, k.level); });
    EXPECT_EQ(*ram(live(0) + 0x2A), k.byte);
    // The state is turned so that the played entry is the live one just written: same page, and
    // current index 66, whose half is 33 again.
    wr32(var(h::kPage), h::kLivePage);
    wr32(var(h::kCurrent), 2 * kBaseNo);
    wr32(var(h::kMode), 1);
    // The second run uses the memory the first one left. Going through run() would mark the areas
    // again and destroy the entry to be read. Only the records may be written this time.
    harness::checked_run(kSelectors, {.init = from_marked(kSp, kGp, [](EeContext& c) { c.gpr[a0].lo = sr::record(0); }),
                                      .writes = records()});
    float back;
    std::memcpy(&back, ram(sr::record(0) + 0xB07C), 4);
    EXPECT_EQ(back, static_cast<float>(k.byte) / 128.0f);
  }
}

// ---- the entry sweep ------------------------------------------------------------------------------

constexpr std::pair<u32, u32> kWritten[] = {{kWords, 0x365AC0}};

TEST_F(Fields, EveryEntryStartsAtItsOwnLabel) {
  testsupport::StderrCapture quiet;
  harness::Setup s{.init =
                       [](EeContext& c) {
                         // Mode 3 is used because it both writes the save entry and reads the
                         // played one.
                         sweep_start_on_record(c, 0x90, {3, kBaseNo, kCurrent, 3, kPageNo, 9});
                         c.gpr[a1].lo = kSp - 0x200;  // a value, or V on the stack
                         c.gpr[a2].lo = 1;
                         // The words' loops: record 1 and the entries of page 5.
                         c.gpr[s0].lo = sr::record(1);
                         c.gpr[s1].lo = 1;
                         // An entry inside a routine starts without the code before it, so the
                         // pointers and counters that code would have set are supplied here. Some
                         // registers need a different value at certain labels, and the address
                         // being swept picks it.
                         const u32 at = harness::sweep_address();
                         c.gpr[t2].lo = at == 0x365068 ? 0x880000 : at == 0x3650C8 ? 0 : h::entry(kPageNo, 1, 0) + h::kWords;
                         c.gpr[t3].lo = h::entry(kPageNo, 1, 0) + h::kWords;
                         c.gpr[t4].lo = at == 0x3657D0 ? sr::record(1) + 0x10000 : 0;
                         c.gpr[t6].lo = 0x870000;
                         c.gpr[t9].lo = 0;
                         c.gpr[s3].lo = h::save_entry(1);
                         c.gpr[s4].lo = play(1);
                         c.gpr[t7].lo = 1;
                         // The 0x90-byte frame counts as already open at these entries, so its
                         // lowest word has to be filled by hand.
                         wr32(kSp - 0x90, 3);
                       },
                   .max_dispatches = 200,
                   .writes = history_areas() + records(),
                   .frame = 0x90};
  // The list starts with a single 0 and the zeros from entries_in are skipped, so there is one
  // leading 0 however many ranges are joined. It is not counted among the 13 entries below.
  std::vector<u32> mine = {0};
  for (const auto& range : kWritten)
    for (const u32 e : harness::entries_in<L>({range})) if (e) mine.push_back(e);
  EXPECT_EQ(mine.size() - 1, 13u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
