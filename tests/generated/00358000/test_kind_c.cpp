// The kind switch C handlers of unit 0x358000 (with the harness probes):
// kind_c_handler_0, the pass resolution by the slot count, kind_c_handler_1
// to _7 and pair_mask_without_2. Unit 0x3CC000 is
// the test's recording stand-in, which also keeps the t0..t2 arguments of
// its pass records; every other unit is a recording stub. The control
// record, the side bytes below gp and the side entries are fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "tests/generated/common/store_order.h"
#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/00358000/written.h"
#include "tests/generated/common/tables_run.h"

namespace {
std::vector<std::array<u64, 3>> g_t_args;  // t0, t1, t2 of each call into unit 0x3CC000
}  // namespace

// Stands in for the whole unit: e is a 1-based entry index, turned into an address through
// I::addr, and an index outside 1..count is recorded as address 0. The t registers are copied
// before stub_enter gets the context, so the values are the ones the caller passed.
void unit_003cc000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x3CC000>;
  // Registers 8 to 10 are t0 to t2, which carry the arguments after a0..a3; the tests read only
  // a0..a3 from the recorded calls, so the rest has to be kept here.
  g_t_args.push_back({c.gpr[8].lo, c.gpr[9].lo, c.gpr[10].lo});
  harness::stub_enter(c, e >= 1 && e <= I::count ? I::addr[e] : 0, d);
}
HARNESS_UNIT_STEP(003cc000)

namespace {

using namespace unit_test;
using namespace u13_358000;
using u13_tables::kGp;
using u13_tables::kSp;

constexpr u32 kHandler0 = 0x359C40;
constexpr u32 kKeyTally = 0x35CB70, kPairTally = 0x35CBC0, kRecordPass = 0x3CD030, kRecordSides = 0x3CD6C0;
constexpr u32 kKind3Pass = 0x3CD298, kClearMark = 0x3B6218, kClearSlot = 0x3BA528, kStreak = 0x3BA4D8;
constexpr u32 kP = control::kAddress, kSides = 0x440940;
// These lie below gp and are indexed by side. Keys and bytes take two bytes a side (kKeys + 2 * j
// and the byte after it), while kEnable and kHalf7470 take one halfword a side, so + 2 means side
// 1 in the expectations.
constexpr u32 kKeys = kGp - 0x7458, kBytes = kGp - 0x7450, kEnable = kGp - 0x7440, kHalf7470 = kGp - 0x7470;
constexpr u32 kHalf7428 = kGp - 0x7428, kHalf747C = kGp - 0x747C, kHalf7400 = kGp - 0x7400;
constexpr u32 kCapped = kGp - 0x7424, kState = kGp - 0x74CE;

// Each test starts with a fresh harness run and an empty g_t_args, so neither scripted state nor
// argument records are carried over from the test before.
class KindC : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    g_t_args.clear();
  }
};


// The inputs that choose a path. The slot count picks nothing, one slot or two; with one slot,
// side20 equal to other means the pass belongs to this side, and unequal means the other side. The
// defaults give one slot, this side, kind 2 and pass 3.
struct Fixture {
  u8 kind = 2, slots = 1, side20 = 0, side21 = 1, other = 0;  // P+0x00, +0x1A, +0x20, +0x21, +0x1C
  i32 pass = 3;
  u8 flip = 0;  // XORed into the side bytes below gp
};

// Side j's key bytes and two further bytes (signed); each byte's top bit is
// set on one side and clear on the other.
constexpr u8 kKey0[] = {0x10, 0x91}, kKey1[] = {0x85, 0x06}, kByte0[] = {0x30, 0xB1}, kByte1[] = {0xF0, 0x71};
// Sign-extends a byte to the 64-bit register value a signed load gives: 0x91 becomes
// 0xFFFFFFFFFFFFFF91, while 0x10 stays 0x10.
u64 sb(u8 b) { return static_cast<u64>(static_cast<i64>(static_cast<i8>(b))); }

// Writes the fixture and gives the remaining fields distinct start values, so that a wrong source
// or a stray store shows up. The record is zeroed first because the later lines fill only part of
// its 0x60 bytes.
void place(const Fixture& f) {
  std::memset(ram(kP), 0, 0x60);
  ram(kP + control::kind.off)[0] = f.kind;
  ram(kP + control::slot_count.off)[0] = f.slots;
  ram(kP + control::other_side.off)[0] = f.other;
  ram(kP + 0x20)[0] = f.side20;
  ram(kP + 0x21)[0] = f.side21;
  wr32(kP + control::pass_counter.off, static_cast<u32>(f.pass));
  // Neighbouring words get different numbers so that sums and moves can be traced: 96 at P+0x34
  // can then be read as its own 52 plus the 44 from P+0x2C.
  wr32(kP + 0x28, 40);
  wr32(kP + 0x2C, 44);
  wr32(kP + 0x30, 48);
  wr32(kP + 0x34, 52);
  wr32(kP + 0x40, 0xAAAA);
  wr32(kP + 0x44, 0xBBBB);
  for (u32 j = 0; j < 2; ++j) {
    ram(kKeys + 2 * j)[0] = kKey0[j] ^ f.flip;
    ram(kKeys + 2 * j + 1)[0] = kKey1[j] ^ f.flip;
    ram(kBytes + 2 * j)[0] = kByte0[j] ^ f.flip;
    ram(kBytes + 2 * j + 1)[0] = kByte1[j] ^ f.flip;
    // 0x5555 marks a halfword as not written. The handlers store small values such as 0, 1 or 9
    // here, so a marker still in place proves that no such store happened.
    for (const u32 a : {kEnable, kHalf7470, kHalf7428}) wr16(a + 2 * j, 0x5555);
    // An entry takes 0x60 bytes and has two word pairs, at +0 and +0x30. For j = 1 and w = 3 the
    // address is kSides + 0x60 + 4 + 0x30 and the value 0x203, so a value names both its side and
    // its word.
    for (u32 w = 0; w < 4; ++w) wr32(kSides + 0x60 * j + 4 * (w % 2) + 0x30 * (w / 2), 0x100 * (j + 1) + w);
  }
  wr16(kHalf747C, 0x5555);
  wr16(kHalf7400, 0x5555);
  ram(kCapped)[0] = 0x55;
  wr16(kState, 0x5555);
}

