// MAC, status and clip flags of native VU0 code: the update rule, deferred
// commit against eager updates, the timed histories and their readers, CLIP.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "generated/helpers/vu0_macro.h"
#include "vu/native/vu0_native_arith.h"
#include "vu/native/vu0_native_flags.h"
#include "vu/vu_interp.h"

namespace {

// Checks the native flag helpers against fixed expected words and against the interpreter's own
// rule. One result of four lanes goes either through the eager update, which writes MAC and status
// and pushes a history entry, or through defer, fold and commit, which touch the registers once at
// the end; both routes must leave the same words. The history tests seed a ring from the
// registers, push stamped entries and read them back at chosen reader times. CLIP results go
// through a ring of their own, stamped with t plus stalls instead of t alone.
constexpr u32 kOne = 0x3F800000u;

// Every byte is zeroed first, so fields a test does not name are 0 and a compare of the whole
// struct reads nothing unset.
VuRegs regs_with(u32 mac, u32 status, u32 clip) {
  VuRegs r;
  std::memset(&r, 0, sizeof r);
  r.mac = mac;
  r.status = status;
  r.clip = clip;
  return r;
}

struct FlagCase {
  const char* what;
  // Lanes run x, y, z, w, while the mask runs the other way: 0x8 is x and 0x1 is w. Each MAC
  // nibble uses the mask's order.
  u32 value[4];
  u32 mask;
  u32 status_in;
  u32 mac, status;
};

// Worked for "every lane": -0 in x gives Z and S (0x0088), 0 in y gives Z (0x0004), 0xFFFFFFFF in
// z gives O and S (0x2020), 0x7FFFFFFF in w gives O (0x1000), together 0x30AC. Status takes Z, S
// and O as 0x00B and their sticky copies six bits higher as 0x2C0, hence 0x02CB.
const FlagCase kFlagCases[] = {
    {"-0 in x under mask x", {0x80000000u, 0, 0, 0}, 0x8, 0, 0x0088u, 0x00C3u},
    {"0x7FFFFFFF without overflow", {vu0n::add(0x7FFFFFFFu, 0), kOne, kOne, kOne}, 0xF, 0, 0x8000u, 0x0208u},
    {"underflow is Z, never U", {vu0n::mul(0x00800000u, 0x3F000000u), kOne, 0, 0}, 0xC, 0, 0x0008u, 0x0041u},
    {"negative underflow is Z and S", {0, vu0n::mul(0x80800000u, 0x3F000000u), 0, 0}, 0x4, 0, 0x0044u, 0x00C3u},
    {"bits 4-11 kept, 12-31 cleared", {kOne, kOne, kOne, kOne}, 0xF, 0xFFFFFFFFu, 0, 0x0FF0u},
    {"D and I kept", {kOne, kOne, kOne, kOne}, 0xF, 0x0030u, 0, 0x0030u},
    {"old Z, S and O replaced", {kOne, kOne, kOne, kOne}, 0xF, 0x000Fu, 0, 0},
    {"masked-out lanes give nothing", {kOne, 0x80000000u, 0xFFFFFFFFu, 0}, 0x8, 0, 0, 0},
    {"every lane", {0x80000000u, 0x00000000u, 0xFFFFFFFFu, 0x7FFFFFFFu}, 0xF, 0, 0x30ACu, 0x02CBu},
    {"w only", {0, 0, 0, 0xBF800000u}, 0x1, 0, 0x0010u, 0x0082u},
};

TEST(Vu0nFlags, UpdateRule) {
  for (const FlagCase& c : kFlagCases) {
    SCOPED_TRACE(c.what);
    const u32 mac = vu0_native_mac_word(c.value, c.mask);
    EXPECT_EQ(mac, c.mac);
    EXPECT_EQ(vu0_native_status_after(c.status_in, mac), c.status);
  }
}

TEST(Vu0nFlags, DeferredCommitGivesTheUpdate) {
  for (const FlagCase& c : kFlagCases) {
    SCOPED_TRACE(c.what);
    // MAC starts as all ones so that the test can tell an untouched word from a written one, and
    // sees the upper half replaced too.
    VuRegs r = regs_with(0xFFFFFFFFu, c.status_in, 0);
    VuPendingFlags pf{};
    VuFlagAggregates agg;
    vu0_native_defer_flags(pf, agg, c.value, c.mask);
    EXPECT_EQ(r.mac, 0xFFFFFFFFu);  // nothing written yet
    // The fold has to come before the commit, which takes the sticky bits from pf.sticky and not
    // from the aggregates.
    vu0_native_fold_sticky(pf, agg);
    vu0_native_commit_flags(&r, &pf);
    EXPECT_EQ(r.mac, c.mac);
    EXPECT_EQ(r.status, c.status);
    // A commit uses up the pending mark and the sticky bits, so the next run of updates starts
    // empty.
    EXPECT_EQ(pf.pending, 0u);
    EXPECT_EQ(pf.sticky, 0u);
  }
}

TEST(Vu0nFlags, EagerUpdatePushesTheEntry) {
  for (const FlagCase& c : kFlagCases) {
    SCOPED_TRACE(c.what);
    VuRegs r = regs_with(0x1234u, c.status_in, 0);
    VuMacRing mac;
    VuClipRing clip;
    vu0_native_seed_rings(mac, clip, r);
    vu0_native_flags_eager(r, mac, 40, c.value, c.mask);
    EXPECT_EQ(r.mac, c.mac);
    EXPECT_EQ(r.status, c.status);
    // The seed is not counted: the first push makes count 1 and lands in slot 0.
    EXPECT_EQ(mac.count, 1u);
    EXPECT_EQ(mac.entry[0].stamp, 40u);
    EXPECT_EQ(mac.entry[0].mac, c.mac);
    EXPECT_EQ(mac.entry[0].status, c.status);
  }
}

TEST(Vu0nFlags, CommitWithNothingPendingChangesNothing) {
  VuRegs r = regs_with(0x00F0u, 0x0012u, 7);
  VuPendingFlags pf;
  // Value, mask and sticky would all change the registers if pending were ignored; that flag alone
  // decides whether a commit acts.
  pf.value[0] = 0x80000000u;
  pf.field_mask = 0xF;
  pf.sticky = 0xF;
  pf.pending = 0;
  const VuRegs before = r;
  const VuPendingFlags pf_before = pf;
  vu0_native_commit_flags(&r, &pf);
  EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0);
  EXPECT_EQ(std::memcmp(&pf, &pf_before, sizeof pf), 0);
}

