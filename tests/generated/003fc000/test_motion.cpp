// The second half of the MPEG decoder (units 0x3F8000 and 0x3FC000, both
// real, on the real IPU and DMA controller): the sixteen prediction kernels
// against the prediction of ISO/IEC 13818-2 7.6 computed here, the
// macroblock stores, the work records with their prediction lists and
// reference fetch against a model of the same prediction, dual prime,
// vectors, macroblock headers and block decode, the slice and picture
// loops, the frame stores' sequencing, and whole streams made by ffmpeg
// decoded picture by picture against ffmpeg's own decode. The print
// routines of unit 0x40C000 are a recording stub.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "dmac/dmac.h"
#include "generated/helpers/ee_memory.h"
#include "hw/hw.h"
#include "hw/io.h"
#include "ipu/ipu.h"
#include "generated/units/003f8000/e_003f8000.h"
#include "generated/units/003fc000/e_003fc000.h"
#include "tests/generated/common/decoder_costs.h"
#include "tests/generated/common/decoder_writes.h"
#include "tests/generated/common/unit_test.h"
#include "tests/generated/003fc000/label_actions.h"
#include "tests/ipu/ipu_test_fixture.h"
#include "tests/ipu/mpeg_stream.h"
#include "tests/support/capture_stderr.h"

HARNESS_RECORDING_STUB(0040c000)

namespace {

using namespace unit_test;
using namespace u11_costs;
using U8 = kit::UnitInfo<0x3F8000>;
using UC = kit::UnitInfo<0x3FC000>;

// Kernel addresses by table index 4 x average + 2 x horizontal + vertical.
constexpr u32 kLuma[8] = {0x3FB530, 0x3FB640, 0x3FB7C8, 0x3FB930, 0x3FBB28, 0x3FBC80, 0x3FBE50, 0x3FC000};
constexpr u32 kChroma[8] = {0x3FB5A8, 0x3FB6F8, 0x3FB878, 0x3FBA28, 0x3FBBD0, 0x3FBD68, 0x3FBF30, 0x3FC128};
constexpr u32 kStoreSum = 0x3FC240, kStoreClamped = 0x3FC2A0, kBound = 0x3FC2E0;

// Fixture addresses: a fetch area in scratchpad, the prediction buffer and
// the part in RAM.
constexpr u32 kArea = 0x70000000, kPred = 0x00100000, kPart = 0x00101000, kSp = 0x001F0000;
constexpr u32 kMb = 0x00102000, kPredIn = 0x00103000, kResidual = 0x00104000;

// Through the EE address space: the scratchpad and device registers as well as RAM.
void wr(u32 a, u32 v) { ee_store32(a, v); }
u32 rd(u32 a) { return ee_load32(a); }
u16 rd16(u32 a) { return ee_load16(a); }
void wr16(u32 a, u16 v) { ee_store16(a, v); }
u8 rd8(u32 a) { return ee_load8(a); }
void wr8(u32 a, u8 v) { ee_store8(a, v); }

// Channel 4 as one refe tag over `bytes`, into a freshly reset IPU; the
// command class table as the bit-stream layer reads it.
constexpr u32 kStreamTags = 0x00138000, kStream = 0x00139000;
void feed_stream(const std::vector<u8>& bytes) {
  ps2::ipu::reset();
  constexpr u32 kClassOf[16] = {1, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  for (u32 i = 0; i < 16; ++i) wr(0x4F5508 + 4 * i, kClassOf[i]);
  const u32 qwc = static_cast<u32>((bytes.size() + 15) / 16);
  std::memcpy(ps2::ee_ram + kStream, bytes.data(), bytes.size());
  wr(kStreamTags, qwc);
  wr(kStreamTags + 4, kStream);
  wr(kStreamTags + 8, 0);
  wr(kStreamTags + 12, 0);
  ps2::hw::io_write32(0x1000B420, 0);
  ps2::hw::io_write32(0x1000B430, kStreamTags);
  ps2::hw::io_write32(0x1000B400, kChcrStr | (1u << 2) | kChcrDir);
}

std::vector<harness::Region> regions() {
  return {{ps2::ee_scratchpad, 0x4000}, {ps2::ee_ram + 0x100000, 0x10000}};
}

// ---- where the second half of the decoder may store -------------------------------------

using namespace u11_decoder;

// The kernels' prediction buffer (0x300 bytes of halfwords) and the
// macroblock the stores write: all that the kernels, the stores and a
// vector component (with the word its test names) may write.
const Spans kKernelWrites = {{kPred, 0x300}, {kMb, 0x180}};
const Spans kMotionWrites = kDecoderWords + kDecoderDevices + kKernelWrites;

// The 2 x 2 reference macroblocks of one fetch area as a 32 x 32 luma
// window and two 16 x 16 chroma windows, filled with seeded bytes.
struct Window {
  u8 y[32][32];
  u8 cb[16][16], cr[16][16];
  explicit Window(u32 seed) {
    std::mt19937 g(seed);
    for (auto& row : y)
      for (auto& p : row) p = static_cast<u8>(g());
    for (int r = 0; r < 16; ++r)
      for (int x = 0; x < 16; ++x) cb[r][x] = static_cast<u8>(g()), cr[r][x] = static_cast<u8>(g());
  }
  // Macroblocks (0,0), (0,1), (1,0), (1,1) at +0x000, +0x180, +0x300, +0x480.
  void put(u32 area) const {
    for (int q = 0; q < 4; ++q) {
      const int cx = q / 2, cy = q % 2;
      const u32 mb = area + 0x180 * q;
      for (int r = 0; r < 16; ++r)
        for (int x = 0; x < 16; ++x) wr8(mb + 16 * r + x, y[16 * cy + r][16 * cx + x]);
      for (int r = 0; r < 8; ++r)
        for (int x = 0; x < 8; ++x) {
          wr8(mb + 0x100 + 8 * r + x, cb[8 * cy + r][8 * cx + x]);
          wr8(mb + 0x140 + 8 * r + x, cr[8 * cy + r][8 * cx + x]);
        }
    }
  }
};

// One block to predict: its first sample at (x, y) of the window, n rows
// every `step` lines, half-pel flags, average flag.
struct Block {
  int x, y, n, step;
  bool hx, hy, avg;
};

// ISO/IEC 13818-2 7.6.4: full-pel, (a + b + 1) / 2, (a + b + c + d + 2) / 4.
int predict(const u8* win, int pitch, const Block& b, int row, int col) {
  const int y0 = b.y + row * b.step, y1 = y0 + b.step;
  const int x0 = b.x + col, x1 = x0 + 1;
  auto p = [&](int yy, int xx) { return static_cast<int>(win[yy * pitch + xx]); };
  if (b.hx && b.hy) return (p(y0, x0) + p(y0, x1) + p(y1, x0) + p(y1, x1) + 2) >> 2;
  if (b.hx) return (p(y0, x0) + p(y0, x1) + 1) >> 1;
  if (b.hy) return (p(y0, x0) + p(y1, x0) + 1) >> 1;
  return p(y0, x0);
}

// Rows taken from the upper pair: every row the kernel reads for them lies
// above line `lines`; the vertical kernels read one row more.
int upper_rows(const Block& b, int lines) {
  const int avail = (lines - 1 - b.y) / b.step + 1;
  return std::max(0, std::min(b.n, avail - (b.hy ? 1 : 0)));
}

// The part the kernel gets for a block; `chroma` selects the 8-sample planes.
void write_part(const Block& b, bool chroma, u32 dest) {
  const int lines = chroma ? 8 : 16, pitch = chroma ? 8 : 16;
  const int r1 = upper_rows(b, lines);
  const u32 base = kArea + (chroma ? 0x100 : 0);
  wr(kPart + 0x00, dest);
  wr(kPart + 0x04, static_cast<u32>(b.x));
  wr(kPart + 0x08, static_cast<u32>(r1));
  wr(kPart + 0x0C, static_cast<u32>(b.n - r1));
  wr(kPart + 0x10, static_cast<u32>(pitch * b.step));
  wr(kPart + 0x14, base + static_cast<u32>(pitch * b.y));
  wr(kPart + 0x18, base + static_cast<u32>(pitch * b.y) + 0x300);
}

// Old contents of the prediction buffer: seeded bytes in halfwords.
void fill_pred(u32 seed) {
  std::mt19937 g(seed);
  for (u32 i = 0; i < 0x300; i += 2) wr16(kPred + i, static_cast<u16>(g() & 0xFF));
}

class Motion : public UnitTest<0x3F8000, 0x3FC000, 0x40C000> {
 public:
  static harness::Setup setup(std::function<void(EeContext&)> init, const Spans& more = {}) {
    return harness::Setup{[init](EeContext& c) {
                            std::memset(ps2::ee_scratchpad, 0, 0x4000);
                            std::memset(ps2::ee_ram + 0x100000, 0, 0x10000);
                            c.gpr[sp].lo = kSp;
                            init(c);
                          },
                          regions(), 100000, kKernelWrites + more};
  }
  static harness::Outcome run(u32 start, std::function<void(EeContext&)> init, bool modes, const Spans& more = {}) {
    const harness::Setup s = setup(std::move(init), more);
    if (modes) {
      EXPECT_TRUE(harness::same_in_all_modes(start, s)) << std::hex << start;
    }
    harness::Outcome o = harness::run(start, harness::Mode::plain, s);
    EXPECT_TRUE(o.finished) << std::hex << start;
    return o;
  }
};

// ---- the kernels ---------------------------------------------------------------------

struct KernelRun {
  const Window& w;
  Block b;
  bool chroma;
  u32 seed;
};

// Charged cycles of a kernel: the descriptions state none, so they follow
// from its placed layout (one a word, delay slots included): the set-up
// words, then for each plane (chroma has two) the pass head, each row's
// words and 6 to test the counts, 8 more when the lower pair has rows; a
// chroma kernel 10 to change planes and return. By table index.
struct KernelLayout {
  u64 setup, head, row;
};
constexpr KernelLayout kLumaLayout[8] = {{9, 0, 13},  {17, 0, 21}, {11, 0, 25}, {25, 0, 29},
                                         {9, 0, 25},  {17, 0, 33}, {11, 0, 37}, {25, 0, 41}};
constexpr KernelLayout kChromaLayout[8] = {{8, 2, 10},  {10, 8, 16}, {10, 2, 16}, {10, 14, 22},
                                           {8, 2, 16},  {10, 8, 22}, {10, 2, 22}, {10, 14, 28}};
u64 kernel_cycles(int index, bool chroma, int upper, int lower) {
  const KernelLayout& k = (chroma ? kChromaLayout : kLumaLayout)[index];
  const u64 plane = k.head + static_cast<u64>(upper + lower) * k.row + 6 + (lower > 0 ? 8 : 0);
  return chroma ? k.setup + 2 * plane + 10 : k.setup + plane;
}
int kernel_index(const Block& b) { return 4 * b.avg + 2 * b.hx + b.hy; }
int kernel_index(const u32* table, u32 addr) {
  for (int i = 0; i < 8; ++i)
    if (table[i] == addr) return i;
  return -1;
}

// Runs the kernel the block's flags select and compares every halfword of
// the prediction buffer with the reference (untouched ones keep their value);
// the charged cycles must be the layout's.
testing::AssertionResult kernel_matches(const KernelRun& k, int dest_row, bool modes) {
  const Block& b = k.b;
  const int index = kernel_index(b);
  const u32 start = (k.chroma ? kChroma : kLuma)[index];
  const int row_bytes = k.chroma ? 16 : 32;
  const u32 dest = kPred + (k.chroma ? 0x200 : 0) + static_cast<u32>(row_bytes * dest_row);
  std::vector<u16> before(0x180);
  auto init = [&](EeContext&) {
    k.w.put(kArea);
    fill_pred(k.seed);
    for (u32 i = 0; i < 0x180; ++i) before[i] = rd16(kPred + 2 * i);
    write_part(b, k.chroma, dest);
  };
  harness::Outcome o = Motion::run(start, [&](EeContext& c) {
    init(c);
    c.gpr[a0].lo = kPart;
  }, modes);
  if (!o.finished) return testing::AssertionFailure() << "did not return";
  const int upper = upper_rows(b, k.chroma ? 8 : 16);
  const u64 want_cycles = kernel_cycles(index, k.chroma, upper, b.n - upper);
  if (o.cycles != want_cycles)
    return testing::AssertionFailure() << "charged " << o.cycles << " cycles, the layout " << want_cycles;
  std::vector<u16> want = before;
  // Rows land 2 x stride bytes apart: one buffer row per source line step.
  auto plane = [&](const u8* win, int pitch, u32 first) {
    for (int r = 0; r < b.n; ++r)
      for (int x = 0; x < (k.chroma ? 8 : 16); ++x) {
        const u32 half = (first - kPred) / 2 + static_cast<u32>(r * b.step * (row_bytes / 2) + x);
        int v = predict(win, pitch, b, r, x);
        if (b.avg) v = (want[half] + v + 1) >> 1;
        want[half] = static_cast<u16>(v);
      }
  };
  if (k.chroma) {
    plane(&k.w.cb[0][0], 16, dest);
    plane(&k.w.cr[0][0], 16, dest + 0x80);
  } else {
    plane(&k.w.y[0][0], 32, dest);
  }
  for (u32 i = 0; i < 0x180; ++i) {
    const u16 got = rd16(kPred + 2 * i);
    if (got != want[i])
      return testing::AssertionFailure() << "halfword " << i << " (row " << i / 16 << ", sample " << i % 16
                                         << "): " << got << ", want " << want[i];
  }
  return testing::AssertionSuccess();
}

std::string describe(const Block& b, bool chroma) {
  return std::string(chroma ? "chroma" : "luma") + " x " + std::to_string(b.x) + " y " + std::to_string(b.y) +
         " n " + std::to_string(b.n) + " step " + std::to_string(b.step) + (b.hx ? " h" : "") + (b.hy ? " v" : "") +
         (b.avg ? " avg" : "");
}

// Every kernel, every offset, frame lines crossing into the lower pair or
// not, and field lines of either parity.
TEST_F(Motion, EveryKernelAtEveryOffsetMatchesTheReference) {
  const Window w(1);
  struct Rows {
    int y, n, step, dest_row;
  };
  const Rows luma_rows[] = {{0, 16, 1, 0}, {7, 16, 1, 0}, {15, 16, 1, 0}, {3, 8, 2, 1},
                            {1, 8, 2, 0}, {14, 8, 2, 0},  {9, 8, 1, 8}};
  const Rows chroma_rows[] = {{0, 8, 1, 0}, {3, 8, 1, 0}, {7, 8, 1, 0}, {1, 4, 2, 1}, {6, 4, 2, 0}, {5, 4, 1, 4}};
  u32 seed = 100;
  for (int index = 0; index < 8; ++index)
    for (bool chroma : {false, true})
      for (const Rows& r : chroma ? std::vector<Rows>(std::begin(chroma_rows), std::end(chroma_rows))
                                  : std::vector<Rows>(std::begin(luma_rows), std::end(luma_rows)))
        for (int x = 0; x < (chroma ? 8 : 16); ++x) {
          const Block b{x, r.y, r.n, r.step, (index & 2) != 0, (index & 1) != 0, (index & 4) != 0};
          EXPECT_TRUE(kernel_matches({w, b, chroma, ++seed}, r.dest_row, false)) << describe(b, chroma);
        }
}

// The three modes on every kernel, over both passes and (chroma) both planes.
TEST_F(Motion, EveryKernelRunsAlikeInTheThreeModes) {
  const Window w(2);
  for (int index = 0; index < 8; ++index) {
    const bool hy = index & 1;
    EXPECT_TRUE(kernel_matches({w, {5, 9, 16, 1, (index & 2) != 0, hy, (index & 4) != 0}, false, 7}, 0, true));
    EXPECT_TRUE(kernel_matches({w, {3, 5, 8, 1, (index & 2) != 0, hy, (index & 4) != 0}, true, 8}, 0, true));
  }
}

// Offset 15 with horizontal half-pel: sample 0 from bytes 15 and 16, the
// last from bytes 30 and 31 of the joined row.
TEST_F(Motion, LumaOffset15HalfPelSpansBothMacroblocks) {
  Window w(3);
  for (int r = 0; r < 32; ++r)
    for (int x = 0; x < 32; ++x) w.y[r][x] = static_cast<u8>(8 * x + r);
  const Block b{15, 0, 16, 1, true, false, false};
  ASSERT_TRUE(kernel_matches({w, b, false, 9}, 0, false));
  EXPECT_EQ(rd16(kPred), (w.y[0][15] + w.y[0][16] + 1) >> 1);
  EXPECT_EQ(rd16(kPred + 30), (w.y[0][30] + w.y[0][31] + 1) >> 1);
}

// No rows in the upper pair: the vertical kernel's first row is the last
// line of the upper macroblock, its next the first of the lower one.
TEST_F(Motion, VerticalHalfPelWithNoUpperRowsCrossesAtOnce) {
  const Window w(4);
  for (int index : {1, 3, 5, 7}) {
    const Block b{4, 15, 16, 1, (index & 2) != 0, true, (index & 4) != 0};
    ASSERT_EQ(upper_rows(b, 16), 0);
    EXPECT_TRUE(kernel_matches({w, b, false, 10}, 0, false)) << index;
    const Block cb{2, 7, 8, 1, (index & 2) != 0, true, (index & 4) != 0};
    ASSERT_EQ(upper_rows(cb, 8), 0);
    EXPECT_TRUE(kernel_matches({w, cb, true, 11}, 0, false)) << index;
  }
  const Block b{0, 15, 16, 1, false, true, false};
  ASSERT_TRUE(kernel_matches({w, b, false, 12}, 0, false));
  EXPECT_EQ(rd16(kPred), (w.y[15][0] + w.y[16][0] + 1) >> 1);
}

// A part whose counts say no rows at all leaves the buffer alone.
TEST_F(Motion, APartWithoutRowsWritesNothing) {
  for (int index = 0; index < 8; ++index)
    for (bool chroma : {false, true}) {
      const harness::Outcome o = run((chroma ? kChroma : kLuma)[index], [&](EeContext& c) {
        Window(5).put(kArea);
        fill_pred(13);
        write_part({0, 0, 0, 1, false, false, false}, chroma, kPred);
        c.gpr[a0].lo = kPart;
      }, false);
      EXPECT_TRUE(o.finished);
      EXPECT_EQ(o.cycles, kernel_cycles(index, chroma, 0, 0)) << index << " " << chroma;
      std::mt19937 g(13);
      for (u32 i = 0; i < 0x300; i += 2) ASSERT_EQ(rd16(kPred + i), g() & 0xFF) << index << " " << i;
    }
}

// The average rounds up, but a sum of 0 stays 0.
TEST_F(Motion, AveragingRoundsUpExceptAtZero) {
  struct Case {
    u8 old_v, new_v, want;
  };
  const Case cases[] = {{3, 4, 4}, {0, 0, 0}, {255, 255, 255}, {0, 1, 1}, {4, 4, 4}, {254, 255, 255}};
  for (const Case& k : cases) {
    const harness::Outcome o = run(kLuma[4], [&](EeContext& c) {
      for (u32 i = 0; i < 0x600; ++i) wr8(kArea + i, k.new_v);
      for (u32 i = 0; i < 0x300; i += 2) wr16(kPred + i, k.old_v);
      write_part({0, 0, 16, 1, false, false, true}, false, kPred);
      c.gpr[a0].lo = kPart;
    }, false);
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.cycles, kernel_cycles(4, false, 16, 0));
    for (u32 i = 0; i < 0x200; i += 2) ASSERT_EQ(rd16(kPred + i), k.want) << int(k.old_v) << "+" << int(k.new_v);
  }
}

// Rows 8 Cb at destination ... + 0x70, 8 Cr at + 0x80 ... + 0xF0; nothing past.
TEST_F(Motion, ChromaWritesCbThenCr0x80Further) {
  const harness::Outcome o = run(kChroma[0], [&](EeContext& c) {
    Window(6).put(kArea);
    for (u32 i = 0; i < 0x300; i += 2) wr16(kPred + i, 0xBEEF);
    write_part({0, 0, 8, 1, false, false, false}, true, kPred + 0x200);
    c.gpr[a0].lo = kPart;
  }, false);
  ASSERT_TRUE(o.finished);
  const Window w(6);
  for (int r = 0; r < 8; ++r)
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(rd16(kPred + 0x200 + 16 * r + 2 * x), w.cb[r][x]);
      EXPECT_EQ(rd16(kPred + 0x280 + 16 * r + 2 * x), w.cr[r][x]);
    }
  for (u32 i = 0; i < 0x200; i += 2) EXPECT_EQ(rd16(kPred + i), 0xBEEF);
}

