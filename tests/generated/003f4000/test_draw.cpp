// The double-buffered drawing environment, the GIF packet send and the GS
// read-back of unit 0x3F4000 (with the send's end in unit 0x3F8000), run
// against the real DMA controller, VIF1, GIF, GS and EE kernel. The
// formatted print of unit 0x40C000 is a recording stub.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dmac/dmac.h"
#include "dmac/dmac_internal.h"
#include "gs/gif.h"
#include "gs/gs.h"
#include "gs/local_memory.h"
#include "gs/regs.h"
#include "gs/transfer.h"
#include "runtime/memory.h"
#include "tests/generated/common/dma_fixture.h"
#include "tests/generated/common/first_at.h"
#include "tests/generated/common/fresh_machine.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"
#include "vif/vif.h"

namespace {

using namespace unit_test;
using U4 = kit::UnitInfo<0x3F4000>;
using U8 = kit::UnitInfo<0x3F8000>;
namespace gs = ps2::gs;

constexpr u32 kSp = 0x1F0000;
constexpr u32 kEnv = 0x100000;        // the double-buffer environment
constexpr u32 kPacket = 0x110000;     // the read-back packet
constexpr u32 kDest = 0x120000;       // read-back destination
constexpr u32 kStateBlock = 0x4F4AD0;
constexpr u32 kFormatTable = 0x5F37B0;
constexpr u32 kEndCodes = 0x4F4B00;   // the VIF1 codes sent when a read-back ends
constexpr u32 kPrint = 0x40FB70;
constexpr u32 kPrmodecontFill = 0xEE;  // what the environment holds before the build

constexpr u32 kCase4 = 0x3F75EC, kCase3 = 0x3F7624, kCase2 = 0x3F7674, kCase1 = 0x3F76AC, kCaseHalf = 0x3F76E0,
              kCaseNone = 0x3F772C;

// The game's tables and codes, as fixtures: the format table with a case for
// each format the tests use, and end codes that lift the path-3 mask.
void game_data() {
  for (u32 f = 0; f <= 0x3A; ++f) wr32(kFormatTable + 4 * f, kCaseNone);
  for (u32 f : {0x00u, 0x30u}) wr32(kFormatTable + 4 * f, kCase4);
  for (u32 f : {0x01u, 0x31u}) wr32(kFormatTable + 4 * f, kCase3);
  for (u32 f : {0x02u, 0x0Au, 0x32u, 0x3Au}) wr32(kFormatTable + 4 * f, kCase2);
  for (u32 f : {0x13u, 0x1Bu}) wr32(kFormatTable + 4 * f, kCase1);
  for (u32 f : {0x14u, 0x24u, 0x2Cu}) wr32(kFormatTable + 4 * f, kCaseHalf);
  const u32 codes[4] = {0x06000000, 0, 0, 0};  // MSKPATH3 off, NOPs
  std::memcpy(ram(kEndCodes), codes, sizeof codes);
}

// The graphics state block: interlace, video mode, frame mode, revision.
void state_block(i16 interlace, i16 frame_mode) {
  wr16(kStateBlock + 0, static_cast<u16>(interlace));
  wr16(kStateBlock + 2, 2);
  wr16(kStateBlock + 4, static_cast<u16>(frame_mode));
  wr16(kStateBlock + 6, 0x1B);
  wr32(kStateBlock + 8, 0);
  wr32(kStateBlock + 12, 0);
}

// Channel starts since the last fresh machine (the controller's reset keeps
// its counters).
u64 g_start_base[10];
u64 starts(u32 ch) { return dmac_start_count(ch) - g_start_base[ch]; }

void fresh_machine(EeContext& c) {
  u11_machine::fresh_machine(
      c, {.side = u11_machine::Side::sif, .gs = u11_machine::Gs::reset_field, .dma = true, .sp = kSp});
  for (u32 ch = 0; ch < 10; ++ch) g_start_base[ch] = dmac_start_count(ch);
  std::memset(ram(kSp - 0x1000), 0, 0x1000);
  game_data();
}

harness::Setup fresh(std::function<void(EeContext&)> more = nullptr, std::vector<harness::Span> writes = {}) {
  harness::Setup s = harness::chained(fresh_machine, std::move(more),
                                      {{ram(kSp - 0x200), 0x200}, {ram(kEnv), 0x240}, {ram(kPacket), 0x80},
                                       {ram(kDest), 0x4000}, {ps2::ee_scratchpad, 0x400}, {ram(kStateBlock), 16}});
  s.writes = std::move(writes);
  return s;
}

// ---- what the routines may store ---------------------------------------------------

constexpr harness::Span reg32(u32 a) { return {a, 4}; }
constexpr harness::Span reg64(u32 a) { return {a, 8}; }

// The double-buffer environment, the packet send's D2_QWC, D2_MADR and
// D2_CHCR, and the switch's display registers (either circuit).
constexpr harness::Span kEnvWrite{kEnv, 0x230};
const std::vector<harness::Span> kGifSendWrites = {reg32(0x1000A020), reg32(0x1000A010), reg32(0x1000A000)};
std::vector<harness::Span> switch_writes() {
  std::vector<harness::Span> w = kGifSendWrites;
  for (const u32 r : {0x00u, 0x20u, 0x70u, 0x80u, 0x90u, 0xA0u, 0xC0u, 0xE0u}) w.push_back(reg64(0x12000000 + r));
  return w;
}
// The read-back: the packet's TRXREG (rewritten through the uncached view),
// channel 1, the GS CSR and BUSDIR, VIF1_STAT, the end codes into the VIF1
// FIFO, GIF_CTRL and VIF1_FBRST (the failure reset), and the `bytes` of pixels
// at the destination.
std::vector<harness::Span> readback_writes(u32 dest, u32 bytes) {
  std::vector<harness::Span> w = {reg64(0x20000000 + kPacket + 0x40), reg32(0x10009000), reg32(0x10009010),
                                  reg32(0x10009020), reg64(0x12001000), reg64(0x12001040), reg32(0x10003C00),
                                  {0x10005000, 16}, reg32(0x10003000), reg32(0x10003C10)};
  if (bytes != 0) w.push_back({dest, bytes});
  return w;
}

class U11Draw : public UnitTest<0x3F4000, 0x3F8000, 0x3FC000, 0x400000, 0x40C000> {
 protected:
  void TearDown() override { harness::reset_run(); }
};

// Calls of the print stub, by message address.
std::vector<u32> printed(const harness::Outcome& o) {
  std::vector<u32> m;
  for (const harness::StubCall& k : o.calls)
    if (k.target == kPrint) m.push_back(static_cast<u32>(k.a[0]));
  return m;
}

// ---- what the drawing environment should hold ----------------------------------------

struct EnvArgs {
  const char* name;
  u32 psm, w, h, ztest, zpsm, clear;  // as passed: only the low 16 bits count
  i16 interlace, frame_mode;
};

i32 low16(u32 v) { return static_cast<i16>(static_cast<u16>(v)); }

// Pages of one frame in GS pages, doubled unless interlaced field mode.
i32 ref_pages(i32 psm, i32 w, i32 h, bool field) {
  const i32 pw = (w + 63) / 64;
  const i32 ph = (psm & 2) ? (h + 63) / 64 : (h + 31) / 32;
  const i32 n = pw * ph;
  return static_cast<i16>(static_cast<u16>(field ? n : 2 * n));
}

struct Pair {
  u64 value, reg;
};

std::vector<Pair> ref_draw_env(const EnvArgs& e, u32 frame_page, u64 fill) {
  const i32 psm = low16(e.psm), w = low16(e.w), h = low16(e.h), zt = low16(e.ztest), zpsm = low16(e.zpsm);
  const bool field = e.interlace == 1 && e.frame_mode == 0;
  const u64 pages = static_cast<u64>(static_cast<i64>(ref_pages(psm, w, h, field)));
  const u64 test = zt == 0 ? 0x30000 : ((static_cast<u64>(zt) & 3) << 17) | 0x10000;
  return {
      {((static_cast<u64>((w + 63) >> 6) & 0x3F) << 16) | ((static_cast<u64>(psm) & 0xF) << 24) | frame_page, 0x4C},
      {pages | ((static_cast<u64>(zpsm) & 0xF) << 24) | (zt == 0 ? 1ull << 32 : 0), 0x4E},
      // The low half zero-extended: a negative offset must not spill into OFY.
      {u64{static_cast<u32>(0x8000 - 16 * (w >> 1))} | (static_cast<u64>(0x8000 - 16 * (h >> 1)) << 32), 0x18},
      {(static_cast<u64>(static_cast<i64>(w - 1)) << 16) | (static_cast<u64>(static_cast<i64>(h - 1)) << 48), 0x40},
      {fill | 1, 0x1A},
      {fill | 1, 0x46},
      {(fill & ~1ull) | ((psm & 2) ? 1 : 0), 0x45},
      {test, 0x47},
  };
}

std::vector<Pair> ref_sprite(i32 ztest, i32 x, i32 y, i32 w, i32 h) {
  auto xy = [](i32 px, i32 py) {
    return static_cast<u64>(static_cast<i64>(px * 16)) | (static_cast<u64>(static_cast<i64>(py * 16)) << 16);
  };
  const u64 test = ztest == 0 ? 0x30000 : ((static_cast<u64>(ztest) & 3) << 17) | 0x10000;
  return {{0x30000, 0x47}, {6, 0}, {0x3F800000ull << 32, 1}, {xy(x, y), 5}, {xy(x + w, y + h), 5}, {test, 0x47}};
}

void expect_pairs(u32 at, const std::vector<Pair>& want, const char* what) {
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(testing::Message() << what << " pair " << i);
    EXPECT_EQ(rd64(at + 16 * static_cast<u32>(i)), want[i].value) << std::hex << "at 0x" << at + 16 * i;
    EXPECT_EQ(rd64(at + 16 * static_cast<u32>(i) + 8), want[i].reg);
  }
}

