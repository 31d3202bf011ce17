// vu_start: the choice between native VU0 programs (a test double here) and
// the cycle-exact interpreter, the check mode, and VCALLMS. Each test runs in
// its own process, so each sets the read-once variables itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/cost.h"
#include "runtime/ee_context.h"
#include "tests/support/capture_stderr.h"
#include "tests/support/env.h"
#include "tests/vu/vu0_native_double.h"
#include "vu/vu0_image.h"
#include "vu/vu1.h"
#include "vu/vu_asm.h"
#include "vu/vu_memory.h"
#include "vu/vu_start.h"

namespace {

using namespace vuasm;

// Sets a variable whose presence is what counts: empty where the system keeps
// empty variables (Windows removes them), else "1".
void set_flag(const char* name) {
  testsupport::set_env(name, "");
  if (!std::getenv(name)) testsupport::set_env(name, "1");
}


constexpr u32 kOne = 0x3F800000u;
// The order matters to the interpreting test: the last start is at 0xC30, so tpc must end at 0xC30
// + 16 = 0xC40.
constexpr u32 kNativeEntries[4] = {0x000, 0x250, 0x750, 0xC30};

// Fixed answers for the AVX2 query make the choice of path independent of the processor that runs
// the tests.
bool avx2_yes() { return true; }
bool avx2_no() { return false; }

// An image whose every native entry (and 0x100) adds its number to vi1 and
// ends after one more pair; image B differs in one byte of its data.
void build_images() {
  std::memset(vu0double::image_a, 0, sizeof vu0double::image_a);
  for (u32 e : {0x000u, 0x100u, 0x250u, 0x750u, 0xC30u})
    place(vu0double::image_a, 0xFFF, e, {{NOP | kEBit, IADDIU(1, 1, 1)}, {NOP, NOP_L}});
  // Must come after the programs are placed, so that B holds the same ones.
  std::memcpy(vu0double::image_b, vu0double::image_a, 4096);
  // 0x800 lies outside all five programs, so both images behave alike and only a comparison of the
  // data tells them apart.
  vu0double::image_b[0x800] = 0x55;
}

// The report matters as much as the copy: without it a start goes on using the result of the
// previous image match.
void load_micro(const u8* image) {
  std::memcpy(vu0_micro, image, kVu0MemSize);
  vu_code_written(0);
}

void reset_vu0() {
  std::memset(&ps2::live_context, 0, sizeof ps2::live_context);
  // Has to follow the clearing, which would also wipe the constant 1.0 in vf0's w lane.
  ps2::live_context.vu0.vf[0][3] = kOne;
  std::memset(vu0_data, 0, kVu0MemSize);
}

// The images are built before one is loaded. Environment variables are left alone: a test must set
// them before its first vu_start, because the values are read once and then kept.
class VuStart : public ::testing::Test {
 protected:
  void SetUp() override {
    build_images();
    reset_vu0();
    load_micro(vu0double::image_a);
    vu0double::calls.clear();
    vu0double::fault = vu0double::Fault::kNone;
    vu0_set_avx2_query(avx2_yes);
  }
};

// The counters keep adding up over a test, so the expected numbers are totals. Each program here
// takes two instructions, its E-bit pair and the delay slot, which makes each instruction count
// twice its call count.
void expect_counters(u64 native_calls, u64 native_instr, u64 interp_calls, u64 interp_instr, u64 checked) {
  EXPECT_EQ(vu0_run_counters.native_calls, native_calls);
  EXPECT_EQ(vu0_run_counters.native_instructions, native_instr);
  EXPECT_EQ(vu0_run_counters.interp_calls, interp_calls);
  EXPECT_EQ(vu0_run_counters.interp_instructions, interp_instr);
  EXPECT_EQ(vu0_run_counters.checked, checked);
}

// Uses no fixture, so nothing has started a program before the globals are read. -1 stands for an
// empty queue, since 0 is a valid entry.
TEST(VuStartState, InitialValues) {
  EXPECT_EQ(vu1_queued_entry, -1);
  EXPECT_EQ(vu1_running, 0);
  EXPECT_EQ(vu1_start_capture, nullptr);
  EXPECT_EQ(vu0_reference_run, 0);
  EXPECT_EQ(vu0_native_set, nullptr);
}

// ---- modes that interpret ------------------------------------------------------------

class VuStartInterpretingMode : public VuStart, public ::testing::WithParamInterface<const char*> {};

TEST_P(VuStartInterpretingMode, EveryStartIsAnInterpreterCall) {
  // A null parameter leaves the variable unset, which must behave like "off".
  if (GetParam() != nullptr) testsupport::set_env("PS2_VU0_MODE", GetParam());
  testsupport::StderrCapture cap;
  for (u32 e : kNativeEntries) vu_start(0, e);
  EXPECT_TRUE(cap.lines().empty());  // the AVX2 question is never asked
  EXPECT_TRUE(vu0double::calls.empty());
  // Four starts of two pairs each give 8 instructions, and each adds 1 to vi1.
  expect_counters(0, 0, 4, 8, 0);
  EXPECT_EQ(ps2::live_context.vu0.vi[1], 4);
  EXPECT_EQ(ps2::live_context.vu0.tpc, 0xC40u);
  EXPECT_EQ(vu0_last_result.steps, 2u);
  EXPECT_EQ(vu0_last_result.t, 18u);
}

INSTANTIATE_TEST_SUITE_P(Modes, VuStartInterpretingMode, ::testing::Values(nullptr, "off"),
                         [](const auto& info) { return std::string(info.param ? info.param : "unset"); });

// ---- invalid modes ---------------------------------------------------------------------

class VuStartInvalidMode : public VuStart, public ::testing::WithParamInterface<const char*> {};

TEST_P(VuStartInvalidMode, FirstVu0StartAborts) {
  testsupport::set_env("PS2_VU0_MODE", GetParam());
  if (!std::getenv("PS2_VU0_MODE")) GTEST_SKIP() << "this system removes empty environment variables";
  // The death test runs the start in a child process, and the anchors demand that the message is
  // the only output.
  EXPECT_DEATH(vu_start(0, 0x250), "^invalid PS2_VU0_MODE\n$");
}

// The mode is examined at the first VU0 start only. A VU1 program therefore runs to its end under
// a bad value, and the next VU0 start still aborts.
TEST_P(VuStartInvalidMode, Vu1StartsBeforeItAreUnaffected) {
  testsupport::set_env("PS2_VU0_MODE", GetParam());
  if (!std::getenv("PS2_VU0_MODE")) GTEST_SKIP() << "this system removes empty environment variables";
  place(vu1_micro, 0x3FFF, 0x40, {{NOP | kEBit, IADDIU(2, 0, 6)}, {NOP, NOP_L}});
  vu_code_written(1);
  vu_start(1, 0x40);
  EXPECT_EQ(vu1_regs.vi[2], 6);
  EXPECT_DEATH(vu_start(0, 0), "invalid PS2_VU0_MODE");
}

// Mode names must match exactly: other capitalisation, a number and an empty string are all
// rejected.
INSTANTIATE_TEST_SUITE_P(Values, VuStartInvalidMode, ::testing::Values("ON", "Check", "OFF", "1", ""),
                         [](const auto& info) {
                           // An empty parameter gives no usable test name, so it is spelled out.
                           return std::string(*info.param ? info.param : "empty") + "_" +
                                  std::to_string(info.index);
                         });

// ---- mode "on" ------------------------------------------------------------------------

TEST_F(VuStart, WithoutAvx2EveryStartInterprets) {
  testsupport::set_env("PS2_VU0_MODE", "on");
  vu0_set_avx2_query(avx2_no);
  testsupport::StderrCapture cap;
  vu_start(0, 0x250);
  vu_start(0, 0x000);
  const auto lines = cap.lines();
  // Two starts but one line: the query is made and reported once.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "[vu0] AVX2 availability 0; exact integer operations");
  EXPECT_EQ(vu0_avx2_available, 0);
  EXPECT_TRUE(vu0double::calls.empty());
  expect_counters(0, 0, 2, 4, 0);
}

TEST_F(VuStart, NativeWhereAnImageMatchesAndTheEntryIsKnown) {
  testsupport::set_env("PS2_VU0_MODE", "on");
  testsupport::StderrCapture cap;
  struct Start {
    // Wider than an address on purpose. The high 32 bits are dropped, so 0x100000250 counts as
    // 0x250. Bit 12 is not dropped when native entries are compared, so 0x1250 goes to the
    // interpreter, which wraps it to 0x250.
    u64 entry;
    bool native;
  };
  // 0x1250 is not a native entry: the interpreter runs it from 0x250.
  const Start starts[] = {{0x250, true}, {0x000, true}, {0x750, true}, {0xC30, true},
                          {0x1250, false}, {0x100, false}, {0x1'0000'0250ull, true}};
  u64 natives = 0;
  for (const Start& s : starts) {
    SCOPED_TRACE(s.entry);
    const size_t before = vu0double::calls.size();
    // Cleared so that the tpc of the previous start cannot satisfy the check below.
    ps2::live_context.vu0.tpc = 0;
    vu_start(0, s.entry);
    ASSERT_EQ(vu0double::calls.size(), before + (s.native ? 1 : 0));
    if (s.native) {
      ++natives;
      EXPECT_EQ(vu0double::calls.back().entry, static_cast<u32>(s.entry));
      EXPECT_EQ(vu0double::calls.back().image_is_b, 0);
    }
    EXPECT_EQ(ps2::live_context.vu0.tpc, (static_cast<u32>(s.entry) & 0xFFFu) + 16);
  }
  const auto lines = cap.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "[vu0] AVX2 availability 1; exact integer operations");
  // Five of the seven starts are native, which gives 5 calls and 10 instructions; the other two
  // are interpreted.
  expect_counters(natives, 2 * natives, 2, 4, 0);
  EXPECT_EQ(vu0_last_result.steps, 2u);
}

