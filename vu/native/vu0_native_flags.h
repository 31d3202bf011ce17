#pragma once
// MAC, status and clip flags in native VU0 code: the deferred update and its
// commit, the eager update, the two timed flag histories and the readers.
//
// MAC (bits 0-15): Z in 0-3, S in 4-7, U in 8-11 (never set), O in 12-15,
// lane x on the high bit of each group. Status: Z 0, S 1, U 2, O 3, I 4,
// D 5, then the sticky copies ZS 6, SS 7, US 8, OS 9, IS 10, DS 11. Clip:
// four 6-bit judgements, the newest in bits 0-5.
//
// Everything a run calls on its own state is in line: the state lives on the
// host stack, and an out-of-line call taking its address would keep every
// field of it in memory for the whole run.
#include <cstring>

#include "runtime/types.h"
#include "vu/vu_regs.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace vu0n_flags {

inline constexpr u32 kSign = 0x80000000u;
inline constexpr u32 kMag = 0x7FFFFFFFu;

// Z, S and O of a MAC word in status bits 0, 1 and 3.
inline u32 summary(u32 mac) {
  return static_cast<u32>((mac & 0x000Fu) != 0) | (static_cast<u32>((mac & 0x00F0u) != 0) << 1) |
         (static_cast<u32>((mac & 0xF000u) != 0) << 3);
}

}  // namespace vu0n_flags

// A native run's deferred MAC/status update.
struct VuPendingFlags {
  u32 value[4];  // result words of the last flag-setting instruction
  u32 field_mask;
  u32 sticky;   // gathered since the last commit: Z 1, S 2, U 4, O 8
  u32 pending;  // nonzero: value and field_mask not yet applied
};

// The MAC word of result words under a field mask.
#if defined(__x86_64__) || defined(_M_X64)

// SSE2, which every x86-64 host has: the lanes reversed so that movemask
// puts x on bit 3, the field mask's own order.
inline u32 vu0_native_mac_word(const u32* value, u32 mask) {
  const __m128i v = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(value)), 0x1B);
  const __m128i exp = _mm_set1_epi32(0x7F800000);
  const __m128i mag = _mm_set1_epi32(0x7FFFFFFF);
  const u32 z = static_cast<u32>(
      _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(v, exp), _mm_setzero_si128()))));
  const u32 s = static_cast<u32>(_mm_movemask_ps(_mm_castsi128_ps(v)));
  const u32 o = static_cast<u32>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(v, mag), mag))));
  mask &= 0xFu;
  return (z & mask) | ((s & mask) << 4) | ((o & mask) << 12);
}

#else

inline u32 vu0_native_mac_word(const u32* value, u32 mask) {
  u32 mac = 0;
  for (u32 i = 0; i < 4; ++i) {
    const u32 v = value[i];
    const u32 on = (mask >> (3 - i)) & 1u;
    const u32 z = static_cast<u32>((v & 0x7F800000u) == 0);
    const u32 s = v >> 31;
    const u32 o = static_cast<u32>((v & vu0n_flags::kMag) == vu0n_flags::kMag);
    const u32 bit = 3 - i;  // lane x on the high bit of each group
    mac |= ((z << bit) | (s << (bit + 4)) | (o << (bit + 12))) * on;
  }
  return mac;
}

#endif

// The status word after a flag update with MAC word `mac`: bits 4-11 kept,
// Z, S and O replaced and ORed into their sticky copies, 12-31 cleared.
inline u32 vu0_native_status_after(u32 status, u32 mac) {
  const u32 now = vu0n_flags::summary(mac);
  return (status & 0xFF0u) | now | (now << 6);
}

// Applies a pending update to MAC and status and clears `sticky` and
// `pending`; with `pending` 0 it changes nothing.
inline void vu0_native_commit_flags(VuRegs* regs, VuPendingFlags* flags) {
  if (flags->pending == 0) return;
  const u32 mac = vu0_native_mac_word(flags->value, flags->field_mask);
  regs->mac = mac;
  regs->status = (regs->status & 0xFF0u) | (flags->sticky << 6) | vu0n_flags::summary(mac);
  flags->sticky = 0;
  flags->pending = 0;
}

// Running sticky aggregates of the deferred scheme: the lowest exponent
// field, the OR of the words and the highest magnitude over masked lanes.
struct VuFlagAggregates {
  u32 min_exp = 0xFFFFFFFFu;
  u32 bits_or = 0;
  u32 max_mag = 0;
};

