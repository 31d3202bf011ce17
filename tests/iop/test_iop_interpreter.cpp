// The R3000 interpreter on programs assembled at test time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "iop/cpu.h"
#include "iop/hle.h"
#include "iop/threads.h"
#include "tests/iop/iop_asm.h"
#include "tests/support/capture_stderr.h"

namespace {

using ps2::iop::Cpu;

// Entry 0 records its calls; entry 1 ends the slice (a reschedule request).
constexpr const char* kStop = "  .word 0xFC000001\n";

// What entry 0 saw when it was called. r0 is kept to show that the zero register still reads 0
// inside a handler.
struct TrapCall {
  u32 pc, npc, r0;
};

// Both globals are written or read by the handler of entry 0, which captures nothing. SetUp clears
// them, including when a test calls it again between rows.
std::vector<TrapCall> g_calls;
u32 g_redirect = 0;  // when set, entry 0 sends execution there

// The mask folds segment and mirror addresses onto one RAM word, so 0x80001000 and 0x1000 read the
// same place. That lets table rows use guest addresses directly.
u32 ram32(u32 a) {
  u32 w;
  std::memcpy(&w, iop_ram + (a & kIopRamMask), 4);
  return w;
}
void set32(u32 a, u32 v) { std::memcpy(iop_ram + (a & kIopRamMask), &v, 4); }

// Uses the same form as the log lines, eight upper-case digits after 0x, because tests build
// expected messages from it.
std::string hex(u32 v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08X", v);
  return b;
}

// Builds the smallest state the interpreter needs by hand instead of booting: two trap handlers,
// empty RAM, a zeroed Cpu and one running thread with id 1. Tests that loop over rows call SetUp
// again for each row, so it must restore whatever a fault or a stop trap changes.
class Interp : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clearing the registry comes first so that the two registrations below get ids 0 and 1. Those
    // ids are written into the trap words 0xFC000000 and 0xFC000001 used throughout.
    hle_clear();
    g_calls.clear();
    g_redirect = 0;
    ASSERT_EQ(hle_register("test", 0,
                           [](Cpu& c) {
                             // The record is taken before any redirect, so it holds pc and npc as
                             // the trap set them.
                             g_calls.push_back({c.pc, c.npc, c.gpr[0]});
                             // Both must change together. With pc alone, one instruction would run
                             // at the target and execution would then go on at the old npc.
                             if (g_redirect) {
                               c.pc = g_redirect;
                               c.npc = g_redirect + 4;
                             }
                           }),
              0u);
    ASSERT_EQ(hle_register("test", 1, [](Cpu&) { iop_request_reschedule(); }), 1u);
    // A zero word is sll $0, $0, 0, a no-operation, so running past the end of a short program
    // does nothing until the budget is spent. It also removes the previous row's program.
    std::memset(iop_ram, 0, kIopRamSize);
    iop_cpu = Cpu{};
    // emplace keeps an existing entry, so without this clear a thread left dormant by a fault
    // would stay in the map under id 1.
    iop_sched.threads.clear();
    IopThread t;
    t.id = 1;
    t.status = kIopThreadRun;
    iop_sched.threads.emplace(1, std::move(t));
    iop_sched.current = 1;
    iop_sched.reschedule = false;
    // depth and returned belong to guest calls. With depth above 0 and returned set, a slice ends
    // after one instruction, so both start cleared.
    iop_sched.depth = 0;
    iop_sched.returned = false;
  }

  // Assembles and loads a program; false (with a failure) when it does not build.
  static bool load(const std::string& src, u32 origin) {
    std::string err;
    const auto words = iopasm::assemble(src, origin, &err);
    // An empty word list is the sign of failure, and err then holds the assembler's message.
    if (words.empty()) {
      ADD_FAILURE() << "assembly failed: " << err;
      return false;
    }
    iopasm::load(words, origin);
    return true;
  }

  // npc is the address that follows pc. Keeping the two apart is what gives branches their delay
  // slot, so a start must set both.
  static void start_at(u32 pc) {
    iop_cpu.pc = pc;
    iop_cpu.npc = pc + 4;
  }

  // Hands back what is left of the budget, which iop_interpret counts down in place. A result of
  // -1 means the budget ran out, while a positive one means the slice was stopped early: 99 of 100
  // is one instruction run.
  static i64 run(i64 budget) {
    iop_interpret(iop_cpu, budget);
    return budget;
  }

  // A fault makes the current thread dormant, leaves no thread current and asks for a reschedule.
  // This suits tests in which thread 1 was current when the fault came.
  static void expect_faulted() {
    EXPECT_EQ(iop_sched.threads.at(1).status, u32(kIopThreadDormant));
    EXPECT_EQ(iop_sched.current, 0);
    EXPECT_TRUE(iop_sched.reschedule);
  }
};

// ---- The table: program, start registers and memory, expected results ----

constexpr int kHi = 32, kLo = 33;