TEST_F(VuStart, AMicroMemoryWriteMatchesTheImagesAgain) {
  testsupport::set_env("PS2_VU0_MODE", "on");
  vu_start(0, 0x250);
  ASSERT_EQ(vu0double::calls.size(), 1u);
  EXPECT_NE(vu0_native_set, nullptr);
  // Not noticed until the write is reported.
  vu0_micro[0x900] = 1;
  vu_start(0, 0x250);
  // Still native: the images are not compared again until vu_code_written(0) is called.
  EXPECT_EQ(vu0double::calls.size(), 2u);
  vu_code_written(0);
  vu_start(0, 0x250);
  EXPECT_EQ(vu0double::calls.size(), 2u);
  // The changed byte belongs to none of the programs, yet it rules out native code, because the
  // match covers the whole image.
  EXPECT_EQ(vu0_native_set, nullptr);
  expect_counters(2, 4, 1, 2, 0);
  // Image B: native again, and the run is told which image it has.
  load_micro(vu0double::image_b);
  vu_start(0, 0xC30);
  ASSERT_EQ(vu0double::calls.size(), 3u);
  EXPECT_EQ(vu0double::calls.back().image_is_b, 1);
}

// The match function returns 0 for a match and 1 for none, and reports which image it found
// through vu0_image_is_b.
TEST_F(VuStart, ImageMatchNeedsEveryByte) {
  EXPECT_EQ(vu0_native_image_match(), 0);
  EXPECT_EQ(vu0_image_is_b, 0);
  load_micro(vu0double::image_b);
  EXPECT_EQ(vu0_native_image_match(), 0);
  EXPECT_EQ(vu0_image_is_b, 1);
  // Takes in the first and last byte, code, and the one byte where the images differ. There 0x00 ^
  // 0x10 gives 0x10, which equals neither A's 0x00 nor B's 0x55.
  for (u32 at : {0u, 0x250u, 0x800u, 0xFFFu}) {
    SCOPED_TRACE(at);
    load_micro(vu0double::image_a);
    vu0_micro[at] ^= 0x10;
    // Preset to 1, since a wrong reset to 0 would otherwise go unnoticed.
    vu0_image_is_b = 1;
    EXPECT_EQ(vu0_native_image_match(), 1);
    EXPECT_EQ(vu0_image_is_b, 1);  // unchanged without a match
  }
}

