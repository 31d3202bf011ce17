// history_restore_page of unit 0x364000 (with the harness probes) on fixture
// page tables and history entries, with history_reset, the wraps,
// slot_word_get and the anchor routine 0x366E38 as written; the callees in
// other units are the test's scripted stand-ins, and every call they get is
// checked in order.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/rpc_stub.h"
#include "tests/generated/common/tables_run.h"

// Builds one saved page in memory, runs the restore routine on it and compares memory, registers,
// cycle counts and the log of outgoing calls with values worked out on the host. The fixture
// empties the stub state around each test, and each run's init callback lays out the page before
// the argument registers matter. Fixture values are chosen so that a wrong page, side, entry or
// sign gives a different number. The last test starts the routine at its inner labels instead,
// with registers and frame filled by hand.
RPC_STUB_SCRIPTED_UNIT(003a8000)
RPC_STUB_SCRIPTED_UNIT(0036c000)
RPC_STUB_SCRIPTED_UNIT(003a0000)
RPC_STUB_SCRIPTED_UNIT(003d4000)
RPC_STUB_SCRIPTED_UNIT(003ac000)
RPC_STUB_SCRIPTED_UNIT(00370000)
RPC_STUB_SCRIPTED_UNIT(003d0000)

namespace {

using namespace unit_test;
namespace rs = rpc_stub;
using u13_tables::kGp;
using u13_tables::kSp;
using L = kit::UnitInfo<0x364000>;

constexpr u32 kRestore = 0x365D10;
constexpr u32 kRec0 = 0x879640, kRec1 = 0x884EE0, kParams = 0x440940, kOut = 0x300000;

// The first unit is the one under test. The other seven are the units declared as scripted above,
// so the two lists have to change together.
class PageRestore : public u13_tables::Fixture<0x364000, 0x3A8000, 0x36C000, 0x3A0000, 0x3D4000, 0x3AC000,
                                               0x370000, 0x3D0000> {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    rs::reset();
  }
  void TearDown() override { rs::reset(); }
};

// Each coordinate has its own digits, so a mismatch names the word that was read. Side 1, page 5,
// entry 81, word 2 gives 0x20505102; entries stop at 119 (0x77), so no field carries into the
// next.
u32 hist_word(u32 s, u32 k, u32 e, u32 i) { return 0x10000000u * (k + 1) + 0x100000 * s + 0x100 * e + i; }

// Each page's two +0xB4 halfwords: odd pages have the top bit on the second.
u16 b4(u32 p, u32 r) { return static_cast<u16>(((p & 1) != 0) == (r == 0) ? 0x0456 : 0x8123); }

// Record 0's words index is `index0` (signed), record 1's is 1.
void put(u32 p, u32 value, u32 count, i16 index0 = 0) {
  wr32(0x85A600 + 4 * p, 0xABCD0000u | value);  // only the low halfword counts
  wr32(0x85A628 + 4 * p, count);
  for (u32 b = 0; b < 16; ++b) ram(0x85A650 + 16 * p)[b] = static_cast<u8>(0x30 + b);
  wr32(0x85A6E0 + 4 * p, 0x6E0 + p);
  wr32(0x85A708 + 4 * p, 0x708 + p);
  wr16(0x85A730 + 4 * p, b4(p, 0));
  wr16(0x85A732 + 4 * p, b4(p, 1));
  // The restore splits these halfwords into the value above the low three bits and those three
  // bits: 0x1F gives 3 and 7. 0xFFF9 gives 0x1FFF and 1 only if it is read unsigned.
  wr16(0x85A758 + 6 * p, 0x1F);
  wr16(0x85A758 + 6 * p + 0x36, 0xFFF9);
  // A page is 13440 bytes: two sides of 6720, each 120 entries of 56 bytes. Only the first three
  // words of an entry are filled, the ones expected at +0x51C of a record.
  for (u32 k = 0; k < 2; ++k)
    for (u32 e = 0; e < 120; ++e)
      for (u32 i = 0; i < 3; ++i) wr32(0x85A7E4 + 13440 * p + 6720 * k + 56 * e + 4 * i, hist_word(p, k, e, i));
  for (const u32 r : {kRec0, kRec1}) {
    // The 16 copied bytes belong at +0x39C, so the 0x11 left at +0x39B shows a copy that starts
    // too early.
    std::memset(ram(r + 0x390), 0x11, 0x20);
    wr16(r + 0x22, static_cast<u16>(r == kRec0 ? index0 : 1));
    // Nonzero beforehand, so that the clearing of both words can be seen.
    wr32(r + 0x10, 0xFFFF);
    wr32(r + 0x14, 0xFFFF);
  }
  wr32(0x8794C0 + 6 * 4, 0x6600);         // word 6 of SlotWords 0
  wr32(0x8794C0 + 0x2C + 6 * 4, 0x6601);  // and of 1
  wr32(0x8794C0 - 0x2C + 6 * 4, 0x66FF);  // and of -1
  wr32(0x8794C0 + 0x2C * 0xFFFFu + 6 * 4, 0xBAD);  // what 0xFFFF read unsigned would find
  wr32(kOut, 0x5555);
}

