// The DMA tag templates, the GS data words of a frame packet and the
// display-state getters of unit 0x398000 (with the harness probes; the
// chain transfer and the channel wait of unit 0x340000 are recording stubs).
// The templates, the GS value tables and the display state are fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "tests/generated/00398000/display_test.h"

namespace {

using namespace display_test;
using L = kit::UnitInfo<0x398000>;

// The addresses ascend, so a later constant can bound an earlier routine's range. The pulling test
// counts own cycles from kPull up to kGsWords, which leaves out the address and close routines it
// calls because both lie below kPull.
constexpr u32 kAddress = 0x398700, kAppendRef = 0x398718, kCloseCnt = 0x398750, kPull = 0x398778;
constexpr u32 kGsWords = 0x398858, kShownBase = 0x3988E0, kFlips = 0x398908, kCount258 = 0x398918,
              kFrames = 0x398928, kEnd = 0x398940;
constexpr u32 kChain = 0x3430D8, kWaitChannel = 0x343278;

constexpr u32 kSp = 0x1F0000;
// The word holding the packet write pointer, and packet space in RAM and in the scratchpad.
constexpr u32 kPointer = 0x100000, kPacket = 0x100100, kSpr = 0x70000100, kBlock = 0x100400;

class Templates : public UnitTest<0x398000, 0x340000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    // Without this reset, the block that the pulling test lands in the scratchpad would be written
    // again when the resumed test reaches the chain call.
    harness::script(kChain, {});  // scripts outlive a test
    place_templates();
    // The cleared 4 KB covers the pointer word, the packet space and the GS block, so a tag or
    // count left by one test cannot steer the next.
    std::memset(ram(kPointer), 0, 0x1000);
    std::memset(ps2::ee_scratchpad, 0, ps2::kScratchpadSize);
  }
  // Each caller lists in writes the spans its routine may store to. A non-zero frame is for runs
  // that start inside a routine, with its stack frame already made.
  static harness::Setup setup(std::function<void(EeContext&)> init, Spans writes, u32 frame = 0) {
    return {.init = unit_test::from_marked(kSp, init),
            .memory = {{ram(kPointer), 0x1000}, {ps2::ee_scratchpad, ps2::kScratchpadSize}},
            .writes = std::move(writes),
            .frame = frame};
  }
  static harness::Outcome run_at(u32 routine, std::function<void(EeContext&)> init, Spans writes) {
    return harness::checked_run(routine, setup(std::move(init), std::move(writes)));
  }
};

// ---- template addresses and tags ------------------------------------------------------------

TEST_F(Templates, TheAddressOfATemplate) {
  // A template is one quadword, so index 0x21 must give kTemplates + 0x210.
  for (const u32 i : {0u, 5u, 0x10u, 0x21u}) {
    const harness::Outcome o = run_at(kAddress, [i](EeContext& c) { c.gpr[a0].lo = i; }, {});
    EXPECT_EQ(o.ctx.gpr[v0].lo, kTemplates + 16 * i) << i;
    // The list names the registers exempt from the check, either because the routine changes them
    // or because the set-up gives them values of its own.
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, sp, ra}));
    EXPECT_EQ(o.cycles, 5u);
  }
}

