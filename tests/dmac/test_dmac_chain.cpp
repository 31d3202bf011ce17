// Source chains, the MFIFO ring, the scratchpad channels and the IPU hand-off.
#include <gtest/gtest.h>

#include "runtime/clock.h"
#include "ipu/ipu.h"
#include "ipu/ipu_state.h"
#include "tests/dmac/dmac_fixture.h"
#include "tests/support/capture_stderr.h"

using namespace dmactest;

namespace {

// Checks the DMA controller by laying tags and data in emulated memory, storing channel registers
// and comparing the deliveries, the registers left behind and the completion bit. The store of
// CHCR with STR set comes last, because the transfer runs inside that store and the next line
// already sees its result. Deliveries collect in s.got, and marks() reads them back as one number
// per quadword. A test that loops over cases resets the controller between them, so that registers
// and pauses do not carry over. The IPU tests look at the IPU's input FIFO instead, or pull and
// push quadwords by hand.
constexpr u32 kChain = 1u << 2;
// The transfer mode sits at bits 2 and 3 of CHCR; a store with neither bit set runs one normal
// block.
constexpr u32 kInterleave = 2u << 2;
// Tag ids as they stand in bits 28 to 30 of a tag's first word, above the quadword count: cnt with
// a count of 2 is 0x10000002.
constexpr u32 kRefe = 0, kCnt = 1, kNext = 2, kRef = 3, kRefs = 4, kCall = 5, kRet = 6, kEnd = 7;

using DmacChain = DmacTest;

// A cnt tag's data follows it and the next tag follows the data: 0x10000 + 16 + 2 * 16 = 0x10030.
// The empty cnt there moves on by just its own 16 bytes, to 0x10040.
TEST_F(DmacChain, CntCntEndDeliversEachBlockAndStopsAtTheEndTag) {
  tag(0x10000, kCnt, 2);
  data(ps2::ee_ram, 0x10010, 2, 1);
  tag(0x10030, kCnt, 0);
  tag(0x10040, kEnd, 1);
  data(ps2::ee_ram, 0x10050, 1, 3);
  start_chain(1, 0x10000);
  EXPECT_EQ(marks(), (std::vector<u32>{1, 2, 3}));
  // s.got has one entry per block while marks() has one per quadword, so three marks arrive in two
  // deliveries. The assert guards the index below.
  ASSERT_EQ(s.got.size(), 2u) << "nothing for the empty block";
  EXPECT_EQ(s.got[0].source, ps2::ee_ram + 0x10010);
  EXPECT_FALSE(running(1));
  EXPECT_TRUE(dstat(1));
  EXPECT_EQ(rd(1, kTadr), 0x10040u) << "TADR stays at the end tag";
  EXPECT_EQ(rd(1, kMadr), 0x10060u);
  EXPECT_EQ(rd(1, kQwc), 0u);
  EXPECT_EQ(rd(1, kChcr) >> 16, 0x7000u) << "the last tag's upper half";
}

// One tag, then a stall holds the channel so its registers can be read.
struct TagCase {
  const char* name;
  // The tag's fields, then the call depth before the start, which goes into bits 4 and 5 of CHCR.
  u32 id, qwc, addr, asp;
  // The registers expected once the tag's block has gone out, so madr is already past the block.
  u32 madr, tadr, asp_after;
  bool ends;
};

// The expected MADR shows where each id takes its data: refe, ref and refs from the tag's address,
// the others from right behind the tag. TADR shows where the next tag would be read.
TEST_F(DmacChain, EachTagIdMovesMadrTadrAndTheStackAsItShould) {
  constexpr u32 T = 0x20000;  // where the tag is
  // The refe address 0x30008 loses its low four bits, so two quadwords end at 0x30020. A call with
  // both stack slots in use still jumps but leaves the depth at 2, and a ret at depth 0 ends the
  // chain with TADR still on the tag.
  const TagCase cases[] = {
      {"refe", kRefe, 2, 0x30008, 0, 0x30000 + 32, T + 16, 0, true},
      {"cnt", kCnt, 2, 0x99990, 0, T + 16 + 32, T + 16 + 32, 0, false},
      {"next", kNext, 1, 0x40000, 0, T + 32, 0x40000, 0, false},
      {"ref", kRef, 1, 0x50000, 0, 0x50010, T + 16, 0, false},
      {"refs", kRefs, 1, 0x50000, 0, 0x50010, T + 16, 0, false},
      {"call from 0", kCall, 1, 0x60000, 0, T + 32, 0x60000, 1, false},
      {"call from 1", kCall, 1, 0x60000, 1, T + 32, 0x60000, 2, false},
      {"call with a full stack", kCall, 1, 0x60000, 2, T + 32, 0x60000, 2, false},
      {"ret to ASR0", kRet, 1, 0, 1, T + 32, 0x7770, 0, false},
      {"ret to ASR1", kRet, 1, 0, 2, T + 32, 0x8880, 1, false},
      {"ret with an empty stack", kRet, 1, 0, 0, T + 32, T, 0, true},
      {"end", kEnd, 1, 0, 0, T + 32, T, 0, true},
  };
  for (const TagCase& k : cases) {
    SCOPED_TRACE(k.name);
    // The case before left channel 1 running and paused, so it has to be reset before the next
    // start.
    dmac_reset();
    s.got.clear();
    // The stall is set before the start, so the channel pauses after one block. Without it the
    // chain would go on to whatever lies at the next tag address and the registers would no longer
    // show this tag's effect.
    s.stalled[1] = 1;
    tag(T, k.id, k.qwc, k.addr);
    // Two different values show which slot a ret pops: depth 1 takes ASR0 and depth 2 takes ASR1.
    wr(1, kAsr0, 0x7770);
    wr(1, kAsr1, 0x8880);
    start_chain(1, T, k.asp << 4);
    EXPECT_TRUE(running(1));
    EXPECT_EQ(chan(1).paused, 1);
    EXPECT_EQ(rd(1, kMadr), k.madr);
    EXPECT_EQ(rd(1, kTadr), k.tadr);
    EXPECT_EQ((rd(1, kChcr) >> 4) & 3, k.asp_after);
    EXPECT_EQ(chan(1).last_tag, k.ends);
    EXPECT_EQ(chan(1).end_on_resume, k.ends);
    EXPECT_EQ(s.got.size(), 1u);
  }
}

// The ret tag's own block goes out before the jump back, which is why mark 3 comes ahead of mark
// 4.
TEST_F(DmacChain, CallAndRetWalkASubroutine) {
  // call(1) -> sub: cnt(1) ret(1); back after the call's data: end(1).
  tag(0x1000, kCall, 1, 0x2000);
  data(ps2::ee_ram, 0x1010, 1, 1);
  tag(0x2000, kCnt, 1);
  data(ps2::ee_ram, 0x2010, 1, 2);
  tag(0x2020, kRet, 1);
  data(ps2::ee_ram, 0x2030, 1, 3);
  tag(0x1020, kEnd, 1);
  data(ps2::ee_ram, 0x1030, 1, 4);
  start_chain(1, 0x1000);
  EXPECT_EQ(marks(), (std::vector<u32>{1, 2, 3, 4}));
  // The call saved 0x1000 + 16 + 16 = 0x1020, the address behind its data. The ret lowers the
  // depth to 0 but does not wipe the slot.
  EXPECT_EQ(rd(1, kAsr0), 0x1020u);
  EXPECT_EQ((rd(1, kChcr) >> 4) & 3, 0u);
  EXPECT_FALSE(running(1));
}

// Only two return addresses fit. The third call still goes to 0x4000, but its return address
// 0x3010 is stored nowhere and the first two stay as they were.
TEST_F(DmacChain, AThirdNestedCallKeepsTheStack) {
  tag(0x1000, kCall, 0, 0x2000);
  tag(0x2000, kCall, 0, 0x3000);
  tag(0x3000, kCall, 0, 0x4000);
  tag(0x4000, kEnd, 0);
  start_chain(1, 0x1000);
  EXPECT_EQ(rd(1, kAsr0), 0x1010u);
  EXPECT_EQ(rd(1, kAsr1), 0x2010u);
  EXPECT_EQ((rd(1, kChcr) >> 4) & 3, 2u);
  EXPECT_EQ(rd(1, kTadr), 0x4000u);
  EXPECT_FALSE(running(1));
}

TEST_F(DmacChain, IrqEndsTheChainOnlyWithTie) {
  for (bool tie : {false, true}) {
    SCOPED_TRACE(tie);
    dmac_reset();
    s.got.clear();
    tag(0x1000, kCnt, 1, 0, true);
    data(ps2::ee_ram, 0x1010, 1, 1);
    tag(0x1020, kEnd, 1);
    data(ps2::ee_ram, 0x1030, 1, 2);
    start_chain(2, 0x1000, tie ? kChcrTie : 0);
    EXPECT_EQ(marks(), tie ? std::vector<u32>({1}) : std::vector<u32>({1, 2}));
    EXPECT_FALSE(running(2));
    // Both runs end on the same address for different reasons: with TIE the chain stops after
    // moving past the cnt block, without it the end tag at 0x1020 keeps TADR on itself.
    EXPECT_EQ(rd(2, kTadr), 0x1020u);
    // Bit 31 mirrors the irq bit of the last tag read, which is the cnt tag with TIE and the end
    // tag, whose bit is clear, without.
    EXPECT_EQ(rd(2, kChcr) >> 31, tie ? 1u : 0u);
  }
}

// With TTE set, channels 0 and 1 send each tag as a quadword of its own ahead of the data. The low
// half, which holds the id, count and address, goes out as zero, and only the upper 8 bytes reach
// the device.
TEST_F(DmacChain, TagTransfer) {
  tag(0x1000, kCnt, 1, 0xAAAA0, false, 0x1122334455667788ull);
  data(ps2::ee_ram, 0x1010, 1, 9);
  tag(0x1020, kEnd, 0, 0, false, 0x99);
  for (u32 ch : {1u, 0u}) {
    SCOPED_TRACE(ch);
    dmac_reset();
    s.got.clear();
    start_chain(ch, 0x1000, kChcrTte);
    // The cnt tag, its one data quadword and the end tag, which has no data behind it.
    ASSERT_EQ(s.got.size(), 3u);
    u64 lo, hi;
    std::memcpy(&lo, s.got[0].bytes.data(), 8);
    std::memcpy(&hi, s.got[0].bytes.data() + 8, 8);
    EXPECT_EQ(lo, 0u) << "two NOPs";
    EXPECT_EQ(hi, 0x1122334455667788ull);
    EXPECT_EQ(s.got[1].word(0), 9u);
    std::memcpy(&hi, s.got[2].bytes.data() + 8, 8);
    EXPECT_EQ(hi, 0x99u);
    // Byte 4 is the lowest byte of the tag's address 0xAAAA0. It would read 0 if the low half were
    // zeroed in guest memory instead of in a copy.
    EXPECT_EQ(ps2::ee_ram[0x1000 + 4], 0xA0) << "the guest's tag is untouched";
  }
  // The GIF never receives tags.
  dmac_reset();
  s.got.clear();
  start_chain(2, 0x1000, kChcrTte);
  EXPECT_EQ(marks(), (std::vector<u32>{9}));
  // SPR_TO puts the tag qword into the scratchpad ahead of its data.
  dmac_reset();
  wr(9, kSadr, 0x100);
  start_chain(9, 0x1000, kChcrTte);
  // All 16 bytes match, so here the low half of the tag is kept, unlike on channels 0 and 1.
  EXPECT_EQ(std::memcmp(ps2::ee_scratchpad + 0x100, ps2::ee_ram + 0x1000, 16), 0);
  u32 w;
  std::memcpy(&w, ps2::ee_scratchpad + 0x110, 4);
  EXPECT_EQ(w, 9u);
  EXPECT_EQ(std::memcmp(ps2::ee_scratchpad + 0x120, ps2::ee_ram + 0x1020, 16), 0);
  // Tag, data and end tag are three quadwords: 0x100 + 0x30.
  EXPECT_EQ(rd(9, kSadr), 0x130u);
  EXPECT_FALSE(running(9));
}

// The tag names itself as the next one and carries no data, so no end tag is ever met. Only a cap
// on the tags of one start lets the register store return, and the channel then ends like a
// finished one.
TEST_F(DmacChain, ALoopOfNextTagsEndsAfterAMillion) {
  tag(0x1000, kNext, 0, 0x1000);
  start_chain(1, 0x1000);
  EXPECT_FALSE(running(1));
  EXPECT_TRUE(dstat(1));
  EXPECT_TRUE(s.got.empty());
}

// The stall falls between two blocks: the first went out whole, so the resume must not send it
// again but read the tag at 0x1030. end_on_resume is 0 because a cnt tag is not the last.
TEST_F(DmacChain, StalledChainResumesWithTheNextTag) {
  tag(0x1000, kCnt, 2);
  data(ps2::ee_ram, 0x1010, 2, 1);
  tag(0x1030, kEnd, 1);
  data(ps2::ee_ram, 0x1040, 1, 3);
  s.stall_after = 1;
  start_chain(1, 0x1000);
  EXPECT_TRUE(running(1));
  EXPECT_EQ(chan(1).paused, 1);
  EXPECT_EQ(chan(1).end_on_resume, 0);
  EXPECT_EQ(marks(), (std::vector<u32>{1, 2}));
  s.stall_after = 0;
  s.stalled[1] = 0;
  dmac_resume_after_vif_stall(1);
  EXPECT_EQ(marks(), (std::vector<u32>{1, 2, 3}));
  EXPECT_FALSE(running(1));
  EXPECT_TRUE(dstat(1));
}

// The end tag's block is already delivered when the stall hits. end_on_resume carries that over
// the pause, so the resume closes the channel without reading another tag.
TEST_F(DmacChain, StallOnTheLastBlockEndsOnResume) {
  tag(0x1000, kEnd, 1);
  s.stall_after = 1;
  start_chain(1, 0x1000);
  EXPECT_EQ(chan(1).end_on_resume, 1);
  s.stalled[1] = 0;
  dmac_resume_after_vif_stall(1);
  EXPECT_FALSE(running(1));
  EXPECT_EQ(s.got.size(), 1u);
}

// A nonzero QWC at the start of a chain is a block still to be sent from MADR. The tag id in
// CHCR's upper half tells whether the chain goes on after it to the tag at TADR.
TEST_F(DmacChain, AStartWithABlockLeftFinishesItFirst) {
  data(ps2::ee_ram, 0x5000, 2, 7);
  tag(0x1000, kEnd, 1);
  data(ps2::ee_ram, 0x1010, 1, 9);
  for (u32 tag_bits : {0x10000000u, 0x70000000u}) {
    SCOPED_TRACE(tag_bits);
    dmac_reset();
    s.got.clear();
    wr(1, kMadr, 0x5000);
    wr(1, kQwc, 2);
    wr(1, kTadr, 0x1000);
    wr(1, kChcr, kChcrStr | kChcrDir | kChain | tag_bits);
    // A cnt block goes on to the next tag; an end block is the last.
    EXPECT_EQ(marks(), tag_bits == 0x10000000u ? std::vector<u32>({7, 8, 9}) : std::vector<u32>({7, 8}));
    EXPECT_FALSE(running(1));
  }
}

TEST_F(DmacChain, GifTagLinesForTheFirstTwoStartsOfChannel2) {
  tag(0x1000, kCnt, 1);
  tag(0x1020, kEnd, 0);
  testsupport::StderrCapture cap;
  // Three starts walk six tags, but only the four of the first two starts are expected in the
  // output. The data address printed is the tag's address plus 16.
  for (int i = 0; i < 3; ++i) start_chain(2, 0x1000);
  const auto lines = cap.lines();
  // Only starts 1 and 2 of the process print; each test is its own process.
  ASSERT_EQ(dmac_start_count(2), 3u);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "[dma] gif tag id 1 qwc 1 addr 0x00000000 data 0x00001010");
  EXPECT_EQ(lines[1], "[dma] gif tag id 7 qwc 0 addr 0x00000000 data 0x00001030");
  EXPECT_EQ(lines[2], lines[0]);
  EXPECT_EQ(lines[3], lines[1]);
}

