// Texture pre-decode: which textures of a batch get a decode job, how the
// jobs become single and batched decode dispatches, the `decode` and
// `decode_batch` entries on the device, and a large textured batch drawn
// through the whole renderer with decoding on and off against the software
// rasteriser.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gpu/gpu.h"
#include "gpu/gpu_decode.h"
#include "gpu/gpu_shader.h"
#include "gs/gs.h"
#include "gs/local_memory.h"
#include "tests/gpu/gpu_test_hash.h"
#include "tests/gpu/gpu_batch_fixture.h"
#include "tests/gpu/gpu_shader_rig.h"
#include "tests/support/capture_stderr.h"
#include "tests/support/env.h"

using gputest::mix32;

namespace {

using namespace gpu_test;
using namespace ps2::gpu;

// Marks a setup that samples its texture directly. Zero cannot serve for this, because word 0 is
// where the first decoded copy of a submission goes.
constexpr u32 kNoDecode = 0xFFFFFFFFu;
constexpr u64 kTexBase = 0x2000;  // textures start past the 640 x 448 frame

// `tw` and `th` are base-2 logarithms, so 6 and 5 mean 64 x 32. The CLUT fields are or-ed in
// unmasked, so callers must keep them in range; their defaults give a CT32 CLUT read from entry 0.
inline u64 tex0_full(u32 tbp, u32 tbw, u32 psm, u32 tw, u32 th, u32 cpsm = 0, u32 csa = 0) {
  return tex0_reg(tbp, tbw, psm, tw, th) | u64{cpsm} << 51 | u64{csa} << 56;
}
// The t-th of five 1024 x 1024 4-bit textures (512 KiB each) past the frame.
inline u64 megatexel(u32 t) { return tex0_full(0x1200 + 0x800 * t, 16, 0x14, 10, 10); }

// --- the job choice and the dispatches, without a device --------------------

class DecodeChoice : public BatchTest {
 protected:
  // `count` 8 x 8 UV sprites under texture `tex0`, laid out on a grid.
  void textured(u32 count, u64 tex0, u64 clamp = 0) {
    // Every call becomes a setup of its own in the batch, which is why the tests expect one decs()
    // entry per call even where the texture is a repeat.
    regs.ctx[0].tex0 = tex0;
    regs.ctx[0].clamp = clamp;
    bump();
    // `placed_` runs on across calls, so sprites of different textures land side by side. Sprite
    // 70, for example, goes to x = 6 * 8 = 48 and y = 1 * 8 = 8; the grid starts over after 64 *
    // 48 = 3,072 sprites.
    for (u32 i = 0; i < count; ++i, ++placed_) {
      const float x = static_cast<float>(placed_ % 64 * 8), y = static_cast<float>(placed_ / 64 % 48 * 8);
      // The UV range 0..8 matches the 8-pixel sprite, one texel to a pixel.
      draw(6 | kTME | kFST, {uv(vtx(x, y), 0, 0), uv(vtx(x + 8, y + 8), 8, 8)});
    }
  }
  void plain(u32 count) {
    bump();
    // Position does not matter here: these sprites exist to raise the batch's primitive count
    // without adding a texture.
    for (u32 i = 0; i < count; ++i) sprite(0, 0, 4, 4);
  }
  // The setups' decoded-texture words as the flush wrote them to the arena.
  std::vector<u32> decs() {
    // Finds the setups through word 2 of the raster dispatch's parameters and picks the S_DEC word
    // out of each. The result is empty when the last flush() recorded no raster dispatch.
    std::vector<u32> out;
    const u32* p = raster_params();
    if (!p) return out;
    const u32 s0 = p[2], n = static_cast<u32>(batch_setups_);
    for (u32 k = 0; k < n; ++k) out.push_back(dev().data_words.at(s0 + k * kSetupWords + S_DEC));
    return out;
  }
  void flush() {
    // Counted before gpu_flush(), while the batch still holds its setups; decs() needs the number
    // afterwards. The recorded lists are emptied first, so the helpers see this flush alone. The
    // decoded cursor and the statistics are left as they are and carry over from flush to flush.
    batch_setups_ = batch().setups.size() / kSetupWords;
    dev().data_words.clear();
    dev().params_list.clear();
    dev().dispatch_list.clear();
    gpu_flush();
  }
  // Returns the parameters of the first raster dispatch as a pointer into the recorded list, so it
  // is valid only until the next flush() clears that list. Null means there was no raster
  // dispatch.
  const u32* raster_params() {
    for (const GpuDispatch& d : dev().dispatch_list)
      if (d.pipeline == kPipeRaster) return dev().params_list.at(d.slot).w;
    return nullptr;
  }
  std::vector<GpuDispatch> decode_dispatches() {
    std::vector<GpuDispatch> out;
    for (const GpuDispatch& d : dev().dispatch_list)
      if (d.pipeline == kPipeDecode) out.push_back(d);
    return out;
  }
  // Read-only view; a test that has to change the state calls gpu_decode_state() itself.
  const GpuDecodeState& st() { return gpu_decode_state(); }