TEST_F(Templates, AppendingTwiceMakesTwoRefTagsOnePointer) {
  // Into the scratchpad, as the frame packet does, and into RAM.
  for (const u32 packet : {kSpr, kPacket}) {
    SCOPED_TRACE(testing::Message() << std::hex << packet);
    // The scratchpad is a separate host array, so guest address 0x70000100 is read back at offset
    // 0x100 of it, while the RAM packet goes through ram().
    u8* const at = packet == kSpr ? ps2::ee_scratchpad + 0x100 : ram(kPacket);
    const auto append = [&](u32 index, u32 pointer) {
      return run_at(kAppendRef,
                    [=](EeContext& c) {
                      wr32(kPointer, pointer);
                      c.gpr[a0].lo = kPointer;
                      c.gpr[a1].lo = index;
                    },
                    {{kPointer, 4}, {pointer, 16}});
    };
    const harness::Outcome first = append(0xD, packet);
    // This starts from the pointer the first run left in memory, so the two runs must stay in this
    // order. With the scratchpad packet it goes from 0x70000100 to 0x70000110 and then to
    // 0x70000120.
    const harness::Outcome second = append(0x20, rd32(kPointer));
    EXPECT_EQ(rd32(kPointer), packet + 32);
    EXPECT_EQ(second.ctx.gpr[v1].lo, packet + 32);
    EXPECT_EQ(first.ctx.gpr[v1].lo, packet + 16);
    // Both tags are checked only after the second append, which also shows that the second left
    // the first one intact.
    for (const auto& [k, index] : {std::pair{0u, 0xDu}, std::pair{1u, 0x20u}}) {
      std::array<u32, 4> want = template_words(index);
      // Only the low 16 bits of word 0 survive and the ID goes in above them, so a word 0x70000005
      // would become 0x30000005. Words 1 to 3 must equal the template's.
      want[0] = (want[0] & 0xFFFF) | 0x30000000;  // ID 3, the count kept
      EXPECT_EQ(quad(at + 16 * k), want) << k;
    }
    // v0 holds the whole template as read.
    const auto t = template_words(0x20);
    // The 128-bit register holds words 0 and 1 in its low half and words 2 and 3 in its high half,
    // with the template's own ID rather than the REF one.
    EXPECT_EQ(second.ctx.gpr[v0].lo, (u64{t[1]} << 32) | t[0]);
    EXPECT_EQ(second.ctx.gpr[v0].hi, (u64{t[3]} << 32) | t[2]);
    EXPECT_TRUE(harness::registers_kept(second.ctx, {v0, v1, a0, a1, sp, ra}));
    EXPECT_EQ(second.cycles, 11u);
  }
}

TEST_F(Templates, ClosingACntTagStepsPastItsQuadwords) {
  const struct {
    u16 count;
    u32 step;
  } cases[] = {{0, 16}, {1, 32}, {5, 96}, {0xFFFF, 16 + 16 * 0xFFFFu}};
  // The step is the tag's own 16 bytes plus 16 for each counted quadword, so count 5 gives 16 + 80
  // = 96. Count 0xFFFF must step 0x100000; read as a signed halfword it would be -1 and the
  // pointer would not move.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.count);
    const auto init = [&](EeContext& c) {
      // Starting from ID 3 shows that the ID is replaced. Merely OR-ing ID 1 into it would leave
      // 3.
      wr32(kPacket, 0x30000000u | k.count);
      wr32(kPacket + 4, 0x00123450);
      wr32(kPacket + 8, 0xDEADBEEF);
      wr32(kPointer, kPacket);
      c.gpr[a0].lo = kPointer;
    };
    // The only tag bytes allowed to change are the upper halfword at +2, which carries the ID, so
    // the count at +0 must not be stored again.
    const harness::Outcome o = run_at(kCloseCnt, init, {{kPointer, 4}, {kPacket + 2, 2}});
    EXPECT_EQ(rd32(kPacket), 0x10000000u | k.count);  // ID 1 over the old ID, the count kept
    EXPECT_EQ(rd32(kPacket + 4), 0x00123450u);
    EXPECT_EQ(rd32(kPacket + 8), 0xDEADBEEFu);
    EXPECT_EQ(rd32(kPointer), kPacket + k.step);
    EXPECT_EQ(o.ctx.gpr[v1].lo, kPacket + k.step);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, sp, ra}));
    EXPECT_EQ(o.cycles, 9u);
  }
}

// ---- pulling a tagged block into the scratchpad ------------------------------------------------

TEST_F(Templates, PullingABlockChainsWaitsAndClosesWhatLanded) {
  // The chain lands the template's tag (count 3) and its three quadwords at
  // the write pointer; the stub does that in the transfer's place.
  constexpr u32 kIndex = 0xB;
  // 64 bytes are the tag's quadword and the three it counts; the 0x5A filler stands for the data.
  std::vector<u8> landed(64, 0x5A);
  const u32 tag[2] = {0x30000003, 0x00C0000B};
  std::memcpy(landed.data(), tag, 8);
  // The close that follows reads its count from this landed tag. In the cleared scratchpad it
  // would find 0 and step only 16 bytes.
  harness::script(kChain, {.writes = {{ps2::ee_scratchpad + 0x100, landed}}});
  const auto init = [](EeContext& c) {
    wr32(kPointer, kSpr);
    c.gpr[a0].lo = kPointer;
    c.gpr[a1].lo = kIndex;
  };
  // The span list holds the routine's own stores, the pointer and the closed tag's ID halfword.
  // The landed block is missing from it because the stub writes that.
  const harness::Outcome o = run_at(kPull, init, {{kPointer, 4}, {kSpr + 2, 2}});
  ASSERT_EQ(o.calls.size(), 2u);
  EXPECT_EQ(o.calls[0].target, kChain);
  EXPECT_EQ(o.calls[0].a[0], kSpr);
  EXPECT_EQ(o.calls[0].a[1], kTemplates + 16 * kIndex);
  EXPECT_EQ(o.calls[1].target, kWaitChannel);
  EXPECT_EQ(o.calls[1].a[0], 0x1000D400u);  // D9_CHCR
  EXPECT_EQ(quad(ps2::ee_scratchpad + 0x100)[0], 0x10000003u);
  EXPECT_EQ(rd32(kPointer), kSpr + 16 + 48);
  EXPECT_EQ(o.ctx.gpr[v1].lo, kSpr + 16 + 48);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, sp, ra}));
  // 17 of its own, the address's 5 and the close's 9.
  EXPECT_EQ(harness::own_cycles(kPull, kPull, kGsWords, setup(init, {{kPointer, 4}, {kSpr + 2, 2}})).own, 17u);
  EXPECT_EQ(o.cycles, 31u);
}

