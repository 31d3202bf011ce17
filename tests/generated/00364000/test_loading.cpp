// slot_reload, slot_handles_open and slot_words_load of unit 0x364000 (with
// the harness probes), with slot_words_clear, slot_word_get and the offset
// table routines as written; their callees in other units are the test's
// scripted stand-ins (the wait 0x3982C0 also answers through the dispatcher,
// as a call at the depth limit goes), and every call they get is checked in
// order.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/rpc_stub.h"
#include "tests/generated/common/tables_run.h"

// Checks the three slot routines by running them on records, tables and handle rows built in guest
// memory, then comparing both the call log and the memory with a model worked out from the same
// case. The opening clears a slot's words and fills its handle rows, the load fills the words from
// an offset table and gives the handles back, and the reload runs the two with a wait between.
// Scripts and call log are shared state: each test sets its scripts before the run, and the init
// lambda empties the log so that it holds that run's calls alone. The routines find the slot by
// the index stored in the record, so tests can move it without moving the record.
RPC_STUB_SCRIPTED_UNIT(00394000)
RPC_STUB_SCRIPTED_UNIT(003b8000)
RPC_STUB_SCRIPTED_UNIT(0035c000)
RPC_STUB_SCRIPTED_UNIT(003a8000)
RPC_STUB_SCRIPTED_UNIT(00374000)
RPC_STUB_SCRIPTED_UNIT(00400000)
RPC_STUB_SCRIPTED_UNIT(0034c000)
RPC_STUB_SCRIPTED_UNIT(00344000)
RPC_STUB_SCRIPTED_UNIT(003dc000)
RPC_STUB_SCRIPTED_UNIT(0037c000)
RPC_STUB_SCRIPTED_UNIT(00360000)
RPC_STUB_SCRIPTED_UNIT(003ac000)
RPC_STUB_SCRIPTED_UNIT(00398000)

namespace {

using namespace unit_test;
namespace rs = rpc_stub;
using u13_tables::kGp;
using u13_tables::kSp;
using L = kit::UnitInfo<0x364000>;

constexpr u32 kReload = 0x367450, kHandlesOpen = 0x367488, kWordsLoad = 0x367600;
constexpr u32 kOpenHandle = 0x397E78, kCloseHandle = 0x397FB0, kTableOf = 0x3B87E0, kCue = 0x35CED8,
              kCueNext = 0x35CEF8, kBlocked = 0x3ABCC0, kValueOf = 0x374790, kWait = 0x3982C0,
              kFlush = 0x400460, kPrepare = 0x3747A8, kAfterTable = 0x34E130, kWord0 = 0x344EA8,
              kBusy = 0x3BB4D8, kWord2 = 0x3DC870, kWord3 = 0x37D0F8, kChannelsReset = 0x363150,
              kTransitionClear = 0x362B18, kPtrP = 0x3B87B0, kPtrQ = 0x3B87C8, kPair = 0x3AF540,
              kPairDone = 0x3A82C8;
constexpr u32 kIndex = 2;
// The address fits index 2, but the routines go by the index at +0x22: the tests with index -2
// keep this same record address.
constexpr u32 kRecord = 0x879640 + 0xB8A0 * 2;
// A slot has eleven words (0x2C bytes) and three handle rows of 12 bytes (0x24). The handles sit
// at +0x08, +0x14 and +0x20; +0x04 takes the cue value and +0x0C the answer of 0x3B87E0.
constexpr u32 kWords = 0x8794C0 + 0x2C * kIndex, kHandles = 0x4177E0 + 0x24 * kIndex;
// The items' offsets reach 0x1A0, so the two words at +0x400 and +0x410 lie clear of the table.
constexpr u32 kTable = 0x300000, kP = 0x300400, kQ = 0x300410;
// All 64 bits matter: a save and restore of the low word alone would come back sign-extended as
// 0xFFFFFFFF89ABCDEF.
constexpr u64 kCallerS0 = 0x0123456789ABCDEFull;

// The first unit is the one under test; the others are the thirteen scripted above and must stay
// in step with them.
class Loading : public u13_tables::Fixture<0x364000, 0x394000, 0x3B8000, 0x35C000, 0x3A8000, 0x374000, 0x400000,
                                           0x34C000, 0x344000, 0x3DC000, 0x37C000, 0x360000, 0x3AC000, 0x398000> {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    // Scripts and log outlive a test object, so they are emptied on both sides of each test;
    // otherwise one test's answers would reach the next.
    rs::reset();
  }
  void TearDown() override { rs::reset(); }
};