TEST(Vu0nFlags, CommitLeavesValueAndMask) {
  VuRegs r = regs_with(0, 0, 0);
  // Fields are value, mask zw, sticky S and pending. ZS stays clear in the result although the
  // last value sets Z, because the commit builds sticky bits from the sticky field alone: S (0x2)
  // shifted by six is SS (0x80).
  VuPendingFlags pf{{kOne, 2, 3, 4}, 0x3, 0x2, 1};
  vu0_native_commit_flags(&r, &pf);
  EXPECT_EQ(pf.value[0], kOne);
  EXPECT_EQ(pf.value[3], 4u);
  EXPECT_EQ(pf.field_mask, 0x3u);
  EXPECT_EQ(r.mac, 0x0003u);     // z and w words have zero exponents
  EXPECT_EQ(r.status, 0x0081u);  // SS from sticky, Z from the last result
}

// The interpreter's rule, seeded: the native update agrees with it, never
// sets MAC bits 8-11, status bit 2 or 8, and a deferred run of updates ends
// where eager updates end, the entry sticky bits kept.
TEST(Vu0nFlags, AgreesWithTheInterpreterRule) {
  std::mt19937 rng(5);
  // Signed zeros, tiny and largest words are rare in plain random input, so about half the lanes
  // draw from this list to reach the Z and O paths often.
  const u32 specials[] = {0, 0x80000000u, 0x7FFFFFFFu, 0xFFFFFFFFu, 0x00000001u, kOne, 0x807FFFFFu};
  for (u32 run = 0; run < 2000; ++run) {
    const u32 entry_status = rng() & 0xFFFu;
    VuRegs eager = regs_with(rng(), entry_status, 0);
    VuRegs interp = eager;
    VuRegs deferred = eager;
    VuMacRing ring;
    VuClipRing clip;
    vu0_native_seed_rings(ring, clip, eager);
    VuPendingFlags pf{};
    VuFlagAggregates agg;
    const u32 n = 1 + rng() % 6;
    for (u32 k = 0; k < n; ++k) {
      u32 v[4];
      for (u32& w : v) w = (rng() & 1) ? specials[rng() % std::size(specials)] : rng();
      // The mask may be 0; such an update still counts and clears the MAC word and the low status
      // bits.
      const u32 mask = rng() & 0xF;
      vu0_native_flags_eager(eager, ring, 17 + k, v, mask);
      vu0_update_flags(interp, v, mask);
      vu0_native_defer_flags(pf, agg, v, mask);
      ASSERT_EQ(eager.mac, interp.mac);
      ASSERT_EQ(eager.status, interp.status);
      // Besides the absent U bits 8-11, this holds the upper half at 0, although the starting MAC
      // was a full random word.
      ASSERT_EQ(eager.mac & 0xFFFF0F00u, 0u);
      ASSERT_EQ(eager.status & 0x104u, entry_status & 0x100u);  // U never set, US kept
    }
    vu0_native_fold_sticky(pf, agg);
    vu0_native_commit_flags(&deferred, &pf);
    ASSERT_EQ(deferred.mac, interp.mac) << run;
    ASSERT_EQ(deferred.status, interp.status) << run;
    ASSERT_EQ(deferred.status & entry_status & 0xFC0u, entry_status & 0xFC0u);
  }
}

