// The frame packet, the display-register image set-up, the frame-ready
// word, the field-change wait and the display position of unit 0x398000
// (with the harness probes). The scratchpad area set-up of unit 0x35C000
// runs real; the chain transfer, the channel wait and the packet hand-off
// of unit 0x340000 and the display routines of unit 0x3F4000 are recording
// stubs. Templates, tables and the display state are fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "tests/generated/00398000/display_test.h"

namespace {

using namespace display_test;
using L = kit::UnitInfo<0x398000>;

constexpr u32 kPacket = 0x3990A8, kImageJump = 0x3991F0, kImageSetUp = 0x3991F8, kSetReady = 0x3992C8,
              kFieldWait = 0x3992D8, kSetPosition = 0x399328, kPositionRead = 0x399390, kEnd = 0x3993B0;
constexpr u32 kChain = 0x3430D8, kWaitChannel = 0x343278, kHandOff = 0x343178;
constexpr u32 kImageCall = 0x3F6C90, kImageBuild = 0x3F6A30, kVsyncWait = 0x3F7060;
constexpr u32 kSp = 0x1F0000;
constexpr u32 kRows = 0x4364D0;  // rows 0 and 2 at +0 and +0x10; +0x18 and +0x20 by the frame-ready word
constexpr u32 kBlock20 = 0x100400, kBlock21 = 0x100480, kImage = 0x100600, kOut = 0x100700;

class Frame : public UnitTest<0x398000, 0x35C000, 0x340000, 0x3F4000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    harness::script(kChain, {});  // scripts outlive a test
  }
  static harness::Setup setup(std::function<void(EeContext&)> init, Spans writes) {
    return {.init = unit_test::from_marked(kSp, init),
            .memory = {{ps2::ee_scratchpad, 0x200}, {ram(kDisplay + 0x230), 0x40}, {ram(kBlock20), 0x100}},
            .writes = std::move(writes)};
  }
  static harness::Outcome run_at(u32 routine, std::function<void(EeContext&)> init, Spans writes) {
    return harness::checked_run(routine, setup(std::move(init), std::move(writes)));
  }
};

// ---- the frame packet --------------------------------------------------------------------------------

struct PacketCase {
  u8 row;         // the byte +0x26F
  u32 ready;      // the frame-ready word
  u8 single;      // the byte +0x26E
  u32 frames;     // +0x25C: its bit 0 is s1
  u32 field;      // +0x250: its bit 0 is s3
};

