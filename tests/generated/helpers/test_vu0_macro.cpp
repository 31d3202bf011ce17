/*
 * Checks the VU0 macro helpers (vector arithmetic, outer products, divide, square root and
 * conversions) bit for bit against expected register states. A test starts from registers filled
 * with distinct junk, runs a helper on them and compares the result with hand-written bit patterns
 * or with a reference built from the scalar FPU helpers. Most tests copy the registers before the
 * call, edit the copy to the expected outcome and compare whole objects, so a write to an
 * unrelated field also fails. Expected MAC and status words come from literals or from ref_mac and
 * ref_status, which use their own bit table instead of calling vu0_update_flags. A floating-point
 * environment set before the tests run applies to the FPU helpers and the vector helpers alike.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "generated/helpers/fpu.h"
#include "generated/helpers/vu0_macro.h"
#include "runtime/fp_env.h"

namespace {

// gtest calls SetUp on a registered environment before the first test, so no test has to set the
// floating-point mode itself. That mode belongs to a thread, and this covers the thread which runs
// the tests.
class DefaultFpEnv : public ::testing::Environment {
 public:
  void SetUp() override { ps2::set_default_fp_env(); }
};
// Initialising this namespace-scope pointer is what registers the environment, before main reaches
// RUN_ALL_TESTS. gtest takes ownership of the object, so it must not be deleted here, and nothing
// else reads the pointer.
[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new DefaultFpEnv);

// ---- shapes ---------------------------------------------------------------

static_assert(std::is_same_v<decltype(&vu0_add_exact), void (*)(VuRegs&, u32, u32, const Vu0VecOperands&)>);
// Comparing the type of &function pins the exact parameter list at compile time. It also fails to
// compile if the name becomes an overload set, because the address of one then has no single type.
static_assert(std::is_same_v<decltype(&vu0_sub_exact), void (*)(VuRegs&, u32, u32, const Vu0VecOperands&)>);
static_assert(std::is_same_v<decltype(&vu0_mul_exact), void (*)(VuRegs&, u32, u32, const Vu0VecOperands&)>);
static_assert(std::is_same_v<decltype(&vu0_add_bc_exact), void (*)(VuRegs&, u32, u32, const Vu0BcOperands&)>);
static_assert(std::is_same_v<decltype(&vu0_madd_bc_exact), void (*)(VuRegs&, u32, u32, const Vu0BcOperands&)>);
static_assert(std::is_same_v<decltype(&vu0_msub_bc_exact), void (*)(VuRegs&, u32, u32, const Vu0BcOperands&)>);
// The accumulator forms take only a mask and operands. They have no fd because the destination is
// fixed.
static_assert(std::is_same_v<decltype(&vu0_adda_bc_exact), void (*)(VuRegs&, u32, const Vu0BcOperands&)>);
static_assert(std::is_same_v<decltype(&vu0_mula_bc_exact), void (*)(VuRegs&, u32, const Vu0BcOperands&)>);
static_assert(std::is_same_v<decltype(&vu0_madda_bc_exact), void (*)(VuRegs&, u32, const Vu0BcOperands&)>);
static_assert(std::is_same_v<decltype(&vu0_opmula), void (*)(VuRegs&, u32, u32)>);
static_assert(std::is_same_v<decltype(&vu0_opmsub), void (*)(VuRegs&, u32, u32, u32)>);
static_assert(std::is_same_v<decltype(&vu0_div), void (*)(VuRegs&, u32, u32)>);
static_assert(std::is_same_v<decltype(&vu0_sqrt), void (*)(VuRegs&, u32)>);
static_assert(std::is_same_v<decltype(&vu0_ftoi), void (*)(VuRegs&, u32, u32, const Vu0CvtOperands&)>);
static_assert(std::is_same_v<decltype(&vu0_itof), void (*)(VuRegs&, u32, u32, const Vu0CvtOperands&)>);
// The results go in as a reference to an array of four, so the length is part of the type and a
// shorter array would not compile.
static_assert(std::is_same_v<decltype(&vu0_update_flags), void (*)(VuRegs&, const u32 (&)[4], u32)>);

// Values are raw bit patterns and are compared as integers. A float comparison would treat -0 and
// +0 as equal and could not treat exponent 255 as a number.
constexpr u32 kOne = 0x3F800000u, kTwo = 0x40000000u, kHalf = 0x3F000000u, kMinusOne = 0xBF800000u;
constexpr u32 kThree = 0x40400000u, kFour = 0x40800000u, kMinusFour = 0xC0800000u;
constexpr u32 kBig = 0x7F800000u;  // exponent 255: an ordinary number here
// kMax has the largest magnitude and is what a positive clamp produces. kTiny is 2^-126, the
// smallest normal value, so kTiny * kTiny underflows to zero.
constexpr u32 kMax = 0x7FFFFFFFu, kNegZero = 0x80000000u, kTiny = 0x00800000u;

// Every field gets a distinct pattern, so a stray write anywhere shows.
VuRegs junk_regs() {
  VuRegs r;
  // Zeroing first gives a known value to bytes that the assignments below miss, including any
  // padding, because expect_same ends with a memcmp of the whole object.
  std::memset(&r, 0, sizeof r);
  // Register and lane are both encoded in the value: vf7 lane 2 holds 0x41000000 + 0x700 + 0x22 =
  // 0x41000722. A failure message therefore shows which register a wrong value was copied from.
  for (u32 i = 0; i < 32; ++i)
    for (u32 l = 0; l < 4; ++l) r.vf[i][l] = 0x41000000u + (i << 8) + l * 0x11u;  // positive, normal
  for (u32 l = 0; l < 4; ++l) r.acc[l] = 0x42100000u + l;
  r.q = 0x12345678u;
  r.p = 0x2345u;
  r.i = 0x3456u;
  r.r = 0x4567u;
  // mac and status start non-zero, so an instruction that should write them but does not will
  // fail, as will one that should leave them alone but clears them.
  r.mac = 0xBEEFu;
  r.status = 0xA5Au;
  r.clip = 0x777u;
  return r;
}

void set4(u32 (&v)[4], u32 x, u32 y, u32 z, u32 w) {
  v[0] = x;
  v[1] = y;
  v[2] = z;
  v[3] = w;
}

// The per-field checks name the register and lane that differ. They are EXPECT checks, so one run
// reports every mismatch instead of stopping at the first.
void expect_same(const VuRegs& want, const VuRegs& got, const std::string& what) {
  for (int i = 0; i < 32; ++i)
    for (int l = 0; l < 4; ++l) EXPECT_EQ(want.vf[i][l], got.vf[i][l]) << what << " vf" << i << " lane " << l;
  for (int l = 0; l < 4; ++l) EXPECT_EQ(want.acc[l], got.acc[l]) << what << " acc lane " << l;
  EXPECT_EQ(want.q, got.q) << what << " q";
  EXPECT_EQ(want.mac, got.mac) << what << " mac";
  EXPECT_EQ(want.status, got.status) << what << " status";
  // This catches fields not listed above, such as p, i, r and clip. It also fails whenever an
  // earlier check does, so on its own it points to one of the unlisted fields.
  EXPECT_EQ(0, std::memcmp(&want, &got, sizeof want)) << what << " other fields";
}

// ---- an independent flag model: literal bit positions per lane --------------

struct LaneBits {
  // mask_bit is the lane's bit in the dest mask, and the other three are its bits in the MAC word.
  u32 mask_bit, zero, sign, over;
};
// Lane 0 is x but owns the highest bit of each group, so lane index and bit position run in
// opposite directions. Dest 0x8 means x and 0x1 means w.
constexpr LaneBits kLanes[4] = {{8, 1u << 3, 1u << 7, 1u << 15},
                                {4, 1u << 2, 1u << 6, 1u << 14},
                                {2, 1u << 1, 1u << 5, 1u << 13},
                                {1, 1u << 0, 1u << 4, 1u << 12}};

// Builds the MAC word from finished results alone, so it never sees whether the arithmetic
// overflowed. A lane can set two bits: 0xFFFFFFFF in x gives sign 0x80 and overflow 0x8000,
// together 0x8080.
u32 ref_mac(const u32 (&res)[4], u32 dest) {
  u32 m = 0;
  for (int l = 0; l < 4; ++l) {
    if (!(dest & kLanes[l].mask_bit)) continue;
    // Only the exponent is tested, so a result of 0x00000123 counts as zero despite its fraction
    // bits.
    if ((res[l] & 0x7F800000u) == 0) m |= kLanes[l].zero;
    if (res[l] >> 31) m |= kLanes[l].sign;
    // The shift drops the sign, so 0x7FFFFFFF and 0xFFFFFFFF both become 0xFFFFFFFE and match.
    // 0x7F800000 becomes 0xFF000000 and does not.
    if ((res[l] << 1) == 0xFFFFFFFEu) m |= kLanes[l].over;
  }
  return m;
}

// Bits 0-3 are rebuilt from this MAC word while bits 4-11 of the old status survive, so each
// condition sets a current bit and a sticky copy six places higher. With old 0x530 and mac 0x0088,
// 0x530 | 0x041 | 0x082 gives 0x5F3.
u32 ref_status(u32 old, u32 mac) {
  u32 s = old & 0xFF0u;
  if (mac & 0x000Fu) s |= 0x001u | 0x040u;
  if (mac & 0x00F0u) s |= 0x002u | 0x080u;
  if (mac & 0xF000u) s |= 0x008u | 0x200u;
  return s;
}

// ---- the text's literal cases as one table ----------------------------------

struct Scenario {
  // The name is printed with each mismatch, which is how a failing row is found in the table.
  const char* name;
  // Runs on junk registers, so anything it does not set keeps its junk value, and the run must
  // either preserve or deliberately overwrite it.
  std::function<void(VuRegs&)> setup;
  std::function<void(VuRegs&)> run;
  std::function<void(VuRegs&)> expect;  // applied to the pre-run copy
};

// The static vector is built on the first call and lives until the program ends, so the returned
// reference stays valid.
const std::vector<Scenario>& literal_cases() {
  static const std::vector<Scenario> cases = {
      {"vadd fd=0 sets flags, vf0 kept",
       [](VuRegs& r) {
         set4(r.vf[1], kOne, kMinusOne, kNegZero, 0);
         set4(r.vf[2], kOne, kMinusOne, kNegZero, 0);
         r.status = 0;
       },
       [](VuRegs& r) { vu0_add_exact(r, 0xF, 0, {r, 1, 2}); },
       [](VuRegs& r) {
         // x 2.0, y -2.0, z -0, w +0
         r.mac = (1u << 6) | (1u << 1) | (1u << 5) | (1u << 0);
         // y is negative and z is both negative and zero, so both summaries appear with their
         // sticky copies. No register is edited here because fd = 0 discards the sums, and vf0
         // must still hold its junk pattern.
         r.status = 0x1 | 0x2 | 0x40 | 0x80;
       }},
      {"-0 result sets zero and sign",
       [](VuRegs& r) {
         set4(r.vf[1], kOne, 0, 0, 0);
         set4(r.vf[2], kOne, 0, 0, 0);
         r.status = 0;
       },
       [](VuRegs& r) { vu0_sub_exact(r, 0x8, 3, {r, 1, 2}); },
       [](VuRegs& r) {
         // 1 - 1 gives +0 from the FPU rule; the -0 case is the next row.
         r.vf[3][0] = 0;
         // Dest 0x8 selects x alone. The +0 result sets no sign bit, and the y, z and w lanes of
         // vf3 keep their junk.
         r.mac = 1u << 3;
         r.status = 0x41;
       }},
      {"-0 + -0 is -0: zero and sign",
       [](VuRegs& r) {
         set4(r.vf[1], 0, kNegZero, 0, 0);
         set4(r.vf[2], 0, kNegZero, 0, 0);
         r.status = 0;
       },
       [](VuRegs& r) { vu0_add_exact(r, 0x4, 3, {r, 1, 2}); },
       [](VuRegs& r) {
         // With both operands negative the zero keeps its sign, so lane y sets its zero bit and
         // its sign bit together.
         r.vf[3][1] = kNegZero;
         r.mac = (1u << 2) | (1u << 6);
         r.status = 0x1 | 0x2 | 0x40 | 0x80;
       }},
      {"vmul clamp sets overflow, status 3 and 9",
       [](VuRegs& r) {
         set4(r.vf[1], kBig, 0, 0, 0);
         set4(r.vf[2], kTwo, 0, 0, 0);
         r.status = 0;
       },
       [](VuRegs& r) { vu0_mul_exact(r, 0x8, 4, {r, 1, 2}); },
       [](VuRegs& r) {
         // kBig is 2^128 here, so doubling it needs an exponent of 256, which does not fit in
         // eight bits. The result clamps to kMax.
         r.vf[4][0] = kMax;
         r.mac = 1u << 15;
         r.status = 0x8 | 0x200;
       }},
      {"0x7FFFFFFF without overflow flags the same",
       [](VuRegs& r) {
         set4(r.vf[1], 0, 0, 0, kMax);
         set4(r.vf[2], 0, 0, 0, 0);
         r.status = 0;
       },
       [](VuRegs& r) { vu0_add_exact(r, 0x1, 4, {r, 1, 2}); },
       [](VuRegs& r) {
         // Adding zero leaves the operand as it was and nothing overflows. The bit is still set,
         // because the flag is derived from the result's pattern and not from the arithmetic.
         r.vf[4][3] = kMax;
         r.mac = 1u << 12;
         r.status = 0x8 | 0x200;
       }},
      {"negative clamp: sign and overflow",
       [](VuRegs& r) {
         set4(r.vf[1], 0, 0xFF800000u, 0, 0);
         set4(r.vf[2], 0, kTwo, 0, 0);
         r.status = 0;
       },
       [](VuRegs& r) { vu0_mul_exact(r, 0x4, 4, {r, 1, 2}); },
       [](VuRegs& r) {
         r.vf[4][1] = 0xFFFFFFFFu;
         r.mac = (1u << 14) | (1u << 6);
         r.status = 0x2 | 0x8 | 0x80 | 0x200;
       }},
      {"status bit 5 kept, bits 12+ cleared, sticky kept",
       [](VuRegs& r) {
         set4(r.vf[1], kOne, kOne, kOne, kOne);
         set4(r.vf[2], kOne, kOne, kOne, kOne);
         // The starting value is 0xFFFFF12F. Four results of 2.0 raise no flags, so the low nibble
         // becomes 0, the upper bits drop out and 0x120 remains.
         r.status = 0xFFFFF020u | 0x100u | 0xF;
       },
       [](VuRegs& r) { vu0_add_exact(r, 0xF, 5, {r, 1, 2}); },
       [](VuRegs& r) {
         set4(r.vf[5], kTwo, kTwo, kTwo, kTwo);
         r.mac = 0;
         r.status = 0x020u | 0x100u;
       }},
      {"vmadd underflowing product keeps acc",
       [](VuRegs& r) {
         // kTiny * kTiny is 2^-252, which flushes to a zero with the product's sign. Each lane
         // then adds that zero to acc, and only z has a negative product, from 0x80800000.
         set4(r.acc, kOne, kMinusOne, kNegZero, kNegZero);
         set4(r.vf[1], kTiny, kTiny, 0x80800000u, kTiny);
         r.status = 0;
       },
       [](VuRegs& r) { vu0_madd_bc_exact(r, 0xF, 6, {r, 1, kTiny}); },
       [](VuRegs& r) {
         // z: -0 + -0 = -0; w: -0 + +0 = +0 (AND of signs)
         set4(r.vf[6], kOne, kMinusOne, kNegZero, 0);
         r.mac = (1u << 6) | (1u << 5) | (1u << 1) | (1u << 0);
         r.status = 0x3 | 0xC0;
       }},
      {"vmsub underflowing product keeps acc",
       [](VuRegs& r) {
         // The mask is 0xE, so lane w of vf6 keeps its junk and contributes no flags.
         set4(r.acc, kThree, 0, kNegZero, 0);
         set4(r.vf[1], kTiny, kTiny, kTiny, kTiny);
         r.status = 0;
       },
       [](VuRegs& r) { vu0_msub_bc_exact(r, 0xE, 6, {r, 1, kTiny}); },
       [](VuRegs& r) {
         // -(+0) is -0: y +0 - +0 = +0, z -0 - +0 = -0
         r.vf[6][0] = kThree;
         r.vf[6][1] = 0;
         r.vf[6][2] = kNegZero;
         r.mac = (1u << 2) | (1u << 1) | (1u << 5);
         r.status = 0x3 | 0xC0;
       }},
      {"vdiv 1/0 then 1/2 clears bit 5",
       [](VuRegs& r) { r.status = 0x10u | 0x3C0u; },
       [](VuRegs& r) {
         // The state between the two divisions is checked inside the run, because expect describes
         // only the final registers. The first division clears bit 4 and sets bit 5, the second
         // clears bit 5, and 0x3C0 stays throughout.
         vu0_div(r, kOne, 0);
         EXPECT_EQ(r.q, kMax);
         EXPECT_EQ(r.status, 0x20u | 0x3C0u);
         vu0_div(r, kOne, kTwo);
       },
       [](VuRegs& r) {
         r.q = kHalf;
         r.status = 0x3C0u;
       }},
      {"vsqrt -4 is 2, status untouched",
       [](VuRegs& r) { r.status = 0x3Fu; },
       [](VuRegs& r) { vu0_sqrt(r, kMinusFour); },
       [](VuRegs& r) { r.q = kTwo; }},
      {"vftoi4 of 1.5 is 24",
       [](VuRegs& r) { set4(r.vf[1], 0x3FC00000u, 0, 0, 0); },
       [](VuRegs& r) { vu0_ftoi(r, 0x8, 2, {r, 1, 4}); },
       [](VuRegs& r) { r.vf[2][0] = 24; }},
      {"vftoi0 of 0x7F800000 saturates",
       [](VuRegs& r) { set4(r.vf[1], 0, kBig, 0, 0); },
       [](VuRegs& r) { vu0_ftoi(r, 0x4, 2, {r, 1, 0}); },
       [](VuRegs& r) { r.vf[2][1] = 0x7FFFFFFFu; }},
      {"vitof15 of 1 is 2^-15",
       [](VuRegs& r) { set4(r.vf[1], 0, 0, 0, 1); },
       [](VuRegs& r) { vu0_itof(r, 0x1, 2, {r, 1, 15}); },
       [](VuRegs& r) { r.vf[2][3] = 0x38000000u; }},
      {"vopmsub fd=0 flags only",
       [](VuRegs& r) {
         // The w value of acc must not matter, since the outer product works on x, y and z only.
         set4(r.acc, kOne, kOne, kOne, 0x44444444u);
         set4(r.vf[1], kOne, kOne, kOne, kOne);
         set4(r.vf[2], kOne, kOne, kTwo, kOne);
         r.status = 0;
       },
       [](VuRegs& r) { vu0_opmsub(r, 0, 1, 2); },
       [](VuRegs& r) {
         // x: 1 - 1*2 = -1, y: 1 - 1 = 0, z: 1 - 1 = 0
         r.mac = (1u << 7) | (1u << 2) | (1u << 1);
         r.status = 0x3 | 0xC0;
       }},
      {"vopmula writes acc xyz, w kept",
       [](VuRegs& r) {
         // The w lanes hold -1.0 and kBig, so a helper that wrongly multiplied them would change
         // acc[3] and the flags.
         set4(r.vf[1], kTwo, kThree, kFour, kMinusOne);
         set4(r.vf[2], kHalf, kMinusOne, kTwo, kBig);
         r.status = 0;
       },
       [](VuRegs& r) { vu0_opmula(r, 1, 2); },
       [](VuRegs& r) {
         // x: 3*2 = 6, y: 4*0.5 = 2, z: 2*-1 = -2
         r.acc[0] = 0x40C00000u;
         r.acc[1] = kTwo;
         r.acc[2] = 0xC0000000u;
         r.mac = 1u << 5;
         r.status = 0x2 | 0x80;
       }},
      {"adda writes acc even with masked lanes",
       [](VuRegs& r) {
         set4(r.vf[1], kOne, kOne, kOne, kOne);
         r.status = 0;
       },
       [](VuRegs& r) { vu0_adda_bc_exact(r, 0x9, {r, 1, kMinusOne}); },
       [](VuRegs& r) {
         // Mask 0x9 selects x and w, where 1 + -1 gives +0. acc[1] and acc[2] keep the values
         // junk_regs gave them.
         r.acc[0] = 0;
         r.acc[3] = 0;
         r.mac = (1u << 3) | (1u << 0);
         r.status = 0x1 | 0x40;
       }},
  };
  return cases;
}

TEST(Vu0Literal, Table) {
  for (const Scenario& c : literal_cases()) {
    VuRegs r = junk_regs();
    c.setup(r);
    // The copy has to be taken after setup and before run. Earlier it would miss the inputs, and
    // later it would contain the helper's own output and hide stray writes.
    VuRegs want = r;
    c.expect(want);
    c.run(r);
    expect_same(want, r, c.name);
  }
}

// ---- the MAC layout with one lane at a time -----------------------------------

TEST(Vu0Flags, LayoutPerLane) {
  struct Row {
    // For 0xFFFFFFFF in lane y, k is 1 and 0x8080 >> 1 gives 0x4040, which is bits 14 and 6.
    u32 value, mac_x;  // MAC if the value is in lane x; lane k shifts right by k
  };
  const Row rows[] = {
      {kOne, 0},
      {0, 0x0008u},
      {0x00000123u, 0x0008u},  // exponent 0 with fraction is zero
      {kNegZero, 0x0088u},
      {kMinusOne, 0x0080u},
      {kMax, 0x8000u},
      {0xFFFFFFFFu, 0x8080u},
      {0x7FFFFFFEu, 0},
      {0x807FFFFFu, 0x0088u},
  };
  for (const Row& row : rows) {
    for (int l = 0; l < 4; ++l) {
      VuRegs r = junk_regs();
      r.status = 0;
      // The neighbouring lanes hold 1.0, which raises no flag, so each bit seen comes from the
      // lane under test.
      u32 res[4] = {kOne, kOne, kOne, kOne};
      res[l] = row.value;
      vu0_update_flags(r, res, 8u >> l);
      EXPECT_EQ(r.mac, row.mac_x >> l) << std::hex << row.value << " lane " << l;
      EXPECT_EQ(r.status, ref_status(0, row.mac_x >> l)) << std::hex << row.value << " lane " << l;
      // Disabled lanes give no bits, whatever they hold.
      u32 all[4] = {row.value, row.value, row.value, row.value};
      // This second call reuses the same registers, so it also shows that mac is rebuilt on each
      // update and not accumulated.
      vu0_update_flags(r, all, 0);
      EXPECT_EQ(r.mac, 0u);
    }
  }
}

TEST(Vu0Flags, StatusUpdate) {
  struct Row {
    // For 0xFFFFFFFF the sign gives 0x082 and the overflow 0x208, which makes 0x28A. kMax over an
    // old 0x030 gives 0x030 | 0x208 = 0x238.
    u32 old_status, mac_lanes_value, want;
  };
  // All four lanes hold the value, so every summary it produces is set.
  const Row rows[] = {
      {0x000u, kOne, 0x000u},
      {0x00Fu, kOne, 0x000u},           // bits 0-3 replaced
      {0xFF0u, kOne, 0xFF0u},           // 4-11 kept
      {0xFFFFF000u, kOne, 0x000u},      // 12+ dropped
      {0x000u, 0, 0x041u},
      {0x000u, kMinusOne, 0x082u},
      {0x000u, kNegZero, 0x0C3u},
      {0x000u, 0xFFFFFFFFu, 0x28Au},
      {0x030u, kMax, 0x238u},
      {0x100u, kOne, 0x100u},           // bit 8 only kept, never set
  };
  for (const Row& row : rows) {
    VuRegs r = junk_regs();
    r.status = row.old_status;
    const u32 res[4] = {row.mac_lanes_value, row.mac_lanes_value, row.mac_lanes_value, row.mac_lanes_value};
    vu0_update_flags(r, res, 0xF);
    EXPECT_EQ(r.status, row.want) << std::hex << row.old_status << " " << row.mac_lanes_value;
    // Bit 2 has no source in the lane results. The row starting from 0x00F shows that an old one
    // is cleared as well.
    EXPECT_EQ(r.status & 0x4u, 0u);
  }
}

// ---- every vector op against a lane reference from the FPU helpers ---------

enum class Dst { Vf, Acc };
// Vec pairs each lane of fs with the same lane of ft. Bc applies one scalar to every lane.
enum class Src { Vec, Bc };

// Each entry pairs a helper with the scalar formula for one of its lanes, so the tests can loop
// over helpers whose signatures differ.
struct OpDesc {
  const char* name;
  Dst dst;
  Src src;
  std::function<u32(u32 acc, u32 s, u32 t)> lane;
  // t is a register number for Vec and the raw scalar bits for Bc, so the caller must choose by
  // src. Entries with Dst::Acc ignore fd.
  std::function<void(VuRegs&, u32 dest, u32 fd, u32 fs, u32 t)> call;  // t: ft or scalar
};

// An entry added here is picked up by the mask test and, if it writes a vf register, by the
// aliasing test. The madd and msub formulas call fpu_mul first, so the product is already cut to a
// float before it meets acc.
const std::vector<OpDesc>& ops() {
  static const std::vector<OpDesc> v = {
      {"add", Dst::Vf, Src::Vec, [](u32, u32 s, u32 t) { return fpu_add(s, t); },
       [](VuRegs& r, u32 d, u32 fd, u32 fs, u32 ft) { vu0_add_exact(r, d, fd, {r, fs, ft}); }},
      {"sub", Dst::Vf, Src::Vec, [](u32, u32 s, u32 t) { return fpu_sub(s, t); },
       [](VuRegs& r, u32 d, u32 fd, u32 fs, u32 ft) { vu0_sub_exact(r, d, fd, {r, fs, ft}); }},
      {"mul", Dst::Vf, Src::Vec, [](u32, u32 s, u32 t) { return fpu_mul(s, t); },
       [](VuRegs& r, u32 d, u32 fd, u32 fs, u32 ft) { vu0_mul_exact(r, d, fd, {r, fs, ft}); }},
      {"add_bc", Dst::Vf, Src::Bc, [](u32, u32 s, u32 t) { return fpu_add(s, t); },
       [](VuRegs& r, u32 d, u32 fd, u32 fs, u32 k) { vu0_add_bc_exact(r, d, fd, {r, fs, k}); }},
      {"sub_bc", Dst::Vf, Src::Bc, [](u32, u32 s, u32 t) { return fpu_sub(s, t); },
       [](VuRegs& r, u32 d, u32 fd, u32 fs, u32 k) { vu0_sub_bc_exact(r, d, fd, {r, fs, k}); }},
      {"mul_bc", Dst::Vf, Src::Bc, [](u32, u32 s, u32 t) { return fpu_mul(s, t); },
       [](VuRegs& r, u32 d, u32 fd, u32 fs, u32 k) { vu0_mul_bc_exact(r, d, fd, {r, fs, k}); }},
      {"madd_bc", Dst::Vf, Src::Bc, [](u32 a, u32 s, u32 t) { return fpu_add(a, fpu_mul(s, t)); },
       [](VuRegs& r, u32 d, u32 fd, u32 fs, u32 k) { vu0_madd_bc_exact(r, d, fd, {r, fs, k}); }},
      {"msub_bc", Dst::Vf, Src::Bc, [](u32 a, u32 s, u32 t) { return fpu_sub(a, fpu_mul(s, t)); },
       [](VuRegs& r, u32 d, u32 fd, u32 fs, u32 k) { vu0_msub_bc_exact(r, d, fd, {r, fs, k}); }},
      {"adda_bc", Dst::Acc, Src::Bc, [](u32, u32 s, u32 t) { return fpu_add(s, t); },
       [](VuRegs& r, u32 d, u32, u32 fs, u32 k) { vu0_adda_bc_exact(r, d, {r, fs, k}); }},
      {"mula_bc", Dst::Acc, Src::Bc, [](u32, u32 s, u32 t) { return fpu_mul(s, t); },
       [](VuRegs& r, u32 d, u32, u32 fs, u32 k) { vu0_mula_bc_exact(r, d, {r, fs, k}); }},
      {"madda_bc", Dst::Acc, Src::Bc, [](u32 a, u32 s, u32 t) { return fpu_add(a, fpu_mul(s, t)); },
       [](VuRegs& r, u32 d, u32, u32 fs, u32 k) { vu0_madda_bc_exact(r, d, {r, fs, k}); }},
  };
  return v;
}

// Lane values chosen so each lane of a vector differs and the edges appear.
struct Vecs {
  u32 acc[4], s[4], t[4];
};
// The second set is mostly clamping and flushing inputs, and the third sits next to rounding
// boundaries and includes denormals.
const Vecs kVecs[] = {
    {{kOne, kMinusOne, 0, kNegZero}, {kTwo, kHalf, kThree, kMinusFour}, {kHalf, kThree, kMinusOne, kTwo}},
    {{kMax, 0xFFFFFFFFu, kBig, kTiny}, {kBig, 0xFF000000u, kTiny, 0x00000001u}, {kTwo, kBig, 0x80800000u, kOne}},
    {{0x3F800001u, 0x4B7FFFFFu, 0xBF7FFFFFu, 0x00400000u},
     {0x3FFFFFFFu, 0x3F800001u, 0x3F800000u, 0x80000001u},
     {0xBFFFFFFFu, 0x337FFFFFu, 0x3F7FFFFFu, 0x00800001u}},
    // Products with bits below the last place: a fused multiply-add would differ.
    {{kFour, kFour, kMinusFour, kThree},
     {0x3F800001u, 0x3FFFFFFFu, 0xBF800001u, 0x3FAAAAABu},
     {0x3F800001u, 0xBF800001u, 0x3FFFFFFFu, 0xC0000001u}},
};

// Broadcast ops use t[1] in every lane, and the callers pass that same v.t[1] as the scalar. The
// two choices must change together. In the first set it is 3.0, so mul_bc gives 2 * 3 = 6 in x.
u32 lane_t(const Vecs& v, Src src, int l) { return src == Src::Vec ? v.t[l] : v.t[1]; }

// Regs: fs = 7, ft = 9, ACC preset; the call is given the target fd.
void load(VuRegs& r, const Vecs& v) {
  for (int l = 0; l < 4; ++l) {
    r.acc[l] = v.acc[l];
    r.vf[7][l] = v.s[l];
    r.vf[9][l] = v.t[l];
  }
}

TEST(Vu0Ops, EveryMaskAgainstLaneReference) {
  for (const OpDesc& op : ops()) {
    for (const Vecs& v : kVecs) {
      for (u32 dest = 0; dest < 16; ++dest) {
        VuRegs r = junk_regs();
        load(r, v);
        // 0x530 has bits only in the 4-11 range, so all of them must survive. With dest 0 the MAC
        // word is 0 and status stays 0x530.
        r.status = 0x0530u;
        VuRegs want = r;
        u32 res[4];
        const u32 fd = 12;
        // target is a reference into want, so set4 below edits the expected state directly.
        u32(&target)[4] = op.dst == Dst::Acc ? want.acc : want.vf[fd];
        // A disabled lane takes the target's old value, so writing all four lanes back leaves it
        // unchanged. ref_mac skips it through the same mask.
        for (int l = 0; l < 4; ++l)
          res[l] = (dest & kLanes[l].mask_bit) ? op.lane(v.acc[l], v.s[l], lane_t(v, op.src, l)) : target[l];
        set4(target, res[0], res[1], res[2], res[3]);
        want.mac = ref_mac(res, dest);
        want.status = ref_status(0x0530u, want.mac);
        op.call(r, dest, fd, 7, op.src == Src::Vec ? 9u : v.t[1]);
        expect_same(want, r, std::string(op.name) + " mask " + std::to_string(dest));
      }
    }
  }
}

// fd aliasing a source, and fd = 0: sources read before the write; VF0 kept.
TEST(Vu0Ops, DestinationAliasing) {
  struct Alias {
    const char* name;
    u32 fd;  // 7 is fs, 9 is ft, 0 discards
  };
  const Alias aliases[] = {{"fd=fs", 7}, {"fd=ft", 9}, {"fd=0", 0}};
  for (const OpDesc& op : ops()) {
    // Accumulator ops have no fd, so there is nothing to alias.
    if (op.dst == Dst::Acc) continue;
    for (const Alias& a : aliases) {
      // A broadcast op receives a scalar and no ft register, so vf9 is not one of its sources.
      if (a.fd == 9 && op.src == Src::Bc) continue;
      for (const Vecs& v : kVecs) {
        VuRegs r = junk_regs();
        load(r, v);
        // Replaces the junk in vf0 with 0, 0, 0, 1.0. A discarded result that was written after
        // all would change those lanes.
        if (a.fd == 0) set4(r.vf[0], 0, 0, 0, kOne);
        r.status = 0;
        VuRegs want = r;
        u32 res[4];
        const u32 dest = 0xD;  // x, y, w: a mixed mask
        // Inputs come from v and not from the registers, so the reference stays right when fd is
        // also a source. A helper that stored one lane before reading the rest would differ from
        // it.
        for (int l = 0; l < 4; ++l)
          res[l] = (dest & kLanes[l].mask_bit) ? op.lane(v.acc[l], v.s[l], lane_t(v, op.src, l)) : r.vf[a.fd][l];
        // For fd = 0 the expected registers stay as they were, yet res still feeds the flags
        // below.
        if (a.fd != 0) set4(want.vf[a.fd], res[0], res[1], res[2], res[3]);
        want.mac = ref_mac(res, dest);
        want.status = ref_status(0, want.mac);
        op.call(r, dest, a.fd, 7, op.src == Src::Vec ? 9u : v.t[1]);
        expect_same(want, r, std::string(op.name) + " " + a.name);
      }
    }
  }
}

// fs = ft: each lane is combined with itself.
TEST(Vu0Ops, SameSourceTwice) {
  VuRegs r = junk_regs();
  // The register is also the destination. The lanes give 2 * 2 = 4, -1 * -1 = 1, a clamp for 2^128
  // squared, and zero for the denormal, so mac has overflow in z and zero in w.
  set4(r.vf[3], kTwo, kMinusOne, kBig, 0x00000005u);
  vu0_mul_exact(r, 0xF, 3, {r, 3, 3});
  EXPECT_EQ(r.vf[3][0], kFour);
  EXPECT_EQ(r.vf[3][1], kOne);
  EXPECT_EQ(r.vf[3][2], kMax);
  EXPECT_EQ(r.vf[3][3], 0u);
  EXPECT_EQ(r.mac, (1u << 13) | (1u << 0));
}

// Outer products against the FPU helpers, including aliasing and w preservation.
TEST(Vu0Ops, OuterProducts) {
  struct Row {
    u32 fd, fs, ft;
  };
  // vu0_opmula ignores fd, so for it only the last row changes the sources. The others place the
  // vu0_opmsub target on fresh, source and discarded registers.
  const Row rows[] = {{12, 7, 9}, {7, 7, 9}, {9, 7, 9}, {0, 7, 9}, {7, 7, 7}};
  for (const Vecs& v : kVecs) {
    for (const Row& row : rows) {
      VuRegs r = junk_regs();
      load(r, v);
      r.status = 0x0FF0u;
      // These references point into r, which neither helper modifies because each runs on the copy
      // named got.
      const u32(&s)[4] = r.vf[row.fs];
      const u32(&t)[4] = r.vf[row.ft];
      // Each lane multiplies the other two crosswise. In the first set x is 0.5 * -1 = -0.5, y is
      // 3 * 0.5 = 1.5 and z is 2 * 3 = 6.
      const u32 prod[3] = {fpu_mul(s[1], t[2]), fpu_mul(s[2], t[0]), fpu_mul(s[0], t[1])};

      VuRegs want = r;
      u32 res[4] = {prod[0], prod[1], prod[2], want.acc[3]};
      set4(want.acc, res[0], res[1], res[2], res[3]);
      // Mask 0xE leaves out w, so the preserved acc[3] adds no flags even when it is zero or
      // negative.
      want.mac = ref_mac(res, 0xE);
      want.status = ref_status(0x0FF0u, want.mac);
      VuRegs got = r;
      vu0_opmula(got, row.fs, row.ft);
      expect_same(want, got, "opmula");

      // Starting again from r means the subtraction uses the loaded acc and not the products just
      // stored by the first call.
      want = r;
      // Continuing the first set with acc 1, -1, 0, the lanes become 1 + 0.5 = 1.5, -1 - 1.5 =
      // -2.5 and 0 - 6 = -6. Lane w comes from the old fd because it is never written.
      u32 res2[4] = {fpu_sub(r.acc[0], prod[0]), fpu_sub(r.acc[1], prod[1]), fpu_sub(r.acc[2], prod[2]),
                     r.vf[row.fd][3]};
      if (row.fd != 0) set4(want.vf[row.fd], res2[0], res2[1], res2[2], res2[3]);
      want.mac = ref_mac(res2, 0xE);
      want.status = ref_status(0x0FF0u, want.mac);
      got = r;
      vu0_opmsub(got, row.fd, row.fs, row.ft);
      expect_same(want, got, "opmsub fd " + std::to_string(row.fd));
    }
  }
}

// ---- DIV and SQRT -----------------------------------------------------------

TEST(Vu0Q, Div) {
  struct Row {
    // Only bits 4 and 5 of status may change. 0xFCF with a zero divisor becomes 0xFEF, while 0xFFF
    // with an ordinary one becomes 0xFCF. For a zero divisor, q is the clamp value signed by both
    // operands, so -1 / -0 is positive.
    u32 a, b, status_in, q, status_out;
  };
  const Row rows[] = {
      {kOne, 0, 0x000u, kMax, 0x020u},
      {0, 0, 0x010u, kMax, 0x020u},               // 0/0 too: bit 5, bit 4 cleared
      {kMinusOne, 0, 0x000u, 0xFFFFFFFFu, 0x020u},
      {kOne, kNegZero, 0x000u, 0xFFFFFFFFu, 0x020u},
      {kMinusOne, kNegZero, 0x000u, kMax, 0x020u},
      {kOne, 0x00000001u, 0xFCFu, kMax, 0xFEFu},  // denormal divisor is zero
      {kOne, 0x80400000u, 0x000u, 0xFFFFFFFFu, 0x020u},
      {0, kTwo, 0x030u, 0, 0x000u},
      {kNegZero, kTwo, 0x030u, kNegZero, 0x000u},
      {0, kMinusOne, 0x000u, kNegZero, 0x000u},
      {0x00000007u, kMinusOne, 0x000u, kNegZero, 0x000u},  // denormal dividend
      {0x40C00000u, kTwo, 0xFFFu, kThree, 0xFCFu},
      {kOne, kThree, 0x000u, 0x3EAAAAAAu, 0x000u},          // truncated, not rounded
      {0x41200000u, kThree, 0x000u, 0x40555555u, 0x000u},
      {kMinusOne, kThree, 0x000u, 0xBEAAAAAAu, 0x000u},
      {kBig, kTwo, 0x000u, 0x7F000000u, 0x000u},            // exponent 255 is a number
      {kMax, kHalf, 0x000u, kMax, 0x000u},                  // clamps
      {0xFFFFFFFFu, kHalf, 0x000u, 0xFFFFFFFFu, 0x000u},
      {kTiny, 0x7F000000u, 0x000u, 0, 0x000u},              // flushes
      {0x80800000u, 0x7F000000u, 0x000u, kNegZero, 0x000u},
  };
  for (const Row& row : rows) {
    VuRegs r = junk_regs();
    r.status = row.status_in;
    VuRegs want = r;
    // q and status are the only edits, so the junk mac value must survive a division.
    want.q = row.q;
    want.status = row.status_out;
    vu0_div(r, row.a, row.b);
    expect_same(want, r, "div " + std::to_string(row.a) + "/" + std::to_string(row.b));
  }
}

TEST(Vu0Q, SqrtMatchesFpuAndLeavesFlags) {
  struct Row {
    // The root is taken of the magnitude, so -4 gives 2 and -0 gives +0. kBig is 2^128 and its
    // root 2^64 is 0x5F800000.
    u32 v, q;
  };
  const Row rows[] = {
      {kFour, kTwo},          {kMinusFour, kTwo},  {0, 0},           {kNegZero, 0},
      {0x00000001u, 0},       {0x807FFFFFu, 0},    {kTwo, 0x3FB504F3u}, {kThree, 0x3FDDB3D7u},
      {kBig, 0x5F800000u},    {kOne, kOne},
  };
  for (const Row& row : rows) {
    VuRegs r = junk_regs();
    VuRegs want = r;
    want.q = row.q;
    vu0_sqrt(r, row.v);
    expect_same(want, r, "sqrt " + std::to_string(row.v));
    // Ties the table itself to the scalar helper, so the two cannot drift apart unnoticed.
    EXPECT_EQ(row.q, fpu_sqrt(row.v));
  }
}

// ---- conversions ------------------------------------------------------------

TEST(Vu0Convert, FtoiEdges) {
  struct Row {
    // want is v * 2^n cut toward zero and held to the signed 32-bit range. 0x477FFFFF is 2^16 -
    // 2^-8, so with n = 15 it becomes 2^31 - 128, or 0x7FFFFF80, just short of saturating.
    u32 v, n, want;
  };
  const Row rows[] = {
      {0x3FC00000u, 4, 24},
      {kBig, 0, 0x7FFFFFFFu},
      {0xFF800000u, 0, 0x80000000u},
      {0xBFC00000u, 0, 0xFFFFFFFFu},   // -1.5 toward zero
      {0xC0700000u, 4, 0xFFFFFFC4u},   // -3.75 * 16 = -60
      {kHalf, 0, 0},
      {kHalf, 4, 8},
      {kOne, 15, 32768},
      {kOne, 12, 4096},
      {0x00000001u, 15, 0},            // exponent 0
      {0x00400000u, 15, 0},
      {0x38000000u, 15, 1},            // 2^-15 reaches 1
      {0x37800000u, 15, 0},            // 2^-16 does not
      {0x4E800000u, 0, 0x40000000u},   // 2^30
      {0x4F000000u, 0, 0x7FFFFFFFu},   // 2^31 saturates
      {0xCF000000u, 0, 0x80000000u},
      {0x4EFFFFFFu, 0, 0x7FFFFF80u},
      {0x47800000u, 15, 0x7FFFFFFFu},  // 2^16 scaled to 2^31
      {0xC7800000u, 15, 0x80000000u},
      {0x477FFFFFu, 15, 0x7FFFFF80u},
      {0x4B7FFFFFu, 0, 0x00FFFFFFu},
      {0x3FFFFFFFu, 0, 1},
      {kBig, 15, 0x7FFFFFFFu},
      {kNegZero, 4, 0},
  };
  for (const Row& row : rows) {
    VuRegs r = junk_regs();
    // The same value fills all four lanes, so one row checks every lane's conversion.
    set4(r.vf[5], row.v, row.v, row.v, row.v);
    VuRegs want = r;
    set4(want.vf[6], row.want, row.want, row.want, row.want);
    vu0_ftoi(r, 0xF, 6, {r, 5, row.n});
    expect_same(want, r, "ftoi " + std::to_string(row.v) + " n " + std::to_string(row.n));
  }
}

// With no fraction bits the lane rule is the FPU's CVT.W.S.
TEST(Vu0Convert, Ftoi0MatchesFpu) {
  const u32 vals[] = {kOne, kMinusOne, 0x4F7FFFFFu, 0x3F7FFFFFu, 0x4B000001u, 0xCB7FFFFFu, 0x00012345u, 0xFFFFFFFFu};
  for (u32 v : vals) {
    VuRegs r = junk_regs();
    set4(r.vf[1], v, v, v, v);
    vu0_ftoi(r, 0xF, 2, {r, 1, 0});
    // The scalar helper's result is cast to u32 so that negative integers compare by their bits.
    EXPECT_EQ(r.vf[2][0], static_cast<u32>(fpu_cvt_w(v))) << std::hex << v;
  }
}

TEST(Vu0Convert, ItofEdges) {
  struct Row {
    // want is the signed value of v divided by 2^n and cut toward zero. 0xFFFFFFC4 is -60, and -60
    // / 16 is -3.75. 0x80000001 loses its low bits and gives 0xCEFFFFFF, not -2^31.
    u32 v, n, want;
  };
  const Row rows[] = {
      {1, 15, 0x38000000u},
      {0, 0, 0},
      {0, 15, 0},
      {0xFFFFFFFFu, 0, kMinusOne},
      {0x7FFFFFFFu, 0, 0x4EFFFFFFu},  // truncated, not rounded up to 2^31
      {0x80000000u, 0, 0xCF000000u},
      {0x80000001u, 0, 0xCEFFFFFFu},
      {16777217, 0, 0x4B800000u},
      {24, 4, 0x3FC00000u},
      {1, 12, 0x39800000u},
      {3, 4, 0x3E400000u},
      {0xFFFFFFC4u, 4, 0xC0700000u},
      {0x7FFFFFFFu, 15, 0x477FFFFFu},  // just below 2^16, truncated
  };
  for (const Row& row : rows) {
    VuRegs r = junk_regs();
    set4(r.vf[5], row.v, row.v, row.v, row.v);
    VuRegs want = r;
    set4(want.vf[6], row.want, row.want, row.want, row.want);
    vu0_itof(r, 0xF, 6, {r, 5, row.n});
    expect_same(want, r, "itof " + std::to_string(row.v) + " n " + std::to_string(row.n));
    // fpu_cvt_s takes no fraction count, so it can only confirm rows with n = 0.
    if (row.n == 0) {
      EXPECT_EQ(row.want, fpu_cvt_s(static_cast<i32>(row.v)));
    }
  }
}

// Masks, ft = fs, and ft = 0 for both conversions: no flags ever change.
TEST(Vu0Convert, MasksAndTargets) {
  enum Kind { Ftoi, Itof };
  struct Row {
    Kind kind;
    u32 dest, ft;
  };
  const Row rows[] = {{Ftoi, 0x8, 6}, {Ftoi, 0x4, 6}, {Ftoi, 0x2, 6}, {Ftoi, 0x1, 6}, {Ftoi, 0x6, 5},
                      {Ftoi, 0xF, 0}, {Itof, 0x8, 6}, {Itof, 0x5, 6}, {Itof, 0xB, 5}, {Itof, 0xF, 0}};
  // As floats these are 3, 8, -2 and 1, which suit the first conversion. The same bits read as
  // integers serve the second, so both share one input.
  const u32 in[4] = {0x40400000u, 0x41000000u, 0xC0000000u, 0x3F800000u};  // as ints: large ones
  for (const Row& row : rows) {
    VuRegs r = junk_regs();
    set4(r.vf[5], in[0], in[1], in[2], in[3]);
    VuRegs want = r;
    // With ft = 0 the expected state is the untouched copy, even under the full mask.
    if (row.ft != 0) {
      for (int l = 0; l < 4; ++l) {
        if (!(row.dest & kLanes[l].mask_bit)) continue;
        // The reference reads from in and not from vf5, so the rows with ft = 5 compare against
        // unmodified inputs.
        want.vf[row.ft][l] = row.kind == Ftoi ? static_cast<u32>(fpu_cvt_w(in[l]))
                                              : fpu_cvt_s(static_cast<i32>(in[l]));
      }
    }
    if (row.kind == Ftoi)
      vu0_ftoi(r, row.dest, row.ft, {r, 5, 0});
    else
      vu0_itof(r, row.dest, row.ft, {r, 5, 0});
    expect_same(want, r, std::string(row.kind == Ftoi ? "ftoi" : "itof") + " dest " + std::to_string(row.dest) +
                             " ft " + std::to_string(row.ft));
  }
}

}  // namespace
