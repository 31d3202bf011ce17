// The condition-entry test 0x3693E0 of unit 0x368000 (with the harness
// probes). Built twice: with unit 0x36C000 a recording stub (0x36F3F8
// scripted, the tail of 0x36BFA0 recorded), and with it real
// (U14_REAL_0036C000), where a state of 0 is refreshed through the real
// 0x36BFA0. Unit 0x358000 (0x35B9E8 = F, 0x35BA00 = G) is a recording stub
// with scripted answers. The game's table of 96 words at 0x4FF8E0 is written
// by the tests: code k names the case body kBodies[k % 79].
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "generated/units/common/object_records.h"
#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/object_unit_checks.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x368000>;
using u14_checks::frame_slot;
using u14_checks::kGp;
using u14_checks::kSp;

// Bounds of the routine under test. The pair selects its entries for the sweep and, in the build
// with the real 0x36C000, the span whose charges count as its own.
constexpr u32 kTest = 0x3693E0, kEnd = 0x369CB0;
// The two records the routine receives, in a1 and a2. Many case bodies read the same offset in
// only one of them, so the rows below often set the other record's field as a decoy.
constexpr u32 kA = u14_checks::kR0, kB = u14_checks::kR1;
constexpr u32 kR = 0x610000;  // the transition entry
// place() stores this address at B+0xC0, and the bodies that need P+0x19 or P+0x2D reach the
// record through that pointer.
constexpr u32 kP = object_records::catalog::record(20);  // B's current CatalogRecord
constexpr u32 kTable = 0x4FF8E0, kCodes = 96;
constexpr u32 kF = 0x35B9E8, kG = 0x35BA00, kState = 0x36BFA0, kFlag = 0x36F3F8;
// The last field is a halfword at +0x62C, so it ends at +0x62E and lies inside the cleared 0x630
// bytes. A case that reads further needs this raised, or place() leaves old bytes there.
constexpr u32 kRecordBytes = 0x630;  // the fields read end at +0x62C
// Negative on purpose: -3 is stored as 0xFFFD, and a routine that loaded it without its sign would
// hand on 65533 instead, which the argument checks catch.
constexpr i16 kIndex = -3;           // A+0x1E, the index handed to 0x35B9E8 and 0x35BA00
// Read when the setup's initializer runs, not when the setup is built. A test that changes it must
// do so before the run and put kIndex back afterwards, or the next test inherits the value.
i16 g_index = kIndex;                // what place() stores there

// The case bodies in address order.
constexpr u32 kBodies[] = {
    0x36948C, 0x369498, 0x3694D8, 0x369524, 0x369570, 0x3695BC, 0x369608, 0x369614, 0x369628, 0x369648,
    0x369650, 0x369658, 0x369668, 0x369674, 0x369694, 0x3696B4, 0x3696C0, 0x3696D4, 0x3696E8, 0x3696F8,
    0x369704, 0x369710, 0x369720, 0x369730, 0x369750, 0x36975C, 0x369764, 0x36976C, 0x369774, 0x369780,
    0x369790, 0x3697A0, 0x3697B0, 0x3697E4, 0x3697FC, 0x369814, 0x36982C, 0x369834, 0x369868, 0x369874,
    0x369888, 0x3698BC, 0x3698DC, 0x3698F4, 0x369900, 0x36990C, 0x36992C, 0x369944, 0x369954, 0x369964,
    0x369980, 0x3699A8, 0x3699C0, 0x3699CC, 0x3699D8, 0x3699E8, 0x3699F8, 0x369A08, 0x369A18, 0x369A28,
    0x369A38, 0x369A48, 0x369A70, 0x369A80, 0x369A90, 0x369A9C, 0x369AAC, 0x369AD0, 0x369AE0, 0x369AFC,
    0x369B20, 0x369B44, 0x369B54, 0x369B74, 0x369B98, 0x369BFC, 0x369C08, 0x369C28, 0x369C8C};
constexpr u32 kBodyCount = sizeof kBodies / sizeof kBodies[0];
// The wrap in place() and the indices used by the tests depend on this count. Code 88, for
// example, is 79 + 9 and so names body 9; an entry added or lost would silently shift that.
static_assert(kBodyCount == 79);

// Charges around a body, from the placed layout: the frame and the
// flag test (12), the code and the table jump (11), the common exit (7).
constexpr u64 kAround = 12 + 11 + 7;

// Fields of A, B, R and the globals.
void a8(u32 off, u8 v) { ram(kA + off)[0] = v; }
void a16(u32 off, u16 v) { wr16(kA + off, v); }
void b32(u32 off, u32 v) { wr32(kB + off, v); }
// Globals are named by their distance below gp, so a larger number is a lower address: 0x7480 and
// 0x747E are neighbouring halfwords that do not overlap.
void g16(u32 below, u16 v) { wr16(kGp - below, v); }
void g32(u32 below, u32 v) { wr32(kGp - below, v); }

// A, B and R cleared, R's test code `code`, B's CatalogRecord P and the table.
void place(u32 code) {
  // Clearing comes first because each row sets only the fields it cares about and relies on zero
  // everywhere else. The index, the pointer to P and the code below would be lost if they were
  // written before it.
  std::memset(ram(kA), 0, kRecordBytes);
  std::memset(ram(kB), 0, kRecordBytes);
  std::memset(ram(kR), 0, 14);
  std::memset(ram(kP), 0, object_records::catalog::kSize);
  // These four words and the two halfwords after them are the globals the rows change. Without the
  // reset a value such as the 0x80000000 separation would carry over into the next row.
  for (const u32 below : {0x71BCu, 0x71C0u, 0x71ECu, 0x74C8u}) g32(below, 0);
  g16(0x747E, 0);
  g16(0x7480, 0);
  a16(0x1E, static_cast<u16>(g_index));
  b32(0xC0, kP);
  // The code is the byte R+3. Its low seven bits choose the table word and bit 7 turns on the
  // pre-test, so 0xA4 is code 0x24 with the pre-test.
  ram(kR)[3] = static_cast<u8>(code);
  // The table has 96 words but there are only 79 bodies, so codes 79 to 95 wrap round to bodies 0
  // to 16. The whole table is rewritten for each run, which undoes a word a previous test
  // replaced.
  for (u32 k = 0; k < kCodes; ++k) wr32(kTable + 4 * k, kBodies[k % kBodyCount]);
}

// The game's gp, the stack and the routine's arguments R, A and B.
void arguments(EeContext& c) {
  // The arguments go in as R, A, B. When the routine calls 0x36BFA0 it passes A and B in the first
  // two places, so the two argument orders must not be confused.
  c.gpr[gp].lo = kGp;
  c.gpr[sp].lo = kSp;
  c.gpr[a0].lo = kR;
  c.gpr[a1].lo = kA;
  c.gpr[a2].lo = kB;
}

// What the routine may store: the byte A+0x4BA, and the state A+0x172 when
// the real 0x36BFA0 runs.
Spans entry_test_writes() {
#ifdef U14_REAL_0036C000
  // The second span is the halfword the refresh stores. It is listed only in this build because
  // with the stub nothing stores a state.
  return {{kA + 0x4BA, 1}, {kA + 0x172, 2}};
#else
  return {{kA + 0x4BA, 1}};
#endif
}

