// The routines of unit 0x3B4000 on the two player records before the
// pairing search (with the harness probes): the key copy, the derived
// vectors, the +0x401 test, the opponent test, the placement from a pairing
// entry and the variant test. Every other unit is a recording stub. The
// player records, the keys and the pairing entry are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/003b4000/unit_3b4000.h"

namespace {

using namespace unit_test;
using namespace u3b4000;

constexpr u32 kP0 = 0x879640, kRecordBytes = 0xB8A0;
constexpr u32 record(u32 p) { return kP0 + kRecordBytes * p; }

using Placement = EveryUnitTest<kSp, kGp>;

// Both records with every byte of their first 0x800 numbered.
void numbered() {
  for (u32 p = 0; p < 2; ++p)
    for (u32 i = 0; i < 0x800; ++i) ram(record(p) + i)[0] = static_cast<u8>(0x11 * p + 3 * i + 1);
}

TEST_F(Placement, AKind15RecordTakesItsKeyByItsPlayerNumber) {
  const struct {
    u16 kind, number;
    bool copies;
  } cases[] = {{15, 0, true}, {15, 1, true}, {14, 1, false}, {0x800F, 0, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.kind << " " << k.number);
    const u32 r = record(0);
    const harness::Outcome o = run(0x3B4D50,
                                   [&](EeContext& c) {
                                     numbered();
                                     wr16(r + 0x2A, k.kind);
                                     wr16(r + 0x1E, k.number);
                                     wr16(gp_at(-0x6330), 0x8123);
                                     wr16(gp_at(-0x632E), 0x7456);
                                     c.gpr[a0].lo = r;
                                   },
                                   {{r + 0x28, 2}});
    const u16 untouched = static_cast<u16>((3 * 0x28 + 1) | (3 * 0x29 + 1) << 8);  // the numbered bytes
    EXPECT_EQ(rd16(r + 0x28), k.copies ? (k.number ? 0x7456 : 0x8123) : untouched);
    EXPECT_EQ(o.ctx.gpr[a0].lo, k.copies ? gp_at(-0x6330) : r);
    EXPECT_EQ(o.cycles, k.copies ? 10u : 6u);
  }
}

TEST_F(Placement, TheVectorsAndCopiesComeFromTheTwoPositionWordsOfEachRecord) {
  const harness::Spans vectors = {{record(0) + 0x51C, 4},  {record(0) + 0x524, 4}, {record(0) + 0x6B8, 12},
                                  {record(0) + 0x708, 12}, {record(1) + 0x51C, 4}, {record(1) + 0x524, 4},
                                  {record(1) + 0x6B8, 12}, {record(1) + 0x708, 12}};
  const harness::Outcome o = run(
      0x3B4DC0,
      [](EeContext& c) {
        numbered();
        for (u32 p = 0; p < 2; ++p) {
          wr32(record(p) + 0x04, p ? 0xFFFFFE0C : 0x000001F4);
          wr32(record(p) + 0x0C, p ? 0x80000000 : 0x7FFFFFFF);
        }
        c.gpr[a0].lo = record(1);
        c.gpr[a1].lo = record(0);
      },
      vectors);
  for (u32 p = 0; p < 2; ++p) {
    SCOPED_TRACE(p);
    const u32 r = record(p), x = rd32(r + 0x04), z = rd32(r + 0x0C);
    const std::pair<u32, u32> want[] = {{0x51C, x},
                                        {0x524, z},
                                        {0x6B8, x},
                                        {0x6BC, static_cast<u32>(-1051)},
                                        {0x6C0, z},
                                        {0x708, x},
                                        {0x70C, static_cast<u32>(-1425)},
                                        {0x710, z}};
    for (const auto& [off, v] : want) EXPECT_EQ(rd32(r + off), v) << std::hex << off;
    EXPECT_EQ(rd32(r + 0x520), 0x01000000u * static_cast<u8>(0x11 * p + 3 * 0x523 + 1) +
                                   0x10000u * static_cast<u8>(0x11 * p + 3 * 0x522 + 1) +
                                   0x100u * static_cast<u8>(0x11 * p + 3 * 0x521 + 1) +
                                   static_cast<u8>(0x11 * p + 3 * 0x520 + 1))
        << "the word between the copies";
  }
  EXPECT_EQ(o.cycles, 6u + 2 * (2 + 13 + 3) + 5);
}

TEST_F(Placement, TheByte401TestAndTheOpponentTest) {
  for (const auto& [b, want] : {std::pair<u8, u64>{0, 1}, {1, 0}, {0x80, 0}}) {
    const harness::Outcome o = run(0x3B4E00, [b = b](EeContext& c) {
      ram(record(1) + 0x401)[0] = b;
      c.gpr[a0].lo = record(1);
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, want);
    EXPECT_EQ(o.cycles, 3u);
  }
  const struct {
    u16 kind0, kind1, opp0, opp1;  // +0x2A and +0x2E of players 0 and 1
    u64 want;
  } cases[] = {{19, 0, 0, 0x6A, 1},    {19, 0, 0, 0x6C, 1},     {19, 19, 0x6B, 0x6D, 0}, {0, 19, 0x6A, 0, 1},
               {0, 19, 0x6C, 0x6A, 1}, {20, 18, 0x6A, 0x6A, 0}, {0x8013, 0, 0, 0x6A, 0}, {19, 0, 0x6A, 0x806A, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.kind0 << " " << k.kind1 << " " << k.opp0 << " " << k.opp1);
    const harness::Outcome o = run(0x3B4E10, [&](EeContext&) {
      wr16(record(0) + 0x2A, k.kind0);
      wr16(record(1) + 0x2A, k.kind1);
      wr16(record(0) + 0x2E, k.opp0);
      wr16(record(1) + 0x2E, k.opp1);
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
  }
}

TEST_F(Placement, AnEntryPlacesBothRecordsAndGoesOnAtTheVectors) {
  constexpr u32 kEntry = 0x43A180 + 28;
  for (const auto& [x_p, y_p] : {std::pair<u32, u32>{0, 1}, {1, 0}}) {
    SCOPED_TRACE(x_p);
    const u32 x = record(x_p), y = record(y_p);
    harness::Spans writes;
    for (u32 r : {x, y}) {
      for (u32 off : {0x04u, 0x0Cu, 0x51Cu, 0x524u}) writes.push_back({r + off, 4});
      for (u32 off : {0x18u, 0x1Au, 0x1Cu, 0x3Cu, 0x40u}) writes.push_back({r + off, 2});
      writes.push_back({r + 0x6B8, 12});
      writes.push_back({r + 0x708, 12});
    }
    const harness::Outcome o = run(
        0x3B4E80,
        [&](EeContext& c) {
          numbered();
          for (u32 i = 0; i < 28; ++i) ram(kEntry + i)[0] = static_cast<u8>(0x40 + i);
          wr16(kEntry + 0x06, 0x8006);
          wr16(kEntry + 0x08, 0x0108);
          wr16(kEntry + 0x0A, 0x800A);
          wr16(kEntry + 0x12, 0xFF12);
          wr16(kEntry + 0x14, 0x7F14);
          wr16(kEntry + 0x16, 0x0016);
          c.gpr[a0].lo = x;
          c.gpr[a1].lo = y;
          c.gpr[a2].lo = kEntry;
        },
        writes);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{0x368398, 0x368398}));
    EXPECT_EQ(o.calls[0].a[0], x);
    EXPECT_EQ(o.calls[0].a[1], y);
    EXPECT_EQ(o.calls[1].a[0], y);
    EXPECT_EQ(o.calls[1].a[1], x);
    const struct {
      u32 r, px, pz;
      u16 h;
    } want[2] = {{x, sx(0xFFFF8006) & 0xFFFFFFFF, 0x108, 0x800A}, {y, 0xFFFFFF12, 0x7F14, 0x0016}};
    for (const auto& w : want) {
      EXPECT_EQ(rd32(w.r + 0x04), w.px);
      EXPECT_EQ(rd32(w.r + 0x0C), w.pz);
      EXPECT_EQ(rd32(w.r + 0x51C), w.px) << "the vectors of 0x3B4DC0";
      EXPECT_EQ(rd32(w.r + 0x524), w.pz);
      EXPECT_EQ(rd32(w.r + 0x6B8), w.px);
      EXPECT_EQ(rd32(w.r + 0x710), w.pz);
      for (u32 off : {0x1Au, 0x3Cu, 0x40u}) EXPECT_EQ(rd16(w.r + off), w.h) << off;
      for (u32 off : {0x18u, 0x1Cu}) EXPECT_EQ(rd16(w.r + off), 0) << off;
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

TEST_F(Placement, TheVariantTestComparesTheLowThreeBitsUnlessTheEntrySaysAny) {
  constexpr u32 kEntry = 0x43A180;
  const struct {
    u16 var_a, var_b, entry_a, entry_b;
    u64 want;
    u64 cycles;
  } cases[] = {
      {0x0003, 0x0005, 3, 5, 0, 17},      {0xFFFB, 0x0005, 3, 5, 0, 17},           {0x0003, 0x0004, 3, 5, 1, 17},
      {0x0002, 0x0005, 3, 5, 1, 17},      {0x0002, 0x0004, 0xFFFF, 0xFFFF, 0, 10}, {0x0002, 0x0005, 0xFFFF, 5, 0, 14},
      {0x0002, 0x0005, 3, 0xFFFF, 1, 13}, {0x0003, 0x0005, 0x8003, 5, 1, 17},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.var_a << " " << k.var_b << " " << k.entry_a << " " << k.entry_b);
    const harness::Outcome o = run(0x3B4F40, [&](EeContext& c) {
      wr16(record(0) + 0x26, k.var_a);
      wr16(record(1) + 0x26, k.var_b);
      wr16(kEntry + 0x02, k.entry_a);
      wr16(kEntry + 0x0E, k.entry_b);
      c.gpr[a0].lo = record(0);
      c.gpr[a1].lo = record(1);
      c.gpr[a2].lo = kEntry;
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Placement, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> entries = harness::entries_in<L>({{0x3B4D50, 0x3B4F88}});
  EXPECT_EQ(entries.size() - 1, 12u);
  harness::Spans writes;
  for (u32 p = 0; p < 2; ++p) writes.push_back({record(p), 0x800});
  harness::Setup s{
      .init = from_marked(kSp, kGp,
                          [](EeContext& c) {
                            numbered();
                            for (u32 off = 0; off < 0x40; off += 8) wr64(kSp + off, 0x1000);
                            const std::pair<u32, u64> regs[] = {{a0, record(0)}, {a1, record(1)}, {a2, 0x43A180},
                                                                {s0, record(0)}, {s1, record(1)}, {s2, 0x43A180},
                                                                {t0, 0x6A},      {t1, 0x6C},      {a3, 19}};
                            for (const auto& [r, v] : regs) c.gpr[r].lo = v;
                            if (harness::sweep_address() == 0x3B4E30) {
                              c.gpr[a0].lo = 0;
                              c.gpr[a1].lo = kRecordBytes;
                              c.gpr[a2].lo = kP0;
                            }
                            if (harness::sweep_address() == 0x3B4DD8 || harness::sweep_address() == 0x3B4DE0)
                              c.gpr[s0].lo = 1;
                          }),
      .writes = writes,
      .frame = 0x40};
  const std::vector<std::string> failures = harness::sweep_entries<L>(entries, s);
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

}  // namespace
