// Registers, starts, normal blocks, delivery, the VIF-stall pause, the
// end-of-run report and the "dmac" section.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "dmac/dmac.h"
#include "ipu/ipu.h"
#include "ipu/ipu_state.h"
#include "state/stream.h"
#include "tests/dmac/dmac_fixture.h"
#include "tests/support/capture_stderr.h"

using namespace dmactest;

namespace {

// One store and the value a load from the same address must then give. `expect` differs from
// `value` where the register masks its bits: 0x12345 in QWC reads back as 0x2345, and 0x1235 in
// SADR as 0x1230.
struct RegCase {
  const char* name;
  u32 addr;
  u32 value;
  u32 expect;
};

using DmacRegs = DmacTest;

TEST_F(DmacRegs, WritesKeepTheirFieldsAndOtherOffsetsReadZero) {
  const RegCase cases[] = {
      {"QWC keeps 16 bits", 0x10008020, 0x12345, 0x2345},
      {"SADR keeps bits 4-13", 0x1000D480, 0xFFFFFFFF, 0x3FF0},
      {"MADR as written", 0x10009010, 0x12345678, 0x12345678},
      {"TADR as written", 0x1000A030, 0x80000123, 0x80000123},
      {"ASR0", 0x10009040, 0xABCDEF01, 0xABCDEF01},
      {"ASR1", 0x10009050, 0x11223344, 0x11223344},
      {"SADR of channel 8", 0x1000D080, 0x1235, 0x1230},
      {"offset 0x60 reads 0", 0x10009060, 0x55, 0},
      {"offset 0x70 reads 0", 0x10009070, 0x55, 0},
      {"offset 0x90 reads 0", 0x1000D490, 0x55, 0},
      {"between blocks", 0x1000B100, 0x55, 0},
      {"past channel 9's block", 0x1000D500, 0x55, 0},
      {"channel 4 block", 0x1000B410, 0x77, 0x77},
      {"channel 7 block", 0x1000C820, 0x1FFFF, 0xFFFF},
      {"D_CTRL", 0x1000E000, 0xFFFFFFFF, 0xFFFFFFFF},
      {"D_PCR", 0x1000E020, 0x12345678, 0x12345678},
      {"D_SQWC", 0x1000E030, 0x00020001, 0x00020001},
      {"D_RBSR", 0x1000E040, 0xFF0, 0xFF0},
      {"D_RBOR", 0x1000E050, 0x100000, 0x100000},
      {"D_STADR", 0x1000E060, 0x4321, 0x4321},
      {"D_STAT is not the DMAC's", 0x1000E010, 0x3FF, 0},
      {"unaligned controller address", 0x1000E004, 0x3FF, 0},
  };
  for (const RegCase& k : cases) {
    SCOPED_TRACE(k.name);
    // Starting from zeroed registers means a row that expects 0 shows that its own store was
    // dropped.
    dmac_reset();
    dmac_write_reg(k.addr, k.value);
    EXPECT_EQ(dmac_read_reg(k.addr), k.expect);
  }
}

// Every word from below channel 0 to past the controller: a write lands in
// the one field the register map names, or nowhere, and reads back there.
// The channel records are read directly, not through the decode under test.
TEST_F(DmacRegs, EachAddressReachesOnlyItsOwnField) {
  constexpr u32 kBases[10] = {0x10008000, 0x10009000, 0x1000A000, 0x1000B000, 0x1000B400,
                              0x1000C000, 0x1000C400, 0x1000C800, 0x1000D000, 0x1000D400};
  constexpr u32 kFields[7] = {0x00, 0x10, 0x20, 0x30, 0x40, 0x50, 0x80};
  constexpr u32 kCtrl[6] = {0x1000E000, 0x1000E020, 0x1000E030, 0x1000E040, 0x1000E050, 0x1000E060};
  // The value must be nonzero to stand out from a reset field. It must also leave STR clear,
  // because a store to CHCR that started a transfer could change the very fields being compared.
  constexpr u32 kValue = 0x00000A50;  // STR clear; inside every field's mask
  const auto fields = [](const DmaChannel& c) {
    return std::array<u32, 7>{c.chcr, c.madr, c.qwc, c.tadr, c.asr0, c.asr1, c.sadr};
  };
  for (u32 a = 0x10007F00; a < 0x1000E100; a += 4) {
    SCOPED_TRACE(::testing::Message() << std::hex << a);
    dmac_reset();
    dmac_write_reg(a, kValue);
    // Collects whether `a` matched a channel field or a controller word. An address that matches
    // neither, such as 0x1000E010, must still read 0 at the end of the pass.
    bool named = false;
    for (u32 ch = 0; ch < 10; ++ch) {
      const std::array<u32, 7> got = fields(dmac_channel(ch));
      for (u32 f = 0; f < 7; ++f) {
        // For `a` = 0x10009020 this holds for channel 1 and offset 0x20 alone, so that channel's
        // `qwc` must be 0xA50 and the other 69 fields 0.
        const bool here = a == kBases[ch] + kFields[f];
        named |= here;
        EXPECT_EQ(got[f], here ? kValue : 0u) << "channel " << ch << " field 0x" << kFields[f];
      }
    }
    for (u32 w : kCtrl) {
      named |= a == w;
      EXPECT_EQ(dmac_read_reg(w), a == w ? kValue : 0u) << "controller word 0x" << w;
    }
    EXPECT_EQ(dmac_read_reg(a), named ? kValue : 0u);
  }
}

// The check is about the address range, not about whether a register exists: 0x1000D4F0 and the
// odd address 0x1000E06F count as inside although no field sits there. The range ends just below
// 0x1000E070.
TEST_F(DmacRegs, RangeOfTheController) {
  const std::pair<u32, bool> cases[] = {{0x10007FFF, false}, {0x10008000, true}, {0x1000D4F0, true},
                                        {0x1000E010, true},  {0x1000E06F, true}, {0x1000E070, false},
                                        {0x1000F000, false}};
  for (auto [addr, in] : cases) EXPECT_EQ(dmac_is_reg(addr), in) << std::hex << addr;
}

// Channel 5 is used because its start ends at once, so the count goes up without leaving a
// transfer running. The count is sampled after that start and must come through the reset
// unchanged.
TEST_F(DmacRegs, ResetZeroesChannelsAndControllerButKeepsStartCounts) {
  wr(5, kChcr, kChcrStr);
  const u64 starts = dmac_start_count(5);
  wr(1, kMadr, 0x100);
  dmac_write_reg(kDCtrl, 0xC);
  dmac_reset();
  EXPECT_EQ(rd(1, kMadr), 0u);
  EXPECT_EQ(dmac_read_reg(kDCtrl), 0u);
  EXPECT_EQ(dmac_start_count(5), starts);
}

TEST_F(DmacRegs, OnlyARisingStrStarts) {
  // Channel 4 stays started: a full IPU input FIFO takes nothing.
  ps2::ipu::state().in_fifo.assign(128, 0);
  wr(4, kQwc, 3);
  wr(4, kChcr, kChcrStr);
  const u64 starts = dmac_start_count(4);
  ASSERT_TRUE(running(4));
  // STR was already set, so this store must replace CHCR and do nothing else. A second start would
  // show up in the start count; QWC and the D_STAT bit are checked as well.
  wr(4, kChcr, kChcrStr | kChcrTie | 0x12340000);
  EXPECT_EQ(dmac_start_count(4), starts);
  EXPECT_EQ(rd(4, kChcr), kChcrStr | kChcrTie | 0x12340000);
  EXPECT_EQ(rd(4, kQwc), 3u);
  EXPECT_FALSE(dstat(4));
  // A store without STR stops it; the next rising STR starts again.
  wr(4, kChcr, 0);
  wr(4, kChcr, kChcrStr);
  EXPECT_EQ(dmac_start_count(4), starts + 1);
}

// The stall is raised before the start, so VIF1 pauses with STR still set. Storing CHCR with STR
// again must neither deliver more data nor clear the pause. The delivery count is sampled after
// the first start and compared, so the test does not depend on how many deliveries that start
// made.
TEST_F(DmacRegs, StrOverAPausedChannelChangesOnlyChcr) {
  s.stalled[1] = 1;
  data(ps2::ee_ram, 0x1000, 2, 7);
  wr(1, kMadr, 0x1000);
  wr(1, kQwc, 2);
  wr(1, kChcr, kChcrStr | kChcrDir);
  ASSERT_EQ(chan(1).paused, 1);
  const size_t delivered = s.got.size();
  wr(1, kChcr, kChcrStr | kChcrDir | kChcrTie);
  EXPECT_EQ(chan(1).paused, 1);
  EXPECT_EQ(s.got.size(), delivered);
  EXPECT_EQ(rd(1, kChcr), kChcrStr | kChcrDir | kChcrTie);
  // Without STR the pause is dropped and the channel is stopped.
  wr(1, kChcr, kChcrDir);
  EXPECT_EQ(chan(1).paused, 0);
  dmac_resume_after_vif_stall(1);
  EXPECT_FALSE(dstat(1)) << "a stopped channel does not end on STC";
}

// `ends` covers two results seen straight after the CHCR store: true means STR is clear and the
// channel's D_STAT bit is set, false means STR is still set and the bit is clear.
struct StartCase {
  const char* name;
  u32 ch;
  u32 qwc;
  bool ends;
};

TEST_F(DmacTest, StartsThatEndAtOnceAndStartsThatWait) {
  const StartCase cases[] = {
      {"SIF0", 5, 4, true},
      {"SIF1", 6, 4, true},
      {"SIF2", 7, 0, true},
      {"IPU_FROM with QWC 0", 3, 0, true},
      {"IPU_FROM with data waits for the IPU", 3, 2, false},
      {"IPU_TO waits for the IPU", 4, 0, false},
      {"VIF0 block of 0 qwords", 0, 0, true},
      {"VIF1 block of 0 qwords", 1, 0, true},
      {"GIF block of 0 qwords", 2, 0, true},
      {"SPR_TO block of 0 qwords", 9, 0, true},
      {"SPR_FROM block of 0 qwords", 8, 0, true},
  };
  for (const StartCase& k : cases) {
    SCOPED_TRACE(k.name);
    dmac_reset();
    // D_STAT is kept in the hardware state, not among the DMAC's registers, so it is cleared
    // separately; a bit left by the previous row would spoil both D_STAT checks below.
    ps2::hw::state.dstat = 0;
    s.got.clear();
    // The IPU idle with a full input FIFO: it neither pulls nor pushes.
    ps2::ipu::reset();
    ps2::ipu::state().in_fifo.assign(128, 0);
    wr(k.ch, kMadr, 0x2000);
    wr(k.ch, kQwc, k.qwc);
    // Start counts are not cleared by `dmac_reset`, so the check has to be relative to the count
    // before the store.
    const u64 before = dmac_start_count(k.ch);
    wr(k.ch, kChcr, kChcrStr | kChcrDir);
    EXPECT_EQ(dmac_start_count(k.ch), before + 1);
    EXPECT_EQ(running(k.ch), !k.ends);
    EXPECT_EQ(dstat(k.ch), k.ends);
    // Ten channels use bits 0 to 9. For channel 5 the mask becomes 0x3FF without 0x20, which is
    // 0x3DF, and nothing may be set in it.
    EXPECT_EQ(ps2::hw::state.dstat & 0x3FF & ~(1u << k.ch), 0u) << "no other channel's bit";
    EXPECT_TRUE(s.got.empty());
    // Starting channels 3 to 7 leaves the address and count alone, even when the channel ends at
    // once: SIF0 reports its end with QWC still 4.
    if (k.ch >= 3 && k.ch <= 7) {
      EXPECT_EQ(rd(k.ch, kMadr), 0x2000u);
      EXPECT_EQ(rd(k.ch, kQwc), k.qwc);
    }
  }
}

TEST_F(DmacTest, NormalBlocksReachTheirDeviceInPlace) {
  for (u32 ch : {0u, 1u, 2u}) {
    SCOPED_TRACE(ch);
    s.got.clear();
    // The marks depend on the channel, so data from an earlier pass cannot be taken for this one:
    // channel 2 must deliver 200, 201, 202.
    data(ps2::ee_ram, 0x3000, 3, 100 * ch);
    wr(ch, kMadr, 0x3000);
    wr(ch, kQwc, 3);
    // DIR only matters on VIF1; VIF0 and GIF send whatever it says.
    wr(ch, kChcr, kChcrStr | (ch == 1 ? kChcrDir : 0));
    ASSERT_EQ(s.got.size(), 1u);
    EXPECT_EQ(s.got[0].device, ch);
    EXPECT_EQ(s.got[0].source, ps2::ee_ram + 0x3000) << "read in place";
    EXPECT_EQ(marks(), (std::vector<u32>{100 * ch, 100 * ch + 1, 100 * ch + 2}));
    EXPECT_EQ(rd(ch, kMadr), 0x3030u);
    EXPECT_EQ(rd(ch, kQwc), 0u);
    EXPECT_FALSE(running(ch));
    EXPECT_TRUE(dstat(ch));
  }
}

// A two-qword block that starts on the last qword of a memory. `first` and `second` are the host
// addresses the two qwords must come from: the end of that memory, then its start.
struct WrapCase {
  const char* name;
  u32 madr;
  u8* first;
  u8* second;
};

TEST_F(DmacTest, BlocksRunningPastTheEndOfMemoryContinueAtItsStart) {
  const WrapCase cases[] = {
      {"RAM", 0x01FFFFF0, ps2::ee_ram + 0x1FFFFF0, ps2::ee_ram},
      {"RAM mirror", 0x21FFFFF0, ps2::ee_ram + 0x1FFFFF0, ps2::ee_ram},
      {"scratchpad", 0x80003FF0, ps2::ee_scratchpad + 0x3FF0, ps2::ee_scratchpad},
  };
  for (const WrapCase& k : cases) {
    SCOPED_TRACE(k.name);
    s.got.clear();
    std::memset(k.first, 0xA1, 16);
    std::memset(k.second, 0xB2, 16);
    wr(2, kMadr, k.madr);
    wr(2, kQwc, 2);
    wr(2, kChcr, kChcrStr | kChcrDir);
    ASSERT_EQ(s.got.size(), 1u);
    ASSERT_EQ(s.got[0].qwords(), 2u);
    EXPECT_EQ(s.got[0].bytes[0], 0xA1);
    EXPECT_EQ(s.got[0].bytes[16], 0xB2);
    EXPECT_NE(s.got[0].source, k.first) << "staged, not read past the end";
    // The data wraps but MADR does not: it simply grows by 32, so the RAM row ends at 0x02000010.
    EXPECT_EQ(rd(2, kMadr), k.madr + 32);
  }
}

TEST_F(DmacTest, UnalignedAddressesStayInsideTheScratchpad) {
  // A block that would end 8 bytes past the scratchpad is staged qword by qword.
  std::memset(ps2::ee_scratchpad + 0x3FF0, 0xC3, 16);
  wr(2, kMadr, 0x80003FF8);
  wr(2, kQwc, 1);
  wr(2, kChcr, kChcrStr);
  ASSERT_EQ(s.got.size(), 1u);
  // The qword must come from 0x3FF0, the address with its low four bits dropped. Copying 16 bytes
  // from 0x3FF8 as given would take the last 8 from beyond the scratchpad, and those were never
  // filled with 0xC3.
  EXPECT_EQ(s.got[0].bytes, std::vector<u8>(16, 0xC3));
}

TEST_F(DmacTest, SprToNormalBlockIsStagedAndWrapsTheScratchpad) {
  data(ps2::ee_ram, 0x4000, 3, 50);
  wr(9, kMadr, 0x4000);
  wr(9, kQwc, 3);
  wr(9, kSadr, 0x3FE0);
  wr(9, kChcr, kChcrStr);
  u32 w;
  for (u32 i = 0; i < 3; ++i) {
    // The three qwords land at 0x3FE0, 0x3FF0 and, after the mask, 0x0000.
    std::memcpy(&w, ps2::ee_scratchpad + ((0x3FE0 + 16 * i) & 0x3FFF), 4);
    EXPECT_EQ(w, 50 + i);
  }
  // SADR wraps along with the data: 0x3FE0 plus 0x30 is 0x4010, which is kept as 0x10. MADR points
  // into RAM and advances plainly to 0x4030.
  EXPECT_EQ(rd(9, kSadr), 0x10u);
  EXPECT_EQ(rd(9, kMadr), 0x4030u);
  EXPECT_EQ(rd(9, kQwc), 0u);
  EXPECT_TRUE(dstat(9));
  EXPECT_TRUE(s.got.empty());
}

// `runs` lists the qword count of each GS read in order. A read has to stay within contiguous host
// memory, so five qwords from 0x1FFFFE0 split into two before the end of RAM and three from its
// start.
struct DownloadCase {
  const char* name;
  u32 madr;
  u32 qwc;
  std::vector<u32> runs;
};

TEST_F(DmacTest, GsDownloadFillsConsecutiveQwordsInHostRuns) {
  const DownloadCase cases[] = {
      {"one run", 0x5000, 4, {4}},
      {"across the end of RAM", 0x1FFFFE0, 5, {2, 3}},
      {"into the scratchpad, across its end", 0x80003FE0, 3, {2, 1}},
  };
  for (const DownloadCase& k : cases) {
    SCOPED_TRACE(k.name);
    s.gs_reads.clear();
    s.gs_counter = 0;
    dmac_reset();
    wr(1, kMadr, k.madr);
    wr(1, kQwc, k.qwc);
    wr(1, kChcr, kChcrStr);  // DIR 0: from the GS
    std::vector<u32> runs;
    for (auto& r : s.gs_reads) runs.push_back(r.second);
    EXPECT_EQ(runs, k.runs);
    for (u32 i = 0; i < k.qwc; ++i) {
      u32 w;
      std::memcpy(&w, dma_address_host(k.madr + 16 * i), 4);
      // The fake GS numbers its words from 1 and a qword holds four, so qword 2 must begin with 9.
      // Since the count runs on from one read to the next, this also shows that the second run
      // continues where the first stopped.
      EXPECT_EQ(w, 4 * i + 1) << "qword " << i;
    }
    EXPECT_EQ(rd(1, kMadr), k.madr + 16 * k.qwc);
    EXPECT_EQ(rd(1, kQwc), 0u);
    EXPECT_FALSE(running(1));
    EXPECT_TRUE(s.got.empty()) << "nothing goes to the VIF";
  }
}

// The fake VIF raises its stall on the first delivery, which already carries the whole block. QWC
// is therefore 0 and MADR fully advanced while STR stays set; what is held back is the end of the
// channel. `end_on_resume` remembers that, so the resume clears STR and sets the D_STAT bit
// without delivering again.
TEST_F(DmacTest, NormalVifBlockPausesOnAStallAndEndsOnResume) {
  data(ps2::ee_ram, 0x6000, 4, 1);
  s.stall_after = 1;
  wr(1, kMadr, 0x6000);
  wr(1, kQwc, 4);
  wr(1, kChcr, kChcrStr | kChcrDir);
  EXPECT_TRUE(running(1));
  EXPECT_EQ(chan(1).paused, 1);
  EXPECT_EQ(chan(1).end_on_resume, 1);
  EXPECT_EQ(rd(1, kQwc), 0u);
  EXPECT_EQ(rd(1, kMadr), 0x6040u);
  EXPECT_FALSE(dstat(1));
  // STC: the VIF goes on, and the channel ends.
  s.stalled[1] = 0;
  dmac_resume_after_vif_stall(1);
  EXPECT_FALSE(running(1));
  EXPECT_EQ(chan(1).paused, 0);
  EXPECT_EQ(rd(1, kQwc), 0u);
  EXPECT_TRUE(dstat(1));
  // A second STC finds nothing paused.
  ps2::hw::state.dstat = 0;
  dmac_resume_after_vif_stall(1);
  EXPECT_FALSE(dstat(1));
  EXPECT_EQ(s.got.size(), 1u);
}

// Without a stall an empty VIF0 block ends at once. Here the stall is already up, so the channel
// must pause with STR set even though it has nothing to send.
TEST_F(DmacTest, ZeroQwordVifBlockStillTestsTheStall) {
  s.stalled[0] = 1;
  wr(0, kQwc, 0);
  wr(0, kChcr, kChcrStr);
  EXPECT_TRUE(running(0));
  EXPECT_EQ(chan(0).paused, 1);
  // Non-VIF channels never look at a stall.
  s.stalled[0] = s.stalled[1] = 1;
  wr(2, kChcr, kChcrStr);
  EXPECT_FALSE(running(2));
}

// When a chain starts with QWC nonzero, the block left over belongs to the tag held in the upper
// bits of CHCR. Bits 28-30 are the tag id and bit 31 its IRQ flag, so 0x90000000 is a cnt with
// IRQ: it ends the chain if TIE is set and otherwise does not.
TEST_F(DmacTest, StartSetsLastTagFromChcrWhenABlockIsLeft) {
  struct Case {
    u32 tag_bits;
    u32 qwc;
    bool tie;
    bool last;
  };
  const Case cases[] = {
      {0x00000000, 1, false, true},   // refe
      {0x70000000, 1, false, true},   // end
      {0x10000000, 1, false, false},  // cnt
      {0x90000000, 1, true, true},    // cnt with IRQ and TIE
      {0x90000000, 1, false, false},  // IRQ without TIE
      {0x70000000, 0, false, false},  // nothing left
  };
  s.stalled[1] = 1;  // keeps the chain where the start left it
  for (const Case& k : cases) {
    dmac_reset();
    wr(1, kQwc, k.qwc);
    wr(1, kMadr, 0x7000);
    wr(1, kTadr, 0x7100);
    wr(1, kChcr, kChcrStr | kChcrDir | (1u << 2) | (k.tie ? kChcrTie : 0) | k.tag_bits);
    EXPECT_EQ(chan(1).paused, 1);
    // With QWC 0 there is no leftover block for the CHCR tag to describe, so `end_on_resume` is
    // compared just for the rows that have one.
    if (k.qwc != 0) {
      EXPECT_EQ(chan(1).end_on_resume, k.last) << std::hex << k.tag_bits;
    }
  }
}

TEST_F(DmacTest, DoneOfVif1ReleasesHeldPath3AndSetsTheBit) {
  // The real GIF: with nothing held the release is a no-op.
  wr(1, kChcr, kChcrStr | kChcrDir);
  EXPECT_TRUE(dstat(1));
  EXPECT_EQ(ps2::hw::state.dstat & 0x3FF, 2u);
}

TEST_F(DmacTest, EndOfRunReport) {
  wr(1, kMadr, 0x100);
  wr(1, kTadr, 0x200);
  dmac_write_reg(kDCtrl, 0xC);
  dmac_write_reg(kDRbor, 0x300000);
  dmac_write_reg(kDRbsr, 0xFF0);
  testsupport::StderrCapture cap;
  dmac_stats();
  const auto lines = cap.lines();
  ASSERT_EQ(lines.size(), 5u);
  // `rfind` with position 0 tests for a prefix. The counts themselves are not compared, because
  // they survive resets and so depend on which tests ran earlier in the process.
  EXPECT_EQ(lines[0].rfind("[dma] starts: ch0=", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(" ch9="), std::string::npos);
  EXPECT_EQ(lines[1], "[dma] ctrl 0x0000000C rbor 0x00300000 rbsr 0x00000FF0 mfifo_waiting 0");
  EXPECT_EQ(lines[2], "[dma] state ch1 chcr 0x00000000 madr 0x00000100 qwc 0 tadr 0x00000200 paused 0");
  EXPECT_EQ(lines[3].rfind("[dma] state ch2 ", 0), 0u);
  EXPECT_EQ(lines[4].rfind("[dma] state ch8 ", 0), 0u);
}

// ---- "dmac" section ---------------------------------------------------------------

std::vector<u8> save() {
  // `dmac_serialize` serves both directions: given a Writer it appends the section to the buffer,
  // given a Reader, as in `load`, it takes the state from the bytes.
  ps2::state::Writer w;
  dmac_serialize(w);
  return w.buffer;
}

void load(const std::vector<u8>& b) {
  ps2::state::Reader r(b.data(), b.data() + b.size());
  dmac_serialize(r);
}

TEST_F(DmacTest, SectionLayoutAndRoundTrip) {
  s.stalled[1] = 1;
  wr(1, kMadr, 0x11110);
  wr(1, kQwc, 0);
  wr(1, kTadr, 0x22220);
  wr(1, kAsr0, 0x3330);
  wr(1, kAsr1, 0x4440);
  // CHCR is stored last because this store starts the channel. With VIF1 stalled and QWC 0 it
  // pauses at once, which sets both flags without moving MADR.
  wr(1, kChcr, kChcrStr | kChcrDir);  // paused, end_on_resume
  wr(9, kSadr, 0x1230);
  dmac_write_reg(0x1000E020, 0xAA);
  dmac_write_reg(0x1000E060, 0xBB);
  const std::vector<u8> b = save();
  // An 8-byte header that begins with the name, ten channel records of 32 bytes, then 28 bytes of
  // controller state: 356 in all. Changing any of these sizes breaks the fixed offsets used here
  // and in the MFIFO test.
  ASSERT_EQ(b.size(), 8u + 320u + 28u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()), 4), "dmac");
  const u8* rec1 = b.data() + 8 + 32;
  u32 w;
  std::memcpy(&w, rec1 + 4, 4);
  EXPECT_EQ(w, 0x11110u);
  EXPECT_EQ(rec1[28], 1);  // paused
  EXPECT_EQ(rec1[29], 1);  // end_on_resume
  EXPECT_EQ(rec1[31], 0);
  std::memcpy(&w, b.data() + 8 + 320 + 4, 4);
  EXPECT_EQ(w, 0xAAu);  // D_PCR

