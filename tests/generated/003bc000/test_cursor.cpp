// The wrapping list cursor of unit 0x3BC000 (0x3BF7D0-0x3BFA3F): the small
// accessors, the move with its sounds, the copy of the entry's halfword and
// the caption with its blinking markers. Units 0x374000 (the sound), 0x3B8000
// (the marker text 0x3BB890), 0x3C4000 (the printer) and 0x3C8000 (the busy
// test 0x3CBEC8, 0x3CBEB8) are stand-ins that answer call by call and note
// the ra of each call. The entry table 0x440770 (text words and halfwords),
// the globals and the answers are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "generated/units/00374000/e_00374000.h"
#include "generated/units/003b8000/e_003b8000.h"
#include "generated/units/003c4000/e_003c4000.h"
#include "generated/units/003c8000/e_003c8000.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/direct_calls.h"
#include "tests/generated/common/return_addresses.h"
#include "tests/generated/common/stub_calls.h"
#include "tests/generated/common/unit_test.h"
#include "tests/generated/common/zeroed_registers.h"
#include "tests/generated/003bc000/cursor_fixtures.h"

// Runs the list cursor's routines from their start addresses and checks what each run leaves
// behind: registers, stack frame, the 0x8000 bytes below gp, calls out and cycles. Tests whose
// routine calls another unit first queue that unit's answers, then go through Cursor::run, which
// lays down the memory fixture and applies the case's own values last. The expected memory is that
// same fixture with the expected stores put on top, so a stray byte fails a test. Results have to
// be read before the next run, which writes the fixture again. Cycle totals are built from
// per-path charges, and some checks use them to tell which path a case took.
ANSWERS_IN_TURN_UNIT(00374000)
ANSWERS_IN_TURN_UNIT(003b8000)
ANSWERS_IN_TURN_UNIT(003c4000)
ANSWERS_IN_TURN_UNIT(003c8000)

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x3BC000>;

// The globals are addressed as negative offsets from gp, so they all lie in the 0x8000 bytes below
// 0x600000; the stack at 0x1F0000 is well clear of them.
constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
constexpr u32 kCount = 0x3BF7D0, kEntry = 0x3BF7D8, kHide = 0x3BF7F0, kShow = 0x3BF7F8, kShown = 0x3BF808,
              kReset = 0x3BF810, kMove = 0x3BF820, kCopy = 0x3BF8C8, kCaption = 0x3BF8F8;
constexpr u32 kBusy = 0x3CBEC8, kConfirmed = 0x3CBEB8, kSound = 0x374CD8, kMarker = 0x3BB890, kPrinter = 0x3C6C60,
              kCounterWord = 0x3BDF60;
// The flag is the halfword straight after the cursor (0x6A92 - 2 = 0x6A90), so a word-wide store
// to the cursor would damage the flag and fail the memory comparison.
constexpr u32 kCursor = kGp - 0x6A92, kFlag = kGp - 0x6A90, kTarget = kGp - 0x743A, kCounter = kGp - 0x629C;
using cursor_fixtures::kTable;
using cursor_fixtures::text_word;
using cursor_fixtures::write_table;

// The small-data area: distinct bytes, so that a store of the wrong width or
// place shows.
u8 fill(u32 a) { return static_cast<u8>(0x5B + 3 * (a & 0x7F) + (a >> 7)); }
// Neighbouring bytes differ by 3 and neighbouring 128-byte blocks by 1. The area starts at
// 0x5F8000 with 0x5B, followed by 0x5E.
void small_data() {
  for (u32 a = kGp - 0x8000; a < kGp; ++a) *ram(a) = fill(a);
}
// Builds the same bytes from fill() and not from memory, so the expectation cannot pick up
// anything a run has written.
std::vector<u8> small_data_image() {
  std::vector<u8> m(0x8000);
  for (u32 i = 0; i < m.size(); ++i) m[i] = fill(kGp - 0x8000 + i);
  return m;
}
// Takes an emulated address, not an index. It must lie between gp - 0x8000 and gp - 2, as nothing
// here checks the range. Later calls overwrite earlier ones at the same address.
void put16(std::vector<u8>& m, u32 a, u16 v) { std::memcpy(&m[a - (kGp - 0x8000)], &v, 2); }