// Field lines: rows land on every other row of the buffer.
TEST_F(Motion, FieldLinesLandOnEveryOtherRow) {
  const Window w(7);
  const harness::Outcome o = run(kLuma[0], [&](EeContext& c) {
    w.put(kArea);
    for (u32 i = 0; i < 0x300; i += 2) wr16(kPred + i, 0xBEEF);
    write_part({0, 1, 8, 2, false, false, false}, false, kPred + 32);
    c.gpr[a0].lo = kPart;
  }, false);
  ASSERT_TRUE(o.finished);
  for (int r = 0; r < 16; ++r)
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(rd16(kPred + 32 * r + 2 * x), r % 2 ? w.y[r][x] : 0xBEEF) << r << " " << x;
}

// ---- the macroblock stores --------------------------------------------------------------

// No charges are stated: from the placed layout, 4 words before the loop,
// 24 turns of 18 words (with the residual) or 12, and the return's 2.
constexpr u64 kStoreSumCycles = 4 + 24 * 18 + 2, kStoreClampedCycles = 4 + 24 * 12 + 2;

struct StoreCase {
  const char* name;
  u16 bound;
  bool sum;
};
void PrintTo(const StoreCase& k, std::ostream* os) { *os << k.name; }


class Stores : public Motion, public testing::WithParamInterface<StoreCase> {};

TEST_P(Stores, ClampToZeroAndTheBoundAndPack) {
  const StoreCase& k = GetParam();
  std::vector<i16> pred(384), res(384);
  std::mt19937 g(21);
  for (int i = 0; i < 384; ++i) {
    pred[i] = static_cast<i16>(g() % 256);
    res[i] = static_cast<i16>(static_cast<int>(g() % 700) - 350);
  }
  // Edges: far below 0, exactly 0, the bound, one past, wrapping sums.
  res[0] = -300, pred[0] = 10;
  res[1] = 0, pred[1] = 0;
  pred[2] = static_cast<i16>(k.bound), res[2] = 0;
  pred[3] = static_cast<i16>(k.bound), res[3] = 1;
  pred[4] = 0x7FFF, res[4] = 1;  // wraps to -32768
  auto init = [&](EeContext& c) {
    for (int i = 0; i < 8; ++i) wr16(kBound + 2 * i, k.bound);
    for (int i = 0; i < 384; ++i) {
      wr16(kPredIn + 2 * i, static_cast<u16>(pred[i]));
      wr16(kResidual + 2 * i, static_cast<u16>(res[i]));
    }
    for (u32 i = 0; i < 0x200; ++i) wr8(kMb + i, 0xCC);
    c.gpr[a0].lo = kMb;
    c.gpr[a1].lo = kPredIn;
    c.gpr[a2].lo = kResidual;
  };
  const harness::Outcome o = run(k.sum ? kStoreSum : kStoreClamped, init, true);
  ASSERT_TRUE(o.finished);
  for (int i = 0; i < 384; ++i) {
    const int s = static_cast<i16>(static_cast<u16>(pred[i] + (k.sum ? res[i] : 0)));
    const int want = std::max(0, std::min<int>(s, static_cast<i16>(k.bound))) & 0xFF;
    ASSERT_EQ(rd8(kMb + i), want) << i;
  }
  for (u32 i = 384; i < 0x200; ++i) ASSERT_EQ(rd8(kMb + i), 0xCC) << i;
  EXPECT_EQ(o.cycles, k.sum ? kStoreSumCycles : kStoreClampedCycles);
}

INSTANTIATE_TEST_SUITE_P(Motion, Stores,
                         testing::Values(StoreCase{"sum255", 255, true}, StoreCase{"sum200", 200, true},
                                         StoreCase{"sum0x1F0", 0x1F0, true}, StoreCase{"clamped255", 255, false},
                                         StoreCase{"clamped200", 200, false}),
                         [](const auto& i) { return std::string(i.param.name); });

// The bound's address is an entry whose code returns.
TEST_F(Motion, TheBoundQuadwordReturns) {
  const harness::Outcome o = run(kBound, [](EeContext&) {}, true);
  EXPECT_TRUE(o.finished);
  EXPECT_EQ(o.cycles, 2u);  // the return and its delay slot
}


// ---- work records, prediction lists, fetch and store -----------------------------------

namespace mc {

// Fixture: a 4 x 3 macroblock picture, forward and backward references and
// the target, the two records' scratchpad areas as the work set-up leaves
// them, the kernel tables and a bound of 255.
constexpr u32 kW = 4, kH = 3;
constexpr u32 kTagList = 0x00110000, kFwdRec = 0x00120000, kBwdRec = 0x00120100, kTgtRec = 0x00120200;
constexpr u32 kFwdData = 0x00200000, kBwdData = 0x00240000, kTgtData = 0x00280000;
constexpr u32 kVectors = 0x00130000, kSelects = 0x00130020, kDiffs = 0x00130030;
constexpr u32 kSpr = 0x70000000;
constexpr u32 kPrepare = 0x3FA560, kBuild = 0x3FA890, kAdd = 0x3FAF58, kFinish = 0x3FB380, kDualPrime = 0x3FC510;
constexpr u32 kRecord0 = 0x4F51F8, kRecord1 = 0x4F5338;

u32 luma_addr(u32 data, int x, int y) {
  const u32 mb = static_cast<u32>((x >> 4) * static_cast<int>(kH) + (y >> 4));
  return data + 384 * mb + static_cast<u32>(16 * (y & 15) + (x & 15));
}
u32 chroma_addr(u32 data, int plane, int x, int y) {
  const u32 mb = static_cast<u32>((x >> 3) * static_cast<int>(kH) + (y >> 3));
  return data + 384 * mb + 0x100 + 0x40 * static_cast<u32>(plane) + static_cast<u32>(8 * (y & 7) + (x & 7));
}

void fill_picture(u32 data, u32 seed) {
  std::mt19937 g(seed);
  for (u32 i = 0; i < kW * kH * 384; ++i) wr8(data + i, static_cast<u8>(g()));
}

void put_fixture(u32 coding_type) {
  std::memset(ps2::ee_ram + 0x4F0000, 0, 0x10000);
  std::memset(ps2::ee_ram + 0x100000, 0, 0x40000);
  std::memset(ps2::ee_ram + 0x200000, 0, 0xC0000);
  std::memset(ps2::ee_scratchpad, 0, 0x4000);
  dmac_reset();
  for (int i = 0; i < 8; ++i) {
    wr(0x4F54C8 + 4 * i, kLuma[i]);
    wr(0x4F54E8 + 4 * i, kChroma[i]);
    wr16(kBound + 2 * i, 255);
  }
  wr(0x4F4BD0, kSpr);
  wr(0x4F4BD4, kTagList);
  wr(0x4F4BD8, kPred);
  wr(kRecord0 + 0, kSpr);
  wr(kRecord0 + 4, kSpr + 0x1800);
  wr(kRecord1 + 0, kSpr + 0x1B00);
  wr(kRecord1 + 4, kSpr + 0x3300);
  wr(0x4F4D28, kW);
  wr(0x4F4D2C, kH);
  wr(0x4F4D7C, coding_type);
  wr(0x4F4DAC, 3);
  wr(0x4F4DB0, 1);
  for (u32 rec : {kFwdRec, kBwdRec, kTgtRec}) wr(rec + 0x10, kH);
  wr(kFwdRec, kFwdData);
  wr(kBwdRec, kBwdData);
  wr(kTgtRec, kTgtData);
  wr(0x4F4C00, kFwdRec);
  wr(0x4F4C04, kBwdRec);
  wr(0x4F4E44, kTgtRec);
  fill_picture(kFwdData, 31);
  fill_picture(kBwdData, 32);
}

std::vector<harness::Region> regions() {
  return {{ps2::ee_scratchpad, 0x4000},
          {ps2::ee_ram + 0x4F0000, 0x10000},
          {ps2::ee_ram + 0x100000, 0x40000},
          {ps2::ee_ram + 0x280000, 0x2000}};
}

// What the entry sweep's runs may store, entering anywhere with one
// set-up: besides the decoder's words and devices, the fetch tags, the
// target picture the finished macroblocks go to (through the uncached view
// too), and the vector, selection and motion words the vector, dual-prime
// and skipped-macroblock tests name (0x130000-0x1304FF).
Spans writes() {
  return kMotionWrites + Spans{uncached(kTagList, kFetchTagBytes), {kTgtData, 0x2000}, uncached(kTgtData, 0x2000),
                               {kVectors, 0x500}};
}

// Each family's own. Preparing record 0 for `predictions`; finishing it
// into macroblock (1, 1); the slice loops, with the prediction buffer and
// the target picture.
Spans prepare(u32 predictions) { return prepare_writes(0, kTagList, predictions); }
Spans finish() { return mb_finish_writes(kPred, kTgtData + 384 * (1 * kH + 1)); }
Spans slices() { return slice_writes(kTagList) + Spans{{kPred, 0x300}, {kTgtData, kW * kH * 384}}; }

// One prediction of the reference model: a 16 x 16 macroblock's luma and
// 8 x 8 chroma, from a frame (field < 0) or from field `field` of a frame
// into the rows of parity `dest` with a vector in field lines.
struct Pred {
  u32 data;
  int vx, vy;
  int field = -1, dest = 0;
};

// ISO/IEC 13818-2 7.6.4 over one plane: sample at (x, y) with half flags,
// lines `step` apart.
int interp(const std::function<int(int, int)>& p, int x, int y, int hx, int hy, int step) {
  if (hx && hy) return (p(x, y) + p(x + 1, y) + p(x, y + step) + p(x + 1, y + step) + 2) >> 2;
  if (hx) return (p(x, y) + p(x + 1, y) + 1) >> 1;
  if (hy) return (p(x, y) + p(x, y + step) + 1) >> 1;
  return p(x, y);
}

// Samples of the macroblock at (mx, my) as 384 values in the store's order;
// -1 for rows a field prediction leaves alone.
std::vector<int> predict_mb(const Pred& p, int mx, int my) {
  std::vector<int> out(384, -1);
  const int x0 = 16 * mx, y0 = 16 * my;
  auto luma = [&](int x, int y) { return static_cast<int>(rd8(luma_addr(p.data, x, y))); };
  const int cvx = p.vx / 2, cvy = p.vy / 2;  // toward zero
  for (int plane = 0; plane < 2; ++plane) {
    auto chroma = [&](int x, int y) { return static_cast<int>(rd8(chroma_addr(p.data, plane, x, y))); };
    for (int r = 0; r < 8; ++r)
      for (int x = 0; x < 8; ++x) {
        const int cx = x0 / 2 + x + (cvx >> 1);
        if (p.field < 0) {
          out[256 + 64 * plane + 8 * r + x] = interp(chroma, cx, y0 / 2 + r + (cvy >> 1), cvx & 1, cvy & 1, 1);
        } else if ((r & 1) == p.dest) {
          const int line = 2 * (y0 / 4 + r / 2 + (cvy >> 1)) + p.field;
          out[256 + 64 * plane + 8 * r + x] = interp(chroma, cx, line, cvx & 1, cvy & 1, 2);
        }
      }
  }
  for (int r = 0; r < 16; ++r)
    for (int x = 0; x < 16; ++x) {
      const int lx = x0 + x + (p.vx >> 1);
      if (p.field < 0) {
        out[16 * r + x] = interp(luma, lx, y0 + r + (p.vy >> 1), p.vx & 1, p.vy & 1, 1);
      } else if ((r & 1) == p.dest) {
        const int line = 2 * (y0 / 2 + r / 2 + (p.vy >> 1)) + p.field;
        out[16 * r + x] = interp(luma, lx, line, p.vx & 1, p.vy & 1, 2);
      }
    }
  return out;
}

// Predictions in list order: later ones average into earlier ones where both write.
std::vector<int> combine(const std::vector<std::vector<int>>& preds) {
  std::vector<int> out(384, -1);
  for (const auto& p : preds)
    for (int i = 0; i < 384; ++i)
      if (p[i] >= 0) out[i] = out[i] < 0 ? p[i] : (out[i] + p[i] + 1) >> 1;
  return out;
}

// ISO/IEC 13818-2 7.6.3.6, written from the standard's m and e tables.
std::array<int, 4> dual_prime(int x, int y, int d0, int d1, bool top_first) {
  auto scale = [](int v, int m) { return (v * m + (v > 0 ? 1 : 0)) >> 1; };
  const int m_top = top_first ? 1 : 3, m_bottom = top_first ? 3 : 1;
  return {scale(x, m_top) + d0, scale(y, m_top) + d1 - 1, scale(x, m_bottom) + d0, scale(y, m_bottom) + d1 + 1};
}

// Charged cycles of the work records. No charges are stated: each follows
// from the placed layout (one a word on the path taken, delay slots
// included) plus the callees' own, with the fetch done within the channel's
// start (each poll of channel 9 passes at once) and no context (a report
// prints).

// Adding a prediction is straight-line: 262 words and its return's 2.
constexpr u64 kAddCycles = 264;

// The dual-prime vectors (0x3FC510): 37 words to the structure test; in a
// frame picture 2 to the field-order test, then 12 to return with the top
// field first, 1 + 12 more to swap the scales with the bottom one first; in
// a field picture 22.
constexpr u64 kDualPrimeTopFirst = 37 + 2 + 12, kDualPrimeBottomFirst = 37 + 2 + 1 + 12 + 12,
              kDualPrimeField = 37 + 22;

// The prediction list (0x3FA890): 36 words to the forward test and 8 to
// return. The forward part of a frame picture: without a forward vector 19
// (its two tests, 0x3FA980's 11 with the call, the jump and 0x3FAD40's 2),
// frame prediction 39 (past 0x3FA930 through its 18-word fill), field 33
// with two calls, dual prime 79 with its vectors and four; of a field
// picture: without a forward vector 42, field 50, 16 x 8 69 with two calls,
// dual prime 89 with its vectors and two. The backward test 3 when it
// fails; in a frame picture frame prediction 23, anything else 45 with two
// calls; in a field picture field prediction 29, 16 x 8 57 with two, dual
// prime 21 and the formatted report. Each call adds a prediction.
u64 list_cycles(u32 coding_type, bool frame, u32 type, u32 motion_type, bool bottom_first) {
  u64 n = 36 + 8, adds = 0;
  if ((type & 8) || coding_type == 2) {
    if (!(type & 8)) {
      n += frame ? 19 : 42, adds = 1;
    } else if (motion_type == 3) {
      n += frame ? 79 + (bottom_first ? kDualPrimeBottomFirst : kDualPrimeTopFirst) : 89 + kDualPrimeField;
      adds = frame ? 4 : 2;
    } else if (motion_type == (frame ? 2u : 1u)) {
      n += frame ? 39 : 50, adds = 1;
    } else {
      n += frame ? 33 : 69, adds = 2;
    }
  }
  if (!(type & 4)) {
    n += 3;
  } else if (frame) {
    n += motion_type == 2 ? 23 : 45, adds += motion_type == 2 ? 1 : 2;
  } else if (motion_type == 3) {
    n += 21 + kFormatReportNoContext;
  } else {
    n += motion_type == 1 ? 29 : 57, adds += motion_type == 1 ? 1 : 2;
  }
  return n + adds * kAddCycles;
}

// Preparing a record (0x3FA560): 13 words to the divide guard and 11 to the
// intra test. Intra: 4 to poll the channel, 2 to jump, 32 for the record's
// flags and target and 8 to return. A bad motion type: 4 to its test, 10
// with the formatted report, 5 and the 8. Else 4, 2 with the list's call, 5
// and 4 to poll, 26 to the tag loop, 30 a prediction (the loop test and 27
// for its tags), 3 to leave the loop, 42 to start the channel, 32 and 8.
constexpr u64 kPrepareIntra = 13 + 11 + 4 + 2 + 32 + 8;
constexpr u64 kPrepareBadMotion = 13 + 11 + 4 + 10 + kFormatReportNoContext + 5 + 8;
constexpr u64 prepare_cycles(u64 predictions, u64 list) {
  return 13 + 11 + 4 + 2 + list + 5 + 4 + 26 + 30 * predictions + 3 + 42 + 32 + 8;
}

// Finishing record `record` (0x3FB380) as its words stand: 24 words to the
// fetch test, 3 to the count test and 5 into the loop; a prediction 14
// around its two kernels (their charges by the parts' rows); 3 to the intra
// test. Intra: 2 to the skipped test (5 and the report when skipped) and 14
// to the clamped store; else 6 to the skipped test and 12 to either store.
u64 finish_cycles(u32 record) {
  u64 n = 24 + 3;
  const i32 count = static_cast<i32>(rd(record + 0x12C));
  if (rd(record + 0x138) != 0) {
    n += 3;
    if (count > 0) n += 5;
    for (i32 k = 0; k < count; ++k) {
      const u32 luma = record + 0x48 + 28 * static_cast<u32>(k), chroma = luma + 0x70;
      const u32 slot = record + 4 * static_cast<u32>(k);
      n += 14 +
           kernel_cycles(kernel_index(kLuma, rd(slot + 0x28)), false, static_cast<int>(rd(luma + 0x08)),
                         static_cast<int>(rd(luma + 0x0C))) +
           kernel_cycles(kernel_index(kChroma, rd(slot + 0x38)), true, static_cast<int>(rd(chroma + 0x08)),
                         static_cast<int>(rd(chroma + 0x0C)));
    }
  }
  const bool skipped = rd(record + 0x13C) != 0;
  if (rd(record + 0x130) != 0) return n + 2 + (skipped ? 5 + kReportNoContext : 0) + 14 + kStoreClampedCycles;
  return n + 6 + 12 + (skipped ? kStoreClampedCycles : kStoreSumCycles);
}

}  // namespace mc

