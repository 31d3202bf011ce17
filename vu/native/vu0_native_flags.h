#pragma once
// MAC, status and clip flags in native VU0 code: the deferred update and its
// commit, the eager update, the two timed flag histories and the readers.
//
// MAC (bits 0-15): Z in 0-3, S in 4-7, U in 8-11 (never set), O in 12-15,
// lane x on the high bit of each group. Status: Z 0, S 1, U 2, O 3, I 4,
// D 5, then the sticky copies ZS 6, SS 7, US 8, OS 9, IS 10, DS 11. Clip:
// four 6-bit judgements, the newest in bits 0-5.
#include "runtime/types.h"
#include "vu/vu_regs.h"

// A native run's deferred MAC/status update.
struct VuPendingFlags {
  u32 value[4];  // result words of the last flag-setting instruction
  u32 field_mask;
  u32 sticky;   // gathered since the last commit: Z 1, S 2, U 4, O 8
  u32 pending;  // nonzero: value and field_mask not yet applied
};

// Applies a pending update to MAC and status and clears `sticky` and
// `pending`; with `pending` 0 it changes nothing.
void vu0_native_commit_flags(VuRegs* regs, VuPendingFlags* flags);

// The MAC word of result words under a field mask.
u32 vu0_native_mac_word(const u32* value, u32 mask);
// The status word after a flag update with MAC word `mac`: bits 4-11 kept,
// Z, S and O replaced and ORed into their sticky copies, 12-31 cleared.
u32 vu0_native_status_after(u32 status, u32 mac);

// Running sticky aggregates of the deferred scheme: the lowest exponent
// field, the OR of the words and the highest magnitude over masked lanes.
struct VuFlagAggregates {
  u32 min_exp = 0xFFFFFFFFu;
  u32 bits_or = 0;
  u32 max_mag = 0;
};

// Deferred: records the update and folds it into the aggregates; MAC and
// status in the registers are not written.
void vu0_native_defer_flags(VuPendingFlags& flags, VuFlagAggregates& agg, const u32* value, u32 mask);
// Moves the aggregates into `sticky` (Z 1, S 2, O 8) and resets them; call
// before vu0_native_commit_flags.
void vu0_native_fold_sticky(VuPendingFlags& flags, VuFlagAggregates& agg);

// ---- flag histories -----------------------------------------------------------

struct Vu0NativeMacEntry {
  u32 stamp;
  u32 mac;
  u32 status;
};
// Eight entries; the next goes into slot count AND 7. Stamped with t.
struct VuMacRing {
  Vu0NativeMacEntry entry[8];
  u32 count;
};

struct Vu0NativeClipEntry {
  u32 stamp;
  u32 clip;
};
// Eight entries, stamped with t + stall count.
struct VuClipRing {
  Vu0NativeClipEntry entry[8];
  u32 count;
};

// Every slot holds the starting words with stamp 0; counts 0.
void vu0_native_seed_rings(VuMacRing& mac, VuClipRing& clip, const VuRegs& regs);
void vu0_native_push_mac(VuMacRing& ring, u32 stamp, u32 mac, u32 status);
void vu0_native_push_clip(VuClipRing& ring, u32 stamp, u32 clip);
// The newest entry with stamp + 4 <= time (unsigned), else the oldest slot.
const Vu0NativeMacEntry& vu0_native_mac_at(const VuMacRing& ring, u32 time);
const Vu0NativeClipEntry& vu0_native_clip_at(const VuClipRing& ring, u32 time);

// Eager update at run clock t: MAC and status written as the interpreter
// does, and the ring entry pushed. Commit pending flags first.
void vu0_native_flags_eager(VuRegs& regs, VuMacRing& ring, u32 t, const u32* value, u32 mask);

// ---- CLIP and the readers -----------------------------------------------------

// The 6-bit judgement of fs.x, fs.y, fs.z against |w| (ft.w).
u32 vu0_native_clip_judge(const u32* fs, u32 w);
// CLIP at run clock t with `stalls` so far: clip flag written at once and
// its ring entry pushed with stamp t + stalls.
void vu0_native_clip(VuRegs& regs, VuClipRing& ring, u32 t, u32 stalls, const u32* fs, u32 w);

// FMAND at run clock t: vi_is AND the MAC word visible then.
u16 vu0_native_fmand(const VuMacRing& ring, u32 t, u16 vi_is);
// FCAND at t + stalls: 1 when the visible clip flag AND imm24 is nonzero.
u16 vu0_native_fcand(const VuClipRing& ring, u32 t_plus_stalls, u32 imm24);
