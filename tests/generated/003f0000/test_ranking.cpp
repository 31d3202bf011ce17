// The five-place ranking table of unit 0x3F0000 and its screens: insertion,
// re-numbering, the questions about a place, the model set-up and the detail
// page, the bar, one row and the list, the name entry with its cursor pulse,
// and one frame of the ranking screen. The text routine 0x3C6C60 is the
// recording stand-in; the drawing, cue, name-entry, pad and help routines
// (units 0x3CC000, 0x374000, 0x3D0000, 0x3AC000, 0x3B0000) are scripted
// stand-ins that log each call with the drawing state it finds; every other
// unit is a recording stub.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/generated/common/host_float.h"
#include "tests/generated/common/rpc_stub.h"
#include "tests/generated/common/stub_calls.h"
#include "tests/generated/common/text_stub.h"
#include "tests/generated/common/unit_test.h"

// Runs each guest routine at its own address on prepared registers and memory, then compares the
// return register, the bytes left behind, the logged calls and the cycle count with worked-out
// values. A case's additions go through `setup`, whose init rebuilds the whole world first, so
// logs, drawing words and table start afresh on each run. Calls leave three traces: `texts()` for
// text, the `rpc_stub` log for scripted routines, and `g_seen` for the drawing words at the moment
// of a call. Where a test runs a routine twice, once for its own cycles and once checked, those
// logs describe the second run.
TEXT_STUB_UNIT()
RPC_STUB_SCRIPTED_UNIT(003cc000)
RPC_STUB_SCRIPTED_UNIT(00374000)
RPC_STUB_SCRIPTED_UNIT(003d0000)
RPC_STUB_SCRIPTED_UNIT(003ac000)
RPC_STUB_SCRIPTED_UNIT(003b0000)

namespace {

using namespace unit_test;
using U = kit::UnitInfo<0x3F0000>;
using rpc_stub::Call;
using text_stub::Text;
using text_stub::texts;

// Routines of the family.
constexpr u32 kInsert = 0x3F2128, kRenumber = 0x3F2398, kRankOf = 0x3F23F8, kCounts = 0x3F2418;
// Some entry addresses also close the range of the routine before them: the own cycles of
// `kDetail` are counted up to `kBar`, those of `kList` up to `kNamesSetup`. A routine outside the
// range is left out of the count, as `kModels` is when the detail page calls it.
constexpr u32 kModels = 0x3F2480, kDetail = 0x3F25D8, kBar = 0x3F2A38, kRow = 0x3F2AC0, kList = 0x3F2D00;
constexpr u32 kNamesSetup = 0x3F2D98, kPulse = 0x3F2E58, kNameEntry = 0x3F2EB8, kScreenReset = 0x3F3108;
constexpr u32 kScreen = 0x3F3118, kFamilyEnd = 0x3F3320;

// Routines called.
constexpr u32 kText = text_stub::kTextRoutine, kCue = 0x374CD8, kBegin = 0x3CD868, kQuad = 0x3CE5D8;
constexpr u32 kSprite = 0x3CC078, kIdent = 0x3CBFB8, kIdentName = 0x3CF1C0, kMode = 0x3CD918;
constexpr u32 kSheet = 0x3C59D8, kIdentity = 0x356710, kRotY = 0x34ACB8, kRotX = 0x34AC10;
constexpr u32 kModel = 0x3D10D0, kMatMul = 0x34A7D8, kNameInit = 0x3D0308, kNameStep = 0x3D0350;
constexpr u32 kPad = 0x3AFFB8, kNameCopy = 0x35C488, kHelpShown = 0x3B1468, kBoxBegin = 0x3DEB80;
constexpr u32 kBox = 0x3DBCF0, kMessage = 0x3E5268;

// Guest memory.
constexpr u32 kSp = 0x1F0000, kGp = 0x5FD0F0;
// A slot is 102 bytes: +0 the new-entry flag, +1 the rank, +2 and +3 two identifiers, +4 the
// four-byte name, +8 a record of 0x5E bytes. The record's score at +0x56 is therefore the slot's
// halfword at +0x5E.
constexpr u32 kTable = 0x46BC70, kSlotSize = 0x66, kTableSize = 5 * kSlotSize;
// Two name entries of 0x12 bytes each. The tests use the character count at +4, the cue flags at
// +6 and +7, and the two bytes at +0x10 and +0x11 that take the pad routine's answers.
constexpr u32 kNames = 0x1FC6368, kNamesSize = 2 * 0x12;
// `kSide` and `kPairs` both lie inside the caller window, so its 0x3C fill and the memory list in
// `setup` cover them. A record ends at 0x10105E, well short of the pairs.
constexpr u32 kSide = 0x101000, kPairs = 0x101200, kCallerStart = 0x101000, kCallerEnd = 0x101400;
constexpr u32 kJumpTable = 0x523DF0, kData = 0x523E08, kDataEnd = 0x523E70;
// The drawing word, colour and quad mode lie 8 bytes apart, which is why one span of 0x18 bytes
// from `kDraw` covers all three.
constexpr u32 kDraw = kGp - 0x69C0, kColour = kGp - 0x69B8, kQuadMode = kGp - 0x69B0, kCounter = kGp - 0x74D8;
// View and selection are halfwords, pulse level and step single bytes: six bytes in a row, covered
// by the second span of `kGpWrites`.
constexpr u32 kView = kGp - 0x5FEE, kSel = kGp - 0x5FEC, kPulseLevel = kGp - 0x5FEA, kPulseStep = kGp - 0x5FE9;
constexpr u32 kFloats = kGp - 0x753C;  // six floats
// This window holds the floats, the counter, the drawing words and the view state, so filling it
// wipes all of them. Whatever a routine reads from here has to be written after the fill.
constexpr u32 kGpStart = kGp - 0x7540, kGpEnd = kGp - 0x5FE0;
// An unlikely value for the drawing word. Finding it again after a run shows that the routine
// saved and restored the word instead of leaving its own.
constexpr u32 kOldDraw = 0x12345678;

u32 slot(u32 i) { return kTable + kSlotSize * i; }
// Sign-extends a 32-bit value to the 64-bit register image: 0x80000011 becomes 0xFFFFFFFF80000011.
// Expected arguments need it wherever bit 31 may be set.
u64 w(u32 v) { return sx(v); }

// The drawing state a call found.
struct Seen {
  u32 target;
  u32 draw;
  // Kept at 64 bits because the tests also require the upper word of the colour to be zero.
  u64 colour, mode;
  u32 sp0;
};
// Holds, in call order, the routines scripted with `snapshot`. The pad routine is not among them,
// so positions here match the `rpc_stub` log only where no pad call is made.
std::vector<Seen> g_seen;

// The game data the routines read, as fixtures: the words G, L, R and C of
// the detail page and its format, five jump-table words, the floats.
constexpr u32 kG[4] = {0x80A00010, 0x00A00020, 0x80A00030, 0x00A00040};
// Neighbouring words differ in bit 31, here and in the other word tables, so a zero-extended load
// gives a wrong argument for about half of them.
constexpr u32 kL[6] = {0x00B00010, 0x80B00020, 0x00B00030, 0x80B00040, 0x00B00050, 0x80B00060};
constexpr u32 kR[5] = {0x00C00010, 0x80C00020, 0x00C00030, 0x80C00040, 0x00C00050};
constexpr u32 kC[6] = {0x80D00010, 0x00D00020, 0x80D00030, 0x00D00040, 0x80D00050, 0x00D00060};
// Thirteen bytes with the terminator. The bytes after `%s` all differ, so a copy that drops,
// repeats or shortens anything fails the comparison on the stack.
constexpr u8 kF[13] = {'%', 's', 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0};
// Grade -> case: 0 -> s0 4, 1 -> 6, 2 -> 1, 3 -> 5, 4 -> 1.
constexpr u32 kCases[5] = {0x3F24BC, 0x3F24CC, 0x3F24B4, 0x3F24C4, 0x3F24B4};
// Indexed by grade and used for the detail page's first model call. A grade outside 0 to 4 does
// not use the jump table's cases and gets model 6, which the models test checks with 5 and -1.
constexpr u32 kSlotOfCase[5] = {4, 6, 1, 5, 1};
// In order: the factor on the counter, the y and z of the translation, the angle about x, and the
// amounts later taken off y and z. All but 0.3 are exact in binary, so the expected sums, such as
// 2.25 - 0.5 = 1.75, carry no rounding.
constexpr float kFloatValues[6] = {0.3f, 2.25f, 3.5f, -0.625f, 0.5f, 1.25f};

// The data area is filled with 0xEE before the tables go in. The word at 0x523E44 and the three
// bytes after the format belong to no table and keep that fill, so an index running past its table
// reads something recognisable.
void game_data() {
  for (u32 i = 0; i < 5; ++i) wr32(kJumpTable + 4 * i, kCases[i]);
  std::memset(ram(kData), 0xEE, kDataEnd - kData);
  for (u32 i = 0; i < 4; ++i) wr32(0x523E08 + 4 * i, kG[i]);
  for (u32 i = 0; i < 6; ++i) wr32(0x523E18 + 4 * i, kL[i]);
  for (u32 i = 0; i < 5; ++i) wr32(0x523E30 + 4 * i, kR[i]);
  for (u32 i = 0; i < 6; ++i) wr32(0x523E48 + 4 * i, kC[i]);
  std::memcpy(ram(0x523E60), kF, sizeof kF);
  for (u32 i = 0; i < 6; ++i) wr32(kFloats + 4 * i, host_float::bits(kFloatValues[i]));
}

// Every byte of the table distinct by slot and offset; the scores given.
void table(std::initializer_list<i16> scores) {
  // Byte j of slot i is 0x30 * i + j + 7 cut to eight bits. Later tests rely on this: slot 2 has
  // the flag 0x67 and the identifiers 0x69 and 0x6A, and no slot's flag comes out as zero.
  for (u32 i = 0; i < 5; ++i)
    for (u32 j = 0; j < kSlotSize; ++j) *ram(slot(i) + j) = static_cast<u8>(0x30 * i + j + 7);
  // The scores go in after the fill because they overwrite two of its bytes. There may be at most
  // five; with fewer, the remaining slots keep the scores the fill gives them.
  u32 i = 0;
  for (i16 s : scores) wr16(slot(i++) + 0x5E, static_cast<u16>(s));
}

// A SideInfo at `at`: distinct bytes, the score at +0x56.
void side(u32 at, i16 score) {
  // The step 5 is odd and the record shorter than 256 bytes, so no fill value repeats and a
  // shifted copy cannot pass. The score then replaces the two bytes at +0x56.
  for (u32 j = 0; j < 0x5E; ++j) *ram(at + j) = static_cast<u8>(0xC3 + 5 * j);
  wr16(at + 0x56, static_cast<u16>(score));
}

// The words have to be read during the call. The routines put the drawing word back before they
// return, so memory after a run no longer shows what a quad or sprite was drawn with.
void snapshot(EeContext& c, const Call& k, unsigned) {
  (void)c;
  g_seen.push_back({k.target, rd32(kDraw), rd64(kColour), rd64(kQuadMode), k.sp0});
}

// The state every case starts from.
void world(EeContext&) {
  // Clearing the logs here, inside the init, is what keeps a second run of the same case from
  // adding its calls to those of the first.
  rpc_stub::clear_log();
  texts().clear();
  g_seen.clear();
  // The 0x400 bytes below the stack pointer receive the routines' frames. Frame words a routine
  // does not write stay 0xCCCCCCCC, which the models test uses to show that a row's fourth word is
  // left alone.
  std::memset(ram(kSp - 0x400), 0xCC, 0x400);
  // This fill has to come before `game_data` and the drawing word, since the floats and `kDraw`
  // lie inside the window. It also gives the colour a nonzero upper word, so a 32-bit store would
  // show.
  std::memset(ram(kGpStart), 0x5A, kGpEnd - kGpStart);
  std::memset(ram(kNames), 0x6B, kNamesSize);
  std::memset(ram(kCallerStart), 0x3C, kCallerEnd - kCallerStart);
  game_data();
  // Default scores in descending order with a negative last one, so that the comparison with place
  // 4 depends on the sign.
  table({300, 250, 200, 150, -20});
  wr32(kDraw, kOldDraw);
}

// The globals a drawing routine may change: the three drawing words, then view, selection, pulse
// level and pulse step. The counter and the floats are left out on purpose, as they are only
// input.
const harness::Spans kGpWrites = {{kDraw, 0x18}, {kView, 6}};

// Builds the run description. `more` is copied into the init, so it can outlive the caller's
// temporary, but anything it captures by reference must last until the run is over.
harness::Setup setup(std::function<void(EeContext&)> more, harness::Spans out = {}) {
  harness::Setup s;
  s.init = from_marked(kSp, kGp, [more](EeContext& c) {
    world(c);
    // An empty function is allowed and leaves the plain world; the list test passes `{}`.
    if (more) more(c);
  });
  // The regions handed to the harness: table, name entries, caller window, global window and the
  // stack below `kSp`. The game data at `kJumpTable` and `kData` is not among them.
  s.memory = {{ram(kTable), kTableSize},
              {ram(kNames), kNamesSize},
              {ram(kCallerStart), kCallerEnd - kCallerStart},
              {ram(kGpStart), kGpEnd - kGpStart},
              {ram(kSp - 0x400), 0x400}};
  // The spans the case expects to be written. They are kept as narrow as the routine allows;
  // renumbering, for one, names just the five rank bytes.
  s.writes = out;
  return s;
}

std::vector<u32> seen_targets() {
  std::vector<u32> t;
  for (const Seen& s : g_seen) t.push_back(s.target);
  return t;
}

// A text's register arguments, as far as the call gives them.
void expect_text(const Text& t, std::initializer_list<u32> args, const std::string& what) {
  // The order follows the argument registers. Only as many values are compared as the caller
  // lists, so a short list leaves the rest unchecked, and a list may hold no more than eight.
  const u32 got[8] = {t.format, t.x, t.y, t.a3, t.t0, t.t1, t.t2, t.t3};
  u32 i = 0;
  for (u32 a : args) {
    EXPECT_EQ(got[i], a) << what << ": argument " << i << std::hex << " 0x" << got[i] << " 0x" << a;
    ++i;
  }
}

class Ranking : public UnitTest<0x3F0000> {
 protected:
  // Registers the stubs for every test. Routines whose drawing state matters get `snapshot`; a
  // test that needs an answer or a side effect replaces the script for its routine afterwards.
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    rpc_stub::reset();
    for (u32 t : {kQuad, kBegin, kSprite, kMode, kIdentName, kCue, kNameStep, kNameInit, kModel, kHelpShown})
      rpc_stub::script(t, snapshot);
    // These get an empty script: the call is recorded and nothing is written. As a result the name
    // copy leaves the table's name bytes as the test set them.
    for (u32 t : {kRotX, kMatMul, kIdentity, kIdent, kNameCopy, kSheet}) harness::script(t, {});
    // The answer depends on the format address, so a test can tell which text it came from:
    // 0x523F30 gives 0x3F30 and 0x5F6AD0 gives 0x3AD0.
    text_stub::width() = [](const Text& t) -> u64 { return 0x3000 + (t.format & 0xFFF); };
  }
  // The width function is shared state outside the fixture, so it is emptied for whatever runs
  // next.
  void TearDown() override { text_stub::width() = {}; }
};

