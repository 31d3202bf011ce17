#pragma once
// Primitive set-up, the pending batch and its flush into dispatch records.
// Render thread only; nothing is locked.
#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "gs/regs.h"
#include "runtime/types.h"

namespace ps2::gpu {

// Record sizes the shader's `load_setup` and raster entry read.
constexpr u32 kSetupWords = 25;
constexpr u32 kPrimWords = 28;
// Tile lists index primitives with 16 bits.
constexpr u32 kMaxBatchPrims = 65536;
constexpr u32 kPageBytes = 8192;
constexpr u32 kPageCount = 512;

// `flags` bits of a setup record.
enum SetupFlag : u32 {
  F_IIP = 1,
  F_TME = 2,
  F_FGE = 4,
  F_ABE = 8,
  F_FST = 16,
  F_ZMSK = 32,
  F_ATE = 64,
  F_DATE = 128,
  F_DATM = 256,
  F_ZTE = 512,
  F_PABE = 1024,
  F_COLCLAMP = 2048,
  F_FBA = 4096,
  F_TCC = 8192,
  F_BILINEAR = 16384,
  F_AEM = 32768,
};

// Setup record word indices.
enum SetupWord : u32 {
  S_FLAGS = 0, S_FBP, S_FBW, S_FPSM, S_FBMSK, S_ZBP, S_ZPSM, S_MODES, S_AREF, S_FIX,
  S_SCAX, S_SCAY, S_TBP, S_TBW, S_TPSM, S_TWTH, S_CPSM, S_CSA, S_MINMAXU, S_MINMAXV,
  S_TA, S_FOGCOL, S_CLUT, S_ZMAX, S_DEC,
};

// Primitive kinds of record word 1.
enum PrimKind : u32 { kKindTriangle = 0, kKindSprite = 1, kKindLine = 2, kKindPoint = 3 };

// Inclusive rectangle.
struct GpuRect {
  i32 x0, y0, x1, y1;
};

struct GpuSpan {
  u64 start = 0, end = 0;  // [start, end) GS byte addresses
};

// Leaves new elements of a resize uninitialised: set-up writes every word of
// a record itself, and zero-filling it first costs as much as the record.
template <typename T>
struct GpuUninitAlloc : std::allocator<T> {
  using value_type = T;
  template <typename U>
  struct rebind {
    using other = GpuUninitAlloc<U>;
  };
  GpuUninitAlloc() = default;
  template <typename U>
  GpuUninitAlloc(const GpuUninitAlloc<U>&) noexcept {}
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
};

// The pending batch.
struct GpuBatch {
  std::vector<u32, GpuUninitAlloc<u32>> prims;  // kPrimWords per primitive, kick order
  std::vector<u32> setups;   // kSetupWords per setup
  std::vector<u32> boxes;    // record words 2 and 3 per primitive
  std::vector<GpuSpan> tex_spans;
  u64 key = ~0ull;           // ~0: no batch open
  u32 fbp = 0, fbw = 0, fpsm = 0, zbp = 0, zpsm = 0;
  GpuRect box{0x40000000, 0x40000000, -1, -1};  // union of the boxes
  u32 texflush_mark = 0;
  bool tests_z = false;
  bool writes_z = false;
  // Frame and Z spans of `box`, valid while `spans_box` equals it.
  bool spans_valid = false;
  GpuRect spans_box{};
  GpuSpan frame_span, z_span;

  u32 prim_count() const { return static_cast<u32>(prims.size() / kPrimWords); }
  bool empty() const { return prims.empty(); }
};

// The setup that consecutive primitives share until the state changes.
struct GpuCurrentSetup {
  bool valid = false;
  u32 generation = 0;
  u64 prim = 0;      // effective PRIM word
  u32 clut_slot = 0;
  u32 words[kSetupWords] = {};
  u64 target_key = 0;
  GpuSpan tex_span;
  // Set while `words` is the setup list's entry `setup_index`.
  bool in_batch = false;
  u32 setup_index = 0;
};

// CPU-side record of drawn pages.
struct GpuPageTracking {
  std::array<u8, kPageCount> rendered{};  // set: last writer was drawing
  std::array<u64, kPageCount> stamps{};   // page write stamps (CLUT cache model)
  u64 stamp_counter = 0;
  u64 touches = 0;
  bool model_on = false;  // the CLUT cache model stamps pages
  u64 resets = 0;
};

// Counters of the flush for the end-of-run report.
struct GpuFlushStats {
  u64 flushes = 0;        // flushes that drew a batch
  u64 prims = 0;
  u64 tiles = 0;
  u64 tile_entries = 0;
  u64 snapshots = 0;
};

GpuBatch& gpu_batch();
GpuCurrentSetup& gpu_current_setup();
GpuPageTracking& gpu_page_tracking();
GpuFlushStats& gpu_flush_stats();
// Forgets the batch, the current setup and the page marks (tests, state load).
void gpu_batch_reset();

// Target key: fbp 0-13, fbw 14-19, fpsm 20-25, zbp 26-39, zpsm 40-45.
u64 gpu_target_key(u32 fbp, u32 fbw, u32 fpsm, u32 zbp, u32 zpsm);

// Page width and height in pixels of `psm`.
void gpu_page_dims(u32 psm, u32& pw, u32& ph);
// Gives the pages of [start, end) (at most all 512) a fresh write stamp for
// the CLUT-cache model; false when the model is off or the span is empty.
bool gpu_stamp_pages(u64 start, u64 end);
// Marks the pages of [start, end) as drawn on the GPU.
void gpu_mark_pages(u64 start, u64 end);
// Page offset of (x, y) (negatives as 0) in a buffer of width bw and `psm`.
u64 gpu_page_offset(u32 bw, u32 psm, i32 x, i32 y);
// From the base bp * 256 to the end of the page holding (x1, y1).
void gpu_page_span(u64& start, u64& end, u32 bp, u32 bw, u32 psm, i32 x0, i32 y0, i32 x1,
                   i32 y1);
// Recomputes the cached frame and Z spans when the union box changed.
void gpu_update_target_spans();
// Texels the primitive may read under the current setup; false when they
// cannot be bounded (q <= 0, NaN, infinity, REGION_REPEAT).
bool gpu_prim_texel_bounds(const ps2::gs::Vertex* v, u32 n, u32 type, bool uv_mode, GpuRect& r);
// The current texture is addressed like the batch's frame.
bool gpu_same_buffer_layout();
bool gpu_rect_overlaps_dirty(const GpuRect& r);

// `gpu_draw`'s body: set-up, hazards and the append of one primitive.
void gpu_draw_prim(const ps2::gs::Regs& r, const ps2::gs::Vertex* v, u32 n);

// Turns queued operations and the pending batch into arena words, params
// slots and dispatch records.
void gpu_flush();
void gpu_reset_page_tracking();

// Tile range of an inclusive pixel box at `scale`: first/last column and row.
void gpu_box_tiles(const GpuRect& box, u32 scale, u32& c0, u32& c1, u32& r0, u32& r1);

}  // namespace ps2::gpu