// Shared fixture of all the tests: it resets the harness, runs a routine on fresh memory and
// compares the small-data area afterwards.
class Cursor : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
  // Being a fixture member, it is built before SetUp and lives until the test object is destroyed,
  // so it spans every run that a test makes.
  const return_addresses::CallsOut calls_out_;

  // `more` sets the case's registers and globals; `writes` names the places the routine may store
  // to. Leaving `writes` at its default declares that the case expects no store outside the frame.
  static harness::Outcome run(u32 start, std::function<void(EeContext&)> more, Spans writes = {}) {
    // The order inside the setup matters: `more` comes last because small_data() would otherwise
    // overwrite the cursor, flag or counter it sets. The 0xCC bytes below sp reveal which frame
    // words were written. The table span of 23 * 8 bytes from kTable - 8 covers entries -1 to 21.
    return harness::checked_run(start, {.init = from_marked(kSp, kGp,
                                                            [more](EeContext& c) {
                                                              return_addresses::rerun();
                                                              small_data();
                                                              write_table();
                                                              std::memset(ram(kSp - 0x100), 0xCC, 0x100);
                                                              more(c);
                                                            }),
                                        .memory = {{ram(kGp - 0x8000), 0x8000},
                                                   {ram(kTable - 8), 23 * 8},
                                                   {ram(kSp - 0x100), 0x100}},
                                        .writes = std::move(writes)});
  }

  // The small-data area as the run must leave it: the fixture with `stores` on it.
  static void expect_small_data(std::initializer_list<std::pair<u32, u16>> stores) {
    // Start from the untouched fixture, so each global a test has set must be listed in `stores`
    // too, even when the routine leaves it alone.
    std::vector<u8> want = small_data_image();
    for (const auto& [a, v] : stores) put16(want, a, v);
    EXPECT_EQ(std::memcmp(ram(kGp - 0x8000), want.data(), want.size()), 0) << "the small-data area, every byte";
  }

  // Counts only stores that begin exactly at `a`. This shows a value written twice, which the
  // final memory cannot.
  static u32 stores_at(const harness::Outcome& o, u32 a) {
    u32 n = 0;
    for (const harness::Span& s : o.stores) n += s.addr == a;
    return n;
  }
};

// ---- the accessors ----------------------------------------------------------------------------------

TEST_F(Cursor, TheAccessorsAnswerAndStoreTheirHalfwords) {
  // An empty `v0` means that the routine must not touch v0; an empty `a0_after` means that a0 must
  // come back as given. `store` is the one halfword the routine may write. An entry's address is
  // kTable + 8 * index, so entry 7 gives kTable + 56.
  const struct {
    const char* what;
    u32 start;
    u64 a0;
    u16 flag, cursor;
    std::optional<u64> v0, a0_after;
    std::optional<std::pair<u32, u16>> store;
    u64 cycles;
  } cases[] = {
      {"the count", kCount, 0, 1, 5, 21, std::nullopt, std::nullopt, 2},
      {"entry 0", kEntry, 0, 1, 5, sx(text_word(0)), kTable, std::nullopt, 6},
      {"entry 7", kEntry, 7, 1, 5, sx(text_word(7)), kTable + 56, std::nullopt, 6},
      {"entry 20", kEntry, 20, 1, 5, sx(text_word(20)), kTable + 160, std::nullopt, 6},
      {"entry 3 with high bits in a0: 32-bit arithmetic", kEntry, 0x100000003ull, 1, 5, sx(text_word(3)),
       kTable + 24, std::nullopt, 6},
      {"entry -1", kEntry, sx(0xFFFFFFFF), 1, 5, sx(text_word(-1)), kTable - 8, std::nullopt, 6},
      {"hide", kHide, 0, 0x8001, 5, std::nullopt, std::nullopt, std::pair<u32, u16>{kFlag, 0}, 2},
      {"show", kShow, 0, 0, 5, 1, std::nullopt, std::pair<u32, u16>{kFlag, 1}, 3},
      {"the flag, read signed", kShown, 0, 0x8001, 5, sx(0xFFFF8001), std::nullopt, std::nullopt, 2},
      {"the flag 1", kShown, 0, 1, 5, 1, std::nullopt, std::nullopt, 2},
      {"the reset", kReset, 0, 1, 0x8005, 0x14, std::nullopt, std::pair<u32, u16>{kCursor, 0x14}, 3},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run(
        k.start,
        [&k](EeContext& c) {
          // The full 64 bits go in. For 0x100000003 only the low word 3 may count, which leads to
          // kTable + 24.
          c.gpr[a0].lo = k.a0;
          wr16(kFlag, k.flag);
          wr16(kCursor, k.cursor);
        },
        k.store ? Spans{{k.store->first, 2}} : Spans{});
    if (k.v0) {
      EXPECT_EQ(o.ctx.gpr[v0].lo, *k.v0);
    }
    EXPECT_EQ(o.ctx.gpr[a0].lo, k.a0_after ? *k.a0_after : k.a0);
    // The store is appended last so that it wins over the starting value: for the reset, 0x8005 is
    // put at kCursor first and then replaced by 0x14.
    std::vector<std::pair<u32, u16>> image = {{kFlag, k.flag}, {kCursor, k.cursor}};
    if (k.store) image.push_back(*k.store);
    std::vector<u8> want = small_data_image();
    for (const auto& [a, v] : image) put16(want, a, v);
    EXPECT_EQ(std::memcmp(ram(kGp - 0x8000), want.data(), want.size()), 0);
    // a0 may be listed as changed without loss because its exact value has been checked above.
    // Without a `v0`, as for hide, v0 has to keep its mark.
    if (k.v0 && k.a0_after) {
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, sp, gp, ra}));
    } else if (k.v0) {
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, sp, gp, ra}));
    } else {
      EXPECT_TRUE(harness::registers_kept(o.ctx, {a0, sp, gp, ra}));
    }
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- 0x3BF820 the move ------------------------------------------------------------------------------