using rs::same_calls_by;

// Fills the record and gives slot 2's words and handles two different patterns, so a cleared word,
// a stored value and an untouched one can be told apart. The patterns go to slot 2 even when a
// test later changes the index at +0x22.
void put_record(i16 kind) {
  wr16(kRecord + 0x22, kIndex);
  wr16(kRecord + 0x2C, 0x44);
  wr16(kRecord + 0x2E, static_cast<u16>(kind));
  for (u32 w = 0; w < 11; ++w) wr32(kWords + 4 * w, 0xAAAA0000u + w);
  std::memset(ram(kHandles), 0x66, 0x24);
}

// One opening: the kind at the record's +0x2E, the answers of 0x35CED8 and 0x3ABCC0, the halfword
// at gp-0x74D0, and the argument passed in a1.
struct Open {
  i16 kind;
  u64 cue, blocked;
  u16 state;
  u64 a1;
};

TEST_F(Loading, HandlesOpenedByTheCueAndTheArgument) {
  // The first case opens all three handles; the next three each stop the first handle for one
  // reason: no cue value, blocked, state 0xB. State 0xA and 0xFFFF show that 0xB alone stops it,
  // and the cue value 0x80000000 shows that the test is for nonzero, not for positive.
  const Open cases[] = {{5, 7, 0, 0, 0x33}, {5, 0, 0, 0, 0x33}, {5, 7, 1, 0, 0x33}, {5, 7, 0, 0xB, 0x33},
                        {5, 7, 0, 0xA, 0},  {-1, 0x80000000, 0, 0, 0x34}, {0x85, 9, 0, 0xFFFF, 0}};
  for (const Open& k : cases) {
    SCOPED_TRACE(testing::Message() << k.kind << " cue " << k.cue << " blocked " << k.blocked << " state "
                                    << k.state << " a1 " << k.a1);
    rs::script(kTableOf, [](EeContext& c, const rs::Call& call, unsigned) { c.gpr[v0].lo = 0x5000 + call.arg[0]; });
    rs::script(kCue, rs::returns(k.cue));
    rs::script(kBlocked, rs::returns(k.blocked));
    rs::script(kValueOf, [](EeContext& c, const rs::Call& call, unsigned) { c.gpr[v0].lo = 0x7400 + call.arg[0]; });
    // The answers go to the calls in turn, so their rows shift when the first open is skipped:
    // 0x11 then lands in the second row and -2 in the third. -2 also shows that a negative answer
    // is stored as it came and not turned into -1.
    rs::script(kOpenHandle, rs::returns_in_turn({0x11, rs::sx(-2), 0x33}));
    const harness::Outcome o = u13_tables::run_marked(
        kHandlesOpen,
        [&](EeContext& c) {
          rs::clear_log();
          put_record(k.kind);
          wr16(kGp - 0x74D0, k.state);
          c.gpr[a0].lo = kRecord;
          c.gpr[a1].lo = k.a1;
        },
        {{kWords, 0x2C}, {kHandles + 4, 0x20}});
    // Kind 5 gives 15 + 0x158 = 0x167 for the first handle and 0x168 for the second; kind -1 gives
    // 0x155, so the kind is scaled as a signed value.
    const u64 c3 = static_cast<u64>(3 * k.kind + 0x158);
    const bool opens = k.cue != 0 && k.blocked == 0 && k.state != 0xB;
    std::vector<std::pair<rs::Call, std::size_t>> want = {{rs::expect(kTableOf, {kIndex}), 1},
                                                          {rs::expect(kCue, {c3}), 1}};
    // The blocked question depends on the cue value alone: it is asked even in state 0xB, where
    // its answer changes nothing. The load takes the two tests in the other order.
    if (k.cue != 0) want.push_back({rs::expect(kBlocked, {}), 0});
    if (opens) {
      want.push_back({rs::expect(kValueOf, {kIndex}), 1});
      want.push_back({rs::expect(kOpenHandle, {c3, 0x7400 + kIndex, k.a1, 1}), 4});
    }
    // The second handle is opened on every path, with the answer of 0x3B87E0 as its second
    // argument and 0 as its last, where the first handle passes 1.
    want.push_back({rs::expect(kOpenHandle, {c3 + 1, 0x5000 + kIndex, k.a1, 0}), 4});
    want.push_back({rs::expect(kCueNext, {rs::sx(k.kind)}), 1});
    // An a1 of 0 means no third handle: no call is made and its row gets -1.
    if (k.a1 != 0) want.push_back({rs::expect(kOpenHandle, {0xFFF, 0, k.a1, 0}), 4});
    EXPECT_TRUE(same_calls_by(want));
    for (u32 w = 0; w < 11; ++w) EXPECT_EQ(rd32(kWords + 4 * w), 0u);  // slot_words_clear
    // A skipped first handle leaves -1 in both the cue word and the handle, so no value from an
    // earlier opening survives.
    EXPECT_EQ(rd32(kHandles + 0x04), opens ? static_cast<u32>(k.cue) : 0xFFFFFFFFu);
    EXPECT_EQ(rd32(kHandles + 0x08), opens ? 0x11u : 0xFFFFFFFFu);
    EXPECT_EQ(rd32(kHandles + 0x0C), 0x5000u + kIndex);
    EXPECT_EQ(rd32(kHandles + 0x14), opens ? 0xFFFFFFFEu : 0x11u);
    EXPECT_EQ(rd32(kHandles + 0x20), k.a1 == 0 ? 0xFFFFFFFFu : opens ? 0x33u : 0xFFFFFFFEu);
    // The row's first word is not the opening's to write; the permitted span starts at +0x04 for
    // the same reason.
    EXPECT_EQ(rd32(kHandles), 0x66666666u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, u64{kSp});
  }
}