struct McCase {
  const char* name;
  u32 coding_type, type, motion_type;
  int v[8];
  int f[4];
  int d[2];
  int predictions;
  bool skipped;
  bool bottom_first = false;
};

class Mc : public Motion, public testing::WithParamInterface<McCase> {
 public:
  // The fixture with the case's vectors and a residual of seeded values
  // in [-48, 47] in record 0's output buffer.
  static void put_case(const McCase& k) {
    mc::put_fixture(k.coding_type);
    for (int i = 0; i < 8; ++i) wr(mc::kVectors + 4 * i, static_cast<u32>(k.v[i]));
    for (int i = 0; i < 4; ++i) wr(mc::kSelects + 4 * i, static_cast<u32>(k.f[i]));
    wr(mc::kDiffs, static_cast<u32>(k.d[0]));
    wr(mc::kDiffs + 4, static_cast<u32>(k.d[1]));
    std::mt19937 g(41);
    for (int i = 0; i < 384; ++i) wr16(mc::kSpr + 0x1800 + 2 * i, static_cast<u16>(static_cast<int>(g() % 96) - 48));
    wr(mc::kRecord0 + 0x13C, k.skipped ? 1 : 0);
    wr(0x4F4DB0, k.bottom_first ? 0 : 1);
  }
  static void prepare_args(EeContext& c, const McCase& k) {
    c.gpr[sp].lo = kSp;
    c.gpr[a0].lo = 1 * mc::kW + 1;  // column 1, row 1
    c.gpr[a1].lo = k.skipped ? 2 : 1;
    c.gpr[a2].lo = k.type;
    c.gpr[a3].lo = k.motion_type;
    c.gpr[t0].lo = mc::kVectors;
    c.gpr[t1].lo = mc::kSelects;
    c.gpr[t2].lo = mc::kDiffs;
  }
  static harness::Setup prepare_setup(const McCase& k) {
    return harness::Setup{[k](EeContext& c) {
                            put_case(k);
                            prepare_args(c, k);
                          },
                          mc::regions(), 100000, mc::prepare(static_cast<u32>(k.predictions))};
  }
};

// The model's predictions for a case, in list order.
std::vector<std::vector<int>> model(const McCase& k) {
  using mc::Pred;
  const u32 fwd = mc::kFwdData, bwd = mc::kBwdData;
  std::vector<Pred> list;
  const bool forward = (k.type & 8) || k.coding_type == 2;
  if (forward) {
    if (k.motion_type == 2 || !(k.type & 8)) {
      list.push_back({fwd, k.v[0], k.v[1]});
    } else if (k.motion_type == 1) {
      list.push_back({fwd, k.v[0], k.v[1] >> 1, k.f[0], 0});
      list.push_back({fwd, k.v[4], k.v[5] >> 1, k.f[2], 1});
    } else {
      const auto d = mc::dual_prime(k.v[0], k.v[1] >> 1, k.d[0], k.d[1], !k.bottom_first);
      list.push_back({fwd, k.v[0], k.v[1] >> 1, 0, 0});
      list.push_back({fwd, d[0], d[1], 1, 0});
      list.push_back({fwd, k.v[0], k.v[1] >> 1, 1, 1});
      list.push_back({fwd, d[2], d[3], 0, 1});
    }
  }
  if (k.type & 4) {
    if (k.motion_type == 2) {
      list.push_back({bwd, k.v[2], k.v[3]});
    } else {
      list.push_back({bwd, k.v[2], k.v[3] >> 1, k.f[1], 0});
      list.push_back({bwd, k.v[6], k.v[7] >> 1, k.f[3], 1});
    }
  }
  std::vector<std::vector<int>> out;
  for (const Pred& p : list) out.push_back(mc::predict_mb(p, 1, 1));
  return out;
}