TEST(Vu0nFlags, ExitStatusOrsTheRunsStickyBitsIntoTheEntryOnes) {
  VuRegs r = regs_with(0, 0x0230u, 0);  // OS, D and I at entry
  VuPendingFlags pf{};
  VuFlagAggregates agg;
  const u32 neg[4] = {0xBF800000u, kOne, kOne, kOne};
  const u32 zero[4] = {kOne, 0, kOne, kOne};
  const u32 plain[4] = {kOne, kOne, kOne, kOne};
  vu0_native_defer_flags(pf, agg, neg, 0xF);
  vu0_native_defer_flags(pf, agg, zero, 0xF);
  vu0_native_defer_flags(pf, agg, plain, 0xF);
  vu0_native_fold_sticky(pf, agg);
  vu0_native_commit_flags(&r, &pf);
  // Only the last update shapes MAC and the low status bits, and its four lanes are all 1.0. The
  // earlier -1.0 and 0 survive only as SS (0x80) and ZS (0x40) on top of the entry's 0x0230.
  EXPECT_EQ(r.mac, 0u);
  EXPECT_EQ(r.status, 0x02F0u);  // ZS and SS added, the low bits from the last
}

// ---- histories ---------------------------------------------------------------------

struct MacRead {
  const char* what;
  u32 reader_t;
  u32 want_mac;
};

TEST(Vu0nFlags, MacRingDelayIsFourOnT) {
  VuRegs r = regs_with(0x0011u, 0, 0);
  VuMacRing ring;
  VuClipRing clip;
  vu0_native_seed_rings(ring, clip, r);
  const u32 neg_x[4] = {0x80000000u, kOne, kOne, kOne};
  // An entry is visible once its stamp plus 4 is at most the reader's t: stamp 20 is still hidden
  // at 23 and shows at 24.
  vu0_native_flags_eager(r, ring, 20, neg_x, 0x8);  // MAC 0x88
  // The ring takes t alone: stall cycles between write and read never show.
  const MacRead reads[] = {
      {"first pair sees the seed", 17, 0x0011u},
      {"three pairs later", 23, 0x0011u},
      {"four pairs later", 24, 0x0088u},
      {"long after", 300, 0x0088u},
  };
  for (const MacRead& m : reads) {
    SCOPED_TRACE(m.what);
    EXPECT_EQ(vu0_native_mac_at(ring, m.reader_t).mac, m.want_mac);
    EXPECT_EQ(vu0_native_fmand(ring, m.reader_t, 0xFFFFu), m.want_mac);
    EXPECT_EQ(vu0_native_fmand(ring, m.reader_t, 0x0008u), m.want_mac & 8u);
  }
}

