// The GS packet builders and the GIF chain kick of unit 0x39C000 (with the
// harness probes). Each register writer's quadword is checked against the
// value packed by the test from the register's field layout, also with
// fields beyond their widths; a packet made by the builders is sent by the
// kick through the real DMA channel 2 into the real GIF, after which the GS
// registers hold what was packed. The GIF-path wait 0x3F70F8 of unit
// 0x3F4000 is a recording stub.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "dmac/dmac.h"
#include "gs/gif.h"
#include "gs/gs.h"
#include "gs/regs.h"
#include "hw/hw.h"
#include "hw/io.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"
#include "vif/vif.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x39C000>;
namespace gs = ps2::gs;

constexpr u32 kSp = 0x1F0000, kCallerSp = kSp;  // the stack words at the caller's sp
constexpr u32 kPacket = 0x100000;
constexpr u32 kAd = 0x39DCF8, kDmaTag = 0x39DC48, kGifTag = 0x39DCA0, kTexflush = 0x39DD28, kKick = 0x39E200,
              kEnd = 0x39E268, kGifWait = 0x3F70F8;
constexpr u32 kD2Chcr = 0x1000A000, kD2Qwc = 0x1000A020, kD2Tadr = 0x1000A030;

enum class From { low, whole, stack };
struct Field {
  From from;
  u32 r;  // register, or the stack word's offset
  u32 at;
};
struct Writer {
  const char* name;
  u32 start, call, reg;
  std::vector<Field> fields;
};

constexpr Field lo(u32 r, u32 at) { return {From::low, r, at}; }
constexpr Field whole(u32 r, u32 at) { return {From::whole, r, at}; }
constexpr Field stk(u32 off, u32 at) { return {From::stack, off, at}; }

// The register layouts of the writers, as the routine description gives them.
const std::vector<Writer>& writers() {
  static const std::vector<Writer> w = {
      {"TEX1_1", 0x39DD48, 0x39DD9C, 0x14,
       {lo(a1, 0), lo(a2, 2), lo(a3, 5), lo(t0, 6), lo(t1, 9), lo(t2, 19), whole(t3, 32)}},
      {"TEX0_1", 0x39DDB0, 0x39DE3C, 0x06,
       {lo(a1, 0), lo(a2, 14), lo(a3, 20), lo(t0, 26), lo(t1, 30), whole(t2, 34), whole(t3, 35), stk(0, 37),
        stk(8, 51), stk(0x10, 55), stk(0x18, 56), stk(0x20, 61)}},
      {"PRIM", 0x39DE50, 0x39DEC0, 0x00,
       {lo(a1, 0), lo(a2, 3), lo(a3, 4), lo(t0, 5), lo(t1, 6), lo(t2, 7), lo(t3, 8), stk(0, 9), stk(8, 10)}},
      {"UV", 0x39DED8, 0x39DEF4, 0x03, {lo(a1, 0), lo(a2, 16)}},
      {"RGBAQ", 0x39DF08, 0x39DF44, 0x01, {lo(a1, 0), lo(a2, 8), lo(a3, 16), lo(t0, 24), whole(t1, 32)}},
      {"XYZ2", 0x39DF58, 0x39DF7C, 0x05, {lo(a1, 0), lo(a2, 16), whole(a3, 32)}},
      {"FRAME_1", 0x39DF90, 0x39DFC0, 0x4C, {lo(a1, 0), lo(a2, 16), lo(a3, 24), whole(t0, 32)}},
      {"TEST_1", 0x39DFD8, 0x39E03C, 0x47,
       {lo(a1, 0), lo(a2, 1), lo(a3, 4), lo(t0, 12), lo(t1, 14), lo(t2, 15), lo(t3, 16), stk(0, 17)}},
      {"SCISSOR_1", 0x39E050, 0x39E07C, 0x40, {lo(a1, 0), lo(a2, 16), whole(a3, 32), whole(t0, 48)}},
      {"XYOFFSET_1", 0x39E090, 0x39E0A8, 0x18, {lo(a1, 0), whole(a2, 32)}},
      {"PRMODECONT", 0x39E0C0, 0x39E0D0, 0x1A, {lo(a1, 0)}},
      {"CLAMP_1", 0x39E0E8, 0x39E130, 0x08,
       {lo(a1, 0), lo(a2, 2), lo(a3, 4), lo(t0, 14), lo(t1, 24), whole(t2, 34)}},
      {"BITBLTBUF", 0x39E148, 0x39E164, 0x50, {whole(a1, 32), whole(a2, 48), whole(a3, 56)}},
      {"TRXPOS", 0x39E178, 0x39E194, 0x51, {whole(a2, 32), whole(a3, 48), whole(a1, 59)}},
      {"TRXREG", 0x39E1A8, 0x39E1C0, 0x52, {lo(a1, 0), whole(a2, 32)}},
      {"TRXDIR", 0x39E1D8, 0x39E1E8, 0x53, {lo(a1, 0)}},
  };
  return w;
}