// An offset table of eleven items; the second words of items 2, 5 and 9 are 0.
void put_table() {
  // Item w has its offset at +4 + 8w and its second word at +8 + 8w. Item 3, for example, has
  // offset 0x130, so its word becomes 0x300130; a second word of 0 makes the item absent although
  // its offset is still there.
  wr32(kTable, 11);
  for (u32 w = 0; w < 11; ++w) {
    wr32(kTable + 8 * w + 4, 0x100 + 0x10 * w);
    wr32(kTable + 8 * w + 8, (w == 2 || w == 5 || w == 9) ? 0 : 0x900 + w);
  }
}

// One load: the callees' answers, the table's shape and the handles the slot holds beforehand.
struct Load {
  i16 cue_next;           // 0x35CEF8's answer (both calls)
  u16 state;              // gp-0x74D0
  u64 blocked;            // 0x3ABCC0
  std::vector<u64> busy;  // 0x3BB4D8 in turn
  bool word10;            // the table has an item 10
  i32 handles[3];
  i16 kind = 7;           // the record's +0x2E, read signed
  i16 arg = 0x44;         // its +0x2C, read signed
  bool word7 = true;      // the table's item 7 has a second word
};

TEST_F(Loading, WordsLoadedFromTheItemsAndHandlesGivenBack) {
  // Between them the cases take a positive, zero and negative answer of 0x35CEF8, both ways past
  // the blocked question, and handles on either side of 0. Handle 0 counts as open and is closed,
  // while -5 is left as it is.
  const Load cases[] = {
      {0x31, 0, 0, {0, 0}, false, {4, -1, 0}},
      {0x31, 0xB, 0, {1, 0}, true, {-1, -1, -1}},
      {0x20, 0, 1, {0, 1}, true, {0x7FFFFFFF, 3, -5}},
      {0, 0, 0, {0, 0}, true, {1, 2, 3}},
      {-4, 0, 0, {1, 1}, true, {-1, 0, -1}},
      // No kind (0xFFFF) and a +0x2C with its top bit set: both go on sign-extended.
      {0x31, 0, 0, {0, 0}, false, {4, -1, 0}, -1, -0x7FBC},
      // Word 6 without word 7: no pair.
      {0x31, 0, 0, {0, 0}, true, {1, 2, 3}, 7, 0x44, false},
  };
  for (const Load& k : cases) {
    SCOPED_TRACE(testing::Message() << "cue " << k.cue_next << " state " << k.state << " blocked " << k.blocked);
    rs::script(kCueNext, rs::returns(rs::sx(k.cue_next)));
    rs::script(kBlocked, rs::returns(k.blocked));
    rs::script(kTableOf, rs::returns(kTable));
    rs::script(kBusy, rs::returns_in_turn(k.busy));
    rs::script(kPtrP, rs::returns(kP));
    rs::script(kPtrQ, rs::returns(kQ));
    const harness::Outcome o = u13_tables::run_marked(
        kWordsLoad,
        [&](EeContext& c) {
          rs::clear_log();
          put_record(k.kind);
          wr16(kRecord + 0x2C, static_cast<u16>(k.arg));
          put_table();
          // Clearing the second word is enough to make item 10 absent, which sends word 10 down
          // its computed path.
          if (!k.word10) wr32(kTable + 8 * 10 + 8, 0);
          if (!k.word7) wr32(kTable + 8 * 7 + 8, 0);
          // Nonzero seeds, so that the pair's zeroing of these two words shows, and so does its
          // absence.
          wr32(kP, 0x12345678);
          wr32(kQ, 0x9ABCDEF0);
          for (u32 h = 0; h < 3; ++h) wr32(kHandles + 8 + 12 * h, static_cast<u32>(k.handles[h]));
          wr16(kGp - 0x74D0, k.state);
          c.gpr[a0].lo = kRecord;
        },
        {{kWords, 0x2C}, {kHandles + 8, 0x1C}, {kP, 4}, {kQ, 4}});
    // The entry.
    u32 words[11] = {};
    // The answer is tested as signed and above zero: with 0 or -4 no table is fetched and all
    // eleven words stay cleared.
    if (k.cue_next > 0) {
      for (u32 w = 0; w < 11; ++w)
        if (!(w == 2 || w == 5 || w == 9) && (w != 10 || k.word10) && (w != 7 || k.word7))
          words[w] = kTable + 0x100 + 0x10 * w;
      // Without item 10 its word points into the table's block at the answer rounded up to 16:
      // 0x31 + 15 = 0x40, giving 0x300040.
      if (!k.word10) words[10] = kTable + ((static_cast<u32>(k.cue_next) + 15) & ~15u);
    }
    for (u32 w = 0; w < 11; ++w) EXPECT_EQ(rd32(kWords + 4 * w), words[w]) << w;
    // The calls in order.
    std::vector<std::pair<rs::Call, std::size_t>> want = {{rs::expect(kFlush, {0}), 1}};
    // Here the state comes first: in 0xB the blocked question is not even asked.
    if (k.state != 0xB) want.push_back({rs::expect(kBlocked, {}), 0});
    // A +0x2C of -0x7FBC is stored as 0x8044 and must reach the callee as 0xFFFFFFFFFFFF8044.
    const u64 kind = static_cast<u64>(static_cast<i64>(k.kind)), arg = static_cast<u64>(static_cast<i64>(k.arg));
    if (k.state != 0xB && k.blocked == 0) want.push_back({rs::expect(kPrepare, {kIndex, arg}), 2});
    want.push_back({rs::expect(kCueNext, {kind}), 1});
    if (k.cue_next > 0) {
      want.push_back({rs::expect(kTableOf, {kIndex}), 1});
      // 0x35CEF8 is called a second time just for the rounded address, which then goes to
      // 0x34E130.
      if (!k.word10) {
        want.push_back({rs::expect(kCueNext, {kind}), 1});
        want.push_back({rs::expect(kAfterTable, {words[10]}), 1});
      }
    }
    if (words[0] != 0) want.push_back({rs::expect(kWord0, {kRecord}), 1});
    std::size_t busy = 0;
    // Item 2 is absent from this table, so the first busy answer serves word 3 in these cases;
    // ANegativeIndexGoesOnSignExtended puts item 2 in and reaches word 2's callee.
    if (words[2] != 0) {
      want.push_back({rs::expect(kBusy, {}), 0});
      if (k.busy[busy++] == 0) want.push_back({rs::expect(kWord2, {kIndex}), 1});
    }
    // Word 3 has no test for zero: when nothing was loaded and the busy answer is 0, its callee
    // still gets the call, with 0 as the first argument.
    want.push_back({rs::expect(kBusy, {}), 0});
    if (k.busy[std::min(busy, k.busy.size() - 1)] == 0) want.push_back({rs::expect(kWord3, {words[3], kIndex}), 2});
    if (words[4] != 0) want.push_back({rs::expect(kChannelsReset, {kRecord}), 1});
    if (words[5] != 0) want.push_back({rs::expect(kTransitionClear, {kRecord}), 1});
    // Both words are needed. The callee takes word 7 ahead of word 6, after the two pointers have
    // been fetched by index.
    if (words[6] != 0 && words[7] != 0) {
      want.push_back({rs::expect(kPtrP, {kIndex}), 1});
      want.push_back({rs::expect(kPtrQ, {kIndex}), 1});
      want.push_back({rs::expect(kPair, {kRecord, words[7], words[6]}), 3});
      want.push_back({rs::expect(kPairDone, {kRecord}), 1});
    }
    // Handles are closed last and in row order, each one that is not negative.
    for (u32 h = 0; h < 3; ++h)
      if (k.handles[h] >= 0) want.push_back({rs::expect(kCloseHandle, {static_cast<u64>(k.handles[h])}), 1});
    EXPECT_TRUE(same_calls_by(want));
    const bool pair = words[6] != 0 && words[7] != 0;
    EXPECT_EQ(rd32(kP), pair ? 0u : 0x12345678u);
    EXPECT_EQ(rd32(kQ), pair ? 0u : 0x9ABCDEF0u);
    // A closed handle is replaced by -1, so a later load does not close it again; negative ones
    // keep their value.
    for (u32 h = 0; h < 3; ++h)
      EXPECT_EQ(rd32(kHandles + 8 + 12 * h), k.handles[h] >= 0 ? 0xFFFFFFFFu : static_cast<u32>(k.handles[h]));
    // This word lies inside the permitted write span, so the write check would not catch a store
    // here.
    EXPECT_EQ(rd32(kHandles + 0x0C), 0x66666666u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, u64{kSp});
  }
}

