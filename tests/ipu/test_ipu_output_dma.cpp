// Channel 3 taking many qwords in one call against the same qwords pushed
// one at a time: memory, the channel record, D_STAT, the count taken and the
// watch reports must all agree.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dmac/dmac.h"
#include "hw/hw.h"
#include "hw/io.h"
#include "runtime/memory.h"
#include "runtime/watch.h"

namespace {

constexpr u32 kCh3 = 0x1000B000;
constexpr u32 kChcrOff = 0x00, kMadrOff = 0x10, kQwcOff = 0x20;

struct Case {
  const char* name;
  u32 madr;
  u32 qwc;
  bool start;   // raise STR
  u32 offered;  // qwords handed over
  bool watch;   // PS2_WATCH over the first 64 KiB and the last of RAM
};

// TheCasesReachWhatTheyName picks rows 8, 10 and 13 by index, so add new rows at the end or change
// those indices as well.
const Case kCases[] = {
    {"fewer offered than the channel takes", 0x6000, 10, true, 3, false},
    {"the channel ends inside the offer", 0x6000, 2, true, 5, false},
    {"offer and channel end together", 0x10000, 48, true, 48, false},
    {"one qword", 0x10000, 1, true, 1, false},
    {"nothing offered", 0x10000, 4, true, 0, false},
    {"a channel never started", 0x6000, 5, false, 5, false},
    {"the channel started without qwords", 0x6000, 0, true, 5, false},
    {"a large channel", 0x100000, 0xFFFF, true, 600, false},
    {"past the end of RAM to its start", 0x01FFFFD0, 8, true, 8, false},
    {"a mirror above RAM", 0x03FFFFF0, 3, true, 3, false},
    {"around the scratchpad", 0x80003FE0, 6, true, 6, false},
    {"from RAM into the scratchpad", 0x7FFFFFE0, 4, true, 4, false},
    {"the address wraps at 4 GiB", 0xFFFFFFE0, 4, true, 4, false},
    {"watched, ending in the channel", 0x0000FFE0, 4, true, 6, true},
    {"watched past the end of RAM", 0x01FFFFE0, 4, true, 4, true},
};

struct Outcome {
  // Two entries: the qwords accepted at first, then the result of one more try, which stays 0 when
  // everything offered was taken.
  std::vector<u32> taken;  // per call
  DmaChannel channel{};
  u32 dstat = 0;
  std::string reports;
  std::vector<u8> ram_low, ram_high, spr;  // the areas the cases reach
};

// The first 1.1 MiB and the last 64 KiB of RAM.
constexpr u32 kLowBytes = 0x110000, kHighBytes = 0x10000;

// The second term shifts the pattern every 256 bytes, so it does not simply repeat: byte 0 is 1
// but byte 256 is 14. A qword stored 256 bytes off therefore shows up in the comparison.
std::vector<u8> source_qwords(u32 n) {
  std::vector<u8> v(size_t{16} * n);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<u8>(i * 7 + (i >> 8) * 13 + 1);
  return v;
}

// Puts memory, the channel and the watch in the same state before each run, so that two runs of a
// case differ only in how the qwords are pushed.
void prepare(const Case& c) {
  dmac_reset();
  ps2::hw::state.dstat = 0;
  // Each 4 KiB page is filled with the low byte of its page number, so page 1 holds 1 and page 256
  // holds 0 again. Stray writes then stand out against a known background.
  for (u32 i = 0; i < kLowBytes; i += 4096) std::memset(ps2::ee_ram + i, static_cast<int>(i >> 12), 4096);
  std::memset(ps2::ee_ram + ps2::kEeRamSize - kHighBytes, 0x3C, kHighBytes);
  std::memset(ps2::ee_scratchpad, 0xC3, ps2::kScratchpadSize);
  ps2::hw::io_write32(kCh3 + kMadrOff, c.madr);
  ps2::hw::io_write32(kCh3 + kQwcOff, c.qwc);
  // STR goes in last, once MADR and QWC are in place, so the channel never starts with the values
  // of an earlier case.
  if (c.start) ps2::hw::io_write32(kCh3 + kChcrOff, kChcrStr);
  ps2::watch.enabled = c.watch ? 1 : 0;
  ps2::watch.lower = 0;
  ps2::watch.upper = c.watch ? ps2::kEeRamSize : 0;
}

// Copies everything out before the next prepare() overwrites it. The arguments are the counts the
// caller gathered, and the channel is read after the extra try, so a change made by a refused push
// is compared too.
Outcome finish(std::vector<u32> taken) {
  Outcome o;
  o.taken = std::move(taken);
  o.channel = dmac_channel(3);
  o.dstat = ps2::hw::state.dstat;
  o.ram_low.assign(ps2::ee_ram, ps2::ee_ram + kLowBytes);
  o.ram_high.assign(ps2::ee_ram + ps2::kEeRamSize - kHighBytes, ps2::ee_ram + ps2::kEeRamSize);
  o.spr.assign(ps2::ee_scratchpad, ps2::ee_scratchpad + ps2::kScratchpadSize);
  // Clears the watch so that it cannot carry over into a later run or test.
  ps2::watch = ps2::WatchState{};
  return o;
}

// The reference: single pushes until one is refused, then one more try.
Outcome one_at_a_time(const Case& c, const std::vector<u8>& src) {
  // Setup runs before the capture starts, so the reports hold only what the pushes print.
  prepare(c);
  testing::internal::CaptureStderr();
  u32 n = 0;
  while (n < c.offered && dmac_ipu_from_push(src.data() + 16 * n)) ++n;
  // Offers the refused qword again, to record whether a channel that has stopped stays stopped.
  // With 2 accepted out of 5, the loop ends on the third qword and this line retries that same
  // one.
  const u32 again = n < c.offered && dmac_ipu_from_push(src.data() + 16 * n) ? 1 : 0;
  Outcome o = finish({n, again});
  o.reports = testing::internal::GetCapturedStderr();
  return o;
}

Outcome at_once(const Case& c, const std::vector<u8>& src) {
  prepare(c);
  testing::internal::CaptureStderr();
  const u32 n = dmac_ipu_from_push_many(src.data(), c.offered);
  // The retry hands over one qword from the first position not taken, matching the extra single
  // push of the reference.
  const u32 again = n < c.offered ? dmac_ipu_from_push_many(src.data() + 16 * n, 1) : 0;
  Outcome o = finish({n, again});
  o.reports = testing::internal::GetCapturedStderr();
  return o;
}

TEST(IpuOutputDma, ManyQwordsAtOnceMatchSinglePushes) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The extra qword keeps the buffer from being empty in the row that offers nothing, so both
    // runs still get a pointer to real bytes.
    const std::vector<u8> src = source_qwords(c.offered + 1);
    const Outcome want = one_at_a_time(c, src);
    const Outcome got = at_once(c, src);
    EXPECT_EQ(got.taken, want.taken);
    EXPECT_EQ(got.channel.chcr, want.channel.chcr);
    EXPECT_EQ(got.channel.madr, want.channel.madr);
    EXPECT_EQ(got.channel.qwc, want.channel.qwc);
    EXPECT_EQ(got.dstat, want.dstat);
    EXPECT_EQ(got.reports, want.reports);
    // The areas are compared inside EXPECT_TRUE so that a mismatch prints the short message and
    // not the contents of the vectors.
    EXPECT_TRUE(got.ram_low == want.ram_low) << "the start of EE RAM differs";
    EXPECT_TRUE(got.ram_high == want.ram_high) << "the end of EE RAM differs";
    EXPECT_TRUE(got.spr == want.spr) << "scratchpad differs";
  }
}

TEST(IpuOutputDma, TheCasesReachWhatTheyName) {
  // Guards the table: the wrapping cases really write at both ends.
  const std::vector<u8> src = source_qwords(8);
  const Outcome ram_end = one_at_a_time(kCases[8], src);
  EXPECT_EQ(ram_end.taken[0], 8u);
  // The transfer starts 48 bytes below the end of RAM, so qwords 0 to 2 land there and qword 3
  // lands at address 0.
  EXPECT_EQ(ram_end.ram_high[kHighBytes - 48], src[0]);
  EXPECT_EQ(ram_end.ram_low[0], src[16 * 3]);
  const Outcome spr = one_at_a_time(kCases[10], src);
  // Offset 0x3FE0 leaves room for two qwords in the 16 KiB scratchpad, so the third, which starts
  // at src[32], wraps to offset 0.
  EXPECT_EQ(spr.spr[0x3FE0], src[0]);
  EXPECT_EQ(spr.spr[0], src[32]);
  const Outcome watched = one_at_a_time(kCases[13], src);
  EXPECT_NE(watched.reports.find("dma:ipu_push"), std::string::npos);
}

}  // namespace
