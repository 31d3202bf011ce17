// The view matrix set-up and the player flag routines of unit 0x3AC000
// (with the harness probes). The matrix routines of unit 0x348000, the
// rotation 0x3625B0, the onward routine 0x35A1E8 and the queries 0x3BFE58
// and 0x38DBC0 are recording stubs; the angle factors at gp-0x7DB0 ..
// gp-0x7DA4, the player records, the slot code entries, the candidate lists
// and the game's tables are fixtures.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "tests/generated/003ac000/unit_3ac000.h"
#include "tests/generated/common/host_float.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace u3ac000;

// Runs routines of the unit by address on prepared guest memory and registers, then checks the
// memory, the return registers, the calls made and the cycles counted. Fixtures are written by the
// lambda given to from_marked as the run's init, and the asserts read the outcome and guest memory
// afterwards, stack frames of returned routines included. The helpers factors, put_candidates and
// expect_view_calls are shared by the tests that need the same tables or call sequence. Unused
// bytes are filled with patterns, so that a store which is too wide or misplaced shows up as a
// changed neighbour.
constexpr u32 kP1 = 0x884EE0, kMode = 0x43B7F8, kSlotCodes = 0x440940;
constexpr u32 kView = 0x3ADFF0, kFront = 0x3AE170;
// The four values differ from one another, so an f12 made with the wrong half's factor, or with
// the other angle's, does not compare equal. They stand in the order positive then negative for
// the first angle, then the same for the second.
constexpr u32 kFactor[4] = {0x38C90FDB, 0x38C90FDD, 0x38C91000, 0x38C8F000};  // gp-0x7DB0, -0x7DAC, -0x7DA8, -0x7DA4

// Floats are compared by their bits, because a float compare takes -0.0 and 0.0 for equal, and the
// view test depends on the difference.
u32 fb(float f) { return std::bit_cast<u32>(f); }

// Shared by the tests below. Guest state is prepared again before a test, but runs inside one test
// follow each other, so a case that depends on a byte writes it in its own init.
class View : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    // Clears the 0x8000 bytes just below gp, where the angle factors and the byte at gp-0x7424
    // lie. The factors are therefore zero until factors() runs, which is why the view tests call
    // it in their init.
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
  }
};

// ---- 0x3ADFF0 and 0x3AE170 ---------------------------------------------------------------------------

// f12 of an angle h: h or h - 0x10000 times its factor, truncated.
u32 angle(u32 h, u32 positive, u32 negative) {
  // Takes the low 16 bits as a signed angle: 0x7FFF stays 32767, while 0x8000 becomes -32768 and
  // 0xFFFF becomes -1. The caller must have masked h to 16 bits already.
  const i32 v = h <= 0x7FFF ? static_cast<i32>(h) : static_cast<i32>(h) - 0x10000;
  // The sign of the angle also chooses the factor, so 0 and 0x7FFF use the positive one and 0x8000
  // up to 0xFFFF the negative one.
  return host_float::product(fb(static_cast<float>(v)), h <= 0x7FFF ? positive : negative);
}

// Writes the factors one word apart from gp-0x7DB0 up. It has to run after SetUp, which zeroes the
// same area.
void factors() {
  for (u32 i = 0; i < 4; ++i) wr32(kGp - 0x7DB0 + 4 * i, kFactor[i]);
}

// The six calls of the view matrix from a record at `rec`, its frame at `sp`.
void expect_view_calls(const harness::Outcome& o, u32 sp_view, u32 w0, u32 w4, u32 w8) {
  // The matrix lies in the view routine's own frame at +0x20, above the two four-word vectors at
  // +0x00 and +0x10. That is why the caller passes the frame address and not the address of the
  // matrix.
  const u32 m = sp_view + 0x20;
  // ASSERT leaves only this helper, not the calling test. It is needed here because the lines
  // below index six calls, and a shorter list would be read past its end.
  ASSERT_EQ(call_targets(o), (std::vector<u32>{0x3625B0, 0x34AC10, 0x34AB68, 0x34A7A8, 0x34AA60, 0x34A7D8}));
  // The second word is negated in 32 bits and handed over sign-extended: 0x1234 arrives as
  // 0xFFFFEDCC with the upper half of the register set.
  EXPECT_EQ(o.calls[0].a[0], sx(0u - w4));
  EXPECT_EQ(o.calls[0].a[1], m);
  for (u32 k : {1u, 2u}) {
    // The second and third calls work on the matrix in place, with source and destination the same
    // address.
    EXPECT_EQ(o.calls[k].a[0], m);
    EXPECT_EQ(o.calls[k].a[1], m);
  }
  // The first word is taken from 0x8000 before the mask, the third is only negated. With w0 = 1
  // the angle is 0x7FFF and stays positive; with w0 = 0 it is 0x8000 and takes the negative half.
  EXPECT_EQ(o.calls[1].f12, angle((0x8000 - w0) & 0xFFFF, kFactor[0], kFactor[1]));
  EXPECT_EQ(o.calls[2].f12, angle((0u - w8) & 0xFFFF, kFactor[2], kFactor[3]));
  // The vector at +0x10 goes in as a0 and the one at +0x00 as a2, with the matrix between them.
  EXPECT_EQ(o.calls[3].a[0], sp_view + 0x10);
  EXPECT_EQ(o.calls[3].a[1], m);
  EXPECT_EQ(o.calls[3].a[2], sp_view);
  // The address given as a0 here comes back as a2 of the sixth call, so the order of these two
  // calls matters.
  EXPECT_EQ(o.calls[4].a[0], 0x433400u);
  EXPECT_EQ(o.calls[4].a[1], m);
  EXPECT_EQ(o.calls[5].a[0], 0x4334C0u);
  EXPECT_EQ(o.calls[5].a[1], 0x433440u);
  EXPECT_EQ(o.calls[5].a[2], 0x433400u);
}