TEST_F(DmacChain, NoDiagnosticLinesWithoutTheirSwitches) {
  // Field 666 lies inside the ranges in which both diagnostic switches print, so silence here
  // comes from the switches being off and not from the field.
  ps2::run_state.frame = 666;
  tag(0x1000, kEnd, 0);
  testsupport::StderrCapture cap;
  start_chain(1, 0x1000);
  wr(8, kChcr, kChcrStr);
  wr(4, kChcr, kChcrStr);
  dmac_read_reg(kBase[4]);
  EXPECT_EQ(cap.text(), "");
  ps2::run_state.frame = 0;
}

// ---- MFIFO --------------------------------------------------------------------------

constexpr u32 kRing = 0x100000;  // 16 qwords
// Keeps an address inside the ring's 0x100 bytes in quadword steps: offset 0x120 becomes 0x20.
constexpr u32 kRingMask = 0xF0;

// Channel 8 fills the ring and its MADR marks how far the data reaches; channel 1 drains it and
// must wait on reaching that mark. Channel 8 ending is what wakes a waiting drain, so produce()
// can deliver to channel 1 before it returns.
class Mfifo : public DmacTest {
 protected:
  void SetUp() override {
    DmacTest::SetUp();
    dmac_write_reg(kDRbor, kRing);
    dmac_write_reg(kDRbsr, kRingMask);
    dmac_write_reg(kDCtrl, 0x8);  // VIF1 drains
  }
  // Channel 8 copies `n` scratchpad qwords (from `spr`) to the producer.
  void produce(u32 spr, u32 n) {
    // MADR is not written here, so each call goes on in the ring where the last one stopped. A
    // test sets it once, before the first call.
    wr(8, kSadr, spr);
    wr(8, kQwc, n);
    wr(8, kChcr, kChcrStr);
  }
  // A tag qword in the scratchpad.
  static void spr_tag(u32 at, u32 id, u32 qwc, u32 addr = 0, bool irq = false) {
    // The address needs the 64-bit cast, since it is shifted into the upper word.
    const u64 lo = u64{qwc} | (u64{id} << 28) | (irq ? 1ull << 31 : 0) | (u64{addr} << 32);
    std::memcpy(ps2::ee_scratchpad + at, &lo, 8);
    std::memset(ps2::ee_scratchpad + at + 8, 0, 8);
  }
};

