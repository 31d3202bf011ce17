#include "vu/vu_exact.h"

#include <cstdio>
#include <cstring>

#include "runtime/ee_context.h"
#include "vu/vu0_record.h"
#include "vu/vu1.h"
#include "vu/vu_analysis.h"
#include "generated/helpers/vu0_macro.h"
#include "vu/vu_decode.h"
#include "vu/vu_interp.h"
#include "vu/vu_memory.h"

namespace {

constexpr u32 kOneFloat = 0x3F800000u;
constexpr u32 kSign = 0x80000000u;

// The buffered upper result of one pair: nothing is written before the
// lower instruction has run.
struct VuUpperResult {
  i32 dest;  // -1 none, 0-31 VF, 32 ACC
  u32 v[4];
  u32 mask;  // x 8, y 4, z 2, w 1
  bool flags;
  bool clip_written;
  u32 clip;
};

// The second operand per field: ft, ft.bc, Q or I.
inline void second_operand(const VuRegs& r, const VuPredecoded& d, u32 (&b)[4]) {
  switch (d.operand_kind) {
    case kVuOpVector:
      for (u32 i = 0; i < 4; ++i) b[i] = r.vf[d.ft][i];
      return;
    case kVuOpBroadcast: b[0] = b[1] = b[2] = b[3] = r.vf[d.ft][d.bc]; return;
    case kVuOpQ: b[0] = b[1] = b[2] = b[3] = r.q; return;
    default: b[0] = b[1] = b[2] = b[3] = r.i; return;
  }
}

// Every operand is read from the registers as they were before the pair.
inline VuUpperResult compute_upper(const VuRegs& r, u32 lower, u32 upper) {
  const VuPredecoded d = vu_predecode(lower, upper);
  VuUpperResult u;
  u.dest = d.dest == kVuDestNone ? -1 : d.dest;
  u.mask = d.mask;
  u.flags = d.flags != 0;
  u.clip_written = false;
  if (d.op_class == kVuUpNone) {
    u.dest = -1;
    return u;
  }
  const u32(&fs)[4] = r.vf[d.fs];
  const u32(&ft)[4] = r.vf[d.ft];
  u32 b[4];
  second_operand(r, d, b);
  switch (d.op_class) {
    case kVuUpAdd:
      for (u32 i = 0; i < 4; ++i) u.v[i] = exact_add(fs[i], b[i]);
      break;
    case kVuUpSub:
      for (u32 i = 0; i < 4; ++i) u.v[i] = exact_sub(fs[i], b[i]);
      break;
    case kVuUpMul:
      for (u32 i = 0; i < 4; ++i) u.v[i] = exact_mul(fs[i], b[i]);
      break;
    case kVuUpMadd:
      // Two truncations: the product is finished before the sum.
      for (u32 i = 0; i < 4; ++i) u.v[i] = exact_add(r.acc[i], exact_mul(fs[i], b[i]));
      break;
    case kVuUpMsub:
      for (u32 i = 0; i < 4; ++i)
        u.v[i] = exact_add(r.acc[i], exact_mul(fs[i], b[i]) ^ kSign);
      break;
    case kVuUpOpmula:
      u.v[0] = exact_mul(fs[1], ft[2]);
      u.v[1] = exact_mul(fs[2], ft[0]);
      u.v[2] = exact_mul(fs[0], ft[1]);
      u.mask = 0xE;
      break;
    case kVuUpOpmsub:
      u.v[0] = exact_sub(r.acc[0], exact_mul(fs[1], ft[2]));
      u.v[1] = exact_sub(r.acc[1], exact_mul(fs[2], ft[0]));
      u.v[2] = exact_sub(r.acc[2], exact_mul(fs[0], ft[1]));
      u.mask = 0xE;
      break;
    case kVuUpMax:
      for (u32 i = 0; i < 4; ++i) u.v[i] = vu_max(fs[i], b[i]);
      break;
    case kVuUpMini:
      for (u32 i = 0; i < 4; ++i) u.v[i] = vu_mini(fs[i], b[i]);
      break;
    case kVuUpAbs:
      for (u32 i = 0; i < 4; ++i) u.v[i] = fs[i] & 0x7FFFFFFFu;
      break;
    case kVuUpFtoi:
      for (u32 i = 0; i < 4; ++i) u.v[i] = vu_ftoi(fs[i], d.shift);
      break;
    case kVuUpItof:
      for (u32 i = 0; i < 4; ++i) u.v[i] = vu_itof(fs[i], d.shift);
      break;
    case kVuUpClip:
      u.clip_written = true;
      u.clip = vu_clip_next(r.clip, vu_clip_judge(fs, ft[3]));
      break;
    default:
      u.dest = -1;
      break;
  }
  return u;
}

// The stall cache probed in place; a miss fills it through the analysis.
inline u32 stall_at(u32 unit, const u8* micro, u32 mask, u32 pc) {
  const VuCacheEntry& e = vu_stall_cache[unit][pc >> 3];
  if (e.stamp == vu_code_dirty.generation[unit] && e.value != 0) return e.value - 1;
  return vu_cached_stall(unit, micro, mask, pc);
}

inline void write_back(VuRegs& r, const VuUpperResult& u) {
  u32* to = nullptr;
  if (u.dest == 32) {
    to = r.acc;
  } else if (u.dest > 0) {
    to = r.vf[u.dest];
  }
  if (to == nullptr) return;
  for (u32 i = 0; i < 4; ++i)
    if (u.mask & (8u >> i)) to[i] = u.v[i];
}

}  // namespace

