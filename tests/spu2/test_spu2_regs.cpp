// The SPU2 register window, DMA and AutoDMA.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/spu2/spu2_fixture.h"

namespace {

using namespace spu2test;

using Regs = Spu2Test;

TEST_F(Regs, Kon32BitKeysVoice0AndVoices16To23) {
  // Bit n keys voice n across both halves: 0x0001 in the low one is voice 0, and 0x00FF in the
  // high one is voices 16 to 23.
  spu2_write(reg(0, 0x1A0), 0x00FF0001, 4);
  for (u32 v = 0; v < 24; ++v) {
    EXPECT_EQ(spu2.cores[0].voices[v].key_on_pending, (v == 0 || v >= 16) ? 1 : 0) << v;
    EXPECT_EQ(spu2.cores[1].voices[v].key_on_pending, 0) << v;
  }
  // Both halves also land in the shadow, low half first.
  EXPECT_EQ(spu2_read(reg(0, 0x1A0), 4), 0x00FF0001u);
}

TEST_F(Regs, KonThenKoffBeforeTheBatchNeverStarts) {
  put_flat_block(0x3000, 0, 0x7);
  w_addr(voice_addr_reg(0, 2, 0), 0x3000);
  w16(voice_reg(0, 2, 0xA), 0x1234);  // ENVX
  w16(reg(0, 0x1A0), 1u << 2);
  w16(reg(0, 0x1A4), 1u << 2);
  // Key-off drops the pending key-on, so the batch finds nothing to start. ENVX keeps the 0x1234
  // written by hand and block_addr stays 0 instead of taking 0x3000, which shows that none of the
  // start work ran.
  EXPECT_EQ(spu2.cores[0].voices[2].key_on_pending, 0);
  run_batches(1);
  EXPECT_EQ(spu2.cores[0].voices[2].phase, 0u);
  EXPECT_EQ(r16(voice_reg(0, 2, 0xA)), 0x1234u);
  EXPECT_EQ(spu2.cores[0].voices[2].block_addr, 0u);
}

TEST_F(Regs, KoffOfAPlayingVoiceReleases) {
  spu2.cores[1].voices[20].phase = 3;
  // 0x1A6 is the upper half of the key-off mask, so its bit 4 means voice 16 + 4 = 20.
  w16(reg(1, 0x1A6), 1u << 4);
  EXPECT_EQ(spu2.cores[1].voices[20].phase, 4u);
  spu2_key_on_off(1, 1u << 20, false);  // a silent voice stays off
  spu2.cores[1].voices[21].phase = 0;
  spu2_key_on_off(1, 1u << 21, false);
  EXPECT_EQ(spu2.cores[1].voices[21].phase, 0u);
}

TEST_F(Regs, NaxReadsTheWordAfterThePlayingOne) {
  Spu2Voice& v = spu2.cores[1].voices[5];
  v.block_addr = 0x1000;
  // The counter has 12 fraction bits, so 0x15000 is sample 21. Four samples share a word, 21 / 4 =
  // 5, and the register pair reads 0x1000 + 5 + 1 = 0x1006.
  v.counter = 0x15000;
  EXPECT_EQ(r16(voice_addr_reg(1, 5, 10)), 0x1006u);
  EXPECT_EQ(r16(voice_addr_reg(1, 5, 8)), 0u);
  v.block_addr = 0xFFFF8;
  v.counter = 0x1B000;  // word 6 of the block: 0xFFFF8 + 6 + 1
  EXPECT_EQ(r16(voice_addr_reg(1, 5, 8)), 0xFu);
  EXPECT_EQ(r16(voice_addr_reg(1, 5, 10)), 0xFFFFu);
  // A write sets nax itself, not the view.
  w_addr(voice_addr_reg(1, 5, 8), 0x23456);
  EXPECT_EQ(v.nax, 0x23456u);
}

TEST_F(Regs, DataPortWrapsAtTheEndOfSoundRam) {
  // 0xFFFFF is the last word of sound RAM. The port steps the address by one after a write, so the
  // second value goes to word 0 and the address ends at 1, read back as 0 in the high half and 1
  // in the low half.
  w_addr(reg(0, 0x1A8), 0xFFFFF);
  w16(reg(0, 0x1AC), 0xABCD);
  w16(reg(0, 0x1AC), 0x1234);
  EXPECT_EQ(spu2.ram[0xFFFFF], 0xABCD);
  EXPECT_EQ(spu2.ram[0], 0x1234);
  EXPECT_EQ(r16(reg(0, 0x1A8)), 0u);
  EXPECT_EQ(r16(reg(0, 0x1AA)), 1u);
}

// One row of the table: a 16-bit write, then a read. read_at differs from address where a write
// shows up in another register, as a volume does in its current-volume view.
struct RwCase {
  const char* name;
  u32 address;  // write here
  u32 value;
  u32 read_at;  // then read here
  u32 expect;
};

class RegisterTable : public Spu2Test, public ::testing::WithParamInterface<RwCase> {};

TEST_P(RegisterTable, WriteThenRead) {
  const RwCase& c = GetParam();
  w16(c.address, c.value);
  EXPECT_EQ(r16(c.read_at), c.expect) << c.name;
}

// A fixed volume shows up doubled in the current volume: 0x3FFF gives 0x7FFE, and 0x4000 gives
// 0x8000, which is negative as a signed value. With bit 15 set the value is a sweep and leaves the
// current volume as it was. The high address halves keep four bits, so 0xFFFF reads back as 0xF.
// Rows that expect 0 after a nonzero write pin registers that ignore it.
const RwCase kRwCases[] = {
    {"voll_fixed_sets_volxl", voice_reg(0, 3, 0), 0x3FFF, voice_reg(0, 3, 0xC), 0x7FFE},
    {"voll_0x4000_volxl_inverted", voice_reg(0, 3, 0), 0x4000, voice_reg(0, 3, 0xC), 0x8000},
    {"voll_sweep_keeps_volxl", voice_reg(0, 3, 0), 0x8123, voice_reg(0, 3, 0xC), 0},
    {"voll_reads_back", voice_reg(1, 23, 0), 0x8123, voice_reg(1, 23, 0), 0x8123},
    {"volr_fixed_sets_volxr", voice_reg(1, 0, 2), 0x1000, voice_reg(1, 0, 0xE), 0x2000},
    {"pitch", voice_reg(0, 7, 4), 0x4567, voice_reg(0, 7, 4), 0x4567},
    {"adsr1", voice_reg(0, 7, 6), 0x80FF, voice_reg(0, 7, 6), 0x80FF},
    {"adsr2", voice_reg(0, 7, 8), 0x1FC0, voice_reg(0, 7, 8), 0x1FC0},
    {"envx", voice_reg(0, 7, 0xA), 0x7000, voice_reg(0, 7, 0xA), 0x7000},
    {"volxl_write_ignored", voice_reg(0, 7, 0xC), 0x1111, voice_reg(0, 7, 0xC), 0},
    {"irqah_four_bits", reg(0, 0x19C), 0xFFFF, reg(0, 0x19C), 0xF},
    {"irqal", reg(1, 0x19E), 0x2345, reg(1, 0x19E), 0x2345},
    {"tsah_four_bits", reg(1, 0x1A8), 0x0013, reg(1, 0x1A8), 0x3},
    {"ssal", voice_addr_reg(0, 23, 2), 0x4444, voice_addr_reg(0, 23, 2), 0x4444},
    {"lsaxh", voice_addr_reg(1, 10, 4), 0x0007, voice_addr_reg(1, 10, 4), 0x7},
    {"admas", reg(0, 0x1B0), 0x0001, reg(0, 0x1B0), 0x1},
    {"attr", reg(1, 0x19A), 0x00C0, reg(1, 0x19A), 0xC0},
    {"unlisted_core_reg_is_shadow", reg(0, 0x180), 0x1234, reg(0, 0x180), 0x1234},
    {"unlisted_high_reg_is_shadow", reg(1, 0x35E), 0x4321, reg(1, 0x35E), 0x4321},
    {"kon_reads_shadow", reg(1, 0x1A2), 0x00F0, reg(1, 0x1A2), 0xF0},
    {"data_port_reads_shadow", reg(0, 0x1AC), 0x5555, reg(0, 0x1AC), 0x5555},
    {"statx_write_is_shadow_only", reg(0, 0x344), 0x0000, reg(0, 0x344), 0x80},
    {"mvoll_core0", kBase + 0x760, 0x3000, kBase + 0x760, 0x3000},
    {"bvolr_core0", kBase + 0x76E, 0x1234, kBase + 0x76E, 0x1234},
    {"evoll_core1", kBase + 0x78C, 0x0102, kBase + 0x78C, 0x0102},
    {"bvolr_core1", kBase + 0x796, 0x7001, kBase + 0x796, 0x7001},
    {"gap_after_core0_vols_reads_0", kBase + 0x770, 0x1111, kBase + 0x770, 0},
    {"end_of_vol_block_reads_0", kBase + 0x7AE, 0x1111, kBase + 0x7AE, 0},
    {"spdif_out", kBase + 0x7C0, 0x0021, kBase + 0x7C0, 0x21},
    {"spdif_mode", kBase + 0x7C6, 0x0900, kBase + 0x7C6, 0x900},
    {"spdif_media", kBase + 0x7C8, 0x0200, kBase + 0x7C8, 0x200},
    {"spdif_irqinfo_ignores_writes", kBase + 0x7C2, 0xFFFF, kBase + 0x7C2, 0},
    {"other_top_address_reads_0", kBase + 0x7F0, 0x1234, kBase + 0x7F0, 0},
};

// The row's name becomes part of the test name, so it must be unique in the table and hold just
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Spu2, RegisterTable, ::testing::ValuesIn(kRwCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Regs, ThirtyTwoBitAccessIsTwoHalvesLowFirst) {
  // The low half 0x0001 goes to the register at 0x19C, which holds the upper address bits, and the
  // high half 0x5678 to the one at 0x19E. The address is therefore 0x15678, although the 32-bit
  // read gives the halves back in the order written.
  spu2_write(reg(0, 0x19C), 0x56780001, 4);
  EXPECT_EQ(spu2.cores[0].irqa, 0x15678u);
  EXPECT_EQ(spu2_read(reg(0, 0x19C), 4), 0x56780001u);
  // VOLL and VOLR of voice 1 in one access.
  spu2_write(voice_reg(1, 1, 0), 0x20001000, 4);
  EXPECT_EQ(spu2.cores[1].voices[1].voll, 0x1000);
  EXPECT_EQ(spu2.cores[1].voices[1].volr, 0x2000);
}

TEST_F(Regs, EndxReadsBitsAndAnyWriteClears) {
  Spu2Core& c = spu2.cores[1];
  c.voices[0].endx = 1;
  c.voices[15].endx = 1;
  c.voices[16].endx = 1;
  c.voices[23].endx = 1;
  // Voices 0 and 15 are bits 0 and 15 of the low register, and voices 16 and 23 are bits 0 and 7
  // of the high one. A write clears the flags of its own half, whatever the value, so the high
  // half still reads 0x81 after the first write.
  EXPECT_EQ(r16(reg(1, 0x340)), 0x8001u);
  EXPECT_EQ(r16(reg(1, 0x342)), 0x81u);
  w16(reg(1, 0x340), 0);
  EXPECT_EQ(r16(reg(1, 0x340)), 0u);
  EXPECT_EQ(r16(reg(1, 0x342)), 0x81u);
  w16(reg(1, 0x342), 0x1234);
  EXPECT_EQ(r16(reg(1, 0x342)), 0u);
}

TEST_F(Regs, StatxAnswersZeroSixteenTimesAfterAttrBit15Rises) {
  EXPECT_EQ(r16(reg(0, 0x344)), 0x80u);
  w16(reg(0, 0x19A), 0x8000);
  // The clock stands still in this loop: it is the reads that use up the busy period, and the
  // seventeenth answers 0x80 again.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(r16(reg(0, 0x344)), 0u) << i;
  EXPECT_EQ(r16(reg(0, 0x344)), 0x80u);
  EXPECT_EQ(r16(reg(1, 0x344)), 0x80u);  // the other core is not busy
  // Bit 15 written again while set: no new busy period.
  w16(reg(0, 0x19A), 0x8000);
  EXPECT_EQ(r16(reg(0, 0x344)), 0x80u);
  // Bit 15 has to fall before it can rise again. After this 0, the write of 0x8040 is a new edge
  // and starts another busy period.
  w16(reg(0, 0x19A), 0);
  w16(reg(0, 0x19A), 0x8040);
  EXPECT_EQ(r16(reg(0, 0x344)), 0u);
}

TEST_F(Regs, StatxBusySurvivesTheReset) {
  w16(reg(1, 0x19A), 0x8000);
  // No read has used up the busy period yet, so the first one after the reset must still answer 0,
  // even though the reset clears ATTR itself.
  spu2_reset();
  EXPECT_EQ(r16(reg(1, 0x344)), 0u);
}

TEST_F(Regs, SpdifIrqInfoShowsBothFlags) {
  spu2.cores[0].irq_flag = 1;
  // Core 0 shows as bit 2 and core 1 as bit 3, so both together read 4 + 8 = 12.
  EXPECT_EQ(r16(kBase + 0x7C2), 4u);
  spu2.cores[1].irq_flag = 1;
  EXPECT_EQ(r16(kBase + 0x7C2), 12u);
}

TEST_F(Regs, AdmasZeroEmptiesTheRingButKeepsTheQueue) {
  Spu2Core& c = spu2.cores[1];
  c.adma_pos = 7;
  c.adma_count = 100;
  c.adma_queue.push_back(Spu2AdmaBlock{0x1000, 64, 7});
  w16(reg(1, 0x1B0), 0);
  // The position returns to 0 together with the count, while the queued block keeps its place.
  EXPECT_EQ(c.adma_pos, 0u);
  EXPECT_EQ(c.adma_count, 0u);
  EXPECT_EQ(c.adma_queue.size(), 1u);
}

TEST_F(Regs, ResetState) {
  w16(reg(0, 0x19A), 0x40);
  spu2.ram[5] = 9;
  spu2_reset();
  for (u32 core = 0; core < 2; ++core) {
    const Spu2Core& c = spu2.cores[core];
    EXPECT_EQ(c.irqa, 0x800u);
    EXPECT_EQ(c.mvol[0], 0x3FFF);
    EXPECT_EQ(c.bvol[1], 0x7FFF);
    EXPECT_EQ(c.avol[0], 0x7FFF);
    EXPECT_EQ(c.evol[0], 0);
    EXPECT_EQ(c.attr, 0);
  }
  EXPECT_EQ(spu2.ram[5], 0);
  // With started false, the next register access or DMA schedules the batch event afresh.
  EXPECT_FALSE(spu2.started);
}

TEST_F(Regs, FirstAccessStartsTheBatchClockOnce) {
  iop_clock.now = 1000;
  EXPECT_EQ(iop_event_first(), nullptr);
  (void)r16(reg(1, 0x19A));
  ASSERT_NE(iop_event_first(), nullptr);
  EXPECT_EQ(iop_event_first()->time, 1000u + 0x6000);
  EXPECT_EQ(iop_event_first()->kind, u32{kIopEventSpu2Batch});
  // Neither this write nor the DMA may queue a second batch event, or batches would run twice per
  // period. Channel -1 keeps a completion event out of the count below.
  w16(reg(0, 0x19A), 0);
  spu2_dma(0, 0, 0, true, -1);
  EXPECT_EQ(iop_events_in_order().size(), 1u);
  EXPECT_TRUE(spu2.started);
  EXPECT_EQ(spu2.next_batch, 1000u + 0x6000);
}

TEST_F(Regs, DmaStartsTheClockToo) {
  iop_clock.now = 5;
  spu2_dma(1, 0x100, 4, true, 7);
  EXPECT_TRUE(spu2.started);
  EXPECT_EQ(spu2.next_batch, 5u + 0x6000);
}

TEST_F(Regs, SinkGetsThirtyTwoFramesPerBatchAtAFixedCadence) {
  std::vector<u32> frames;
  std::vector<u64> times;
  spu2_set_sink([&](const i16*, u32 n) {
    frames.push_back(n);
    times.push_back(iop_now());
  });
  iop_clock.now = 100;
  (void)r16(reg(0, 0));
  run_to(100 + 0x6000 * 3);
  // A late run does not move the cadence.
  run_to(100 + 0x6000 * 5 + 777);
  run_to(100 + 0x6000 * 6);
  ASSERT_EQ(frames, std::vector<u32>(6, 32));
  // The fourth and fifth batches both run inside the late call, yet each sees its own due time in
  // iop_now(). The next batch is counted from that due time, so the extra 777 cycles do not add
  // up.
  EXPECT_EQ(times[3], 100u + 0x6000 * 4);
  EXPECT_EQ(times[4], 100u + 0x6000 * 5);
  EXPECT_EQ(spu2.next_batch, 100u + 0x6000 * 7);
  // 1,500 batches per second of IOP time.
  EXPECT_EQ(kIopCyclesPerMs * 1000 / kSpu2BatchCycles, 1500u);
}

TEST_F(Regs, PlainDmaWritesAndReadsAtTsa) {
  for (u32 i = 0; i < 16; ++i) put_iop16(0x1000 + 2 * i, static_cast<u16>(0x100 + i));
  w_addr(reg(1, 0x1A8), 0xFFFF8);
  iop_clock.now = 40;
  // The length is in 32-bit words, so 8 words move 16 halfwords. The address runs from 0xFFFF8 to
  // 0x100008, which wraps to 8.
  spu2_dma(1, 0x1000, 8, true, 7);
  for (u32 i = 0; i < 16; ++i) EXPECT_EQ(spu2.ram[(0xFFFF8 + i) & 0xFFFFF], 0x100 + i) << i;
  EXPECT_EQ(spu2.cores[1].tsa, 8u);
  EXPECT_EQ(spu2.cores[0].tsa, 0u);
  // Back out to IOP RAM, with the IOP address wrapping at 2 MB.
  w_addr(reg(1, 0x1A8), 0xFFFF8);
  spu2_dma(1, 0x1FFFFC, 2, false, 7);
  EXPECT_EQ(iop16(0x1FFFFC), 0x100);
  EXPECT_EQ(iop16(0x1FFFFE), 0x101);
  EXPECT_EQ(iop16(0x000000), 0x102);
  EXPECT_EQ(iop16(0x000002), 0x103);
  EXPECT_EQ(spu2.cores[1].tsa, 0xFFFFCu);
  run_to(200);
  // A transfer completes words / 4 + 64 cycles after its start, with the division rounded down.
  // Both start at cycle 40, so the later but shorter one ends first, at 104 against 106.
  EXPECT_EQ(done, (std::vector<DmaDone>{{40 + 2 / 4 + 64, 7}, {40 + 8 / 4 + 64, 7}}));
}

TEST_F(Regs, HugeDmaCountsEndAndWrap) {
  for (u32 i = 0; i < 8; ++i) put_iop16(2 * i, static_cast<u16>(0x700 + i));
  const u32 words = 0xFFFFu * 0xFFFFu;  // the largest a BCR can give
  spu2_dma(0, 0, words, true, 4);
  // The product is 0xFFFE0001 words. Doubled to halfwords it no longer fits 32 bits, so it is
  // widened first; the low 20 bits leave the address at 0xC0002.
  EXPECT_EQ(spu2.cores[0].tsa, static_cast<u32>((u64{words} * 2) & 0xFFFFF));
  // IOP RAM and sound RAM both hold 0x100000 halfwords, so each lap puts halfword 3 at word 3
  // again.
  EXPECT_EQ(spu2.ram[3], 0x703);
  spu2_dma(0, 0x1000, words, false, 4);
  w16(reg(1, 0x1B0), 2);
  spu2_dma(1, 0, words, true, 7);
  // Four times the word count overflows 32 bits, so the byte count stops at 0xFFFFFFFC instead of
  // wrapping. Two chunks of 1024 bytes went to the ring at once, hence the 2048 taken off.
  EXPECT_EQ(spu2.cores[1].adma_queue.front().bytes_left, 0xFFFFFFFCu - 2048);
  EXPECT_EQ(spu2.cores[1].adma_count, 512u);
}

TEST_F(Regs, DmaWithoutChannelCompletesNothing) {
  spu2_dma(0, 0, 8, true, -1);
  // With a channel number, a completion would come 8 / 4 + 64 = 66 cycles after the start, so this
  // run is long enough to see one.
  run_to(1000);
  EXPECT_TRUE(done.empty());
}

TEST_F(Regs, AutoDma4096BytesFillsTheRingInChunks) {
  // 4 chunks of 1024 bytes: 256 left samples, then 256 right ones.
  const u32 src = 0x10000;
  for (u32 chunk = 0; chunk < 4; ++chunk) {
    for (u32 k = 0; k < 256; ++k) {
      // The value names its origin: the top digit tells the chunk, with 0x8000 added for the right
      // side, and the low digits tell the sample.
      put_iop16(src + chunk * 1024 + 2 * k, static_cast<u16>(chunk * 0x1000 + k));
      put_iop16(src + chunk * 1024 + 512 + 2 * k, static_cast<u16>(0x8000 + chunk * 0x1000 + k));
    }
  }
  w16(reg(0, 0x1B0), 1);
  // 1024 words are 4096 bytes. Two chunks fill the 512 ring slots at once and the other 2048 bytes
  // wait in the queue.
  spu2_dma(0, src, 1024, true, 4);
  Spu2Core& c = spu2.cores[0];
  EXPECT_EQ(c.adma_count, 512u);
  ASSERT_EQ(c.adma_queue.size(), 1u);
  EXPECT_EQ(c.adma_queue.front().bytes_left, 2048u);
  EXPECT_EQ(c.adma_ring[0].left, 0);
  EXPECT_EQ(c.adma_ring[256].left, 0x1000);
  EXPECT_EQ(static_cast<u16>(c.adma_ring[257].right), 0x9001);
  EXPECT_EQ(spu2.ram[0x2000 + 3], 3);
  EXPECT_EQ(spu2.ram[0x2200 + 256], 0x9000);  // right halves follow the left ones

  std::vector<u32> after;
  for (u32 b = 0; b < 16; ++b) {
    run_to(spu2.next_batch);
    after.push_back(c.adma_count);
  }
  // A batch uses 32 samples. The eighth brings the count down to 512 - 8 * 32 = 256, which makes
  // room for a chunk, and the refill puts it back to 512 within the same batch. The sixteenth
  // takes the last chunk and empties the queue.
  const std::vector<u32> expect = {480, 448, 416, 384, 352, 320, 288, 512,
                                   480, 448, 416, 384, 352, 320, 288, 512};
  EXPECT_EQ(after, expect);
  EXPECT_TRUE(c.adma_queue.empty());
  // The third chunk landed in slots 0-255 again, the fourth in 256-511.
  EXPECT_EQ(spu2.ram[0x2000 + 5], 0x2005);
  EXPECT_EQ(spu2.ram[0x2000 + 256 + 5], 0x3005);
  EXPECT_TRUE(done.empty());
  // next_batch already points past the sixteenth batch, so one period is taken off. The completion
  // follows the last refill by 32 cycles and is not due at the batch itself.
  const u64 sixteenth = spu2.next_batch - kSpu2BatchCycles;
  run_to(sixteenth + 32);
  EXPECT_EQ(done, (std::vector<DmaDone>{{sixteenth + 32, 4}}));
}

TEST_F(Regs, AutoDmaOnlyWithTheCoresOwnBit) {
  w16(reg(1, 0x1B0), 1);  // core 1 needs bit 1
  spu2_dma(1, 0, 256, true, 7);
  EXPECT_EQ(spu2.cores[1].adma_count, 0u);
  w16(reg(1, 0x1B0), 2);
  // 256 words are 1024 bytes, one chunk, which gives 256 stereo samples.
  spu2_dma(1, 0, 256, true, 7);
  EXPECT_EQ(spu2.cores[1].adma_count, 256u);
}

TEST_F(Regs, ClearingChcrBit24OfAChannelEmptiesItsQueue) {
  constexpr u32 kMadr4 = 0x1F8010C0, kBcr4 = 0x1F8010C4, kChcr4 = 0x1F8010C8;
  w16(reg(0, 0x1B0), 1);
  iop_write32(kMadr4, 0x20000);
  iop_write32(kBcr4, (4u << 16) | 256);  // 1024 words
  iop_write32(kChcr4, 0x01000201);
  EXPECT_EQ(spu2.cores[0].adma_queue.size(), 1u);
  // Dropping bit 24 cancels the 2048 bytes still queued but leaves the 512 samples already in the
  // ring. Those last 512 / 32 = 16 batches, so the 40 run below go well past the point where a
  // completion could have come.
  iop_write32(kChcr4, 0x00000201);
  EXPECT_TRUE(spu2.cores[0].adma_queue.empty());
  EXPECT_EQ(spu2.cores[0].adma_count, 512u);
  run_batches(40);
  EXPECT_TRUE(done.empty());
}

}  // namespace