// ---- mode "check" ---------------------------------------------------------------------

TEST_F(VuStart, CheckWithAgreeingResultsKeepsTheNativeOutcome) {
  testsupport::set_env("PS2_VU0_MODE", "check");
  ps2::live_context.gpr[5].lo = 0x1234;  // EE state is part of the comparison
  vu_start(0, 0x250);
  vu_start(0, 0x100);  // not native: a plain interpreter call
  ASSERT_EQ(vu0double::calls.size(), 1u);
  // The reference run behind the check appears only under checked; the single interpreter call is
  // the start at 0x100.
  expect_counters(1, 2, 1, 2, 1);
  // One from each start. The reference run also adds 1, but its result must not pile up on the
  // native one.
  EXPECT_EQ(ps2::live_context.vu0.vi[1], 2);
  EXPECT_EQ(ps2::live_context.gpr[5].lo, 0x1234u);
  // The flag must be down again once the comparison is over.
  EXPECT_EQ(vu0_reference_run, 0);
}

struct MismatchCase {
  const char* name;
  vu0double::Fault fault;
  // A regular expression, hence the escaped brackets. For the data and reserved faults the figures
  // agree on both sides, so there the abort must come from comparing state, not from the counts.
  const char* line;
};

// Shows the case name in gtest output instead of the raw bytes of the struct.
void PrintTo(const MismatchCase& c, std::ostream* os) { *os << c.name; }

