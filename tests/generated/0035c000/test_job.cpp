// The job record's request slot, flag readers, codes and scan reports of
// unit 0x35C000 (with the harness probes) on a fixture record at 0x617300.
// Every call runs in the three modes of the harness.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "generated/units/common/dialog_records.h"
#include "tests/generated/common/dialog_run.h"

namespace {

using namespace unit_test;
using u13_dialog::kSp;
namespace job = dialog_records::job;
using L = kit::UnitInfo<0x35C000>;

// These are entry addresses to hand to call, not offsets in the record. kFoundMask here and
// job::kFoundMask are different things: the first is run, the second goes to word, and a mix-up of
// the two would still compile.
constexpr u32 kRequest = 0x35E808, kMasked = 0x35E8D8, kFlags = 0x35E920, kFirstMissing = 0x35EA48,
              kFoundMask = 0x35EA80, kResultCode = 0x35EA90, kRefresh = 0x35ED68, kStateCode = 0x35F2D8;

// The second member of a span is its length, so this permits stores anywhere in the record. Tests
// of routines that only read leave the list empty instead.
Spans record_writes() { return {{job::kRecord, job::kEnd}}; }


// Each test starts from a zeroed record, but the cases inside a test share it. A loop must
// therefore set again every field its routine reads, or the previous case's stores leak into the
// next one.
class U13Job : public UnitTest<0x35C000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    std::memset(ram(job::kRecord), 0, job::kEnd);
  }
  // A run on the record as it stands (each mode starts from it).
  static harness::Outcome call(u32 routine, std::function<void(EeContext&)> regs = {}, Spans writes = {}) {
    // What the routine stored stays in the record afterwards, which is why the tests can read
    // results back through word once this returns.
    return u13_dialog::run_on(routine, {{job::kRecord, job::kEnd}}, std::move(regs), std::move(writes));
  }
  // Two arguments write a field and one reads it. Both take an offset from the start of the
  // record, which job::at turns into an address.
  static void word(u32 off, u32 v) { wr32(job::at(off), v); }
  static u32 word(u32 off) { return rd32(job::at(off)); }
};

// ---- the request slot ----------------------------------------------------------------

TEST_F(U13Job, RequestPlacesTheCodeOnlyInAFreeSlot) {
  // A slot counts as free only when it is exactly zero. The test is not one of sign, so 0x80000000
  // is refused just like 5.
  const struct {
    const char* what;
    u32 slot, code;
    u64 v0;
    u32 slot_after, continuation_after;
    u64 cycles;
  } cases[] = {
      {"free", 0, 0x12, 0, 0x12, 1, 9},
      // Code 0 is placed too, which leaves the slot free.
      {"code 0", 0, 0, 0, 0, 1, 9},
      {"taken", 5, 0x12, 1, 5, 7, 7},
      {"taken by a negative code", 0x80000000u, 3, 1, 0x80000000u, 7, 7},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    word(job::kSlot, k.slot);
    // The 7 is a marker: a placed request overwrites it with 1, and a refused one must leave it
    // alone.
    word(job::kContinuation, 7);
    const u32 code = k.code;
    const harness::Outcome o = call(kRequest, [code](EeContext& c) { c.gpr[a0].lo = code; }, record_writes());
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.ctx.gpr[v1].lo, job::kRecord);
    EXPECT_EQ(word(job::kSlot), k.slot_after);
    EXPECT_EQ(word(job::kContinuation), k.continuation_after);
    EXPECT_EQ(o.cycles, k.cycles);
    // A placed request makes two stores, slot and continuation. The count matters for code 0,
    // where the slot holds 0 before and after and its value alone could not show that it was
    // written.
    EXPECT_EQ(o.stores.size(), k.v0 == 0 ? 2u : 0u);
    // The list names the registers exempt from the check, such as v0 and v1, which the routine
    // changes. All others must come back as they were.
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, gp, sp, ra}));
  }
}

