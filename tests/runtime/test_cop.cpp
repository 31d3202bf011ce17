/*
 * Checks the helpers that stand behind the coprocessor instructions: COP0 system registers, the
 * COP1 control registers and the VU0 control registers reached through COP2. Many tests fill a
 * context with a byte pattern, copy it, change in the copy just what the call should change, run
 * the call and compare the two byte by byte, so stray writes show up. The Count tests work on
 * live_context and the global clock instead, because Count is computed from the clock. COP2 tests
 * also capture stderr, since some registers are reported there rather than stored.
 */
#include "runtime/cop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/clock.h"
#include "tests/support/capture_stderr.h"

namespace {

using Lines = std::vector<std::string>;

// A context whose every byte is set, so a stray write anywhere shows up.
EeContext patterned_context(u32 seed) {
  EeContext ctx;
  auto* bytes = reinterpret_cast<unsigned char*>(&ctx);
  // The multiplier is odd, so different seeds give different starting values, and the same seed
  // repeats the same bytes on each run. Bytes are taken from bit 16 up because the low bits of
  // such a generator repeat quickly.
  u32 x = seed * 2654435761u + 1;
  for (std::size_t n = 0; n < sizeof ctx; ++n) {
    x = x * 1103515245u + 12345u;
    bytes[n] = static_cast<unsigned char>(x >> 16);
  }
  return ctx;
}

// Compares raw memory rather than named fields, so a change in a field the test doesn't mention is
// still caught.
bool same_bytes(const EeContext& a, const EeContext& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// ---- COP0 ----

struct EretCase {
  const char* name;
  u32 status;
  u32 status_after;
  bool to_error_epc;
};

// Bit 2 (ERL) wins over bit 1 (EXL): if it is set, only it is cleared and the return goes to
// ErrorEPC, so 0x70010C07 becomes 0x70010C03. Otherwise EXL is cleared and the return goes to EPC,
// even if EXL was already 0.
const EretCase kEretCases[] = {
    {"erl_and_exl_clears_erl_only", 0x70010C07, 0x70010C03, true},
    {"erl_only", 0x00000004, 0x00000000, true},
    {"exl_only_clears_exl", 0x70010C03, 0x70010C01, false},
    {"neither_set_still_returns_epc", 0x70010C01, 0x70010C01, false},
    {"all_bits_with_erl", 0xFFFFFFFF, 0xFFFFFFFB, true},
    {"all_bits_but_erl", 0xFFFFFFFB, 0xFFFFFFF9, false},
    {"zero", 0x00000000, 0x00000000, false},
};

TEST(Cop0, EretTable) {
  for (const EretCase& c : kEretCases) {
    SCOPED_TRACE(c.name);
    EeContext ctx = patterned_context(1);
    ctx.cop0[kCop0Status] = c.status;
    ctx.cop0[kCop0Epc] = 0x00100010;
    ctx.cop0[kCop0ErrorEpc] = 0xBFC00200;
    EeContext expected = ctx;
    expected.cop0[kCop0Status] = c.status_after;
    u32 pc = ee_eret(ctx);
    EXPECT_EQ(pc, c.to_error_epc ? 0xBFC00200u : 0x00100010u);
    EXPECT_TRUE(same_bytes(ctx, expected)) << "only Status may change";
  }
}

// Nested levels unwind one at a time: the first return clears ERL, the second clears EXL. The
// third has nothing left to clear and still goes to EPC.
TEST(Cop0, EretTwiceFromBothLevels) {
  EeContext ctx{};
  ctx.cop0[kCop0Status] = 0x70010C07;
  ctx.cop0[kCop0Epc] = 0x00200300;
  ctx.cop0[kCop0ErrorEpc] = 0x00400500;
  struct Step {
    u32 pc;
    u32 status;
  };
  const Step steps[] = {{0x00400500, 0x70010C03}, {0x00200300, 0x70010C01}, {0x00200300, 0x70010C01}};
  int n = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(n++);
    EXPECT_EQ(ee_eret(ctx), s.pc);
    EXPECT_EQ(ctx.cop0[kCop0Status], s.status);
  }
}

// Puts the clock so that cycle_now() is base + slice - budget.
void set_clock(u64 base, u64 slice, i32 budget) {
  ps2::run_state.cycle_base = base;
  ps2::run_state.slice = slice;
  ps2::live_context.budget = budget;
}

struct CountCase {
  const char* name;
  u64 base;
  u64 slice;
  i32 budget;
  u32 expected;
};

// The expected value is the low 32 bits of base + slice - budget. For example 0x123456789 + 0x100
// - 0x10 is 0x123456879, which reads as 0x23456879.
const CountCase kCountCases[] = {
    {"start", 0, 0, 0, 0},
    {"mid_slice", 1000, 20000, 5000, 16000},
    {"over_budget_negative", 1000, 20000, -300, 21300},
    {"keeps_low_32_bits", 0x123456789ull, 0x100, 0x10, 0x23456879},
    {"wraps_exactly", 0xFFFFFFFFull, 1, 0, 0},
    {"high_time", 0xABCD00000000ull, 20000, 20000, 0},
};

TEST(Cop0, CountIsLowWordOfClock) {
  for (const CountCase& c : kCountCases) {
    SCOPED_TRACE(c.name);
    set_clock(c.base, c.slice, c.budget);
    ps2::live_context.cop0[kCop0Count] = 0xDEADBEEF;  // the stored word never shows
    EXPECT_EQ(ee_mfc0(ps2::live_context, kCop0Count, 0), c.expected);
  }
}

struct SpendCase {
  const char* name;
  u64 base;
  i32 budget;
  i32 spent;
};

const SpendCase kSpendCases[] = {
    {"small_block", 5000, 20000, 37},
    {"into_negative_budget", 0x40000, 100, 250},
    {"across_32_bit_wrap", 0xFFFFFF00ull, 20000, 19900},
};

// The difference is taken in 32 bits, so it holds across a wrap: from 0xFFFFFF00, spending 19900
// cycles reads 19644, and the subtraction still gives 19900.
TEST(Cop0, CountAdvancesByCyclesCharged) {
  for (const SpendCase& c : kSpendCases) {
    SCOPED_TRACE(c.name);
    set_clock(c.base, 20000, c.budget);
    u32 first = ee_mfc0(ps2::live_context, kCop0Count, 0);
    ps2::live_context.budget -= c.spent;  // what a translated block does
    u32 second = ee_mfc0(ps2::live_context, kCop0Count, 0);
    EXPECT_EQ(static_cast<u32>(second - first), static_cast<u32>(c.spent));
    EXPECT_EQ(second, static_cast<u32>(ps2::cycle_now()));
  }
}

// Each register gets its own value, so a write to the wrong slot is noticed. Count and PrId store
// the word but don't read it back: Count gives the clock, held at 0x777, and PrId its constant.
// The select number makes no difference to a read.
TEST(Cop0, MtcThenMfcEveryRegister) {
  set_clock(0x777, 0, 0);
  for (u32 reg = 0; reg < 32; ++reg) {
    SCOPED_TRACE(reg);
    EeContext& ctx = ps2::live_context;
    u32 value = 0x01010101u * (reg + 1) ^ 0x80000000u;
    ee_mtc0(ctx, reg, value);
    EXPECT_EQ(ctx.cop0[reg], value) << "MTC0 stores in every register";
    u32 expected = reg == kCop0Count ? 0x777u : reg == kCop0PrId ? kPrIdValue : value;
    for (u32 select = 0; select < 8; ++select) EXPECT_EQ(ee_mfc0(ctx, reg, select), expected);
  }
}

// Covers registers with special reads, such as Count (9) and PrId (15), whose writes must still
// change one stored word and nothing else.
TEST(Cop0, MtcTouchesOnlyItsRegister) {
  const u32 regs[] = {0, 9, 12, 14, 15, 30, 31};
  for (u32 reg : regs) {
    SCOPED_TRACE(reg);
    EeContext ctx = patterned_context(reg);
    EeContext expected = ctx;
    expected.cop0[reg] = 0x12345678;
    ee_mtc0(ctx, reg, 0x12345678);
    EXPECT_TRUE(same_bytes(ctx, expected));
  }
}

TEST(Cop0, PrIdReadsFixedValue) {
  EeContext ctx = patterned_context(15);
  const u32 stored[] = {0, 0xFFFFFFFF, 0x2E21};
  for (u32 v : stored) {
    ctx.cop0[kCop0PrId] = v;
    EXPECT_EQ(ee_mfc0(ctx, kCop0PrId, 0), 0x2E20u);
  }
}

struct EieCase {
  const char* name;
  u32 status;
  bool enable;
  u32 expected;
};

// Only bit 16 (0x10000) may change: clearing it turns 0x70010C01 into 0x70000C01. Enabling when it
// is set, or disabling when it is clear, leaves Status as it was.
const EieCase kEieCases[] = {
    {"ei_from_zero", 0x00000000, true, 0x00010000},
    {"di_from_zero", 0x00000000, false, 0x00000000},
    {"ei_when_set", 0x70010C01, true, 0x70010C01},
    {"di_clears_bit_16", 0x70010C01, false, 0x70000C01},
    {"ei_keeps_others", 0x70000C07, true, 0x70010C07},
    {"di_from_all_ones", 0xFFFFFFFF, false, 0xFFFEFFFF},
    {"ei_from_all_but_16", 0xFFFEFFFF, true, 0xFFFFFFFF},
};

TEST(Cop0, SetEieTable) {
  for (const EieCase& c : kEieCases) {
    SCOPED_TRACE(c.name);
    EeContext ctx = patterned_context(16);
    ctx.cop0[kCop0Status] = c.status;
    EeContext expected = ctx;
    expected.cop0[kCop0Status] = c.expected;
    ee_set_eie(ctx, c.enable);
    EXPECT_TRUE(same_bytes(ctx, expected)) << std::hex << ctx.cop0[kCop0Status];
  }
}

TEST(Cop0, DiThenEiRestoresStatus) {
  // Each of these has bit 16 set, which the round trip needs: a status that began with it clear
  // would end with it set.
  const u32 statuses[] = {0x70010C07, 0x00010000, 0xFFFFFFFF};
  for (u32 s : statuses) {
    SCOPED_TRACE(s);
    EeContext ctx{};
    ctx.cop0[kCop0Status] = s;
    ee_set_eie(ctx, false);
    EXPECT_EQ(ctx.cop0[kCop0Status], s & ~0x10000u);
    ee_set_eie(ctx, true);
    EXPECT_EQ(ctx.cop0[kCop0Status], s);
  }
}

// ---- COP1 ----

TEST(Cop1, CfcTable) {
  EeContext ctx = patterned_context(31);
  ctx.fcr31 = 0x01800003;
  struct Case {
    u32 reg;
    u32 expected;
  };
  // Only registers 0 and 31 carry a value: 0 is a constant and 31 is the stored fcr31. The others
  // read 0, whatever the context holds.
  const Case cases[] = {{0, 0x2E30}, {31, 0x01800003}, {1, 0}, {15, 0}, {30, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reg);
    EXPECT_EQ(fpu_cfc1(ctx, c.reg), c.expected);
  }
}

TEST(Cop1, CtcTable) {
  struct Case {
    u32 reg;
    bool stores;
  };
  // Register 31 takes the whole word with no mask, and a write to another number is dropped
  // without touching the context.
  const Case cases[] = {{31, true}, {0, false}, {1, false}, {30, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reg);
    EeContext ctx = patterned_context(c.reg + 100);
    EeContext expected = ctx;
    if (c.stores) expected.fcr31 = 0xFFFFFFFE;
    fpu_ctc1(ctx, c.reg, 0xFFFFFFFE);
    EXPECT_TRUE(same_bytes(ctx, expected));
    EXPECT_EQ(fpu_cfc1(ctx, 0), 0x2E30u) << "FCR0 is never written";
    EXPECT_EQ(fpu_cfc1(ctx, 31), expected.fcr31);
  }
}

// ---- COP2 (VU0 control registers) ----

std::string cfc2_line(u32 reg) { return "[vu0] cfc2 " + std::to_string(reg); }

std::string ctc2_line(u32 reg, u32 value) {
  char buf[64];
  // The value is padded to eight digits, so 0x123 prints as 0x00000123. The longest line is 34
  // characters and fits the buffer.
  std::snprintf(buf, sizeof buf, "[vu0] ctc2 %u = 0x%08X", reg, value);
  return buf;
}

struct Cfc2Case {
  u32 reg;
  u32 VuRegs::*field;  // null: reads 0
  bool prints;
};

// A register with a field returns it silently, and the others read 0. Most of those also print a
// line, but 29 reads 0 without one.
const Cfc2Case kCfc2Cases[] = {
    {16, &VuRegs::status, false}, {17, &VuRegs::mac, false}, {18, &VuRegs::clip, false},
    {20, &VuRegs::r, false},      {21, &VuRegs::i, false},   {22, &VuRegs::q, false},
    {26, &VuRegs::tpc, false},    {27, &VuRegs::cmsar0, false}, {28, nullptr, true},
    {29, nullptr, false},         {31, nullptr, true},       {0, nullptr, true},
    {1, nullptr, true},           {15, nullptr, true},       {19, nullptr, true},
    {23, nullptr, true},          {24, nullptr, true},       {25, nullptr, true},
    {30, nullptr, true},
};

TEST(Cop2, CfcTable) {
  for (const Cfc2Case& c : kCfc2Cases) {
    SCOPED_TRACE(c.reg);
    EeContext ctx = patterned_context(c.reg + 200);
    EeContext before = ctx;
    testsupport::StderrCapture cap;
    u32 got = vu0_cfc2(ctx, c.reg);
    Lines lines = cap.lines();
    EXPECT_EQ(got, c.field ? ctx.vu0.*c.field : 0u);
    EXPECT_EQ(lines, c.prints ? Lines{cfc2_line(c.reg)} : Lines{});
    EXPECT_TRUE(same_bytes(ctx, before)) << "a read changes nothing";
  }
}

// Repeated reads are reported again each time, with no once-only limit.
TEST(Cop2, EveryReadOfFbrstPrints) {
  EeContext ctx{};
  testsupport::StderrCapture cap;
  for (int n = 0; n < 3; ++n) EXPECT_EQ(vu0_cfc2(ctx, 28), 0u);
  EXPECT_EQ(cap.lines(), (Lines{cfc2_line(28), cfc2_line(28), cfc2_line(28)}));
}

struct Ctc2Case {
  const char* name;
  u32 reg;
  u32 VuRegs::*field;  // null: nothing stored
  u32 old_value;       // put in `field` first
  u32 value;
  u32 expected;
  Lines lines;
};

// Status takes bits 6 to 11 from the written value and keeps bits 0 to 5 from the old one: old
// 0x15 with all ones written gives 0xFC0 | 0x15 = 0xFD5. Writes needn't match reads: 26 can be
// read but a write is only reported, while 28 ignores writes silently and prints on reads.
const Ctc2Case kCtc2Cases[] = {
    {"status_sets_sticky_keeps_live", 16, &VuRegs::status, 0x00000015, 0xFFFFFFFF, 0x00000FD5, {}},
    {"status_clears_sticky_keeps_live", 16, &VuRegs::status, 0xFFFFFFFF, 0x00000000, 0x0000003F, {}},
    {"status_live_bits_not_written", 16, &VuRegs::status, 0x00000000, 0x0000003F, 0x00000000, {}},
    {"mac_whole", 17, &VuRegs::mac, 0, 0xFFFFFFFF, 0xFFFFFFFF, {}},
    {"clip_24_bits", 18, &VuRegs::clip, 0, 0xFFFFFFFF, 0x00FFFFFF, {}},
    {"r_23_bits", 20, &VuRegs::r, 0, 0xFFFFFFFF, 0x007FFFFF, {}},
    {"r_high_bits_dropped", 20, &VuRegs::r, 0x12345678, 0x3F812345, 0x00012345, {}},
    {"i_whole", 21, &VuRegs::i, 0, 0xBF800000, 0xBF800000, {}},
    {"q_whole", 22, &VuRegs::q, 0, 0xFFFFFFFF, 0xFFFFFFFF, {}},
    {"cmsar0_16_bits", 27, &VuRegs::cmsar0, 0, 0xFFFFFFFF, 0x0000FFFF, {}},
    {"tpc_reported_not_stored", 26, nullptr, 0, 0x00000123, 0, {ctc2_line(26, 0x123)}},
    {"fbrst_silent", 28, nullptr, 0, 0xFFFFFFFF, 0, {}},
    {"vpu_stat_reported", 29, nullptr, 0, 0x00000A0B, 0, {ctc2_line(29, 0xA0B)}},
    {"cmsar1_vu1_start", 31, nullptr, 0, 0x000003A8,
     0, {"[vu1] start at 0x3A8 through CMSAR1 (not implemented)"}},
    {"cmsar1_hex_unpadded", 31, nullptr, 0, 0, 0, {"[vu1] start at 0x0 through CMSAR1 (not implemented)"}},
    {"vf_register_number_0", 0, nullptr, 0, 0xFFFFFFFF, 0, {ctc2_line(0, 0xFFFFFFFF)}},
    {"vi_register_15", 15, nullptr, 0, 0x7, 0, {ctc2_line(15, 0x7)}},
    {"reserved_19", 19, nullptr, 0, 0x10, 0, {ctc2_line(19, 0x10)}},
    {"reserved_23", 23, nullptr, 0, 1, 0, {ctc2_line(23, 1)}},
    {"reserved_24", 24, nullptr, 0, 2, 0, {ctc2_line(24, 2)}},
    {"reserved_25", 25, nullptr, 0, 3, 0, {ctc2_line(25, 3)}},
    {"reserved_30", 30, nullptr, 0, 4, 0, {ctc2_line(30, 4)}},
};

TEST(Cop2, CtcTable) {
  for (const Ctc2Case& c : kCtc2Cases) {
    SCOPED_TRACE(c.name);
    EeContext ctx = patterned_context(c.reg + 300);
    if (c.field) ctx.vu0.*c.field = c.old_value;
    // Copied after old_value is in place, so both sides start equal. Cases without a field expect
    // no change at all.
    EeContext expected = ctx;
    if (c.field) expected.vu0.*c.field = c.expected;
    testsupport::StderrCapture cap;
    vu0_ctc2(ctx, c.reg, c.value);
    Lines lines = cap.lines();
    EXPECT_EQ(lines, c.lines);
    EXPECT_TRUE(same_bytes(ctx, expected)) << "only the named field may change";
    if (c.field) {
      // A separate capture keeps the output of this read apart from that of the write. Registers
      // that store a value must read back without printing.
      testsupport::StderrCapture quiet;
      EXPECT_EQ(vu0_cfc2(ctx, c.reg), c.expected) << "CFC2 reads back what CTC2 kept";
      EXPECT_EQ(quiet.lines(), Lines{});
    }
  }
}

// ---- the rest ----

TEST(Cop2, WaitDoesNothing) {
  const u32 seeds[] = {0, 1, 2};
  for (u32 seed : seeds) {
    EeContext ctx = patterned_context(seed);
    EeContext before = ctx;
    testsupport::StderrCapture cap;
    cop2_wait(ctx);
    EXPECT_EQ(cap.lines(), Lines{});
    EXPECT_TRUE(same_bytes(ctx, before));
  }
}

// The condition must not depend on state, so it is tried on all zeros, all ones and a mixed
// pattern, and the call must leave each of them unchanged.
TEST(Cop0, ConditionAlwaysTrue) {
  struct Case {
    const char* name;
    EeContext ctx;
  };
  EeContext zero{};
  EeContext ones;
  std::memset(&ones, 0xFF, sizeof ones);
  const Case cases[] = {{"zero", zero}, {"ones", ones}, {"pattern", patterned_context(9)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EeContext ctx = c.ctx;
    EXPECT_TRUE(cpcond0(ctx));
    EXPECT_TRUE(same_bytes(ctx, c.ctx));
  }
}

}  // namespace
