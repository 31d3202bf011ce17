// The field grid and the row buffers of unit 0x3D4000. The grid runs on an
// object-table fixture with the clear of unit 0x40C000 as written and the
// vector routines of unit 0x348000 and the field sum 0x3D3E00 as recording
// stubs: the stubs leave the grid's cells as the test filled them, so each
// cell's "sample" is the fixture's own vector and the new y, the w word and
// which cells are written are checked against a host loop over the same
// index arithmetic with the console's arithmetic. The row buffers run with
// the source-record reset 0x3D37C8 as a recording stub; the gp words, the
// buffers and the slot table are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/003d4000/unit_3d4000.h"
#include "tests/generated/common/services_test.h"

namespace {

using namespace services_test;
using U = kit::UnitInfo<0x3D4000>;

constexpr u32 kGrid = 0x3D43A8, kLiveStart = 0x3D45A8, kSlotStart = 0x3D4638, kFlagsReplayOff = 0x3D46F0,
              kFlagsRecord = 0x3D4708, kFlagsOff = 0x3D4718, kSave = 0x3D4728;
constexpr u32 kMemset = 0x40FA60, kAdd = 0x34A9C0, kFieldSum = 0x3D3E00, kScale = 0x34B338, kReset = 0x3D37C8;
constexpr u32 kTable = 0x260000, kArray = 0x262000, kBase = 0x261000;
constexpr u32 kArrayBytes = 17 * 0x110;  // rows 0-16, the stride fixed at 17 vectors
constexpr u32 kFrame = kSp - 0x100;

constexpr u32 kFlagA = kGp - 0x61C4, kFlagB = kGp - 0x61C0, kOffset = kGp - 0x61BC, kCount = kGp - 0x61B8,
              kBuffer = kGp - 0x61B0;
constexpr u32 kSlots = 0x01FB6EF0, kLive = 0x01FBE6F0, kSlotTable = 0x01FBF5F0;

class Grid : public Fixture<0x3D4000, 0x40C000, 0x348000, 0x3D0000> {};

// ---- 0x3D43A8 -----------------------------------------------------------------------------------

struct GridCase {
  const char* what;
  i16 last_col, last_row;
  float sx, sz, scale, sub;
};

// The cell's fixture sample: distinct, with negative x and z among them.
float cell_x(u32 r, u32 k) { return (k & 1 ? -1.0f : 1.0f) * (0.75f + 0.5f * r + 0.125f * k); }
float cell_z(u32 r, u32 k) { return (r & 1 ? -1.0f : 1.0f) * (2.5f - 0.25f * k + 0.375f * r); }

void place_grid(const GridCase& g) {
  std::memset(ram(kTable), 0x5A, 0x300);
  wr16(kTable + 0x06, static_cast<u16>(g.last_col));
  wr16(kTable + 0x08, static_cast<u16>(g.last_row));
  wrf(kTable + 0x14, g.sx);
  wrf(kTable + 0x18, g.sz);
  wr32(kTable + 0x2F0, kArray);
  wr32(kGp - 0x6970, kTable);
  for (u32 r = 0; r < 17; ++r)
    for (u32 k = 0; k < 17; ++k) {
      const u32 a = kArray + r * 0x110 + k * 0x10;
      wrf(a + 0, cell_x(r, k));
      wr32(a + 4, 0xC1C1C1C1);
      wrf(a + 8, cell_z(r, k));
      wr32(a + 12, 0xD2D2D2D2);
    }
  wrf(kBase + 0, 100.0f);
  wrf(kBase + 4, -7.0f);
  wrf(kBase + 8, 33.0f);
  wrf(kBase + 12, 1.0f);
  std::memset(ram(kFrame), 0x77, 0x20);  // the work vectors: cleared, then filled
}

harness::Setup grid_setup(const GridCase& g) {
  return {.init = from_marked(kSp, kGp,
                              [g](EeContext& c) {
                                place_grid(g);
                                c.gpr[a0].lo = kBase;
                                c.fpr[12] = bits(g.scale);
                                c.fpr[13] = bits(g.sub);
                                for (u32 f = 20; f <= 26; ++f) c.fpr[f] = 0x41000000u + f;
                              }),
          .memory = {{ram(kArray), kArrayBytes}, {ram(kFrame), 0x20}},
          .writes = {{kArray, kArrayBytes}}};
}

// Column 0's x and row 0's z, in the routine's order of operations.
u32 start_x(const GridCase& g) {
  const u32 half = bits(0.5f);
  const u32 f22 = fpu_mul(bits(g.sx) ^ 0x80000000u, fpu_mul(fpu_cvt_s(g.last_col), half));
  return fpu_sub(f22, fpu_mul(bits(g.sx), half));
}
u32 start_z(const GridCase& g) {
  const u32 half = bits(0.5f);
  const u32 f21 = fpu_mul(bits(g.sz) ^ 0x80000000u, fpu_mul(fpu_cvt_s(g.last_row), half));
  return fpu_sub(f21, fpu_mul(bits(g.sz), half));
}

// The point each cell was sampled at: at the store of the cell's w word the
// second work vector still holds the cell's x and z. Chains to the harness's
// own hook, which keeps checking every store.
struct Sampled {
  u32 cell, x, y, z;
};
std::vector<Sampled> g_sampled;
void (*g_harness_hook)(u32, u32) = nullptr;
void sample_hook(u32 addr, u32 bytes) {
  if (addr >= kArray && addr < kArray + kArrayBytes && (addr - kArray) % 16 == 12)
    g_sampled.push_back({addr - 12, rd32(kFrame + 0x10), rd32(kFrame + 0x14), rd32(kFrame + 0x18)});
  g_harness_hook(addr, bytes);
}
struct SampleHook {
  SampleHook() {
    g_sampled.clear();
    g_harness_hook = kit::store_hook;
    kit::store_hook = sample_hook;
  }
  ~SampleHook() { kit::store_hook = g_harness_hook; }
};

TEST_F(Grid, EveryCellSampledAtItsPoint) {
  const GridCase cases[] = {
      {"one cell", 0, 0, 4.0f, 6.0f, 2.0f, 0.5f},
      {"3 columns by 2 rows, a negative row spacing", 2, 1, 1.5f, -2.25f, 0.25f, -3.0f},
      {"the full width, 4 rows", 16, 3, 0.5f, 0.75f, 1.0f, 0.0f},
      {"2 columns by 5 rows, spacings not exact halves", 1, 4, 0.3f, 1.7f, 1.0f, 0.0f},
  };
  for (const auto& g : cases) {
    SCOPED_TRACE(g.what);
    std::vector<Sampled> runs;
    {
      SampleHook hook;
      harness::checked_run(kGrid, grid_setup(g));
      runs = g_sampled;
    }
    // A host loop over the same index arithmetic, row by row.
    std::vector<Sampled> want;
    for (i32 r = 0; r <= g.last_row; ++r)
      for (i32 k = 0; k <= g.last_col; ++k)
        want.push_back({kArray + static_cast<u32>(r) * 0x110 + static_cast<u32>(k) * 0x10,
                        fpu_add(fpu_mul(fpu_cvt_s(k), bits(g.sx)), start_x(g)), 0,
                        fpu_add(fpu_mul(fpu_cvt_s(r), bits(g.sz)), start_z(g))});
    // Each run of the three modes (and the plain outcome's) stores them alike.
    ASSERT_GE(runs.size(), 3 * want.size());
    ASSERT_EQ(runs.size() % want.size(), 0u);
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const Sampled& w = want[i % want.size()];
      EXPECT_EQ(runs[i].cell, w.cell) << i;
      EXPECT_EQ(runs[i].x, w.x) << i;
      EXPECT_EQ(runs[i].y, 0u) << i;
      EXPECT_EQ(runs[i].z, w.z) << i;
    }
  }
}

