/*
 * Drives the VIF command interpreter with hand-built command words and checks what comes out:
 * registers, the VIF records, VU memory and registers, GIF tag counts, raised interrupts and
 * messages on stderr. Most tests go through `feed`, which hands whole qwords to the FIFO entry;
 * others call vif_process with an exact word count where padding would disturb the result. All of
 * this state is global, so the fixture clears it before each test, and tables that write registers
 * reset again for each row. Command counts are process-wide, which is why several tests compare
 * them with a value read beforehand.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dmac/dmac.h"
#include "gs/gif.h"
#include "hw/hw.h"
#include "state/stream.h"
#include "tests/support/capture_stderr.h"
#include "vif/vif.h"
#include "vu/vu1.h"
#include "vu/vu_memory.h"

namespace {

// The fields are not masked: a `num` above 0xFF or an `imm` above 0xFFFF would spill into the
// field above it. For example, code(0x6C, 2, 0x10) is 0x6C020010.
constexpr u32 code(u32 cmd, u32 num = 0, u32 imm = 0) { return cmd << 24 | num << 16 | imm; }
// The interrupt bit, the top bit of the command byte. It is ORed onto a command to make the VIF
// stall after running it.
constexpr u32 kI = 1u << 31;

// Lower/upper words of small VU programs.
constexpr u32 kLowerNop = 0x8000033C;
constexpr u32 kUpperNop = 0x000002FF;
constexpr u32 kUpperEnd = 0x400002FF;  // E bit
// The source register field stays 0, which is VI00 and reads as zero, so the target simply
// receives `imm`. Keep `imm` below 0x800, because higher bits would run into the register fields.
constexpr u32 iaddiu(u32 it, u32 imm) { return 0x08u << 25 | it << 16 | imm; }

// Interrupt lines in the order they were raised. Tests compare the whole list, so an extra
// interrupt fails as well as a missing one.
std::vector<u32> raised;
void record_raise(u32 line) { raised.push_back(line); }

class Vif : public ::testing::Test {
 protected:
  void SetUp() override {
    vif_reset();
    vif_reset_worker_copy();
    vu1_reset();
    // Zeroed memory is a precondition of later checks: the split UNPACK test expects zeros before
    // its data is complete, and the MPG tests need their words to differ from what is there.
    std::memset(vu0_micro, 0, sizeof vu0_micro);
    std::memset(vu1_micro, 0, sizeof vu1_micro);
    std::memset(vu0_data, 0, sizeof vu0_data);
    std::memset(vu1_data, 0, sizeof vu1_data);
    raised.clear();
    // Installed after the resets and the clear, so nothing done during set-up can end up in the
    // list.
    ps2::hw::intc_raise_observer = record_raise;
  }
  void TearDown() override { ps2::hw::intc_raise_observer = nullptr; }

  // Feeds words as whole qwords, NOP-padded.
  static void feed(u32 vif, std::vector<u32> words) {
    while (words.size() % 4) words.push_back(0);
    // The count is in qwords. Padding words are processed like others, so CODE usually reads as a
    // NOP after a short feed, and after an incomplete command they are taken as its data.
    vif_fifo_write(vif, words.data(), static_cast<u32>(words.size() / 4));
  }
  static VifState& ee() { return vif_state(kVifRecordEe); }

  // IADDIU VI01, VI00, `mark`, then the end: proves the program ran.
  static std::vector<u32> marker_program_mpg(u32 at, u32 mark) {
    // NUM 3 loads three instructions of two words each, lower word first. The E bit sits in the
    // second pair, and the third pair fills the slot that still runs after it. `at` counts 8-byte
    // pairs, so 8 means byte 0x40.
    return {code(0x4A, 3, at), iaddiu(1, mark), kUpperNop, kLowerNop, kUpperEnd, kLowerNop, kUpperNop};
  }
};

// --- decoding ------------------------------------------------------------------

TEST(VifLength, TableOfCommands) {
  // UNPACK data is rounded up to whole words: V3-16 with NUM 3 is 3 * 3 * 2 = 18 bytes, hence 5
  // words. MPG takes two words per instruction and DIRECT four per qword, with 0 standing for the
  // largest count.
  struct Case {
    const char* name;
    u32 code;
    // CYCLE as STCYCL stores it, CL in the low byte and WL in the next. When WL is larger than CL,
    // only CL of every WL vectors come from the stream: CL 2, WL 3, NUM 5 reads 2 for the full
    // cycle and 2 for the remaining two, 4 in all.
    u32 cycle;
    // Data words that follow the code; the code word itself is not counted.
    u32 words;
  } cases[] = {
      {"NOP", code(0x00), 0, 0},
      {"STCYCL", code(0x01, 0, 0x0404), 0, 0},
      {"MSCAL with i bit", kI | code(0x14), 0, 0},
      {"STMASK", code(0x20), 0, 1},
      {"STROW", code(0x30), 0, 4},
      {"STCOL", code(0x31), 0, 4},
      {"MPG 3", code(0x4A, 3), 0, 6},
      {"MPG 0 is 256", code(0x4A, 0), 0, 512},
      {"DIRECT 2", code(0x50, 0, 2), 0, 8},
      {"DIRECT 0 is 65536 qwords", code(0x50, 0, 0), 0, 262144},
      {"DIRECTHL 1", code(0x51, 0, 1), 0, 4},
      {"unknown", code(0x08), 0, 0},
      {"V4-32 NUM 4", code(0x6C, 4), 0x0404, 16},
      {"V4-32 NUM 0 is 256", code(0x6C, 0), 0x0404, 1024},
      {"S-32 NUM 3", code(0x60, 3), 0x0101, 3},
      {"V3-16 NUM 3 (18 bytes)", code(0x69, 3), 0x0101, 5},
      {"V3-8 NUM 3 (9 bytes)", code(0x6A, 3), 0x0101, 3},
      {"S-8 NUM 5", code(0x62, 5), 0x0101, 2},
      {"V4-5 NUM 3", code(0x6F, 3), 0x0101, 2},
      {"vl 3 below V4 is 16-bit", code(0x67, 3), 0x0101, 3},  // V2 with vl 3: 32 bits
      {"filling CL 1 WL 2 NUM 4 reads 2", code(0x6C, 4), 0x0201, 8},
      {"filling CL 2 WL 3 NUM 5 reads 4", code(0x60, 5), 0x0302, 4},
      {"skipping CL 2 WL 1 reads all", code(0x60, 3), 0x0102, 3},
      {"mask bit does not change the length", code(0x7C, 2), 0x0101, 8},
  };
  for (const Case& c : cases) EXPECT_EQ(vif_command_length(c.code, c.cycle), c.words) << c.name;
}

// --- registers -------------------------------------------------------------------

TEST_F(Vif, RegisterWritesAndReads) {
  struct Case {
    const char* name;
    u32 vif, offset, value, read_offset, expect;
  } cases[] = {
      {"ERR stored", 1, 0x20, 0x7, 0x20, 0x7},
      {"MARK stored", 0, 0x30, 0x1234, 0x30, 0x1234},
      {"R2 stored", 1, 0x120, 0xDEAD, 0x120, 0xDEAD},
      {"C3 stored", 0, 0x170, 0xBEEF, 0x170, 0xBEEF},
      {"NUM is read-only", 1, 0x60, 5, 0x60, 0},
      {"CYCLE is read-only", 1, 0x40, 5, 0x40, 0},
      {"FBRST reads 0", 1, 0x10, 2, 0x10, 0},
      {"VIF0 STAT write ignored", 0, 0x00, 1u << 23, 0x00, 0},
      {"VIF1 STAT keeps only FDR, read with FQC", 1, 0x00, 0xFFFFFFFF, 0x00, 1u << 23 | 1u << 28},
      {"an offset off the table reads 0", 1, 0x3FC, 0x33, 0x3FC, 0},
  };
  for (const Case& c : cases) {
    // A fresh reset for each row, so a value that reads as 0 cannot depend on the rows before it.
    vif_reset();
    vif_write_reg(c.vif, c.offset, c.value);
    EXPECT_EQ(vif_read_reg(c.vif, c.read_offset), c.expect) << c.name;
  }
}

TEST_F(Vif, CommandsSetTheirRegisters) {
  // These are 17 words, which `feed` pads to 20, so the last command processed is a NOP.
  feed(1, {code(0x01, 0, 0x0A0B), code(0x03, 0, 0x7FF), code(0x04, 0, 0x123), code(0x05, 0, 6),
           code(0x07, 0, 0xBEEF), code(0x20), 0xCAFEF00D, code(0x30), 1, 2, 3, 4, code(0x31), 5, 6, 7, 8});
  EXPECT_EQ(vif_read_reg(1, 0x40), 0x0A0Bu);
  EXPECT_EQ(vif_read_reg(1, 0xA0), 0x3FFu);  // 10 bits
  EXPECT_EQ(vif_read_reg(1, 0x90), 0x123u);
  // The mode keeps its two low bits: 6 & 3 = 2.
  EXPECT_EQ(vif_read_reg(1, 0x50), 2u);
  EXPECT_EQ(vif_read_reg(1, 0x30), 0xBEEFu);
  EXPECT_EQ(vif_read_reg(1, 0x70), 0xCAFEF00Du);
  for (u32 k = 0; k < 4; ++k) {
    EXPECT_EQ(vif_read_reg(1, 0x100 + 0x10 * k), k + 1);
    EXPECT_EQ(vif_read_reg(1, 0x140 + 0x10 * k), k + 5);
  }
  EXPECT_EQ(vif_read_reg(1, 0x80), code(0x00));  // CODE: the last, a padding NOP
  EXPECT_EQ(vif_command_count(1, 0x30), 1u);
  EXPECT_EQ(vif_command_count(1, 0x01), 1u);
  // VIF0 kept nothing of it.
  EXPECT_EQ(vif_read_reg(0, 0x40), 0u);
}

TEST_F(Vif, UnknownCommandIsReportedAndConsumesOneWord) {
  testsupport::StderrCapture cap;
  std::vector<u32> w = {code(0x08, 0x12, 0x3456), code(0x07, 0, 9)};
  // vif_process counts words, not qwords. Both words are used and the MARK takes effect, which
  // shows that the unknown code did not swallow its neighbour as data.
  EXPECT_EQ(vif_process(0, w.data(), 2), 2u);
  const auto lines = cap.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "[vif0] unknown command 0x08123456");
  EXPECT_EQ(vif_read_reg(0, 0x30), 9u);
}

// --- incomplete commands -------------------------------------------------------

TEST_F(Vif, CommandSplitAcrossBlocksRunsOnlyWhenComplete) {
  // STCYCL 4/4, V4-32 NUM 2 at 0x10 (8 data words), then MARK.
  std::vector<u32> first = {code(0x01, 0, 0x0404), code(0x6C, 2, 0x10), 1, 2};
  std::vector<u32> second = {3, 4, 5, 6, 7, 8, code(0x07, 0, 0x77), 0};
  // STCYCL runs at once and leaves the queue. The UNPACK needs nine words with its code, so it has
  // to wait.
  vif_fifo_write(1, first.data(), 1);
  EXPECT_EQ(ee().pending.size(), 3u);  // the code and two data words
  u32 q[4];
  // UNPACK addresses count qwords, so 0x10 is byte 0x100.
  std::memcpy(q, vu1_data + 0x100, 16);
  EXPECT_EQ(q[0], 0u);  // nothing yet
  EXPECT_EQ(vif_command_count(1, 0x6C), 0u);
  // The three waiting words and eight new ones make 11: nine for the UNPACK, then the MARK and a
  // closing NOP.
  vif_fifo_write(1, second.data(), 2);
  EXPECT_TRUE(ee().pending.empty());
  u32 got[8];
  std::memcpy(got, vu1_data + 0x100, 32);
  for (u32 k = 0; k < 8; ++k) EXPECT_EQ(got[k], k + 1);
  EXPECT_EQ(vif_read_reg(1, 0x30), 0x77u);
}

TEST_F(Vif, DirectWithImmediateZeroWaitsForAllItsData) {
  // The 1024 qwords hold the code and 4095 data words, far short of the 262144 that an immediate
  // of 0 asks for, so the whole block stays queued.
  std::vector<u32> w(4 * 1024, 0);
  w[0] = code(0x50, 0, 0);
  w[1] = code(0x07, 0, 1);  // data of the DIRECT, not a MARK
  vif_fifo_write(0, w.data(), 1024);
  EXPECT_EQ(vif_command_count(0, 0x50), 0u);
  EXPECT_EQ(vif_state(kVifRecord0).pending.size(), 4096u);
  EXPECT_EQ(vif_read_reg(0, 0x30), 0u);
}

// --- i bit and stall ---------------------------------------------------------------

TEST_F(Vif, IBitMscalRunsTheProgramThenStops) {
  feed(1, marker_program_mpg(0, 5));
  feed(1, {kI | code(0x14, 0, 0), code(0x07, 0, 0x42)});
  EXPECT_EQ(vu1_regs.vi[1], 5u);  // the program ran before the stop
  EXPECT_EQ(vif_stalled(1), 1u);
  // Both bits 10 and 11 must be set, so the mask is compared with itself rather than tested for
  // non-zero.
  EXPECT_EQ(vif_read_reg(1, 0x00) & 0xC00u, 0xC00u);
  EXPECT_EQ(raised, (std::vector<u32>{5}));
  EXPECT_EQ(vif_read_reg(1, 0x30), 0u);  // the MARK waits
  // More words only queue up.
  feed(1, {code(0x07, 0, 0x43)});
  EXPECT_EQ(vif_read_reg(1, 0x30), 0u);
  vif_write_reg(1, 0x10, 8);  // STC
  EXPECT_EQ(vif_stalled(1), 0u);
  EXPECT_EQ(vif_read_reg(1, 0x00) & 0x3F00u, 0u);
  // Clearing the stall runs the queue within the register write: MARK 0x42 first, then 0x43, which
  // is the value left.
  EXPECT_EQ(vif_read_reg(1, 0x30), 0x43u);
  EXPECT_TRUE(ee().pending.empty());
  // Resuming must not raise the interrupt of the stalled command a second time.
  EXPECT_EQ(raised.size(), 1u);
}

TEST_F(Vif, StallAndInterruptLinePerVif) {
  struct Case {
    u32 vif;
    u32 err;
    bool stalls;
    u32 line;
  } cases[] = {{0, 0, true, 4}, {1, 0, true, 5}, {0, 1, false, 0}, {1, 1, false, 0}};
  for (const Case& c : cases) {
    vif_reset();
    raised.clear();
    vif_write_reg(c.vif, 0x20, c.err);
    feed(c.vif, {kI | code(0x07, 0, 1), code(0x07, 0, 2)});
    SCOPED_TRACE(testing::Message() << "vif " << c.vif << " err " << c.err);
    EXPECT_EQ(vif_stalled(c.vif), c.stalls ? 1u : 0u);
    EXPECT_EQ(vif_read_reg(c.vif, 0x30), c.stalls ? 1u : 2u);
    if (c.stalls) {
      EXPECT_EQ(raised, (std::vector<u32>{c.line}));
    } else {
      EXPECT_TRUE(raised.empty());
    }
  }
}

TEST_F(Vif, ResetKeepsRowAndColumnAndDropsPendingWords) {
  feed(1, {code(0x30), 1, 2, 3, 4, code(0x31), 5, 6, 7, 8, code(0x03, 0, 9), code(0x01, 0, 0x0101)});
  feed(1, {kI | code(0x07, 0, 3), code(0x07, 0, 4)});
  ASSERT_EQ(vif_stalled(1), 1u);
  // Sets FDR first, so the STAT read of 0 below shows that the reset clears this bit too.
  vif_write_reg(1, 0x00, 1u << 23);
  vif_write_reg(1, 0x10, 1 | 8);  // RST first: STC finds nothing stalled
  EXPECT_EQ(vif_stalled(1), 0u);
  EXPECT_TRUE(ee().pending.empty());
  EXPECT_EQ(vif_read_reg(1, 0x00), 0u);
  EXPECT_EQ(vif_read_reg(1, 0x30), 0u);  // MARK zeroed, the queued one dropped
  EXPECT_EQ(vif_read_reg(1, 0xA0), 0u);
  EXPECT_EQ(vif_read_reg(1, 0x40), 0u);
  // The reset clears MARK, BASE and CYCLE, but the row and column registers must survive it.
  for (u32 k = 0; k < 4; ++k) {
    EXPECT_EQ(vif_read_reg(1, 0x100 + 0x10 * k), k + 1);
    EXPECT_EQ(vif_read_reg(1, 0x140 + 0x10 * k), k + 5);
  }
}

TEST_F(Vif, StatReadShowsDbfAndFdr) {
  // MSCAL runs whatever is in program memory, so a program that ends has to be loaded first.
  feed(1, marker_program_mpg(0, 1));
  feed(1, {code(0x03, 0, 0x10), code(0x02, 0, 0x20)});
  EXPECT_EQ(vif_read_reg(1, 0x00) & 0x80u, 0u);
  feed(1, {code(0x14)});  // one MSCAL flips DBF
  EXPECT_EQ(vif_read_reg(1, 0x00) & 0x80u, 0x80u);
  vif_write_reg(1, 0x00, 1u << 23);
  // Only FDR was written. Bit 28 is added on reading while FDR is set and goes away with it,
  // whereas DBF is untouched by STAT writes.
  EXPECT_EQ(vif_read_reg(1, 0x00), 0x80u | 1u << 23 | 1u << 28);
  vif_write_reg(1, 0x00, 0);
  EXPECT_EQ(vif_read_reg(1, 0x00), 0x80u);
}

// --- double buffer and program starts -----------------------------------------------

TEST_F(Vif, OffsetThenTwoMscals) {
  feed(1, marker_program_mpg(0, 1));
  // BASE has to come before OFFSET, because OFFSET clears DBF and loads TOPS from BASE. TOPS is
  // therefore 0x100 here, and the first start moves it to 0x100 + 0x80.
  feed(1, {code(0x03, 0, 0x100), code(0x04, 0, 0x33), code(0x02, 0, 0x80)});
  EXPECT_EQ(ee().tops, 0x100u);
  EXPECT_EQ(ee().dbf, 0u);
  feed(1, {code(0x14)});
  EXPECT_EQ(ee().top, 0x100u);
  EXPECT_EQ(ee().tops, 0x180u);  // BASE + OFST
  EXPECT_EQ(ee().itop, 0x33u);
  EXPECT_EQ(ee().dbf, 1u);
  // The array holds the TOP of both units first and then the ITOP of both: index 0 and 1 for VU0
  // and VU1 TOP, 2 and 3 for their ITOP.
  EXPECT_EQ(vu_top_itop[1], 0x100u);  // VU1 TOP
  EXPECT_EQ(vu_top_itop[3], 0x33u);   // VU1 ITOP
  feed(1, {code(0x15)});
  EXPECT_EQ(ee().top, 0x180u);
  EXPECT_EQ(ee().tops, 0x100u);  // back to BASE
  EXPECT_EQ(ee().dbf, 0u);
}

TEST_F(Vif, MscalAndMscntStartWhereTheyShould) {
  // Marker at 0x40 (pair 8) and another at 0x80; MSCAL 8 runs the first,
  // MSCNT then runs on from the unit's TPC.
  feed(1, marker_program_mpg(8, 7));
  // Cleared so that the 7 checked below can come only from the program started next.
  vu1_regs.vi[1] = 0;
  feed(1, {code(0x14, 0, 8)});
  EXPECT_EQ(vu1_regs.vi[1], 7u);
  feed(1, marker_program_mpg(16, 9));
  // TPC is in bytes while MPG and MSCAL count pairs, so pair 16 is 128. It is set by hand because
  // MSCNT carries no address of its own.
  vu1_regs.tpc = 16 * 8;
  EXPECT_EQ(vu_tpc(1), 16u * 8);
  feed(1, {code(0x17)});
  EXPECT_EQ(vu1_regs.vi[1], 9u);
}

TEST_F(Vif, Vif0MscalSetsItopAndRunsOnVu0) {
  feed(0, {code(0x4A, 3, 0), iaddiu(1, 6), kUpperNop, kLowerNop, kUpperEnd, kLowerNop, kUpperNop});
  feed(0, {code(0x04, 0, 0x2A), code(0x14)});
  EXPECT_EQ(vif_state(kVifRecord0).itop, 0x2Au);
  EXPECT_EQ(vu_top_itop[2], 0x2Au);  // VU0 ITOP
  EXPECT_EQ(vu_top_itop[0], 0u);     // VU0 TOP
}

// --- the GIF side ------------------------------------------------------------------

TEST_F(Vif, DirectSendsOnPathTwoAndMskpath3SetsTheMask) {
  // In the feed below, three NOPs put the DIRECT code in the last word of its qword, so its data
  // starts on a qword boundary.
  const u64 before = gif_tag_count(2, 0);
  // DIRECT 2: a PACKED A+D tag with one loop, then its data qword (PRIM).
  feed(1, {0, 0, 0, code(0x50, 0, 2), 1 | 1u << 15, 0x10000000, 0xE, 0, 3, 0, 0, 0});
  EXPECT_EQ(gif_tag_count(2, 0), before + 1);
  EXPECT_TRUE(ee().pending.empty());
  // Bit 15 of the immediate is the mask: 0x8000 masks PATH3 and 0 opens it again.
  feed(1, {code(0x06, 0, 0x8000)});
  EXPECT_NE(gif_mode_word() & kGifModePath3Mask, 0u);
  feed(1, {code(0x06, 0, 0)});
  EXPECT_EQ(gif_mode_word() & kGifModePath3Mask, 0u);
}

// --- MPG ------------------------------------------------------------------------------

TEST_F(Vif, MpgWritesAndNotifiesOnlyOnChange) {
  // The address is the last pair of the 16 KB program memory, byte 0x3FF8, so the second
  // instruction has to wrap.
  const std::vector<u32> prog = {code(0x4A, 2, 0x7FF), 0x11111111, 0x22222222, 0x33333333, 0x44444444};
  const u32 g0 = vu_code_dirty.generation[1];
  feed(1, prog);
  EXPECT_EQ(vu_code_dirty.generation[1], g0 + 1);  // once for two changed instructions
  u32 w[2];
  std::memcpy(w, vu1_micro + 0x7FF * 8, 8);
  EXPECT_EQ(w[0], 0x11111111u);
  EXPECT_EQ(w[1], 0x22222222u);
  std::memcpy(w, vu1_micro + 0, 8);  // the second wrapped to 0 (0x800 * 8 & 0x3FFF)
  EXPECT_EQ(w[0], 0x33333333u);
  feed(1, prog);
  EXPECT_EQ(vu_code_dirty.generation[1], g0 + 1);  // identical: nobody notified
}

TEST_F(Vif, Vif0MpgWrapsInFourKilobytes) {
  // VU0 has its own generation counter at index 0, separate from the VU1 counter at index 1.
  const u32 g0 = vu_code_dirty.generation[0];
  feed(0, {code(0x4A, 1, 0x200), 0xAAAA5555, 0x5555AAAA});  // 0x1000 & 0xFFF = 0
  u32 w[2];
  std::memcpy(w, vu0_micro, 8);
  EXPECT_EQ(w[0], 0xAAAA5555u);
  EXPECT_EQ(vu_code_dirty.generation[0], g0 + 1);
}

// --- save state -------------------------------------------------------------------------

TEST_F(Vif, SectionRoundTripsAllThreeRecords) {
  feed(1, {code(0x30), 1, 2, 3, 4, code(0x01, 0, 0x0404), code(0x03, 0, 5)});
  feed(1, {kI | code(0x07, 0, 3), code(0x6C, 4, 0), 9});  // stalled with an incomplete UNPACK waiting
  feed(0, {code(0x07, 0, 0x99)});
  // Written directly to give the third record a value that no command fed here would put there.
  vif_state(kVifRecordWorker).tops = 0x321;
  ps2::state::Writer w;
  vif_serialize(w);
  // Tag, three records of 94 bytes and the pending words.
  const size_t pending = ee().pending.size();
  // Each record is 90 fixed bytes and a 4-byte pending count. VIF1 holds the UNPACK code, the 9
  // and one padding word, so the total is 8 + 282 + 12 = 302 bytes.
  EXPECT_EQ(w.buffer.size(), 8 + 3 * 94 + 4 * pending);
  const VifState saved = ee();
  // Both resets are needed to clear all three records; otherwise the old values could pass for
  // restored ones.
  vif_reset();
  vif_reset_worker_copy();
  ps2::state::Reader r(w.buffer.data(), w.buffer.data() + w.buffer.size());
  vif_serialize(r);
  EXPECT_EQ(r.remaining(), 0u);
  EXPECT_EQ(ee().pending, saved.pending);
  EXPECT_EQ(ee().stalled, 1u);
  EXPECT_EQ(ee().cycle, 0x0404u);
  EXPECT_EQ(ee().r[3], 4u);
  EXPECT_EQ(vif_state(kVifRecord0).mark, 0x99u);
  EXPECT_EQ(vif_state(kVifRecordWorker).tops, 0x321u);
}

TEST_F(Vif, SectionWithAnImpossiblePendingCountIsRefused) {
  ps2::state::Writer w;
  vif_serialize(w);
  // The first record's pending count sits after its 90 fixed bytes.
  const u32 huge = 0x40000000;
  std::memcpy(w.buffer.data() + 8 + 90, &huge, 4);
  ps2::state::Reader r(w.buffer.data(), w.buffer.data() + w.buffer.size());
  EXPECT_THROW(vif_serialize(r), std::exception);
}

// Runs of NOPs are taken in one step; they must still count one by one, set
// CODE, and stop at the first non-NOP word wherever the run ends.
TEST_F(Vif, NopRunsCountAndStopAtTheNextCommand) {
  // The lengths lie below, at and just above multiples of four, with one long run, to catch a step
  // that skips or repeats words at the edge of a block.
  for (u32 run : {1u, 3u, 4u, 5u, 8u, 37u}) {
    SCOPED_TRACE(run);
    vif_reset();
    const u64 nops = vif_command_count(1, 0x00);
    std::vector<u32> w(run, 0);
    w.push_back(code(0x01, 0, 0x0204));  // STCYCL
    w.push_back(0);
    vif_process(1, w.data(), static_cast<u32>(w.size()));
    // The extra one is the NOP after STCYCL. The base count is read after the reset, because the
    // counts are process-wide.
    EXPECT_EQ(vif_command_count(1, 0x00), nops + run + 1);
    EXPECT_EQ(ee().cycle, 0x0204u);
    EXPECT_EQ(vif_read_reg(1, 0x80), 0u);  // CODE: the closing NOP
  }
  // A NOP with the i bit inside a run stalls right after it.
  vif_reset();
  std::vector<u32> w = {0, 0, 0, 0x80000000u, 0, 0, code(0x01, 0, 0x0101), 0};
  const u32 used = vif_process(1, w.data(), static_cast<u32>(w.size()));
  // Three plain NOPs and the one with the i bit are used; the STCYCL further on must not run.
  EXPECT_EQ(used, 4u);
  EXPECT_TRUE(ee().stalled);
  EXPECT_NE(ee().cycle, 0x0101u);
}

// NOP and STCYCL words are taken in runs too: each counts, the last STCYCL
// sets CYCLE, CODE is the last word, and the run ends at the next command
// or right after a word with the i bit.
TEST_F(Vif, NopAndStcyclRunsCountSetCycleAndStopWhereTheyShould) {
  const u32 stmask = code(0x20);
  const u32 stall_cycle = 0x80000000u | code(0x01, 0, 0x0202);
  struct Case {
    const char* name;
    std::vector<u32> words;
    // `used` is the number of words consumed, `nops` and `cycles` are how many of each command
    // were counted, and `last` is the CODE word left behind.
    u32 used, nops, cycles, cycle, last;
    bool stalled;
  };
  // In the first row the run ends at STMASK, which takes its data word 7 along, so 5 + 2 = 7 words
  // are used. In the third row the STCYCL with the i bit still sets CYCLE to 0x0202 before the
  // stall, and its full word, i bit included, stays in CODE.
  const Case cases[] = {
      {"mixed, then STMASK", {code(0x01, 0, 0x0101), 0, code(0x01, 0, 0x0202), 0, code(0x01, 0, 0x0303), stmask, 7},
       7, 2, 3, 0x0303, stmask, false},
      {"NOP run, then STCYCL last", {0, 0, code(0x01, 0, 0x0404)}, 3, 2, 1, 0x0404, code(0x01, 0, 0x0404), false},
      {"i bit on a STCYCL", {0, code(0x01, 0, 0x0101), stall_cycle, 0, code(0x01, 0, 0x0303)}, 3, 1, 2, 0x0202,
       stall_cycle, true},
      {"i bit on a NOP", {code(0x01, 0, 0x0101), 0x80000000u, code(0x01, 0, 0x0303)}, 2, 1, 1, 0x0101, 0x80000000u,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vif_reset();
    const u64 nops = vif_command_count(1, 0x00), cycles = vif_command_count(1, 0x01);
    EXPECT_EQ(vif_process(1, c.words.data(), static_cast<u32>(c.words.size())), c.used);
    EXPECT_EQ(vif_command_count(1, 0x00), nops + c.nops);
    EXPECT_EQ(vif_command_count(1, 0x01), cycles + c.cycles);
    EXPECT_EQ(ee().cycle, c.cycle);
    EXPECT_EQ(vif_read_reg(1, 0x80), c.last);  // CODE
    EXPECT_EQ(ee().stalled != 0, c.stalled);
  }
}

// --- end of run -------------------------------------------------------------------------

TEST_F(Vif, StatsListNonZeroCounts) {
  // Counts are process-wide: this test is the only one in its process feeding them.
  testsupport::StderrCapture cap;
  vif_stats();
  const auto before = cap.lines();
  // One line per VIF is printed even when nothing has been counted.
  ASSERT_EQ(before.size(), 2u);
  EXPECT_EQ(before[0].rfind("[vif0]", 0), 0u);
  EXPECT_EQ(before[1].rfind("[vif1]", 0), 0u);
  const u64 n0 = vif_command_count(0, 0x07);
  const u64 n1 = vif_command_count(1, 0x01);
  std::vector<u32> w = {code(0x07), code(0x07), code(0x01), code(0x17)};
  vif_process(0, w.data(), 2);
  // Passes only the third word. The last one, code 0x17, is never processed, so the line for VIF1
  // must not list it.
  vif_process(1, w.data() + 2, 1);
  EXPECT_EQ(vif_command_count(0, 0x07), n0 + 2);
  EXPECT_EQ(vif_command_count(1, 0x01), n1 + 1);
  testsupport::StderrCapture cap2;
  vif_stats();
  const auto lines = cap2.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find(" 07:" + std::to_string(n0 + 2)), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(" 01:" + std::to_string(n1 + 1)), std::string::npos) << lines[1];
  EXPECT_EQ(lines[1].find(" 17:"), std::string::npos) << lines[1];
}

}  // namespace