// Field and dual-prime predictions average per parity: the reference of a
// dual-prime parity is the mean of its two predictions, which `combine`
// gets right because each writes only its own parity.
TEST_P(Mc, PredictFetchAndStoreMatchTheModel) {
  const McCase& k = GetParam();
  EXPECT_TRUE(harness::same_in_all_modes(mc::kPrepare, prepare_setup(k)));
  const harness::Outcome prepared = harness::run(mc::kPrepare, harness::Mode::plain, prepare_setup(k));
  EXPECT_EQ(prepared.cycles, mc::prepare_cycles(static_cast<u64>(k.predictions),
                                                mc::list_cycles(k.coding_type, true, k.type, k.motion_type,
                                                                k.bottom_first)));
  // Prepare (the fetch completes inside the channel start), then finish.
  auto init = [k](EeContext& c) {
    put_case(k);
    prepare_args(c, k);
    c.gpr[ra].lo = 0x1000;
    c.pc = mc::kPrepare;
    U8::fn(c, kit::entry_number<0x3F8000>(mc::kPrepare), 0);
    ASSERT_EQ(c.pc, 0x1000u);
    ASSERT_EQ(c.gpr[v0].lo, 1u);
    c.gpr[a0].lo = 0;
  };
  const harness::Setup finish{init, mc::regions(), 100000, mc::finish()};
  EXPECT_TRUE(harness::same_in_all_modes(mc::kFinish, finish));
  const harness::Outcome o = harness::run(mc::kFinish, harness::Mode::plain, finish);
  ASSERT_TRUE(o.finished);
  EXPECT_EQ(rd(mc::kRecord0 + 0x12C), static_cast<u32>(k.predictions));
  EXPECT_EQ(rd(mc::kRecord0 + 0x138), 1u);
  EXPECT_EQ(rd(mc::kRecord0 + 0x128), mc::kTgtData + 384 * (1 * mc::kH + 1));
  EXPECT_EQ(o.cycles, mc::finish_cycles(mc::kRecord0));
  const std::vector<int> want = mc::combine(model(k));
  std::mt19937 g(41);
  for (int i = 0; i < 384; ++i) {
    const int res = static_cast<int>(g() % 96) - 48;
    ASSERT_GE(want[i], 0) << "the model leaves sample " << i << " unpredicted";
    const int v = std::clamp(want[i] + (k.skipped ? 0 : res), 0, 255);
    ASSERT_EQ(rd8(mc::kTgtData + 384 * (1 * mc::kH + 1) + static_cast<u32>(i)), v) << "sample " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Motion, Mc,
    testing::Values(
        McCase{"p_frame_half", 2, 8 | 2, 2, {3, -5}, {}, {}, 1, false},
        McCase{"p_frame_full", 2, 8 | 2, 2, {4, 6}, {}, {}, 1, false},
        McCase{"p_frame_mvx_minus3", 2, 8 | 2, 2, {-3, 7}, {}, {}, 1, false},
        McCase{"p_no_motion", 2, 2, 2, {}, {}, {}, 1, false},
        McCase{"p_skipped", 2, 8, 2, {5, -9}, {}, {}, 1, true},
        McCase{"b_bidirectional", 3, 8 | 4 | 2, 2, {2, 3, -5, 1}, {}, {}, 2, false},
        McCase{"b_backward_only", 3, 4 | 2, 2, {0, 0, 7, -2}, {}, {}, 1, false},
        McCase{"p_field_in_frame", 2, 8 | 2, 1, {3, -3, 0, 0, -2, 5}, {1, 0, 0, 0}, {}, 2, false},
        McCase{"b_field_in_frame_bidirectional", 3, 8 | 4 | 2, 1, {3, -3, 1, 2, -2, 5, 4, -7}, {1, 0, 0, 1}, {},
               4, false},
        McCase{"p_dual_prime_frame", 2, 8 | 2, 3, {4, 6}, {}, {1, -1}, 4, false},
        McCase{"p_dual_prime_odd", 2, 8 | 2, 3, {-5, -3}, {}, {-1, 1}, 4, false},
        McCase{"p_dual_prime_bottom_first", 2, 8 | 2, 3, {6, -6}, {}, {1, 0}, 4, false, true}),
    [](const auto& i) { return std::string(i.param.name); });

// Four predictions: fetch areas S .. S + 0x17FF, tags 0-7 with the last a
// refe, the channel started from the list and left running into its end.
TEST_F(Motion, FourPredictionsChainEightTagsEndingInRefe) {
  McCase k{"", 3, 8 | 4 | 2, 1, {3, -3, 1, 2, -2, 5, 4, -7}, {1, 0, 0, 1}, {}, 4, false};
  const harness::Outcome o = harness::run(mc::kPrepare, harness::Mode::plain, Mc::prepare_setup(k));
  ASSERT_TRUE(o.finished);
  ASSERT_EQ(rd(mc::kRecord0 + 0x12C), 4u);
  EXPECT_EQ(o.cycles, mc::prepare_cycles(4, mc::list_cycles(3, true, 8 | 4 | 2, 1, false)));
  for (u32 i = 0; i < 8; ++i) {
    const u64 tag = ee_load64(mc::kTagList + 16 * i);
    const u32 pair = rd(mc::kRecord0 + (i % 2 ? 0x18 : 0x08) + 4 * (i / 2));
    EXPECT_EQ(static_cast<u32>(tag), i == 7 ? 0x00000030u : 0x30000030u) << i;
    EXPECT_EQ(static_cast<u32>(tag >> 32), pair & 0x0FFFFFFF) << i;
  }
  // The chain ran: area k holds the left pair, then the right pair.
  for (u32 kk = 0; kk < 4; ++kk)
    for (u32 i = 0; i < 0x300; i += 4) {
      ASSERT_EQ(rd(mc::kSpr + 0x600 * kk + i), rd(rd(mc::kRecord0 + 0x08 + 4 * kk) + i)) << kk << " " << i;
      ASSERT_EQ(rd(mc::kSpr + 0x600 * kk + 0x300 + i), rd(rd(mc::kRecord0 + 0x18 + 4 * kk) + i)) << kk << " " << i;
    }
  EXPECT_EQ(dmac_channel(9).chcr & kChcrStr, 0u);
  EXPECT_EQ(rd(mc::kRecord0 + 0x138), 1u);
}

void PrintTo(const McCase& k, std::ostream* os) { *os << k.name; }

// ---- field pictures: which reference each prediction reads -----------------------------

// The field records: forward top, forward bottom, backward top, backward
// bottom (in a P picture's second field the backward ones are this frame's).
constexpr u32 kFieldRec[4] = {0x00120300, 0x00120400, 0x00120500, 0x00120600};
constexpr u32 kFieldData[4] = {0x00200000, 0x00210000, 0x00220000, 0x00230000};
constexpr u32 kFieldWord[4] = {0x4F4C0C, 0x4F4C18, 0x4F4C10, 0x4F4C1C};

struct Expect {
  int field;  // index into kFieldRec
  bool avg;
  u32 row;  // destination row offset
};

struct FieldCase {
  const char* name;
  u32 coding_type, structure, second, type, motion_type;
  int f[4];
  std::vector<Expect> preds;
};
void PrintTo(const FieldCase& k, std::ostream* os) { *os << k.name; }


class FieldLists : public Motion, public testing::WithParamInterface<FieldCase> {};

TEST_P(FieldLists, EachPredictionReadsItsField) {
  const FieldCase& k = GetParam();
  const McCase base{"", k.coding_type, k.type, k.motion_type, {2, 4, -2, 6, 0, 2, 4, 0}, {}, {1, 0}, 0, false};
  auto init = [k, base](EeContext& c) {
    Mc::put_case(base);
    for (int i = 0; i < 4; ++i) {
      wr(kFieldRec[i], kFieldData[i]);
      wr(kFieldRec[i] + 0x10, mc::kH);
      wr(kFieldWord[i], kFieldRec[i]);
      wr(mc::kSelects + 4 * i, static_cast<u32>(k.f[i]));
    }
    wr(0x4F4DAC, k.structure);
    wr(0x4F4D1C, k.second);
    wr(0x4F4E48, mc::kTgtRec);
    wr(0x4F4E4C, mc::kTgtRec + 0x80);
    wr(mc::kTgtRec + 0x80, mc::kTgtData + 0x1000);
    wr(mc::kTgtRec + 0x90, mc::kH);
    Mc::prepare_args(c, base);
  };
  const harness::Setup s{init, mc::regions(), 100000, mc::prepare(static_cast<u32>(k.preds.size()))};
  EXPECT_TRUE(harness::same_in_all_modes(mc::kPrepare, s));
  const harness::Outcome o = harness::run(mc::kPrepare, harness::Mode::plain, s);
  ASSERT_TRUE(o.finished);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  ASSERT_EQ(rd(mc::kRecord0 + 0x12C), k.preds.size());
  EXPECT_EQ(o.cycles,
            mc::prepare_cycles(k.preds.size(), mc::list_cycles(k.coding_type, false, k.type, k.motion_type, false)));
  for (u32 i = 0; i < k.preds.size(); ++i) {
    const Expect& e = k.preds[i];
    const u32 left = rd(mc::kRecord0 + 0x08 + 4 * i);
    EXPECT_GE(left, kFieldData[e.field]) << i;
    EXPECT_LT(left, kFieldData[e.field] + 0x10000) << i;
    const int li = kernel_index(kLuma, rd(mc::kRecord0 + 0x28 + 4 * i));
    const int ci = kernel_index(kChroma, rd(mc::kRecord0 + 0x38 + 4 * i));
    EXPECT_EQ(li >= 4, e.avg) << i;
    EXPECT_EQ(ci >= 4, e.avg) << i;
    // Field pictures take every line of their field: stride 16 and 8.
    EXPECT_EQ(rd(mc::kRecord0 + 0x48 + 28 * i + 0x10), 16u) << i;
    EXPECT_EQ(rd(mc::kRecord0 + 0xB8 + 28 * i + 0x10), 8u) << i;
    EXPECT_EQ(rd(mc::kRecord0 + 0x48 + 28 * i), kPred + 32 * e.row) << i;
    EXPECT_EQ(rd(mc::kRecord0 + 0xB8 + 28 * i), kPred + 0x200 + 16 * (e.row / 2)) << i;
  }
  // The target: the bottom field's record in a bottom field, else the top's.
  const u32 tgt = k.structure == 2 ? mc::kTgtData + 0x1000 : mc::kTgtData;
  EXPECT_EQ(rd(mc::kRecord0 + 0x128), tgt + 384 * (1 * mc::kH + 1));
}

INSTANTIATE_TEST_SUITE_P(
    Motion, FieldLists,
    testing::Values(
        FieldCase{"p_first_field_top", 2, 1, 0, 8 | 2, 1, {0}, {{0, false, 0}}},
        FieldCase{"p_first_field_names_bottom", 2, 1, 0, 8 | 2, 1, {1}, {{1, false, 0}}},
        FieldCase{"p_second_field_other_parity_is_this_frame", 2, 2, 1, 8 | 2, 1, {0}, {{2, false, 0}}},
        FieldCase{"p_second_field_same_parity_is_forward", 2, 2, 1, 8 | 2, 1, {1}, {{1, false, 0}}},
        FieldCase{"p_16x8", 2, 1, 0, 8 | 2, 2, {1, 0, 0, 0}, {{1, false, 0}, {0, false, 8}}},
        FieldCase{"p_16x8_second_field", 2, 1, 1, 8 | 2, 2, {1, 0, 0, 0}, {{3, false, 0}, {0, false, 8}}},
        FieldCase{"p_dual_prime_bottom_first_field", 2, 2, 0, 8 | 2, 3, {}, {{1, false, 0}, {0, true, 0}}},
        FieldCase{"p_dual_prime_bottom_second_field", 2, 2, 1, 8 | 2, 3, {}, {{1, false, 0}, {2, true, 0}}},
        FieldCase{"p_dual_prime_top_second_field", 2, 1, 1, 8 | 2, 3, {}, {{0, false, 0}, {3, true, 0}}},
        FieldCase{"b_bidirectional_field", 3, 1, 0, 8 | 4 | 2, 1, {1, 0, 0, 0}, {{1, false, 0}, {2, true, 0}}},
        FieldCase{"b_backward_bottom", 3, 2, 0, 4 | 2, 1, {0, 1, 0, 0}, {{3, false, 0}}},
        FieldCase{"b_backward_16x8", 3, 1, 0, 4 | 2, 2, {0, 1, 0, 0}, {{3, false, 0}, {2, false, 8}}},
        FieldCase{"b_dual_prime_backward_reported", 3, 1, 0, 8 | 4 | 2, 3, {}, {{0, false, 0}, {1, true, 0}}}),
    [](const auto& i) { return std::string(i.param.name); });

// ---- failures and intra --------------------------------------------------------------------

TEST_F(Motion, ABadMotionTypeIsReportedAndStartsNoFetch) {
  for (u32 mt : {0u, 4u, 0xFFFFFFFFu}) {
    McCase k{"", 2, 8 | 2, mt, {}, {}, {}, 0, false};
    const harness::Setup s = Mc::prepare_setup(k);
    EXPECT_TRUE(harness::same_in_all_modes(mc::kPrepare, s));
    const u64 starts = dmac_start_count(9);
    const harness::Outcome o = harness::run(mc::kPrepare, harness::Mode::plain, s);
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(rd(0x4F4D08), 1u);
    EXPECT_EQ(dmac_start_count(9), starts);
    EXPECT_EQ(o.cycles, mc::kPrepareBadMotion);
  }
}

// Intra: no fetch, no kernels; the IPU's output alone is stored, clamped.
TEST_F(Motion, AnIntraMacroblockStoresTheIpuOutput) {
  for (bool skipped : {false, true}) {
    McCase k{"", 1, 1, 0, {}, {}, {}, 0, skipped};
    EXPECT_EQ(harness::run(mc::kPrepare, harness::Mode::plain, Mc::prepare_setup(k)).cycles, mc::kPrepareIntra);
    auto init = [k](EeContext& c) {
      Mc::put_case(k);
      for (int i = 0; i < 384; ++i) wr16(mc::kSpr + 0x1800 + 2 * i, static_cast<u16>(i - 64));
      Mc::prepare_args(c, k);
      c.gpr[ra].lo = 0x1000;
      U8::fn(c, kit::entry_number<0x3F8000>(mc::kPrepare), 0);
      ASSERT_EQ(c.pc, 0x1000u);
      c.gpr[a0].lo = 0;
    };
    const harness::Setup s{init, mc::regions(), 100000, mc::finish()};
    EXPECT_TRUE(harness::same_in_all_modes(mc::kFinish, s));
    const u64 starts = dmac_start_count(9);
    const harness::Outcome o = harness::run(mc::kFinish, harness::Mode::plain, s);
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(rd(mc::kRecord0 + 0x138), 0u);
    EXPECT_EQ(rd(mc::kRecord0 + 0x130), 1u);
    EXPECT_EQ(o.cycles, mc::finish_cycles(mc::kRecord0));
    EXPECT_EQ(dmac_start_count(9), starts);
    for (int i = 0; i < 384; ++i)
      ASSERT_EQ(rd8(mc::kTgtData + 384 * (mc::kH + 1) + static_cast<u32>(i)), std::clamp(i - 64, 0, 255)) << i;
    // A skipped intra macroblock is reported.
    bool reported = false;
    for (const auto& call : o.calls) reported |= call.target == 0x40FB70 || call.target == 0x40FCC8;
    EXPECT_EQ(reported, skipped);
  }
}

// ---- the entry sweep -----------------------------------------------------------------------

template <class Info>
std::vector<std::string> sweep_range(std::initializer_list<std::pair<u32, u32>> ranges, u32 s0_value) {
  McCase k{"", 3, 8 | 4 | 2, 2, {1, 1, 1, 1, 1, 1, 1, 1}, {}, {}, 0, false};
  harness::Setup s{[k, s0_value](EeContext& c) {
                     Mc::put_case(k);
                     Mc::prepare_args(c, k);
                     // Registers the inner entries find: a record, a part and its buffers.
                     write_part({0, 0, 1, 1, false, false, false}, false, kPred);
                     wr(mc::kRecord0 + 0x28, kLuma[0]);
                     wr(mc::kRecord0 + 0x38, kChroma[0]);
                     wr(mc::kRecord0 + 0x128, mc::kTgtData);
                     c.gpr[a0].lo = kPart;
                     c.gpr[a1].lo = kPredIn;
                     c.gpr[a2].lo = kResidual;
                     c.gpr[t0].lo = kArea;
                     c.gpr[t1].lo = kArea + 0x300;
                     c.gpr[t2].lo = kPred;
                     c.gpr[t3].lo = 1;
                     c.gpr[t4].lo = 16;
                     c.gpr[t5].lo = 32;
                     c.gpr[t7].lo = 1;
                     c.gpr[16].lo = s0_value;  // s0: a record, or a slice's macroblocks
                     c.gpr[v0].lo = 1;
                     c.gpr[17].lo = 1;
                     c.gpr[18].lo = mc::kRecord0;
                     c.gpr[19].lo = mc::kRecord0 + 0x48;
                     c.gpr[20].lo = mc::kVectors;
                     c.gpr[21].lo = mc::kSelects;
                     c.gpr[22].lo = mc::kDiffs;
                     // Increments of 1, then a sequence end for the slice searches.
                     std::vector<u8> bytes(256, 0);
                     std::fill(bytes.begin(), bytes.begin() + 64, u8{0xFF});
                     bytes[66] = 1, bytes[67] = 0xB7;
                     feed_stream(bytes);
                   },
                   mc::regions(), 100000,
                   // Besides the decoder's regions: the prediction, part,
                   // macroblock, input and residual blocks the registers point
                   // into. Entered past the code that loads their bases, the
                   // entries take the set-up's small values and records for
                   // them: the low 128 KB (also through the uncached view and
                   // at 0x20110080), the scratchpad channel's registers from a
                   // device base left 0, and the words their offsets and
                   // products reach from there.
                   mc::writes() + Spans{{kPred, 0x5000},
                                        {0, 0x20000},
                                        {0x20000000, 0x20000},
                                        {0xFFFFD400, 0x100},
                                        {0x20110080, 0x40},
                                        {0x3FD47C, 4},
                                        {0x4F9F14, 4},
                                        {0x18C9AF8, 0x10},
                                        {0x27A9200, 0x20}},
                   0xF0};  // the largest frame of these routines
  s.max_dispatches = 5000;
  testsupport::StderrCapture quiet;
  return harness::sweep_entries<Info>(harness::entries_in<Info>(ranges), s);
}

TEST_F(Motion, TheEntrySweepEndsFromEveryEntry) {
  for (const auto& failures :
       {sweep_range<U8>({{0x3FA560, 0x3FC000}}, mc::kRecord0),
        sweep_range<UC>({{0x3FC000, 0x3FC2F8}, {0x3FC510, 0x3FC8D0}, {0x3FC9F8, 0x3FCCA8}, {0x3FCCA8, 0x3FD518},
                         {0x3FE5D0, 0x3FEB28}},
                        2)})
    EXPECT_TRUE(harness::no_failures(failures));
}

// ---- macroblock address increments ---------------------------------------------------------

struct IncCase {
  const char* name;
  std::vector<std::pair<u32, u32>> codes;  // value, bits
  bool mpeg2, mp1;
  u32 want, error;
  u32 stuffing, escapes;  // the codes the IPU decodes as such
};
void PrintTo(const IncCase& k, std::ostream* os) { *os << k.name; }


class Increments : public Motion, public testing::WithParamInterface<IncCase> {};

// An address increment (0x3FC6A0) from the placed layout: 20 words, then a
// VDEC for each code: stuffing 5 words and an escape 9 on top; the
// increment 15 to return, a failed decode 33, the show of 11 bits and the
// formatted report (no context).
constexpr u64 increment_cycles(u64 stuffing, u64 escapes, bool failed) {
  return 20 + stuffing * (5 + kVlc) + escapes * (9 + kVlc) +
         (failed ? 33 + kVlc + kShowCached + kFormatReportNoContext : 15 + kVlc);
}

TEST_P(Increments, EscapesAndStuffingAddUp) {
  const IncCase& k = GetParam();
  auto init = [k](EeContext& c) {
    mc::put_fixture(2);
    wr(0x4F54B0, k.mpeg2 ? 1 : 0);
    iputest::BitWriter w;
    for (auto [v, n] : k.codes) w.put(v, n);
    for (int i = 0; i < 8; ++i) w.put(0xFFFFFFFFu, 32);
    feed_stream(w.data());
    ps2::hw::io_write32(0x10002010, k.mp1 ? 1u << 23 : 0);
    c.gpr[sp].lo = kSp;
  };
  const harness::Setup s{init, mc::regions(), 100000, kStreamReadWrites};
  EXPECT_TRUE(harness::same_in_all_modes(0x3FC6A0, s));
  const harness::Outcome o = harness::run(0x3FC6A0, harness::Mode::plain, s);
  ASSERT_TRUE(o.finished);
  EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
  EXPECT_EQ(rd(0x4F4D08), k.error);
  EXPECT_EQ(o.cycles, increment_cycles(k.stuffing, k.escapes, k.error != 0));
}

constexpr std::pair<u32, u32> kEscape{0x008, 11}, kStuffing{0x00F, 11}, kFive{0x2, 4}, kOne{1, 1}, kTwo{3, 3};

INSTANTIATE_TEST_SUITE_P(
    Motion, Increments,
    testing::Values(IncCase{"one", {kOne}, true, false, 1, 0, 0, 0},
                    IncCase{"five", {kFive}, true, false, 5, 0, 0, 0},
                    IncCase{"two_escapes_and_five", {kEscape, kEscape, kFive}, true, false, 71, 0, 0, 2},
                    IncCase{"mpeg2_stuffing_is_taken", {kStuffing, kStuffing, kTwo}, true, false, 2, 0, 2, 0},
                    IncCase{"mpeg1_stuffing_through_the_ipu", {kStuffing, kEscape, kTwo}, false, true, 35, 0, 1, 1},
                    IncCase{"no_code_is_an_error", {{0, 11}, {0, 11}}, true, false, 1, 1, 0, 0},
                    // One below the stuffing code: the stuffing test's XOR gives 1.
                    IncCase{"failed_code_next_to_stuffing", {{0x00E, 11}, {0, 11}}, true, false, 1, 1, 0,
                            0}),
    [](const auto& i) { return std::string(i.param.name); });

// ---- skipped macroblocks ----------------------------------------------------------------------

struct SkipCase {
  const char* name;
  u32 coding_type, structure, want_v0, want_motion, want_select;
  bool clears_forward;
};
void PrintTo(const SkipCase& k, std::ostream* os) { *os << k.name; }


class Skipped : public Motion, public testing::WithParamInterface<SkipCase> {};

// A skipped macroblock (0x3FCBD8) from the placed layout: 34 words; a P
// picture 4 more to clear the forward predictors, a field picture 4 for its
// select; an I picture 5 and the report (no context) instead of the branch
// past them.
constexpr u64 skipped_cycles(u32 coding_type, u32 structure) {
  return 34 + (coding_type == 2 ? 4 : 0) + (structure != 3 ? 4 : 0) + (coding_type == 1 ? 5 + kReportNoContext : 0);
}

TEST_P(Skipped, KeepsThePreviousTypeLessIntra) {
  const SkipCase& k = GetParam();
  constexpr u32 kPmv = 0x00130100, kMotion = 0x00130140, kSel = 0x00130150, kType = 0x00130160;
  auto init = [k](EeContext& c) {
    mc::put_fixture(k.coding_type);
    wr(0x4F4DAC, k.structure);
    wr(0x4F5478, 1);
    for (u32 i = 0; i < 8; ++i) wr(kPmv + 4 * i, 10 + i);
    wr(kMotion, 7);
    wr(kSel, 9);
    wr(kSel + 4, 9);
    wr(kType, 8 | 4 | 1);
    c.gpr[sp].lo = kSp;
    c.gpr[a0].lo = kPmv;
    c.gpr[a1].lo = kMotion;
    c.gpr[a2].lo = kSel;
    c.gpr[a3].lo = kType;
  };
  const harness::Setup s{init, mc::regions(), 100000, skipped_writes(kPmv, kMotion, kSel, kType, 1)};
  EXPECT_TRUE(harness::same_in_all_modes(0x3FCBD8, s));
  const harness::Outcome o = harness::run(0x3FCBD8, harness::Mode::plain, s);
  ASSERT_TRUE(o.finished);
  EXPECT_EQ(o.ctx.gpr[v0].lo, k.want_v0);
  EXPECT_EQ(rd(0x4F4E3C), 1u);
  EXPECT_EQ(rd(mc::kRecord1 + 0x13C), 1u);
  EXPECT_EQ(rd(mc::kRecord0 + 0x13C), 0u);
  for (u32 i = 0; i < 8; ++i) {
    const bool forward = i == 0 || i == 1 || i == 4 || i == 5;
    EXPECT_EQ(rd(kPmv + 4 * i), k.clears_forward && forward ? 0u : 10 + i) << i;
  }
  EXPECT_EQ(rd(kMotion), k.want_motion);
  EXPECT_EQ(rd(kSel), k.want_select);
  EXPECT_EQ(rd(kSel + 4), k.want_select);
  EXPECT_EQ(rd(kType), 8u | 4u);
  bool reported = false;
  for (const auto& call : o.calls) reported |= call.target == 0x40FB70 || call.target == 0x40FCC8;
  EXPECT_EQ(reported, k.want_v0 == 0);
  EXPECT_EQ(o.cycles, skipped_cycles(k.coding_type, k.structure));
}

INSTANTIATE_TEST_SUITE_P(Motion, Skipped,
                         testing::Values(SkipCase{"p_frame", 2, 3, 1, 2, 9, true},
                                         SkipCase{"b_frame", 3, 3, 1, 2, 9, false},
                                         SkipCase{"p_top_field", 2, 1, 1, 1, 0, true},
                                         SkipCase{"b_bottom_field", 3, 2, 1, 1, 1, false},
                                         SkipCase{"i_picture_is_reported", 1, 3, 0, 2, 9, false},
                                         // A structure word with the sign bit set is no bottom field.
                                         SkipCase{"p_structure_with_the_sign_bit", 2, 0x80000002u, 1, 1, 0, true}),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- charged cycles of the slice and picture loops ------------------------------------------

// A slice start (0x3FC8D0) that finds the sequence end code at once: 35
// words, the start code (its show refills the empty cache), the show of the
// code and the formatted report; the slice loop (0x3FC9F8) around it 14
// words, 2 to test it and 8 to return. From the placed layout, as all below.
constexpr u64 no_slice_cycles(u64 format_report) {
  return 14 + 35 + start_code_cycles(true, 0, kShowShort) + kShowCached + format_report + 2 + 8;
}

// The picture's slices (0x3FC7B0) without one: 26 words and 1, 2 with the
// loop, 3 and 2 to test its result, 2 with the IPU wait, 2 with the output
// wait, 4 and 4 to poll channel 9, 2 to test the result, 5 with the report
// and 8 to return.
constexpr u64 no_picture_cycles(u64 report, u64 format_report) {
  return 26 + 1 + 2 + no_slice_cycles(format_report) + 3 + 2 + 2 + kWaitReady + 2 + kWaitOutputIdle + 4 + 4 + 2 +
         5 + report + 8;
}

// ---- frame stores and picture sequencing ---------------------------------------------------

namespace seq {

// Nine records at 0x4F4E50 + 0x68 k: A frame/top/bottom, B ..., C ...
constexpr u32 kRec = 0x4F4E50, kCtxAddr = 0x00140000, kStateAddr = 0x00140100;
u32 rec(int store, int part) { return kRec + 0x68 * static_cast<u32>(3 * store + part); }
constexpr u32 kWord[3][3] = {{0x4F4C00, 0x4F4C0C, 0x4F4C18}, {0x4F4C04, 0x4F4C10, 0x4F4C1C}, {0x4F4C08, 0x4F4C14, 0x4F4C20}};

void put(u32 coding_type, u32 structure) {
  mc::put_fixture(coding_type);
  wr(0x4F4DAC, structure);
  for (int st = 0; st < 3; ++st)
    for (int pt = 0; pt < 3; ++pt) wr(kWord[st][pt], rec(st, pt));
  // A fresh context and state: what an earlier test left (a pending stamp)
  // would change the output's path.
  std::memset(ps2::ee_ram + kCtxAddr, 0, 0x48);
  std::memset(ps2::ee_ram + kStateAddr, 0, 0x118);
  wr(0x4F4BDC, kCtxAddr);
  wr(kCtxAddr + 0x40, kStateAddr);
}
void set_valid(int store, int part, u32 v) { wr(rec(store, part) + 0x28, v); }

// Decoding into store B's frame record, with the prediction buffer.
Spans decode() { return decode_writes(rec(1, 0), mc::kTagList) + Spans{{kPred, 0x300}}; }

// The hand-off: the pending stamp's state word; with an output of records
// not valid (nothing is copied) a frame's or a field pair's words (`first`
// the pair's first record).
Spans handoff() { return {{kStateAddr + 0xF8, 4}}; }
Spans handoff(u32 target, u32 first) {
  return handoff() + (target == 0x3FEFB8 ? frame_output_writes(kCtxAddr, kStateAddr)
                                         : pair_output_writes(kCtxAddr, kStateAddr, first));
}

}  // namespace seq

struct SeqCase {
  const char* name;
  u32 coding_type, structure, second;
  u32 valid[3][3];  // A, B, C: frame, top, bottom
  u32 counted, closed_gop, broken_link, discontinuity;
  u32 want;
  bool a_invalidated, flags_cleared, swapped;
};
void PrintTo(const SeqCase& k, std::ostream* os) { *os << k.name; }


class Sequencing : public Motion, public testing::WithParamInterface<SeqCase> {};

// Choosing the store (0x3FE770): 12 words to the picture-type test and 96 to
// fill the record and return. A B picture: 26 to count the references, 4
// when that ends a broken link or discontinuity (the flags cleared), 8 to
// test the forward store, 8 to invalidate it, 6 to the structure test, then
// 6 for a frame's references or 12 for a field's. An I or P picture: 2 to
// the second-field test, 14 to swap the stores in a first field or a frame,
// 10 to the type test; a P picture 2 to the structure test, then a frame 2;
// a field 2, and a first field 8 for the forward fields, a second one 10 to
// try its frame's other field (store B's other parity) and 2 + 8 for the
// forward fields when that is not valid.
u64 prepare_picture_cycles(const SeqCase& k) {
  if (k.coding_type == 3)
    return 12 + 96 + 26 + (k.flags_cleared ? 4 : 0) + 8 + (k.a_invalidated ? 8 : 0) + 6 + (k.structure == 3 ? 6 : 12);
  u64 n = 12 + 96 + 2 + (k.second ? 0 : 14) + 10;
  if (k.coding_type != 2) return n;
  if (k.structure == 3) return n + 2 + 2;
  if (!k.second) return n + 2 + 2 + 8;
  const bool other_valid = k.valid[1][k.structure == 1 ? 2 : 1] == 1;
  return n + 2 + 2 + 10 + (other_valid ? 0 : 2 + 8);
}

TEST_P(Sequencing, ChoosesTheStoreAndTheReferencesValidity) {
  const SeqCase& k = GetParam();
  auto init = [k](EeContext& c) {
    seq::put(k.coding_type, k.structure);
    for (int st = 0; st < 3; ++st)
      for (int pt = 0; pt < 3; ++pt) seq::set_valid(st, pt, k.valid[st][pt]);
    wr(seq::kStateAddr + 0xA0, k.counted / 2);
    wr(seq::kStateAddr + 0xA4, k.counted - k.counted / 2);
    wr(seq::kStateAddr + 0xE8, k.discontinuity);
    wr(0x4F4E30, k.closed_gop);
    wr(0x4F4E34, k.broken_link);
    // Display fields of the picture.
    wr(0x4F4D48, 0x11), wr(0x4F4DC8, 0x12), wr(0x4F4DB0, 0x13), wr(0x4F4DC0, 0x14);
    for (u32 i = 0; i < 3; ++i) wr(0x4F4DE8 + 4 * i, 0x20 + i), wr(0x4F4DF8 + 4 * i, 0x30 + i);
    wr(0x4F4D70, 0x40), wr(0x4F4D74, 0x41);
    ee_store64(0x4F5488, 0x123456789ull);
    ee_store64(0x4F5490, 0xFFFFFFFFFFFFFFFFull);
    c.gpr[sp].lo = kSp;
    c.gpr[a0].lo = k.second;
  };
  const harness::Setup s{init, {{ps2::ee_ram + 0x4F0000, 0x10000}, {ps2::ee_ram + 0x140000, 0x1000}}, 100000,
                         store_choice_writes(seq::kStateAddr)};
  EXPECT_TRUE(harness::same_in_all_modes(0x3FE770, s));
  const harness::Outcome o = harness::run(0x3FE770, harness::Mode::plain, s);
  ASSERT_TRUE(o.finished);
  EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
  EXPECT_EQ(o.cycles, prepare_picture_cycles(k));
  // The stores after a possible swap, and the target words.
  const int a = k.swapped ? 1 : 0, b = k.swapped ? 0 : 1;
  for (int pt = 0; pt < 3; ++pt) {
    EXPECT_EQ(rd(seq::kWord[0][pt]), seq::rec(a, pt)) << pt;
    EXPECT_EQ(rd(seq::kWord[1][pt]), seq::rec(b, pt)) << pt;
    EXPECT_EQ(rd(0x4F4E44 + 4 * pt), seq::rec(k.coding_type == 3 ? 2 : b, pt)) << pt;
  }
  const int target_store = k.coding_type == 3 ? 2 : b;
  const int target_part = k.structure == 3 ? 0 : static_cast<int>(k.structure);
  for (int st = 0; st < 3; ++st)
    for (int pt = 0; pt < 3; ++pt) {
      u32 want = k.valid[st][pt];
      if (st == 0 && k.a_invalidated) want = 0;
      if (st == target_store && pt == target_part) want = 0;
      EXPECT_EQ(rd(seq::rec(st, pt) + 0x28), want) << st << " " << pt;
    }
  if (k.coding_type == 3) {
    EXPECT_EQ(rd(0x4F4E34), 0u);
    EXPECT_EQ(rd(seq::kStateAddr + 0xE8), 0u);
    EXPECT_EQ(rd(0x4F4E30), k.flags_cleared ? 0u : k.closed_gop);
  }
  const u32 r = seq::rec(target_store, target_part);
  EXPECT_EQ(ee_load64(r + 0x18), 0x123456789ull);
  EXPECT_EQ(ee_load64(r + 0x20), 0xFFFFFFFFFFFFFFFFull);
  const u32 fields[] = {k.coding_type, k.structure, 0x11, 0x12, 0x13, 0x14, 0x20, 0x21, 0x22, 0x30, 0x31, 0x32, 0x40, 0x41};
  for (u32 i = 0; i < std::size(fields); ++i) EXPECT_EQ(rd(r + 0x2C + 4 * i), fields[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Motion, Sequencing,
    testing::Values(
        SeqCase{"b_broken_link_early", 3, 3, 0, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, 1, 0, 1, 0, 0, true, false, false},
        // A count whose sum is -1 is below two; a closed_gop word with the sign bit set is set.
        SeqCase{"b_negative_count_is_early", 3, 3, 0, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, 0xFFFFFFFFu, 0, 1, 0, 0, true,
                false, false},
        SeqCase{"b_closed_gop_word_with_the_sign_bit", 3, 3, 0, {{1, 1, 1}, {0, 0, 0}, {0, 0, 0}}, 1, 0x80000000u,
                1, 0, 0, false, false, false},
        SeqCase{"b_closed_gop_word_with_the_sign_bit_needs_only_b", 3, 3, 0, {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}}, 1,
                0x80000000u, 0, 0, 1, false, false, false},
        SeqCase{"b_closed_gop_needs_only_b", 3, 3, 0, {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}}, 1, 1, 1, 0, 1, false, false,
                false},
        SeqCase{"b_flags_cleared_after_two", 3, 3, 0, {{1, 1, 1}, {1, 1, 1}, {0, 0, 0}}, 2, 1, 1, 1, 1, false, true,
                false},
        SeqCase{"b_fields_need_four", 3, 1, 0, {{1, 1, 1}, {1, 1, 1}, {0, 0, 0}}, 3, 0, 0, 1, 0, true, false, false},
        SeqCase{"b_fields_four_counted", 3, 1, 0, {{0, 1, 1}, {0, 1, 1}, {0, 0, 0}}, 4, 0, 1, 1, 1, false, true, false},
        SeqCase{"b_frame_needs_both", 3, 3, 0, {{1, 0, 0}, {0, 0, 0}, {0, 0, 0}}, 5, 0, 0, 0, 0, false, true, false},
        SeqCase{"i_frame_swaps", 1, 3, 0, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, 0, 0, 0, 0, 1, false, false, true},
        SeqCase{"p_frame_after_the_swap", 2, 3, 0, {{0, 0, 0}, {1, 1, 1}, {0, 0, 0}}, 0, 0, 0, 0, 1, false, false,
                true},
        SeqCase{"p_frame_without_reference", 2, 3, 0, {{1, 1, 1}, {0, 0, 0}, {0, 0, 0}}, 0, 0, 0, 0, 0, false, false,
                true},
        // Only a valid word of 1 is valid: one with the sign bit set is not.
        SeqCase{"p_frame_reference_word_with_the_sign_bit", 2, 3, 0,
                {{1, 1, 1}, {0x80000001u, 0x80000001u, 0x80000001u}, {0, 0, 0}}, 0, 0, 0, 0, 0, false, false, true},
        SeqCase{"p_second_field_from_the_first", 2, 2, 1, {{0, 0, 0}, {0, 1, 0}, {0, 0, 0}}, 0, 0, 0, 0, 1, false,
                false, false},
        SeqCase{"p_second_field_first_not_valid", 2, 2, 1, {{0, 1, 1}, {0, 0, 1}, {0, 0, 0}}, 0, 0, 0, 0, 1, false,
                false, false},
        SeqCase{"p_second_field_nothing_valid", 2, 1, 1, {{0, 1, 0}, {0, 1, 0}, {0, 0, 0}}, 0, 0, 0, 0, 0, false,
                false, false},
        SeqCase{"p_first_field_swaps", 2, 1, 0, {{0, 0, 0}, {0, 1, 1}, {0, 0, 0}}, 0, 0, 0, 0, 1, false, false, true},
        SeqCase{"i_second_field", 1, 2, 1, {{0, 0, 0}, {0, 1, 0}, {0, 0, 0}}, 0, 0, 0, 0, 1, false, false, false}),
    [](const auto& i) { return std::string(i.param.name); });

// An I frame store chosen for a picture_structure outside 1-3 (4 at the
// test's bound, 0 below it): the stores are swapped and the targets set,
// but no record takes the display fields.
TEST_F(Motion, AStructureOutsideOneToThreeFillsNoRecord) {
  for (u32 structure : {4u, 0u}) {
    SCOPED_TRACE(structure);
    auto init = [structure](EeContext& c) {
      seq::put(1, structure);
      for (int st = 0; st < 3; ++st)
        for (int pt = 0; pt < 3; ++pt)
          for (u32 off = 0x18; off < 0x64; off += 4) wr(seq::rec(st, pt) + off, 0xA5A50000u + off);
      ee_store64(0x4F5488, 0x123456789ull);
      c.gpr[sp].lo = kSp;
      c.gpr[a0].lo = 0;
    };
    const harness::Setup s{init, {{ps2::ee_ram + 0x4F0000, 0x10000}, {ps2::ee_ram + 0x140000, 0x1000}}, 100000,
                           store_choice_writes(seq::kStateAddr)};
    EXPECT_TRUE(harness::same_in_all_modes(0x3FE770, s));
    const harness::Outcome o = harness::run(0x3FE770, harness::Mode::plain, s);
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    for (int pt = 0; pt < 3; ++pt) {
      EXPECT_EQ(rd(seq::kWord[0][pt]), seq::rec(1, pt)) << pt;
      EXPECT_EQ(rd(seq::kWord[1][pt]), seq::rec(0, pt)) << pt;
      EXPECT_EQ(rd(0x4F4E44 + 4 * pt), seq::rec(0, pt)) << pt;
    }
    for (int st = 0; st < 3; ++st)
      for (int pt = 0; pt < 3; ++pt)
        for (u32 off = 0x18; off < 0x64; off += 4)
          ASSERT_EQ(rd(seq::rec(st, pt) + off), 0xA5A50000u + off) << st << " " << pt << " +" << std::hex << off;
    // An I picture's path (12, 2, 14 to swap, 10), 4 to the structure test
    // and 6 to return.
    EXPECT_EQ(o.cycles, 12 + 2 + 14 + 10 + 4 + 6);
  }
}

// Decoding marks the record of the picture's structure valid when the
// slice decoder reports the picture decoded (entered at its return point).
TEST_F(Motion, ADecodedPictureMarksItsRecordValid) {
  for (u32 result : {0u, 1u}) {
    auto init = [result](EeContext& c) {
      seq::put(2, 3);
      c.gpr[sp].lo = kSp - 0x40;
      wr(kSp - 0x40 + 0x30, 0x1000);  // the caller's ra in the frame
      c.gpr[17].lo = seq::rec(1, 0);   // s1 the target
      c.gpr[v0].lo = result;
    };
    const harness::Setup s{init, {{ps2::ee_ram + 0x4F0000, 0x10000}}, 100000, seq::decode()};
    EXPECT_TRUE(harness::same_in_all_modes(0x3FE688, s));
    const harness::Outcome o = harness::run(0x3FE688, harness::Mode::plain, s);
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(rd(seq::rec(1, 0) + 0x28), result);
    EXPECT_EQ(o.ctx.gpr[v0].lo, result);
    EXPECT_EQ(o.cycles, result ? 10u : 8u);  // the placed layout: the valid word's 2 more
  }
}

// Picture 7 of record (1, 0) with the given picture_structure over a stream
// holding only a sequence end, the second field pending or not: the three
// modes agree, and the plain run's outcome.
harness::Outcome run_empty_picture(u32 structure, u32 pending) {
  auto init = [structure, pending](EeContext& c) {
    seq::put(1, structure);
    wr(0x4F4D1C, pending);
    std::vector<u8> bytes(64, 0);
    bytes[2] = 1, bytes[3] = 0xB7;  // sequence end
    feed_stream(bytes);
    c.gpr[sp].lo = kSp;
    c.gpr[a0].lo = 7;
    wr(0x4F4E44, seq::rec(1, 0));
    seq::set_valid(1, 0, 0);
  };
  const harness::Setup s{init, mc::regions(), 100000, seq::decode()};
  EXPECT_TRUE(harness::same_in_all_modes(0x3FE5D0, s));
  return harness::run(0x3FE5D0, harness::Mode::plain, s);
}

// A stream without slices: the picture fails, is reported, stays invalid;
// a frame while a second field is pending is reported first.
TEST_F(Motion, APictureWithoutSlicesFails) {
  for (u32 pending : {0u, 1u}) {
    const harness::Outcome o = run_empty_picture(3, pending);
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(rd(seq::rec(1, 0) + 0x28), 0u);
    EXPECT_EQ(rd(0x4F4D1C), 0u);
    // From the placed layout: 12 words to the structure test, 2 to the
    // pending field's (4 with the report and 2 when one is pending), 18 to
    // check the structure, 2 with the slices, 2 to test them and 6 to
    // return. The context has no event-0 handler: its reports print.
    EXPECT_EQ(o.cycles, 12 + 2 + (pending ? 4 + kReport + 2 : 0) + 18 + 2 + no_picture_cycles(kReport, kFormatReport) +
                            2 + 6);
  }
}

// A picture_structure outside 1-3 (0, and 4 at the test's bound) is
// reported before the slices are decoded into the frame's record.
TEST_F(Motion, AStructureOutsideOneToThreeIsReported) {
  for (u32 structure : {0u, 4u}) {
    SCOPED_TRACE(structure);
    const harness::Outcome o = run_empty_picture(structure, 0);
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(rd(seq::rec(1, 0) + 0x28), 0u);
    std::vector<u32> printed;
    for (const auto& call : o.calls)
      if (call.target == 0x40FB70) printed.push_back(static_cast<u32>(call.a[1]));
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(printed[0], 0x5F3D38u);
    // As a picture without slices, with no pending-field test (not a frame)
    // and the report's 6 words after the structure test.
    EXPECT_EQ(o.cycles, 12 + 18 + 6 + kReport + 2 + no_picture_cycles(kReport, kFormatReport) + 2 + 6);
  }
}

// Output: nothing on the first call; a pending time stamp armed once.
TEST_F(Motion, NothingIsOutputOnTheFirstCallAndTheTimeStampArmsOnce) {
  for (u32 pending : {0u, 1u, 2u}) {
    auto init = [pending](EeContext& c) {
      seq::put(3, 3);
      wr(seq::kStateAddr + 0xF8, pending);
      c.gpr[sp].lo = kSp;
      c.gpr[a0].lo = 5;
      c.gpr[a1].lo = 0;
    };
    const harness::Setup s{init, {{ps2::ee_ram + 0x4F0000, 0x10000}, {ps2::ee_ram + 0x140000, 0x1000}}, 100000,
                           seq::handoff()};
    EXPECT_TRUE(harness::same_in_all_modes(0x3FE6B8, s));
    const harness::Outcome o = harness::run(0x3FE6B8, harness::Mode::plain, s);
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.ctx.gpr[v0].lo, pending == 1 ? 2u : 1u);
    EXPECT_EQ(rd(seq::kStateAddr + 0xF8), pending == 1 ? 2u : pending);
    EXPECT_EQ(o.cycles, pending == 1 ? 14u : 13u);  // the placed layout: arming 1 word more
  }
}

// Output of a B picture at once (store C), of a reference one reference
// later (store A).
// Where the due picture is handed on, with the registers it goes with: the
// kit's label probe watched for the two output routines' starts.
struct Handed {
  u32 at;
  u64 a0, a1, a2;
};
std::vector<Handed> g_handed;
void (*g_chained_probe)(EeContext&, u32) = nullptr;
void watch_output(EeContext& c, u32 addr) {
  if (addr == 0x3FEFB8 || addr == 0x3FF0D0) g_handed.push_back({addr, c.gpr[a0].lo, c.gpr[a1].lo, c.gpr[a2].lo});
  g_chained_probe(c, addr);
}

// The hand-off from the placed layout: 6 words to the output test, 5 to the
// structure test; a frame 11 with the frame's output and 2 to jump, a field
// pair 13 with the pair's output and 1; 3 to test for a pending stamp and 4
// to return. The outputs find the records not valid: a frame's 13 words
// with the timing (no interpolation, nothing pending: 58), 31 with the size
// check (it fits: 22), 3, 3 and 6; a pair's 34 and 9 with the two timings,
// 25 with the size check, 3, 3 and 11.
constexpr u64 kOutputFrameInvalid = 13 + kTimingPlain + 31 + kSizeFits + 3 + 3 + 6;
constexpr u64 kOutputPairUnpaired = 34 + kTimingPlain + 9 + kTimingPlain + 25 + kSizeFits + 3 + 3 + 11;

TEST_F(Motion, TheDuePictureGoesToTheOutputRoutine) {
  struct Case {
    u32 type, structure, target;
    u32 a0, a1;
  } cases[] = {{3, 3, 0x3FEFB8, seq::rec(2, 0), 9}, {2, 3, 0x3FEFB8, seq::rec(0, 0), 9},
               {3, 1, 0x3FF0D0, seq::rec(2, 1), seq::rec(2, 2)}, {1, 2, 0x3FF0D0, seq::rec(0, 1), seq::rec(0, 2)}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.target);
    testsupport::StderrCapture quiet;
    g_handed.clear();
    g_chained_probe = kit::probe_hook;
    kit::probe_hook = &watch_output;
    const harness::Outcome o = harness::run(0x3FE6B8, harness::Mode::plain,
                                            harness::Setup{[k](EeContext& c) {
                                                             seq::put(k.type, k.structure);
                                                             c.gpr[sp].lo = kSp;
                                                             c.gpr[a0].lo = 9;
                                                             c.gpr[a1].lo = 1;
                                                           },
                                                           {}, 100000, seq::handoff(k.target, k.a0)});
    kit::probe_hook = g_chained_probe;
    ASSERT_FALSE(g_handed.empty());
    EXPECT_EQ(o.cycles, k.target == 0x3FEFB8 ? 6 + 5 + 11 + kOutputFrameInvalid + 2 + 3 + 4
                                             : 6 + 5 + 13 + kOutputPairUnpaired + 1 + 3 + 4);
    EXPECT_EQ(g_handed[0].at, k.target);
    EXPECT_EQ(g_handed[0].a0, k.a0);
    EXPECT_EQ(g_handed[0].a1, k.a1);
    if (k.target == 0x3FF0D0) {
      EXPECT_EQ(g_handed[0].a2, 9u);
    }
  }
}