// The frame's three saves below the starting sp, its other words untouched.
void expect_move_frame() {
  // Each register is saved as 8 bytes in a 16-byte slot, so the upper half of each slot must still
  // hold 0xCC. A 16-byte save would show there.
  EXPECT_EQ(rd64(kSp - 0x30), harness::register_mark(s0));
  EXPECT_EQ(rd64(kSp - 0x20), harness::register_mark(s1));
  EXPECT_EQ(rd64(kSp - 0x10), 0x1000u);
  for (u32 off : {0x28u, 0x18u, 0x08u}) EXPECT_EQ(rd64(kSp - off), 0xCCCCCCCCCCCCCCCCull) << off;
}

// The registers the move saves must hold their starting marks again, and sp and ra their starting
// values. The frame is read from memory left below sp, so this must run before another run refills
// it.
void expect_move_returned(const harness::Outcome& o) {
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
  EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
  EXPECT_EQ(o.ctx.gpr[s1].lo, harness::register_mark(s1));
  expect_move_frame();
}

// Path charges: head 7, the busy test 2, the confirm test 2, the step test 2,
// the sound's call 2, the move 6, 0x3BF7D0's 2, the 21 test 3; then the
// store of 0 (1), or the sign test 2 with (2 + 1) or without the store of
// 20; the exit 4.
constexpr u64 kPrefix = 7 + 2 + 2 + 2, kSoundCall = 2, kTail = 6 + 2 + 3;
// The three endings cost 16, 17 and 18 cycles. With the prefix of 13 and the sound's 2, 20 + 1
// takes 31, 5 + 1 takes 32 and 0 - 1 takes 33.
constexpr u64 kToZero = kTail + 1 + 4, kKept = kTail + 2 + 4, kToTwenty = kTail + 2 + 1 + 4;