class VuStartCheckMismatch : public VuStart, public ::testing::WithParamInterface<MismatchCase> {};

TEST_P(VuStartCheckMismatch, PrintsAndAborts) {
  testsupport::set_env("PS2_VU0_MODE", "check");
  // Makes the native double deviate in one chosen way, while the reference run stays correct.
  vu0double::fault = GetParam().fault;
  EXPECT_DEATH(vu_start(0, 0x750), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, VuStartCheckMismatch,
    ::testing::Values(
        MismatchCase{"data", vu0double::Fault::kDataByte,
                     "\\[vu0-mismatch\\] entry 0750 native steps 2 t 18 stalls 0 reference 2 t 18 stalls 0\n"},
        MismatchCase{"reserved", vu0double::Fault::kReservedByte,
                     "\\[vu0-mismatch\\] entry 0750 native steps 2 t 18 stalls 0 reference 2 t 18 stalls 0\n"},
        MismatchCase{"steps", vu0double::Fault::kSteps,
                     "\\[vu0-mismatch\\] entry 0750 native steps 3 t 18 stalls 0 reference 2 t 18 stalls 0\n"},
        MismatchCase{"stalls", vu0double::Fault::kStalls,
                     "\\[vu0-mismatch\\] entry 0750 native steps 2 t 18 stalls 1 reference 2 t 18 stalls 0\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- one-time settings and cost scopes ------------------------------------------------

TEST_F(VuStart, TheModeIsReadOnce) {
  testsupport::set_env("PS2_VU0_MODE", "on");
  vu_start(0, 0x250);
  testsupport::set_env("PS2_VU0_MODE", "ON");
  vu_start(0, 0x250);
  testsupport::unset_env("PS2_VU0_MODE");
  vu_start(0, 0x250);
  EXPECT_EQ(vu0double::calls.size(), 3u);
}

TEST_F(VuStart, ExactModeIsReadOnce) {
  place(vu1_micro, 0x3FFF, 0x40, {{NOP | kEBit, IADDIU(2, 2, 1)}, {NOP, NOP_L}});
  vu_code_written(1);
  // The program adds to vi2, so it needs a known start value for the final count to mean anything.
  std::memset(&vu1_regs, 0, sizeof vu1_regs);
  vu_start(1, 0x40);  // through the queue and the dispatch
  set_flag("PS2_VU_EXACT");
  // While VU1 counts as running, a start is only queued. The entry found in the queue shows that
  // the flag set after the first start had no effect.
  vu1_running = 1;  // a queued start proves the queue is still in use
  vu_start(1, 0x40);
  EXPECT_EQ(vu1_queued_entry, 0x40);
  vu1_running = 0;
  vu1_queued_entry = -1;
  // Still 1: the queued program has not run.
  EXPECT_EQ(vu1_regs.vi[2], 1);
}

TEST_F(VuStart, CostScopesOfStartsAndOfTheNativeSelection) {
  // Set before the first start, like the other switches that are read once.
  set_flag("PS2_COST");
  testsupport::set_env("PS2_VU0_MODE", "on");
  vu_start(0, 0x250);  // native
  vu_start(0, 0x100);  // selected against, then interpreted
  // Counts both starts, the native as well as the interpreted one.
  EXPECT_EQ(cost_total_calls(kCostVu0Exact), 2u);
  EXPECT_EQ(cost_total_calls(kCostVu0Dispatch), 2u);
  EXPECT_EQ(cost_total_calls(kCostVu1Entry), 0u);
  place(vu1_micro, 0x3FFF, 0, {{NOP | kEBit, NOP_L}, {NOP, NOP_L}});
  vu_code_written(1);
  vu_start(1, 0);
  EXPECT_GE(cost_total_calls(kCostVu1Entry), 1u);
  // Starting VU1 must not add to the VU0 scope.
  EXPECT_EQ(cost_total_calls(kCostVu0Exact), 2u);
}

// ---- VCALLMS ----------------------------------------------------------------------------

TEST_F(VuStart, VcallmsRunsTheProgramToItsEnd) {
  vu0_callms(ps2::live_context, 0x100);
  EXPECT_EQ(ps2::live_context.vu0.vi[1], 1);
  EXPECT_EQ(ps2::live_context.vu0.tpc, 0x110u);
  expect_counters(0, 0, 1, 2, 0);
}

}  // namespace
