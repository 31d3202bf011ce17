// The slot stack and the step dispatch of unit 0x3D8000: clearing and
// pushing, the step code of every combination of item, value, flag, count and
// stack state against a host model, and the dispatch through the game's
// table (a fixture) into its blocks, which run the set-up chain with its
// callees scripted (see record_fixture.h) and copy R's item state to D.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "tests/generated/003d8000/record_fixture.h"

namespace {

using namespace record_fixture;

// Each routine's start doubles as the end of the one before it: the charge checks pass kClear with
// kPush, and kCode with kDispatch, as the bounds of the code being counted.
constexpr u32 kClear = 0x3D8C98, kPush = 0x3D8CD8, kCode = 0x3D8D38, kDispatch = 0x3D8E30;
// The stack lies inside the record, at R+0x88 to R+0x8E, directly after the key byte at R+0x87. D
// starts 0x100 past R, so one 0x200-byte block covers both.
constexpr u32 kR = 0x240000, kD = 0x240100, kS = kR + 0x88, kStepTable = 0x521CC0;

class Slots : public Fixture<0x3D8000, 0x40C000, 0x348000, 0x404000> {};

using Stack = std::array<u8, 7>;
// The last byte is the index of the top slot, read signed: 0xFF is -1, so the next push lands in
// slot 0.
constexpr Stack kEmpty = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

void place_stack(u32 at, const Stack& s) { std::memcpy(ram(at), s.data(), 7); }
Stack stack_at(u32 at) {
  Stack s;
  std::memcpy(s.data(), ram(at), 7);
  return s;
}

// ---- the stack on the host --------------------------------------------------------------------

u32 push(Stack& s, u32 value, u32 key, bool selector) {
  // Bytes 0 to 2 hold the counts, 3 to 5 the keys of the same slots, and 6 the signed top index.
  // The stack is changed in place and the step code returned.
  const i32 top = static_cast<i8>(s[6]);
  // A top of 2 means all three slots are taken. The push is refused with the stack untouched, and
  // the code is the one a slot running out gives: 0 or 6.
  if (top > 1) return selector ? 0 : 6;
  // Only the low byte of the value counts, and one is taken off at once: 0x1FF becomes -1, then
  // -2, stored as 0xFE.
  s[top + 1] = static_cast<u8>(static_cast<i8>(value) - 1);
  // The new slot is top + 1 and keys start at byte 3, hence top + 4.
  s[top + 4] = static_cast<u8>(key);
  s[6] = static_cast<u8>(s[6] + 1);
  return selector ? 1 : 5;
}

// Works out the code from the value v and updates the stack as a side effect. Zero and negative
// values leave the stack alone; a positive one counts down the top slot if it carries the key, and
// otherwise pushes.
u32 step_code(Stack& s, bool item, i8 v, i8 w, i8 n, i8 key) {
  // A nonzero flag w wins over the count n. Only n == 1 distinguishes between having an item (2)
  // and not (4); other counts give 3 either way.
  if (v < 0) return w != 0 ? 1 : n == 1 ? (item ? 2 : 4) : 3;
  if (v == 0) return 0;
  const i32 top = static_cast<i8>(s[6]);
  // The test for an empty stack must come first, since a top of -1 would make top + 3 index a
  // count byte. Only the top slot's key is compared, so the same key deeper down still leads to a
  // push.
  if (top < 0 || static_cast<i8>(s[top + 3]) != key) return push(s, static_cast<u8>(v), static_cast<u8>(key), item);
  s[top] = static_cast<u8>(s[top] - 1);
  // With the count stored as v - 1, a value of 3 goes 2, 1, 0: the push and one match return the
  // going-on code, and the second match frees the slot. Values 1 and 2 are both freed on the first
  // match.
  if (static_cast<i8>(s[top]) > 0) return item ? 1 : 5;
  // Freeing puts 0xFF back in both bytes before the top moves down, so a stack emptied this way
  // equals kEmpty again.
  s[top] = 0xFF;
  s[top + 3] = 0xFF;
  s[6] = static_cast<u8>(s[6] - 1);
  return item ? 0 : 6;
}

// ---- clear and push ----------------------------------------------------------------------------

harness::Setup stack_setup(const Stack& s, u64 a1 = 0, u64 a2 = 0, u64 a3 = 0) {
  // The lambda captures by value because it runs after this function has returned, when the
  // reference s may no longer be valid.
  return {.init = from_marked(kSp, kGp, [=](EeContext& c) {
            std::memset(ram(kR), 0x5C, 0x100);
            place_stack(kS, s);
            c.gpr[a0].lo = kS;
            // The parameters a1 to a3 hide the register names, so these three need the ee_regs
            // qualifier.
            c.gpr[ee_regs::a1].lo = a1;
            c.gpr[ee_regs::a2].lo = a2;
            c.gpr[ee_regs::a3].lo = a3;
          }),
          .memory = {{ram(kR), 0x100}},
          .writes = {{kS, 7}}};
}

void expect_neighbours_kept() {
  for (u32 i = 0; i < 0x100; ++i) {
    // Skips the seven stack bytes. R+0x87 and R+0x8F, on either side, are still compared, so a
    // write one byte too far shows up.
    if (i >= 0x88 && i < 0x8F) continue;
    ASSERT_EQ(ram(kR)[i], 0x5C) << "R+" << i;
  }
}

TEST_F(Slots, ClearSetsAllSevenBytes) {
  // None of the starting bytes is 0xFF, so a byte the routine missed would be noticed.
  const harness::Outcome o = harness::checked_run(kClear, stack_setup({1, 2, 3, 4, 5, 6, 0}));
  EXPECT_EQ(stack_at(kS), kEmpty);
  EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), -1);
  expect_neighbours_kept();
  EXPECT_EQ(harness::own_cycles(kClear, kClear, kPush, stack_setup({})).own, 28u);
}