// One row of the table. Register lists are pairs of number and value, where 0 to 31 are the
// general registers and kHi and kLo stand for HI and LO. Memory lists are pairs of address and
// 32-bit word.
struct Case {
  const char* name;
  u32 origin;
  std::string source;  // ends in the stop trap
  std::vector<std::pair<int, u32>> regs;
  std::vector<std::pair<u32, u32>> mem;
  std::vector<std::pair<int, u32>> want_regs;
  std::vector<std::pair<u32, u32>> want_mem;
};

// Returns a reference so that the same lookup serves for setting start values and reading results.
// An index above 33 would run past the register array.
u32& reg_ref(int i) {
  if (i == kHi) return iop_cpu.hi;
  if (i == kLo) return iop_cpu.lo;
  return iop_cpu.gpr[i];
}

std::string arith(const char* op) { return std::string("  ") + op + "\n" + kStop; }

// Link values count from the origin: JAL at 0x1000 links 0x1008, because 0x1004 is its delay slot.
// In the BGEZAL row the untaken branch at 0x1004 still links 0x100C, which $5 keeps, and BLTZAL at
// 0x1010 then links 0x1018. In the first row $2 goes 0, then 1 in the delay slot, skips the 100
// and ends at 11.
std::vector<Case> cases() {
  // Each byte holds its own offset, so a result shows which bytes were read: the word at 0x4001 is
  // 0x04030201. With $9 = 0x11223344, LWL at 0x4001 puts bytes 1 and 0 on top and keeps the low
  // half, giving 0x01003344.
  const std::vector<std::pair<u32, u32>> bytes0_11 = {
      {0x4000, 0x03020100}, {0x4004, 0x07060504}, {0x4008, 0x0B0A0908}};
  // Filler that shows which bytes a partial store left alone. SWL of 0x44332211 at 0x5041 writes
  // its top two bytes into the low half, giving 0xAAAA4433, and SWR at 0x5052 writes its low two
  // bytes into the high half, giving 0x2211AAAA.
  const u32 aa = 0xAAAAAAAA;
  // Division does not trap. By zero, HI keeps the dividend and LO is 0xFFFFFFFF, or 1 when a
  // signed dividend is negative; 0x80000000 by -1 gives LO 0x80000000 and HI 0. -7 by 2 gives -3
  // with remainder -1. In the COP0 row, RFE copies bits 5 to 2 of the status down to bits 3 to 0
  // and leaves bits 5 and 4 as they were, so 0x43C becomes 0x43F. The value written to register 11
  // there reads back as 0.
  return {
      {"taken branch runs its delay slot first", 0x1000,
       std::string("  addiu $2, $0, 0\n  beq $0, $0, 1f\n  addiu $2, $2, 1\n  addiu $2, $2, 100\n"
                   "1: addiu $2, $2, 10\n") + kStop,
       {}, {}, {{2, 11}}, {}},
      {"branches not taken fall through", 0x1000,
       std::string("  li $4, -3\n  li $2, 0\n  blez $4, 1f\n  addiu $2, $2, 1\n  addiu $2, $2, 100\n"
                   "1: bgtz $4, 2f\n  addiu $2, $2, 2\n  addiu $2, $2, 4\n"
                   "2: bne $4, $0, 3f\n  nop\n  addiu $2, $2, 1000\n3:\n") + kStop,
       {}, {}, {{2, 7}}, {}},
      {"JAL links ia + 8", 0x1000,
       std::string("  jal 1f\n  addiu $2, $0, 5\n  addiu $2, $0, 99\n1:\n") + kStop,
       {}, {}, {{31, 0x1008}, {2, 5}}, {}},
      {"BGEZAL not taken still links, BLTZAL taken", 0x1000,
       std::string("  li $4, -1\n  bgezal $4, 9f\n  nop\n  move $5, $31\n  bltzal $4, 1f\n  nop\n"
                   "  addiu $2, $0, 99\n1:\n") + kStop + "9:\n" + kStop,
       {}, {}, {{5, 0x100C}, {31, 0x1018}, {2, 0}}, {}},
      {"other REGIMM rt values decode by bit 0 and never link", 0x1000,
       std::string("  li $4, -1\n  li $31, 0\n  .word 0x04830003\n  nop\n  .word 0x04920003\n"
                   "  addiu $2, $0, 1\n  addiu $2, $0, 99\n  addiu $2, $0, 98\n") + kStop,
       {}, {}, {{2, 1}, {31, 0}}, {}},
      {"J and JAL keep the top bits of ia (kseg0)", 0x80001000,
       std::string("  j 1f\n  nop\n  addiu $2, $0, 99\n1: jal 2f\n  nop\n  addiu $2, $0, 98\n2:\n") +
           kStop,
       {}, {}, {{31, 0x80001014}, {2, 0}}, {}},
      {"J and JAL keep the top bits of ia (kseg1)", 0xA0001000,
       std::string("  j 1f\n  nop\n  addiu $2, $0, 99\n1: jal 2f\n  nop\n  addiu $2, $0, 98\n2:\n") +
           kStop,
       {}, {}, {{31, 0xA0001014}, {2, 0}}, {}},
      {"JALR with rd == rs jumps to the old rs", 0x1000,
       std::string("  addiu $8, $0, 0x1014\n  .word 0x01004009\n  nop\n  addiu $2, $0, 99\n"
                   "  addiu $2, $0, 98\n") + kStop,
       {}, {}, {{8, 0x100C}, {2, 0}}, {}},
      {"JALR and JR", 0x1000,
       std::string("  addiu $9, $0, 0x1014\n  jalr $9\n  addiu $2, $0, 1\n  addiu $2, $0, 99\n"
                   "  addiu $2, $0, 98\n  addiu $10, $0, 0x1024\n  jr $10\n  addiu $3, $0, 7\n"
                   "  addiu $2, $0, 97\n") + kStop,
       {}, {}, {{31, 0x100C}, {2, 1}, {3, 7}}, {}},
      {"writes to r0 do not last", 0x1000,
       std::string("  addiu $0, $0, 5\n  addu $2, $0, $0\n  lui $0, 0x1234\n  or $3, $0, $0\n") + kStop,
       {}, {}, {{0, 0}, {2, 0}, {3, 0}}, {}},
      {"shifts, immediate and by rs & 31", 0x1000,
       std::string("  sll $2, $4, 4\n  srl $3, $4, 4\n  sra $5, $4, 4\n  sllv $7, $4, $6\n"
                   "  srlv $8, $4, $6\n  srav $9, $4, $6\n") + kStop,
       {{4, 0x80000001}, {6, 33}}, {},
       {{2, 0x10}, {3, 0x08000000}, {5, 0xF8000000}, {7, 2}, {8, 0x40000000}, {9, 0xC0000000}},
       {}},
      {"ADD, ADDI and SUB wrap without a trap", 0x1000,
       std::string("  add $2, $4, $5\n  addi $3, $4, 1\n  sub $6, $0, $4\n  sub $7, $8, $5\n"
                   "  addu $9, $4, $4\n  subu $10, $0, $5\n") + kStop,
       {{4, 0x7FFFFFFF}, {5, 1}, {8, 0x80000000}}, {},
       {{2, 0x80000000}, {3, 0x80000000}, {6, 0x80000001}, {7, 0x7FFFFFFF}, {9, 0xFFFFFFFE},
        {10, 0xFFFFFFFF}},
       {}},
      {"logic and compares", 0x1000,
       std::string("  and $2, $4, $5\n  or $3, $4, $5\n  xor $6, $4, $5\n  nor $7, $4, $5\n"
                   "  slt $8, $4, $5\n  sltu $9, $4, $5\n  andi $10, $4, 0xFFFF\n"
                   "  ori $11, $0, 0x8000\n  xori $12, $4, 0x8001\n  lui $13, 0x8001\n"
                   "  slti $14, $4, -1\n  slti $15, $5, -1\n") + kStop,
       {{4, 0xF0F0FF00}, {5, 0x0FF000F0}}, {},
       {{2, 0x00F00000}, {3, 0xFFF0FFF0}, {6, 0xFF00FFF0}, {7, 0x000F000F}, {8, 1}, {9, 0},
        {10, 0xFF00}, {11, 0x8000}, {12, 0xF0F07F01}, {13, 0x80010000}, {14, 1}, {15, 0}},
       {}},
      {"SLTIU 0xFFFF compares against 0xFFFFFFFF", 0x1000,
       std::string("  sltiu $2, $4, -1\n  sltiu $3, $5, -1\n  sltiu $6, $0, -1\n"
                   "  sltiu $7, $5, 0x7FFF\n") + kStop,
       {{4, 0xFFFFFFFE}, {5, 0xFFFFFFFF}}, {}, {{2, 1}, {3, 0}, {6, 1}, {7, 0}}, {}},
      {"MULT -1 by 1", 0x1000, arith("mult $4, $5"), {{4, 0xFFFFFFFF}, {5, 1}}, {},
       {{kHi, 0xFFFFFFFF}, {kLo, 0xFFFFFFFF}}, {}},
      {"MULTU 0xFFFFFFFF by 2", 0x1000, arith("multu $4, $5"), {{4, 0xFFFFFFFF}, {5, 2}}, {},
       {{kHi, 1}, {kLo, 0xFFFFFFFE}}, {}},
      {"MULT of large signed values", 0x1000, arith("mult $4, $5"),
       {{4, 0x80000000}, {5, 0x80000000}}, {}, {{kHi, 0x40000000}, {kLo, 0}}, {}},
      {"DIV truncates toward zero", 0x1000, arith("div $0, $4, $5"), {{4, u32(-7)}, {5, 2}}, {},
       {{kLo, u32(-3)}, {kHi, u32(-1)}}, {}},
      {"DIV 0x80000000 by -1", 0x1000, arith("div $0, $4, $5"),
       {{4, 0x80000000}, {5, 0xFFFFFFFF}, {kHi, 7}, {kLo, 7}}, {}, {{kLo, 0x80000000}, {kHi, 0}},
       {}},
      {"DIV of a non-negative value by 0", 0x1000, arith("div $0, $4, $5"), {{4, 5}, {5, 0}}, {},
       {{kLo, 0xFFFFFFFF}, {kHi, 5}}, {}},
      {"DIV of 0 by 0", 0x1000, arith("div $0, $4, $5"), {{4, 0}, {5, 0}}, {},
       {{kLo, 0xFFFFFFFF}, {kHi, 0}}, {}},
      {"DIV of a negative value by 0", 0x1000, arith("div $0, $4, $5"), {{4, u32(-5)}, {5, 0}},
       {}, {{kLo, 1}, {kHi, u32(-5)}}, {}},
      {"DIVU by 0", 0x1000, arith("divu $0, $4, $5"), {{4, 0x80000007}, {5, 0}}, {},
       {{kLo, 0xFFFFFFFF}, {kHi, 0x80000007}}, {}},
      {"DIVU is unsigned", 0x1000, arith("divu $0, $4, $5"), {{4, 0xFFFFFFFF}, {5, 0x10}}, {},
       {{kLo, 0x0FFFFFFF}, {kHi, 0xF}}, {}},
      {"MTHI, MTLO, MFHI, MFLO", 0x1000,
       std::string("  mthi $4\n  mtlo $5\n  mfhi $6\n  mflo $7\n") + kStop,
       {{4, 0x11111111}, {5, 0x22222222}}, {},
       {{kHi, 0x11111111}, {kLo, 0x22222222}, {6, 0x11111111}, {7, 0x22222222}}, {}},
      {"loads and stores of every width", 0x1000,
       std::string("  addiu $4, $0, 0x4000\n  lb $2, 0($4)\n  lb $3, 3($4)\n  lbu $5, 3($4)\n"
                   "  lh $6, 2($4)\n  lhu $7, 2($4)\n  lw $8, 0($4)\n  sb $8, 8($4)\n"
                   "  sh $8, 10($4)\n  sw $8, 12($4)\n  lw $9, -4($4)\n") + kStop,
       {}, {{0x3FFC, 0x11223344}, {0x4000, 0x8081FF7F}},
       {{2, 0x7F}, {3, 0xFFFFFF80}, {5, 0x80}, {6, 0xFFFF8081}, {7, 0x8081}, {8, 0x8081FF7F},
        {9, 0x11223344}},
       {{0x4008, 0xFF7F007F}, {0x400C, 0x8081FF7F}}},
      {"a loaded register is visible to the next instruction", 0x1000,
       std::string("  lw $2, 0($4)\n  addiu $3, $2, 1\n") + kStop, {{4, 0x4000}},
       {{0x4000, 41}}, {{2, 41}, {3, 42}}, {}},
      {"RAM mirrors and kseg addresses", 0x1000,
       std::string("  lui $10, 0x0020\n  lw $2, 0x4000($10)\n  lui $11, 0xA000\n"
                   "  lw $3, 0x4000($11)\n  lui $12, 0x8060\n  sw $5, 0x4010($12)\n"
                   "  lui $13, 0x0040\n  sh $5, 0x4014($13)\n  lui $14, 0xA060\n"
                   "  sb $5, 0x4016($14)\n") + kStop,
       {{5, 0xCAFEF00D}}, {{0x4000, 0x12345678}},
       {{2, 0x12345678}, {3, 0x12345678}},
       {{0x4010, 0xCAFEF00D}, {0x4014, 0x000DF00D}}},
      {"unaligned LW, LH, SW and SH go to the bus as they are", 0x1000,
       std::string("  lw $2, 1($4)\n  lhu $3, 3($4)\n  lh $6, 5($4)\n  sw $5, 0x11($4)\n"
                   "  sh $5, 0x19($4)\n") + kStop,
       {{4, 0x4000}, {5, 0x44332211}}, bytes0_11,
       {{2, 0x04030201}, {3, 0x0403}, {6, 0x0605}},
       {{0x4010, 0x33221100}, {0x4014, 0x00000044}, {0x4018, 0x00221100}}},
      {"LWL/LWR pairs at every alignment", 0x1000,
       std::string("  lwl $2, 3($4)\n  lwr $2, 0($4)\n  lwl $3, 4($4)\n  lwr $3, 1($4)\n"
                   "  lwl $5, 5($4)\n  lwr $5, 2($4)\n  lwl $6, 6($4)\n  lwr $6, 3($4)\n"
                   "  lwl $9, 1($4)\n  lwr $10, 2($4)\n") + kStop,
       {{4, 0x4000}, {9, 0x11223344}, {10, 0x11223344}}, bytes0_11,
       {{2, 0x03020100}, {3, 0x04030201}, {5, 0x05040302}, {6, 0x06050403}, {9, 0x01003344},
        {10, 0x11220302}},
       {}},
      {"SWL/SWR pairs at every alignment", 0x1000,
       std::string("  swl $5, 3($6)\n  swr $5, 0($6)\n  swl $5, 20($6)\n  swr $5, 17($6)\n"
                   "  swl $5, 37($6)\n  swr $5, 34($6)\n  swl $5, 54($6)\n  swr $5, 51($6)\n"
                   "  swl $5, 65($6)\n  swr $5, 82($6)\n") + kStop,
       {{5, 0x44332211}, {6, 0x5000}},
       {{0x5000, aa}, {0x5004, aa}, {0x5010, aa}, {0x5014, aa}, {0x5020, aa}, {0x5024, aa},
        {0x5030, aa}, {0x5034, aa}, {0x5040, aa}, {0x5050, aa}},
       {},
       {{0x5000, 0x44332211}, {0x5004, aa}, {0x5010, 0x332211AA}, {0x5014, 0xAAAAAA44},
        {0x5020, 0x2211AAAA}, {0x5024, 0xAAAA4433}, {0x5030, 0x11AAAAAA}, {0x5034, 0xAA443322},
        {0x5040, 0xAAAA4433}, {0x5050, 0x2211AAAA}}},
      {"COP0 moves, processor id and RFE", 0x1000,
       std::string("  mtc0 $4, $12\n  mtc0 $5, $13\n  mtc0 $6, $14\n  mtc0 $7, $11\n"
                   "  mfc0 $8, $12\n  mfc0 $9, $13\n  mfc0 $10, $14\n  mfc0 $11, $15\n"
                   "  mfc0 $12, $11\n  rfe\n  mfc0 $13, $12\n  .word 0x42000001\n") + kStop,
       {{4, 0x0000043C}, {5, 0x55}, {6, 0x1234}, {7, 0x99}}, {},
       {{8, 0x43C}, {9, 0x55}, {10, 0x1234}, {11, 0x1F}, {12, 0}, {13, 0x43F}}, {}},
      {"CACHE and SYNC do nothing", 0x1000,
       std::string("  .word 0xBC000000\n  .word 0x0000000F\n  addiu $2, $0, 3\n") + kStop, {}, {}, {{2, 3}},
       {}},
  };
}

