// The set-up of a difference 0x373930 of unit 0x370000 (with the harness
// probes): the sources and counts by the mode, the decoded lists and the
// eighteen blocks, and the differences stored in the record. The decoder
// 0x363BD8 (unit 0x360000) and the block builder 0x3986D8 (unit 0x398000)
// are the test's recording stand-ins: they write halfwords that follow from
// their arguments (the data address and index, the three input halfwords),
// so the test can tell which source and which group each difference took.
// The lookup 0x368218 and 0x36BF58 are recording stubs with scripted answers.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "generated/units/common/object_records.h"
#include "tests/generated/common/object_unit_checks.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using u14_checks::kGp;
using u14_checks::kSp;

// The decoder's halfword t for a data address and index, and the builder's halfword j for an input.
u16 decoded(u32 data, u32 index, u32 t) { return static_cast<u16>(data * 3 + index * 0x101 + t * 0x1F3); }
u16 built(const std::array<u16, 3>& in, u32 j) { return static_cast<u16>(in[j % 3] * (j + 1) + 0x11 * j); }

}  // namespace

void unit_00360000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x360000>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  if (target == 0x363BD8)
    for (u32 t = 0; t < 57; ++t)
      guest_ram::wr16(static_cast<u32>(c.gpr[5].lo) + 2 * t,
                      decoded(static_cast<u32>(c.gpr[4].lo), static_cast<u32>(c.gpr[6].lo) & 0xFF, t));
  harness::stub_enter(c, target, d);
}
HARNESS_UNIT_STEP(00360000)

void unit_00398000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x398000>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  if (target == 0x3986D8) {
    const u32 in = static_cast<u32>(c.gpr[4].lo), out = static_cast<u32>(c.gpr[5].lo);
    const std::array<u16, 3> v = {guest_ram::rd16(in), guest_ram::rd16(in + 2), guest_ram::rd16(in + 4)};
    for (u32 j = 0; j < 9; ++j) guest_ram::wr16(out + 2 * j, built(v, j));
  }
  harness::stub_enter(c, target, d);
}
HARNESS_UNIT_STEP(00398000)

namespace {

using V = kit::UnitInfo<0x370000>;
constexpr u32 kSetUp = 0x373930, kSetUpEnd = 0x373D48;
constexpr u32 R = u14_checks::kR0;
constexpr u32 kFrame = kSp - 0x210;
constexpr u32 kC = object_records::catalog::record(100), kO = object_records::catalog::record(101),
              kP = object_records::catalog::record(102), kQ = object_records::catalog::record(103);
constexpr u32 kDataC = 0x2000, kDataO = 0x3000, kDataP = 0x4000, kDataQ = 0x5000;

struct Case {
  const char* what;
  u32 mode;
  bool held = false;
  i16 da = 0;  // R+0xDA
};

void place(const Case& k) {
  std::memset(ram(R), 0, 0xB8A0);
  for (u32 a : {kC, kO, kP, kQ}) std::memset(ram(a), 0, object_records::catalog::kSize);
  wr32(kC, kDataC);
  wr32(kO, kDataO);
  wr32(kP, kDataP);
  wr32(kQ, kDataQ);
  wr32(R + 0xC0, kC);
  wr32(R + 0xB5E8, kO);
  wr32(R + 0xB5DC, k.mode);
  wr32(R + 0xB5E4, 9);     // n
  wr32(R + 0xB878, 0x33);  // an old target count
  wr32(R + 0xB880, 0x44);
  wr32(R + 0xB888, kQ);  // old sources, which a held run keeps
  wr32(R + 0xB88C, kP);
  ram(R)[0xB890] = 7;
  ram(R)[0xB891] = 8;
  wr16(R + 0xC4, 0x0105);
  wr16(R + 0xC6, 0x0200);  // low byte 0: index 0xFF in mode 1
  wr16(R + 0x178, 0x0166);
  wr16(R + 0x184, 0x0ABC);
  wr16(R + 0xDA, static_cast<u16>(k.da));
  ram(kC)[0x18] = 0x2C;
  wr16(kC + 0x10, 0x0DEF);
  for (u32 j = 0; j < 3; ++j) wr16(R + 0xB5D0 + 2 * j, 0x7000 + j);
  for (u32 kk = 0; kk < 18; ++kk)
    for (u32 j = 0; j < 9; ++j) wr16(R + 0xB390 + 0x20 * kk + 2 * j, 0x100 * kk + j);
  wr32(kGp - 0x71F8, k.held ? 1 : 0);
}

const harness::Spans kWrites = {{R + 0xB630, 0x240}, {R + 0xB870, 0x6}, {R + 0xB878, 0x1A}};

class Blocks : public UnitTest<0x370000, 0x360000, 0x368000, 0x398000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
  static harness::Setup setup(const Case& k) {
    harness::reset_run();
    harness::script(0x368218, {kP, 0, {}});
    harness::script(0x36BF58, {0x1234, 0, {}});
    return {.init = from_marked([k](EeContext& c) {
              place(k);
              u14_checks::pair_registers(c);
              c.gpr[ee_regs::a0].lo = R;
            }),
            .memory = {{ram(R + 0xB390), 0x520}},
            .writes = kWrites};
  }
};

