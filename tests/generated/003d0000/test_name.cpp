// The three-letter name entry of unit 0x3D0000 (with the harness probes):
// the default name, the name-table test, the finish, the start and the
// step with its modes. The string copy, the string compare, the range wrap
// and the default-name lookup of unit 0x35C000 run real; every other unit
// is a recording stub. The character set (0x520BE8), the six table names
// (0x4443D8), the default names (0x415CC0), the initial name (0x5F6778), the
// pad words (0x415728, 0x415738) and the name record are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/generated/003d0000/unit_3d0000.h"
#include "tests/generated/common/zeroed_registers.h"

namespace {

using namespace unit_test;

// The unit's globals sit at their real addresses, while the record and the strings the tables
// point to are laid out from 0x600000 up.
constexpr u32 kGp = 0x5FD0F0, kSp = 0x1F0000;
constexpr u32 kRec = 0x600000, kTableNames = 0x600100, kDefaults = 0x600200, kDefaultNames = 0x600400;
constexpr u32 kCharset = 0x520BE8, kTable = 0x4443D8, kDefaultTable = 0x415CC0, kInitial = 0x5F6778;
// A pad index steps these words by four bytes, so index -1 reads 0x415724 for the face buttons and
// 0x415734 for the directions.
constexpr u32 kFace = 0x415728, kDirs = 0x415738;
// The routines lie back to back, so the address after each one serves as the end of its range in
// own_cycles; the step's range ends at 0x3D0528.
constexpr u32 kLoad = 0x3D01C0, kTest = 0x3D0220, kFinish = 0x3D0290, kStart = 0x3D0308, kStep = 0x3D0350;

class Name : public EveryUnitTest<kSp, kGp> {};

// Takes a copy, so a snapshot made after a run survives when the fixture is laid down again over
// the same memory.
std::vector<u8> bytes(u32 at, u32 n) { return std::vector<u8>(ram(at), ram(at) + n); }

// Valid for i from 0 to 42. Index 40 is '<', which the step treats as delete, and 41 is '=', which
// it treats as end; 42 (0xA5) is the last one the selection can reach.
u8 charset(u32 i) {
  if (i < 26) return static_cast<u8>('A' + i);
  if (i < 36) return static_cast<u8>('0' + i - 26);
  const u8 rest[7] = {' ', '.', '-', 0x81, '<', '=', 0xA5};
  return rest[i - 36];
}

// The default name of character k: three bytes, the third with the sign bit.
std::vector<u8> default_name(u32 k) {
  // For the record's default index 5 this gives 'f', '5', 0x85, the bytes the finishing cases
  // expect. Index 38 gives 'm', '8', 0xA6.
  return {static_cast<u8>('a' + k % 26), static_cast<u8>('0' + k % 10), static_cast<u8>(0x80 | k)};
}

// "K  " is what K, L, M becomes when it is finished at cursor 1, so that case falls back to the
// default name. "KL." and the empty string test that the compare takes the whole string and not a
// prefix.
const char* const kTableStrings[6] = {"ZZZ", "QQ", "K  ", "XYZ", "", "KL."};

void game_data() {
  for (u32 i = 0; i < 43; ++i) ram(kCharset)[i] = charset(i);
  ram(kCharset)[43] = 0x3C;  // past the set
  for (u32 i = 0; i < 6; ++i) {
    // The slot is cleared first, so the shorter names and the empty one end in a 0 whatever an
    // earlier case left there.
    std::memset(ram(kTableNames + 8 * i), 0, 8);
    std::memcpy(ram(kTableNames + 8 * i), kTableStrings[i], std::strlen(kTableStrings[i]));
    wr32(kTable + 4 * i, kTableNames + 8 * i);
  }
  // Forty entries are laid down although index 39 is refused, so that refusal comes from the
  // routine's range check and not from a missing table entry.
  for (u32 k = 0; k < 40; ++k) {
    // the table holds where each name's address is kept
    wr32(kDefaultTable + 4 * k, kDefaults + 4 * k);
    wr32(kDefaults + 4 * k, kDefaultNames + 4 * k);
    const std::vector<u8> n = default_name(k);
    std::memcpy(ram(kDefaultNames + 4 * k), n.data(), 3);
    // A fourth byte other than 0 shows that the 0 after a copied name is written by the routine
    // and not taken from the source.
    ram(kDefaultNames + 4 * k)[3] = 0x55;
  }
  std::memcpy(ram(kInitial), "---\0", 4);
  // Clears both groups of pad words from two indices below the first face word, so a pad index of
  // -1 reads 0 unless the case sets it.
  for (u32 a = kFace - 8; a < kDirs + 16; a += 2) wr16(a, 0);
}

// The record: the name, the cursor, the flags, the selection, the default
// index 5, the pads; every other byte distinct.
void record(const std::vector<u8>& name, u16 cursor, u16 sel, i8 p, i8 q) {
  // The step 13 is odd, so the 24 bytes are all different and a store to a wrong offset shows up
  // in the comparison.
  for (u32 i = 0; i < 24; ++i) ram(kRec)[i] = static_cast<u8>(0xB1 + 13 * i);
  std::memcpy(ram(kRec), name.data(), 4);
  wr16(kRec + 4, cursor);
  // The two flags start as neither 0 nor 1, so a case that expects either value proves that the
  // step wrote it.
  ram(kRec + 6)[0] = 0x77;
  ram(kRec + 7)[0] = 0x66;
  wr16(kRec + 8, sel);
  wr16(kRec + 10, 5);
  ram(kRec + 16)[0] = static_cast<u8>(p);
  ram(kRec + 17)[0] = static_cast<u8>(q);
}

// One call of the step in mode 0: the record and pad words before it, and the record and v0 after
// it. p and q are the signed pad indices; face_p and dir_p are the words of the first pad, face_q
// and dir_q those of the second.
struct StepCase {
  const char* what;
  std::vector<u8> name;
  u16 cursor, sel;
  i8 p, q;
  u16 face_p, face_q, dir_p, dir_q;
  std::vector<u8> want_name;
  u16 want_cursor;
  // want_face is 1 when a button in bits 0x10 to 0x80 was down on either pad; want_moved is 1 when
  // the directions gave a net change of the selection.
  u8 want_face, want_moved;
  u16 want_sel;
  // The value of v0: 1 once the name is finished, 0 while entry goes on.
  u64 result;
  u32 cycles;    // 0: not asserted
  u32 far = 0;  // a cursor's byte outside the record: kRec + far
};

// The fourth byte is 0x7F and not 0, so a terminator appears in the result only if the routine
// stored one.
const std::vector<u8> kKLM = {'K', 'L', 'M', 0x7F};

// The selected character is written at the cursor even without a button: cursor 1 with selection 5
// turns KLM into KFM. Right and down add 1, left and up subtract 1, and the sum is wrapped to
// 0..42. In the case with 0x6000 and 0x8000, right and down give +2 and left gives -1, so 26
// becomes 27, the character '1'.
const StepCase kSteps[] = {
    {"no buttons", kKLM, 1, 5, 0, 1, 0, 0, 0, 0, {'K', 'F', 'M', 0x7F}, 1, 0, 0, 5, 0, 74},
    {"up from 0 wraps to 42", kKLM, 0, 0, 0, 1, 0, 0, 0x1000, 0, {0xA5, 'L', 'M', 0x7F}, 0, 0, 1, 42, 0, 75},
    {"down from 42 wraps to 0", kKLM, 2, 42, 0, 1, 0, 0, 0, 0x4000, {'K', 'L', 'A', 0x7F}, 2, 0, 1, 0, 0, 75},
    {"up and down together", kKLM, 0, 7, 0, 1, 0, 0, 0x1000, 0x4000, {'H', 'L', 'M', 0x7F}, 0, 0, 0, 7, 0, 74},
    {"right on the second pad", kKLM, 1, 10, 0, 1, 0, 0, 0, 0x2000, {'K', 'L', 'M', 0x7F}, 1, 0, 1, 11, 0, 0},
    {"left", kKLM, 1, 11, 0, 1, 0, 0, 0x8000, 0, {'K', 'K', 'M', 0x7F}, 1, 0, 1, 10, 0, 0},
    {"all four: they cancel", kKLM, 1, 11, 0, 1, 0, 0, 0xF000, 0, {'K', 'L', 'M', 0x7F}, 1, 0, 0, 11, 0, 0},
    {"delete at cursor 0", kKLM, 0, 40, 0, 1, 0x40, 0, 0, 0, {'<', 'L', 'M', 0x7F}, 0, 1, 0, 40, 0, 81},
    {"delete at cursor 2", kKLM, 2, 40, 0, 1, 0, 0x20, 0, 0, {'K', 'L', ' ', 0x7F}, 1, 1, 0, 40, 0, 0},
    {"the third character finishes", kKLM, 2, 2, 0, 1, 0x10, 0, 0, 0, {'K', 'L', 'C', 0}, 3, 1, 0, 2, 1, 0},
    {"end after one character: a table name, so the default", kKLM, 1, 41, 0, 1, 0x80, 0, 0, 0,
     {'f', '5', 0x85, 0}, 3, 1, 0, 41, 1, 0},
    {"end after two: no table name", kKLM, 2, 41, 0, 1, 0x80, 0, 0, 0, {'K', 'L', ' ', 0}, 3, 1, 0, 41, 1, 0},
    {"a face button at cursor 3", kKLM, 3, 3, 0, 1, 0x40, 0, 0, 0, {'K', 'L', 'M', 0}, 3, 1, 0, 3, 1, 0},
    {"a character entered", kKLM, 0, 0, 0, 1, 0x10, 0, 0, 0, {'A', 'L', 'M', 0x7F}, 1, 1, 0, 0, 0, 0},
    {"the second pad at -1", kKLM, 0, 25, 0, -1, 0, 0, 0, 0, {'Z', 'L', 'M', 0x7F}, 1, 1, 0, 25, 0, 0},
    {"buttons outside the face bits", kKLM, 1, 26, 0, 1, 0x0F0F, 0x0100, 0, 0, {'K', '0', 'M', 0x7F}, 1, 0, 0, 26,
     0, 0},
    {"the first pad at -1, the words' top bits", kKLM, 1, 26, -1, 0, 0x8000, 0x8000, 0x6000, 0x8000,
     {'K', '1', 'M', 0x7F}, 1, 0, 1, 27, 0, 75},
    {"a selection with the top bit is above 42: 0", kKLM, 0, 0x8000, 0, 1, 0, 0, 0, 0, {'A', 'L', 'M', 0x7F}, 0, 0,
     0, 0, 0, 74},
    {"a cursor with the top bit: its 0 far past the record", kKLM, 0x8000, 5, 0, 1, 0, 0, 0, 0, kKLM, 0x8000, 0, 0, 5,
     0, 74, 0x8000},
};

TEST_F(Name, TheStepMovesWritesAndFinishes) {
  for (const StepCase& k : kSteps) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    // Runs twice: once to prepare the call, and once more after it to rebuild the starting record
    // from which the expected bytes are made.
    const auto init = [&](EeContext& c) {
      game_data();
      record(k.name, k.cursor, k.sel, k.p, k.q);
      // A value other than 0, so the step's 0 at this far address can be seen.
      if (k.far) ram(kRec + k.far)[0] = 0x99;
      // A negative index works here because the unsigned sum wraps: with p = -1 the address is
      // kFace - 4.
      wr16(kFace + 4 * k.p, k.face_p);
      wr16(kDirs + 4 * k.p, k.dir_p);
      // With q = -1 the case's face_q and dir_q are not used. The direction word of that pad stays
      // at the 0 from game_data, and the face button alone enters the character.
      if (k.q == -1) {
        wr16(kFace - 4, 0x80);  // the second pad's face word at 0x415724
      } else {
        wr16(kFace + 4 * k.q, k.face_q);
        wr16(kDirs + 4 * k.q, k.dir_q);
      }
      c.gpr[a0].lo = kRec;
      c.gpr[a1].lo = 0;
    };
    // The ten bytes are the name, the cursor, the two flags and the selection. The default index
    // and the pads that follow are not among the declared writes.
    harness::Spans writes = {{kRec, 10}};
    if (k.far) writes.push_back({kRec + k.far, 1});
    const harness::Setup setup{.init = from_marked(kSp, kGp, init), .writes = writes};
    const harness::Outcome o = harness::checked_run(kStep, setup);
    // This must come before init runs again, because init puts 0x99 back at the same address.
    if (k.far) {
      EXPECT_EQ(ram(kRec + k.far)[0], 0u);
    }
    // Despite its name, want holds what the run left, and expect is the fixture with the case's
    // changes applied. The copy has to be taken before init overwrites the record.
    std::vector<u8> want = bytes(kRec, 24);
    EeContext scratch = o.ctx;
    // The scratch context takes the register writes of init, so o.ctx still holds the results
    // checked below.
    init(scratch);
    std::vector<u8> expect = bytes(kRec, 24);
    std::memcpy(expect.data(), k.want_name.data(), 4);
    // The halfwords are little-endian, low byte first: cursor 0x8000 is stored as 0x00, 0x80.
    expect[4] = static_cast<u8>(k.want_cursor);
    expect[5] = static_cast<u8>(k.want_cursor >> 8);
    expect[6] = k.want_face;
    expect[7] = k.want_moved;
    expect[8] = static_cast<u8>(k.want_sel);
    expect[9] = static_cast<u8>(k.want_sel >> 8);
    EXPECT_EQ(want, expect);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.result);
    EXPECT_TRUE(o.calls.empty());
    // s0 and s1 must come back with the marks they had on entry, as the calling convention asks of
    // saved registers.
    EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
    EXPECT_EQ(o.ctx.gpr[s1].lo, harness::register_mark(s1));
    if (k.cycles) {
      EXPECT_EQ(harness::own_cycles(kStep, kStep, 0x3D0528, setup).own, k.cycles);
    }
  }
}