TEST_F(Interp, ProgramTable) {
  IOPASM_REQUIRE();
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    // The whole table is one test, so the framework runs SetUp just once. Without this call,
    // registers, RAM and the reschedule flag would carry over from the row before.
    SetUp();
    // load has already recorded the failure, so the remaining rows can still run.
    if (!load(c.source, c.origin)) continue;
    // Start values go in after SetUp, which zeroes RAM and registers and would wipe them.
    for (auto [a, v] : c.mem) set32(a, v);
    for (auto [r, v] : c.regs) reg_ref(r) = v;
    start_at(c.origin);
    // 1000 is far more than a row needs, so a remainder above 0 shows that the slice was ended and
    // did not run out.
    const i64 left = run(1000);
    EXPECT_TRUE(iop_sched.reschedule) << "the stop trap was not reached";
    EXPECT_GT(left, 0);
    for (auto [r, v] : c.want_regs) EXPECT_EQ(reg_ref(r), v) << "register " << r;
    for (auto [a, v] : c.want_mem) EXPECT_EQ(ram32(a), v) << "word at " << hex(a);
    // A fault also requests a reschedule and would satisfy the check on the stop trap. The thread
    // still being in the run state tells the two apart.
    EXPECT_EQ(iop_sched.threads.at(1).status, u32(kIopThreadRun));
  }
}