// Appended to cycle mismatches. The counts cover the routine's own instructions, so a changed
// instruction order can alter them while the results stay right.
constexpr const char* kLayout = "reconstructed layout of the unit as written; the stand-ins charge nothing";

// ---- the table ------------------------------------------------------------------------------

struct InsertCase {
  const char* what;
  i16 score;
  // `a3` is the best place the entry may climb to, and `at` is the address of the record to copy,
  // which need not be aligned.
  u32 a3, at;
  // The expected return value; 5 means that no place was taken and the table must stay as it was.
  u32 place;
  u64 cycles;
};

// The new entry climbs from place 4 for as long as its score is at least that of the place above.
// With 250 it passes -20, 150, 200 and the equal 250, stops below 300 and takes place 1; the old
// places 1 to 3 become 2 to 4.
TEST_F(Ranking, InsertMovesTheLowerPlacesDownAndFillsTheNewOne) {
  // The table's scores: 300, 250, 200, 150, -20 (signed).
  const InsertCase cases[] = {
      {"equal to place 1: above it, three places move, the last dropped", 250, 0, kSide, 1, 375},
      {"5 against -20: place 4 by a signed compare, aligned record copy", 5, 0, kSide, 4, 101},
      {"below all five: nothing changes", -21, 0, kSide, 5, 15},
      {"a3 of 5: nothing changes", 400, 5, kSide, 5, 11},
      {"a3 of 2 stops the climb at place 2", 400, 2, kSide, 2, 290},
      {"above all from an unaligned record: place 0, four moves", 400, 0, kSide + 3, 0, 456},
  };
  for (const InsertCase& k : cases) {
    SCOPED_TRACE(k.what);
    // The world is built once outside the run so that `before` holds the same table the init will
    // build again. It is the reference for the byte-by-byte comparison.
    world(ps2::live_context);
    side(k.at, k.score);
    std::vector<u8> before(ram(kTable), ram(kTable) + kTableSize);
    const auto o = harness::checked_run(kInsert, setup(
                                                     [&](EeContext& c) {
                                                       side(k.at, k.score);
                                                       c.gpr[a0].lo = k.at;
                                                       // The upper bits of both identifiers are junk on
                                                       // purpose: only 0xAB and 0x9C may reach the slot's
                                                       // bytes at +2 and +3.
                                                       c.gpr[a1].lo = 0x1234AB;
                                                       c.gpr[a2].lo = 0xFFFFFF9C;
                                                       c.gpr[a3].lo = k.a3;
                                                     },
                                                     {{kTable, kTableSize}}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.place);
    EXPECT_EQ(o.cycles, k.cycles) << kLayout;
    // Every byte of the table: the places above unchanged, the new one
    // filled (its rank byte left), the ones below one place lower with
    // their rank + 1.
    std::vector<u8> want = before;
    // Built from the untouched copy, so the direction of the loop cannot spoil a source slot. For
    // place 5 the block is skipped and `want` equals `before`.
    if (k.place < 5) {
      for (u32 i = 4; i > k.place; --i) {
        std::memcpy(&want[kSlotSize * i], &before[kSlotSize * (i - 1)], kSlotSize);
        ++want[kSlotSize * i + 1];
      }
      // Byte 1 is not set here because the new entry inherits the rank of the slot it takes. At
      // place 1 the fill's rank 0x38 stays, while the entry pushed down to place 2 carries 0x39.
      // The name starts as "A" padded with zeros.
      u8* q = &want[kSlotSize * k.place];
      q[0] = 1, q[2] = 0xAB, q[3] = 0x9C, q[4] = 'A', q[5] = q[6] = q[7] = 0;
      std::memcpy(q + 8, ram(k.at), 0x5E);
    }
    for (u32 b = 0; b < kTableSize; ++b)
      EXPECT_EQ(*ram(kTable + b), want[b]) << "slot " << b / kSlotSize << " +0x" << std::hex << b % kSlotSize;
    // The list names the registers that may differ afterwards; the rest must come back unchanged.
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, t0, t1, t2, t3, t4, t5, t6, a1, a2, a3, sp, gp, ra}));
  }
}

