// CLUT loads: the load_clut entry on the device against the software GS's
// own CLUT load and against pixels that name their own coordinates; the
// slot ring and its per-submission limit, the repeat skip, the CLUT-cache
// model, the audit file and its aborts, and the end-of-run lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gpu/gpu.h"
#include "gpu/gpu_batch.h"
#include "gpu/gpu_clut.h"
#include "gpu/gpu_device.h"
#include "gs/counters.h"
#include "gs/local_memory.h"
#include "gs/regs.h"
#include "gs/transfer.h"
#include "runtime/clock.h"
#include "tests/gpu/gpu_batch_fixture.h"
#include "tests/gpu/gpu_spy_layer.h"
#include "tests/support/capture_stderr.h"
#include "tests/support/env.h"

namespace {

using namespace ps2::gpu;
namespace gs = ps2::gs;

constexpr u32 kT4 = 0x14, kT8 = 0x13, kT8H = 0x1B, kT4HL = 0x24;
constexpr u32 kCT32 = 0x00, kCT24 = 0x01, kCT16 = 0x02, kCT16S = 0x0A;

// TEX0 with CLD 1 (always load) and the CLUT fields.
u64 tex0_of(u32 psm, u32 cbp, u32 cpsm, u32 csm, u32 csa) {
  return u64{psm} << 20 | u64{cbp} << 37 | u64{cpsm} << 51 | u64{csm} << 55 | u64{csa} << 56 | u64{1} << 61;
}
u64 texclut_of(u32 cbw, u32 cou, u32 cov) { return u64{cbw} | u64{cou} << 6 | u64{cov} << 12; }

// A pixel value that names its coordinates (and fits 16 bits for x, y < 128).
u32 code(u32 x, u32 y) { return 0x8000u | y << 7 | x; }
u32 code32(u32 x, u32 y) { return 0xC0000000u | y << 12 | x; }

// ---------------------------------------------------------------------------
// On the device: the renderer in mode 1, so the GS's CLUT load runs the
// software load and the GPU load from the same registers.

class ClutDevice : public testing::Test {
 protected:
  void SetUp() override {
    testsupport::set_env("PS2_BACKEND", "vulkan");
    if (std::strstr(testing::UnitTest::GetInstance()->current_test_info()->name(), "Scale2"))
      testsupport::set_env("PS2_SCALE", "2");
    if (std::strstr(testing::UnitTest::GetInstance()->current_test_info()->name(), "Models")) {
      testsupport::set_env("PS2_GPU_CLUT_O1A", "on");
      testsupport::set_env("PS2_GPU_CLUT_O1B", "on");
    }
    ASSERT_TRUE(gpu_init(1));
    d = &gpu_device();
    // Memory full of distinct words, and a prior table in the current slot.
    u8* m = gs::local_memory();
    for (u32 i = 0; i < (4u << 20) / 4; ++i) {
      const u32 v = i * 2654435761u ^ 0x13579BDFu;
      std::memcpy(m + 4 * i, &v, 4);
    }
    prior.resize(512);
    for (u32 k = 0; k < 512; ++k) prior[k] = 0xA5000000u | k;
    std::memcpy(gs::regs.clut, prior.data(), sizeof gs::regs.clut);
    d->api->wgpuQueueWriteBuffer(d->queue, d->clut, u64{d->clut_slot} * 2048, prior.data(), 2048);
  }
  // GS memory into `vram`; above SCALE 1 sample 0 of each word holds the
  // word and the other samples hold something else.
  void upload() {
    const u32 s2 = d->scale * d->scale;
    if (s2 == 1) {
      d->api->wgpuQueueWriteBuffer(d->queue, d->vram, 0, gs::local_memory(), 4u << 20);
      return;
    }
    std::vector<u32> words(size_t{s2} << 20);
    for (u32 i = 0; i < (1u << 20); ++i) {
      std::memcpy(&words[size_t{i} * s2], gs::local_memory() + 4 * i, 4);
      for (u32 k = 1; k < s2; ++k) words[size_t{i} * s2 + k] = ~words[size_t{i} * s2] ^ k;
    }
    d->api->wgpuQueueWriteBuffer(d->queue, d->vram, 0, words.data(), words.size() * 4);
  }
  void load(u64 tex0, u64 texclut) {
    gs::regs.texclut = texclut;
    gs::load_clut(tex0);
  }
  // One load in a submission of its own; the slot it wrote.
  std::vector<u32> load_alone(u64 tex0, u64 texclut) {
    upload();
    load(tex0, texclut);
    gpu_sync();
    return slot(d->clut_slot);
  }
  std::vector<u32> slot(u32 s) {
    std::vector<u32> out(512, 0xDEADBEEFu);
    EXPECT_TRUE(gpu_read_buffer_sync(d->clut, 2048, out.data(), u64{s} * 2048));
    return out;
  }
  std::vector<u32> software() { return std::vector<u32>(gs::regs.clut, gs::regs.clut + 512); }