// Mode 1 finishes the name at the cursor, mode 2 takes the default name outright, and the other
// values tried return 0 and leave the name and cursor alone. The two flags are cleared in each
// case, and the selection stays at 9.
TEST_F(Name, TheOtherModes) {
  const struct {
    const char* what;
    // Kept at 64 bits because the step compares the whole register: 0x100000001 has 1 in its low
    // word but is not mode 1.
    u64 mode;
    u16 cursor;
    std::vector<u8> want_name;
    u16 want_cursor;
    u64 result;
    u32 own;
  } cases[] = {
      {"mode 1 finishes with what was entered", 1, 2, {'K', 'L', ' ', 0}, 3, 1, 18},
      {"mode 1 on a table name", 1, 1, {'f', '5', 0x85, 0}, 3, 1, 18},
      {"mode 2 takes the default", 2, 1, {'f', '5', 0x85, 0}, 3, 1, 22},
      {"mode 3", 3, 1, kKLM, 1, 0, 19},
      {"mode -1", sx(0xFFFFFFFF), 1, kKLM, 1, 0, 19},
      {"mode 1 in the upper word", 0x100000001ull, 1, kKLM, 1, 0, 19},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    const auto init = [&](EeContext& c) {
      game_data();
      record(kKLM, k.cursor, 9, 0, 1);
      wr16(kFace, 0x40);  // buttons the other modes do not read
      wr16(kDirs, 0x1000);
      c.gpr[a0].lo = kRec;
      c.gpr[a1].lo = k.mode;
    };
    const harness::Setup setup{.init = from_marked(kSp, kGp, init), .writes = {{kRec, 10}}};
    const harness::Outcome o = harness::checked_run(kStep, setup);
    const std::vector<u8> got = bytes(kRec, 24);
    EeContext scratch = o.ctx;
    init(scratch);
    std::vector<u8> expect = bytes(kRec, 24);
    std::memcpy(expect.data(), k.want_name.data(), 4);
    // Setting the low byte is enough, since the cursors here are at most 3 and the record's high
    // byte is already 0.
    expect[4] = static_cast<u8>(k.want_cursor);
    expect[6] = 0;
    expect[7] = 0;
    EXPECT_EQ(got, expect);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.result);
    EXPECT_EQ(harness::own_cycles(kStep, kStep, 0x3D0528, setup).own, k.own);
  }
}