// Each test follows the same path: script the stub answers, build a setup for one code, run it,
// then compare the answer, charges and calls. The initializer in the setup does the memory writes,
// so a setup can be run more than once and starts from the same fields each time.
class EntryTest : public UnitTest<0x368000, 0x358000, 0x36C000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    // Zero answers are the default, so tests that do not depend on F, G or the flag need not
    // script them.
    answers(0, 0, 0);
  }
  // What F, G and the flag routine answer.
  static void answers(i16 f, i16 g, u32 flag) {
    // The halfword is widened with its sign before it becomes a register value: -1 turns into
    // 0xFFFFFFFF and sx() extends that. F therefore comes back as a negative number and not as
    // 65535, which the rows with F -1 and -113 rely on.
    harness::script(kF, {sx(static_cast<u32>(static_cast<i32>(f))), 0, {}});
    harness::script(kG, {sx(static_cast<u32>(static_cast<i32>(g))), 0, {}});
    // The flag is passed on as given, without the widening used for F and G.
    harness::script(kFlag, {flag, 0, {}});
  }
  // The order inside is fixed: place() clears and fills the defaults, then `more` overrides fields
  // or table words, then the arguments are set. If `more` ran first, place() would erase its work.
  // An empty function is skipped.
  static harness::Setup setup(u32 code, std::function<void()> more) {
    // The code and the function are captured by value because the lambda is called after this
    // function has returned.
    return {.init = from_marked([code, more](EeContext& c) {
              place(code);
              if (more) more();
              arguments(c);
            }),
            .memory = {{ram(kA), kRecordBytes}, {ram(kB), kRecordBytes}},
            .writes = entry_test_writes()};
  }
};

#ifndef U14_REAL_0036C000

// Reverse of the table for codes 0 to 78: it returns the position of the body, which is also its
// code. 0x369498 gives 1 and 0x36982C gives 36. The wrapped duplicates from 79 upwards are not
// returned.
u32 code_of(u32 body) {
  for (u32 k = 0; k < kBodyCount; ++k)
    if (kBodies[k] == body) return k;
  // No body has this code. A caller that indexes with the result must check it against kBodyCount
  // first.
  return 0xFF;
}

// The fields only the case bodies set.
void b8(u32 off, u8 v) { ram(kB + off)[0] = v; }
void b16(u32 off, u16 v) { wr16(kB + off, v); }
void a32(u32 off, u32 v) { wr32(kA + off, v); }
// R+4 is the threshold halfword many bodies compare. The rows show it read without a sign, since
// 0x8000 counts as above 0x7FFF.
void r16(u32 off, u16 v) { wr16(kR + off, v); }

// One row: a case body, the fields it is given, its answer and its own charge.
struct Case {
  // The body's address is used rather than its code, so a row stays tied to its case and the code
  // is looked up when the row runs.
  u32 body;
  const char* what;
  // Runs after place(), so a field not written here is 0. The rows join their writes with commas,
  // which C++ evaluates from left to right.
  std::function<void()> set;
  // Compared with the whole low doubleword of v0, so a body that hands back a byte must leave the
  // bits above it clear: 0x9C is expected as 0x9C and not sign-extended.
  u64 v0;
  u64 cycles;  // the body's blocks, the 0 answer's word included
  // The exact list of stub calls in order. Left empty it asserts that no stub is reached, so a row
  // whose body calls F must name it.
  std::vector<u32> calls = {};
  // Rows marked "no call" may still script an answer. In 0x369B20 with A+0x54 = 3, F is set to 1,
  // which would give 1 if A+0x54 were ignored; the expected 0 shows that A+0x54 is tested first.
  i16 f = 0, g = 0;
  u32 flag = 0;
};