// With TADR equal to the producer's MADR the ring is empty, so the drain must wait without reading
// a tag there.
TEST_F(Mfifo, DrainAtTheProducerWaitsAndTheNextProducerEndWakesIt) {
  wr(8, kMadr, kRing);
  start_chain(1, kRing);
  EXPECT_TRUE(running(1));
  EXPECT_TRUE(dmac_mfifo_waiting());
  EXPECT_TRUE(s.got.empty());
  // One cnt(2) tag and its data arrive in the ring.
  spr_tag(0x000, kCnt, 2);
  data(ps2::ee_scratchpad, 0x010, 2, 5);
  produce(0x000, 3);
  EXPECT_FALSE(running(8));
  EXPECT_EQ(rd(8, kMadr), kRing + 0x30);
  EXPECT_EQ(marks(), (std::vector<u32>{5, 6}));
  EXPECT_TRUE(running(1)) << "the drain waits at its next tag";
  EXPECT_TRUE(dmac_mfifo_waiting());
  EXPECT_EQ(rd(1, kTadr), kRing + 0x30);
  // An end tag finishes it.
  spr_tag(0x100, kEnd, 0);
  produce(0x100, 1);
  EXPECT_FALSE(running(1));
  EXPECT_FALSE(dmac_mfifo_waiting());
  EXPECT_TRUE(dstat(1));
}

