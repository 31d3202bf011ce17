/*
 * Checks the MMI helpers on 128-bit registers two ways: against answers written out by hand, and
 * against slow lane-by-lane references fed with repeatable pseudo-random values. Values are built
 * and read by shifting the lo and hi words, lane 0 being the lowest bits of lo. Tables pair each
 * helper with its reference, so one test body serves a whole group of operations. The helpers
 * write through a pointer that may also be a source, so the random tests repeat each operation
 * with rd sharing a register with its inputs.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "generated/helpers/mmi.h"

namespace {

// References read lanes with shifts on lo/hi, independent of the helpers' memcpy views.
u32 half(const Reg128& r, int i) { return static_cast<u32>((i < 4 ? r.lo : r.hi) >> (16 * (i & 3))) & 0xFFFFu; }
u32 byte(const Reg128& r, int i) { return static_cast<u32>((i < 8 ? r.lo : r.hi) >> (8 * (i & 7))) & 0xFFu; }
// The lane is cleared before the new value is ORed in, and v is cut to 16 bits, so a wider v
// cannot reach the next lane. Lane 5 is hi shifted by 16.
void set_half(Reg128& r, int i, u32 v) {
  u64& w = i < 4 ? r.lo : r.hi;
  const int sh = 16 * (i & 3);
  w = (w & ~(u64{0xFFFF} << sh)) | (u64{v & 0xFFFFu} << sh);
}
// Same scheme with eight lanes to a word: lane 10 is hi shifted by 16.
void set_byte(Reg128& r, int i, u32 v) {
  u64& w = i < 8 ? r.lo : r.hi;
  const int sh = 8 * (i & 7);
  w = (w & ~(u64{0xFF} << sh)) | (u64{v & 0xFFu} << sh);
}

// Lists start at lane 0 and lanes not given stay zero. Give at most eight: a ninth value has index
// 8, which maps back onto lane 4 and overwrites it.
Reg128 halves(std::initializer_list<u32> h) {
  Reg128 r{0, 0};
  int i = 0;
  for (u32 x : h) set_half(r, i++, x);
  return r;
}
// As above with a limit of sixteen values; index 16 would land on lane 8 again.
Reg128 bytes(std::initializer_list<u32> b) {
  Reg128 r{0, 0};
  int i = 0;
  for (u32 x : b) set_byte(r, i++, x);
  return r;
}

// Depends on x alone, so a failing random case comes back on every run. The add, the xor-shifts
// and the odd multipliers can each be undone, so two different inputs never give the same word.
u64 mix(u64 x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// The high word is printed first, so the highest lane is leftmost, the reverse of the order in
// halves() and bytes() lists. The text needs 34 bytes with its terminator.
std::string hex(const Reg128& r) {
  char b[40];
  std::snprintf(b, sizeof b, "%016llx_%016llx", static_cast<unsigned long long>(r.hi),
                static_cast<unsigned long long>(r.lo));
  return b;
}

bool same(const Reg128& a, const Reg128& b) { return a.lo == b.lo && a.hi == b.hi; }

// ---- lane-by-lane references ---------------------------------------------------

Reg128 ref_pextlb(const Reg128& s, const Reg128& t) {
  Reg128 r{0, 0};
  for (int i = 0; i < 8; ++i) {
    // t supplies the even bytes and s the odd ones: i = 7 fills byte 14 from t and byte 15 from s.
    set_byte(r, 2 * i, byte(t, i));
    set_byte(r, 2 * i + 1, byte(s, i));
  }
  return r;
}
Reg128 ref_pextub(const Reg128& s, const Reg128& t) {
  Reg128 r{0, 0};
  for (int i = 0; i < 8; ++i) {
    set_byte(r, 2 * i, byte(t, 8 + i));
    set_byte(r, 2 * i + 1, byte(s, 8 + i));
  }
  return r;
}
Reg128 ref_paddh(const Reg128& s, const Reg128& t) {
  Reg128 r{0, 0};
  // The sum is formed in 32 bits and then reduced, so a carry is dropped instead of reaching the
  // next lane: 0xFFFF + 1 gives 0x10000, stored as 0.
  for (int i = 0; i < 8; ++i) set_half(r, i, (half(s, i) + half(t, i)) % 0x10000u);
  return r;
}
Reg128 ref_psubb(const Reg128& s, const Reg128& t) {
  Reg128 r{0, 0};
  // Adding 0x100 first keeps the unsigned difference at 1 or more: 0 - 1 becomes 0xFF, and equal
  // bytes give 0x100, reduced to 0.
  for (int i = 0; i < 16; ++i) set_byte(r, i, (byte(s, i) + 0x100u - byte(t, i)) % 0x100u);
  return r;
}
Reg128 ref_psrlh(const Reg128& t, u32 sa) {
  Reg128 r{0, 0};
  // half() returns a zero-extended lane, so zeros come in from above. Only the amount modulo 16
  // counts.
  for (int i = 0; i < 8; ++i) set_half(r, i, half(t, i) >> (sa % 16));
  return r;
}
// Sign fill built explicitly rather than relying on a signed shift.
Reg128 ref_psrah(const Reg128& t, u32 sa) {
  Reg128 r{0, 0};
  const u32 s = sa % 16;
  for (int i = 0; i < 8; ++i) {
    const u32 h = half(t, i);
    // The fill sets the top s bits: 0x8000 by 4 is 0x0800 with fill 0xF000, giving 0xF800. For s =
    // 0 the ones move wholly above the lane and the mask leaves no fill.
    const u32 fill = (h & 0x8000u) ? (0xFFFFu << (16 - s)) & 0xFFFFu : 0u;
    set_half(r, i, (h >> s) | fill);
  }
  return r;
}
Reg128 ref_psllh(const Reg128& t, u32 sa) {
  Reg128 r{0, 0};
  for (int i = 0; i < 8; ++i) set_half(r, i, (half(t, i) << (sa % 16)) & 0xFFFFu);
  return r;
}

using BinFn = void (*)(Reg128*, const Reg128*, const Reg128*);
using BinRef = Reg128 (*)(const Reg128&, const Reg128&);
using ShFn = void (*)(Reg128*, const Reg128*, u32);
using ShRef = Reg128 (*)(const Reg128&, u32);

struct BinOp {
  const char* name;
  BinFn fn;
  BinRef ref;
};
struct ShOp {
  const char* name;
  ShFn fn;
  ShRef ref;
};

// An entry added here is picked up by the random aliasing test; hand-worked answers have to be
// added separately.
const BinOp kBin[] = {
    {"PEXTLB", mmi_pextlb, ref_pextlb},
    {"PEXTUB", mmi_pextub, ref_pextub},
    {"PADDH", mmi_paddh, ref_paddh},
    {"PSUBB", mmi_psubb, ref_psubb},
};
const ShOp kSh[] = {
    {"PSRLH", mmi_psrlh, ref_psrlh},
    {"PSRAH", mmi_psrah, ref_psrah},
    {"PSLLH", mmi_psllh, ref_psllh},
};

// rd starts with these so a lane the helper skips keeps a visible value.
const Reg128 kJunk[] = {{~u64{0}, ~u64{0}}, {0xDEADBEEFCAFEF00Dull, 0x0123456789ABCDEFull}};

// ---- fixed cases -------------------------------------------------------------------

struct ShCase {
  const char* what;
  ShFn fn;
  Reg128 in;
  u32 sa;
  Reg128 want;
};

TEST(MmiShift, FixedCases) {
  // Neighbouring lanes differ at their borders, so a leak shows: shifting the whole word right by
  // 4 would turn lane 1 from 0x07FF into 0xF7FF, with the low digit of lane 2 on top.
  const Reg128 mixed = halves({0x8000, 0x7FFF, 0xFFFF, 0x0001, 0x1234, 0xF00F, 0x0000, 0xC3A5});
  const ShCase cases[] = {
      {"PSRAH 0x8000 by 15 fills with sign", mmi_psrah, halves({0x8000, 0x7FFF, 0x4000, 0xFFFF, 0x8000, 0, 1, 0xC000}), 15,
       halves({0xFFFF, 0x0000, 0x0000, 0xFFFF, 0xFFFF, 0, 0, 0xFFFF})},
      {"PSRLH 0x8000 by 15 fills with zero", mmi_psrlh, halves({0x8000, 0x7FFF, 0x4000, 0xFFFF, 0x8000, 0, 1, 0xC000}), 15,
       halves({0x0001, 0x0000, 0x0000, 0x0001, 0x0001, 0, 0, 0x0001})},
      {"PSLLH by 15 keeps only bit 0 as bit 15", mmi_psllh, halves({0x0001, 0xFFFE, 0x0003, 0x8000, 0, 0xFFFF, 2, 0x7FFF}), 15,
       halves({0x8000, 0x0000, 0x8000, 0x0000, 0, 0x8000, 0, 0x8000})},
      {"PSLLH by 4 drops bits carried past the lane", mmi_psllh, mixed, 4,
       halves({0x0000, 0xFFF0, 0xFFF0, 0x0010, 0x2340, 0x00F0, 0x0000, 0x3A50})},
      {"PSRLH by 4 does not pull in the next lane", mmi_psrlh, mixed, 4,
       halves({0x0800, 0x07FF, 0x0FFF, 0x0000, 0x0123, 0x0F00, 0x0000, 0x0C3A})},
      {"PSRAH by 4 sign-extends per lane", mmi_psrah, mixed, 4,
       halves({0xF800, 0x07FF, 0xFFFF, 0x0000, 0x0123, 0xFF00, 0x0000, 0xFC3A})},
      {"PSRLH sa 16 is a shift by 0", mmi_psrlh, mixed, 16, mixed},
      {"PSRAH sa 16 is a shift by 0", mmi_psrah, mixed, 16, mixed},
      {"PSLLH sa 16 is a shift by 0", mmi_psllh, mixed, 16, mixed},
      {"PSRLH sa 17 is a shift by 1", mmi_psrlh, mixed, 17,
       halves({0x4000, 0x3FFF, 0x7FFF, 0x0000, 0x091A, 0x7807, 0x0000, 0x61D2})},
      {"PSRAH sa 17 is a shift by 1", mmi_psrah, mixed, 17,
       halves({0xC000, 0x3FFF, 0xFFFF, 0x0000, 0x091A, 0xF807, 0x0000, 0xE1D2})},
      {"PSLLH sa 17 is a shift by 1", mmi_psllh, mixed, 17,
       halves({0x0000, 0xFFFE, 0xFFFE, 0x0002, 0x2468, 0xE01E, 0x0000, 0x874A})},
      {"PSRAH sa 31 is a shift by 15", mmi_psrah, mixed, 31,
       halves({0xFFFF, 0, 0xFFFF, 0, 0, 0xFFFF, 0, 0xFFFF})},
      {"PSLLH sa 0x20 is a shift by 0", mmi_psllh, mixed, 0x20, mixed},
  };
  for (const auto& k : cases) {
    // The two fillings differ in every lane, so a lane the helper leaves unwritten may match the
    // wanted value under one of them but not under both.
    for (const Reg128& junk : kJunk) {
      Reg128 rd = junk;
      k.fn(&rd, &k.in, k.sa);
      EXPECT_TRUE(same(rd, k.want)) << k.what << ": got " << hex(rd) << " want " << hex(k.want);
    }
  }
}

// s and t are passed in that order, which matters for all but PADDH: with them swapped, PSUBB of 0
// and 1 would give 1 instead of 0xFF.
struct BinCase {
  const char* what;
  BinFn fn;
  Reg128 s, t, want;
};

TEST(MmiBinary, FixedCases) {
  const BinCase cases[] = {
      {"PADDH 0x7FFF + 1 wraps to 0x8000, no saturation", mmi_paddh,
       halves({0x7FFF, 0xFFFF, 0x8000, 0x1234, 0, 0xFFFF, 0x7FFF, 0x0001}),
       halves({0x0001, 0x0001, 0x8000, 0x4321, 0, 0xFFFF, 0x8001, 0xFFFF}),
       halves({0x8000, 0x0000, 0x0000, 0x5555, 0, 0xFFFE, 0x0000, 0x0000})},
      {"PSUBB 0 - 1 wraps to 0xFF, borrow stays in lane", mmi_psubb,
       bytes({0x00, 0x80, 0x7F, 0x00, 0x10, 0xFF, 0x00, 0x01, 0x00, 0, 0, 0, 0x55, 0, 0, 0x00}),
       bytes({0x01, 0x01, 0xFF, 0x00, 0x20, 0xFF, 0x80, 0x02, 0x01, 0, 0, 0, 0xAA, 0, 0, 0x01}),
       bytes({0xFF, 0x7F, 0x80, 0x00, 0xF0, 0x00, 0x80, 0xFF, 0xFF, 0, 0, 0, 0xAB, 0, 0, 0xFF})},
      {"PEXTLB takes rt even, rs odd, from the low bytes", mmi_pextlb,
       bytes({0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF}),
       bytes({0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF}),
       bytes({0xB0, 0xA0, 0xB1, 0xA1, 0xB2, 0xA2, 0xB3, 0xA3, 0xB4, 0xA4, 0xB5, 0xA5, 0xB6, 0xA6, 0xB7, 0xA7})},
      {"PEXTUB takes rt even, rs odd, from the high bytes", mmi_pextub,
       bytes({0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF}),
       bytes({0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF}),
       bytes({0xB8, 0xA8, 0xB9, 0xA9, 0xBA, 0xAA, 0xBB, 0xAB, 0xBC, 0xAC, 0xBD, 0xAD, 0xBE, 0xAE, 0xBF, 0xAF})},
      {"PADDH of zeros clears an all-ones rd", mmi_paddh, {0, 0}, {0, 0}, {0, 0}},
      {"PEXTUB of zeros clears an all-ones rd", mmi_pextub, {0, 0}, {0, 0}, {0, 0}},
  };
  for (const auto& k : cases) {
    for (const Reg128& junk : kJunk) {
      Reg128 rd = junk;
      k.fn(&rd, &k.s, &k.t);
      EXPECT_TRUE(same(rd, k.want)) << k.what << ": got " << hex(rd) << " want " << hex(k.want);
    }
  }
}

// The hand-worked fixed answers above also pin the references down.
TEST(MmiReference, AgreesWithFixedAnswers) {
  // A wrong reference would make the random tests reject sound helpers or accept faulty ones,
  // hence these literals. In the third, 17 counts as 1, so 0x0003 becomes 0x0006.
  EXPECT_EQ(half(ref_psrah(halves({0x8000}), 15), 0), 0xFFFFu);
  EXPECT_EQ(half(ref_psrlh(halves({0x8000}), 15), 0), 0x0001u);
  EXPECT_EQ(half(ref_psllh(halves({0x0003}), 17), 0), 0x0006u);
  EXPECT_EQ(half(ref_paddh(halves({0x7FFF}), halves({1})), 0), 0x8000u);
  EXPECT_EQ(byte(ref_psubb(bytes({0}), bytes({1})), 0), 0xFFu);
}

// ---- random registers against the references, with every aliasing shape ---------

Reg128 rnd(u64& seed) {
  Reg128 r{mix(seed), mix(seed + 1)};
  // Each register uses two seeds, so stepping by two keeps successive draws from sharing a word.
  seed += 2;
  return r;
}

TEST(MmiBinary, RandomAgainstReferenceAllAliasing) {
  u64 seed = 1;
  for (const auto& op : kBin) {
    for (int n = 0; n < 300; ++n) {
      const Reg128 s = rnd(seed), t = rnd(seed);
      const Reg128 want = op.ref(s, t);
      const Reg128 junk = kJunk[n & 1];

      // The helper works on copies; s and t stay untouched for the source checks and for reloading
      // before each aliased call.
      Reg128 rs = s, rt = t, rd = junk;
      op.fn(&rd, &rs, &rt);
      ASSERT_TRUE(same(rd, want)) << op.name << " separate rd: got " << hex(rd) << " want " << hex(want);
      ASSERT_TRUE(same(rs, s) && same(rt, t)) << op.name << " changed a source";

      rs = s, rt = t;
      // A helper that wrote rd before it had read all of rs would fail here: in PEXTLB, byte 0
      // receives t's byte 0 while s's byte 0 is still needed for byte 1.
      op.fn(&rs, &rs, &rt);  // rd = rs
      ASSERT_TRUE(same(rs, want)) << op.name << " rd=rs: got " << hex(rs) << " want " << hex(want);
      ASSERT_TRUE(same(rt, t)) << op.name << " rd=rs changed rt";

      rs = s, rt = t;
      op.fn(&rt, &rs, &rt);  // rd = rt
      ASSERT_TRUE(same(rt, want)) << op.name << " rd=rt: got " << hex(rt) << " want " << hex(want);
      ASSERT_TRUE(same(rs, s)) << op.name << " rd=rt changed rs";

      // With both operands equal the answer is a different one, so the reference runs again: PSUBB
      // gives all zeros, PEXTLB doubles each low byte.
      const Reg128 want_sq = op.ref(s, s);
      rs = s;
      op.fn(&rs, &rs, &rs);  // all three the same register
      ASSERT_TRUE(same(rs, want_sq)) << op.name << " rd=rs=rt: got " << hex(rs) << " want " << hex(want_sq);
    }
  }
}

TEST(MmiShift, RandomAgainstReferenceEverySa) {
  // The binary test uses seeds 1 to 4800 (4 operations, 300 rounds, 4 seeds a round), so starting
  // here gives the shifts other values.
  u64 seed = 7777;
  for (const auto& op : kSh) {
    // Going up to 63 meets each effective amount four times; 3, 19, 35 and 51 must all shift by 3.
    for (u32 sa = 0; sa < 64; ++sa) {
      for (int n = 0; n < 20; ++n) {
        const Reg128 t = rnd(seed);
        const Reg128 want = op.ref(t, sa);

        Reg128 rt = t, rd = kJunk[n & 1];
        op.fn(&rd, &rt, sa);
        ASSERT_TRUE(same(rd, want)) << op.name << " sa=" << sa << ": got " << hex(rd) << " want " << hex(want);
        ASSERT_TRUE(same(rt, t)) << op.name << " changed rt";

        // rt needs no reload, since the assertion just above ends the test if the first call
        // changed it.
        op.fn(&rt, &rt, sa);  // rd = rt
        ASSERT_TRUE(same(rt, want)) << op.name << " rd=rt sa=" << sa << ": got " << hex(rt);
      }
    }
  }
}

// Lanes inside one 64-bit word must not leak into the other word or each other:
// a single set lane, moved through every position, must stay in its lane.
TEST(MmiShift, SingleLaneStaysInItsLane) {
  for (const auto& op : kSh) {
    for (int lane = 0; lane < 8; ++lane) {
      for (u32 v : {0x8000u, 0x0001u, 0xFFFFu}) {
        for (u32 sa : {1u, 8u, 15u}) {
          Reg128 t{0, 0};
          set_half(t, lane, v);
          // All-ones junk contrasts with the seven lanes that must come out zero. Without a mask
          // per lane, 0xFFFF shifted left by 8 in lane 0 would leave 0x00FF in lane 1.
          Reg128 rd = kJunk[0];
          op.fn(&rd, &t, sa);
          const Reg128 want = op.ref(t, sa);
          ASSERT_TRUE(same(rd, want)) << op.name << " lane " << lane << " v " << v << " sa " << sa << ": got "
                                      << hex(rd);
        }
      }
    }
  }
}

}  // namespace
