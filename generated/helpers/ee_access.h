#pragma once
// Load and store instructions as translated code writes them: the address of
// the instruction, the access through the memory helpers, and the register
// write with the instruction's extension (never r0, bits 64-127 untouched
// except by the 128-bit forms). Forced inline: left to itself the compiler
// makes each one a call, which costs more than the access.
#include "generated/helpers/ee_memory.h"
#include "generated/helpers/ee_ops.h"

#if defined(__GNUC__) || defined(__clang__)
#define EE_ACCESS_INLINE inline __attribute__((always_inline))
#else
#define EE_ACCESS_INLINE inline
#endif

namespace ee {
// Apart in a test's probed units, like the memory forms they call.
#ifdef TARNVIK_UNIT_STORE_PROBES
inline namespace store_probed {
#endif

EE_ACCESS_INLINE void lb(EeContext& c, u32 rt, u32 rs, i32 off) { lb_result(c, rt, static_cast<u8>(ee_load8(addr(c, rs, off)))); }
EE_ACCESS_INLINE void lbu(EeContext& c, u32 rt, u32 rs, i32 off) { lbu_result(c, rt, static_cast<u8>(ee_load8(addr(c, rs, off)))); }
EE_ACCESS_INLINE void lh(EeContext& c, u32 rt, u32 rs, i32 off) { lh_result(c, rt, static_cast<u16>(ee_load16(addr(c, rs, off)))); }
EE_ACCESS_INLINE void lhu(EeContext& c, u32 rt, u32 rs, i32 off) { lhu_result(c, rt, static_cast<u16>(ee_load16(addr(c, rs, off)))); }
EE_ACCESS_INLINE void lw(EeContext& c, u32 rt, u32 rs, i32 off) { lw_result(c, rt, ee_load32(addr(c, rs, off))); }
EE_ACCESS_INLINE void lwu(EeContext& c, u32 rt, u32 rs, i32 off) { lwu_result(c, rt, ee_load32(addr(c, rs, off))); }
EE_ACCESS_INLINE void ld(EeContext& c, u32 rt, u32 rs, i32 off) { ld_result(c, rt, ee_load64(addr(c, rs, off))); }
// The quadword goes into the register as one 16-byte store: a following SQ
// of it reads all 16 bytes, which two 8-byte stores would stall.
EE_ACCESS_INLINE void lq(EeContext& c, u32 rt, u32 rs, i32 off) {
  const ee_mem_detail::Quad v = ee_load128_value(addr_q(c, rs, off));
  if (rt != 0) std::memcpy(&c.gpr[rt], &v, sizeof v);
}
EE_ACCESS_INLINE void lwc1(EeContext& c, u32 ft, u32 rs, i32 off) { lwc1_result(c, ft, ee_load32(addr(c, rs, off))); }
// VF0 is constant: a load into it is dropped.
EE_ACCESS_INLINE void lqc2(EeContext& c, u32 ft, u32 rs, i32 off) {
  const ee_mem_detail::Quad v = ee_load128_value(addr_q(c, rs, off));
  if (ft != 0) std::memcpy(c.vu0.vf[ft], &v, sizeof v);
}

EE_ACCESS_INLINE void sb(EeContext& c, u32 rt, u32 rs, i32 off) { ee_store8(addr(c, rs, off), sb_operand(c, rt)); }
EE_ACCESS_INLINE void sh(EeContext& c, u32 rt, u32 rs, i32 off) { ee_store16(addr(c, rs, off), sh_operand(c, rt)); }
EE_ACCESS_INLINE void sw(EeContext& c, u32 rt, u32 rs, i32 off) { ee_store32(addr(c, rs, off), sw_operand(c, rt)); }
EE_ACCESS_INLINE void sd(EeContext& c, u32 rt, u32 rs, i32 off) { ee_store64(addr(c, rs, off), sd_operand(c, rt)); }
EE_ACCESS_INLINE void sq(EeContext& c, u32 rt, u32 rs, i32 off) { ee_store128(addr_q(c, rs, off), &c.gpr[rt]); }
EE_ACCESS_INLINE void swc1(EeContext& c, u32 ft, u32 rs, i32 off) { ee_store32(addr(c, rs, off), swc1_operand(c, ft)); }
EE_ACCESS_INLINE void sqc2(EeContext& c, u32 ft, u32 rs, i32 off) { ee_store128(addr_q(c, rs, off), c.vu0.vf[ft]); }

// The unaligned loads merge into a copy, so r0 stays zero.
template <void (*Merge)(u64*, u32)>
EE_ACCESS_INLINE void merge_load(EeContext& c, u32 rt, u32 rs, i32 off) {
  u64 v = c.gpr[rt].lo;
  Merge(&v, addr(c, rs, off));
  wr(c, rt, v);
}
template <void (*Merge)(u64*, u32)>
EE_ACCESS_INLINE void merge_store(EeContext& c, u32 rt, u32 rs, i32 off) {
  u64 v = c.gpr[rt].lo;
  Merge(&v, addr(c, rs, off));
}

EE_ACCESS_INLINE void lwl(EeContext& c, u32 rt, u32 rs, i32 off) { merge_load<&ee_lwl>(c, rt, rs, off); }
EE_ACCESS_INLINE void lwr(EeContext& c, u32 rt, u32 rs, i32 off) { merge_load<&ee_lwr>(c, rt, rs, off); }
EE_ACCESS_INLINE void ldl(EeContext& c, u32 rt, u32 rs, i32 off) { merge_load<&ee_ldl>(c, rt, rs, off); }
EE_ACCESS_INLINE void ldr(EeContext& c, u32 rt, u32 rs, i32 off) { merge_load<&ee_ldr>(c, rt, rs, off); }
EE_ACCESS_INLINE void swl(EeContext& c, u32 rt, u32 rs, i32 off) { merge_store<&ee_swl>(c, rt, rs, off); }
EE_ACCESS_INLINE void swr(EeContext& c, u32 rt, u32 rs, i32 off) { merge_store<&ee_swr>(c, rt, rs, off); }
EE_ACCESS_INLINE void sdl(EeContext& c, u32 rt, u32 rs, i32 off) { merge_store<&ee_sdl>(c, rt, rs, off); }
EE_ACCESS_INLINE void sdr(EeContext& c, u32 rt, u32 rs, i32 off) { merge_store<&ee_sdr>(c, rt, rs, off); }

#ifdef TARNVIK_UNIT_STORE_PROBES
}  // namespace store_probed
#endif
}  // namespace ee

#undef EE_ACCESS_INLINE

// The coverage build's recording forms take over the names from here.
#ifdef TARNVIK_TWIN_COVERAGE
#include "generated/helpers/twin_coverage.h"
#endif