// A negative index picks the entry that far below index 0's; the words'
// clear, scaling the same index, leaves HI all ones and LO the product.
TEST_F(Loading, WordsLoadScalesTheIndexSigned) {
  constexpr i16 kLow = -2;
  // Two strides below the bases: words at 0x879468 and handles at 0x417798. An index read as
  // 0xFFFE would land far above them instead.
  constexpr u32 kLowWords = 0x8794C0 - 0x2C * 2, kLowHandles = 0x4177E0 - 0x24 * 2;
  // With these answers no table is read, nothing is prepared and word 3's callee is skipped, which
  // leaves the clear and its scaling as the thing tested.
  rs::script(kCueNext, rs::returns(0));
  rs::script(kBlocked, rs::returns(1));
  rs::script(kBusy, rs::returns(1));
  const harness::Outcome o = u13_tables::run_marked(
      kWordsLoad,
      [&](EeContext& c) {
        rs::clear_log();
        put_record(-1);
        wr16(kRecord + 0x22, static_cast<u16>(kLow));
        for (u32 w = 0; w < 11; ++w) wr32(kLowWords + 4 * w, 0xAAAA0000u + w);
        // All handles are -1, so there is nothing to close.
        std::memset(ram(kLowHandles), 0xFF, 0x24);
        wr16(kGp - 0x74D0, 0);
        c.gpr[a0].lo = kRecord;
      },
      {{kLowWords, 0x2C}, {kLowHandles + 8, 0x1C}});
  for (u32 w = 0; w < 11; ++w) EXPECT_EQ(rd32(kLowWords + 4 * w), 0u) << w;
  EXPECT_EQ(rd32(kWords), 0xAAAA0000u);  // index 2's entry untouched
  // The product is -88, whose upper half is all sign bits; an unsigned index would leave HI at 0.
  EXPECT_EQ(o.ctx.hi.lo, ~u64{0});
  EXPECT_EQ(o.ctx.lo.lo, static_cast<u64>(i64{kLow} * 0x2C));
  EXPECT_EQ(o.ctx.gpr[sp].lo, u64{kSp});
}

