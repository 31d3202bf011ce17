// The grid entry tables of unit 0x354000 (with the harness probes): the flag
// byte, the entry word with rows 56-58 read from rows 34-36, the entry state
// and the row test. The tables at 0x455E50, 0x51B678 and 0x5227F8 and the
// unlock flags are game data: fixtures. Unit 0x3BC000 is a scripted stand-in
// that answers its flag byte and flag bit readers from the fixture, every
// other unit a recording stub.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/rpc_stub.h"
#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

U10_RPC_STUB_UNIT()
RPC_STUB_SCRIPTED_UNIT(003bc000)

namespace {

using namespace unit_test;
namespace rs = rpc_stub;
using L = kit::UnitInfo<0x354000>;

constexpr u32 kFlag = 0x3543F0, kWord = 0x3543F8, kState = 0x3544C8, kRow = 0x3545A8, kEnd = 0x354600;
constexpr u32 kWords = 0x455E50, kBits = 0x51B678, kGroups = 0x5227F8, kUnlock = 0x439C70, kSpecial = 0x439C97;
constexpr u32 kFlagByte = u12_unit::kGp - 0x6095;  // 0x5F705B
constexpr u32 kReadSpecial = 0x3BFDC8, kReadBit = 0x3BFDD8;
constexpr u32 kSp = 0x1F0000;
constexpr u32 kCodes = 8 * 64;

// Every word distinct, with the top bit set so that the sign extension shows.
constexpr u32 word_at(u32 index) { return 0x80000000u | (index * 0x10001u + 0x77); }

// No entry anywhere, no unlock bit, every row without groups; the stand-ins
// read the flag byte and the unlock word as the game's readers do.
void clear_tables() {
  std::memset(ram(kWords), 0, 4 * kCodes);
  std::memset(ram(kBits), 0xFF, kCodes);
  std::memset(ram(kGroups), 0xFF, kCodes);
  wr64(kUnlock, 0);
  *ram(kSpecial) = 0;
  rs::script(kReadSpecial, [](EeContext& c, const rs::Call&, unsigned) { c.gpr[v0].lo = *ram(kSpecial); });
  rs::script(kReadBit, [](EeContext& c, const rs::Call& call, unsigned) {
    c.gpr[v0].lo = (rd64(kUnlock) >> (call.arg[0] & 63)) & 1;
  });
}

// An entry: its word (0 = none), its unlock bit (-1 = never) and group.
void put_entry(u32 code, u32 word, i8 bit, i8 group) {
  wr32(kWords + 4 * code, word);
  *ram(kBits + code) = static_cast<u8>(bit);
  *ram(kGroups + code) = static_cast<u8>(group);
}

harness::Setup regs(u64 a0v, u64 a1v, std::function<void()> tables = {}) {
  return u12_unit::logged_run(kSp, [a0v, a1v, tables](EeContext& c) {
    clear_tables();
    if (tables) tables();
    c.gpr[a0].lo = a0v;
    c.gpr[a1].lo = a1v;
  });
}

class Grid : public u12_unit::StandIns {};

TEST_F(Grid, FlagIsTheZeroExtendedByte) {
  for (const u8 b : {u8{0}, u8{1}, u8{0x9C}}) {
    const harness::Outcome o = harness::checked_run(kFlag, u12_unit::logged_run(kSp, [b](EeContext&) {
                                                      *ram(kFlagByte) = b;
                                                    }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, b);
    EXPECT_EQ(o.cycles, 2u);
  }
}

// Codes 448-471 take the words 272-295; the neighbours of those rows and
// codes past them keep their own.
TEST_F(Grid, EntryWordIndexRemapsRows56To58Only) {
  const struct {
    u32 code, index;
    u64 cycles;
  } cases[] = {{0, 0, 16},     {7, 7, 16},     {272, 272, 16}, {447, 447, 16}, {448, 272, 16}, {455, 279, 16},
               {456, 280, 18}, {463, 287, 18}, {464, 288, 20}, {471, 295, 20}, {472, 472, 16}, {479, 479, 16}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.code);
    const harness::Setup s = regs(k.code, 0, [] {
      for (u32 i = 0; i < kCodes; ++i) wr32(kWords + 4 * i, word_at(i));
    });
    const harness::Outcome o = harness::checked_run(kWord, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<i32>(word_at(k.index))));
    EXPECT_EQ(o.ctx.gpr[v1].lo, kWords + 4 * k.index);
    EXPECT_EQ(o.ctx.gpr[a1].lo, k.code);
    EXPECT_EQ(o.ctx.gpr[a0].lo, k.index == k.code ? u64{k.code} : u64{kWords});
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// Row 10's codes are 80-87: the row's group in column 0 is 4.
TEST_F(Grid, EntryStateFromTheWordTheUnlockBitAndTheGroups) {
  const auto row10 = [] {
    put_entry(80, 0x11, 3, 4);   // available, the row's own group
    put_entry(81, 0, 3, 4);      // no word
    put_entry(82, 0x22, -1, 4);  // never unlocked
    put_entry(83, 0x33, 40, 4);  // bit 40 set, same group
    put_entry(84, 0x44, 41, 5);  // bit 41 set, another group
    put_entry(85, 0x55, 2, 4);   // bit 2 clear
    wr64(kUnlock, (u64{1} << 3) | (u64{1} << 40) | (u64{1} << 41));
  };
  const struct {
    const char* what;
    u32 row, col;
    std::function<void()> tables;
    u64 state;
    std::vector<u32> calls;
    u64 own;
  } cases[] = {
      {"row 57 reads no table", 57, 0, {}, 1, {}, 22},
      {"row 57 column 7", 57, 7, {}, 1, {}, 22},
      {"row 58 column 3", 58, 3, {}, 1, {}, 22},
      {"row 56 column 0", 56, 0, {}, 1, {}, 20},
      {"row 56 column 7", 56, 7, {}, 1, {}, 20},
      {"row 56 column 3, flag clear", 56, 3, {}, 0, {kReadSpecial}, 22},
      {"row 56 column 3, flag set", 56, 3, [] { *ram(kSpecial) = 1; }, 1, {kReadSpecial}, 22},
      {"row 56 column 3, flag 0x80", 56, 3, [] { *ram(kSpecial) = 0x80; }, 1, {kReadSpecial}, 22},
      {"column 0 of its own group", 10, 0, row10, 1, {kReadBit}, 43},
      {"no word", 10, 1, row10, 0, {}, 23},
      {"bit byte -1", 10, 2, row10, 0, {}, 34},
      {"bit 40, same group", 10, 3, row10, 1, {kReadBit}, 43},
      {"bit 41, another group", 10, 4, row10, 2, {kReadBit}, 43},
      {"bit clear", 10, 5, row10, 0, {kReadBit}, 38},
      {"row without groups", 10, 4, [&row10] { row10(); *ram(kGroups + 80) = 0xFF; }, 1, {kReadBit}, 41},
      {"the row's group byte, not column 0's word", 10, 4,
       [&row10] { row10(); wr32(kWords + 4 * 80, 0); *ram(kGroups + 80) = 5; }, 1, {kReadBit}, 43},
      // Row 34's entries, which rows 56-58 share the words of, keep the rule.
      {"row 34 another group", 34, 1, [] { put_entry(273, 1, 0, 9); put_entry(272, 0, -1, 8); wr64(kUnlock, 1); },
       2, {kReadBit}, 43},
      // Row 59 is past the unsigned test: its code 472 reads its own entry.
      {"row 59 without a word", 59, 0, [] { put_entry(296, 1, 0, -1); wr64(kUnlock, 1); }, 0, {}, 25},
      {"row 59 with a word", 59, 0, [] { put_entry(472, 1, 0, -1); wr64(kUnlock, 1); }, 1, {kReadBit}, 43},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = regs(k.row, k.col, k.tables);
    const harness::Outcome o = harness::checked_run(kState, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.state);
    std::vector<u32> stand_ins;
    for (const rs::Call& call : rs::log()) stand_ins.push_back(call.target);
    EXPECT_EQ(stand_ins, k.calls);
    if (!k.calls.empty() && k.calls[0] == kReadBit) {
      EXPECT_EQ(rs::log()[0].arg[0], u64{*ram(kBits + 8 * k.row + k.col)}) << "the entry's unlock bit";
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, ra, sp, gp}));
    EXPECT_EQ(harness::own_cycles(kState, kState, kRow, s).own, k.own);
  }
}

