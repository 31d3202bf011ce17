// Seeded random bitstreams, command words, control values and DMA starts:
// the unit never crashes, its input grows only by what it was given, and
// every bad code is reported once, with ECD and no interrupt.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dmac/dmac.h"
#include "hw/io.h"
#include "ipu/ipu.h"
#include "ipu/ipu_state.h"
#include "runtime/memory.h"
#include "state/stream.h"
#include "tests/ipu/mpeg_stream.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace ipustream;

constexpr u32 kCh3 = 0x1000B000, kCh4 = 0x1000B400;
constexpr u32 kRandomArea = 0x00300000, kRandomBytes = 0x10000, kFromArea = 0x00400000;

u32 rd(u32 a) { return ps2::hw::io_read32(a); }
void wr(u32 a, u32 v) { ps2::hw::io_write32(a, v); }

std::string line(const char* fmt, u32 v) {
  char b[96];
  std::snprintf(b, sizeof b, fmt, v);
  return b;
}

struct FuzzCase {
  u32 seed;
  int ops;
  bool mpeg_like;  // bytes drawn mostly from a real stream, cut and flipped
};
void PrintTo(const FuzzCase& c, std::ostream* os) { *os << "seed " << c.seed; }

class IpuFuzz : public ::testing::TestWithParam<FuzzCase> {};

