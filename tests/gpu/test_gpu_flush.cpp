// The batch flush's arena layout, binning, runs and page marks, without a
// device.
#include <cstdio>
#include <limits>
#include <map>
#include <numeric>
#include <utility>

#include "tests/gpu/gpu_batch_fixture.h"

namespace {

using namespace gpu_test;
using namespace ps2::gpu;

// The raster dispatch's tiles: (column, row) -> primitive indices.
using TileMap = std::map<std::pair<u32, u32>, std::vector<u32>>;

// Gives the tests two views of a flush: find() and raster_params() look up what was recorded, and
// tiles() turns the raster's table and lists back into a map. Each reads the recorded lists of
// dev(), so a test calls them after gpu_flush().
class FlushTest : public BatchTest {
 protected:
  // Returns the first dispatch on this pipeline, or null when there is none. The pointer leads
  // into dispatch_list itself, so a later change to that list can invalidate it.
  const GpuDispatch* find(i32 pipe) {
    for (const GpuDispatch& d : dev().dispatch_list)
      if (d.pipeline == pipe) return &d;
    return nullptr;
  }
  // The dispatch's slot indexes params_list. Null means no raster was recorded, which tiles()
  // turns into an empty map.
  const u32* raster_params() {
    const GpuDispatch* d = find(kPipeRaster);
    return d ? dev().params_list.at(d->slot).w : nullptr;
  }
  // Decodes the tile table and lists, checking the closing pair.
  TileMap tiles() {
    TileMap out;
    const u32* p = raster_params();
    if (p == nullptr) return out;
    const std::vector<u32>& data = dev().data_words;
    // Params words 0, 3 and 4 hold the table's word index, the tile count and the lists' word
    // index. The table has two words per tile, the origin and the index of its first list entry,
    // and then a closing pair of 0 and the total number of entries.
    const u32 table = p[0], count = p[3], lists = p[4];
    EXPECT_EQ(data.at(table + 2 * count), 0u);
    const u32 total = data.at(table + 2 * count + 1);
    EXPECT_EQ(lists, table + 2 * count + 2);
    // Entries are 16 bits wide, two to a word, so an odd total is rounded up: 7 entries take 4
    // words. Nothing may follow the lists.
    EXPECT_EQ(data.size(), size_t{lists} + (total + 1) / 2);
    for (u32 t = 0; t < count; ++t) {
      // A tile's list ends where the next one starts. For the last tile, next reads the total from
      // the closing pair, so that pair is needed for decoding and not just as an end mark.
      const u32 origin = data[table + 2 * t], first = data[table + 2 * t + 1], next = data[table + 2 * t + 3];
      EXPECT_LE(first, next);
      // The origin packs the tile column in the low half and the row in the high half.
      std::vector<u32>& v = out[{origin & 0xFFFF, origin >> 16}];
      EXPECT_TRUE(v.empty()) << "tile listed twice";
      // Entry e sits in word e / 2, in the low half when e is even and the high half when it is
      // odd.
      for (u32 e = first; e < next; ++e) v.push_back((data[lists + e / 2] >> ((e & 1) * 16)) & 0xFFFF);
    }
    return out;
  }
};

TEST_F(FlushTest, EmptyFlushAppendsNothing) {
  gpu_flush();
  EXPECT_TRUE(dev().data_words.empty());
  EXPECT_TRUE(dev().params_list.empty());
  EXPECT_TRUE(dev().dispatch_list.empty());
  EXPECT_EQ(batch().key, ~0ull);
}

// Pins the complete arena word by word, so any change to a record size or to the order of the
// sections shows up here first.
TEST_F(FlushTest, ExactLayoutOfOneBatch) {
  sprite(0, 0, 20, 20);   // tiles (0,0) (1,0) (0,1) (1,1)
  sprite(0, 0, 4, 4);     // (0,0)
  sprite(16, 0, 40, 4);   // (1,0) (2,0)
  ASSERT_EQ(prims(), 3u);
  gpu_flush();
  const std::vector<u32>& d = dev().data_words;
  // The 127 words are three 28-word primitives and a zero (0 to 84), one 25-word state record
  // shared by the sprites and a zero (85 to 110), six table pairs (111 to 122) and seven list
  // entries in four words (123 to 126).
  ASSERT_EQ(d.size(), 127u);
  // Records, each list closed by a zero word.
  EXPECT_EQ(d[0], 0u);
  EXPECT_EQ(d[1], kKindSprite);
  EXPECT_EQ(d[84], 0u);
  EXPECT_EQ(d[85 + S_FBW], 10u);
  EXPECT_EQ(d[110], 0u);
  // Tiles stand in the order in which primitives first touch them, not in row order: (2,0),
  // reached by the third sprite alone, comes after (1,1). Tile (0,0) owns entries 0 and 1, so
  // (1,0) starts at 2. The closing pair carries the total of 7.
  const std::vector<u32> table = {0, 0, 1, 2, 1u << 16, 4, 1 | 1u << 16, 5, 2, 6, 0, 7};
  EXPECT_EQ(std::vector<u32>(d.begin() + 111, d.begin() + 123), table);
  // The seven entries are 0 1, 0 2, 0, 0 and 2 for the five tiles. The third word holds the lone
  // entries of (0,1) and (1,1), and the last word's upper half is padding.
  const std::vector<u32> lists = {0 | 1u << 16, 0 | 2u << 16, 0, 2};
  EXPECT_EQ(std::vector<u32>(d.begin() + 123, d.end()), lists);

  ASSERT_EQ(dev().dispatch_list.size(), 1u);
  const GpuDispatch& r = dev().dispatch_list[0];
  EXPECT_EQ(r.pipeline, kPipeRaster);
  // One workgroup per listed tile.
  EXPECT_EQ(r.x, 5u);
  EXPECT_EQ(r.y, 1u);
  EXPECT_EQ(r.z, 1u);
  const u32* p = dev().params_list.at(r.slot).w;
  // In order: tile table, primitives, state records, tile count, lists, then the four words of the
  // snapshot window, which stay zero without a texture.
  const u32 want[9] = {111, 0, 85, 5, 123, 0, 0, 0, 0};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(p[i], want[i]) << "params word " << i;
  for (int i = 9; i < 64; ++i) EXPECT_EQ(p[i], 0u);
  // Working state is clean again.
  EXPECT_EQ(prims(), 0u);
  EXPECT_EQ(batch().key, ~0ull);
  EXPECT_EQ(std::accumulate(dev().tile_count.begin(), dev().tile_count.end(), u64{0}), 0u);
}

// Tiles are 16 pixels wide after scaling, so the same coordinate lands in different tiles at
// different scales. A unit area that ends on a tile edge must not spill into the next tile.
TEST_F(FlushTest, OnePixelTouchesOneTile) {
  struct Case {
    u32 scale;
    float x, y;
    u32 col, row;
  };
  // At scale 2, pixel 7 covers 14 to 15 and stays in tile 0, while pixel 8 starts at 16. At scale
  // 3, pixel 4 covers 12 to 14 and pixel 6 covers 18 to 20; pixel 5 would straddle two tiles and
  // is not used.
  const Case cases[] = {{1, 5, 5, 0, 0}, {1, 15, 15, 0, 0}, {1, 16, 31, 1, 1}, {2, 7, 7, 0, 0},
                        {2, 8, 8, 1, 1}, {3, 4, 4, 0, 0},   {3, 6, 6, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << " at " << c.x);
    // Primitive type 0 is a point and 6 a sprite. The sprite's second corner is exclusive, so a
    // size of 1 covers one pixel.
    for (u64 prim : {u64{0}, u64{6}}) {
      reset(c.scale);
      if (prim == 0)
        draw(0, {vtx(c.x, c.y)});
      else
        sprite(c.x, c.y, c.x + 1, c.y + 1);
      gpu_flush();
      const TileMap t = tiles();
      ASSERT_EQ(t.size(), 1u);
      EXPECT_EQ(t.begin()->first, std::make_pair(c.col, c.row));
    }
  }
}

// Binning by the bounding box would list 49 tiles here. Bounds per tile row must follow the
// hypotenuse and list fewer.
TEST_F(FlushTest, LongTriangleIsBinnedPerRow) {
  draw(3, {vtx(0, 0), vtx(100, 0), vtx(0, 100)});
  gpu_flush();
  const TileMap t = tiles();
  std::map<u32, u32> per_row;
  for (const auto& [tile, list] : t) {
    ++per_row[tile.second];
    EXPECT_EQ(list, std::vector<u32>{0});
    // Nothing beyond the hypotenuse plus the widening.
    EXPECT_LE(16 * (tile.first + tile.second), 103u) << tile.first << "," << tile.second;
  }
  EXPECT_EQ(per_row[0], 7u);
  EXPECT_LT(per_row[6], 7u);
  for (u32 r = 1; r < 7; ++r) EXPECT_LE(per_row[r], per_row[r - 1]);
  // Every tile the triangle covers is listed.
  for (u32 r = 0; r < 7; ++r)
    for (u32 c = 0; c < 7; ++c)
      if (16 * (c + r) < 100) {
        EXPECT_TRUE(t.count({c, r})) << c << "," << r;
      }
}

// With a NaN in the stored record no row bounds can be computed, so binning has to fall back to
// the whole box of 7 by 7 tiles. Dropping tiles instead would lose pixels.
TEST_F(FlushTest, TriangleWithoutFiniteEdgesFillsItsBox) {
  draw(3, {vtx(0, 0), vtx(100, 0), vtx(0, 100)});
  ASSERT_EQ(prims(), 1u);
  // The word is overwritten between draw and flush, because the flush bins from the stored
  // primitive records.
  batch().prims[10] = std::bit_cast<u32>(std::numeric_limits<float>::quiet_NaN());
  gpu_flush();
  EXPECT_EQ(tiles().size(), 49u);
}

// The box is 2 tiles wide and 7 high, and all 14 are listed, including those beyond the
// hypotenuse.
TEST_F(FlushTest, NarrowTriangleUsesItsBox) {
  // Two tile columns: no per-row bounds.
  draw(3, {vtx(0, 0), vtx(20, 0), vtx(0, 100)});
  gpu_flush();
  EXPECT_EQ(tiles().size(), 14u);
}

// The 300 unit sprites cycle through the 16 columns of tile (0,0), so its list runs past index 255
// and would break if entries were cut to a byte. List order is drawing order, which overlapping
// primitives depend on.
TEST_F(FlushTest, ListsKeepPrimitiveOrderBeyondEightBits) {
  for (int i = 0; i < 300; ++i) sprite(static_cast<float>(i % 16), 0, static_cast<float>(i % 16 + 1), 1);
  sprite(20, 0, 21, 1);
  gpu_flush();
  const TileMap t = tiles();
  ASSERT_EQ(t.size(), 2u);
  std::vector<u32> want(300);
  std::iota(want.begin(), want.end(), 0u);
  EXPECT_EQ(t.at({0, 0}), want);
  EXPECT_EQ(t.at({1, 0}), std::vector<u32>{300});
}

// 2048 by 1024 pixels make 128 by 64 tiles, 8192 in all. The dispatch folds them into rows of 1024
// groups, giving 1024 by 8, while params word 3 keeps the full count.
TEST_F(FlushTest, WideBatchDispatchShape) {
  sprite(0, 0, 2048, 1024);
  gpu_flush();
  const GpuDispatch* r = find(kPipeRaster);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->x, 1024u);
  EXPECT_EQ(r->y, 8u);
  EXPECT_EQ(dev().params_list.at(r->slot).w[3], 8192u);
}

