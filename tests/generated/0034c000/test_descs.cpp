// The descriptor end mark and the descriptor synchronisation of unit
// 0x34C000 (with the harness probes); the model table look-ups 0x367390
// (descriptor list) and 0x367370 (collider table) are recording stubs whose
// answers each case scripts. The descriptor lists, collider tables, the
// body joint table at 0x43BCA0 and the limit factor at gp-0x7D98 are game
// data: fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/host_float.h"
#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using u12_unit::bf;
using u12_unit::fb;

constexpr u32 kEndMark = 0x34E130, kSync = 0x34E148, kSyncEnd = 0x34E5A8;
constexpr u32 kDescList = 0x367390, kColliderTable = 0x367370;
constexpr u32 kGp = u12_unit::kGp, kFactor = kGp - 0x7D98;
constexpr u32 kFigure = 0x884EE0, kF = 1, kSp = 0x1F0000;
constexpr u32 kD = 0x600000, kR = 0x602000, kP = 0x604000, kSources = 0x604400, kBodyTable = 0x43BCA0;
constexpr u32 kPointers = 0x1FAB1E0 + 256 * kF, kChain = 0x43BD10 + 4096 * kF, kPosed = 0x5F6E28 + 2 * kF;
constexpr float kC = 3.14159274f;
using L = kit::UnitInfo<0x34C000>;

class Descs : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
};

TEST_F(Descs, EndMarkWritesItsThreeFields) {
  constexpr u32 kAt = 0x600100;
  const harness::Outcome o = harness::checked_run(kEndMark, {.init = from_marked(kSp, u12_unit::kGp,
                                                                                 [](EeContext& c) {
                                                                                   std::memset(ram(kAt), 0x11, 32);
                                                                                   c.gpr[a0].lo = kAt;
                                                                                 }),
                                                             .writes = {{kAt, 2}, {kAt + 0x0E, 2}}});
  EXPECT_EQ(rd16(kAt), 0xFFFFu);
  EXPECT_EQ(rd16(kAt + 0x0E), 0xFFFFu);
  EXPECT_TRUE(u12_unit::marked_outside(kAt, 32, 0x11, {{kAt, 2}, {kAt + 0x0E, 2}}));
  EXPECT_EQ(o.ctx.gpr[v0].lo, ~u64{0});
  EXPECT_EQ(o.ctx.gpr[v1].lo, ~u64{0});
  EXPECT_EQ(o.cycles, 6u);
}

// A descriptor: the fields the routine reads and keeps.
struct Desc {
  u8 lag, fixed;
  i16 n, length;
  i16 limits[4];
  i16 code;
  u8 flags, group, p2, p3;
};
void put_desc(u32 at, const Desc& d) {
  std::memset(ram(at), 0x5A, 32);
  ram(at)[0] = d.lag;
  ram(at)[1] = d.fixed;
  wr16(at + 2, static_cast<u16>(d.n));
  wr16(at + 4, static_cast<u16>(d.length));
  for (u32 k = 0; k < 4; ++k) wr16(at + 6 + 2 * k, static_cast<u16>(d.limits[k]));
  wr16(at + 0x0E, static_cast<u16>(d.code));
  ram(at)[0x10] = d.flags;
  ram(at)[0x11] = d.group;
  ram(at)[0x12] = d.p2;
  ram(at)[0x13] = d.p3;
}
void put_end(u32 at) {
  std::memset(ram(at), 0x5A, 32);
  ram(at)[0] = ram(at)[1] = 0xFF;
  wr16(at + 0x0E, 0xFFFF);
}