  GpuDevice* d = nullptr;
  std::vector<u32> prior;
};

TEST_F(ClutDevice, EveryLayoutMatchesTheSoftwareLoad) {
  struct Case {
    const char* name;
    u32 psm, cbp, cpsm, csm, csa;
    u64 texclut;
  };
  const Case cases[] = {
      {"CSM1 4-bit CT32 at CSA 3", kT4, 0x100, kCT32, 0, 3, 0},
      {"CSM1 4-bit CT16 at CSA 19 uses CSA mod 16", kT4, 0x2A0, kCT16, 0, 19, 0},
      {"CSM1 4-bit HL CT24", kT4HL, 0x3C0, kCT24, 0, 7, 0},
      {"CSM1 8-bit CT32", kT8, 0x400, kCT32, 0, 0, 0},
      {"CSM1 8-bit H CT16S", kT8H, 0x1F00, kCT16S, 0, 0, 0},
      {"CSM2 4-bit CT32 row", kT4, 0x800, kCT32, 1, 2, texclut_of(2, 3, 5)},
      {"CSM2 8-bit CT16 wraps past entry 511", kT8, 0x900, kCT16, 1, 20, texclut_of(4, 1, 70)},
      {"CSM2 4-bit CT16S at CSA 31", kT4, 0x3FC0, kCT16S, 1, 31, texclut_of(1, 63, 1023)},
  };
  upload();
  // All loads in one submission: each record copies the slot the previous
  // one wrote, so the records must run in order.
  std::vector<std::vector<u32>> want;
  std::vector<u32> slots;
  for (const Case& c : cases) {
    load(tex0_of(c.psm, c.cbp, c.cpsm, c.csm, c.csa), c.texclut);
    want.push_back(software());
    slots.push_back(d->clut_slot);
  }
  gpu_sync();
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(slots[i], i + 1);
    EXPECT_EQ(slot(slots[i]), want[i]);
  }
  EXPECT_EQ(slot(0), prior);  // the first source is left alone
}

TEST_F(ClutDevice, FourBitCsm1FillsOnlyItsSixteenEntries) {
  for (u32 y = 0; y < 2; ++y)
    for (u32 x = 0; x < 8; ++x) gs::write_pixel(kCT32, 0x140, 1, x, y, code32(x, y));
  const std::vector<u32> got = load_alone(tex0_of(kT4, 0x140, kCT32, 0, 3), 0);
  for (u32 k = 0; k < 512; ++k) {
    const u32 want = k >= 48 && k < 64 ? code32((k - 48) & 7, (k - 48) >> 3) : prior[k];
    ASSERT_EQ(got[k], want) << "entry " << k;
  }
}

TEST_F(ClutDevice, EightBitCsm1TakesColumnsOfEightInPairs) {
  for (u32 y = 0; y < 16; ++y)
    for (u32 x = 0; x < 16; ++x) gs::write_pixel(kCT32, 0x200, 1, x, y, code32(x, y));
  const std::vector<u32> got = load_alone(tex0_of(kT8, 0x200, kCT32, 0, 0), 0);
  // Entries 0-7 (0..7, 0), 8-15 (0..7, 1), 16-23 (8..15, 0), 24-31 (8..15, 1), next group two rows down.
  for (u32 k = 0; k < 256; ++k) {
    const u32 group = k / 32, quarter = (k / 8) % 4;
    const u32 x = (quarter >= 2 ? 8 : 0) + k % 8, y = group * 2 + quarter % 2;
    ASSERT_EQ(got[k], code32(x, y)) << "entry " << k;
  }
  for (u32 k = 256; k < 512; ++k) ASSERT_EQ(got[k], prior[k]) << "entry " << k;
}

TEST_F(ClutDevice, AtScale2TheLoadReadsSampleZero) {
  ASSERT_EQ(d->scale, 2u);
  for (u32 y = 0; y < 16; ++y)
    for (u32 x = 0; x < 16; ++x) gs::write_pixel(kCT32, 0x200, 1, x, y, code32(x, y));
  upload();
  load(tex0_of(kT8, 0x200, kCT32, 0, 0), 0);
  load(tex0_of(kT4, 0x500, kCT16, 1, 17), texclut_of(2, 4, 9));
  gpu_sync();
  EXPECT_EQ(slot(2), software());
}

TEST_F(ClutDevice, WithBothModelsTheCurrentSlotHoldsTheSoftwareTable) {
  upload();
  const u64 a = tex0_of(kT4, 0x100, kCT32, 0, 3), b = tex0_of(kT4, 0x180, kCT32, 0, 3);
  const u64 c8 = tex0_of(kT8, 0x200, kCT16, 0, 0);
  // Loads and the slot each leaves current: a repeat skipped, a return to
  // slot 1, misses where the current slot's other blocks differ, and the
  // 8-bit table found again whatever 4-bit loads followed it.
  struct Step {
    u64 tex0;
    u32 slot;
  };
  const Step steps[] = {{a, 1}, {a, 1}, {b, 2}, {a, 1}, {c8, 3}, {b, 4}, {a, 5}, {c8, 3}};
  std::vector<std::vector<u32>> want;
  for (const Step& st : steps) {
    load(st.tex0, 0);
    EXPECT_EQ(d->clut_slot, st.slot);
    want.push_back(software());
  }
  gpu_sync();
  for (size_t i = 0; i < std::size(steps); ++i) EXPECT_EQ(slot(steps[i].slot), want[i]) << "step " << i;
  EXPECT_EQ(gpu_clut_o1a_stats().skipped, 1u);
  EXPECT_EQ(gpu_clut_cache().stats.hits, 2u);
}