TEST_F(Grid, EveryCellSampledScaledAndGivenItsNewY) {
  const GridCase cases[] = {
      {"one cell", 0, 0, 4.0f, 6.0f, 2.0f, 0.5f},
      {"3 columns by 2 rows", 2, 1, 1.5f, -2.25f, 0.25f, -3.0f},
      {"the full width, 4 rows", 16, 3, 0.5f, 0.75f, 1.0f, 0.0f},
  };
  for (const auto& g : cases) {
    SCOPED_TRACE(g.what);
    // The add's stub leaves a sum vector of its own at sp: the field is
    // sampled at its x, y and z.
    harness::Setup st = grid_setup(g);
    st.init = [g, inner = st.init](EeContext& c) {
      inner(c);
      std::vector<u8> sum(16);
      const u32 v[4] = {bits(11.5f), bits(-2.25f), bits(0.125f), bits(1.0f)};
      std::memcpy(sum.data(), v, 16);
      harness::script(kAdd, {.v0 = 0, .f0 = 0, .writes = {{ram(kFrame), sum}}});
    };
    const harness::Outcome o = harness::checked_run(kGrid, st);
    const u32 cols = static_cast<u32>(g.last_col) + 1, rows = static_cast<u32>(g.last_row) + 1;
    // Per cell, row by row: the add, the field sum, the scale (the clear
    // runs as written).
    ASSERT_EQ(o.calls.size(), 3 * rows * cols);
    std::size_t i = 0;
    for (u32 r = 0; r < rows; ++r)
      for (u32 k = 0; k < cols; ++k, i += 3) {
        SCOPED_TRACE(testing::Message() << "row " << r << " column " << k);
        const u32 cell = kArray + r * 0x110 + k * 0x10;
        EXPECT_EQ(o.calls[i].target, kAdd);
        EXPECT_EQ(o.calls[i].a[0], kFrame);
        EXPECT_EQ(o.calls[i].a[1], kBase);
        EXPECT_EQ(o.calls[i].a[2], kFrame + 0x10);
        EXPECT_EQ(o.calls[i + 1].target, kFieldSum);
        EXPECT_EQ(o.calls[i + 1].a[0], cell);
        EXPECT_EQ(o.calls[i + 1].f12, bits(11.5f));
        EXPECT_EQ(o.calls[i + 1].f13, bits(-2.25f));
        EXPECT_EQ(o.calls[i + 2].target, kScale);
        EXPECT_EQ(o.calls[i + 2].a[0], cell);
        EXPECT_EQ(o.calls[i + 2].a[1], cell);
        EXPECT_EQ(o.calls[i + 2].f12, bits(g.scale));
        // The stubs leave x and z: y from them, w the word 0.
        const u32 x = bits(cell_x(r, k)), z = bits(cell_z(r, k));
        const u32 len = fpu_sqrt(fpu_add(fpu_mul(z, z), fpu_mul(x, x)));
        EXPECT_EQ(rd32(cell + 0), x);
        EXPECT_EQ(rd32(cell + 4), fpu_sub(len ^ 0x80000000u, bits(g.sub)));
        EXPECT_LE(rdf(cell + 4), -g.sub);
        EXPECT_EQ(rd32(cell + 8), z);
        EXPECT_EQ(rd32(cell + 12), 0u);
      }
    // Nothing else of the array written.
    for (u32 r = 0; r < 17; ++r)
      for (u32 k = 0; k < 17; ++k)
        if (r >= rows || k >= cols) {
          EXPECT_EQ(rd32(kArray + r * 0x110 + k * 0x10 + 4), 0xC1C1C1C1u);
          EXPECT_EQ(rd32(kArray + r * 0x110 + k * 0x10 + 12), 0xD2D2D2D2u);
        }
    // The work vector holds the last cell's point: x, 0.0, z, 1.0.
    const u32 last_x = fpu_add(fpu_mul(fpu_cvt_s(g.last_col), bits(g.sx)), start_x(g));
    const u32 last_z = fpu_add(fpu_mul(fpu_cvt_s(g.last_row), bits(g.sz)), start_z(g));
    EXPECT_EQ(rd32(kFrame + 0x10), last_x);
    EXPECT_EQ(rd32(kFrame + 0x14), 0u);
    EXPECT_EQ(rd32(kFrame + 0x18), last_z);
    EXPECT_EQ(rdf(kFrame + 0x1C), 1.0f);
    for (u32 f = 20; f <= 26; ++f) EXPECT_EQ(o.ctx.fpr[f], 0x41000000u + f);
    EXPECT_EQ(o.ctx.fpr[14], bits(0.125f)) << "z of the sum, the third argument";
    EXPECT_EQ(o.ctx.lo.lo, 0x110u * static_cast<u32>(g.last_row)) << "the last row's MULT";
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, at, t0, t1, t2, t3, t4, t5, t6, t7, t8,
                                                t9, gp, sp, ra}));
  }
  // One cell: the point lies half a spacing before the base on both axes.
  EXPECT_EQ(value(start_x(cases[0])), -2.0f);
  EXPECT_EQ(value(start_z(cases[0])), -3.0f);
}