TEST_F(Cursor, TheCursorMovesAndWrapsAtBothEnds) {
  // The sum is cut to 16 bits and read as signed before the range tests: 20 + 0xFFFF is 0x10013,
  // which leaves 0x13 = 19, while 0 + 0x8000 is negative and becomes 20. Overshoot is not carried
  // over, so 5 + 30 gives 0, not 14.
  const struct {
    const char* what;
    u16 cursor;
    i64 step;
    u16 want;
    u64 cycles;
  } cases[] = {
      {"20 + 1 is 21: 0", 20, 1, 0, kPrefix + kSoundCall + kToZero},
      {"0 - 1 is -1: 20, not 21", 0, -1, 20, kPrefix + kSoundCall + kToTwenty},
      {"19 + 2 is 21: 0", 19, 2, 0, kPrefix + kSoundCall + kToZero},
      {"5 + 1", 5, 1, 6, kPrefix + kSoundCall + kKept},
      {"19 + 1: 20 is in range", 19, 1, 20, kPrefix + kSoundCall + kKept},
      {"20 - 20: 0 is in range", 20, -20, 0, kPrefix + kSoundCall + kKept},
      {"20 - 21 is -1: 20", 20, -21, 20, kPrefix + kSoundCall + kToTwenty},
      {"5 + 30: 0", 5, 30, 0, kPrefix + kSoundCall + kToZero},
      {"0 + 0x7FFF: signed, at least 21", 0, 0x7FFF, 0, kPrefix + kSoundCall + kToZero},
      {"0 + 0x8000: negative in 16 bits", 0, 0x8000, 20, kPrefix + kSoundCall + kToTwenty},
      {"3 + 0x10000: the low 16 bits", 3, 0x10000, 3, kPrefix + kSoundCall + kKept},
      {"20 + 0xFFFF: 19 in 16 bits", 20, 0xFFFF, 19, kPrefix + kSoundCall + kKept},
      {"zero step: rewritten", 7, 0, 7, kPrefix + kKept},
      {"zero step on 20", 20, 0, 20, kPrefix + kKept},
      {"zero step on 21: the wrap test still runs", 21, 0, 0, kPrefix + kToZero},
      {"zero step on 0xFFFF: 20", 0xFFFF, 0, 20, kPrefix + kToTwenty},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // Zero means not busy, which lets the move go past its first test.
    answers_in_turn::answers[kBusy] = {{0, 0}};
    const harness::Outcome o = run(
        kMove,
        [&k](EeContext& c) {
          wr16(kCursor, k.cursor);
          c.gpr[a0].lo = static_cast<u64>(k.step);
          c.gpr[a1].lo = 0;
        },
        {{kCursor, 2}});
    EXPECT_EQ(rd16(kCursor), k.want);
    expect_small_data({{kCursor, k.want}});
    // Only the step decides on the sound. A zero step that wraps, such as cursor 21 to 0, stays
    // silent, and 20 - 20 sounds although no wrap takes place.
    const bool sound = k.step != 0;
    std::vector<direct_calls::Call> want = {{kBusy}};
    if (sound) want.push_back({kSound, {3, 0}});
    direct_calls::expect_calls(o, want);
    std::vector<u64> ras = {0x3BF83C};
    if (sound) ras.push_back(0x3BF874);
    EXPECT_EQ(return_addresses::returns(), ras);
    EXPECT_TRUE(direct_calls::reached(0x3BF88C)) << "0x3BF7D0 returns to 0x3BF88C";
    // the cursor is written once, and once more when it wraps
    const bool wrapped = k.cycles == kPrefix + (sound ? kSoundCall : 0) + kToZero ||
                         k.cycles == kPrefix + (sound ? kSoundCall : 0) + kToTwenty;
    EXPECT_EQ(stores_at(o, kCursor), wrapped ? 2u : 1u);
    // The value stored by the wrap to 20 is still in v0 at the end.
    if (k.cycles == kPrefix + (sound ? kSoundCall : 0) + kToTwenty) {
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0x14u);
    }
    // The call is skipped but its argument is loaded all the same: a0 went in as 0 and comes out
    // as 3.
    if (!sound) {
      EXPECT_EQ(o.ctx.gpr[a0].lo, 3u);
      EXPECT_EQ(o.ctx.gpr[a1].lo, 0u);
    }
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, a1, sp, gp, ra}));
    expect_move_returned(o);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Cursor, AConfirmPlaysItsSoundAndNeverMovesTheCursor) {
  // Any set bit of the 64 counts as a confirm. The last value has a zero low word, so a 32-bit
  // test would miss it.
  for (const u64 confirm : {u64{1}, sx(0x80000000), u64{0x100000000}}) {
    for (const i64 step : {i64{0}, i64{1}, i64{-1}}) {
      for (const u16 cursor : {u16{0}, u16{20}, u16{7}}) {
        SCOPED_TRACE(testing::Message() << std::hex << "confirm " << confirm << std::dec << " step " << step
                                        << " cursor " << cursor);
        answers_in_turn::answers[kBusy] = {{0, 0}};
        // No writes are declared here, unlike in the move test. Even storing the cursor's old
        // value again is not expected.
        const harness::Outcome o = run(kMove, [=](EeContext& c) {
          wr16(kCursor, cursor);
          c.gpr[a0].lo = static_cast<u64>(step);
          c.gpr[a1].lo = confirm;
        });
        expect_small_data({{kCursor, cursor}});
        // The sound gets 5 where a move gives 3, and the confirm routine is called after it.
        direct_calls::expect_calls(o, {{kBusy}, {kSound, {5, 0}}, {kConfirmed}});
        EXPECT_EQ(return_addresses::returns(), (std::vector<u64>{0x3BF83C, 0x3BF854, 0x3BF85C}));
        EXPECT_FALSE(direct_calls::reached(0x3BF874));
        expect_move_returned(o);
        // The total is 21 for all 27 combinations, since the step is not looked at once a1 is
        // nonzero.
        EXPECT_EQ(o.cycles, 7u + 2 + 2 + 2 + 2 + 2 + 4);
      }
    }
  }
}