// The block the routine makes from a descriptor, by the host's arithmetic:
// the products truncated as the console's, the quotients IEEE-rounded.
void expect_chain(u32 block, const Desc& d) {
  for (u32 k = 0; k < 4; ++k) {
    const float p = host_float::value(host_float::product(fb(static_cast<float>(d.limits[k])), fb(kC)));
    EXPECT_EQ(rd32(block + 4 * k), fb(p / 180.0f)) << "limit " << k;
  }
  EXPECT_EQ(rd32(block + 0x10), host_float::sum(fb(1.0f), fb(-(static_cast<float>(d.p2) / 100.0f))));
  EXPECT_EQ(rd32(block + 0x14), host_float::sum(fb(1.0f), fb(-(static_cast<float>(d.p3) / 100.0f))));
  EXPECT_EQ(rd32(block + 0x20), fb(static_cast<float>(d.group) / 100.0f));
  for (u32 off : {0x30u, 0x34u, 0x38u}) EXPECT_EQ(rd32(block + off), 0u) << off;
  EXPECT_EQ(rd32(block + 0x3C), fb(1.0f));
  for (u32 off : {0x24u, 0x28u, 0x2Cu}) EXPECT_EQ(rd32(block + off), 0xC3C3C3C3u) << off;
}

// Percentages whose 1.0 - p / 100 is exact: the console's sum keeps one
// guard bit, so an inexact difference is no longer the host's truncated one.
constexpr Desc kFound = {30, 40, 5, 200, {90, -45, 1000, -1000}, 40, 0x05, 25, 0, 75};
constexpr Desc kNew = {0, 0, 2, 120, {0, 0, 0, 0}, 0, 0, 0, 0, 0};

harness::Setup sync_run(u32 n, std::vector<u32> codes, std::function<void()> fixtures) {
  harness::script(kDescList, {.v0 = kD});
  harness::script(kColliderTable, {.v0 = kR});
  return {.init = from_marked(kSp, u12_unit::kGp,
                              [=](EeContext& c) {
                                std::memset(ram(kFigure), 0, 0x40);
                                wr16(kFigure + 0x20, kF);
                                wr16(kFigure + 0x22, 3);
                                wr16(kPosed, 1);
                                wr32(kFactor, fb(kC));
                                std::memset(ram(kChain), 0xC3, 64 * 8);
                                std::memset(ram(kPointers), 0xC3, 64);
                                for (u32 i = 0; i < codes.size(); ++i) {
                                  wr32(kP + 0x194 + 4 * i, kSources + 32 * i);
                                  wr32(kSources + 32 * i + 0x1C, codes[i]);
                                }
                                for (u32 k = 0; k < 98; ++k) ram(kBodyTable)[k] = static_cast<u8>(k + 1);
                                wr32(kR, 0);
                                wr16(kR, 0);
                                fixtures();
                                c.gpr[a0].lo = kFigure;
                                c.gpr[a1].lo = sx(n);
                                c.gpr[a2].lo = kP;
                              }),
          .writes = {{kPosed, 2}, {kD, 0x820}, {kPointers, 64}, {kChain, 64 * 8}, {kR, 96 * 8}}};
}