harness::Setup env_setup(const EnvArgs& e) {
  return fresh([e](EeContext& c) {
    state_block(e.interlace, e.frame_mode);
    std::memset(ram(kEnv), kPrmodecontFill, 0x240);
    c.gpr[a0].lo = kEnv;
    c.gpr[a1].lo = sx(e.psm);
    c.gpr[a2].lo = sx(e.w);
    c.gpr[a3].lo = sx(e.h);
    c.gpr[t0].lo = sx(e.ztest);
    c.gpr[t1].lo = sx(e.zpsm);
    c.gpr[t2].lo = sx(e.clear);
  }, {kEnvWrite});
}

const EnvArgs kGameCall{"game call, interlaced frame mode", 1, 640, 224, 3, 0x3A, 1, 1, 1};

TEST_F(U11Draw, DoubleBufferInitBuildsBothBuffers) {
  const EnvArgs cases[] = {
      kGameCall,
      {"no clearing", 1, 640, 224, 3, 0x3A, 0, 1, 1},
      {"interlaced field mode: both on page 0", 1, 640, 224, 3, 0x3A, 1, 1, 0},
      {"non-interlaced", 0, 640, 448, 1, 0x3A, 1, 0, 0},
      {"16-bit format without a Z test", 2, 512, 448, 0, 0x31, 1, 1, 1},
      {"arguments beyond 16 bits", 0xFFFF0001u, 0x10280u, 0x700E0u, 0x30003u, 0x1003Au, 0x20001u, 1, 1},
      {"wider than the centring allows", 0, 4200, 100, 1, 0x30, 0, 0, 0},
      {"negative width and height", 0, 0xFF38u, 0xFFC0u, 1, 0x3A, 1, 0, 0},
      // A flag of neither 0 nor 1: two frames' pages, both shown from page 0.
      {"interlace flag -1", 1, 640, 224, 3, 0x3A, 1, -1, -1},
  };
  const u64 fill = 0xEEEEEEEEEEEEEEEEull;
  for (const EnvArgs& e : cases) {
    SCOPED_TRACE(e.name);
    const harness::Outcome o = harness::checked_run(0x3F6D50, env_setup(e));
    ASSERT_TRUE(o.finished);
    // Charged, from the placed layout of the units as written (the
    // description states none): the calls of the builders included.
    // Flag -1 against the game's call: the page not set (13 fewer), and the
    // frame-mode words of the two display sets (3 each) and the three page counts
    // (2 each) that test for 1 skipped.
    const u64 want_cycles[] = {810, 655, 802, 786, 808, 810, 631, 786, 810 - 13 - 2 * 3 - 3 * 2};
    EXPECT_EQ(o.cycles, want_cycles[&e - cases]);
    const i32 psm = low16(e.psm), w = low16(e.w), h = low16(e.h);
    const bool field = e.interlace == 1 && e.frame_mode == 0;
    // The second frame's page only for flag 0, or 1 with frame mode 1.
    const bool second = e.interlace == 0 || (e.interlace == 1 && e.frame_mode == 1);
    const u32 f = second ? (static_cast<u32>(ref_pages(psm, w, h, field)) >> 1) & 0x1FF : 0;
    // The display sets differ only in the page shown.
    EXPECT_EQ(rd64(kEnv + 0x10) & 0x1FF, 0u);
    EXPECT_EQ(rd64(kEnv + 0x38) & 0x1FF, f);
    EXPECT_EQ(rd64(kEnv + 0x38) & ~0x1FFull, rd64(kEnv + 0x10));
    // FBW: (w + 63) / 64 as a shift, rounding down for a negative width.
    EXPECT_EQ((rd64(kEnv + 0x10) >> 9) & 0x3F, static_cast<u64>(((w + 63) >> 6) & 0x3F));
    for (u32 k : {0u, 8u, 0x18u, 0x20u}) EXPECT_EQ(rd64(kEnv + k), rd64(kEnv + 0x28 + k)) << "display word " << k / 8;
    // Packet 0 draws into page f, packet 1 into page 0.
    expect_pairs(kEnv + 0x60, ref_draw_env(e, f, fill), "environment 0");
    expect_pairs(kEnv + 0x150, ref_draw_env(e, 0, fill), "environment 1");
    const u64 tag = (e.clear & 0xFFFF ? 14u : 8u) | 0x8000u | (1ull << 60);
    for (u32 at : {kEnv + 0x50, kEnv + 0x140}) {
      EXPECT_EQ(rd64(at), tag);
      EXPECT_EQ(rd64(at + 8), 0xEu);
    }
    if (e.clear & 0xFFFF) {
      const auto sprite = ref_sprite(low16(e.ztest), 2048 - (w >> 1), 2048 - (h >> 1), w, h);
      expect_pairs(kEnv + 0xE0, sprite, "sprite 0");
      expect_pairs(kEnv + 0x1D0, sprite, "sprite 1");
    } else {
      for (u32 k = 0xE0; k < 0x140; ++k) ASSERT_EQ(ram(kEnv)[k], kPrmodecontFill) << "offset 0x" << std::hex << k;
      for (u32 k = 0x1D0; k < 0x230; ++k) ASSERT_EQ(ram(kEnv)[k], kPrmodecontFill) << "offset 0x" << std::hex << k;
    }
    EXPECT_EQ(ram(kEnv)[0x230], kPrmodecontFill) << "the caller's record behind the environment";
  }
}

TEST_F(U11Draw, GameCallHasTheStatedValues) {
  const harness::Outcome o = harness::checked_run(0x3F6D50, env_setup(kGameCall));
  EXPECT_EQ(o.cycles, 810u) << "placed layout";
  ASSERT_TRUE(o.finished);
  EXPECT_EQ(rd64(kEnv + 0x38) & 0x1FF, 70u);
  EXPECT_EQ(rd64(kEnv + 0x60), (10ull << 16) | (1ull << 24) | 70);
  EXPECT_EQ(rd64(kEnv + 0x150), (10ull << 16) | (1ull << 24));
  EXPECT_EQ(rd64(kEnv + 0x70), 140u | (0xAull << 24));
  EXPECT_EQ(rd64(kEnv + 0x80), 0x6C00u | (0x7900ull << 32));
  EXPECT_EQ(rd64(kEnv + 0x90), (639ull << 16) | (223ull << 48));
  EXPECT_EQ(rd64(kEnv + 0xD0), 0x70000u);
  EXPECT_EQ(rd64(kEnv + 0x50) & 0x7FFF, 14u);
  EXPECT_TRUE(o.calls.empty());
}