TEST_F(Slots, PushOntoTheStack) {
  // The third row traces to slot 1: the count becomes 0xFE, the key 0x80 and the top 1. The
  // selector matters only as zero or nonzero, which 0x230100 exercises.
  const struct {
    Stack before;
    u64 value, key, selector;
  } cases[] = {
      {kEmpty, 5, sx(0xFFFFFFFD), 0},                     // onto the empty stack: slot 0
      {kEmpty, 1, 7, 0x230100},                           // value 1: a count of 0
      {{4, 0xFF, 0xFF, 9, 0xFF, 0xFF, 0}, 0x1FF, 0x180, 0},  // the low bytes only
      {{4, 3, 0xFF, 9, 8, 0xFF, 1}, 2, 2, 1},             // the third slot
      {{4, 3, 2, 9, 8, 7, 2}, 2, 2, 0},                   // full: refused
      {{4, 3, 2, 9, 8, 7, 2}, 2, 2, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "top " << static_cast<int>(static_cast<i8>(k.before[6])) << ", value 0x"
                                    << std::hex << k.value);
    Stack want = k.before;
    const u32 code = push(want, static_cast<u32>(k.value), static_cast<u32>(k.key), k.selector != 0);
    const harness::Outcome o = harness::checked_run(kPush, stack_setup(k.before, k.value, k.key, k.selector));
    EXPECT_EQ(o.ctx.gpr[v0].lo, code);
    EXPECT_EQ(stack_at(kS), want);
    expect_neighbours_kept();
  }
  // Pins the host model to literal bytes, so the comparisons above do not rest on the model alone.
  Stack s = kEmpty;
  push(s, 1, 7, true);
  EXPECT_EQ(s, (Stack{0, 0xFF, 0xFF, 7, 0xFF, 0xFF, 0}));
}

// ---- the step code -----------------------------------------------------------------------------

