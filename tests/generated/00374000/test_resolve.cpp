// Request codes to ids and the code remap of unit 0x374000 (with the
// harness probes); 0x3ABCC0 is a scripted stub, every other unit a recording
// stub. The id tables and both jump tables are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/00374000/requests.h"

REMOTE_COMMAND_STUB_UNIT()

namespace {

using namespace u15;

constexpr u32 kResolve = 0x3755C8, kRemap = 0x3757B8, kModeTest = 0x3ABCC0;
constexpr u32 kSelector = kGp - 0x743A, kAlternation = kGp - 0x71AC;
constexpr u32 kIdsA = 0x5007F8, kIdsB = 0x500878, kCodeTable = 0x500900, kRemapTable = 0x500920;
// The six sequences of the code table, in the fixture's order for 0x321-0x326.
constexpr u32 kSequences[6] = {0x3756B8, 0x375704, 0x375720, 0x375730, 0x375764, 0x375780};

// Ids with the top bit set come back zero-extended: all of the first table's,
// the second's at even selectors.
u16 id_a(u32 sel, u32 half) { return static_cast<u16>(0x9000 + 0x10 * sel + half); }
u16 id_b(u32 sel, u32 half) { return static_cast<u16>((sel % 2 ? 0x2000 : 0xA000) + 0x10 * sel + half); }

// Remap targets: k = code - 0x209 picks one-step target k % 17 (16 = the
// code unchanged).
u32 remap_target(u32 k) { return k % 17 < 16 ? 0x3757E4 + 8 * (k % 17) : 0x375860; }

class Resolve : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    for (u32 sel = 0; sel < 21; ++sel)
      for (u32 h = 0; h < 3; ++h) {
        wr16(kIdsA + 6 * sel + 2 * h, id_a(sel, h));
        wr16(kIdsB + 6 * sel + 2 * h, id_b(sel, h));
      }
    for (u32 k = 0; k < 6; ++k) wr32(kCodeTable + 4 * k, kSequences[k]);
    for (u32 k = 0; k < 227; ++k) wr32(kRemapTable + 4 * k, remap_target(k));
    wr32(kAlternation, 4);
  }
  void TearDown() override { harness::script(kModeTest, {}); }
  static harness::Outcome resolve(u64 code, u16 selector, u64 mode_test, Spans writes = {}) {
    harness::script(kModeTest, answer(mode_test));
    const u32 counter = rd32(kAlternation);
    harness::Setup s{.init = unit_test::from_marked(kSp, kGp,
                                                    [=](EeContext& c) {
                                                      remote_command::clear();
                                                      wr16(kSelector, selector);
                                                      wr32(kAlternation, counter);
                                                      c.gpr[a0].lo = code;
                                                    }),
                     .memory = {{ram(kAlternation), 4}},
                     .writes = writes};
    return harness::checked_run(kResolve, s);
  }
};

TEST_F(Resolve, CodesBelow800AreTheirOwnIds800HasNone) {
  const struct {
    u64 code, want, cycles;
  } cases[] = {{0x31F, 0x31F, 13}, {5, 5, 13}, {0, 0, 13}, {sx(0xFFFFFFFFu), sx(0xFFFFFFFFu), 13}, {800, 0, 15}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.code);
    const harness::Outcome o = resolve(k.code, 3, 1);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, sp, ra, v0, v1, a0}));
  }
}

TEST_F(Resolve, TheSequencesOfTheCodeTable) {
  // cycles: to the table jump (31 without the mode; 45 with it: the remap's
  // 7 and the 0x321 and 0x322 tests), then the sequence and the exit.
  const struct {
    const char* what;
    u32 code;
    u16 selector;
    u64 mode, want, tail;
  } cases[] = {
      {"0x322 on the first table", 0x322, 7, 0, id_a(7, 0), 12},
      {"0x323 at selector 0", 0x323, 0, 0, 0x63, 8},
      {"0x323 at selector 25 acts as 0", 0x323, 25, 0, 0x63, 8},
      {"0x323 at selector 2", 0x323, 2, 0, 0, 8},
      {"0x324 at 9", 0x324, 9, 0, 0x85, 8},
      {"0x324 at 11", 0x324, 11, 0, 0x8C, 11},
      {"0x324 at 18", 0x324, 18, 0, 0xA4, 14},
      {"0x324 at 20", 0x324, 20, 0, 0, 16},
      {"0x325 at 1", 0x325, 1, 0, 0x67, 9},
      {"0x325 at 15", 0x325, 15, 0, 0x67, 11},
      {"0x325 at 14", 0x325, 14, 0, 0, 11},
      {"0x326 at 1", 0x326, 1, 0, 0x9A, 9},
      {"0x326 at 15 with the mode", 0x326, 15, 1, 0x9A, 11},
      {"0x326 at 0", 0x326, 0, 0, 0, 11},
      {"0x324 at 21 acts as 0", 0x324, 21, 1, 0, 16},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = resolve(k.code, k.selector, k.mode);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
    EXPECT_EQ(o.calls.size(), 2u);
    EXPECT_EQ(o.cycles, (k.mode ? 45u : 31u) + k.tail);
    EXPECT_EQ(rd32(kAlternation), 4u);
  }
}