// Rows come in pairs around a limit, and values with the top bit set fix the signedness of each
// compare. For 0x369498, R+4 0x8000 is below a global of 0xFFFFFFFF, which holds only without a
// sign. For 0x369730, 0xB1C6 is -0x4E3A and passes while 0xB1C7, one higher, fails. For 0x3696C0,
// 0x123400FA masked with 0x407 leaves 2 and passes, while 0x402 keeps bit 10 and fails.
const std::vector<Case>& cases() {
  // The charge tells which path was taken when the answer alone does not. In 0x369C28, limit 5 at
  // count 5 answers 1 after 15, while limit 6 against count 0xFFFFFFFF goes on to the A and B
  // compares and costs 24, so the count is signed. With k 0x8000, A+0x5A 0x7FFF and B+0x5A 0xFFFF
  // both count as below it: k is read without a sign, the two fields with one.
  static const std::vector<Case> k = {
      {0x36948C, "A+0x132 set", [] { a8(0x132, 7); }, 1, 3},
      {0x36948C, "A+0x132 clear", [] { b8(0x132, 7); }, 0, 3},
      // State cases with S stored (not 0): no call.
      {0x369498, "S the code, R+4 at the global", [] { a16(0x172, 1), r16(4, 5), g32(0x71BC, 5); }, 1, 12},
      {0x369498, "S the code, R+4 below the global", [] { a16(0x172, 1), r16(4, 4), g32(0x71BC, 5); }, 0, 12},
      {0x369498, "S the code, R+4 above as unsigned", [] { a16(0x172, 1), r16(4, 0x8000), g32(0x71BC, 0x7FFF); }, 1,
       12},
      {0x369498, "S another code", [] { a16(0x172, 2); }, 0, 9},
      {0x3694D8, "S 2", [] { a16(0x172, 2); }, 1, 14},
      {0x3694D8, "S 6", [] { a16(0x172, 6); }, 1, 14},
      {0x3694D8, "S 3", [] { a16(0x172, 3); }, 0, 14},
      {0x3694D8, "S -1", [] { a16(0x172, 0xFFFF); }, 0, 14},
      {0x3694D8, "S 2 with R+4 below the global", [] { a16(0x172, 2), g32(0x71BC, 1); }, 0, 9},
      {0x369524, "S 3", [] { a16(0x172, 3), r16(4, 9), g32(0x71BC, 9); }, 1, 14},
      {0x369524, "S 7", [] { a16(0x172, 7); }, 1, 14},
      {0x369524, "S 2", [] { a16(0x172, 2); }, 0, 14},
      {0x369570, "S 4", [] { a16(0x172, 4); }, 1, 14},
      {0x369570, "S 8", [] { a16(0x172, 8); }, 1, 14},
      {0x369570, "S 9", [] { a16(0x172, 9); }, 0, 14},
      {0x3695BC, "S 5", [] { a16(0x172, 5); }, 1, 14},
      {0x3695BC, "S 9", [] { a16(0x172, 9); }, 1, 14},
      {0x3695BC, "S 4", [] { a16(0x172, 4); }, 0, 14},
      {0x3695BC, "S 9 with R+4 below the global", [] { a16(0x172, 9), r16(4, 0xFFFE), g32(0x71BC, 0xFFFF); }, 0, 9},
      // R+4 against the separation.
      {0x369608, "R+4 at the separation", [] { r16(4, 0x10), g32(0x74C8, 0x10); }, 1, 6},
      {0x369608, "R+4 below", [] { r16(4, 0xF), g32(0x74C8, 0x10); }, 0, 6},
      {0x369608, "R+4 0x8000 above 0x7FFF", [] { r16(4, 0x8000), g32(0x74C8, 0x7FFF); }, 1, 6},
      {0x369608, "the separation 0x80000000 above", [] { r16(4, 0xFFFF), g32(0x74C8, 0x80000000u); }, 0, 6},
      {0x369614, "R+4 at the separation", [] { r16(4, 0x10), g32(0x74C8, 0x10); }, 1, 5},
      {0x369614, "R+4 above", [] { r16(4, 0x11), g32(0x74C8, 0x10); }, 0, 5},
      {0x369614, "the separation 0x80000000", [] { r16(4, 0xFFFF), g32(0x74C8, 0x80000000u); }, 1, 5},
      {0x369628, "A+0x132 clear", [] { a16(0xD0, 1), b16(0xD2, 2); }, 0, 3},
      {0x369628, "no common bit", [] { a8(0x132, 1), a16(0xD0, 0x8001), b16(0xD2, 0x0002); }, 1, 8},
      {0x369628, "bit 15 common", [] { a8(0x132, 1), a16(0xD0, 0x8001), b16(0xD2, 0x8000); }, 0, 8},
      // Stored values handed back.
      {0x369648, "the byte B+0x130", [] { b8(0x130, 0x9C), a8(0x130, 1); }, 0x9C, 2},
      {0x369650, "the byte A+0x133", [] { a8(0x133, 0xFE), b8(0x133, 1); }, 0xFE, 2},
      {0x369658, "B+0x17A 0x20", [] { b16(0x17A, 0x20); }, 0, 4},
      {0x369658, "B+0x17A 0x21", [] { b16(0x17A, 0x21); }, 1, 4},
      {0x369668, "B+0xCA 0", [] { a16(0xCA, 1); }, 0, 3},
      {0x369668, "B+0xCA 0x8000", [] { b16(0xCA, 0x8000); }, 1, 3},
      {0x369674, "B+0xCA 0", [] { b16(0xCC, 2); }, 0, 3},
      {0x369674, "low bits 2", [] { b16(0xCA, 1), b16(0xCC, 0xA); }, 1, 8},
      {0x369674, "low bits 3", [] { b16(0xCA, 1), b16(0xCC, 3); }, 0, 8},
      {0x369694, "low bits 1", [] { b16(0xCA, 0xFFFF), b16(0xCC, 9); }, 1, 8},
      {0x369694, "B+0xCA 0", [] { b16(0xCC, 1); }, 0, 3},
      {0x3696B4, "B+0xCA 0", [] {}, 1, 3},
      {0x3696B4, "B+0xCA -1", [] { b16(0xCA, 0xFFFF); }, 0, 3},
      {0x3696C0, "bits 0x407 give 2", [] { b32(0xCC, 0x123400FA); }, 1, 5},
      {0x3696C0, "bits 0x407 give 0x402", [] { b32(0xCC, 0x402); }, 0, 5},
      {0x3696D4, "bits 0x407 give 1", [] { b32(0xCC, 0x10001); }, 1, 5},
      {0x3696D4, "bits 0x407 give 0x405", [] { b32(0xCC, 0x405); }, 0, 5},
      {0x3696E8, "A+0x40 0x4001", [] { a16(0x40, 0x4001); }, 1, 4},
      {0x3696E8, "A+0x40 0x4000", [] { a16(0x40, 0x4000); }, 0, 4},
      {0x3696E8, "A+0x40 negative", [] { a16(0x40, 0x8000); }, 0, 4},
      {0x3696F8, "A+0x40 0x4000", [] { a16(0x40, 0x4000); }, 1, 3},
      {0x3696F8, "A+0x40 0x4001", [] { a16(0x40, 0x4001); }, 0, 3},
      {0x3696F8, "A+0x40 negative", [] { a16(0x40, 0xC000); }, 1, 3},
      {0x369704, "A+0x3E negative", [] { a16(0x3E, 0x8000); }, 1, 3},
      {0x369704, "A+0x3E 0x7FFF", [] { a16(0x3E, 0x7FFF); }, 0, 3},
      {0x369710, "A+0x3E 0", [] {}, 1, 4},
      {0x369710, "A+0x3E -1", [] { a16(0x3E, 0xFFFF); }, 0, 4},
      {0x369720, "A+0x3E 0x4E38", [] { a16(0x3E, 0x4E38); }, 1, 4},
      {0x369720, "A+0x3E 0x4E37", [] { a16(0x3E, 0x4E37); }, 0, 4},
      {0x369720, "A+0x3E negative", [] { a16(0x3E, 0x8000); }, 0, 4},
      {0x369730, "A+0x3E -0x4E3A", [] { a16(0x3E, 0xB1C6); }, 1, 4},
      {0x369730, "A+0x3E -0x4E39", [] { a16(0x3E, 0xB1C7); }, 0, 4},
      {0x369730, "A+0x3E 0", [] {}, 0, 4},
      // The selectors A+0x42 and B+0x42.
      {0x369750, "A+0x42 0", [] { b16(0x42, 1); }, 1, 3},
      {0x369750, "A+0x42 1", [] { a16(0x42, 1); }, 0, 3},
      {0x36975C, "A+0x42 1", [] { a16(0x42, 1); }, 1, 5},
      {0x36975C, "only B+0x42 1", [] { b16(0x42, 1); }, 0, 5},
      {0x369764, "A+0x42 3", [] { a16(0x42, 3); }, 1, 5},
      {0x369764, "A+0x42 2", [] { a16(0x42, 2), b16(0x42, 3); }, 0, 5},
      {0x36976C, "A+0x42 2", [] { a16(0x42, 2); }, 1, 5},
      {0x36976C, "only B+0x42 2", [] { b16(0x42, 2); }, 0, 5},
      {0x369774, "B+0x42 0", [] { a16(0x42, 1); }, 1, 3},
      {0x369774, "B+0x42 1", [] { b16(0x42, 1); }, 0, 3},
      {0x369780, "B+0x42 1", [] { b16(0x42, 1); }, 1, 4},
      {0x369780, "only A+0x42 1", [] { a16(0x42, 1); }, 0, 4},
      {0x369790, "B+0x42 3", [] { b16(0x42, 3); }, 1, 4},
      {0x369790, "B+0x42 0x103", [] { b16(0x42, 0x103); }, 0, 4},
      {0x3697A0, "B+0x42 2", [] { b16(0x42, 2); }, 1, 4},
      {0x3697A0, "B+0x42 3", [] { b16(0x42, 3); }, 0, 4},
      // B's kind 0x412 and its step against P+0x2D.
      {0x3697B0, "kind 0x411", [] { b16(0xD0, 0x411); }, 0, 4},
      {0x3697B0, "step past P+0x2D", [] { b16(0xD0, 0x412), b16(0xC4, 6), ram(kP)[0x2D] = 5; }, 0, 10},
      {0x3697B0, "step at P+0x2D, separation 0x6FF",
       [] { b16(0xD0, 0x412), b16(0xC4, 5), ram(kP)[0x2D] = 5, g32(0x74C8, 0x6FF); }, 1, 13},
      {0x3697B0, "separation 0x700", [] { b16(0xD0, 0x412), b16(0xC4, 5), ram(kP)[0x2D] = 5, g32(0x74C8, 0x700); },
       0, 13},
      {0x3697B0, "step -1 against P+0x2D 0", [] { b16(0xD0, 0x412), b16(0xC4, 0xFFFF); }, 1, 13},
      {0x3697E4, "A+0x160 0", [] {}, 1, 3},
      {0x3697E4, "A+0x160 0x80000000", [] { a32(0x160, 0x80000000u); }, 0, 3},
      {0x3697FC, "A+0x160 0", [] {}, 0, 3},
      {0x3697FC, "A+0x160 1", [] { a32(0x160, 1); }, 1, 3},
      {0x369814, "all clear", [] {}, 0, 5},
      {0x369814, "the doubleword's high half", [] { a32(0x3EC, 0x100); }, 1, 5},
      {0x369814, "A+0x3F0", [] { a32(0x3F0, 1); }, 1, 5},
      {0x36982C, "always", [] {}, 1, 2},
      {0x369834, "all clear", [] { b32(0xCC, 0); }, 0, 5},
      {0x369834, "B+0x135 set", [] { a32(0x3EC, 0x100), b8(0x135, 1); }, 0, 8},
      {0x369834, "bit 2 set", [] { a32(0x3F0, 2), b32(0xCC, 4); }, 0, 12},
      {0x369834, "bit 2 clear", [] { a32(0x3F0, 2), b32(0xCC, 0xFB); }, 1, 12},
      {0x369868, "bit 2 of all ones", [] { b32(0xCC, 0xFFFFFFFFu); }, 4, 3},
      {0x369868, "bit 2 clear", [] { b32(0xCC, 0xFB); }, 0, 3},
      {0x369874, "bit 2 clear", [] { b32(0xCC, 0xFB); }, 1, 4},
      {0x369874, "bit 2 set", [] { b32(0xCC, 4); }, 0, 4},
      {0x369888, "bit 2 clear", [] { r16(4, 0x10); }, 0, 4},
      {0x369888, "P+0x19 set", [] { b32(0xCC, 4), ram(kP)[0x19] = 1; }, 0, 8},
      {0x369888, "R+4 at the separation", [] { b32(0xCC, 4), r16(4, 0x10), g32(0x74C8, 0x10); }, 1, 13},
      {0x369888, "R+4 below", [] { b32(0xCC, 4), r16(4, 0xF), g32(0x74C8, 0x10); }, 0, 13},
      {0x3698BC, "bit 2 clear", [] { a16(0x40, 0x4000); }, 0, 4},
      {0x3698BC, "A+0x40 0x4000", [] { b32(0xCC, 4), a16(0x40, 0x4000); }, 1, 8},
      {0x3698BC, "A+0x40 0x3FFF", [] { b32(0xCC, 4), a16(0x40, 0x3FFF); }, 0, 8},
      {0x3698DC, "B+0x13A clear", [] {}, 0, 3},
      {0x3698DC, "B+0x135 clear", [] { b8(0x13A, 1); }, 1, 6},
      {0x3698DC, "B+0x135 set", [] { b8(0x13A, 1), b8(0x135, 2); }, 0, 6},
      // The three flag bytes: A+0x4BA written on every path.
      {0x3698F4, "A+0x4BB clear", [] { a32(0x40C, 1), a8(0x4BC, 1), a8(0x4BD, 1); }, 0, 6},
      {0x3698F4, "A+0x40C clear", [] { a8(0x4BB, 1); }, 0, 9},
      {0x3698F4, "both set", [] { a8(0x4BB, 1), a32(0x40C, 5); }, 1, 9},
      {0x369900, "A+0x4BC set", [] { a8(0x4BC, 0x80), a32(0x40C, 2); }, 1, 9},
      {0x369900, "A+0x4BC clear", [] { a8(0x4BB, 1), a32(0x40C, 2); }, 0, 6},
      {0x36990C, "A+0x4BD set", [] { a8(0x4BD, 1), a32(0x40C, 0x80000000u); }, 1, 8},
      {0x36990C, "A+0x4BD clear", [] { a32(0x40C, 1); }, 0, 5},
      {0x36992C, "A+0x3F4 set", [] { a32(0x3F4, 1); }, 0, 3},
      {0x36992C, "global clear", [] {}, 1, 6},
      {0x36992C, "global set", [] { g32(0x71C0, 1); }, 0, 6},
      // F, the answer of 0x35B9E8.
      {0x369944, "F 0", [] {}, 1, 4, {kF}},
      {0x369944, "F 5", [] {}, 0, 4, {kF}, 5},
      {0x369954, "F -1", [] {}, 1, 4, {kF}, -1},
      {0x369954, "F 0", [] {}, 0, 4, {kF}},
      {0x369964, "F 1", [] { a16(0x40, 0x4001); }, 0, 5, {kF}, 1},
      {0x369964, "F 0, A+0x40 0x4001", [] { a16(0x40, 0x4001); }, 1, 11, {kF}},
      {0x369964, "F 0, A+0x40 0x4000", [] { a16(0x40, 0x4000); }, 0, 11, {kF}},
      {0x369980, "F 0", [] { a16(0x40, 0x4001); }, 0, 5, {kF}},
      {0x369980, "F 2, A+0x40 0x4001", [] { a16(0x40, 0x4001); }, 1, 9, {kF}, 2},
      {0x369980, "F 2, A+0x40 0x4000", [] { a16(0x40, 0x4000); }, 0, 9, {kF}, 2},
      {0x3699A8, "A+0xFA set", [] { a16(0xFA, 1), a32(0x40C, 1); }, 0, 3},
      {0x3699A8, "A+0x40C set", [] { a32(0x40C, 1); }, 1, 6},
      {0x3699A8, "A+0x40C clear", [] {}, 0, 6},
      {0x3699C0, "A+0x16A -1", [] { a16(0x16A, 0xFFFF); }, 1, 3},
      {0x3699C0, "A+0x16A 0", [] {}, 0, 3},
      {0x3699CC, "A+0x16A 0", [] {}, 1, 3},
      {0x3699CC, "A+0x16A 1", [] { a16(0x16A, 1); }, 0, 3},
      // The bands of A+0x4C.
      {0x3699D8, "0x200", [] { a32(0x4C, 0x200); }, 1, 4},
      {0x3699D8, "0x3FF", [] { a32(0x4C, 0x3FF); }, 1, 4},
      {0x3699D8, "0x1FF", [] { a32(0x4C, 0x1FF); }, 0, 4},
      {0x3699D8, "0x400", [] { a32(0x4C, 0x400); }, 0, 4},
      {0x3699D8, "0x80000200", [] { a32(0x4C, 0x80000200u); }, 0, 4},
      {0x3699E8, "0x5FF", [] { a32(0x4C, 0x5FF); }, 1, 4},
      {0x3699E8, "0x600", [] { a32(0x4C, 0x600); }, 0, 4},
      {0x3699F8, "0xA00", [] { a32(0x4C, 0xA00); }, 1, 4},
      {0x3699F8, "0x9FF", [] { a32(0x4C, 0x9FF); }, 0, 4},
      {0x369A08, "0xDFF", [] { a32(0x4C, 0xDFF); }, 1, 4},
      {0x369A08, "0xE00", [] { a32(0x4C, 0xE00); }, 0, 4},
      {0x369A18, "0x200 and 0x4001", [] { a32(0x4C, 0x200), a16(0x40, 0x4001); }, 1, 10},
      {0x369A18, "0x200 and 0x4000", [] { a32(0x4C, 0x200), a16(0x40, 0x4000); }, 0, 10},
      {0x369A18, "0x400 and 0x4001", [] { a32(0x4C, 0x400), a16(0x40, 0x4001); }, 0, 6},
      {0x369A28, "0x5FF and 0x4001", [] { a32(0x4C, 0x5FF), a16(0x40, 0x4001); }, 1, 10},
      {0x369A38, "0xA00 and 0x4001", [] { a32(0x4C, 0xA00), a16(0x40, 0x4001); }, 1, 10},
      {0x369A38, "0xC00 and 0x4001", [] { a32(0x4C, 0xC00), a16(0x40, 0x4001); }, 0, 6},
      {0x369A48, "0xC00 and 0x4001", [] { a32(0x4C, 0xC00), a16(0x40, 0x4001); }, 1, 9},
      {0x369A48, "0xBFF and 0x4001", [] { a32(0x4C, 0xBFF), a16(0x40, 0x4001); }, 0, 5},
      // A+0x54, alone and with F.
      {0x369A70, "1", [] { a16(0x54, 1); }, 1, 4},
      {0x369A70, "0", [] {}, 0, 4},
      {0x369A80, "2", [] { a16(0x54, 2); }, 1, 4},
      {0x369A90, "0", [] {}, 1, 3},
      {0x369A90, "3", [] { a16(0x54, 3); }, 0, 3},
      {0x369A9C, "3", [] { a16(0x54, 3); }, 1, 4},
      {0x369A9C, "1", [] { a16(0x54, 1); }, 0, 4},
      {0x369AAC, "1 and F 0", [] { a16(0x54, 1); }, 1, 8, {kF}},
      {0x369AAC, "1 and F 3", [] { a16(0x54, 1); }, 0, 8, {kF}, 3},
      {0x369AAC, "0: no call", [] {}, 0, 4},
      {0x369AD0, "2 and F 0", [] { a16(0x54, 2); }, 1, 9, {kF}},
      {0x369AD0, "2 and F 1", [] { a16(0x54, 2); }, 0, 9, {kF}, 1},
      {0x369AD0, "0: no call", [] {}, 0, 5},
      {0x369AE0, "0 and F 0", [] {}, 1, 7, {kF}},
      {0x369AE0, "2: no call", [] { a16(0x54, 2); }, 0, 3},
      {0x369AFC, "3 and F 0", [] { a16(0x54, 3); }, 1, 9, {kF}},
      {0x369AFC, "3 and F 1", [] { a16(0x54, 3); }, 0, 9, {kF}, 1},
      {0x369AFC, "2: no call", [] { a16(0x54, 2); }, 0, 4},
      {0x369B20, "1 and F 1", [] { a16(0x54, 1); }, 1, 8, {kF}, 1},
      {0x369B20, "1 and F 0", [] { a16(0x54, 1); }, 0, 8, {kF}},
      {0x369B20, "3: no call", [] { a16(0x54, 3); }, 0, 4, {}, 1},
      {0x369B44, "2 and F -2", [] { a16(0x54, 2); }, 1, 9, {kF}, -2},
      {0x369B44, "0: no call", [] {}, 0, 5, {}, 1},
      {0x369B54, "0 and F 1", [] {}, 1, 7, {kF}, 1},
      {0x369B54, "2: no call", [] { a16(0x54, 2); }, 0, 3, {}, 1},
      {0x369B74, "3 and F 1", [] { a16(0x54, 3); }, 1, 9, {kF}, 1},
      {0x369B74, "3 and F 0", [] { a16(0x54, 3); }, 0, 9, {kF}},
      {0x369B74, "1: no call", [] { a16(0x54, 1); }, 0, 4, {}, 1},
      // The three halfwords A+0x628, +0x62A, +0x62C against -0x14 and 0x215.
      {0x369B98, "all below", [] { a16(0x628, 0xFFEB), a16(0x62A, 0xFFEB), a16(0x62C, 0x8000); }, 1, 11},
      {0x369B98, "below, below, high", [] { a16(0x628, 0xFFEB), a16(0x62A, 0xFFEB), a16(0x62C, 0x215); }, 0, 11},
      {0x369B98, "below, then -0x14", [] { a16(0x628, 0xFFEB), a16(0x62A, 0xFFEC), a16(0x62C, 0xFFEB); }, 0, 8},
      {0x369B98, "-0x14 first", [] { a16(0x628, 0xFFEC), a16(0x62A, 0xFFEB), a16(0x62C, 0xFFEB); }, 0, 6},
      {0x369B98, "0x214 first", [] { a16(0x628, 0x214), a16(0x62A, 0x215), a16(0x62C, 0x215); }, 0, 6},
      {0x369B98, "all high", [] { a16(0x628, 0x215), a16(0x62A, 0x7FFF), a16(0x62C, 0x215); }, 1, 14},
      {0x369B98, "high, then 0x214", [] { a16(0x628, 0x215), a16(0x62A, 0x214), a16(0x62C, 0x215); }, 0, 10},
      {0x369B98, "high, high, below", [] { a16(0x628, 0x215), a16(0x62A, 0x215), a16(0x62C, 0xFFEB); }, 0, 14},
      {0x369BFC, "separation 0x1D00", [] { g32(0x74C8, 0x1D00); }, 1, 3},
      {0x369BFC, "separation 0x1D01", [] { g32(0x74C8, 0x1D01); }, 0, 3},
      {0x369BFC, "separation 0xFFFFFFFF", [] { g32(0x74C8, 0xFFFFFFFFu); }, 0, 3},
      {0x369C08, "G equal to F", [] {}, 0, 8, {kF, kG}, 3, 3},
      {0x369C08, "G other than F", [] {}, 1, 8, {kF, kG}, 3, 4},
      {0x369C08, "G -1, F 0x7FFF", [] {}, 1, 8, {kF, kG}, 0x7FFF, -1},
      // The outcome case.
      {0x369C28, "A+0xB4 0: no call", [] {}, 0, 3, {}, 0, 0, 1},
      {0x369C28, "the flag 0", [] { a16(0xB4, 0xFFFF); }, 0, 7, {kFlag}},
      {0x369C28, "the global set", [] { a16(0xB4, 0xFFFF), g32(0x71C0, 1); }, 0, 10, {kFlag}, 0, 0, 1},
      {0x369C28, "limit at the count", [] { a16(0xB4, 0xFFFF), g16(0x747E, 5), g32(0x71EC, 5); }, 1, 15, {kFlag}, 0,
       0, 1},
      {0x369C28, "limit 0x8000 above 0x7FFF, A at k",
       [] { a16(0xB4, 0x8000), g16(0x747E, 0x8000), g32(0x71EC, 0x7FFF), g16(0x7480, 3), a16(0x5A, 3); }, 1, 20,
       {kFlag}, 0, 0, 1},
      {0x369C28, "B at k", [] { a16(0xB4, 0xFFFF), g16(0x747E, 6), g32(0x71EC, 0xFFFFFFFFu), g16(0x7480, 3),
                                  a16(0x5A, 2), b16(0x5A, 3); },
       1, 24, {kFlag}, 0, 0, 1},
      {0x369C28, "both below k", [] { a16(0xB4, 0xFFFF), g16(0x747E, 6), g16(0x7480, 3), a16(0x5A, 2), b16(0x5A, 2); },
       0, 24, {kFlag}, 0, 0, 1},
      {0x369C28, "k 0x8000 against 0x7FFF", [] { a16(0xB4, 0xFFFF), g16(0x747E, 6), g16(0x7480, 0x8000),
                                                   a16(0x5A, 0x7FFF), b16(0x5A, 0xFFFF); },
       0, 24, {kFlag}, 0, 0, 1},
      {0x369C8C, "always 0", [] { a8(0x132, 1); }, 0, 1},
      // Halfwords and words with the top bit set, bytes above 0x7F, and values at the bounds.
      {0x36948C, "A+0x132 0x80", [] { a8(0x132, 0x80); }, 1, 3},
      {0x369498, "S 0x8001 is not the code 1", [] { a16(0x172, 0x8001); }, 0, 9},
      {0x369498, "S the code, R+4 0x8000 below the global 0xFFFFFFFF",
       [] { a16(0x172, 1), r16(4, 0x8000), g32(0x71BC, 0xFFFFFFFFu); }, 0, 12},
      {0x369498, "S the flagged code", [] { ram(kR)[3] |= 0x80, a16(0x172, 1), r16(4, 5), g32(0x71BC, 5); }, 1, 14},
      {0x3694D8, "S 2, R+4 0x8000 below the global 0xFFFFFFFF", [] { a16(0x172, 2), r16(4, 0x8000), g32(0x71BC, 0xFFFFFFFFu); }, 0, 9},
      {0x3694D8, "S 7", [] { a16(0x172, 7); }, 0, 14},
      {0x369524, "S 3, R+4 0x8000 below the global 0xFFFFFFFF", [] { a16(0x172, 3), r16(4, 0x8000), g32(0x71BC, 0xFFFFFFFFu); }, 0, 9},
      {0x369524, "S -3", [] { a16(0x172, 0xFFFD); }, 0, 14},
      {0x369524, "S 6", [] { a16(0x172, 6); }, 0, 14},
      {0x369570, "S 4, R+4 0x8000 below the global 0xFFFFFFFF", [] { a16(0x172, 4), r16(4, 0x8000), g32(0x71BC, 0xFFFFFFFFu); }, 0, 9},
      {0x369570, "S -4", [] { a16(0x172, 0xFFFC); }, 0, 14},
      {0x369570, "S 5", [] { a16(0x172, 5); }, 0, 14},
      {0x3695BC, "S 5, R+4 0x8000 below the global 0xFFFFFFFF", [] { a16(0x172, 5), r16(4, 0x8000), g32(0x71BC, 0xFFFFFFFFu); }, 0, 9},
      {0x3695BC, "S -5", [] { a16(0x172, 0xFFFB); }, 0, 14},
      {0x3695BC, "S 8", [] { a16(0x172, 8); }, 0, 14},
      {0x369628, "common bit 2 only", [] { a8(0x132, 1), a16(0xD0, 0x0003), b16(0xD2, 0x0002); }, 0, 8},
      {0x369628, "common bit 1 only", [] { a8(0x132, 1), a16(0xD0, 0x0001), b16(0xD2, 0x0003); }, 0, 8},
      {0x369658, "B+0x17A 0x8020", [] { b16(0x17A, 0x8020); }, 1, 4},
      {0x369694, "low bits 0", [] { b16(0xCA, 1), b16(0xCC, 8); }, 0, 8},
      {0x3696B4, "B+0xCA 1", [] { b16(0xCA, 1); }, 0, 3},
      {0x3696C0, "bits 0x407 give 3", [] { b32(0xCC, 3); }, 0, 5},
      {0x369750, "A+0x42 0x8000", [] { a16(0x42, 0x8000); }, 0, 3},
      {0x36975C, "A+0x42 0x8001", [] { a16(0x42, 0x8001); }, 0, 5},
      {0x369764, "A+0x42 0x8003", [] { a16(0x42, 0x8003); }, 0, 5},
      {0x36976C, "A+0x42 0x8002", [] { a16(0x42, 0x8002); }, 0, 5},
      {0x369774, "B+0x42 0x8000", [] { b16(0x42, 0x8000); }, 0, 3},
      {0x369780, "B+0x42 0x8001", [] { b16(0x42, 0x8001); }, 0, 4},
      {0x369790, "B+0x42 0x8003", [] { b16(0x42, 0x8003); }, 0, 4},
      {0x3697A0, "B+0x42 0x8002", [] { b16(0x42, 0x8002); }, 0, 4},
      {0x3697B0, "step 5 below P+0x2D 0x90", [] { b16(0xD0, 0x412), b16(0xC4, 5), ram(kP)[0x2D] = 0x90; }, 1, 13},
      {0x3697B0, "separation 0x80000000", [] { b16(0xD0, 0x412), b16(0xC4, 5), ram(kP)[0x2D] = 5, g32(0x74C8, 0x80000000u); },
       0, 13},
      {0x3697E4, "A+0x160 1", [] { a32(0x160, 1); }, 0, 3},
      {0x3697FC, "A+0x160 0x80000000", [] { a32(0x160, 0x80000000u); }, 1, 3},
      {0x369814, "A+0x3F0 0x80000000", [] { a32(0x3F0, 0x80000000u); }, 1, 5},
      {0x369888, "R+4 0x8000 below the separation 0x80000000",
       [] { b32(0xCC, 4), r16(4, 0x8000), g32(0x74C8, 0x80000000u); }, 0, 13},
      {0x3698BC, "A+0x40 negative", [] { b32(0xCC, 4), a16(0x40, 0x8000); }, 0, 8},
      {0x3698DC, "B+0x135 1", [] { b8(0x13A, 1), b8(0x135, 1); }, 0, 6},
      {0x3698DC, "B+0x135 0x80", [] { b8(0x13A, 1), b8(0x135, 0x80); }, 0, 6},
      {0x36992C, "global 0x80000000", [] { g32(0x71C0, 0x80000000u); }, 0, 6},
      {0x369944, "F -1", [] {}, 0, 4, {kF}, -1},
      {0x369944, "F 1", [] {}, 0, 4, {kF}, 1},
      {0x369964, "F 0, A+0x40 negative", [] { a16(0x40, 0x8000); }, 0, 11, {kF}},
      {0x3699A8, "A+0x40C 0x80000000", [] { a32(0x40C, 0x80000000u); }, 1, 6},
      {0x3699CC, "A+0x16A 0x8000", [] { a16(0x16A, 0x8000); }, 0, 3},
      {0x3699F8, "0xC00", [] { a32(0x4C, 0xC00); }, 0, 4},
      {0x369A28, "0x600 and 0x4001", [] { a32(0x4C, 0x600), a16(0x40, 0x4001); }, 0, 6},
      {0x369A48, "0xE00 and 0x4001", [] { a32(0x4C, 0xE00), a16(0x40, 0x4001); }, 0, 5},
      {0x369A48, "0xC00 and negative", [] { a32(0x4C, 0xC00), a16(0x40, 0x8000); }, 0, 9},
      {0x369A70, "0x8001", [] { a16(0x54, 0x8001); }, 0, 4},
      {0x369A80, "0x8002", [] { a16(0x54, 0x8002); }, 0, 4},
      {0x369A80, "3", [] { a16(0x54, 3); }, 0, 4},
      {0x369A90, "0x8000", [] { a16(0x54, 0x8000); }, 0, 3},
      {0x369A90, "1", [] { a16(0x54, 1); }, 0, 3},
      {0x369A9C, "0x8003", [] { a16(0x54, 0x8003); }, 0, 4},
      {0x369A9C, "2", [] { a16(0x54, 2); }, 0, 4},
      {0x369AAC, "0x8001: no call", [] { a16(0x54, 0x8001); }, 0, 4},
      {0x369AAC, "1 and F -1", [] { a16(0x54, 1); }, 0, 8, {kF}, -1},
      {0x369AAC, "1 and F 1", [] { a16(0x54, 1); }, 0, 8, {kF}, 1},
      {0x369AD0, "0x8002: no call", [] { a16(0x54, 0x8002); }, 0, 5},
      {0x369AE0, "0x8000: no call", [] { a16(0x54, 0x8000); }, 0, 3},
      {0x369AE0, "0 and F -1", [] {}, 0, 7, {kF}, -1},
      {0x369AFC, "0x8003: no call", [] { a16(0x54, 0x8003); }, 0, 4},
      {0x369AFC, "3 and F -1", [] { a16(0x54, 3); }, 0, 9, {kF}, -1},
      {0x369B20, "0x8001: no call", [] { a16(0x54, 0x8001); }, 0, 4, {}, 1},
      {0x369B20, "1 and F -1", [] { a16(0x54, 1); }, 1, 8, {kF}, -1},
      {0x369B44, "0x8002: no call", [] { a16(0x54, 0x8002); }, 0, 5, {}, 1},
      {0x369B54, "0x8000: no call", [] { a16(0x54, 0x8000); }, 0, 3, {}, 1},
      {0x369B74, "0x8003: no call", [] { a16(0x54, 0x8003); }, 0, 4, {}, 1},
      {0x369B74, "3 and F -1", [] { a16(0x54, 3); }, 1, 9, {kF}, -1},
      {0x369B98, "below, then 5", [] { a16(0x628, 0xFFEB), a16(0x62A, 5), a16(0x62C, 0xFFEB); }, 0, 8},
      {0x369B98, "below, below, -0x14", [] { a16(0x628, 0xFFEB), a16(0x62A, 0xFFEB), a16(0x62C, 0xFFEC); }, 0, 11},
      {0x369B98, "high, then negative", [] { a16(0x628, 0x215), a16(0x62A, 0x8000), a16(0x62C, 0x215); }, 0, 10},
      {0x369C28, "A at 0x8000 below k", [] { a16(0xB4, 0xFFFF), g16(0x747E, 6), g16(0x7480, 3), a16(0x5A, 0x8000),
                                             b16(0x5A, 2); },
       0, 24, {kFlag}, 0, 0, 1},
  };
  // The list is built on the first call and shared by reference. Its lambdas capture nothing and
  // hold no state, so the same rows can be run again for the second index.
  return k;
}