// The index +0x22 read signed where it goes on to the callees: the handles'
// opening and the words' load on index -2.
TEST_F(Loading, ANegativeIndexGoesOnSignExtended) {
  constexpr i16 kLow = -2;
  constexpr u32 kLowWords = 0x8794C0 - 0x2C * 2, kLowHandles = 0x4177E0 - 0x24 * 2;
  // Shared by both runs. put_record writes index 2 first, so +0x22 has to be overwritten after it;
  // the log is emptied here too, so each check sees its own run.
  const auto put_low = [](EeContext& c) {
    rs::clear_log();
    put_record(5);
    wr16(kRecord + 0x22, static_cast<u16>(kLow));
    std::memset(ram(kLowHandles), 0x66, 0x24);
    wr16(kGp - 0x74D0, 0);
    c.gpr[a0].lo = kRecord;
  };
  // Gathers the first argument of each call to one target. Comparing the list with a single value
  // also proves that the target was called exactly once.
  const auto args_of = [](u32 target) {
    std::vector<u64> a0s;
    for (const auto& call : rs::log())
      if (call.target == target) a0s.push_back(call.arg[0]);
    return a0s;
  };
  rs::script(kTableOf, rs::returns(0x5000));
  rs::script(kCue, rs::returns(0));
  rs::script(kOpenHandle, rs::returns(0x11));
  harness::Outcome o = u13_tables::run_marked(kHandlesOpen, put_low, {{kLowWords, 0x2C}, {kLowHandles + 4, 0x20}});
  EXPECT_EQ(args_of(kTableOf), (std::vector<u64>{rs::sx(kLow)}));
  EXPECT_EQ(rd32(kLowHandles + 0x0C), 0x5000u);  // the entry of index -2
  EXPECT_EQ(rd32(kLowHandles + 0x04), 0xFFFFFFFFu);
  EXPECT_EQ(rd32(kHandles + 0x0C), 0x66666666u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, u64{kSp});

  // Scripts are set anew for the load, which needs a real table behind 0x3B87E0 where the opening
  // just stored the answer.
  rs::script(kCueNext, rs::returns(0x31));
  rs::script(kBlocked, rs::returns(1));
  rs::script(kTableOf, rs::returns(kTable));
  rs::script(kBusy, rs::returns(0));
  rs::script(kPtrP, rs::returns(kP));
  rs::script(kPtrQ, rs::returns(kQ));
  o = u13_tables::run_marked(
      kWordsLoad,
      [&](EeContext& c) {
        put_low(c);
        put_table();
        wr32(kTable + 8 * 2 + 8, 0x902);  // item 2 present: word 2 goes to its callee
      },
      {{kLowWords, 0x2C}, {kLowHandles + 8, 0x1C}, {kP, 4}, {kQ, 4}});
  EXPECT_EQ(args_of(kTableOf), (std::vector<u64>{rs::sx(kLow)}));
  EXPECT_EQ(args_of(kWord2), (std::vector<u64>{rs::sx(kLow)}));
  EXPECT_EQ(rd32(kLowWords + 4 * 3), kTable + 0x130);
  EXPECT_EQ(o.ctx.gpr[sp].lo, u64{kSp});
}