// Two successive requests that alternate read +2 and +4 of the record in
// turn; the counter counts each.
TEST_F(Resolve, TheAlternationReadsTwoHalvesOfOneRecordInTurn) {
  for (const u64 mode : {u64{0}, u64{1}}) {
    SCOPED_TRACE(mode);
    wr32(kAlternation, 4);
    const u16 sel = 6;
    const u16 want[2] = {mode ? id_b(sel, 1) : id_a(sel, 1), mode ? id_b(sel, 2) : id_a(sel, 2)};
    for (u32 n = 0; n < 2; ++n) {
      const harness::Outcome o = resolve(0x321, sel, mode, {{kAlternation, 4}});
      EXPECT_EQ(o.ctx.gpr[v0].lo, want[n]) << n;
      EXPECT_EQ(rd32(kAlternation), 5u + n);
      // Without the mode: the table jump, the set-up, the counter and the
      // half; with it: the remap, the 0x321 test and the shared half.
      EXPECT_EQ(o.cycles, mode ? 53u : 50u) << n;
      EXPECT_EQ(o.stores.size(), 3u + 1u);  // the frame and the counter
    }
  }
}

TEST_F(Resolve, WithTheModeSet0x322ReadsTheSecondTableAndLaterCodesHaveNone) {
  harness::Outcome o = resolve(0x322, 20, 1);
  EXPECT_EQ(o.ctx.gpr[v0].lo, id_b(20, 0));
  EXPECT_EQ(o.cycles, 47u);
  o = resolve(0x322, 3, 1);
  EXPECT_EQ(o.ctx.gpr[v0].lo, id_b(3, 0));
  EXPECT_EQ(o.cycles, 47u);
  for (const u32 code : {0x327u, 0x400u, 0x7FFFu}) {
    SCOPED_TRACE(code);
    for (const u64 mode : {u64{0}, u64{1}}) {
      o = resolve(code, 4, mode);
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
      ASSERT_EQ(o.calls.size(), 2u);
      EXPECT_EQ(o.calls[0].target, kModeTest);
      EXPECT_EQ(o.calls[1].target, kModeTest);
      EXPECT_EQ(o.cycles, mode ? 44u : 30u);
    }
  }
}

TEST_F(Resolve, RemapThroughItsTable) {
  // Outside 0x209-0x2EB the code comes back without the table: its words
  // would send the jump nowhere.
  const struct {
    u64 code, want, cycles;
  } cases[] = {
      {0x208, 0x208, 7},      {0x2EC, 0x2EC, 7},  {0x209, 0xC2, 12},
      {0x209 + 15, 0xD1, 12}, {0x209 + 16, 0x209 + 16, 12}, {0x209 + 17 + 3, 0xC5, 12},
      {0x2EB, 0xC2 + 226 % 17, 12},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.code);
    const bool inside = k.code >= 0x209 && k.code <= 0x2EB;
    if (!inside) std::memset(ram(kRemapTable), 0, 227 * 4);
    const u64 code = k.code;
    const harness::Outcome o =
        harness::checked_run(kRemap, {.init = unit_test::from_marked(kSp, kGp, [code](EeContext& c) {
                                        remote_command::clear();
                                        c.gpr[a0].lo = code;
                                      })});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
    EXPECT_EQ(o.ctx.gpr[a1].lo, code);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, sp, ra, v0, v1, a0, a1}));
    if (!inside)
      for (u32 j = 0; j < 227; ++j) wr32(kRemapTable + 4 * j, remap_target(j));
  }
}

}  // namespace