// Runs the rows twice, once for each index, and checks the answer, the path's charge, the calls
// and the side effects together. A change to one body should disturb only that body's rows; a
// change to the frame or exit shifts the charge of each row.
TEST_F(EntryTest, EveryCaseBodyGivesItsValueThroughTheCommonExit) {
  // Marks the bodies that have a row. The loop at the end fails for a body without one, so a new
  // entry in kBodies also needs a row in cases().
  std::vector<bool> seen(kBodyCount, false);
  // The index passed on as a signed halfword, with its top bit set and clear.
  for (const i16 index : {kIndex, i16{1}})
  for (const Case& k : cases()) {
    SCOPED_TRACE(testing::Message() << std::hex << k.body << " " << k.what << " index " << std::dec << index);
    const u32 code = code_of(k.body);
    // Must stop the test and not just record a failure: an address missing from kBodies gives
    // 0xFF, which would index past the 79 elements of `seen`.
    ASSERT_LT(code, kBodyCount);
    seen[code] = true;
    harness::reset_run();
    // Set anew for each row, after the reset, so that no row runs with the answers of the one
    // before.
    answers(k.f, k.g, k.flag);
    g_index = index;
    const harness::Outcome o = harness::checked_run(kTest, setup(code, k.set));
    // Restored before the checks, so that even a failing row leaves the shared index at its
    // default.
    g_index = kIndex;
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    // Frame, flag test, dispatch and exit cost 30 for an unflagged code. The row "A+0x132 set"
    // adds 3 for a total of 33. The flagged row of 0x369498 lists 14 and not 12, because the
    // pre-test with B+0x129 clear costs 2 more.
    EXPECT_EQ(o.cycles, kAround + k.cycles);
    EXPECT_EQ(call_targets(o), k.calls);
    for (const harness::StubCall& call : o.calls)
      if (call.target == kF || call.target == kG) {
        // Both calls must receive A+0x1E with its sign: for -3 the argument is the extension of
        // 0xFFFFFFFD, for 1 it is plain 1.
        EXPECT_EQ(call.a[0], sx(static_cast<u32>(i32{index})));
      }
    // These three bodies store 1 in A+0x4BA whether they answer 0 or 1. For the other bodies the
    // byte must still be the 0 that place() wrote, so a stray store there is caught even though
    // the setup permits it.
    const bool flags = k.body == 0x3698F4 || k.body == 0x369900 || k.body == 0x36990C;
    EXPECT_EQ(ram(kA + 0x4BA)[0], flags ? 1 : 0);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // The list holds the registers that may differ, v0 among them since it carries the answer. The
    // saved registers are not in it: the routine keeps A, B and R in s0 to s2 and must give back
    // the caller's values.
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, gp, sp, ra}));
  }
  // Compares the rows run with the body list and prints the address of a body that was never
  // reached.
  for (u32 b = 0; b < kBodyCount; ++b) EXPECT_TRUE(seen[b]) << std::hex << kBodies[b];
}

