// The preparation of the two object records 0x36D010 of unit 0x36C000 (with
// the harness probes), the unit's input-block routine 0x36C420 real: the
// records' first halfwords, the stack list of (record, column) pairs with
// its halfwords, the loads, the counters and the fixed series of calls,
// checked as a call trace built from the list of calls the routine is
// described to make. Every other unit is a recording stub, some scripted.
// The table at 0x440940 and the halfwords at 0x4FF690 are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "generated/units/common/object_records.h"
#include "tests/generated/common/object_unit_checks.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using u14_checks::kAny;
using u14_checks::kGp;
using u14_checks::kSp;
using M = kit::UnitInfo<0x36C000>;

constexpr u32 kPrepare = 0x36D010, kPrepareEnd = 0x36D5D0;
constexpr u32 A = object_records::object::kSlot0, B = object_records::object::kSlot1;
constexpr u32 kMode = 0x43B7F8, kCount = 0x43B816, kTable = 0x440940, kHalves = 0x4FF690;
constexpr u32 kList = kSp - 0xD0;  // the frame's list of four (id, halfword) pairs
constexpr u64 kRank = 0x21;        // what 0x35C758 answers
constexpr i16 kHalf = -0x1234;     // the halfword at 0x4FF690 + 2 * kRank
constexpr u16 kH743A = 0x8123, kH7434 = 0x0001;
constexpr u64 kResult = 0xABCDE;  // 0x3768C0's

// The offset is negative and unsigned arithmetic wraps it: -0x7480 becomes 0xFFFF8B80, and the sum
// modulo 2^32 is kGp - 0x7480.
u32 g(i32 off) { return kGp + static_cast<u32>(off); }
u32 rec(u32 k) { return k ? B : A; }
// An id packs the record in bit 0 and the column in bit 1. Id 3 is record B, column 1, at 0x440940
// + 0x60 + 0x30 = 0x4409D0.
u32 element(u32 id) { return kTable + 0x60 * (id & 1) + 0x30 * ((id >> 1) & 1); }
// The element's two words differ from id to id, so a call made with another entry's pair cannot
// match the trace.
u32 w0(u32 id) { return 0x100 + id; }
u32 w1(u32 id) { return 0x200 + id; }

// One input of the preparation together with the scripted answers of its callees. The defaults
// describe the plain run with all four ids, so a case names just what it changes. 0xFF in
// mode_after or mode_later stands for no write, which means these fields cannot ask for a mode
// byte of 0xFF.
struct Case {
  const char* what;
  u8 mode = 0;
  u8 a402 = 0, b402 = 0;
  u64 v = 1;           // 0x3ADF30's answer
  u64 loaded = 0;      // 0x3ADB58's
  u64 other = 0;       // 0x3BFA40's
  u16 h7434 = 0;
  u64 busy = 0;        // 0x3ABCC0's
  u64 slot = 0;        // 0x393838's
  u8 count = 0;        // the byte 0x43B816
  u64 flag0 = 1, flag1 = 0;
  u8 mode_after = 0xFF;  // what 0x3F0C00 leaves in the mode byte (0xFF: unchanged)
  u8 mode_later = 0xFF;  // what 0x3D0620 leaves there
  // Both defaults lie above the 0x20 that 0x368288 is scripted to answer, set_a by just one, so
  // the clamp has work to do in both records.
  u16 set_a = 0x21, set_b = 0x7FFF;  // the records' set numbers +0x28
  u16 h743a = kH743A;
};