TEST_F(ClutDevice, Csm2ReadsOneRowAtCou) {
  // CBW 3, COU 5, COV 40: pixels (80..95, 40) of a 192-wide CT32 buffer.
  for (u32 x = 80; x < 96; ++x) gs::write_pixel(kCT32, 0x600, 3, x, 40, code32(x, 40));
  const std::vector<u32> got = load_alone(tex0_of(kT4, 0x600, kCT32, 1, 9), texclut_of(3, 5, 40));
  for (u32 k = 0; k < 512; ++k) {
    const u32 want = k >= 144 && k < 160 ? code32(80 + k - 144, 40) : prior[k];
    ASSERT_EQ(got[k], want) << "entry " << k;
  }
}

TEST_F(ClutDevice, SixteenBitEntriesKeepTheirRawValue) {
  for (u32 y = 0; y < 16; ++y)
    for (u32 x = 0; x < 16; ++x) gs::write_pixel(kCT16, 0x300, 1, x, y, code(x, y));
  const std::vector<u32> got = load_alone(tex0_of(kT8, 0x300, kCT16, 0, 0), 0);
  EXPECT_EQ(got, software());
  for (u32 k = 0; k < 256; ++k) {
    ASSERT_LT(got[k], 0x10000u) << "entry " << k;
    ASSERT_NE(got[k] & 0x8000u, 0u) << "entry " << k;  // the alpha bit is not converted away
  }
}

// ---------------------------------------------------------------------------
// Host side, against the spy layer: which ops are queued, which slots they
// name, when the renderer flushes and submits.

class ClutHost : public gpu_test::BatchTest {
 protected:
  void SetUp() override { fresh(); }
  void TearDown() override {
    if (dev().clut_audit) std::fclose(dev().clut_audit);
    gpu_device() = GpuDevice{};
  }
  // A renderer on the spy with empty arenas, batch, page marks and models.
  void fresh() {
    gpu_device() = GpuDevice{};
    gpuspy::install(gpu_device());
    reset(1);
    gpu_clut_cache() = ClutCache{};
    gpu_clut_o1a_stats() = ClutO1aStats{};
  }
  // The model as gpu_init starts it.
  void model(u32 ways = 32) {
    dev().options.clut_o1b = true;
    dev().options.clut_o1b_ways = ways;
    gpu_page_tracking().model_on = true;
    gpu_reset_page_tracking();
    gpu_page_tracking().resets = 0;
  }
  std::vector<GpuOp> clut_ops() {
    std::vector<GpuOp> out;
    for (const GpuOp& op : dev().ops)
      if (op.kind == 1) out.push_back(op);
    return out;
  }
  const ClutCacheStats& stats() { return gpu_clut_cache().stats; }
  u32 current() { return dev().clut_slot; }
  size_t submits() { return gpuspy::count("Submit"); }
};