// The flagged pre-test, with the case 0x36982C (answers 1) behind it.
TEST_F(EntryTest, TheFlaggedPreTestComparesBWithTheTableValue) {
  // With bit 7 of the code set and B+0x129 not 0, the routine calls F and compares B+0x129 with F
  // + 1. If R+4 is not 0 they must be equal, if it is 0 they must differ; otherwise the answer is
  // 0 and the body is not run. Since 0x36982C answers 1, the result shows directly whether the
  // pre-test let the code through.
  const struct {
    const char* what;
    bool flag;
    // Read as an unsigned byte and compared at full width: 0xFF equals F 0xFE + 1. F -113 + 1 is
    // -112, whose low byte is 0x90, yet a byte of 0x90 is not equal to it. Comparing only low
    // bytes would reverse both rows with 0x90.
    u8 b129;
    u16 r4;
    i16 f;
    u64 v0;
    // The sum is entry, body and exit. Without the flag it is 12 + 11 before the body, a clear
    // B+0x129 adds 2, and a passed compare brings it to 35. A refusal replaces the body's 2 with 1
    // and skips the dispatch.
    u64 cycles;  // to the body or to the 0 answer's exit
    // False both without the flag and with B+0x129 clear: in those cases F must not be asked at
    // all.
    bool calls;
  } cases[] = {
      {"no flag", false, 5, 7, 3, 1, 23 + 2 + 7, false},
      {"B+0x129 clear, R+4 set", true, 0, 7, 3, 1, 25 + 2 + 7, false},
      {"B+0x129 clear, R+4 clear", true, 0, 0, 4, 1, 25 + 2 + 7, false},
      {"R+4 set, B+0x129 is F + 1", true, 5, 7, 4, 1, 35 + 2 + 7, true},
      {"R+4 set, B+0x129 is not", true, 5, 7, 3, 0, 22 + 1 + 7, true},
      {"R+4 set, 0xFF is F + 1", true, 0xFF, 1, 0xFE, 1, 35 + 2 + 7, true},
      {"R+4 set, F -1 gives 0", true, 0xFF, 1, -1, 0, 22 + 1 + 7, true},
      {"R+4 clear, B+0x129 is F + 1", true, 5, 0, 4, 0, 24 + 1 + 7, true},
      {"R+4 clear, B+0x129 is not", true, 5, 0, 5, 1, 35 + 2 + 7, true},
      {"R+4 set, 0x90 is not F -113 + 1", true, 0x90, 7, -113, 0, 22 + 1 + 7, true},
      {"R+4 clear, 0x90 is not F -113 + 1", true, 0x90, 0, -113, 1, 35 + 2 + 7, true},
  };
  // The index handed to F with its top bit set and clear.
  for (const i16 index : {kIndex, i16{1}})
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.what << " index " << index);
    harness::reset_run();
    answers(k.f, 0, 0);
    g_index = index;
    // Gives 0x24 without the flag and 0xA4 with it. Both must reach the same body once the
    // pre-test has passed.
    const u32 code = code_of(0x36982C) | (k.flag ? 0x80 : 0);
    const harness::Outcome o = harness::checked_run(kTest, setup(code, [k] {
                                                      b8(0x129, k.b129);
                                                      r16(4, k.r4);
                                                    }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.cycles, k.cycles);
    // The initializer reads g_index during the run above, so it can be reset only from here on.
    g_index = kIndex;
    EXPECT_EQ(call_targets(o), k.calls ? std::vector<u32>{kF} : std::vector<u32>{});
    // Guards the index into o.calls, which is empty for the rows that make no call.
    if (k.calls) {
      EXPECT_EQ(o.calls[0].a[0], sx(static_cast<u32>(i32{index})));
    }
  }
}

