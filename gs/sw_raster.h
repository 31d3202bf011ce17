#pragma once
// The software rasteriser: draws one kicked primitive into local memory.
#include "gs/regs.h"

namespace ps2::gs {

// `n` is the vertex count of the primitive's type (1 point, 2 line or sprite,
// 3 triangle); `v` holds the vertices oldest first.
void sw_draw_primitive(const Regs& r, const Vertex* v, int n);
// Nothing to reset; kept for the GS reset sequence.
void sw_reset();
// Flat sprites that read nothing per pixel are filled row by row, the same
// words the per-pixel pipeline writes; false runs that pipeline for them too
// (tests compare the two).
void sw_set_span_fill(bool on);

// The form that draws triangles: SSE2 on every x86-64 host (the reference),
// AVX2 or AVX-512 where the CPU and OS have them, the widest picked at
// start-up. All write the same memory. Selecting a form this host or build
// cannot run returns false and keeps the current one; not while another
// thread draws.
enum class SwPath { Sse2, Avx2, Avx512 };
bool sw_select_path(SwPath path);
SwPath sw_path();

}  // namespace ps2::gs
