// The tail of 0x3A7FA8, the offset-table lookup 0x3A9488, the random float
// 0x3A94B0, the byte-table reader 0x3AA460 and the small-data accessors of
// unit 0x3A8000 (with the harness probes). The random source 0x40FBD0 is a
// recording stub whose word each case scripts; the jump table at 0x519B00,
// the offset tables and the byte table at 0x51B678 are game data: fixtures.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <vector>

#include "tests/generated/003a8000/unit_3a8000.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x3A8000>;

// These tests run single guest routines from fixtures written to guest RAM and registers, then
// compare registers, memory and cycle charges with stated values. Each case fills its input inside
// the init callback, calls harness::checked_run at an entry address, and reads results from the
// returned Outcome or from RAM. Where a routine may store, the setup's writes list names the
// permitted spans. Guest RAM is shared between the tests, so the fixture class clears the
// small-data area and each test writes the tables it needs. The last two tests turn from behaviour
// to coverage: every entry in the listed ranges is swept, and the unit's remaining entries must
// miss.
constexpr u32 kGp = 0x5FD0F0, kSp = 0x1F0000;
constexpr u32 kTail = 0x3A8000, kLast = 0x3A806C, kEpilogue = 0x3A8078;
constexpr u32 kLookup = 0x3A9488, kRandom = 0x3A94B0, kRandomWord = 0x40FBD0;
// kBytes is built into the reader, which receives only an index. The record and the block are
// handed over in registers, so their addresses are the fixture's own choice.
constexpr u32 kKinds = 0x519B00, kRecord = 0x600000, kBlock = 0x610000, kBytes = 0x51B678;

// Holds no members: the state the tests share is guest RAM and the harness's run state, both
// prepared again before each test.
class Shared : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    // Clears the 0x8000 bytes just below gp, which hold every global used here (the deepest is
    // gp-0x6EB0), so that no value leaks in from an earlier test. The tables, the record and the
    // block lie elsewhere and are not cleared.
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
  }
};

// ---- the small-data accessors ------------------------------------------------------------------

// One accessor run: registers in, the globals' bytes before, what must come out.
struct Accessor {
  const char* what;
  u32 routine;
  u64 a0;
  u32 global;      // gp-relative address the routine reads or writes
  u32 width;       // bytes of it
  // Only the low `width` bytes are copied to the global, so a halfword case such as 0xBEEF must
  // fit in two bytes.
  u64 before;      // its value before the run (the neighbours hold 0xA5)
  u64 after;       // its value after
  // Register 0 can serve as the "none" mark because no case states a result there.
  u32 result_reg;  // register with a stated result, 0 for none
  u64 result;
  u64 cycles;
};