// Codes 0x60-0x7F answer 0 before the table; the flag bit is never part of
// the code, and two codes may name one body.
TEST_F(EntryTest, TheCodeIsSevenBitsAndAbove0x5FAnswersZero) {
  // Covers 0x60 to 0x7F and, with the flag, 0xE0 to 0xFF. Both ranges have low seven bits above
  // 0x5F, the last code the table holds.
  for (u32 code = 0x60; code < 0x100; ++code) {
    if (code >= 0x80 && code < 0xE0) continue;  // flagged codes of the table: below
    SCOPED_TRACE(code);
    harness::reset_run();
    // Fills the 32 words behind the table with a body that answers 1. A routine that read past
    // word 95 would then return 1, so the expected 0 proves the range check and not just lucky
    // memory.
    const harness::Outcome o = harness::checked_run(kTest, setup(code, [] {
                                                      for (u32 k = kCodes; k < 0x80; ++k)
                                                        wr32(kTable + 4 * k, 0x36982C);  // what lies past it
                                                    }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    // The unflagged path costs 25 in all and the flagged one 27. The difference is the pre-test
    // leaving early because place() cleared B+0x129.
    EXPECT_EQ(o.cycles, code < 0x80 ? 12u + 5u + 1u + 7u : 14u + 5u + 1u + 7u);
    // No probe may fall between the range check and the last body, so neither the dispatch nor a
    // case before 0x369C8C was entered. 0x369C8C itself is left out of the ban: it is the case
    // that answers 0 for a charge of 1.
    for (const u32 p : harness::probes()) EXPECT_FALSE(p > 0x369488 && p < 0x369C8C) << std::hex << p;
  }
  // The flagged code with B+0x129 clear: the body of its low seven bits.
  const harness::Outcome flagged =
      harness::checked_run(kTest, setup(0x80 | code_of(0x369648), [] { b8(0x130, 0x42); }));
  // The code was 0x89, and the byte of B+0x130 comes back, so the table was indexed with 9 and not
  // with 137.
  EXPECT_EQ(flagged.ctx.gpr[v0].lo, 0x42u);
  // Code 79 + 9 names the body of code 9 in the tests' table.
  const harness::Outcome shared = harness::checked_run(kTest, setup(kBodyCount + 9, [] { b8(0x130, 0x17); }));
  // Code 88 reaches the table's second copy of the bodies and must behave just like code 9.
  EXPECT_EQ(shared.ctx.gpr[v0].lo, 0x17u);
  // Pins the position that code 88 depends on. If the body list were reordered, this line would
  // fail and explain the mismatch above.
  EXPECT_EQ(kBodies[9], 0x369648u);
}

// A state of 0 calls 0x36BFA0 with A and B; here its tail in unit 0x36C000
// is a stub, so S stays 0 and is compared as read again.
TEST_F(EntryTest, AStateOfZeroCallsTheClassificationWithTheRecords) {
  // The five bodies that read the state A+0x172, codes 1 to 5. place() leaves the state at 0, the
  // value that makes them ask for a classification first.
  for (const u32 body : {0x369498u, 0x3694D8u, 0x369524u, 0x369570u, 0x3695BCu}) {
    SCOPED_TRACE(testing::Message() << std::hex << body);
    harness::reset_run();
    // R+4 is 3 and the global it is compared with is 0, so a threshold failure cannot be the
    // reason for the answer 0.
    const harness::Outcome o = harness::checked_run(kTest, setup(code_of(body), [] { r16(4, 3); }));
    // Checked with ASSERT because the next lines read o.calls[0].
    ASSERT_EQ(call_targets(o), std::vector<u32>{0x36C11C});  // A+0x132 clear: the state -1 store
    // The routine was given R, A, B; the classification gets A and B, moved up by one place.
    EXPECT_EQ(o.calls[0].a[0], kA);
    EXPECT_EQ(o.calls[0].a[1], kB);
    // The stub stores no state, so the value read again is still 0. It matches neither code 1 nor
    // one of the states 2 to 9 the other bodies accept.
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  }
}

// A table word inside a body, at no entry, halts with the frame made.
TEST_F(EntryTest, ATableWordThatNamesNoEntryLeavesThroughTheDispatcher) {
  // The replacement has to be made in this function, which runs after place() has filled the
  // table. 0x369490 lies between the bodies 0x36948C and 0x369498, so it is a code address but no
  // entry.
  const harness::Setup s = setup(5, [] { wr32(kTable + 4 * 5, 0x369490); });  // inside a body
  EXPECT_TRUE(u14_checks::halts_missing(kTest, s, 0x369490));
  // A second run of the same setup, made to look at the registers at the halt. They still hold A,
  // B and R in s0 to s2, which shows that the jump is taken after the frame is made and before the
  // exit restores them.
  const harness::Outcome o = halting_run::run(kTest, s);
  EXPECT_EQ(o.ctx.gpr[s0].lo, kA);
  EXPECT_EQ(o.ctx.gpr[s1].lo, kB);
  EXPECT_EQ(o.ctx.gpr[s2].lo, kR);
}

// Starts a run at each entry in the range, including those in the middle of the routine. It asks
// only that no run fails; the answers are checked by the tests above.
TEST_F(EntryTest, EveryEntryEndsFromTheSweep) {
  // Collects what the sweep prints to stderr, so that it does not flood the test output.
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{kTest, kEnd}});
  // The list holds 101 entries, one of them besides the 100 counted here. An empty list also
  // fails, since the unsigned subtraction wraps to a huge number.
  ASSERT_EQ(mine.size() - 1, 100u);
  harness::Setup s{.init =
                       [](EeContext& c) {
                         // Code 36, whose body answers 1 without reading a field, is enough for
                         // runs that pass through the dispatch. The other bodies are started
                         // directly by the sweep.
                         place(code_of(0x36982C));
                         // An entry past the prologue has not stored anything in the frame, yet
                         // its exit reads the frame back. The slots are therefore filled
                         // beforehand, as if the prologue had run.
                         frame_slot(kSp, 0, kA);  // a made frame
                         frame_slot(kSp, 1, kB);
                         frame_slot(kSp, 2, kR);
                         frame_slot(kSp, 3, 0x1000);
                         arguments(c);
                         // The same assignment the routine makes for itself: A in s0, B in s1 and
                         // R in s2. Entries behind the prologue use these and not the argument
                         // registers.
                         c.gpr[s0].lo = kA;
                         c.gpr[s1].lo = kB;
                         c.gpr[s2].lo = kR;
                       },
                   .writes = entry_test_writes(),
                   .frame = 0x40};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

#else  // U14_REAL_0036C000

// A state of 0 is refreshed through the real 0x36BFA0 and compared as it
// stores it; a stored state is used as it is.
TEST_F(EntryTest, AStateOfZeroIsRefreshedBeforeTheCompare) {
  // B's flags for the states 0x36BFA0 gives with A+0x40 below 0x2AAA and B+0x42 = 0.
  constexpr u32 kTwo = 0x40, kSix = 0x20;
  // Each row gives a stored state and the fields the classification reads, then the state expected
  // afterwards and the answer. Five rows start from 0 and must end with a new state other than 0;
  // the last keeps its 3 although its flags would classify as 2.
  const struct {
    const char* what;
    u32 body;
    // For 0x369498 the code is also the state it looks for, so those rows use 2 to match state 2
    // and reject state 6. The other bodies accept fixed states, and any table code would do; 0x10
    // is used.
    u32 code;  // the table word for it names the body
    u16 stored;
    // When this is 0 the classification stores -1, which reads back as 0xFFFF and matches neither
    // 5 nor 9.
    u8 a132;
    u32 flags;
    u16 after;
    u64 v0;
    // A refresh adds 3 to the charge of the same path with a stored state: 17 against 14 for the
    // bodies with two states, 15 against 12 when 0x369498 matches and 12 against 9 when it does
    // not.
    u64 own;  // the routine's own charges
  } cases[] = {
      {"state 2 for S 2 or 6", 0x3694D8, 0x10, 0, 1, kTwo, 2, 1, kAround + 17},
      {"state 6 for S 2 or 6", 0x3694D8, 0x10, 0, 1, kSix, 6, 1, kAround + 17},
      {"state 2 for S 3 or 7", 0x369524, 0x10, 0, 1, kTwo, 2, 0, kAround + 17},
      {"state -1 for S 5 or 9", 0x3695BC, 0x10, 0, 0, kTwo, 0xFFFF, 0, kAround + 17},
      {"state 2 is the code 2", 0x369498, 2, 0, 1, kTwo, 2, 1, kAround + 15},
      {"state 6 is not the code 2", 0x369498, 2, 0, 1, kSix, 6, 0, kAround + 12},
      {"stored 3 kept for S 3 or 7", 0x369524, 0x10, 3, 1, kTwo, 3, 1, kAround + 14},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    const harness::Setup s = setup(k.code, [k] {
      // Redirects the code's word after place() has written the table. Code 0x10 would otherwise
      // lead to 0x3696C0, and code 2 to 0x3694D8.
      wr32(kTable + 4 * k.code, k.body);
      a16(0x172, k.stored);
      a8(0x132, k.a132);
      // One below 0x2AAA, the largest value that still takes the branch the flag constants are
      // meant for. B+0x42 is already 0 from place().
      a16(0x40, 0x2AA9);
      b32(0xCC, k.flags);
    });
    const harness::Outcome o = harness::checked_run(kTest, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    // Checks the stored halfword and not only the answer, because a wrong state could still give
    // the same 0 or 1.
    EXPECT_EQ(rd16(kA + 0x172), k.after);
    // The classification now runs to its end in real code, so no stub may be reached.
    EXPECT_TRUE(o.calls.empty());
    // o.cycles would include the charges of the real 0x36BFA0. This runs the setup again and
    // counts only what falls in the routine's own range, so the expected numbers do not depend on
    // the path taken in the classification.
    EXPECT_EQ(harness::own_cycles(kTest, kTest, kEnd, s).own, k.own);
  }
}

#endif

}  // namespace