// Lays out the guest memory for one case. The records are cleared first and their fields set
// afterwards, so a new field belongs below the memset.
void place(const Case& k) {
  for (const u32 r : {A, B}) std::memset(ram(r), 0, 0x500);
  ram(A)[0x402] = k.a402;
  ram(B)[0x402] = k.b402;
  wr16(A + 0x28, k.set_a);
  wr16(B + 0x28, k.set_b);
  wr16(A + 0x1E, 0x11);
  wr16(B + 0x1E, 0x22);
  for (u32 id = 0; id < 4; ++id) {
    wr32(element(id), w0(id));
    wr32(element(id) + 4, w1(id));
  }
  // The scripted rank 0x21 selects the halfword at 0x4FF690 + 0x42 = 0x4FF6D2, the one entry of
  // that table given a value here.
  wr16(kHalves + 2 * kRank, static_cast<u16>(kHalf));
  ram(kMode)[0] = k.mode;
  ram(kCount)[0] = k.count;
  // The preparation has to clear these four words, and a nonzero seed makes a missing store
  // visible.
  for (const i32 off : {-0x6934, -0x6968, -0x6964, -0x71EC}) wr32(g(off), 0x5555);
  wr16(g(-0x743A), k.h743a);
  wr16(g(-0x7434), k.h7434);
}

// The memory the routine itself may store to, passed to the harness with the setup. The mode byte
// is left out although some stubs change it, because those writes come from the scripts and not
// from the routine.
const harness::Spans kWrites = [] {
  harness::Spans s;
  // The ten bytes at +0x5A are the five halfwords +0x5A to +0x62 that phase 6 clears.
  for (const u32 r : {A, B}) s = s + harness::Spans{{r, 4}, {r + 0x22, 2}, {r + 0x28, 2}, {r + 0x5A, 10}, {r + 0x418, 0x18}};
  return s + harness::Spans{{kGp - 0x7480, 4}, {kGp - 0x71EC, 4}, {kGp - 0x6968, 8}, {kGp - 0x6934, 4}};
}();

// One expected call. An argument left at kAny is not compared, so the trace pins just the
// arguments it states.
struct Want {
  u32 target;
  u64 a0 = kAny, a1 = kAny, a2 = kAny;
};

// The ids of the list in order.
std::vector<u32> list_of(const Case& k) {
  const bool reduced = k.mode == 5 || k.mode == 6;
  std::vector<u32> ids;
  for (u32 kk = 0; kk < 2; ++kk) {
    ids.push_back(kk);
    const bool set402 = (kk ? k.b402 : k.a402) != 0;
    const bool first = !reduced && k.v != 0;  // +0x00 as phase 1 leaves it
    // Column 1 is dropped in modes 5 and 6, and otherwise when the record has +0x402 set while its
    // +0x00 is zero. With a402 = 1 and v = 0 the list is 0, 1, 3; the plain case gives 0, 2, 1, 3,
    // record by record.
    if (!reduced && (!set402 || first)) ids.push_back(kk + 2);
  }
  return ids;
}