// The routines' own charges on two paths each (the callees' in their tests).
TEST_F(Loading, OwnCharges) {
  rs::script(kTableOf, rs::returns(kTable));
  rs::script(kBusy, rs::returns(0));
  rs::script(kPtrP, rs::returns(kP));
  rs::script(kPtrQ, rs::returns(kQ));
  struct Run {
    u32 routine;
    u64 cue, cue_next, a1;
    u64 cycles;
  };
  // Opening with a cue value and a1: 14 + 3 + 5 + 3 + 2 + 2 + 3 + 3 + 5 + 8,
  // then 12 + 4 + 2 + 4 + 2 + 10; without either: the -1 path 8 and the
  // third -1 2. Loading the table without item 10 and handles 4, -1, 0:
  // 38 to the loop, seven items of 14 and four of 8, word 10 and the
  // word tests 66, the handles 13 + 6 + 13, the close 9.
  // The reload's own: 6, 2 and 5.
  const Run runs[] = {{kHandlesOpen, 7, 0, 0x33, 82}, {kHandlesOpen, 0, 0, 0, 63}, {kWordsLoad, 0, 0x31, 0, 275},
                      {kReload, 0, 0, 0, 13}};
  // One set-up serves the three routines; each run changes the callees' answers and a1 to choose
  // its path.
  for (const Run& k : runs) {
    SCOPED_TRACE(testing::Message() << std::hex << k.routine << " " << k.cue);
    rs::script(kCue, rs::returns(k.cue));
    rs::script(kCueNext, rs::returns(k.cue_next));
    rs::script(kBlocked, rs::returns(0));
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [&](EeContext& c) {
                                                 rs::clear_log();
                                                 put_record(7);
                                                 put_table();
                                                 // Absent items are then 2, 5, 9 and 10, the four
                                                 // cheaper passes of the loop, against seven full
                                                 // ones.
                                                 wr32(kTable + 8 * 10 + 8, 0);
                                                 const i32 h[3] = {4, -1, 0};
                                                 for (u32 i = 0; i < 3; ++i)
                                                   wr32(kHandles + 8 + 12 * i, static_cast<u32>(h[i]));
                                                 wr16(kGp - 0x74D0, 0);
                                                 c.gpr[a0].lo = kRecord;
                                                 c.gpr[a1].lo = k.a1;
                                               }),
                           .writes = {{kWords, 0x2C}, {kHandles + 4, 0x20}, {kP, 4}, {kQ, 4}}};
    // The routines lie one after another, so each range ends where the next routine starts.
    const u32 end = k.routine == kReload ? kHandlesOpen : k.routine == kHandlesOpen ? kWordsLoad : 0x367850;
    EXPECT_EQ(harness::own_cycles(k.routine, k.routine, end, s).own, k.cycles);
  }
}