TEST_F(Templates, PullingResumedAtEachReturnPoint) {
  // Entered after each call with the frame made: s0 and ra on it.
  const struct {
    u32 at;
    u32 calls;
    u64 cycles;
  } cases[] = {{0x398790, 2, 3 + 3 + 5 + 9}, {0x39879C, 1, 3 + 5 + 9}, {0x3987A8, 0, 5 + 9}};
  // Each later entry skips one more call: after the address call the chain and the wait remain,
  // after the chain only the wait, and after the wait neither. The close runs in all three, and
  // its 9 cycles end each sum.
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.at);
    const auto init = [&](EeContext& c) {
      wr32(kPointer, kPacket);
      // The chain stub is unscripted here and lands nothing, so the tag is put in place
      // beforehand. Its count of 2 gives the expected step of 16 + 32 = 48.
      wr32(kPacket, 0x30000002);
      c.gpr[sp].lo = kSp - 0x20;
      wr64(kSp - 0x20, kPointer);  // s0
      wr64(kSp - 0x10, 0x1000);    // ra
      c.gpr[s0].lo = kPointer;
      // This is the address routine's result, which the first case needs because it resumes just
      // after that call.
      c.gpr[v0].lo = kTemplates;
    };
    const harness::Setup s = setup(init, {{kPointer, 4}, {kPacket + 2, 2}}, 0x20);
    const harness::Outcome o = harness::checked_run(k.at, s);
    EXPECT_TRUE(o.finished);
    EXPECT_EQ(o.calls.size(), k.calls);
    EXPECT_EQ(rd32(kPointer), kPacket + 48);
    EXPECT_EQ(o.ctx.gpr[s0].lo, kPointer);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- the GS data words --------------------------------------------------------------------------

TEST_F(Templates, GsDataWordsFromTheTablesOrTheFixedWords) {
  const u64* const a = kA;
  const u64* const b = kB;
  const struct {
    u8 single;
    u32 ia, ib;
    u64 at10, at20, at30;
    u64 cycles;
  } cases[] = {
      {0, 0, 0, a[0], b[0], kC, 17}, {0, 1, 0, a[1], b[0], kC, 17},
      {0, 0, 1, a[0], b[1], kC, 17}, {0, 1, 1, a[1], b[1], kC, 17},
      // Single-buffered: a1 and a2 do not count; +0x10, +0x20, +0x30 from 0x518BF8, 0x518C00, 0x518C08.
      {1, 1, 1, kSingle[0], kSingle[1], kSingle[2], 13},
      {0xFF, 0, 0, kSingle[0], kSingle[1], kSingle[2], 13},
  };
  // With the single-buffer byte at 0, a1 picks the +0x10 word and a2 the +0x20 word independently,
  // while +0x30 stays kC. The 0xFF case takes the same path as 1, so the byte is tested for
  // non-zero and not for equality with 1.
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << int{k.single} << " " << k.ia << " " << k.ib);
    const auto init = [&](EeContext& c) {
      place_gs_tables();
      *ram(kSingleBuffer) = k.single;
      // The upper half of each quadword gets a distinct marker, which shows below that only the
      // data halves are replaced.
      for (u32 q = 0; q < 4; ++q) wr64(kBlock + 16 * q + 8, 0x50 + q);  // the register numbers
      c.gpr[a0].lo = kBlock;
      c.gpr[a1].lo = k.ia;
      c.gpr[a2].lo = k.ib;
    };
    // Setting bit 29 gives the uncached alias of the same RAM. The stores are therefore recorded
    // at 0x20100400 and up, while the results can be read back through kBlock.
    const u32 mirror = kBlock | 0x20000000;
    const harness::Outcome o = run_at(kGsWords, init, {{mirror + 0x10, 8}, {mirror + 0x20, 8}, {mirror + 0x30, 8}});
    EXPECT_EQ(rd64(kBlock + 0x10), k.at10);
    EXPECT_EQ(rd64(kBlock + 0x20), k.at20);
    EXPECT_EQ(rd64(kBlock + 0x30), k.at30);
    for (u32 q = 0; q < 4; ++q) EXPECT_EQ(rd64(kBlock + 16 * q + 8), 0x50u + q);
    // Through the uncached mirror, in the order +0x10, +0x30, +0x20.
    ASSERT_EQ(o.stores.size(), 3u);
    EXPECT_EQ(o.stores[0].addr, mirror + 0x10);
    EXPECT_EQ(o.stores[1].addr, mirror + 0x30);
    EXPECT_EQ(o.stores[2].addr, mirror + 0x20);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- the display-state getters -------------------------------------------------------------------