struct SpriteCase {
  const char* name;
  u32 ztest, x, y, w, h, r, g, b, a, z;
};

TEST_F(U11Draw, ClearSpriteWritesSixPairsAndNothingElse) {
  const SpriteCase cases[] = {
      {"the game's black sprite", 3, 1728, 1936, 640, 224, 0, 0, 0, 0, 0},
      {"no Z test; colour bytes from wider words", 0, 10, 20, 30, 40, 0x1FF, 0x180, 0x37F, 0x80, 0x12345678},
      {"16-bit arguments sign-extended", 0x10002, 0x30064, 0xFFFF0010, 0x20010, 0x10008, 1, 2, 3, 4, 0xFFFFFFFF},
      {"colour bytes with the top bit set", 1, 5, 6, 7, 8, 0xC1, 0x92, 0xE3, 0xF4, 0x87654321},
  };
  for (const SpriteCase& k : cases) {
    SCOPED_TRACE(k.name);
    const harness::Outcome o = harness::checked_run(0x3F7E98, fresh([&k](EeContext& c) {
      std::memset(ram(kEnv), 0x5A, 0x80);
      wr64(kSp + 0, 0xAAAAAA00u | k.b);
      wr64(kSp + 8, 0xBBBBBB00u | k.a);
      wr64(kSp + 0x10, 0xCCCCCCCC00000000ull | k.z);
      const u32 args[8] = {kEnv, k.ztest, k.x, k.y, k.w, k.h, k.r, k.g};
      const u32 regs[8] = {a0, a1, a2, a3, t0, t1, t2, t3};
      for (u32 i = 0; i < 8; ++i) c.gpr[regs[i]].lo = sx(args[i]);
    }, {{kEnv, 0x60}}));
    EXPECT_EQ(o.cycles, low16(k.ztest) == 0 ? 61u : 64u) << "placed layout";
    EXPECT_EQ(o.ctx.gpr[v0].lo, 6u);
    std::vector<Pair> want = ref_sprite(low16(k.ztest), low16(k.x), low16(k.y), low16(k.w), low16(k.h));
    want[2].value |= (k.r & 0xFF) | ((k.g & 0xFF) << 8) | ((k.b & 0xFF) << 16) | (u64{k.a & 0xFF} << 24);
    want[3].value |= u64{k.z} << 32;
    want[4].value |= u64{k.z} << 32;
    expect_pairs(kEnv, want, "sprite");
    for (u32 i = 0x60; i < 0x80; ++i) ASSERT_EQ(ram(kEnv)[i], 0x5A) << "past the sprite at +" << i;
  }
}

struct PagesCase {
  const char* name;
  u32 psm, w, h;
  i16 interlace, frame_mode;
  i32 pages;
  u64 cycles;
};

TEST_F(U11Draw, FramePagesCountsOneOrTwoFrames) {
  const PagesCase cases[] = {
      {"the game's frame, two frames", 1, 640, 224, 1, 1, 140, 43},
      {"field mode keeps one frame", 1, 640, 224, 1, 0, 70, 44},
      {"non-interlaced", 0, 640, 448, 0, 0, 280, 41},
      {"16-bit formats: pages 64 lines high", 2, 640, 448, 1, 1, 140, 45},
      {"width and height below a page", 0x3A, 1, 1, 1, 1, 2, 45},
      {"the width's division truncates toward zero", 0, 0xFF9Cu, 224, 1, 1, 0, 43},   // -100
      {"the height's division truncates toward zero", 0, 640, 0xFFD8u, 1, 1, 0, 43},  // -40
      {"16-bit formats too", 2, 640, 0xFFA0u, 1, 1, 0, 45},                          // -96
      {"the count is cut to 16 bits", 0, 8192, 8192, 1, 0, -32768, 44},
      {"only the low 16 bits of the arguments", 0x70001u, 0x50280u, 0xFFFF00E0u, 1, 1, 140, 43},
      // -200: (-137) / 64 = -2 and (-169) / 32 = -5 toward zero.
      {"a width below -126, a top-bit frame flag", 0, 0xFF38u, 224, 1, -1, -28, 43},
      {"a top-bit interlace flag counts as not interlaced", 0, 0xFF38u, 224, -1, 0, -28, 41},
      {"a height below -126, 64-line pages", 2, 640, 0xFF38u, -1, -1, -40, 43},
      {"a height below -62, 32-line pages, field mode", 0, 640, 0xFF38u, 1, 0, -50, 44},
  };
  for (const PagesCase& k : cases) {
    SCOPED_TRACE(k.name);
    const harness::Outcome o = harness::checked_run(0x3F7BE8, fresh([&k](EeContext& c) {
      state_block(k.interlace, k.frame_mode);
      c.gpr[a0].lo = sx(k.psm);
      c.gpr[a1].lo = sx(k.w);
      c.gpr[a2].lo = sx(k.h);
    }));
    EXPECT_EQ(o.cycles, k.cycles) << "placed layout";
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(k.pages)));
  }
}

TEST_F(U11Draw, DrawEnvironmentKeepsTheOtherBitsOfWhatItReadsBack) {
  // DTHE 0xF0 becomes 0xF1 for a 16-bit format and stays 0xF0 otherwise;
  // PRMODECONT and COLCLAMP only gain bit 0.
  for (u32 psm : {0x02u, 0x0Au, 0x00u, 0x01u})
    for (u64 dthe : {0xF0ull, 0xF1ull}) {
    SCOPED_TRACE(testing::Message() << "psm 0x" << std::hex << psm << " DTHE 0x" << dthe);
    const harness::Outcome o = harness::checked_run(0x3F7CB0, fresh([psm, dthe](EeContext& c) {
      state_block(1, 1);
      std::memset(ram(kEnv), 0, 0x80);
      wr64(kEnv + 0x40, 0xF0);
      wr64(kEnv + 0x50, 0x8000000000000002ull);
      wr64(kEnv + 0x60, dthe);
      c.gpr[a0].lo = kEnv;
      c.gpr[a1].lo = psm;
      c.gpr[a2].lo = 640;
      c.gpr[a3].lo = 224;
      c.gpr[t0].lo = 2;
      c.gpr[t1].lo = 0x32;
    }, {{kEnv, 0x80}}));
    EXPECT_EQ(o.cycles, psm & 2 ? 147u : 145u) << "placed layout: a 16-bit format sets DTHE's bit";
    EXPECT_EQ(o.ctx.gpr[v0].lo, 8u);
    EXPECT_EQ(rd64(kEnv + 0x40), 0xF1u);
    EXPECT_EQ(rd64(kEnv + 0x50), 0x8000000000000003ull);
    EXPECT_EQ(rd64(kEnv + 0x60), (dthe & ~1ull) | ((psm & 2) ? 1 : 0));
    EXPECT_EQ(rd64(kEnv + 0x10), (2ull << 24) | static_cast<u64>(ref_pages(static_cast<i32>(psm), 640, 224, false)));
    EXPECT_EQ(rd64(kEnv + 0x70), 0x50000u);
  }
}

// ---- buffer switch and GIF packet send -------------------------------------------------