// ---- Budget and the stop test ----

TEST_F(Interp, BudgetZeroRunsNothingAndLeavesMinusOne) {
  // The budget drops by one even on the test that ends the loop, which is why 0 becomes -1 and -5
  // becomes -6 with nothing run.
  set32(0x1000, 0x24420001);  // addiu v0, v0, 1
  start_at(0x1000);
  EXPECT_EQ(run(0), -1);
  EXPECT_EQ(iop_cpu.gpr[2], 0u);
  EXPECT_EQ(iop_cpu.pc, 0x1000u);
  EXPECT_EQ(run(-5), -6);
  EXPECT_EQ(iop_cpu.gpr[2], 0u);
}

TEST_F(Interp, BudgetCountsEveryInstruction) {
  // A loop: addiu v0, v0, 1; j 0x1000; nop.
  set32(0x1000, 0x24420001);
  // The low 26 bits are the target divided by 4: 0x400 * 4 = 0x1000. The no-operation behind it is
  // the delay slot and costs budget like the others.
  set32(0x1004, 0x08000400);
  set32(0x1008, 0);
  const struct {
    i64 budget;
    u32 v0;
    // Where the slice must stop. After 2 instructions the jump has run but its delay slot has not,
    // so pc is 0x1008. After 7, two full rounds of 3 and one more ADDIU have run, giving v0 = 3
    // and pc = 0x1004.
    u32 pc;
  } rows[] = {{1, 1, 0x1004}, {2, 1, 0x1008}, {3, 1, 0x1000}, {7, 3, 0x1004}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.budget);
    iop_cpu.gpr[2] = 0;
    start_at(0x1000);
    EXPECT_EQ(run(row.budget), -1);
    EXPECT_EQ(iop_cpu.gpr[2], row.v0);
    EXPECT_EQ(iop_cpu.pc, row.pc);
  }
}

