/*
 * Predicts the timing of VU code without running it, by decoding pairs into the registers they
 * read and write and replaying sequences of them through a small issue model. Stall distance and
 * division window replay pairs in address order; the Q verdict searches backwards through the
 * control flow from the reader and replays each path that reaches a division. The cached forms
 * keep one result per unit and pair slot, valid while its stamp equals the unit's generation
 * counter, so a change of micro memory has to advance that counter.
 */
#include "vu/vu_analysis.h"

#include <algorithm>

#include "vu/vu_decode.h"
#include "vu/vu_memory.h"

VuCacheEntry vu_stall_cache[2][kVuCacheSlots];
VuCacheEntry vu_q_verdict_cache[2][kVuCacheSlots];
VuCacheEntry vu_div_window_cache[2][kVuCacheSlots];

namespace {

inline constexpr u8 kFieldMask[4] = {8, 4, 2, 1};  // fsf/ftf/bc to mask

// VF0 is constant, so reading it creates no dependency and it is dropped. Each half of a pair adds
// at most two reads, so four slots hold them.
void add_read(VuOperands& o, u32 reg, u32 mask) {
  if (reg == 0 || mask == 0 || o.vf_read_count >= 4) return;
  o.vf_read[o.vf_read_count++] = {static_cast<u8>(reg), static_cast<u8>(mask)};
}

// Each half of a pair has at most one VF destination here, which is why two slots are enough.
void add_write(VuOperands& o, u32 reg, u32 mask) {
  if (reg == 0 || mask == 0 || o.vf_write_count >= 2) return;
  o.vf_write[o.vf_write_count++] = {static_cast<u8>(reg), static_cast<u8>(mask)};
}

void add_vi(VuOperands& o, u32 reg) {
  if (reg != 0) o.vi_read = static_cast<u16>(o.vi_read | (1u << reg));
}

void decode_upper(VuOperands& o, u32 upper) {
  const u32 mask = vu_dest(upper);
  const u32 fs = vu_fs(upper), ft = vu_ft(upper), fd = vu_fd(upper);
  const u32 bc_mask = kFieldMask[vu_bc(upper)];
  const u32 op = vu_upper_op(upper);
  // Values from 0x3C up select the special table instead. Below 0x1C the second operand is one
  // broadcast field of ft; 0x1C-0x27 take Q or I, so fs is the one register read; 0x2E is the
  // outer product, which works on xyz whatever the dest bits say.
  if (op < 0x3C) {
    if (op < 0x1C) {
      add_read(o, fs, mask);
      add_read(o, ft, bc_mask);
      add_write(o, fd, mask);
    } else if (op < 0x28) {
      add_read(o, fs, mask);
      add_write(o, fd, mask);
    } else if (op == 0x2E) {
      add_read(o, fs, 0xE);
      add_read(o, ft, 0xE);
      add_write(o, fd, 0xE);
    } else {
      add_read(o, fs, mask);
      add_read(o, ft, mask);
      add_write(o, fd, mask);
    }
    return;
  }
  // Writes to the accumulator have no place in VuOperands, so those instructions contribute reads
  // alone. The conversions (0x10-0x17) and ABS (0x1D) write ft, not fd. CLIP (0x1F) reads xyz of
  // fs and w of ft, and index 0x2F, the NOP, matches no branch.
  const u32 idx = vu_special_index(upper);
  if (idx < 0x10 || (idx >= 0x18 && idx < 0x1C)) {
    add_read(o, fs, mask);
    add_read(o, ft, bc_mask);
  } else if (idx < 0x18 || idx == 0x1D) {
    add_read(o, fs, mask);
    add_write(o, ft, mask);
  } else if (idx == 0x1F) {
    add_read(o, fs, 0xE);
    add_read(o, ft, 0x1);
  } else if (idx == 0x1C || idx == 0x1E || (idx >= 0x20 && idx < 0x28)) {
    add_read(o, fs, mask);
  } else if (idx == 0x2E) {
    add_read(o, fs, 0xE);
    add_read(o, ft, 0xE);
  } else if (idx >= 0x28 && idx < 0x2E) {
    add_read(o, fs, mask);
    add_read(o, ft, mask);
  }
}

// Integer registers written by anything but ILW and ILWR are not recorded, so in this model a
// reader of such a result does not wait.
void decode_lower(VuOperands& o, u32 lower) {
  const u32 mask = vu_dest(lower);
  const u32 ft = vu_ft(lower), fs = vu_fs(lower);
  const u32 it = vu_it(lower), is = vu_is(lower);
  const u32 fsf_mask = kFieldMask[vu_fsf(lower)];
  const u32 ftf_mask = kFieldMask[vu_ftf(lower)];
  switch (vu_lower_op(lower)) {
    case kVuLq:
      add_vi(o, is);
      add_write(o, ft, mask);
      return;
    case kVuSq:
      // A store has its base register in the it field and its data in fs, whereas a load has the
      // base in is and the destination in ft.
      add_vi(o, it);
      add_read(o, fs, mask);
      return;
    case kVuIlw:
      add_vi(o, is);
      o.vi_load = static_cast<u8>(it);
      return;
    case kVuIsw:
    case kVuIbeq:
    case kVuIbne:
      add_vi(o, is);
      add_vi(o, it);
      return;
    case kVuIaddiu: case kVuIsubiu: case kVuFmeq: case kVuFmand: case kVuFmor: case kVuJr: case kVuJalr:
    case kVuIbltz: case kVuIbgtz: case kVuIblez: case kVuIbgez:
      add_vi(o, is);
      return;
    case kVuLowerArith:
      break;
    default:
      return;
  }
  const u32 fn = lower & 63u;
  if (fn < 0x3C) {
    if (fn == kVuIadd || fn == kVuIsub || fn == kVuIand || fn == kVuIor) {
      add_vi(o, is);
      add_vi(o, it);
    } else if (fn == kVuIaddi) {
      add_vi(o, is);
    }
    return;
  }
  const u32 idx = vu_special_index(lower);
  switch (idx) {
    case kVuMove:
      add_read(o, fs, mask);
      add_write(o, ft, mask);
      return;
    case kVuMr32:
      // MR32 moves y to x, z to y, w to z and x to w, so the fields read are the written mask
      // rotated: mask 8 (x) reads 4 (y), and mask 1 (w) reads 8 (x).
      add_read(o, fs, (mask >> 1) | ((mask & 1u) << 3));
      add_write(o, ft, mask);
      return;
    case kVuLqi:
    case kVuLqd:
    case kVuMfir:
      add_vi(o, is);
      add_write(o, ft, mask);
      return;
    case kVuSqi:
    case kVuSqd:
      add_vi(o, it);
      add_read(o, fs, mask);
      return;
    case kVuDiv:
    case kVuRsqrt:
      add_read(o, fs, fsf_mask);
      add_read(o, ft, ftf_mask);
      return;
    case kVuSqrt:
      add_read(o, ft, ftf_mask);
      return;
    case kVuMtir:
    case kVuRinit:
    case kVuRxor:
      add_read(o, fs, fsf_mask);
      return;
    case kVuIlwr:
      add_vi(o, is);
      o.vi_load = static_cast<u8>(it);
      return;
    case kVuIswr:
      add_vi(o, is);
      add_vi(o, it);
      return;
    case kVuRnext:
    case kVuRget:
    case kVuMfp:
      add_write(o, ft, mask);
      return;
    case kVuXgkick:
      add_vi(o, is);
      return;
    default:
      // The elementary functions count as reading all four fields of fs, whichever they use. WAITP
      // falls in this range too, but is encoded with fs 0, which add_read drops.
      if (idx >= 0x70) add_read(o, fs, 0xF);
      return;
  }
}

// Issue times of a sequence of instructions under the shared model.
struct IssueModel {
  // Earliest cycle at which a field can be read; 0 when nothing has written it.
  u32 vf_ready[32][4] = {};
  u32 vi_ready[16] = {};
  // Issue cycle of the latest pair; the first one issues at cycle 1.
  u32 last = 0;