  u32 placed_ = 0;
  size_t batch_setups_ = 0;
};

// The limit counts every primitive of the batch, textured or not: 5 * 12 + 4 = 64 gives no jobs,
// while 5 * 12 + 5 = 65 and 5 * 13 = 65 both give five.
TEST_F(DecodeChoice, OnlyBatchesOfMoreThan64PrimitivesDecode) {
  struct Row {
    const char* name;
    u32 textured_per_texture, plain;
    u32 jobs;
  };
  // Five textures either way; only the primitive count differs.
  const Row rows[] = {
      {"64 primitives", 12, 4, 0},
      {"65 primitives", 12, 5, 5},
      {"65 textured primitives", 13, 0, 5},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Each row starts from a fresh fixture, with `placed_` put back by hand because it belongs to
    // this class.
    reset(1);
    placed_ = 0;
    // Destinations are checked relative to this value, so the row does not depend on where the
    // cursor stands after reset().
    const u32 before = dev().decoded_cursor;
    // Each texture is 16 x 8 texels and has its own base, so no two of them can share a job.
    for (u32 t = 0; t < 5; ++t) textured(r.textured_per_texture, tex0_full(kTexBase + 0x100 * t, 1, 0x00, 4, 3));
    plain(r.plain);
    flush();
    EXPECT_EQ(st().jobs.size(), r.jobs);
    EXPECT_EQ(decode_dispatches().size(), r.jobs);
    const std::vector<u32> dec = decs();
    u32 textures_seen = 0, want = before;
    for (u32 k = 0; k < dec.size(); ++k) {
      // The third row has no untextured sprite and so no sixth entry; looping over dec.size()
      // covers both shapes.
      const bool tex = k < 5;  // the untextured setup comes last
      if (!tex || r.jobs == 0) {
        EXPECT_EQ(dec[k], kNoDecode) << k;
        continue;
      }
      EXPECT_EQ(dec[k], want) << k;
      // A decoded copy takes one word per texel and the copies are packed without gaps: 128 words
      // here, giving `before`, `before` + 128, `before` + 256 and so on.
      want += 16 * 8;
      ++textures_seen;
    }
    EXPECT_EQ(textures_seen, r.jobs);
    // With no jobs `want` is still `before`, so this also checks that a batch below the limit
    // reserves nothing.
    EXPECT_EQ(dev().decoded_cursor, want);
  }
}

TEST_F(DecodeChoice, SingleDecodeDispatchesNameTheirSetupAndDestination) {
  textured(40, tex0_full(kTexBase, 1, 0x00, 6, 2));             // 256 words
  textured(40, tex0_full(kTexBase + 0x400, 1, 0x13, 10, 7));   // 131,072 words
  flush();
  const std::vector<GpuDispatch> d = decode_dispatches();
  // An assertion rather than an expectation, since the loop below indexes both entries.
  ASSERT_EQ(d.size(), 2u);
  const u32 s0 = raster_params()[2];
  struct Want {
    u32 setup, dest, words, x, y;
  };
  // A workgroup converts 64 words. The first texture needs 256 / 64 = 4 groups in one row; the
  // second needs 131,072 / 64 = 2,048, which are laid out as 1,024 by 2. Its destination, 256, is
  // the word right after the first copy.
  const Want want[] = {{0, 0, 256, 4, 1}, {1, 256, 131072, 1024, 2}};
  for (u32 i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const u32* p = dev().params_list.at(d[i].slot).w;
    EXPECT_EQ(p[0], s0 + want[i].setup * kSetupWords);
    EXPECT_EQ(p[1], want[i].dest);
    EXPECT_EQ(p[2], want[i].words);
    EXPECT_EQ(d[i].x, want[i].x);
    EXPECT_EQ(d[i].y, want[i].y);
    EXPECT_EQ(d[i].z, 1u);
  }
  // Decodes come after the records and before the raster.
  ASSERT_EQ(dev().dispatch_list.back().pipeline, kPipeRaster);
  // Three dispatches with the raster last leave the two decodes in front of it, so the copies are
  // written before they are sampled.
  EXPECT_EQ(dev().dispatch_list.size(), 3u);
}

// Jobs are keyed by what the texels decode to, not by the setup. Five setups with 80 primitives
// name three textures of 32 x 32 = 1,024 words, hence destinations 0, 1024 and 2048; the second
// and fifth setups point back to 0.
TEST_F(DecodeChoice, EqualTexturesShareAJobAndTheAemBitSplitsThem) {
  const u64 tex = tex0_full(kTexBase, 1, 0x02, 5, 5);
  textured(20, tex);
  regs.ctx[0].frame = frame_reg(0, 10, 0x00, 0x0000FF00u);  // another setup, same texture
  textured(20, tex);
  regs.texa = 1ull << 15;  // AEM: another texture
  textured(20, tex);
  regs.texa = 0x80ull | 1ull << 15;  // TA0 too
  textured(10, tex);
  regs.ctx[0].frame = frame_reg(0, 10, 0x00);
  regs.texa = 0;
  textured(10, tex);  // the first texture again
  flush();
  ASSERT_EQ(st().jobs.size(), 3u);
  EXPECT_EQ(decs(), (std::vector<u32>{0, 0, 1024, 2048, 0}));
  EXPECT_EQ(decode_dispatches().size(), 3u);
}

// The batch has 90 primitives, well over the limit, so the switch alone accounts for the missing
// jobs.
TEST_F(DecodeChoice, DecodeOffLeavesEverySetupSampling) {
  dev().decode = false;
  for (u32 t = 0; t < 3; ++t) textured(30, tex0_full(kTexBase + 0x100 * t, 1, 0x00, 4, 4));
  flush();
  EXPECT_TRUE(st().jobs.empty());
  EXPECT_EQ(decs(), (std::vector<u32>{kNoDecode, kNoDecode, kNoDecode}));
  EXPECT_TRUE(decode_dispatches().empty());
}

TEST_F(DecodeChoice, TheFifthMegatexelTextureOfASubmissionIsRejected) {
  // Four 1024 x 1024 textures fill the 16 MiB exactly; the fifth, whether in
  // the same flush or a later one of the submission, samples directly.
  for (u32 t = 0; t < 3; ++t) textured(30, megatexel(t));
  // Three copies of 1024 * 1024 = 1 << 20 words each leave room for exactly one more. The cursor
  // keeps its place for the next flush.
  flush();
  EXPECT_EQ(decs(), (std::vector<u32>{0, 1u << 20, 2u << 20}));
  for (u32 t = 3; t < 5; ++t) textured(40, megatexel(t));
  flush();
  EXPECT_EQ(decs(), (std::vector<u32>{3u << 20, kNoDecode}));
  // A rejected texture counts here and not under `jobs`, which stays at the four that got space.
  EXPECT_EQ(st().stats.capacity_rejects, 1u);
  EXPECT_EQ(st().stats.jobs, 4u);
  EXPECT_EQ(dev().decoded_cursor, kDecodedWords);
  // A small texture does not fit either, until the submission frees it all.
  textured(70, tex0_full(kTexBase, 1, 0x00, 0, 0));
  flush();
  EXPECT_EQ(decs(), (std::vector<u32>{kNoDecode}));
  EXPECT_EQ(st().stats.capacity_rejects, 2u);
  // Space is given back by moving the cursor alone. The same texture, refused a moment ago, now
  // gets word 0.
  dev().decoded_cursor = 0;  // what a submission does
  textured(70, tex0_full(kTexBase, 1, 0x00, 0, 0));
  flush();
  EXPECT_EQ(decs(), (std::vector<u32>{0}));
}

// The decoded copy holds just the 64 x 32 texels, so coordinates have to stay in 0..63 and 0..31.
// Region clamp is limited by its two bounds. Region repeat computes (u & min) | max, so 0x0F with
// 0x30 reaches at most 63, while a mask of 32 in v can already yield 32. An axis in plain repeat
// or clamp mode ignores its region fields.
TEST_F(DecodeChoice, RegionModesReachingOutsideTheTextureSkip) {
  struct Row {
    const char* name;
    u64 clamp;
    bool decoded;
  };
  // A 64 x 32 texture.
  const Row rows[] = {
      {"repeat", clamp_reg(0, 0), true},
      {"clamp ignores the region", clamp_reg(1, 1, 0, 500, 0, 500), true},
      {"region clamp inside", clamp_reg(2, 2, 3, 63, 0, 31), true},
      {"region clamp maxu 64", clamp_reg(2, 0, 0, 64), false},
      {"region clamp minu 64", clamp_reg(2, 0, 64, 0), false},
      {"region clamp maxv 32", clamp_reg(0, 2, 0, 0, 0, 32), false},
      {"region repeat inside", clamp_reg(3, 3, 0x0F, 0x30, 0x07, 0x10), true},
      {"region repeat minv 32", clamp_reg(0, 3, 0, 0, 32, 0), false},
      {"region repeat maxu 100", clamp_reg(3, 0, 0, 100), false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    reset(1);
    // Puts the expected destination of a decoded row at 0 whatever the row before it used.
    dev().decoded_cursor = 0;
    textured(70, tex0_full(kTexBase, 1, 0x00, 6, 5), r.clamp);
    flush();
    EXPECT_EQ(decs(), (std::vector<u32>{r.decoded ? 0u : kNoDecode}));
  }
}

// All three setups have the same TEX0 and TEXA, so they would match one job. The second can reach
// u = 100, outside the 64-texel copy, and must therefore sample directly; the third stays inside
// and shares word 0.
TEST_F(DecodeChoice, ARegionBeyondTheTextureDoesNotBorrowAnEqualTexturesCopy) {
  const u64 tex = tex0_full(kTexBase, 1, 0x00, 6, 5);
  textured(40, tex);
  textured(40, tex, clamp_reg(2, 0, 0, 100));
  textured(40, tex, clamp_reg(3, 3, 0x0F, 0x30, 0x07, 0x10));
  flush();
  EXPECT_EQ(decs(), (std::vector<u32>{0, kNoDecode, 0}));
  EXPECT_EQ(st().jobs.size(), 1u);
}

// At scale 2 `vram` keeps four samples for each word, and a page that was drawn to can hold
// different values in them, which one decoded word per texel cannot carry. A mark on any page the
// texture covers is enough to rule it out; the neighbours 255 and 260 must not matter.
TEST_F(DecodeChoice, AtScaleTwoRenderedPagesAreNotDecoded) {
  struct Row {
    const char* name;
    u32 scale;
    int rendered_page;  // -1: none
    bool decoded;
  };
  // A 128 x 64 CT32 texture at block 0x2000 (2 MiB) covers pages 256..259.
  const Row rows[] = {
      {"scale 1 ignores the marks", 1, 257, true},
      {"scale 2 clean", 2, -1, true},
      {"scale 2 page before", 2, 255, true},
      {"scale 2 first page", 2, 256, false},
      {"scale 2 last page", 2, 259, false},
      {"scale 2 page after", 2, 260, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Marks from the previous row must be gone after this: the "clean" row follows one that marked
    // page 257, and the last row follows one that marked 259.
    reset(r.scale);
    dev().decoded_cursor = 0;
    // The check comes before the cast because -1 would turn into a huge index.
    if (r.rendered_page >= 0) gpu_page_tracking().rendered[static_cast<size_t>(r.rendered_page)] = 1;
    textured(70, tex0_full(kTexBase, 2, 0x00, 7, 6));
    flush();
    EXPECT_EQ(decs(), (std::vector<u32>{r.decoded ? 0u : kNoDecode}));
  }
}

// Here the mark comes from a real draw instead of being set by hand, which ties the page tracking
// of one flush to the job choice of the next.
TEST_F(DecodeChoice, ADrawnTextureIsNotDecodedByTheNextFlushAtScaleTwo) {
  reset(2);
  // The first batch draws into the texture's pages (frame at block 0x2000).
  regs.ctx[0].frame = frame_reg(0x2000 / 32, 2, 0x00);
  bump();
  sprite(0, 0, 16, 16);
  flush();
  // Moves the target away from the texture, so that the second batch does not draw into what it
  // samples and the earlier draw remains the reason for the missing decode.
  regs.ctx[0].frame = frame_reg(0, 10, 0x00);
  textured(70, tex0_full(kTexBase, 2, 0x00, 7, 6));
  flush();
  EXPECT_EQ(decs(), (std::vector<u32>{kNoDecode}));
}

// One texel per texture means one word per job, so a destination equals the job's number. The two
// repeats at the end look up one job from each side of the 4,096 limit, numbers 5 and 4098.
TEST_F(DecodeChoice, ManyTexturesStillShareBeyondTheTablesReach) {
  // 4,100 one-texel textures: jobs past 4,096 are found by a linear search.
  for (u32 t = 0; t < 4100; ++t) textured(1, tex0_full(kTexBase + t, 1, 0x00, 0, 0));
  textured(1, tex0_full(kTexBase + 5, 1, 0x00, 0, 0));
  textured(1, tex0_full(kTexBase + 4098, 1, 0x00, 0, 0));
  flush();
  ASSERT_EQ(st().jobs.size(), 4100u);
  const std::vector<u32> dec = decs();
  ASSERT_EQ(dec.size(), 4102u);
  // Stops at the first mismatch instead of reporting thousands that follow from it.
  for (u32 t = 0; t < 4100; ++t) ASSERT_EQ(dec[t], t);
  EXPECT_EQ(dec[4100], 5u);
  EXPECT_EQ(dec[4101], 4098u);
}

// The table is emptied by changing its generation, so an entry counts only while its number is the
// current one. When the number wraps round to 1, entries written under the first 1 would look
// current again.
TEST_F(DecodeChoice, EntriesOfAnOldGenerationAreForgottenWhenItWraps) {
  for (u32 t = 0; t < 3; ++t) textured(30, tex0_full(kTexBase + 0x40 * t, 1, 0x00, 2, 2));
  flush();
  EXPECT_EQ(st().generation, 1);
  // The generation after -1 would be 0 and then 1 again: the table's
  // entries of generation 1 must not count.
  gpu_decode_state().generation = -1;
  dev().decoded_cursor = 0;
  // The order is swapped against the first flush, where this texture was the third job. A stale
  // entry would name that old job; the correct result gives it word 0 and the texture at kTexBase
  // word 16.
  textured(40, tex0_full(kTexBase + 0x80, 1, 0x00, 2, 2));
  textured(40, tex0_full(kTexBase, 1, 0x00, 2, 2));
  flush();
  EXPECT_EQ(st().generation, 1);
  ASSERT_EQ(st().jobs.size(), 2u);
  EXPECT_EQ(decs(), (std::vector<u32>{0, 16}));
}

// The batched decode's groups: runs of 4-bit 32 x 32 textures with a plain
// CLUT, up to 64 a dispatch.
class DecodeGroups : public DecodeChoice {
 protected:
  void SetUp() override {
    DecodeChoice::SetUp();
    // Any non-null value will do: the fixture records dispatches and no device ever runs this
    // handle.
    dev().decode_batch = reinterpret_cast<WGPUComputePipeline>(uintptr_t{0xDECB});
  }
  // Cleared again so that the made-up handle does not outlive the test.
  void TearDown() override { dev().decode_batch = nullptr; }
  u32 next_tbp_ = kTexBase;
  // The defaults describe a job that can be batched: 4-bit, 32 x 32 texels, a CT32 CLUT with CSA
  // 0. Each call moves the base on by 0x20 blocks, so every call makes a new job and none is
  // shared.
  void t4(u32 prims = 2, u32 tw = 5, u32 th = 5, u32 psm = 0x14, u32 cpsm = 0, u32 csa = 0) {
    textured(prims, tex0_full(next_tbp_, 1, psm, tw, th, cpsm, csa));
    next_tbp_ += 0x20;
  }
};

// Groups are formed from neighbours in job order, and a job that cannot be batched ends the run.
// Jobs 0..2 and 4..5 form groups; job 9 qualifies but stands alone and takes the single path.
TEST_F(DecodeGroups, RunsOfEligibleJobsBecomeBatchedDispatches) {
  t4();
  t4();
  t4();
  t4(2, 5, 5, 0x13);        // 8-bit: alone
  t4();
  t4();
  t4(2, 6, 6);              // 4,096 words: alone
  t4(2, 5, 5, 0x14, 0, 1);  // CSA 1: alone
  t4(2, 5, 5, 0x14, 2, 0);  // a 16-bit CLUT: alone
  t4();                     // eligible, but no neighbour
  // Sixty sprites bring the batch to 80 primitives, over the decode limit; at 16 x 16 texels the
  // texture has 256 words and is decoded singly.
  t4(60, 4, 4);
  flush();
  const u32* rp = raster_params();
  ASSERT_NE(rp, nullptr);
  const u32 s0 = rp[2];
  const std::vector<GpuDispatch> d = decode_dispatches();
  struct Want {
    u32 z, first_job;
  };
  // Each pair is the number of jobs, which is also the dispatch's z, and the first job it covers.
  // Together they account for jobs 0 to 10 once each.
  const Want want[] = {{3, 0}, {1, 3}, {2, 4}, {1, 6}, {1, 7}, {1, 8}, {1, 9}, {1, 10}};
  ASSERT_EQ(d.size(), std::size(want));
  // The descriptors follow the setups' closing zero word.
  u32 desc_at = s0 + static_cast<u32>(batch_setups_) * kSetupWords + 1;
  for (size_t i = 0; i < d.size(); ++i) {
    SCOPED_TRACE(i);
    const u32* p = dev().params_list.at(d[i].slot).w;
    EXPECT_EQ(d[i].z, want[i].z);
    if (want[i].z >= 2) {
      // 1,024 words at 64 a workgroup are 16 groups in x, and each layer in z handles one job.
      EXPECT_EQ(d[i].x, 16u);
      EXPECT_EQ(d[i].y, 1u);
      EXPECT_EQ(p[0], desc_at);
      EXPECT_EQ(p[1], want[i].z);
      for (u32 j = 0; j < want[i].z; ++j) {
        const GpuDecodeJob& job = st().jobs.at(want[i].first_job + j);
        // Four words per job: setup offset, destination, word count and a zero.
        const u32* w = &dev().data_words.at(p[0] + 4 * j);
        EXPECT_EQ(w[0], s0 + job.setup * kSetupWords);
        EXPECT_EQ(w[1], job.dest);
        EXPECT_EQ(w[2], 1024u);
        EXPECT_EQ(w[3], 0u);
      }
      // The descriptors of successive groups follow each other directly: the second group starts 3
      // * 4 = 12 words after the first. Single decodes carry their values in the parameters and
      // use no descriptor.
      desc_at += 4 * want[i].z;
    } else {
      const GpuDecodeJob& job = st().jobs.at(want[i].first_job);
      EXPECT_EQ(p[0], s0 + job.setup * kSetupWords);
      EXPECT_EQ(p[1], job.dest);
      EXPECT_EQ(p[2], job.words);
    }
  }
  // The tile table comes after the descriptors.
  EXPECT_EQ(rp[0], desc_at);
  const GpuDecodeStats& s = st().stats;
  // The two groups and six single decodes make 8 dispatches for 11 jobs. The eleven divide into 5
  // batched, 1 eligible without a neighbour, 2 of the wrong size and 3 of the wrong format; 5
  // descriptors of 4 words make 20.
  EXPECT_EQ(s.decodes, 8u);
  EXPECT_EQ(s.batched_jobs, 5u);
  EXPECT_EQ(s.batch_dispatches, 2u);
  EXPECT_EQ(s.descriptor_words, 20u);
  EXPECT_EQ(s.single_eligible, 1u);
  EXPECT_EQ(s.rejected_words, 2u);  // the 64 x 64 and the 16 x 16 texture
  EXPECT_EQ(s.rejected_format, 3u);
  EXPECT_EQ(s.rejected_overlap, 0u);
}

TEST_F(DecodeGroups, AGroupHoldsAtMost64Jobs) {
  // 130 jobs in one unbroken run split into 64, 64 and 2.
  for (u32 t = 0; t < 130; ++t) t4(1);
  flush();
  const std::vector<GpuDispatch> d = decode_dispatches();
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[0].z, 64u);
  EXPECT_EQ(d[1].z, 64u);
  EXPECT_EQ(d[2].z, 2u);
  EXPECT_EQ(st().stats.batched_jobs, 130u);
  EXPECT_EQ(st().stats.batch_dispatches, 3u);
}

TEST_F(DecodeGroups, WithoutTheBatchedPipelineEveryJobGoesAlone) {
  dev().decode_batch = nullptr;
  for (u32 t = 0; t < 70; ++t) t4(1);
  flush();
  const std::vector<GpuDispatch> d = decode_dispatches();
  ASSERT_EQ(d.size(), 70u);
  for (const GpuDispatch& r : d) EXPECT_EQ(r.z, 1u);
  const GpuDecodeStats& s = st().stats;
  EXPECT_EQ(s.decodes, 70u);
  // Jobs are not sorted into the batching categories when there is no batched pipeline. The
  // counters are unsigned, so a zero sum means that each one is zero.
  EXPECT_EQ(s.batched_jobs + s.batch_dispatches + s.single_eligible + s.rejected_words + s.rejected_format, 0u);
}

// The four small copies take 3 * 1,024 + 256 = 3,328 words, so just three of the five megatexel
// textures still fit: 7 jobs and 2 rejects. One pair is batched and five go alone, which makes 6
// decodes and saves 1 dispatch. Two descriptors of 16 bytes give the 32.
TEST_F(DecodeGroups, TheReportLines) {
  t4();
  t4();
  t4(2, 5, 5, 0x13);
  t4(2, 4, 4);
  for (u32 t = 0; t < 5; ++t) textured(15, megatexel(t));
  flush();
  testsupport::StderrCapture cap;
  gpu_decode_report_stats();
  EXPECT_EQ(cap.lines(),
            (std::vector<std::string>{
                "[dec] jobs=7 capacity_rejects=2",
                "[o1c] mode=on decodes=6 batched_jobs=2 batch_dispatches=1 dispatches_removed=1 single_eligible=0 "
                "rejected_words=4 rejected_format=1 rejected_overlap=0 descriptor_bytes=32",
            }));
  // The mode in the report follows the pipeline at the time of the call, while the counters keep
  // what the flush recorded.
  dev().decode_batch = nullptr;
  testsupport::StderrCapture off;
  gpu_decode_report_stats();
  // rfind() with position 0 finds the text at the very start or not at all, which makes this a
  // prefix test.
  EXPECT_EQ(off.lines().at(1).rfind("[o1c] mode=off decodes=6 ", 0), 0u);
}


// --- the decode entry on the device -----------------------------------------

constexpr u32 kVulkan = 6;
constexpr u32 kRigTbp = 0x2000;
constexpr u32 kRigDest = 100;  // any word of `decoded`

// What a texel of the GS means, written from the formats' rules.
struct Texture {
  const char* name;
  u32 psm, cpsm, csa, tw, th;
  bool aem;
  u32 ta0, ta1;
};

// The three 5-bit channels move to the top of their bytes with the low three bits zero. Alpha
// comes from bit 15 first: 0x8000 gives TA1 even with AEM set, 0x0000 with AEM gives alpha 0, and
// everything else with bit 15 clear gives TA0.
u32 expand16(u32 c, const Texture& t) {
  const u32 a = (c & 0x8000) ? t.ta1 : (t.aem && (c & 0x7FFF) == 0) ? 0 : t.ta0;
  return (c & 0x1F) << 3 | ((c >> 5) & 0x1F) << 11 | ((c >> 10) & 0x1F) << 19 | a << 24;
}

// The reference the shader is held to. `raw` is the texel as the format stores it, and `slot`
// selects one of the 512-entry CLUTs laid end to end in `clut`.
u32 rgba_of(u32 raw, const Texture& t, const std::vector<u32>& clut, u32 slot) {
  switch (t.psm) {
    case 0x00: return raw;
    case 0x01: return (raw & 0xFFFFFF) | ((t.aem && (raw & 0xFFFFFF) == 0) ? 0 : t.ta0) << 24;
    case 0x02: case 0x0A: return expand16(raw, t);
    default: break;
  }
  const bool eight = t.psm == 0x13 || t.psm == 0x1B;
  // A 4-bit index is offset by 16 entries for each CSA step, with CSA cut to four bits: CSA 21
  // acts as 5, so index 2 reads entry 82 of the slot. An 8-bit index ignores CSA.
  const u32 e = clut[slot * 512 + (eight ? raw & 0xFF : ((t.csa & 15) * 16 + (raw & 15)) & 511)];
  // 16-bit CLUT entries also sit one to a word, and their upper half is dropped before expansion.
  return t.cpsm <= 1 ? e : expand16(e & 0xFFFF, t);
}

// Texel values that hit the rules' corners: zero colours for AEM, set and
// clear alpha bits, every index.
u32 texel_value(const Texture& t, u32 x, u32 y) {
  const u32 i = y << t.tw | x;
  // The format goes into the hash, so two formats of the same size get different contents.
  const u32 h = mix32(i + 17 * t.psm);
  switch (t.psm) {
    case 0x00: return h;
    // Every fifth texel keeps its upper byte and loses its colour, so AEM has to look at the 24
    // colour bits alone.
    case 0x01: return (i % 5 == 0) ? (h & 0xFF000000u) : h;
    case 0x02: case 0x0A: return (i % 5 == 0) ? (h & 0x8000u) : (h & 0xFFFF);
    default: return h;  // indexed: the format keeps its bits
  }
}

TEST(DecodeEntry, ConvertsEachTextureFormatRowByRow) {
  gputest::ShaderRig rig;
  std::string error;
  ASSERT_TRUE(rig.open(error)) << error;
  ASSERT_EQ(rig.backend(), kVulkan);
  ASSERT_TRUE(rig.build(1)) << (rig.errors().empty() ? "" : rig.errors()[0]);

  // Two CLUT slots; the textures use slot 1. 16-bit entries include zero
  // colours and set alpha bits.
  std::vector<u32> clut(1024);
  // Every seventh entry has a zero colour, with bit 15 set for odd numbers: entry 7 is 0x8000 and
  // entry 14 is 0.
  for (u32 i = 0; i < 1024; ++i) clut[i] = (i % 7 == 0) ? (i & 1) << 15 : mix32(i + 3);
  rig.write_clut(clut);

  const Texture rows[] = {
      {"t4 4x2 csa 3", 0x14, 0x00, 3, 2, 1, false, 0x80, 0xC0},
      {"t4 8x4 csa 21 ct16 clut aem", 0x14, 0x02, 21, 3, 2, true, 0x40, 0xC0},
      {"t8 8x4 ct32 clut", 0x13, 0x00, 0, 3, 2, false, 0x80, 0xC0},
      {"t8 8x8 ct16s clut", 0x13, 0x0A, 0, 3, 3, false, 0x33, 0x99},
      {"t8h 8x4", 0x1B, 0x01, 0, 3, 2, false, 0x80, 0xC0},
      {"t4hl 4x4", 0x24, 0x00, 5, 2, 2, false, 0x80, 0xC0},
      {"t4hh 4x4", 0x2C, 0x02, 9, 2, 2, true, 0x11, 0xEE},
      {"ct32 8x4", 0x00, 0x00, 0, 3, 2, false, 0x80, 0xC0},
      {"ct24 8x4 aem", 0x01, 0x00, 0, 3, 2, true, 0x5A, 0xC0},
      {"ct24 8x4", 0x01, 0x00, 0, 3, 2, false, 0x5A, 0xC0},
      {"ct16 8x4 aem", 0x02, 0x00, 0, 3, 2, true, 0x40, 0xC0},
      {"ct16 8x4", 0x02, 0x00, 0, 3, 2, false, 0x40, 0xC0},
      {"ct16s 2x8 aem", 0x0A, 0x00, 0, 1, 3, true, 0x7F, 0x01},
  };
  for (const Texture& t : rows) {
    SCOPED_TRACE(t.name);
    // Cleared for each row, because all rows use the same base and would otherwise see leftovers
    // of other formats.
    std::memset(ps2::gs::local_memory(), 0, ps2::gs::kLocalMemorySize);
    const u32 w = 1u << t.tw, h = 1u << t.th, words = w * h;
    for (u32 y = 0; y < h; ++y)
      for (u32 x = 0; x < w; ++x) ps2::gs::write_pixel(t.psm, kRigTbp, 1, x, y, texel_value(t, x, y));
    std::vector<u32> mem(ps2::gs::kLocalMemorySize / 4);
    std::memcpy(mem.data(), ps2::gs::local_memory(), ps2::gs::kLocalMemorySize);
    rig.write_vram(0, mem);

    // Record 0: the texture's setup, for the decode. Record 1: a 1-row
    // texture of all the decoded words, drawn 1:1 by a sprite, so pixel i
    // shows decoded word i.
    std::vector<u32> d(28 + 1, 0);
    d[1] = 1;                                          // sprite
    // Inclusive corner, x in the low half and y in the high half.
    d[3] = (words - 1) & 0xFFFF;                        // box (0, 0) - (words - 1, 0)
    const float fw = static_cast<float>(words);
    auto fb = [](float f) { u32 v; std::memcpy(&v, &f, 4); return v; };
    // Origin and size, not two corners; in draw_three_batched() the second sprite starts at x = 32
    // and still has 32 here.
    d[4] = fb(0), d[5] = fb(0), d[6] = fb(fw), d[7] = fb(1);
    d[12] = d[13] = 0x80808080u;
    d[15] = fb(0), d[16] = fb(0), d[17] = fb(1);
    // Texture coordinates are in sixteenths of a texel, so a width of `fw` texels ends at fw * 16.
    d[18] = fb(fw * 16), d[19] = fb(16), d[20] = fb(1);
    const u32 s0 = static_cast<u32>(d.size());
    u32 st[2][25] = {};
    st[0][S_FLAGS] = F_TME | (t.aem ? F_AEM : 0u);
    st[0][S_TBP] = kRigTbp, st[0][S_TBW] = 1, st[0][S_TPSM] = t.psm;
    st[0][S_TWTH] = t.tw | t.th << 8;
    st[0][S_CPSM] = t.cpsm, st[0][S_CSA] = t.csa, st[0][S_TA] = t.ta0 | t.ta1 << 8, st[0][S_CLUT] = 1;
    // The decode has to read GS memory through this record, so no decoded copy is named in it.
    st[0][S_DEC] = kNoDecode;
    st[1][S_FLAGS] = F_TME | F_FST | F_TCC;
    st[1][S_FBW] = 1, st[1][S_ZPSM] = 0x30;
    st[1][S_MODES] = 1u << 20;  // decal
    st[1][S_SCAX] = 63u << 16, st[1][S_SCAY] = 63u << 16;
    // Width 2^(tw + th) and height 2^0: an 8 x 4 texture becomes one row of 32 decoded words.
    st[1][S_TWTH] = t.tw + t.th;
    st[1][S_ZMAX] = 0xFFFFFFFFu;
    st[1][S_DEC] = kRigDest;
    d.insert(d.end(), st[0], st[0] + 25);
    d.insert(d.end(), st[1], st[1] + 25);
    d.push_back(0);
    // Tiles (0..3, 0), each listing the sprite.
    const u32 t0 = static_cast<u32>(d.size());
    // A tile is a pair of its position and the start of its primitive list. It ends where the next
    // tile's list starts, so the closing pair {0, 4} is needed to bound the last one.
    for (u32 c = 0; c < 4; ++c) d.insert(d.end(), {c, c});
    d.insert(d.end(), {0u, 4u});
    const u32 l0 = static_cast<u32>(d.size());
    // List entries are 16 bits wide and packed two to a word: these two words are four entries,
    // each naming primitive 0.
    d.insert(d.end(), {0u, 0u});
    d[0] = 1;  // the sprite uses record 1
    rig.write_data(d);

    // Rounded up, so even the 8-word texture gets one whole workgroup, with the word count passed
    // along to tell how many of its 64 words are in use.
    rig.dispatch(8, {s0, kRigDest, words}, (words + 63) / 64);
    // The parameters are the offsets of tiles, primitives and setups, then the tile count and the
    // list offset, in the same order as `rp.w` in draw_three_batched(). This has to follow the
    // decode whose output it samples.
    rig.dispatch(5, {t0, 0, s0, 4, l0}, 4);
    const std::vector<u32> page = rig.read_vram(0, 2048);
    ASSERT_EQ(page.size(), 2048u);
    for (u32 i = 0; i < words; ++i) {
      const u32 x = i % w, y = i / w;
      // Read back from GS memory instead of calling texel_value() again, because the format keeps
      // just some of the bits written.
      const u32 want = rgba_of(ps2::gs::read_pixel(t.psm, kRigTbp, 1, x, y), t, clut, 1);
      // Decoded word i was drawn at pixel (i, 0). Its place in the page is not i but the CT32
      // address of that pixel, in bytes, hence the division by 4.
      EXPECT_EQ(page[ps2::gs::detail::addr_ct32(0, 1, i, 0) / 4], want) << "texel (" << x << ", " << y << ")";
    }
  }
  std::string errs;
  for (const auto& e : rig.errors()) errs += e + "\n";
  EXPECT_TRUE(rig.errors().empty()) << errs;
}


// --- the batched decode pipeline through the device record -----------------

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// Three 4-bit 32 x 32 textures, their setups and descriptors, and one
// 32 x 32 sprite per texture that shows its decoded words 1:1 in a 128-pixel
// wide frame; the decode runs with job count `jobs` and z = 3.
void draw_three_batched(u32 jobs, std::vector<u32>& clut) {
  // The offsets below are taken from the arena's current size, so the records are placed correctly
  // even when it already holds words.
  GpuDevice& d = gpu_device();
  u8* m = ps2::gs::local_memory();
  std::memset(m, 0, ps2::gs::kLocalMemorySize);
  // A known background shows both stray writes and sprites that were not drawn, and differs from
  // the zero expected of a copy that was not decoded.
  for (u32 y = 0; y < 64; ++y)
    for (u32 x = 0; x < 128; ++x) ps2::gs::write_pixel(0x00, 0, 2, x, y, 0xAAAAAAAAu);
  for (u32 j = 0; j < 3; ++j)
    for (u32 y = 0; y < 32; ++y)
      for (u32 x = 0; x < 32; ++x) ps2::gs::write_pixel(0x14, 0x2000 + 0x40 * j, 1, x, y, mix32(x + 32 * y + 1024 * j));
  clut.resize(512);
  for (u32 i = 0; i < 512; ++i) clut[i] = mix32(i) | 1;  // never 0
  d.api->wgpuQueueWriteBuffer(d.queue, d.vram, 0, m, ps2::gs::kLocalMemorySize);
  d.api->wgpuQueueWriteBuffer(d.queue, d.clut, 0, clut.data(), clut.size() * 4);

  std::vector<u32>& a = d.data_words;
  auto fb = [](float f) { u32 v; std::memcpy(&v, &f, 4); return v; };
  const u32 p0 = static_cast<u32>(a.size());
  for (u32 j = 0; j < 3; ++j) {
    u32 r[28] = {};
    const float x0 = 32.0f * j;
    // Setups 0..2 describe the raw textures for the decode, so the sprites use 3..5.
    r[0] = 3 + j;
    r[1] = 1;
    r[2] = 32 * j;
    r[3] = (32 * j + 31) | 31u << 16;
    r[4] = fb(x0), r[5] = fb(0), r[6] = fb(32), r[7] = fb(32);
    r[12] = r[13] = 0x80808080u;
    r[15] = fb(0), r[16] = fb(0), r[17] = fb(1);
    r[18] = fb(32 * 16), r[19] = fb(32 * 16), r[20] = fb(1);
    a.insert(a.end(), r, r + 28);
  }
  a.push_back(0);
  const u32 s0 = static_cast<u32>(a.size());
  for (u32 j = 0; j < 6; ++j) {
    u32 st[25] = {};
    if (j < 3) {  // the textures, as the decode reads them
      st[S_FLAGS] = F_TME;
      st[S_TBP] = 0x2000 + 0x40 * j, st[S_TBW] = 1, st[S_TPSM] = 0x14;
      st[S_DEC] = kNoDecode;
    } else {  // the sprites, reading the decoded copies
      st[S_FLAGS] = F_TME | F_FST | F_TCC;
      st[S_FBW] = 2, st[S_ZPSM] = 0x30;
      st[S_MODES] = 1u << 20;
      st[S_SCAX] = 127u << 16, st[S_SCAY] = 63u << 16;
      // Must equal the destination in the descriptor of the same texture below.
      st[S_DEC] = 5000 + 1024 * (j - 3);
      st[S_ZMAX] = 0xFFFFFFFFu;
    }
    st[S_TWTH] = 5 | 5 << 8;
    a.insert(a.end(), st, st + 25);
  }
  a.push_back(0);
  const u32 desc = static_cast<u32>(a.size());
  for (u32 j = 0; j < 3; ++j) a.insert(a.end(), {s0 + 25 * j, 5000 + 1024 * j, 1024u, 0u});
  // Tiles of the 96 x 32 pixels: each lists the sprite over it.
  const u32 t0 = static_cast<u32>(a.size());
  // Tiles are 16 x 16 pixels, six across and two down, and each list holds a single entry.
  for (u32 t = 0; t < 12; ++t) a.insert(a.end(), {(t % 6) | (t / 6) << 16, t});
  a.insert(a.end(), {0u, 12u});
  const u32 l0 = static_cast<u32>(a.size());
  // Two tiles to a word, two tiles across to a sprite: tiles 2 and 3 both give 1, and tile 6
  // starts the second row with sprite 0 again.
  for (u32 t = 0; t < 12; t += 2) a.push_back(((t % 6) / 2) | ((t + 1) % 6 / 2) << 16);

  GpuParams dp{};
  dp.w[0] = desc;
  // The count may be smaller than the z of 3 dispatched below; layers from `jobs` on must then
  // write nothing.
  dp.w[1] = jobs;
  gpu_push_dispatch(GpuDispatch{kPipeDecode, 16, 1, gpu_push_params(dp), 3});
  GpuParams rp{};
  rp.w[0] = t0, rp.w[1] = p0, rp.w[2] = s0, rp.w[3] = 12, rp.w[4] = l0;
  gpu_push_dispatch(GpuDispatch{kPipeRaster, 12, 1, gpu_push_params(rp), 1});
  gpu_submit(nullptr);
}

TEST(DecodeBatchDevice, BuiltOnRequestAndIgnoresJobsBeyondItsCount) {
  // The settings have to be in place before gpu_init() builds the device and its pipelines.
  testsupport::set_env("PS2_BACKEND", "vulkan");
  testsupport::set_env("PS2_GPU_DECODE_BATCH", "on");
  testsupport::StderrCapture cap;
  ASSERT_TRUE(gpu_init(1));
  const std::vector<std::string> lines = cap.lines();
  const std::string text = joined(lines);
  EXPECT_NE(text.find("[o1c] decode_batch=on max_jobs=64 words=1024\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("unavailable"), std::string::npos) << text;
  EXPECT_EQ(text.find("[gpu] error"), std::string::npos) << text;
  GpuDevice& d = gpu_device();
  ASSERT_NE(d.decode_batch, nullptr);

  std::vector<u32> clut;
  testsupport::StderrCapture run;
  draw_three_batched(2, clut);
  // Filled with a pattern that appears in no expected result, so a read that delivers nothing is
  // noticed.
  std::vector<u8> gpu(ps2::gs::kLocalMemorySize, 0xEE);
  gpu_read_local(gpu.data(), 0, ps2::gs::kLocalMemorySize);
  const std::string errors = run.text();
  EXPECT_EQ(errors.find("[gpu] error"), std::string::npos) << errors;
  // Copied into GS memory so that read_pixel() can undo the page layout.
  std::memcpy(ps2::gs::local_memory(), gpu.data(), gpu.size());
  u32 bad = 0;
  for (u32 j = 0; j < 3; ++j)
    for (u32 y = 0; y < 32; ++y)
      for (u32 x = 0; x < 32; ++x) {
        // The format keeps the low four bits, and with CSA 0 they index the CLUT directly.
        const u32 raw = mix32(x + 32 * y + 1024 * j) & 15;
        // The third job's words were never written: `decoded` starts zeroed.
        const u32 want = j < 2 ? clut[raw] : 0;
        const u32 got = ps2::gs::read_pixel(0x00, 0, 2, 32 * j + x, y);
        // Counts every mismatch but reports the first five; `bad` is increased only when the
        // values differ.
        if (got != want && ++bad <= 5) ADD_FAILURE() << "job " << j << " texel (" << x << ", " << y << "): " << got;
      }
  EXPECT_EQ(bad, 0u);
  // Outside the sprites the frame is as it was.
  EXPECT_EQ(ps2::gs::read_pixel(0x00, 0, 2, 100, 10), 0xAAAAAAAAu);
  EXPECT_EQ(ps2::gs::read_pixel(0x00, 0, 2, 5, 40), 0xAAAAAAAAu);
}

TEST(DecodeBatchText, StatesItsParamsInTwoCommentLinesAndStaysOutOfTheMainProgram) {
  const std::string text = gs_decode_batch_appendix;
  const size_t first = text.find('\n'), second = text.find('\n', first + 1);
  ASSERT_NE(second, std::string::npos);
  const std::string l1 = text.substr(0, first), l2 = text.substr(first + 1, second - first - 1);
  EXPECT_EQ(l1.rfind("// ", 0), 0u) << l1;
  EXPECT_EQ(l2.rfind("// ", 0), 0u) << l2;
  EXPECT_NE(l1.find("word 0"), std::string::npos) << l1;
  EXPECT_NE(l1.find("word 1"), std::string::npos) << l1;
  EXPECT_NE(text.find("fn decode_batch("), std::string::npos);
  // The entry lives in a separate appendix, so the main program compiles without it on a device
  // that cannot build it.
  EXPECT_EQ(std::string(gs_compute_shader).find("decode_batch"), std::string::npos);
}

// A layer that makes the batched decode fail in one of two ways.
ps2::gpu::WebGpuApi g_wrapped;
// The unmodified function table, which the replacements below pass other calls on to.
// expect_unavailable() sets it before the wrapped table is installed.
const ps2::gpu::WebGpuApi* g_real = nullptr;
std::string g_broken_text;

bool names_decode_batch(WGPUStringView v) {
  // A WGPUStringView of length SIZE_MAX is null-terminated, so its real length has to be measured.
  const size_t n = v.length == SIZE_MAX ? std::strlen(v.data) : v.length;
  return std::string(v.data, n) == "decode_batch";
}
// Refuses this one entry point and passes the rest through, so the single decode and raster
// pipelines are still created.
WGPUComputePipeline no_decode_batch(WGPUDevice dev, const WGPUComputePipelineDescriptor* d) {
  if (names_decode_batch(d->compute.entryPoint)) return nullptr;
  return g_real->wgpuDeviceCreateComputePipeline(dev, d);
}
// The program with the appendix gets a syntax error at its end.
WGPUShaderModule broken_appendix(WGPUDevice dev, const WGPUShaderModuleDescriptor* d) {
  const auto* src = reinterpret_cast<const WGPUShaderSourceWGSL*>(d->nextInChain);
  const std::string text(src->code.data, src->code.length == SIZE_MAX ? std::strlen(src->code.data) : src->code.length);
  // Leaves programs without the appendix intact; breaking those too would take down the whole
  // renderer instead of the batched decode.
  if (text.find("fn decode_batch(") == std::string::npos) return g_real->wgpuDeviceCreateShaderModule(dev, d);
  // Kept in a global so that the text outlives this call, and so that expect_unavailable() can
  // tell that the replacement was reached.
  g_broken_text = text + "\nfn broken( {\n";
  // The descriptors passed in are const, so the changed text goes into copies, chained together
  // again before the real call.
  WGPUShaderSourceWGSL bad = *src;
  bad.code = {g_broken_text.c_str(), g_broken_text.size()};
  WGPUShaderModuleDescriptor md = *d;
  md.nextInChain = &bad.chain;
  return g_real->wgpuDeviceCreateShaderModule(dev, &md);
}

void expect_unavailable(bool broken_module) {
  testsupport::set_env("PS2_BACKEND", "vulkan");
  testsupport::set_env("PS2_GPU_DECODE_BATCH", "on");
  g_real = ps2::gpu::webgpu();
  ASSERT_NE(g_real, nullptr);
  // Copies the whole table first; just one entry is then replaced, and g_real keeps the original.
  g_wrapped = *g_real;
  if (broken_module) {
    g_wrapped.wgpuDeviceCreateShaderModule = &broken_appendix;
  } else {
    g_wrapped.wgpuDeviceCreateComputePipeline = &no_decode_batch;
  }
  gpu_set_api(&g_wrapped);
  testsupport::StderrCapture cap;
  ASSERT_TRUE(gpu_init(1));
  const std::vector<std::string> lines = cap.lines();
  const std::string text = joined(lines);
  EXPECT_NE(text.find("[o1c] decode_batch unavailable on this device: original decode path kept\n"
                      "[o1c] decode_batch=off max_jobs=64 words=1024\n"),
            std::string::npos)
      << text;
  // Losing the batched pipeline is an expected outcome and must not be reported as a device error.
  EXPECT_EQ(text.find("[gpu] error"), std::string::npos) << text;
  EXPECT_EQ(gpu_device().decode_batch, nullptr);
  EXPECT_EQ(gpu_mode(), 1u);
  if (broken_module) {
    // Without this the test could pass although no program with the appendix was ever submitted.
    EXPECT_FALSE(g_broken_text.empty());
  }
}

TEST(DecodeBatchDevice, APipelineThatIsNotCreatedKeepsTheSingleDecodes) { expect_unavailable(false); }
TEST(DecodeBatchDevice, AProgramThatFailsValidationKeepsTheSingleDecodes) { expect_unavailable(true); }


// --- a large textured batch through the whole renderer ----------------------

using namespace ps2::gs;

constexpr u32 kFrameW = 128, kFrameH = 64;

u64 test_always() { return u64{1} << 16 | u64{1} << 17; }  // ZTE, ZTST always

struct Tex {
  const char* name;
  u64 tex0, texa, tex1, clamp;
};

// Texture bases 64 KiB apart from 2 MiB on.
constexpr u32 tbp_of(u32 k) { return 0x2000 + 0x100 * k; }

// Bit 34 takes alpha from the texture, and bits 35 up select the texture function: 1, the default,
// is decal and 0 is modulate.
u64 tex0_of(u32 k, u32 tbw, u32 psm, u32 tw, u32 th, u32 cpsm = 0, u32 csa = 0, u32 tfx = 1) {
  return tex0_full(tbp_of(k), tbw, psm, tw, th, cpsm, csa) | u64{1} << 34 | u64{tfx} << 35;
}

// Thirteen rows make 11 textures. The bilinear row repeats the first and the region row repeats
// "t8 ct32 clut", but the modulate row is 16 x 16 at the first one's base and so needs a job of
// its own.
const Tex kTextures[] = {
    {"ct32", tex0_of(0, 1, PSMCT32, 6, 6), 0, 0, 0},
    {"ct24 aem", tex0_of(1, 1, PSMCT24, 6, 6), 0x80 | 1 << 15, 0, 0},
    {"ct24", tex0_of(1, 1, PSMCT24, 6, 6), 0x5A, 0, 0},
    {"ct16 aem ta0 ta1", tex0_of(2, 1, PSMCT16, 6, 5), 0x40 | 1 << 15 | u64{0xC0} << 32, 0, 0},
    {"ct16s", tex0_of(3, 1, PSMCT16S, 5, 6), 0x33 | u64{0x99} << 32, 0, 0},
    {"t8 ct32 clut", tex0_of(4, 2, PSMT8, 6, 6), 0, 0, 0},
    {"t8h ct16 clut aem", tex0_of(5, 1, PSMT8H, 6, 6, PSMCT16), 0x40 | 1 << 15 | u64{0xC0} << 32, 0, 0},
    {"t4 csa 3", tex0_of(6, 2, PSMT4, 6, 6, PSMCT32, 3), 0, 0, 0},
    {"t4hl csa 5 ct16 clut", tex0_of(7, 1, PSMT4HL, 5, 5, PSMCT16, 5), 0x80 | u64{0x20} << 32, 0, 0},
    {"t4hh csa 7", tex0_of(8, 1, PSMT4HH, 6, 6, PSMCT32, 7), 0, 0, 0},
    {"ct32 bilinear", tex0_of(0, 1, PSMCT32, 6, 6), 0, 1 << 5, 0},
    {"ct32 modulate clamp", tex0_of(0, 1, PSMCT32, 4, 4, 0, 0, 0), 0, 0, clamp_reg(1, 1)},
    {"t8 region clamp inside", tex0_of(4, 2, PSMT8, 6, 6), 0, 0, clamp_reg(2, 2, 4, 40, 8, 50)},
};

// Six 4-bit 32 x 32 textures with a plain CLUT among three others: one
// batched decode of six jobs and three single ones.
const Tex kBatchable[] = {
    {"ct16", tex0_of(2, 1, PSMCT16, 6, 5), 0x40 | u64{0xC0} << 32, 0, 0},
    {"t4 a", tex0_of(6, 1, PSMT4, 5, 5), 0, 0, 0},
    {"t4 b", tex0_of(7, 1, PSMT4, 5, 5), 0, 0, 0},
    {"t4 c", tex0_of(8, 1, PSMT4, 5, 5), 0, 0, 0},
    {"t4 d", tex0_of(9, 1, PSMT4, 5, 5), 0, 0, 0},
    {"t4 e", tex0_of(10, 1, PSMT4, 5, 5), 0, 0, 0},
    {"t4 f", tex0_of(11, 1, PSMT4, 5, 5), 0, 0, 0},
    {"t4 csa 1", tex0_of(12, 1, PSMT4, 5, 5, PSMCT32, 1), 0, 0, 0},
    {"ct32", tex0_of(0, 1, PSMCT32, 6, 6), 0, 0, 0},
};

// The counts are those expected of one draw_batch() with decoding on. The texture table is
// borrowed and has to outlive the scene.
struct Scene {
  const Tex* textures;
  size_t count;
  u64 jobs, batched_jobs, batch_dispatches;
};

void fill_textures() {
  u8* m = local_memory();
  std::memset(m, 0, kLocalMemorySize);
  // 0x8000 bytes are exactly the 128 x 64 frame at 4 bytes a pixel. Both runs need it refilled,
  // since drawing overwrites it.
  for (u32 i = 0; i < 0x8000 / 4; ++i) {
    const u32 w = mix32(i);
    std::memcpy(m + 4 * i, &w, 4);
  }
  for (u32 i = 0; i < 0x100000 / 4; ++i) {
    const u32 w = mix32(i + 0x9999);
    std::memcpy(m + 0x200000 + 4 * i, &w, 4);
  }
  // Zero colours and clear or set alpha bits for the AEM and TA0/TA1 rules.
  for (u32 y = 0; y < 64; y += 3)
    for (u32 x = 0; x < 64; x += 5) {
      write_pixel(PSMCT24, tbp_of(1), 1, x, y, 0);
      // This texture has 32 rows, so y is folded back into it.
      write_pixel(PSMCT16, tbp_of(2), 1, x, y % 32, (x & 1) << 15);
      write_pixel(PSMT8H, tbp_of(5), 1, x, y, (x + y) & 7);
    }
  // Every eighth entry has a zero colour, and bit 3 of its number moves to bit 15: entry 8 becomes
  // 0x8000 and entry 16 stays 0.
  for (u32 i = 0; i < 512; ++i) regs.clut[i] = (i % 8 == 0) ? (i & 8) << 12 : mix32(i + 77);
}

// Every sample of every word gets the software word.
void upload_scene() {
  // Earlier GPU work has to finish before its memory is replaced.
  gpu_wait_idle();
  GpuDevice& d = gpu_device();
  const u32 s2 = d.scale * d.scale, words = kLocalMemorySize / 4;
  std::vector<u32> v(size_t{words} * s2);
  for (u32 i = 0; i < words; ++i) {
    u32 w;
    std::memcpy(&w, local_memory() + 4 * i, 4);
    // Samples of a word are adjacent: at scale 2, word 10 fills positions 40..43.
    for (u32 k = 0; k < s2; ++k) v[size_t{i} * s2 + k] = w;
  }
  d.api->wgpuQueueWriteBuffer(d.queue, d.vram, 0, v.data(), v.size() * 4);
  d.api->wgpuQueueWriteBuffer(d.queue, d.clut, 0, regs.clut, sizeof regs.clut);
}

// All samples of GS memory, read straight from `vram`.
std::vector<u32> all_samples() {
  gpu_wait_idle();
  GpuDevice& d = gpu_device();
  std::vector<u32> v(size_t{kLocalMemorySize / 4} * d.scale * d.scale);
  gpu_read_buffer_sync(d.vram, v.size() * 4, v.data(), 0);
  return v;
}

void kick_sprite(float x0, float y0, float x1, float y1, u32 u0, u32 v0, u32 u1, u32 v1, u32 rgba) {
  write_reg(kPRIM, 6 | kTME | kFST);
  const float xs[2] = {x0, x1}, ys[2] = {y0, y1};
  const u32 us[2] = {u0, u1}, vs[2] = {v0, v1};
  for (u32 i = 0; i < 2; ++i) {
    // The upper half is Q as a float, 1.0.
    write_reg(kRGBAQ, rgba | u64{0x3F800000} << 32);
    write_reg(kUV, (us[i] & 0x3FFF) | u64(vs[i] & 0x3FFF) << 16);
    // Written last, because XYZ2 completes the vertex with the colour and UV set before it.
    // Positions are in sixteenths of a pixel: 10.0 becomes 160.
    write_reg(kXYZ2, (static_cast<u64>(xs[i] * 16.0f) & 0xFFFF) | (static_cast<u64>(ys[i] * 16.0f) & 0xFFFF) << 16 |
                         u64{0x1234} << 32);
  }
}

// Eight sprites a texture over the frame, each reading another part of it
// (some wrapping), all in one batch of more than 64 primitives.
void draw_batch(const Scene& scene) {
  write_reg(kPRMODECONT, 1);
  write_reg(kXYOFFSET_1, 0);
  write_reg(kFRAME_1, frame_reg(0, kFrameW / 64, PSMCT32));
  write_reg(kZBUF_1, zbuf_reg(8, 0, true));
  write_reg(kTEST_1, test_always());
  write_reg(kALPHA_1, 0);
  write_reg(kSCISSOR_1, scissor_reg(0, kFrameW - 1, 0, kFrameH - 1));
  u32 n = 0;
  for (size_t k = 0; k < scene.count; ++k) {
    const Tex& t = scene.textures[k];
    write_reg(kTEX0_1, t.tex0);
    write_reg(kTEXA, t.texa);
    write_reg(kTEX1_1, t.tex1);
    write_reg(kCLAMP_1, t.clamp);
    // `n` runs on across textures, so no two of them repeat the same sprite positions.
    for (u32 j = 0; j < 8; ++j, ++n) {
      // x is at most 103 and the width at most 23, y at most 39 and the height at most 23, so each
      // sprite stays inside the 128 x 64 frame.
      const float x = static_cast<float>(mix32(n) % (kFrameW - 24)), y = static_cast<float>(mix32(n + 500) % (kFrameH - 24));
      const float w = static_cast<float>(8 + mix32(n + 9) % 16), h = static_cast<float>(8 + mix32(n + 11) % 16);
      // Starts at up to 95 texels, beyond the widest texture's 64, so some sprites wrap or clamp.
      const u32 u0 = (mix32(n + 3) % 96) * 16, v0 = (mix32(n + 4) % 96) * 16;
      kick_sprite(x, y, x + w, y + h, u0, v0, u0 + static_cast<u32>(w * 16), v0 + static_cast<u32>(h * 16),
                  0x80000000u | (mix32(n + 5) & 0x00FFFFFFu));
    }
  }
}

// Both images must hold kLocalMemorySize bytes. Every differing word is counted, but the report
// stops after six to stay readable.
std::string first_differences(const std::vector<u8>& a, const std::vector<u8>& b, u32& count) {
  std::string report;
  count = 0;
  for (u32 i = 0; i < kLocalMemorySize / 4; ++i) {
    u32 x, y;
    std::memcpy(&x, a.data() + 4 * i, 4);
    std::memcpy(&y, b.data() + 4 * i, 4);
    if (x == y) continue;
    if (++count <= 6) {
      char line[96];
      std::snprintf(line, sizeof line, "  word 0x%05x: %08x vs %08x\n", i, x, y);
      report += line;
    }
  }
  return report;
}

// At SCALE 2 sample 0 is compared with the software and every sample
// between the two runs.
void same_with_and_without_decoding(const char* scale, const Scene& scene, bool batched = false) {
  // In this mode both rasterisers draw the batch: local_memory() receives the software result and
  // gpu_read_local() delivers the GPU's.
  testsupport::set_env("PS2_GS", "both");
  testsupport::set_env("PS2_BACKEND", "vulkan");
  testsupport::set_env("PS2_SCALE", scale);
  if (batched) testsupport::set_env("PS2_GPU_DECODE_BATCH", "on");
  {
    testsupport::StderrCapture cap;
    init();
  }
  ASSERT_EQ(gpu_mode(), 1u);
  GpuDevice& d = gpu_device();
  // Takes the first character as the scale, so `scale` must be a single digit.
  ASSERT_EQ(d.scale, static_cast<u32>(scale[0] - '0'));
  // Checked up front, because with decoding already off the two runs would be the same and their
  // agreement would prove nothing.
  ASSERT_TRUE(d.decode);
  ASSERT_EQ(d.decode_batch != nullptr, batched);
  std::vector<u8> images[2];
  std::vector<u32> samples[2];
  for (u32 run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "decode on" : "decode off");
    d.decode = run == 0;
    testsupport::StderrCapture cap;
    fill_textures();
    upload_scene();
    const std::vector<u8> before(local_memory(), local_memory() + kLocalMemorySize);
    // A copy, since the counters keep growing; `now` below is a reference to the live ones.
    const GpuDecodeStats was = gpu_decode_state().stats;
    const u64 flushes_before = gpu_flush_stats().flushes;
    draw_batch(scene);
    images[run].assign(kLocalMemorySize, 0xEE);
    // Reading back also gets the pending batch flushed, which is why the flush count is compared
    // after this line and not before.
    gpu_read_local(images[run].data(), 0, kLocalMemorySize);
    const std::vector<u8> software(local_memory(), local_memory() + kLocalMemorySize);
    EXPECT_NE(software, before) << "nothing was drawn";
    EXPECT_EQ(gpu_flush_stats().flushes - flushes_before, 1u) << "the batch was cut";
    const GpuDecodeStats& now = gpu_decode_state().stats;
    const u64 on = run == 0 ? 1 : 0;
    EXPECT_EQ(now.jobs - was.jobs, on * scene.jobs);
    EXPECT_EQ(now.batched_jobs - was.batched_jobs, on * scene.batched_jobs);
    // Every batched job drops out of the single decodes and each group adds one dispatch: 9 - 6 +
    // 1 = 4 for the batchable scene, 11 for the formats.
    EXPECT_EQ(now.decodes - was.decodes,
              on * (scene.jobs - scene.batched_jobs + scene.batch_dispatches));
    u32 bad = 0;
    const std::string report = first_differences(software, images[run], bad);
    EXPECT_EQ(bad, 0u) << "software vs GPU\n" << report;
    samples[run] = all_samples();
    const std::string text = cap.text();
    EXPECT_EQ(text.find("[gpu] error"), std::string::npos) << text;
  }
  u32 bad = 0;
  const std::string report = first_differences(images[0], images[1], bad);
  EXPECT_EQ(bad, 0u) << "decode on vs off\n" << report;
  ASSERT_EQ(samples[0].size(), size_t{kLocalMemorySize / 4} * d.scale * d.scale);
  size_t differ = 0;
  // Covers the extra samples at scale 2, which the comparison of images[] does not reach.
  for (size_t i = 0; i < samples[0].size(); ++i) differ += samples[0][i] != samples[1][i];
  EXPECT_EQ(differ, 0u) << "samples differ between decode on and off";
}

// Equal textures share: "ct24 aem" and "ct24" differ in AEM and TA0, the
// bilinear and region rows reuse earlier textures: 11 jobs.
const Scene kFormats{kTextures, std::size(kTextures), 11, 0, 0};

TEST(DecodeWholeRenderer, ALargeTexturedBatchDrawsTheSameWithAndWithoutDecoding) {
  same_with_and_without_decoding("1", kFormats);
}

// The textures still get decoded here because the batch draws into the 32 KiB frame at address 0
// and leaves the texture pages from 2 MiB on unmarked.
TEST(DecodeWholeRenderer, AtScaleTwoTheSameHoldsForEverySample) { same_with_and_without_decoding("2", kFormats); }

TEST(DecodeWholeRenderer, BatchedDecodesDrawTheSameToo) {
  same_with_and_without_decoding("1", Scene{kBatchable, std::size(kBatchable), 9, 6, 1}, true);
}

}  // namespace