// Neighbouring places lie 6 bytes apart modulo 8, so the table's own moves
// always take the unaligned path; both paths entered at their heads with an
// aligned source and destination must move the same bytes.
TEST_F(Ranking, MovePathsFromTheirHeadsMoveTheSameBytes) {
  // The address of each copy loop's first instruction, entered directly with the registers the
  // climb would have prepared.
  const struct {
    u32 head;
    u64 cycles;  // one move, the pass's end, then place 0 from an aligned record
  } cases[] = {{0x3F2164, 128}, {0x3F21CC, 155}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.head);
    world(ps2::live_context);
    side(kSide, 77);
    std::vector<u8> before(ram(kTable), ram(kTable) + kTableSize);
    const auto o = harness::checked_run(k.head, setup(
                                                    [](EeContext& c) {
                                                      side(kSide, 77);
                                                      c.gpr[a0].lo = kSide, c.gpr[a1].lo = 0x44, c.gpr[a2].lo = 0x55;
                                                      // With `v0` at 1 a single move is left: it steps to
                                                      // 0, and place 0 is then filled from the record.
                                                      c.gpr[a3].lo = 0, c.gpr[v0].lo = 1;
                                                      // Slots 0 and 4 are 408 bytes apart, a multiple of
                                                      // 8, so source and destination are both aligned,
                                                      // which no pair of neighbouring slots offers. `t5`
                                                      // marks the end of the block loop at 0x60; the last
                                                      // 6 of the 102 bytes remain for the tail.
                                                      c.gpr[v1].lo = slot(0), c.gpr[t4].lo = slot(4);
                                                      c.gpr[t5].lo = slot(0) + 0x60;
                                                    },
                                                    {{kTable, kTableSize}}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.cycles, k.cycles) << kLayout;
    std::vector<u8> want = before;
    // Slot 0 has to arrive in slot 4 with its rank raised by one before place 0 is overwritten, so
    // the expected copy is taken from `before`.
    std::memcpy(&want[4 * kSlotSize], &before[0], kSlotSize);
    ++want[4 * kSlotSize + 1];
    want[0] = 1, want[2] = 0x44, want[3] = 0x55, want[4] = 'A', want[5] = want[6] = want[7] = 0;
    std::memcpy(&want[8], ram(kSide), 0x5E);
    for (u32 b = 0; b < kTableSize; ++b)
      EXPECT_EQ(*ram(kTable + b), want[b]) << "slot " << b / kSlotSize << " +0x" << std::hex << b % kSlotSize;
  }
}

// A place gets its number plus one, unless its score equals that of the place above, whose rank it
// then shares. So 300, 250, 250, 200, 200 gives 1, 2, 2, 4, 4, with rank 3 skipped. Only
// neighbours are compared and nothing is sorted: 0x7FFF below 299 still gets rank 3. Each equal
// pair adds 2 cycles to the base of 42.
TEST_F(Ranking, RenumberSharesRanksOfEqualScores) {
  const struct {
    std::vector<i16> scores;
    std::vector<i8> ranks;
    u64 cycles;
  } cases[] = {
      {{300, 250, 250, 200, 200}, {1, 2, 2, 4, 4}, 46},
      {{-5, -5, -5, -5, -5}, {1, 1, 1, 1, 1}, 50},
      {{300, 299, 0x7FFF, -1, -2}, {1, 2, 3, 4, 5}, 42},
  };
  for (const auto& k : cases) {
    const auto o = harness::checked_run(kRenumber, setup(
                                                       [&](EeContext&) {
                                                         for (u32 i = 0; i < 5; ++i)
                                                           wr16(slot(i) + 0x5E, static_cast<u16>(k.scores[i]));
                                                       },
                                                       {{slot(0) + 1, 1}, {slot(1) + 1, 1}, {slot(2) + 1, 1},
                                                        {slot(3) + 1, 1}, {slot(4) + 1, 1}}));
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(static_cast<i8>(*ram(slot(i) + 1)), k.ranks[i]) << "place " << i;
    EXPECT_EQ(o.cycles, k.cycles) << kLayout;
  }
}