TEST_F(ClutHost, OpCarriesTheFieldsAndTheSourceSpan) {
  struct Case {
    const char* name;
    u32 psm, cbp, cpsm, csm, csa;
    u64 texclut;
    u64 start, end;
  };
  const Case cases[] = {
      {"CSM1: one page", kT4, 0x120, kCT32, 0, 5, texclut_of(9, 9, 9), 0x12000, 0x14000},
      {"CSM2 32-bit: rows of 32", kT8, 0x200, kCT32, 1, 0, texclut_of(2, 3, 70), 0x20000,
       0x20000 + (2 * 2 + (3 * 16 + 240) / 64 + 1) * 8192ull},
      {"CSM2 16-bit: rows of 64", kT4, 0x200, kCT16, 1, 4, texclut_of(2, 3, 70), 0x20000,
       0x20000 + (1 * 2 + (3 * 16 + 240) / 64 + 1) * 8192ull},
      {"CSM2 width 0 counts as 1", kT4, 0, kCT16S, 1, 1, texclut_of(0, 8, 130), 0, (2 * 1 + 5 + 1) * 8192ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dev().ops.clear();
    const u32 before = current();
    gpu_load_clut(tex0_of(c.psm, c.cbp, c.cpsm, c.csm, c.csa), c.texclut);
    ASSERT_EQ(dev().ops.size(), 1u);
    const GpuOp& op = dev().ops[0];
    EXPECT_EQ(op.kind, 1);
    const u32 eight = (c.psm & 0x37) == 0x13;
    const std::vector<u32> w(op.w, op.w + 11);
    EXPECT_EQ(w, (std::vector<u32>{before, (before + 1) % 2048, c.cbp, c.cpsm, c.csm, c.csa, eight,
                                   static_cast<u32>(c.texclut & 63), static_cast<u32>(c.texclut >> 6 & 63),
                                   static_cast<u32>(c.texclut >> 12 & 1023), 0}));
    EXPECT_EQ(op.start, c.start);
    EXPECT_EQ(op.end, c.end);
    EXPECT_EQ(current(), (before + 1) % 2048);
  }
}

TEST_F(ClutHost, NothingHappensWhileTheRendererIsOff) {
  dev().mode = 0;
  gpu_load_clut(tex0_of(kT4, 0x100, kCT32, 0, 0), 0);
  EXPECT_TRUE(dev().ops.empty());
  EXPECT_EQ(current(), 0u);
}

TEST_F(ClutHost, The2047thLoadOfASubmissionFlushesAndSubmitsFirst) {
  for (bool with_model : {false, true}) {
    SCOPED_TRACE(with_model ? "model on" : "model off");
    fresh();
    if (with_model) model();
    for (u32 i = 0; i < 2046; ++i) gpu_load_clut(tex0_of(kT8, i, kCT32, 0, 0), 0);
    EXPECT_EQ(submits(), 0u);
    EXPECT_EQ(dev().ops.size(), 2046u);
    EXPECT_EQ(dev().clut_loads_since_submit, 2046u);
    gpu_load_clut(tex0_of(kT8, 3000, kCT32, 0, 0), 0);
    EXPECT_EQ(submits(), 1u);
    ASSERT_EQ(dev().ops.size(), 1u);  // the earlier ones went out as one dispatch
    EXPECT_EQ(dev().ops[0].w[0], 2046u);
    EXPECT_EQ(dev().ops[0].w[1], 2047u);
    EXPECT_EQ(dev().clut_loads_since_submit, 1u);
    EXPECT_EQ(gpuspy::count("Dispatch"), 1u);
  }
}

TEST_F(ClutHost, SlotsWrapAfter2048) {
  dev().clut_slot = 2047;
  gpu_load_clut(tex0_of(kT4, 0x100, kCT32, 0, 0), 0);
  ASSERT_EQ(dev().ops.size(), 1u);
  EXPECT_EQ(dev().ops[0].w[0], 2047u);
  EXPECT_EQ(dev().ops[0].w[1], 0u);
  EXPECT_EQ(current(), 0u);
}

TEST_F(ClutHost, RepeatSkipOnlyWhileTheSameLoadIsTheLastOp) {
  struct Case {
    const char* name;
    bool o1a;
    int between;  // 0 nothing, 1 an upload elsewhere, 2 a flush, 3 other fields, 4 a sprite over the source
    bool skipped;
  };
  const Case cases[] = {
      {"repeat is skipped", true, 0, true},
      {"an upload between prevents it", true, 1, false},
      {"a flush between prevents it", true, 2, false},
      {"other fields are loaded", true, 3, false},
      {"a pending draw over the source prevents it", true, 4, false},
      {"without the option every load runs", false, 0, false},
  };
  const u64 a = tex0_of(kT4, 0x10, kCT32, 0, 2);  // page 0 of the target
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    dev().clut_o1a = c.o1a;
    gpu_load_clut(a, 0);
    u64 second = a;
    if (c.between == 1) {
      GpuOp up{};
      up.kind = 0;
      up.start = 0x200000;
      up.end = 0x202000;
      gpu_push_op(up);
    } else if (c.between == 2) {
      gpu_flush();
    } else if (c.between == 3) {
      second = tex0_of(kT4, 0x10, kCT32, 0, 3);
    } else if (c.between == 4) {
      sprite(0, 0, 8, 8);
    }
    gpu_load_clut(second, 0);
    EXPECT_EQ(gpu_clut_o1a_stats().seen, 2u);
    EXPECT_EQ(gpu_clut_o1a_stats().skipped, c.skipped ? 1u : 0u);
    EXPECT_EQ(current(), c.skipped ? 1u : 2u);
    EXPECT_EQ(dev().clut_loads_since_submit, c.skipped ? 1u : 2u);
  }
}

// Loads of the cache-model sequences: 4-bit at CSA 3 from two sources, at
// another CSA, 8-bit, CSM2.
struct Load {
  u32 psm, cbp, cpsm, csm, csa;
};
constexpr Load kA{kT4, 0x2000, kCT32, 0, 3};
constexpr Load kB{kT4, 0x2100, kCT32, 0, 3};
constexpr Load kC{kT4, 0x2200, kCT32, 0, 4};
constexpr Load kA8{kT8, 0x2300, kCT32, 0, 0};
constexpr Load kB8{kT8, 0x2400, kCT32, 0, 0};
constexpr Load kM2{kT4, 0x2500, kCT32, 1, 3};

void run(const Load& l) { gpu_load_clut(tex0_of(l.psm, l.cbp, l.cpsm, l.csm, l.csa), texclut_of(1, 0, 0)); }