TEST_F(U13Job, FixedRequestsPlaceTheirCodes) {
  const struct {
    u32 routine, code;
  } members[] = {{0x35E838, 0x12}, {0x35E858, 0x1A}, {0x35E878, 0x03}, {0x35E898, 0x10}, {0x35E8B8, 0x25}};
  for (const auto& m : members) {
    for (const bool taken : {false, true}) {
      SCOPED_TRACE(testing::Message() << std::hex << m.routine << (taken ? " taken" : " free"));
      // 0x99 is none of the codes in the table, so a refused request that still wrote its code
      // would show.
      word(job::kSlot, taken ? 0x99 : 0);
      word(job::kContinuation, 0);
      const harness::Outcome o = call(m.routine, {}, record_writes());
      EXPECT_EQ(o.ctx.gpr[v0].lo, taken ? 1u : 0u);
      EXPECT_EQ(word(job::kSlot), taken ? 0x99 : m.code);
      EXPECT_EQ(word(job::kContinuation), taken ? 0u : 1u);
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      // The code is in a0 even when the slot is taken, because it is loaded before the shared
      // request routine looks at the slot.
      EXPECT_EQ(o.ctx.gpr[a0].lo, m.code);
      // 7 of its own and job_request's 9 or 7.
      EXPECT_EQ(o.cycles, taken ? 14u : 16u);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, gp, sp, ra}));
    }
  }
}

TEST_F(U13Job, RequestsWithArgumentsStoreThemOnlyAfterSuccessInTheirOrder) {
  const struct {
    u32 routine, code;
    std::vector<u32> order;  // the parameter words stored, in order
    // Each sum is the routine's own charge plus the shared request's 9 or 7. The own charge drops
    // by one for each argument store that a refusal skips: 24 to 21 for three stores, 20 to 18 for
    // two, 16 to 15 for one.
    u64 cycles_free, cycles_taken;
  } members[] = {
      {0x35E958, 0x1D, {job::kParamAddress, job::kParamIndex, job::kParamBytes}, 24 + 9, 21 + 7},
      {0x35E9B8, 0x20, {job::kParamAddress, job::kParamIndex}, 20 + 9, 18 + 7},
      {0x35EA08, 0x23, {job::kParamIndex}, 16 + 9, 15 + 7},
  };
  // The three values differ from each other and from the 0xEEEEEEEE filler, so an argument stored
  // in the wrong word is caught.
  const u32 args[3] = {0x0B, 0x480, 0x5F7300};
  for (const auto& m : members) {
    for (const bool taken : {false, true}) {
      SCOPED_TRACE(testing::Message() << std::hex << m.routine << (taken ? " taken" : " free"));
      // The free pass before this one left a code in the slot and arguments in the parameter
      // words, so the record is cleared for every pass.
      std::memset(ram(job::kRecord), 0, job::kEnd);
      // The filler tells a word that was never stored from one that was stored as zero.
      for (const u32 off : {job::kParamIndex, job::kParamBytes, job::kParamAddress}) word(off, 0xEEEEEEEE);
      word(job::kSlot, taken ? 0x1A : 0);
      const harness::Outcome o = call(m.routine,
                                      [&args](EeContext& c) {
                                        c.gpr[a0].lo = args[0];
                                        c.gpr[a1].lo = args[1];
                                        c.gpr[a2].lo = args[2];
                                      },
                                      record_writes());
      EXPECT_EQ(o.ctx.gpr[v0].lo, taken ? 1u : 0u);
      EXPECT_EQ(word(job::kSlot), taken ? 0x1A : m.code);
      // Index from a0, address from a1, byte count from a2.
      const auto stored = [&](u32 off) {
        // An argument is expected in the record only if this routine handles it and the slot was
        // free; otherwise the filler must survive.
        return std::find(m.order.begin(), m.order.end(), off) != m.order.end() && !taken;
      };
      EXPECT_EQ(word(job::kParamIndex), stored(job::kParamIndex) ? args[0] : 0xEEEEEEEE);
      EXPECT_EQ(word(job::kParamAddress), stored(job::kParamAddress) ? args[1] : 0xEEEEEEEE);
      EXPECT_EQ(word(job::kParamBytes), stored(job::kParamBytes) ? args[2] : 0xEEEEEEEE);
      // The stores into the record: the slot and continuation, then the arguments.
      const std::vector<u32> record_stores = u13_dialog::stored_offsets(o, job::kRecord, job::kEnd);
      std::vector<u32> want;
      if (!taken) {
        want = {job::kSlot, job::kContinuation};
        want.insert(want.end(), m.order.begin(), m.order.end());
      }
      // Comparing whole lists checks the order as well as the set. For 0x35E958 with a free slot
      // it is slot, continuation, address, index, bytes; with a taken slot it is empty, so a
      // refused request cannot disturb the arguments of the one already waiting.
      EXPECT_EQ(record_stores, want);
      EXPECT_EQ(o.cycles, taken ? m.cycles_taken : m.cycles_free);
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, gp, sp, ra}));
    }
  }
}