harness::Setup code_setup(const Stack& s, bool item, i8 v, i8 w, i8 n, i8 key) {
  return {.init = from_marked(kSp, kGp, [=](EeContext& c) {
            // The fill has to come first, as the fields below are written over it.
            std::memset(ram(kR), 0x5C, 0x100);
            place_stack(kS, s);
            wr32(kR + 0x50, item ? kItem : 0);
            wr32(kR + 0x54, kP);
            ram(kR)[0x87] = static_cast<u8>(key);
            // The same v goes into the descriptor and the item, so whichever one supplies the
            // value, the model needs just one argument for it.
            place_desc({.p1b = v});
            place_item({.n = n, .step = v, .flag = w});
            c.gpr[a0].lo = kR;
          }),
          .memory = {{ram(kR), 0x100}},
          .writes = {{kS, 7}}};
}

TEST_F(Slots, StepCodeOfEveryCase) {
  const Stack stacks[] = {
      kEmpty,
      {2, 0xFF, 0xFF, 5, 0xFF, 0xFF, 0},  // top carries key 5, counting
      {1, 0xFF, 0xFF, 5, 0xFF, 0xFF, 0},  // top carries key 5, runs out now
      {0, 0xFF, 0xFF, 5, 0xFF, 0xFF, 0},  // a count of 0 goes to -1: out
      {9, 0xFF, 0xFF, 4, 0xFF, 0xFF, 0},  // another key: push
      {9, 8, 7, 1, 2, 3, 2},              // full, another key
      {9, 8, 7, 1, 2, 5, 2},              // full, the top carries the key
  };
  // Counts how often each code comes up, so that the sweep is shown to reach all seven.
  u32 seen[7] = {};
  for (bool item : {false, true})
    for (i8 v : {i8{-3}, i8{0}, i8{1}, i8{4}})
      for (i8 w : {i8{0}, i8{2}})
        for (i8 n : {i8{1}, i8{3}})
          for (const Stack& s : stacks) {
            SCOPED_TRACE(testing::Message() << "item " << item << " v " << int{v} << " w " << int{w} << " n "
                                            << int{n} << " top " << int{static_cast<i8>(s[6])} << " key "
                                            << int{s[3]});
            Stack want = s;
            // Without an item the flag and count placed in memory must have no effect; the model
            // is given 0 and 1 instead, so a negative v gives code 4.
            const u32 code = step_code(want, item, v, item ? w : 0, item ? n : 1, 5);
            const harness::Outcome o = harness::checked_run(kCode, code_setup(s, item, v, w, n, 5));
            ASSERT_EQ(o.ctx.gpr[v0].lo, code);
            ASSERT_EQ(stack_at(kS), want);
            ++seen[code];
          }
  for (u32 k = 0; k < 7; ++k) EXPECT_GT(seen[k], 0u) << "code " << k;
  // A push of value 1 leaves a count of 0; the next matching step frees it.
  Stack s = kEmpty;
  EXPECT_EQ(step_code(s, true, 1, 0, 1, 5), 1u);
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(step_code(s, true, 1, 0, 1, 5), 0u);
  EXPECT_EQ(s, kEmpty);
}

// A key byte with the top bit set: the top slot's key and R+0x87 both read
// signed, so they match and the slot counts down instead of a push.
TEST_F(Slots, StepCodeWithATopBitKey) {
  const Stack stacks[] = {
      {2, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0},  // top carries key -2, counting
      {1, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0},  // top carries key -2, runs out now
      {9, 0xFF, 0xFF, 0x7E, 0xFF, 0xFF, 0},  // 0x7E is another key: push
  };
  // The first and third rows share code 1 for different reasons, a countdown and a push, so the
  // stack bytes are what tell them apart.
  const u32 want_codes[] = {1, 0, 1};
  for (u32 i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    Stack want = stacks[i];
    const u32 code = step_code(want, true, 4, 0, 1, -2);
    ASSERT_EQ(code, want_codes[i]);
    const harness::Outcome o = harness::checked_run(kCode, code_setup(stacks[i], true, 4, 0, 1, -2));
    EXPECT_EQ(o.ctx.gpr[v0].lo, code);
    EXPECT_EQ(stack_at(kS), want);
  }
  Stack counted = stacks[0];
  step_code(counted, true, 4, 0, 1, -2);
  EXPECT_EQ(counted, (Stack{1, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0}));
}

