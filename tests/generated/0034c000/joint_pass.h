/*
 * Builds guest memory and registers for a run of the joint pass, and lists the memory the run may
 * write. A test fills a PassRun, and pass_run turns it into a harness::Setup whose init step lays
 * out the figure, then each joint's descriptor, chain parameters, end vector and block. The Pass
 * fixture must have scripted its stubs first, since their answers point into the same fixed areas
 * that the init step and the write list use.
 */
#pragma once
// What the tests of the float joint pass of unit 0x34C000 share: its
// addresses, the joints' descriptors and chain parameters as fixtures, the
// model record, scratch area and collider table the scripted stubs answer,
// and a run of n joints from the game's registers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/unit_test.h"

namespace joint_pass {

using namespace unit_test;
using u12_unit::fb;

inline constexpr u32 kPass = 0x34D258, kPassEnd = 0x34E018;
inline constexpr u32 kModelRec = 0x3B87F8, kScratchFn = 0x35D480, kIdentityFn = 0x356710, kColliders = 0x367370;
inline constexpr u32 kRot = 0x349D70, kRotZyx = 0x349EE0, kCompose = 0x34A7D8, kApply = 0x34A7A8, kCopy = 0x34AA60;
inline constexpr u32 kTranspose = 0x34A8A0, kScale = 0x34B338, kAdd = 0x34A9C0, kSub = 0x34A9D8, kNorm = 0x34A868;
inline constexpr u32 kScale4 = 0x34AA08, kInverse = 0x34A8E8, kDot = 0x34A840, kAtan = 0x407B28, kFill = 0x40FA60;
inline constexpr u32 kSquare = 0x34A148, kFixedFn = 0x34A2B8, kStatusBit = 0x3A9698, kProbe = 0x34C300;
inline constexpr u32 kGp = u12_unit::kGp;
inline constexpr u32 kF = 0x879640, kSp = 0x1F0000, kFrame = kSp - 0x170, kM2 = 0x1F8000;
inline constexpr u32 kModel = 0x620000, kX = 0x630000, kDescs = 0x640000, kTable = 0x650000;
inline constexpr u32 kPointers = 0x1FAB1E0, kChain = 0x43BD10, kEnds = 0x1FAB760, kPosed = kGp - 0x62C8, kMode = kGp - 0x74D0;
using L = kit::UnitInfo<0x34C000>;

// Blocks are 192 bytes apart and the 64-byte entries of local() start at +0xA050, so 97 whole
// blocks fit before the two areas would overlap.
inline u32 block(u32 i) { return kF + 0x5730 + 192 * i; }
inline u32 local(u32 i) { return kF + 0xA050 + 64 * i; }

class Pass : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    harness::script(kModelRec, {.v0 = kModel, .f0 = 0, .writes = {}});
    harness::script(kScratchFn, {.v0 = kX, .f0 = 0, .writes = {}});
    harness::script(kColliders, {.v0 = kTable, .f0 = 0, .writes = {}});
  }
};

// The integer fields go into the joint's 32-byte descriptor, while the floats, list and count go
// into its chain parameters, except end_y, which becomes the y of its end vector.
struct Joint {
  i16 code = 200;
  u8 flags = 0;
  u8 w1 = 0, w2 = 0;
  i16 lag = 2, length = 120;
  float limits[4] = {0, 0, 0, 0};
  float stretch_up = 1, stretch_down = 1, group = 0;
  u32 list = 0;
  i32 count = 0;
  float end_y = 10;
};

// n is only the count handed to the routine; fixtures are laid out for joints.size() entries, so a
// test that raises n must also add joints.
struct PassRun {
  i32 n = 1;
  i16 mode = 0, kind = 20, posed = 1;
  u16 options = 0;
  std::vector<Joint> joints = {Joint{}};
  i16 figure = 0;  // +0x20: picks the descriptor pointers and the posed flag
};