  // Clearing everything first means that the values checked below can only have come from the
  // loaded bytes.
  dmac_reset();
  load(b);
  EXPECT_EQ(chan(1).madr, 0x11110u);
  EXPECT_EQ(chan(1).tadr, 0x22220u);
  EXPECT_EQ(chan(1).asr0, 0x3330u);
  EXPECT_EQ(chan(1).asr1, 0x4440u);
  EXPECT_EQ(chan(1).paused, 1);
  EXPECT_EQ(chan(1).end_on_resume, 1);
  EXPECT_EQ(chan(9).sadr, 0x1230u);
  EXPECT_EQ(dmac_read_reg(0x1000E060), 0xBBu);
  // Saving again must give the same bytes, which also covers fields that are not compared one by
  // one above.
  EXPECT_EQ(save(), b);
}

TEST_F(DmacTest, TruncatedSectionIsReported) {
  std::vector<u8> b = save();
  // A full section is 356 bytes. Cutting it at 100 leaves the header and two whole channel records
  // and stops inside the record of channel 2.
  b.resize(100);
  EXPECT_ANY_THROW(load(b));
}

// Register values to place in a saved section, and whether the drain must count as waiting after
// the load. The `drain_` values go to channel 1 or 2 according to `ctrl`; `producer` is the MADR
// of channel 8.
struct WaitCase {
  const char* name;
  u32 ctrl, drain_chcr, drain_qwc, drain_madr, drain_tadr, producer;
  bool waiting;
};