// ---- the flag readers --------------------------------------------------------------

TEST_F(U13Job, FlagReadersAddTheWaitingAndMissingBits) {
  // Both readers OR their extra bits into the stored word: 4 when +0x54 is zero, and 0x8000 when
  // the slot or the working word is non-zero. The masked reader also drops 0x3000, so 0x7400
  // becomes 0x4400 and all ones become 0xFFFFCFFF.
  const struct {
    const char* what;
    u32 flags, w54, slot, working;
    u32 masked, plain;  // v0 of job_flags_masked and of job_flags
  } cases[] = {
      {"nothing", 0, 1, 0, 0, 0, 0},
      {"+0x54 = 0 adds 4", 0, 0, 0, 0, 0x4, 0x4},
      {"a request waiting", 0x1, 1, 0x1A, 0, 0x8001, 0x8001},
      {"a request worked on", 0x1, 1, 0, 1, 0x8001, 0x8001},
      {"waiting and worked on", 0, 1, 3, 1, 0x8000, 0x8000},
      {"bits 12 and 13 only the plain reader keeps", 0x3000 | 0x4400, 1, 0, 0, 0x4400, 0x7400},
      {"every bit", 0xFFFFFFFF, 0, 0, 0, 0xFFFFCFFF, 0xFFFFFFFF},
  };
  for (const auto& k : cases) {
    for (const bool masked : {true, false}) {
      SCOPED_TRACE(testing::Message() << k.what << (masked ? " masked" : " plain"));
      word(job::kFlags, k.flags);
      word(job::kResult54, k.w54);
      word(job::kSlot, k.slot);
      word(job::kWorking, k.working);
      const harness::Outcome o = call(masked ? kMasked : kFlags);
      // The 32-bit result is sign-extended to 64 bits, so 0xFFFFCFFF is expected as
      // 0xFFFFFFFFFFFFCFFF.
      const u64 want = sx(masked ? k.masked : k.plain);
      EXPECT_EQ(o.ctx.gpr[v0].lo, want);
      EXPECT_EQ(o.ctx.gpr[a1].lo, want);
      EXPECT_EQ(o.ctx.gpr[a0].lo, sx(k.w54));
      // v1 still holds the slot even when the working word decided the bit, as in the case with
      // slot 0 and working 1, where v1 is 0.
      EXPECT_EQ(o.ctx.gpr[v1].lo, sx(k.slot));
      EXPECT_EQ(o.ctx.gpr[a2].lo, job::kRecord);
      // The added bits exist only in the returned value; the stored flags word is left as it was.
      EXPECT_TRUE(o.stores.empty());
      // The +0xCC load and its test only while the slot is free.
      const u64 base = masked ? 13 : 10;
      // For the masked reader, the case with nothing set costs 13 + 0 + 3 = 16, and a waiting
      // request costs 13 because the working word is not read. The plain reader with every bit set
      // costs 10 + 1 + 3 = 14.
      EXPECT_EQ(o.cycles, base + (k.w54 == 0) + (k.slot == 0 ? 3 : 0));
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, gp, sp, ra}));
    }
  }
}