// Each case picks w0 and w8 so that the two angles fall on a chosen side of 0x8000. An angle on
// the negative side costs two cycles more, so the cycle count confirms which branch was taken as
// well as f12 does.
TEST_F(View, TheViewMatrixCallsItsRoutinesInOrderWithBothAngleHalves) {
  constexpr u32 kRec = 0x600000;
  const struct {
    u32 w0, w8;  // h1 = (0x8000 - w0) & 0xFFFF, h2 = -w8 & 0xFFFF
    u64 cycles;
  } cases[] = {
      {1, 0xFFFF8001, 84},           // 0x7FFF and 0x7FFF
      {0, 0x8000, 84 + 2 + 2},       // 0x8000 and 0x8000: the negative halves
      {0x8000, 0x10000, 84},         // 0 and 0
      {0x8001, 0xFFFFFFFF, 84 + 2},  // 0xFFFF (negative) and 1
      {0x12345, 0x7FFF, 84 + 2},     // 0x5CBB (bits above 16 dropped) and 0x8001 (negative)
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.w0 << " " << k.w8);
    const harness::Outcome o = harness::checked_run(kView, {.init = from_marked(kSp, kGp, [&k](EeContext& c) {
                                                              factors();
                                                              wr32(kRec + 0, k.w0);
                                                              wr32(kRec + 4, 0x1234);
                                                              wr32(kRec + 8, k.w8);
                                                              // The position has one positive, one negative and
                                                              // one zero component. The zero must come back as
                                                              // 0x80000000, which a negation gives and a
                                                              // subtraction from 0.0 would not.
                                                              wr32(kRec + 0x10, fb(1.5f));
                                                              wr32(kRec + 0x14, fb(-2.25f));
                                                              wr32(kRec + 0x18, 0);
                                                              c.gpr[a0].lo = kRec;
                                                            })});
    // The routine's frame is 0xA0 bytes. It is read after the return, which works because nothing
    // has overwritten that part of the stack yet.
    const u32 frame = kSp - 0xA0;
    expect_view_calls(o, frame, k.w0, 0x1234, k.w8);
    // V and W: the negated position and 1.0; V's xyz the matrix's last row.
    const u32 v[4] = {fb(-1.5f), fb(2.25f), 0x80000000u, fb(1.0f)};
    for (u32 i = 0; i < 4; ++i) {
      EXPECT_EQ(rd32(frame + 0x10 + 4 * i), v[i]) << i;
      EXPECT_EQ(rd32(frame + 4 * i), v[i]) << i;
    }
    // The row at frame + 0x50 is the matrix base plus 0x30. Only its first three words are
    // compared, as the fourth is not part of the position.
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(rd32(frame + 0x50 + 4 * i), v[i]) << i;
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0, a1, a2}));
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// Follows one set of eight integer words through the front end into the float record, and from
// there into the view matrix routine, whose six calls are checked with the same helper as above.
TEST_F(View, TheFrontEndBuildsTheFloatRecord) {
  constexpr u32 kCamera = 0x415808;
  const harness::Outcome o = harness::checked_run(kFront, {.init = from_marked(kSp, kGp, [](EeContext& c) {
                                                             factors();
                                                             // Words 3 and 4 (77 and 88) appear in none of the
                                                             // expected values, so they would give away a
                                                             // position read from the wrong offset.
                                                             const i32 words[8] = {0x800, -3, 0x800, 77, 88, 100, -1152, 4608};
                                                             for (u32 i = 0; i < 8; ++i) wr32(kCamera + 4 * i, static_cast<u32>(words[i]));
                                                             c.gpr[a0].lo = kCamera;
                                                           })});
  // The record sits at the bottom of the front end's 0x30-byte frame, and the view routine's
  // 0xA0-byte frame begins directly below it.
  const u32 rec = kSp - 0x30;
  // The angle words are multiplied by -16: 0x800 becomes -0x8000 and -3 becomes 48.
  EXPECT_EQ(static_cast<i32>(rd32(rec + 0)), -0x8000);
  EXPECT_EQ(static_cast<i32>(rd32(rec + 4)), 48);
  EXPECT_EQ(static_cast<i32>(rd32(rec + 8)), -0x8000);
  // Of the position words, the first is only converted to float, while the second and third are
  // negated as well: 100 stays 100, -1152 becomes 1152 and 4608 becomes -4608.
  EXPECT_EQ(rd32(rec + 0x10), fb(100.0f));
  EXPECT_EQ(rd32(rec + 0x14), fb(1152.0f));
  EXPECT_EQ(rd32(rec + 0x18), fb(-4608.0f));
  // With both outer words at -0x8000 the first angle is 0x10000, masked to 0, and the second is
  // 0x8000. So only the second takes the negative half, and the matrix part costs 84 + 2 = 86
  // cycles.
  expect_view_calls(o, rec - 0xA0, static_cast<u32>(-0x8000), 48, static_cast<u32>(-0x8000));
  // The view routine negates the position once more, so the first component, which the front end
  // left positive, ends as -100.
  EXPECT_EQ(rd32(rec - 0xA0 + 0x10), fb(-100.0f));
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  // The front end's 27 and 3, the matrix's 84 with the second angle's negative half.
  EXPECT_EQ(o.cycles, 27u + 86 + 3);
}

// ---- the player flag bytes -------------------------------------------------------------------------------