TEST_F(Cursor, WhileBusyNothingChangesOrSounds) {
  // As with the confirm, the answer is tested in all 64 bits.
  for (const u64 busy : {u64{1}, sx(0x80000000), u64{0x100000000}}) {
    for (const u64 confirm : {u64{0}, u64{1}}) {
      SCOPED_TRACE(testing::Message() << std::hex << "busy " << busy << " confirm " << confirm);
      answers_in_turn::answers[kBusy] = {{busy, 0}};
      const harness::Outcome o = run(kMove, [=](EeContext& c) {
        // Cursor 20 with step 1 would wrap to 0 if the move went ahead, so an ignored busy answer
        // could not go unnoticed.
        wr16(kCursor, 20);
        c.gpr[a0].lo = 1;
        c.gpr[a1].lo = confirm;
      });
      expect_small_data({{kCursor, 20}});
      // With confirm 1 there is still no sound, which shows that the busy test comes before the
      // confirm test.
      direct_calls::expect_calls(o, {{kBusy}});
      EXPECT_EQ(return_addresses::returns(), (std::vector<u64>{0x3BF83C}));
      // The busy answer is left in v0, as the early exit does not overwrite it.
      EXPECT_EQ(o.ctx.gpr[v0].lo, busy);
      expect_move_returned(o);
      EXPECT_EQ(o.cycles, 7u + 2 + 4);
    }
  }
}

// ---- 0x3BF8C8 the copy ------------------------------------------------------------------------------

TEST_F(Cursor, TheCopyTakesTheCurrentEntrysHalfwordUnlessTheCursorIsTwenty) {
  // 0x8014 read as signed is -32748, and the halfword sits 4 bytes into its 8-byte entry, giving
  // 0x440774 - 261984 = 0x400814. The low byte of this cursor is 0x14, so a byte-wide comparison
  // with 20 would wrongly skip the copy.
  constexpr u32 kFar = 0x440774 - 8 * 32748;  // cursor 0x8014
  const struct {
    u16 cursor;
    bool copies;
    u32 from;
  } cases[] = {
      {0, true, kTable + 4},       {7, true, kTable + 60},       {19, true, kTable + 156},
      {20, false, 0},              {21, true, kTable + 172},     {0xFFFF, true, kTable - 4},
      {0x8014, true, kFar},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.cursor);
    const harness::Outcome o = run(
        kCopy,
        [&k](EeContext&) {
          wr16(kCursor, k.cursor);
          // The address lies outside the table fixture and needs its own value. Stored
          // little-endian from kFar - 2, the word puts 0x9AB7 at kFar and 0xCDEF just before it,
          // so reading the wrong halfword shows.
          wr32(kFar - 2, 0x9AB7CDEF);
        },
        {{kTarget, 2}});
    const u16 value = k.copies ? rd16(k.from) : 0;
    if (k.copies) {
      // A sign-extending load would differ from the zero-extended value only if the top bit is
      // set, so the fixture has to guarantee that bit.
      EXPECT_GE(value, 0x8000u) << "a fixture with the sign bit set";
      EXPECT_EQ(o.ctx.gpr[v0].lo, value) << "read unsigned";
    }
    // For cursor 20 the target is left out of the list, so it must still hold its fixture bytes.
    expect_small_data(k.copies ? std::initializer_list<std::pair<u32, u16>>{{kCursor, k.cursor}, {kTarget, value}}
                               : std::initializer_list<std::pair<u32, u16>>{{kCursor, k.cursor}});
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, sp, gp, ra}));
    EXPECT_EQ(o.cycles, k.copies ? 4u + 5 + 2 : 4u + 2);
  }
}

// ---- 0x3BF8F8 the caption ---------------------------------------------------------------------------

constexpr u32 kEntryShown = 6;

// What a case should put on screen: the two marker calls, the three printer calls, and t1 of the
// last printer call. `colour` is compared only when `caption` is true.
struct Drawn {
  bool markers, caption;
  u32 colour;
};