TEST_F(Ranking, RankOfAndCountsAnswerForAPlace) {
  // The rank is a signed byte, so 0x80 must come back as -128 extended over the whole 64-bit
  // register, and 0xFF as -1.
  const u8 ranks[5] = {1, 2, 0x80, 0xFF, 5};
  for (u32 i = 0; i < 5; ++i) {
    const auto o = harness::checked_run(kRankOf, setup([&](EeContext& c) {
      for (u32 j = 0; j < 5; ++j) *ram(slot(j) + 1) = ranks[j];
      c.gpr[a0].lo = i;
    }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, w(static_cast<u32>(static_cast<i32>(static_cast<i8>(ranks[i])))));
    EXPECT_EQ(o.cycles, 6u) << kLayout;
  }
  // Place, first identifier, answer, cycles.
  const struct {
    // The answer is 0 for the first identifiers 0x10, 0x15, 0x16, 0x0C and 4, and 1 for the others
    // tried here. A place of 5 or -1 answers 0 after 5 cycles without looking at an identifier.
    u32 place;
    u8 ident;
    u64 v0, cycles;
  } cases[] = {
      {0, 0x10, 0, 13}, {1, 0x15, 0, 15}, {2, 0x16, 0, 17}, {3, 0x0C, 0, 19}, {4, 4, 0, 19},
      {0, 0x11, 1, 19}, {1, 0x0F, 1, 19}, {2, 0x90, 1, 19}, {3, 0, 1, 19},    {4, 5, 1, 19},
      {5, 0x11, 0, 5},  {0xFFFFFFFF, 0x11, 0, 5},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.place << " 0x" << std::hex << +k.ident);
    const auto o = harness::checked_run(kCounts, setup([&](EeContext& c) {
      // Every second identifier is 0x10, a value that gives 0 when it comes first. The places that
      // still answer 1 show that only the byte at +2 counts.
      for (u32 j = 0; j < 5; ++j) *ram(slot(j) + 2) = 0x11, *ram(slot(j) + 3) = 0x10;
      // The check keeps the places 5 and -1 from writing outside the table.
      if (k.place < 5) *ram(slot(k.place) + 2) = k.ident;
      c.gpr[a0].lo = w(k.place);
    }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.cycles, k.cycles) << kLayout;
  }
}

// ---- the detail page --------------------------------------------------------------------------

TEST_F(Ranking, ModelsTurnTheSlotOfTheGradeAndThenSlotThree) {
  // The routine's stack frame: the first matrix at +0, the second at +0x40. It is read after the
  // return, which works because nothing has reused the stack below `kSp` by then.
  const u32 frame = kSp - 0xC0;
  // The rotation about x leaves its own row (or none); the product leaves junk.
  const std::vector<u8> rot_row = rpc_stub::words({0x40E00000, 0x40A00000, 0x40D00000});  // 7.0, 5.0, 6.5
  // The expected translation row as float bits. 0xC4480000 is -800.0, the x set before the
  // rotation; with `rotates` the row written by the rotation stub replaces all three values.
  const struct {
    u32 grade;
    bool rotates;
    u32 model, row0, row1, row2;
    u64 cycles;
  } cases[] = {
      {0, false, 4, 0xC4480000, host_float::bits(2.25f - 0.5f), host_float::bits(3.5f - 1.25f), 80},
      {1, true, 6, 0x40E00000, host_float::bits(5.0f - 0.5f), host_float::bits(6.5f - 1.25f), 79},
      {2, false, 1, 0xC4480000, host_float::bits(1.75f), host_float::bits(2.25f), 80},
      {3, false, 5, 0xC4480000, host_float::bits(1.75f), host_float::bits(2.25f), 80},
      {4, false, 1, 0xC4480000, host_float::bits(1.75f), host_float::bits(2.25f), 80},
      {5, false, 6, 0xC4480000, host_float::bits(1.75f), host_float::bits(2.25f), 74},
      {0xFFFFFFFF, false, 6, 0xC4480000, host_float::bits(1.75f), host_float::bits(2.25f), 74},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.grade);
    harness::Script rot;
    // Shows that the last offsets are applied after the rotation: the stub leaves 7.0, 5.0, 6.5
    // and the model must see 7.0, 4.5, 5.25. The script is set again in every case so that one
    // case's row does not reach the next.
    if (k.rotates) rot.writes.push_back({ram(frame + 0x30), rot_row});
    harness::script(kRotX, rot);
    // The product stub overwrites the translation row with 0x99 bytes, so the row can only be
    // right at the second model call if the routine puts it back.
    harness::script(kMatMul, {0, 0, {{ram(frame + 0x30), std::vector<u8>(16, 0x99)}}});
    const auto o = harness::checked_run(kModels, setup([&](EeContext& c) {
      // Only the low byte of the counter is used, less 128: 0x25 is 37, and 37 - 128 = -91. The
      // 0x7F above it would show if the whole halfword were read.
      wr16(kCounter, 0x7F25);  // the byte 0x25: -91
      c.gpr[a0].lo = w(k.grade);
      // A saved float register. Its odd bit pattern has to survive the call.
      c.fpr[20] = 0x4B0B0B0B;
    }));
    EXPECT_EQ(o.cycles, k.cycles) << kLayout;
    EXPECT_EQ(call_targets(o), (std::vector<u32>{kIdentity, kRotY, kRotX, kModel, kIdentity, kMatMul, kModel}));
    const auto& c = o.calls;
    EXPECT_EQ(c[0].a[0], frame);
    EXPECT_EQ(c[1].a[0], frame); EXPECT_EQ(c[1].a[1], frame);
    // The angle is -91 * 0.3 / 128, about -0.213; 0x3C000000 is 1/128. The two products are formed
    // separately and in this order so that the rounding matches bit for bit.
    const u32 angle = host_float::product(host_float::product(host_float::bits(-91.0f), host_float::bits(0.3f)),
                                          0x3C000000);
    EXPECT_EQ(c[1].f12, angle);
    EXPECT_EQ(c[2].a[0], frame); EXPECT_EQ(c[2].a[1], frame);
    EXPECT_EQ(c[2].f12, host_float::bits(-0.625f));
    EXPECT_EQ(c[3].a[0], k.model); EXPECT_EQ(c[3].a[1], frame); EXPECT_EQ(c[3].f12, 0x3F800000u);
    EXPECT_EQ(c[4].a[0], frame + 0x40);
    EXPECT_EQ(c[5].a[0], frame); EXPECT_EQ(c[5].a[1], frame + 0x40); EXPECT_EQ(c[5].a[2], frame);
    EXPECT_EQ(c[6].a[0], 3u); EXPECT_EQ(c[6].a[1], frame); EXPECT_EQ(c[6].f12, 0x3F800000u);
    // The translation row as the first model call had it, put back after the
    // product; the second matrix's row.
    for (u32 base : {frame + 0x30, frame + 0x80}) {
      // Both the first matrix's row and the copy at +0x80 must hold the values, while the fourth
      // word of each keeps the stack fill.
      EXPECT_EQ(rd32(base), k.row0);
      EXPECT_EQ(rd32(base + 4), k.row1);
      EXPECT_EQ(rd32(base + 8), k.row2);
      EXPECT_EQ(rd32(base + 12), 0xCCCCCCCCu);
    }
    EXPECT_EQ(rd32(frame + 0x50), 0xBF800000u); EXPECT_EQ(rd32(frame + 0x54), 0u);
    EXPECT_EQ(rd32(frame + 0x58), 0xBFC00000u);
    EXPECT_EQ(o.ctx.fpr[20], 0x4B0B0B0Bu);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, sp, gp, ra}));
  }
}

// A record whose 24 category bytes count 2, 5, 1, 3, 4, 6, 3 for categories
// 0 to 6; the bytes just outside are 1, so a shifted count shows in row 1.
void counted_record(u32 at, i16 score) {
  side(at, score);
  const u8 cats[24] = {1, 5, 0, 3, 4, 5, 1, 2, 6, 4, 5, 1, 3, 0, 5, 6, 4, 1, 5, 3, 6, 1, 4, 5};
  std::memcpy(ram(at + 0x29), cats, 24);
  *ram(at + 0x28) = 1, *ram(at + 0x41) = 1;
}

// Grade 0 is for exactly 300; even 301 gets grade 1. The remaining bounds are 230, 170 and 100,
// each tested at the bound and one below. The word passed as `g` follows the grade, except that
// grade 0 picks between the first two words by the counter. A rank of 0 selects the score text
// without a rank.
TEST_F(Ranking, DetailPageGradesCountsAndRows) {
  const u32 frame = kSp - 0x150;
  const struct {
    i16 score;
    u16 counter;
    u32 rank, grade, g;
    u64 cycles;
  } cases[] = {
      {300, 0xFFFD, 0, 0, kG[0], 649}, {300, 0x0002, 2, 0, kG[1], 660}, {301, 0, 3, 1, kG[0], 660},
      {230, 0, 0, 1, kG[0], 649}, {229, 0, 1, 2, kG[1], 663}, {170, 0, 0, 2, kG[1], 652},
      {169, 0, 5, 3, kG[2], 666}, {100, 0, 0, 3, kG[2], 655}, {99, 0, 4, 4, kG[3], 667},
      {-300, 0, 0, 4, kG[3], 656},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.score);
    const auto more = [&k](EeContext& c) {
      counted_record(kSide, k.score);
      wr16(kCounter, k.counter);
      // The first identifier is negative and must reach the identifier routines sign-extended;
      // `a3` carries the rank.
      c.gpr[a0].lo = kSide, c.gpr[a1].lo = w(0xFFFFFF91), c.gpr[a2].lo = 0x12, c.gpr[a3].lo = k.rank;
    };
    // The first run counts only the cycles between `kDetail` and `kBar`, so the model routine's
    // share is excluded. Its outcome also supplies the recorded calls used below.
    const auto split = harness::own_cycles(kDetail, kDetail, kBar, setup(more, kGpWrites));
    (void)harness::checked_run(kDetail, setup(more, kGpWrites));
    const harness::Outcome& o = split.o;
    EXPECT_EQ(split.own, k.cycles) << kLayout;
    // The page copies the format to its own frame, and the heading and label texts must point to
    // that copy, not to the game data.
    const u32 f = frame + 0xA0;
    EXPECT_EQ(std::memcmp(ram(f), kF, sizeof kF), 0) << "the format copied";
    const auto& t = texts();
    // One heading, the score, the sheet heading, then a label and a count for each of five rows: 3
    // + 2 * 5.
    ASSERT_EQ(t.size(), 13u);
    expect_text(t[0], {f, 203, 80, 10, 5, 10, 0x523E70}, "heading");
    if (k.rank != 0)
      expect_text(t[1], {0x523EA0, 106, 212, 10, 8, k.g, kR[k.rank - 1], static_cast<u32>(k.score)}, "score, ranked");
    else
      expect_text(t[1], {0x523E80, 75, 212, 10, 8, k.g, static_cast<u32>(k.score)}, "score");
    // `Text` keeps 32-bit values, so the sign extension of the word and of the score has to be
    // checked on the recorded registers. With a rank the score moves one register further, from
    // `t2` to `t3`.
    const auto text_calls = stub_calls_to(o, kText);
    EXPECT_EQ(text_calls[1].t[1], w(k.g)) << "g as LW leaves it";
    EXPECT_EQ(text_calls[1].t[k.rank != 0 ? 3 : 2], w(static_cast<u32>(static_cast<i32>(k.score))));
    expect_text(t[2], {f, 365, 259, 10, 5, 19, 0x5F6AC8}, "sheet heading");
    // Rows are 26 apart. The third count is 7 because categories 3 and 4 are added together (3 +
    // 4), which is why index 4 has no row of its own; category 0 is not shown either.
    const u32 j_of[5] = {1, 2, 3, 5, 6}, y_of[5] = {285, 311, 337, 363, 389}, count[5] = {5, 1, 7, 6, 3};
    for (u32 r = 0; r < 5; ++r) {
      const u32 j = j_of[r];
      expect_text(t[3 + 2 * r], {f, 336, y_of[r], 10, 5, kC[j - 1], kL[j - 1]}, "row label " + std::to_string(j));
      expect_text(t[4 + 2 * r], {0x523EB8, 476, y_of[r], 10, 5, kC[j - 1], count[r]}, "row " + std::to_string(j));
    }
    // The sheet, the begin, the sprites and identifiers, the models.
    const auto sheet = stub_calls_to(o, kSheet);
    ASSERT_EQ(sheet.size(), 1u);
    EXPECT_EQ(sheet[0].a[0], 0x24u); EXPECT_EQ(sheet[0].a[1], 100u); EXPECT_EQ(sheet[0].a[2], 1u);
    EXPECT_EQ(sheet[0].a[3], 1u); EXPECT_EQ(sheet[0].t[0], 10u); EXPECT_EQ(sheet[0].t[1], 1u);
    EXPECT_EQ(sheet[0].t[2], kSide); EXPECT_EQ(sheet[0].t[3], 0u);
    // More arguments than registers: the ninth, -1, is passed in the lowest word of the frame.
    EXPECT_EQ(rd32(frame), 0xFFFFFFFFu) << "the ninth argument";
    EXPECT_EQ(seen_targets(), (std::vector<u32>{kBegin, kSprite, kIdentName, kSprite, kIdentName, kModel, kModel}));
    EXPECT_EQ(g_seen[1].colour, 0x80808080u) << "the colour for the sprites, upper word 0";
    const auto& log = rpc_stub::log();
    EXPECT_EQ(rpc_stub::first_args(log[0], 2), rpc_stub::expect(kBegin, {1, 1}));
    EXPECT_EQ(rpc_stub::first_args(log[1], 3), rpc_stub::expect(kSprite, {240, 240, 0}));
    EXPECT_EQ(rpc_stub::first_args(log[2], 4), rpc_stub::expect(kIdentName, {1, w(0xFFFFFF91), 204, 296}));
    // The second identifier repeats the first one's layout 80 lower: sprite at y 240 and 320, its
    // name 56 below that at 296 and 376.
    EXPECT_EQ(rpc_stub::first_args(log[3], 3), rpc_stub::expect(kSprite, {240, 320, 0}));
    EXPECT_EQ(rpc_stub::first_args(log[4], 4), rpc_stub::expect(kIdentName, {1, 0x12, 204, 376}));
    EXPECT_EQ(log[5].arg[0], kSlotOfCase[k.grade]) << "the grade's model";
    const auto idents = stub_calls_to(o, kIdent);
    ASSERT_EQ(idents.size(), 2u);
    EXPECT_EQ(idents[0].a[0], w(0xFFFFFF91)); EXPECT_EQ(idents[0].a[1], 240u); EXPECT_EQ(idents[0].a[2], 240u);
    EXPECT_EQ(idents[1].a[0], 0x12u); EXPECT_EQ(idents[1].a[2], 320u); EXPECT_EQ(idents[1].a[3], 0u);
    EXPECT_EQ(rd64(kColour), 0x80808080u);
    EXPECT_EQ(rd32(kDraw), kOldDraw);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, sp, gp, ra}));
  }
}