// --- queued operations ------------------------------------------------------

GpuOp upload(u32 id, u64 start, u64 end, u32 base, u32 width, u32 psm, GpuRect r, u32 pixels) {
  GpuOp op{};
  op.kind = 0;
  op.w[0] = base;
  op.w[1] = width;
  op.w[2] = psm;
  op.w[7] = pixels;
  op.start = start;
  op.end = end;
  op.x0 = r.x0;
  op.y0 = r.y0;
  op.x1 = r.x1;
  op.y1 = r.y1;
  op.transfer_id = id;
  return op;
}
// Builds a palette load that reads 1024 bytes from start. It has no rectangle and no transfer id.
GpuOp clut_load(u64 start) {
  GpuOp op{};
  op.kind = 1;
  op.w[0] = 0xC0;
  op.start = start;
  op.end = start + 1024;
  return op;
}

// Two uploads may share a dispatch unless their order could matter. As the cases show, a cut needs
// overlapping byte spans, no shared transfer, and either a different layout or rectangles with a
// common pixel. In one layout, separate rectangles write separate pixels even when their spans are
// equal.
TEST_F(FlushTest, UploadRunsCutOnConflicts) {
  struct Case {
    const char* name;
    GpuOp second;
    u32 runs;
  };
  const GpuOp first = upload(1, 0, 8192, 0, 10, 0, {0, 0, 15, 15}, 256);
  const std::vector<Case> cases = {
      {"same transfer, same pixels", upload(1, 0, 8192, 0, 10, 0, {0, 0, 15, 15}, 256), 1},
      {"other transfer, same pixels", upload(2, 0, 8192, 0, 10, 0, {0, 0, 15, 15}, 256), 2},
      {"neither has a transfer id, same pixels", upload(0, 0, 8192, 0, 10, 0, {0, 0, 15, 15}, 256), 2},
      {"other transfer, other rectangle", upload(2, 0, 8192, 0, 10, 0, {16, 0, 31, 15}, 256), 1},
      {"touching corners conflict", upload(2, 0, 8192, 0, 10, 0, {15, 15, 31, 31}, 256), 2},
      {"other layout over the same bytes", upload(2, 0, 8192, 0, 10, 2, {16, 0, 31, 15}, 256), 2},
      {"other bytes", upload(2, 8192, 16384, 0, 10, 0, {0, 0, 15, 15}, 256), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset(1);
    // Without an id the first op shares none with the second.
    GpuOp head = first;
    // Both ids are then 0 and the run must still be cut, so equal zeros do not count as a shared
    // transfer.
    if (c.second.transfer_id == 0) head.transfer_id = 0;
    dev().ops = {head, c.second};
    gpu_flush();
    u32 runs = 0;
    for (const GpuDispatch& d : dev().dispatch_list) runs += d.pipeline == kPipeUpload;
    EXPECT_EQ(runs, c.runs);
    EXPECT_TRUE(dev().ops.empty());
  }
}

// The last word of each 12-word record is filled with the number of pixels queued before it in the
// run: 0, then 100, then 100 + 131000. The other words come from the operation unchanged, as the
// marker in word 3 shows.
TEST_F(FlushTest, UploadRecordsCarryRunningTotals) {
  dev().ops = {upload(1, 0, 100, 0, 10, 0, {0, 0, 9, 9}, 100), upload(1, 0, 100, 0, 10, 0, {0, 0, 9, 9}, 131000),
               upload(1, 0, 100, 0, 10, 0, {0, 0, 9, 9}, 7)};
  dev().ops[1].w[3] = 0xABCD;
  gpu_flush();
  const std::vector<u32>& d = dev().data_words;
  ASSERT_EQ(d.size(), 36u);
  EXPECT_EQ(d[11], 0u);
  EXPECT_EQ(d[12 + 3], 0xABCDu);
  EXPECT_EQ(d[23], 100u);
  EXPECT_EQ(d[35], 131100u);
  ASSERT_EQ(dev().dispatch_list.size(), 1u);
  const GpuDispatch& u = dev().dispatch_list[0];
  EXPECT_EQ(u.pipeline, kPipeUpload);
  // 131,107 pixels: 2,049 groups of 64.
  EXPECT_EQ(u.x, 1024u);
  EXPECT_EQ(u.y, 3u);
  const u32* p = dev().params_list.at(u.slot).w;
  // Upload params are the run's first record word, its record count and its pixel total.
  EXPECT_EQ(p[0], 0u);
  EXPECT_EQ(p[1], 3u);
  EXPECT_EQ(p[2], 131107u);
}

// A run of zero pixels needs no workgroups. It still takes a params slot, so slots and dispatches
// cannot be matched by position.
TEST_F(FlushTest, EmptyUploadGetsParamsButNoDispatch) {
  dev().ops = {upload(1, 0, 100, 0, 10, 0, {0, 0, 9, 9}, 0)};
  gpu_flush();
  EXPECT_EQ(dev().params_list.size(), 1u);
  EXPECT_TRUE(dev().dispatch_list.empty());
}

// Neighbouring loads share one dispatch, but the second upload may not join the first across them,
// since that would change what the loads read. Queued operations run before the batch's raster.
TEST_F(FlushTest, ClutLoadsRunTogetherBetweenUploads) {
  dev().ops = {upload(1, 0, 100, 0, 10, 0, {0, 0, 9, 9}, 10), clut_load(0), clut_load(4096),
               upload(1, 0, 100, 0, 10, 0, {0, 0, 9, 9}, 10)};
  sprite(0, 0, 4, 4);
  gpu_flush();
  std::vector<i32> pipes;
  for (const GpuDispatch& d : dev().dispatch_list) pipes.push_back(d.pipeline);
  EXPECT_EQ(pipes, (std::vector<i32>{kPipeUpload, kPipeLoadClut, kPipeUpload, kPipeRaster}));
  const GpuDispatch& c = dev().dispatch_list[1];
  EXPECT_EQ(c.x, 1u);
  EXPECT_EQ(c.y, 1u);
  const u32* p = dev().params_list.at(c.slot).w;
  // The loads' records start at word 12, after the one upload record, and there are two of them.
  EXPECT_EQ(p[0], 12u);
  EXPECT_EQ(p[1], 2u);
  EXPECT_EQ(dev().data_words[12], 0xC0u);
  // The batch's records follow the operations' records.
  EXPECT_EQ(raster_params()[1], 48u);
}

// The upload's bytes lie inside the span the sprite writes, so the first push has to flush the
// sprite to keep the order. The next two pushes find nothing pending and just join the queue.
TEST_F(FlushTest, PushOpFlushesPendingPrimitivesOnce) {
  sprite(0, 0, 32, 32);  // frame span [0, 8192)
  for (int i = 0; i < 3; ++i) gpu_push_op(upload(7, 0, 4096, 0, 10, 0, {0, 0, 15, 15}, 256));
  EXPECT_EQ(raster_dispatches(), 1u);
  EXPECT_EQ(prims(), 0u);
  EXPECT_EQ(dev().ops.size(), 3u);
}

// A load must see pixels drawn before it, so a source overlapping the frame span forces a flush.
// The span's end is exclusive: a source at 8192 leaves the sprite pending.
TEST_F(FlushTest, PushOpClutSources) {
  struct Case {
    const char* name;
    u64 source;
    bool flush;
  };
  const Case cases[] = {
      {"source inside the frame span", 4096, true},
      {"source elsewhere", 0x100000, false},
      {"source right after the frame span", 8192, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset(1);
    sprite(0, 0, 32, 32);
    gpu_push_op(clut_load(c.source));
    EXPECT_EQ(raster_dispatches(), c.flush ? 1u : 0u);
    EXPECT_EQ(prims(), c.flush ? 0u : 1u);
    EXPECT_EQ(dev().ops.size(), 1u);
  }
}

// --- snapshot window --------------------------------------------------------

TEST_F(FlushTest, SnapshotWindowTable) {
  struct Case {
    const char* name;
    u32 scale;
    u32 tw;
    bool triangle;
    float u0, u1;  // the sprite's texels; equal to its pixels makes a copy
    u32 lo, hi, stride, run;
    u64 items;
  };
  const std::vector<Case> cases = {
      {"feedback sprite, page rectangle", 1, 6, false, 8, 40, 0, 2048, 20480, 2048, 2048},
      {"feedback sprite at scale 2", 2, 6, false, 8, 40, 0, 2048, 20480, 2048, 4 * 2048},
      {"copy sprite needs none", 1, 6, false, 0, 32, 0, 0, 0, 0, 0},
      {"triangle, two page rows", 1, 6, true, 0, 0, 0, 22528, 20480, 2048, 4096},
      {"triangle, texture wider than the frame", 1, 10, true, 0, 0, 0, 22528, 22528, 22528, 22528},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset(c.scale);
    regs.ctx[0].tex0 = tex0_reg(0, 10, 0x00, c.tw, 6);
    bump();
    if (c.triangle) {
      draw(3 | kTME | kFST, {uv(vtx(0, 0), 0, 0), uv(vtx(16, 0), 4, 0), uv(vtx(0, 41), 0, 4)});
    } else {
      draw(6 | kTME | kFST, {uv(vtx(0, 0), c.u0, c.u0), uv(vtx(32, 32), c.u1, c.u1)});
    }
    ASSERT_EQ(prims(), 1u);
    gpu_flush();
    const u32* p = raster_params();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[5], c.lo);
    EXPECT_EQ(p[6], c.hi);
    EXPECT_EQ(p[7], c.stride);
    EXPECT_EQ(p[8], c.run);
    const GpuDispatch* s = find(kPipeSnapshot);
    if (c.items == 0) {
      EXPECT_EQ(s, nullptr);
      continue;
    }
    ASSERT_NE(s, nullptr);
    // Both pointers lead into dispatch_list, so comparing them compares positions.
    EXPECT_LT(s, find(kPipeRaster)) << "the snapshot precedes its raster";
    const u32* sp = dev().params_list.at(s->slot).w;
    EXPECT_EQ(sp[0], c.lo);
    EXPECT_EQ(sp[1], c.items);
    EXPECT_EQ(sp[2], c.stride);
    EXPECT_EQ(sp[3], c.run);
    // One group copies 64 words, rounded up: 2048 items take 32 groups. A row is capped at 1024.
    EXPECT_EQ(s->x, std::min<u64>((c.items + 63) / 64, 1024));
  }
}

TEST_F(FlushTest, NoSnapshotWithoutTextures) {
  sprite(0, 0, 64, 64);
  gpu_flush();
  EXPECT_EQ(find(kPipeSnapshot), nullptr);
  for (int i = 5; i < 9; ++i) EXPECT_EQ(raster_params()[i], 0u);
}

// Texturing alone must not cause a copy. The base 0x2000 counts 256-byte blocks, which puts the
// texture 2 MiB away from the frame at 0.
TEST_F(FlushTest, NoSnapshotWhenTexturesLieElsewhere) {
  regs.ctx[0].tex0 = tex0_reg(0x2000, 10, 0x00, 6, 6);
  bump();
  draw(6 | kTME | kFST, {uv(vtx(0, 0), 0, 0), uv(vtx(32, 32), 8, 8)});
  gpu_flush();
  EXPECT_EQ(find(kPipeSnapshot), nullptr);
  EXPECT_EQ(raster_params()[6], 0u);
}

// --- page marks -------------------------------------------------------------

TEST_F(FlushTest, PageMarksAndStamps) {
  struct Case {
    const char* name;
    bool model;
    bool zte, zmsk;
    GpuRect box;
    std::vector<u32> pages;
  };
  // Pages are 64 by 32 pixels, 10 to a row. The box from (64,0) to (140,40) starts in page 1 and
  // ends in column 2 of the second row, page 12, and everything between is marked, even pages the
  // box does not touch. The depth base 0x100 counts pages, hence 256.
  const std::vector<Case> cases = {
      {"inside one page", false, false, false, {0, 0, 10, 10}, {0}},
      {"inside one page, model on", true, false, false, {70, 0, 80, 10}, {1}},
      {"range from first to last page", false, false, false, {64, 0, 140, 40}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"depth written", true, true, false, {0, 0, 10, 10}, {0, 256}},
      {"depth masked", true, true, true, {0, 0, 10, 10}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset(1);
    gpu_page_tracking().model_on = c.model;
    // Bit 16 of this register enables the depth test.
    regs.ctx[0].test = c.zte ? 1 << 16 : 0;
    regs.ctx[0].zbuf = zbuf_reg(0x100, 0, c.zmsk);
    bump();
    // The table's corners are inclusive and a sprite's end is exclusive, hence the added 1.
    sprite(static_cast<float>(c.box.x0), static_cast<float>(c.box.y0), static_cast<float>(c.box.x1 + 1),
           static_cast<float>(c.box.y1 + 1));
    gpu_flush();
    const GpuPageTracking& t = gpu_page_tracking();
    std::vector<u32> marked, stamped;
    for (u32 i = 0; i < kPageCount; ++i) {
      if (t.rendered[i]) marked.push_back(i);
      if (t.stamps[i]) stamped.push_back(i);
    }
    EXPECT_EQ(marked, c.pages);
    EXPECT_EQ(stamped, c.model ? c.pages : std::vector<u32>{});
    if (c.model) {
      // The counter advances once per stamped range, not per page: colour gives 1, and written
      // depth makes it 2.
      EXPECT_EQ(t.stamp_counter, c.pages.size() > 1 && c.zte && !c.zmsk ? 2u : 1u);
    }
  }
}

// With the model off the reset leaves stamps as they were. With it on, the counter and the stamps
// restart at 1, not 0.
TEST_F(FlushTest, ResetPageTrackingOnlyWithTheModel) {
  gpu_page_tracking().stamps[3] = 9;
  gpu_reset_page_tracking();
  EXPECT_EQ(gpu_page_tracking().stamps[3], 9u);
  gpu_page_tracking().model_on = true;
  gpu_reset_page_tracking();
  EXPECT_EQ(gpu_page_tracking().stamp_counter, 1u);
  for (u64 s : gpu_page_tracking().stamps) EXPECT_EQ(s, 1u);
}

TEST_F(FlushTest, ProfileRecordDescribesTheRaster) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  // A non-null file turns recording on. It is cleared again before fclose so that the device never
  // holds a closed file.
  dev().profile_file = f;
  dev().ops = {upload(1, 0, 100, 0x20, 10, 0, {0, 0, 9, 9}, 10)};
  regs.ctx[0].tex0 = tex0_reg(0x2000, 10, 0x13, 6, 6);
  bump();
  draw(6 | kTME | kFST, {uv(vtx(0, 0), 0, 0), uv(vtx(8, 8), 8, 8)});
  sprite(40, 0, 41, 1);
  gpu_flush();
  dev().profile_file = nullptr;
  std::fclose(f);
  ASSERT_EQ(dev().profile_records.size(), 1u);
  const auto& [index, v] = dev().profile_records[0];
  // The index is a position in dispatch_list. The queued upload took 0, so the raster is 1.
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(dev().dispatch_list.at(index).pipeline, kPipeRaster);
  // The batch mixes a textured and a plain sprite. They lie in tiles (0,0) and (2,0), and the
  // flags and the texture format 0x13 are those of the textured one.
  const std::array<u32, 8> want = {2, 2, 2, 0, kKindSprite, 0x13u << 8 | 0x00 | 0x30u << 16,
                                   u32{F_TME | F_FST | F_ZMSK}, 1};
  EXPECT_EQ(v, want);
}

}  // namespace