TEST_F(ClutHost, CacheModelSequences) {
  struct Case {
    const char* name;
    std::vector<Load> loads;
    u32 current, hits, hits_current, misses, csm2;
  };
  const Case cases[] = {
      {"a table loaded again returns to its slot", {kA, kB, kA}, 1, 1, 0, 2, 0},
      {"a slot holding both blocks is the current one", {kA, kC, kA}, 2, 1, 1, 2, 0},
      {"a slot without the other CSA's block is not reused", {kA, kB, kC, kA}, 4, 0, 0, 4, 0},
      {"a repeat hits the current slot", {kA, kA}, 1, 1, 1, 1, 0},
      {"8-bit tables return to their slot", {kA8, kB8, kA8, kB8}, 2, 2, 0, 2, 0},
      {"an 8-bit load covers the 4-bit blocks loaded after it", {kA, kA8, kC, kA8}, 2, 1, 0, 3, 0},
      {"CSM2 never hits", {kM2, kM2}, 2, 0, 0, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    model();
    for (const Load& l : c.loads) run(l);
    EXPECT_EQ(current(), c.current);
    EXPECT_EQ(stats().seen, c.loads.size());
    EXPECT_EQ(stats().hits, c.hits);
    EXPECT_EQ(stats().hits_current, c.hits_current);
    EXPECT_EQ(stats().misses, c.misses);
    EXPECT_EQ(stats().csm2, c.csm2);
    EXPECT_EQ(clut_ops().size(), c.misses);
    EXPECT_EQ(dev().clut_loads_since_submit, c.misses);
  }
}

TEST_F(ClutHost, HitDistanceGoesToItsLog2Bucket) {
  // Loads between the first table and its return; the distance is
  // (last allocated - hit slot) + 1.
  struct Case {
    u32 between, bucket;
  };
  const Case cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {6, 2}, {7, 3}, {20, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.between);
    fresh();
    model();
    run(kA);
    for (u32 i = 0; i < c.between; ++i) run(Load{kT4, 0x3000 + i, kCT32, 0, 3});
    run(kA);
    EXPECT_EQ(current(), 1u);
    EXPECT_EQ(stats().hits, 1u);
    for (u32 b = 0; b < kClutDistBuckets; ++b) EXPECT_EQ(stats().dist_log2[b], b == c.bucket ? 1u : 0u) << b;
  }
}

TEST_F(ClutHost, DrawingIntoTheSourcePageMakesTheSameLoadMiss) {
  struct Case {
    const char* name;
    float x0;  // the sprite's page: 0 is the CLUT's source page, 64 the next one
    bool hit;
  };
  const Case cases[] = {{"drawn elsewhere: hit", 64, true}, {"drawn over the source: miss", 0, false}};
  const Load a{kT4, 0x0, kCT32, 0, 3}, b{kT4, 0x2000, kCT32, 0, 3};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    model();
    run(a);
    run(b);
    sprite(c.x0, 0, c.x0 + 8, 8);
    gpu_flush();  // stamps the pages drawn into
    run(a);
    EXPECT_EQ(stats().hits, c.hit ? 1u : 0u);
    EXPECT_EQ(current(), c.hit ? 1u : 3u);
  }
}

TEST_F(ClutHost, AnUploadIntoTheSourcePageMakesTheSameLoadMiss) {
  struct Case {
    const char* name;
    u32 dbp;  // the upload's destination base; block 0 is the CLUT's source page
    bool hit;
  };
  const Case cases[] = {{"uploaded elsewhere: hit", 0x1000, true}, {"uploaded over the source: miss", 0, false}};
  const Load a{kT4, 0x0, kCT32, 0, 3}, b{kT4, 0x2000, kCT32, 0, 3};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    model();
    run(a);
    run(b);
    // An 8 x 8 CT32 host-to-local transfer.
    regs.bitbltbuf = u64{c.dbp} << 32 | u64{1} << 48;
    regs.trxpos = 0;
    regs.trxreg = 8 | u64{8} << 32;
    gpu_begin_transfer(regs);
    const std::vector<u8> pixels(8 * 8 * 4, 0x11);
    gpu_transfer_data(pixels.data(), pixels.size());
    run(a);
    EXPECT_EQ(stats().hits, c.hit ? 1u : 0u);
    EXPECT_EQ(current(), c.hit ? 1u : 3u);
  }
}

TEST_F(ClutHost, APendingDrawOverTheSourceIsFlushedBeforeTheLookup) {
  model();
  const Load a{kT4, 0x0, kCT32, 0, 3}, b{kT4, 0x2000, kCT32, 0, 3};
  run(a);
  run(b);
  sprite(0, 0, 8, 8);  // pending, not yet stamped
  run(a);
  EXPECT_EQ(stats().hits, 0u);
  EXPECT_EQ(prims(), 0u);
  EXPECT_EQ(raster_dispatches(), 1u);
}

TEST_F(ClutHost, AfterThePageTrackingResetTheNextLoadMisses) {
  for (bool reset_between : {false, true}) {
    SCOPED_TRACE(reset_between ? "reset" : "no reset");
    fresh();
    model();
    run(kA);
    run(kB);
    if (reset_between) gpu_reset_page_tracking();
    run(kA);
    EXPECT_EQ(stats().hits, reset_between ? 0u : 1u);
    EXPECT_EQ(current(), reset_between ? 3u : 1u);
    EXPECT_EQ(gpu_page_tracking().resets, reset_between ? 1u : 0u);
  }
}