// Five joints over a list of a used descriptor (code 40), a free one and
// the end mark: 40 is found and kept, 50 takes the free one (the end mark
// moving after it), 0x10028 never matches 40 and appends each time, 60
// appends; each block made from its descriptor.
TEST_F(Descs, DescriptorsAreFoundReusedOrAppended) {
  const harness::Setup s = sync_run(5, {40, 50, 0x10028, 0x10028, 60}, [] {
    put_desc(kD, kFound);
    put_desc(kD + 32, {1, 2, 3, 4, {1, 2, 3, 4}, -1, 0x06, 9, 9, 9});
    put_end(kD + 64);
    std::memset(ram(kD + 96), 0x5A, 0x200);
  });
  const harness::Outcome o = harness::checked_run(kSync, s);
  EXPECT_EQ(rd16(kPosed), 0u);
  const u32 at[5] = {kD, kD + 32, kD + 64, kD + 96, kD + 128};
  for (u32 i = 0; i < 5; ++i) EXPECT_EQ(rd32(kPointers + 4 * i), at[i]) << i;
  EXPECT_EQ(rd32(kPointers + 20), 0xC3C3C3C3u);
  // the found descriptor is kept but for its stretch flag (p3 is non-zero)
  Desc kept = kFound;
  kept.flags = 0x07;
  {
    put_desc(0x608000, kept);
    EXPECT_EQ(std::memcmp(ram(kD), ram(0x608000), 32), 0);
  }
  expect_chain(kChain, kFound);
  // the new ones: 120, 2 and zeros, the codes' low halves, an end mark after the last
  const i16 codes[4] = {50, 0x28, 0x28, 60};
  for (u32 i = 1; i < 5; ++i) {
    SCOPED_TRACE(i);
    const u32 e = at[i];
    EXPECT_EQ(rd16(e + 0x0E), static_cast<u16>(codes[i - 1]));
    EXPECT_EQ(rd16(e + 4), 120u);
    EXPECT_EQ(rd16(e + 2), 2u);
    for (u32 off : {0u, 1u, 0x10u, 0x11u, 0x12u, 0x13u}) EXPECT_EQ(ram(e)[off], 0u) << off;
    for (u32 off : {6u, 8u, 0xAu, 0xCu}) EXPECT_EQ(rd16(e + off), 0u) << off;
    EXPECT_EQ(ram(e)[0x14], 0x5Au);
    expect_chain(kChain + 64 * i, kNew);
  }
  EXPECT_EQ(ram(kD + 160)[0], 0xFFu);
  EXPECT_EQ(ram(kD + 160)[1], 0xFFu);
  EXPECT_EQ(rd16(kD + 160 + 0x0E), 0xFFFFu);
  EXPECT_EQ(ram(kD + 160)[2], 0x5Au);
  EXPECT_EQ(ram(kD + 192)[0], 0x5Au);
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kDescList, kDescList, kDescList, kDescList, kDescList,
                                               kColliderTable}));
  EXPECT_EQ(o.calls[0].a[0], 3u);
}

// The stretch flag follows the halfword at +0x12 (both percentages): set
// for either non-zero, cleared for both zero, the other flag bits kept.
TEST_F(Descs, StretchFlagFollowsBothPercentages) {
  const struct { u8 flags, p2, p3, want; } cases[] = {
      {0x00, 50, 0, 0x02}, {0x00, 0, 25, 0x02}, {0xFF, 0, 0, 0xFD}, {0x05, 0, 0, 0x05}, {0xF9, 100, 100, 0xFB}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << int{k.flags} << " " << int{k.p2} << " " << int{k.p3});
    Desc d = kFound;
    d.flags = k.flags;
    d.p2 = k.p2;
    d.p3 = k.p3;
    harness::checked_run(kSync, sync_run(1, {40}, [d] {
                           put_desc(kD, d);
                           put_end(kD + 32);
                         }));
    EXPECT_EQ(ram(kD)[0x10], k.want);
    expect_chain(kChain, d);
  }
}