TEST_F(Interp, StopTest) {
  set32(0x1000, 0x24420001);
  set32(0x1004, 0x08000400);
  // A reschedule already requested: one instruction, then the stop.
  iop_sched.reschedule = true;
  start_at(0x1000);
  // The stop condition is tested after an instruction, so one runs even though the request was
  // there beforehand.
  EXPECT_EQ(run(100), 99);
  EXPECT_EQ(iop_cpu.gpr[2], 1u);
  // Inside a guest call that has returned.
  iop_sched.reschedule = false;
  iop_sched.depth = 1;
  iop_sched.returned = true;
  start_at(0x1000);
  EXPECT_EQ(run(100), 99);
  // v0 was not cleared since the first slice, so 2 means one more instruction ran.
  EXPECT_EQ(iop_cpu.gpr[2], 2u);
  EXPECT_TRUE(iop_slice_should_end());
  // The returned flag means nothing outside a guest call.
  iop_sched.depth = 0;
  EXPECT_FALSE(iop_slice_should_end());
  start_at(0x1000);
  // With the flag ignored the loop goes round until the budget is gone. The word at 0x1008 is zero
  // from SetUp and serves as the delay slot.
  EXPECT_EQ(run(100), -1);
}

// ---- Traps ----

TEST_F(Interp, TrapCallsItsHandlerAtTheReturnAddress) {
  // jal 0x1100; nop; addiu v0, 0, 7; stop.   At 0x1100: the trap word of entry 0.
  set32(0x1000, 0x0C000440);
  set32(0x1004, 0);
  set32(0x1008, 0x24020007);
  set32(0x100C, 0xFC000001);
  set32(0x1100, 0xFC000000);
  start_at(0x1000);
  EXPECT_GT(run(100), 0);
  ASSERT_EQ(g_calls.size(), 1u);
  // The trap moves pc to r31 before it calls the handler, and JAL at 0x1000 had put 0x1008 there.
  // The handler therefore sees the caller's next instruction and not the trap's own address.
  EXPECT_EQ(g_calls[0].pc, 0x1008u);
  EXPECT_EQ(g_calls[0].npc, 0x100Cu);
  EXPECT_EQ(g_calls[0].r0, 0u);
  EXPECT_EQ(iop_cpu.gpr[2], 7u);
}

