#pragma once
// Coprocessor moves and conditions as translated code writes them, over the
// call-outs: 32-bit results sign-extended into the register, the interlocking
// COP2 forms waiting first, VF0 never written.
#include <cstring>

#include "generated/helpers/ee_ops.h"
#include "runtime/cop.h"

namespace ee {

inline void mfc0(EeContext& c, u32 rt, u32 rd) { wr(c, rt, sext32(ee_mfc0(c, rd, 0))); }
inline void mtc0(EeContext& c, u32 rt, u32 rd) { ee_mtc0(c, rd, static_cast<u32>(c.gpr[rt].lo)); }
inline void ei(EeContext& c) { ee_set_eie(c, true); }
inline void di(EeContext& c) { ee_set_eie(c, false); }
inline bool bc0t(EeContext& c) { return cpcond0(c); }
inline bool bc0f(EeContext& c) { return !cpcond0(c); }

inline void cfc1(EeContext& c, u32 rt, u32 fs) { wr(c, rt, sext32(fpu_cfc1(c, fs))); }
inline void ctc1(EeContext& c, u32 rt, u32 fs) { fpu_ctc1(c, fs, static_cast<u32>(c.gpr[rt].lo)); }

// VU0 control registers are numbered 16-31 as the instruction encodes id.
inline void cfc2(EeContext& c, u32 rt, u32 id) { wr(c, rt, sext32(vu0_cfc2(c, id))); }
inline void ctc2(EeContext& c, u32 rt, u32 id) { vu0_ctc2(c, id, static_cast<u32>(c.gpr[rt].lo)); }
inline void cfc2_i(EeContext& c, u32 rt, u32 id) {
  cop2_wait(c);
  cfc2(c, rt, id);
}
inline void ctc2_i(EeContext& c, u32 rt, u32 id) {
  cop2_wait(c);
  ctc2(c, rt, id);
}

inline void qmfc2(EeContext& c, u32 rt, u32 fd) {
  Reg128 v;
  std::memcpy(&v, c.vu0.vf[fd], sizeof v);
  wr128(c, rt, v.lo, v.hi);
}
inline void qmtc2(EeContext& c, u32 rt, u32 fd) {
  if (fd != 0) std::memcpy(c.vu0.vf[fd], &c.gpr[rt], sizeof c.vu0.vf[fd]);
}
inline void qmfc2_i(EeContext& c, u32 rt, u32 fd) {
  cop2_wait(c);
  qmfc2(c, rt, fd);
}
inline void qmtc2_i(EeContext& c, u32 rt, u32 fd) {
  cop2_wait(c);
  qmtc2(c, rt, fd);
}

}  // namespace ee