// The codes by the flags' priority; the record's +0x54 is 1 unless given,
// so bit 2 comes from the flags word.
TEST_F(U13Job, ResultAndStateCodesFollowTheFlagsPriority) {
  // The bits are tested in the order 0, 3, 2, 10, 8, 9, 14, 1 and give codes 9 down to 2; with
  // none set the code is 1. Hence 0x500 gives 6, since bit 10 is tested before bit 8.
  const struct {
    const char* what;
    u32 flags, w54, slot;
    u64 result, state;
    u32 tests;  // priority tests the result code made after the bit-15 test
  } cases[] = {
      {"nothing", 0, 1, 0, 1, 1, 8},
      {"bit 1", 0x2, 1, 0, 2, 2, 8},
      {"bit 0 above all", 0xFFFF7FFF, 1, 0, 9, 9, 1},
      {"bit 3 over 2", 0xC, 1, 0, 8, 8, 2},
      {"bit 2", 0x4 | 0x400, 1, 0, 7, 7, 3},
      {"+0x54 = 0", 0x400, 0, 0, 7, 7, 3},
      {"bit 10 over 8", 0x500, 1, 0, 6, 6, 4},
      {"bit 8 over 9", 0x300, 1, 0, 5, 5, 5},
      {"bit 9 over 14", 0x4200, 1, 0, 4, 4, 6},
      {"bit 14 over 1", 0x4002, 1, 0, 3, 3, 7},
      {"bits 12 and 13 count for nothing", 0x3000, 1, 0, 1, 1, 8},
      // Bit 15 makes the result 0; the state code never tests it.
      {"bit 15 while a request waits", 0x1, 1, 0x12, 0, 9, 0},
      {"bit 15 stored in the flags", 0x8000, 1, 0, 0, 1, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    word(job::kFlags, k.flags);
    word(job::kResult54, k.w54);
    word(job::kSlot, k.slot);
    word(job::kWorking, 0);
    harness::Outcome o = call(kResultCode);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.result);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // job_flags_masked's charge, then 4 for the first test and 3 for each further one.
    const u64 masked = 13 + (k.w54 == 0) + (k.slot == 0 ? 3 : 0);
    const u64 last = k.tests == 8 ? 4 : 0;  // the last path's four words
    // The eighth test is part of the last path, so only seven are charged at 3 each. With nothing
    // set the sum is 4 + 16 + 4 + 21 + 4 + 3 = 52; with bit 0 set it is 4 + 16 + 4 + 3 + 0 + 3 =
    // 30.
    EXPECT_EQ(o.cycles, 4 + masked + 4 + 3 * std::min<u32>(k.tests, 7) + last + 3);
    // Bit 1 and no bit at all both reach the eighth test and share one path. There a0 holds the
    // isolated bit, 2 or 0, which separates result 2 from result 1.
    if (k.tests == 8) {
      EXPECT_EQ(o.ctx.gpr[a0].lo, k.flags & 2u);
      EXPECT_EQ(o.ctx.gpr[v1].lo, 1u);
    }
    // Unlike the result code, this routine takes the record's address in a0. The outcome is
    // overwritten here, so checks on the result code must come before this line.
    o = call(kStateCode, [](EeContext& c) { c.gpr[a0].lo = job::kRecord; });
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.state);
    // Four words of head (five when +0x54 = 0), two a test, the return's two.
    const u32 state_tests = k.state == 1 || k.state == 2 ? 8 : 10 - static_cast<u32>(k.state);
    // With nothing set this is 4 + 0 + 16 + 1 = 21; with +0x54 at zero the state is 7 after three
    // tests, so 4 + 1 + 6 + 2 = 13.
    EXPECT_EQ(o.cycles, 4 + (k.w54 == 0) + 2 * state_tests + (state_tests == 8 ? 1 : 2));
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, gp, sp, ra}));
    EXPECT_TRUE(o.stores.empty());
  }
}

// ---- the scan reports --------------------------------------------------------------

TEST_F(U13Job, FirstMissingNameAndFoundMask) {
  // The answer is the zero-based position of the lowest clear bit among bits 0 to 11, or -1 when
  // all twelve are set. 0x7BF lacks bit 6 and gives 6; 0x80000FFF gives -1 because higher bits are
  // ignored.
  const struct {
    u32 mask;
    i64 first;
  } cases[] = {{0, 0},   {0xFFE, 0},   {0x1, 1},          {0x7FF, 11},        {0xFFF, -1},
               {0x7BF, 6}, {0xFFFFFFFF, -1}, {0x80000FFF, -1}, {0xFFFFF7FF, 11}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.mask);
    word(job::kFoundMask, k.mask);
    harness::Outcome o = call(kFirstMissing);
    EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), k.first);
    EXPECT_EQ(o.ctx.gpr[a0].lo, sx(k.mask));
    // 4 of head, 6 an iteration, then the found test and the return.
    const u64 tested = k.first < 0 ? 12 : static_cast<u64>(k.first) + 1;
    // v1 is the loop counter, already advanced past the bit just tested, so it is one more than
    // the position found and 12 when nothing is missing.
    EXPECT_EQ(o.ctx.gpr[v1].lo, tested);
    // A gap at bit 6 costs 4 + 36 + 5 = 45, and a full mask costs 4 + 72 + 2 = 78.
    EXPECT_EQ(o.cycles, k.first < 0 ? 4 + 6 * 12 + 2 : 4 + 6 * static_cast<u64>(k.first) + 5);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, gp, sp, ra}));
    o = call(kFoundMask);
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(k.mask));
    // This is the upper half of the record's address, left over from forming it.
    EXPECT_EQ(o.ctx.gpr[v1].lo, 0x610000u);
    EXPECT_EQ(o.cycles, 4u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, gp, sp, ra}));
  }
}