// The spans the handlers may write, shared by the tests; a routine that stores elsewhere needs its
// extra span added to this list, as handler 1 does for kSecond.
Spans handler_writes() {
  return {{kP, 0x60}, {kEnable, 4}, {kHalf7470, 4}, {kHalf7428, 4}, {kHalf747C, 2}, {kHalf7400, 2},
          {kCapped, 1}, {kState, 2}};
}

// Runs handler 0 with a0 pointing at the record.
harness::Outcome run(const Fixture& f) {
  g_t_args.clear();
  return u13_tables::run_marked(
      kHandler0,
      [&](EeContext& c) {
        // Cleared again inside the set-up, so that g_t_args[0] belongs to the run this set-up
        // prepares even if the runner calls it more than once.
        g_t_args.clear();
        place(f);
        c.gpr[a0].lo = kP;
      },
      handler_writes(), {{ram(kP), 0x60}});
}

// Slot counts other than 1 and 2 end the handler without a call. Zero leaves on a shorter path
// with 1 in v0; 3 and 0xFF take 6 cycles more and leave 2. The value 0xFF also shows that a count
// with its top bit set is not treated as zero.
TEST_F(KindC, Handler0DoesNothingWithoutOneOrTwoSlots) {
  for (const u8 m : {u8{0}, u8{3}, u8{0xFF}}) {
    SCOPED_TRACE(int{m});
    Fixture f;
    f.slots = m;
    const harness::Outcome o = run(f);
    EXPECT_EQ(o.ctx.gpr[v0].lo, m == 0 ? 1u : 2u);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(store_order::addresses(o, kSp), std::vector<u32>{});
    EXPECT_EQ(o.cycles, m == 0 ? 22u : 28u);
  }
}