// Each row runs one accessor on a global surrounded by guard bytes. This catches a wrong width, a
// wrong address and a wrong extension: halfword 0x8001 read signed must give a result extended
// from 0xFFFF8001, while byte 0xFF read unsigned stays 0xFF.
TEST_F(Shared, TheAccessorsReadAndWriteTheirGlobals) {
  const Accessor cases[] = {
      {"0x3A8B08 clears the count", 0x3A8B08, 0, kGp - 0x6EB0, 2, 0xBEEF, 0, 0, 0, 2},
      {"0x3A9510 keeps bit 0 of 1", 0x3A9510, 0xFFFFFFFF00000003ull, kGp - 0x6E9C, 1, 0x7E, 1, a0, 1, 3},
      {"0x3A9510 with 2 stores 0", 0x3A9510, 2, kGp - 0x6E9C, 1, 0x7E, 0, a0, 0, 3},
      {"0x3A9520 reads the byte unsigned", 0x3A9520, 0, kGp - 0x6E9C, 1, 0xFF, 0xFF, v0, 0xFF, 2},
      {"0x3A9678 stores the word", 0x3A9678, 0x123456789ABCDEF0ull, kGp - 0x6E94, 4, 0, 0x9ABCDEF0, 0, 0, 2},
      {"0x3A9680 reads the halfword signed", 0x3A9680, 0, kGp - 0x63BE, 2, 0x8001, 0x8001, v0, sx(0xFFFF8001), 2},
      {"0x3A9680 positive", 0x3A9680, 0, kGp - 0x63BE, 2, 0x7FFF, 0x7FFF, v0, 0x7FFF, 2},
      {"0x3A9688 stores the low halfword", 0x3A9688, 0xABCD1234, kGp - 0x63BE, 2, 0, 0x1234, 0, 0, 2},
      {"0x3A9698 bit 0 set", 0x3A9698, 0, kGp - 0x63CC, 2, 0xFFFF, 0xFFFF, v0, 1, 3},
      {"0x3A9698 bit 0 clear", 0x3A9698, 0, kGp - 0x63CC, 2, 0x8002, 0x8002, v0, 0, 3},
      {"0x3A96B0 stores the low halfword", 0x3A96B0, 0x10001, kGp - 0x63CC, 2, 0xFFFF, 0x0001, 0, 0, 2},
      {"0x3AA5E8 answers 0", 0x3AA5E8, 0, kGp - 0x6E9C, 1, 0x11, 0x11, v0, 0, 2},
  };
  for (const Accessor& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(
        k.routine, {.init = from_marked(kSp, kGp,
                                        [&k](EeContext& c) {
                                          // The guard covers four bytes on each side of the global
                                          // and must be laid first, since it also covers the
                                          // global itself. For a halfword that is 2 + 8 = 10
                                          // bytes.
                                          std::memset(ram(k.global - 4), 0xA5, k.width + 8);
                                          std::memcpy(ram(k.global), &k.before, k.width);
                                          c.gpr[a0].lo = k.a0;
                                        }),
                    .writes = {{k.global, k.width}}});
    // Starts at zero because only `width` bytes are copied in; the comparison with `after` covers
    // all 64 bits.
    u64 now = 0;
    std::memcpy(&now, ram(k.global), k.width);
    EXPECT_EQ(now, k.after);
    for (u32 i = 0; i < 4; ++i) {
      EXPECT_EQ(ram(k.global - 4)[i], 0xA5) << "byte before";
      EXPECT_EQ(ram(k.global + k.width)[i], 0xA5) << "byte after";
    }
    if (k.result_reg != 0) {
      EXPECT_EQ(o.ctx.gpr[k.result_reg].lo, k.result);
    }
    // The list names the registers left out of the check. a0 is there because the fixture
    // overwrites its mark, and the result register because the routine may change it; a result_reg
    // of 0 merely names register 0.
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, k.result_reg, a0}));
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// The index is a halfword global, not an argument, and is sign-extended before it is added to the
// table address. 0x7FFF therefore reaches the furthest byte forward, and 0xFFFF counts as -1 and
// reads the byte just before the table.
TEST_F(Shared, TheByteTableIsReadAtTheSignedIndex) {
  const struct {
    u16 index;
    u8 byte;
    u32 at;
  } cases[] = {{0, 0x80, kBytes}, {5, 0x7F, kBytes + 5}, {0x7FFF, 0xFE, kBytes + 0x7FFF}, {0xFFFF, 0x01, kBytes - 1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.index);
    const harness::Outcome o = harness::checked_run(0x3AA460, {.init = from_marked(kSp, kGp, [&k](EeContext&) {
                                                                 wr16(kGp - 0x6E88, k.index);
                                                                 ram(k.at)[0] = k.byte;
                                                               })});
    // v1 is left holding the address that was read, so a wrong index extension shows here even if
    // the byte happened to match.
    EXPECT_EQ(o.ctx.gpr[v1].lo, k.at);
    // The byte is sign-extended to the full register: 0x80 gives 0xFFFFFFFFFFFFFF80, while 0x7F
    // stays 0x7F.
    EXPECT_EQ(o.ctx.gpr[v0].lo, static_cast<u64>(static_cast<i64>(static_cast<i8>(k.byte))));
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1}));
    EXPECT_EQ(o.cycles, 6u);
  }
}