// Indices 0 to 38 copy three characters and add a 0. Any other index tried stores a single 0 at
// the destination, which makes the name empty. The compare uses the full register, so 0x100000005
// is refused and not taken as 5.
TEST_F(Name, TheDefaultNameCopiesThreeCharactersOrNone) {
  const struct {
    u64 index;
    bool copied;
  } cases[] = {{0, true}, {38, true}, {39, false}, {sx(0xFFFFFFFF), false}, {0x100000005ull, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.index);
    harness::reset_run();
    const auto init = [&](EeContext& c) {
      game_data();
      record(kKLM, 0, 0, 0, 1);
      // The destination is an odd address, one byte into the record, so byte 0 in front of it must
      // stay unchanged.
      c.gpr[a0].lo = kRec + 1;
      c.gpr[a1].lo = k.index;
    };
    const harness::Setup setup{.init = from_marked(kSp, kGp, init), .writes = {{kRec + 1, 4}}};
    const harness::Outcome o = harness::checked_run(kLoad, setup);
    const std::vector<u8> got = bytes(kRec, 24);
    EeContext scratch = o.ctx;
    init(scratch);
    std::vector<u8> expect = bytes(kRec, 24);
    if (k.copied) {
      const std::vector<u8> n = default_name(static_cast<u32>(k.index));
      std::memcpy(&expect[1], n.data(), 3);
      // Offset 4 of the record is the fourth byte of the destination, where the terminator goes.
      expect[4] = 0;
    } else {
      // Only the first byte changes; the rest of the old name stays behind the 0.
      expect[1] = 0;
    }
    EXPECT_EQ(got, expect);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(harness::own_cycles(kLoad, kLoad, 0x3D0220, setup).own, k.copied ? 38u : 13u);
  }
}

