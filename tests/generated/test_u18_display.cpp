// The movie's display routines of unit 0x39C000 (with the harness probes):
// the buffer shown, the clear of both buffers sent through the real DMA
// channel 2 into the real GIF and GS, and the textured and flat sprites,
// each quadword checked against the GS register layouts. The display
// routine 0x3F6C90 and the GIF-path wait 0x3F70F8 of unit 0x3F4000 are
// recording stubs.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dmac/dmac.h"
#include "gs/gif.h"
#include "gs/gs.h"
#include "gs/regs.h"
#include "hw/hw.h"
#include "hw/io.h"
#include "tests/generated/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x39C000>;
namespace gs = ps2::gs;

constexpr u32 kSp = 0x1F0000;
// kDst and kSrc lie 16 bytes apart, exactly one four-word rectangle, so filling one leaves the
// other intact.
constexpr u32 kEnv = 0x436598, kPacket = 0x120000, kDst = 0x4A0000, kSrc = 0x4A0010;
constexpr u32 kEmpty = 0x39D578, kShow = 0x39D9B8, kClear = 0x39D9F0, kTextured = 0x39DAD8, kFlat = 0x39DB98,
              kEnd = 0x39DC48;
constexpr u32 kShowRegs = 0x3F6C90, kGifWait = 0x3F70F8;
// The clear writes its packet at 0x208BF180, the uncached mirror of this address. The tests permit
// stores there and read the result back here.
constexpr u32 kClearPacket = 0x8BF180;
// GS register addresses as the A+D format carries them, in the upper doubleword of a quadword.
constexpr u32 kPrim = 0x00, kRgbaq = 0x01, kUv = 0x03, kXyz2 = 0x05;

// One A+D quadword in memory order: the register's 64-bit value first, its address in the upper
// half. The defaulted equality lets a whole packet be compared as one vector.
struct Qword {
  u64 data, reg;
  bool operator==(const Qword&) const = default;
};
std::vector<Qword> qwords(u32 at, u32 n) {
  std::vector<Qword> q;
  for (u32 i = 0; i < n; ++i) q.push_back({rd64(at + 16 * i), rd64(at + 16 * i + 8)});
  return q;
}
// Two fields of 32 bits as the builders take them: zero-extended, shifted,
// not masked.
u64 xy(u32 x, u32 y) { return u64{x} | (u64{y} << 16); }

// The fixture puts the routines under test and the two stubs' unit in place, then starts each test
// from a fresh harness run.
class Display : public UnitTest<0x39C000, 0x3F4000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
  // Builds the setup the checked runs here share. The registers are marked first and `more` runs
  // last, so a case's arguments replace marks, while a register the routine should keep still
  // holds its mark for registers_kept to find.
  static harness::Setup setup(std::function<void(EeContext&)> more, Spans writes) {
    return {.init =
                [more](EeContext& c) {
                  harness::mark_registers(c);
                  c.gpr[sp].lo = kSp;
                  more(c);
                },
            .memory = {{ram(kEnv), 0x38}, {ram(kPacket), 0x80}},
            .writes = std::move(writes)};
  }
};

TEST_F(Display, TheEmptyRoutineReturnsAtOnce) {
  const harness::Outcome o = harness::checked_run(kEmpty, setup([](EeContext&) {}, {}));
  // The braces name the registers exempt from the check; sp is among them because setup replaces
  // its mark.
  EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, ra}));
  EXPECT_TRUE(o.stores.empty());
  EXPECT_EQ(o.cycles, 2u);
}