// ---- the list ---------------------------------------------------------------------------------

TEST_F(Ranking, BarCoversTheFullWidthAboveItsLowerEdge) {
  // The second edge lies so high that the top becomes 30 - 63 = -33, which must arrive
  // sign-extended; 206 gives a plain 143.
  for (u32 y : {206u, 30u}) {
    const auto o = harness::checked_run(kBar, setup([&](EeContext& c) { c.gpr[a0].lo = y; }, kGpWrites));
    EXPECT_EQ(o.cycles, 34u) << kLayout;
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(rpc_stub::first_args(rpc_stub::log()[0], 2), rpc_stub::expect(kBegin, {1, 0}));
    EXPECT_EQ(rpc_stub::log()[1], rpc_stub::expect(kQuad, {0, w(y - 63), 640, w(y - 63), 0, y, 640, y}, 1));
    EXPECT_EQ(g_seen[1].draw, 0xFFF00u);
    EXPECT_EQ(g_seen[1].colour, 0x40808080u);
    EXPECT_EQ(g_seen[1].mode, 0x44u);
    EXPECT_EQ(rd32(kDraw), kOldDraw);
    // Unlike the drawing word, the colour is not restored, so whatever is drawn after the bar has
    // to set its own.
    EXPECT_EQ(rd64(kColour), 0x40808080u) << "the bar's colour stays";
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, a1, a2, a3, t0, t1, t2, t3, sp, gp, ra}));
  }
}

struct RowCase {
  u8 flag;
  i8 rank;
  i16 score;
  // The label depends on the rank: one each for 1, 2 and 3, and a common one for the rest, even
  // -1. `x` moves 38 to the left for every further digit: 364 below 10, 326 below 100, 288 from
  // there on. A score of -5 counts as below 10.
  u32 label, x;
  u64 cycles;  // 136 + 3 with the bar + the rank's and the score's branches
};

TEST_F(Ranking, RowDrawsRankLabelIdentifiersScoreAndName) {
  const RowCase cases[] = {
      {1, 1, 5, 0x523ED8, 364, 136 + 3 + 5 + 4},   {0, 2, 10, 0x523EE8, 326, 136 + 8 + 7},
      {0, 3, 99, 0x523EF8, 326, 136 + 11 + 7},     {0x80, 4, 100, 0x523F08, 288, 136 + 3 + 15 + 9},
      {0, -1, -5, 0x523F08, 364, 136 + 15 + 4},    {0, 5, 300, 0x523F08, 288, 136 + 15 + 9},
  };
  // 206 is the lower edge the list gives place 1 (71 * 1 + 135), and the row's other positions are
  // measured upwards from it.
  const u32 r = 206, s = slot(1), frame = kSp - 0xC0;
  for (const RowCase& k : cases) {
    SCOPED_TRACE(testing::Message() << +k.flag << " " << +k.rank << " " << k.score);
    const auto o = harness::checked_run(kRow, setup([&](EeContext& c) {
      *ram(s) = k.flag, *ram(s + 1) = static_cast<u8>(k.rank), *ram(s + 2) = 0x91, *ram(s + 3) = 0x17;
      wr16(s + 0x5E, static_cast<u16>(k.score));
      c.gpr[a0].lo = s;
      c.gpr[a1].lo = r;
    }, kGpWrites));
    // This run counts everything, so a flagged row includes the 34 cycles the bar test measures
    // for the bar alone.
    EXPECT_EQ(o.cycles, k.cycles + (k.flag ? 34 : 0)) << kLayout << "; the bar's own 34";
    // A flagged row uses colour 11 throughout. Without the flag the rank, label and name use 15,
    // but the score 21.
    const u32 c = k.flag ? 11 : 15;
    const auto& t = texts();
    ASSERT_EQ(t.size(), 4u);
    expect_text(t[0], {0x523EC8, 16, r - 27, 10, c, static_cast<u32>(static_cast<i32>(k.rank))}, "rank");
    expect_text(t[1], {k.label, r - 7, 10, 5, c}, "rank label");
    expect_text(t[2], {0x523F18, k.x, r - 23, 10, 9, k.flag ? 11u : 21u, static_cast<u32>(k.score), 408}, "score");
    EXPECT_EQ(t[2].stack[0], r - 3); EXPECT_EQ(t[2].stack[1], 4u);
    expect_text(t[3], {0x523F30, 468, r - 27, 10, c, s + 4}, "name");
    const auto text_calls = stub_calls_to(o, kText);
    EXPECT_EQ(text_calls[0].t[1], w(static_cast<u32>(static_cast<i32>(k.rank))));
    EXPECT_EQ(text_calls[2].t[2], w(static_cast<u32>(static_cast<i32>(k.score))));
    // Two words the row keeps in its frame, the name's address and the score's second height, read
    // back after the return.
    EXPECT_EQ(rd32(frame + 0x10), s + 4); EXPECT_EQ(rd32(frame + 0x14), r - 3);
    // The bar first for a new entry; the two identifiers with their sprites.
    std::vector<u32> want = {kSprite, kSprite};
    // The bar has to come first or it would cover the row. Any nonzero flag, such as 0x80, asks
    // for it.
    if (k.flag) want.insert(want.begin(), {kBegin, kQuad});
    EXPECT_EQ(seen_targets(), want);
    const auto idents = stub_calls_to(o, kIdent);
    ASSERT_EQ(idents.size(), 2u);
    for (u32 n = 0; n < 2; ++n) {
      const Call sp_call = rpc_stub::calls_to(kSprite)[n];
      EXPECT_EQ(rpc_stub::first_args(sp_call, 3), rpc_stub::expect(kSprite, {176 + 52 * n, r - 57, 0}));
      EXPECT_EQ(idents[n].a[0], n == 0 ? 0x91u : 0x17u); EXPECT_EQ(idents[n].a[1], 176 + 52 * n);
      EXPECT_EQ(idents[n].a[2], r - 57); EXPECT_EQ(idents[n].a[3], 0u);
    }
    // After a bar the colour is still the bar's, so this shows that the row sets the neutral
    // colour again before its sprites.
    EXPECT_EQ(g_seen[want.size() - 1].colour, 0x80808080u);
    // The tail call's result is the row's.
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x3000u + 0xF30);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, sp, gp, ra}));
  }
}