TEST_F(Interp, TrapHandlerMayRedirect) {
  set32(0x1000, 0xFC000000);
  set32(0x2000, 0x24020009);  // addiu v0, 0, 9
  set32(0x2004, 0xFC000001);
  g_redirect = 0x2000;
  // The trap would return here. RAM is zero there, so if the redirect were lost the slice would
  // run no-operations until its budget was gone.
  iop_cpu.gpr[31] = 0x3000;
  start_at(0x1000);
  EXPECT_GT(run(100), 0);
  ASSERT_EQ(g_calls.size(), 1u);
  // The recorded pc is r31, which shows that the handler's own value was written after the trap's
  // and was kept.
  EXPECT_EQ(g_calls[0].pc, 0x3000u);
  EXPECT_EQ(iop_cpu.gpr[2], 9u);
}

TEST_F(Interp, EveryWordOfOpcode3FIsATrap) {
  // The low 26 bits are the id: 0xFC000000 is entry 0, the rest lie past the
  // registry and fault with "bad HLE id" after pc has moved to r31.
  set32(0x1000, 0xFC000000);
  // The trap returns to itself, so each unit of budget makes one call: 3 instructions, 3 calls.
  iop_cpu.gpr[31] = 0x1000;
  start_at(0x1000);
  EXPECT_EQ(run(3), -1);
  EXPECT_EQ(g_calls.size(), 3u);
  // With two entries registered, id 2 in 0xFC000002 is the first one past the end. The other two
  // words set high bits of the id field, giving 0x3FFFFFF and 0x2000000.
  for (u32 word : {0xFFFFFFFFu, 0xFE000000u, 0xFC000002u}) {
    SCOPED_TRACE(hex(word));
    SetUp();
    set32(0x1000, word);
    iop_cpu.gpr[31] = 0x2468;
    start_at(0x1000);
    testsupport::StderrCapture cap;
    // The fault requests a reschedule, so the slice ends after this one instruction.
    EXPECT_EQ(run(10), 9);
    const auto lines = cap.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "[iop] fault: bad HLE id (pc 0x00002468 thread 1)");
    EXPECT_TRUE(g_calls.empty());
    expect_faulted();
  }
}

// ---- Faults and traces ----