// FBP of DISPFB from buffer 1's page for a non-zero a1, buffer 0's else,
// nine bits of it; the other bits of the image kept; then the display
// registers go out through 0x3F6C90 with the record.
TEST_F(Display, TheBufferShownSetsDispfbsPage) {
  // The last two selectors test the full width of a1: 0x100000000 has a zero low word and still
  // picks buffer 1, as does a sign-extended negative. The image 0xF1FF has all nine page bits set,
  // so they must be cleared before the new page goes in: 0xF000 | 0x46.
  const struct {
    u64 which;
    u32 image, want;
  } cases[] = {{0, 0xFFFFFFFF, 0xFFFFFE00 | 0x12}, {1, 0xFFFFFFFF, 0xFFFFFE00 | 0x46},
               {0x100000000ull, 0x1400, 0x1400 | 0x46}, {sx(0x80000000), 0x0000F1FF, 0xF000 | 0x46}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.which);
    const harness::Outcome o = harness::checked_run(kShow, setup(
                                                               [&k](EeContext& c) {
                                                                 wr32(kEnv + 0x10, k.image);
                                                                 // Both pages have bits above the field: 0x612 &
                                                                 // 0x1FF is 0x12 and 0x246 & 0x1FF is 0x46. Without
                                                                 // the mask they would spill into the bits of the
                                                                 // image that have to survive.
                                                                 wr32(kEnv + 0x28, 0x612);  // past nine bits
                                                                 wr32(kEnv + 0x2C, 0x246);
                                                                 c.gpr[a0].lo = kEnv;
                                                                 c.gpr[a1].lo = k.which;
                                                               },
                                                               {{kEnv + 0x10, 4}}));
    EXPECT_EQ(rd32(kEnv + 0x10), k.want);
    ASSERT_EQ(call_targets(o), std::vector<u32>{kShowRegs});
    EXPECT_EQ(o.calls[0].a[0], kEnv);
    EXPECT_EQ(o.cycles, 11u);
  }
}

// ---- the sprites -----------------------------------------------------------------------------------------

struct Rect {
  // Position and size in 12.4 fixed point, so 640 pixels are 640 * 16. The far corner is x + w, y
  // + h.
  u32 x, y, w, h;
};
void put_rect(u32 at, const Rect& r) {
  wr32(at, r.x);
  wr32(at + 4, r.y);
  wr32(at + 8, r.w);
  wr32(at + 12, r.h);
}

TEST_F(Display, TheTexturedSpriteIsPrimUvXyzUvXyz) {
  // In the last case the sums outgrow their fields and must not be cut. The far corner has x =
  // 0xFFFF + 0x10000 = 0x1FFFF and y = 0x8000 + 0x8000 = 0x10000, which gives 0x10001FFFF: bit 16
  // of x lands in the y field and y's own carry in bit 32.
  const struct {
    Rect dst, src;
  } cases[] = {
      {{0, 0, 640 * 16, 224 * 16}, {8, 8, 320 * 16, 240 * 16}},
      {{0x100, 0xE10, 0x2800, 0xE00}, {8, 0x18, 0x1400, 0xF00}},
      {{0xFFFF, 0x8000, 0x10000, 0x8000}, {0x3FFF, 0x3FFF, 1, 0x10000}},  // past the fields' widths
  };
  for (const auto& k : cases) {
    const harness::Outcome o = harness::checked_run(kTextured, setup(
                                                                   [&k](EeContext& c) {
                                                                     put_rect(kDst, k.dst);
                                                                     put_rect(kSrc, k.src);
                                                                     c.gpr[a0].lo = kPacket;
                                                                     c.gpr[a1].lo = kDst;
                                                                     c.gpr[a2].lo = kSrc;
                                                                   },
                                                                   {{kPacket, 0x50}}));
    // The builder returns the address just past its five quadwords, where a caller can go on with
    // the packet.
    EXPECT_EQ(o.ctx.gpr[v0].lo, kPacket + 0x50);
    // PRIM is 0x116: 6 for a sprite, bit 4 for texturing, bit 8 for UV texel coordinates. Writing
    // XYZ2 is what kicks a vertex, so each UV has to come before its XYZ2; swapped, a corner would
    // take the previous coordinate.
    const std::vector<Qword> want = {
        {6 | 1u << 4 | 1u << 8, kPrim},
        {xy(k.src.x, k.src.y), kUv},
        {xy(k.dst.x, k.dst.y), kXyz2},
        {xy(k.src.x + k.src.w, k.src.y + k.src.h), kUv},
        {xy(k.dst.x + k.dst.w, k.dst.y + k.dst.h), kXyz2},
    };
    EXPECT_EQ(qwords(kPacket, 5), want);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t9, sp, ra}));
  }
}