TEST_F(ClutHost, ResetGivesEveryBlockItsOwnIdentity) {
  model();
  const ClutCache& c = gpu_clut_cache();
  ASSERT_EQ(c.ids.size(), 2048u * 32);
  for (size_t i = 1; i < c.ids.size(); ++i) ASSERT_EQ(c.ids[i], c.ids[i - 1] + 1) << i;
  EXPECT_NE(c.ids[0], 0u);
  ASSERT_EQ(c.ways.size(), 1u);
  EXPECT_EQ(c.ways[0].slot, current());
  for (u32 s = 0; s < 2048; ++s) {
    const bool want = s == current();
    ASSERT_EQ(((c.in_use[s / 64] >> (s % 64)) & 1) != 0, want) << s;
  }
}

// The signature of a slot, written out from its definition.
u64 m(u64 x) {
  const u64 y = ((x + 0x53A3C687B1BC205Aull) ^ 0x9E3779B97F4A7C15ull) * 0xFF51AFD7ED558CCDull;
  return y ^ (y >> 31);
}
u64 rotl(u64 v, u32 k) { return k == 0 ? v : (v << k) | (v >> (64 - k)); }

TEST_F(ClutHost, StoredSignaturesEqualTheRecomputedOnes) {
  model();
  for (const Load& l : {kA, kB, kA8, kC, kM2, kA}) run(l);
  ClutCache& c = gpu_clut_cache();
  for (u32 s = 0; s < 8; ++s) {
    SCOPED_TRACE(s);
    u64 sig = 0, base = 0;
    for (u32 k = 0; k < 16; ++k) sig ^= rotl(m(c.ids[s * 32 + k]), k);
    for (u32 k = 16; k < 32; ++k) base ^= rotl(m(c.ids[s * 32 + k]), k);
    EXPECT_EQ(c.sig[s], sig);
    EXPECT_EQ(c.base[s], base);
    const u64 stored_sig = c.sig[s], stored_base = c.base[s];
    gpu_clut_slot_signature(s);
    EXPECT_EQ(c.sig[s], stored_sig);
    EXPECT_EQ(c.base[s], stored_base);
  }
}

TEST_F(ClutHost, ClassTableClearsAt8192Inserts) {
  model();
  auto load = [](u32 i) { gpu_load_clut(tex0_of(kT4, i, kCT32, 0, i % 16), 0); };
  // Repeats are found, not inserted again.
  for (u32 i = 0; i < 4000; ++i) load(i);
  for (u32 i = 0; i < 100; ++i) load(i);
  EXPECT_EQ(gpu_clut_cache().inserts, 4000u);
  for (u32 i = 4000; i < 8192; ++i) load(i);
  EXPECT_EQ(gpu_clut_cache().inserts, 8192u);
  EXPECT_EQ(stats().class_resets, 0u);
  // The next lookup, even of a known source, starts from an empty table.
  load(0);
  EXPECT_EQ(stats().class_resets, 1u);
  EXPECT_EQ(gpu_clut_cache().inserts, 1u);
}

// A first table in slot 1, then other tables each followed by the first
// again (a hit that keeps its way fresh), with submissions while slot 1 is
// current, until the ring has come round to slot 0.
class ClutRing : public ClutHost {
 protected:
  void prefix() {
    model();
    run(kA8);
    for (int round = 0; round < 2; ++round) {
      for (u32 i = 0; i < 1000; ++i) {
        run(other());
        run(kA8);
      }
      gpu_sync();
    }
    while (gpu_clut_cache().last_alloc != 2047) {
      run(other());
      run(kA8);
    }
    ASSERT_EQ(current(), 1u);
    ASSERT_EQ(stats().hazard, 0u);
    run(other());
    ASSERT_EQ(current(), 0u);
  }
  Load other() { return Load{kT8, 0x3000 + next++, kCT32, 0, 0}; }
  u32 next = 0;
};

TEST_F(ClutHost, TheNextSlotIsSkippedWhenItIsTheCurrentOne) {
  // The current slot just past the last allocated one (as after a state
  // load): the load goes one further and the current table stays intact.
  model();
  dev().clut_slot = 1;
  gpu_reset_page_tracking();
  run(kA);
  EXPECT_EQ(stats().skip_current, 1u);
  EXPECT_EQ(stats().hazard, 0u);
  EXPECT_EQ(current(), 2u);
  ASSERT_EQ(clut_ops().size(), 1u);
  EXPECT_EQ(clut_ops()[0].w[0], 1u);
  EXPECT_EQ(clut_ops()[0].w[1], 2u);
}

TEST_F(ClutRing, ASlotStillReadThisSubmissionIsReusedOnlyAfterSubmitting) {
  prefix();
  ASSERT_FALSE(HasFatalFailure());
  // Slot 1 was current at the last submission: the next load wants it.
  const size_t before = submits();
  run(other());
  EXPECT_EQ(stats().hazard, 1u);
  EXPECT_EQ(submits(), before + 1);
  ASSERT_EQ(dev().ops.size(), 1u);
  EXPECT_EQ(dev().ops[0].w[0], 0u);
  EXPECT_EQ(dev().ops[0].w[1], 1u);
  EXPECT_EQ(current(), 1u);
}