// Rebuilds the expected calls from the case alone, in the order of the routine's phases. A change
// to the routine's call order has to be mirrored here, since expect_trace compares position by
// position.
std::vector<Want> trace_of(const Case& k) {
  const bool reduced = k.mode == 5 || k.mode == 6;
  std::vector<Want> t = {{0x3B8AA0}, {0x3D31B8}, {0x353658}, {0x3ADDE8}};
  if (!reduced) t.insert(t.end(), {{0x3ADF30, 0}, {0x3ADF30, 1}});
  const std::vector<u32> ids = list_of(k);
  // All entries are resolved before the list is handed over, so these calls form a loop of their
  // own and do not alternate with the loads below.
  for (const u32 id : ids) t.push_back({0x35C758, w0(id), w1(id)});
  t.push_back({0x35C5D0, kList, ids.size(), 1});
  for (const u32 id : ids) {
    const u32 kk = id & 1, cc = (id >> 1) & 1;
    t.push_back({0x35C8D0, rec(kk), w0(id), w1(id)});
    t.push_back({0x3ADB58, kk, cc});
    // A nonzero answer of 0x3ADB58 takes the first path, where 0x367310 gets the id itself,
    // rebuilt as kk + 2 * cc. Zero takes the path through 0x367450 and then 0x3ADB70.
    if (k.loaded) t.insert(t.end(), {{0x367310, kk + 2 * cc}, {0x3AF540, rec(kk), 0}, {0x344EA8, rec(kk)}});
    else t.insert(t.end(), {{0x367450, rec(kk)}, {0x3ADB70, kk, cc, 1}});
  }
  // The set numbers are passed as signed halfwords: 0x8021 arrives as 0xFFFF8021 sign-extended to
  // 64 bits, and 0xFFFE as -2.
  auto half = [](u16 h) { return sx(static_cast<u32>(static_cast<i32>(static_cast<i16>(h)))); };
  t.insert(t.end(), {{0x368288, half(k.set_a)}, {0x368288, half(k.set_b)}, {0x3BFA40}});
  // The last call of this branch receives 0x77 because 0x367850 is scripted to answer that.
  if (k.other) {
    t.insert(t.end(), {{0x345070}, {0x367850}, {0x3A6EB0, 0x77}});
  } else {
    t.insert(t.end(), {{0x353D58}, {0x353DB0}, {0x353E08}});
    if (k.h7434) {
      t.push_back({0x3ABCC0});
      if (!k.busy) {
        // Unlike the set numbers, this halfword is passed without sign extension: 0x8123 stays
        // 0x8123.
        t.push_back({0x393838, k.h743a});
        // The slot is judged as a signed number. Slot 5 gives the argument 0x45, while -1 skips
        // this call but not the one to 0x367938 after it.
        if (static_cast<i64>(k.slot) >= 0) t.push_back({0x392E00, k.slot + 0x40});
        t.push_back({0x367938, k.h743a});
      }
    }
  }
  t.insert(t.end(), {{0x3ADB90, 1}, {0x3BBC08}, {0x3D2B38, A}, {0x3D2B38, B}, {0x3645D8, 1}, {0x3C1470}, {0x3C1C90},
                     {0x340070, k.h743a}, {0x3D3630, k.h743a}, {0x366DB0, k.h743a}, {0x346600}, {0x344BE0}, {0x3A8B08},
                     {0x3A42B8}, {0x3A5FA0}, {0x3A7198}, {0x3A6BD0}, {0x3420C8, 4}});
  // The local mode follows what the stubs leave in the mode byte, because the routine reads it
  // again after the calls. A mode of 8 that 0x3F0C00 turns into 7 goes on to 0x3D0620, and
  // 0x37BA98 follows only if the byte is still 7 by then.
  u8 m = k.mode;
  if (m == 8) {
    t.push_back({0x3F0C00});
    if (k.mode_after != 0xFF) m = k.mode_after;
  }
  if (m == 7) {
    t.push_back({0x3D0620});
    if (k.mode_later == 0xFF || k.mode_later == m) t.push_back({0x37BA98});
  }
  t.push_back({0x3768C0, A, B, 0});
  return t;
}

class Prepare : public testing::Test {
 protected:
  void SetUp() override { use_every_unit(); }
  // Resets the harness and scripts the callees. A test that wants another answer from a callee
  // scripted here must script it after calling setup, since the later script has to replace the
  // earlier one.
  static harness::Setup setup(const Case& k) {
    harness::reset_run();
    harness::script(0x3ADF30, {k.v, 0, {}});
    harness::script(0x35C758, {kRank, 0, {}});
    harness::script(0x3ADB58, {k.loaded, 0, {}});
    harness::script(0x367310, {0x3100, 0, {}});
    harness::script(0x368288, {0x20, 0, {}});
    harness::script(0x3BFA40, {k.other, 0, {}});
    harness::script(0x367850, {0x77, 0, {}});
    harness::script(0x3ABCC0, {k.busy, 0, {}});
    harness::script(0x393838, {k.slot, 0, {}});
    harness::script(0x3768C0, {kResult, 0, {}});
    harness::script(0x3F0C00, {0, 0, {}});
    harness::script(0x3D0620, {0, 0, {}});
    // These replace the plain scripts above with ones that also write the mode byte, which is how
    // a case changes the mode in the middle of the run.
    if (k.mode_after != 0xFF) harness::script(0x3F0C00, {0, 0, {{ram(kMode), {k.mode_after}}}});
    if (k.mode_later != 0xFF) harness::script(0x3D0620, {0, 0, {{ram(kMode), {k.mode_later}}}});
    return {.init = from_marked(kSp, kGp,
                                [k](EeContext& c) {
                                  // The case is captured by copy, which is needed because some
                                  // tests build the Setup from a temporary Case and run it after
                                  // that temporary is gone.
                                  place(k);
                                  c.gpr[a0].lo = k.flag0;
                                  c.gpr[a1].lo = k.flag1;
                                }),
            .memory = {{ram(A), 0x500}, {ram(B), 0x500}},
            .writes = kWrites};
  }
};

