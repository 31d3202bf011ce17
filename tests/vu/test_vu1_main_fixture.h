#pragma once
// Shared set-up of the main vertex routine's hand-made cases: a seeded
// machine with round register values, one packet of one vertex at TOP, and
// the expected state of the plain paths built word by word.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "tests/vu/vu1_native_fixture.h"

namespace vu1test {

inline u32 F(float x) { return std::bit_cast<u32>(x); }
inline float Fl(u32 x) { return std::bit_cast<float>(x); }
inline std::vector<u32> words(const u32* p) { return std::vector<u32>(p, p + 4); }

// TOP, the first header and the chain it writes.
inline constexpr u32 kTop = 0x40;
inline constexpr u32 kH = kTop;
inline constexpr u32 kO = kTop + 0x106;
inline constexpr u16 kEntryVi7 = 0x0321;
inline constexpr u32 kEntryStatus = 0xC35u;  // I and D set, bits 10 and 11 kept
inline constexpr u32 kEntryClip = 0xABCDEFu;

struct MainFixture : Vu1NativeFixture {
  u32* q(u32 a) { return m->qw(a * 16); }
  void set_q(u32 a, u32 x, u32 y, u32 z, u32 w) { m->set_qw(a * 16, x, y, z, w); }
  const u32* was(u32 a) const { return before->qw(a * 16); }

  void SetUp() override {
    Vu1NativeFixture::SetUp();
    top = kTop;
    VuRegs& r = m->regs;
    m->set_vf(1, F(1), F(1), F(1), F(1));
    // Light rows by component: light 1 (0.5, 0, 0), light 2 (-1, 0, 0),
    // light 3 (0.25, 0, 0); w: sine 0.6 and cosine 0.8.
    m->set_vf(2, F(0.5f), F(-1), F(0.25f), F(0.6f));
    m->set_vf(3, 0, 0, 0, F(0.8f));
    m->set_vf(4, 0, 0, 0, 0);
    m->set_vf(5, F(100), 0, 0, F(3));   // fog scale 3
    m->set_vf(6, 0, F(100), 0, F(10));  // fog offset 10
    m->set_vf(7, 0, 0, F(100), 0);
    m->set_vf(8, F(10), F(10), F(10), F(0.5f));
    m->set_vf(9, F(2), F(0.5f), F(255), F(0.25f));
    // Transform: (x, y, z, 2), so Q = 0.5.
    m->set_vf(10, F(1), 0, 0, 0);
    m->set_vf(11, 0, F(1), 0, 0);
    m->set_vf(12, 0, 0, F(1), 0);
    m->set_vf(13, 0, 0, 0, F(2));
    m->set_vf(21, F(4), F(8), F(15), F(1));
    m->set_vf(28, F(0.5f), F(0.25f), F(0.125f), F(3));
    m->set_vf(29, F(7), F(7), F(7), F(7));
    m->set_vf(30, F(9), F(9), F(9), F(9));
    // Inside the unit cube: no header judgement bits.
    m->set_vf(31, F(1.0f / 64), F(1.0f / 64), F(1.0f / 64), F(2));
    m->set_vf(16, F(1), F(1), F(1), F(1));
    r.i = F(128);
    r.vi[7] = kEntryVi7;
    r.vi[12] = 0x7FFF;
    r.vi[13] = 0x8000;
    r.status = kEntryStatus;
    r.clip = kEntryClip;
    packet(kH, 0, 1, true);
    vertex(kH + 6, {10, 20, 30, 128}, {F(2), F(4), F(99), F(1)}, {F(1), 0, 0, 0}, {F(4), F(8), F(12), F(1)});
  }

  // Header at h: path word, four distinct quadwords, the tag (count n, EOP).
  void packet(u32 h, u32 word, u32 n, bool eop) {
    q(h)[0] = 0xABCD0000u | word;
    for (u32 k = 1; k <= 4; ++k) set_q(h + k, 0x1000u * k + 1, 0x1000u * k + 2, 0x1000u * k + 3, 0x1000u * k + 4);
    set_q(h + 5, 0x55550000u | n | (eop ? 0x8000u : 0u), 0x11, 0x22, 0x33);
  }
  void vertex(u32 v, const u32 (&c)[4], const u32 (&t)[4], const u32 (&n)[4], const u32 (&p)[4]) {
    set_q(v, c[0], c[1], c[2], c[3]);
    set_q(v + 1, t[0], t[1], t[2], t[3]);
    set_q(v + 2, n[0], n[1], n[2], n[3]);
    set_q(v + 3, p[0], p[1], p[2], p[3]);
  }
  void path(u32 word) { q(kH)[0] = 0xABCD0000u | word; }

  static u32 shifted(u32 clip, u32 judge, int times) {
    for (int i = 0; i < times; ++i) clip = ((clip << 6) & 0xFFFFC0u) | judge;
    return clip;
  }
  static u32 status_after(u32 entry, u32 now) { return (entry & 0xFC0u) | now | (now << 6); }