TEST_F(Ranking, ListDrawsTitleAndFiveRows) {
  const auto split = harness::own_cycles(kList, kList, kNamesSetup, setup({}, kGpWrites));
  EXPECT_EQ(split.own, 74u) << kLayout;
  (void)harness::checked_run(kList, setup({}, kGpWrites));
  const auto& t = texts();
  // The title and four texts for each of the five rows. Row i therefore begins at text 1 + 4 * i,
  // and its name is the fourth.
  ASSERT_EQ(t.size(), 21u);
  expect_text(t[0], {0x523F40, 183, 64, 10, 5, 10}, "title");
  for (u32 i = 0; i < 5; ++i) {
    expect_text(t[1 + 4 * i], {0x523EC8, 16, 71 * i + 135 - 27}, "row " + std::to_string(i));
    // Every place's flag byte is set: new entries, colour 11.
    expect_text(t[4 + 4 * i], {0x523F30, 468, 71 * i + 135 - 27, 10, 11, slot(i) + 4}, "name " + std::to_string(i));
  }
  EXPECT_EQ(rpc_stub::first_args(rpc_stub::log()[0], 2), rpc_stub::expect(kMode, {1, 1}));
  EXPECT_EQ(rpc_stub::first_args(rpc_stub::log()[1], 2), rpc_stub::expect(kBegin, {1, 1}));
}

// ---- the name entry ---------------------------------------------------------------------------

TEST_F(Ranking, NamesSetupPreparesBothEntriesAndThePulse) {
  // Each answer tells which call it came from, as (1, 1) gives 0xB1, and the set upper bits show
  // that only the low byte is stored.
  rpc_stub::script(kPad, [](EeContext& c, const Call& k, unsigned) {
    c.gpr[v0].lo = 0xFFFFFF00 | (0xA0 + 0x10 * k.arg[0] + k.arg[1]);
  });
  const auto o = harness::checked_run(kNamesSetup, setup([](EeContext& c) {
    // Two words for each entry, the first pair for entry 0 and the second for entry 1. One word of
    // each pair has bit 31 set to check the sign extension.
    wr32(kPairs, 0x80000011), wr32(kPairs + 4, 0x22), wr32(kPairs + 8, 0x33), wr32(kPairs + 12, 0xFFFFFFFC);
    wr16(kSel, 0x7777), wr16(kView, 0x8888);
    c.gpr[a0].lo = kPairs;
  }, {{kNames, kNamesSize}, {kView, 6}}));
  EXPECT_EQ(o.cycles, 70u) << kLayout;
  const std::vector<Call> want = {
      rpc_stub::expect(kNameInit, {kNames, 0, w(0x80000011), 0x22}),
      rpc_stub::expect(kPad, {0, 0}),
      rpc_stub::expect(kPad, {0, 1}),
      rpc_stub::expect(kNameInit, {kNames + 0x12, 1, 0x33, w(0xFFFFFFFC)}),
      rpc_stub::expect(kPad, {1, 0}),
      rpc_stub::expect(kPad, {1, 1}),
  };
  ASSERT_EQ(rpc_stub::log().size(), want.size());
  // The initialisation takes four arguments and the pad routine two, so only those registers are
  // compared; the others hold leftovers.
  for (std::size_t i = 0; i < want.size(); ++i)
    EXPECT_EQ(rpc_stub::first_args(rpc_stub::log()[i], want[i].target == kPad ? 2 : 4), want[i]) << i;
  for (u32 i = 0; i < kNamesSize; ++i) {
    const u32 off = i % 0x12;
    // Only the last two bytes of each entry change here, since the initialisation stub writes
    // nothing. All other bytes must keep the 0x6B fill.
    const u8 want_byte = off == 0x10 ? 0xA0 + 0x10 * (i / 0x12) : off == 0x11 ? 0xA1 + 0x10 * (i / 0x12) : 0x6B;
    EXPECT_EQ(*ram(kNames + i), want_byte) << i;
  }
  EXPECT_EQ(rd16(kView), 0u); EXPECT_EQ(rd16(kSel), 0u);
  EXPECT_EQ(*ram(kPulseLevel), 1u); EXPECT_EQ(*ram(kPulseStep), 10u);
  EXPECT_EQ(*ram(kPulseStep + 1), 0x5Au) << "the byte after the step";
}

// The step is added first and then negated if the new level lies outside 11 to 231. The level is
// not clamped, so it reaches 241 and 1, and a full cycle takes 48 frames.
TEST_F(Ranking, PulseRunsUpToTheTopAndBack) {
  // From level 1 and step 10: 11, 21, ... 241, then 231 ... 1, then 11 again.
  u8 level = 1, step = 10;
  std::vector<u32> levels;
  for (int frame = 0; frame < 50; ++frame) {
    // Level and step are fed back in on every pass because the world's fill overwrites both bytes.
    // The captures by reference pick up the values read after the previous frame.
    const auto split = harness::own_cycles(kPulse, kPulse, kNameEntry, setup([&](EeContext&) {
      *ram(kPulseLevel) = level, *ram(kPulseStep) = step;
    }, kGpWrites));
    // The two frames on which the step changes sign, at levels 241 and 1; each costs one cycle
    // more.
    const bool turns = frame == 23 || frame == 47;
    EXPECT_EQ(split.own, turns ? 24u : 23u) << frame;
    level = *ram(kPulseLevel), step = *ram(kPulseStep);
    levels.push_back(level);
    EXPECT_EQ(g_seen[0].target, kMode);
    EXPECT_EQ(g_seen[0].draw, 0xFFFF0u) << "the list is drawn at 0xFFFF0";
    EXPECT_EQ(rd32(kDraw), kOldDraw);
    if (frame == 23) {
      EXPECT_EQ(step, 0xF6u);
    }
  }
  EXPECT_EQ(levels[0], 11u); EXPECT_EQ(levels[22], 231u); EXPECT_EQ(levels[23], 241u); EXPECT_EQ(levels[24], 231u);
  EXPECT_EQ(levels[46], 11u); EXPECT_EQ(levels[47], 1u); EXPECT_EQ(levels[48], 11u); EXPECT_EQ(step, 10u);
  (void)harness::checked_run(kPulse, setup([](EeContext&) { *ram(kPulseLevel) = 241, *ram(kPulseStep) = 10; },
                                           kGpWrites));
  EXPECT_EQ(*ram(kPulseLevel), 251u); EXPECT_EQ(*ram(kPulseStep), 0xF6u);
  // The turn at its bounds: a new level of 232 (221 above 11) turns, 231
  // keeps; 11 keeps and 10 (wrapping below 11) turns.
  const struct {
    // The turn looks only at the new level, not at the direction. In the last case 0xF0 falls by 8
    // to 0xE8, is still above 231, and the step turns upwards again. The level therefore has to be
    // back in range one step after a turn, as it is when starting from 1 with step 10.
    u8 level, step, want_level, want_step;
  } bounds[] = {{222, 10, 232, 0xF6}, {221, 10, 231, 10}, {1, 10, 11, 10}, {5, 5, 10, 0xFB}, {0xF0, 0xF8, 0xE8, 8}};
  for (const auto& b : bounds) {
    const auto split = harness::own_cycles(kPulse, kPulse, kNameEntry, setup([&](EeContext&) {
      *ram(kPulseLevel) = b.level, *ram(kPulseStep) = b.step;
    }, kGpWrites));
    EXPECT_EQ(*ram(kPulseLevel), b.want_level) << int(b.level) << " + " << int(b.step);
    EXPECT_EQ(*ram(kPulseStep), b.want_step) << int(b.level) << " + " << int(b.step);
    EXPECT_EQ(split.own, b.want_step != b.step ? 24u : 23u) << int(b.level) << " + " << int(b.step);
  }
}