// Compares the calls up to the shorter length and the lengths last, so a missing call is reported
// at the position where the traces part and not just as a wrong count.
void expect_trace(const harness::Outcome& o, const std::vector<Want>& want) {
  for (std::size_t i = 0; i < o.calls.size() && i < want.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "call " << i << std::hex << " 0x" << want[i].target);
    EXPECT_EQ(o.calls[i].target, want[i].target);
    const u64 args[3] = {want[i].a0, want[i].a1, want[i].a2};
    for (u32 r = 0; r < 3; ++r)
      if (args[r] != kAny) {
        EXPECT_EQ(o.calls[i].a[r], args[r]) << "a" << r;
      }
  }
  EXPECT_EQ(o.calls.size(), want.size());
}

TEST_F(Prepare, TheCallsFollowTheModeTheRecordsAndTheAnswers) {
  const Case cases[] = {
      {.what = "mode 0, four entries"},
      {.what = "mode 5: ids 0 and 1 only", .mode = 5},
      {.what = "mode 6 with +0x402 set", .mode = 6, .a402 = 1, .b402 = 1},
      {.what = "both +0x402 set and +0x00 zero", .a402 = 1, .b402 = 1, .v = 0},
      {.what = "+0x402 set but +0x00 1", .a402 = 1, .b402 = 1, .v = 1},
      {.what = "A's +0x402 set, +0x00 zero", .a402 = 1, .v = 0},
      {.what = "loaded entries", .loaded = 3},
      {.what = "0x3BFA40 answers", .other = 1},
      {.what = "gp-0x7434 set, 0x3ABCC0 busy", .h7434 = kH7434, .busy = 1},
      {.what = "gp-0x7434 set, a slot", .h7434 = kH7434, .slot = 5},
      {.what = "gp-0x7434 set, no slot", .h7434 = kH7434, .slot = sx(0xFFFFFFFFu)},
      {.what = "mode 7", .mode = 7},
      {.what = "mode 7 changed by 0x3D0620", .mode = 7, .mode_later = 0},
      {.what = "mode 8", .mode = 8},
      {.what = "mode 8 made 7", .mode = 8, .mode_after = 7},
      {.what = "set numbers with the top bit", .set_a = 0x8021, .set_b = 0xFFFE},
      {.what = "gp-0x7434 set, a slot, gp-0x743A below 0x8000", .h7434 = kH7434, .slot = 5, .h743a = 0x0123},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = setup(k);
    const harness::Outcome o = harness::checked_run(kPrepare, s);
    ASSERT_TRUE(o.finished);
    expect_trace(o, trace_of(k));
    // The routine hands back the answer of its last call, 0x3768C0.
    EXPECT_EQ(o.ctx.gpr[v0].lo, kResult);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // The list as 0x35C5D0 got it: ids with their halfwords, -1 past n.
    const std::vector<u32> ids = list_of(k);
    // The list lies in the routine's frame below sp and is read after the return. In mode 5 there
    // are two ids, so the pairs 2 and 3 must hold -1 in both words.
    for (u32 i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(rd32(kList + 8 * i), i < ids.size() ? ids[i] : 0xFFFFFFFFu);
      // The halfword is widened with its sign: -0x1234 is stored as the word 0xFFFFEDCC.
      EXPECT_EQ(rd32(kList + 8 * i + 4), i < ids.size() ? static_cast<u32>(static_cast<i32>(kHalf)) : 0xFFFFFFFFu);
    }
    // Phase 1, the last entry loaded into each record, the clamped set numbers, the cleared halfwords.
    const bool reduced = k.mode == 5 || k.mode == 6;
    for (const u32 kk : {0u, 1u}) {
      SCOPED_TRACE(kk);
      const u32 r = rec(kk);
      // Phase 1 stores the answer of 0x3ADF30 at +0x00 and the answer with bit 0 flipped at +0x02.
      // In modes 5 and 6 it is not asked, and the pair is 0 and 1.
      EXPECT_EQ(rd16(r + 0x00), reduced ? 0u : static_cast<u32>(k.v & 0xFFFF));
      EXPECT_EQ(rd16(r + 0x02), reduced ? 1u : static_cast<u32>((k.v ^ 1) & 0xFFFF));
      u32 last = kk;
      // Later ids overwrite earlier ones, so the halfword keeps the last entry of the record: from
      // 0, 2, 1, 3 record A ends with 2 and B with 3.
      for (const u32 id : ids)
        if ((id & 1) == kk) last = id;
      EXPECT_EQ(rd16(r + 0x22), last);
      EXPECT_EQ(rd16(r + 0x28), 0x20u);
      for (const u32 off : {0x5Au, 0x5Cu, 0x5Eu, 0x60u, 0x62u}) EXPECT_EQ(rd16(r + off), 0u);
    }
    EXPECT_EQ(rd32(A + 0x41C), 1u);
    EXPECT_EQ(rd32(B + 0x41C), 0u);
  }
}