TEST_F(Slots, StepCodeCharges) {
  // The first path ends early on a value of 0; the second, a negative value without an item, gives
  // code 4.
  EXPECT_EQ(harness::own_cycles(kCode, kCode, kDispatch, code_setup(kEmpty, true, 0, 0, 1, 5)).own, 18u);
  EXPECT_EQ(harness::own_cycles(kCode, kCode, kDispatch, code_setup(kEmpty, false, -1, 0, 1, 5)).own, 25u);
}

// ---- the dispatch ------------------------------------------------------------------------------

// The game's table as the fixture has it.
constexpr u32 kStay = 0x3D8E7C, kStepBlock = 0x3D8E84, kNext = 0x3D8EA8, kBack = 0x3D8EEC, kCallStep = 0x3D8F2C,
              kRestart = 0x3D8F44;
// Indexed by the step code. Codes 0 and 6 share a block, while 1 and 5 part ways: with an item the
// dispatch moves back, without one it makes the step call.
constexpr u32 kTable[7] = {kStay, kBack, kNext, kStepBlock, kRestart, kCallStep, kStay};

struct DispatchCase {
  const char* what;
  u32 q;          // R+0x50
  u8 counter;     // R+0x87
  Item items[3];  // at kItem, +0x10, +0x20
  // Takes effect when q is 0; with an item the value comes from the item's step.
  i8 p1b;
  std::vector<u32> calls;
  // Whether D must end with R's item state; if not, D's must be unchanged.
  bool copied;
  std::function<void()> more;
};

harness::Setup dispatch_setup(const DispatchCase& k) {
  // The case is captured by reference, so it must outlive the setup made from it.
  return {.init = from_marked(kSp, kGp, [&k](EeContext& c) {
            // The pattern repeats every 256 bytes, so D starts out equal to R; the fields written
            // afterwards make their item states differ.
            for (u32 i = 0; i < 0x200; ++i) ram(kR)[i] = static_cast<u8>(0x21 + 7 * i);
            for (u32 i = 0; i < 7; ++i) wr32(kStepTable + 4 * i, kTable[i]);
            place_desc({.a = 1, .b = 1, .c = 3, .d = 3, .p1b = k.p1b, .items = kItem});
            for (u32 i = 0; i < 3; ++i) place_item(k.items[i], kItem + 0x10 * i);
            wr32(kItem + 0x30, 0);
            place_chain_inputs(0, {0x10000000});
            wr32(kR + 0x50, k.q);
            wr32(kR + 0x54, kP);
            wr32(kD + 0x54, kP);
            wr16(kR + 0x7E, 2);
            ram(kR)[0x87] = k.counter;
            place_stack(kS, kEmpty);
            c.gpr[a0].lo = kR;
            c.gpr[a1].lo = kD;
            c.gpr[a2].lo = kBase;
          }),
          .memory = {{ram(kR), 0x200}},
          .writes = {{kR, 0x90}, {kD, 0x90}}};
}

// The bytes of R's item state: +0x50-0x53 and +0x87-0x8E.
std::vector<u8> item_state(u32 rec) {
  // Four bytes of item pointer, then the counter and the seven stack bytes, which sit together
  // from +0x87.
  std::vector<u8> b(12);
  std::memcpy(b.data(), ram(rec + 0x50), 4);
  std::memcpy(b.data() + 4, ram(rec + 0x87), 8);
  return b;
}