// ---- the slice loop ------------------------------------------------------------------------

// Entered after the first macroblock of a P picture decoded (its return
// point), with a picture of two macroblocks: macroblock 0 is prepared, the
// increment 2 skips macroblock 1, which is prepared while macroblock 0 is
// finished; the loop then ends the picture with the last one pending.
TEST_F(Motion, TheSliceLoopFinishesEachMacroblockOneTurnLater) {
  constexpr u32 kFrame = kSp - 0xB0;
  McCase k{"", 2, 8 | 2, 2, {}, {}, {}, 1, false};
  auto init = [k](EeContext& c) {
    Mc::put_case(k);
    iputest::BitWriter w;
    w.put(3, 3);  // increment 2
    for (int i = 0; i < 8; ++i) w.put(0xFFFFFFFFu, 32);
    feed_stream(w.data());
    std::memset(ps2::ee_ram + kFrame, 0, 0xB0);
    for (u32 i = 0; i < 8; ++i) wr(kFrame + 4 * i, 0);
    wr(kFrame + 0x10, 6);  // a backward predictor, kept
    wr(kFrame + 0x40, 0);
    wr(kFrame + 0x44, 1);
    wr(kFrame + 0x48, 8 | 2);
    wr(kFrame + 0x4C, 2);
    wr(kFrame + 0xA0, 0x1000);  // the caller's ra
    c.gpr[sp].lo = kFrame;
    c.gpr[16].lo = 2;  // s0 the picture's macroblocks
    c.gpr[17].lo = 0x4F0000;
    c.gpr[v0].lo = 1;
  };
  // Entered inside its activation: its frame lies above the sp it starts with.
  const harness::Setup s{.init = init, .memory = mc::regions(), .writes = mc::slices(), .frame = 0xB0};
  EXPECT_TRUE(harness::same_in_all_modes(0x3FCB1C, s));
  const harness::Outcome o = harness::run(0x3FCB1C, harness::Mode::plain, s);
  ASSERT_TRUE(o.finished);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(rd(0x4F5478), 0u) << "flipped once per macroblock";
  // Macroblock 0 stored: the forward reference's macroblock plus the residual.
  std::mt19937 g(41);
  for (u32 i = 0; i < 384; ++i) {
    const int res = static_cast<int>(g() % 96) - 48;
    ASSERT_EQ(rd8(mc::kTgtData + i), std::clamp(rd8(mc::kFwdData + i) + res, 0, 255)) << i;
  }
  // Macroblock 1 (column 1, row 0) skipped: prepared on record 1, not stored yet.
  EXPECT_EQ(rd(mc::kRecord1 + 0x13C), 1u);
  EXPECT_EQ(rd(mc::kRecord1 + 0x134), 0u);
  EXPECT_EQ(rd(mc::kRecord1 + 0x12C), 1u);
  EXPECT_EQ(rd(mc::kRecord1 + 0x128), mc::kTgtData + 384 * mc::kH);
  for (u32 i = 0; i < 384; ++i) ASSERT_EQ(rd8(mc::kTgtData + 384 * mc::kH + i), 0u) << i;
  EXPECT_EQ(rd(0x4F4E3C), 1u);
  // From the placed layout. Macroblock 0: 2 words to test its decode, 2 to
  // jump, 7 with its preparation (frame prediction from the forward
  // reference), 2, 3 to find it the first and 4 to loop. Macroblock 1: 4 to
  // test the address, 10 with the output wait, 2 and 3 to find no increment
  // left, 3 with the show of 23 bits and 5 to test it, 4 with the increment
  // '011', 4, 4 and 4 to take the skipped path, 6 with the skipped
  // macroblock, 2, 7 with its preparation (the same prediction), 2, 3, 5
  // with macroblock 0's finish and 4 to loop. Then 4 to end and 8 to return.
  const u64 prepare = mc::prepare_cycles(1, mc::list_cycles(2, true, 8 | 2, 2, false));
  const u64 mb1 = 4 + 10 + kWaitOutputIdle + 2 + 3 + 3 + kShowCached + 5 + 4 + increment_cycles(0, 0, false) + 4 +
                  4 + 4 + 6 + skipped_cycles(2, 3) + 2 + 7 + prepare + 2 + 3 + 5 + mc::finish_cycles(mc::kRecord0) + 4;
  EXPECT_EQ(o.cycles, 2 + 2 + 7 + prepare + 2 + 3 + 4 + mb1 + 4 + 8);
}