TEST_F(Cursor, TheCaptionBlinksItsMarkersAndIsCentred) {
  // Charges: the head 8 with 0x3BF7D8's 6, 0x3CBEC8's call 2, the busy test
  // 2; the counter calls 2 + 2, 4 + 2, the division 8; 0x3BF808's call 2
  // + 2, the flag test 2 and the two markers 4 + 5; the calls at 0x3BF994
  // (2 + 2) and the flag test 2; then the exit 5, or the caption 6 + 9 + 18.
  constexpr u64 kHead = 8 + 6 + 2 + 2, kCounterPart = 2 + 2 + 4 + 2 + 8, kOdd = 2 + 2 + 2, kMarkers = 4 + 5;
  // Shortest path, busy with the flag clear: 18 + 6 + 5 = 29. Longest, an odd quotient with the
  // flag set: 18 + 18 + 6 + 9 + 6 + 33 = 90.
  constexpr u64 kLast = 2 + 2 + 2, kExit = 5, kText = 6 + 9 + 18;
  // Markers need an odd counter / 24 and a nonzero flag: 47 / 24 is 1, 48 / 24 is 2. The colour
  // follows bit 2 of the counter, 0x13 when set and 2 when clear, so 28 gives 0x13 and 24 gives 2.
  // While busy the counter is not read and the colour stays 0x13.
  const struct {
    const char* what;
    u64 busy;
    i32 counter;
    u16 flag;
    u32 width;
    Drawn drawn;
    u64 cycles;
  } cases[] = {
      {"busy, flag clear: nothing", 1, 24, 0, 0x100, {false, false, 0x13}, kHead + kLast + kExit},
      {"busy, flag set: the caption in 0x13", sx(0x80000000), 24, 1, 0x100, {false, true, 0x13},
       kHead + kLast + kText},
      {"counter 0: even, bit 2 clear", 0, 0, 1, 5, {false, true, 2}, kHead + kCounterPart + kLast + kText},
      {"counter 0, flag clear: nothing", 0, 0, 0, 5, {false, false, 2}, kHead + kCounterPart + kLast + kExit},
      {"counter 24: odd, the markers", 0, 24, 1, 0x281, {true, true, 2},
       kHead + kCounterPart + kOdd + kMarkers + kLast + kText},
      {"counter 28: odd, bit 2 set, flag 0x8000", 0, 28, 0x8000, 0x283, {true, true, 0x13},
       kHead + kCounterPart + kOdd + kMarkers + kLast + kText},
      {"counter 28, flag clear: nothing at all", 0, 28, 0, 0x100, {false, false, 0x13},
       kHead + kCounterPart + kOdd + kLast + kExit},
      {"counter 47: odd", 0, 47, 1, 0x300, {true, true, 0x13}, kHead + kCounterPart + kOdd + kMarkers + kLast + kText},
      {"counter 48: even", 0, 48, 1, 0, {false, true, 2}, kHead + kCounterPart + kLast + kText},
      {"counter -23: quotient 0 toward zero, even", 0, -23, 1, 0x100, {false, true, 2},
       kHead + kCounterPart + kLast + kText},
      {"counter -24: quotient -1, odd", 0, -24, 1, 0x100, {true, true, 2},
       kHead + kCounterPart + kOdd + kMarkers + kLast + kText},
      {"counter 0x80000000: odd", 0, static_cast<i32>(0x80000000u), 1, 0x27F, {true, true, 2},
       kHead + kCounterPart + kOdd + kMarkers + kLast + kText},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    answers_in_turn::answers[kBusy] = {{k.busy, 0}};
    // Three different answers show where each result goes: the first is the width used for
    // centring, the second must have no effect, and the third must come back in v0.
    answers_in_turn::answers[kPrinter] = {{k.width, 0}, {0x777, 0}, {0x999, 0}};
    const harness::Outcome o = run(kCaption, [&k](EeContext&) {
      wr16(kCursor, kEntryShown);
      wr16(kFlag, k.flag);
      wr32(kCounter, static_cast<u32>(k.counter));
    });
    // The counter is a word, so it is listed as two halves, low half first: -24 becomes 0xFFE8 and
    // 0xFFFF.
    expect_small_data({{kCursor, kEntryShown}, {kFlag, k.flag}, {kCounter, static_cast<u16>(k.counter)},
                       {kCounter + 2, static_cast<u16>(static_cast<u32>(k.counter) >> 16)}});

    // The calls into the stand-ins, with their return points.
    std::vector<u32> targets = {kBusy};
    std::vector<u64> ras = {0x3BF920};
    if (k.drawn.markers) {
      targets.insert(targets.end(), {kMarker, kMarker});
      ras.insert(ras.end(), {0x3BF980, 0x3BF994});
    }
    if (k.drawn.caption) {
      targets.insert(targets.end(), {kPrinter, kPrinter, kPrinter});
      // The last printer call returns to 0x1000, the caption's own caller, because the routine
      // jumps there after restoring ra.
      ras.insert(ras.end(), {0x3BF9BC, 0x3BF9E0, 0x1000});
    }
    ASSERT_EQ(call_targets(o), targets);
    EXPECT_EQ(return_addresses::returns(), ras);
    const u32 depth = o.calls[0].depth;
    // With a caption the last call is left out of the comparison, since it is made one level
    // higher than the others.
    for (u32 i = 0; i + (k.drawn.caption ? 1 : 0) < o.calls.size(); ++i) EXPECT_EQ(o.calls[i].depth, depth);

    // The routine's own calls, by the labels they return to.
    EXPECT_TRUE(direct_calls::reached(0x3BF918)) << "0x3BF7D8 returns to 0x3BF918";
    // These are the return points of the two counter calls, which a busy answer skips.
    EXPECT_EQ(direct_calls::reached(0x3BF930), k.busy == 0);
    EXPECT_EQ(direct_calls::reached(0x3BF940), k.busy == 0);
    // An even quotient is the cheapest path that reads the counter, so a higher total means an odd
    // one. Counter 28 with the flag clear costs 53 against 47.
    const bool odd = k.busy == 0 && k.cycles > kHead + kCounterPart + kLast + (k.drawn.caption ? kText : kExit);
    EXPECT_EQ(direct_calls::reached(0x3BF968), odd) << "0x3BF808 after an odd quotient returns to 0x3BF968";
    EXPECT_EQ(k.drawn.markers, odd && k.flag != 0);
    EXPECT_TRUE(direct_calls::reached(0x3BF99C));

    if (k.drawn.markers) {
      const std::vector<harness::StubCall> m = stub_calls_to(o, kMarker);
      for (u32 i = 0; i < 2; ++i) {
        EXPECT_EQ(m[i].a[0], i);
        EXPECT_EQ(m[i].a[1], i == 0 ? 0x101u : 0x173u);
        EXPECT_EQ(m[i].a[2], 0x140u);
        EXPECT_EQ(m[i].a[3], 5u);
      }
    }
    if (k.drawn.caption) {
      const std::vector<harness::StubCall> p = stub_calls_to(o, kPrinter);
      const u64 text = sx(text_word(kEntryShown));
      EXPECT_EQ(p[0].a[0], 0x51F1B8u);
      EXPECT_EQ(p[0].a[1], 0xAu);
      EXPECT_EQ(p[0].a[2], 4u);
      EXPECT_EQ(p[0].a[3], text) << "the entry's text word";
      EXPECT_EQ(p[1].a[0], 0x51F298u);
      EXPECT_EQ(p[1].a[1], 0x115u);
      EXPECT_EQ(p[1].a[2], 0x140u);
      EXPECT_EQ(p[1].a[3], 0xAu);
      EXPECT_EQ(p[1].t[0], 4u);
      EXPECT_EQ(p[1].t[1], 4u);
      EXPECT_EQ(p[2].a[0], 0x51F1C8u);
      // Odd and oversized widths show the rounding: 0x283 gives -3 / 2 = -1 where an arithmetic
      // shift would give -2, and 0x281 gives 0. A negative result is expected sign-extended in a1.
      const i32 x = (0x280 - static_cast<i32>(k.width)) / 2;  // C++ divides toward zero too
      EXPECT_EQ(p[2].a[1], sx(static_cast<u32>(x))) << "centred on the first text's width";
      EXPECT_EQ(p[2].a[2], 0x154u);
      EXPECT_EQ(p[2].a[3], 0xAu);
      EXPECT_EQ(p[2].t[0], 4u);
      EXPECT_EQ(p[2].t[1], k.drawn.colour);
      EXPECT_EQ(p[2].t[2], text);
      EXPECT_EQ(p[2].depth + 1, depth) << "the last text is a jump at the routine's depth";
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0x999u) << "the last text's v0";
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
    for (u32 r : {s0, s1, s2}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r)) << r;
    // what each path may write: the entry's address in a0, the counter's tests
    // in v1, the markers' a1-a3, the texts' a1-a3, t0-t2 and the halving in v1
    if (k.drawn.caption) {
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, sp, gp, ra}));
    } else if (k.drawn.markers || k.busy == 0) {
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, sp, gp, ra}));
    } else {
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, sp, gp, ra}));
      EXPECT_EQ(o.ctx.gpr[a0].lo, kTable + 8 * kEntryShown) << "0x3BF7D8's address of the entry";
    }
    // The caption's frame is 0x40 bytes, one slot more than the move's, to hold s2 as well.
    EXPECT_EQ(rd64(kSp - 0x40), harness::register_mark(s0));
    EXPECT_EQ(rd64(kSp - 0x30), harness::register_mark(s1));
    EXPECT_EQ(rd64(kSp - 0x20), harness::register_mark(s2));
    EXPECT_EQ(rd64(kSp - 0x10), 0x1000u);
    for (u32 off : {0x38u, 0x28u, 0x18u, 0x08u}) EXPECT_EQ(rd64(kSp - off), 0xCCCCCCCCCCCCCCCCull) << off;
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// The cursor is read as a signed halfword: 0xFFFF names the word before the
// table; the caption takes the text word of the entry it names.
TEST_F(Cursor, TheCaptionTakesTheTextOfTheEntryTheSignedCursorNames) {
  // Entry 20 has a text like the others, although the copy routine passes over it.
  const struct {
    u16 cursor;
    i32 entry;
  } cases[] = {{0, 0}, {20, 20}, {0xFFFF, -1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.cursor);
    // Answering busy keeps the counter out of the path, so its value, left as fixture bytes,
    // cannot change the cycle total.
    answers_in_turn::answers[kBusy] = {{1, 0}};
    answers_in_turn::answers[kPrinter] = {{0x80, 0}, {0x55, 0}, {0x66, 0}};
    const harness::Outcome o = run(kCaption, [&k](EeContext&) {
      wr16(kCursor, k.cursor);
      wr16(kFlag, 1);
    });
    const std::vector<harness::StubCall> p = stub_calls_to(o, kPrinter);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].a[3], sx(text_word(k.entry)));
    EXPECT_EQ(p[2].t[2], sx(text_word(k.entry)));
    EXPECT_EQ(p[2].a[1], 0x100u) << "(0x280 - 0x80) / 2";
    EXPECT_EQ(o.cycles, 8u + 6 + 2 + 2 + 2 + 2 + 2 + 6 + 9 + 18);
  }
}