// ---- 0x3A9488 -----------------------------------------------------------------------------------

TEST_F(Shared, TheLookupClampsTheIndexUnsigned) {
  constexpr u32 kN = 4;
  // Entry i: the offset 0x100 + 0x40 i, its other word distinct. A count with
  // bit 31 set keeps the same four entries: the index wraps onto them.
  auto block = [](u32 n) {
    // Fills 0x40 bytes although the count and four pairs take only 0x24, so a read past the last
    // entry picks up 0xCC bytes instead of a plausible offset.
    std::memset(ram(kBlock), 0xCC, 0x40);
    wr32(kBlock, n);
    for (u32 i = 0; i < kN; ++i) {
      // Offsets begin at +4, after the count, and repeat every 8 bytes; each is relative to the
      // start of the block.
      wr32(kBlock + 4 + 8 * i, 0x100 + 0x40 * i);
      wr32(kBlock + 8 + 8 * i, 0xDEAD0000 + i);
    }
  };
  const struct {
    const char* what;
    u64 index;
    u32 chosen;
    // The rows that give no count use the four real entries. The bit-31 rows override it, and the
    // 32-bit wrap keeps their reads inside the same small block: with n = 0x80000002 the clamp
    // gives 0x80000001, and times 8 that leaves 8, which is entry 1.
    u32 n = kN;
  } cases[] = {
      {"first", 0, 0},
      {"N - 1", kN - 1, kN - 1},
      {"N", kN, kN - 1},
      {"N + 5", kN + 5, kN - 1},
      {"bit 63 set", 0x8000000000000001ull, kN - 1},
      {"only the low word small", 0x0000000100000001ull, kN - 1},
      // N is loaded sign-extended, so an index with bit 31 set still compares below it;
      // the index times 8 wraps to entry 1 either way.
      {"N with bit 31 set, index below it", sx(0x80000001u), 1, 0x90000000u},
      {"N with bit 31 set, index at it", sx(0x80000002u), 1, 0x80000002u},
      {"N with bit 31 set, index above it", sx(0xFFFFFFFFu), 1, 0x80000002u},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kLookup, {.init = from_marked(kSp, kGp, [&](EeContext& c) {
                                                                block(k.n);
                                                                c.gpr[a0].lo = kBlock;
                                                                c.gpr[a1].lo = k.index;
                                                              })});
    EXPECT_EQ(o.ctx.gpr[v0].lo, kBlock + 0x100 + 0x40 * k.chosen);
    EXPECT_EQ(o.ctx.gpr[v1].lo, kBlock + 8 * k.chosen);
    // The count stays in a2 in its sign-extended form, the form the index was compared with.
    EXPECT_EQ(o.ctx.gpr[a2].lo, sx(k.n));
    EXPECT_EQ(o.ctx.gpr[a1].lo, k.index);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0, a1, a2}));
    EXPECT_EQ(o.cycles, 9u);
  }
}

// A block in the kseg0 view gives sign-extended addresses.
TEST_F(Shared, TheLookupSumsIn32Bits) {
  constexpr u32 kView = 0x80000000u | kBlock;
  const harness::Outcome o = harness::checked_run(kLookup, {.init = from_marked(kSp, kGp, [](EeContext& c) {
                                                              wr32(kBlock, 2);
                                                              wr32(kBlock + 4, 0x20);
                                                              wr32(kBlock + 12, 0xFFFFFFF0u);  // -0x10
                                                              c.gpr[a0].lo = sx(kView);
                                                              c.gpr[a1].lo = 1;
                                                            })});
  EXPECT_EQ(o.ctx.gpr[v0].lo, sx(kView - 0x10));
  EXPECT_EQ(o.ctx.gpr[v1].lo, sx(kView + 8));
}

// ---- 0x3A94B0 -----------------------------------------------------------------------------------