  // A pair issues one cycle after the one before it, or later if an operand is still pending.
  // Results are readable four cycles after issue: if a pair writes VF5.x at cycle 1, a reader
  // right behind it issues at 5 instead of 2. Reads are checked before the writes are entered, so
  // a pair does not wait for its own result.
  u32 issue(const VuOperands& o) {
    u32 t = last + 1;
    for (u32 i = 0; i < o.vf_read_count; ++i) {
      const VuRegField& r = o.vf_read[i];
      for (u32 f = 0; f < 4; ++f)
        if (r.mask & kFieldMask[f]) t = std::max(t, vf_ready[r.reg][f]);
    }
    for (u32 n = 1; n < 16; ++n)
      if (o.vi_read & (1u << n)) t = std::max(t, vi_ready[n]);
    for (u32 i = 0; i < o.vf_write_count; ++i) {
      const VuRegField& w = o.vf_write[i];
      for (u32 f = 0; f < 4; ++f)
        if (w.mask & kFieldMask[f]) vf_ready[w.reg][f] = t + 4;
    }
    if (o.vi_load != 0) vi_ready[o.vi_load & 15] = t + 4;
    last = t;
    return t;
  }

  u32 issue_at(const u8* micro, u32 micro_mask, u32 addr) {
    return issue(vu_decode_operands(vu_lower_at(micro, micro_mask, addr), vu_upper_at(micro, micro_mask, addr)));
  }
};

bool lower_is_special(const u8* micro, u32 micro_mask, u32 addr, u32 index) {
  if (vu_i_bit(vu_upper_at(micro, micro_mask, addr))) return false;
  return vu_lower_is_special(vu_lower_at(micro, micro_mask, addr), index);
}

// Latency of the division at addr, 0 when it is none.
u32 division_latency(const u8* micro, u32 micro_mask, u32 addr) {
  if (lower_is_special(micro, micro_mask, addr, kVuDiv) || lower_is_special(micro, micro_mask, addr, kVuSqrt))
    return 7;
  if (lower_is_special(micro, micro_mask, addr, kVuRsqrt)) return 13;
  return 0;
}

// JR and JALR are left out because their target comes from a register.
bool is_static_branch(u32 op) {
  return op == kVuB || op == kVuBal || (op >= kVuIbeq && op <= kVuIbne) || (op >= kVuIbltz && op <= kVuIbgez);
}

// The value is stored plus one, so a computed 0 differs from an empty slot. The slot comes from
// the masked address: 0x1008 under mask 0xFFF gives 8, hence slot 1. A stale stamp leads to a
// recomputation that overwrites the slot.
u32 cached(VuCacheEntry (&cache)[2][kVuCacheSlots], u32 unit, u32 micro_mask, u32 addr, auto compute) {
  unit &= 1;
  const u32 gen = vu_code_dirty.generation[unit];
  VuCacheEntry& e = cache[unit][((addr & micro_mask) >> 3) & (kVuCacheSlots - 1)];
  if (e.stamp == gen && e.value != 0) return e.value - 1;
  const u32 v = compute();
  e.stamp = gen;
  e.value = v + 1;
  return v;
}

}  // namespace