TEST_F(Templates, TheShownBaseFollowsTheFrameCountsLowBit) {
  const struct {
    u32 frames;
    u64 want;
  } cases[] = {
      {0, 0x1234u << 5}, {2, 0x1234u << 5}, {1, sx(0x04000007u << 5)}, {0xFFFFFFFF, sx(0x04000007u << 5)},
  };
  // An even count selects the first DISPFB image and an odd one the second, 0xFFFFFFFF included.
  // The image's low word is shifted left by 5, so 0x1234 gives 0x24680 and 0x04000007 gives
  // 0x800000E0 before sign extension. The set upper words must not reach the result.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.frames);
    const harness::Outcome o = run_at(kShownBase,
                                      [&](EeContext&) {
                                        wr64(kDispfb, 0xFFFF000000001234);
                                        wr64(kDispfb + 8, 0x1111111104000007);
                                        wr32(kFrameCount, k.frames);
                                      },
                                      {});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);  // bit 26 moves to 31: sign-extended
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, sp, ra}));
    EXPECT_EQ(o.cycles, 8u);
  }
}

TEST_F(Templates, TheCounters) {
  for (const auto& [routine, at] : {std::pair{kFlips, kCounter254}, std::pair{kCount258, kCounter258},
                                    std::pair{kFrames, kFrameCount}}) {
    SCOPED_TRACE(testing::Message() << std::hex << routine);
    // All three counters first get different values and the one under test is then overwritten, so
    // reading a neighbour would return 0x11, 0x22 or 0x33. The order of these writes matters. The
    // value 0x80000001 also shows that the load sign-extends.
    const harness::Outcome o = run_at(routine,
                                      [at = at](EeContext&) {
                                        wr32(kCounter254, 0x11);
                                        wr32(kCounter258, 0x22);
                                        wr32(kFrameCount, 0x33);
                                        wr32(at, 0x80000001);
                                      },
                                      {});
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0x80000001));
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, sp, ra}));
    EXPECT_EQ(o.cycles, 3u);
  }
}

// ---- every entry ------------------------------------------------------------------------------------

TEST_F(Templates, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const std::vector<u32> mine = harness::entries_in<L>({{kAddress, kEnd}});
  // The twelve are the nine routine starts and the three return points inside kPull.
  EXPECT_EQ(mine.size() - 1, 12u);
  // One set-up has to suit every entry. The pointer word's address in a0 and s0 serves the append,
  // the close and the resumed pull. The GS word routine takes the same a0 as its block, which is
  // why the pointer's uncached alias is among the permitted writes.
  const harness::Setup s = {.init =
                                [](EeContext& c) {
                                  c.gpr[sp].lo = kSp;
                                  wr32(kPointer, kPacket);
                                  c.gpr[a0].lo = kPointer;
                                  c.gpr[s0].lo = kPointer;
                                  c.gpr[a1].lo = 1;
                                  c.gpr[a2].lo = 1;
                                },
                            .max_dispatches = 1000,
                            .writes = {{kPointer, 4}, {kPacket, 32}, {kPointer | 0x20000000, 0x40}},
                            .frame = 0x20};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