TEST_F(Interp, FetchOutsideRamFaults) {
  start_at(0x00800000);
  testsupport::StderrCapture cap;
  // The fetch reports its fault and yields 0. That word still counts as one instruction and moves
  // pc on by 4, after which the requested reschedule ends the slice.
  EXPECT_EQ(run(10), 9);
  const auto lines = cap.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[iop] fetch from 0x00800000");
  EXPECT_EQ(lines[1], "[iop] fault: fetch outside RAM (pc 0x00800000 thread 1)");
  expect_faulted();
  // The word 0 ran as a no-operation.
  EXPECT_EQ(iop_cpu.pc, 0x00800004u);
}

TEST_F(Interp, FetchFaultsForEveryAddressBitOf1F800000) {
  // An address faults when it has a bit in common with 0x1F800000. The first three have one such
  // bit each and the last two have them all. The top three bits choose the segment and are not
  // part of the test, so 0xBFC00000 faults while 0xA0001000 does not.
  for (u32 pc : {0x00800000u, 0x01000000u, 0x10000000u, 0x1F800000u, 0xBFC00000u}) {
    SCOPED_TRACE(hex(pc));
    SetUp();
    start_at(pc);
    testsupport::StderrCapture cap;
    run(10);
    const auto lines = cap.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "[iop] fetch from " + hex(pc));
    expect_faulted();
  }
}

TEST_F(Interp, KsegAddressesRunFromRam) {
  set32(0x1000, 0x24420001);
  set32(0x1004, 0xFC000001);
  // The first two reach RAM through the kernel segments and the last two through its mirrors:
  // dropping the bits above the RAM size turns each into 0x1000.
  for (u32 pc : {0x80001000u, 0xA0001000u, 0x00201000u, 0x00601000u}) {
    SCOPED_TRACE(hex(pc));
    iop_cpu.gpr[2] = 0;
    // The stop trap of the previous pass left this set. Still set, it would end the slice after
    // one instruction, with 9 left and not 8.
    iop_sched.reschedule = false;
    start_at(pc);
    testsupport::StderrCapture cap;
    EXPECT_EQ(run(10), 8);
    EXPECT_TRUE(cap.lines().empty());
    EXPECT_EQ(iop_cpu.gpr[2], 1u);
  }
}

TEST_F(Interp, FaultWithoutACurrentThreadOnlyReports) {
  // With no current thread there is none to make dormant. The message says thread 0, thread 1
  // keeps its state, and the reschedule is requested all the same.
  iop_sched.current = 0;
  start_at(0x00800000);
  testsupport::StderrCapture cap;
  run(10);
  const auto lines = cap.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "[iop] fault: fetch outside RAM (pc 0x00800000 thread 0)");
  EXPECT_EQ(iop_sched.threads.at(1).status, u32(kIopThreadRun));
  EXPECT_TRUE(iop_sched.reschedule);
}

TEST_F(Interp, UnknownPrimaryOpcodesFault) {
  std::vector<u32> ops;
  // Opcodes that the interpreter handles are left out of the list. Among the gaps, 0x2F is CACHE,
  // covered by the table, and 0x3F is the trap.
  for (u32 op = 0x11; op <= 0x1F; ++op) ops.push_back(op);
  ops.push_back(0x27);
  ops.push_back(0x2C);
  ops.push_back(0x2D);
  for (u32 op = 0x30; op <= 0x3E; ++op) ops.push_back(op);
  for (u32 op : ops) {
    SCOPED_TRACE(op);
    SetUp();
    // The opcode fills the top six bits: 0x11 << 26 is 0x44000000, so the first word tried is
    // 0x44A51234. The low bits are the same for each opcode.
    const u32 word = (op << 26) | 0x00A51234;
    set32(0x1000, 0x24420001);  // one good instruction first
    set32(0x1004, word);
    iop_cpu.gpr[0] = 0;
    iop_cpu.gpr[31] = 0xBEEF0;
    start_at(0x1000);
    testsupport::StderrCapture cap;
    // Two instructions are spent, the good one and the unknown one.
    EXPECT_EQ(run(10), 8);
    const auto lines = cap.lines();
    ASSERT_EQ(lines.size(), 2u);
    char want[96];
    std::snprintf(want, sizeof want, "[iop] unknown instruction %08X at 0x00001004 (ra 0x000BEEF0)",
                  word);
    EXPECT_EQ(lines[0], want);
    // The first line names the address of the unknown word, 0x1004, while the fault line shows pc,
    // which has already moved on to 0x1008.
    EXPECT_EQ(lines[1], "[iop] fault: unknown instruction (pc 0x00001008 thread 1)");
    expect_faulted();
  }
}

TEST_F(Interp, UnlistedSpecialFunctionsFault) {
  // Functions the interpreter implements, which the loop skips. There are 29 of them, leaving 35
  // of the 64 values to fault.
  const std::vector<u32> listed = {0x00, 0x02, 0x03, 0x04, 0x06, 0x07, 0x08, 0x09, 0x0C,
                                   0x0D, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x18, 0x19, 0x1A,
                                   0x1B, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27,
                                   0x2A, 0x2B};
  for (u32 fn = 0; fn < 64; ++fn) {
    if (std::find(listed.begin(), listed.end(), fn) != listed.end()) continue;
    SCOPED_TRACE(fn);
    SetUp();
    // The low six bits of the base word are zero, so the function code can be ORed in without
    // touching the register fields.
    const u32 word = 0x00851000 | fn;  // rs 4, rt 5, rd 2
    set32(0x1000, word);
    start_at(0x1000);
    testsupport::StderrCapture cap;
    EXPECT_EQ(run(10), 9);
    const auto lines = cap.lines();
    ASSERT_EQ(lines.size(), 2u);
    char want[96];
    std::snprintf(want, sizeof want, "[iop] unknown instruction %08X at 0x00001000 (ra 0x00000000)",
                  word);
    EXPECT_EQ(lines[0], want);
    expect_faulted();
  }
}