// The differences as the record should hold them, from the two sources (data, index), or from the
// record's reference in mode 1.
void expect_differences(bool mode1, u32 d1, u32 i1, u32 d2, u32 i2) {
  for (u32 j = 0; j < 3; ++j) {
    const u16 first = mode1 ? static_cast<u16>(0x7000 + j) : decoded(d1, i1, j);
    const u16 want = mode1 ? static_cast<u16>(first - decoded(d2, i2, j)) : static_cast<u16>(decoded(d2, i2, j) - first);
    EXPECT_EQ(rd16(R + 0xB870 + 2 * j), want) << "vector " << j;
  }
  for (u32 kk = 0; kk < 18; ++kk) {
    auto block_of = [kk](u32 d, u32 i) {
      return std::array<u16, 3>{static_cast<u16>(-decoded(d, i, 3 + 3 * kk)), static_cast<u16>(-decoded(d, i, 4 + 3 * kk)),
                                decoded(d, i, 5 + 3 * kk)};
    };
    for (u32 j = 0; j < 9; ++j) {
      const u16 second = built(block_of(d2, i2), j);
      const u16 want = mode1 ? static_cast<u16>(0x100 * kk + j - second)
                             : static_cast<u16>(second - built(block_of(d1, i1), j));
      ASSERT_EQ(rd16(R + 0xB630 + 0x20 * kk + 2 * j), want) << "block " << kk << " " << j;
    }
  }
}

