#include "vu/native/vu0_native_flags.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace {

constexpr u32 kSign = 0x80000000u;
constexpr u32 kMag = 0x7FFFFFFFu;

// Z, S and O of a MAC word in status bits 0, 1 and 3.
inline u32 summary(u32 mac) {
  return static_cast<u32>((mac & 0x000Fu) != 0) | (static_cast<u32>((mac & 0x00F0u) != 0) << 1) |
         (static_cast<u32>((mac & 0xF000u) != 0) << 3);
}

}  // namespace

#if defined(__x86_64__) || defined(_M_X64)

// SSE2, which every x86-64 host has: the lanes reversed so that movemask
// puts x on bit 3, the field mask's own order.
u32 vu0_native_mac_word(const u32* value, u32 mask) {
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

u32 vu0_native_mac_word(const u32* value, u32 mask) {
  u32 mac = 0;
  for (u32 i = 0; i < 4; ++i) {
    const u32 v = value[i];
    const u32 on = (mask >> (3 - i)) & 1u;
    const u32 z = static_cast<u32>((v & 0x7F800000u) == 0);
    const u32 s = v >> 31;
    const u32 o = static_cast<u32>((v & kMag) == kMag);
    const u32 bit = 3 - i;  // lane x on the high bit of each group
    mac |= ((z << bit) | (s << (bit + 4)) | (o << (bit + 12))) * on;
  }
  return mac;
}

#endif

u32 vu0_native_status_after(u32 status, u32 mac) {
  const u32 now = summary(mac);
  return (status & 0xFF0u) | now | (now << 6);
}

void vu0_native_commit_flags(VuRegs* regs, VuPendingFlags* flags) {
  if (flags->pending == 0) return;
  const u32 mac = vu0_native_mac_word(flags->value, flags->field_mask);
  regs->mac = mac;
  regs->status = (regs->status & 0xFF0u) | (flags->sticky << 6) | summary(mac);
  flags->sticky = 0;
  flags->pending = 0;
}

void vu0_native_defer_flags(VuPendingFlags& flags, VuFlagAggregates& agg, const u32* value, u32 mask) {
  for (u32 i = 0; i < 4; ++i) {
    flags.value[i] = value[i];
    if ((mask & (8u >> i)) == 0) continue;
    const u32 e = (value[i] >> 23) & 0xFFu;
    const u32 m = value[i] & kMag;
    if (e < agg.min_exp) agg.min_exp = e;
    agg.bits_or |= value[i];
    if (m > agg.max_mag) agg.max_mag = m;
  }
  flags.field_mask = mask;
  flags.pending = 1;
}

void vu0_native_fold_sticky(VuPendingFlags& flags, VuFlagAggregates& agg) {
  flags.sticky |= static_cast<u32>(agg.min_exp == 0) | (static_cast<u32>((agg.bits_or & kSign) != 0) << 1) |
                  (static_cast<u32>(agg.max_mag == kMag) << 3);
  agg = VuFlagAggregates{};
}

void vu0_native_seed_rings(VuMacRing& mac, VuClipRing& clip, const VuRegs& regs) {
  for (u32 i = 0; i < 8; ++i) {
    mac.entry[i] = {0, regs.mac, regs.status};
    clip.entry[i] = {0, regs.clip};
  }
  mac.count = 0;
  clip.count = 0;
}

void vu0_native_push_mac(VuMacRing& ring, u32 stamp, u32 mac, u32 status) {
  ring.entry[ring.count & 7u] = {stamp, mac, status};
  ring.count += 1;
}

void vu0_native_push_clip(VuClipRing& ring, u32 stamp, u32 clip) {
  ring.entry[ring.count & 7u] = {stamp, clip};
  ring.count += 1;
}

const Vu0NativeMacEntry& vu0_native_mac_at(const VuMacRing& ring, u32 time) {
  for (u32 k = 1; k <= 8; ++k) {
    const Vu0NativeMacEntry& e = ring.entry[(ring.count - k) & 7u];
    if (e.stamp + 4u <= time) return e;
  }
  return ring.entry[ring.count & 7u];
}

const Vu0NativeClipEntry& vu0_native_clip_at(const VuClipRing& ring, u32 time) {
  for (u32 k = 1; k <= 8; ++k) {
    const Vu0NativeClipEntry& e = ring.entry[(ring.count - k) & 7u];
    if (e.stamp + 4u <= time) return e;
  }
  return ring.entry[ring.count & 7u];
}

void vu0_native_flags_eager(VuRegs& regs, VuMacRing& ring, u32 t, const u32* value, u32 mask) {
  const u32 mac = vu0_native_mac_word(value, mask);
  regs.mac = mac;
  regs.status = vu0_native_status_after(regs.status, mac);
  vu0_native_push_mac(ring, t, mac, regs.status);
}

namespace {

// Signed order of the floats with every zero-exponent word as zero.
inline i32 ordered(u32 v) {
  const i32 m = (v & 0x7F800000u) == 0 ? 0 : static_cast<i32>(v & kMag);
  return (v & kSign) ? -m : m;
}

}  // namespace

u32 vu0_native_clip_judge(const u32* fs, u32 w) {
  const i32 bound = (w & 0x7F800000u) == 0 ? 0 : static_cast<i32>(w & kMag);
  u32 j = 0;
  for (u32 i = 0; i < 3; ++i) {
    const i32 v = ordered(fs[i]);
    j |= (static_cast<u32>(v > bound) | (static_cast<u32>(v < -bound) << 1)) << (2 * i);
  }
  return j;
}

void vu0_native_clip(VuRegs& regs, VuClipRing& ring, u32 t, u32 stalls, const u32* fs, u32 w) {
  regs.clip = ((regs.clip << 6) & 0xFFFFC0u) | vu0_native_clip_judge(fs, w);
  vu0_native_push_clip(ring, t + stalls, regs.clip);
}

u16 vu0_native_fmand(const VuMacRing& ring, u32 t, u16 vi_is) {
  return static_cast<u16>(vi_is & vu0_native_mac_at(ring, t).mac);
}

u16 vu0_native_fcand(const VuClipRing& ring, u32 t_plus_stalls, u32 imm24) {
  return static_cast<u16>((vu0_native_clip_at(ring, t_plus_stalls).clip & imm24 & 0xFFFFFFu) != 0);
}