// The names are tried in table order and the search stops at the first match. Each entry passed
// costs 9 cycles: "KL." is at index 5, hence 23 + 45, and the empty string at index 4, hence 23 +
// 36. "KL" and "ZZZZ" share only a prefix with a table name and do not match.
TEST_F(Name, TheTableTestFindsASixName) {
  const struct {
    const char* name;
    u64 want;
    u32 own;
  } cases[] = {{"ZZZ", 1, 23}, {"KL.", 1, 23 + 45}, {"", 1, 23 + 36}, {"KL", 0, 72}, {"ZZZZ", 0, 72}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    harness::reset_run();
    const auto init = [&](EeContext& c) {
      game_data();
      std::memset(ram(kRec), 0, 8);
      std::memcpy(ram(kRec), k.name, std::strlen(k.name));
      c.gpr[a0].lo = kRec;
    };
    const harness::Setup setup{.init = from_marked(kSp, kGp, init)};
    const harness::Outcome o = harness::checked_run(kTest, setup);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
    EXPECT_TRUE(o.stores.size() > 0);  // the frame only
    EXPECT_EQ(harness::own_cycles(kTest, kTest, 0x3D0290, setup).own, k.own);
    for (const u32 r : {s0, s1, s2}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
  }
}

// The places from the cursor to the third are filled with spaces, a 0 is added, and the result is
// looked up in the table. At cursor 1 the name becomes "K  ", which is in the table, so default
// name 5 replaces it. Cursor 0x8000 pads nothing, as the compare is unsigned.
TEST_F(Name, FinishingPadsWithSpaces) {
  const struct {
    u16 cursor;
    std::vector<u8> want;
    u32 own;
  } cases[] = {{0, {' ', ' ', ' ', 0}, 37}, {1, {'f', '5', 0x85, 0}, 34}, {2, {'K', 'L', ' ', 0}, 27},
               {3, {'K', 'L', 'M', 0}, 21},  {0x8000, {'K', 'L', 'M', 0}, 21}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.cursor);
    harness::reset_run();
    const auto init = [&](EeContext& c) {
      game_data();
      record(kKLM, k.cursor, 4, 0, 1);
      c.gpr[a0].lo = kRec;
    };
    const harness::Setup setup{.init = from_marked(kSp, kGp, init), .writes = {{kRec, 6}}};
    const harness::Outcome o = harness::checked_run(kFinish, setup);
    const std::vector<u8> got = bytes(kRec, 24);
    EeContext scratch = o.ctx;
    init(scratch);
    std::vector<u8> expect = bytes(kRec, 24);
    std::memcpy(expect.data(), k.want.data(), 4);
    // The cursor ends at 3 whatever it was before, even when it started at 0x8000.
    expect[4] = 3;
    expect[5] = 0;
    EXPECT_EQ(got, expect);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(harness::own_cycles(kFinish, kFinish, 0x3D0308, setup).own, k.own);
  }
}