TEST_P(IpuFuzz, SurvivesAndReportsBadCodes) {
  const FuzzCase& c = GetParam();
  std::mt19937 rng(c.seed);
  auto rnd = [&](u32 n) { return static_cast<u32>(rng() % n); };

  std::vector<u8> source(kRandomBytes);
  for (u8& b : source) b = static_cast<u8>(rng());
  if (c.mpeg_like) {
    const Encoded* e = nullptr;
    try {
      e = &encode("fuzz", 96, 64, 1, Content::Texture, "-c:v mpeg2video -g 1 -q:v 4 -f mpeg2video");
    } catch (const StreamError& err) {
      FAIL() << err.what();
    }
    for (size_t i = 0; i < source.size(); ++i) source[i] = e->stream[i % e->stream.size()];
    for (int k = 0; k < 200; ++k) source[rnd(kRandomBytes)] ^= static_cast<u8>(1u << rnd(8));
  }

  reset_machine();
  std::memcpy(ps2::ee_ram + kRandomArea, source.data(), source.size());
  const ps2::ipu::State& st = ps2::ipu::state();
  std::vector<std::string> want;
  u32 ch4_given = 0;  // QWC of the channel-4 transfer last started
  size_t cursor = 0;
  testsupport::StderrCapture cap;

  for (int op = 0; op < c.ops; ++op) {
    SCOPED_TRACE("seed " + std::to_string(c.seed) + " op " + std::to_string(op));
    const size_t in_before = st.in_fifo.size();
    const u32 qwc_before = (dmac_channel(4).chcr & kChcrStr) ? dmac_channel(4).qwc : 0;
    u64 irq_before = interrupts_raised();
    bool ecd_before = (st.ctrl & kCtrlEcd) != 0;
    size_t stored = 0;
    u32 pulled_limit = qwc_before;
    const u32 kind = rnd(100);
    if (kind < 30) {
      // A command of any code with random fields.
      const u32 code = rnd(16);
      u32 word = (code << 28) | (rng() & 0x0FFFFFFF);
      if (code == 7) word = (word & ~0x7FFu) | rnd(6);  // CSC: a few macroblocks
      wr(kIpuCmd, word);
      ecd_before = false;
      if (code == 8 || code >= 10) want.push_back(line("[ipu] command 0x%08X is not implemented", word));
    } else if (kind < 50) {
      // Input through FIFO stores, 128 or 32 bits wide.
      const u32 n = 1 + rnd(8);
      for (u32 q = 0; q < n; ++q) {
        if (rnd(4) == 0) {
          u32 w;
          std::memcpy(&w, source.data() + (cursor % (kRandomBytes - 4)), 4);
          wr(kIpuInFifo + 4 * rnd(4), w);
          stored += 4;
          cursor += 4;
        } else {
          ps2::hw::io_write128(kIpuInFifo, source.data() + (cursor % (kRandomBytes - 16)));
          stored += 16;
          cursor += 16;
        }
      }
    } else if (kind < 62) {
      // A channel-4 transfer of a few quadwords.
      if (!(dmac_channel(4).chcr & kChcrStr)) {
        ch4_given = 1 + rnd(16);
        pulled_limit = ch4_given;
        wr(kCh4 + 0x10, kRandomArea + 16 * rnd(kRandomBytes / 16 - 16));
        wr(kCh4 + 0x20, ch4_given);
        wr(kCh4, kChcrStr | kChcrDir);
      }
    } else if (kind < 72) {
      // Room in channel 3, or loads from the output FIFO.
      if (rnd(2) == 0) {
        if (!(dmac_channel(3).chcr & kChcrStr)) {
          wr(kCh3 + 0x10, kFromArea);
          wr(kCh3 + 0x20, rnd(80));
          wr(kCh3, kChcrStr);
        }
      } else {
        u8 q[16];
        ps2::hw::io_read128(kIpuOutFifo, q);
      }
    } else if (kind < 82) {
      // IPU_CTRL, sometimes with RST.
      wr(kIpuCtrl, static_cast<u32>(rng()) & (rnd(4) == 0 ? 0xFFFFFFFFu : ~kCtrlRst));
    } else if (kind < 92) {
      // Every register word, 32 and 64 bits wide.
      for (u32 a = 0x10002000; a < 0x10002040; a += 4) (void)rd(a);
      (void)ps2::hw::io_read64(kIpuCmd);
      (void)ps2::hw::io_read64(kIpuTop);
    } else if (kind < 96) {
      // A BCLR with a large bit pointer, then a command that reads bits.
      wr(kIpuCmd, 64 + rnd(64));
      irq_before = interrupts_raised();  // the BCLR's own
      const u32 word = ((1 + rnd(4)) << 28) | (rng() & 0x0FFFFFFF);
      wr(kIpuCmd, word);
      ecd_before = false;
    } else {
      // The section round trip in the middle of whatever runs.
      ps2::state::Writer w;
      ps2::ipu::serialize(w);
      ps2::ipu::reset();
      ps2::state::Reader r(w.buffer.data(), w.buffer.data() + w.buffer.size());
      ps2::ipu::serialize(r);
    }
    const u32 qwc_after = (dmac_channel(4).chcr & kChcrStr) ? dmac_channel(4).qwc : 0;
    const size_t pulled = 16 * size_t(pulled_limit - std::min(pulled_limit, qwc_after));
    ASSERT_LE(st.in_fifo.size(), in_before + stored + pulled) << "input grew by more than it was given";
    ASSERT_LE(st.out_read, st.out_fifo.size());
    ASSERT_EQ(st.out_read % 16, 0u);
    if ((st.ctrl & kCtrlEcd) && !ecd_before) {
      want.push_back(line("[ipu] bad code in command 0x%08X", st.command));
      EXPECT_EQ(interrupts_raised(), irq_before) << "a bad code raised the interrupt";
      EXPECT_FALSE(st.pending);
    }
  }
  const std::vector<std::string> got_lines = cap.lines();
  EXPECT_EQ(got_lines, want);
}

INSTANTIATE_TEST_SUITE_P(Seeds, IpuFuzz,
                         ::testing::Values(FuzzCase{1, 10000, false}, FuzzCase{2, 10000, false},
                                           FuzzCase{3, 10000, false}, FuzzCase{4, 10000, false},
                                           FuzzCase{5, 10000, true}, FuzzCase{6, 10000, true},
                                           FuzzCase{7, 10000, true}, FuzzCase{8, 10000, true}),
                         [](const ::testing::TestParamInfo<FuzzCase>& i) {
                           return std::string(i.param.mpeg_like ? "Stream" : "Random") +
                                  std::to_string(i.param.seed);
                         });

}  // namespace