  // The state after the standard vertex on one of the plain paths (0x10,
  // 0x20, 0x40, default, 0x2, 0x1, 0x100).
  std::unique_ptr<Machine> plain_expected(u32 word) const {
    auto e = expected();
    VuRegs& r = e->regs;
    for (u32 k = 0; k < 5; ++k) std::memcpy(e->qw((kO + k) * 16), was(kH + 1 + k), 16);
    std::memcpy(r.vf[20], was(kH + 1), 16);
    std::memcpy(r.vf[25], was(kH + 2), 16);
    std::memcpy(r.vf[26], was(kH + 3), 16);
    std::memcpy(r.vf[19], was(kH + 4), 16);
    std::memcpy(r.vf[18], was(kH + 8), 16);
    std::memcpy(r.vf[14], was(kH + 13), 16);
    e->set_vf(15, F(4), F(8), F(12), F(2));
    // Fog 2 × 3 + 10 = 16, FTOI4 256.
    e->set_vf(16, 32, 64, 96, 0x100);
    e->set_vf(17, F(-0.96875f), F(-0.9375f), F(-0.90625f), before->regs.vf[17][3]);
    e->set_vf(24, F(1), F(2), F(0.5f), F(1));
    e->set_qw((kO + 7) * 16, 32, 64, 96, 0x100);
    e->set_qw((kO + 6) * 16, 10, 20, 30, 128);
    e->set_vf(20, 10, 20, 30, 128);
    for (u32 k = 0; k < 3; ++k) r.acc[k] = F(-1);
    r.acc[3] = F(10);
    r.q = F(0.5f);
    r.mac = 0xE0;  // the guard band: x, y, z negative
    r.status = status_after(kEntryStatus, 2);
    r.clip = shifted(kEntryClip, 0, 4);
    r.vi[1] = r.vi[2] = 0x100;
    r.vi[3] = kO + 5;
    r.vi[5] = kH + 10;
    r.vi[6] = kO + 8;
    r.vi[7] = kO;
    r.vi[8] = 0;
    r.vi[9] = 0x8001;
    r.vi[10] = static_cast<u16>(word);
    switch (word) {
      case 0x10:
        r.vi[11] = 0x10, r.tpc = 0x6D0;
        break;
      case 0x20:
        r.vi[11] = 0x20, r.tpc = 0x800;
        // ITOF0(q0) + 10 in x, y, z; alpha back unchanged.
        e->set_vf(20, 20, 30, 40, 128);
        e->set_qw((kO + 6) * 16, 20, 30, 40, 128);
        break;
      case 0x40:
      case 0: {
        r.vi[11] = static_cast<u16>(word), r.tpc = 0x5A0;
        // Light sum (50, 0, 25); colour q0 · sum + VF01 · VF08 = (510, 10,
        // 760, 64), x and z limited to 255.
        e->set_vf(19, F(0.5f), 0, F(0.25f), F(0.6f));
        e->set_vf(20, 255, 10, 255, 64);
        e->set_qw((kO + 6) * 16, 255, 10, 255, 64);
        e->set_vf(26, F(1), F(1), F(1), 0);
        std::memcpy(r.vf[18], was(kH + 12), 16);
        r.acc[0] = F(500), r.acc[1] = 0, r.acc[2] = F(750), r.acc[3] = F(64);
        r.mac = 0;
        r.status = status_after(kEntryStatus, 0);
        break;
      }
      case 0x2:
      case 0x1: {
        r.vi[11] = static_cast<u16>(word), r.tpc = word == 2 ? 0xDD0 : 0xC98;
        // VF25 = VF28 (n = x), xy times VF09.x = 2.
        e->set_vf(25, F(1), F(0.5f), F(0.125f), F(3));
        e->set_vf(20, 128, 128, 128, 64);
        e->set_qw((kO + 6) * 16, 128, 128, 128, 64);
        if (word == 2)
          e->set_vf(24, F(1.5f), F(2.25f), F(0.5f), F(1));  // (1 + 2, 0.5 + 4) · Q
        else
          e->set_vf(24, F(0.625f), F(0.375f), F(0.5f), F(1));  // (1 + 0.25, 0.5 + 0.25) · Q
        r.acc[3] = F(3);
        r.mac = 0;
        r.status = status_after(kEntryStatus, 0);
        break;
      }
      case 0x100:
        r.vi[11] = 0x100, r.tpc = 0x930;
        // Depth 0, VF16.w (1.0) converted again, no kick word.
        e->set_vf(16, 32, 64, 0, 16);
        e->set_qw((kO + 7) * 16, 32, 64, 0, 0);
        e->set_vf(19, 0, 0, 0, was(kH + 4)[3]);
        e->set_vf(22, F(1), F(1), F(1), F(2));
        r.acc[0] = F(-0.96875f), r.acc[1] = F(-0.9375f), r.acc[2] = F(-0.90625f);
        r.acc[3] = 0;  // the transform's w without VF13
        r.vi[1] = 0, r.vi[2] = 0;
        break;
      default:
        ADD_FAILURE() << "not a plain path " << word;
    }
    std::memcpy(e->qw((kO + 5) * 16), r.vf[24], 16);
    return e;
  }

  void expect_calls() const {
    EXPECT_TRUE(calls == (std::vector<Call>{kick_call(kEntryVi7, *before), xtop_call(kTop)})) << describe(calls);
  }
};

}  // namespace vu1test