VuExactResult vu_exact_run(u32 vu, u64 entry) {
  const u32 unit = vu == 0 ? 0 : 1;
  VuRegs& regs = unit == 0 ? ps2::live_context.vu0 : vu1_regs;
  u8* const micro = unit == 0 ? vu0_micro : vu1_micro;
  u8* const data = unit == 0 ? vu0_data : vu1_data;
  const u32 mask = unit == 0 ? kVu0MemSize - 1 : kVu1MemSize - 1;
  // Only VU0 runs are recorded; the record stays put for the whole run.
  Vu0RecordStats* const rec = unit == 0 ? vu0_record_current : nullptr;

  VuTiming tm;
  vu_timing_init(tm, regs);
  VuExecContext ctx{unit, &regs, micro, data, mask, unit == 0 ? 256u : 1024u, &tm, nullptr, -1};

  // A misaligned entry from bad input still lands on a pair.
  u32 pc = static_cast<u32>(entry) & mask & ~7u;
  u32 next = (pc + 8) & mask;
  u64 count = 0;
  bool prev_e = false;
  u16 snap[2][16];
  u32 cur = 0;
  bool prev_snap_usable = false;  // none for the first pair

  for (;;) {
    if (count >= kVuInstructionCap) {
      std::fprintf(stderr, "[vu%d] program at 0x%04X did not end\n", static_cast<int>(unit),
                   static_cast<unsigned>(entry));
      return {kVuInstructionCap, tm.clock, tm.stalls, true};
    }
    const u32 lower = vu_fetch_word(micro, pc);
    const u32 upper = vu_fetch_word(micro, pc + 4);
    tm.clock += 1;
    tm.stalls += stall_at(unit, micro, mask, pc);
    if (tm.q_pending && vu_upper_reads_q(upper)) vu_commit_q(micro, mask, tm, regs, pc, upper);
    if (rec != nullptr) {
      rec->instructions += 1;
      rec->hits[pc >> 3] += 1;
    }
    const VuUpperResult up = compute_upper(regs, lower, upper);

    u32 after = (next + 8) & mask;
    // Only a conditional branch in the pair that runs next reads the
    // snapshot, so the copy is skipped for every other pair.
    const u32 next_lower = vu_fetch_word(micro, next);
    const bool next_branches =
        !vu_i_bit(vu_fetch_word(micro, next + 4)) && (vu_lower_op(next_lower) & 0x78u) == kVuIbeq;
    if (next_branches) std::memcpy(snap[cur], regs.vi, sizeof snap[cur]);
    bool snap_usable;
    if (vu_i_bit(upper)) {
      regs.i = lower;
      snap_usable = false;
    } else {
      ctx.prev_vi = prev_snap_usable ? snap[cur ^ 1] : nullptr;
      u32 target = 0;
      bool taken = false;
      vu_exec_lower(ctx, lower, pc, &target, &taken);
      if (taken) after = target & mask;
      ctx.prev_vi = nullptr;
      snap_usable = !vu_lower_keeps_live_vi(lower);
    }
    prev_snap_usable = snap_usable && next_branches;
    cur ^= 1;

    // After the lower instruction: an upper write wins.
    write_back(regs, up);
    if (up.flags) {
      // The rule of vu_update_mac_status, inline: VU0's macro mode shares it.
      vu0_update_flags(regs, up.v, up.mask);
      vu_push_mac(tm, tm.clock, regs.mac, regs.status);
    }
    if (ctx.fsset != -1) {
      regs.status = static_cast<u32>(ctx.fsset) | (regs.status & 0x3Fu);
      vu_push_mac(tm, tm.clock - 4, regs.mac, regs.status);
      ctx.fsset = -1;
    }
    if (up.clip_written) {
      regs.clip = up.clip;
      vu_push_clip(tm, tm.clock + tm.stalls, regs.clip);
    }
    regs.vf[0][0] = regs.vf[0][1] = regs.vf[0][2] = 0;
    regs.vf[0][3] = kOneFloat;
    regs.vi[0] = 0;

    if (prev_e) break;
    prev_e = vu_e_bit(upper);
    count += 1;
    pc = next;
    next = after;
  }
  if (tm.q_pending) {
    regs.q = tm.q_value;
    tm.q_pending = 0;
  }
  regs.tpc = next;
  const u64 steps = count + 1;
  return {steps, static_cast<u32>(16 + steps), tm.stalls, false};
}