// The body joints: ids below 98 through the byte table, 98 + a joint's code
// to the last joint with that code (98 + i), others 0; the collider lists'
// last match for each joint's code, none for a code without a list.
TEST_F(Descs, CollidersGetBodyJointsAndJointsTheirLists) {
  const u32 lists = kR + 96 * 5 + 2;
  const harness::Setup s = sync_run(4, {40, 50, 40, 60}, [lists] {
    put_desc(kD, kFound);
    put_desc(kD + 32, {0, 0, 2, 120, {0, 0, 0, 0}, 50, 0, 0, 0, 0});
    put_desc(kD + 64, {0, 0, 2, 120, {0, 0, 0, 0}, 60, 0, 0, 0, 0});
    put_end(kD + 96);
    std::memset(ram(kR), 0xA5, 96 * 5 + 64);
    wr32(kR, 5);
    const u32 ids[5] = {5, 148, 138, 200, 0xFFFFFFFFu};
    for (u32 k = 1; k < 5; ++k) wr32(kR + 96 * k + 0x08, ids[k]);
    wr32(kR + 0x08, ids[0]);
    wr16(kR + 96 * 5, 4);
    const u32 l0 = lists, l1 = l0 + 8, l2 = l1 + 6, l3 = l2 + 4;
    wr16(l0, 50), wr16(l0 + 2, 2), wr16(l0 + 4, 1), wr16(l0 + 6, 2);
    wr16(l1, 40), wr16(l1 + 2, 1), wr16(l1 + 4, 3);
    wr16(l2, 40), wr16(l2 + 2, 0);
    wr16(l3, 70), wr16(l3 + 2, 0);
  });
  const harness::Outcome o = harness::checked_run(kSync, s);
  const u32 body[5] = {6, 99, 100, 0, 0};
  for (u32 k = 0; k < 5; ++k) EXPECT_EQ(rd32(kR + 96 * k + 0x0C), body[k]) << k;
  EXPECT_EQ(rd32(kR + 0x10), 0xA5A5A5A5u);
  const u32 l2 = lists + 14;
  const struct { u32 list, count; } want[4] = {{l2 + 4, 0}, {lists + 4, 2}, {l2 + 4, 0}, {0, 0}};
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_EQ(rd32(kChain + 64 * i + 0x18), want[i].list) << i;
    EXPECT_EQ(rd32(kChain + 64 * i + 0x1C), want[i].count) << i;
  }
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
}

// Figure -1 and model 0x8003, passed on signed: the posed flag, the
// pointers and the blocks lie below figure 0's. A negative code is found by
// its sign-extended word; negative limits and percentages of 0x80 and more
// reach the floats. Body ids: 98 at the table's bound takes joint 1 (code
// 0), 98 + code 0x8005 sign-extended takes joint 0, the unsigned sum none,
// and the table's byte 0x85 is stored zero-extended.
TEST_F(Descs, FigureMinusOneWithTopBitFields) {
  constexpr u32 kPosedM = 0x5F6E28 - 2, kPointersM = 0x1FAB1E0 - 256, kChainM = 0x43BD10 - 4096;
  static constexpr Desc kNegative = {7, 8, 5, 200, {-32768, 45, -30000, 1000}, -32763, 0x01, 200, 150, 250};
  static constexpr Desc kZero = {0, 0, 2, 120, {0, 0, 0, 0}, 0, 0, 0, 0, 0};
  harness::Setup s = sync_run(2, {0xFFFF8005u, 0}, [] {
    put_desc(kD, kNegative);
    put_desc(kD + 32, kZero);
    put_end(kD + 64);
    std::memset(ram(kR), 0xA5, 96 * 5 + 8);
    wr32(kR, 4);
    const u32 ids[4] = {98, 0xFFFF8067u, 0x8067, 5};
    for (u32 k = 0; k < 4; ++k) wr32(kR + 96 * k + 0x08, ids[k]);
    wr16(kR + 96 * 4, 1);  // one list: code 0x8005, length 0x8001
    wr16(kR + 96 * 4 + 2, 0x8005);
    wr16(kR + 96 * 4 + 4, 0x8001);
    ram(kBodyTable)[5] = 0x85;
  });
  s.init = harness::chained(s.init, [](EeContext&) {
             wr16(kFigure + 0x20, 0xFFFF);
             wr16(kFigure + 0x22, 0x8003);
             wr16(kPosedM, 1);
             std::memset(ram(kChainM), 0xC3, 64 * 2);
             std::memset(ram(kPointersM), 0xC3, 64);
           }).init;
  s.writes = {{kPosedM, 2}, {kD, 0x820}, {kPointersM, 64}, {kChainM, 64 * 2}, {kR, 96 * 8}};
  const harness::Outcome o = harness::checked_run(kSync, s);
  EXPECT_EQ(rd16(kPosedM), 0u);
  EXPECT_EQ(rd32(kPointersM), kD);
  EXPECT_EQ(rd32(kPointersM + 4), kD + 32);
  EXPECT_EQ(rd32(kPointersM + 8), 0xC3C3C3C3u);
  Desc kept = kNegative;
  kept.flags = 0x03;
  put_desc(0x608000, kept);
  EXPECT_EQ(std::memcmp(ram(kD), ram(0x608000), 32), 0);
  expect_chain(kChainM, kNegative);
  expect_chain(kChainM + 64, kZero);
  const u32 body[4] = {99, 98, 0, 0x85};
  for (u32 k = 0; k < 4; ++k) EXPECT_EQ(rd32(kR + 96 * k + 0x0C), body[k]) << k;
  EXPECT_EQ(rd32(kChainM + 0x18), kR + 96 * 4 + 6);
  EXPECT_EQ(rd32(kChainM + 0x1C), 0xFFFF8001u);
  EXPECT_EQ(rd32(kChainM + 64 + 0x18), 0u);
  EXPECT_EQ(rd32(kChainM + 64 + 0x1C), 0u);
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kDescList, kDescList, kColliderTable}));
  for (const harness::StubCall& call : o.calls) EXPECT_EQ(call.a[0], sx(0xFFFF8003u)) << call.target;
}

