// Host-to-local transfers, the upload cache and local copies on the GPU.
// The upload entry is checked alone on a bare device; cutting, the cache,
// the page marks and copies go through the renderer (the spy layer where
// the point is what gets queued, the device where it is what lands in
// VRAM). VRAM is compared with what the software GS writes for the same
// transfer: its own swizzle and pixel writers are the reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gpu/gpu.h"
#include "gpu/gpu_batch.h"
#include "gpu/gpu_device.h"
#include "gpu/gpu_transfer.h"
#include "gs/gs.h"
#include "gs/local_memory.h"
#include "gs/regs.h"
#include "gs/transfer.h"
#include "tests/gpu/gpu_test_hash.h"
#include "tests/gpu/gpu_batch_fixture.h"
#include "tests/gpu/gpu_shader_rig.h"
#include "tests/gpu/gpu_spy_layer.h"
#include "tests/support/env.h"

using gputest::mix32;

namespace {

using namespace ps2::gpu;
namespace gs = ps2::gs;

// Memory is compared in 32-bit words. At scale s the GPU buffer holds s * s consecutive samples
// for each of these words, so word i at scale 2 occupies samples 4i to 4i + 3.
constexpr u32 kWords = gs::kLocalMemorySize / 4;
constexpr int kUpload = 0;
constexpr u32 kVulkan = 6;

std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& e : v) s += e + "\n";
  return s;
}

// Software local memory filled with a pattern; returns its words.
std::vector<u32> fill_local(u32 seed) {
  // The background is never left blank: a writer that spoils bits outside its pixels, such as the
  // top byte under a 24-bit pixel, then shows up as a difference.
  std::vector<u32> w(kWords);
  for (u32 i = 0; i < kWords; ++i) w[i] = mix32(i * 3 + seed);
  std::memcpy(gs::local_memory(), w.data(), gs::kLocalMemorySize);
  return w;
}

std::vector<u32> local_words() {
  std::vector<u32> w(kWords);
  std::memcpy(w.data(), gs::local_memory(), gs::kLocalMemorySize);
  return w;
}

// First few differing words, as a message.
std::string diff(const std::vector<u32>& want, const std::vector<u32>& got, u32 samples = 1) {
  std::string out;
  int bad = 0;
  // The size check comes first because the loop indexes want by got's length.
  if (got.size() != want.size() * samples) return "size " + std::to_string(got.size());
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i] == want[i / samples]) continue;
    // Only the first six differences are printed, but all are counted for the closing line.
    if (++bad <= 6) {
      char line[96];
      std::snprintf(line, sizeof line, "  word 0x%05zx sample %zu: want %08x got %08x\n", i / samples, i % samples,
                    want[i / samples], got[i]);
      out += line;
    }
  }
  if (bad) out += "  " + std::to_string(bad) + " samples differ\n";
  return out;
}

// ---------------------------------------------------------------------------
// The upload entry on a bare device.

struct Batch {
  u32 dbp, dbw, psm, dsax, dsay, rrw;
  u32 first, count, bit_offset, bpp;
  u32 seed;  // pixel values
};

// Pixel k of a batch, cut to the pixel's depth. 32-bit pixels take their own path because shifting
// 1u by 32 is undefined.
u32 batch_value(const Batch& p, u32 k) {
  const u32 v = mix32(p.seed * 7919 + k);
  return p.bpp == 32 ? v : v & ((1u << p.bpp) - 1);
}

// Runs one upload dispatch over the batches and checks every sample of GS
// memory against the software writer given the same pixels.
void check_upload(u32 scale, const std::vector<Batch>& batches) {
  // Both memories start with the same pattern. Each pixel is then packed into the data buffer for
  // the shader and also written by the software writer, so one comparison of the whole memory
  // covers the pixels and everything around them.
  gputest::ShaderRig rig;
  std::string error;
  ASSERT_TRUE(rig.open(error)) << error;
  ASSERT_EQ(rig.backend(), kVulkan);
  ASSERT_TRUE(rig.build(scale)) << joined(rig.errors());
  const u32 s2 = scale * scale;

  const std::vector<u32> before = fill_local(scale);
  std::vector<u32> samples(size_t{kWords} * s2);
  // Every sample of a word starts with the same value, so a sample the shader misses keeps the old
  // pattern and differs from the software result.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = before[i / s2];
  rig.write_vram(0, samples);

  // The records come first, 12 words for each batch, and the packed pixels are appended behind
  // them. That is why the offset of a batch is taken from the current size of the vector.
  std::vector<u32> data(12 * batches.size(), 0);
  u32 total = 0;
  for (size_t r = 0; r < batches.size(); ++r) {
    const Batch& p = batches[r];
    const u32 off = static_cast<u32>(data.size());
    const u64 bits = p.bit_offset + u64{p.count} * p.bpp;
    // The bit length is rounded up to whole words and one zero word is added. The OR operations
    // below rely on the new words being zero.
    data.resize(data.size() + (bits + 31) / 32 + 1, 0);
    for (u32 k = 0; k < p.count; ++k) {
      const u64 at = p.bit_offset + u64{k} * p.bpp;
      const u64 v = batch_value(p, k);
      data[off + at / 32] |= static_cast<u32>(v << (at % 32));
      // A pixel may straddle two words. A 24-bit pixel at bit 24 puts its low 8 bits in the top
      // byte of one word and the other 16 bits, v >> 8, in the next. The branch is taken only when
      // at % 32 is above zero, so the shift stays below 32.
      if (at % 32 + p.bpp > 32) data[off + at / 32 + 1] |= static_cast<u32>(v >> (32 - at % 32));
      const u32 px = p.first + k;
      // The linear pixel index is split by the rectangle width, and each coordinate wraps at 2048
      // on its own. With x = 2040 and width 16, pixel 8 lands at (2048 & 2047) = 0 in the same
      // row, not in the next one.
      gs::write_pixel(p.psm, p.dbp, p.dbw, (p.dsax + px % p.rrw) & 2047, (p.dsay + px / p.rrw) & 2047,
                      static_cast<u32>(v));
    }
    // The last word is the running total before this batch, that is, the index of its first work
    // item. An item finds its batch by these totals, so they must never decrease, and an empty
    // batch has the same total as the one after it.
    const u32 rec[12] = {p.dbp, p.dbw, p.psm, p.dsax, p.dsay, p.rrw, p.first, p.count, off, p.bit_offset,
                         p.bpp, total};
    std::copy(rec, rec + 12, data.begin() + 12 * r);
    total += p.count;
  }
  rig.write_data(data);
  const u32 groups = (total + 63) / 64;
  // Items are pixels, 64 to a workgroup. Above 1024 groups the dispatch grows in y, and rounding
  // up can start more invocations than there are items, so the true total is passed along. The
  // count has no scale factor: one item has to fill all samples of its pixel.
  rig.dispatch(kUpload, {0, static_cast<u32>(batches.size()), total}, std::min(groups, 1024u), (groups + 1023) / 1024);
  const std::vector<u32> got = rig.read_vram(0, kWords * s2);
  const std::string d = diff(local_words(), got, s2);
  EXPECT_TRUE(d.empty()) << d;
  EXPECT_TRUE(rig.errors().empty()) << joined(rig.errors());
}

TEST(UploadEntry, RectangleCrossingTheRightEdgeContinuesAtXZeroInItsRow) {
  // 16 pixels wide from x = 2040, three rows: x 2040..2047 then 0..7.
  check_upload(1, {{0, 32, gs::PSMCT32, 2040, 100, 16, 0, 48, 0, 32, 1}});
}

// 80 pixels at width 20 make four rows, which land at y = 2046, 2047, 0 and 1.
TEST(UploadEntry, RectangleCrossingTheBottomEdgeContinuesAtYZero) {
  check_upload(1, {{0x100, 4, gs::PSMCT16, 10, 2046, 20, 0, 80, 0, 16, 2}});
}

TEST(UploadEntry, EmptyRecordIsSkippedByTheSearch) {
  // Items 0-9 from the first batch, 10-14 from the third: the empty batch
  // between them shares the third's first item.
  check_upload(1, {{0, 4, gs::PSMCT32, 0, 0, 64, 0, 10, 0, 32, 3},
                   {0, 4, gs::PSMCT32, 0, 0, 64, 10, 0, 0, 32, 4},
                   {0x800, 2, gs::PSMCT32, 5, 7, 8, 0, 5, 0, 32, 5}});
}