TEST_F(Mfifo, ABlockLongerThanWhatIsProducedWaitsForTheRest) {
  // cnt(10) with only the tag and 4 qwords written.
  spr_tag(0x000, kCnt, 10);
  // All ten quadwords are laid in the scratchpad at once, but the first produce() takes the tag
  // and four of them; the later one picks up at 0x050.
  data(ps2::ee_scratchpad, 0x010, 10, 20);
  wr(8, kMadr, kRing);
  produce(0x000, 5);
  start_chain(1, kRing);
  EXPECT_EQ(marks(), (std::vector<u32>{20, 21, 22, 23}));
  // Ten less the four that were there. The rest stays in QWC, so the wake continues the block
  // instead of reading a tag.
  EXPECT_EQ(rd(1, kQwc), 6u);
  EXPECT_TRUE(dmac_mfifo_waiting());
  EXPECT_TRUE(running(1));
  produce(0x050, 6);
  EXPECT_EQ(marks(), (std::vector<u32>{20, 21, 22, 23, 24, 25, 26, 27, 28, 29}));
  EXPECT_EQ(rd(1, kQwc), 0u);
  // 16 bytes of tag and 10 * 16 of data make 0xB0, which is also where the producer stands after 5
  // + 6 quadwords.
  EXPECT_EQ(rd(1, kTadr), kRing + 0xB0) << "the next tag follows the data";
  EXPECT_TRUE(dmac_mfifo_waiting()) << "and is not yet written";
}

