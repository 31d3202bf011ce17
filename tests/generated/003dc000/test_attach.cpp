// The attachment matrices of unit 0x3DC000 with unit 0x348000 and the
// keyframe lookup recording stubs: the rotation from wrapped angles (0x3DE428)
// and the six passes of 0x3DE4E0 with their early exits, the frame index's
// clamp, the triples of part k mod 3, the two angle routines by pass, the
// three products with their operands in order, the copied rows, and the
// charges of each path.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "tests/generated/003dc000/rotation_angles.h"
#include "tests/generated/common/services_test.h"

namespace {

using namespace services_test;

constexpr u32 kWrapped = 0x3DE428, kAttach = 0x3DE4E0, kEnd = 0x3DE6C0;
constexpr u32 kKeyframe = 0x367270, kRotFloats = 0x349D70, kRowScale = 0x34AA08, kProduct = 0x34A7D8;
constexpr u32 kObj = 0x240000, kF0 = 0x254000, kBR = 0x260000, kBM = 0x270000, kT = 0x280000;
constexpr u32 kSlot = 1, kSlotRecord = 0x879640 + 0xB8A0 * kSlot;
constexpr u32 kC = 0x4334C0, kTable = 0x46B010 + 12 * kSlot;
constexpr u32 kFrame = kSp - 0xF0;
constexpr std::array<i16, 6> kA = {2, 5, 2, 7, 1, 4};  // the attachment of each pass

class Attach : public Fixture<0x3DC000, 0x348000, 0x364000> {};

TEST_F(Attach, WrappedAnglesTruncateTowardZeroAndKeepSixteenBits) {
  const struct {
    i16 h;
    float q;
    i32 v;  // the wrapped integer
  } cases[] = {
      {32767, 1.5f, -32768}, {-5, 0.75f, -4}, {-32768, -1.0f, 32767}, {100, -0.5f, 99}, {0, 0.0f, 0}, {-3, -0.9f, -3},
  };
  const float cs = 0.125f;
  for (u32 i = 0; i + 2 < std::size(cases); i += 3) {
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [&](EeContext& c) {
                                                 for (u32 l = 0; l < 3; ++l) wr16(kObj + 2 * l, static_cast<u16>(cases[i + l].h));
                                                 c.gpr[a0].lo = kBM;
                                                 c.gpr[a1].lo = kObj;
                                               }),
                           .writes = {}};
    // One q for the three lanes of a call: the cases share theirs by row.
    for (u32 l = 0; l < 3; ++l) {
      SCOPED_TRACE(testing::Message() << "h " << cases[i + l].h << " q " << cases[i + l].q);
      harness::Setup t = s;
      t.init = from_marked(kSp, kGp, [&, l](EeContext& c) {
        for (u32 m = 0; m < 3; ++m) wr16(kObj + 2 * m, static_cast<u16>(cases[i + l].h));
        wrf(kGp - 0x79C8, cases[i + l].q);
        wrf(kGp - 0x79C4, cs);
        c.gpr[a0].lo = kBM;
        c.gpr[a1].lo = kObj;
      });
      const harness::Outcome o = harness::checked_run(kWrapped, t);
      ASSERT_EQ(call_targets(o), (std::vector<u32>{kRotFloats}));
      EXPECT_EQ(o.calls[0].a[0], kBM);
      EXPECT_EQ(o.calls[0].a[1], kSp - 0x20);
      for (u32 m = 0; m < 3; ++m) EXPECT_EQ(rd32(kSp - 0x20 + 4 * m), bits(static_cast<float>(cases[i + l].v) * cs));
      EXPECT_EQ(o.cycles, 46u);
    }
  }
}

struct Keyframe {
  u16 flags = 2;
  u32 record = kF0;
  i16 frame = 1, count = 3;
  i16 n = 7;    // triples per frame
  i16 id = 9;   // the object's halfword at +0x22, the lookup's argument
  i32 slot = static_cast<i32>(kSlot);
  std::array<i16, 6> a = kA;  // the slot's attachment of each pass
};