struct EntryCase {
  const char* what;
  // Frames left. A negative value means the time is up and makes the routine ask the step to
  // finish the entry.
  i32 t;
  u32 done;         // the step's answer
  u8 cue4, cue3;    // the entry's flags after the step
  u16 chars;
  // Frames divided by 60 and rounded up: 1 and 60 show 1, 61 and 120 show 2, 121 shows 3. Zero and
  // -30 both show 0.
  u32 seconds;
  u64 cycles;
};

TEST_F(Ranking, NameEntryFrames) {
  const EntryCase cases[] = {
      {"time out forces the end and cue 4", -1, 1, 0, 0, 3, 0, 60},
      {"finished by the entry, both cues", 500, 1, 1, 1, 3, 0, 61 + 4},
      {"no characters: the cursor at 468", 0, 0, 0, 0, 0, 0, 116},
      {"one frame left", 1, 0, 1, 0, 0, 1, 116 + 2},
      {"60 frames", 60, 0, 0, 1, 1, 1, 116 + 2 + 5 + 11},
      {"61 frames", 61, 0, 0, 0, 3, 2, 116 + 5 + 33},
      {"120 frames", 120, 0, 0, 0, 2, 2, 116 + 5 + 22},
      {"121 frames", 121, 0, 0, 0, 0, 3, 116},
      {"negative time, the step not done", -30, 0, 0, 0, 0, 0, 115},
  };
  // Entry 1 is paired with place 2, so mixing up the two indexes gives wrong addresses. The
  // cursor's height is 71 * 2 + 128 = 270.
  const u32 place = 2, s = slot(place), e = kNames + 0x12, y = 71 * place + 128;
  for (const EntryCase& k : cases) {
    SCOPED_TRACE(k.what);
    // The stub does the step's work: it sets the two cue flags in the entry during the call and
    // answers whether the entry is done. The routine has to read the flags after the step, not
    // before.
    rpc_stub::script(kNameStep, [&k, e](EeContext& c, const Call& call, unsigned n) {
      snapshot(c, call, n);
      *ram(e + 6) = k.cue4, *ram(e + 7) = k.cue3;
      c.gpr[v0].lo = k.done;
    });
    const auto o = harness::checked_run(kNameEntry, setup([&](EeContext& c) {
      wr16(e + 4, k.chars);
      // The characters go into the table slot. The copy stub moves nothing, so the letters
      // measured later can only have been read from there.
      std::memcpy(ram(s + 4), "BDF", 4);
      *ram(kPulseLevel) = 0xE7;
      c.gpr[a0].lo = w(static_cast<u32>(k.t));
      c.gpr[a1].lo = 1;
      c.gpr[a2].lo = place;
    }, harness::Spans{{s, 1}} + kGpWrites));
    EXPECT_EQ(o.cycles, k.cycles) << kLayout;
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.done ? 1u : 0u);
    // The step and the cues, then the name copied.
    std::vector<Call> want = {rpc_stub::expect(kNameStep, {e, k.t < 0 ? 1u : 0u})};
    // On a time-out cue 4 is played once, whatever the flags say. Otherwise each flag plays its
    // own cue, 4 before 3.
    if (k.t < 0) want.push_back(rpc_stub::expect(kCue, {4, 0}));
    if (k.t >= 0 && k.cue4) want.push_back(rpc_stub::expect(kCue, {4, 0}));
    if (k.t >= 0 && k.cue3) want.push_back(rpc_stub::expect(kCue, {3, 0}));
    if (!k.done) want.push_back(rpc_stub::expect(kQuad, {}));
    const auto& log = rpc_stub::log();
    ASSERT_EQ(log.size(), want.size());
    // The quad at the end is left out of this comparison; its arguments depend on the text widths
    // and are checked further down.
    for (std::size_t i = 0; i + (k.done ? 0 : 1) < want.size(); ++i)
      EXPECT_EQ(rpc_stub::first_args(log[i], 2), rpc_stub::first_args(want[i], 2)) << i;
    const auto copies = stub_calls_to(o, kNameCopy);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].a[0], s + 4); EXPECT_EQ(copies[0].a[1], e);
    // Finishing clears the new-entry flag, so the row loses its bar. Until then the filled value
    // 0x67 has to stay.
    EXPECT_EQ(*ram(s), k.done ? 0u : 0x30u * place + 7) << "the new-entry flag";
    if (k.done) {
      EXPECT_TRUE(texts().empty());
      continue;
    }
    const auto& t = texts();
    ASSERT_EQ(t.size(), 1u + k.chars);
    expect_text(t[0], {0x523F58, 432, y - 30, 10, 5, 0, k.seconds}, "countdown");
    // The cursor stands after the last character: it starts at 468 and moves by the text routine's
    // answer, 0x3AD0 or 15056, for each one. Three characters give 468 + 45168 = 45636. The cursor
    // itself is 48 wide and 4 high.
    u32 x = 468;
    for (u32 n = 0; n < k.chars; ++n) {
      // This text call has no position: the size 10 and the character directly follow the format,
      // and only its returned width is used.
      expect_text(t[1 + n], {0x5F6AD0, 10, static_cast<u32>("BDF"[n])}, "character");
      x += 0x3000 + 0xAD0;
    }
    EXPECT_EQ(log.back(), rpc_stub::expect(kQuad, {x, y, x + 48, y, x, y + 4, x + 48, y + 4}, 1));
    const Seen& q = g_seen.back();
    EXPECT_EQ(q.draw, 0xFFFF0u);
    EXPECT_EQ(q.colour, 0x80E7E7FFu) << "red 0xFF, green and blue the level, alpha 0x80; upper word 0";
    EXPECT_EQ(q.mode, 0x44u);
    EXPECT_EQ(rd64(kColour), 0x80808080u);
    EXPECT_EQ(rd32(kDraw), kOldDraw);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, sp, gp, ra}));
  }
}

// ---- the ranking screen -----------------------------------------------------------------------

struct ScreenCase {
  const char* what;
  // The view is 0 for the list and 1 for the detail page; `sel` is the chosen place, 0 to 4.
  u16 view, sel;
  u32 buttons;
  i16 score;  // of every place
  // The answer of the help routine: nonzero draws the help box and message, zero the hint text.
  u32 help;
  u16 view_after, sel_after;
  std::vector<u32> cues;
  u32 v0;
  u64 cycles;  // own: 37 + the view's path + the help's + 2 for Start
};

