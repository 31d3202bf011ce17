// The "spu2" state section.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "state/stream.h"
#include "tests/spu2/spu2_fixture.h"

namespace {

using namespace spu2test;

// The section name padded with zeros to eight bytes.
constexpr size_t kTag = 8;
// A 32-bit word count comes before the 16-bit words of sound RAM.
constexpr size_t kRamBytes = 4 + 0x100000 * 2;
constexpr size_t kVoiceBytes = 188;
// attr .. adma_count, the queue count, then the shadow.
constexpr size_t kCoreFixed = 2 + 2 + 4 + 4 + 16 + 1 + 2048 + 4 + 4 + 4 + 1024;
// The 8 is next_batch and the 1 is started, the last nine bytes of the section.
constexpr size_t kTail = 6 + 8 + 1;

std::vector<u8> save() {
  ps2::state::Writer w;
  spu2_serialize(w);
  return w.buffer;
}

// Reading must use up the whole buffer. A field written but not read back would leave bytes over
// and fail here, even if the values before it are right.
void load(const std::vector<u8>& bytes) {
  ps2::state::Reader r(bytes.data(), bytes.data() + bytes.size());
  spu2_serialize(r);
  EXPECT_EQ(r.remaining(), 0u);
}

// Copied byte by byte because an offset into the buffer need not be aligned for a u32.
u32 u32_at(const std::vector<u8>& b, size_t off) {
  u32 v;
  std::memcpy(&v, b.data() + off, 4);
  return v;
}

class State : public Spu2Test {
 protected:
  // Voices in every phase, a queued AutoDMA block and a few batches mixed.
  void mixing_state() {
    for (u32 k = 0; k < 2048; ++k) put_iop16(0x8000 + 2 * k, static_cast<u16>(k * 37));
    // 0x0700 makes this block loop to itself, while the pair at 0x6100 loops from its second block
    // (0x0300) to its first (0x0400). The voices therefore keep sounding for as long as a test
    // runs.
    put_flat_block(0x6000, 0x0700, 5);
    put_block(0x6100, 0x0400 | 0x12, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    put_block(0x6108, 0x0300 | 0x33, {9, 8, 7, 6});
    const u16 adsr1[] = {0x7F00, 0x00F0, 0x00FF, 0x00FF, 0x00FF};  // slow attack, decay, sustain, release
    for (u32 v = 0; v < 5; ++v) {
      w_addr(voice_addr_reg(0, v, 0), v % 2 ? 0x6100 : 0x6000);
      w16(voice_reg(0, v, 4), 0x0800 + 0x700 * v);
      w16(voice_reg(0, v, 6), adsr1[v]);
      // Voice 4 gets a slower release, so it is still fading after the 32-frame batch that follows
      // its key-off. That is how the release phase gets into the saved state.
      w16(voice_reg(0, v, 8), v == 4 ? 0x0005 : 0x0000);
      w16(voice_reg(0, v, 0), 0xC000 | (v * 3));  // sweeps
      w16(voice_reg(0, v, 2), 0x1234);
    }
    w16(reg(0, 0x1A0), 0x1F);
    w16(reg(1, 0x1B0), 2);
    w16(reg(1, 0x19A), 0x8040);
    w_addr(reg(1, 0x19C), 0x54321);
    w16(reg(0, 0x300), 0xBEEF);
    w16(kBase + 0x7C6, 0x900);
    // 4096 bytes: two chunks go to the ring and 2048 bytes stay queued. The three batches below
    // use 96 of the 512 samples, too few for a refill, so one queue entry remains.
    spu2_dma(1, 0x8000, 1024, true, 7);
    run_to(spu2.next_batch + kSpu2BatchCycles);
    w16(reg(0, 0x1A4), 1u << 4);  // release
    run_to(spu2.next_batch);
  }
};

TEST_F(State, LayoutPinned) {
  mixing_state();
  const std::vector<u8> b = save();
  const size_t queue = spu2.cores[0].adma_queue.size() + spu2.cores[1].adma_queue.size();
  EXPECT_EQ(queue, 1u);
  // A queued block takes 12 bytes, so the section's size depends on the queues.
  EXPECT_EQ(b.size(), kTag + kRamBytes + 2 * (24 * kVoiceBytes + kCoreFixed) + 12 * queue + kTail);
  EXPECT_EQ(std::memcmp(b.data(), "spu2\0\0\0\0", 8), 0);
  EXPECT_EQ(u32_at(b, kTag), 0x100000u);
  // Voice 1 of core 0: the record's fields at their natural offsets.
  const size_t v1 = kTag + kRamBytes + kVoiceBytes;
  const Spu2Voice& v = spu2.cores[0].voices[1];
  u16 voll;
  std::memcpy(&voll, &b[v1], 2);
  EXPECT_EQ(voll, v.voll);
  // Bytes 10, 11 and 51 lie between fields and must be written as zero, so that equal states give
  // equal bytes.
  EXPECT_EQ(b[v1 + 10], 0);
  EXPECT_EQ(b[v1 + 11], 0);
  EXPECT_EQ(u32_at(b, v1 + 28), v.ssa);
  EXPECT_EQ(b[v1 + 50], v.endx);
  EXPECT_EQ(b[v1 + 51], 0);
  EXPECT_EQ(u32_at(b, v1 + 52), v.phase);
  EXPECT_EQ(u32_at(b, v1 + 184), v.counter);
  // The tail: next_batch and started.
  u64 next;
  std::memcpy(&next, &b[b.size() - 9], 8);
  EXPECT_EQ(next, spu2.next_batch);
  EXPECT_EQ(b.back(), 1);
}

TEST_F(State, RoundTripMixesTheSame) {
  mixing_state();
  u32 phases = 0;
  // Bit n stands for phase n. The mask 0x1E picks phases 1 to 4 and leaves out phase 0, where the
  // unused voices are.
  for (const Spu2Voice& v : spu2.cores[0].voices) phases |= 1u << v.phase;
  EXPECT_EQ(phases & 0x1E, 0x1Eu) << "attack, decay, sustain and release all present";
  const std::vector<u8> saved = save();
  // The section holds neither the event queue nor the clock. Both are kept here and put back by
  // hand after the load; without the pending batch event the second run would mix nothing.
  const std::vector<IopEvent> events = iop_events_in_order();
  const u64 now = iop_clock.now;

  std::vector<i16> first, second;
  spu2_set_sink([&](const i16* s, u32 n) { first.insert(first.end(), s, s + 2 * n); });
  run_to(now + 20 * kSpu2BatchCycles);
  const std::vector<DmaDone> first_done = done;
  std::vector<u16> ram_after(spu2.ram, spu2.ram + kSpu2RamWords);

  iop_clock_reset();
  spu2_reset();
  load(saved);
  EXPECT_EQ(save(), saved);
  for (const IopEvent& e : events) iop_event_push(e);
  iop_clock.now = now;
  done.clear();
  spu2_set_sink([&](const i16* s, u32 n) { second.insert(second.end(), s, s + 2 * n); });
  run_to(now + 20 * kSpu2BatchCycles);
  // 20 batches of 32 stereo frames, 64 samples each.
  EXPECT_EQ(first.size(), 20u * 64);
  EXPECT_EQ(first, second);
  EXPECT_EQ(done, first_done);
  EXPECT_TRUE(std::equal(ram_after.begin(), ram_after.end(), spu2.ram));
}

TEST_F(State, BlockEndIsRebuiltFromSoundRam) {
  mixing_state();
  const std::vector<u8> saved = save();
  u8 before[2][24][2];
  std::memcpy(before, spu2.block_end, sizeof before);
  // The table is not in the section. Filling it with 0xFF first means that leftover values cannot
  // pass for rebuilt ones.
  std::memset(spu2.block_end, 0xFF, sizeof spu2.block_end);
  load(saved);
  EXPECT_EQ(std::memcmp(before, spu2.block_end, sizeof before), 0);
  EXPECT_EQ(spu2.block_end[0][1][1] + spu2.block_end[0][1][0], 1);  // one of the pair ends the loop
}

TEST_F(State, RamCountOtherThanTheFixedBlock) {
  mixing_state();
  const std::vector<u8> saved = save();
  const std::vector<u8> after_ram(saved.begin() + kTag + kRamBytes, saved.end());
  struct Case {
    const char* name;
    u32 count;
  };
  // A short count must leave the rest of sound RAM zero. A long one must have its five extra words
  // read and dropped, or the fields after them would be read from the wrong place; the irqa check
  // below would show that.
  for (const Case& c : {Case{"short", 16}, Case{"long", 0x100000 + 5}, Case{"empty", 0}}) {
    std::vector<u8> b(saved.begin(), saved.begin() + kTag);
    b.resize(kTag + 4);
    std::memcpy(&b[kTag], &c.count, 4);
    for (u32 i = 0; i < c.count; ++i) {
      const u16 w = static_cast<u16>(i ^ 0x5555);
      b.push_back(static_cast<u8>(w));
      b.push_back(static_cast<u8>(w >> 8));
    }
    b.insert(b.end(), after_ram.begin(), after_ram.end());
    // A nonzero word beyond the short and empty counts, so that the load has to clear it.
    spu2.ram[0x80000] = 1;
    load(b);
    const u32 kept = std::min<u32>(c.count, 0x100000);
    for (u32 i : {0u, 15u, 16u, 0x80000u, 0xFFFFFu}) {
      EXPECT_EQ(spu2.ram[i], i < kept ? static_cast<u16>(i ^ 0x5555) : 0) << c.name << " word " << i;
    }
    EXPECT_EQ(spu2.cores[1].irqa, 0x54321u) << c.name;
  }
}

TEST_F(State, TruncatedAndWrongTagFail) {
  mixing_state();
  std::vector<u8> b = save();
  // A RAM count beyond what the file holds is refused before anything is read.
  std::vector<u8> huge(b.begin(), b.begin() + kTag + 4);
  // This many words would take almost 4 GiB, while the buffer ends right after the count.
  const u32 big = 0x7FFFFFFF;
  std::memcpy(&huge[kTag], &big, 4);
  ps2::state::Reader r1(huge.data(), huge.data() + huge.size());
  EXPECT_THROW(spu2_serialize(r1), std::runtime_error);
  // One byte less cuts off started, the last field.
  b.resize(b.size() - 1);
  ps2::state::Reader r2(b.data(), b.data() + b.size());
  EXPECT_THROW(spu2_serialize(r2), std::runtime_error);
  // The buffer is still one byte short, but the tag is compared first, so the error must be the
  // mismatch and not the missing byte.
  b[0] = 'x';
  ps2::state::Reader r3(b.data(), b.data() + b.size());
  try {
    spu2_serialize(r3);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "state section mismatch at spu2");
  }
}

TEST_F(State, DamagedVoiceRecordStaysInsideTheBuffers) {
  mixing_state();
  std::vector<u8> b = save();
  const size_t v0 = kTag + kRamBytes;
  const u32 bad = 0xFFFFFFFF;
  // The mixer uses both fields to find its place in the block and in sound RAM, so the load must
  // bring them into range. The batch at the end then plays from the corrected record.
  std::memcpy(&b[v0 + 184], &bad, 4);  // counter
  std::memcpy(&b[v0 + 40], &bad, 4);   // block_addr
  load(b);
  EXPECT_LT(spu2.cores[0].voices[0].counter, kSpu2BlockSpan);
  EXPECT_LE(spu2.cores[0].voices[0].block_addr, kSpu2AddrMask);
  run_to(spu2.next_batch);
}

}  // namespace