TEST_F(Grid, NegativeLastIndicesWriteNothing) {
  const GridCase rows_none = {"last row -1", 3, -1, 1.0f, 1.0f, 1.0f, 0.0f};
  const GridCase cols_none = {"last column -1", -1, 2, 1.0f, 1.0f, 1.0f, 0.0f};
  const GridCase both = {"last column -32768, last row 2", -32768, 2, 1.0f, 1.0f, 1.0f, 0.0f};
  for (const GridCase& g : {rows_none, cols_none, both}) {
    SCOPED_TRACE(g.what);
    const harness::Outcome o = harness::checked_run(kGrid, grid_setup(g));
    EXPECT_TRUE(o.calls.empty());
    for (const auto& st : o.stores) EXPECT_FALSE(st.addr >= kArray && st.addr < kArray + kArrayBytes);
    // The second work vector cleared, its w set to 1.0; the first untouched.
    EXPECT_EQ(rd32(kFrame + 0x10), 0u);
    EXPECT_EQ(rd32(kFrame + 0x14), 0u);
    EXPECT_EQ(rd32(kFrame + 0x18), 0u);
    EXPECT_EQ(rdf(kFrame + 0x1C), 1.0f);
    EXPECT_EQ(rd32(kFrame + 0x00), 0x77777777u);
  }
  // 43 words to the clear's return, 10 to the BLTZ's slot, 19 of restores
  // and return; with rows: v1 = 0x110 (1), per row the head (7) and the row
  // test (4, the BEQL's slot charged).
  EXPECT_EQ(harness::own_cycles(kGrid, kGrid, kLiveStart, grid_setup(rows_none)).own, 43u + 10u + 19u);
  EXPECT_EQ(harness::own_cycles(kGrid, kGrid, kLiveStart, grid_setup(cols_none)).own,
            43u + 10u + 1u + 3u * (7u + 4u) + 19u);
}