TEST_F(ClutHost, SubmissionKeepsOnlyTheCurrentSlot) {
  model();
  run(kA);
  run(kB);
  gpu_sync();
  const ClutCache& c = gpu_clut_cache();
  ASSERT_EQ(c.ways.size(), 1u);
  EXPECT_EQ(c.ways[0].slot, 2u);
  for (u32 s = 0; s < 2048; ++s) ASSERT_EQ(((c.in_use[s / 64] >> (s % 64)) & 1) != 0, s == 2) << s;
  // A's slot is no longer offered (it would be a hit before the
  // submission), so A loads again.
  run(kA);
  EXPECT_EQ(stats().hits, 0u);
  EXPECT_EQ(current(), 3u);
}

TEST_F(ClutHost, WaysAreLimitedAndTheLeastRecentlyUsedGoes) {
  model(2);
  run(kA8);  // slot 1; ways {0, 1}
  run(kB8);  // slot 2 replaces the oldest, slot 0: {1, 2}
  run(kA8);  // hit on 1, now the newest
  run(Load{kT8, 0x2600, kCT32, 0, 0});  // slot 3 replaces slot 2: {1, 3}
  run(kA8);  // still a hit
  run(kB8);  // slot 2's way is gone: a miss into slot 4
  EXPECT_EQ(stats().hits, 2u);
  EXPECT_EQ(current(), 4u);
  EXPECT_LE(gpu_clut_cache().ways.size(), 2u);
}

// ---------------------------------------------------------------------------
// End-of-run lines.

TEST_F(ClutHost, ReportLinesWithTheModelOff) {
  dev().clut_o1a = true;
  const u64 a = tex0_of(kT4, 0x10, kCT32, 0, 2);
  gpu_load_clut(a, 0);
  gpu_load_clut(a, 0);  // skipped
  gpu_load_clut(tex0_of(kT4, 0x20, kCT32, 0, 2), 0);
  testsupport::StderrCapture cap;
  gpu_clut_report_stats();
  EXPECT_EQ(cap.lines(),
            (std::vector<std::string>{
                "[o1a] mode=on seen=3 skipped=1 executed=2 audit_draws=0",
                "[o1b] mode=off ways=32 seen=0 hits=0 hits_current=0 misses=0 csm2=0 skip_current=0 hazard=0 "
                "class_resets=0 invalidations=0 miss_inherit=0 touches=0 dist_log2=0,0,0,0,0,0,0,0,0,0,0,0 "
                "clut_loads_executed=2"}));
}

TEST_F(ClutHost, ReportLinesWithTheModelOn) {
  model(5);
  run(kA);
  for (u32 i = 0; i < 3; ++i) run(Load{kT4, 0x3000 + i, kCT32, 0, 3});
  run(kA);  // distance 4 - 1 + 1 = 4: bucket 2
  run(kA);  // the current slot, distance 4 again
  run(kM2);
  sprite(0, 0, 8, 8);
  gpu_flush();  // one touch
  gpu_reset_page_tracking();
  testsupport::StderrCapture cap;
  gpu_clut_report_stats();
  EXPECT_EQ(cap.lines(),
            (std::vector<std::string>{
                "[o1a] mode=off seen=7 skipped=0 executed=7 audit_draws=0",
                "[o1b] mode=on ways=5 seen=7 hits=2 hits_current=1 misses=5 csm2=1 skip_current=0 hazard=0 "
                "class_resets=1 invalidations=0 miss_inherit=0 touches=1 dist_log2=0,0,2,0,0,0,0,0,0,0,0,0 "
                "clut_loads_executed=5"}));
}

// ---------------------------------------------------------------------------
// The audit, on the spy: records from the flush, the file, the aborts.

class ClutAudit : public ClutHost {
 protected:
  void SetUp() override {
    ClutHost::SetUp();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    dev().clut = dev().vram;  // any handle: the spy answers every read
    gpuspy::spy().mapped.assign((4u << 20) / 8, 0);
    auto* w = reinterpret_cast<u32*>(gpuspy::spy().mapped.data());
    for (u32 i = 0; i < (4u << 20) / 4; ++i) w[i] = i ^ 0x5A000000u;
    path = testing::TempDir() + "clut_audit_" + testing::UnitTest::GetInstance()->current_test_info()->name() + ".bin";
  }
  void open(const char* p, u64 first, u64 count) {
    dev().clut_audit = std::fopen(p, "wb");
    ASSERT_NE(dev().clut_audit, nullptr);
    dev().options.clut_audit_frame = first;
    dev().options.clut_audit_count = count;
  }
  // A batch of `n` primitives whose setups name `slot`.
  static GpuBatch batch_of(u32 n, u32 slot) {
    GpuBatch b;
    b.setups.assign(kSetupWords, 0);
    b.setups[S_CLUT] = slot;
    b.prims.resize(size_t{n} * kPrimWords);
    for (u32 i = 0; i < n; ++i) b.prims[size_t{i} * kPrimWords] = 0;
    return b;
  }
  std::vector<u8> file_bytes() {
    std::vector<u8> out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    int ch;
    while ((ch = std::fgetc(f)) != EOF) out.push_back(static_cast<u8>(ch));
    std::fclose(f);
    return out;
  }
  static u64 key_at(const std::vector<u8>& f, size_t rec) {
    u64 k = 0;
    for (u32 i = 0; i < 8; ++i) k |= u64{f[rec * 2056 + i]} << (8 * i);
    return k;
  }
  static u32 entry_at(const std::vector<u8>& f, size_t rec, u32 e) {
    u32 v = 0;
    for (u32 i = 0; i < 4; ++i) v |= u32{f[rec * 2056 + 8 + 4 * e + i]} << (8 * i);
    return v;
  }
  std::string path;
};