TEST_F(Prepare, TheCountersAndFlags) {
  // The byte is read unsigned and limited to 4; the results are n + 1 and 2 * n + 1. A count of 3
  // gives 4 and 7, while 0xFF is cut to 4 and gives 5 and 9.
  const struct {
    u8 count;
    u16 h7480, h747e;
  } counts[] = {{0, 1, 1}, {3, 4, 7}, {4, 5, 9}, {5, 5, 9}, {0xFF, 5, 9}};
  for (const auto& n : counts) {
    SCOPED_TRACE(n.count);
    const harness::Outcome o = harness::checked_run(kPrepare, setup({.what = "", .count = n.count}));
    EXPECT_EQ(rd16(g(-0x7480)), n.h7480);
    EXPECT_EQ(rd16(g(-0x747E)), n.h747e);
    for (const i32 off : {-0x6934, -0x6968, -0x6964, -0x71EC}) EXPECT_EQ(rd32(g(off)), 0u) << off;
  }
  // Only the flags' low 16 bits count.
  const struct {
    u64 a0, a1;
    u32 fa, fb;
  } flags[] = {{0x10000, 0xFFFF0001, 0, 1}, {0xFFFF, 0, 1, 0}, {0, 0, 0, 0}, {0x8000, 0x8000, 1, 1}};
  for (const auto& f : flags) {
    SCOPED_TRACE(f.a0);
    const harness::Outcome o = harness::checked_run(kPrepare, setup({.what = "", .flag0 = f.a0, .flag1 = f.a1}));
    // The two flags sit in the frame directly behind the 0x20 bytes of the list, already reduced
    // to 0 or 1.
    EXPECT_EQ(rd32(kSp - 0xD0 + 0x20), f.fa);
    EXPECT_EQ(rd32(kSp - 0xD0 + 0x24), f.fb);
    EXPECT_EQ(rd32(A + 0x41C), f.fa);
    EXPECT_EQ(rd32(B + 0x41C), f.fb);
    EXPECT_EQ(rd32(A + 0x424), f.fa ? 2u : 1u);
  }
}

