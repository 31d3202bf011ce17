// The record sets of unit 0x3D8000 from end to end: the set-up 0x3DB368 from
// an item table, the fill 0x3DB578 (the records built by the set-up chain),
// the processing pass 0x3DB698 running the record pass (0x3D9588 in mode 7,
// its variant 0x3D9BE8 in mode 1) through its JALR, and the two consumers
// 0x3DB758 and 0x3DB7B0 running the packet routine of the pair (0x3DA138,
// 0x3DAA80) through theirs, the packets landing by the real fromSPR channel.
// Each step is a checked run in the three modes from the memory the step
// before left. Units 0x364000 and 0x404000 run as written; the
// stand-ins of packet_stand_ins.h take units 0x340000, 0x348000 and
// 0x3E8000; every other unit is a recording stub. The item table (clip
// table and descriptors), the set table at 0x453FC8, the record
// descriptors, the step elements, the template and the gp words are
// fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/003d8000/memory_snapshot.h"
#include "tests/generated/003d8000/packet_stand_ins.h"
#include "tests/generated/003d8000/record_fixture.h"
#include "tests/generated/common/dma_fixture.h"
#include "tests/generated/common/services_test.h"
#include "tests/generated/common/stub_calls.h"

namespace {

using namespace services_test;
using namespace packet_stand_ins;
using memory_snapshot::Snapshot;

constexpr u32 kSetUp = 0x3DB368, kFill = 0x3DB578, kRun = 0x3DB698, kFirst = 0x3DB758, kSecond = 0x3DB7B0;
constexpr u32 kF = kGp - 0x6938;
constexpr u32 kSet1 = 0x1FBF680, kSet2 = 0x1FC0D00, kDescTable = 0x1FC2380;
constexpr u32 kRecordPass = 0x3D9588, kSortedPackets = 0x3DA138, kPushedPass = 0x3D9BE8, kPushedPackets = 0x3DAA80;
constexpr u32 kT = 0x240000, kWords = 0x246000, kDescs1 = 0x2A0000, kDescs2 = 0x2A1000;
constexpr u32 kTemplate = 0x4FAF80;
constexpr u32 kRing1 = 0x600000, kRing2 = 0x608000;  // where fromSPR writes for each set
constexpr u32 kBounds = 0x34B3F8;
constexpr u32 kFloat7B04 = 0x40A00000;  // the f12 of both record passes (0x3D9468, mode 7)
constexpr i8 kParents[18] = {0, 0, 1, 2, 3, 0, -1, 6, 7, 8, 9, 4, 11, 12, 13, 4, 15, 16};

u32 item(u32 i) { return kT + 0x400 + 0x400 * i; }

// Item i > 0 is both an element block without elements (B+0x6C = -1) and a
// packet descriptor: chunk lengths at +0x14, a scale at +0x04, translations
// at +0x70 + 0x20k.
struct Chunks {
  std::vector<u32> lengths;
};
const Chunks kItemChunks[] = {{}, {{3}}, {{2, 5}}, {{7}}};
constexpr u32 kChunkOffset = 0x300;
float translation(u32 i, u32 k, u32 axis) { return static_cast<float>(i * 100 + k) + 0.25f * static_cast<float>(axis); }

// The item table of four items: item 0 the clip table of one clip of one
// frame, items 1 to 3 the descriptors of slots 0 to 2.
void place_items() {
  std::memset(ram(kT), 0, 0x1400);
  wr32(kT, 4);
  for (u32 i = 0; i < 4; ++i) {
    wr32(kT + 4 + 8 * i, item(i) - kT);
    wr32(kT + 8 + 8 * i, 0x100 + i);
  }
  wr16(item(0), 8);  // the clip count (S = 8 / 8)
  wr16(item(0) + 2, 0);
  wr16(item(0) + 8, 1);  // clip 0: one frame
  for (u32 k = 0; k < 3; ++k) wr16(item(0) + 8 + 0x74 + 2 * k, 0x10 * (k + 1));
  for (u32 i = 1; i < 4; ++i) {
    const u32 b = item(i);
    wrf(b + 0x04, 500.0f * static_cast<float>(i));
    wr32(b + 0x0C, kChunkOffset);
    wr32(b + 0x10, static_cast<u32>(kItemChunks[i].lengths.size()));
    for (u32 j = 0; j < kItemChunks[i].lengths.size(); ++j) {
      wr32(b + 0x14 + 8 * j, kItemChunks[i].lengths[j]);
      wr32(b + 0x18 + 8 * j, 0);  // no skip within an element block: none is patched
    }
    wr32(b + 0x6C, 0xFFFFFFFF);
    for (u32 k = 0; k < 18; ++k)
      for (u32 ax = 0; ax < 3; ++ax) wrf(b + 0x70 + 0x20 * k + 4 + 4 * ax, translation(i, k, ax));
  }
  for (u32 i = 0; i < 16; ++i) wr32(kWords + 4 * i, 0x10 * (i + 1));
}

// Record descriptors: `passing` usable ones (no delay, frame 0 of clip 0,
// flags 0x10: the second test), then one that ends the list.
void place_descriptors(u32 at, u32 passing, float x0) {
  for (u32 i = 0; i <= passing; ++i) {
    record_fixture::Desc p{.a = 0, .b = 0, .c = 0, .d = 0, .flags = 0x10, .p19 = 0};
    p.x = x0 + static_cast<float>(i);
    p.p1a = i < passing ? 0 : -1;
    record_fixture::place_desc(p, at + 0x20 * i);
  }
}

// Everything the first step finds: the fixtures in RAM.
void place_fixtures(i32 mode) {
  place_items();
  std::memset(ram(kSet1), 0, 0x3100);
  for (u32 k = 0; k < 18; ++k) {
    ram(kSet1 + 0x1660)[k] = static_cast<u8>(kParents[k]);
    ram(kSet2 + 0x1660)[k] = static_cast<u8>(kParents[k]);
  }
  std::memset(ram(kDescTable), 0xCC, 0x40);
  record_fixture::place_chain_inputs(mode, {});
  record_fixture::place_class_inputs();
  place_descriptors(kDescs1, 2, 1.0f);
  place_descriptors(kDescs2, 1, 50.0f);
  for (u32 r = 0; r < 24; ++r) {
    wr32(0x453FC8 + 12 * r, kDescs1);
    wr32(0x453FC8 + 12 * r + 4, kDescs2);
    wr32(0x453FC8 + 12 * r + 8, record_fixture::kElements);
  }
  for (u32 k = 0; k < 7; ++k) wr32(0x521CC0 + 4 * k, 0x3D8E7C);
  wr32(kGp - 0x7AE4, 0x40400000);
  wr32(kGp - 0x7AE0, 0x3F000000);
  wr16(kGp - 0x743A, static_cast<u16>(mode));
  wr32(kGp - 0x7210, 1);  // the mode test answers 1: no step counter, timers held
  wr16(kGp - 0x74D0, 7);
  wr32(kGp - 0x7B04, kFloat7B04);
  wrf(kGp - 0x7AF0, 9.58738e-5f);  // the packet routines' angle scales
  wrf(kGp - 0x7AEC, -1.9174759e-4f);
  wr32(kGp - 0x67AC, 0x41200000);
  wr32(kGp - 0x67A8, 0xC1A00000);
  for (u32 i = 0; i < 0x220; ++i) wr32(kTemplate + 4 * i, 0x7E000000u | i);
}

const harness::Spans kWrites = {{kGp - 0x6940, 0x830}, {kGp - 0x72B0, 8}, {kGp - 0x7274, 8}, {kGp - 0x7B20, 8},
                                {kDescTable, 0x40},    {kT, 0x1400},      {kSet1, 0x3100},   {0x70000000, 0x4000}};

// A step from the snapshot (or, for the first, from the fixtures): the
// scripts of the stubs, the DMA channels cleared, fromSPR aimed at `ring`.
harness::Setup step(i32 mode, const Snapshot* from, u32 ring, std::function<void(EeContext&)> regs) {
  return {.init = from_marked(kSp, kGp,
                              [mode, from, ring, regs](EeContext& c) {
                                if (from)
                                  from->put();
                                else
                                  place_fixtures(mode);
                                u13_dma::clear_devices();
                                ee_store32_slow(0x1000D010, ring);
                                g_products.clear();
                                g_sc.clear();
                                g_sc_next = 0;
                                g_flags.clear();
                                g_pending = {};
                                g_rotz = {0x3F800000, 0, 0,          0, 0, 0x3F800000, 0, 0,
                                          0,          0, 0x3F800000, 0, 0, 0,          0, 0x3F800000};
                                harness::script(0x3ABCD0, {.v0 = 0});
                                harness::script(0x3BB4D8, {.v0 = 0});
                                harness::script(0x35D480, {.v0 = kW});
                                harness::script(kBounds, {.v0 = 0});  // a point passes: both bytes 0
                                harness::script(record_fixture::kAngle, {.f0 = record_fixture::kAngleAnswer});
                                c.vu0.vf[0][0] = c.vu0.vf[0][1] = c.vu0.vf[0][2] = 0;
                                c.vu0.vf[0][3] = 0x3F800000;
                                c.vu0.status = 0;
                                c.vu0.mac = 0;
                                for (u32 i = 0; i < 4; ++i) c.vu0.acc[i] = 0;
                                if (regs) regs(c);
                              }),
          .memory = {{ps2::ee_scratchpad, ps2::kScratchpadSize},
                     {guest_ram::ram(kSet1), 0x3100},
                     {guest_ram::ram(kRing1), 0x10000}},
          .max_dispatches = 800000,
          .writes = kWrites};
}

using Mat = std::array<u32, 16>;

class Pipeline
    : public Fixture<0x3D8000, 0x364000, 0x404000, 0x340000, 0x348000, 0x3E8000, 0x400000, 0x35C000, 0x350000, 0x358000,
                     0x374000, 0x360000, 0x3A8000, 0x3B8000, 0x3D0000, 0x40C000, 0x380000, 0x3D4000, 0x408000> {};

// The packets of one consumer: the fromSPR calls and the words landed at
// `ring`, one packet after the other, for the records of `set` in list
// order, each sent twice (first with its descriptor, then with slot 0).
void expect_packets(const harness::Outcome& o, u32 slot, u32 ring, const std::vector<u32>& order,
                    const std::vector<Mat>& r_of) {
  const auto sends = stub_calls_to(o, kFromSpr);
  ASSERT_EQ(sends.size(), 2 * order.size());
  EXPECT_EQ(dmac_read_reg(0x1000D000) & 0x100, 0u) << "the last transfer done";
  u32 to = ring;
  for (u32 n = 0; n < sends.size(); ++n) {
    SCOPED_TRACE(n);
    const bool second = n % 2 == 1;
    // The slot of the record's byte +0x82 on the first pass, slot 0 (item
    // 1) on the second.
    const u32 desc = second ? item(1) : item(slot + 1);
    const u32 chunks = static_cast<u32>(kItemChunks[second ? 1 : slot + 1].lengths.size());
    const u32 b = kW + (n % 2) * 0x900;
    EXPECT_EQ(sends[n].a[0], b);
    EXPECT_EQ(sends[n].a[1], 0x89u + chunks);
    auto word = [&](u32 off) { return rd32(to + off); };
    EXPECT_EQ(word(0), 0x10000088u);
    EXPECT_EQ(word(4), 0u);
    EXPECT_EQ(word(8), 0u);
    EXPECT_EQ(word(0xC), 0x11000000u);
    for (u32 off = 0x10; off < 0x30; off += 4) EXPECT_EQ(word(off), 0x7E000000u | ((off - 0x10) / 4));
    for (u32 off = 0x7B0; off < 0x810; off += 4) EXPECT_EQ(word(off), 0x7E000000u | ((off - 0x10) / 4));
    u32 c = (desc + kChunkOffset + 0xF) & ~0xFu;
    for (u32 j = 0; j < chunks; ++j) {
      const u32 len = rd32(desc + 0x14 + 8 * j);
      EXPECT_EQ(word(0x890 + 16 * j), 0x30000000u | len);
      EXPECT_EQ(word(0x894 + 16 * j), c & 0x9FFFFFFFu);
      EXPECT_EQ(word(0x898 + 16 * j), 0u);
      EXPECT_EQ(word(0x89C + 16 * j), 0u);
      c += 16 * len;
    }
    to += 16 * static_cast<u32>(sends[n].a[1]);
  }
  EXPECT_EQ(dmac_read_reg(0x1000D010), to) << "MADR past the last packet";
  // Each pass starts from the record's matrix R as the record pass left it
  // (read from the scratchpad copy of the set).
  std::size_t at = 1, passes = 0;
  for (u32 n = 0; n < order.size(); ++n)
    for (u32 second = 0; second < 2; ++second, ++passes) {
      SCOPED_TRACE(passes);
      ASSERT_LT(at, g_products.size());
      EXPECT_EQ(g_products[at].a1, kW + (second ? 0x2980u : 0x2940u));
      EXPECT_EQ(g_products[at].a2, kW + 0x1200 + 0x90 * order[n] + 0x10);
      EXPECT_EQ(g_products[at].left, r_of[order[n]]);
      at += 19 + 34;
    }
  EXPECT_EQ(g_products.size(), at);
}

// Mode 7 takes the sorted pair (0x3D86D8 answers 1: slot 0 through the mode
// stub, the records' slot one up); mode 1 the pushed pair (0x3D86D8 answers
// 0).
struct Pair {
  i32 mode;
  u32 p1, p2;
  u32 slot;  // the records' byte +0x82
};
constexpr Pair kPairs[] = {{7, kRecordPass, kSortedPackets, 1}, {1, kPushedPass, kPushedPackets, 0}};

TEST_F(Pipeline, SetUpFillProcessAndConsumeWithTheRealRoutines) {
  for (const Pair& m : kPairs) {
    SCOPED_TRACE(m.mode);
    harness::reset_run();
    Snapshot after;
    harness::Outcome o = harness::checked_run(kSetUp, step(m.mode, nullptr, kRing1, [m](EeContext& c) {
                                                c.gpr[a0].lo = static_cast<u32>(m.mode);
                                                c.gpr[a1].lo = kT;
                                                c.gpr[a2].lo = kWords;
                                              }));
    EXPECT_EQ(rd32(kF), 1u);
    EXPECT_EQ(rd32(kGp - 0x6168), 3u);
    EXPECT_EQ(rd32(kGp - 0x6120), m.p1);
    EXPECT_EQ(rd32(kGp - 0x611C), m.p2);
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(rd32(kDescTable + 4 * i), item(i + 1)) << i;
    after.take();

    // The fill: two records in the first set, one in the second.
    o = harness::checked_run(kFill, step(m.mode, &after, kRing1, {}));
    EXPECT_EQ(rd32(kF), 0x67u);
    EXPECT_EQ(rd16(kSet1 + 0x1678), 2u);
    EXPECT_EQ(rd16(kSet2 + 0x1678), 1u);
    for (u32 i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      const u32 r = kSet1 + 0x90 * i;
      EXPECT_EQ(rd32(r), r) << "H: the record itself";
      EXPECT_EQ(rd16(r + 0x78), 0u) << "no delay";
      EXPECT_EQ(ram(r)[0x82], m.slot) << "the descriptor slot";
    }
    after.take();

    // The processing pass: the record pass on each set, the same a1 and f12;
    // each record listed, its matrix at H+0x10 and both test bytes 0.
    o = harness::checked_run(kRun, step(m.mode, &after, kRing1, [](EeContext& c) { c.gpr[a0].lo = 0x55; }));
    EXPECT_EQ(rd32(kF), 0x7Fu);
    // P1 entered twice, first set first: its first call still holds the a1
    // and f12 it was given, its copy names the set.
    const auto flushes = stub_calls_to(o, 0x400460), copies = stub_calls_to(o, kToSpr);
    ASSERT_EQ(flushes.size(), 2u);
    ASSERT_EQ(copies.size(), 2u);
    for (u32 n = 0; n < 2; ++n) {
      SCOPED_TRACE(n);
      EXPECT_EQ(flushes[n].a[1], 0x55u) << "the same a1";
      EXPECT_EQ(flushes[n].f12, kFloat7B04) << "the same f12";
      EXPECT_EQ(copies[n].a[1], n == 0 ? kSet1 : kSet2);
    }
    const auto bounds = stub_calls_to(o, kBounds);
    ASSERT_EQ(bounds.size(), 2u * 3) << "two tests for each of three records";
    for (const auto& k : bounds) {
      EXPECT_EQ(k.a[0], kW + 0x2840);
      EXPECT_EQ(k.a[2], kW + 0x2880);
    }
    EXPECT_EQ(sw32(kW + 0x284C), kFloat7B04) << "f12 in the bounds' w";
    std::vector<Mat> r1, r2;
    for (u32 i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      const u32 r = kSet1 + 0x90 * i;
      EXPECT_EQ(ram(r)[0x83], 0u);
      EXPECT_EQ(ram(r)[0x84], 0u);
      if (m.p1 == kRecordPass) {
        EXPECT_NE(rd32(r + 0x58), 0u) << "the clip data";
      } else {
        EXPECT_EQ(rd32(r + 0x58), 0u) << "the variant writes the copy only";
      }
      r1.push_back(guest_mat(r + 0x10));
    }
    EXPECT_EQ(ram(kSet2)[0x83], 0u);
    EXPECT_EQ(ram(kSet2)[0x84], 0u);
    r2.push_back(guest_mat(kSet2 + 0x10));
    EXPECT_NE(r1[0], r1[1]) << "each record its own matrix";
    after.take();

    // The first consumer: the packet routine on the first set; records 1 and
    // 0 share clip and frame, the later index first (and the pushed list is
    // in descending index order).
    o = harness::checked_run(kFirst, step(m.mode, &after, kRing1, {}));
    EXPECT_EQ(rd32(kF), 0x77u);
    expect_packets(o, m.slot, kRing1, {1, 0}, r1);
    after.take();

    // The second consumer on the second set, its packets at the other ring.
    o = harness::checked_run(kSecond, step(m.mode, &after, kRing2, {}));
    EXPECT_EQ(rd32(kF), 0x67u);
    expect_packets(o, m.slot, kRing2, {0}, r2);
    // The first set's packets untouched by the second.
    EXPECT_EQ(rd32(kRing1), 0x10000088u);
  }
}

}  // namespace