// A list count of 0x8001 is taken unsigned: the walk goes on past the
// first list and finds the joint's code in the second. (The table sits in
// an area of its own, cleared, so the walk over the empty lists after it
// meets nothing.)
TEST_F(Descs, AListCountOf0x8001) {
  constexpr u32 kFar = 0x700000;
  harness::Setup s = sync_run(1, {40}, [] {
    put_desc(kD, kFound);
    put_end(kD + 32);
  });
  harness::script(kColliderTable, {.v0 = kFar});
  s.init = harness::chained(s.init, [](EeContext&) {
             std::memset(ram(kFar), 0, 0x22000);
             wr32(kFar, 1);
             wr32(kFar + 8, 5);
             wr16(kFar + 96, 0x8001);
             wr16(kFar + 98, 0x5A), wr16(kFar + 100, 0);
             wr16(kFar + 102, 40), wr16(kFar + 104, 3);
             for (u32 k = 0; k < 3; ++k) wr16(kFar + 106 + 2 * k, static_cast<u16>(7 + k));
           }).init;
  s.writes = s.writes + Spans{{kFar, 96}};
  harness::checked_run(kSync, s);
  EXPECT_EQ(rd32(kFar + 0x0C), 6u);  // the body table's byte for id 5
  EXPECT_EQ(rd32(kChain + 0x18), kFar + 106);
  EXPECT_EQ(rd32(kChain + 0x1C), 3u);
}

// A collider count of -1: its row (t) is read below the table by a signed
// product, whose HI the routine leaves; no loop runs.
TEST_F(Descs, AColliderCountOfMinusOne) {
  const harness::Setup s = sync_run(0, {}, [] {
    std::memset(ram(kR - 96), 0xA5, 96 * 2);
    wr32(kR, 0xFFFFFFFFu);
    wr16(kR - 96, 3);
  });
  const harness::Outcome o = harness::checked_run(kSync, s);
  EXPECT_EQ(rd32(kR + 0x0C), 0xA5A5A5A5u);
  EXPECT_EQ(rd32(kR - 96 + 0x0C), 0xA5A5A5A5u);
  EXPECT_EQ(rd32(kPointers), 0xC3C3C3C3u);
  EXPECT_EQ(o.ctx.hi.lo, ~u64{0});
  EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(-96)));
  EXPECT_EQ(o.cycles, 20u + 6u + 2u + 2u + 2u + 12u + 2u + 2u + 11u);
}