TEST_F(Display, TheFlatSpriteIsPrimXyzRgbaqXyz) {
  // The empty rectangle still gives all four quadwords, with both corners at 0. The colour
  // 0x80402010 has its top bit set and must arrive zero-extended, or Q would not be 0.
  const struct {
    Rect r;
    u32 colour;
  } cases[] = {{{0, 0, 640 * 16, 448 * 16}, 0x80402010}, {{0x10, 0x20, 0x30, 0x40}, 0xFFFFFFFF}, {{}, 0}};
  for (const auto& k : cases) {
    const harness::Outcome o = harness::checked_run(kFlat, setup(
                                                              [&k](EeContext& c) {
                                                                put_rect(kDst, k.r);
                                                                c.gpr[a0].lo = kPacket;
                                                                c.gpr[a1].lo = kDst;
                                                                c.gpr[a2].lo = k.colour;
                                                              },
                                                              {{kPacket, 0x40}}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, kPacket + 0x40);
    // PRIM is 0x106, the textured value without bit 4. RGBAQ may follow the first XYZ2 because the
    // GS colours a sprite from its second vertex, the one that draws it.
    const std::vector<Qword> want = {
        {6 | 1u << 8, kPrim},
        {xy(k.r.x, k.r.y), kXyz2},
        {k.colour, kRgbaq},  // R, G, B, A a byte each, Q 0
        {xy(k.r.x + k.r.w, k.r.y + k.r.h), kXyz2},
    };
    EXPECT_EQ(qwords(kPacket, 4), want);
  }
}

// ---- the clear through the GS --------------------------------------------------------------------------------

// The five quadwords at 0x8BF180 (written through the uncached mirror) go
// through channel 2 into the GIF: the GS then holds the flat sprite's PRIM
// and colour. The rectangle covers both buffers, 2 x H32 lines.
TEST_F(Display, TheClearSendsOneFlatSpriteOverBothBuffers) {
  // Each height is 2 * H32 * 16, where H32 is h rounded up to 32 lines: 240 gives 256, so 512 *
  // 16. The negative case fits a division that rounds toward zero: -100 + 31 = -69, over 32 is -2,
  // so H32 is -64 and the height -128 * 16 = -2048. Rounding down would give -3072.
  const struct {
    i32 w, h;
    u32 colour;
    u32 height;  // the rectangle's, 12.4
  } cases[] = {{640, 224, 0x80402010, 448 * 16}, {320, 240, 0x00FF00FF, 512 * 16}, {1, 1, 0x01020304, 64 * 16},
               {16, 0, 0x11, 0}, {8, -100, 0x22, static_cast<u32>(-2 * 1024)}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.w << " x " << k.h);
    // The GIF and GS keep their state between cases. Resetting them means the PRIM and colour read
    // back below come from this case's transfer.
    gif_reset();
    gs::reset_model();
    // The low ten D_STAT bits are channel flags that a written 1 clears. Writing back those that
    // are set clears them, and the zeros above leave the interrupt masks, which a written 1 would
    // flip, as they are.
    ps2::hw::dstat_write(ps2::hw::dstat_read() & 0x3FF);
    ps2::hw::io_write32(0x1000E000, 1);  // D_CTRL: DMA on
    const harness::Outcome o = harness::run(kClear, harness::Mode::plain, setup(
                                                                             [&k](EeContext& c) {
                                                                               wr32(kEnv + 0x30, static_cast<u32>(k.w));
                                                                               wr32(kEnv + 0x34, static_cast<u32>(k.h));
                                                                               c.gpr[a0].lo = kEnv;
                                                                               c.gpr[a1].lo = k.colour;
                                                                             },
                                                                             {{0x208BF180, 0x50}, {0x1000A000, 0x40}}));
    ASSERT_TRUE(o.finished);
    // The first quadword is the GIF tag: NLOOP 4 for the four quadwords after it, EOP in bit 15,
    // one register per loop in bit 60, and 0xE for A+D. The sprite after it must stay four
    // quadwords long to match NLOOP. In the negative case the height is not masked either, so its
    // high bits run past the y field.
    const std::vector<Qword> want = {
        {4 | 1u << 15 | 1ull << 60, 0xE},
        {6 | 1u << 8, kPrim},
        {0, kXyz2},
        {k.colour, kRgbaq},
        {xy(static_cast<u32>(k.w) * 16, k.height), kXyz2},
    };
    EXPECT_EQ(qwords(kClearPacket, 5), want);
    EXPECT_EQ(ps2::hw::io_read32(0x1000A000) & 0x100, 0u);  // the transfer ended
    // These two values come from the GS model, so they show that the packet went through the GIF
    // and was not just written to memory.
    EXPECT_EQ(gs::regs.prim, 0x106u);
    EXPECT_EQ(gs::regs.rgbaq, k.colour);
    ASSERT_EQ(call_targets(o), std::vector<u32>{kGifWait});
    EXPECT_EQ(o.calls[0].a[0], 0u);
    EXPECT_EQ(o.calls[0].a[1], 0u);
  }
  // The three modes agree (the transfer runs in each).
  EXPECT_TRUE(harness::same_in_all_modes(kClear, setup(
                                                     [](EeContext& c) {
                                                       wr32(kEnv + 0x30, 640);
                                                       wr32(kEnv + 0x34, 224);
                                                       c.gpr[a0].lo = kEnv;
                                                       c.gpr[a1].lo = 0x80;
                                                     },
                                                     {{0x208BF180, 0x50}, {0x1000A000, 0x40}})));
}