// The page at 0x85A600 and up is left out, since a restore only reads it. Some spans cover two
// neighbouring words, such as the 8 bytes at kGp - 0x6568.
Spans writes() {
  return {{kGp - 0x743A, 2},   {kGp - 0x6548, 4}, {kGp - 0x6568, 8}, {kGp - 0x6570, 4}, {kGp - 0x72A8, 4},
          {kGp - 0x6554, 4},   {kGp - 0x654C, 4}, {kGp - 0x7200, 4}, {kGp - 0x656C, 4}, {kGp - 0x7278, 4},
          {kParams, 0x68},     {kOut, 4},         {kRec0 + 0x10, 8}, {kRec1 + 0x10, 8}, {kRec0 + 0xB4, 2},
          {kRec1 + 0xB4, 2},   {kRec0 + 0x39C, 16}, {kRec1 + 0x39C, 16}, {kRec0 + 0x402, 1}, {kRec1 + 0x402, 1},
          {kRec0 + 0x51C, 12}, {kRec1 + 0x51C, 12},
          {0x8794A0, 0x20}};  // the anchors 0x366E38 writes
}

TEST_F(PageRestore, AnEmptyPageReturnsAtOnce) {
  const harness::Outcome o = u13_tables::run_marked(
      kRestore,
      [](EeContext& c) {
        rs::clear_log();
        // The page value 23 makes the page count as empty, not its count, which is 7 here; a count
        // of 0 with value 0x41 is restored in the next test.
        put(4, 23, 7);
        c.gpr[a0].lo = 4;
        c.gpr[a1].lo = kOut;
      },
      {{kGp - 0x743A, 2}});
  // The page value is stored before the test that gives up, so this halfword changes even when 0
  // is returned.
  EXPECT_EQ(rd16(kGp - 0x743A), 23u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_TRUE(rs::log().empty());
  EXPECT_EQ(rd32(kOut), 0x5555u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, u64{kSp});
  EXPECT_EQ(o.cycles, 21u + 11u);  // to the branch and its slot, the epilogue from 0x366064
}

TEST_F(PageRestore, RecordsAndVariablesFromThePage) {
  struct Case {
    u32 p, count;
    i32 scratch, current;  // wrap_120 of b - 0x77; wrap_240 of 2b - 0xEC
    i16 index0 = 0;        // record 0's words index
  };
  // For count 0x50, b is 79: 79 - 119 = -40 wraps to 80, and 158 - 236 = -78 wraps to 162. Count 0
  // gives b = -1 and -120, which wraps to 0, the same pair as count 120. Count 119 lands on 119
  // and 0, the two ends of the wraps.
  const Case cases[] = {{3, 0, 0, 2}, {5, 0x50, 80, 162}, {8, 120, 0, 2}, {0, 119, 119, 0}, {6, 0x30, 48, 98, -1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "page " << k.p << " count " << k.count);
    const harness::Outcome o = u13_tables::run_marked(
        kRestore,
        [&](EeContext& c) {
          rs::clear_log();
          put(k.p, 0x41, k.count, k.index0);
          c.gpr[a0].lo = k.p;
          c.gpr[a1].lo = kOut;
        },
        writes());
    // A count of 0 gives -1, which is expected as 0xFFFFFFFF both in the variable and at kOut.
    const i32 b = static_cast<i32>(k.count) - 1;
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(rd16(kGp - 0x743A), 0x41u);
    EXPECT_EQ(rd32(kGp - 0x6548), k.p);
    EXPECT_EQ(rd32(kGp - 0x6568), static_cast<u32>(b));
    EXPECT_EQ(rd32(kOut), static_cast<u32>(b));
    EXPECT_EQ(rd32(kGp - 0x6564), static_cast<u32>(k.current));
    EXPECT_EQ(rd32(kGp - 0x6570), k.p);
    EXPECT_EQ(rd32(kGp - 0x72A8), 6u);
    EXPECT_EQ(rd32(kGp - 0x6554), 1u);
    EXPECT_EQ(rd32(kGp - 0x654C), 0u);
    EXPECT_EQ(rd32(kGp - 0x7200), 3u);
    // The parameter block: 0x1F as 3 and 7, 0xFFF9 as 0x1FFF and 1.
    EXPECT_EQ(rd32(kParams + 0), 3u);
    EXPECT_EQ(rd32(kParams + 4), 7u);
    EXPECT_EQ(rd32(kParams + 0x60), 0x1FFFu);
    EXPECT_EQ(rd32(kParams + 0x64), 1u);
    // The current position runs over 240 half steps, two to an entry, so 162 selects entry 81, two
    // past b = 79 in the ring of 120.
    const u32 e = static_cast<u32>(k.current) >> 1;
    for (u32 r = 0; r < 2; ++r) {
      const u32 rec = r == 0 ? kRec0 : kRec1;
      EXPECT_EQ(ram(rec + 0x402)[0], 1u);
      EXPECT_EQ(rd32(rec + 0x10), 0u);
      EXPECT_EQ(rd32(rec + 0x14), 0u);
      EXPECT_EQ(rd16(rec + 0xB4), b4(k.p, r));
      for (u32 b2 = 0; b2 < 16; ++b2) EXPECT_EQ(ram(rec + 0x39C)[b2], 0x30 + b2);
      EXPECT_EQ(ram(rec + 0x39B)[0], 0x11u);
      for (u32 i = 0; i < 3; ++i) EXPECT_EQ(rd32(rec + 0x51C + 4 * i), hist_word(k.p, r, e, i)) << i;
    }
    // The number beside each call says how many arguments are compared.
    std::vector<std::pair<rs::Call, std::size_t>> want = {
        {rs::expect(0x3D46F0, {}), 0},  // history_reset's tail jump
        {rs::expect(0x3ADB20, {}), 0},
        {rs::expect(0x3ADD60, {1}), 1},
        {rs::expect(0x36D010, {0, 0}), 2},
        {rs::expect(0x3A3330, {k.p, static_cast<u64>(k.scratch)}), 2},
        {rs::expect(0x3D4638, {k.p, rs::sx(b - 0x77)}), 2},
        {rs::expect(0x3AFDA8, {0, rs::sx(k.index0), k.index0 < 0 ? 0x66FFu : 0x6600u}), 3},
        {rs::expect(0x3AFDA8, {1, 1, 0x6601}), 3},
        {rs::expect(0x36D5D0, {}), 0},
        {rs::expect(0x373380, {kRec0, b4(k.p, 0), 6, 1}), 4},
        {rs::expect(0x373380, {kRec1, 0x880000}), 2},
        {rs::expect(0x3D0C28, {kRec0, kRec1, 0x708 + k.p}), 3},
        {rs::expect(0x3D0660, {kRec0, kRec1}), 2},
        {rs::expect(0x3D0C08, {0x6E0 + k.p}), 1},
        {rs::expect(0x3D0748, {kRec0, kRec1}), 2},
    };
    const auto& got = rs::log();
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t n = 0; n < want.size(); ++n) {
      // Only the target and the counted arguments are carried over; whatever else the log recorded
      // stays zero and cannot spoil the comparison.
      rs::Call g{got[n].target, {}, 0, 0, {}};
      for (std::size_t i = 0; i < want[n].second; ++i) g.arg[i] = got[n].arg[i];
      EXPECT_TRUE(g == want[n].first) << n << ": " << got[n];
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, u64{kSp});
  }
}