// ---- the flags computed afresh ----------------------------------------------------------

TEST_F(U13Job, RefreshBuildsTheStoredFlagsFromTheFields) {
  struct Field {
    // Fields that a case doesn't list stay zero, and zero is not neutral here: four of them raise
    // a bit at zero, so a quiet record has to set all four.
    u32 off, value;
  };
  // The comparisons are signed. A negative +0x50 counts as at most 99 and raises 0x2000, while a
  // negative +0x78 is below 12 and doesn't raise 0x1000.
  const struct {
    const char* what;
    std::vector<Field> fields;
    u32 flags;
  } cases[] = {
      // All fields 0: +0x5C = 0, +0x4C != 2, +0x6C = 0, +0x50 <= 99.
      {"all zero", {}, 0x1 | 0x8 | 0x200 | 0x2000},
      {"the quiet record",
       {{job::kFinished, 1}, {job::kResult4C, 2}, {job::kFound6C, 1}, {job::kResult50, 100}},
       0},
      {"+0x5C negative is non-zero",
       {{job::kFinished, 0xFFFFFFFF}, {job::kResult4C, 2}, {job::kFound6C, 1}, {job::kResult50, 100}},
       0},
      {"+0x50 = 99", {{job::kFinished, 1}, {job::kResult4C, 2}, {job::kFound6C, 1}, {job::kResult50, 99}}, 0x2000},
      {"+0x50 negative",
       {{job::kFinished, 1}, {job::kResult4C, 2}, {job::kFound6C, 1}, {job::kResult50, 0xFFFFFF00}},
       0x2000},
      {"+0x78 = 11",
       {{job::kFinished, 1}, {job::kResult4C, 2}, {job::kFound6C, 1}, {job::kResult50, 100}, {job::kNamesFound, 11}},
       0},
      {"+0x78 = 12",
       {{job::kFinished, 1}, {job::kResult4C, 2}, {job::kFound6C, 1}, {job::kResult50, 100}, {job::kNamesFound, 12}},
       0x1000},
      {"+0x78 negative",
       {{job::kFinished, 1}, {job::kResult4C, 2}, {job::kFound6C, 1}, {job::kResult50, 100},
        {job::kNamesFound, 0x80000000}},
       0},
      {"the non-zero words",
       {{job::kFinished, 1}, {job::kResult4C, 1}, {job::kFound6C, 1}, {job::kResult50, 361}, {job::kWord60, 5},
        {job::kWord64, 1}, {job::kWord68, 0x80000000}, {job::kIdle70, 1}},
       0x2 | 0x8 | 0x100 | 0x400 | 0x4000},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    std::memset(ram(job::kRecord), 0, job::kEnd);
    // Readers' bits not computed here: +0x54 = 0 and a waiting request.
    word(job::kSlot, 0x12);
    // Starting from all ones shows that the word is built anew and not merged with its old value:
    // the quiet record must end at 0.
    word(job::kFlags, 0xFFFFFFFF);
    for (const Field& f : k.fields) word(f.off, f.value);
    // Only the four bytes of the flags word are permitted as a write, so the routine may not touch
    // the fields it reads.
    const harness::Outcome o = call(kRefresh, [](EeContext& c) { c.gpr[a0].lo = job::kRecord; },
                                    {{job::at(job::kFlags), 4}});
    EXPECT_EQ(word(job::kFlags), k.flags);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.flags);
    // The charge is the same for every case, whatever the fields hold.
    EXPECT_EQ(o.cycles, 32u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, gp, sp, ra}));
  }
}

// Every entry of the family from its own label; the with-args members'
// return points find their frames made.
TEST_F(U13Job, EveryEntryStartsAtItsOwnLabel) {
  EXPECT_TRUE(u13_dialog::sweep_clean<L>({{0x35E808, 0x35EB20}, {0x35ED68, 0x35EDE8}, {0x35F2D8, 0x35F370}},
                                         [](EeContext& c) {
                                           // An entry in the middle of a routine skips the code
                                           // that would have loaded the record's address, so the
                                           // registers that may carry it are set beforehand.
                                           for (const u32 r : {a0, s1, s2, s3}) c.gpr[r].lo = job::kRecord;
                                         },
                                         record_writes(), 80));
}

}  // namespace