// Deferred: records the update and folds it into the aggregates; MAC and
// status in the registers are not written.
inline void vu0_native_defer_flags(VuPendingFlags& flags, VuFlagAggregates& agg, const u32* value, u32 mask) {
  // One 16-byte copy: the commit loads the words as one vector, which four
  // word stores could not forward to.
  std::memcpy(flags.value, value, sizeof flags.value);
  for (u32 i = 0; i < 4; ++i) {
    if ((mask & (8u >> i)) == 0) continue;
    const u32 e = (value[i] >> 23) & 0xFFu;
    const u32 m = value[i] & vu0n_flags::kMag;
    if (e < agg.min_exp) agg.min_exp = e;
    agg.bits_or |= value[i];
    if (m > agg.max_mag) agg.max_mag = m;
  }
  flags.field_mask = mask;
  flags.pending = 1;
}
// Moves the aggregates into `sticky` (Z 1, S 2, O 8) and resets them; call
// before vu0_native_commit_flags.
inline void vu0_native_fold_sticky(VuPendingFlags& flags, VuFlagAggregates& agg) {
  flags.sticky |= static_cast<u32>(agg.min_exp == 0) | (static_cast<u32>((agg.bits_or & vu0n_flags::kSign) != 0) << 1) |
                  (static_cast<u32>(agg.max_mag == vu0n_flags::kMag) << 3);
  agg = VuFlagAggregates{};
}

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
inline void vu0_native_seed_rings(VuMacRing& mac, VuClipRing& clip, const VuRegs& regs) {
  for (u32 i = 0; i < 8; ++i) {
    mac.entry[i] = {0, regs.mac, regs.status};
    clip.entry[i] = {0, regs.clip};
  }
  mac.count = 0;
  clip.count = 0;
}
inline void vu0_native_push_mac(VuMacRing& ring, u32 stamp, u32 mac, u32 status) {
  ring.entry[ring.count & 7u] = {stamp, mac, status};
  ring.count += 1;
}
inline void vu0_native_push_clip(VuClipRing& ring, u32 stamp, u32 clip) {
  ring.entry[ring.count & 7u] = {stamp, clip};
  ring.count += 1;
}
// The newest entry with stamp + 4 <= time (unsigned), else the oldest slot.
inline const Vu0NativeMacEntry& vu0_native_mac_at(const VuMacRing& ring, u32 time) {
  for (u32 k = 1; k <= 8; ++k) {
    const Vu0NativeMacEntry& e = ring.entry[(ring.count - k) & 7u];
    if (e.stamp + 4u <= time) return e;
  }
  return ring.entry[ring.count & 7u];
}
inline const Vu0NativeClipEntry& vu0_native_clip_at(const VuClipRing& ring, u32 time) {
  for (u32 k = 1; k <= 8; ++k) {
    const Vu0NativeClipEntry& e = ring.entry[(ring.count - k) & 7u];
    if (e.stamp + 4u <= time) return e;
  }
  return ring.entry[ring.count & 7u];
}

// Eager update at run clock t: MAC and status written as the interpreter
// does, and the ring entry pushed. Commit pending flags first.
inline void vu0_native_flags_eager(VuRegs& regs, VuMacRing& ring, u32 t, const u32* value, u32 mask) {
  const u32 mac = vu0_native_mac_word(value, mask);
  regs.mac = mac;
  regs.status = vu0_native_status_after(regs.status, mac);
  vu0_native_push_mac(ring, t, mac, regs.status);
}

// ---- CLIP and the readers -----------------------------------------------------

namespace vu0n_flags {
// Signed order of the floats with every zero-exponent word as zero.
inline i32 clip_ordered(u32 v) {
  const i32 m = (v & 0x7F800000u) == 0 ? 0 : static_cast<i32>(v & kMag);
  return (v & kSign) ? -m : m;
}
}  // namespace vu0n_flags

// The 6-bit judgement of x, y and z against |w| (ft.w). In line: a run
// calls it on words in host registers.
inline u32 vu0_native_clip_judge_words(u32 x, u32 y, u32 z, u32 w) {
  using vu0n_flags::clip_ordered;
  const i32 bound = (w & 0x7F800000u) == 0 ? 0 : static_cast<i32>(w & vu0n_flags::kMag);
  const i32 v[3] = {clip_ordered(x), clip_ordered(y), clip_ordered(z)};
  u32 j = 0;
  for (u32 i = 0; i < 3; ++i) j |= (static_cast<u32>(v[i] > bound) | (static_cast<u32>(v[i] < -bound) << 1)) << (2 * i);
  return j;
}
// The same of fs.x, fs.y, fs.z.
u32 vu0_native_clip_judge(const u32* fs, u32 w);
// CLIP at run clock t with `stalls` so far: clip flag written at once and
// its ring entry pushed with stamp t + stalls.
inline void vu0_native_clip(VuRegs& regs, VuClipRing& ring, u32 t, u32 stalls, const u32* fs, u32 w) {
  regs.clip = ((regs.clip << 6) & 0xFFFFC0u) | vu0_native_clip_judge_words(fs[0], fs[1], fs[2], w);
  vu0_native_push_clip(ring, t + stalls, regs.clip);
}

// FMAND at run clock t: vi_is AND the MAC word visible then.
inline u16 vu0_native_fmand(const VuMacRing& ring, u32 t, u16 vi_is) {
  return static_cast<u16>(vi_is & vu0_native_mac_at(ring, t).mac);
}
// FCAND at t + stalls: 1 when the visible clip flag AND imm24 is nonzero.
inline u16 vu0_native_fcand(const VuClipRing& ring, u32 t_plus_stalls, u32 imm24) {
  return static_cast<u16>((vu0_native_clip_at(ring, t_plus_stalls).clip & imm24 & 0xFFFFFFu) != 0);
}