// A frame draws first and reads the buttons afterwards, so a move or a change of view shows on the
// next frame. In the list the move comes before the opening: with down and open together, place 3
// becomes 4 and that place opens. Up and down together cancel out. Opening plays cue 0x1058 for a
// score of 300 and cue 4 for 299. Start only returns 1 and changes neither view nor selection.
TEST_F(Ranking, ScreenFrames) {
  const ScreenCase cases[] = {
      {"up from place 0 wraps to 4", 0, 0, 0x00FC1000, 250, 0, 0, 4, {3}, 0, 37 + 30 + 7},
      {"down from place 4 wraps to 0", 0, 4, 0x4000, 250, 0, 0, 0, {3}, 0, 37 + 30 + 7},
      {"up and down together: no move", 0, 2, 0x5000, 250, 0, 0, 2, {}, 0, 37 + 27 + 7},
      {"a face button opens a place of 300", 0, 1, 0x0010, 300, 0, 1, 1, {0x1058}, 0, 37 + 27 + 16 + 7},
      {"down and open: the new place", 0, 3, 0xFFFF4080, 299, 1, 1, 4, {3, 4}, 0, 37 + 30 + 12 + 18},
      {"Start in the list", 0, 2, 0x0800, 250, 0, 0, 2, {}, 1, 37 + 27 + 7 + 2},
      {"the detail page closes", 1, 2, 0x0004, 250, 0, 0, 2, {3}, 0, 37 + 17 + 7},
      {"the detail page stays", 1, 2, 0x1000, 250, 1, 1, 2, {}, 0, 37 + 13 + 18},
      {"Start on the detail page", 1, 2, 0x0800, 250, 0, 0, 2, {}, 1, 37 + 13 + 7 + 2},
  };
  for (const ScreenCase& k : cases) {
    SCOPED_TRACE(k.what);
    rpc_stub::script(kHelpShown, [&k](EeContext& c, const Call& call, unsigned n) {
      snapshot(c, call, n);
      c.gpr[v0].lo = k.help;
    });
    const auto more = [&k](EeContext& c) {
      // The default table is replaced as a whole so that whichever place is selected has the score
      // of the case.
      table({k.score, k.score, k.score, k.score, k.score});
      *ram(slot(k.sel) + 1) = 2;
      // The place's record starts at +8 of its slot. This must come after `table`, which would
      // otherwise overwrite the counted bytes.
      counted_record(slot(k.sel) + 8, k.score);
      wr16(kView, k.view), wr16(kSel, k.sel);
      c.gpr[a0].lo = w(k.buttons);
    };
    const auto split = harness::own_cycles(kScreen, kScreen, kFamilyEnd, setup(more, kGpWrites));
    EXPECT_EQ(split.own, k.cycles) << kLayout;
    const auto o = harness::checked_run(kScreen, setup(more, kGpWrites));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(rd16(kView), k.view_after); EXPECT_EQ(rd16(kSel), k.sel_after);
    std::vector<u32> cues;
    for (const Call& c : rpc_stub::calls_to(kCue)) {
      cues.push_back(static_cast<u32>(c.arg[0]));
      EXPECT_EQ(c.arg[1], 0u);
    }
    EXPECT_EQ(cues, k.cues);
    expect_text(texts()[0], {0x523F68, 112, 40, 10, 5, 15}, "title");
    if (k.view == 0) {
      // The bar at the place before the move, then the list.
      const auto quads = rpc_stub::calls_to(kQuad);
      ASSERT_FALSE(quads.empty());
      // Argument 5 is the quad's lower edge, here that of the old selection. Only the first quad
      // is checked, because the flagged rows of the list draw bars of their own after it.
      EXPECT_EQ(quads[0].arg[5], 71u * k.sel + 135);
      EXPECT_EQ(stub_calls_to(o, kMode).size(), 1u);
      EXPECT_TRUE(stub_calls_to(o, kSheet).empty());
    } else {
      const auto sheet = stub_calls_to(o, kSheet);
      ASSERT_EQ(sheet.size(), 1u);
      EXPECT_EQ(sheet[0].t[2], slot(k.sel) + 8);
      const auto idents = stub_calls_to(o, kIdent);
      // The identifiers come from the table's fill, offsets 2 and 3 of the selected slot; place 2
      // gives 0x69 and 0x6A.
      EXPECT_EQ(idents[0].a[0], 0x30u * k.sel + 2 + 7); EXPECT_EQ(idents[1].a[0], 0x30u * k.sel + 3 + 7);
      expect_text(texts()[2], {0x523EA0, 106, 212, 10, 8, kG[0], kR[1]}, "ranked score");
    }
    // The help box or the hint, with the drawing word put back.
    for (const Seen& s : g_seen)
      if (s.target == kHelpShown) {
        // The screen has to restore the drawing word before it asks for help, not just on return.
        EXPECT_EQ(s.draw, kOldDraw);
      }
    if (k.help) {
      EXPECT_EQ(stub_calls_to(o, kBoxBegin).size(), 1u);
      const auto box = stub_calls_to(o, kBox);
      ASSERT_EQ(box.size(), 1u);
      EXPECT_EQ(box[0].a[1], 419u); EXPECT_EQ(box[0].a[2], 640u); EXPECT_EQ(box[0].a[3], 48u);
      EXPECT_EQ(box[0].t[0], 0xFFFEu); EXPECT_EQ(box[0].t[1], 0x18181860u);
      const auto msg = stub_calls_to(o, kMessage);
      ASSERT_EQ(msg.size(), 1u);
      EXPECT_EQ(msg[0].a[0], 30u); EXPECT_EQ(msg[0].a[1], 420u); EXPECT_EQ(msg[0].a[2], 109u);
      EXPECT_EQ(msg[0].a[3], 0x60606080u);
    } else {
      expect_text(texts().back(), {0x523F88, 72, 440, 10, 4, 5}, "hint");
      EXPECT_TRUE(stub_calls_to(o, kBox).empty());
    }
    EXPECT_EQ(rd32(kDraw), kOldDraw);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, sp, gp, ra}));
  }
  // The reset clears view and selection and nothing else; the four-byte span leaves out the pulse
  // bytes that follow.
  const auto o = harness::checked_run(kScreenReset, setup([](EeContext&) {
    wr16(kView, 1), wr16(kSel, 3);
  }, {{kView, 4}}));
  EXPECT_EQ(rd16(kView), 0u); EXPECT_EQ(rd16(kSel), 0u);
  EXPECT_EQ(o.cycles, 3u) << kLayout;
}

// ---- every entry ------------------------------------------------------------------------------

TEST_F(Ranking, EveryEntryStartsAtItsLabel) {
  // Enters the family at each of its labels, including those in the middle of a loop. Zeroed
  // registers would send some loops astray, so each group of labels gets values that put it near
  // its last pass and let it return quickly.
  harness::Setup s = setup([](EeContext& c) {
    wr16(kNames + 4, 1);
    counted_record(kSide, 250);
    for (u32 r = 1; r < 32; ++r) c.gpr[r].lo = 0;
    c.gpr[sp].lo = kSp, c.gpr[gp].lo = kGp, c.gpr[ra].lo = 0x1000;
    // A label after a prologue unwinds a frame that was never set up and loads its return address
    // from above `kSp`. Filling the largest frame, 0x150 bytes, with 0x1000 makes every such load
    // land on the harness's return address.
    for (u32 o = 0; o < 0x150; o += 8) wr64(kSp + o, 0x1000);  // every frame's ra: back to the harness
    const u32 at = harness::sweep_address();
    // The insertion's moves and copies: one block each, then no place.
    c.gpr[v0].lo = 5, c.gpr[v1].lo = slot(0), c.gpr[a0].lo = kSide, c.gpr[a3].lo = 0x7FFFFFFF;
    c.gpr[t1].lo = 0x7FFF, c.gpr[t4].lo = slot(4), c.gpr[t5].lo = slot(0) + 0x20, c.gpr[t6].lo = slot(0) + 8;
    // The two move loops need an end mark just ahead of their source: the source at +0x48 and the
    // end at +0x68 leave one block of 0x20 bytes.
    if (at == 0x3F2164 || at == 0x3F21CC)
      c.gpr[v1].lo = slot(0) + 0x48, c.gpr[t4].lo = slot(0) + 0x40, c.gpr[t5].lo = slot(0) + 0x68;
    if (at == 0x3F22B8 || at == 0x3F2314) c.gpr[t5].lo = kSide + 8;
    if (at == 0x3F23B8) c.gpr[a0].lo = 4, c.gpr[a1].lo = 5;
    if (at == kRankOf) c.gpr[a0].lo = 1;
    // The detail page's loops near their ends, its record, its grade.
    c.gpr[s0].lo = kSide, c.gpr[s4].lo = 6, c.gpr[s6].lo = kSp + 0x18, c.gpr[fp].lo = 1;
    if (at == 0x3F28F8) c.gpr[v0].lo = kSp + 0x28, c.gpr[v1].lo = kSp + 0x2C;
    if (at == 0x3F2920) c.gpr[a0].lo = 25, c.gpr[a1].lo = 26;
    // A row's identifier loop at its last pass.
    if (at >= kRow && at < kList)
      c.gpr[s0].lo = slot(0), c.gpr[s1].lo = 206, c.gpr[s4].lo = slot(0) + 1, c.gpr[s7].lo = slot(0) + 2;
    // The last row: place 4 with its slot, so the loop ends after this pass.
    if (at >= kList && at < kNamesSetup) c.gpr[s0].lo = 4, c.gpr[s1].lo = slot(4);
    if (at >= kNamesSetup && at < kPulse) c.gpr[s0].lo = kNames + 0x12, c.gpr[s1].lo = 1, c.gpr[s2].lo = kPairs;
    if (at >= kNameEntry && at < kScreenReset)
      c.gpr[s0].lo = 30, c.gpr[s1].lo = kNames, c.gpr[s2].lo = slot(0), c.gpr[s3].lo = 128, c.gpr[s4].lo = 468,
      c.gpr[s7].lo = slot(0) + 4;
    if (at >= kScreen) c.gpr[s1].lo = 0xFFFF0, c.gpr[s2].lo = 1, c.gpr[s3].lo = 2;
  }, harness::Spans{{kTable, kTableSize}, {kNames, kNamesSize}, {kSide, 0x100}} + kGpWrites);
  s.frame = 0x150;
  // An upper limit, so that an entry that fails to return ends the sweep instead of hanging it.
  s.max_dispatches = 200000;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(harness::entries_in<U>({{kInsert, kFamilyEnd}}), s)));
}

TEST_F(Ranking, UnreachedWordsHoldNoCode) {
  // Addresses between the routines' blocks that must not be taken for entries. If the layout
  // shifts, this list has to move with it.
  EXPECT_TRUE(harness::no_code_at({0x3F21A4, 0x3F2264, 0x3F22E0, 0x3F236C, 0x3F23E8, 0x3F2410, 0x3F246C,
                                   0x3F2C30, 0x3F331C}));
}

TEST_F(Ranking, StatedEntryNumbers) {
  // Pins the numbers of the first routine's entry, one inside the row and one inside the screen.
  // Adding or removing an entry below any of them changes its number.
  EXPECT_EQ(kit::entry_number<0x3F0000>(kInsert), 274);
  EXPECT_EQ(kit::entry_number<0x3F0000>(0x3F2CAC), 327);
  EXPECT_EQ(kit::entry_number<0x3F0000>(0x3F32EC), 366);
}

}  // namespace