TEST_F(Grid, ChargesPerCellAndRow) {
  // A row with cells adds the conversion (3) and per cell 12 + 7 + 4 + 13.
  const GridCase one = {"one cell", 0, 0, 4.0f, 6.0f, 2.0f, 0.5f};
  const GridCase six = {"3 columns by 2 rows", 2, 1, 1.5f, -2.25f, 0.25f, -3.0f};
  EXPECT_EQ(harness::own_cycles(kGrid, kGrid, kLiveStart, grid_setup(one)).own,
            43u + 10u + 1u + (7u + 3u + 36u + 4u) + 19u);
  EXPECT_EQ(harness::own_cycles(kGrid, kGrid, kLiveStart, grid_setup(six)).own,
            43u + 10u + 1u + 2u * (7u + 3u + 3u * 36u + 4u) + 19u);
}

// ---- the row buffers ------------------------------------------------------------------------------

// The gp words, each distinct, and the word between them that nothing writes.
void place_words(u32 count) {
  wr32(kFlagA, 0xA1A1A1A1);
  wr32(kFlagB, 0xB2B2B2B2);
  wr32(kOffset, 0xC3C3C3C3);
  wr32(kCount, count);
  wr32(kGp - 0x61B4, 0xD4D4D4D4);
  wr32(kBuffer, 0xE5E5E5E5);
}
const harness::Spans kWords = {{kFlagA, 0x0C}, {kCount, 4}, {kBuffer, 4}};

// The four source records reset in order, the loop's MULT leaving LO = 0xC0.
void expect_resets(const harness::Outcome& o) {
  ASSERT_EQ(o.calls.size(), 4u);
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_EQ(o.calls[i].target, kReset);
    EXPECT_EQ(o.calls[i].a[0], 0x44B100u + 0x30 * i);
  }
  EXPECT_EQ(o.ctx.lo.lo, 0xC0u);
  EXPECT_EQ(o.ctx.hi.lo, 0u);
  EXPECT_EQ(rd32(kGp - 0x61B4), 0xD4D4D4D4u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
}

struct Offset {
  u32 count, arg;
  i32 offset;
};