// The routine's own charges on a full restore: 21 to the page test, 6, 4, 3,
// 12, the parameters 2 x 17, 3, 14, 3, 4, 3, the sides 2 x 14, 2, 7, 17, 3,
// 13, the copies 2 x (4 + 3 x 8 + 6), 32, 3, 5, 3, 4, 2 and the epilogue 11.
TEST_F(PageRestore, OwnCharges) {
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [](EeContext& c) {
                                               rs::clear_log();
                                               put(5, 0x41, 0x50);
                                               c.gpr[a0].lo = 5;
                                               c.gpr[a1].lo = kOut;
                                             }),
                         .writes = writes()};
  EXPECT_EQ(harness::own_cycles(kRestore, kRestore, 0x366090, s).own, 305u);
}

TEST_F(PageRestore, EveryEntryStartsAtItsOwnLabel) {
  testsupport::StderrCapture quiet;
  // Starting at an inner label skips the prologue and all earlier loads, so every register the
  // later code relies on needs a usable value here.
  harness::Setup s{.init =
                       [](EeContext& c) {
                         c.gpr[sp].lo = kSp;
                         c.gpr[gp].lo = kGp;
                         put(2, 0x41, 9);
                         // The epilogue reloads ra from the frame, and an entry past the prologue
                         // has not saved it.
                         wr64(kSp + 0xA0, 0x1000);  // ra in the frame
                         c.gpr[a0].lo = 2;
                         c.gpr[a1].lo = kOut;
                         c.gpr[s0].lo = kRec0;
                         c.gpr[s1].lo = kOut;
                         c.gpr[s2].lo = 0;
                         c.gpr[s3].lo = 2;
                         c.gpr[s4].lo = kRec0;
                         c.gpr[s5].lo = 8;
                         c.gpr[s6].lo = 0xB8A0;
                         c.gpr[fp].lo = 0x20;
                         c.gpr[t0].lo = kParams;
                         c.gpr[t1].lo = 0x860000;
                         c.gpr[t3].lo = 0x60;
                         c.gpr[t4].lo = 0x36;
                         c.gpr[t6].lo = kRec0 + 0x51C;
                         c.gpr[t7].lo = kRec0;
                         c.gpr[t9].lo = 0x860000;
                         c.gpr[a2].lo = kRec0 + 0x51C;
                       },
                   .max_dispatches = 2000,
                   .writes = writes(),
                   .frame = 0xB0};
  // t6 is the record stride before the copy loops and their destination in them.
  const std::vector<u32> before = harness::entries_in<L>({{kRestore, 0x365F58}});
  const std::vector<u32> after = harness::entries_in<L>({{0x365F58, 0x366090}});
  // Pins the number of labels, so one gained or lost in the routine is noticed.
  EXPECT_EQ(before.size() + after.size() - 2, 24u);
  harness::Setup stride = s;
  // The shared init runs first and t6 is replaced afterwards; the other order would lose the
  // stride. 0xB8A0 is kRec1 - kRec0.
  stride.init = [init = s.init](EeContext& c) {
    init(c);
    c.gpr[t6].lo = 0xB8A0;
  };
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(before, stride)));
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(after, s)));
}

}  // namespace