TEST_F(Shared, TheRandomFloatMatchesTheHostsConversionBitForBit) {
  // 0x01000000 and 0x80000000 have bits only above the low 24 and must give zero, and 0xFF000001
  // must give the same as 1 would. 0x00FFFFFF and 0xFFFFFFFF both give the largest result, 1 -
  // 2^-24.
  const u32 words[] = {0x00000000, 0x01000000, 0xFF000001, 0x00FFFFFF, 0xFFFFFFFF, 0x80000000,
                       0x12345678, 0x00800000, 0x00000003, 0x7F7FFFFE, 0xDEADBEEF, 0x00400001};
  for (u32 r : words) {
    SCOPED_TRACE(r);
    harness::reset_run();
    // Scripts the stub's answer sign-extended, as a 32-bit value sits in a 64-bit register; the a0
    // check further down expects the same form.
    harness::script(kRandomWord, {.v0 = sx(r), .f0 = 0, .writes = {}});
    const harness::Outcome o = harness::checked_run(kRandom, {.init = from_marked(kSp, kGp, [](EeContext&) {})});
    const float want = static_cast<float>(r & 0xFFFFFF) * 0x1p-24f;
    EXPECT_EQ(o.ctx.fpr[0], std::bit_cast<u32>(want));
    EXPECT_LT(std::bit_cast<float>(o.ctx.fpr[0]), 1.0f);
    if ((r & 0xFFFFFF) == 0) {
      EXPECT_EQ(o.ctx.fpr[0], 0u) << "exactly +0.0";
    }
    // f1 keeps the converted integer before scaling, so a failure can be placed in either the
    // conversion or the multiplication.
    EXPECT_EQ(o.ctx.fpr[1], std::bit_cast<u32>(static_cast<float>(r & 0xFFFFFF)));
    EXPECT_EQ(o.ctx.gpr[a0].lo, sx(r));
    EXPECT_EQ(o.ctx.gpr[v1].lo, r & 0xFFFFFFu);
    EXPECT_EQ(o.ctx.gpr[v0].lo, r & 1u);
    // 0x33800000 is the float pattern of 2^-24, the scale factor.
    EXPECT_EQ(o.ctx.gpr[at].lo, 0x33800000u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0, at, ra}));
    ASSERT_EQ(call_targets(o), std::vector<u32>{kRandomWord});
    EXPECT_EQ(rd64(kSp - 0x10), 0x1000u) << "ra held in the frame";
    EXPECT_EQ(o.cycles, 4u + 13u);
  }
}

// ---- the tail of 0x3A7FA8 -----------------------------------------------------------------------

// The creator's frame as its head leaves it: s0, s1 and ra as doublewords,
// the upper halves of each quadword a different mark.
void creator_frame() {
  wr64(kSp + 0x00, 0x5000000000000006ull);
  wr64(kSp + 0x08, 0xEEEE000000000000ull);
  wr64(kSp + 0x10, 0x5100000000000007ull);
  wr64(kSp + 0x18, 0xEEEE000000000001ull);
  wr64(kSp + 0x20, 0x1000);
  wr64(kSp + 0x28, 0xEEEE000000000002ull);
}

// The upper halves of the three registers hold the caller's own values.
void mark_upper_halves(EeContext& c) {
  c.gpr[s0].hi = 0x1111;
  c.gpr[s1].hi = 0x2222;
  c.gpr[ra].hi = 0x3333;
}

void expect_restored(const harness::Outcome& o) {
  EXPECT_EQ(o.ctx.gpr[s0].lo, 0x5000000000000006ull);
  EXPECT_EQ(o.ctx.gpr[s1].lo, 0x5100000000000007ull);
  EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
  // The run begins with sp at the bottom of the open frame, so closing its 0x30 bytes leaves sp
  // above kSp, not equal to it.
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp + 0x30);
  // Doublewords: the frame's upper halves are not loaded.
  EXPECT_EQ(o.ctx.gpr[s0].hi, 0x1111u);
  EXPECT_EQ(o.ctx.gpr[s1].hi, 0x2222u);
  EXPECT_EQ(o.ctx.gpr[ra].hi, 0x3333u);
}