TEST_F(Grid, LiveStartSetsTheWordsAndTheOffset) {
  const Offset cases[] = {
      {5, 10, 115},    // one addition of 120
      {5, 200, -75},   // below -120: still negative
      {5, 5, 0},       // 0 is not negative
      {5, 6, 119},     // -1
      {0x80000000u, 1, 0x7FFFFFFF},  // the subtraction wraps, no trap
      {130, 10, 120},  // no bound from above
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.count << " - " << k.arg);
    const harness::Setup st{.init = from_marked(kSp, kGp,
                                                [k](EeContext& c) {
                                                  place_words(k.count);
                                                  c.gpr[a0].lo = k.arg;
                                                }),
                            .writes = kWords};
    const harness::Outcome o = harness::checked_run(kLiveStart, st);
    expect_resets(o);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 8u);
    EXPECT_EQ(rd32(kFlagA), 1u);
    EXPECT_EQ(rd32(kFlagB), 0u);
    EXPECT_EQ(static_cast<i32>(rd32(kOffset)), k.offset);
    EXPECT_EQ(rd32(kCount), k.count) << "read only";
    EXPECT_EQ(rd32(kBuffer), 8u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, sp, gp, ra}));
    // 12 words, four turns of 6, 7 to the BGEZ's slot, 2 on the negative
    // path, 9 to the return.
    const bool neg = static_cast<i32>(k.count - k.arg) < 0;
    EXPECT_EQ(harness::own_cycles(kLiveStart, kLiveStart, kSlotStart, st).own, 52u + (neg ? 2u : 0u));
  }
}

TEST_F(Grid, SlotStartReadsTheSlotsCount) {
  const struct {
    u32 slot, arg;
    i32 offset;
  } cases[] = {{3, 10, 115}, {3, 200, -75}, {0, 0x10, 0x72 - 0x10}, {7, 0xFFFFFFFFu, 0x7F},
               {3, 5, 0},     // the count itself: an offset of 0 is kept
               {3, 6, 0x77}};  // one past it: -1 + 120
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "slot " << k.slot << ", " << k.arg);
    const harness::Setup st{.init = from_marked(kSp, kGp,
                                                [k](EeContext& c) {
                                                  place_words(0x99);
                                                  // Each slot's count word distinct: slot 3 holds 5.
                                                  const u32 counts[8] = {0x72, 0x11, 0x22, 5, 0x44, 0x55, 0x66, 0x7E};
                                                  for (u32 i = 0; i < 8; ++i) wr32(kSlotTable + 4 * i, counts[i]);
                                                  c.gpr[a0].lo = k.slot;
                                                  c.gpr[a1].lo = k.arg;
                                                }),
                            .writes = kWords};
    const harness::Outcome o = harness::checked_run(kSlotStart, st);
    expect_resets(o);
    const u32 saved = rd32(kSlotTable + 4 * k.slot);
    EXPECT_EQ(k.slot == 3 ? saved : 5u, 5u) << "slot 3 reads 0x01FBF5FC";
    EXPECT_EQ(rd32(kFlagA), 1u);
    EXPECT_EQ(rd32(kFlagB), 0u);
    EXPECT_EQ(rd32(kCount), saved);
    EXPECT_EQ(rd32(kBuffer), k.slot);
    EXPECT_EQ(static_cast<i32>(rd32(kOffset)), k.offset);
    EXPECT_EQ(o.ctx.gpr[v0].lo, static_cast<u64>(static_cast<i64>(k.offset)));
    EXPECT_EQ(o.ctx.gpr[a0].lo, saved);
    EXPECT_EQ(o.ctx.gpr[v1].lo, 1u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, sp, gp, ra}));
    // 16 words, four turns of 6, 11 to the BGEZ's slot, 2 on the negative
    // path, 9 to the return.
    EXPECT_EQ(harness::own_cycles(kSlotStart, kSlotStart, kFlagsReplayOff, st).own,
              60u + (static_cast<i32>(saved - k.arg) < 0 ? 2u : 0u));
  }
}