// Runs a routine from the host on the live context with arguments in a0-t3
// and keeps every register but the budget as it was; v0 of the call. It may
// store into `writes` and on the stack.
u64 host_call(EeContext& c, u32 start, std::initializer_list<u32> args, const std::vector<harness::Span>& writes) {
  const EeContext keep = c;
  const u32 regs[8] = {a0, a1, a2, a3, t0, t1, t2, t3};
  u32 i = 0;
  for (u32 v : args) c.gpr[regs[i++]].lo = sx(v);
  c.gpr[ra].lo = 0x1000;
  c.pc = start;
  harness::Outcome out;
  harness::drive(harness::Mode::plain, 100000, out, writes);
  EXPECT_TRUE(out.finished) << std::hex << "host call of 0x" << start;
  const u64 result = c.gpr[v0].lo;
  const auto budget = c.budget;
  c = keep;
  c.budget = budget;
  return result;
}

// The game's environment, built by the routine itself.
void build_game_env(EeContext& c) {
  state_block(kGameCall.interlace, kGameCall.frame_mode);
  std::memset(ram(kEnv), 0, 0x240);
  host_call(c, 0x3F6D50, {kEnv, 1, 640, 224, 3, 0x3A, 1}, {kEnvWrite});
}

TEST_F(U11Draw, SwitchShowsOneBufferAndDrawsIntoTheOther) {
  for (u32 buffer : {0u, 1u, 2u, 3u}) {
    SCOPED_TRACE(testing::Message() << "buffer " << buffer);
    const harness::Outcome o = harness::checked_run(0x3F7000, fresh([buffer](EeContext& c) {
      build_game_env(c);
      // A frame of white in both buffers' memory, so that the clearing shows.
      std::memset(gs::local_memory(), 0xFF, gs::kLocalMemorySize);
      c.gpr[a0].lo = kEnv;
      c.gpr[a1].lo = buffer;
    }, switch_writes()));
    EXPECT_EQ(o.cycles, buffer & 1 ? 79u : 77u) << "placed layout";
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    const u32 i = buffer & 1;
    const u32 set = kEnv + 0x28 * i;
    // The second display circuit (revision 0x1B) shows buffer i.
    EXPECT_EQ(gs::priv_regs.pmode, rd64(set + 0));
    EXPECT_EQ(gs::priv_regs.smode2, rd64(set + 8));
    EXPECT_EQ(gs::priv_regs.dispfb[1], rd64(set + 0x10));
    EXPECT_EQ(gs::priv_regs.display[1], rd64(set + 0x18));
    EXPECT_EQ(gs::priv_regs.dispfb[1] & 0x1FF, i ? 70u : 0u);
    // The GS draws into the other one: the drawing registers of the packet,
    // and TEST_1 back to the environment's after the clearing sprite.
    const u32 env = kEnv + (i ? 0x150 : 0x60);
    EXPECT_EQ(gs::regs.ctx[0].frame, rd64(env + 0x00));
    EXPECT_EQ(gs::regs.ctx[0].frame & 0x1FF, i ? 0u : 70u);
    EXPECT_EQ(gs::regs.ctx[0].zbuf, rd64(env + 0x10));
    EXPECT_EQ(gs::regs.ctx[0].xyoffset, rd64(env + 0x20));
    EXPECT_EQ(gs::regs.ctx[0].scissor, rd64(env + 0x30));
    EXPECT_EQ(gs::regs.prmodecont, rd64(env + 0x40));
    EXPECT_EQ(gs::regs.colclamp, rd64(env + 0x50));
    EXPECT_EQ(gs::regs.dthe, rd64(env + 0x60));
    EXPECT_EQ(gs::regs.ctx[0].test, 0x70000u);
    EXPECT_EQ(gs::regs.prim, 6u);
    // The clearing sprite blackened the whole drawn frame and nothing past it.
    const u32 bp = (i ? 0u : 70u) * 32;
    for (auto [x, y] : {std::pair{0u, 0u}, {639u, 0u}, {0u, 223u}, {639u, 223u}, {320u, 100u}})
      EXPECT_EQ(gs::read_pixel(gs::PSMCT24, bp, 10, x, y) & 0xFFFFFF, 0u) << x << "," << y;
    EXPECT_EQ(gs::read_pixel(0x3A, 140 * 32, 10, 320, 100), 0u) << "depth 0 written to the Z buffer";
    const u32 shown = (i ? 70u : 0u) * 32;
    EXPECT_EQ(gs::read_pixel(gs::PSMCT24, shown, 10, 320, 100) & 0xFFFFFF, 0xFFFFFFu) << "the shown buffer";
    EXPECT_EQ(starts(2), 1u);
  }
}

TEST_F(U11Draw, TheGamesBootSequenceFlipsBetweenPages0And70) {
  // GS reset with the game's video mode (interlaced, mode 2, frame mode),
  // the environment, then buffer 0 and buffer 1 as the game shows them.
  const harness::Outcome o = harness::checked_run(0x3F7000, fresh([](EeContext& c) {
    wr32(kStateBlock + 8, 0);
    testsupport::StderrCapture quiet;
    // The GS reset: the state block's mode words, the GIF send, the display
    // registers and the CSR.
    host_call(c, 0x3F6878, {0, 1, 2, 1}, switch_writes() + Spans{{kStateBlock, 8}, reg64(0x12001000)});
    host_call(c, 0x3F6D50, {kEnv, 1, 640, 224, 3, 0x3A, 1}, {kEnvWrite});
    EXPECT_EQ(host_call(c, 0x3F7000, {kEnv, 0}, switch_writes() + Spans{kEnvWrite}), 0u);
    EXPECT_EQ(gs::priv_regs.dispfb[1] & 0x1FF, 0u);
    EXPECT_EQ(gs::regs.ctx[0].frame & 0x1FF, 70u);
    c.gpr[a0].lo = kEnv;
    c.gpr[a1].lo = 1;
  }, switch_writes()));
  EXPECT_EQ(o.cycles, 79u) << "placed layout";
  ASSERT_TRUE(o.finished);
  EXPECT_EQ(rd16(kStateBlock + 6), 0x1Bu) << "the revision the GS reset read";
  EXPECT_EQ(gs::priv_regs.dispfb[1], rd64(kEnv + 0x38));
  EXPECT_EQ(gs::priv_regs.dispfb[1] & 0x1FF, 70u);
  EXPECT_EQ((gs::priv_regs.dispfb[1] >> 9) & 0x3F, 10u);
  EXPECT_EQ(gs::priv_regs.smode2, 3u);
  EXPECT_EQ(gs::regs.ctx[0].frame, (10ull << 16) | (1ull << 24));
  EXPECT_EQ(gs::regs.ctx[0].zbuf, 140u | (0xAull << 24));
  EXPECT_EQ(gs::regs.ctx[0].xyoffset, 0x6C00u | (0x7900ull << 32));
  EXPECT_EQ(gs::regs.ctx[0].scissor, (639ull << 16) | (223ull << 48));
}

// A packet of one A+D pair that sets FRAME_2.
void frame2_packet(u8* at, u64 value) {
  const u64 q[4] = {1 | 0x8000ull | (1ull << 60), 0xE, value, 0x4D};
  std::memcpy(at, q, sizeof q);
}