TEST_F(Blocks, EachModeTakesItsSourcesAndCounts) {
  const struct {
    Case k;
    u32 src1, idx1, src2, idx2;  // +0xB888, +0xB890, +0xB88C, +0xB891 after
    u32 target, step;            // +0xB878, +0xB880 after
    std::vector<u32> lookups;    // the calls before the decoding
  } cases[] = {
      {{"mode 1", 1}, kO, 0xFF, kC, 0x04, 9, 8, {}},
      {{"mode 1 held", 1, true}, kQ, 7, kP, 8, 0x33, 0x32, {}},
      {{"mode 2", 2}, kC, 0x66, kP, 0x34, 9, 0, {0x368218, 0x36BF58}},
      {{"mode 2 held", 2, true}, kQ, 7, kP, 8, 0x33, 0, {}},
      {{"mode 3, +0xDA positive", 3, false, 1}, kC, 0x2C, kP, 0, 9, 0, {0x368218}},
      {{"mode 3, +0xDA zero", 3, false, 0}, kC, 0, kP, 0, 9, 0, {0x368218}},
      // +0xDA is signed: 0x8000 and 0xFFFF are below zero, so C's byte is not taken.
      {{"mode 3, +0xDA of 0x8000", 3, false, -0x8000}, kC, 0, kP, 0, 9, 0, {0x368218}},
      {{"mode 3, +0xDA of 0xFFFF", 3, false, -1}, kC, 0, kP, 0, 9, 0, {0x368218}},
      {{"mode 3 held", 3, true}, kQ, 7, kP, 8, 0x33, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.k.what);
    const harness::Setup s = setup(c.k);
    const harness::Outcome o = harness::checked_run(kSetUp, s);
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(rd32(R + 0xB888), c.src1);
    EXPECT_EQ(ram(R)[0xB890], c.idx1);
    EXPECT_EQ(rd32(R + 0xB88C), c.src2);
    EXPECT_EQ(ram(R)[0xB891], c.idx2);
    EXPECT_EQ(rd32(R + 0xB878), c.target);
    EXPECT_EQ(rd32(R + 0xB880), c.step);
    const bool mode1 = c.k.mode == 1;
    auto data = [](u32 rec) { return rd32(rec); };
    // The calls: the lookups, the decoding of one or two lists, 18 or 36 blocks.
    std::vector<u32> want = c.lookups;
    if (!mode1) want.push_back(0x363BD8);
    want.push_back(0x363BD8);
    for (u32 kk = 0; kk < (mode1 ? 18u : 36u); ++kk) want.push_back(0x3986D8);
    EXPECT_EQ(call_targets(o), want);
    if (c.k.mode == 2 && !c.k.held) {
      EXPECT_EQ(o.calls[0].a[0], R);
      EXPECT_EQ(o.calls[0].a[1], 0xABCu);
    }
    if (c.k.mode == 3 && !c.k.held) {
      EXPECT_EQ(o.calls[0].a[1], 0xDEFu);
    }
    const std::size_t d = c.lookups.size();
    if (mode1) {
      EXPECT_EQ(o.calls[d].a[0], data(c.src2));
      EXPECT_EQ(o.calls[d].a[1], kFrame + 0x80);
      EXPECT_EQ(o.calls[d].a[2], c.idx2);
      EXPECT_EQ(o.calls[d].a[3], R);
      EXPECT_EQ(o.calls[d + 1].a[0], kFrame + 0x100);
      EXPECT_EQ(o.calls[d + 1].a[1], kFrame + 0x110);
    } else {
      EXPECT_EQ(o.calls[d].a[0], data(c.src1));
      EXPECT_EQ(o.calls[d].a[1], kFrame);
      EXPECT_EQ(o.calls[d].a[2], c.idx1);
      EXPECT_EQ(o.calls[d + 1].a[0], data(c.src2));
      EXPECT_EQ(o.calls[d + 1].a[1], kFrame + 0x80);
      EXPECT_EQ(o.calls[d + 1].a[2], c.idx2);
      EXPECT_EQ(o.calls[d + 2].a[1], kFrame + 0x140);
      EXPECT_EQ(o.calls[d + 3].a[1], kFrame + 0x160);
    }
    expect_differences(mode1, data(c.src1), c.idx1, data(c.src2), c.idx2);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, gp, sp, ra}));
  }
}