constexpr u32 kArgs[] = {a1, a2, a3, t0, t1, t2, t3};

// The arguments: seven registers, then five stack words.
struct Args {
  u64 r[7];
  u32 stack[5];
  u64 reg(u32 r_) const {
    for (u32 i = 0; i < 7; ++i)
      if (kArgs[i] == r_) return r[i];
    return 0;
  }
};

u64 packed(const Writer& w, const Args& a) {
  u64 v = 0;
  for (const Field& f : w.fields) {
    switch (f.from) {
      case From::low: v |= u64{static_cast<u32>(a.reg(f.r))} << f.at; break;
      case From::whole: v |= a.reg(f.r) << f.at; break;
      case From::stack: v |= u64{a.stack[f.r / 8]} << f.at; break;
    }
  }
  return v;
}

class Packets : public UnitTest<0x39C000, 0x3F4000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
  // One builder at `at` with the arguments; the quadword written there.
  static harness::Outcome build(u32 routine, u32 at, const Args& a) {
    return harness::checked_run(routine, {.init = from_marked(kSp,
                                                              [=](EeContext& c) {
                                                                c.gpr[a0].lo = at;
                                                                for (u32 i = 0; i < 7; ++i) c.gpr[kArgs[i]].lo = a.r[i];
                                                                for (u32 i = 0; i < 5; ++i) {
                                                                  wr32(kCallerSp + 8 * i, a.stack[i]);
                                                                  wr32(kCallerSp + 8 * i + 4, 0xDEAD0000 + i);
                                                                }
                                                                std::memset(ram(at), 0xCC, 16);
                                                              }),
                                          .memory = {{ram(at), 16}},
                                          .writes = {{at, 16}}});
  }
};

TEST_F(Packets, EachWriterPacksItsFieldsAtTheirBitsUnmasked) {
  std::mt19937_64 rng(124);
  std::vector<Args> patterns;
  Args ones{};
  for (auto& r : ones.r) r = ~u64{0};  // every field beyond its width, sign-extended
  for (auto& s : ones.stack) s = ~0u;
  patterns.push_back(ones);
  Args single{};  // one set bit per field: shows each position alone
  for (auto& r : single.r) r = 1;
  for (auto& s : single.stack) s = 1;
  patterns.push_back(single);
  for (int k = 0; k < 6; ++k) {
    Args a{};
    for (auto& r : a.r) r = rng();
    for (auto& s : a.stack) s = static_cast<u32>(rng());
    patterns.push_back(a);
  }
  for (const Writer& w : writers()) {
    SCOPED_TRACE(w.name);
    for (std::size_t p = 0; p < patterns.size(); ++p) {
      SCOPED_TRACE(p);
      const harness::Outcome o = build(w.start, kPacket, patterns[p]);
      EXPECT_EQ(rd64(kPacket), packed(w, patterns[p])) << std::hex << rd64(kPacket);
      EXPECT_EQ(rd32(kPacket + 8), w.reg);
      EXPECT_EQ(rd32(kPacket + 12), 0u);
      EXPECT_EQ(o.ctx.gpr[v0].lo, kPacket + 16u);
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
      // The frame's ra, then the A+D writer's word 2, 3, 0, 1.
      ASSERT_EQ(o.stores.size(), 5u);
      EXPECT_EQ(o.stores[1].addr, kPacket + 8);
      EXPECT_EQ(o.stores[2].addr, kPacket + 12);
      EXPECT_EQ(o.stores[3].addr, kPacket);
      EXPECT_EQ(o.stores[4].addr, kPacket + 4);
      // The packing to the call, the A+D writer's 7, the epilogue's 3.
      EXPECT_EQ(o.cycles, (w.call - w.start) / 4 + 2 + 7 + 3);
    }
  }
  // TEXFLUSH writes 0.
  const harness::Outcome o = build(kTexflush, kPacket, ones);
  EXPECT_EQ(rd64(kPacket), 0u);
  EXPECT_EQ(rd32(kPacket + 8), 0x3Fu);
  EXPECT_EQ(o.cycles, 5u + 7u + 3u);
}