TEST_F(View, ResettingTheTwoPlayerWords) {
  // Both records are filled with 0x55 over eight bytes, so a 64-bit store at +0 would also change
  // the word at +4, which must keep its fill.
  const harness::Outcome o = harness::checked_run(0x3AE1E8, {.init = from_marked(kSp, kGp, [](EeContext&) {
                                                               for (u32 p = 0; p < 2; ++p) wr64(record(p), 0x5555555555555555ull);
                                                             }),
                                                             .writes = {{kP0, 4}, {kP1, 4}}});
  for (u32 p = 0; p < 2; ++p) {
    EXPECT_EQ(rd32(record(p)), 0x00010000u);
    EXPECT_EQ(rd32(record(p) + 4), 0x55555555u);
  }
  EXPECT_EQ(o.cycles, 10u);
}

// One case of the flag routine: the control bytes, the four slot codes and the two game bytes go
// in, and the bytes +0x401 and +0x402 of both player records come out. An expected 0xEE is the
// fill, meaning that the byte was not written.
struct Flags {
  const char* what;
  u8 mode1a, p1c, p1d;  // bytes +0x1A, +0x1C, +0x1D of a0
  u32 codes[2][2];      // slot code words (player, slot)
  u8 game_mode, gp7424;
  u8 flag401[2], flag402[2];
  u64 cycles;
};