TEST_F(Mfifo, ABlockCrossingTheRingsEndGoesOutInTwoPieces) {
  // Producer and drain start 2 qwords before the ring's end.
  wr(8, kMadr, kRing + 0xD0);
  // The tag takes offset 0xD0 and the data 0xE0, 0xF0, 0x00 and 0x10. The block is contiguous only
  // up to the ring's end, so it needs two deliveries.
  start_chain(1, kRing + 0xD0);
  ASSERT_TRUE(dmac_mfifo_waiting());
  spr_tag(0x000, kCnt, 4);
  data(ps2::ee_scratchpad, 0x010, 4, 40);
  produce(0x000, 5);
  EXPECT_EQ(rd(8, kMadr), kRing + 0x20) << "the producer wrapped";
  ASSERT_EQ(s.got.size(), 2u);
  EXPECT_EQ(s.got[0].qwords(), 2u);
  EXPECT_EQ(s.got[0].source, ps2::ee_ram + kRing + 0xE0);
  EXPECT_EQ(s.got[1].qwords(), 2u);
  EXPECT_EQ(s.got[1].source, ps2::ee_ram + kRing);
  EXPECT_EQ(marks(), (std::vector<u32>{40, 41, 42, 43}));
  EXPECT_EQ(rd(1, kMadr), kRing + 0x20);
}