TEST(Vu0nFlags, RingReadsTheNewestOldEnoughEntry) {
  VuRegs r = regs_with(0xAAAAu, 0, 0x5u);
  VuMacRing ring;
  VuClipRing clip;
  vu0_native_seed_rings(ring, clip, r);
  // Stamps 20 to 29 carry MAC 0x100 to 0x109. The last eight pushes survive, so 0x102 with stamp
  // 22 is the oldest. A reader at 30 accepts stamps up to 26 and gets 0x106.
  for (u32 k = 0; k < 10; ++k) vu0_native_push_mac(ring, 20 + k, 0x100 + k, k);  // wraps
  EXPECT_EQ(vu0_native_mac_at(ring, 30).mac, 0x106u);
  EXPECT_EQ(vu0_native_mac_at(ring, 30).status, 6u);
  EXPECT_EQ(vu0_native_mac_at(ring, 27).mac, 0x103u);
  // Nothing old enough: the oldest slot, the third push after the wrap.
  EXPECT_EQ(vu0_native_mac_at(ring, 24).mac, 0x102u);
  // The reader's t is smaller than the delay here. An unsigned t - 4 would wrap to a huge number
  // and pick the newest entry, 0x109, instead of the oldest.
  EXPECT_EQ(vu0_native_mac_at(ring, 0).mac, 0x102u);
  EXPECT_EQ(ring.count, 10u);

  for (u32 k = 0; k < 3; ++k) vu0_native_push_clip(clip, 50 + k, 0x40u + k);
  // Clip entries have the same delay of four: the first stamp is 50, so 53 still reads the seed
  // and 54 reads 0x40.
  EXPECT_EQ(vu0_native_clip_at(clip, 53).clip, 0x5u);  // the seed, stamp 0
  EXPECT_EQ(vu0_native_clip_at(clip, 54).clip, 0x40u);
  EXPECT_EQ(vu0_native_clip_at(clip, 56).clip, 0x42u);
}

// ---- CLIP ----------------------------------------------------------------------------

struct ClipCase {
  const char* what;
  u32 fs[4];
  u32 w;
  // From bit 0 upwards: +x, -x, +y, -y, +z, -z, each set when the lane lies strictly beyond the
  // magnitude of w on that side.
  u32 judge;
};

const ClipCase kClipCases[] = {
    {"exactly +-1.0", {kOne, 0xBF800000u, kOne, 0}, kOne, 0},
    {"-1.0000001 in x", {0xBF800001u, 0, 0, 0}, kOne, 0x02u},
    {"+1.0000001 in y", {0, 0x3F800001u, 0, 0}, kOne, 0x04u},
    {"-2 in z", {0, 0, 0xC0000000u, 0}, kOne, 0x20u},
    {"zero-exponent lanes", {0x007FFFFFu, 0x80400000u, 0x00000001u, 0}, kOne, 0},
    {"w ignored in fs", {0, 0, 0, 0x7FFFFFFFu}, kOne, 0},
    {"negative w counts by magnitude", {0x40000000u, 0xC0000000u, 0x3F000000u, 0}, 0xBF800000u, 0x09u},
    {"zero-exponent w is 0", {0x00400000u, 0x3F800000u, 0xBF800000u, 0}, 0x00400000u, 0x24u},
    {"exponent 255 is ordinary", {0x7F800000u, 0x41000000u, 0xFF800000u, 0}, 0x40000000u, 0x25u},
    {"mixed directions", {0xC0000000u, 0x40000000u, 0x40000000u, 0}, kOne, 0x16u},
    {"largest magnitudes", {0x7FFFFFFFu, 0xFFFFFFFFu, 0x7FFFFFFFu, 0}, 0x7FFFFFFFu, 0},
};

TEST(Vu0nFlags, ClipJudgement) {
  for (const ClipCase& c : kClipCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(vu0_native_clip_judge(c.fs, c.w), c.judge);
    EXPECT_EQ(vu_clip_judge(c.fs, c.w), c.judge);  // the interpreter's rule agrees
  }
}