TEST_F(Loading, ReloadOpensWithoutAThirdHandleWaitsAndLoads) {
  rs::script(kCue, rs::returns(0));
  rs::script(kCueNext, rs::returns(0));
  rs::script(kBlocked, rs::returns(1));
  rs::script(kBusy, rs::returns(1));
  // One open is expected, so the second answer is a spare that would show up in a row if another
  // handle were opened.
  rs::script(kOpenHandle, rs::returns_in_turn({0x21, 0x22}));
  rs::script(kTableOf, [](EeContext& c, const rs::Call& call, unsigned) { c.gpr[v0].lo = 0x5000 + call.arg[0]; });
  const harness::Outcome o = u13_tables::run_marked(
      kReload,
      [](EeContext& c) {
        rs::clear_log();
        put_record(4);
        c.gpr[a0].lo = kRecord;
        // A nonzero a1 from the caller must have no effect: the reload passes 0 on to the opening,
        // as the open call's third argument shows.
        c.gpr[a1].lo = 7;
        c.gpr[s0].lo = kCallerS0;
      },
      {{kWords, 0x2C}, {kHandles + 4, 0x20}});
  const u64 c3 = 3 * 4 + 0x158;
  // The wait must fall between the opening's last call and the load's flush. 0x21, opened in the
  // second row before the wait, is what the load closes at the end.
  EXPECT_TRUE(same_calls_by({{rs::expect(kTableOf, {kIndex}), 1},
                             {rs::expect(kCue, {c3}), 1},
                             {rs::expect(kOpenHandle, {c3 + 1, 0x5000 + kIndex, 0, 0}), 4},
                             {rs::expect(kCueNext, {4}), 1},
                             {rs::expect(kWait, {1}), 1},
                             {rs::expect(kFlush, {0}), 1},
                             {rs::expect(kBlocked, {}), 0},
                             {rs::expect(kCueNext, {4}), 1},
                             {rs::expect(kBusy, {}), 0},
                             {rs::expect(kCloseHandle, {0x21}), 1}}));
  EXPECT_EQ(rd32(kHandles + 0x08), 0xFFFFFFFFu);
  EXPECT_EQ(rd32(kHandles + 0x14), 0xFFFFFFFFu);  // given back
  EXPECT_EQ(rd32(kHandles + 0x20), 0xFFFFFFFFu);
  EXPECT_EQ(o.ctx.gpr[s0].lo, kCallerS0);
  EXPECT_EQ(o.ctx.gpr[sp].lo, u64{kSp});
}