VuOperands vu_decode_operands(u32 lower, u32 upper) {
  VuOperands o{};
  decode_upper(o, upper);
  if (!vu_i_bit(upper)) decode_lower(o, lower);
  return o;
}

u32 vu_stall_distance(const u8* micro, u32 micro_mask, u32 addr) {
  IssueModel m;
  u32 prev = 0;
  // Near the start of micro memory the subtraction wraps below zero, so the word readers have to
  // apply micro_mask.
  for (u32 k = 8; k >= 1; --k) prev = m.issue_at(micro, micro_mask, addr - 8 * k);
  // The one cycle that a pair takes anyway is subtracted: issue times 8 and 12 give a stall of 3.
  return m.issue_at(micro, micro_mask, addr) - prev - 1;
}

u32 vu_stall_window(const u8* micro, u32 micro_mask, u32 addr, u32 latency) {
  IssueModel m;
  // The run-up stops at three pairs, since a result from the fourth one back is already readable
  // when the division issues.
  for (u32 k = 3; k >= 1; --k) m.issue_at(micro, micro_mask, addr - 8 * k);
  const u32 c = m.issue_at(micro, micro_mask, addr);
  // Without stalls pair k issues at c + k and the answer is the latency. Stalls shorten it: with
  // latency 7 and a three-cycle stall on the first pair, that pair issues at c + 4 and the fourth
  // at c + 7, so the result is 4.
  for (u32 k = 1; k <= latency; ++k)
    if (m.issue_at(micro, micro_mask, addr + 8 * k) >= c + latency) return k;
  return latency;
}

std::vector<VuStaticBranch> vu_static_branches(const u8* micro, u32 micro_mask) {
  std::vector<VuStaticBranch> out;
  for (u32 a = 0; a <= micro_mask; a += 8) {
    if (vu_i_bit(vu_upper_at(micro, micro_mask, a))) continue;
    const u32 lower = vu_lower_at(micro, micro_mask, a);
    if (is_static_branch(vu_lower_op(lower)))
      out.push_back({vu_branch_target(a, lower, micro_mask), (a + 8) & micro_mask});
  }
  return out;
}