// The start clears the cursor, flags and selection and stores three arguments as halfwords: a2 at
// offset 10 as the default index, a3 at 12 and a1 at 14. The pads at 16 and 17 are left as they
// were.
TEST_F(Name, StartingCopiesTheInitialNameAndClears) {
  const harness::Setup setup{.init = from_marked(kSp, kGp,
                                                 [](EeContext& c) {
                                                   game_data();
                                                   record(kKLM, 2, 17, 3, -2);
                                                   c.gpr[a0].lo = kRec;
                                                   c.gpr[a1].lo = 0x8123;
                                                   c.gpr[a2].lo = 7;
                                                   c.gpr[a3].lo = sx(0xFFFFFFFF);
                                                 }),
                             .writes = {{kRec, 16}}};
  const harness::Outcome o = harness::checked_run(kStart, setup);
  std::vector<u8> expect(24);
  // Rebuilds the byte pattern that record lays down, so the bytes past offset 17 are checked as
  // untouched.
  for (u32 i = 0; i < 24; ++i) expect[i] = static_cast<u8>(0xB1 + 13 * i);
  const u8 head[16] = {'-', '-', '-', 0, 0, 0, 0, 0, 0, 0, 7, 0, 0xFF, 0xFF, 0x23, 0x81};
  std::memcpy(expect.data(), head, 16);
  expect[16] = 3;
  expect[17] = static_cast<u8>(-2);
  EXPECT_EQ(bytes(kRec, 24), expect);
  EXPECT_EQ(o.ctx.gpr[v0].lo, kRec + 3);  // where the copy put its 0
  EXPECT_EQ(harness::own_cycles(kStart, kStart, 0x3D0350, setup).own, 18u);
}

