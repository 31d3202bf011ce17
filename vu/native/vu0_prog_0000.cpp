// The program at 0x000 (both images) and its copy at image B's 0x250: one
// vertex blended over one to four matrices, its lighting colour through a
// colour matrix, the perspective division, FTOI conversions and the clip
// test over the last three judgements.
//
// Every flag-setting result is deferred: the program reads no MAC or status
// flag. Stall distances are 0 at every pair, so t = steps + 16 throughout.
#include <cassert>
#include <cstring>

#include "runtime/ee_context.h"
#include "vu/native/vu0_native.h"
#include "vu/native/vu0_native_arith.h"
#include "vu/native/vu0_native_fast.h"
#include "vu/native/vu0_native_path.h"
#include "vu/native/vu0_native_run.h"
#include "vu/native/vu0_native_wide.h"
#include "vu/native/vu0_prog_steps.h"
#include "vu/vu_memory.h"

namespace {

using namespace vu0n_prog;

// `base` is the program's VU address: 0x000, or 0x250 for image B's copy.
// C false: the wide build's first attempt, no test per step; returns whether
// every result stayed below 2^127 (always true with C).
template <bool C>
PROG_BODY bool run_0000(VuRunResult& out, u32 base) {
  // A local copy of the record, written back once at the end: its
  // registers stay in host registers between the steps.
  VuRegs& r = ps2::live_context.vu0;
  Vu0NativeState s;
  vu0_native_begin(s, r);
  Sticky g;
  sticky_init(g);
  u32(&vf)[32][4] = r.vf;
  u16* vi = r.vi;

  const u32 pairs = skin<C>(g, r, 20, 8);  // before 0x130
  const u32 t_join = 16 + pairs;

  // 0x130: VF01 + VF00.w with LOI 128.0.
  add_bc<C>(vf[1], XYZW, vf[1], kOne);
  fold(g, vf[1], XYZW);
  r.i = k128;
  // 0x140: the intensities clamped at +0.
  max_bc(vf[20], XYZ, vf[20], 0);
  // 0x148: the position completed; VF31 := quadword 0.
  add_into<C>(g, vf[22], vf[21]);
  lq(vf[31], 0, 0);
  // 0x150: MULi.w of VF00.w by 128.0 is 128.0; no flag bit of its own, and
  // the next flag-setting result overwrites its MAC.
  put_lane<3>(vf[20], k128);
  // 0x160-0x178: the colour; DIV at 0x168 starts Q1, MOVE.z at 0x170.
  mul_bc<C>(r.acc, XYZW, vf[8], lane<0>(vf[20]));
  fold(g, r.acc, XYZW);
  madd_bc<C>(r.acc, XYZW, r.acc, vf[9], lane<1>(vf[20]));
  fold(g, r.acc, XYZW);
  div_one(r, s.q, vf[22][3]);
  madd_bc<C>(r.acc, XYZW, r.acc, vf[10], lane<2>(vf[20]));
  fold(g, r.acc, XYZW);
  put_lane<2>(vf[7], vf[22][2]);
  madd_bc<C>(vf[19], XYZW, r.acc, vf[11], kOne);
  fold(g, vf[19], XYZW);
  // 0x180: the divisor of z.
  sub<C>(vf[22], W, vf[22], vf[7]);
  fold(g, vf[22], W);
  // 0x198: the colour clamped from above.
  mini_bc(vf[20], XYZ, vf[19], vf[31][3]);
  // 0x1A0: MULq.xyz reads Q1 (its pair's DIV makes it visible), then the
  // DIV starts Q2 on the unchanged VF22.w.
  mul_bc<C>(vf[22], XYZ, vf[22], vu0_native_q_newest(r, s.q));
  fold(g, vf[22], XYZ);
  div_one(r, s.q, vf[22][3]);
  // 0x1B8: SUBAw.xyz of VF00 by VF00.w is -1.0 in x, y, z.
  {
    static constexpr u32 kMinusOnes[4] = {kMinusOne, kMinusOne, kMinusOne, kMinusOne};
    put_xyz(r.acc, kMinusOnes);
    fold(g, kMinusOnes, XYZ);
  }
  // 0x1C0: the clip-test position.
  madd<C>(vf[23], XYZ, r.acc, vf[22], vf[31]);
  fold(g, vf[23], XYZ);
  // 0x1C8: the colour to integers.
  ftoi0(vf[20], XYZW);
  // 0x1D0: MOVE.w VF22 := VF00.
  put_lane<3>(vf[22], kOne);
  // 0x1D8: MULq.z reads Q2, seven pairs after its DIV.
  mul_bc<C>(vf[22], Z, vf[7], vu0_native_q_newest(r, s.q));
  fold(g, vf[22], Z);  // for the test at the end; the aggregates take it twice alike
  sticky_done(g, s.sticky);
  vu0_native_defer(s, vf[22], Z);
  // 0x1E0: CLIPw.xyz against 1.0.
  vu0_native_clip(r, s.clip, t_join + 23, 0, vf[23], kOne);
  // 0x1F8: the position to fixed point.
  ftoi4(vf[22], XYZW);
  // 0x200: FCAND over the last three judgements; IBEQ VI01 at 0x208 sees it.
  vi[1] = vu0_native_fcand(s.clip, t_join + 27, 0x3FFFF);
  const bool marked = vi[1] != 0;
  if (marked) put_lane<3>(vf[22], load_word(vu0_data + 16 + 12));  // 0x218: LQ.w VF22, 1(VI00)
  const u32 tail = marked ? 2 : 0;
  vu0_native_join(s, 40 + (pairs - 11) + tail, t_join + 29 + tail, 0);
  vu0_native_exit(s, r, out, base + 0x228);
#if defined(VU0N_WIDE) && defined(VU0N_X86)
  return sticky_in_range(g);
#else
  return true;
#endif
}

}  // namespace

#ifdef VU0N_WIDE
void vu0_run_0000_wide(VuRunResult& out, u32 base) {
  // One attempt without a test per step; made again with the tests when a
  // result reached 2^127 (the aggregates tell), from the record as it was
  // (the words the rerun needs of it).
  // The copy is made before MXCSR is written: the write waits for the
  // vector work before it.
  const Vu0SavedWords<kVu0Rerun0000Words> saved(ps2::live_context.vu0);
  const Vu0WideFpScope fp;
  if (run_0000<false>(out, base)) return;
  saved.restore(ps2::live_context.vu0);
  run_0000<true>(out, base);
}
#else
namespace {
void dispatch_0000(VuRunResult& out, u32 base) {
  if (vu0_native_path() == Vu0NativePath::Avx512) {
    vu0_run_0000_wide(out, base);
  } else {
    assert(vu0_native_mxcsr_default());
    run_0000<true>(out, base);
  }
}
}  // namespace

void vu0_program_a_0000(VuRunResult& out) { dispatch_0000(out, 0x000); }
void vu0_program_b_0000(VuRunResult& out) { dispatch_0000(out, 0x000); }
void vu0_program_b_0250(VuRunResult& out) { dispatch_0000(out, 0x250); }
#endif