// Three sweeps: the reload and the opening keep the index in s2, the load its
// entry there, with the table and the word index in s0 and s1 before its
// handle loop and the handle word and its end after.
TEST_F(Loading, EveryEntryStartsAtItsOwnLabel) {
  testsupport::StderrCapture quiet;
  rs::script(kTableOf, rs::returns(kTable));
  rs::script(kPtrP, rs::returns(kP));
  rs::script(kPtrQ, rs::returns(kQ));
  auto common = [](EeContext& c) {
    c.gpr[sp].lo = kSp;
    c.gpr[gp].lo = kGp;
    put_record(5);
    put_table();
    for (const u32 at : {0x10u, 0x60u, 0x70u}) wr64(kSp + at, 0x1000);  // ra in each frame
    c.gpr[a0].lo = kRecord;
    c.gpr[s0].lo = kRecord;
    c.gpr[s3].lo = kRecord;
    c.gpr[v0].lo = kP;  // entered after 0x3B87B0 or 0x3B87C8
  };
  const Spans writes{{kWords, 0x2C}, {kHandles, 0x24}, {kRecord, 36}, {kP, 4}, {kQ, 4},
                     {kTable, 4}};  // p in s0 when entered after 0x3B87C8
  harness::Setup opening{.init =
                             [&](EeContext& c) {
                               common(c);
                               // The tables' base is split: 0x4177E0 - 0x77E0 = 0x410000, so s1
                               // holds 0x410048 for index 2 and each access adds the low part
                               // back.
                               c.gpr[s1].lo = kHandles - 0x77E0;
                               c.gpr[s2].lo = kIndex;
                               // Replaces the record that common put in s3 with the kind; s5 below
                               // is three times it, 3 * 5 = 15, as in the handle numbers.
                               c.gpr[s3].lo = 5;
                               c.gpr[s4].lo = 0x33;
                               c.gpr[s5].lo = 15;
                             },
                         .max_dispatches = 2000,
                         .writes = writes,
                         .frame = 0x80};
  // s0 and s1 change their meaning partway through the load, so they are parameters. They are
  // captured by value because the returned set-up outlives this call; common is captured by
  // reference and must stay alive through the sweeps.
  auto loading = [&](u32 s0v, u32 s1v) {
    return harness::Setup{.init =
                              [&common, s0v, s1v](EeContext& c) {
                                common(c);
                                c.gpr[s0].lo = s0v;
                                c.gpr[s1].lo = s1v;
                                c.gpr[s2].lo = kWords;
                                c.gpr[s4].lo = kIndex;
                              },
                          .max_dispatches = 2000,
                          .writes = writes,
                          .frame = 0x80};
  };
  const std::vector<u32> first = harness::entries_in<L>({{kReload, kWordsLoad}});
  const std::vector<u32> second = harness::entries_in<L>({{kWordsLoad, 0x3677D4}});
  // 0x3677D4 is where s0 and s1 change over to the handle loop, so the load's entries are split
  // there and each half gets registers that suit it.
  const std::vector<u32> third = harness::entries_in<L>({{0x3677D4, 0x367850}});
  EXPECT_EQ(first.size() - 1, 3u + 10u);
  EXPECT_EQ(second.size() + third.size() - 2, 26u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(first, opening)));
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(second, loading(kTable, 3))));
  // The end is +0x08 plus three rows of 12, or +0x2C, so the loop visits +0x08, +0x14 and +0x20
  // and stops.
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(third, loading(kHandles + 8, kHandles + 0x2C))));
}

}  // namespace