TEST_F(Name, TheEntrySweepCoversTheNameEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> entries = harness::entries_in<u3d0000::L>({{0x3D01C0, 0x3D0528}});
  EXPECT_EQ(entries.size() - 1, 16u);
  const harness::Setup setup{.init =
                                 [](EeContext& c) {
                                   zero_registers(c, kSp, kGp);
                                   game_data();
                                   record(kKLM, 0, 0, 0, 1);
                                   // The registers start at 0, so a pointer that is not set below
                                   // leads to address 0; these bytes give it zeros to read there.
                                   std::memset(ram(0), 0, 16);
                                   c.gpr[a0].lo = kRec;
                                   // An entry in the middle of a routine skips the prologue that
                                   // would load these registers, so they are set to usable
                                   // addresses here.
                                   c.gpr[s0].lo = kRec;
                                   c.gpr[s2].lo = kRec;
                                   c.gpr[s1].lo = kTable;
                                   // Fills the whole 64-byte frame, so an epilogue entered without
                                   // its prologue finds the return address 0x1000 in whichever
                                   // slot it reads.
                                   for (u32 k = 0; k < 64; k += 8) wr64(kSp + k, 0x1000);
                                 },
                             .writes = {{kRec, 0x20}},
                             .frame = 64};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<u3d0000::L>(entries, setup)));
}

}  // namespace