// No joints: the flag cleared, the collider table still fetched, no body
// joint above 98 can match; no table: nothing more.
TEST_F(Descs, NoJointsOrNoColliderTable) {
  const harness::Setup s = sync_run(0, {}, [] {
    std::memset(ram(kR), 0xA5, 96 * 2 + 8);
    wr32(kR, 2);
    wr32(kR + 0x08, 3);
    wr32(kR + 96 + 0x08, 140);
    wr16(kR + 96 * 2, 0);
  });
  const harness::Outcome o = harness::checked_run(kSync, s);
  EXPECT_EQ(rd16(kPosed), 0u);
  EXPECT_EQ(rd32(kR + 0x0C), 4u);
  EXPECT_EQ(rd32(kR + 96 + 0x0C), 0u);
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kColliderTable}));
  EXPECT_EQ(rd32(kPointers), 0xC3C3C3C3u);

  harness::script(kColliderTable, {.v0 = 0});
  harness::Setup none = s;
  none.init = harness::chained(s.init, [](EeContext&) {}).init;
  const harness::Outcome n = harness::checked_run(kSync, none);
  // 20 to the flag's call and its 6, the count's branch, the table's call
  // and its test, the restores
  EXPECT_EQ(n.cycles, 20u + 6u + 2u + 2u + 2u + 11u);
}

// A list whose first 64 descriptors are all in use, none with the code:
// the routine takes the place after them (the 65th), which a full list's
// end mark occupies, without marking or initialising it.
TEST_F(Descs, AFullListYieldsThePlaceAfterIt) {
  const harness::Setup s = sync_run(1, {77}, [] {
    for (u32 k = 0; k < 64; ++k) put_desc(kD + 32 * k, {0, 0, 2, 120, {0, 0, 0, 0}, static_cast<i16>(k), 0, 0, 0, 0});
    put_end(kD + 0x800);
    ram(kD + 0x800)[0x11] = 50;
  });
  harness::checked_run(kSync, s);
  EXPECT_EQ(rd32(kPointers), kD + 0x800);
  EXPECT_EQ(rd16(kD + 0x80E), 0xFFFFu);
  EXPECT_EQ(rd32(kChain + 0x20), fb(0.5f));
  for (u32 k = 0; k < 64; ++k) ASSERT_EQ(rd16(kD + 32 * k + 0x0E), k) << k;
}

TEST_F(Descs, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{kEndMark, kSyncEnd}});
  EXPECT_EQ(mine.size() - 1, 11u);
  harness::Setup s = sync_run(2, {40, 50}, [] {
    put_desc(kD, kFound);
    put_end(kD + 32);
    wr32(kR, 1);
    wr32(kR + 8, 140);
    wr16(kR + 96, 1);
    wr16(kR + 98, 40);
    wr16(kR + 100, 1);
  });
  s.init = harness::chained(s.init, [](EeContext& c) {
             for (u32 off = 0; off < 0x90; off += 8) wr64(kSp + off, 0x1000);
             const u32 at = harness::sweep_address();
             u12_unit::set_registers(c, {{a0, at < kSync ? kD : kFigure}, {s0, kFigure}, {s1, 2}, {s2, at >= 0x34E3DC ? kR : kP},
                                         {s3, 1}, {s4, at >= 0x34E3DC ? 1 : kChain}, {s5, at >= 0x34E3DC ? kR + 98 : kD},
                                         {s6, at >= 0x34E4A4 ? kChain : at >= 0x34E3DC ? 1 : 0},
                                         {s7, at >= 0x34E3DC ? kPointers : 50}, {t0, at >= 0x34E4E8 ? kR + 98 : kR},
                                         {t1, 140}, {t2, 0}, {t3, 40}, {v0, at < 0x34E3DC ? kD : kR}});
             wr32(kPointers, kD);
             wr32(kPointers + 4, kD);
           }).init;
  s.frame = 0x90;
  s.max_dispatches = 2000;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