// The slice loop's address tests are signed: entered at its loop head and
// at the increment's return point with a picture total of -1, an address of
// 5 ends the picture; an increment that failed ends the slice with 1.
TEST_F(Motion, TheSliceLoopComparesTheAddressSignedAndStopsOnAFailedIncrement) {
  constexpr u32 kFrame = kSp - 0xB0;
  auto saved = [](u32 r) { return u64{0xC0 + r} << 32 | (0x6000 + r); };
  struct Case {
    const char* name;
    u32 entry, total, address, vlc_error;
    u32 want;
    std::vector<u32> printed;
    u64 cycles;
  } cases[] = {
      // 4 to test the address, 8 to return.
      {"head: address 5 is not below -1", 0x3FCA48, 0xFFFFFFFFu, 5, 0, 0, {}, 4 + 8},
      // 4 to test the error flag, 4 the address, 2 with the report, 2 to jump, 8.
      {"after the increment: address 5 is beyond -1", 0x3FCAC4, 0xFFFFFFFFu, 5, 0, 2, {0x5F3C50},
       4 + 4 + 2 + kReportNoContext + 2 + 8},
      // 4 to test the error flag, 4 to clear it and take the result, 8.
      {"after the increment: a failed one ends the slice", 0x3FCAC4, 2, 0, 1, 1, {}, 4 + 4 + 8},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto init = [&k, saved](EeContext& c) {
      mc::put_fixture(2);
      feed_stream(std::vector<u8>(64, 0xFF));
      std::memset(ps2::ee_ram + kFrame, 0, 0xB0);
      wr(kFrame + 0x40, k.address);
      wr(kFrame + 0x44, 7);
      for (u32 r = 0; r < 4; ++r) guest_ram::wr64(kFrame + 0x60 + 0x10 * r, saved(r));
      wr(kFrame + 0xA0, 0x1000);  // the caller's ra
      wr(0x4F4D08, k.vlc_error);
      c.gpr[sp].lo = kFrame;
      c.gpr[16].lo = sx(k.total);  // s0 the picture's macroblocks
      c.gpr[17].lo = 0x4F0000;
      c.gpr[v0].lo = 3;  // the increment just read
    };
    const harness::Setup s{.init = init, .memory = mc::regions(), .writes = mc::slices(), .frame = 0xB0};
    EXPECT_TRUE(harness::same_in_all_modes(k.entry, s));
    const harness::Outcome o = harness::run(k.entry, harness::Mode::plain, s);
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    for (u32 r = 0; r < 4; ++r) EXPECT_EQ(o.ctx.gpr[16 + r].lo, saved(r)) << r;
    std::vector<u32> printed;
    for (const auto& call : o.calls)
      if (call.target == 0x40FB70) printed.push_back(static_cast<u32>(call.a[1]));
    EXPECT_EQ(printed, k.printed);
    if (k.entry == 0x3FCAC4) {
      EXPECT_EQ(rd(kFrame + 0x44), 3u) << "the increment is kept";
    }
    EXPECT_EQ(rd(0x4F4D08), 0u) << "cleared where a slice ends";
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// The forward reference's byte i of macroblock (1, 1).
u32 luma_or_chroma_ref(u32 i) { return mc::kFwdData + 384 * (1 * mc::kH + 1) + i; }

// ---- the picture's slices ------------------------------------------------------------------

// The fixture's picture with the given macroblock width and height words
// and picture_structure, over a stream holding only a sequence end.
void no_slice_picture(EeContext& c, u32 mb_w, u32 mb_h, u32 structure) {
  mc::put_fixture(1);
  wr(0x4F4D28, mb_w);
  wr(0x4F4D2C, mb_h);
  wr(0x4F4DAC, structure);
  std::vector<u8> bytes(64, 0);
  bytes[2] = 1, bytes[3] = 0xB7;  // sequence end: no slice
  feed_stream(bytes);
  c.gpr[sp].lo = kSp;
}

// Without a slice the picture fails and is reported; the work record index
// and its neighbour word start from 0.
TEST_F(Motion, APictureWithoutAnySliceIsReportedAsFailed) {
  for (u32 structure : {3u, 1u, 2u}) {
    auto init = [structure](EeContext& c) {
      no_slice_picture(c, 45, 36, structure);
      wr(0x4F5478, 1);
      wr(0x4F547C, 1);
    };
    const harness::Setup s{init, mc::regions(), 100000, mc::slices()};
    EXPECT_TRUE(harness::same_in_all_modes(0x3FC7B0, s));
    const harness::Outcome o = harness::run(0x3FC7B0, harness::Mode::plain, s);
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u) << "no slice: the picture failed";
    EXPECT_EQ(rd(0x4F5478), 0u);
    EXPECT_EQ(rd(0x4F547C), 0u);
    bool reported = false;
    for (const auto& call : o.calls) reported |= call.target == 0x40FB70 || call.target == 0x40FCC8;
    EXPECT_TRUE(reported);
    EXPECT_EQ(o.cycles, no_picture_cycles(kReportNoContext, kFormatReportNoContext)) << structure;
  }
}

// The picture's macroblock count is a signed product, halved arithmetically
// for a field: what the slice loop is given, and LO/HI as the product leaves
// them, with a width or height word whose sign bit is set.
TEST_F(Motion, TheMacroblockCountIsASignedProductHalvedForAField) {
  struct Case {
    u32 mb_w, mb_h, structure;
  } cases[] = {{0xFFFFFFFEu, 36, 3}, {45, 0xFFFFFFFDu, 1}, {0xFFFFFFFFu, 0xFFFFFFFFu, 2}, {45, 36, 2}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.mb_w << " x " << k.mb_h << " structure " << k.structure);
    u64 given = 0, lo = 0, hi = 0;
    label_actions::Scope scope({{0x3FC9F8, [&given](u32 pass) {
                                   if (pass == 1) given = label_actions::now().gpr[a1].lo;
                                 }},
                                {0x3FC818, [&lo, &hi](u32 pass) {
                                   if (pass != 1) return;
                                   lo = label_actions::now().lo.lo;
                                   hi = label_actions::now().hi.lo;
                                 }}});
    auto init = [k](EeContext& c) {
      label_actions::restart();
      no_slice_picture(c, k.mb_w, k.mb_h, k.structure);
    };
    const harness::Setup s{init, mc::regions(), 100000, mc::slices()};
    EXPECT_TRUE(harness::same_in_all_modes(0x3FC7B0, s));
    const harness::Outcome o = harness::run(0x3FC7B0, harness::Mode::plain, s);
    ASSERT_TRUE(o.finished);
    const i64 product = i64{static_cast<i32>(k.mb_w)} * static_cast<i32>(k.mb_h);
    const i32 count = k.structure == 3 ? static_cast<i32>(product) : static_cast<i32>(product) >> 1;
    EXPECT_EQ(given, sx(static_cast<u32>(count)));
    EXPECT_EQ(lo, sx(static_cast<u32>(product)));
    EXPECT_EQ(hi, sx(static_cast<u32>(static_cast<u64>(product) >> 32)));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u) << "no slice: the picture failed";
    EXPECT_EQ(o.cycles, no_picture_cycles(kReportNoContext, kFormatReportNoContext));
  }
}

// After the slices: the last macroblock's record (the one not current) is
// finished once the fetch is done, and only when the picture completed.
TEST_F(Motion, TheLastMacroblockIsFinishedAfterTheSlices) {
  for (u32 result : {0u, 2u}) {
    constexpr u32 kFrame = kSp - 0x70;
    McCase k{"", 2, 8 | 2, 2, {}, {}, {}, 1, false};
    auto init = [k, result](EeContext& c) {
      Mc::put_case(k);
      Mc::prepare_args(c, k);
      c.gpr[ra].lo = 0x1000;
      U8::fn(c, kit::entry_number<0x3F8000>(mc::kPrepare), 0);  // record 0, macroblock 5
      ASSERT_EQ(c.pc, 0x1000u);
      wr(0x4F5478, 1);
      std::memset(ps2::ee_ram + kFrame, 0, 0x70);
      wr(kFrame + 0x60, 0x1000);
      c.gpr[sp].lo = kFrame;
      c.gpr[18].lo = result;  // s2 the slices' result
      c.gpr[v0].lo = 1;       // the output wait succeeded
    };
    const harness::Setup s{init, mc::regions(), 100000, mc::slices()};
    EXPECT_TRUE(harness::same_in_all_modes(0x3FC848, s));
    const harness::Outcome o = harness::run(0x3FC848, harness::Mode::plain, s);
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.ctx.gpr[v0].lo, result == 0 ? 1u : 0u);
    const u32 mb = mc::kTgtData + 384 * (1 * mc::kH + 1);
    std::mt19937 g(41);
    for (u32 i = 0; i < 384; ++i) {
      const int res = static_cast<int>(g() % 96) - 48;
      const int want = result == 0 ? std::clamp(rd8(luma_or_chroma_ref(i)) + res, 0, 255) : 0;
      ASSERT_EQ(rd8(mb + i), want) << i;
    }
    // From the placed layout, entered at the output wait's return: 4 and 4
    // to poll channel 9, 2 to test the result; a completed picture 7 with
    // the last record's finish and 2 to jump, else 5 with the report (no
    // context); 8 to return.
    EXPECT_EQ(o.cycles,
              4 + 4 + 2 + (result == 0 ? 7 + mc::finish_cycles(mc::kRecord0) + 2 : 5 + kReportNoContext) + 8);
  }
}

// ---- vector components ---------------------------------------------------------------------

// ISO/IEC 13818-2 7.6.3.1, in the standard's terms (f, high, low, range).
int iso_component(int pred, int r_size, int code, int residual) {
  const int f = 1 << r_size, high = 16 * f - 1, low = -16 * f, range = 32 * f;
  int delta = code;
  if (f != 1 && code != 0) {
    delta = (std::abs(code) - 1) * f + residual + 1;
    if (code < 0) delta = -delta;
  }
  int v = pred + delta;
  if (v > high) v -= range;
  if (v < low) v += range;
  return v;
}

// A vector component (0x3FD1D0) from the placed layout: 10 words, and 21 to
// add a non-zero code.
constexpr u64 kComponentZero = 10, kComponentCode = 10 + 21;

