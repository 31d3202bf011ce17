// Set-up, end-only and restart programs of both tables: whole record, whole
// data memory, TPC and the call log against expectations built by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/vu/vu1_native_fixture.h"
#include "vu/native/vu1_kit.h"
#include "vu/native/vu1_programs.h"

namespace {

using vu1test::Call;
using vu1test::Machine;
using vu1test::Vu1NativeFixture;

// Bit patterns of 1.0, of the largest finite single and of 128.0. Results are compared as raw
// words, so a wrong zero sign or rounding shows up.
constexpr u32 kOne = 0x3F800000u;
constexpr u32 kFltMax = 0x7F7FFFFFu;
constexpr u32 kI128 = 0x43000000u;

void zero_vf(Machine& w, u32 first, u32 last) {
  for (u32 n = first; n <= last; ++n) w.set_vf(n, 0, 0, 0, 0);
}
// Reads the entry state and never `w`, so copies inside an effect can come in any order. The
// address arrives unreduced: TOP 0x3F3 gives 0x3F30 + 0xE0 = 0x4010, past the 16 KB of data
// memory, and the wrap is left to qw.
void copy_vf(Machine& w, u32 n, const Machine& from, u32 byte_addr) {
  std::memcpy(w.regs.vf[n], from.qw(byte_addr), 16);
}
// Goes through vu1k::add instead of host float addition, because the expected words depend on how
// the VU treats exponent 255 and denormals.
void plus_one(Machine& w, const Machine& b) {
  for (u32 f = 0; f < 4; ++f) w.regs.vf[1][f] = vu1k::add(b.regs.vf[1][f], kOne);
}
// Has to follow zero_vf in an effect: ranges such as 5 to 30 include VF09 and would wipe the copy.
// VF31 lies outside them.
void constants(Machine& w, const Machine& b) {
  copy_vf(w, 9, b, 0x000);
  copy_vf(w, 31, b, 0x010);
  w.regs.i = kI128;
}
void masks(Machine& w) {
  w.regs.vi[12] = 0x7FFF;
  w.regs.vi[13] = 0x8000;
}
void zero_vi(Machine& w, u32 first, u32 last) {
  for (u32 n = first; n <= last; ++n) w.regs.vi[n] = 0;
}

// One program's effect on a machine, from the entry state `b` and TOP.
struct Program {
  const char* name;
  NativeVuFn fn;
  // True when the run must log exactly one XTOP call; otherwise the call log must stay empty.
  bool takes_top;
  // Writes into `w` just what the program changes. Whatever it leaves alone is expected to keep
  // its entry value, so a missing line here fails the whole-state comparison.
  std::function<void(const Machine& b, u32 top, Machine& w)> effect;
};

std::vector<Program> programs() {
  // Effect shared by four keys. VF01 becomes 1.0 whatever it held, where the plus_one programs
  // count up from the entry value. The order matters: the clearing of VF01 to VF30 comes first,
  // then the registers inside that range get their values.
  auto table_a_group = [](const Machine& b, u32 top, Machine& w) {
    zero_vf(w, 1, 30);
    w.set_vf(1, kOne, kOne, kOne, kOne);
    constants(w, b);
    zero_vi(w, 1, 4);
    w.regs.vi[5] = static_cast<u16>(top);
    zero_vi(w, 6, 11);
    masks(w);
    w.regs.vi[14] = 0;
    w.regs.tpc = 0x150;
  };
  // Common end of 819E and 52CB. It takes VF07.w from `w`, so a caller that reloads VF07 must do
  // so first. With base 0x100, VF30 comes from 0x10E0 and VF21 from 0x10F0.
  auto buffer_tail = [](const Machine& b, Machine& w, u16 base) {
    copy_vf(w, 30, b, base * 16u + 0xE0);
    w.regs.vf[31][2] = vu1k::cond(vu1k::cond(w.regs.vf[7][3]));  // 0.0 + VF07.w
    // Adding +0.0 to a zero of either sign gives +0.0, so a result that is just the sign bit is
    // stored as 0.
    if ((w.regs.vf[31][2] & 0x7FFFFFFFu) == 0) w.regs.vf[31][2] = 0;
    copy_vf(w, 21, b, base * 16u + 0xF0);
    w.regs.vi[7] = 0x306;
    w.regs.tpc = 0x228;
  };
  return {
      {"2F17", &vu1_program_2F17B6C92FF95451, true,
       [](const Machine& b, u32 top, Machine& w) {
         // VF02 to VF04 and VI01 to VI04 are not written and must survive.
         zero_vf(w, 5, 30);
         plus_one(w, b);
         constants(w, b);
         w.regs.vi[5] = static_cast<u16>(top);
         zero_vi(w, 6, 11);
         masks(w);
         w.regs.vi[14] = 0;
         w.regs.tpc = 0x150;
       }},
      {"63CE", &vu1_program_63CE63E4B4DBB872, true, table_a_group},
      {"A4BD", vu1_program_A4BDBFF7034E159A, true, table_a_group},
      {"A92B", vu1_program_A92B4BD28556B03A, true, table_a_group},
      {"B3B1", vu1_program_B3B1FC66E99B1E4A, true, table_a_group},
      {"66B9", &vu1_program_66B9AEB0B93C05C8, true,
       [](const Machine& b, u32 top, Machine& w) {
         // The narrowest of the set-up effects: besides VF01 and the constants it clears two
         // vectors, and VI06 to VI11 and VI14 keep their entry values.
         zero_vf(w, 29, 30);
         plus_one(w, b);
         constants(w, b);
         w.regs.vi[5] = static_cast<u16>(top);
         masks(w);
         w.regs.tpc = 0x150;
       }},
      {"B354", &vu1_program_B3541668C0DAA13F, true,
       [](const Machine& b, u32 top, Machine& w) {
         // VF02 to VF08 and VF10 to VF12 survive, as do VI06 to VI11; VI14 is cleared, unlike in
         // 66B9.
         zero_vf(w, 13, 30);
         plus_one(w, b);
         constants(w, b);
         w.regs.vi[5] = static_cast<u16>(top);
         masks(w);
         w.regs.vi[14] = 0;
         w.regs.tpc = 0x150;
       }},
      {"3487", &vu1_program_34879A8AC543ECA6, false,
       [](const Machine& b, u32, Machine& w) {
         // Four consecutive quadwords at fixed addresses, independent of TOP.
         copy_vf(w, 5, b, 0x7E0);
         copy_vf(w, 6, b, 0x7F0);
         copy_vf(w, 7, b, 0x800);
         copy_vf(w, 8, b, 0x810);
         w.regs.vi[7] = 0x320;
         w.regs.tpc = 0x2B00;
       }},
      {"819E", &vu1_program_819E2A276A24283A, true,
       [buffer_tail](const Machine& b, u32 top, Machine& w) {
         const u16 base = static_cast<u16>(top);
         w.regs.vi[5] = base;
         // Target register of quadword k at base + k * 16. The 99 at k = 7 marks the quadword at
         // base + 0x70, which is loaded into no register; k = 10 fills VF07 from base + 0xA0.
         const u32 dest[14] = {10, 11, 12, 13, 2, 3, 4, 99, 5, 6, 7, 8, 28, 29};
         for (u32 k = 0; k < 14; ++k)
           if (dest[k] != 99) copy_vf(w, dest[k], b, base * 16u + k * 16u);
         // Must come after the loop, since VF31.z is derived from the VF07.w just loaded.
         buffer_tail(b, w, base);
       }},
      {"52CB", &vu1_program_52CB9DD95F86A390, false,
       [buffer_tail](const Machine& b, u32, Machine& w) { buffer_tail(b, w, b.regs.vi[5]); }},
      {"313A", &vu1_program_313AB472672855ED, false, [](const Machine&, u32, Machine& w) { w.regs.tpc = 0x10; }},
      {"7CF1", &vu1_program_7CF133AA396F7430, true,
       [](const Machine& b, u32 top, Machine& w) {
         // VI01 is missing from the cleared range on purpose of the comparison: it has to keep its
         // entry value.
         zero_vf(w, 2, 30);
         plus_one(w, b);
         constants(w, b);
         zero_vi(w, 2, 4);
         w.regs.vi[5] = static_cast<u16>(top);
         zero_vi(w, 6, 11);
         masks(w);
         w.regs.vi[14] = 0;
         w.regs.tpc = 0x150;
       }},
      {"DB2D", &vu1_program_DB2D121A42EAF5AD, true,
       [](const Machine& b, u32 top, Machine& w) {
         // Keeps VF02, VF03 and VI01 to VI03, which is where it differs from 7CF1.
         zero_vf(w, 4, 30);
         plus_one(w, b);
         constants(w, b);
         w.regs.vi[4] = 0;
         w.regs.vi[5] = static_cast<u16>(top);
         zero_vi(w, 6, 11);
         masks(w);
         w.regs.vi[14] = 0;
         w.regs.tpc = 0x150;
       }},
  };
}

struct Vu1Setup : Vu1NativeFixture {
  // Runs `p` and compares everything with its effect on `before`.
  void check(const Program& p) {
    run(p.fn);
    auto want = expected();
    p.effect(*before, top, *want);
    SCOPED_TRACE(p.name);
    expect_state(*want);
    std::vector<Call> calls_want;
    if (p.takes_top) calls_want.push_back(xtop_call(top));
    EXPECT_EQ(calls, calls_want) << vu1test::describe(calls);
    // All ones means that no start address was captured; the restart test below sees 0 here
    // instead.
    EXPECT_EQ(captured_start, ~u64{0});
  }
};

TEST_F(Vu1Setup, EveryProgramOnSeededMachines) {
  for (const Program& p : programs()) {
    for (u32 seed : {1u, 2u, 3u, 77u}) {
      reseed(seed);
      // Gives TOP 0x151, 0x2A2, 0x3F3 and 0x15D. The third puts the buffer at 0x3F30, so its last
      // quadwords pass the end of data memory and wrap.
      top = (seed * 0x151u) & 0x3FFu;
      check(p);
    }
  }
}

TEST_F(Vu1Setup, TopIsStoredAsItsLow16Bits) {
  top = 0x12345;
  for (const Program& p : programs()) {
    if (!p.takes_top) continue;
    reseed(5);
    check(p);
    EXPECT_EQ(m->regs.vi[5], 0x2345u) << p.name;
  }
}

TEST_F(Vu1Setup, Vf01CountsUpUnderTheFloatCondition) {
  // Inputs and results as raw words. Exponent 255 counts as the largest finite value of that sign,
  // where adding 1.0 is lost in rounding; denormals count as zero and give 1.0; -1.0 gives +0.0
  // and 1.0 gives 2.0.
  struct Row {
    u32 in[4], want[4];
  } rows[] = {
      {{0, 0, 0, 0}, {kOne, kOne, kOne, kOne}},
      {{kFltMax, 0x7F800001u, 0xFF800001u, 0x80000000u}, {kFltMax, kFltMax, 0xFF7FFFFFu, kOne}},
      {{0x00000001u, 0x807FFFFFu, 0xBF800000u, 0x3F800000u}, {kOne, kOne, 0, 0x40000000u}},
  };
  for (const Program& p : programs()) {
    const std::string n = p.name;
    // These are the programs whose effect uses plus_one. A new one has to be added to this list by
    // hand, or the rows skip it.
    if (n != "2F17" && n != "66B9" && n != "B354" && n != "7CF1" && n != "DB2D") continue;
    for (const Row& r : rows) {
      reseed(9);
      std::memcpy(m->regs.vf[1], r.in, 16);
      run(p.fn);
      for (u32 f = 0; f < 4; ++f) EXPECT_EQ(m->regs.vf[1][f], r.want[f]) << n << " field " << f;
      EXPECT_EQ(m->regs.i, kI128) << n;
    }
  }
}

TEST_F(Vu1Setup, BufferReadsWrapAndVf31zComesFromTheNewVf07w) {
  struct Row {
    u32 vf07w, want_z;
  } rows[] = {
      {0x80000000u, 0x00000000u},  // -0.0 gives +0.0
      {0x807FFFFFu, 0x00000000u}, {0xFF800001u, 0xFF7FFFFFu}, {0x7F7FFFFFu, 0x7F7FFFFFu}, {0xC0000000u, 0xC0000000u},
  };
  for (const Row& r : rows) {
    reseed(11);
    // Base 0x3F80: the quadwords from base + 0x80 on fall past 0x3FFF and are read from address 0
    // upwards.
    top = 0x3F8;
    // VF07 comes from base + 0xA0 = 0x4020 & 0x3FF0 = 0x020.
    m->qw(0x020)[3] = r.vf07w;
    m->set_qw(0x070, 1, 2, 3, 4);
    m->set_qw(0x3FF0, 5, 6, 7, 8);
    // Marks the three fields of VF31 that must not change when z is written.
    m->regs.vf[31][0] = 0xAAAAAAAAu, m->regs.vf[31][1] = 0xBBBBBBBBu, m->regs.vf[31][3] = 0xCCCCCCCCu;
    run(&vu1_program_819E2A276A24283A);
    EXPECT_EQ(m->regs.vf[31][2], r.want_z) << std::hex << r.vf07w;
    EXPECT_EQ(m->regs.vf[31][0], 0xAAAAAAAAu);
    EXPECT_EQ(m->regs.vf[31][1], 0xBBBBBBBBu);
    EXPECT_EQ(m->regs.vf[31][3], 0xCCCCCCCCu);
    EXPECT_EQ(m->regs.vf[7][3], r.vf07w);
    const u32 last[4] = {1, 2, 3, 4};  // base + 0xF0 wraps to 0x70
    EXPECT_EQ(std::memcmp(m->regs.vf[21], last, 16), 0);
    const u32 seventh[4] = {5, 6, 7, 8};  // base + 0x70 = 0x3FF0 goes nowhere
    for (u32 n = 1; n < 32; ++n) EXPECT_NE(std::memcmp(m->regs.vf[n], seventh, 16), 0) << n;
    EXPECT_EQ(m->regs.vi[5], 0x3F8u);
    EXPECT_EQ(m->regs.tpc, 0x228u);
  }
}

TEST_F(Vu1Setup, TailUsesTheEntryVi05AndEntryVf07WithoutXtop) {
  reseed(12);
  // Differs from VI05, so a program that took its base from TOP would read 0x10E0 and 0x10F0 and
  // miss the marked quadwords.
  top = 0x100;
  m->regs.vi[5] = 0xFFFF;  // base 0xFFFF0 & 0x3FF0 = 0x3FF0
  m->regs.vf[7][3] = 0x80000000u;
  // The masked sums are 0x0D0 and 0x0E0: the base 0xFFFF0 carries past the top of the address
  // range before the wrap.
  m->set_qw((0xFFFF * 16u + 0xE0) & 0x3FF0, 0x11, 0x12, 0x13, 0x14);
  m->set_qw((0xFFFF * 16u + 0xF0) & 0x3FF0, 0x21, 0x22, 0x23, 0x24);
  run(&vu1_program_52CB9DD95F86A390);
  const u32 vf30[4] = {0x11, 0x12, 0x13, 0x14}, vf21[4] = {0x21, 0x22, 0x23, 0x24};
  EXPECT_EQ(std::memcmp(m->regs.vf[30], vf30, 16), 0);
  EXPECT_EQ(std::memcmp(m->regs.vf[21], vf21, 16), 0);
  EXPECT_EQ(m->regs.vf[31][2], 0u);
  EXPECT_EQ(m->regs.vi[5], 0xFFFFu);
  EXPECT_EQ(m->regs.vi[7], 0x306u);
  EXPECT_TRUE(calls.empty()) << vu1test::describe(calls);
}

TEST_F(Vu1Setup, RestartQueuesAddressZeroAndLeavesTpc) {
  reseed(13);
  // Kept out of programs() because check() demands an empty or XTOP-only log and no captured
  // start, while this one queues a start at address 0.
  run(&vu1_program_E93EB7536348AAF8);
  expect_state(*before);
  EXPECT_EQ(calls, std::vector<Call>{deferred_call(0)}) << vu1test::describe(calls);
  EXPECT_EQ(captured_start, 0u);
}

TEST_F(Vu1Setup, NoProgramTouchesVi15OrTheFlags) {
  for (const Program& p : programs()) {
    reseed(21);
    // Fixed nonzero marks, so that a program clearing one of these registers is caught whatever
    // the seed.
    m->regs.vi[15] = 0xBEEF;
    m->regs.mac = 0x1234, m->regs.status = 0xFFF, m->regs.clip = 0xABCDEF;
    run(p.fn);
    EXPECT_EQ(m->regs.vi[15], 0xBEEFu) << p.name;
    EXPECT_EQ(m->regs.mac, 0x1234u) << p.name;
    EXPECT_EQ(m->regs.status, 0xFFFu) << p.name;
    EXPECT_EQ(m->regs.clip, 0xABCDEFu) << p.name;
  }
}

TEST_F(Vu1Setup, TableBLeavesVi07ZeroAndDb2dKeepsVf02Vf03Vi02Vi03) {
  for (NativeVuFn fn : {&vu1_program_7CF133AA396F7430, &vu1_program_DB2D121A42EAF5AD}) {
    reseed(31);
    m->regs.vi[7] = 0x1234;
    run(fn);
    EXPECT_EQ(m->regs.vi[7], 0u);
    const bool db2d = fn == &vu1_program_DB2D121A42EAF5AD;
    for (u32 n : {2u, 3u}) {
      // One comparison serves both programs: DB2D must leave the vector equal, 7CF1 must have
      // changed it. The second half relies on the seeded vectors being nonzero.
      EXPECT_EQ(std::memcmp(m->regs.vf[n], before->regs.vf[n], 16) == 0, db2d) << n;
      EXPECT_EQ(m->regs.vi[n], db2d ? before->regs.vi[n] : 0u) << n;
    }
    EXPECT_EQ(m->regs.vi[1], before->regs.vi[1]);
  }
}

TEST_F(Vu1Setup, TwoRunsOnCopiesAreIdentical) {
  for (const Program& p : programs()) {
    for (u32 seed : {41u, 42u}) {
      reseed(seed);
      // Both runs start from the same machine and TOP, so a difference would point to state
      // carried over between calls.
      const auto a = vu1test::run_on(p.fn, *m, 0x2A0);
      const auto b = vu1test::run_on(p.fn, *m, 0x2A0);
      EXPECT_EQ(vu1test::diff_regs(a.m->regs, b.m->regs), "") << p.name;
      EXPECT_EQ(vu1test::diff_data(a.m->data, b.m->data), "") << p.name;
      EXPECT_EQ(a.calls, b.calls) << p.name;
    }
  }
}

}  // namespace