// Figure f's descriptor pointers and posed flag (f may be negative).
inline u32 pointers_of(i16 f) { return kPointers + 256u * static_cast<u32>(f); }
// The sign-extended index wraps modulo 2^32: f = -1 gives kPosed + 0xFFFFFFFE, which is kPosed -
// 2.
inline u32 posed_of(i16 f) { return kPosed + 2u * static_cast<u32>(f); }

// Per-joint spans grow with n: two joints allow 384 bytes of blocks, 128 of locals and 32 of end
// vectors.
inline Spans pass_writes(u32 n) {
  return {{kX, 0x440}, {block(0), 192 * n}, {local(0), 64 * n}, {kEnds, 16 * n}, {kPosed, 2},
          {kGp - 0x6BDC, 4}, {0x43BC90, 4}};
}

inline harness::Setup pass_run(const PassRun& k) {
  // A zero or negative count leaves the per-joint spans empty instead of wrapping to a huge size.
  const u32 n = k.n > 0 ? static_cast<u32>(k.n) : 0;
  return {.init = from_marked(kSp, u12_unit::kGp,
                              [k](EeContext& c) {
                                // Clearing comes first because the figure's halfwords, the options
                                // and the joints' blocks all lie inside this range.
                                std::memset(ram(kF), 0, 0xB8A0);
                                std::memset(ram(kX), 0, 0x440);
                                wr16(kF + 0x20, static_cast<u16>(k.figure));
                                wr16(kF + 0x22, 3);
                                wr16(kF + 0x1E, 1);
                                wr16(kF + 0x2A, static_cast<u16>(k.kind));
                                wr16(kF + 0xB130, k.options);
                                wr16(kMode, static_cast<u16>(k.mode));
                                wr16(posed_of(k.figure), static_cast<u16>(k.posed));
                                wr32(kGp - 0x7210, 0), wr32(kGp - 0x720C, 0), wr32(kGp - 0x6BDC, 0);
                                wr32(kGp - 0x62D0 + 4, fb(0.5f));  // group 1's length
                                for (u32 i = 0; i < k.joints.size(); ++i) {
                                  const Joint& j = k.joints[i];
                                  const u32 d = kDescs + 32 * i, p = kChain + 64 * i;
                                  // Descriptor bytes that Joint has no field for read as zero.
                                  std::memset(ram(d), 0, 32);
                                  ram(d)[0] = j.w1, ram(d)[1] = j.w2;
                                  wr16(d + 2, static_cast<u16>(j.lag));
                                  wr16(d + 4, static_cast<u16>(j.length));
                                  wr16(d + 0x0E, static_cast<u16>(j.code));
                                  ram(d)[0x10] = j.flags;
                                  wr32(pointers_of(k.figure) + 4 * i, d);
                                  for (u32 l = 0; l < 4; ++l) wr32(p + 4 * l, fb(j.limits[l]));
                                  wr32(p + 0x10, fb(j.stretch_up));
                                  wr32(p + 0x14, fb(j.stretch_down));
                                  wr32(p + 0x18, j.list);
                                  wr32(p + 0x1C, static_cast<u32>(j.count));
                                  wr32(p + 0x20, fb(j.group));
                                  u12_unit::put_vec(kEnds + 16 * i, {1, j.end_y, 3, 1});
                                  // Every block's word at +0xB0 holds the same address that the
                                  // routine receives in a0.
                                  wr32(block(i) + 0xB0, kF + 0xDB0);
                                }
                                c.gpr[a0].lo = kF + 0xDB0;
                                c.gpr[a1].lo = kF + 0xA050;
                                c.gpr[a2].lo = 0;
                                // The count is passed signed, so n = -1 arrives as all ones even
                                // though the write list treats it as 0.
                                c.gpr[a3].lo = sx(static_cast<u32>(k.n));
                                c.gpr[t0].lo = kM2;
                              }),
          .writes = k.figure ? pass_writes(n) + Spans{{posed_of(k.figure), 2}} : pass_writes(n)};
}

}  // namespace joint_pass