// The counter word comes from 0x3BDF60, called twice.
TEST_F(Cursor, TheCaptionReadsTheCounterThroughItsRoutine) {
  answers_in_turn::answers[kBusy] = {{0, 0}};
  const harness::Outcome o = run(kCaption, [](EeContext&) {
    wr16(kCursor, kEntryShown);
    // With the flag clear neither markers nor texts are drawn, so the busy answer is the only one
    // needed.
    wr16(kFlag, 0);
    wr32(kCounter, 24);
  });
  u32 n = 0;
  for (u32 a : harness::probes()) n += a == kCounterWord;
  EXPECT_EQ(n, 2u);
}

// ---- the entry sweep ---------------------------------------------------------------------------------

TEST_F(Cursor, TheSweepEndsFromEveryEntry) {
  const std::vector<u32> mine = harness::entries_in<L>({{0x3BF7D0, 0x3BFA40}});
  EXPECT_EQ(mine.size() - 1, 24u);
  // The two permitted ranges cover the cursor with the flag behind it (4 bytes) and the copy's
  // target (2 bytes). The frame size is that of the caption, the larger of the two.
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               zero_registers(c, kSp, kGp);
                               return_addresses::rerun();
                               small_data();
                               write_table();
                               // the two frames' ra slots
                               wr64(kSp + 0x20, 0x1000);
                               // An entry in mid-routine skips the code that saves ra, yet the
                               // exit still loads it: from sp + 0x20 in the move's 0x30-byte frame
                               // and from sp + 0x30 in the caption's 0x40-byte one. Without 0x1000
                               // there, the run would return to a stray address.
                               wr64(kSp + 0x30, 0x1000);
                             },
                         .max_dispatches = 1000,
                         .writes = {{kCursor, 4}, {kTarget, 2}},
                         .frame = 0x40};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