TEST_F(Slots, DispatchThroughTheTable) {
  const Item keep = {.list = kList, .n = 1, .add = 0, .step = 0, .flag = 0};  // v = 0: code 0
  const Item step = {.list = kList, .n = 2, .add = 0, .step = -1, .flag = 0};  // code 3
  const Item next = {.list = kList, .n = 1, .add = 0, .step = -1, .flag = 0};  // code 2
  const Item last = {.list = 0, .n = 1, .add = 0, .step = 0, .flag = 1};       // no word, flag set
  const Item end = {.list = 0, .n = 1, .add = 0, .step = 0, .flag = 0};        // no word, no flag
  const Item back = {.list = kList, .n = 1, .add = 0, .step = -1, .flag = 2};  // code 1
  const Item ahead = {.list = kList, .n = 1, .add = 0, .step = -1, .flag = -1};  // code 1, a step of 0xFF
  const std::vector<u32> step_calls = {kSin, kCos, kAngle};
  const std::vector<u32> setup_calls = {kAngle};
  const DispatchCase cases[] = {
      {"stay", kItem, 0, {keep, keep, keep}, 2, {}, false, [] { EXPECT_EQ(rd16(kR + 0x7C), 0u); }},
      {"step: the chain returns to the caller", kItem, 0, {step, keep, keep}, 2,
       {kSin, kCos, kAngle, u16_random::kRand}, false, [] { EXPECT_EQ(rd32(kR + 0x50), kItem); }},
      {"next item with a word", kItem, 4, {next, keep, keep}, 2, step_calls, true,
       [] {
         EXPECT_EQ(rd32(kR + 0x50), kItem + 0x10);
         EXPECT_EQ(ram(kR)[0x87], 5);
       }},
      {"next item without one, its flag set", kItem, 4, {next, last, keep}, 2, {}, false,
       [] {
         EXPECT_EQ(rd32(kR + 0x50), kItem + 0x10);
         EXPECT_EQ(ram(kR)[0x87], 5);
         // The pattern byte here is 0xC4, so R must show 0xC5: bit 0 is set and the rest kept,
         // while D's byte becomes exactly 1.
         EXPECT_EQ(ram(kR)[0x85], static_cast<u8>((0x21 + 7 * 0x85) | 1));
         EXPECT_EQ(ram(kD)[0x85], 1);
       }},
      {"next item without one, no flag: set up again", kItem, 4, {next, end, keep}, 2, setup_calls, true,
       [] {
         EXPECT_EQ(rd32(kR + 0x50), kItem) << "from P+0x1C";
         EXPECT_EQ(ram(kR)[0x87], 0);
       }},
      {"back two items", kItem + 0x20, 3, {keep, keep, back}, 2, step_calls, true,
       [] {
         // The flag is the number of items to go back: 0x20 less 2 * 16 is the first item, and the
         // counter goes from 3 to 1.
         EXPECT_EQ(rd32(kR + 0x50), kItem);
         EXPECT_EQ(ram(kR)[0x87], 1);
       }},
      {"back by -1 items: on to the next", kItem, 1, {ahead, keep, keep}, 2, step_calls, true,
       [] {
         EXPECT_EQ(rd32(kR + 0x50), kItem + 0x10) << "Q less -1 * 16";
         EXPECT_EQ(ram(kR)[0x87], 2);
       }},
      {"back below the first: set up again", kItem + 0x20, 1, {keep, keep, back}, 2, setup_calls, true,
       [] {
         // Two back from a counter of 1 would be -1, so the item and counter start afresh instead.
         EXPECT_EQ(rd32(kR + 0x50), kItem);
         EXPECT_EQ(ram(kR)[0x87], 0);
       }},
      {"no item, negative fallback: restart", 0, 0, {keep, keep, keep}, -1, setup_calls, true, [] {}},
      {"no item, a push: the step call", 0, 0, {keep, keep, keep}, 3, step_calls, true,
       [] { EXPECT_EQ(stack_at(kS), (Stack{2, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0})); }},
  };
  for (const DispatchCase& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = dispatch_setup(k);
    // Run once by hand so that D's item state can be saved as it stands before the dispatch.
    s.init(ps2::live_context);
    const std::vector<u8> d_before = item_state(kD);
    const harness::Outcome o = harness::checked_run(kDispatch, s);
    EXPECT_EQ(call_targets(o), k.calls);
    EXPECT_EQ(item_state(kD), k.copied ? item_state(kR) : d_before);
    k.more();
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, at, t0, t1, gp, sp, ra}));
  }
  EXPECT_EQ(harness::own_cycles(kDispatch, kDispatch, 0x3D8FA0, dispatch_setup(cases[0])).own, 26u);
}

}  // namespace