TEST_F(ClutAudit, RecordsOfTheAuditedFramesWithTheirSlots) {
  struct Case {
    const char* name;
    u64 first, count, frame;
    u64 key0;  // key of the first record; 0 records when ~0
  };
  const Case cases[] = {
      {"one frame: plain draw numbers", 7, 1, 7, 0},
      {"several frames: frame in the upper half", 7, 3, 9, 9ull << 32},
      {"before the window", 7, 3, 6, ~0ull},
      {"after the window", 7, 3, 10, ~0ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gpu_clut_o1a_stats() = ClutO1aStats{};
    open(path.c_str(), c.first, c.count);
    ps2::run_state.frame = c.frame;
    gpu_clut_audit_collect(batch_of(2, 5));
    gpu_clut_audit_collect(batch_of(1, 2047));
    gpu_clut_audit_write();
    gpu_clut_audit_close();
    EXPECT_EQ(dev().clut_audit, nullptr);
    const std::vector<u8> f = file_bytes();
    if (c.key0 == ~0ull) {
      EXPECT_TRUE(f.empty());
      EXPECT_EQ(gpu_clut_o1a_stats().audit_draws, 0u);
      continue;
    }
    ASSERT_EQ(f.size(), 3u * 2056);
    EXPECT_EQ(gpu_clut_o1a_stats().audit_draws, 3u);
    const u32 slots[3] = {5, 5, 2047};
    for (u32 r = 0; r < 3; ++r) {
      EXPECT_EQ(key_at(f, r), c.key0 | r);
      for (u32 e = 0; e < 512; e += 97) EXPECT_EQ(entry_at(f, r, e), (slots[r] * 512 + e) ^ 0x5A000000u);
      EXPECT_EQ(entry_at(f, r, 511), (slots[r] * 512 + 511) ^ 0x5A000000u);
    }
  }
  std::remove(path.c_str());
}

TEST_F(ClutAudit, SubmissionWritesAndClearsTheRecords) {
  open(path.c_str(), 0, 1);
  ps2::run_state.frame = 0;
  gpu_load_clut(tex0_of(kT4, 0x100, kCT32, 0, 0), 0);  // slot 1
  sprite(0, 0, 8, 8);
  gpu_sync();
  EXPECT_EQ(file_bytes().size(), 2056u);
  gpu_sync();  // nothing new
  gpu_clut_audit_close();
  const std::vector<u8> f = file_bytes();
  ASSERT_EQ(f.size(), 2056u);
  EXPECT_EQ(key_at(f, 0), 0u);
  EXPECT_EQ(entry_at(f, 0, 0), (1u * 512) ^ 0x5A000000u);
  std::remove(path.c_str());
}

TEST_F(ClutAudit, SixtyFiveThousandFiveHundredThirtySixRecordsFit) {
  open(path.c_str(), 0, 1);
  ps2::run_state.frame = 0;
  gpu_clut_audit_collect(batch_of(65536, 0));
  EXPECT_EQ(gpu_clut_o1a_stats().audit_draws, 65536u);
  gpu_clut_audit_close();
  std::remove(path.c_str());
}

TEST_F(ClutAudit, AbortsOnTheNextRecord) {
  open(path.c_str(), 0, 1);
  ps2::run_state.frame = 0;
  EXPECT_DEATH(gpu_clut_audit_collect(batch_of(65537, 0)), "CLUT audit: more than 65536 records");
  std::remove(path.c_str());
}

TEST_F(ClutAudit, AbortsOnASlotOutOfRange) {
  open(path.c_str(), 0, 1);
  ps2::run_state.frame = 0;
  gpu_clut_audit_collect(batch_of(1, 2048));
  EXPECT_DEATH(gpu_clut_audit_write(), "CLUT audit record with slot 2048 out of range");
  std::remove(path.c_str());
}

#if defined(__linux__)
TEST_F(ClutAudit, AbortsOnAFailedWrite) {
  open("/dev/full", 0, 1);  // every write fails with no space left
  ps2::run_state.frame = 0;
  gpu_clut_audit_collect(batch_of(1, 3));
  EXPECT_DEATH(gpu_clut_audit_write(), "CLUT audit write failed");
}
#endif

TEST_F(ClutAudit, AbortsWhenTheSlotsCannotBeRead) {
  open(path.c_str(), 0, 1);
  ps2::run_state.frame = 0;
  gpuspy::spy().map_status = wgpu_enum::kMapSuccess + 2;
  gpu_clut_audit_collect(batch_of(1, 3));
  EXPECT_DEATH(gpu_clut_audit_write(), "CLUT slots could not be read back");
  std::remove(path.c_str());
}

}  // namespace