// The packet as the Part builds it at 0x70000100, the tables and the state
// given: template 0 as ref, the pulled block of three quadwords closed as
// cnt with the two data words, template k, 0x20 and 0x21 as ref with their
// blocks' GS words, then 0x10.
TEST_F(Frame, ThePacketFromTemplatesPulledBlockAndDataWords) {
  const PacketCase cases[] = {
      {0, 0, 0, 0, 0}, {2, 0, 0, 1, 0}, {0, 1, 0, 0, 1}, {2, 7, 0, 1, 1}, {0, 0, 1, 0, 0}, {2, 1, 1, 1, 1},
      {0x81, 0, 0, 1, 0},  // a row byte with its top bit set indexes far up the table
  };
  // What the chain lands at the write pointer: a tag of count 3 and three marked quadwords.
  std::vector<u8> landed(64);
  for (u32 i = 0; i < 64; ++i) landed[i] = static_cast<u8>(0x80 + i);
  const u32 tag[2] = {0x30000003, 0x00C00002};
  std::memcpy(landed.data(), tag, 8);
  for (const PacketCase& k : cases) {
    SCOPED_TRACE(testing::Message() << int{k.row} << " " << k.ready << " " << int{k.single} << " " << k.frames
                                    << " " << k.field);
    harness::reset_run();
    harness::script(kChain, {.writes = {{ps2::ee_scratchpad + 0x110, landed}}});
    const auto init = [&](EeContext&) {
      std::memset(ps2::ee_scratchpad, 0, 0x200);
      std::memset(ram(kBlock20), 0xCD, 0x100);
      place_templates();
      wr32(kTemplates + 16 * 0x20 + 4, kBlock20);
      wr32(kTemplates + 16 * 0x21 + 4, kBlock21);
      place_gs_tables();
      for (u32 i = 0; i < 5; ++i) wr64(kRows + 8 * i, 0x0E0E0E0E00000000ull + i);
      wr64(kRows + 8 * k.row, 0x0E0E0E0E00000000ull + k.row);
      *ram(kRowByte) = k.row;
      wr32(kFrameReady, k.ready);
      *ram(kSingleBuffer) = k.single;
      wr32(kFrameCount, k.frames);
      wr32(kFieldWord, k.field);
    };
    const Spans writes = {{0x70000000, 0x10},  {0x70000100, 0x90},           {kRowByte, 1},
                          {kBlock20 | 0x20000000, 0x40}, {kBlock21 | 0x20000000, 0x40}};
    const harness::Outcome o = run_at(kPacket, init, writes);
    const u8* spr = ps2::ee_scratchpad;
    const auto ref = [](u32 i) {
      auto w = template_words(i);
      w[0] = (w[0] & 0xFFFF) | 0x30000000;
      return w;
    };
    EXPECT_EQ(quad(spr + 0x100), ref(0));
    EXPECT_EQ(quad(spr + 0x110)[0], 0x10000003u);  // closed as cnt
    EXPECT_EQ(quad(spr + 0x120), quad(landed.data() + 0x10));
    u64 lo;
    std::memcpy(&lo, spr + 0x130, 8);
    EXPECT_EQ(lo, 0x0E0E0E0E00000000ull + k.row);
    EXPECT_EQ(quad(spr + 0x130)[2], quad(landed.data() + 0x20)[2]);  // the high half kept
    std::memcpy(&lo, spr + 0x140, 8);
    EXPECT_EQ(lo, 0x0E0E0E0E00000000ull + (k.ready == 0 ? 3 : 4));
    EXPECT_EQ(quad(spr + 0x150), ref(k.single != 0 ? 5 : 3 + (k.frames & 1)));
    EXPECT_EQ(quad(spr + 0x160), (std::array<u32, 4>{0x30000120, kBlock20, 0xA0000020, 0xB0000020}));
    EXPECT_EQ(quad(spr + 0x170), (std::array<u32, 4>{0x30000121, kBlock21, 0xA0000021, 0xB0000021}));
    EXPECT_EQ(quad(spr + 0x180), ref(0x10));
    // The GS words of both blocks, by s1 and s3 or the single-buffer words.
    for (const u32 block : {kBlock20, kBlock21}) {
      const bool one = k.single != 0;
      EXPECT_EQ(rd64(block + 0x10), one ? kSingle[0] : kA[k.frames & 1]) << std::hex << block;
      EXPECT_EQ(rd64(block + 0x20), one ? kSingle[1] : kB[k.field & 1]) << std::hex << block;
      EXPECT_EQ(rd64(block + 0x30), one ? kSingle[2] : kC) << std::hex << block;
      EXPECT_EQ(rd64(block + 0x18), 0xCDCDCDCDCDCDCDCDull);
    }
    EXPECT_EQ(*ram(kRowByte), 0u);  // consumed: the next packet takes row 0
    ASSERT_EQ(o.calls.size(), 3u);
    EXPECT_EQ(o.calls[0].target, kChain);
    EXPECT_EQ(o.calls[0].a[0], 0x70000110u);
    EXPECT_EQ(o.calls[0].a[1], kTemplates + 0x20);
    EXPECT_EQ(o.calls[1].target, kWaitChannel);
    EXPECT_EQ(o.calls[2].target, kHandOff);
    EXPECT_EQ(o.calls[2].a[0], 0x70000100u);
    EXPECT_EQ(o.calls[2].a[1], 9u);  // quadwords
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, sp, ra}));
    EXPECT_EQ(harness::own_cycles(kPacket, kPacket, kImageJump, setup(init, writes)).own,
              79u + (k.ready != 0) + (k.single != 0));
    if (HasFailure()) return;
  }
}

// ---- the display image -------------------------------------------------------------------------------

TEST_F(Frame, TheImageJumpKeepsA0) {
  harness::script(kImageCall, {.v0 = 0x77});
  const harness::Outcome o = run_at(kImageJump, [](EeContext& c) { c.gpr[a0].lo = kImage; }, {});
  ASSERT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].target, kImageCall);
  EXPECT_EQ(o.calls[0].a[0], kImage);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x77u);
  EXPECT_EQ(o.cycles, 2u);
}