TEST_F(Interp, SyscallAndBreakReportAndGoOn) {
  IOPASM_REQUIRE();
  ASSERT_TRUE(load(std::string("  addiu $2, $0, 0x2A\n  syscall\n  break\n  addiu $3, $0, 1\n") +
                       kStop,
                   0x1000));
  start_at(0x1000);
  testsupport::StderrCapture cap;
  EXPECT_GT(run(100), 0);
  const auto lines = cap.lines();
  ASSERT_EQ(lines.size(), 2u);
  // The line carries v0 as it stood at the syscall, set to 0x2A one instruction earlier. Neither
  // instruction jumps to an exception vector, so execution goes on to the ADDIU behind them.
  EXPECT_EQ(lines[0], "[iop] syscall at 0x00001004 (v0 0x2A)");
  EXPECT_EQ(lines[1], "[iop] break at 0x00001008");
  EXPECT_EQ(iop_cpu.gpr[3], 1u);
  EXPECT_EQ(iop_sched.threads.at(1).status, u32(kIopThreadRun));
}

TEST_F(Interp, MergedStoresReadTheOldWordFirst) {
  // SWL at an address ending in 3 and SWR at one ending in 0 replace the
  // whole word but still read it: the first touch of an unlisted I/O
  // register is reported as a read.
  IOPASM_REQUIRE();
  ASSERT_TRUE(load(std::string("  lui $6, 0x1F80\n  swl $5, 0x1453($6)\n  swr $5, 0x1460($6)\n") +
                       kStop,
                   0x1000));
  iop_cpu.gpr[5] = 0x12345678;
  start_at(0x1000);
  testsupport::StderrCapture cap;
  run(100);
  const auto lines = cap.lines();
  ASSERT_EQ(lines.size(), 2u);
  // rfind with start position 0 matches at the beginning or not at all, so it acts as a prefix
  // test and leaves the pc at the end of the line open. Address 0x1F801453 is reported as
  // 0x1F801450, the aligned word the merge reads.
  EXPECT_EQ(lines[0].rfind("[iop-io] read 0x1F801450 = 0x0 (pc ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("[iop-io] read 0x1F801460 = 0x0 (pc ", 0), 0u) << lines[1];
}

TEST_F(Interp, ScratchpadThroughTheBus) {
  IOPASM_REQUIRE();
  ASSERT_TRUE(load(std::string("  lui $6, 0x9F80\n  sw $5, 4($6)\n  lui $7, 0x1F80\n"
                               "  lw $2, 4($7)\n  lbu $3, 7($7)\n") +
                       kStop,
                   0x1000));
  iop_cpu.gpr[5] = 0xA1B2C3D4;
  start_at(0x1000);
  EXPECT_GT(run(100), 0);
  EXPECT_EQ(iop_cpu.gpr[2], 0xA1B2C3D4u);
  // The word is stored low byte first, so offset 7 holds the top byte of the word at offset 4,
  // 0xA1.
  EXPECT_EQ(iop_cpu.gpr[3], 0xA1u);
  // Masked like a RAM address, 0x1F800004 would become 4. A zero there shows that the store went
  // to the scratchpad and not to RAM.
  EXPECT_EQ(ram32(4), 0u);
}

TEST_F(Interp, UnalignedJumpTargetStaysInRam) {
  // jr to 0x1012 runs the word at 0x1010.
  set32(0x1000, 0x01000008);  // jr $8
  set32(0x1004, 0);
  set32(0x1010, 0x24420005);  // addiu v0, v0, 5
  set32(0x1014, 0xFC000001);
  // The low two bits of the target are dropped for the fetch. The slice then reaches the stop trap
  // at 0x1014, so the budget is not used up.
  iop_cpu.gpr[8] = 0x1012;
  start_at(0x1000);
  EXPECT_GT(run(10), 0);
  EXPECT_EQ(iop_cpu.gpr[2], 5u);
}

TEST_F(Interp, ProbesOffWithoutTheVariable) {
  EXPECT_FALSE(iop_probe_parse());
  set32(0x0, 0x24420001);
  start_at(0);
  testsupport::StderrCapture cap;
  // There is no stop trap here, so the budget of 1 ends the slice. Address 0 is ordinary RAM to
  // the interpreter and can be run from like the others.
  run(1);
  EXPECT_TRUE(cap.lines().empty());
}

}  // namespace
