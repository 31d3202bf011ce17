#pragma once
// Differential raster harness: the same primitives drawn by the software
// rasteriser into software local memory and by the GS program's raster entry
// on the device, starting from the same memory and CLUT, then compared word
// for word. The records the device reads are encoded here from the register
// record, in the layout the program's `load_setup` and `shade_at` read.
#include <string>
#include <vector>

#include "gs/regs.h"
#include "runtime/types.h"
#include "tests/gpu/gpu_shader_rig.h"

namespace gputest {

struct DiffPrim {
  u64 prim;  // PRIM register value (context 0)
  ps2::gs::Vertex v[3];
  u32 n;
};

class DiffHarness {
 public:
  // Device at `scale`; false with `error` set when there is none.
  // column_rows as ShaderRig::build.
  bool open(u32 scale, std::string& error, u32 column_rows = 0);
  u32 backend() const { return rig_.backend(); }
  const std::vector<std::string>& errors() const { return rig_.errors(); }

  // Copies software local memory into `vram` (every sample) and the
  // register record's CLUT into slot 0.
  void upload(const ps2::gs::Regs& r);
  // Draws in software now and queues the primitive for the device.
  void draw(ps2::gs::Regs& r, const DiffPrim& p);
  // Queues the primitive for the device only.
  void queue(ps2::gs::Regs& r, const DiffPrim& p);
  // Waits until the device has finished everything submitted.
  void finish();
  // One raster dispatch over every tile of `width` x `height` pixels. With
  // a window [lo, hi) of GS words, a snapshot dispatch copies it first and
  // the raster reads texels there from the copy.
  void run(u32 width, u32 height, u32 window_lo = 0, u32 window_hi = 0);
  // GS memory words [first, first + count) from sample `k` of each word.
  std::vector<u32> gpu_words(u32 first, u32 count, u32 k = 0);
  u32 scale() const { return scale_; }

 private:
  ShaderRig rig_;
  u32 scale_ = 1;
  std::vector<u32> prims_, setups_;
};

// Setup and primitive records of one primitive (exposed for the table).
void encode_setup(const ps2::gs::Regs& r, u32 setup[25]);
bool encode_prim(const ps2::gs::Regs& r, const DiffPrim& p, u32 setup_index, u32 rec[28]);

// Register-field helpers for building scenes.
u64 frame_reg(u32 fbp, u32 fbw, u32 psm, u32 fbmsk = 0);
u64 zbuf_reg(u32 zbp, u32 psm, bool zmsk = false);
u64 test_reg(u32 ate, u32 atst, u32 aref, u32 afail, u32 date, u32 datm, u32 zte, u32 ztst);
u64 alpha_reg(u32 a, u32 b, u32 c, u32 d, u32 fix);
u64 tex0_reg(u32 tbp, u32 tbw, u32 psm, u32 tw, u32 th, u32 tcc, u32 tfx, u32 cpsm = 0, u32 csa = 0);
u64 clamp_reg(u32 wms, u32 wmt, u32 minu, u32 maxu, u32 minv, u32 maxv);
u64 scissor_reg(u32 x0, u32 x1, u32 y0, u32 y1);
// PRIM: type, IIP, TME, FGE, ABE, FST.
u64 prim_reg(u32 type, bool iip, bool tme, bool fge, bool abe, bool fst);
ps2::gs::Vertex vtx(float x, float y, u32 z, u32 rgba, float s = 0, float t = 0, float q = 1, u32 u = 0,
                    u32 v = 0, u8 f = 0);

}  // namespace gputest