TEST_F(Mfifo, StoreWithoutStrOnTheDrainClearsTheWait) {
  wr(8, kMadr, kRing);
  start_chain(1, kRing);
  ASSERT_TRUE(dmac_mfifo_waiting());
  wr(2, kChcr, 0);  // not the drain
  EXPECT_TRUE(dmac_mfifo_waiting());
  // A stopped drain must not stay marked as waiting; only a store to the draining channel clears
  // the mark.
  wr(1, kChcr, 0);
  EXPECT_FALSE(dmac_mfifo_waiting());
  // Channel 8 ending no longer wakes it.
  spr_tag(0, kEnd, 0);
  produce(0, 1);
  EXPECT_TRUE(s.got.empty());
}

// A ref block's address is used as it is, neither wrapped by the ring mask nor held back by the
// producer's mark. The drain then finds the end tag at ring offset 0x10, already written.
TEST_F(Mfifo, RefTagsReadOutsideTheRing) {
  data(ps2::ee_ram, 0x9000, 2, 60);
  spr_tag(0x000, kRef, 2, 0x9000);
  spr_tag(0x010, kEnd, 0);
  wr(8, kMadr, kRing);
  produce(0, 2);
  start_chain(1, kRing);
  EXPECT_EQ(marks(), (std::vector<u32>{60, 61}));
  EXPECT_FALSE(running(1));
}

// ---- scratchpad channels -----------------------------------------------------------

TEST_F(DmacTest, SprFromInterleaveSkipsEveryTqwc) {
  data(ps2::ee_scratchpad, 0x200, 4, 1);
  // Cleared so that the zero expected in the skipped quadword cannot be missed because of old
  // data.
  std::memset(ps2::ee_ram + 0x8000, 0, 0x100);
  // Transfer two quadwords, then skip one. The skip applies to main memory only; the scratchpad
  // side stays contiguous.
  dmac_write_reg(kDSqwc, (2u << 16) | 1u);
  wr(8, kMadr, 0x8000);
  wr(8, kSadr, 0x200);
  wr(8, kQwc, 4);
  wr(8, kChcr, kChcrStr | kInterleave);
  u32 w;
  const u32 at[4] = {0, 16, 48, 64};
  for (u32 i = 0; i < 4; ++i) {
    std::memcpy(&w, ps2::ee_ram + 0x8000 + at[i], 4);
    EXPECT_EQ(w, i + 1) << at[i];
  }
  std::memcpy(&w, ps2::ee_ram + 0x8000 + 32, 4);
  EXPECT_EQ(w, 0u) << "skipped";
  // Two groups of three quadwords, 6 * 16 = 96: the skip after the last group counts too.
  EXPECT_EQ(rd(8, kMadr), 0x8000u + 96);
  EXPECT_EQ(rd(8, kSadr), 0x240u);
  EXPECT_EQ(rd(8, kQwc), 0u);
  EXPECT_TRUE(dstat(8));
}

TEST_F(DmacTest, SprToInterleaveGathersEveryTqwc) {
  const u32 at[4] = {0, 16, 48, 64};
  for (u32 i = 0; i < 4; ++i) data(ps2::ee_ram, 0x8000 + at[i], 1, 10 + i);
  dmac_write_reg(kDSqwc, (2u << 16) | 1u);
  wr(9, kMadr, 0x8000);
  // Two quadwords before the scratchpad's end at 0x4000, so the third lands at 0 and SADR finishes
  // at 0x20.
  wr(9, kSadr, 0x3FE0);
  wr(9, kQwc, 4);
  wr(9, kChcr, kChcrStr | kInterleave);
  u32 w;
  const u32 spr[4] = {0x3FE0, 0x3FF0, 0x0000, 0x0010};
  for (u32 i = 0; i < 4; ++i) {
    std::memcpy(&w, ps2::ee_scratchpad + spr[i], 4);
    EXPECT_EQ(w, 10 + i);
  }
  EXPECT_EQ(rd(9, kMadr), 0x8000u + 96);
  EXPECT_EQ(rd(9, kSadr), 0x20u);
  EXPECT_TRUE(dstat(9));
}