void vu_q_latency_step(const u8* micro, u32 micro_mask, const std::vector<VuStaticBranch>& branches, u32 a,
                       std::vector<u32>& out) {
  // The pair at a - 8 leads on to a unless the one before it ends the program or jumps
  // unconditionally, because a - 8 is then its delay slot and control leaves after it. Conditional
  // branches keep the fall-through. Register jumps add no predecessor at their target.
  const u32 before = (a - 16) & micro_mask;
  const u32 up = vu_upper_at(micro, micro_mask, before);
  bool falls_through = !vu_e_bit(up);
  if (falls_through && !vu_i_bit(up)) {
    const u32 op = vu_lower_op(vu_lower_at(micro, micro_mask, before));
    falls_through = !(op == kVuB || op == kVuBal || op == kVuJr || op == kVuJalr);
  }
  if (falls_through) out.push_back((a - 8) & micro_mask);
  for (const VuStaticBranch& b : branches)
    if (b.target == (a & micro_mask)) out.push_back(b.delay_slot);
}

bool vu_q_latency_walk(const u8* micro, u32 micro_mask, const std::vector<u32>& path, u32 latency) {
  IssueModel m;
  const u32 g = path.back();
  for (u32 k = 3; k >= 1; --k) m.issue_at(micro, micro_mask, g - 8 * k);
  const u32 tg = m.issue_at(micro, micro_mask, g);
  u32 t = tg;
  // The path is stored backwards, so going down from the second last index to 0 replays it in
  // execution order and leaves the reader's issue time in t.
  for (size_t i = path.size() - 1; i-- > 0;) t = m.issue_at(micro, micro_mask, path[i]);
  return t >= tg + latency;
}

u32 vu_q_latency_ok(const u8* micro, u32 micro_mask, u32 addr) {
  const u32 pc = addr & micro_mask & ~7u;
  if (!vu_i_bit(vu_upper_at(micro, micro_mask, pc))) {
    const i32 s = vu_lower_special(vu_lower_at(micro, micro_mask, pc));
    // These instructions wait for the divider themselves, so no older division can still be
    // pending for them.
    if (s == kVuWaitq || s == kVuDiv || s == kVuSqrt || s == kVuRsqrt) return 1;
  }
  const std::vector<VuStaticBranch> branches = vu_static_branches(micro, micro_mask);
  // Depth-first search against the control flow. An entry is a whole path, reader first and oldest
  // pair last, because the timing depends on the pairs in between and not just on the end points.
  std::vector<std::vector<u32>> stack;
  stack.push_back({pc});
  bool too_close = false, safe_end = false;
  u32 taken = 0;
  std::vector<u32> preds;
  while (!stack.empty()) {
    std::vector<u32> path = std::move(stack.back());
    stack.pop_back();
    // Merges and loops multiply the paths, so the search gives up as undecided at the 4096th.
    if (++taken == 4096) return 0;
    const u32 g = path.back();
    if (path.size() > 1) {
      if (const u32 lat = division_latency(micro, micro_mask, g); lat != 0) {
        if (vu_q_latency_walk(micro, micro_mask, path, lat))
          safe_end = true;
        else
          too_close = true;
        // The nearest division settles the path; older ones are not looked for behind it.
        continue;
      }
      // Pairs issue at least one cycle apart, so a division further back than these 16 pairs is
      // more than the longest latency, 13, away.
      if (lower_is_special(micro, micro_mask, g, kVuWaitq) || path.size() >= 16) {
        safe_end = true;
        continue;
      }
    }
    preds.clear();
    vu_q_latency_step(micro, micro_mask, branches, g, preds);
    // Where no predecessor is found, the path ends with no division pending.
    if (preds.empty()) safe_end = true;
    for (u32 p : preds) {
      std::vector<u32> next = path;
      next.push_back(p);
      stack.push_back(std::move(next));
    }
    // Some paths see the old Q and others the new one, so no single verdict fits.
    if (too_close && safe_end) return 0;
  }
  return too_close ? 2 : 1;
}

u32 vu_cached_stall(u32 unit, const u8* micro, u32 micro_mask, u32 addr) {
  return cached(vu_stall_cache, unit, micro_mask, addr, [&] { return vu_stall_distance(micro, micro_mask, addr); });
}

u32 vu_cached_q_verdict(u32 unit, const u8* micro, u32 micro_mask, u32 addr) {
  return cached(vu_q_verdict_cache, unit, micro_mask, addr, [&] { return vu_q_latency_ok(micro, micro_mask, addr); });
}

u32 vu_cached_div_window(u32 unit, const u8* micro, u32 micro_mask, u32 addr, u32 latency) {
  // The latency is not part of the cache key, so callers must pass the same one for an address as
  // long as the code is unchanged.
  return cached(vu_div_window_cache, unit, micro_mask, addr,
                [&] { return vu_stall_window(micro, micro_mask, addr, latency); });
}
