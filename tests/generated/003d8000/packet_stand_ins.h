#pragma once
// Stand-ins for the units the two packet routines of unit 0x3D8000 call,
// shared by the tests that run those routines: unit 0x340000 (its
// routines' register stores, the toSPR start deferred to the wait that
// follows it, the fromSPR start on the real channel; all record), unit
// 0x348000 (the matrix product records, keeps its operands and writes a
// marker matrix numbered by call; the z rotation writes a chosen matrix)
// and unit 0x3E8000 (the sine routine puts s and c into vf8 from a list, or
// the host's sinf and cosf, and scrambles vf9 and vf10).
// The unit functions are defined here: include this header in one source
// of a test binary only.
#include <array>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "tests/generated/common/services_test.h"

namespace packet_stand_ins {

using namespace services_test;

inline constexpr u32 kSet = 0x01FBF680;  // the first record set, whose copy's count is spoiled
inline constexpr u32 kW = 0x70000100;
inline constexpr u32 kMul = 0x34A7D8, kRotZ = 0x34AB68, kSine = 0x3E8FA0;
inline constexpr u32 kToSpr = 0x343128, kFromSpr = 0x343178, kWait = 0x343278;

inline u8* spad(u32 a) { return ps2::ee_scratchpad + (a & 0x3FFF); }
inline u32 sw32(u32 a) {
  u32 v;
  std::memcpy(&v, spad(a), 4);
  return v;
}
inline void sw32(u32 a, u32 v) { std::memcpy(spad(a), &v, 4); }
inline void sw16(u32 a, u16 v) { std::memcpy(spad(a), &v, 2); }

using Mat = std::array<u32, 16>;
inline Mat spad_mat(u32 a) {
  Mat m;
  std::memcpy(m.data(), spad(a), 64);
  return m;
}
// Host bytes of a guest matrix, or null where a stand-in has none (a sweep's
// marked registers).
inline u8* guest_bytes(u32 a) {
  if ((a & ~0x3FFFu) == 0x70000000u) return (a & 0x3FFF) <= 0x3FC0 ? spad(a) : nullptr;
  return a < 0x1FFFFC0 ? ram(a) : nullptr;
}
inline Mat guest_mat(u32 a) {
  Mat m{};
  if (u8* p = guest_bytes(a)) std::memcpy(m.data(), p, 64);
  return m;
}

// What the stand-ins saw, per run.
struct Product {
  u32 a0, a1, a2;
  Mat left;  // a2 at the call
};
inline std::vector<Product> g_products;
inline std::vector<std::pair<u32, u32>> g_sc;   // s, c the sine routine answers, in order; empty: sinf, cosf
inline std::size_t g_sc_next = 0;
inline std::vector<std::pair<u32, u32>> g_flags;  // MAC and status at each sine call
inline Mat g_rotz{};  // what the z rotation leaves in W+0x2900
struct Pending {
  u32 to, from, qwc;
};
inline Pending g_pending{};  // the toSPR transfer started and not yet awaited

inline u32 marker(u32 n, u32 i) { return 0x4B000000u | (n << 8) | i; }

}  // namespace packet_stand_ins

void unit_00340000(EeContext& c, u32 e, u32 d) {
  using namespace packet_stand_ins;
  using I = kit::UnitInfo<0x340000>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  // The channels run real; the routines' register stores are made here. The
  // toSPR transfer is started at the wait that follows its start, so that
  // nothing reads the copy before; the copy's count is then spoiled, since
  // only RAM's may be read.
  if (target == kToSpr) {
    g_pending = {static_cast<u32>(c.gpr[a0].lo), static_cast<u32>(c.gpr[a1].lo), static_cast<u32>(c.gpr[a2].lo)};
  }
  if (target == kWait && g_pending.qwc) {
    const Pending q = g_pending;
    g_pending = {};
    ee_store32_slow(0x1000E010, 0x200);
    ee_store32_slow(0x1000D410, q.from);
    ee_store32_slow(0x1000D480, q.to & 0x3FF0);
    ee_store32_slow(0x1000D420, q.qwc);
    ee_store32_slow(0x1000D400, 0x141);
    if (q.from == kSet) sw16(kW + 0x1200 + 0x1678, 0x7FFF);
  }
  if (target == kFromSpr) {
    ee_store32_slow(0x1000D080, static_cast<u32>(c.gpr[a0].lo) & 0x3FF0);
    ee_store32_slow(0x1000D020, static_cast<u32>(c.gpr[a1].lo));
    ee_store32_slow(0x1000D000, 0x101);
  }
  harness::stub_enter(c, target, d);
}
HARNESS_UNIT_STEP(00340000)

void unit_00348000(EeContext& c, u32 e, u32 d) {
  using namespace packet_stand_ins;
  using I = kit::UnitInfo<0x348000>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  if (target == kMul) {
    Product p{static_cast<u32>(c.gpr[a0].lo), static_cast<u32>(c.gpr[a1].lo), static_cast<u32>(c.gpr[a2].lo),
              guest_mat(static_cast<u32>(c.gpr[a2].lo))};
    const u32 n = static_cast<u32>(g_products.size());
    g_products.push_back(p);
    if (u8* to = guest_bytes(p.a0)) {
      for (u32 i = 0; i < 16; ++i) {
        const u32 v = marker(n, i);
        std::memcpy(to + 4 * i, &v, 4);
      }
    }
  }
  if (target == kRotZ) {
    if (u8* to = guest_bytes(static_cast<u32>(c.gpr[a0].lo))) std::memcpy(to, g_rotz.data(), 64);
  }
  harness::stub_enter(c, target, d);
}
HARNESS_UNIT_STEP(00348000)

void unit_003e8000(EeContext& c, u32 e, u32 d) {
  using namespace packet_stand_ins;
  using I = kit::UnitInfo<0x3E8000>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  if (target == kSine) {
    g_flags.push_back({c.vu0.mac, c.vu0.status});
    u32 s, k;
    if (g_sc.empty()) {
      const float a = value(c.fpr[12]);
      s = bits(std::sin(a));
      k = bits(std::cos(a));
    } else {
      s = g_sc[g_sc_next % g_sc.size()].first;
      k = g_sc[g_sc_next % g_sc.size()].second;
      ++g_sc_next;
    }
    c.vu0.vf[8][0] = s;
    c.vu0.vf[8][1] = k;
    for (u32 i = 0; i < 4; ++i) c.vu0.vf[9][i] = 0xDEAD0000u | i, c.vu0.vf[10][i] = 0xBEEF0000u | i;
  }
  harness::stub_enter(c, target, d);
}
HARNESS_UNIT_STEP(003e8000)