// The lookup's halves go sign-extended (R+0x184 in mode 2, C's +0x10 in mode 3); the decoders' index bytes
// past 0x80 go zero-extended (+0xB891 from 0x36BF58's answer in mode 2, from R's +0xC4 less 1 in mode 1).
TEST_F(Blocks, TopBitHalvesAndBytesReachTheirCallees) {
  const struct {
    const char* what;
    u32 mode;
    u64 half;    // 0x368218's a1
    u32 index;   // the last decoding's a2
  } cases[] = {{"mode 1", 1, 0, 0x8F}, {"mode 2", 2, sx(0xFFFF8ABCu), 0xB4}, {"mode 3", 3, sx(0xFFFF8DEFu), 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::Setup s = setup({k.what, k.mode});
    harness::script(0x36BF58, {0x12B4, 0, {}});
    s.init = [base = s.init](EeContext& c) {
      base(c);
      wr16(R + 0xC4, 0x0190);
      wr16(R + 0x184, 0x8ABC);
      wr16(kC + 0x10, 0x8DEF);
    };
    const harness::Outcome o = harness::checked_run(kSetUp, s);
    ASSERT_TRUE(o.finished);
    if (k.mode != 1) {
      ASSERT_EQ(o.calls[0].target, 0x368218u);
      EXPECT_EQ(o.calls[0].a[1], k.half);
    }
    EXPECT_EQ(ram(R)[0xB891], k.index);
    u64 last = ~0ull;
    for (const auto& call : o.calls)
      if (call.target == 0x363BD8) last = call.a[2];
    EXPECT_EQ(last, k.index);
  }
}

TEST_F(Blocks, AModeOf0OrAbove3WritesNothing) {
  for (const u32 mode : {0u, 4u, 0x80000001u}) {
    SCOPED_TRACE(mode);
    const harness::Setup s = setup({"", mode});
    const harness::Outcome o = harness::checked_run(kSetUp, s);
    EXPECT_TRUE(o.calls.empty());
    for (const harness::Span& st : o.stores) EXPECT_LT(st.addr, kSp) << std::hex << st.addr;
    EXPECT_EQ(harness::own_cycles(kSetUp, kSetUp, kSetUpEnd, s).own, 35u);
  }
}

// The rows' stores in their order.
TEST_F(Blocks, TheCountsAreStoredInTheirOrder) {
  const struct {
    Case k;
    std::vector<u32> order;
  } cases[] = {
      {{"mode 1", 1}, {0xB888, 0xB890, 0xB88C, 0xB880, 0xB878, 0xB891}},
      {{"mode 2", 2}, {0xB888, 0xB890, 0xB88C, 0xB891, 0xB878, 0xB880}},
      {{"mode 3", 3}, {0xB888, 0xB890, 0xB88C, 0xB878, 0xB880, 0xB891}},
      {{"mode 1 held", 1, true}, {0xB880}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.k.what);
    const harness::Setup s = setup(c.k);
    const harness::Outcome o = harness::checked_run(kSetUp, s);
    std::vector<u32> got;
    for (const harness::Span& st : o.stores)
      if (st.addr >= R + 0xB878 && st.addr < R + 0xB892) got.push_back(st.addr - R);
    EXPECT_EQ(got, c.order);
  }
  // Mode 1's own charges: the row, one list, the vector and eighteen blocks of nine.
  EXPECT_EQ(harness::own_cycles(kSetUp, kSetUp, kSetUpEnd, setup({"", 1})).own, 2036u);
}

TEST_F(Blocks, TheSweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  harness::Setup s = setup({"", 2});
  s.init = [](EeContext& c) {
    place({"", 2});
    u14_checks::frame_slot(kSp, 0x20, 0x1000);  // ra at +0x200
    c.gpr[ee_regs::sp].lo = kSp;
    c.gpr[ee_regs::gp].lo = kGp;
    c.gpr[s0].lo = R;
    c.gpr[s1].lo = R + 0x4000;
    c.gpr[s2].lo = 2;
    c.gpr[s4].lo = 9;
    c.gpr[s5].lo = 0;
    c.gpr[s6].lo = 0;
    c.gpr[s7].lo = 0;
    c.gpr[t4].lo = 0;
    c.gpr[t5].lo = R + 0x4000;
  };
  s.max_dispatches = 400;
  s.frame = 0x210;
  const std::vector<u32> mine = harness::entries_in<V>({{kSetUp, kSetUpEnd}});
  ASSERT_EQ(mine.size() - 1, 16u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<V>(mine, s)));
}

}  // namespace