TEST_F(DmacTest, LoadWorksOutTheMfifoWaitAgain) {
  constexpr u32 kRun = kChcrStr | kChcrDir | (1u << 2);
  const WaitCase cases[] = {
      {"tag at the producer", 0x8, kRun, 0, 0, 0x100040, 0x100040, true},
      {"tag at the producer, seen through the ring", 0x8, kRun, 0, 0, 0x100040, 0x300040, true},
      {"tag behind the producer", 0x8, kRun, 0, 0, 0x100030, 0x100040, false},
      {"block reaches the producer", 0x8, kRun, 3, 0x100070, 0, 0x100070, true},
      {"block has data before the producer", 0x8, kRun, 3, 0x100050, 0, 0x100070, false},
      {"block outside the ring", 0x8, kRun, 3, 0x200070, 0, 0x100070, false},
      {"GIF as the drain", 0xC, kRun, 0, 0, 0x100040, 0x100040, true},
      {"drain not running", 0x8, kRun & ~kChcrStr, 0, 0, 0x100040, 0x100040, false},
      {"MFIFO off", 0x0, kRun, 0, 0, 0x100040, 0x100040, false},
  };
  for (const WaitCase& k : cases) {
    SCOPED_TRACE(k.name);
    dmac_reset();
    // A `ctrl` of 0xC selects the GIF, channel 2, as the drain. The other rows use VIF1, including
    // the one with the MFIFO off.
    const u32 d = k.ctrl == 0xC ? 2 : 1;
    dmac_write_reg(kDRbor, 0x100000);
    dmac_write_reg(kDRbsr, 0xFF0);
    // The image is taken after the two ring registers are stored, so it already holds them; the
    // other values are patched in below.
    std::vector<u8> b = save();
    // Set the registers straight in the saved image: no transfer runs.
    auto put = [&](size_t at, u32 v) { std::memcpy(b.data() + at, &v, 4); };
    const size_t rec = 8 + 32 * d;
    put(rec + 0, k.drain_chcr);
    put(rec + 4, k.drain_madr);
    put(rec + 8, k.drain_qwc);
    put(rec + 12, k.drain_tadr);
    put(8 + 32 * 8 + 4, k.producer);
    put(8 + 320, k.ctrl);
    load(b);
    // With QWC 0 the drain's TADR is what meets the producer, otherwise its MADR. The producer is
    // folded into the ring first: 0x300040 masked with 0xFF0 and placed on 0x100000 gives
    // 0x100040, equal to the tag. The drain's MADR is not folded, so 0x200070 does not wait for
    // 0x100070.
    EXPECT_EQ(dmac_mfifo_waiting(), k.waiting);
  }
  // Paused drains do not wait on the ring.
  dmac_reset();
  std::vector<u8> b = save();
  // The first 16 bytes of a channel record: CHCR, MADR, QWC and TADR. TADR equals the producer
  // address written below, so this would wait like the first row if the channel were not paused.
  const u32 v[4] = {kRun, 0, 0, 0x100040};
  std::memcpy(b.data() + 8 + 32, v, 16);
  // Byte 28 of channel 1's record is its `paused` flag.
  b[8 + 32 + 28] = 1;
  const u32 ctrl = 0x8, rbor = 0x100000, rbsr = 0xFF0;
  std::memcpy(b.data() + 8 + 320, &ctrl, 4);
  std::memcpy(b.data() + 8 + 320 + 12, &rbsr, 4);
  std::memcpy(b.data() + 8 + 320 + 16, &rbor, 4);
  std::memcpy(b.data() + 8 + 32 * 8 + 4, &v[3], 4);
  load(b);
  EXPECT_FALSE(dmac_mfifo_waiting());
}

}  // namespace