harness::Setup attach_setup(const Keyframe& k) {
  return {.init = from_marked(kSp, kGp,
                              [k](EeContext& c) {
                                std::memset(ram(kObj), 0, 0x100);
                                for (u32 i = 0; i < 0x40; i += 2) wr16(kF0 - 0x40 + i, static_cast<u16>(0x2000 + i));
                                std::memset(ram(kBR + 0x4980), 0, 192 * 8);
                                wr16(kObj + 0x22, static_cast<u16>(k.id));
                                const u32 record = static_cast<u32>(0x879640 + 0xB8A0 * k.slot);
                                wr16(record + 0xB130, k.flags);
                                wr16(record + 0xB132, 0x5555);
                                // The object's frame index at +0xB058.
                                wr16(kObj + 0xB058, static_cast<u16>(k.frame));
                                wr16(kF0, static_cast<u16>(k.count));
                                wr16(kF0 + 2, static_cast<u16>(k.n));  // triples per frame
                                for (u32 i = 0; i < 4 * 7 * 6; i += 2) wr16(kF0 + 4 + i, static_cast<u16>(0x400 + 8 * i));
                                const u32 table = static_cast<u32>(0x46B010 + 12 * k.slot);
                                for (u32 p = 0; p < 6; ++p) wr16(table + 2 * p, static_cast<u16>(k.a[p]));
                                for (i32 a = -2; a < 8; ++a)
                                  wr32(static_cast<u32>(kBR + 0x4980 + 192 * a + 0xB0), static_cast<u32>(0x290000 + 0x100 * a));
                                for (u32 i = 0; i < 0x30; i += 4) wr32(kFrame + i, 0x3C000000 + i);
                                harness::script(kKeyframe, {.v0 = k.record, .f0 = 0, .writes = {}});
                                rotation_angles::seen.clear();
                                c.gpr[a0].lo = kObj;
                                c.gpr[a1].lo = kBR;
                                c.gpr[a2].lo = kBM;
                                c.gpr[a3].lo = static_cast<u64>(static_cast<i64>(k.slot));
                                c.gpr[t0].lo = kT;
                              }),
          .memory = {{ram(kBR + 0x4980 - 2 * 192), 192 * 10}},
          .writes = {{kBR + 0x4980 - 2 * 192, 192 * 10}}};
}

TEST_F(Attach, ReturnsAtOnceWithoutTheFlagOrARecord) {
  for (const auto& [k, calls, cycles] :
       {std::tuple{Keyframe{.flags = 0xFFFD}, std::vector<u32>{}, 26u + 12},
        std::tuple{Keyframe{.record = 0}, std::vector<u32>{kKeyframe}, 26u + 2 + 3 + 12},
        std::tuple{Keyframe{.record = 0, .id = -3}, std::vector<u32>{kKeyframe}, 26u + 2 + 3 + 12}}) {
    const harness::Outcome o = harness::checked_run(kAttach, attach_setup(k));
    EXPECT_EQ(call_targets(o), calls);
    if (!calls.empty()) {
      EXPECT_EQ(o.calls[0].a[0], static_cast<u64>(static_cast<i64>(k.id))) << "sign-extended";
    }
    for (const harness::Span& s : o.stores) EXPECT_LT(s.addr, kSp);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    for (u32 r = s0; r <= s7; ++r) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
    EXPECT_EQ(o.cycles, cycles);
  }
}