TEST_F(Frame, TheImageSetUpPassesHalfwordsAndBuildsTheDispfbWordFromWholeRegisters) {
  const struct {
    u64 format, width;
    u64 flag;
    u64 want;
    u64 cycles;
    u64 height = 0x123401C0, y = 0x7FFF;  // a3 and t1, passed as halfwords
  } cases[] = {
      {2, 640, 0, (2ull << 15) | (10ull << 9), 38},
      {0, 63, 0, 0, 38},
      {0, 640, 1, (10ull << 9) | 0x8C, 39},
      {1, 640, 0x100000000ull, (1ull << 15) | (10ull << 9) | 0x8C, 39},  // the flag's whole register
      {0, sx(0xFFFFFFC0), 0, 0xFFFFFFFFFFFFFE00ull, 39},  // -64 / 64 = -1 over the whole word
      {0, sx(0xFFFFFFC1), 0, 0, 39},                     // -63 / 64 = 0 toward zero
      {0, 0x10040, 0, 0x401ull << 9, 38},                // the call sees 0x40, the word all of it
      {0x10002, 64, 0, (0x10002ull << 15) | (1ull << 9), 38},
      // Top-bit halfwords: the call sees them sign-extended, the word the whole format.
      {0x8003, 640, 0, (0x8003ull << 15) | (10ull << 9), 38, 0x1234C1C0, 0x18000},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.format << " " << k.width << " " << k.flag);
    const harness::Outcome o = run_at(kImageSetUp,
                                      [&](EeContext& c) {
                                        wr64(kImage + 0x10, 0xDEADDEADDEADDEADull);
                                        c.gpr[a0].lo = kImage;
                                        c.gpr[a1].lo = k.format;
                                        c.gpr[a2].lo = k.width;
                                        c.gpr[a3].lo = k.height;
                                        c.gpr[t0].lo = 0xFFFF8000;
                                        c.gpr[t1].lo = k.y;
                                        c.gpr[t2].lo = k.flag;
                                      },
                                      {{kImage + 0x10, 8}});
    EXPECT_EQ(rd64(kImage + 0x10), k.want);
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, kImageBuild);
    EXPECT_EQ(o.calls[0].a[0], kImage);
    EXPECT_EQ(o.calls[0].a[1], sx(static_cast<u32>(static_cast<i16>(k.format))));
    EXPECT_EQ(o.calls[0].a[2], sx(static_cast<u32>(static_cast<i16>(k.width))));
    EXPECT_EQ(o.calls[0].a[3], sx(static_cast<u32>(static_cast<i16>(k.height))));
    EXPECT_EQ(o.ctx.gpr[t0].lo, sx(0xFFFF8000));  // as the callee got them (a stub keeps them)
    EXPECT_EQ(o.ctx.gpr[t1].lo, sx(static_cast<u32>(static_cast<i16>(k.y))));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, sp, ra}));
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- the frame-ready word and the field-change wait ---------------------------------------------------

TEST_F(Frame, TheFrameReadyWordTakesA0) {
  const harness::Outcome o = run_at(kSetReady,
                                    [](EeContext& c) {
                                      wr32(kFrameReady, 0);
                                      c.gpr[a0].lo = sx(0x80000005);
                                    },
                                    {{kFrameReady, 4}});
  EXPECT_EQ(rd32(kFrameReady), 0x80000005u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, sp, ra}));
  EXPECT_EQ(o.cycles, 3u);
}

TEST_F(Frame, TheFieldWaitOnlyWhenTheLowBitsDiffer) {
  const struct {
    u32 frames, count258;
    bool waits;
  } cases[] = {{0, 0, false}, {1, 3, false}, {2, 4, false}, {1, 0, true}, {0xFFFFFFFE, 0xFFFFFFFF, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.frames << " " << k.count258);
    harness::script(kVsyncWait, {.v0 = 0x99});
    const harness::Outcome o = run_at(kFieldWait,
                                      [&](EeContext&) {
                                        wr32(kFrameCount, k.frames);
                                        wr32(kCounter258, k.count258);
                                      },
                                      {});
    ASSERT_EQ(o.calls.size(), k.waits ? 1u : 0u);
    if (k.waits) {
      EXPECT_EQ(o.calls[0].target, kVsyncWait);
      EXPECT_EQ(o.calls[0].a[0], 0u);
    }
    EXPECT_EQ(o.cycles, 9u);
  }
}

// ---- the display position ------------------------------------------------------------------------------

