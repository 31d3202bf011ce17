// VU1 dispatch: native or interpreted, the call statistics and the check of
// native programs against the interpreter. Every test is a process of its
// own, so each sets its switches before their first use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/support/capture_stderr.h"
#include "tests/support/env.h"
#include "tests/vu/gif_capture.h"
#include "vu/vu1.h"
#include "vu/vu_asm.h"
#include "vu/vu_interp.h"
#include "vu/vu_memory.h"
#include "vu/vu_registry.h"
#include "vu/vu_start.h"

namespace {

using namespace vuasm;

// Sets a variable whose presence is what counts: empty where the system keeps
// empty variables (Windows removes them), else "1".
void set_flag(const char* name) {
  // The empty value comes first because it is the stricter case: code that looked at the content
  // would take it for unset.
  testsupport::set_env(name, "");
  if (!std::getenv(name)) testsupport::set_env(name, "1");
}


// Byte address mask of the 16 KB VU1 micro memory; entries are byte addresses as well.
constexpr u32 kMask = 0x3FFF;
constexpr u32 kEntry = 0x200;
constexpr u32 kRestartEntry = 0x400;

// Kicks the packet at quadword 0, then sets VI2 = 7 and ends.
void load_programs() {
  std::memset(vu1_micro, 0, sizeof vu1_micro);
  // The pair after the one with the E bit still executes, so each program ends with an idle pair.
  place(vu1_micro, kMask, kEntry,
        {{NOP, XGKICK(0)}, {NOP | kEBit, IADDIU(2, 0, 7)}, {NOP, NOP_L}});
  place(vu1_micro, kMask, kRestartEntry, {{NOP | kEBit, IADDIU(3, 0, 9)}, {NOP, NOP_L}});
  // Announced after the programs are in place; a test that writes micro memory later has to do the
  // same again.
  vu_code_written(1);
  std::memset(vu1_data, 0, sizeof vu1_data);
  const u64 tag = (1ull << 15) | (2ull << 58) | 1;  // EOP, IMAGE, one data quadword
  std::memcpy(vu1_data, &tag, 8);
  vu1_reset();
}

// The key is computed from the microcode found at the entry, so load_programs() must have run
// before.
u64 key_of(u32 entry) { return vu_program_key(vu1_micro, kMask, entry); }

// Calls of any native program below. It is never reset, which works because each test has its own
// process.
int native_runs = 0;
// A faithful native program: what the interpreter does.
void native_good(VuRegs*, u8*) {
  ++native_runs;
  // Calls the interpreter directly instead of going through vu1_dispatch(), so this run does not
  // raise the count of interpreted calls.
  vu_interpret(1, kEntry);
}

// Binds fn to the microcode now at entry. Registering before load_programs() would use the key of
// other contents, and the native program would not be found.
void register_native(u32 entry, NativeVuFn fn) {
  const NativeVuProgram p[] = {{key_of(entry), fn}};
  vu_register_natives(p, 1);
}

TEST(Vu1Dispatch, NativeWhenRegisteredElseInterpreted) {
  load_programs();
  register_native(kEntry, native_good);
  vu1_dispatch(1, kEntry);
  EXPECT_EQ(native_runs, 1);
  EXPECT_EQ(vu1_native_calls(), 1u);
  EXPECT_EQ(vu1_interpreted_calls(), 0u);
  EXPECT_EQ(vu1_regs.vi[2], 7);

  // No native program was registered for this entry, so it falls back to the interpreter.
  vu1_dispatch(1, kRestartEntry);
  EXPECT_EQ(vu1_interpreted_calls(), 1u);
  EXPECT_EQ(vu1_regs.vi[3], 9);
  // Two pairs of 8 bytes ran: the one with the E bit and the one after it.
  EXPECT_EQ(vu1_regs.tpc, kRestartEntry + 16);
  EXPECT_EQ(native_runs, 1);
  EXPECT_EQ(gifcap::packets().size(), 1u);
}

TEST(Vu1Dispatch, OtherUnitRunsInterpreterOnVu0) {
  load_programs();
  std::memset(vu0_micro, 0, sizeof vu0_micro);
  place(vu0_micro, 0xFFF, 0x40, {{NOP | kEBit, IADDIU(4, 0, 5)}, {NOP, NOP_L}});
  vu_code_written(0);
  // Cleared first, so that the 5 can come from this run alone.
  ps2::live_context.vu0.vi[4] = 0;
  vu1_dispatch(0, 0x40);
  EXPECT_EQ(ps2::live_context.vu0.vi[4], 5);
  EXPECT_EQ(vu1_interpreted_calls(), 0u);
}

TEST(Vu1Dispatch, InterpretSwitchBypassesNatives) {
  // Both switches are set to show that interpreting wins: 130 calls would include two sampled ones
  // if the check were active.
  set_flag("PS2_VU_INTERPRET");
  set_flag("PS2_VU_CHECK");
  load_programs();
  register_native(kEntry, native_good);
  for (int k = 0; k < 130; ++k) vu1_dispatch(1, kEntry);
  EXPECT_EQ(native_runs, 0);
  EXPECT_EQ(vu1_native_calls(), 0u);
  EXPECT_EQ(vu1_interpreted_calls(), 130u);
  EXPECT_EQ(vu_check_sampled(), 0u);
}

TEST(Vu1Dispatch, SwitchesAreReadOnce) {
  testsupport::unset_env("PS2_VU_INTERPRET");
  testsupport::unset_env("PS2_VU_CHECK");
  testsupport::unset_env("PS2_VU_COUNT");
  testsupport::unset_env("PS2_VU_RECORD");
  load_programs();
  register_native(kEntry, native_good);
  // These calls and vu1_recording() are the first use of the switches, while they are still unset.
  // Setting them afterwards must have no effect.
  vu1_dispatch(1, kEntry);
  vu1_dispatch(1, kRestartEntry);
  EXPECT_FALSE(vu1_recording());
  set_flag("PS2_VU_INTERPRET");
  set_flag("PS2_VU_CHECK");
  set_flag("PS2_VU_COUNT");
  testsupport::set_env("PS2_VU_RECORD", "/nonexistent/vu");
  testsupport::StderrCapture cap;
  for (int k = 0; k < 5000; ++k) vu1_dispatch(1, k % 2 ? kRestartEntry : kEntry);
  EXPECT_EQ(cap.text(), "");
  EXPECT_FALSE(vu1_recording());
  // One call before the switches were set and 2500 of the 5000 after it, those with even k.
  EXPECT_EQ(native_runs, 2501);
  EXPECT_EQ(vu_check_sampled(), 0u);
}

TEST(Vu1Dispatch, CountPrintsEvery5000thInterpretedCall) {
  set_flag("PS2_VU_COUNT");
  load_programs();
  register_native(kEntry, native_good);
  for (int k = 0; k < 3; ++k) vu1_dispatch(1, kEntry);
  place(vu1_micro, kMask, 0x1238, {{NOP | kEBit, NOP_L}, {NOP, NOP_L}});
  vu_code_written(1);
  testsupport::StderrCapture cap;
  // Odd k runs 0x400 2499 times and even k runs 0x1238 2500 times. The line is due at 5000
  // interpreted calls, so nothing may appear yet; the three native calls do not count towards it.
  for (int k = 0; k < 4999; ++k) vu1_dispatch(1, k % 2 ? kRestartEntry : 0x1238);
  EXPECT_TRUE(cap.text().empty());
  testsupport::StderrCapture cap2;
  // 0x5238 & 0x3FFF = 0x1238, which raises that entry to 2501 instead of opening a new one.
  vu1_dispatch(1, 0x5238);  // the same entry once masked
  const std::vector<std::string> lines = cap2.lines();
  ASSERT_EQ(lines.size(), 1u);
  const std::string head = "[vu1] compiled 3 interpreted 5000:";
  ASSERT_EQ(lines[0].substr(0, head.size()), head);
  // Collected in a set, so the test does not depend on the order in which the entries are printed.
  std::set<std::string> items;
  std::string rest = lines[0].substr(head.size());
  for (std::size_t at = 0; at < rest.size();) {
    ASSERT_EQ(rest[at], ' ');
    // find() returns npos after the last item; min() turns that into the end of the string, which
    // also ends the loop.
    const std::size_t next = std::min(rest.find(' ', at + 1), rest.size());
    items.insert(rest.substr(at + 1, next - at - 1));
    at = next;
  }
  EXPECT_EQ(items, (std::set<std::string>{"0400:2499", "1238:2501"}));
}

// ---- check --------------------------------------------------------------------------

struct Fault {
  // One way to spoil a correct result, and what the check must print for it. In the expected text
  // -1 means that no difference was found for vf, vi or mem, and 0 means the same for the two
  // groups.
  const char* name;
  void (*spoil)(VuRegs& r, u8* data);
  const char* fields;  // the part of the line after the call number
};

// The lowest difference of a kind is named, whatever the order of spoiling: 0x200 is spoiled too,
// but mem shows 0x123 = 291, and vf2 is named rather than vf9. A difference in acc or tpc alone
// still gives a line and a mismatch, with no field pointing to it.
const Fault kFaults[] = {
    {"vf", [](VuRegs& r, u8*) { r.vf[3][1] ^= 1; }, "vf3 vi-1 q/p/i/r 0 flags 0 mem -1"},
    {"vi", [](VuRegs& r, u8*) { r.vi[5] ^= 0x55; }, "vf-1 vi5 q/p/i/r 0 flags 0 mem -1"},
    {"q", [](VuRegs& r, u8*) { r.q ^= 1; }, "vf-1 vi-1 q/p/i/r 1 flags 0 mem -1"},
    {"r", [](VuRegs& r, u8*) { r.r ^= 1; }, "vf-1 vi-1 q/p/i/r 1 flags 0 mem -1"},
    {"clip", [](VuRegs& r, u8*) { r.clip ^= 1; }, "vf-1 vi-1 q/p/i/r 0 flags 1 mem -1"},
    {"mac", [](VuRegs& r, u8*) { r.mac ^= 1; }, "vf-1 vi-1 q/p/i/r 0 flags 1 mem -1"},
    {"mem", [](VuRegs&, u8* d) { d[0x123] ^= 1; d[0x200] ^= 1; }, "vf-1 vi-1 q/p/i/r 0 flags 0 mem 291"},
    {"acc_only", [](VuRegs& r, u8*) { r.acc[0] ^= 1; }, "vf-1 vi-1 q/p/i/r 0 flags 0 mem -1"},
    {"tpc_only", [](VuRegs& r, u8*) { r.tpc ^= 8; }, "vf-1 vi-1 q/p/i/r 0 flags 0 mem -1"},
    {"several", [](VuRegs& r, u8* d) { r.vf[9][0] ^= 1; r.vf[2][0] ^= 1; r.vi[1] ^= 1; d[7] ^= 1; },
     "vf2 vi1 q/p/i/r 0 flags 0 mem 7"},
};

// Must be set before native_bad() runs, which dereferences it without a test.
const Fault* current_fault = nullptr;
void native_bad(VuRegs* r, u8* d) {
  ++native_runs;
  // The correct run comes first, so what spoil() changes is the sole difference from the
  // interpreter.
  vu_interpret(1, kEntry);
  current_fault->spoil(*r, d);
}

TEST(Vu1Check, LineNamesTheFirstDifferenceOfEachKind) {
  set_flag("PS2_VU_CHECK");
  load_programs();
  register_native(kEntry, native_bad);
  const std::string key = [] {
    char b[20];
    std::snprintf(b, sizeof b, "%016llX", static_cast<unsigned long long>(key_of(kEntry)));
    return std::string(b);
  }();
  u64 call = 0;
  for (const Fault& f : kFaults) {
    SCOPED_TRACE(f.name);
    current_fault = &f;
    testsupport::StderrCapture cap;
    // One call in 64 is sampled, so each fault gets exactly one check. The number in the line
    // counts samples from 0, not dispatched calls.
    for (int k = 0; k < 64; ++k) vu1_dispatch(1, kEntry);
    const std::vector<std::string> lines = cap.lines();
    // The first sample also prints a summary after its own line, so more than one line is allowed.
    ASSERT_GE(lines.size(), 1u);
    EXPECT_EQ(lines[0], "[vu-check] key " + key + " entry 0200 call " + std::to_string(call) + ": " + f.fields);
    ++call;
  }
  EXPECT_EQ(vu_check_sampled(), call);
  EXPECT_EQ(vu_check_mismatches(), call);
}

TEST(Vu1Check, CapAndSummaryCadenceNativeResultStands) {
  set_flag("PS2_VU_CHECK");
  load_programs();
  register_native(kEntry, native_bad);
  current_fault = &kFaults[1];  // VI5 = 0x55
  testsupport::StderrCapture cap;
  u32 packets_seen = 0;
  for (int k = 1; k <= 6400; ++k) {
    // The fault flips bits, so without this reset the second call would turn 0x55 back into 0 and
    // the assertion below could not hold.
    vu1_regs.vi[5] = 0;
    vu1_dispatch(1, kEntry);
    if (k % 64 == 0) {
      // The native outcome stands after a sampled call.
      ASSERT_EQ(vu1_regs.vi[5], 0x55);
      ASSERT_EQ(vu1_regs.vi[2], 7);
      // Only the native run sent its packet.
      ASSERT_EQ(gifcap::packets().size(), packets_seen + 64);
      packets_seen += 64;
    }
  }
  EXPECT_EQ(native_runs, 6400);
  std::vector<std::string> checks, summaries;
  for (const std::string& l : cap.lines()) {
    if (l.rfind("[vu-check] ", 0) == 0) checks.push_back(l);
    else if (l.rfind("[vu-check-summary] ", 0) == 0) summaries.push_back(l);
    else ADD_FAILURE() << l;
  }
  // 6400 calls give 100 samples, but mismatch lines stop after 20, numbered 0 to 19. The counters
  // and the summaries go on.
  EXPECT_EQ(checks.size(), 20u);
  EXPECT_NE(checks.back().find(" call 19: "), std::string::npos) << checks.back();
  EXPECT_EQ(summaries, (std::vector<std::string>{"[vu-check-summary] sampled 1 calls, 1 mismatches",
                                                 "[vu-check-summary] sampled 100 calls, 100 mismatches"}));
  EXPECT_EQ(vu_check_sampled(), 100u);
  EXPECT_EQ(vu_check_mismatches(), 100u);
}

TEST(Vu1Check, FaithfulNativeGivesNoMismatch) {
  set_flag("PS2_VU_CHECK");
  load_programs();
  register_native(kEntry, native_good);
  testsupport::StderrCapture cap;
  for (int k = 0; k < 128; ++k) vu1_dispatch(1, kEntry);
  // The second sample, at call 128, prints nothing: a match has no line of its own, and the next
  // summary is due at sample 100.
  EXPECT_EQ(cap.lines(), (std::vector<std::string>{"[vu-check-summary] sampled 1 calls, 0 mismatches"}));
  EXPECT_EQ(vu_check_sampled(), 2u);
  EXPECT_EQ(vu_check_mismatches(), 0u);
  EXPECT_EQ(native_runs, 128);
  EXPECT_EQ(gifcap::packets().size(), 128u);
}

// A native program that restarts VU1: under the check the restart is
// captured, not compared, and runs once the check is over.
void native_restarting(VuRegs* r, u8*) {
  ++native_runs;
  r->vi[6] = 0x66;  // differs from the interpreter, but a restart skips the comparison
  // Asks for the program that sets VI3 to 9, which the test uses as proof that the restart took
  // place.
  vu1_start_deferred(1, kRestartEntry);
}

TEST(Vu1Check, RestartIsCapturedAndRunAfterwards) {
  set_flag("PS2_VU_CHECK");
  load_programs();
  register_native(kEntry, native_restarting);
  testsupport::StderrCapture cap;
  for (int k = 1; k <= 64; ++k) {
    vu1_regs.vi[3] = 0;
    // Started through vu_start() instead of vu1_dispatch(), because the deferred restart has to be
    // finished when the call returns; the idle state and the empty queue below confirm it.
    vu_start(1, kEntry);
    ASSERT_EQ(vu1_regs.vi[3], 9) << k;  // the restart ran, sampled or not
    ASSERT_EQ(vu1_regs.vi[6], 0x66);
    ASSERT_EQ(vu1_running, 0);
    ASSERT_EQ(vu1_queued_entry, -1);
  }
  // These are the 64 restarts, whose entry has no native program. The interpreter run made for the
  // sampled check is not counted.
  EXPECT_EQ(vu1_interpreted_calls(), 64u);
  EXPECT_EQ(vu_check_sampled(), 1u);
  EXPECT_EQ(vu_check_mismatches(), 0u);
  // The capture must be removed after the check, or later restarts would be caught instead of run.
  EXPECT_EQ(vu1_start_capture, nullptr);
  EXPECT_EQ(cap.lines(), (std::vector<std::string>{"[vu-check-summary] sampled 1 calls, 0 mismatches"}));
}

}  // namespace