TEST_F(Attach, SixPassesByPartWithTheirProducts) {
  const struct {
    Keyframe k;
    i32 f;  // the frame used: only an index at or past the count is clamped
  } cases[] = {{{.frame = 1}, 1}, {{.frame = 2}, 2}, {{.frame = 3}, 2}, {{.frame = 0x7FFF}, 2}, {{.frame = -1}, -1},
               // A negative count clamps every index to count - 1; a negative
               // number of triples steps the frames backwards.
               {{.frame = 1, .count = -2}, -3}, {{.frame = 2, .n = -7}, 2}};
  for (const auto& kc : cases) {
    SCOPED_TRACE(testing::Message() << "frame index " << kc.k.frame << " count " << kc.k.count << " n " << kc.k.n);
    const harness::Outcome o = harness::checked_run(kAttach, attach_setup(kc.k));
    ASSERT_EQ(o.calls.size(), 1u + 6 * 7);
    const u32 F = static_cast<u32>(static_cast<i32>(kF0 + 4) + 6 * kc.f * kc.k.n);
    for (u32 p = 0; p < 6; ++p) {
      SCOPED_TRACE(testing::Message() << "pass " << p);
      const u32 j = p % 3, L = kBM + 64 * kA[p], R = kBR + 0x4980 + 192 * kA[p];
      const harness::StubCall* k = &o.calls[1 + 7 * p];
      EXPECT_EQ(k[0].target, kRotFloats);
      EXPECT_EQ(k[0].a[0], L);
      EXPECT_EQ(k[0].a[1], kFrame - 0x20) << "the angle routine's own frame";
      // The angles: 0x3DD788's negated for p < 3, 0x3DE428's wrapped after.
      for (u32 r = 0; r < 3; ++r) {
        EXPECT_EQ(k[1 + r].target, kRowScale);
        EXPECT_EQ(k[1 + r].a[0], L + 0x10 * r);
        EXPECT_EQ(k[1 + r].f12, bits(static_cast<float>(rd16(F + 12 * j + 2 * r)) * (1.0f / 4096.0f)));
      }
      EXPECT_EQ(k[4].target, kProduct);
      EXPECT_EQ(k[4].a[0], R);
      EXPECT_EQ(k[4].a[1], 0x290000u + 0x100 * kA[p]) << "P, the record's parent";
      EXPECT_EQ(k[4].a[2], L);
      EXPECT_EQ(k[5].a[0], R + 0x40);
      EXPECT_EQ(k[5].a[1], kC);
      EXPECT_EQ(k[5].a[2], R);
      EXPECT_EQ(k[6].a[0], kFrame);
      EXPECT_EQ(k[6].a[1], kT);
      EXPECT_EQ(k[6].a[2], R);
    }
    // The rows of W x T (the stub left the frame's words) in each record named.
    for (u32 a = 0; a < 8; ++a) {
      const bool named = std::find(kA.begin(), kA.end(), static_cast<i16>(a)) != kA.end();
      for (u32 i = 0; i < 0x30; i += 4)
        EXPECT_EQ(rd32(kBR + 0x4980 + 192 * a + 0x80 + i), named ? 0x3C000000 + i : 0u) << "record " << a;
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    for (u32 r = s0; r <= s7; ++r) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
    EXPECT_EQ(harness::own_cycles(kAttach, kAttach, kEnd, attach_setup(kc.k)).own, 26u + 2 + 20 + 3 * 54 + 3 * 53 + 12);
  }
}

// A slot of -1 and attachments -1 and -2 (halfwords with their top bits
// set) are signed: the slot's flags and table below player 0's, the
// records below the first.
TEST_F(Attach, NegativeSlotAndAttachmentsAreSigned) {
  const Keyframe k{.slot = -1, .a = {-1, 2, -2, 1, 0, -1}};
  const harness::Outcome o = harness::checked_run(kAttach, attach_setup(k));
  ASSERT_EQ(o.calls.size(), 1u + 6 * 7);
  for (u32 p = 0; p < 6; ++p) {
    SCOPED_TRACE(testing::Message() << "pass " << p);
    const u32 L = static_cast<u32>(static_cast<i32>(kBM) + 64 * k.a[p]),
              R = static_cast<u32>(static_cast<i32>(kBR + 0x4980) + 192 * k.a[p]);
    const harness::StubCall* c = &o.calls[1 + 7 * p];
    EXPECT_EQ(c[0].a[0], L);
    EXPECT_EQ(c[4].a[0], R);
    EXPECT_EQ(c[4].a[1], static_cast<u32>(0x290000 + 0x100 * k.a[p])) << "P, the record's parent";
    EXPECT_EQ(c[4].a[2], L);
    EXPECT_EQ(c[6].a[2], R);
  }
  for (i32 a : {-2, -1}) {
    for (u32 i = 0; i < 0x30; i += 4)
      EXPECT_EQ(rd32(static_cast<u32>(static_cast<i32>(kBR + 0x4980) + 192 * a + 0x80) + i), 0x3C000000 + i)
          << "record " << a;
  }
}

// Passes k and k + 3 read the same triples (j = k mod 3); the first three
// hand 0x3DD788's negated angles on, the last three 0x3DE428's wrapped ones.
TEST_F(Attach, LaterPassesUseTheWrappedAngles) {
  harness::Setup s = attach_setup({});
  s.init = from_marked(kSp, kGp, [base = attach_setup({}).init](EeContext& c) {
    base(c);
    wrf(kGp - 0x79E0, 0.5f);   // 0x3DD788's scale
    wrf(kGp - 0x79C8, 0.75f);  // q
    wrf(kGp - 0x79C4, 2.0f);   // c
  });
  harness::checked_run(kAttach, s);
  ASSERT_EQ(rotation_angles::seen.size(), 6u);
  const u32 F = kF0 + 4 + 6 * 1 * 7;
  for (u32 p = 0; p < 6; ++p) {
    SCOPED_TRACE(testing::Message() << "pass " << p);
    const u32 at = F + 12 * (p % 3) + 6;
    for (u32 m = 0; m < 3; ++m) {
      const i16 h = static_cast<i16>(rd16(at + 2 * m));
      const float want = p < 3 ? (m < 2 ? static_cast<float>(static_cast<i16>(-h)) : static_cast<float>(h)) * 0.5f
                               : static_cast<float>(static_cast<i16>(static_cast<i32>(static_cast<float>(h) + 0.75f))) * 2.0f;
      EXPECT_EQ(rotation_angles::seen[p][m], bits(want)) << "angle " << m;
    }
  }
}

}  // namespace
