/*
 * Checks the guest load and store helpers against bytes copied straight into ps2::ee_ram, so a
 * load is not judged by a store helper alone. SetUp seeds 16 bytes at 0x1000 and points register 5
 * at them; the tests then run helpers on the context c and compare registers, or RAM read back
 * with get32 and get64, with expected values. GoogleTest builds a new fixture, and so a new c, for
 * each test, but the RAM is global and keeps what earlier tests stored. Stores therefore go to
 * 0x2000 and above, away from the seed.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "generated/helpers/ee_access.h"

namespace {

constexpr u64 kUpper = 0xA5A5A5A5A5A5A5A5ull;  // bits 64-127 that loads must keep

// memcpy allows an address of any alignment. The value lands in host byte order, and the expected
// bytes assume little-endian.
void put32(u32 a, u32 v) { std::memcpy(ps2::ee_ram + a, &v, 4); }
u32 get32(u32 a) {
  u32 v;
  std::memcpy(&v, ps2::ee_ram + a, 4);
  return v;
}
u64 get64(u32 a) {
  u64 v;
  std::memcpy(&v, ps2::ee_ram + a, 8);
  return v;
}

class Access : public testing::Test {
 protected:
  void SetUp() override {
    put32(0x1000, 0x8000FF80);  // bytes 80 FF 00 80
    put32(0x1004, 0x12345678);
    put32(0x1008, 0x9ABCDEF0);
    put32(0x100C, 0x0F1E2D3C);
    c.gpr[5].lo = 0x1000;  // base register
    c.gpr[3] = {0x1111111111111111ull, kUpper};
  }
  EeContext c{};
};

struct LoadCase {
  const char* name;
  // Arguments after the context are the target register, the base register and the signed byte
  // offset.
  void (*op)(EeContext&, u32, u32, i32);
  i32 off;
  u64 expect;
};

TEST_F(Access, LoadsExtendAsTheirInstruction) {
  const LoadCase cases[] = {
      {"lb", &ee::lb, 0, 0xFFFFFFFFFFFFFF80ull},  {"lbu", &ee::lbu, 0, 0x80},
      {"lb +1", &ee::lb, 1, 0xFFFFFFFFFFFFFFFFull}, {"lh", &ee::lh, 0, 0xFFFFFFFFFFFFFF80ull},
      {"lhu", &ee::lhu, 0, 0xFF80},               {"lh +2", &ee::lh, 2, 0xFFFFFFFFFFFF8000ull},
      {"lw", &ee::lw, 0, 0xFFFFFFFF8000FF80ull},  {"lwu", &ee::lwu, 0, 0x8000FF80},
      {"lw +4", &ee::lw, 4, 0x12345678},          {"ld", &ee::ld, 0, 0x123456788000FF80ull},
  };
  for (const LoadCase& k : cases) {
    SCOPED_TRACE(k.name);
    // Refilled for each case, since the previous load left its result in register 3.
    c.gpr[3] = {0x1111111111111111ull, kUpper};
    k.op(c, 3, 5, k.off);
    EXPECT_EQ(c.gpr[3].lo, k.expect);
    EXPECT_EQ(c.gpr[3].hi, kUpper);
    // Register 0 must still read zero after being named as a load's target.
    k.op(c, 0, 5, 0);
    EXPECT_EQ(c.gpr[0].lo, 0u);
  }
  // The offset is signed.
  c.gpr[6].lo = 0x1008;
  // 0x1008 - 8 = 0x1000, the first seeded word.
  ee::lw(c, 3, 6, -8);
  EXPECT_EQ(c.gpr[3].lo, 0xFFFFFFFF8000FF80ull);
}

TEST_F(Access, QuadwordFormsIgnoreTheLowFourBits) {
  // 0x1000 + 4 is rounded down to 0x1000, so lo takes the words at 0x1000 and 0x1004, and hi those
  // at 0x1008 and 0x100C.
  ee::lq(c, 3, 5, 4);
  EXPECT_EQ(c.gpr[3].lo, 0x123456788000FF80ull);
  EXPECT_EQ(c.gpr[3].hi, 0x0F1E2D3C9ABCDEF0ull);
  ee::lq(c, 0, 5, 0);
  EXPECT_EQ(c.gpr[0].hi, 0u);

  c.gpr[7] = {0x0102030405060708ull, 0x1112131415161718ull};
  c.gpr[6].lo = 0x2000;
  ee::sq(c, 7, 6, 0xC);  // lands at 0x2000
  EXPECT_EQ(get64(0x2000), 0x0102030405060708ull);
  EXPECT_EQ(get64(0x2008), 0x1112131415161718ull);

  ee::lqc2(c, 2, 5, 0);
  EXPECT_EQ(c.vu0.vf[2][0], 0x8000FF80u);
  EXPECT_EQ(c.vu0.vf[2][3], 0x0F1E2D3Cu);
  // Set by hand to 1.0; a load that did reach VF0 would leave 0x0F1E2D3C here.
  c.vu0.vf[0][3] = 0x3F800000;
  ee::lqc2(c, 0, 5, 0);  // VF0 stays (0, 0, 0, 1)
  EXPECT_EQ(c.vu0.vf[0][0], 0u);
  EXPECT_EQ(c.vu0.vf[0][3], 0x3F800000u);
  ee::sqc2(c, 2, 6, 0x10);
  EXPECT_EQ(get32(0x2010), 0x8000FF80u);
}

TEST_F(Access, StoresWriteTheirWidthOnly) {
  c.gpr[6].lo = 0x3000;
  // The 0xEE fill exposes a store that is too wide: byte 1 lies between the SB and the SH and must
  // survive, giving 0x7788EE88.
  std::memset(ps2::ee_ram + 0x3000, 0xEE, 16);
  c.gpr[7].lo = 0x1122334455667788ull;
  ee::sb(c, 7, 6, 0);
  ee::sh(c, 7, 6, 2);
  ee::sw(c, 7, 6, 4);
  ee::sd(c, 7, 6, 8);
  EXPECT_EQ(get32(0x3000), 0x7788EE88u);
  EXPECT_EQ(get32(0x3004), 0x55667788u);
  EXPECT_EQ(get64(0x3008), 0x1122334455667788ull);
  c.fpr[4] = 0x3F800000;
  ee::swc1(c, 4, 6, 0);
  ee::lwc1(c, 9, 6, 0);
  EXPECT_EQ(c.fpr[9], 0x3F800000u);
}

TEST_F(Access, UnalignedPairsMoveAWordOrDoublewordAtAnyAddress) {
  for (u32 k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    const u32 a = 0x1000 + k;
    u32 want32;
    u64 want64;
    std::memcpy(&want32, ps2::ee_ram + a, 4);
    std::memcpy(&want64, ps2::ee_ram + a, 8);
    c.gpr[6].lo = a;

    c.gpr[3] = {0x1111111111111111ull, kUpper};
    // The left form takes the address of the last byte, the right form that of the first. For k =
    // 1, LWL at 0x1004 supplies the top byte 0x78 and LWR at 0x1001 the lower three, 0x8000FF,
    // making 0x788000FF.
    ee::lwl(c, 3, 6, 3);
    ee::lwr(c, 3, 6, 0);
    EXPECT_EQ(static_cast<u32>(c.gpr[3].lo), want32);
    EXPECT_EQ(c.gpr[3].hi, kUpper);

    ee::ldl(c, 3, 6, 7);
    ee::ldr(c, 3, 6, 0);
    EXPECT_EQ(c.gpr[3].lo, want64);

    ee::lwl(c, 0, 6, 3);
    EXPECT_EQ(c.gpr[0].lo, 0u);

    // Store the pair back elsewhere at the same alignment.
    c.gpr[8].lo = 0x4000 + k;
    std::memset(ps2::ee_ram + 0x4000, 0, 32);
    c.gpr[3].lo = want64;
    ee::sdl(c, 3, 8, 7);
    ee::sdr(c, 3, 8, 0);
    EXPECT_EQ(0, std::memcmp(ps2::ee_ram + 0x4000 + k, &want64, 8));
    // Cleared again because the doubleword pair filled the byte past the word, which the last
    // check expects to be zero.
    std::memset(ps2::ee_ram + 0x4000, 0, 32);
    ee::swl(c, 3, 8, 3);
    ee::swr(c, 3, 8, 0);
    EXPECT_EQ(0, std::memcmp(ps2::ee_ram + 0x4000 + k, &want64, 4));
    EXPECT_EQ(ps2::ee_ram[0x4000 + k + 4], 0);  // nothing past the word
  }
}

// Built as the units are: within one function, what a store wrote is read
// back, and a register written whole by LQ is seen by reads of either half
// and stored whole by SQ.
[[gnu::noinline]] void store_then_load(EeContext& c) {
  // Budget updates sit between the guest accesses as in a unit's blocks; both must survive, so 100
  // - 3 - 4 leaves 93.
  c.budget -= 3;
  ee::sw(c, 7, 6, 0);
  ee::lw(c, 8, 6, 0);
  ee::sh(c, 7, 6, 4);
  ee::lhu(c, 10, 6, 4);
  ee::sb(c, 7, 6, 6);
  ee::lbu(c, 11, 6, 6);
  ee::sd(c, 7, 6, 8);
  ee::ld(c, 12, 6, 8);
  c.budget -= 4;
  // Stale halves would show: if the reads below missed the LQ, register 13 would get 1 ^ 2 = 3.
  c.gpr[9] = {1, 2};
  ee::lq(c, 9, 6, 0);
  c.gpr[13].lo = c.gpr[9].lo ^ c.gpr[9].hi;
  ee::sq(c, 9, 6, 0x10);
  ee::lq(c, 14, 6, 0x10);
}

TEST_F(Access, WhatAStoreWroteIsReadBackInTheSameFunction) {
  std::memset(ps2::ee_ram + 0x3000, 0xEE, 32);
  c.gpr[6].lo = 0x3000;
  c.gpr[7].lo = 0x11223344C5B6A798ull;
  c.budget = 100;
  store_then_load(c);
  EXPECT_EQ(c.gpr[8].lo, 0xFFFFFFFFC5B6A798ull);
  EXPECT_EQ(c.gpr[10].lo, 0xA798u);
  EXPECT_EQ(c.gpr[11].lo, 0x98u);
  EXPECT_EQ(c.gpr[12].lo, 0x11223344C5B6A798ull);
  // From the top byte down: EE is fill that no store touched, 98 the SB at 6, A798 the SH at 4 and
  // C5B6A798 the SW at 0.
  EXPECT_EQ(c.gpr[9].lo, 0xEE98A798C5B6A798ull);
  EXPECT_EQ(c.gpr[9].hi, 0x11223344C5B6A798ull);
  EXPECT_EQ(c.gpr[13].lo, 0xEE98A798C5B6A798ull ^ 0x11223344C5B6A798ull);
  EXPECT_EQ(c.gpr[14].lo, c.gpr[9].lo);
  EXPECT_EQ(c.gpr[14].hi, c.gpr[9].hi);
  EXPECT_EQ(0, std::memcmp(ps2::ee_ram + 0x3010, ps2::ee_ram + 0x3000, 16));
  EXPECT_EQ(c.budget, 93);
}

}  // namespace