TEST_F(Motion, VectorComponentsFollowTheStandard) {
  constexpr u32 kWordAddr = 0x00130200;
  struct Case {
    int pred, r_size, code, residual;
    bool full_pel;
  };
  std::vector<Case> cases = {{30, 1, 3, 1, false}, {0, 0, 0, 0, false}, {5, 0, 0, 0, true},
                             {-16, 0, -1, 0, false}, {15, 0, 16, 0, false}, {2, 2, -16, 3, true}};
  std::mt19937 g(77);
  for (int i = 0; i < 400; ++i) {
    const int r = static_cast<int>(g() % 9), f = 1 << r;
    const int code = static_cast<int>(g() % 33) - 16;
    const int pred = static_cast<int>(g() % static_cast<u32>(32 * f)) - 16 * f;
    cases.push_back({pred, r, code, r == 0 || code == 0 ? 0 : static_cast<int>(g() % static_cast<u32>(f)), (g() & 1) != 0});
  }
  for (const Case& k : cases) {
    const u32 word = static_cast<u32>(k.full_pel ? 2 * k.pred : k.pred);
    const harness::Outcome o = run(0x3FD1D0, [&](EeContext& c) {
      wr(kWordAddr, word);
      c.gpr[a0].lo = kWordAddr;
      c.gpr[a1].lo = static_cast<u32>(k.r_size);
      c.gpr[a2].lo = static_cast<u64>(static_cast<i64>(k.code));
      c.gpr[a3].lo = static_cast<u32>(k.residual);
      c.gpr[t0].lo = k.full_pel ? 1 : 0;
    }, false, {{kWordAddr, 4}});
    ASSERT_TRUE(o.finished);
    const int v = iso_component(k.pred, k.r_size, k.code, k.residual);
    const int stored = k.full_pel ? 2 * v : v;
    ASSERT_EQ(static_cast<i32>(rd(kWordAddr)), stored)
        << k.pred << " r " << k.r_size << " code " << k.code << " res " << k.residual << " fp " << k.full_pel;
    ASSERT_EQ(static_cast<i32>(o.ctx.gpr[v0].lo), stored);
    ASSERT_EQ(o.cycles, k.code == 0 ? kComponentZero : kComponentCode);
  }
  EXPECT_EQ(iso_component(30, 1, 3, 1), -28);
}

// ---- motion vectors from the stream -------------------------------------------------------------

struct VectorRun {
  std::vector<std::pair<u32, u32>> bits;
  u32 pmv[8];
};

constexpr u32 kPmvAddr = 0x00130300, kDpAddr = 0x00130340, kSelAddr = 0x00130350;

// A vector (0x3FD3D8) from the placed layout: 19 words with the horizontal
// code's VDEC, 4 to test for its residual (2 with the get and 1 when there
// is one), 7 with the component, 2 to test for dual prime (2 with the
// dmvector and 1 when it is), 2 with the vertical code's VDEC, 4 (2 with
// the get and 1), 11 with the component, 5 to test for dual prime (4 with
// the dmvector and 2), 9 to return; `components` the two components' own.
constexpr u64 vector_cycles(bool h_residual, bool v_residual, bool dual, u64 components) {
  return 19 + kVlc + 4 + (h_residual ? 3 + kGetCached : 0) + 7 + 2 + (dual ? 3 + kDmvector : 0) + 2 + kVlc + 4 +
         (v_residual ? 3 + kGetCached : 0) + 11 + 5 + (dual ? 6 + kDmvector : 0) + 9 + components;
}

// The vectors (0x3FD258): 21 words to the count test. One vector: 2 to the
// format test, 4 with its field select's get and 2 unless the format is a
// frame one, 6 with the vector, 7 to copy it and 5 to return. Two: 4 with
// the first select, 2 with the first vector, 31 with the second select and
// 3 into the second vector, which returns for both.
constexpr u64 one_vector_cycles(bool select, u64 select_get, u64 vector) {
  return 21 + 2 + (select ? 4 + select_get + 2 : 0) + 6 + vector + 7 + 5;
}
constexpr u64 two_vector_cycles(u64 first_get, u64 first, u64 second_get, u64 second) {
  return 21 + 4 + first_get + 2 + first + 31 + second_get + 3 + second;
}

harness::Setup vector_setup(const VectorRun& k, std::function<void(EeContext&)> args) {
  return harness::Setup{[k, args](EeContext& c) {
                          mc::put_fixture(2);
                          iputest::BitWriter w;
                          for (auto [v, n] : k.bits) w.put(v, n);
                          for (int i = 0; i < 8; ++i) w.put(0, 32);
                          feed_stream(w.data());
                          for (u32 i = 0; i < 8; ++i) wr(kPmvAddr + 4 * i, k.pmv[i]);
                          for (u32 i = 0; i < 4; ++i) wr(kSelAddr + 4 * i, 9), wr(kDpAddr + 4 * i, 9);
                          c.gpr[sp].lo = kSp;
                          args(c);
                        },
                        mc::regions(), 100000, vector_writes(kPmvAddr, kSelAddr, kDpAddr)};
}

// r_size 1 with predictor 30, code 3 and residual 1 wraps to -28; the odd
// vertical predictor of a field vector in a frame picture is halved, moved
// by code 1 and doubled; dual prime reads a dmvector after each component.
TEST_F(Motion, AMotionVectorReadsCodesResidualsAndDmvectors) {
  const VectorRun k{{{0x1, 4}, {0, 1}, {1, 1}, {0x2, 2}, {0x1, 2}, {0, 1}, {0x3, 2}}, {30, 7}};
  const harness::Setup s = vector_setup(k, [](EeContext& c) {
    c.gpr[a0].lo = kPmvAddr;
    c.gpr[a1].lo = kDpAddr;
    c.gpr[a2].lo = 1;
    c.gpr[a3].lo = 0;
    c.gpr[t0].lo = 1;  // dual prime
    c.gpr[t1].lo = 1;  // a field vector in a frame picture
    c.gpr[t2].lo = 0;
  });
  EXPECT_TRUE(harness::same_in_all_modes(0x3FD3D8, s));
  const harness::Outcome o = harness::run(0x3FD3D8, harness::Mode::plain, s);
  ASSERT_TRUE(o.finished);
  EXPECT_EQ(static_cast<i32>(rd(kPmvAddr)), -28);
  EXPECT_EQ(static_cast<i32>(rd(kPmvAddr + 4)), 8);
  EXPECT_EQ(static_cast<i32>(rd(kDpAddr)), 1);
  EXPECT_EQ(static_cast<i32>(rd(kDpAddr + 4)), -1);
  // The residual's get is served from the cache the VDEC reloaded.
  EXPECT_EQ(o.cycles, vector_cycles(true, false, true, 2 * kComponentCode));
}

// One field vector (s = 1): its field select fills both of its slots and
// the vector is copied to the second one.
TEST_F(Motion, OneFieldVectorServesBothSlots) {
  const VectorRun k{{{1, 1}, {1, 1}, {1, 1}}, {0, 0, 4, 6, 0, 0, 0, 0}};
  const harness::Setup s = vector_setup(k, [](EeContext& c) {
    wr(kSp, 0);      // dual prime
    wr(kSp + 8, 1);  // a field vector in a frame picture
    c.gpr[a0].lo = kPmvAddr;
    c.gpr[a1].lo = kDpAddr;
    c.gpr[a2].lo = kSelAddr;
    c.gpr[a3].lo = 1;
    c.gpr[t0].lo = 1;
    c.gpr[t1].lo = 0;
    c.gpr[t2].lo = 0;
    c.gpr[t3].lo = 0;
  });
  EXPECT_TRUE(harness::same_in_all_modes(0x3FD258, s));
  const harness::Outcome o = harness::run(0x3FD258, harness::Mode::plain, s);
  ASSERT_TRUE(o.finished);
  EXPECT_EQ(rd(kSelAddr + 4), 1u);
  EXPECT_EQ(rd(kSelAddr + 12), 1u);
  EXPECT_EQ(rd(kSelAddr), 9u);
  const u32 want[8] = {0, 0, 4, 6, 0, 0, 4, 6};
  for (u32 i = 0; i < 8; ++i) EXPECT_EQ(rd(kPmvAddr + 4 * i), want[i]) << i;
  // The select is the run's first read: the empty cache is refilled.
  EXPECT_EQ(o.cycles, one_vector_cycles(true, kGetShort, vector_cycles(false, false, false, 2 * kComponentZero)));
}

// Two vectors (field prediction, s = 0): a field select before each.
TEST_F(Motion, TwoVectorsEachReadTheirFieldSelect) {
  // select 1, h code +1 ('010'), v code 0; select 0, h code -2 ('0011'), v code 0.
  const VectorRun k{{{1, 1}, {0x2, 3}, {1, 1}, {0, 1}, {0x3, 4}, {1, 1}}, {10, 4, 0, 0, 12, 8, 0, 0}};
  const harness::Setup s = vector_setup(k, [](EeContext& c) {
    wr(kSp, 0);
    wr(kSp + 8, 1);
    c.gpr[a0].lo = kPmvAddr;
    c.gpr[a1].lo = kDpAddr;
    c.gpr[a2].lo = kSelAddr;
    c.gpr[a3].lo = 0;
    c.gpr[t0].lo = 2;
    c.gpr[t1].lo = 0;
    c.gpr[t2].lo = 0;
    c.gpr[t3].lo = 0;
  });
  EXPECT_TRUE(harness::same_in_all_modes(0x3FD258, s));
  const harness::Outcome o = harness::run(0x3FD258, harness::Mode::plain, s);
  ASSERT_TRUE(o.finished);
  EXPECT_EQ(rd(kSelAddr), 1u);
  EXPECT_EQ(rd(kSelAddr + 8), 0u);
  EXPECT_EQ(static_cast<i32>(rd(kPmvAddr)), 11);
  EXPECT_EQ(static_cast<i32>(rd(kPmvAddr + 4)), 4);
  EXPECT_EQ(static_cast<i32>(rd(kPmvAddr + 16)), 10);
  EXPECT_EQ(static_cast<i32>(rd(kPmvAddr + 20)), 8);
  // r_size 0: no residuals; each vector one non-zero code. The first select
  // refills the empty cache, the second is served from the VDEC's reload.
  const u64 vector = vector_cycles(false, false, false, kComponentCode + kComponentZero);
  EXPECT_EQ(o.cycles, two_vector_cycles(kGetShort, vector, kGetCached, vector));
}

// ---- coded macroblocks ---------------------------------------------------------------------

constexpr u32 kMbType = 0x00130400, kMbMotion = 0x00130404, kMbDct = 0x00130408;

harness::Setup macroblock_setup(u32 coding_type, std::vector<std::pair<u32, u32>> bits,
                                std::function<void()> more) {
  return harness::Setup{[coding_type, bits, more](EeContext& c) {
                          mc::put_fixture(coding_type);
                          wr(0x4F54B0, 1);  // MPEG-2
                          for (u32 off : {0x4D98u, 0x4D9Cu, 0x4DA0u, 0x4DA4u}) wr(0x4F0000 + off, 1);
                          iputest::BitWriter w;
                          for (auto [v, n] : bits) w.put(v, n);
                          for (int i = 0; i < 8; ++i) w.put(0, 32);
                          feed_stream(w.data());
                          for (u32 i = 0; i < 8; ++i) wr(kPmvAddr + 4 * i, 2 * i + 2);
                          wr(kMbMotion, 7);
                          if (more) more();
                          c.gpr[sp].lo = kSp;
                          c.gpr[a0].lo = kMbType;
                          c.gpr[a1].lo = kMbMotion;
                          c.gpr[a2].lo = kMbDct;
                          c.gpr[a3].lo = kPmvAddr;
                          c.gpr[t0].lo = kSelAddr;
                          c.gpr[t1].lo = kDpAddr;
                        },
                        mc::regions(), 100000,
                        macroblock_writes(kMbType, kMbMotion, kMbDct, kPmvAddr, kSelAddr, kDpAddr, 0)};
}

// A coded macroblock (0x3FCCA8) from the placed layout: 30 words with the
// type's VDEC, 3 to test it; the report (no context) on a failed one.
constexpr u64 kMacroblockHead = 30 + kVlc + 3;

TEST_F(Motion, AnInvalidMacroblockTypeIsReported) {
  testsupport::StderrCapture quiet;
  const harness::Setup s = macroblock_setup(2, {{0, 32}}, nullptr);
  EXPECT_TRUE(harness::same_in_all_modes(0x3FCCA8, s));
  const harness::Outcome o = harness::run(0x3FCCA8, harness::Mode::plain, s);
  ASSERT_TRUE(o.finished);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(rd(0x4F4D08), 1u);
  EXPECT_EQ(rd(kMbType), 0u);
  // 3 with the report, 3 to set the error flag, 3 to the exit and 10 to return.
  EXPECT_EQ(o.cycles, kMacroblockHead + 3 + kReportNoContext + 3 + 3 + 10);
}

// P, motion compensated and not coded ('001'), frame_pred_frame_dct: frame
// motion implied, one vector of two zero codes, no block decode.
TEST_F(Motion, AForwardOnlyMacroblockReadsItsVectorAndNoBlocks) {
  const harness::Setup s = macroblock_setup(2, {{1, 3}, {1, 1}, {1, 1}}, [] { wr(0x4F4DB4, 1); });
  EXPECT_TRUE(harness::same_in_all_modes(0x3FCCA8, s));
  const u64 starts = dmac_start_count(3);
  const harness::Outcome o = harness::run(0x3FCCA8, harness::Mode::plain, s);
  ASSERT_TRUE(o.finished);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(rd(kMbType), 8u);
  EXPECT_EQ(rd(kMbMotion), 2u);
  EXPECT_EQ(rd(kMbDct), 0u);
  EXPECT_EQ(rd(mc::kRecord0 + 0x13C), 1u) << "no residual";
  EXPECT_EQ(rd(0x4F4E3C), 1u) << "the next intra macroblock resets DC";
  EXPECT_EQ(dmac_start_count(3), starts);
  const u32 want[8] = {2, 4, 6, 8, 2, 4, 14, 16};  // the second vector copies the first
  for (u32 i = 0; i < 8; ++i) EXPECT_EQ(rd(kPmvAddr + 4 * i), want[i]) << i;
  // 4 to the motion test, 5 to find frame motion implied, 48 to the dct_type
  // test (implied too), 4 to the quantiser test, 7 to the forward test, 2 to
  // the MPEG-2 test, 17 with the vectors (one, frame format), 2, 3 to test
  // for an error, 3 to the backward test, 3, 5 to the marker test, 9 to the
  // pattern test, 2 past the block decode, 4, 3 to the intra test, 2, 6 to
  // the P-without-forward test, 2 and 10 to return.
  const u64 vectors = one_vector_cycles(false, 0, vector_cycles(false, false, false, 2 * kComponentZero));
  EXPECT_EQ(o.cycles, kMacroblockHead + 4 + 5 + 48 + 4 + 7 + 2 + 17 + vectors + 2 + 3 + 3 + 3 + 5 + 9 + 2 + 4 + 3 +
                          2 + 6 + 2 + 10);
}

// I picture, intra with quant ('01'), field DCT (dct_type 1), scale code 8:
// BDEC 0x2E080000 decodes six DC-only blocks into the record's buffer.
TEST_F(Motion, AnIntraMacroblockIsBlockDecodedIntoTheRecord) {
  std::vector<std::pair<u32, u32>> bits = {{1, 2}, {1, 1}, {8, 5}};
  for (int b = 0; b < 4; ++b) bits.insert(bits.end(), {{0x4, 3}, {0x2, 2}});  // luma DC size 0, EOB
  for (int b = 0; b < 2; ++b) bits.insert(bits.end(), {{0x0, 2}, {0x2, 2}});  // chroma DC size 0, EOB
  const harness::Setup s = macroblock_setup(1, bits, [] {
    wr(0x4F4E3C, 1);
    for (u32 i = 0; i < 0x300; i += 4) wr(mc::kSpr + 0x1800 + i, 0xDEADBEEF);
  });
  EXPECT_TRUE(harness::same_in_all_modes(0x3FCCA8, s));
  const harness::Outcome o = harness::run(0x3FCCA8, harness::Mode::plain, s);
  ASSERT_TRUE(o.finished);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(rd(kMbType), 0x11u);
  EXPECT_EQ(rd(kMbDct), 1u);
  EXPECT_EQ(rd(0x4F4E40), 8u);
  EXPECT_EQ(rd(0x4F4E3C), 0u);
  EXPECT_EQ(rd(0x4F4D08), 0u);
  // The IPU's output reached the buffer: 384 samples of the reset DC.
  for (u32 i = 0; i < 384; ++i) ASSERT_EQ(rd16(mc::kSpr + 0x1800 + 2 * i), 128u) << i;
  // An intra macroblock without concealment vectors resets the predictors.
  for (u32 i = 0; i < 8; ++i) EXPECT_EQ(rd(kPmvAddr + 4 * i), 0u) << i;
  // 4 to the motion test, 48 to the dct_type test, 5 with its get and 2, 4
  // to the quantiser test, 4 with its get and 2, 7 to find no vectors, 3 to
  // test for an error, 3 to the backward test, 3, 5 to the marker test, 9 to
  // the pattern test, 14 with the ready wait, 17 with the BDEC command, 1, 4,
  // 3 to the intra test, 3 to find no concealment vectors, 11 to reset the
  // predictors, 6 to the P-without-forward test, 2 and 10 to return. The
  // gets are served from the cache the type's VDEC reloaded.
  EXPECT_EQ(o.cycles, kMacroblockHead + 4 + 48 + 5 + kGetCached + 2 + 4 + 4 + kGetCached + 2 + 7 + 3 + 3 + 3 + 5 +
                          9 + 14 + kWaitReady + 17 + kSend + 1 + 4 + 3 + 3 + 11 + 6 + 2 + 10);
}