// The stubs lie 12 bytes apart, starting 12 bytes after the tail's entry. The last one ends at
// 0x3A8078, where the epilogue begins.
const u32 kStubs[] = {0x3A800C, 0x3A8018, 0x3A8024, 0x3A8030, 0x3A803C, 0x3A8048, 0x3A8054, 0x3A8060, 0x3A806C};
// Parallel to kStubs: entry i is the address stub i stores. The spacing is uneven (0x18, then 0x48
// for the last two steps), so the addresses cannot be computed from the index.
const u32 kDescriptors[] = {0x519990, 0x5199A8, 0x5199C0, 0x5199D8, 0x5199F0, 0x519A08, 0x519A20, 0x519A68, 0x519AB0};

// Each slot of the table names a stub; the fixture lists them reversed, so
// that the stub comes from the table, not from the kind.
TEST_F(Shared, TheTailStoresTheDescriptorOfTheStubItsTableNames) {
  for (u32 kind = 0; kind < 9; ++kind) {
    SCOPED_TRACE(kind);
    // Mirrors the reversed table: kind 0 must reach stub 8 and store 0x519AB0. Only kind 4 keeps
    // its own number.
    const u32 stub = 8 - kind;
    const harness::Outcome o = harness::checked_run(
        kTail, {.init = from_marked(kSp, kGp,
                                    [kind](EeContext& c) {
                                      for (u32 i = 0; i < 9; ++i) wr32(kKinds + 4 * i, kStubs[8 - i]);
                                      creator_frame();
                                      mark_upper_halves(c);
                                      // A known pattern over 16 bytes shows that only the word at
                                      // +8 changes; the words on both sides are checked below.
                                      std::memset(ram(kRecord), 0x77, 16);
                                      c.gpr[v0].lo = kKinds;
                                      // The tail takes the address of the slot, not the kind, so
                                      // the scaling by 4 is done here.
                                      c.gpr[v1].lo = kKinds + 4 * kind;
                                      c.gpr[a2].lo = kRecord;
                                    }),
                .writes = {{kRecord + 8, 4}},
                .frame = 0x30});
    EXPECT_EQ(rd32(kRecord + 8), kDescriptors[stub]);
    EXPECT_EQ(rd64(kRecord), 0x7777777777777777ull);
    EXPECT_EQ(rd32(kRecord + 12), 0x77777777u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, kDescriptors[stub]);
    EXPECT_EQ(o.ctx.gpr[a0].lo, kStubs[stub]);
    expect_restored(o);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0, a2, s0, s1, ra}));
    // The terms are the jump through the table, the stub and the epilogue. Stub 8 runs straight on
    // into the epilogue, while the others charge one more to get there.
    EXPECT_EQ(o.cycles, stub == 8 ? 3u + 3u + 5u : 3u + 3u + 1u + 5u);
  }
}

// Enters at the last stub without reading the table, so v1 and a0 are missing from the exempt list
// below and must keep their marks.
TEST_F(Shared, KindsOfNineAndMoreEnterTheLastStubDirectly) {
  const harness::Outcome o = harness::checked_run(kLast, {.init = from_marked(kSp, kGp,
                                                                              [](EeContext& c) {
                                                                                creator_frame();
                                                                                mark_upper_halves(c);
                                                                                c.gpr[a2].lo = kRecord;
                                                                              }),
                                                          .writes = {{kRecord + 8, 4}},
                                                          .frame = 0x30});
  EXPECT_EQ(rd32(kRecord + 8), 0x519AB0u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x519AB0u);
  expect_restored(o);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, a2, s0, s1, ra}));
  EXPECT_EQ(o.cycles, 3u + 5u);
}