TEST_F(Frame, ThePositionIsMaskedInTheImagesButWholeInItsHalfwords) {
  const struct {
    u32 dx, dy;
    u64 low;  // bits 0-22 of both images
  } cases[] = {{0x1234, 0x900, 0x100234}, {0, 0, 0}, {0xFFF, 0x7FF, 0x7FFFFF}, {0xFFFFFFFF, 0xFFFFFFFF, 0x7FFFFF}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.dx << " " << k.dy);
    const harness::Outcome o = run_at(kSetPosition,
                                      [&](EeContext& c) {
                                        wr64(kDisplayImages, 0xFFFFFFFFFFFFFFFFull);
                                        wr64(kDisplayImages + 8, 0x0123456789ABCDEFull);
                                        c.gpr[a0].lo = sx(k.dx);
                                        c.gpr[a1].lo = sx(k.dy);
                                      },
                                      {{kDisplayImages, 16}, {kPosition, 4}});
    EXPECT_EQ(rd64(kDisplayImages), 0xFFFFFFFFFF800000ull | k.low);
    EXPECT_EQ(rd64(kDisplayImages + 8), (0x0123456789ABCDEFull & ~0x7FFFFFull) | k.low);
    EXPECT_EQ(rd16(kPosition), static_cast<u16>(k.dx));
    EXPECT_EQ(rd16(kPosition + 2), static_cast<u16>(k.dy));
    // +0x268, then +0x240 before +0x248, then +0x26A.
    ASSERT_EQ(o.stores.size(), 4u);
    EXPECT_EQ(o.stores[0].addr, kPosition);
    EXPECT_EQ(o.stores[1].addr, kDisplayImages);
    EXPECT_EQ(o.stores[2].addr, kDisplayImages + 8);
    EXPECT_EQ(o.stores[3].addr, kPosition + 2);
    EXPECT_EQ(o.cycles, 19u);
  }
}

TEST_F(Frame, ThePositionReadSignExtends) {
  const struct {
    u16 dx, dy;
    u32 x, y;
  } cases[] = {{0x8001, 0x7FFF, 0xFFFF8001, 0x7FFF}, {0x7FFF, 0x8000, 0x7FFF, 0xFFFF8000}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.dx << " " << k.dy);
    const harness::Outcome o = run_at(kPositionRead,
                                      [&](EeContext& c) {
                                        wr16(kPosition, k.dx);
                                        wr16(kPosition + 2, k.dy);
                                        c.gpr[a0].lo = kOut;
                                        c.gpr[a1].lo = kOut + 4;
                                      },
                                      {{kOut, 8}});
    EXPECT_EQ(rd32(kOut), k.x);
    EXPECT_EQ(rd32(kOut + 4), k.y);
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(k.y));
    EXPECT_EQ(o.ctx.gpr[v1].lo, sx(k.x));
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, sp, ra}));
    EXPECT_EQ(o.cycles, 6u);
  }
}

// ---- every entry ---------------------------------------------------------------------------------------

TEST_F(Frame, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  // 0x399308, which reaches the real chain sender, is swept where unit 0x35C000 is a stub.
  const std::vector<u32> mine = harness::entries_in<L>({{kPacket, 0x399308}, {kSetPosition, kEnd}});
  EXPECT_EQ(mine.size() - 1, 18u);
  // The packet's return points find the pointer word on the frame at sp.
  const harness::Setup s = {.init =
                                [](EeContext& c) {
                                  c.gpr[sp].lo = kSp;
                                  place_templates();
                                  wr32(kTemplates + 16 * 0x20 + 4, kBlock20);
                                  wr32(kTemplates + 16 * 0x21 + 4, kBlock21);
                                  wr32(kSp, 0x70000120);
                                  std::memset(ps2::ee_scratchpad, 0, 0x200);
                                  const u32 start = 0x70000100, block = kBlock20;  // the area's packet start,
                                  std::memcpy(ps2::ee_scratchpad, &start, 4);       // and the tag before the
                                  std::memcpy(ps2::ee_scratchpad + 0x114, &block, 4);  // pointer names a block
                                  c.gpr[s2].lo = 0x70000100;
                                  c.gpr[s0].lo = kDisplay;
                                  c.gpr[a0].lo = kImage;
                                  c.gpr[a1].lo = kOut;
                                },
                            .max_dispatches = 1000,
                            .writes = {{0x70000000, 0x200},
                                       {kDisplay, 0x280},
                                       {kImage, 0x20},
                                       {kOut, 8},
                                       {kBlock20 | 0x20000000, 0x100}},
                            .frame = 0x60};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