TEST_F(Grid, FlagSettersStoreAsTabled) {
  constexpr u32 kKept = 0xFFFFFFFFu;
  const struct {
    u32 start;
    u64 v0;
    u32 a, b, count, words;
  } cases[] = {
      {kFlagsReplayOff, 1, 0, 1, 0, 5},
      {kFlagsRecord, 1, 0, 1, kKept, 4},
      {kFlagsOff, harness::register_mark(v0), 0, 0, kKept, 3},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.start);
    const harness::Setup st{.init = from_marked(kSp, kGp, [](EeContext&) { place_words(0x33333333); }),
                            .writes = kWords};
    const harness::Outcome o = harness::checked_run(k.start, st);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(rd32(kFlagA), k.a);
    EXPECT_EQ(rd32(kFlagB), k.b);
    EXPECT_EQ(rd32(kCount), k.count == kKept ? 0x33333333u : k.count);
    EXPECT_EQ(rd32(kOffset), 0xC3C3C3C3u);
    EXPECT_EQ(rd32(kBuffer), 0xE5E5E5E5u);
    EXPECT_EQ(o.stores.size(), k.count == 0 ? 3u : 2u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, sp, gp, ra}));
    EXPECT_EQ(o.cycles, k.words);
  }
}

u8 live_byte(u32 i) { return static_cast<u8>(i * 7 + 3 + (i >> 8)); }

harness::Setup save_setup(u32 slot) {
  return {.init = from_marked(kSp, kGp,
                              [slot](EeContext& c) {
                                std::memset(ram(kSlots), 0xEE, 8 * 0xF00);
                                for (u32 i = 0; i < 0xF00; ++i) ram(kLive)[i] = live_byte(i);
                                for (u32 i = 0; i < 8; ++i) wr32(kSlotTable + 4 * i, 0x5100 + i);
                                wr32(kCount, 0x8000004B);
                                c.gpr[a0].lo = slot;
                              }),
          .memory = {{ram(kSlots), 9 * 0xF00 + 0x20}},
          .writes = {{kSlots + slot * 0xF00, 0xF00}, {kSlotTable + 4 * slot, 4}}};
}

TEST_F(Grid, SaveCopiesTheLiveBufferIntoItsSlot) {
  for (u32 slot : {7u, 0u, 3u}) {
    SCOPED_TRACE(testing::Message() << "slot " << slot);
    const harness::Outcome o = harness::checked_run(kSave, save_setup(slot));
    const u32 dst = kSlots + slot * 0xF00;
    if (slot == 7) {
      EXPECT_EQ(dst, 0x01FBD7F0u);
      EXPECT_EQ(dst + 0xF00, 0x01FBE6F0u) << "the last byte 0x01FBE6EF";
    }
    for (u32 i = 0; i < 0xF00; ++i) ASSERT_EQ(ram(dst)[i], live_byte(i)) << i;
    for (u32 k = 0; k < 8; ++k) {
      if (k == slot) continue;
      for (u32 i = 0; i < 0xF00; ++i) ASSERT_EQ(ram(kSlots + k * 0xF00)[i], 0xEE) << k << " " << i;
    }
    for (u32 i = 0; i < 0xF00; ++i) ASSERT_EQ(ram(kLive)[i], live_byte(i));
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(rd32(kSlotTable + 4 * i), i == slot ? 0x8000004Bu : 0x5100 + i);
    if (slot == 7) {
      EXPECT_EQ(rd32(0x01FBF60C), 0x8000004Bu);
    }
    // 240 qword stores, in order.
    ASSERT_EQ(o.stores.size(), 241u);
    for (u32 i = 0; i < 240; ++i) EXPECT_EQ(o.stores[i].addr, dst + 16 * i);
    EXPECT_EQ(o.ctx.lo.lo, slot * 0xF00);
    EXPECT_EQ(o.ctx.gpr[t3].lo, slot * 0xF00);
    EXPECT_EQ(o.ctx.gpr[t4].lo, slot * 4);
    EXPECT_EQ(o.ctx.gpr[t0].lo, 0x78u);
    EXPECT_EQ(o.ctx.gpr[a1].lo, 2u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {a0, a1, a2, a3, t0, t1, t2, t3, t4, v0, v1, sp, gp, ra}));
    // 8 words, per row the head (4), two turns of 10 and the row test (5);
    // 5 to the return.
    EXPECT_EQ(o.cycles, 8u + 120u * (4u + 20u + 5u) + 5u);
  }
}