TEST(Vu0nFlags, ClipJudgementAgreesWithTheInterpreter) {
  std::mt19937 rng(17);
  for (u32 n = 0; n < 100000; ++n) {
    u32 fs[4];
    for (u32& f : fs) f = static_cast<u32>(rng());
    // Every second round takes w from one of the x, y and z lanes with at most the sign and lowest
    // bit changed, which puts the compare at equality or one step beside it. Random words would
    // hardly ever land there.
    const u32 w = (n & 1) ? (fs[rng() % 3] ^ (rng() & 0x80000001u)) : rng();
    ASSERT_EQ(vu0_native_clip_judge(fs, w), vu_clip_judge(fs, w)) << std::hex << fs[0] << " " << fs[1] << " "
                                                                  << fs[2] << " w " << w;
  }
}

TEST(Vu0nFlags, ClipShiftsJudgementsAndStampsWithStalls) {
  VuRegs r = regs_with(0, 0, 0xFF000000u);  // bits above 23 go at the first CLIP
  VuMacRing mac;
  VuClipRing ring;
  vu0_native_seed_rings(mac, ring, r);
  const u32 out_x[4] = {0x40000000u, 0, 0, 0};
  const u32 inside[4] = {0, 0, 0, 0};
  vu0_native_clip(r, ring, 20, 3, out_x, kOne);
  EXPECT_EQ(r.clip, 0x01u);
  EXPECT_EQ(ring.entry[0].stamp, 23u);
  for (u32 k = 0; k < 3; ++k) vu0_native_clip(r, ring, 21 + k, 3, inside, kOne);
  // Each CLIP shifts the older judgements up by six bits, so after three more the +x bit stands at
  // bit 18, just above what 0x03FFFF covers.
  EXPECT_EQ(r.clip, 0x01u << 18);
  EXPECT_EQ(ring.count, 4u);
  // FCAND 0x03FFFF tests the last three judgements only.
  EXPECT_EQ(vu0_native_fcand(ring, 100, 0x03FFFFu), 0u);
  EXPECT_EQ(vu0_native_fcand(ring, 100, 0xFFFFFFu), 1u);
  EXPECT_EQ(vu0_native_fcand(ring, 100, 0x1000000u | 0x03FFFFu), 0u);  // imm24 only
  // The fifth CLIP moves that bit to 24, outside the 24 bits kept, so the register holds four
  // judgements at most.
  vu0_native_clip(r, ring, 25, 3, inside, kOne);
  EXPECT_EQ(r.clip, 0u);
}

struct FcandRead {
  const char* what;
  u32 reader_t, reader_stalls;
  u16 want;
};

// A CLIP at t 20 with 2 stalls so far: the clip ring counts stalls, so a
// reader three pairs later sees it once one more stall cycle has passed.
TEST(Vu0nFlags, ClipRingRunsOnTPlusStalls) {
  VuRegs r = regs_with(0, 0, 0);
  VuMacRing mac;
  VuClipRing ring;
  vu0_native_seed_rings(mac, ring, r);
  const u32 out_x[4] = {0x40000000u, 0, 0, 0};
  // The entry is stamped 20 + 2 = 22 and needs a reader sum of 26: 23 + 2 is one short, while 23 +
  // 3 and 24 + 2 both reach it.
  vu0_native_clip(r, ring, 20, 2, out_x, kOne);
  const FcandRead reads[] = {
      {"three pairs, no stall between", 23, 2, 0},
      {"three pairs across a stall", 23, 3, 1},
      {"four pairs, no stall between", 24, 2, 1},
      {"first pair sees the seed", 17, 0, 0},
  };
  for (const FcandRead& f : reads) {
    SCOPED_TRACE(f.what);
    // The caller adds its stalls to t itself. Mask 0x3 covers the two x bits of the newest visible
    // judgement.
    EXPECT_EQ(vu0_native_fcand(ring, f.reader_t + f.reader_stalls, 0x3u), f.want);
  }
}

}  // namespace