TEST_F(U11Draw, GifPacketSendProgramsChannel2) {
  struct Case {
    const char* name;
    u32 packet;  // guest address passed
    u8* host;
    u32 madr;    // MADR where the transfer ended: the start programmed + 2 quadwords
  };
  const Case cases[] = {
      {"RAM", 0x00130000, ram(0x130000), 0x00130020},
      {"uncached RAM alias", 0x20130000, ram(0x130000), 0x00130020},
      {"scratchpad", 0x70000100, ps2::ee_scratchpad + 0x100, 0x80000120},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const harness::Outcome o = harness::checked_run(0x3F7FA0, fresh([&k](EeContext& c) {
      frame2_packet(k.host, 0x0A0B0C0D);
      c.gpr[a0].lo = sx(k.packet);
    }, kGifSendWrites));
    EXPECT_EQ(o.cycles, k.packet >= 0x70000000 ? 32u : 31u) << "placed layout: the scratchpad's bit 31";
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(gs::regs.ctx[1].frame, 0x0A0B0C0Du) << "the GS got the packet from its memory";
    EXPECT_EQ(dmac_channel(2).madr, k.madr);
    EXPECT_EQ(dmac_channel(2).qwc, 0u);
    EXPECT_EQ(dmac_channel(2).chcr & 0xFF, 0x01u) << "normal mode, from memory";
    EXPECT_EQ(starts(2), 1u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(o.calls.empty());
  }
}

u32 times_reached(u32 label) {
  u32 n = 0;
  for (u32 a : harness::probes()) n += a == label;
  return n;
}

TEST_F(U11Draw, GifPacketSendWaitsForChannel2ToEnd) {
  // Channel 2 still running at the start: its wait's first pass ends it, the
  // re-read finds it idle and the packet goes out.
  const harness::Setup setup = fresh([](EeContext& c) {
    frame2_packet(ram(0x130000), 0x0A0B0C0D);
    dmac_detail::channels[2].chcr = kChcrStr;
    c.gpr[a0].lo = 0x00130000;
  }, kGifSendWrites);
  const first_at::Watch ends(0x3F7FD8, [] { dmac_detail::channels[2].chcr &= ~kChcrStr; });
  const harness::Outcome o = harness::run(0x3F7FA0, harness::Mode::plain, setup);
  ASSERT_TRUE(o.finished);
  EXPECT_TRUE(first_at::seen());
  EXPECT_EQ(times_reached(0x3F7FD8), 1u) << "one pass of the wait";
  EXPECT_EQ(o.cycles, 31u + 4 + 7) << "placed layout: four nops and the pass's seven words";
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_TRUE(printed(o).empty());
  EXPECT_EQ(gs::regs.ctx[1].frame, 0x0A0B0C0Du);
  EXPECT_EQ(dmac_channel(2).madr, 0x00130020u);
  EXPECT_EQ(starts(2), 1u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
}

TEST_F(U11Draw, GifPacketSendWaitsForABusyChannelAndGivesUp) {
  // Entered at the loop head with the counter at the limit: one more poll,
  // then the message and -1, the channel left alone.
  for (bool busy : {true, false}) {
    SCOPED_TRACE(busy ? "still busy" : "free at the last poll");
    const harness::Outcome o = harness::checked_run(0x3F7FD8, fresh([busy](EeContext& c) {
      frame2_packet(ram(0x130000), 0x1234);
      if (busy) dmac_detail::channels[2].chcr = kChcrStr;
      c.gpr[sp].lo = kSp - 0x10;
      wr64(kSp - 0x10, 0x1000);
      c.gpr[a1].lo = 0x1000000;
      c.gpr[a2].lo = 0x130000;
      c.gpr[a3].lo = 0x1000000;
      c.gpr[v1].lo = 0x1000A000;
    }, kGifSendWrites));
    EXPECT_EQ(o.cycles, busy ? 17u : 28u) << "placed layout";
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    if (busy) {
      EXPECT_EQ(o.ctx.gpr[v0].lo, ~0ull);
      EXPECT_EQ(printed(o), std::vector<u32>{0x5F38A0});
      EXPECT_EQ(starts(2), 0u);
      EXPECT_EQ(gs::regs.ctx[1].frame, 0u);
    } else {
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
      EXPECT_TRUE(printed(o).empty());
      EXPECT_EQ(gs::regs.ctx[1].frame, 0x1234u);
    }
  }
}

// ---- GS read-back ---------------------------------------------------------------------

constexpr u32 kVif1Stat = 0x10003C00;

// A rectangle of GS memory filled from the host by an image transfer.
void gs_upload(u32 psm, u32 bp, u32 bw, u32 x, u32 y, u32 w, u32 h, const std::vector<u8>& bytes) {
  gs::write_reg(0x50, (u64{bp} << 32) | (u64{bw} << 48) | (u64{psm} << 56));
  gs::write_reg(0x51, (u64{x} << 32) | (u64{y} << 48));
  gs::write_reg(0x52, u64{w} | (u64{h} << 32));
  gs::write_reg(0x53, 0);
  gs::write_image(bytes.data(), bytes.size());
}

std::vector<u8> pattern(size_t n, u32 seed) {
  std::vector<u8> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<u8>((i * 7 + seed) % 251 + 1);
  return b;
}

void build_packet(EeContext& c, u32 sbp, u32 sbw, u32 spsm, u32 x, u32 y, u32 w, u32 h) {
  EXPECT_EQ(host_call(c, 0x3F7410, {kPacket, sbp, sbw, spsm, x, y, w, h}, {{kPacket, 0x70}}), 7u);
}

TEST_F(U11Draw, ReadbackPacketHoldsTheTransferRegisters) {
  const harness::Outcome o = harness::checked_run(0x3F7410, fresh([](EeContext& c) {
    std::memset(ram(kPacket), 0xAB, 0x80);
    const u32 args[8] = {kPacket, 0x1234, 10, 0x31, 0x2FF, 0x155, 640, 8};
    const u32 regs[8] = {a0, a1, a2, a3, t0, t1, t2, t3};
    for (u32 i = 0; i < 8; ++i) c.gpr[regs[i]].lo = args[i];
    c.gpr[a1].lo = 0xFFFF1234;  // only the low 16 bits of sbp count
  }, {{kPacket, 0x70}}));
  EXPECT_EQ(o.cycles, 57u) << "placed layout";
  EXPECT_EQ(o.ctx.gpr[v0].lo, 7u);
  const u32 codes[4] = {0, 0x06008000, 0x13000000, 0x50000006};
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(rd32(kPacket + 4 * i), codes[i]) << "VIF code " << i;
  const Pair want[6] = {{0x1000000000008005ull, 0xE},
                        {0x1234 | (10u << 16) | (0x31ull << 24), 0x50},
                        {0x2FF | (0x155u << 16), 0x51},
                        {640 | (8ull << 32), 0x52},
                        {0, 0x61},
                        {1, 0x53}};
  for (u32 i = 0; i < 6; ++i) {
    EXPECT_EQ(rd64(kPacket + 0x10 + 16 * i), want[i].value) << "quadword " << i + 1;
    EXPECT_EQ(rd64(kPacket + 0x18 + 16 * i), want[i].reg) << "quadword " << i + 1;
  }
  EXPECT_EQ(ram(kPacket)[0x70], 0xAB) << "seven quadwords only";
}

struct ReadCase {
  const char* name;
  u32 psm, sbw, x, y, w, h;
  u32 bytes;       // the pixels' bytes
  u32 dest;        // guest address
  u32 dma_starts;  // channel 1: the packet, plus one for the whole groups
  u32 rrh_after;   // TRXREG's height in the packet afterwards
  u32 fifo, partial, thrown;  // quadwords read from the FIFO: whole, partial, discarded
  u64 cycles;
};

u8* host_of(u32 a) { return a >= 0x70000000 ? ps2::ee_scratchpad + (a & 0x3FFF) : ram(a & 0x0FFFFFFF); }

TEST_F(U11Draw, ReadbackLandsByteForByte) {
  const ReadCase cases[] = {
      {"the game's strip: 960 quadwords by DMA", 0x01, 10, 0, 16, 640, 8, 15360, kDest, 2, 8, 0, 0, 0, 1073},
      {"4 bytes, 3 x 3: two FIFO quadwords and a partial one", 0x00, 1, 5, 7, 3, 3, 36, kDest, 1, 4, 2, 1, 0, 1150},
      {"4 bytes, 8 x 4 into the scratchpad", 0x00, 1, 0, 0, 8, 4, 128, 0x70000200, 2, 4, 0, 0, 0, 1072},
      {"3 bytes, 5 x 3: partial and twelve thrown away", 0x01, 1, 1, 2, 5, 3, 45, kDest, 1, 16, 2, 1, 12, 1396},
      {"16 bits, 8 x 9: a group by DMA and one from the FIFO", 0x02, 1, 0, 3, 8, 9, 144, 0x70000400, 2, 9, 1, 0, 0,
       1090},
      {"16 bits, 3 x 3: partial, one thrown away", 0x02, 1, 2, 2, 3, 3, 18, kDest, 1, 8, 1, 1, 1, 1138},
      {"8 bits, 16 x 3: FIFO only", 0x13, 1, 0, 0, 16, 3, 48, kDest, 1, 3, 3, 0, 0, 1101},
      {"8 bits, 8 x 3: one whole, a partial, two thrown away", 0x13, 1, 8, 1, 8, 3, 24, kDest, 1, 8, 1, 1, 2, 1199},
      {"4 bits, 8 x 3: a partial, one thrown away", 0x14, 1, 0, 4, 8, 3, 12, kDest, 1, 8, 0, 1, 1, 1199},
      {"4 bits, 16 x 1: a partial, three thrown away", 0x14, 1, 16, 0, 16, 1, 8, kDest, 1, 8, 0, 1, 3, 1195},
  };
  for (const ReadCase& k : cases) {
    SCOPED_TRACE(k.name);
    const std::vector<u8> pix = pattern(k.bytes, k.w);
    const harness::Setup setup = fresh([&k, &pix](EeContext& c) {
      gs_upload(k.psm, 0x40, k.sbw, k.x, k.y, k.w, k.h, pix);
      build_packet(c, 0x40, k.sbw, k.psm, k.x, k.y, k.w, k.h);
      std::memset(host_of(k.dest), 0xCC, k.bytes + 64);
      c.gpr[a0].lo = kPacket;
      c.gpr[a1].lo = k.dest;
    }, readback_writes(k.dest, k.bytes));
    EXPECT_TRUE(harness::same_in_all_modes(0x3F7550, setup));
    const harness::Outcome o = harness::run(0x3F7550, harness::Mode::plain, setup);
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.cycles, k.cycles) << "placed layout, with GsGetIMR and two GsPutIMR (300 each)";
    EXPECT_EQ(times_reached(0x3F7A64), k.fifo);
    EXPECT_EQ(times_reached(0x3F7AC4), k.partial);
    EXPECT_EQ(times_reached(0x3F7B5C), k.thrown);
    EXPECT_FALSE(gs::transfer.active) << "the GS has sent everything";
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_TRUE(o.calls.empty());
    const u8* got = host_of(k.dest);
    EXPECT_EQ(std::memcmp(got, pix.data(), k.bytes), 0);
    for (u32 i = k.bytes; i < k.bytes + 64; ++i) ASSERT_EQ(got[i], 0xCC) << "past the data at +" << i;
    EXPECT_EQ(starts(1), k.dma_starts);
    EXPECT_EQ(rd64(kPacket + 0x40), u64{k.w} | (u64{k.rrh_after} << 32));
    // Everything turned back.
    EXPECT_EQ(vif_read_reg(1, 0) & 0x1F800000u, 0u) << "FDR and FQC";
    EXPECT_EQ(gs::priv_regs.busdir, 0u);
    EXPECT_EQ(gs::priv_regs.imr, gs::kImrAfterReset) << "the interrupt mask restored";
    EXPECT_EQ(gif_read_reg(0x10003020) & 2, 0u) << "path 3 free again after the end codes";
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// A readback whose wait ran one pass: the strip's placed charges and the
// pass's seven words, no call, the pixels at kDest, nothing past them, and
// the channel started twice.
void expect_one_pass_readback(const harness::Outcome& o, const std::vector<u8>& pix) {
  EXPECT_EQ(o.cycles, 1073u + 7) << "placed layout: the strip's, and the pass's seven words";
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_TRUE(o.calls.empty());
  EXPECT_EQ(std::memcmp(host_of(kDest), pix.data(), 15360), 0);
  for (u32 i = 15360; i < 15360 + 64; ++i) ASSERT_EQ(host_of(kDest)[i], 0xCC) << "past the data at +" << i;
  EXPECT_EQ(starts(1), 2u);
}

TEST_F(U11Draw, ReadbackWaitsForChannelOneBeforeThePacket) {
  // The game's strip with channel 1 still running at the start: it ends at
  // the wait's first pass, which then reads it idle and goes on.
  const std::vector<u8> pix = pattern(15360, 640);
  const harness::Setup setup = fresh([&pix](EeContext& c) {
    gs_upload(0x01, 0x40, 10, 0, 16, 640, 8, pix);
    build_packet(c, 0x40, 10, 0x01, 0, 16, 640, 8);
    std::memset(host_of(kDest), 0xCC, 15360 + 64);
    dmac_detail::channels[1].chcr = kChcrStr;
    c.gpr[a0].lo = kPacket;
    c.gpr[a1].lo = kDest;
  }, readback_writes(kDest, 15360));
  const first_at::Watch ends(0x3F7780, [] { dmac_detail::channels[1].chcr &= ~kChcrStr; });
  const harness::Outcome o = harness::run(0x3F7550, harness::Mode::plain, setup);
  ASSERT_TRUE(o.finished);
  EXPECT_TRUE(first_at::seen());
  EXPECT_EQ(times_reached(0x3F7780), 1u) << "one pass of the wait";
  expect_one_pass_readback(o, pix);
}

// Channel 1 left running by a VIF1 stall at the n-th transfer's end (1 the
// packet, 2 the whole groups towards memory); the wait's first pass lifts it.
u32 g_stall_at = 0, g_stall_seen = 0;
u8 stall_once(u32 vif) { return vif == 1 && ++g_stall_seen == g_stall_at; }

TEST_F(U11Draw, ReadbackWaitsForChannelOneAfterEachTransfer) {
  const struct {
    const char* name;
    u32 transfer, head;
  } cases[] = {{"the packet", 1, 0x3F7840}, {"the groups towards memory", 2, 0x3F79E8}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const std::vector<u8> pix = pattern(15360, 640);
    const harness::Setup setup = fresh([&pix, &k](EeContext& c) {
      gs_upload(0x01, 0x40, 10, 0, 16, 640, 8, pix);
      build_packet(c, 0x40, 10, 0x01, 0, 16, 640, 8);
      std::memset(host_of(kDest), 0xCC, 15360 + 64);
      g_stall_at = k.transfer;
      g_stall_seen = 0;
      dmac_devices.vif_stalled = stall_once;
      c.gpr[a0].lo = kPacket;
      c.gpr[a1].lo = kDest;
    }, readback_writes(kDest, 15360));
    const first_at::Watch ends(k.head, [] { dmac_resume_after_vif_stall(1); });
    const harness::Outcome o = harness::run(0x3F7550, harness::Mode::plain, setup);
    dmac_restore_devices();
    ASSERT_TRUE(o.finished);
    EXPECT_TRUE(first_at::seen());
    EXPECT_EQ(g_stall_seen, 2u) << "both transfers asked";
    EXPECT_EQ(times_reached(k.head), 1u) << "one pass of the wait";
    expect_one_pass_readback(o, pix);
  }
}

TEST_F(U11Draw, ReadbackWaitsForALateFinish) {
  // The packet's FINISH pair turned into a NOP: CSR has no FINISH at the
  // first read, so the wait runs; its first pass raises it and the read goes on.
  const std::vector<u8> pix = pattern(15360, 640);
  const harness::Setup setup = fresh([&pix](EeContext& c) {
    gs_upload(0x01, 0x40, 10, 0, 16, 640, 8, pix);
    build_packet(c, 0x40, 10, 0x01, 0, 16, 640, 8);
    wr64(kPacket + 0x58, 0x7F);
    std::memset(host_of(kDest), 0xCC, 15360 + 64);
    c.gpr[a0].lo = kPacket;
    c.gpr[a1].lo = kDest;
  }, readback_writes(kDest, 15360));
  const first_at::Watch late(0x3F7888, [] { gs::write_event_reg(0x61, 0); });
  const harness::Outcome o = harness::run(0x3F7550, harness::Mode::plain, setup);
  ASSERT_TRUE(o.finished);
  EXPECT_TRUE(first_at::seen());
  EXPECT_EQ(times_reached(0x3F7888), 1u) << "one pass of the wait";
  expect_one_pass_readback(o, pix);
}

TEST_F(U11Draw, ReadbackWithoutDataTurnsRoundAndBack) {
  // Formats above the table (the first one past it too) and one whose entry
  // is the empty case.
  for (u32 psm : {0x3Fu, 0x3Bu, 0x09u}) {
    SCOPED_TRACE(testing::Message() << "format 0x" << std::hex << psm);
    const harness::Outcome o = harness::checked_run(0x3F7550, fresh([psm](EeContext& c) {
      build_packet(c, 0, 10, psm, 0, 0, 640, 8);
      std::memset(ram(kDest), 0xCC, 0x100);
      c.gpr[a0].lo = kPacket;
      c.gpr[a1].lo = kDest;
    }, readback_writes(kDest, 0)));
    EXPECT_EQ(o.cycles, psm >= 0x3B ? 1047u : 1052u) << "placed layout, with three system calls";
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(starts(1), 1u) << "the packet only";
    EXPECT_EQ(ram(kDest)[0], 0xCC);
    EXPECT_EQ(rd64(kPacket + 0x40), 640 | (8ull << 32));
    EXPECT_EQ(gs::priv_regs.busdir, 0u);
    EXPECT_EQ(vif_read_reg(1, 0) & 0x00800000u, 0u);
    EXPECT_EQ(gs::regs.trxdir, 1u) << "the packet reached the GS";
    EXPECT_EQ(gs::regs.bitbltbuf, rd64(kPacket + 0x20));
  }
}

TEST_F(U11Draw, ReadbackFormatCaseOutsideTheUnitLeavesThroughTheDispatcher) {
  // A table word naming code elsewhere: the jump goes there like any jump
  // through a register (here the recording stub of unit 0x40C000, which
  // returns to the caller's ra), before anything reaches a device.
  const harness::Outcome o = harness::checked_run(0x3F7550, fresh([](EeContext& c) {
    build_packet(c, 0, 1, 0x05, 0, 0, 4, 4);
    wr32(kFormatTable + 4 * 0x05, kPrint);
    c.gpr[a0].lo = kPacket;
    c.gpr[a1].lo = kDest;
  }, readback_writes(kDest, 0)));
  ASSERT_TRUE(o.finished);
  ASSERT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].target, kPrint);
  EXPECT_EQ(starts(1), 0u);
}

// The FIFO waits entered with the FIFO empty (FDR clear) and the GS holding
// one quadword (4 pixels of 4 bytes) for the host: raised at the wait's first
// pass, or already there, one pass of 7 words apart. The partial quadword's
// wait is entered at its loop head (its first read has no entry of its own),
// so its first pass runs either way.
TEST_F(U11Draw, ReadbackFifoWaitsGoOnWhenDataComes) {
  const struct {
    const char* name;
    u32 entry, head;
    u32 s3, s4, s5;  // whole, partial bytes, thrown away
    u32 landed;      // bytes that reach the destination
    u32 passes;      // passes of the wait when the data is there
  } cases[] = {
      {"a whole quadword", 0x3F7A28, 0x3F7A48, 1, 0, 0, 16, 0},
      {"the partial quadword", 0x3F7AA8, 0x3F7AA8, 0, 5, 0, 5, 1},
      {"a quadword thrown away", 0x3F7B20, 0x3F7B40, 0, 0, 1, 0, 0},
  };
  constexpr u32 kFrame = kSp - 0x90;
  const std::vector<u8> pix = pattern(16, 0x93);
  for (const auto& k : cases) {
    u64 cycles[2] = {};
    for (bool late : {false, true}) {
      SCOPED_TRACE(testing::Message() << k.name << (late ? ", data at the first pass" : ", data there"));
      const harness::Setup setup = fresh([&k, &pix, late](EeContext& c) {
        gs_upload(0x00, 0x40, 1, 0, 0, 4, 1, pix);
        gs::write_reg(0x50, 0x40 | (1u << 16));
        gs::write_reg(0x51, 0);
        gs::write_reg(0x52, 4 | (1ull << 32));
        gs::write_reg(0x53, 1);
        gs::priv_regs.busdir = 1;
        vif_write_reg(1, 0, late ? 0 : 0x800000);
        std::memset(host_of(kDest), 0xCC, 64);
        c.gpr[sp].lo = kFrame;
        for (u32 r = 0; r < 7; ++r) wr64(kFrame + 0x10 + 0x10 * r, 0x5100 + r);
        wr64(kFrame + 0x80, 0x1000);
        wr64(kFrame + 0x88, gs::kImrAfterReset);
        c.gpr[s1].lo = kDest;
        c.gpr[s3].lo = k.s3;
        c.gpr[s4].lo = k.s4;
        c.gpr[s5].lo = k.s5;
        c.gpr[a1].lo = 0;
        c.gpr[a2].lo = kDest;
        c.gpr[t1].lo = 0x10005000;
        // What the loop heads expect set before them.
        c.gpr[v1].lo = kVif1Stat;
        c.gpr[t0].lo = 0x1F000000;
        c.gpr[a3].lo = 0x1000000;
        c.gpr[s6].lo = 0;
      }, readback_writes(kDest, 16) + std::vector<harness::Span>{{kFrame, 16}});  // the scratch quadword
      const first_at::Watch comes(k.head, [] { vif_write_reg(1, 0, 0x800000); });
      const harness::Outcome o = harness::run(k.entry, harness::Mode::plain, setup);
      ASSERT_TRUE(o.finished);
      cycles[late] = o.cycles;
      EXPECT_EQ(times_reached(k.head), late ? 1u : k.passes);
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
      EXPECT_TRUE(printed(o).empty());
      const u8* got = host_of(kDest);
      EXPECT_EQ(std::memcmp(got, pix.data(), k.landed), 0);
      for (u32 i = k.landed; i < 64; ++i) ASSERT_EQ(got[i], 0xCC) << "past the data at +" << i;
      for (u32 r = 0; r < 7; ++r) EXPECT_EQ(o.ctx.gpr[s0 + r].lo, 0x5100u + r);
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      EXPECT_EQ(gs::priv_regs.busdir, 0u) << "turned back";
    }
    EXPECT_EQ(cycles[1], cycles[0] + (k.passes ? 0 : 7)) << k.name << ": one pass of the wait";
  }
}

// The partial quadword's first read after a whole one: the FIFO empties at
// the partial's start (FDR cleared there) and fills at its wait's first pass.
TEST_F(U11Draw, ReadbackPartialWaitsWhenTheFifoEmptiesAfterAWholeQuadword) {
  constexpr u32 kFrame = kSp - 0x90;
  const std::vector<u8> pix = pattern(32, 0xA7);
  u64 cycles[2] = {};
  for (bool empties : {false, true}) {
    SCOPED_TRACE(empties ? "FIFO empty at the partial's start" : "FIFO never empty");
    const harness::Setup setup = fresh([&pix](EeContext& c) {
      gs_upload(0x00, 0x40, 1, 0, 0, 8, 1, pix);
      gs::write_reg(0x50, 0x40 | (1u << 16));
      gs::write_reg(0x51, 0);
      gs::write_reg(0x52, 8 | (1ull << 32));
      gs::write_reg(0x53, 1);
      gs::priv_regs.busdir = 1;
      vif_write_reg(1, 0, 0x800000);
      std::memset(host_of(kDest), 0xCC, 64);
      c.gpr[sp].lo = kFrame;
      for (u32 r = 0; r < 7; ++r) wr64(kFrame + 0x10 + 0x10 * r, 0x5100 + r);
      wr64(kFrame + 0x80, 0x1000);
      wr64(kFrame + 0x88, gs::kImrAfterReset);
      c.gpr[s1].lo = kDest;
      c.gpr[s3].lo = 1;
      c.gpr[s4].lo = 5;
      c.gpr[s5].lo = 0;
      c.gpr[a1].lo = 0;
      c.gpr[a2].lo = kDest;
      c.gpr[t1].lo = 0x10005000;
      c.gpr[s6].lo = 0;
    }, readback_writes(kDest, 21) + std::vector<harness::Span>{{kFrame, 16}});
    std::vector<u13_dma::ActAt> acts;
    if (empties) {
      acts.push_back({0x3F7A80, 1, 0, [] { vif_write_reg(1, 0, 0); }});
      acts.push_back({0x3F7AA8, 1, 0, [] { vif_write_reg(1, 0, 0x800000); }});
    }
    const u13_dma::Acting acting(std::move(acts));
    const harness::Outcome o = harness::run(0x3F7A28, harness::Mode::plain, setup);
    ASSERT_TRUE(o.finished);
    cycles[empties] = o.cycles;
    EXPECT_EQ(times_reached(0x3F7AA8), empties ? 1u : 0u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_TRUE(printed(o).empty());
    const u8* got = host_of(kDest);
    EXPECT_EQ(std::memcmp(got, pix.data(), 21), 0);
    for (u32 i = 21; i < 64; ++i) ASSERT_EQ(got[i], 0xCC) << "past the data at +" << i;
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
  EXPECT_EQ(cycles[1], cycles[0] + 7) << "one pass of the wait";
}

struct TimeoutCase {
  const char* name;
  u32 head;
  u32 message;
  bool resets;      // CSR FLUSH, BUSDIR 0, GIF and VIF1 reset
  bool end_codes;   // the end codes go to VIF1 (lifting the path-3 mask)
  u64 cycles;
};

TEST_F(U11Draw, ReadbackTimeoutsReportAndGiveUp) {
  const TimeoutCase cases[] = {
      {"channel 1 busy before the packet", 0x3F7780, 0x5F36D0, false, false, 32},
      {"channel 1 busy with the packet", 0x3F7840, 0x5F36D0, false, false, 32},
      {"no FINISH", 0x3F7888, 0x5F3708, false, true, 37},
      {"channel 1 busy towards memory", 0x3F79E8, 0x5F3738, true, false, 44},
      {"FIFO empty for a whole quadword", 0x3F7A48, 0x5F3778, true, false, 43},
      {"FIFO empty for the partial quadword", 0x3F7AA8, 0x5F3778, true, false, 43},
      {"FIFO empty for a discarded quadword", 0x3F7B40, 0x5F3778, true, false, 43},
  };
  constexpr u32 kFrame = kSp - 0x90;
  for (const TimeoutCase& k : cases) {
    SCOPED_TRACE(k.name);
    const harness::Outcome o = harness::checked_run(k.head, fresh([&k](EeContext& c) {
      // The routine's frame, its saved registers and the loop's registers.
      c.gpr[sp].lo = kFrame;
      for (u32 r = 0; r < 7; ++r) wr64(kFrame + 0x10 + 0x10 * r, 0x5100 + r);
      wr64(kFrame + 0x80, 0x1000);
      c.gpr[s6].lo = 0xFFFFFF;  // just below the limit: three more polls
      c.gpr[a3].lo = 0x1000000;
      const bool dma = k.head == 0x3F7780 || k.head == 0x3F7840 || k.head == 0x3F79E8;
      if (dma) dmac_detail::channels[1].chcr = kChcrStr;
      c.gpr[v1].lo = dma ? 0x10009000 : k.head == 0x3F7888 ? 0x12001000 : kVif1Stat;
      c.gpr[t0].lo = 0x1F000000;
      gs::priv_regs.busdir = 1;
      gif_set_path3_mask(1);
      // The FIFO turned towards memory where the wait does not need it empty.
      if (dma || k.head == 0x3F7888) vif_write_reg(1, 0, 0x800000);
    }, readback_writes(kDest, 0)));
    EXPECT_EQ(o.cycles, k.cycles) << "placed layout";
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.ctx.gpr[v0].lo, ~0ull);
    EXPECT_EQ(printed(o), std::vector<u32>{k.message});
    for (u32 r = 0; r < 7; ++r) EXPECT_EQ(o.ctx.gpr[s0 + r].lo, 0x5100u + r);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(gs::priv_regs.busdir, k.resets ? 0u : 1u);
    if (!k.resets) {
      EXPECT_EQ((gif_read_reg(0x10003020) & 2) == 0, k.end_codes) << "path 3 mask";
      EXPECT_NE(vif_read_reg(1, 0) & 0x800000, 0u) << "no failure turns the FIFO back";
    } else if (k.head == 0x3F79E8) {
      EXPECT_EQ(vif_read_reg(1, 0) & 0x800000, 0u) << "VIF1 reset";
    }
  }
}

TEST_F(U11Draw, ReadbackWaitPollsOnceMoreAtTheLimit) {
  // FINISH already there: at the limit the wait reads once more and goes
  // on; past it the wait gives up before reading.
  for (u32 counter : {0x1000000u, 0x1000001u}) {
    SCOPED_TRACE(testing::Message() << std::hex << "counter 0x" << counter);
    constexpr u32 kFrame = kSp - 0x90;
    const harness::Outcome o = harness::checked_run(0x3F7888, fresh([counter](EeContext& c) {
      c.gpr[sp].lo = kFrame;
      wr64(kFrame + 0x80, 0x1000);
      c.gpr[s6].lo = counter;
      c.gpr[a3].lo = 0x1000000;
      c.gpr[v1].lo = 0x12001000;
      for (u32 r = s2; r <= s5; ++r) c.gpr[r].lo = 0;  // no data to fetch
      gs::write_event_reg(0x61, 0);
    }, readback_writes(kDest, 0)));
    ASSERT_TRUE(o.finished);
    if (counter == 0x1000000) {
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
      EXPECT_TRUE(printed(o).empty());
    } else {
      EXPECT_EQ(o.ctx.gpr[v0].lo, ~0ull);
      EXPECT_EQ(printed(o), std::vector<u32>{0x5F3708});
    }
  }
}

// Every entry of the drawing routines starts at its own label and ends,
// with every call unwinding and every budget check leaving; the waits time
// out at once.
TEST_F(U11Draw, EveryEntryStartsAtItsLabel) {
  harness::Setup s = fresh([](EeContext& c) {
    state_block(1, 1);
    for (u32 a = kSp - 0x400; a < kSp + 0x400; a += 8) wr64(a, 0x1000);
    c.gpr[s6].lo = 0x1000001;
    c.gpr[a1].lo = 0x1000001;
    c.gpr[a3].lo = 0x1000000;
    c.gpr[a0].lo = kEnv;
    c.gpr[s0].lo = kEnv;
    c.gpr[s1].lo = kDest;
    c.gpr[a2].lo = kDest;
    c.gpr[t1].lo = 0x10005000;
  });
  s.memory.clear();
  // What the environment, switch and read-back routines store; frames above
  // sp. The read-back's copy takes a1 = 0x1000001 for its index; the send's
  // tail at 0x3F8000 stores through v1 and a tag pointer left 0.
  s.writes = switch_writes() + readback_writes(kDest, 0x4000) +
             Spans{kEnvWrite, {kPacket, 0x70}, {kStateBlock, 16}, {kDest + 0x1000001, 1}, {0, 4}, {0xFFFFFFE0, 0x20}};
  s.frame = 0x400;
  auto mine = [](const std::string& f, u32 lo, u32 hi) {
    const size_t at = f.find("(0x");
    const u32 addr = static_cast<u32>(std::stoul(f.substr(at + 3), nullptr, 16));
    return addr >= lo && addr < hi;
  };
  testsupport::StderrCapture quiet;
  for (const std::string& f : harness::sweep_unit<U4>(s)) {
    if (f.find("(0x") == std::string::npos) {
      ADD_FAILURE() << f;
      continue;
    }
    if (mine(f, 0x3F6D50, 0x3F7060) || mine(f, 0x3F7410, 0x3F8000)) ADD_FAILURE() << f;
  }
  for (const std::string& f : harness::sweep_unit<U8>(s))
    if (f.find("(0x") == std::string::npos || mine(f, 0x3F8000, 0x3F8088)) ADD_FAILURE() << f;
}

}  // namespace