TEST_F(Packets, TheTagBuilders) {
  // DMA tag: only bit 0 of SPR, bits 4-31 of the address, the rest shifted unmasked.
  const struct {
    u64 spr, addr, irq, id, pce, qwc, want;
  } tags[] = {
      {3, 0x12345678, 1, 7, 0, 5, (u64{1} << 63) | (u64{0x12345670} << 32) | (u64{1} << 31) | (u64{7} << 28) | 5},
      {0, sx(0x8000000Fu), 0, 3, 1, 0x10000, (u64{0x80000000} << 32) | (u64{3} << 28) | (u64{1} << 26) | 0x10000},
      {2, 0, 2, 0, 0, 0, u64{2} << 31},
      {0, 0, 0, 0, 0, ~u64{0}, 0xFFFFFFFFull},
  };
  for (const auto& k : tags) {
    SCOPED_TRACE(k.want);
    const harness::Outcome o = build(kDmaTag, kPacket, {{k.spr, k.addr, k.irq, k.id, k.pce, k.qwc, 0}, {}});
    EXPECT_EQ(rd64(kPacket), k.want);
    EXPECT_EQ(rd64(kPacket + 8), 0xCCCCCCCCCCCCCCCCull);  // the high half untouched
    EXPECT_EQ(o.ctx.gpr[v0].lo, kPacket + 16u);
    EXPECT_EQ(o.cycles, 21u);
  }
  // GIF tag (REGS, NREG, FLG, PRIM, PRE, EOP, NLOOP): REGS 64 bits.
  const harness::Outcome o =
      build(kGifTag, kPacket, {{0x0123456789ABCDEFull, 1, 0, 1, 0x4F, 1, 0x7FFF}, {}});
  EXPECT_EQ(rd32(kPacket), 0x8000u | 0x7FFFu);
  EXPECT_EQ(rd32(kPacket + 4), (1u << 28) | (1u << 15) | (0x4Fu << 14));  // PRE beyond its bit, unmasked
  EXPECT_EQ(rd64(kPacket + 8), 0x0123456789ABCDEFull);
  ASSERT_EQ(o.stores.size(), 4u);
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(o.stores[i].addr, kPacket + 4 * i);
  EXPECT_EQ(o.cycles, 16u);
}