TEST_F(Grid, SaveTakesTheSlotAsASignedNumber) {
  // Slot -1 lands just below buffer 0 and the first count word; slot 2^31
  // wraps onto slot 0 (its offsets lose the top bit). HI shows the signed
  // product.
  const struct {
    u32 slot, dst, word, hi, lo;
  } cases[] = {{0xFFFFFFFFu, kSlots - 0xF00, kSlotTable - 4, 0xFFFFFFFFu, 0xFFFFF100u},
               {0x80000000u, kSlots, kSlotTable, 0xFFFFF880u, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "slot " << std::hex << k.slot);
    const u32 low = kSlots - 0xF00, bytes = 10 * 0xF00 + 0x20;  // from slot -1 to the count words
    harness::Setup s = save_setup(0);
    s.init = harness::chained(s.init, [low, k](EeContext& c) {
               std::memset(ram(low), 0xEE, 0xF00);
               c.gpr[a0].lo = sx(k.slot);
             }).init;
    s.memory = {{ram(low), bytes}};
    s.writes = {{k.dst, 0xF00}, {k.word, 4}};
    const harness::Outcome o = harness::checked_run(kSave, s);
    std::vector<u8> want(bytes, 0xEE);
    for (u32 i = 0; i < 0xF00; ++i) want[k.dst - low + i] = live_byte(i);
    for (u32 i = 0; i < 0xF00; ++i) want[kLive - low + i] = live_byte(i);
    for (u32 i = 0; i < 8; ++i) {
      const u32 w = 0x5100 + i;
      std::memcpy(&want[kSlotTable + 4 * i - low], &w, 4);
    }
    const u32 count = 0x8000004B;  // for slot -1 over the live buffer's last word, after the copy
    std::memcpy(&want[k.word - low], &count, 4);
    u3d4000::expect_same(o.memory[0], want, low);
    EXPECT_EQ(o.ctx.hi.lo, sx(k.hi));
    EXPECT_EQ(o.ctx.lo.lo, sx(k.lo));
    EXPECT_EQ(o.ctx.gpr[t3].lo, sx(k.lo));
    EXPECT_EQ(o.cycles, 8u + 120u * (4u + 20u + 5u) + 5u);
  }
}

// ---- every entry ----------------------------------------------------------------------------------

constexpr u32 kScratch = 0x200000, kScratchBytes = 0x2000;

TEST_F(Grid, EveryEntryStartsAtItsLabelAndEnds) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<U>({{0x3D43A8, 0x3D47A8}});
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         std::memset(ram(kScratch), 0, kScratchBytes);
                                         for (u32 off = 0; off < 0x100; off += 8) wr64(kSp + off, 0x1000);
                                         for (u32 r = 1; r < 32; ++r)
                                           if (r != sp && r != gp && r != ra) c.gpr[r].lo = kScratch;
                                         // The object table in the scratch: one cell, its array after it.
                                         wr32(kGp - 0x6970, kScratch);
                                         wr32(kScratch + 0x2F0, kScratch + 0x400);
                                         // Inside the grid's loops: row 0 of one cell.
                                         c.gpr[a1].lo = 0;
                                         c.gpr[s1].lo = 0;
                                         c.gpr[v1].lo = 0x110;
                                         c.gpr[s2].lo = 1;
                                         c.gpr[s4].lo = 0;
                                         c.gpr[s5].lo = 0;
                                         c.gpr[s6].lo = 0;
                                         c.gpr[s3].lo = kScratch + 0x400;
                                         c.gpr[s0].lo = kScratch + 0x400;
                                         c.gpr[s7].lo = kSp + 0x10;
                                         const u32 at_entry = harness::sweep_address();
                                         if (at_entry >= 0x3D4728) {
                                           // The save's loops from its last row, slot 0.
                                           c.gpr[a0].lo = 0;
                                           c.gpr[a1].lo = 0;
                                           c.gpr[v1].lo = 0x77;
                                           c.gpr[a2].lo = 0x77 * 32;
                                           c.gpr[a3].lo = 0x77 * 32;
                                           c.gpr[t0].lo = 0x78;
                                           c.gpr[t1].lo = kSlots;
                                           c.gpr[t2].lo = kLive;
                                           c.gpr[t3].lo = 0;
                                           c.gpr[t4].lo = 0;
                                         }
                                       }),
                   // The cell, the gp words, slot 0 and its table word.
                   .writes = {{kScratch, kScratchBytes}, {kFlagA, 0x18}, {kSlots, 0xF00}, {kSlotTable, 4}},
                   .frame = 0x100};
  const auto failures = harness::sweep_entries<U>(mine, s);
  for (const auto& f : failures) ADD_FAILURE() << f;
  EXPECT_EQ(mine.size() - 1, 19u);
}

}  // namespace