// A group of zero quadwords would never bring QWC down, so the mode falls back to a plain copy.
TEST_F(DmacTest, InterleaveWithTqwcZeroIsANormalBlock) {
  data(ps2::ee_scratchpad, 0x200, 3, 1);
  wr(8, kMadr, 0x8000);
  wr(8, kSadr, 0x200);
  wr(8, kQwc, 3);
  wr(8, kChcr, kChcrStr | kInterleave);
  u32 w;
  std::memcpy(&w, ps2::ee_ram + 0x8020, 4);
  EXPECT_EQ(w, 3u);
  EXPECT_EQ(rd(8, kMadr), 0x8030u);
}

// Channel 8 reads its tags at SADR, in line with the data, and a tag's address is the destination
// in main memory. SADR passes both tags and blocks: 16 + 32 + 16 + 16 = 0x50.
TEST_F(DmacTest, SprFromChainTakesItsTagsFromTheScratchpad) {
  auto spr_tag = [](u32 at, u32 id, u32 qwc, u32 addr) {
    const u64 lo = u64{qwc} | (u64{id} << 28) | (u64{addr} << 32);
    std::memcpy(ps2::ee_scratchpad + at, &lo, 8);
  };
  spr_tag(0x000, kCnt, 2, 0xA000);
  data(ps2::ee_scratchpad, 0x010, 2, 1);
  spr_tag(0x030, kEnd, 1, 0xB000);
  data(ps2::ee_scratchpad, 0x040, 1, 3);
  wr(8, kSadr, 0);
  wr(8, kChcr, kChcrStr | kChain);
  u32 w;
  std::memcpy(&w, ps2::ee_ram + 0xA010, 4);
  EXPECT_EQ(w, 2u);
  std::memcpy(&w, ps2::ee_ram + 0xB000, 4);
  EXPECT_EQ(w, 3u);
  EXPECT_EQ(rd(8, kMadr), 0xB010u);
  EXPECT_EQ(rd(8, kSadr), 0x50u);
  EXPECT_EQ(rd(8, kChcr) >> 28, 7u);
  EXPECT_FALSE(running(8));
}

TEST_F(DmacTest, SprFromChainFinishesALeftBlockFirst) {
  // A block of 2 at SADR 0x100; the next tag (end(1) to 0xD000) at 0x120.
  data(ps2::ee_scratchpad, 0x100, 2, 1);
  const u64 end_tag = 1 | (7ull << 28) | (0xD000ull << 32);
  std::memcpy(ps2::ee_scratchpad + 0x120, &end_tag, 8);
  data(ps2::ee_scratchpad, 0x130, 1, 3);
  for (u32 tag_bits : {0x10000000u, 0x70000000u}) {
    SCOPED_TRACE(tag_bits);
    dmac_reset();
    // The cnt case writes 3 here, and the end case after it expects 0, so the destination is
    // cleared each time.
    std::memset(ps2::ee_ram + 0xD000, 0, 16);
    wr(8, kMadr, 0xC000);
    wr(8, kQwc, 2);
    wr(8, kSadr, 0x100);
    wr(8, kChcr, kChcrStr | kChain | tag_bits);
    u32 w;
    std::memcpy(&w, ps2::ee_ram + 0xC010, 4);
    EXPECT_EQ(w, 2u);
    std::memcpy(&w, ps2::ee_ram + 0xD000, 4);
    // An end block is the last; after a cnt block the next tag is read.
    EXPECT_EQ(w, tag_bits == 0x70000000u ? 0u : 3u);
    // The left block moves SADR to 0x120; the cnt case then also takes the tag and its quadword,
    // up to 0x140.
    EXPECT_EQ(rd(8, kSadr), tag_bits == 0x70000000u ? 0x120u : 0x140u);
    EXPECT_EQ(rd(8, kQwc), 0u);
    EXPECT_FALSE(running(8));
  }
}

// A ref tag's data lies elsewhere, so the next tag follows at once at 0x1010. Only the two data
// quadwords move SADR, as TTE is off.
TEST_F(DmacTest, SprToChainWritesBlocksAtSadr) {
  tag(0x1000, kRef, 2, 0x3000);
  data(ps2::ee_ram, 0x3000, 2, 5);
  tag(0x1010, kEnd, 0);
  wr(9, kSadr, 0x800);
  start_chain(9, 0x1000);
  u32 w;
  std::memcpy(&w, ps2::ee_scratchpad + 0x810, 4);
  EXPECT_EQ(w, 6u);
  EXPECT_EQ(rd(9, kSadr), 0x820u);
  EXPECT_FALSE(running(9));
}

// ---- IPU hand-off ----------------------------------------------------------------------

using DmacIpu = DmacTest;