// A packet of an END tag, a PACKED A+D GIF tag and one write by each
// writer, sent by the kick through channel 2: the GS registers then hold the
// packed values.
TEST_F(Packets, APacketThroughChannelTwoSetsTheGsRegisters) {
  struct Use {
    u32 start;
    Args a;
  };
  const std::vector<Use> uses = {
      {0x39DD48, {{1, 3, 1, 1, 0x1234, 2, 0x55}, {}}},                          // TEX1_1
      {0x39DDB0, {{0x1A40, 10, 0, 9, 8, 1, 1}, {0x3000, 0, 0, 0x1F, 0}}},       // TEX0_1
      {0x39DE50, {{6, 0, 1, 0, 1, 0, 1}, {0, 0}}},                              // PRIM: a sprite, textured
      {0x39DED8, {{0x100, 0x2F0, 0, 0, 0, 0, 0}, {}}},                          // UV
      {0x39DF08, {{0x80, 0x40, 0x20, 0x7F, 0x3F800000, 0, 0}, {}}},             // RGBAQ
      {0x39DF90, {{0x46, 10, 0, 0xFF000000, 0, 0, 0}, {}}},                     // FRAME_1
      {0x39DFD8, {{1, 6, 0x80, 1, 0, 0, 1}, {2}}},                              // TEST_1
      {0x39E050, {{0, 639, 0, 447, 0, 0, 0}, {}}},                              // SCISSOR_1
      {0x39E090, {{0x6C00, 0x6E00, 0, 0, 0, 0, 0}, {}}},                        // XYOFFSET_1
      {0x39E0C0, {{1, 0, 0, 0, 0, 0, 0}, {}}},                                  // PRMODECONT
      {0x39E0E8, {{1, 2, 3, 0x3FF, 5, 0x3FE, 0}, {}}},                          // CLAMP_1
      {0x39E148, {{0x1A40, 10, 0x13, 0, 0, 0, 0}, {}}},                         // BITBLTBUF
      {0x39E178, {{2, 0x40, 0x1C0, 0, 0, 0, 0}, {}}},                           // TRXPOS
      {0x39E1A8, {{0x80, 0x20, 0, 0, 0, 0, 0}, {}}},                            // TRXREG
      {0x39E1D8, {{3, 0, 0, 0, 0, 0, 0}, {}}},                                  // TRXDIR: none
  };
  const u32 n = static_cast<u32>(uses.size());
  // END (7) with QWC n + 1: the GIF tag and the writes follow the DMA tag.
  build(kDmaTag, kPacket, {{0, 0, 0, 7, 0, n + 1, 0}, {}});
  build(kGifTag, kPacket + 16, {{0xE, 1, 0, 0, 0, 1, n}, {}});
  for (u32 i = 0; i < n; ++i) build(uses[i].start, kPacket + 32 + 16 * i, uses[i].a);

  vif_reset();
  dmac_reset();
  gif_reset();
  gs::reset_model();
  ps2::hw::dstat_write(ps2::hw::dstat_read() & 0x3FF);
  ps2::hw::io_write32(0x1000E000, 1);  // D_CTRL: DMA on
  const harness::Outcome o =
      harness::checked_run(kKick, {.init =
                                       [](EeContext& c) {
                                         c.gpr[sp].lo = kSp;
                                         c.gpr[a0].lo = kPacket;
                                       },
                                   .writes = {{kD2Chcr, 4}, {kD2Qwc, 4}, {kD2Tadr, 4}}});
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kGifWait, kGifWait}));
  for (const auto& call : o.calls) {
    EXPECT_EQ(call.a[0], 0u);
    EXPECT_EQ(call.a[1], 0u);
  }
  EXPECT_EQ(ps2::hw::io_read32(kD2Chcr) & 0x100, 0u);  // the chain ended
  EXPECT_EQ(o.cycles, 7u + 14u);
  const auto value = [&](u32 start) {
    for (const Writer& w : writers())
      if (w.start == start)
        for (const Use& u : uses)
          if (u.start == start) return packed(w, u.a);
    return ~u64{0};
  };
  EXPECT_EQ(gs::regs.ctx[0].tex1, value(0x39DD48));
  EXPECT_EQ(gs::regs.ctx[0].tex0, value(0x39DDB0));
  EXPECT_EQ(gs::regs.prim, value(0x39DE50));
  EXPECT_EQ(gs::regs.uv, value(0x39DED8));
  EXPECT_EQ(gs::regs.rgbaq, value(0x39DF08));
  EXPECT_EQ(gs::regs.ctx[0].frame, value(0x39DF90));
  EXPECT_EQ(gs::regs.ctx[0].test, value(0x39DFD8));
  EXPECT_EQ(gs::regs.ctx[0].scissor, value(0x39E050));
  EXPECT_EQ(gs::regs.ctx[0].xyoffset, value(0x39E090));
  EXPECT_EQ(gs::regs.prmodecont, value(0x39E0C0));
  EXPECT_EQ(gs::regs.ctx[0].clamp, value(0x39E0E8));
  EXPECT_EQ(gs::regs.bitbltbuf, value(0x39E148));
  EXPECT_EQ(gs::regs.trxpos, value(0x39E178));
  EXPECT_EQ(gs::regs.trxreg, value(0x39E1A8));
  EXPECT_EQ(gs::regs.trxdir, value(0x39E1D8));
}

TEST_F(Packets, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{kDmaTag, kEnd}});
  EXPECT_EQ(mine.size() - 1, 39u);
  harness::Setup s{.init =
                       [](EeContext& c) {
                         c.gpr[sp].lo = kSp;
                         c.gpr[a0].lo = kPacket;
                         c.gpr[s0].lo = kPacket;
                         wr64(kPacket, 0x70000000);  // an END tag without data
                         wr64(kPacket + 8, 0);
                       },
                   .max_dispatches = 1000,
                   .writes = {{kPacket, 16}, {kD2Chcr, 4}, {kD2Qwc, 4}, {kD2Tadr, 4}},
                   .frame = 0x20};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