TEST(UploadEntry, BatchesOfEveryDepthAndBitOffset) {
  struct Row {
    const char* name;
    Batch p;
  };
  // Non-zero `first` values begin in the middle of a rectangle, and several widths do not divide
  // the count, so the first and last rows are partial. In "ct24 from bit 8" pixel 0 fills bits 8
  // to 31 of the first word and pixel 1 starts exactly at the second word.
  const Row rows[] = {
      {"ct32", {0x40, 2, gs::PSMCT32, 3, 5, 37, 0, 37 * 3 + 5, 0, 32, 10}},
      {"ct24 keeps the top byte", {0x40, 2, gs::PSMCT24, 1, 2, 33, 4, 70, 0, 24, 11}},
      {"ct24 from bit 8", {0x40, 2, gs::PSMCT24, 1, 2, 33, 0, 40, 8, 24, 12}},
      {"ct16", {0x80, 3, gs::PSMCT16, 7, 9, 50, 0, 130, 16, 16, 13}},
      {"ct16s", {0x80, 3, gs::PSMCT16S, 7, 9, 50, 0, 130, 0, 16, 14}},
      {"z16", {0x80, 3, gs::PSMZ16, 7, 9, 50, 0, 130, 0, 16, 15}},
      {"z32", {0x80, 3, gs::PSMZ32, 7, 9, 50, 0, 130, 0, 32, 16}},
      {"t8", {0x200, 2, gs::PSMT8, 13, 1, 77, 3, 200, 0, 8, 17}},
      {"t4 keeps the other nibble", {0x200, 2, gs::PSMT4, 13, 1, 77, 1, 201, 0, 4, 18}},
      {"t4 from bit 4", {0x200, 2, gs::PSMT4, 14, 3, 19, 0, 57, 4, 4, 19}},
      {"t8h", {0x300, 1, gs::PSMT8H, 0, 0, 40, 0, 100, 0, 8, 20}},
      {"t4hl", {0x300, 1, gs::PSMT4HL, 2, 0, 40, 0, 99, 4, 4, 21}},
      {"t4hh", {0x300, 1, gs::PSMT4HH, 2, 0, 40, 0, 99, 0, 4, 22}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    check_upload(1, {r.p});
  }
}

TEST(UploadEntry, EverySampleGetsThePixelAtScale2) {
  // The second batch starts on the high nibble of its first byte and is compared in all four
  // samples, so sub-word writes and the sample loop are tested together.
  check_upload(2, {{0x40, 2, gs::PSMCT32, 3, 5, 37, 0, 100, 0, 32, 30},
                   {0x200, 2, gs::PSMT4, 13, 1, 77, 0, 201, 4, 4, 31}});
}

TEST(UploadEntry, ManyBatchesFindTheirRecords) {
  // 300 batches of 1..7 pixels, some empty, in one run; one row each.
  std::vector<Batch> batches;
  // Batch i writes to row i, and at most 7 pixels fit well inside the width of 16, so no two
  // batches overlap. Those with i % 5 == 3 are empty and leave equal item totals in the middle of
  // the list.
  for (u32 i = 0; i < 300; ++i)
    batches.push_back({0x400, 8, gs::PSMCT32, 0, i, 16, 0, i % 5 == 3 ? 0 : 1 + i % 7, 0, 32, 100 + i});
  check_upload(1, batches);
}

// ---------------------------------------------------------------------------
// Cutting and the cache without a device: what gets queued.

u64 bitbltbuf(u32 dbp, u32 dbw, u32 psm) { return u64{dbp} << 32 | u64{dbw} << 48 | u64{psm} << 56; }
// The destination comes first in the argument list although the register keeps the source position
// in its low half. Uploads can thus leave out the direction and source.
u64 trxpos(u32 dx, u32 dy, u32 dir = 0, u32 sx = 0, u32 sy = 0) {
  return u64{sx} | u64{sy} << 16 | u64{dx} << 32 | u64{dy} << 48 | u64{dir} << 59;
}
u64 trxreg(u32 w, u32 h) { return u64{w} | u64{h} << 32; }

// Content depends only on the seed and the index: a longer buffer with the same seed begins with
// the same bytes, and different seeds keep uploads from matching each other in the cache.
std::vector<u8> bytes_of(u32 n, u32 seed) {
  std::vector<u8> b(n);
  for (u32 i = 0; i < n; ++i) b[i] = static_cast<u8>(mix32(i + seed * 1000003u));
  return b;
}

// Replaces the global device with a blank one whose API calls are recorded, then drives the
// transfer functions directly. Tests read the queued operations, the data arena and the CPU copy
// of the cache instead of VRAM.
class SpyTransfer : public gpu_test::BatchTest {
 protected:
  void SetUp() override {
    // The blank device must be assigned before the spy and the cache handle are put in, since the
    // assignment overwrites the whole struct. Transfer state is global and outlives a test, so it
    // is reset here and again in TearDown.
    gpu_device() = GpuDevice{};
    gpuspy::install(gpu_device());
    // An arbitrary tag, not a real buffer. It lets a test pick the writes to the cache buffer out
    // of all recorded WriteBuffer calls.
    gpu_device().cache = static_cast<WGPUBuffer>(gpuspy::handle_of(0x7777));
    reset(1);
    gpu_transfer_reset();
  }
  void TearDown() override {
    gpu_transfer_reset();
    gpu_device() = GpuDevice{};
  }
  void begin(u32 dbp, u32 dbw, u32 psm, u32 x, u32 y, u32 w, u32 h) {
    regs.bitbltbuf = bitbltbuf(dbp, dbw, psm);
    regs.trxpos = trxpos(x, y);
    regs.trxreg = trxreg(w, h);
    gpu_begin_transfer(regs);
  }
  void send(const std::vector<u8>& b, size_t packet) {
    // The last packet is shortened to what remains. The packet size must not be zero, or the loop
    // would never advance.
    for (size_t at = 0; at < b.size(); at += packet)
      gpu_transfer_data(b.data() + at, std::min(packet, b.size() - at));
  }
  std::vector<GpuOp>& ops() { return dev().ops; }
  // The bytes an op's batch reads, from the data arena or the cache copy.
  std::vector<u8> op_bytes(const GpuOp& op, u64 len) {
    std::vector<u8> out(len);
    // The words of an op follow the record built in check_upload: w[6] is the first pixel, w[7]
    // the count, w[8] the data offset in words, w[9] the bit offset and w[10] the depth. Bit 31 of
    // w[10] selects which of the two buffers w[8] points into.
    const u32* src = (op.w[10] & 0x80000000u) ? dev().cache_cpu.data() : dev().data_words.data();
    std::memcpy(out.data(), src + op.w[8], len);
    return out;
  }
  u64 submits() { return gpuspy::count("Submit"); }
};

TEST_F(SpyTransfer, TextureInSixteenPacketsIsCutOnceAtOnceAndOnceAtTheCommit) {
  const std::vector<u8> tex = bytes_of(256 * 256 * 4, 1);
  begin(0x1000, 4, gs::PSMCT32, 0, 0, 256, 256);
  // Each packet is 16,384 bytes, or 4,096 pixels. The first is queued as it arrives, and the other
  // 15 collect in staging until the commit.
  send(tex, tex.size() / 16);
  ASSERT_EQ(ops().size(), 1u);
  EXPECT_EQ(ops()[0].w[6], 0u);
  EXPECT_EQ(ops()[0].w[7], 4096u);
  EXPECT_EQ(gpu_transfer().staging.size(), tex.size() / 16 * 15);
  EXPECT_TRUE(gpu_transfer().active);

  gpu_commit_staged();
  ASSERT_EQ(ops().size(), 2u);
  const GpuOp& rest = ops()[1];
  EXPECT_EQ(rest.w[6], 4096u);
  EXPECT_EQ(rest.w[7], 61440u);
  EXPECT_EQ(rest.w[9], 0u);
  EXPECT_EQ(rest.w[10], 32u);
  EXPECT_EQ(op_bytes(rest, 61440 * 4), std::vector<u8>(tex.begin() + 16384, tex.end()));
  // Rows 16..255 of the rectangle, one transfer id for both batches.
  EXPECT_EQ(rest.y0, 16);
  EXPECT_EQ(rest.y1, 255);
  EXPECT_EQ(rest.x0, 0);
  EXPECT_EQ(rest.x1, 255);
  EXPECT_EQ(rest.transfer_id, ops()[0].transfer_id);
  EXPECT_NE(rest.transfer_id, 0u);
  // From the base to the end of the page of (255, 255): 4 pages per row.
  EXPECT_EQ(rest.start, 0x1000u * 256);
  // Pixel (255, 255) lies in page row 255 / 32 = 7 and page column 255 / 64 = 3. With 4 pages per
  // row that is page 31, so the span covers 32 pages of 8,192 bytes.
  EXPECT_EQ(rest.end, 0x1000u * 256 + (4 * 7 + 3) * 8192 + 8192);
  EXPECT_FALSE(gpu_transfer().active);
  EXPECT_TRUE(gpu_transfer().staging.empty());
}

TEST_F(SpyTransfer, PacketEndingInsideA24BitPixelCarriesItsBytes) {
  // 40 pixels of 3 bytes in 16-byte packets: the first cuts 5 pixels and
  // keeps the 16th byte.
  const std::vector<u8> img = bytes_of(120, 2);
  begin(0, 1, gs::PSMCT24, 0, 0, 10, 4);
  gpu_transfer_data(img.data(), 16);
  ASSERT_EQ(ops().size(), 1u);
  EXPECT_EQ(ops()[0].w[7], 5u);
  EXPECT_EQ(ops()[0].w[10], 24u);
  ASSERT_EQ(gpu_transfer().staging, std::vector<u8>(img.begin() + 15, img.begin() + 16));
  // These packets are only staged, behind the carried byte. The second batch therefore starts on a
  // whole pixel, at byte 15 of the image, and holds 120 - 15 = 105 bytes for its 35 pixels.
  for (size_t at = 16; at < img.size(); at += 16) gpu_transfer_data(img.data() + at, std::min<size_t>(16, 120 - at));
  gpu_commit_staged();
  ASSERT_EQ(ops().size(), 2u);
  EXPECT_EQ(ops()[1].w[6], 5u);
  EXPECT_EQ(ops()[1].w[7], 35u);
  EXPECT_EQ(op_bytes(ops()[1], 105), std::vector<u8>(img.begin() + 15, img.end()));
  EXPECT_FALSE(gpu_transfer().active);
}

TEST_F(SpyTransfer, StagedBitOffsetStartsTheNextBatch) {
  // A 4-bit transfer whose staged bytes begin with a used nibble.
  begin(0, 2, gs::PSMT4, 0, 0, 8, 1);
  GpuTransfer& t = gpu_transfer();
  t.done = 1;  // one pixel already queued
  t.staging = {0x5A, 0x21, 0x43, 0x65};
  // Four bits of the first staged byte are already used. The four bytes hold 32 - 4 = 28 unread
  // bits, exactly the 7 pixels still missing from the 8 x 1 rectangle, so the commit completes the
  // transfer.
  t.leftover = 4;
  gpu_commit_staged();
  ASSERT_EQ(ops().size(), 1u);
  const GpuOp& op = ops()[0];
  EXPECT_EQ(op.w[6], 1u);
  EXPECT_EQ(op.w[7], 7u);
  EXPECT_EQ(op.w[9], 4u);
  EXPECT_EQ(op_bytes(op, 4), (std::vector<u8>{0x5A, 0x21, 0x43, 0x65}));
  EXPECT_FALSE(t.active);
}

TEST_F(SpyTransfer, CommitWithTooFewBitsForAPixelKeepsTheStagedBits) {
  begin(0, 1, gs::PSMCT32, 0, 0, 4, 1);
  GpuTransfer& t = gpu_transfer();
  t.staging = {1, 2, 3};
  t.leftover = 0;
  // Three bytes are 24 bits, less than one 32-bit pixel. The commit must neither queue an empty
  // batch nor drop the bytes, and the transfer has to stay open.
  gpu_commit_staged();
  EXPECT_TRUE(ops().empty());
  EXPECT_EQ(t.staging.size(), 3u);
  EXPECT_TRUE(t.active);
  // The pixel completes with the next byte, at the next commit.
  const u8 last = 4;
  gpu_transfer_data(&last, 1);
  gpu_commit_staged();
  ASSERT_EQ(ops().size(), 1u);
  EXPECT_EQ(ops()[0].w[7], 1u);
}

TEST_F(SpyTransfer, DataWithoutAnActiveTransferIsIgnored) {
  const std::vector<u8> img = bytes_of(64, 3);
  gpu_transfer_data(img.data(), img.size());  // none started
  begin(0, 1, gs::PSMCT32, 0, 0, 0, 8);        // RRW 0: nothing to transfer
  gpu_transfer_data(img.data(), img.size());
  begin(0, 1, gs::PSMCT32, 0, 0, 4, 1);        // 16 bytes, then more
  // 64 bytes are offered where 4 pixels need 16. The surplus is dropped and the transfer closes,
  // so the later call finds nothing active.
  gpu_transfer_data(img.data(), img.size());
  EXPECT_EQ(ops().size(), 1u);
  EXPECT_FALSE(gpu_transfer().active);
  gpu_transfer_data(img.data(), img.size());
  gpu_commit_staged();
  EXPECT_EQ(ops().size(), 1u);
  EXPECT_TRUE(gpu_transfer().staging.empty());
  // Four words of pixels and the one extra word that follows a batch's data. Any ignored bytes
  // that had reached the arena would make this larger.
  EXPECT_TRUE(dev().data_words.size() == 4 + 1) << dev().data_words.size();
}

TEST_F(SpyTransfer, StagingHoldsNoMoreThanTheTransferStillNeeds) {
  begin(0, 1, gs::PSMCT24, 0, 0, 3, 1);  // 9 bytes in all
  const std::vector<u8> img = bytes_of(64, 4);
  gpu_transfer_data(img.data(), 2);
  // Two bytes are already staged and the rectangle needs nine, so only 7 of these 62 are taken.
  gpu_transfer_data(img.data() + 2, 62);
  EXPECT_EQ(gpu_transfer().staging.size(), 9u);
}

TEST_F(SpyTransfer, TransferIdsGrowAndSkipZero) {
  begin(0, 1, gs::PSMCT32, 0, 0, 1, 1);
  const u32 a = gpu_transfer().id;
  begin(0, 1, gs::PSMCT32, 0, 0, 1, 1);
  EXPECT_EQ(gpu_transfer().id, a + 1);
  // The next increment would wrap to 0. That value is skipped, so the following transfer gets 1.
  gpu_transfer().id = 0xFFFFFFFFu;
  begin(0, 1, gs::PSMCT32, 0, 0, 1, 1);
  EXPECT_EQ(gpu_transfer().id, 1u);
}

TEST_F(SpyTransfer, NextTransferCommitsTheStagedRestOfThePreviousOne) {
  const std::vector<u8> img = bytes_of(64 * 4, 5);
  begin(0, 1, gs::PSMCT32, 0, 0, 8, 8);
  send(img, 64);
  ASSERT_EQ(ops().size(), 1u);
  // Starting a transfer commits the old one before its registers are replaced. The first 64-byte
  // packet held 16 pixels, so 48 are left, and their op must still carry the old base 0 instead of
  // 0x100.
  begin(0x100, 1, gs::PSMCT32, 0, 0, 8, 8);
  ASSERT_EQ(ops().size(), 2u);
  EXPECT_EQ(ops()[1].w[7], 48u);
  EXPECT_EQ(ops()[1].w[0], 0u);
  EXPECT_TRUE(gpu_transfer().active);
  EXPECT_EQ(gpu_transfer().dbp, 0x100u);
}

// One 16 KiB texture, committed in separate submissions.
class SpyCache : public SpyTransfer {
 protected:
  void upload(const std::vector<u8>& tex) {
    // A row of 64 pixels is 256 bytes, so the height follows from the data: 16,384 bytes give 64
    // rows. The size has to be a multiple of 256 for the transfer to complete.
    begin(0x2000, 1, gs::PSMCT32, 0, 0, 64, static_cast<u32>(tex.size() / 256));
    gpu_transfer_data(tex.data(), tex.size());
  }
  // Valid only after an upload in the current frame, because frame() submits the queue and leaves
  // ops() empty.
  const GpuOp& last() { return ops().back(); }
  bool from_cache() { return (last().w[10] & 0x80000000u) != 0; }
  void frame() { gpu_sync(); }
};

// The first sighting of a content is only remembered, the second copies it into the cache, and the
// third reads it from there without a new insert.
TEST_F(SpyCache, SameTextureGoesToTheArenaThenIntoTheCacheThenHits) {
  const std::vector<u8> tex = bytes_of(16384, 6);
  UploadCache& c = gpu_upload_cache();
  upload(tex);
  EXPECT_FALSE(from_cache());
  EXPECT_EQ(c.inserts, 0u);
  EXPECT_EQ(op_bytes(last(), tex.size()), tex);
  frame();

  upload(tex);
  EXPECT_TRUE(from_cache());
  EXPECT_EQ(c.inserts, 1u);
  EXPECT_EQ(c.hits, 0u);
  const u32 at = last().w[8];
  EXPECT_EQ(op_bytes(last(), tex.size()), tex);
  // The arena copy went to the `cache` buffer at the entry's offset.
  const auto writes = gpuspy::calls_named("WriteBuffer");
  bool written = false;
  for (const auto& w : writes)
    written |= w.args[0] == gpuspy::value_of(dev().cache) && w.args[1] == u64{at} * 4 && w.args[2] == 16384 + 4;
  EXPECT_TRUE(written);
  frame();

  upload(tex);
  EXPECT_TRUE(from_cache());
  EXPECT_EQ(last().w[8], at);
  EXPECT_EQ(c.hits, 1u);
  EXPECT_EQ(c.inserts, 1u);
  // A hit renews the entry's stamp to the current submission. Eviction leaves entries with that
  // stamp alone, so the op just queued keeps its bytes.
  EXPECT_EQ(c.fifo.back().stamp, dev().submit_counter);
}

// The texture of the sixteen-packet case, once per submission.
class SpyCacheInPackets : public SpyCache {
 protected:
  void upload_in_packets(const std::vector<u8>& tex, u32 rows = 256) {
    begin(0x1000, 4, gs::PSMCT32, 0, 0, 256, rows);
    // 16,384 bytes are 16 rows of 256 pixels, so tex must hold 1,024 bytes for each row asked for.
    send(tex, 16384);
  }
};

TEST_F(SpyCacheInPackets, RepeatedRestIsComparedWithItsEntryWithoutStaging) {
  const std::vector<u8> tex = bytes_of(256 * 256 * 4, 21);
  UploadCache& c = gpu_upload_cache();
  for (int i = 0; i < 2; ++i) {
    upload_in_packets(tex);
    frame();
  }
  // Each upload consists of two batches, the first packet and the rest, and each batch is cached
  // as an entry of its own. Round one only remembers their hashes, and round two inserts both.
  EXPECT_EQ(c.inserts, 2u);
  upload_in_packets(tex);
  // Once the first packet has hit, the following packets are compared with the cached rest as they
  // arrive. Nothing is staged while they match, and the commit queues the whole rest from its
  // entry.
  EXPECT_TRUE(gpu_transfer().staging.empty());
  EXPECT_TRUE(gpu_transfer().follows);
  gpu_commit_staged();
  ASSERT_EQ(ops().size(), 2u);
  EXPECT_EQ(c.hits, 2u);
  EXPECT_EQ(c.inserts, 2u);
  for (const GpuOp& op : ops()) EXPECT_NE(op.w[10] & 0x80000000u, 0u);
  EXPECT_EQ(ops()[1].w[6], 4096u);
  EXPECT_EQ(ops()[1].w[7], 61440u);
  EXPECT_EQ(op_bytes(ops()[1], 61440 * 4), std::vector<u8>(tex.begin() + 16384, tex.end()));
  EXPECT_EQ(c.fifo.back().stamp, dev().submit_counter);
  EXPECT_FALSE(gpu_transfer().active);
  EXPECT_FALSE(gpu_transfer().follows);
}

TEST_F(SpyCacheInPackets, DifferenceInTheRestFallsBackToTheStagedBytes) {
  const std::vector<u8> tex = bytes_of(256 * 256 * 4, 22);
  for (int i = 0; i < 2; ++i) {
    upload_in_packets(tex);
    frame();
  }
  struct Row {
    const char* name;
    size_t changed;  // byte index, or ~0 for none
    u32 rows;
  };
  // The difference shows up at different moments: in the very first compared packet, half way, or
  // only after all other bytes have matched. In the last case the data outlives the cached entry
  // by 4 rows, or 4,096 bytes. Each time the bytes already matched must still reach the batch.
  const Row rows[] = {
      {"byte in packet 10", 10 * 16384 + 77, 256},
      {"last byte", 256 * 256 * 4 - 1, 256},
      {"first byte of the rest", 16384, 256},
      {"same rows, then four more", ~size_t{0}, 260},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<u8> other = tex;
    if (r.changed != ~size_t{0}) other[r.changed] ^= 0x10;
    const std::vector<u8> extra = bytes_of((r.rows - 256) * 1024, 23);
    other.insert(other.end(), extra.begin(), extra.end());
    upload_in_packets(other, r.rows);
    gpu_commit_staged();
    ASSERT_EQ(ops().size(), 2u);
    // The source may be the arena or the cache. What counts is that the batch is complete,
    // starting with the bytes that were compared but never staged.
    EXPECT_EQ(op_bytes(ops()[1], other.size() - 16384), std::vector<u8>(other.begin() + 16384, other.end()));
    EXPECT_EQ(ops()[1].w[7], r.rows * 256 - 4096);
    EXPECT_FALSE(gpu_transfer().active);
    frame();
  }
}

TEST_F(SpyCache, OneByteTheHashDoesNotSampleStillMisses) {
  const std::vector<u8> tex = bytes_of(16384, 7);
  upload(tex);
  frame();
  upload(tex);  // now in the cache
  frame();
  // The hash reads 8-byte words every 256 bytes here; byte 100 is not among them.
  std::vector<u8> other = tex;
  other[100] ^= 0x40;
  ASSERT_EQ(gpu_upload_hash(other.data(), other.size(), other.size() * 8),
            gpu_upload_hash(tex.data(), tex.size(), tex.size() * 8));
  // The hash is equal to that of the cached texture, so only a full comparison of the bytes can
  // tell the two apart. The upload must not count as a hit or point at the old entry.
  upload(other);
  EXPECT_EQ(gpu_upload_cache().hits, 0u);
  EXPECT_EQ(op_bytes(last(), other.size()), other);
  EXPECT_NE(last().w[8], gpu_upload_cache().fifo.front().offset);
  // A sampled byte changes the hash.
  std::vector<u8> third = tex;
  // Byte 256 opens the second sampled word.
  third[256] ^= 1;
  EXPECT_NE(gpu_upload_hash(third.data(), third.size(), third.size() * 8),
            gpu_upload_hash(tex.data(), tex.size(), tex.size() * 8));
}

TEST_F(SpyCache, SmallBatchesAreNeitherHashedNorCached) {
  const std::vector<u8> tex = bytes_of(256, 8);    // 64 pixels, just above 255 bytes
  const std::vector<u8> small = bytes_of(240, 8);  // 60 pixels
  for (int i = 0; i < 3; ++i) {
    begin(0x2000, 1, gs::PSMCT32, 0, 0, 60, 1);
    gpu_transfer_data(small.data(), small.size());
    EXPECT_FALSE(from_cache());
    frame();
  }
  // An empty `seen` after three equal uploads shows that batches of 240 bytes skip the hash step
  // altogether, not merely the insert.
  EXPECT_TRUE(gpu_upload_cache().seen.empty());
  for (int i = 0; i < 2; ++i) {
    begin(0x2000, 1, gs::PSMCT32, 0, 0, 64, 1);
    gpu_transfer_data(tex.data(), tex.size());
    frame();
  }
  EXPECT_EQ(gpu_upload_cache().inserts, 1u);
}

// Recomputes the hash independently of the implementation. It is seeded with the byte length, so
// equal samples from batches of different length still give different values.
TEST_F(SpyCache, HashOfTheRule) {
  // Words at 0, 8, 16, .. and the last word, for a 300-byte batch (stride 8).
  const std::vector<u8> b = bytes_of(300, 9);
  auto word = [&](u64 off) {
    u64 w;
    std::memcpy(&w, b.data() + off, 8);
    return w;
  };
  auto combine = [](u64 h, u64 w) {
    return (h ^ ((h << 6) + (h >> 2) + w + 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
  };
  u64 h = 300 * 0x9E3779B97F4A7C15ull;
  for (u64 off = 0; off <= 292; off += 8) h = combine(h, word(off));
  // The last word starts at 300 - 8 = 292, is not aligned to 8 and overlaps the word at 288. It is
  // added on its own so that the tail of a batch always counts, which is also why words are read
  // with memcpy.
  h = combine(h, word(292));
  EXPECT_EQ(gpu_upload_hash(b.data(), 300, 2400), h);
  // 64 KiB: stride 1024, some 64 words.
  const std::vector<u8> big = bytes_of(65536, 10);
  u64 g = 65536 * 0x9E3779B97F4A7C15ull;
  // Offsets 0 to 64,512 give 64 words. The tail at 65,528 is no multiple of 1,024, so the loop
  // never reaches it.
  for (u64 off = 0; off <= 65528; off += 1024) {
    u64 w;
    std::memcpy(&w, big.data() + off, 8);
    g = combine(g, w);
  }
  u64 tail;
  std::memcpy(&tail, big.data() + 65528, 8);
  g = combine(g, tail);
  EXPECT_EQ(gpu_upload_hash(big.data(), 65536, 65536 * 8), g);
}

// Four entries of the largest size fill the arena.
constexpr u64 kBigBytes = (1048576 - 1) * 4;

TEST_F(SpyCache, EvictionNeverDropsAnEntryOfTheCurrentSubmission) {
  const std::vector<u8> big = bytes_of(kBigBytes, 11);
  UploadCache& c = gpu_upload_cache();
  u32 at = 0;
  // The allocator takes the hash as a plain key, so small numbers serve here and the same data can
  // fill several entries.
  for (u64 h = 1; h <= 4; ++h) ASSERT_TRUE(gpu_upload_alloc(h, big.data(), big.size(), at));
  EXPECT_EQ(c.cursor, kGpuCacheWords);
  EXPECT_FALSE(gpu_upload_alloc(5, big.data(), big.size(), at));
  // All four entries carry the stamp of the running submission, whose queued batches may still
  // read them. Eviction has to refuse even though the ring is full.
  EXPECT_FALSE(gpu_upload_evict());
  EXPECT_EQ(c.fifo.size(), 4u);
  EXPECT_EQ(c.evictions, 0u);
  // Once submitted, the oldest goes first, and only as much as is needed.
  ++dev().submit_counter;
  // 400 bytes take 100 + 1 = 101 words. The cursor is at the end of the ring, so the entry wraps
  // to offset 0 and only hash 1 is evicted. The space it leaves is large enough for the next
  // entry, at 101, without a second eviction.
  ASSERT_TRUE(gpu_upload_alloc(5, big.data(), 400, at));
  EXPECT_EQ(at, 0u);
  EXPECT_EQ(c.evictions, 1u);
  EXPECT_EQ(c.fifo.front().hash, 2u);
  ASSERT_TRUE(gpu_upload_alloc(6, big.data(), 400, at));
  EXPECT_EQ(at, 101u);
  EXPECT_EQ(c.evictions, 1u);
  EXPECT_EQ(c.by_hash.count(1), 0u);
  EXPECT_EQ(c.by_hash.size(), 5u);
}

TEST_F(SpyCache, EntriesBehindTheCursorStayWhileTheRingFillsUp) {
  const std::vector<u8> b = bytes_of(4000, 12);
  u32 at = 0;
  for (u64 h = 1; h <= 10; ++h) {
    ASSERT_TRUE(gpu_upload_alloc(h, b.data(), b.size(), at));
    // 4,000 bytes are 1,000 words plus the extra one, so the entries lie 1,001 words apart with no
    // gaps.
    EXPECT_EQ(at, (h - 1) * 1001);
  }
  EXPECT_EQ(gpu_upload_cache().fifo.size(), 10u);
  EXPECT_EQ(gpu_upload_cache().evictions, 0u);
}

TEST_F(SpyCache, TooLargeForTheCacheGoesToTheArena) {
  // 4 MiB is 1,048,576 words, and the extra word takes it one past the largest entry that is
  // accepted.
  const std::vector<u8> big = bytes_of(4u << 20, 13);
  u32 at = 0;
  EXPECT_FALSE(gpu_upload_alloc(1, big.data(), big.size(), at));
  EXPECT_TRUE(gpu_upload_cache().fifo.empty());
}

TEST_F(SpyCache, FullCacheOfThisSubmissionIsSubmittedAndTriedOnceMore) {
  const std::vector<u8> big = bytes_of(kBigBytes, 14);
  u32 at = 0;
  const std::vector<u8> tex = bytes_of(16384, 15);
  upload(tex);  // first sighting: arena, queued in this submission
  for (u64 h = 1; h <= 4; ++h) ASSERT_TRUE(gpu_upload_alloc(h, big.data(), big.size(), at));
  const u64 before = dev().submit_counter;
  // Nothing can be evicted while every entry belongs to this submission. The queue is therefore
  // submitted once, which advances the counter and frees the oldest entry, and the retry lands at
  // offset 0. Three big entries and the new one make the four counted below.
  upload(tex);  // second sighting: the cache is full of this submission's entries
  EXPECT_EQ(submits(), 1u);
  EXPECT_EQ(dev().submit_counter, before + 1);
  EXPECT_TRUE(from_cache());
  EXPECT_EQ(last().w[8], 0u);
  EXPECT_EQ(op_bytes(last(), tex.size()), tex);
  EXPECT_EQ(gpu_upload_cache().fifo.size(), 4u);
}

// ---------------------------------------------------------------------------
// Rendered-page marks and stamps.

TEST_F(SpyTransfer, CompleteUploadsClearTheMarksOfPagesTheyCover) {
  struct Row {
    const char* name;
    u32 dbp, dbw, psm, x, y, w, h;
    std::vector<u32> cleared;
  };
  // A mark is cleared only when the upload replaces every bit of a page. In "inner pages only" x
  // runs from 32 to 191, which covers page columns 1 and 2 in full but 0 and 3 not at all or by
  // half, and two page rows of a 4-page-wide buffer give pages 1, 2, 5 and 6. CT24 and T8H leave
  // part of each word alone, so they clear nothing.
  const Row rows[] = {
      {"ct32 one page", 0, 1, gs::PSMCT32, 0, 0, 64, 32, {0}},
      {"ct32 one row short", 0, 1, gs::PSMCT32, 0, 0, 64, 31, {}},
      {"ct32 inner pages only", 0, 4, gs::PSMCT32, 32, 0, 160, 64, {1, 2, 5, 6}},
      {"ct32 at page 40", 40 * 32, 2, gs::PSMCT32, 0, 32, 128, 32, {42, 43}},
      {"ct24 never", 0, 1, gs::PSMCT24, 0, 0, 64, 32, {}},
      {"t8h never", 0, 1, gs::PSMT8H, 0, 0, 64, 32, {}},
      {"ct16", 0, 1, gs::PSMCT16, 0, 0, 64, 64, {0}},
      {"ct16s", 0, 1, gs::PSMCT16S, 0, 0, 64, 64, {0}},
      {"z16s", 0, 1, gs::PSMZ16S, 0, 0, 64, 64, {0}},
      {"z32", 0, 1, gs::PSMZ32, 0, 0, 64, 32, {0}},
      {"t8", 0, 2, gs::PSMT8, 0, 0, 128, 64, {0}},
      {"t4", 0, 2, gs::PSMT4, 0, 0, 128, 128, {0}},
      {"t4 half a page", 0, 2, gs::PSMT4, 0, 0, 128, 64, {}},
      {"index wraps at 512", 511 * 32, 2, gs::PSMCT32, 0, 0, 128, 32, {511, 0}},
      // A base inside a page: each memory page takes two buffer pages.
      {"base inside a page", 16, 2, gs::PSMCT32, 0, 0, 128, 32, {1}},
      // The part wrapped past x = 2047 is not counted.
      {"wrapped columns", 0, 32, gs::PSMCT32, 1984, 0, 128, 32, {31}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // All marks are set again for each row, so clears from an earlier row cannot hide a missing
    // one.
    gpu_page_tracking().rendered.fill(1);
    begin(r.dbp, r.dbw, r.psm, r.x, r.y, r.w, r.h);
    const u32 bytes = r.w * r.h * gs::bits_per_pixel(r.psm) / 8;
    const std::vector<u8> img = bytes_of(bytes, 16);
    gpu_transfer_data(img.data(), img.size());
    EXPECT_FALSE(gpu_transfer().active);
    for (u32 p = 0; p < kPageCount; ++p) {
      const bool want_clear = std::find(r.cleared.begin(), r.cleared.end(), p) != r.cleared.end();
      ASSERT_EQ(gpu_page_tracking().rendered[p], want_clear ? 0 : 1) << "page " << p;
    }
  }
}

TEST_F(SpyTransfer, UnfinishedUploadKeepsTheMarks) {
  gpu_page_tracking().rendered.fill(1);
  begin(0, 1, gs::PSMCT32, 0, 0, 64, 32);
  // Only 31 of the 32 rows arrive. Even the commit, which queues what is there, must leave the
  // mark set, because the last row of the page still holds its old contents.
  const std::vector<u8> img = bytes_of(64 * 31 * 4, 17);
  gpu_transfer_data(img.data(), img.size());
  gpu_commit_staged();
  EXPECT_TRUE(gpu_transfer().active);
  EXPECT_EQ(gpu_page_tracking().rendered[0], 1);
}

TEST_F(SpyTransfer, BatchesStampTheirSpanWithTheModelOn) {
  GpuPageTracking& t = gpu_page_tracking();
  t.model_on = true;
  t.stamp_counter = 10;
  // Pages 4..7 hold the buffer from block 128; a 64 x 64 CT32 batch reaches
  // the end of the page of (63, 63): page 4 + 1 row of one page.
  begin(128, 1, gs::PSMCT32, 0, 0, 64, 64);
  const std::vector<u8> img = bytes_of(64 * 64 * 4, 18);
  gpu_transfer_data(img.data(), img.size());
  // The counter advances once for this batch, from 10 to 11, and the new value is what the pages
  // receive. Block 128 is page 128 / 32 = 4, and 64 rows of a one-page-wide buffer reach page 5.
  EXPECT_EQ(t.stamp_counter, 11u);
  for (u32 p = 0; p < 8; ++p) EXPECT_EQ(t.stamps[p], p == 4 || p == 5 ? 11u : 0u) << p;
  // Without the model nothing is stamped.
  t.model_on = false;
  begin(0, 1, gs::PSMCT32, 0, 0, 64, 64);
  gpu_transfer_data(img.data(), img.size());
  EXPECT_EQ(t.stamp_counter, 11u);
  EXPECT_EQ(t.stamps[0], 0u);
}

TEST_F(SpyTransfer, StampCounterReachingAllOnesTurnsStampingOff) {
  GpuPageTracking& t = gpu_page_tracking();
  t.model_on = true;
  // One step below the largest value. The batch is still stamped with all ones, and the model then
  // goes off, since another increment would wrap to 0 and make new stamps look older than existing
  // ones.
  t.stamp_counter = ~0ull - 1;
  begin(0, 1, gs::PSMCT32, 0, 0, 8, 8);
  const std::vector<u8> img = bytes_of(256, 19);
  gpu_transfer_data(img.data(), img.size());
  EXPECT_EQ(t.stamps[0], ~0ull);
  EXPECT_FALSE(t.model_on);
}

// ---------------------------------------------------------------------------
// Local copies: what gets queued.

class SpyCopy : public SpyTransfer {
 protected:
  void copy(u32 sbp, u32 sbw, u32 spsm, u32 sx, u32 sy, u32 dbp, u32 dbw, u32 dpsm, u32 dx, u32 dy, u32 w, u32 h,
            u32 dir) {
    // The source fields fill the low 32 bits and bitbltbuf() supplies the destination in the high
    // 32, so the two halves cannot collide.
    regs.bitbltbuf = u64{sbp} | u64{sbw} << 16 | u64{spsm} << 24 | bitbltbuf(dbp, dbw, dpsm);
    regs.trxpos = trxpos(dx, dy, dir, sx, sy);
    regs.trxreg = trxreg(w, h);
    gpu_local_copy(regs);
  }
  std::vector<GpuDispatch> copies() {
    std::vector<GpuDispatch> out;
    // A local copy first pushes out pending uploads and drawing, which add dispatches of their
    // own. Filtering by pipeline leaves only the read and write passes, in queue order.
    for (const GpuDispatch& d : dev().dispatch_list)
      if (d.pipeline == kPipeCopyRead || d.pipeline == kPipeCopyWrite) out.push_back(d);
    return out;
  }
  const u32* params(const GpuDispatch& d) { return dev().params_list.at(d.slot).w; }
};

TEST_F(SpyCopy, EmptyCopyCommitsAndFlushesButQueuesNothing) {
  for (const auto& size : {std::pair<u32, u32>{0, 16}, {16, 0}}) {
    sprite(0, 0, 16, 16);
    ASSERT_EQ(prims(), 1u);
    begin(0x1000, 1, gs::PSMCT32, 0, 0, 8, 8);
    const std::vector<u8> img = bytes_of(256, 20);
    // The first 64 bytes are queued at once and the second 64 stay staged, so the copy finds a
    // queued batch, staged bytes and an open primitive, and must deal with all three although its
    // own rectangle is empty.
    gpu_transfer_data(img.data(), 64);
    gpu_transfer_data(img.data() + 64, 64);  // staged
    ASSERT_FALSE(gpu_transfer().staging.empty());
    const size_t before = dev().dispatch_list.size();
    copy(0, 1, gs::PSMCT32, 0, 0, 0x800, 1, gs::PSMCT32, 0, 0, size.first, size.second, 0);
    EXPECT_TRUE(gpu_transfer().staging.empty());
    EXPECT_EQ(prims(), 0u);
    EXPECT_TRUE(ops().empty());
    EXPECT_GT(dev().dispatch_list.size(), before);  // the upload run and the raster
    EXPECT_TRUE(copies().empty());
  }
}

TEST_F(SpyCopy, CopyIsTwoDispatchesThroughScratch) {
  copy(0x100, 2, gs::PSMCT16, 3, 4, 0x900, 4, gs::PSMT8, 5, 6, 100, 30, 2);
  const auto c = copies();
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0].pipeline, kPipeCopyRead);
  EXPECT_EQ(c[1].pipeline, kPipeCopyWrite);
  // 3,000 items: 47 workgroups.
  EXPECT_EQ(c[0].x, 47u);
  EXPECT_EQ(c[0].y, 1u);
  EXPECT_EQ(c[1].x, 47u);
  const u32* r = params(c[0]);
  EXPECT_EQ(std::vector<u32>(r, r + 8), (std::vector<u32>{0x100, 2, gs::PSMCT16, 3, 4, 100, 30, 0}));
  const u32* w = params(c[1]);
  // The direction appears only in the write pass, at index 7. The read pass has 0 there, so
  // mirroring happens when scratch is written back to memory.
  EXPECT_EQ(std::vector<u32>(w, w + 9), (std::vector<u32>{0x900, 4, gs::PSMT8, 5, 6, 100, 30, 2, 0}));
}

TEST_F(SpyCopy, ShapeGrowsInYAtScale3) {
  dev().scale = 3;
  copy(0, 16, gs::PSMCT32, 0, 0, 0, 16, gs::PSMCT32, 0, 512, 1024, 512, 0);
  const auto c = copies();
  ASSERT_EQ(c.size(), 2u);
  // 1024 x 512 x 9 samples = 73,728 groups of 64.
  EXPECT_EQ(c[0].x, 1024u);
  // Unlike uploads, copies count samples as work items. At most 1,024 groups go in x, so y becomes
  // 73,728 / 1,024 = 72.
  EXPECT_EQ(c[0].y, 72u);
}

TEST_F(SpyCopy, CopyMarksAndStampsTheDestinationPages) {
  GpuPageTracking& t = gpu_page_tracking();
  t.model_on = true;
  // Destination 100 x 40 at (70, 20) in a 4-page-wide CT32 buffer at page 8:
  // pages (1, 0) .. (2, 1) of the buffer: 9 .. 14.
  copy(0, 1, gs::PSMCT32, 0, 0, 8 * 32, 4, gs::PSMCT32, 70, 20, 100, 40, 0);
  // The rectangle itself touches pages 9, 10, 13 and 14. Pages 11 and 12 lie between its first and
  // last page and are marked too, because the destination is treated as one continuous run.
  for (u32 p = 0; p < 20; ++p) {
    const bool in = p >= 9 && p <= 14;
    EXPECT_EQ(t.rendered[p], in ? 1 : 0) << p;
    EXPECT_EQ(t.stamps[p], in ? 1u : 0u) << p;
  }
}

TEST_F(SpyCopy, CopyLargerThanTheReadBackAreaGoesInRowBands) {
  struct Row {
    u32 scale, w, h, dir;
    std::vector<std::pair<u32, u32>> bands;  // (source row, rows) per band, in order
  };
  // A band holds as many whole rows as fit in 1,048,576 pixels, whatever the scale: at width 3,000
  // that is 349, so 1,000 rows split into 349, 349 and 302. With direction 2 the first destination
  // row takes the last source row, so source bands run from the bottom: 1,000 - 349 = 651, then
  // 302, then 0.
  const Row rows[] = {
      {1, 2048, 512, 0, {{0, 512}}},
      {1, 2048, 1024, 0, {{0, 512}, {512, 512}}},
      {1, 2048, 1024, 2, {{512, 512}, {0, 512}}},
      {1, 3000, 1000, 2, {{651, 349}, {302, 349}, {0, 302}}},
      {2, 2048, 600, 1, {{0, 512}, {512, 88}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.w << " x " << r.h << " dir " << r.dir);
    // Both lists are cleared together, since the slot of a dispatch is an index into the parameter
    // list.
    dev().dispatch_list.clear();
    dev().params_list.clear();
    dev().scale = r.scale;
    copy(0, 32, gs::PSMT4, 0, 10, 0, 32, gs::PSMT4, 0, 1100, r.w, r.h, r.dir);
    const auto c = copies();
    ASSERT_EQ(c.size(), 2 * r.bands.size());
    u32 dest_row = 0;
    for (size_t i = 0; i < r.bands.size(); ++i) {
      const u32* rp = params(c[2 * i]);
      const u32* wp = params(c[2 * i + 1]);
      EXPECT_EQ(rp[4], 10 + r.bands[i].first) << i;
      EXPECT_EQ(rp[6], r.bands[i].second) << i;
      // Destination bands always advance downwards, whatever the direction. Only the source row is
      // chosen from the other end.
      EXPECT_EQ(wp[4], 1100 + dest_row) << i;
      EXPECT_EQ(wp[6], r.bands[i].second) << i;
      EXPECT_EQ(wp[7], r.dir);
      EXPECT_LE(u64{r.w} * r.bands[i].second, 1048576u) << i;
      dest_row += r.bands[i].second;
    }
    EXPECT_EQ(dest_row, r.h);
  }
}

// ---------------------------------------------------------------------------
// The whole renderer on the device, beside the software GS.

class DeviceTransfer : public testing::Test {
 protected:
  static void start(const char* scale) {
    testsupport::set_env("PS2_GS", "both");
    testsupport::set_env("PS2_BACKEND", "vulkan");
    testsupport::set_env("PS2_SCALE", scale);
    gs::init();
    ASSERT_EQ(gpu_mode(), 1u);
    // The same pattern in both memories, every sample.
    const std::vector<u32> w = fill_local(77);
    gpu_wait_idle();
    GpuDevice& d = gpu_device();
    const u32 s2 = d.scale * d.scale;
    std::vector<u32> samples(size_t{kWords} * s2);
    // Software memory was filled by the CPU alone, so the same words are written straight into
    // VRAM, repeated for each sample. Without this the first comparison would report the whole
    // memory.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = w[i / s2];
    d.api->wgpuQueueWriteBuffer(d.queue, d.vram, 0, samples.data(), samples.size() * 4);
  }
  static void send(u32 dbp, u32 dbw, u32 psm, u32 x, u32 y, u32 w, u32 h, const std::vector<u8>& b,
                   size_t packet) {
    gs::write_reg(gs::kBITBLTBUF, bitbltbuf(dbp, dbw, psm));
    gs::write_reg(gs::kTRXPOS, trxpos(x, y));
    gs::write_reg(gs::kTRXREG, trxreg(w, h));
    // Writing TRXDIR is what starts a transfer, so it comes after the three registers that
    // describe it. A value of 0 means host to local, and the image data may follow.
    gs::write_reg(gs::kTRXDIR, 0);
    for (size_t at = 0; at < b.size(); at += packet) gs::write_image(b.data() + at, std::min(packet, b.size() - at));
  }
  static void copy(u32 sbp, u32 sbw, u32 spsm, u32 sx, u32 sy, u32 dbp, u32 dbw, u32 dpsm, u32 dx, u32 dy, u32 w,
                   u32 h, u32 dir) {
    gs::write_reg(gs::kBITBLTBUF, u64{sbp} | u64{sbw} << 16 | u64{spsm} << 24 | bitbltbuf(dbp, dbw, dpsm));
    gs::write_reg(gs::kTRXPOS, trxpos(dx, dy, dir, sx, sy));
    gs::write_reg(gs::kTRXREG, trxreg(w, h));
    // The value 2 starts a local-to-local copy, which needs no image data.
    gs::write_reg(gs::kTRXDIR, 2);
  }
  // GPU memory (sample 0) against software memory.
  static void expect_same(const char* what) {
    // The sync also commits bytes still staged, so a transfer sent in several packets is complete
    // in VRAM before it is read.
    gpu_sync();
    std::vector<u32> got(kWords);
    gpu_read_local(reinterpret_cast<u8*>(got.data()), 0, gs::kLocalMemorySize);
    const std::string d = diff(local_words(), got);
    EXPECT_TRUE(d.empty()) << what << "\n" << d;
  }
  // Every sample of GPU memory against software memory.
  static void expect_same_samples(const char* what) {
    gpu_wait_idle();
    GpuDevice& d = gpu_device();
    const u32 s2 = d.scale * d.scale;
    std::vector<u32> got(size_t{kWords} * s2);
    // Reads the VRAM buffer itself, with all its samples, where expect_same sees only one sample
    // of each word.
    gpu_read_buffer_sync(d.vram, got.size() * 4, got.data(), 0);
    const std::string m = diff(local_words(), got, s2);
    EXPECT_TRUE(m.empty()) << what << "\n" << m;
  }
};

TEST_F(DeviceTransfer, TransfersOfEveryDepthLandAsTheSoftwareWritesThem) {
  start("1");
  struct Row {
    const char* name;
    u32 dbp, dbw, psm, x, y, w, h;
    size_t packet;
  };
  const Row rows[] = {
      {"ct32 256x256 in 16 packets", 0x1000, 4, gs::PSMCT32, 0, 0, 256, 256, 16384},
      {"ct24 in qwords", 0x2000, 2, gs::PSMCT24, 3, 7, 45, 17, 16},
      {"ct24 in 8-byte writes", 0x2000, 2, gs::PSMCT24, 60, 30, 21, 5, 8},
      {"ct16 across x = 2047", 0x400, 32, gs::PSMCT16, 2030, 3, 40, 20, 96},
      {"t8 in one packet", 0x3000, 2, gs::PSMT8, 1, 2, 100, 33, 1u << 20},
      {"t4 odd width", 0x3400, 2, gs::PSMT4, 5, 9, 37, 21, 32},
      {"t4hh", 0x3800, 1, gs::PSMT4HH, 2, 2, 30, 10, 48},
      {"t8h", 0x3800, 1, gs::PSMT8H, 0, 0, 50, 12, 160},
      {"z16s", 0x3900, 2, gs::PSMZ16S, 1, 1, 64, 40, 1024},
      {"rows wrap at y = 2047", 0x0, 8, gs::PSMCT32, 100, 2040, 64, 16, 4096},
  };
  u32 seed = 40;
  for (const Row& r : rows) {
    // Rounded up to whole bytes: 37 x 21 4-bit pixels are 3,108 bits, which need 389 bytes with
    // half of the last one unused.
    const u32 bytes = (r.w * r.h * gs::bits_per_pixel(r.psm) + 7) / 8;
    send(r.dbp, r.dbw, r.psm, r.x, r.y, r.w, r.h, bytes_of(bytes, ++seed), r.packet);
    // Memory is not reset between rows, and all of it is compared each time, so a stray write is
    // reported under the row that made it.
    expect_same(r.name);
  }
}

TEST_F(DeviceTransfer, CachedTextureUploadsTheSameBytes) {
  start("1");
  const std::vector<u8> tex = bytes_of(64 * 64 * 4, 50);
  const std::vector<u8> other = bytes_of(64 * 64 * 4, 51);
  for (int frame = 0; frame < 4; ++frame) {
    // Something else in between, so the next upload must really write.
    send(0x2000, 1, gs::PSMCT32, 0, 0, 64, 64, frame == 2 ? other : tex, 1u << 20);
    expect_same("frame");
  }
  // Frame 0 goes through the arena, frame 1 inserts the texture, frame 2 sees `other` for the
  // first time, and frame 3 hits. Frame 2 has overwritten the pixels, so the hit has to restore
  // them.
  EXPECT_EQ(gpu_upload_cache().inserts, 1u);
  EXPECT_EQ(gpu_upload_cache().hits, 1u);
}

TEST_F(DeviceTransfer, CachedTextureInPacketsUploadsTheSameBytes) {
  start("1");
  const std::vector<u8> tex = bytes_of(128 * 128 * 4, 55);
  std::vector<u8> near = tex;
  near[40000] ^= 1;
  const std::vector<const std::vector<u8>*> frames = {&tex, &tex, &near, &tex, &tex};
  for (const auto* t : frames) {
    send(0x2000, 2, gs::PSMCT32, 0, 0, 128, 128, *t, 4096);
    expect_same("frame");
  }
  // The last two frames take both of their batches from the cache, which makes four. The changed
  // frame can add one more, as its byte 40,000 lies beyond the unchanged first packet.
  EXPECT_GE(gpu_upload_cache().hits, 4u);
}

TEST_F(DeviceTransfer, CachedBatchesOfA24BitTextureInPackets) {
  start("1");
  // 50 x 40 pixels of 3 bytes in 1 KiB packets: two batches per upload,
  // the second starting with the bytes of a split pixel.
  const std::vector<u8> tex = bytes_of(50 * 40 * 3, 53);
  const std::vector<u8> other = bytes_of(50 * 40 * 3, 54);
  for (int frame = 0; frame < 4; ++frame) {
    send(0x2400, 1, gs::PSMCT24, 5, 3, 50, 40, frame == 2 ? other : tex, 1024);
    expect_same("frame");
  }
  // The first 1,024 bytes hold 341 whole pixels and one spare byte, which opens the second batch.
  // Both batches are cached in frame 1 and hit in frame 3.
  EXPECT_EQ(gpu_upload_cache().inserts, 2u);
  EXPECT_EQ(gpu_upload_cache().hits, 2u);
}

TEST_F(DeviceTransfer, HashTwinWithOneByteChangedUploadsItsOwnBytes) {
  start("1");
  const std::vector<u8> tex = bytes_of(64 * 64 * 4, 52);
  std::vector<u8> twin = tex;
  twin[100] ^= 0x40;
  send(0x2000, 1, gs::PSMCT32, 0, 0, 64, 64, tex, 1u << 20);
  gpu_sync();
  send(0x2000, 1, gs::PSMCT32, 0, 0, 64, 64, tex, 1u << 20);
  gpu_sync();
  // Byte 100 is not sampled by the hash at this size, so the twin finds the entry cached by the
  // second upload and must be rejected by comparing bytes.
  send(0x2000, 1, gs::PSMCT32, 0, 0, 64, 64, twin, 1u << 20);
  expect_same("twin");
  EXPECT_EQ(gpu_upload_cache().hits, 0u);
}

TEST_F(DeviceTransfer, LocalCopiesMatchTheSoftwareCopy) {
  start("1");
  struct Row {
    const char* name;
    u32 sbp, sbw, spsm, sx, sy, dbp, dbw, dpsm, dx, dy, w, h, dir;
  };
  // The overlapping rows read and write the same buffer with the destination on either side of the
  // source, so a copy that picked up pixels it had just written would differ in at least one of
  // them. The rows with mixed formats check that bits outside the destination pixel survive.
  const Row rows[] = {
      {"ct32 plain", 0x1000, 4, gs::PSMCT32, 3, 5, 0x2000, 2, gs::PSMCT32, 7, 1, 70, 40, 0},
      {"ct32 mirrored in x", 0x1000, 4, gs::PSMCT32, 3, 5, 0x2000, 2, gs::PSMCT32, 7, 1, 70, 40, 1},
      {"ct32 mirrored in y", 0x1000, 4, gs::PSMCT32, 3, 5, 0x2000, 2, gs::PSMCT32, 7, 1, 70, 40, 2},
      {"ct32 rotated 180", 0x1000, 4, gs::PSMCT32, 3, 5, 0x2000, 2, gs::PSMCT32, 7, 1, 70, 40, 3},
      {"overlapping, down and right", 0x1000, 4, gs::PSMCT32, 10, 10, 0x1000, 4, gs::PSMCT32, 13, 17, 100, 90, 0},
      {"overlapping, up and left", 0x1000, 4, gs::PSMCT32, 13, 17, 0x1000, 4, gs::PSMCT32, 10, 10, 100, 90, 0},
      {"overlapping and rotated", 0x1000, 4, gs::PSMCT32, 10, 10, 0x1000, 4, gs::PSMCT32, 12, 11, 64, 64, 3},
      {"ct16 to ct16s", 0x800, 2, gs::PSMCT16, 0, 0, 0x900, 2, gs::PSMCT16S, 4, 4, 90, 50, 0},
      {"t4 keeps nibbles", 0x3000, 2, gs::PSMT4, 1, 3, 0x3400, 2, gs::PSMT4, 5, 2, 33, 17, 1},
      {"t8 into t8h", 0x3000, 2, gs::PSMT8, 1, 3, 0x3800, 1, gs::PSMT8H, 0, 2, 40, 20, 0},
      {"ct32 into ct24", 0x1000, 4, gs::PSMCT32, 0, 0, 0x2800, 2, gs::PSMCT24, 1, 1, 50, 30, 2},
      {"wrapping at 2048", 0x0, 32, gs::PSMCT32, 2030, 2040, 0x0, 32, gs::PSMCT32, 2040, 100, 30, 20, 0},
  };
  for (const Row& r : rows) {
    copy(r.sbp, r.sbw, r.spsm, r.sx, r.sy, r.dbp, r.dbw, r.dpsm, r.dx, r.dy, r.w, r.h, r.dir);
    expect_same(r.name);
  }
}

TEST_F(DeviceTransfer, RotationMovesEverySampleWithItsPixelAtScale2) {
  start("2");
  // Samples of one word differ, so a copy that mixed them up would show.
  GpuDevice& d = gpu_device();
  const u32 s2 = 4;
  std::vector<u32> before(size_t{kWords} * s2);
  for (size_t i = 0; i < before.size(); ++i) before[i] = mix32(static_cast<u32>(i) + 99);
  d.api->wgpuQueueWriteBuffer(d.queue, d.vram, 0, before.data(), before.size() * 4);
  const u32 sbp = 0x1000, sbw = 4, sx = 3, sy = 5, dbp = 0x2000, dbw = 2, dx = 7, dy = 1, w = 70, h = 40;
  copy(sbp, sbw, gs::PSMCT32, sx, sy, dbp, dbw, gs::PSMCT32, dx, dy, w, h, 3);
  // The expected result is built by hand here, because software memory has one value per word and
  // cannot describe samples that differ.
  std::vector<u32> want = before;
  for (u32 row = 0; row < h; ++row)
    for (u32 col = 0; col < w; ++col) {
      const u32 to = gs::detail::locate(gs::PSMCT32, dbp, dbw, dx + col, dy + row) / 4;
      // Direction 3 reverses both axes: destination (7, 1) takes source (3 + 69, 5 + 39) = (72,
      // 44). locate() gives byte addresses, hence the division by 4.
      const u32 from = gs::detail::locate(gs::PSMCT32, sbp, sbw, sx + w - 1 - col, sy + h - 1 - row) / 4;
      // Sample k stays sample k. The rotation moves whole pixels and does not turn the samples
      // inside them.
      for (u32 k = 0; k < s2; ++k) want[size_t{to} * s2 + k] = before[size_t{from} * s2 + k];
    }
  gpu_wait_idle();
  std::vector<u32> got(want.size());
  gpu_read_buffer_sync(d.vram, got.size() * 4, got.data(), 0);
  // Both vectors already hold one entry per sample, so the default of one sample per word applies,
  // and the word number in a message is really word * 4 + sample.
  const std::string m = diff(want, got);
  EXPECT_TRUE(m.empty()) << m;
}

TEST_F(DeviceTransfer, UploadsAndCopiesFillEverySampleAtScale2) {
  start("2");
  // 777 nibbles take 388 and a half bytes, so the length is 388 + 1.
  send(0x3000, 2, gs::PSMT4, 5, 9, 37, 21, bytes_of(37 * 21 / 2 + 1, 70), 32);
  send(0x1000, 4, gs::PSMCT24, 3, 5, 70, 40, bytes_of(70 * 40 * 3, 71), 4096);
  // The copies follow the uploads without a sync, so they must also see every sample of pixels
  // that were still pending.
  copy(0x3000, 2, gs::PSMT4, 1, 3, 0x3400, 2, gs::PSMT4, 5, 2, 33, 17, 3);
  copy(0x1000, 4, gs::PSMCT24, 3, 5, 0x2000, 2, gs::PSMCT32, 7, 1, 70, 40, 1);
  expect_same_samples("scale 2");
}

TEST_F(DeviceTransfer, CopyLargerThanTheReadBackAreaLeavesTheDisplaySlots) {
  start("1");
  // 2048 x 1024 4-bit pixels: two million samples, twice the area.
  copy(0, 32, gs::PSMT4, 0, 0, 0, 32, gs::PSMT4, 0, 1024, 2048, 1024, 3);
  expect_same("banded copy");
  GpuDevice& d = gpu_device();
  // Filled with ones so that zeros can only come from the read. The 65,536 words begin directly
  // after the 1,048,576-word area the copy uses, and they stay zero only if neither band writes
  // past it.
  std::vector<u32> slot(65536, 0xFFFFFFFFu);
  gpu_read_buffer_sync(d.scratch, slot.size() * 4, slot.data(), 1048576ull * 4);
  EXPECT_EQ(std::count(slot.begin(), slot.end(), 0u), static_cast<long>(slot.size()));
}

TEST_F(DeviceTransfer, CopyAfterAnUploadSeesTheUploadedPixels) {
  start("1");
  // The copy's commit point cuts the staged rest of the upload first.
  send(0x1000, 2, gs::PSMCT32, 0, 0, 128, 64, bytes_of(128 * 64 * 4, 60), 4096);
  copy(0x1000, 2, gs::PSMCT32, 0, 0, 0x2000, 2, gs::PSMCT32, 0, 0, 128, 64, 0);
  expect_same("copy of an upload");
}

}  // namespace