// First word of every quadword in the IPU's input FIFO.
std::vector<u32> pulled_words() {
  const std::vector<u8>& in = ps2::ipu::state().in_fifo;
  std::vector<u32> words;
  // Copies without consuming, and leaves out a tail shorter than 16 bytes.
  for (size_t k = 0; k + 16 <= in.size(); k += 16) {
    u32 w;
    std::memcpy(&w, in.data() + k, 4);
    words.push_back(w);
  }
  return words;
}

// The IPU tops its input FIFO up as soon as channel 4 starts: what it pulled
// is what the channel's tags delivered, in order.
TEST_F(DmacIpu, PullsWalkChannel4Tags) {
  // Starts with an empty FIFO, so that its contents are only what channel 4 delivers.
  ps2::ipu::reset();
  tag(0x1000, kCnt, 1);
  data(ps2::ee_ram, 0x1010, 1, 1);
  tag(0x1020, kRef, 2, 0x4000);
  data(ps2::ee_ram, 0x4000, 2, 2);
  tag(0x1030, kCnt, 0);
  tag(0x1040, kRefe, 1, 0x5000);
  data(ps2::ee_ram, 0x5000, 1, 4);
  wr(4, kTadr, 0x1000);
  wr(4, kChcr, kChcrStr | kChcrDir | kChain);
  EXPECT_EQ(pulled_words(), (std::vector<u32>{1, 2, 3, 4}));
  EXPECT_FALSE(running(4));
  EXPECT_TRUE(dstat(4));
  u8 q[16];
  EXPECT_FALSE(dmac_ipu_to_pull(q)) << "a stopped channel gives nothing";
}

// The tag gives no data and is also the last, so the pull must fail and the channel must be closed
// with its completion bit set.
TEST_F(DmacIpu, ARefeOfNothingEndsAtTheFirstPull) {
  tag(0x1000, kRefe, 0, 0x4000);
  wr(4, kTadr, 0x1000);
  wr(4, kChcr, kChcrStr | kChain);
  u8 q[16];
  EXPECT_FALSE(dmac_ipu_to_pull(q));
  EXPECT_FALSE(running(4));
  EXPECT_TRUE(dstat(4));
}

// No data and no end tag ever come, so the search for a quadword has to give up and stop the
// channel.
TEST_F(DmacIpu, ALoopOfEmptyTagsEndsThePull) {
  tag(0x1000, kNext, 0, 0x1000);
  wr(4, kTadr, 0x1000);
  wr(4, kChcr, kChcrStr | kChain);
  u8 q[16];
  EXPECT_FALSE(dmac_ipu_to_pull(q));
  EXPECT_FALSE(running(4));
}

TEST_F(DmacIpu, NormalPullsEndWithTheBlock) {
  ps2::ipu::reset();
  data(ps2::ee_ram, 0x2000, 2, 8);
  wr(4, kMadr, 0x2000);
  wr(4, kQwc, 2);
  wr(4, kChcr, kChcrStr);
  EXPECT_EQ(pulled_words(), (std::vector<u32>{8, 9}));
  EXPECT_FALSE(running(4));
  EXPECT_EQ(rd(4, kMadr), 0x2020u);
  u8 q[16];
  EXPECT_FALSE(dmac_ipu_to_pull(q));
}

// Channel 3 moves nothing on its own: once started it stays running, and each push stores one
// quadword at MADR until QWC runs out.
TEST_F(DmacIpu, PushesFillChannel3AndAreRefusedWhenItIsStopped) {
  u8 q[16];
  std::memset(q, 0x5A, 16);
  EXPECT_FALSE(dmac_ipu_from_push(q)) << "never started";
  wr(3, kMadr, 0x6000);
  wr(3, kQwc, 2);
  wr(3, kChcr, kChcrStr);
  ASSERT_TRUE(running(3));
  EXPECT_TRUE(dmac_ipu_from_push(q));
  EXPECT_TRUE(dmac_ipu_from_push(q));
  EXPECT_FALSE(running(3));
  EXPECT_TRUE(dstat(3));
  EXPECT_EQ(ps2::ee_ram[0x601F], 0x5A);
  EXPECT_EQ(rd(3, kMadr), 0x6020u);
  // MADR now points here, so a push wrongly accepted after the end would overwrite these zeros.
  std::memset(ps2::ee_ram + 0x6020, 0, 16);
  EXPECT_FALSE(dmac_ipu_from_push(q));
  EXPECT_EQ(ps2::ee_ram[0x6020], 0) << "a refused qword is not written";
}

}  // namespace