// Runs the epilogue alone, which confirms the 5 cycles that the other tail tests count for it. It
// loads from the frame and stores nothing.
TEST_F(Shared, TheEpilogueRestoresExactlyTheThreeSavedRegisters) {
  const harness::Outcome o = harness::checked_run(kEpilogue, {.init = from_marked(kSp, kGp, [](EeContext& c) {
                                                                creator_frame();
                                                                mark_upper_halves(c);
                                                              }),
                                                              .frame = 0x30});
  expect_restored(o);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, s0, s1, ra}));
  EXPECT_TRUE(o.stores.empty());
  EXPECT_EQ(o.cycles, 5u);
}

// A slot naming an entry of another routine of the unit continues there; one
// naming another unit leaves through the dispatcher (here a recording stub).
TEST_F(Shared, TheTailsJumpGoesWhereverTheTableSays) {
  {
    const harness::Outcome o = harness::checked_run(kTail, {.init = from_marked(kSp, kGp, [](EeContext& c) {
                                                              wr32(kKinds, 0x3A9520);
                                                              // The routine at 0x3A9520 reads this byte, so 0x42
                                                              // in v0 proves that the jump arrived there.
                                                              ram(kGp - 0x6E9C)[0] = 0x42;
                                                              c.gpr[v1].lo = kKinds;
                                                              c.gpr[ra].lo = 0x1000;
                                                            })});
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x42u);
    EXPECT_EQ(o.cycles, 3u + 2u);
  }
  {
    const harness::Outcome o = harness::checked_run(kTail, {.init = from_marked(kSp, kGp, [](EeContext& c) {
                                                              wr32(kKinds, kRandomWord);
                                                              c.gpr[v1].lo = kKinds;
                                                              c.gpr[ra].lo = 0x1000;
                                                            })});
    ASSERT_EQ(call_targets(o), std::vector<u32>{kRandomWord});
    // Only the tail's own three cycles are counted; the stub adds none.
    EXPECT_EQ(o.cycles, 3u);
  }
}

// ---- the unit's entries -------------------------------------------------------------------------

std::vector<u32> mine() {
  return harness::entries_in<L>({{0x3A8000, 0x3A8090},
                                 {0x3A8B08, 0x3A8B10},
                                 {0x3A9488, 0x3A9528},
                                 {0x3A9678, 0x3A96B8},
                                 {0x3AA460, 0x3AA478},
                                 {0x3AA5E8, 0x3AA5F0}});
}

TEST_F(Shared, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> entries = mine();
  // One element of the vector is not counted as an entry. The 11 in the first range are the tail,
  // its nine stubs and the epilogue.
  EXPECT_EQ(entries.size() - 1, 11u + 1u + 5u + 5u + 1u + 1u);
  // One fixture has to serve every entry: the table and v1 for the tail, the open frame for the
  // stubs and the epilogue, and a one-entry block with index 0 for the lookup. The writes list is
  // the union of the stores the routines make, so a routine that gains a store needs its span
  // added here.
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         for (u32 i = 0; i < 9; ++i) wr32(kKinds + 4 * i, kStubs[i]);
                                         creator_frame();
                                         wr64(kSp + 0x20, 0x1000);
                                         wr32(kBlock, 1);
                                         wr32(kBlock + 4, 8);
                                         // Points at slot 2. The table is in natural order here,
                                         // so the tail goes on to stub 2.
                                         c.gpr[v1].lo = kKinds + 8;
                                         c.gpr[a2].lo = kRecord;
                                         c.gpr[a0].lo = kBlock;
                                         c.gpr[a1].lo = 0;
                                       }),
                   .writes = {{kRecord + 8, 4}, {kGp - 0x6EB0, 2}, {kGp - 0x6E9C, 1}, {kGp - 0x6E94, 4},
                              {kGp - 0x63BE, 2}, {kGp - 0x63CC, 2}},
                   .frame = 0x30};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(entries, s)));
}

TEST_F(Shared, TheUnitsOtherEntriesStillMiss) {
  const std::vector<u32> written = u3a8000::written();
  // The expected number of misses is the unit's entry count less the written ones, again leaving
  // out the one element that is not an entry.
  EXPECT_EQ(expect_misses_outside<L>(written), L::count - (written.size() - 1));
}

}  // namespace