// I picture, intra with quant and concealment motion vectors in a frame
// picture: one frame vector of two zero codes (the second vector copies the
// first), the marker bit skipped, the blocks decoded, and the predictors
// kept rather than reset.
TEST_F(Motion, AnIntraMacroblockWithConcealmentVectorsKeepsThePredictors) {
  std::vector<std::pair<u32, u32>> bits = {{1, 2}, {1, 1}, {8, 5}, {1, 1}, {1, 1}, {1, 1}};
  for (int b = 0; b < 4; ++b) bits.insert(bits.end(), {{0x4, 3}, {0x2, 2}});  // luma DC size 0, EOB
  for (int b = 0; b < 2; ++b) bits.insert(bits.end(), {{0x0, 2}, {0x2, 2}});  // chroma DC size 0, EOB
  const harness::Setup s = macroblock_setup(1, bits, [] {
    wr(0x4F4E3C, 1);
    wr(0x4F4DB8, 1);  // concealment_motion_vectors
    for (u32 i = 0; i < 0x300; i += 4) wr(mc::kSpr + 0x1800 + i, 0xDEADBEEF);
  });
  EXPECT_TRUE(harness::same_in_all_modes(0x3FCCA8, s));
  const harness::Outcome o = harness::run(0x3FCCA8, harness::Mode::plain, s);
  ASSERT_TRUE(o.finished);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(rd(kMbType), 0x11u);
  EXPECT_EQ(rd(kMbMotion), 2u) << "frame motion for the concealment vector";
  EXPECT_EQ(rd(kMbDct), 1u);
  EXPECT_EQ(rd(0x4F4E40), 8u);
  EXPECT_EQ(rd(0x4F4D08), 0u);
  for (u32 i = 0; i < 384; ++i) ASSERT_EQ(rd16(mc::kSpr + 0x1800 + 2 * i), 128u) << i;
  const u32 want[8] = {2, 4, 6, 8, 2, 4, 14, 16};
  for (u32 i = 0; i < 8; ++i) EXPECT_EQ(rd(kPmvAddr + 4 * i), want[i]) << i;
  // As the intra macroblock without them, but: 7 to the forward test, 2 to
  // the MPEG-2 test, 17 with the vectors and 2; 4 with the marker's skip;
  // 3 to find the concealment vectors and no reset.
  const u64 vectors = one_vector_cycles(false, 0, vector_cycles(false, false, false, 2 * kComponentZero));
  EXPECT_EQ(o.cycles, kMacroblockHead + 4 + 48 + 5 + kGetCached + 2 + 4 + 4 + kGetCached + 2 + 7 + 2 + 17 + vectors +
                          2 + 3 + 3 + 3 + 5 + 4 + kSkip + 9 + 14 + kWaitReady + 17 + kSend + 1 + 4 + 3 + 3 + 6 + 2 +
                          10);
}

// A P bottom field, motion compensated and not coded ('001'): with
// frame_pred_frame_dct set the motion type is still read (a field picture
// implies none), field motion '01', one vector with its field select.
TEST_F(Motion, AFieldPictureReadsItsMotionTypeDespiteFramePredFrameDct) {
  // A structure word with the sign bit set is not a frame either.
  for (u32 structure : {2u, 0x80000003u}) {
    SCOPED_TRACE(testing::Message() << std::hex << structure);
    // The type, field motion, select 1 and two zero codes.
    const harness::Setup s = macroblock_setup(2, {{1, 3}, {1, 2}, {1, 1}, {1, 1}, {1, 1}}, [structure] {
      wr(0x4F4DAC, structure);
      wr(0x4F4DB4, 1);
      wr(kSelAddr, 7);
      wr(kSelAddr + 4, 7);
    });
    EXPECT_TRUE(harness::same_in_all_modes(0x3FCCA8, s));
    const harness::Outcome o = harness::run(0x3FCCA8, harness::Mode::plain, s);
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(rd(kMbType), 8u);
    EXPECT_EQ(rd(kMbMotion), 1u);
    EXPECT_EQ(rd(kMbDct), 0u);
    EXPECT_EQ(rd(kSelAddr), 1u);
    EXPECT_EQ(rd(0x4F4D08), 0u);
    const u32 want[8] = {2, 4, 6, 8, 2, 4, 14, 16};
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(rd(kPmvAddr + 4 * i), want[i]) << i;
    // As the forward-only frame macroblock, but 3 more with the motion type's
    // get after the 5 that find it not implied, and the vector's field select
    // (both gets from the cache).
    const u64 vectors = one_vector_cycles(true, kGetCached, vector_cycles(false, false, false, 2 * kComponentZero));
    EXPECT_EQ(o.cycles, kMacroblockHead + 4 + 5 + 3 + kGetCached + 48 + 4 + 7 + 2 + 17 + vectors + 2 + 3 + 3 + 3 + 5 +
                            9 + 2 + 4 + 3 + 2 + 6 + 2 + 10);
  }
}

// P field pictures, coded without motion compensation ('01') and an empty
// pattern: the forward predictors are cleared, field motion is set and the
// field select names the current parity (1 only in a bottom field).
TEST_F(Motion, APFieldMacroblockWithoutMotionSelectsItsOwnParity) {
  // A structure word with the sign bit set is a field, but not the bottom one.
  for (u32 structure : {1u, 2u, 0x80000002u}) {
    SCOPED_TRACE(structure);
    const harness::Setup s = macroblock_setup(2, {{1, 2}, {1, 9}}, [structure] {  // cbp 0
      wr(0x4F4DAC, structure);
      wr(kSelAddr, 7);
      wr(kSelAddr + 4, 7);
      for (u32 i = 0; i < 0x300; i += 4) wr(mc::kSpr + 0x1800 + i, 0xDEADBEEF);
    });
    EXPECT_TRUE(harness::same_in_all_modes(0x3FCCA8, s));
    const harness::Outcome o = harness::run(0x3FCCA8, harness::Mode::plain, s);
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(rd(kMbType), 2u);
    EXPECT_EQ(rd(kMbMotion), 1u) << "field motion";
    EXPECT_EQ(rd(kMbDct), 0u);
    EXPECT_EQ(rd(kSelAddr), structure == 2 ? 1u : 0u);
    EXPECT_EQ(rd(kSelAddr + 4), 7u);
    EXPECT_EQ(rd(0x4F4D08), 0u);
    const u32 want[8] = {0, 0, 6, 8, 0, 0, 14, 16};
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(rd(kPmvAddr + 4 * i), want[i]) << i;
    // As the intra macroblock, without the dct_type and quantiser gets and
    // with the empty pattern's BDEC; then 2, 6 to the P-without-forward
    // test and its 30 words (0x3FD120-0x3FD197), 2 and 10 to return.
    EXPECT_EQ(o.cycles, kMacroblockHead + 4 + 48 + 4 + 7 + 3 + 3 + 3 + 5 + 9 + 14 + kWaitReady + 17 + kSend + 1 + 4 +
                            3 + 2 + 6 + 30 + 2 + 10);
  }
}

// An intra macroblock without concealment vectors keeps the caller's motion
// type word; one with the sign bit set is none of types 1-3, so the frame's
// locals say one vector, no frame format, no dual prime and a field vector
// (the motion word is not 2). The decode and its charge are the intra one's.
TEST_F(Motion, AKeptMotionTypeWithTheSignBitIsNoneOfTheTypes) {
  std::vector<std::pair<u32, u32>> bits = {{1, 2}, {1, 1}, {8, 5}};
  for (int b = 0; b < 4; ++b) bits.insert(bits.end(), {{0x4, 3}, {0x2, 2}});  // luma DC size 0, EOB
  for (int b = 0; b < 2; ++b) bits.insert(bits.end(), {{0x0, 2}, {0x2, 2}});  // chroma DC size 0, EOB
  constexpr u32 kLocals = kSp - 0xC0 + 0x10;
  for (u32 kept : {0x80000001u, 0x80000002u, 0x80000003u}) {
    SCOPED_TRACE(testing::Message() << std::hex << kept);
    const harness::Setup s = macroblock_setup(1, bits, [kept] {
      wr(0x4F4E3C, 1);
      wr(kMbMotion, kept);
    });
    EXPECT_TRUE(harness::same_in_all_modes(0x3FCCA8, s));
    const harness::Outcome o = harness::run(0x3FCCA8, harness::Mode::plain, s);
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(rd(kMbType), 0x11u);
    EXPECT_EQ(rd(kMbMotion), kept);
    EXPECT_EQ(rd(kLocals + 0x0), 1u) << "motion_vector_count";
    EXPECT_EQ(rd(kLocals + 0x4), 0u) << "frame format";
    EXPECT_EQ(rd(kLocals + 0x8), 0u) << "dual prime";
    EXPECT_EQ(rd(kLocals + 0xC), 1u) << "field vector in a frame picture";
    for (u32 i = 0; i < 384; ++i) ASSERT_EQ(rd16(mc::kSpr + 0x1800 + 2 * i), 128u) << i;
    EXPECT_EQ(o.cycles, kMacroblockHead + 4 + 48 + 5 + kGetCached + 2 + 4 + 4 + kGetCached + 2 + 7 + 3 + 3 + 3 + 5 +
                            9 + 14 + kWaitReady + 17 + kSend + 1 + 4 + 3 + 3 + 11 + 6 + 2 + 10);
  }
}

// ---- whole pictures against ffmpeg --------------------------------------------------------------

namespace whole {

constexpr u32 kCtx = 0x01800000, kState = 0x01800100, kArenaBase = kState + 0x118, kArenaSize = 0x00600000;
constexpr u32 kTags = 0x00100000, kData = 0x00200000, kStackTop = 0x01F00000;
constexpr u32 kFetchTags = 0x00180000, kPredBuffer = 0x00181000;  // given through 0x4F4BD4 and 0x4F4BD8

// The decoder's globals and context as the context code leaves them: the
// nine picture records, the work buffers, the game's tables.
void put_decoder(const std::vector<u8>& stream) {
  std::memset(ps2::ee_ram + 0x4F4000, 0, 0x2000);
  std::memset(ps2::ee_scratchpad, 0, 0x4000);
  std::memset(ps2::ee_ram + kCtx, 0, 0x300);
  wr(0x4F4BDC, kCtx);
  wr(0x4F4C24, 1);
  std::vector<u8> intra(64);
  for (int i = 0; i < 64; ++i) intra[i] = ipustream::kDefaultIntraMatrix[ipustream::kZigzag[i]];
  std::memcpy(ps2::ee_ram + 0x4F4C80, intra.data(), 64);
  std::memset(ps2::ee_ram + 0x4F4CC0, 16, 64);
  for (u32 n = 0; n < 10; ++n) wr(0x4F5508 + 4 * n, n == 3 || n == 4 ? 0 : 1);
  for (u32 id = 0; id <= 10; ++id) wr(0x4F5540 + 4 * id, 0x3F90D8);
  const std::pair<u32, u32> ext[] = {{1, 0x3FA2F8}, {2, 0x3FA460}, {3, 0x3FE398}, {4, 0x3FE520}, {7, 0x3FE448}, {8, 0x3FDF78}};
  for (auto [id, fn] : ext) wr(0x4F5540 + 4 * id, fn);
  for (u32 k = 0; k < 9; ++k) wr(0x4F4C00 + 4 * k, 0x4F4E50 + 0x68 * k);
  for (int i = 0; i < 8; ++i) {
    wr(0x4F54C8 + 4 * i, kLuma[i]);
    wr(0x4F54E8 + 4 * i, kChroma[i]);
    wr16(kBound + 2 * i, 255);
  }
  wr(0x4F4BD0, 0x70000000);
  wr(0x4F4BD4, kFetchTags);
  wr(0x4F4BD8, kPredBuffer);
  wr(kCtx + 0x40, kState);
  wr(kState + 0x0C + 8 * 2, 0x3FA540);
  wr(kState + 0x0C + 8 * 3, 0x3FA550);
  wr(kState + 0x108, kArenaBase);
  wr(kState + 0x10C, kArenaSize);
  wr(kState + 0x110, kArenaBase);
  wr(kState + 0x114, kArenaBase);
  dmac_reset();
  ps2::ipu::reset();
  ps2::hw::state.dstat = 0;
  std::vector<u8> padded = stream;
  padded.resize((stream.size() + 15) & ~size_t{15}, 0);
  std::memcpy(ps2::ee_ram + kData, padded.data(), padded.size());
  const u64 tag = (padded.size() / 16) | (u64{kData} << 32);  // refe
  std::memcpy(ps2::ee_ram + kTags, &tag, 8);
  std::memset(ps2::ee_ram + kTags + 8, 0, 8);
  ps2::hw::io_write32(0x1000B430, kTags);
  ps2::hw::io_write32(0x1000B420, 0);
  ps2::hw::io_write32(0x1000B400, kChcrStr | kChcrDir | (1u << 2));
}

// The decoder as a whole: its words and devices, the context, and the
// state with its arena, where the frame stores lie.
Spans writes() {
  return kDecoderWords + kDecoderDevices +
         Spans{{kCtx, 0x48}, {kState, 0x118 + kArenaSize}, uncached(kState, 0x118 + kArenaSize),
               uncached(kFetchTags, kFetchTagBytes), {kPredBuffer, 0x300}};
}

// One routine, plain, on the machine as it stands.
u64 call(u32 start, u32 arg0) {
  const harness::Outcome o = harness::run(start, harness::Mode::plain,
                                          harness::Setup{[arg0](EeContext& c) {
                                                           c.gpr[sp].lo = kStackTop;
                                                           c.gpr[a0].lo = arg0;
                                                         },
                                                         {},
                                                         50000000,
                                                         writes()});
  EXPECT_TRUE(o.finished) << std::hex << start;
  return o.ctx.gpr[v0].lo;
}

}  // namespace whole

struct WholeCase {
  const char* name;
  const char* args;
  int frames;
};
void PrintTo(const WholeCase& k, std::ostream* os) { *os << k.name; }

class WholePictures : public Motion, public testing::WithParamInterface<WholeCase> {};

// Frame pictures decoded one by one into the frame stores, each compared
// with ffmpeg's decode of the same picture in display order (the GOP's
// first display number plus the temporal reference).
TEST_P(WholePictures, MatchFfmpeg) {
  const WholeCase& k = GetParam();
  if (const std::string why = ipustream::ffmpeg_problem(); !why.empty()) GTEST_SKIP() << why;
  const ipustream::Encoded& e =
      ipustream::encode(std::string("u11mc_") + k.name, 64, 48, k.frames, ipustream::Content::Texture, k.args);
  const ipustream::StreamInfo info = ipustream::parse_stream(e.stream);
  ASSERT_EQ(info.pictures.size(), static_cast<size_t>(k.frames));
  std::vector<size_t> display;
  size_t base = 0;
  for (size_t i = 0; i < info.pictures.size(); ++i) {
    if (info.pictures[i].header.coding_type == 1 && i > 0) base = i;
    display.push_back(base + info.pictures[i].header.temporal_reference);
  }
  testsupport::StderrCapture quiet;
  whole::put_decoder(e.stream);
  whole::call(0x3F9A48, 0);
  for (int n = 0; n < k.frames; ++n) {
    const u64 type = whole::call(0x3FDCC8, 0);
    ASSERT_EQ(type, info.pictures[static_cast<size_t>(n)].header.coding_type) << "picture " << n;
    ASSERT_EQ(rd(0x4F4DAC), 3u);
    EXPECT_EQ(whole::call(0x3FE770, 0), 1u) << n;
    EXPECT_EQ(whole::call(0x3FE5D0, static_cast<u32>(n)), 1u) << n;
    const u32 rec = rd(0x4F4E44), data = rd(rec), h = rd(rec + 0x10);
    // An interlaced sequence rounds the height up to whole macroblock pairs.
    ASSERT_GE(h, 3u);
    EXPECT_EQ(rd(rec + 0x28), 1u);
    const ipustream::Picture& ref = e.reference[display[static_cast<size_t>(n)]];
    int worst = 0;
    double sq = 0;
    for (int mx = 0; mx < 4; ++mx)
      for (int my = 0; my < 3; ++my) {
        u8 want[384];
        ipustream::macroblock_of(ref, mx, my, want);
        for (u32 i = 0; i < 384; ++i) {
          const u32 at = data + 384 * (static_cast<u32>(mx) * h + static_cast<u32>(my)) + i;
          const int d = std::abs(static_cast<int>(rd8(at)) - want[i]);
          worst = std::max(worst, d);
          sq += d * d;
        }
      }
    EXPECT_LE(worst, type == 1 ? 1 : 2) << "picture " << n << " type " << type;
    if (type == 1) {
      EXPECT_LE(sq / (12 * 384), 0.02) << "picture " << n;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Motion, WholePictures,
    testing::Values(WholeCase{"mpeg2_i", "-c:v mpeg2video -g 1 -bf 0 -q:v 4 -f mpeg2video", 2},
                    WholeCase{"mpeg2_ip", "-c:v mpeg2video -g 3 -bf 0 -q:v 4 -f mpeg2video", 3},
                    WholeCase{"mpeg2_ip_zero_motion", "-c:v mpeg2video -g 3 -bf 0 -motion_est zero -q:v 4 -f mpeg2video", 3},
                    WholeCase{"mpeg2_ip_field_motion",
                              "-c:v mpeg2video -g 3 -bf 0 -flags +ildct+ilme -q:v 4 -f mpeg2video", 3},
                    WholeCase{"mpeg1_ip", "-c:v mpeg1video -g 3 -bf 0 -q:v 4 -f mpeg1video", 3},
                    WholeCase{"mpeg2_ipb", "-c:v mpeg2video -g 4 -bf 1 -q:v 4 -f mpeg2video", 6},
                    WholeCase{"mpeg2_ipbb_field_motion",
                              "-c:v mpeg2video -g 6 -bf 2 -flags +ildct+ilme -q:v 4 -f mpeg2video", 6},
                    WholeCase{"mpeg1_ipb", "-c:v mpeg1video -g 4 -bf 1 -q:v 4 -f mpeg1video", 6}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