// Code 33 in either slot is what lets a player get something other than 0xFF at +0x401. With mode
// byte 1, the player named by +0x1C then gets 2, and the one named by +0x1D gets 0 or 1 depending
// on the game mode. With the other mode bytes tried, a player with the code gets 2.
TEST_F(View, ThePlayerFlagsFollowTheSlotCodes) {
  constexpr u32 kCtl = 0x600000;
  // When +0x1C and +0x1D name the same player, it ends with 2 at +0x401 and still has 1 at +0x402,
  // so both steps leave their trace. In the last case the code 0x121 has 33 in its low byte but
  // does not count, so comparing only a byte would fail.
  const Flags cases[] = {
      {"mode 1, +0x1D's player in game mode 3 with 7", 1, 0, 1, {{0, 5}, {33, 0}}, 3, 7, {0xFF, 0}, {0xEE, 1}, 104},
      {"the same in game mode 0", 1, 0, 1, {{0, 5}, {33, 0}}, 0, 7, {0xFF, 0}, {0xEE, 1}, 102},
      {"the same in game mode 1", 1, 0, 1, {{0, 5}, {33, 0}}, 1, 7, {0xFF, 1}, {0xEE, 0xEE}, 99},
      {"game mode 3 without 7", 1, 0, 1, {{0, 5}, {0, 33}}, 3, 6, {0xFF, 1}, {0xEE, 0xEE}, 18 + 8 + 12 + 23 + 15 + 24 + 2},
      {"+0x1C's player gets 2", 1, 0, 1, {{5, 33}, {0, 0}}, 3, 7, {2, 0xFF}, {0xEE, 0xEE}, 18 + 8 + 24 + 15 + 12 + 15 + 2},
      {"the same player in both", 1, 1, 1, {{0, 0}, {33, 0}}, 3, 7, {0xFF, 2}, {0xEE, 1}, 18 + 8 + 25 + 12 + 15 + 15 + 12 + 2},
      {"otherwise each player by its codes", 0, 0, 1, {{0, 33}, {33, 0}}, 3, 7, {2, 2}, {0xEE, 0xEE}, 75},
      {"otherwise nobody", 2, 1, 0, {{0, 0x21 + 0x100}, {32, 0}}, 3, 7, {0xFF, 0xFF}, {0xEE, 0xEE}, 18 + 5 + 2 * (4 + 16 + 4) + 2},
  };
  for (const Flags& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(
        0x3AE210, {.init = from_marked(kSp, kGp,
                                       [&k](EeContext& c) {
                                         ram(kCtl + 0x1A)[0] = k.mode1a;
                                         ram(kCtl + 0x1C)[0] = k.p1c;
                                         ram(kCtl + 0x1D)[0] = k.p1d;
                                         for (u32 p = 0; p < 2; ++p) {
                                           // Slot codes are words 0x30 bytes apart within a player
                                           // and 0x60 bytes apart between players, so player 1's
                                           // second slot lies at +0x90.
                                           for (u32 q = 0; q < 2; ++q) wr32(kSlotCodes + 0x60 * p + 0x30 * q, k.codes[p][q]);
                                           // The fill covers one byte on either side of the two
                                           // flags, which lets the checks at +0x400 and +0x403
                                           // catch a store that is too wide.
                                           std::memset(ram(record(p) + 0x400), 0xEE, 4);
                                         }
                                         ram(kMode)[0] = k.game_mode;
                                         ram(kGp - 0x7424)[0] = k.gp7424;
                                         c.gpr[a0].lo = kCtl;
                                       }),
                   .writes = {{kP0 + 0x401, 2}, {kP1 + 0x401, 2}}});
    for (u32 p = 0; p < 2; ++p) {
      EXPECT_EQ(ram(record(p) + 0x401)[0], k.flag401[p]) << p;
      EXPECT_EQ(ram(record(p) + 0x402)[0], k.flag402[p]) << p;
      EXPECT_EQ(ram(record(p) + 0x400)[0], 0xEE);
      EXPECT_EQ(ram(record(p) + 0x403)[0], 0xEE);
    }
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// The answer is the signed byte at +0x401 when the halfword at +0x2A is 33, and -1 otherwise. So
// 0x80 comes back sign-extended as 0xFFFFFF80. Kind 0x8021 has 33 in its low byte and must still
// give -1, which shows that the whole halfword is compared.
TEST_F(View, TheFlagQueryAnswersOnlyForKind33) {
  const struct {
    u16 kind;
    u8 flag;
    u64 v0, cycles;
  } cases[] = {{33, 0x80, sx(0xFFFFFF80), 7}, {33, 2, 2, 7}, {34, 2, sx(0xFFFFFFFF), 6}, {0x8021, 2, sx(0xFFFFFFFF), 6}};
  for (const auto& k : cases) {
    const harness::Outcome o = harness::checked_run(0x3AE3C0, {.init = from_marked(kSp, kGp, [&k](EeContext& c) {
                                                                 wr16(kP1 + 0x2A, k.kind);
                                                                 ram(kP1 + 0x401)[0] = k.flag;
                                                                 c.gpr[a0].lo = kP1;
                                                               })});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// Covers the routine that sets +0x402 in both records, then the writer and the reader of one byte
// table.
TEST_F(View, TheSecondFlagAndTheByteTable) {
  {
    const harness::Outcome o = harness::checked_run(0x3AE3E0, {.init = from_marked(kSp, kGp, [](EeContext& c) {
                                                                 std::memset(ram(kP0 + 0x400), 0x11, 4);
                                                                 std::memset(ram(kP1 + 0x400), 0x11, 4);
                                                                 // Bits above the low byte are set on purpose: 0x301
                                                                 // must store 0x01. In the little-endian word at
                                                                 // +0x400 that byte is the third, hence 0x11011111.
                                                                 c.gpr[a0].lo = 0x301;
                                                               }),
                                                               .writes = {{kP0 + 0x402, 1}, {kP1 + 0x402, 1}}});
    EXPECT_EQ(rd32(kP0 + 0x400), 0x11011111u);
    EXPECT_EQ(rd32(kP1 + 0x400), 0x11011111u);
    EXPECT_EQ(o.cycles, 4u);
  }
  // The writer 0x3AE400 and the reader 0x3AE420 compute the same address, so they share one
  // fixture and the checks on a0 and a1.
  for (u32 routine : {0x3AE400u, 0x3AE420u}) {
    SCOPED_TRACE(routine);
    const harness::Outcome o = harness::checked_run(routine, {.init = from_marked(kSp, kGp, [](EeContext& c) {
                                                                std::memset(ram(0x43B830), 0x22, 16);
                                                                ram(0x43B837)[0] = 0x9A;
                                                                c.gpr[a0].lo = 1;
                                                                c.gpr[a1].lo = 1;
                                                                // Only the low byte of the value is stored, so 0x1C5
                                                                // leaves 0xC5.
                                                                c.gpr[a2].lo = 0x1C5;
                                                              }),
                                                              .writes = {{0x43B837, 1}}});
    // The address is 0x43B834 + a1 + 2 * a0. The routine doubles a0 to 2, adds it to a1 to get 3,
    // and reaches the byte at 0x3C past 0x43B7F8 + 3, which is 0x43B837.
    EXPECT_EQ(o.ctx.gpr[a0].lo, 2u);
    EXPECT_EQ(o.ctx.gpr[a1].lo, 3u);
    if (routine == 0x3AE400) {
      EXPECT_EQ(ram(0x43B837)[0], 0xC5);
      EXPECT_EQ(o.ctx.gpr[v0].lo, kMode + 3);
    } else {
      // The old byte has bit 7 set and returns as plain 0x9A, so the reader does not sign-extend
      // it.
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0x9Au);
      EXPECT_EQ(o.ctx.gpr[v1].lo, kMode + 3);
      EXPECT_TRUE(o.stores.empty());
    }
    EXPECT_EQ(ram(0x43B836)[0], 0x22);
    EXPECT_EQ(ram(0x43B838)[0], 0x22);
    EXPECT_EQ(o.cycles, 7u);
  }
}

// ---- 0x3AE440 ---------------------------------------------------------------------------------------

// The control block at 0x43B7F8 (its byte +0 the game mode): +0x1F, +0x21,
// +0x40 = m, and per player p the candidates from +0x42 + 30p, their marks
// from +0x52 + 30p and their count at +0x5D + 30p.
struct Candidates {
  u8 mode, passes_code, first, m;
  u8 count[2];
  u8 list[2][4];
  u16 kind[2], id[2];
};

// Every other byte of the block holds 0x80 | its offset.
void put_candidates(const Candidates& f) {
  // With bit 7 set in the whole fill, a written 1 or 2, or a cleared byte, cannot be mistaken for
  // a byte left alone. It must run before the fields below, which overwrite parts of it.
  for (u32 i = 0; i < 0xC0; ++i) ram(kMode + i)[0] = static_cast<u8>(0x80 | i);
  ram(kMode)[0] = f.mode;
  ram(kMode + 0x1F)[0] = f.passes_code;
  ram(kMode + 0x21)[0] = f.first;
  ram(kMode + 0x40)[0] = f.m;
  for (u32 p = 0; p < 2; ++p) {
    // The stride of 30 bytes puts player 1's candidates at +0x60, its marks at +0x70 and its count
    // at +0x7B.
    ram(kMode + 0x5D + 30 * p)[0] = f.count[p];
    for (u32 k = 0; k < 4; ++k) ram(kMode + 0x42 + 30 * p + k)[0] = f.list[p][k];
    wr16(record(p) + 0x2A, f.kind[p]);
    wr16(record(p), f.id[p]);
  }
}

// For a candidate byte equal to the kind of its player's record, the matcher sets a mark, writes 1
// through 0x3AE400 and adds an entry to row m. The lists also hold matching bytes after the count
// (player 1's fourth 0x90) and near misses that differ only in bit 7 (0x10, 0x74), none of which
// may be marked.
TEST_F(View, TheMatcherMarksAndNotesEachCandidateOfTheRecordsKind) {
  // Candidate bytes and kinds above 0x7F; the ids -2 (player 1) and 0x8001
  // (player 0), so that 0x3AE400 is handed them signed and the rows keep
  // their halfwords; the last match leaves the unsigned id in v1.
  const Candidates f{2, 3, 1, 1, {2, 3}, {{0x74, 0xF4, 4, 4}, {0x90, 0x10, 0x90, 0x90}}, {0xF4, 0x90}, {0x8001, 0xFFFE}};
  // The id is used as a signed index without a range check, so 0x8001 lands 0x7FFF bytes below the
  // table's base, outside the block. The test therefore fills and declares this byte separately.
  constexpr u32 kFarByte = 0x43B834 - 0x7FFF;  // 0x3AE400's byte for id 0x8001 of player 0
  // Player 1 first (k = 0 and 2), then player 0 (k = 1): the marks, the
  // bytes of 0x3AE400 and the rows, every other byte as it was.
  put_candidates(f);
  // The expected image starts as a copy of the fixture and receives only the changes worked out
  // below, so comparing the whole block also proves that the other bytes were left alone.
  std::vector<u8> want(ram(kMode), ram(kMode) + 0xC0);
  const struct {
    u32 p, k;
    u16 id;
  } matches[] = {{1, 0, 0xFFFE}, {1, 2, 0xFFFE}, {0, 1, 0x8001}};
  // The matches must be applied in the order the routine makes them, since a later entry
  // overwrites part of an earlier one.
  for (u32 n = 0; n < 3; ++n) {
    const auto& mt = matches[n];
    // The mark offset follows from player and index: player 1 with k = 2 gives 0x52 + 30 + 2 =
    // 0x72.
    want[0x52 + 30 * mt.p + mt.k] = 2;
    // Id 0xFFFE counts as -2, so for player 1 the offset is 0x3C - 2 + 2 = 0x3C, and both of that
    // player's matches write the same byte. Id 0x8001 falls outside the block and is checked
    // through kFarByte.
    if (mt.id != 0x8001) want[0x3C + static_cast<i16>(mt.id) + 2 * mt.p] = 1;
    // With m = 1 the players go to +0x86, +0x88 and +0x8A and the ids to +0x8A, +0x8C and +0x8E.
    // The halfword at +0x8A first receives the id 0xFFFE and finally the player 0.
    want[0x76 + 16 * f.m + 2 * n] = static_cast<u8>(mt.p);
    want[0x77 + 16 * f.m + 2 * n] = 0;
    // The ids' row starts two halfwords on: the third match's player lands on the first id.
    want[0x7A + 16 * f.m + 2 * n] = static_cast<u8>(mt.id);
    want[0x7B + 16 * f.m + 2 * n] = static_cast<u8>(mt.id >> 8);
  }
  const harness::Outcome o = harness::checked_run(0x3AE440, {.init = from_marked(kSp, kGp,
                                                                                 [&f](EeContext& c) {
                                                                                   put_candidates(f);
                                                                                   // Any value other than 1 would do here, so that the
                                                                                   // later check sees the store.
                                                                                   ram(kFarByte)[0] = 0x5A;
                                                                                   c.gpr[a0].lo = kMode;
                                                                                 }),
                                                             .writes = {{kMode, 0xC0}, {kFarByte, 1}}});
  EXPECT_EQ(std::vector<u8>(ram(kMode), ram(kMode) + 0xC0), want);
  EXPECT_EQ(ram(kFarByte)[0], 1);
  EXPECT_EQ(o.ctx.gpr[v1].lo, 0x8001u) << "the last match's id, unsigned";
  // The onward routine is called once, after both passes, and not once per match.
  ASSERT_EQ(call_targets(o), std::vector<u32>{0x35A1E8});
  EXPECT_EQ(o.calls[0].a[0], kMode);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
  // The count and the index saved around the last call (a3 = 2, k = 1).
  EXPECT_EQ(rd64(kSp - 0xC0), 2u);
  EXPECT_EQ(rd64(kSp - 0xC0 + 0x10), 1u);
  // 26 to the passes, 92 and 61 the two passes, 13 the exit, 3 x 7 the table writes.
  EXPECT_EQ(o.cycles, 26u + 92 + 61 + 13 + 21);
}

// Back from 0x3AE400 with a3 and t0 not as they were: the count and the index
// come from the frame. Player 1's pass at k = 0 after its first match; k = 1
// matches too, so the loop must go on from the saved index.
TEST_F(View, TheMatcherTakesItsCountAndIndexBackFromTheFrameAfterTheCall) {
  // The count of 2 for player 1 leaves one more candidate after the saved index 0, and pass code 2
  // ends the run after this player. Exactly one further match is therefore expected.
  const Candidates f{2, 2, 1, 1, {0, 2}, {{0, 0, 0, 0}, {0x90, 0x90, 0, 0}}, {4, 0x90}, {0, 0x0030}};
  const u32 frame = kSp - 0xC0;
  // The run starts in the middle of the matcher, at the point to which 0x3AE400 returns, so sp is
  // already lowered by 0xC0 and the init must provide the frame and the registers of a pass under
  // way.
  const harness::Outcome o = harness::checked_run(0x3AE528, {.init = from_marked(frame, kGp,
                                                                                 [&f, frame](EeContext& c) {
                                                                                   put_candidates(f);
                                                                                   // The mark of the first match is set by hand, as the
                                                                                   // run starts after the place that would have written
                                                                                   // it.
                                                                                   ram(kMode + 0x52 + 30)[0] = 2;
                                                                                   // Each saved register has a 16-byte slot. The low
                                                                                   // eight bytes carry the value and the upper eight
                                                                                   // are zeroed.
                                                                                   wr64(frame + 0x00, 1);  // a3
                                                                                   wr64(frame + 0x08, 0);
                                                                                   wr64(frame + 0x10, 0);  // t0
                                                                                   wr64(frame + 0x18, 0);
                                                                                   // The saved words as the registers hold them, so that the
                                                                                   // restores give back what the run started with.
                                                                                   const u64 saved[] = {1, kMode, record(1), kMode + 30, 1, 0,
                                                                                                        kP0, 2, kMode + 30 + 0x42};
                                                                                   for (u32 i = 0; i < 9; ++i) {
                                                                                     wr64(frame + 0x20 + 0x10 * i, saved[i]);
                                                                                     wr64(frame + 0x28 + 0x10 * i, 0);
                                                                                   }
                                                                                   // The return address slot is the last one of the
                                                                                   // frame. The matcher leaves through it, so it must
                                                                                   // hold 0x1000, the address the other run also
                                                                                   // returns with in ra.
                                                                                   wr64(frame + 0xB0, 0x1000);
                                                                                   // Deliberately wrong values. If the count were taken
                                                                                   // from a3, the entry would go to 0x76 + 16 + 0x80 =
                                                                                   // 0x106, past the end of the block, instead of
                                                                                   // +0x88.
                                                                                   c.gpr[a3].lo = 0x40;
                                                                                   c.gpr[t0].lo = 0x40;
                                                                                   c.gpr[s0].lo = 1;
                                                                                   c.gpr[s1].lo = kMode;
                                                                                   c.gpr[s2].lo = record(1);
                                                                                   c.gpr[s3].lo = kMode + 30;
                                                                                   c.gpr[s4].lo = 1;
                                                                                   c.gpr[s5].lo = 0;
                                                                                   c.gpr[s6].lo = kP0;
                                                                                   c.gpr[s7].lo = 2;
                                                                                   c.gpr[fp].lo = kMode + 30 + 0x42;
                                                                                 }),
                                                             .writes = {{kMode, 0xC0}},
                                                             .frame = 0xC0});
  // The row entries 1 and 2 (of the saved count 1), the second mark and the second table byte.
  EXPECT_EQ(rd16(kMode + 0x76 + 16 + 2), 1u);
  EXPECT_EQ(rd16(kMode + 0x7A + 16 + 2), 0x0030u);
  EXPECT_EQ(rd16(kMode + 0x76 + 16 + 4), 1u);
  EXPECT_EQ(rd16(kMode + 0x7A + 16 + 4), 0x0030u);
  EXPECT_EQ(ram(kMode + 0x52 + 30 + 1)[0], 2);
  EXPECT_EQ(ram(kMode + 0x3C + 0x30 + 2)[0], 1) << "0x3AE400's byte of the second match";
  // Entry 0 was never written here because the saved count began at 1, so its halfword still shows
  // the fill bytes 0x86 and 0x87, low byte first.
  EXPECT_EQ(rd16(kMode + 0x76 + 16), (0x80 | 0x86) | (0x80 | 0x87) << 8) << "entry 0 as it was";
  EXPECT_EQ(call_targets(o), std::vector<u32>{0x35A1E8});
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.ctx.gpr[s1].lo, kMode) << "s1 from its slot";
  EXPECT_EQ(o.ctx.gpr[fp].lo, kMode + 30 + 0x42) << "fp from its slot";
}

// Three runs over the matcher's limits: one pass only, an empty list together with a kind that
// cannot match, and a mode other than 2.
TEST_F(View, TheMatcherScansOnePlayerUnlessTheCodeIs3AndNothingOutsideMode2) {
  {
    // Player 1's first candidate equals its kind, so it would be marked if it were scanned. Its
    // untouched mark is therefore a real sign that the second pass did not happen.
    const Candidates f{2, 2, 0, 0, {1, 1}, {{4, 0, 0, 0}, {5, 0, 0, 0}}, {4, 5}, {0, 0}};
    const harness::Outcome o = harness::checked_run(0x3AE440, {.init = from_marked(kSp, kGp,
                                                                                   [&f](EeContext& c) {
                                                                                     put_candidates(f);
                                                                                     c.gpr[a0].lo = kMode;
                                                                                   }),
                                                               .writes = {{kMode, 0xC0}}});
    EXPECT_EQ(ram(kMode + 0x52)[0], 2) << "player 0's match";
    EXPECT_EQ(ram(kMode + 0x52 + 30)[0], 0x80 | (0x52 + 30)) << "player 1 not scanned";
    EXPECT_EQ(call_targets(o), std::vector<u32>{0x35A1E8});
    EXPECT_EQ(o.cycles, 17u + 4 + 4 + (16 + 31 + 5) + 13 + 7);
  }
  {
    // Player 0's list empty; player 1's kind negative: no candidate byte is it.
    const Candidates f{2, 3, 0, 0, {0, 2}, {{4, 0, 0, 0}, {0x90, 0x90, 0, 0}}, {4, 0xFF90}, {0, 0}};
    const harness::Outcome o = harness::checked_run(0x3AE440, {.init = from_marked(kSp, kGp,
                                                                                   [&f](EeContext& c) {
                                                                                     put_candidates(f);
                                                                                     c.gpr[a0].lo = kMode;
                                                                                   }),
                                                               .writes = {{kMode, 0xC0}}});
    EXPECT_EQ(ram(kMode + 0x52)[0], 0x80 | 0x52) << "player 0's list not read";
    EXPECT_EQ(ram(kMode + 0x52 + 30)[0], 0x80 | (0x52 + 30));
    EXPECT_EQ(ram(kMode + 0x53 + 30)[0], 0x80 | (0x53 + 30));
    // The onward call is made even when nothing matched. Only the mode test skips it, as the next
    // run shows.
    EXPECT_EQ(call_targets(o), std::vector<u32>{0x35A1E8});
    EXPECT_EQ(o.ctx.gpr[v1].lo, sx(0xFFFFFF90u)) << "the kind as last loaded, signed";
    // 26 to the passes, 15 the empty pass, 10 + 6 + 2 x 9 + 5 the other, 13 the exit.
    EXPECT_EQ(o.cycles, 26u + 15 + 39 + 13);
  }
  {
    // A mode byte above 0x7F: it is left in v1, unsigned.
    const Candidates f{0x85, 3, 0, 0, {1, 1}, {{4, 0, 0, 0}, {5, 0, 0, 0}}, {4, 5}, {0, 0}};
    const harness::Outcome o = harness::checked_run(0x3AE440, {.init = from_marked(kSp, kGp,
                                                                                   [&f](EeContext& c) {
                                                                                     put_candidates(f);
                                                                                     c.gpr[a0].lo = kMode;
                                                                                   }),
                                                               .writes = {}});
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[v1].lo, 0x85u);
    EXPECT_EQ(o.cycles, 29u);
  }
}

// ---- the table readers -------------------------------------------------------------------------------

TEST_F(View, TheKindTestAsksOnlyForKind4) {
  constexpr u32 kQuery = 0x3BFE58;
  const struct {
    u64 a0, a1;
    u16 table;   // the halfword 0x4FF698 + 16 a0
    u64 answer;  // 0x3BFE58's
    u64 v0;
    bool asks;
    u64 cycles;
  } cases[] = {{3, 5, 0, 0, 0, false, 8},        {26, 3, 0, 1, 0, false, 8},      {26, 4, 0x8000, 5, 1, true, 16},
               {26, 4, 0, 0, 0, true, 16},       {3, 4, 0x7FFF, 0, 1, false, 16}, {3, 4, 0x8000, 0, 0, false, 16},
               {3, 0x100000004ull, 0, 0, 0, false, 8}, {26, 4, 0, sx(0xFFFFFFFF), 1, true, 16}};  // -1 is not zero, unsigned
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.a0 << " " << k.a1);
    // The run state is reset before the stub gets its answer for this case, so nothing scripted
    // for the case before carries over.
    harness::reset_run();
    harness::script(kQuery, {.v0 = k.answer, .f0 = 0, .writes = {}});
    const harness::Outcome o = harness::checked_run(0x3AE608, {.init = from_marked(kSp, kGp, [&k](EeContext& c) {
                                                                 wr16(0x4FF698 + 16 * static_cast<u32>(k.a0), k.table);
                                                                 c.gpr[a0].lo = k.a0;
                                                                 c.gpr[a1].lo = k.a1;
                                                               })});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    // Checking the call list as well as v0 is needed because several cases return the same value
    // with and without the query.
    EXPECT_EQ(call_targets(o), k.asks ? std::vector<u32>{kQuery} : std::vector<u32>{});
    if (k.asks) {
      EXPECT_EQ(o.calls[0].a[0], 0x1A0u);
    }
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// Both mode routines return the byte at 0x43B800 or 0, and differ in the value of 0x43B807 that
// lets it through: 1 for 0x3AE670 and 0 for 0x3AE698. The byte 0x85 returns unsigned.
TEST_F(View, TheTwoModeBytesAndTheScaleTable) {
  const struct {
    u32 routine;
    u8 b807, b800;
    u64 v0, cycles;
  } cases[] = {{0x3AE670, 1, 0x85, 0x85, 7}, {0x3AE670, 0, 0x85, 0, 6}, {0x3AE698, 0, 0x85, 0x85, 7}, {0x3AE698, 2, 0x85, 0, 6},
               {0x3AE670, 1, 0x05, 0x05, 7}, {0x3AE698, 0, 0x05, 0x05, 7}};
  for (const auto& k : cases) {
    const harness::Outcome o = harness::checked_run(k.routine, {.init = from_marked(kSp, kGp, [&k](EeContext&) {
                                                                  ram(0x43B807)[0] = k.b807;
                                                                  ram(0x43B800)[0] = k.b800;
                                                                })});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.cycles, k.cycles);
  }
  // The index is cut to 16 bits and taken as signed, in steps of two bytes from 0x437DA0. So 3 and
  // 0x10003 both read 0x437DA6, and 0xFFFF counts as -1 and reads 0x437D9E.
  for (const auto& [index, at] : {std::pair<u64, u32>{3, 0x437DA6}, {0x10003, 0x437DA6}, {0xFFFF, 0x437D9E}}) {
    const harness::Outcome o = harness::checked_run(0x3AE6C0, {.init = from_marked(kSp, kGp, [index](EeContext& c) {
                                                                 wr16(0x437D9E, 0x8123);
                                                                 wr16(0x437DA6, 0x1000);
                                                                 c.gpr[a0].lo = index;
                                                               })});
    // The entry itself is signed too: 0x8123 must arrive sign-extended, while 0x1000 stays as it
    // is.
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(static_cast<i16>(rd16(at)))));
    EXPECT_EQ(o.cycles, 6u);
  }
}