// ---- the entry sweep -------------------------------------------------------------------------------------------

TEST_F(Display, TheEntrySweepEndsFromEveryEntry) {
  // Keeps what the sweep reports on stderr out of the test output.
  testsupport::StderrCapture quiet;
  // The sweep also enters routines at points inside them, past the code that would have loaded
  // their registers. This setup therefore supplies s0, s1 and v0 as well as the arguments, so that
  // loads and stores from any entry hit fixture memory.
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               c.gpr[sp].lo = kSp;
                               put_rect(kDst, {1, 2, 3, 4});
                               put_rect(kSrc, {5, 6, 7, 8});
                               wr32(kEnv + 0x30, 640);
                               wr32(kEnv + 0x34, 224);
                               c.gpr[a0].lo = kPacket;
                               c.gpr[s0].lo = kSrc;
                               c.gpr[s1].lo = kDst;
                               c.gpr[a1].lo = kDst;
                               c.gpr[a2].lo = kSrc;
                               c.gpr[v0].lo = kPacket;
                               // One setup serves every entry, so the registers are chosen by the
                               // address being entered. Below the clear, a0 is the display record;
                               // from the textured sprite on, the packet and rectangle defaults
                               // above stand.
                               const u32 at = harness::sweep_address();
                               if (at < kClear) c.gpr[a0].lo = kEnv;
                               if (at >= kClear && at < kTextured) {
                                 c.gpr[s0].lo = kEnv;
                                 // One quadword past the start of the clear's packet, just after
                                 // the GIF tag, where its sprite begins.
                                 c.gpr[v0].lo = 0x208BF190;
                                 // Only the clear's first entry takes the record in a0; its later
                                 // entries find it in s0.
                                 if (at == kClear) c.gpr[a0].lo = kEnv;
                               }
                             },
                         .max_dispatches = 1000,
                         .writes = {{kEnv + 0x10, 4}, {kPacket, 0x60}, {0x208BF180, 0x60}, {0x1000A000, 0x40}},
                         .frame = 0x40};
  const std::vector<u32> mine = harness::entries_in<L>({{kEmpty, 0x39D580}, {kShow, kEnd}});
  // 17 entries, one term for each of the five routines. A change in how a routine is split into
  // entries shows up here before the sweep runs.
  EXPECT_EQ(mine.size() - 1, 1u + 1u + 4u + 6u + 5u);
  const std::vector<std::string> f = harness::sweep_entries<L>(mine, s);
  // Each failing entry is reported on its own, so one bad entry does not hide the rest.
  for (const auto& x : f) ADD_FAILURE() << x;
}

}  // namespace