// Phase 3 tests the mode and the records as they are after 0x35C5D0, which
// here leaves them changed: the list still holds all four ids.
TEST_F(Prepare, Phase3TestsTheModeAndTheRecordsAgain) {
  const struct {
    const char* what;
    std::vector<std::pair<u32, std::vector<u8>>> left;  // what 0x35C5D0 writes
    std::vector<u32> treated;
  } cases[] = {
      {"mode made 5: column 1 skipped", {{kMode, {5}}}, {0, 1}},
      {"mode made 6: column 1 skipped", {{kMode, {6}}}, {0, 1}},
      {"mode made 4: nothing skipped", {{kMode, {4}}}, {0, 2, 1, 3}},
      {"mode made 7: nothing skipped", {{kMode, {7}}}, {0, 2, 1, 3}},
      {"A's +0x402 set and +0x00 cleared: A's column 1 skipped", {{A + 0x402, {1}}, {A, {0, 0}}}, {0, 1, 3}},
      {"B's +0x402 set and +0x00 cleared: B's column 1 skipped", {{B + 0x402, {0x80}}, {B, {0, 0}}}, {0, 2, 1}},
      {"A's +0x402 set, +0x00 still 1", {{A + 0x402, {1}}}, {0, 2, 1, 3}},
      {"A's +0x402 set, +0x00 0x8000", {{A + 0x402, {1}}, {A, {0, 0x80}}}, {0, 2, 1, 3}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const Case base{.what = k.what};
    harness::Setup s = setup(base);
    std::vector<std::pair<u8*, std::vector<u8>>> writes;
    // The bytes are written lowest address first, so {0, 0x80} at the start of A makes its +0x00
    // the halfword 0x8000. That still counts as nonzero and keeps column 1.
    for (const auto& [addr, bytes] : k.left) writes.push_back({ram(addr), bytes});
    harness::script(0x35C5D0, {0, 0, writes});
    const harness::Outcome o = harness::checked_run(kPrepare, s);
    ASSERT_TRUE(o.finished);
    // The calls from the one after 0x35C5D0 up to the first of phase 4.
    std::size_t from = 0;
    while (from < o.calls.size() && o.calls[from].target != 0x35C5D0) ++from;
    ASSERT_LT(from, o.calls.size());
    // The list was complete before the stub changed anything, so its length is 4 in all these
    // cases; skipping happens in the later loop.
    EXPECT_EQ(o.calls[from].a[1], 4u);
    // Steps past the call to 0x35C5D0 itself, so that from names the first call of phase 3.
    std::size_t to = ++from;
    while (to < o.calls.size() && o.calls[to].target != 0x368288) ++to;
    std::vector<Want> want;
    for (const u32 id : k.treated) {
      const u32 kk = id & 1, cc = (id >> 1) & 1;
      want.insert(want.end(), {{0x35C8D0, rec(kk), w0(id), w1(id)}, {0x3ADB58, kk, cc}, {0x367450, rec(kk)},
                               {0x3ADB70, kk, cc, 1}});
    }
    // This has to stop the test on a mismatch, because the loop below indexes the calls by the
    // expected length.
    ASSERT_EQ(to - from, want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(i);
      const harness::StubCall& got = o.calls[from + i];
      EXPECT_EQ(got.target, want[i].target);
      const u64 args[3] = {want[i].a0, want[i].a1, want[i].a2};
      for (u32 r = 0; r < 3; ++r)
        if (args[r] != kAny) {
          EXPECT_EQ(got.a[r], args[r]) << "a" << r;
        }
    }
    // +0x22: the last id treated of each record.
    for (const u32 kk : {0u, 1u}) {
      u32 last = kk;
      for (const u32 id : k.treated)
        if ((id & 1) == kk) last = id;
      EXPECT_EQ(rd16(rec(kk) + 0x22), last) << kk;
    }
  }
}

// 0x367310 gets record+0x22 as it is after 0x3ADB58, read signed: here
// 0x3ADB58 leaves 0x8001 in A's.
TEST_F(Prepare, TheLoadedEntrysHalfwordIsReadAfterTheTest) {
  harness::Setup s = setup({.what = "", .loaded = 3});
  // Replaces the script from setup. The stub writes the bytes 01 80 to A's +0x22 whenever it is
  // called, which is after the routine has stored the id there.
  harness::script(0x3ADB58, {3, 0, {{ram(A + 0x22), {0x01, 0x80}}}});
  const harness::Outcome o = harness::checked_run(kPrepare, s);
  ASSERT_TRUE(o.finished);
  std::vector<u64> got;
  for (const harness::StubCall& k : o.calls)
    if (k.target == 0x367310) got.push_back(k.a[0]);
  const u64 a = sx(0xFFFF8001u);
  // A's two entries pass the stub's 0x8001 sign-extended instead of 0 and 2, while B's +0x22 is
  // untouched by the stub and passes its own ids 1 and 3.
  EXPECT_EQ(got, (std::vector<u64>{a, a, 1, 3}));  // ids 0, 2, 1, 3
  EXPECT_EQ(rd16(A + 0x22), 0x8001u);
  EXPECT_EQ(rd16(B + 0x22), 3u);
}

// Mode 5 with nothing to load: phase 1 and 2 twice over their short paths, two entries resolved,
// two filled, two loaded through 0x367450, the calls without 0x3BFA40's branch or phase 7.
TEST_F(Prepare, ItsOwnChargesFollowThePlacedLayout) {
  EXPECT_EQ(harness::own_cycles(kPrepare, kPrepare, kPrepareEnd, setup({.what = "", .mode = 5})).own, 377u);
}

// The order of phase 6's stores.
TEST_F(Prepare, TheHalfwordsOfPhase6AreClearedInTheirOrder) {
  const harness::Outcome o = harness::checked_run(kPrepare, setup({.what = ""}));
  std::vector<u32> got;
  // Collects the stores to the five halfwords of both records in the order they were made. B's
  // offsets are raised by 0x1000 to tell them apart, so 0x1060 is B's +0x60.
  for (const harness::Span& st : o.stores)
    for (const u32 r : {A, B})
      if (st.addr >= r + 0x5A && st.addr < r + 0x64) got.push_back((r == B ? 0x1000 : 0) + st.addr - r);
  EXPECT_EQ(got, (std::vector<u32>{0x1060, 0x105A, 0x5A, 0x5E, 0x5C, 0x105E, 0x105C, 0x62, 0x60, 0x1062}));
}

TEST_F(Prepare, TheSweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  harness::Setup s = setup({.what = ""});
  // The sweep also starts in the middle of the routine, where the saved registers and the frame
  // would already be filled. The init therefore supplies usable values for s0 to fp and a return
  // address, and replaces the one from setup.
  s.init = [](EeContext& c) {
    place({.what = ""});
    u14_checks::frame_slot(kSp, 0xC, 0x1000);  // ra at +0xC0 of the frame
    c.gpr[ee_regs::sp].lo = kSp;
    c.gpr[ee_regs::gp].lo = kGp;
    c.gpr[s0].lo = 0;
    c.gpr[s1].lo = A;
    c.gpr[s2].lo = 0x440000;
    c.gpr[s3].lo = 2;
    c.gpr[s4].lo = 0;
    c.gpr[s5].lo = kSp;
    c.gpr[s6].lo = A;
    c.gpr[s7].lo = 0;
    c.gpr[fp].lo = B;
  };
  s.max_dispatches = 400;
  s.writes = kWrites;
  s.frame = 0xD0;
  const std::vector<u32> mine = harness::entries_in<M>({{kPrepare, kPrepareEnd}});
  // The count is pinned so that the sweep cannot lose entries unnoticed when the range or the
  // entry list changes.
  ASSERT_EQ(mine.size() - 1, 58u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<M>(mine, s)));
}

}  // namespace