TEST_F(KindC, Handler0WithTwoSlotsCountsThePair) {
  // The kinds differ in two independent steps: kind 5 leaves out the second pair tally and kind 1
  // leaves out the kClearSlot call, while 0 and 8 do both. The streak call comes last in each
  // case.
  const struct {
    u8 kind;
    bool second_pair, clear_slot;
  } cases[] = {{0, true, true}, {5, false, true}, {1, true, false}, {8, true, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(int{k.kind});
    Fixture f;
    f.kind = k.kind;
    f.slots = 2;
    f.side20 = 1;
    f.side21 = 0;
    const harness::Outcome o = run(f);
    std::vector<u32> want = {kPairTally};
    if (k.second_pair) want.push_back(kPairTally);
    if (k.clear_slot) want.push_back(kClearSlot);
    want.push_back(kStreak);
    ASSERT_EQ(unit_test::call_targets(o), want);
    // The side from P+0x20 (1 here) comes first and the one from P+0x21 second. Each key has a
    // different value on each side, so swapped arguments would fail.
    EXPECT_EQ(o.calls[0].a[0], sb(kKey0[1]));  // side 1's first key, then side 0's
    EXPECT_EQ(o.calls[0].a[1], sb(kKey0[0]));
    if (k.second_pair) {
      EXPECT_EQ(o.calls[1].a[0], sb(kKey1[1]));
      EXPECT_EQ(o.calls[1].a[1], sb(kKey1[0]));
    }
    if (k.clear_slot) {
      // The streak call is the last entry, so the slot call sits at size - 2: index 2 of four
      // calls for kind 0, index 1 of three for kind 5.
      EXPECT_EQ(o.calls[want.size() - 2].a[0], 0u);
    }
    EXPECT_EQ(o.calls.back().a[0], 1u);
    EXPECT_EQ(rd32(kP + 0x28), 41u);
    // Only side 0's halfword is cleared; side 1's keeps its marker, which shows that the index
    // comes from P+0x21 and not from P+0x20.
    EXPECT_EQ(rd16(kHalf7428), 0u);
    EXPECT_EQ(rd16(kHalf7428 + 2), 0x5555u);
    EXPECT_EQ(rd16(kState), 9u);
  }
}

// One slot, the pass's side being this side: the pass is recorded with its
// bytes and the other side's entry, the counter advances (capped at 7 below
// gp), and from the eighth pass on the slot state is reset.
TEST_F(KindC, Handler0WithOneSlotRecordsThePass) {
  // Two values derive from the advanced counter in different ways. The byte at kCapped is its low
  // byte limited to 7, so 300 (0x12C) gives 44 and then 7, and 256 gives 0. The end of the passes
  // tests the full word unsigned against 8, so 256 ends them although its low byte is 0, and -1
  // ends them as 0xFFFFFFFF.
  const struct {
    const char* what;
    u8 kind;
    i32 pass;     // before the call
    u8 capped;    // gp-0x7424 after it
    u16 state;
    bool end;     // the end of the passes
    bool keys;    // the key tallies and P+0x40/+0x44
    u32 tallies;  // calls of 0x35CB70
    bool kind3;   // 0x3CD298
  } cases[] = {
      {"pass 5 to 6", 2, 5, 6, 9, false, false, 0, false},
      {"pass 6 to 7", 2, 6, 7, 9, false, false, 0, false},
      {"pass 7 to 8, kind 2", 2, 7, 7, 12, true, true, 2, false},
      {"pass 7 to 8, kind 0", 0, 7, 7, 9, true, true, 2, false},
      {"pass 7 to 8, kind 3", 3, 7, 7, 17, true, true, 2, true},
      {"pass 7 to 8, kind 5", 5, 7, 7, 17, true, true, 1, false},
      {"pass 7 to 8, kind 6", 6, 7, 7, 12, true, true, 1, false},
      {"pass 7 to 8, kind 7: (7 - 5) & 0xFF is 2, both tallies", 7, 7, 7, 12, true, true, 2, false},
      {"pass 7 to 8, kind 4: (4 - 5) & 0xFF is 0xFF, both tallies", 4, 7, 7, 12, true, true, 2, false},
      {"pass 7 to 8, kind 8", 8, 7, 7, 12, true, false, 0, false},
      {"300 passes: the low byte 44 capped", 2, 299, 7, 12, true, true, 2, false},
      {"256 passes: the low byte 0", 2, 255, 0, 12, true, true, 2, false},
      {"-2 to -1: not below 8 unsigned", 2, -2, 7, 12, true, true, 2, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Fixture f;
    f.kind = k.kind;
    f.pass = k.pass;
    // Equal values at P+0x20 and P+0x1C choose the path for this side; side 0 at P+0x21 then
    // supplies the entry for the second record.
    f.side20 = f.other = 1;
    f.side21 = 0;
    const harness::Outcome o = run(f);
    EXPECT_EQ(rd32(kP + control::pass_counter.off), static_cast<u32>(k.pass + 1));
    EXPECT_EQ(ram(kCapped)[0], k.capped);
    EXPECT_EQ(rd16(kState), k.state);
    EXPECT_EQ(rd32(kP + 0x30), 0u);
    // The word at P+0x2C is added to P+0x34 and then zeroed. The record call still receives 44, so
    // it has to be made before the zeroing.
    EXPECT_EQ(rd32(kP + 0x34), 52u + 44u);
    EXPECT_EQ(rd32(kP + 0x2C), 0u);
    // The pass's record: the counter, side 1's four bytes, the side and the word P+0x2C.
    ASSERT_GE(o.calls.size(), 2u);
    EXPECT_EQ(o.calls[0].target, kRecordPass);
    // The calls get the counter from before the increment, sign-extended: for -2 that is
    // 0xFFFFFFFFFFFFFFFE.
    EXPECT_EQ(o.calls[0].a[0], static_cast<u64>(k.pass));
    EXPECT_EQ(o.calls[0].a[1], sb(kKey0[1]));
    EXPECT_EQ(o.calls[0].a[2], sb(kByte0[1]));
    EXPECT_EQ(o.calls[0].a[3], sb(kKey1[1]));
    // The two record calls come first and both enter 0x3CC000, so index 0 and index 1 mean the
    // same call in g_t_args and in o.calls. This match does not hold for later calls, because
    // calls into other units add nothing to g_t_args.
    EXPECT_EQ(g_t_args[0][0], sb(kByte1[1]));
    EXPECT_EQ(g_t_args[0][1], 1u);
    EXPECT_EQ(g_t_args[0][2], 44u);
    // The sides' record: side 0's entry (P+0x21) and its address.
    EXPECT_EQ(o.calls[1].target, kRecordSides);
    EXPECT_EQ(o.calls[1].a[0], static_cast<u64>(k.pass));
    EXPECT_EQ(o.calls[1].a[1], 0x100u);
    EXPECT_EQ(o.calls[1].a[2], 0x101u);
    EXPECT_EQ(o.calls[1].a[3], 0x102u);
    EXPECT_EQ(g_t_args[1][0], 0x103u);
    // The last argument is the address of side 0's entry itself, in addition to its four words.
    EXPECT_EQ(g_t_args[1][1], kSides);
    // The remaining calls are counted by target, not compared in sequence, because their number
    // depends on the kind.
    u32 tallies = 0, kind3 = 0, cleared = 0;
    for (const harness::StubCall& call : o.calls) {
      tallies += call.target == kKeyTally;
      cleared += call.target == kClearMark;
      if (call.target == kKind3Pass) {
        ++kind3;
        // The address of side 1's two key bytes is passed here, not their values.
        EXPECT_EQ(call.a[0], kKeys + 2);
        EXPECT_EQ(call.a[1], sb(kByte0[1]));
        EXPECT_EQ(call.a[2], 3u);
        EXPECT_EQ(call.a[3], 1u);
      }
    }
    EXPECT_EQ(tallies, k.tallies);
    EXPECT_EQ(kind3, k.kind3 ? 1u : 0u);
    EXPECT_EQ(cleared, k.end ? 1u : 0u);
    // Ending the passes clears the halfword of the side from P+0x20 only; side 0's marker must
    // survive in both outcomes.
    EXPECT_EQ(rd16(kEnable + 2), k.end ? 0u : 0x5555u);
    EXPECT_EQ(rd16(kEnable), 0x5555u);
    EXPECT_EQ(rd16(kHalf747C), k.end ? 0u : 0x5555u);
    // Set to 1 only when the passes end with kind 0; otherwise it is not written, not even with
    // zero.
    EXPECT_EQ(rd16(kHalf7400), k.end && k.kind == 0 ? 1u : 0x5555u);
    EXPECT_EQ(rd32(kP + 0x40), k.keys ? 1u : 0xAAAAu);
    // Signed arithmetic on side 1's bytes: 0xB1 is -79 and 0x91 is -111, so the sum is -79 + 4 *
    // -111 = -523, stored as 0xFFFFFDF5. An unsigned read of either byte would give another word.
    EXPECT_EQ(rd32(kP + 0x44), k.keys ? static_cast<u32>(sb(kByte0[1]) + 4 * sb(kKey0[1])) : 0xBBBBu);
    // The cycle count is checked for one case on the path that does not end the passes; the ending
    // paths vary with the kind and are not timed here.
    if (k.pass == 6) {
      EXPECT_EQ(o.cycles, 77u);
    }
  }
}

// The side bytes with their top bits flipped: each is read signed where the
// other fixtures had it clear, and the other way round.
TEST_F(KindC, Handler0ReadsTheSideBytesSigned) {
  // The expected register value after the flip: 0x91 becomes 0x11, which is positive, and 0x06
  // becomes 0x86, which is -122.
  const auto fb = [](u8 b) { return sb(static_cast<u8>(b ^ 0x80)); };
  {
    SCOPED_TRACE("one slot, pass 7 to 8, kind 3");
    Fixture f;
    f.kind = 3;
    f.pass = 7;
    f.side20 = f.other = 1;
    f.side21 = 0;
    f.flip = 0x80;
    const harness::Outcome o = run(f);
    std::vector<u64> tallies;
    u32 kind3 = 0;
    for (const harness::StubCall& call : o.calls) {
      if (call.target == kKeyTally) tallies.push_back(call.a[0]);
      if (call.target == kKind3Pass) {
        ++kind3;
        EXPECT_EQ(call.a[1], fb(kByte0[1]));
      }
    }
    EXPECT_EQ(kind3, 1u);
    EXPECT_EQ(tallies, (std::vector<u64>{fb(kKey0[1]), fb(kKey1[1])}));
    // With the flipped bytes the sum is 0x31 + 4 * 0x11 = 49 + 68 = 117, where the unflipped
    // fixture gives a negative result.
    EXPECT_EQ(rd32(kP + 0x44), static_cast<u32>(fb(kByte0[1]) + 4 * fb(kKey0[1])));
  }
  {
    SCOPED_TRACE("two slots, kind 0");
    Fixture f;
    f.kind = 0;
    f.slots = 2;
    f.side20 = 1;
    f.side21 = 0;
    f.flip = 0x80;
    const harness::Outcome o = run(f);
    ASSERT_GE(o.calls.size(), 2u);
    EXPECT_EQ(o.calls[0].target, kPairTally);
    EXPECT_EQ(o.calls[0].a[0], fb(kKey0[1]));
    EXPECT_EQ(o.calls[0].a[1], fb(kKey0[0]));
    EXPECT_EQ(o.calls[1].target, kPairTally);
    EXPECT_EQ(o.calls[1].a[0], fb(kKey1[1]));
    EXPECT_EQ(o.calls[1].a[1], fb(kKey1[0]));
  }
  {
    SCOPED_TRACE("one slot, the other side");
    Fixture f;
    f.side20 = 0;
    f.other = 1;
    f.side21 = 1;
    f.flip = 0x80;
    const harness::Outcome o = run(f);
    ASSERT_EQ(unit_test::call_targets(o), (std::vector<u32>{kKeyTally, kKeyTally}));
    EXPECT_EQ(o.calls[0].a[0], fb(kKey0[1]));
    EXPECT_EQ(o.calls[1].a[0], fb(kKey1[1]));
  }
}

// On the other side's path no pass is recorded and the counter stays at 3. Side 1's two halfwords
// are cleared, its keys are tallied, and kind 5 skips the second key.
TEST_F(KindC, Handler0WithOneSlotForTheOtherSide) {
  for (const u8 kind : {u8{2}, u8{5}}) {
    SCOPED_TRACE(int{kind});
    Fixture f;
    f.kind = kind;
    f.side20 = 0;
    f.other = 1;
    f.side21 = 1;
    const harness::Outcome o = run(f);
    // The fixture puts 48 here, so 44 shows that the word was replaced by the value of P+0x2C and
    // not added to.
    EXPECT_EQ(rd32(kP + 0x30), 44u);
    EXPECT_EQ(rd16(kEnable + 2), 0u);
    EXPECT_EQ(rd16(kHalf7470 + 2), 0u);
    EXPECT_EQ(rd16(kEnable), 0x5555u);
    EXPECT_EQ(rd16(kState), 10u);
    EXPECT_EQ(rd32(kP + control::pass_counter.off), 3u);
    const std::vector<u32> want = kind == 5 ? std::vector<u32>{kKeyTally} : std::vector<u32>{kKeyTally, kKeyTally};
    ASSERT_EQ(unit_test::call_targets(o), want);
    EXPECT_EQ(o.calls[0].a[0], sb(kKey0[1]));
    if (kind != 5) {
      EXPECT_EQ(o.calls[1].a[0], sb(kKey1[1]));
    }
  }
}

// ---- kind_c_handler_1 ----------------------------------------------------------------------------

constexpr u32 kHandler1 = 0x359FB8, kPairMask = 0x35A1E8, kHandler2 = 0x35A280, kHandler3 = 0x35A310;
constexpr u32 kHandler4 = 0x35A330, kHandler5 = 0x35A458, kHandler6 = 0x35A460, kHandler7 = 0x35A468;
constexpr u32 kModeTally = 0x35CC68, kSideStreak = 0x3BA4B8, kRefresh = 0x3BFA58, kResetFlag = 0x3AE670;
constexpr u32 kSlotBytes = 0x3AE738, kPassValue = 0x3CF230, kPassTotal = 0x3CD1E8, kNext = 0x3C9358;
constexpr u32 kSecond = kGp - 0x74D0, kMaskFlag = kGp - 0x743C, kWord742C = kGp - 0x742C, kWord7430 = kGp - 0x7430;
constexpr u32 kSlotRecords = 0x879640, kSlotBytes127 = 0x127, kSlotStride = 0xB8A0;

// Sets the v0 that the stub for this target answers with; it has to be called before the run that
// uses the answer.
void script_v0(u32 target, u64 v0) { harness::script(target, {.v0 = v0, .f0 = 0, .writes = {}}); }

// Handler 1 also stores to kSecond and to byte 0x127 of four slot records, 0xB8A0 apart. For k = 1
// the allowed byte is 0x879640 + 0xB8A0 + 0x127 = 0x885007.
Spans handler1_writes() {
  Spans w = handler_writes() + Spans{{kSecond, 2}};
  for (u32 k = 0; k < 4; ++k) w.push_back({kSlotRecords + kSlotStride * k + kSlotBytes127, 1});
  return w;
}

// The mode at P+0x1F picks the counting: 1 and 2 use the counter of side i, 3 uses the shared one
// at P+0x4C, and others count nothing. The resetting of both sides that follows is expected in
// every mode. Mode 0x84 behaves like 4.
TEST_F(KindC, Handler1CountsByModeAndResetsTheSides) {
  const struct {
    const char* what;
    u8 mode, kind;
    u16 counter;  // P+0x40 + 6i (modes 1, 2) or P+0x4C (mode 3) before
    u64 reset;    // 0x3AE670's answer
    u8 i = 1;     // P+0x20; j = 1 - i
    u8 flip = 0;  // XORed into the four key bytes below gp
  } cases[] = {
      {"mode 1", 1, 2, 5, 0},
      {"mode 2 at 0xFFFE", 2, 2, 0xFFFE, 1},
      {"mode 2 at 0xFFFF stays", 2, 2, 0xFFFF, 1},
      {"mode 1, kind 6", 1, 6, 5, 1},
      {"mode 3", 3, 2, 0xFFFE, 0},
      {"mode 3 at 0xFFFF, kind 6", 3, 6, 0xFFFF, 1},
      {"mode 0", 0, 2, 5, 0},
      {"mode 4 counts nothing", 4, 2, 5, 1},
      {"mode 0x84 counts nothing", 0x84, 2, 5, 1},
      {"mode 1, sides 0 and 1", 1, 2, 5, 1, 0},
      {"mode 2, sides 0 and 1, kind 6", 2, 6, 0xFFFE, 0, 0},
      {"mode 3 at 5, the keys' top bits flipped", 3, 2, 5, 1, 1, 0x80},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    script_v0(kResetFlag, k.reset);
    const harness::Outcome o = u13_tables::run_marked(
        kHandler1,
        [&](EeContext& c) {
          Fixture f;
          f.kind = k.kind;
          f.side20 = k.i;
          f.side21 = static_cast<u8>(1 - k.i);
          place(f);
          // The flip is applied to the four key bytes here and not through the fixture, so the
          // other side bytes keep their values.
          for (u32 b = 0; b < 4; ++b) ram(kKeys + b)[0] ^= k.flip;
          ram(kP + 0x1F)[0] = k.mode;
          // The records of the two sides are 6 bytes apart: side 0 counts at P+0x40 and side 1 at
          // P+0x46. This must follow place(), which writes words over the same bytes.
          wr16(kP + 0x40 + 6 * k.i, k.counter);
          wr16(kP + 0x4C, k.counter);
          ram(kGp - 0x7432)[0] = 0x99;
          for (u32 e = 0; e < 4; ++e) ram(kSlotRecords + kSlotStride * e + kSlotBytes127)[0] = 0x77;
          c.gpr[a0].lo = kP;
        },
        handler1_writes());
    const bool pairs = k.mode == 1 || k.mode == 2, three = k.mode == 3, six = k.kind == 6;
    // The 16-bit counters saturate: 0xFFFE goes to 0xFFFF, and 0xFFFF stays instead of wrapping to
    // 0.
    const u16 bumped = k.counter == 0xFFFF ? 0xFFFF : static_cast<u16>(k.counter + 1);
    const u32 i = k.i, j = 1 - k.i;
    const auto key0 = [&](u32 side) { return sb(kKey0[side] ^ k.flip); };
    const auto key1 = [&](u32 side) { return sb(kKey1[side] ^ k.flip); };
    EXPECT_EQ(rd16(kP + 0x40 + 6 * i), pairs ? bumped : k.counter);
    EXPECT_EQ(rd16(kP + 0x4C), three ? bumped : k.counter);
    EXPECT_EQ(rd32(kP + 0x28), 41u);
    EXPECT_EQ(rd16(kState), 0u);
    EXPECT_EQ(rd16(kSecond), 4u);
    EXPECT_EQ(rd32(kP + 0x50), 240u);
    // The halfword at +4 of each side's 6-byte record, so P+0x44 for side 0 and P+0x4A for side 1.
    EXPECT_EQ(rd16(kP + 0x44), 0x180u);
    EXPECT_EQ(rd16(kP + 0x4A), 0x180u);
    if (i == 0) {
      // place() stored the word 0xBBBB at P+0x44. Memory is little-endian, so its upper half at
      // P+0x46 is 0, and it must still be 0 when side 0 was counted.
      EXPECT_EQ(rd16(kP + 0x46), 0u);  // side 1's counter untouched
    }
    EXPECT_EQ(rd16(kHalf7470), 0u);
    EXPECT_EQ(rd16(kHalf7470 + 2), 0u);
    std::vector<u32> want;
    if (pairs) {
      want = {kPairTally};
      if (!six) want.push_back(kPairTally);
      want.push_back(kKeyTally);
      if (!six) want.push_back(kKeyTally);
      want.push_back(kStreak);
    }
    if (three) {
      want = {kModeTally};
      if (!six) want.push_back(kModeTally);
      want.push_back(kSideStreak);
    }
    // These five calls close the list in every mode, which is why the checks below index from the
    // end: size - 6 is the call just before them.
    for (const u32 t : {kRefresh, kResetFlag, kSlotBytes, kResetFlag, kSlotBytes}) want.push_back(t);
    ASSERT_EQ(unit_test::call_targets(o), want);
    if (pairs) {
      EXPECT_EQ(o.calls[0].a[0], key0(i));  // side i's key, then side j's
      EXPECT_EQ(o.calls[0].a[1], key0(j));
      if (!six) {
        EXPECT_EQ(o.calls[1].a[0], key1(i));
        EXPECT_EQ(o.calls[1].a[1], key1(j));
        EXPECT_EQ(o.calls[3].a[0], key1(i));
      }
      // Kind 6 has no second pair tally, so the first key tally moves up from index 2 to index 1.
      EXPECT_EQ(o.calls[six ? 1 : 2].a[0], key0(i));
      EXPECT_EQ(o.calls[want.size() - 6].a[0], i);
    }
    if (three) {
      EXPECT_EQ(o.calls[0].a[0], key0(0));
      EXPECT_EQ(o.calls[0].a[1], key0(1));
      if (!six) {
        EXPECT_EQ(o.calls[1].a[0], key1(0));
        EXPECT_EQ(o.calls[1].a[1], key1(1));
      }
      // The byte below gp is passed unsigned: 0x99 arrives as 0x99, where a signed load would give
      // 0xFFFFFFFFFFFFFF99.
      EXPECT_EQ(o.calls[want.size() - 6].a[0], 0x99u);
    }
    for (u32 side = 0; side < 2; ++side) {
      // Of the five closing calls the third and the fifth go to kSlotBytes, hence size - 3 for
      // side 0 and size - 1 for side 1.
      const harness::StubCall& bytes = o.calls[want.size() - 3 + 2 * side];
      EXPECT_EQ(bytes.a[0], 1u);
      EXPECT_EQ(bytes.a[1], side);
      // A nonzero answer from kResetFlag selects the record two further on than the side: for side
      // 0 that is 0x879640 + 2 * 0xB8A0 = 0x890780. With a zero answer both sides pass the table's
      // start.
      EXPECT_EQ(bytes.a[2], kSlotRecords + (k.reset ? kSlotStride * (side + 2) : 0));
      EXPECT_EQ(bytes.a[3], kSlotStride);
      EXPECT_EQ(ram(kSlotRecords + kSlotStride * side + kSlotBytes127)[0], k.reset ? 0u : 0x77u);
      // The second record of a side is cleared only when the answer is nonzero and the kind is not
      // 6; otherwise the 0x77 marker remains.
      EXPECT_EQ(ram(kSlotRecords + kSlotStride * (side + 2) + kSlotBytes127)[0], k.reset && !six ? 0u : 0x77u);
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// ---- pair_mask_without_2 --------------------------------------------------------------------------

TEST_F(KindC, PairMaskWithout2) {
  // The result has one bit a row, bit 0 for row 0 and bit 1 for row 1, set when the row has no 2
  // among its first n flags. A 2 in row 0 only therefore gives 2, and empty rows give 3. A cycle
  // value of 0 means that the count is not checked.
  const struct {
    const char* what;
    std::vector<u8> used[2];  // the rows' slot-used flags, n = their sizes
    u64 want;
    u64 cycles;
  } cases[] = {
      {"both rows empty", {{}, {}}, 3, 38},
      {"a 2 in both rows", {{0, 2}, {2}}, 0, 0},
      {"a 2 in row 0 only", {{1, 2, 3}, {1, 1}}, 2, 0},
      {"no 2 in three pairs each", {{1, 3, 0}, {0x82, 1, 1}}, 3, 2 * 41 + 10},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = u13_tables::run_marked(
        kPairMask,
        [&](EeContext& c) {
          for (u32 r = 0; r < 2; ++r) {
            const u32 row = kP + control::row(r);
            std::memset(ram(row), 0xEE, control::kRowBytes);
            // Flags past the row's count are set to 2, so a scan that runs beyond n would lose the
            // row's bit and fail. The value 0x82 in one case must not be taken for a 2.
            for (u32 i = 0; i < 8; ++i) ram(row + control::used.at(i))[0] = i < k.used[r].size() ? k.used[r][i] : 2;
            ram(row + control::pairs.off)[0] = static_cast<u8>(k.used[r].size());
          }
          wr16(kMaskFlag, 0x5555);
          c.gpr[a0].lo = kP;
        },
        {{kMaskFlag, 2}});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
    // The flag becomes 1 for a nonzero mask; for a zero mask it is not written at all, so a caller
    // cannot read it as cleared.
    EXPECT_EQ(rd16(kMaskFlag), k.want ? 1u : 0x5555u);
    if (k.cycles) {
      EXPECT_EQ(o.cycles, k.cycles);
    }
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, gp, sp, ra}));
  }
}

// ---- kind_c_handler_2, _3, _5, _6, _7 ----------------------------------------------------------------

TEST_F(KindC, Handler2CountsTheModeAndTestsTheRows) {
  // Counting and state are independent: the mode picks the counter that is raised, while the mask
  // picks the state, 20 when it is nonzero and 9 when it is zero. The answer in v0 is 20 either
  // way.
  const struct {
    const char* what;
    u8 mode;
    bool two_in_both;  // pair_mask_without_2 gives 0
    u8 row_counter, mode3_counter;
    u16 state;
  } cases[] = {
      {"mode 1", 1, false, 0x11, 0x40, 20}, {"mode 2", 2, true, 0x11, 0x40, 9},
      {"mode 3", 3, true, 0x10, 0x41, 9},   {"mode 0", 0, false, 0x10, 0x40, 20},
      {"mode 4", 4, true, 0x10, 0x40, 9},
      {"mode 0x83", 0x83, false, 0x10, 0x40, 20},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = u13_tables::run_marked(
        kHandler2,
        [&](EeContext& c) {
          Fixture f;
          f.side20 = 1;
          place(f);
          ram(kP + 0x1F)[0] = k.mode;
          // Set after place(), whose word 0xAAAA at P+0x40 covers this byte.
          ram(kP + 0x41)[0] = 0x40;
          for (u32 r = 0; r < 2; ++r) {
            const u32 row = kP + control::row(r);
            // Each row has one pair, so this single flag decides the mask: a 2 in both rows gives
            // 0, and a 0 in both gives 3.
            ram(row + control::used.off)[0] = k.two_in_both ? 2 : 0;
            ram(row + control::pairs.off)[0] = 1;
            ram(row + 0x1D)[0] = 0x10;  // the row's counter
          }
          c.gpr[a0].lo = kP;
        },
        handler_writes() + Spans{{kMaskFlag, 2}, {kP + control::row(1) + 0x1D, 1}});
    EXPECT_EQ(rd32(kP + control::pass_counter.off), 4u);
    // Only the row of the side at P+0x20, row 1 here, is raised by modes 1 and 2; row 0 must keep
    // 0x10.
    EXPECT_EQ(ram(kP + control::row(1) + 0x1D)[0], k.row_counter);
    EXPECT_EQ(ram(kP + control::row(0) + 0x1D)[0], 0x10u);
    EXPECT_EQ(ram(kP + 0x41)[0], k.mode3_counter);
    EXPECT_EQ(rd16(kState), k.state);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 20u);
    EXPECT_TRUE(o.calls.empty());  // the mask is the unit's own
  }
}

TEST_F(KindC, Handlers3To6PassOnToHandler0) {
  const struct {
    const char* what;
    u32 routine;
    u64 extra;  // cycles besides handler 0's 22 (no slot)
    std::vector<u32> calls;
  } cases[] = {
      {"kind_c_handler_3", kHandler3, 4 + 4, {kNext}},
      {"kind_c_handler_5", kHandler5, 2, {}},
      {"kind_c_handler_6", kHandler6, 2, {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Fixture f;
    // Without a slot handler 0 makes no call, stores nothing to the record and takes 22 cycles, so
    // whatever else is seen comes from the forwarding routine. That is also why no writable spans
    // are passed.
    f.slots = 0;
    const harness::Outcome o = u13_tables::run_marked(k.routine, [&](EeContext& c) {
      place(f);
      c.gpr[a0].lo = kP;
    });
    EXPECT_EQ(unit_test::call_targets(o), k.calls);
    if (!k.calls.empty()) {
      EXPECT_EQ(o.calls[0].a[0], 0u);
    } else {
      EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);  // handler 0's answer for no slot
    }
    EXPECT_EQ(o.cycles, 22u + k.extra);
  }
}

// With side20 equal to other, the pass is closed: the streak call, two value calls on the entry's
// word pairs, and a total stored at kWord742C. Otherwise the side from P+0x21 has its two
// halfwords cleared and its keys tallied, and the counter does not advance.
TEST_F(KindC, Handler4ClosesThisSidesPassOrTheOthers) {
  script_v0(kPassValue, 0x230);
  script_v0(kPassTotal, 0x1E8);
  const struct {
    bool this_side;
    u8 j;  // P+0x21
  } cases[] = {{true, 0}, {false, 0}, {false, 1}};
  for (const auto& [this_side, j] : cases) {
    SCOPED_TRACE(testing::Message() << this_side << " j " << int{j});
    const harness::Outcome o = u13_tables::run_marked(
        kHandler4,
        [&](EeContext& c) {
          Fixture f;
          f.side20 = 1;
          f.other = this_side ? 1 : 0;
          f.side21 = j;
          place(f);
          wr32(kWord7430, 0x7430);
          wr32(kWord742C, 0);
          c.gpr[a0].lo = kP;
        },
        handler_writes() + Spans{{kWord742C, 4}});
    if (this_side) {
      ASSERT_EQ(unit_test::call_targets(o), (std::vector<u32>{kStreak, kPassValue, kPassValue, kPassTotal}));
      EXPECT_EQ(o.calls[0].a[0], 1u);
      EXPECT_EQ(o.calls[1].a[0], 0x200u);  // side 1's entry
      EXPECT_EQ(o.calls[1].a[1], 0x201u);
      EXPECT_EQ(o.calls[2].a[0], 0x202u);
      EXPECT_EQ(o.calls[2].a[1], 0x203u);
      EXPECT_EQ(o.calls[3].a[0], 0x7430u);
      EXPECT_EQ(o.calls[3].a[1], 0x230u);
      EXPECT_EQ(o.calls[3].a[2], 0x230u);
      EXPECT_EQ(rd32(kWord742C), 0x1E8u);
      EXPECT_EQ(rd32(kP + 0x30), 0u);
      // The same move as in handler 0: 52 from P+0x34 plus 44 from P+0x2C.
      EXPECT_EQ(rd32(kP + 0x34), 96u);
      EXPECT_EQ(rd32(kP + control::pass_counter.off), 4u);
      EXPECT_EQ(rd16(kState), 9u);
    } else {
      ASSERT_EQ(unit_test::call_targets(o), (std::vector<u32>{kKeyTally, kKeyTally}));
      EXPECT_EQ(o.calls[0].a[0], sb(kKey0[j]));  // side j = P+0x21
      EXPECT_EQ(o.calls[1].a[0], sb(kKey1[j]));
      EXPECT_EQ(rd16(kEnable + 2 * j), 0u);
      EXPECT_EQ(rd16(kHalf7470 + 2 * j), 0u);
      // 2 - 2 * j is the offset of the side that was not chosen, so its markers must remain for j
      // = 0 and for j = 1.
      EXPECT_EQ(rd16(kEnable + 2 - 2 * j), 0x5555u);
      EXPECT_EQ(rd16(kHalf7470 + 2 - 2 * j), 0x5555u);
      EXPECT_EQ(rd16(kState), 18u);
      EXPECT_EQ(rd32(kP + control::pass_counter.off), 3u);
    }
  }
}

// A side byte with the top bit picks the entry above the table's two (the
// byte is unsigned), and the entry's words reach the calls sign-extended.
TEST_F(KindC, Handler4TakesTheSideByteUnsignedAndTheWordsSigned) {
  script_v0(kPassValue, 0x230);
  script_v0(kPassTotal, 0x1E8);
  constexpr u8 kSide = 0x81;
  // 0x60 * 0x81 is 0x3060, so the entry lies at 0x4439A0. A signed index of -127 would read at
  // 0x43D9A0, below the table, and the words expected below would not arrive.
  constexpr u32 kEntry = kSides + 0x60 * kSide;
  const harness::Outcome o = u13_tables::run_marked(
      kHandler4,
      [&](EeContext& c) {
        Fixture f;
        f.side20 = f.other = kSide;
        f.side21 = 0;
        place(f);
        wr32(kEntry + 0x00, 0x80000210);
        wr32(kEntry + 0x04, 0x7FFF0211);
        wr32(kEntry + 0x30, 0x80000212);
        wr32(kEntry + 0x34, 0xFFFE0213);
        wr32(kWord7430, 0x7430);
        wr32(kWord742C, 0);
        c.gpr[a0].lo = kP;
      },
      handler_writes() + Spans{{kWord742C, 4}});
  ASSERT_EQ(unit_test::call_targets(o), (std::vector<u32>{kStreak, kPassValue, kPassValue, kPassTotal}));
  // The side is also passed on without sign extension, as 0x81.
  EXPECT_EQ(o.calls[0].a[0], kSide);
  EXPECT_EQ(o.calls[1].a[0], 0xFFFFFFFF80000210u);
  EXPECT_EQ(o.calls[1].a[1], 0x7FFF0211u);
  EXPECT_EQ(o.calls[2].a[0], 0xFFFFFFFF80000212u);
  EXPECT_EQ(o.calls[2].a[1], 0xFFFFFFFFFFFE0213u);
  EXPECT_EQ(o.calls[3].a[1], 0x230u);
  EXPECT_EQ(rd32(kWord742C), 0x1E8u);
  EXPECT_EQ(rd16(kState), 9u);
}

// Both slot counts clear side 1's halfwords and kHalf747C and leave 10 in kSecond and in v0. Two
// slots add one call to kClearSlot, with the side from P+0x21 as its argument.
TEST_F(KindC, Handler7EndsThePasses) {
  for (const u8 slots : {u8{1}, u8{2}}) {
    SCOPED_TRACE(int{slots});
    const harness::Outcome o = u13_tables::run_marked(
        kHandler7,
        [&](EeContext& c) {
          Fixture f;
          f.slots = slots;
          f.side20 = 1;
          f.side21 = 0;
          place(f);
          c.gpr[a0].lo = kP;
        },
        handler_writes() + Spans{{kSecond, 2}});
    EXPECT_EQ(unit_test::call_targets(o), slots == 2 ? (std::vector<u32>{kClearMark, kClearSlot}) : std::vector<u32>{kClearMark});
    if (slots == 2) {
      EXPECT_EQ(o.calls[1].a[0], 0u);
    }
    EXPECT_EQ(rd16(kEnable + 2), 0u);
    EXPECT_EQ(rd16(kHalf7470 + 2), 0u);
    EXPECT_EQ(rd16(kEnable), 0x5555u);
    EXPECT_EQ(rd16(kHalf747C), 0u);
    EXPECT_EQ(rd16(kSecond), 10u);
    EXPECT_EQ(rd16(kState), 0u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 10u);
  }
}

// Starts the code at each of its entries, including those in the middle of a routine, where
// registers and stack slots normally set by earlier instructions would be missing. The set-up
// therefore supplies plausible values for them, so that loops end and stores stay inside the
// listed spans.
TEST_F(KindC, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<U>({{kHandler0, 0x35A4F0}});
  ASSERT_EQ(mine.size() - 1, 13u + 32u);
  harness::Setup s{.init =
                       [](EeContext& c) {
                         Fixture f;
                         place(f);
                         // The routines save ra at different frame offsets, so each of these slots
                         // holds the return address 0x1000; a run entered after the save can then
                         // still return.
                         for (const u32 slot : {0x00u, 0x10u, 0x30u, 0x60u, 0x80u}) wr64(kSp + slot, 0x1000);  // ra in each frame
                         c.gpr[sp].lo = kSp;
                         c.gpr[gp].lo = kGp;
                         c.gpr[a0].lo = kP;
                         c.gpr[s0].lo = kP;
                         c.gpr[s1].lo = 1;
                         c.gpr[s2].lo = 0;
                         c.gpr[s3].lo = kGp;
                         c.gpr[s5].lo = kGp + 2;
                         c.gpr[s4].lo = 10;
                         // kind_c_handler_1's loop registers; its P+0x44 base in s2
                         if (harness::sweep_address() >= kHandler1 && harness::sweep_address() < kPairMask) {
                           // Handler 1 uses the same saved registers for other purposes than
                           // handler 0, so the general values above are replaced for its address
                           // range.
                           c.gpr[s1].lo = 6;
                           c.gpr[s2].lo = kP + 0x44;
                           c.gpr[s3].lo = 0x180;
                           c.gpr[s4].lo = 0x880000;
                           c.gpr[s5].lo = kHalf7470;
                           c.gpr[s6].lo = 0x440000;
                           c.gpr[s7].lo = 6;
                           // k inside the loop: 1 after the increment in 0x3AE738's slot
                           const u32 at = harness::sweep_address();
                           // s0 changes its role within the routine: it holds the record until
                           // 0x35A158 and the loop index from there on. At 0x35A1B0 the index is
                           // already incremented, so it has to start at 1.
                           c.gpr[s0].lo = at == 0x35A1B0 ? 1 : at >= 0x35A158 ? 0 : kP;
                         }
                         if (harness::sweep_address() >= kHandler4 && harness::sweep_address() < kHandler5) {
                           c.gpr[s2].lo = kP;  // kind_c_handler_4's P and side entry
                           c.gpr[s0].lo = kSides;
                         }
                         // pair_mask_without_2's registers
                         c.gpr[t0].lo = kP;
                         c.gpr[t2].lo = 0;
                         c.gpr[t4].lo = kMaskFlag;
                         c.gpr[t1].lo = 1;
                         c.gpr[a1].lo = kP;
                       },
                   .max_dispatches = 200,
                   .writes = handler1_writes() + Spans{{kMaskFlag, 2}, {kWord742C, 4}},
                   .frame = 0x70};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(mine, s)));
}

}  // namespace