// Only columns 0-5 are asked, in order, and the first state other than 0
// ends the walk with 1.
TEST_F(Grid, RowHasEntryAsksColumnsZeroToFive) {
  const struct {
    const char* what;
    u32 row;
    std::function<void()> tables;
    u64 has;
    u32 asked;
  } cases[] = {
      {"columns 6 and 7 alone", 12, [] { put_entry(102, 1, 0, -1); put_entry(103, 1, 0, -1); wr64(kUnlock, 1); }, 0, 6},
      {"nothing", 12, {}, 0, 6},
      {"column 4", 12, [] { put_entry(100, 1, 0, -1); wr64(kUnlock, 1); }, 1, 5},
      {"column 5 of another group", 12, [] { put_entry(96, 0, 0, 1); put_entry(101, 1, 0, 2); wr64(kUnlock, 1); }, 1, 6},
      {"row 57 at once", 57, {}, 1, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = regs(k.row, 0, k.tables);
    const harness::Outcome o = harness::checked_run(kRow, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.has);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, ra, sp, gp}));
    // The own charge counts the columns asked.
    const u64 want = k.has ? 18u + 7u * (k.asked - 1) : 8u + 7u * 6u + 6u;
    EXPECT_EQ(harness::own_cycles(kRow, kRow, kEnd, s).own, want);
  }
}

// ---- the entry sweep and the unit's misses --------------------------------------------

TEST_F(Grid, TheEntrySweepEndsFromEveryEntry) {
  const std::vector<u32> mine = harness::entries_in<L>({{kFlag, kEnd}});
  EXPECT_EQ(mine.size() - 1, 11u);
  const harness::Setup s{.init = from_marked(kSp, u12_unit::kGp,
                                             [](EeContext& c) {
                                               clear_tables();
                                               put_entry(80, 1, 0, -1);
                                               wr64(kUnlock, 1);
                                               c.gpr[a0].lo = 10;
                                               c.gpr[a1].lo = 0;
                                               for (u32 r : {s0, s1, s2}) c.gpr[r].lo = 80;
                                               c.gpr[v1].lo = kWords;
                                               for (u32 off = 0; off < 0x40; off += 16) wr64(kSp + off, 0x1000);
                                             }),
                         .max_dispatches = 1000,
                         .frame = 0x40};
  testsupport::StderrCapture quiet;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