// These are the words that the front end at 0x3AE170 reads. Words 3, 4 and 8 must keep the 0x5A
// fill, which is why the declared writes are two separate ranges of three words.
TEST_F(View, TheCameraDefaults) {
  constexpr u32 kCamera = 0x415808;
  const harness::Outcome o = harness::checked_run(0x3AE6E0, {.init = from_marked(kSp, kGp, [](EeContext&) {
                                                               std::memset(ram(kCamera), 0x5A, 0x24);
                                                             }),
                                                             .writes = {{kCamera, 0x0C}, {kCamera + 0x14, 0x0C}}});
  const u32 want[9] = {static_cast<u32>(-128), static_cast<u32>(-2048), 0, 0x5A5A5A5A, 0x5A5A5A5A, 0, static_cast<u32>(-1152), 4608, 0x5A5A5A5A};
  for (u32 i = 0; i < 9; ++i) EXPECT_EQ(rd32(kCamera + 4 * i), want[i]) << i;
  EXPECT_EQ(call_targets(o), std::vector<u32>{0x38DBC0});
  EXPECT_EQ(o.cycles, 4u + 15);
}

// An entry gets two bytes. They come from the settings when 0x43B802 is 1 and the game mode is 3.
// With 0x43B802 at 0, or in mode 2, the first byte is the default 18 for index 0 or 27 for index
// 1, and the second is 0xFF.
TEST_F(View, TheEntryBytesComeFromTheSettingsOrTheDefaults) {
  const struct {
    const char* what;
    u8 b802, mode;
    u64 i;
    u8 e0, e1;
    u64 cycles;
    u8 settings = 0xA0;  // the settings bytes: this + 0, + 1, ...
  } cases[] = {{"settings", 1, 3, 1, 0xA2, 0xA3, 19},      {"defaults, index 0", 0, 3, 0, 18, 0xFF, 15},
               {"defaults, index 1", 0, 3, 1, 27, 0xFF, 15}, {"mode 2", 1, 2, 1, 27, 0xFF, 19},
               {"mode 2, index 0", 1, 2, 0, 18, 0xFF, 19},
               {"settings with bit 7 clear", 1, 3, 1, 0x22, 0x23, 19, 0x20}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // Entries are 8 bytes apart, so index 1 lies at 0x415800. Only its first two bytes may change.
    const u32 e = 0x4157F8 + 8 * static_cast<u32>(k.i);
    const harness::Outcome o = harness::checked_run(0x3AE738, {.init = from_marked(kSp, kGp,
                                                                                   [&k](EeContext& c) {
                                                                                     ram(0x43B802)[0] = k.b802;
                                                                                     ram(kMode)[0] = k.mode;
                                                                                     // The settings bytes count up from a base, so the
                                                                                     // value shows which one was read: index 1 gives base
                                                                                     // + 2 and base + 3. The two bases check that bit 7
                                                                                     // is copied as it is, set or clear.
                                                                                     for (u32 b = 0; b < 8; ++b) ram(0x439C98 + b)[0] = static_cast<u8>(k.settings + b);
                                                                                     std::memset(ram(0x4157F0), 0x33, 32);
                                                                                     c.gpr[a0].lo = 1;
                                                                                     c.gpr[a1].lo = k.i;
                                                                                   }),
                                                               .writes = {{e, 2}}});
    EXPECT_EQ(ram(e)[0], k.e0);
    EXPECT_EQ(ram(e + 1)[0], k.e1);
    // The fill from 0x4157F0 surrounds both entries, so the bytes just before and just after the
    // written pair can be checked for either index.
    EXPECT_EQ(ram(e + 2)[0], 0x33);
    EXPECT_EQ(ram(e - 1)[0], 0x33);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- the entries -------------------------------------------------------------------------------------

TEST_F(View, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> entries = harness::entries_in<L>({{0x3ADFF0, 0x3AE7C8}});
  EXPECT_EQ(entries.size() - 1, 31u);
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         factors();
                                         put_candidates({2, 3, 1, 1, {2, 3}, {{9, 4, 4, 4}, {5, 7, 5, 5}}, {4, 5}, {1, 3}});
                                         // A run that starts past a prologue pops registers it
                                         // never saved. Filling the stack above sp with 0x1000
                                         // gives it a return address at whichever slot it reads,
                                         // while the first 0x20 bytes stay zero for the matcher's
                                         // count and index.
                                         for (u32 off = 0; off < 0xC0; off += 8) wr64(kSp + off, off < 0x20 ? 0 : 0x1000);  // a3 and t0 of 0x3AE440 zero
                                         // The entry being run decides the overrides below, which
                                         // must follow the common register loop or they would be
                                         // overwritten by it.
                                         const u32 at = harness::sweep_address();
                                         const std::pair<u32, u64> regs[] = {
                                             {a0, kMode}, {a1, 1}, {a2, 1}, {a3, 0}, {t0, 0}, {v0, 0}, {s0, 0x600000}, {s1, kMode},
                                             {s2, kP1}, {s3, kMode}, {s4, 1}, {s5, 0}, {s6, kP0}, {s7, 1}, {fp, kMode + 0x42},
                                             {t1, kSlotCodes}, {t2, kP0}, {t3, 0xB8A0}, {t4, 33}, {t5, kMode}, {t6, 0x60},
                                             {t7, 0x30}, {t8, 2}, {t9, 7}};
                                         for (const auto& [r, v] : regs) c.gpr[r].lo = v;
                                         // These two routines use a0 as a small index to form an
                                         // address, so the block pointer set above would lead them
                                         // far outside the table.
                                         if (at >= 0x3AE400 && at < 0x3AE440) c.gpr[a0].lo = 1;
                                         // Inside the view routine and its front end, s0 and a0
                                         // must point to a record and s1 to a matrix on the stack,
                                         // unlike the values that suit the matcher.
                                         if (at >= kView && at < 0x3AE1E8) {
                                           c.gpr[s0].lo = 0x600000;
                                           c.gpr[s1].lo = kSp + 0x20;
                                           c.gpr[s2].lo = 0x430000;
                                           c.gpr[a0].lo = 0x600000;
                                         }
                                       }),
                   .writes = {{kMode, 0xC0}, {kP0, 0x404}, {kP1, 0x404}, {0x415808, 0x20}, {0x4157F8, 0x10}},
                   .frame = 0xC0};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(entries, s)));
}

}  // namespace
