// The descriptor eligibility tests of unit 0x3D8000: the index and byte
// tests, the flag test against the game's status table, the walk over a
// descriptor's items and their byte lists (against a host model), and the
// usability test. The status table, the scale table's words and the
// descriptors are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/003d8000/record_fixture.h"

namespace {

using namespace record_fixture;

// These are the entry points the runs start at. kByteTest and kWalk are also passed to own_cycles
// as the closing address for the index test and the flag test, so moving one also changes what
// those counts cover.
constexpr u32 kIndexTest = 0x3D8FA0, kByteTest = 0x3D8FD0, kFlagTest = 0x3D8FD8, kWalk = 0x3D90A8, kUsable = 0x3D91B0;
constexpr u32 kStatus = 0x440940;

class Eligibility : public Fixture<0x3D8000> {};

// The scale table's words: index j names a record unless j is 7, 13 or -3.
void place_scale_words() {
  // Word 9 has its top bit: it is only tested against 0.
  for (i32 j = -16; j < 64; ++j)
    wr32(kScaleTable + 4 * j,
         j == 7 || j == 13 || j == -3 ? 0 : (j == 9 ? 0x80000000u : 0u) | (0x250000 + 0x10 * (j + 16)));
}

// The status table: four entries of (state, kind) and a fifth that is not
// read.
void place_status(std::initializer_list<std::pair<u32, u32>> entries) {
  // Clearing all five entries makes any entry the caller leaves out read as (0, 0), which cannot
  // match state 11, and wipes what an earlier case stored. walk_setup relies on this, since it
  // lists a single entry.
  std::memset(ram(kStatus), 0, 0x30 * 5);
  u32 k = 0;
  for (const auto& [state, kind] : entries) {
    wr32(kStatus + 0x30 * k, state);
    wr32(kStatus + 0x30 * k + 4, kind);
    wr32(kStatus + 0x30 * k + 8, 11);  // neighbours that would match if read
    ++k;
  }
}

// ---- the host's view ---------------------------------------------------------------------------

bool index_ok(i32 i, i32 limit) { return i < limit && rd32(kScaleTable + 4 * i) != 0; }

// Host model of the flag test, reading the halfword at P+6. With bits 2 and 7 both clear the
// answer is 1 whatever the table holds; otherwise the table decides, and bit 2 inverts that
// decision.
u32 flag_test(u32 p) {
  const u32 h = rd16(p + 6);
  if ((h & 0x84) == 0) return 1;
  // The answer for a match is the inverse of bit 2. Flags 0x80 give 0x20 ^ 1 = 0x21, so 1; flags
  // 0x84 give 0x21 ^ 1 = 0x20, so 0.
  const u32 a1 = ((h >> 2) ^ 1) & 1;
  for (u32 k = 0; k < 4; ++k) {
    const u32 kind = rd32(kStatus + 0x30 * k + 4);
    // State and kind must match within the same entry: (12, 1) followed by (11, 2) is no match,
    // although 11 and 1 both occur. The first match settles the answer.
    if (rd32(kStatus + 0x30 * k) == 11 && (kind == 1 || kind == 3)) return a1;
  }
  // No match gives the opposite answer: 0 for flags 0x80 and 1 for flags 0x84.
  return a1 ^ 1;
}

// Host model of the walk. The first failing index or byte returns 0, and the flag test is
// consulted only once everything else has passed. It reads the fixtures straight from RAM, so they
// must be in place before the call.
u32 walk(u32 p, i32 index_limit, i32 byte_limit) {
  u32 q = rd32(p + 0x1C);
  const i32 base = static_cast<i8>(ram(p)[0x19]);
  // Without an item list the descriptor is judged by its own index at +0x19 and its own byte at
  // +0x1A. With a list the byte at +0x1A is ignored, and +0x19 serves as the base for each item's
  // index.
  if (q == 0) {
    if (!index_ok(base, index_limit)) return 0;
    if (!(static_cast<i8>(ram(p)[0x1A]) < byte_limit)) return 0;
    return flag_test(p);
  }
  // Items are 0x10 bytes apart and end at a first word of 0. A list that ends at once therefore
  // goes straight to the flag test, even with a base such as 7 that has no scale record.
  for (; rd32(q) != 0; q += 0x10) {
    const u32 l = rd32(q);
    // Both bytes are sign-extended before the addition, so 0xFF on a base of 4 gives index 3, and
    // 2 on a base of -5 gives -3, which has no record.
    if (!index_ok(static_cast<i8>(ram(q)[5]) + base, index_limit)) return 0;
    // The count is signed, so 0 or 0xFF (-1) reads no bytes at all; the item's index has still
    // been checked by then.
    for (i32 s0 = 0; s0 < static_cast<i8>(ram(q)[4]); ++s0)
      if (!(static_cast<i8>(ram(l)[s0]) < byte_limit)) return 0;
  }
  return flag_test(p);
}

// ---- the one-line tests -------------------------------------------------------------------------

harness::Setup pair_setup(i64 x, i64 y) {
  // The casts keep the sign extension through all 64 bits, so -1 reaches the register as all ones.
  // The scale words are placed for the byte test too, which shares this setup.
  return {.init = from_marked(kSp, kGp, [x, y](EeContext& c) {
            place_scale_words();
            c.gpr[a0].lo = static_cast<u64>(x);
            c.gpr[a1].lo = static_cast<u64>(y);
          })};
}

TEST_F(Eligibility, IndexTest) {
  const struct {
    i64 i, limit;
  } cases[] = {{3, 10}, {7, 10}, {9, 10}, {10, 10}, {11, 10}, {-1, 10}, {-3, 10}, {0, -5}, {13, 64}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "i " << k.i << " limit " << k.limit);
    const harness::Outcome o = harness::checked_run(kIndexTest, pair_setup(k.i, k.limit));
    // index_ok reads the table from RAM, so the words are put back before the model is asked.
    place_scale_words();
    EXPECT_EQ(o.ctx.gpr[v0].lo, index_ok(static_cast<i32>(k.i), static_cast<i32>(k.limit)) ? 1u : 0u);
    // The a1 register is left holding the limit comparison alone: index 7 under limit 10 yields v0
    // = 0, for want of a record, but a1 = 1.
    EXPECT_EQ(o.ctx.gpr[a1].lo, k.i < k.limit ? 1u : 0u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, gp, sp, ra}));
  }
  // An index that passes costs 9 cycles; one stopped by the limit costs 5.
  EXPECT_EQ(harness::own_cycles(kIndexTest, kIndexTest, kByteTest, pair_setup(3, 10)).own, 9u);
  EXPECT_EQ(harness::own_cycles(kIndexTest, kIndexTest, kByteTest, pair_setup(10, 10)).own, 5u);
}

// The pair (0x7F, -1) tells signed from unsigned: unsigned, 0x7F would be below the all-ones
// value, while signed it is not. The pair (5, 5) pins the strict comparison.
TEST_F(Eligibility, ByteTestIsStrictAndSigned) {
  const struct {
    i64 a, b;
    u64 v0;
  } cases[] = {{4, 5, 1}, {5, 5, 0}, {-1, 0, 1}, {0x7F, -1, 0}, {-128, -127, 1}};
  for (const auto& k : cases) {
    const harness::Outcome o = harness::checked_run(kByteTest, pair_setup(k.a, k.b));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0) << k.a << " < " << k.b;
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, a1, gp, sp, ra}));
  }
}

// ---- the flag test ------------------------------------------------------------------------------

harness::Setup flag_setup(u16 flags, std::initializer_list<std::pair<u32, u32>> status) {
  // The lambda copies only the initializer_list handle, not the pairs behind it, so those pairs
  // must outlive the Setup. Here they belong to the test's tables array.
  return {.init = from_marked(kSp, kGp, [flags, status](EeContext& c) {
            place_desc({.flags = flags});
            place_status(status);
            c.gpr[a0].lo = kP;
          })};
}

TEST_F(Eligibility, FlagTestAgainstTheStatusTable) {
  using St = std::initializer_list<std::pair<u32, u32>>;
  const St tables[] = {
      {{0, 0}, {0, 0}, {0, 0}, {0, 0}},     // no match
      {{11, 1}, {0, 0}, {0, 0}, {0, 0}},    // entry 0, kind 1
      {{0, 0}, {11, 3}, {0, 0}, {0, 0}},    // entry 1, kind 3
      {{0, 0}, {0, 0}, {11, 1}, {0, 0}},    // entry 2
      {{12, 1}, {11, 2}, {10, 3}, {11, 3}}, // entry 3 only
      {{11, 3}, {0, 0}, {0, 0}, {0, 0}},    // entry 0, kind 3
      {{0, 0}, {11, 1}, {0, 0}, {0, 0}},    // entry 1, kind 1
      {{0, 0}, {0, 0}, {11, 3}, {0, 0}},    // entry 2, kind 3
      {{0, 0}, {0, 0}, {0, 0}, {11, 1}},    // entry 3, kind 1
      {{0, 0}, {0, 0}, {0, 0}, {11, 2}},    // entry 3's state without the kinds
      {{11, 2}, {11, 0}, {0xB, 4}, {1, 11}},  // states without the kinds
      {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {11, 1}},  // a fifth entry is not read
  };
  // 0xFF7B sets every bit except 2 and 7, so it must answer like 0; 0x0004 and 0x0080 set each
  // deciding bit alone.
  for (u16 flags : {u16{0x0000}, u16{0x0001}, u16{0x0080}, u16{0x0084}, u16{0x0004}, u16{0xFF7B}, u16{0xFFFF}}) {
    for (const St& t : tables) {
      SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << flags << ", entry 0 (" << t.begin()->first << ", "
                                      << t.begin()->second << ")");
      const harness::Setup s = flag_setup(flags, t);
      const harness::Outcome o = harness::checked_run(kFlagTest, s);
      EXPECT_EQ(o.ctx.gpr[v0].lo, flag_test(kP));
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, gp, sp, ra}));
    }
  }
  // The stated answers.
  EXPECT_EQ(harness::checked_run(kFlagTest, flag_setup(0x0080, tables[1])).ctx.gpr[v0].lo, 1u);
  // Literal answers keep the test from resting on the host model alone. The same two tables give 1
  // and 0 under 0x0080, then 0 and 1 under 0x0084.
  EXPECT_EQ(harness::checked_run(kFlagTest, flag_setup(0x0080, tables[0])).ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(harness::checked_run(kFlagTest, flag_setup(0x0084, tables[1])).ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(harness::checked_run(kFlagTest, flag_setup(0x0084, tables[0])).ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(harness::checked_run(kFlagTest, flag_setup(0x0001, tables[1])).ctx.gpr[v0].lo, 1u);
  // Flags without bits 2 and 7 cost 7 cycles; going through four entries without a match costs 22.
  EXPECT_EQ(harness::own_cycles(kFlagTest, kFlagTest, kWalk, flag_setup(0x0001, tables[0])).own, 7u);
  EXPECT_EQ(harness::own_cycles(kFlagTest, kFlagTest, kWalk, flag_setup(0x0080, tables[0])).own, 22u);
}

// ---- the walk ------------------------------------------------------------------------------------

struct WalkCase {
  const char* what;
  i8 base, own_byte;
  bool list;
  // In a case, an item's list field is only a marker: nonzero is replaced by a real address in
  // walk_setup, and 0 stays as the end of the list.
  std::vector<Item> items;
  std::vector<std::vector<u8>> bytes;  // each item's list
  i64 index_limit = 20, byte_limit = 5;
  u16 flags = 0;
};

constexpr u32 kLists = 0x231000;

harness::Setup walk_setup(const WalkCase& k) {
  // The case is captured by reference, so it must stay alive as long as the Setup is used.
  return {.init = from_marked(kSp, kGp, [&k](EeContext& c) {
            place_scale_words();
            place_status({{11, 1}});
            place_desc({.flags = k.flags, .p19 = static_cast<u8>(k.base), .p1a = k.own_byte, .items = k.list ? kItem : 0});
            // The zeroed slots supply the end marker after the last item. The 0x100 bytes hold
            // sixteen slots, which leaves room for at most fifteen items.
            std::memset(ram(kItem), 0, 0x100);
            // Bytes a case does not supply read as 0x7F, which fails the default limit of 5, so
            // reading beyond the supplied values shows up as a result of 0.
            std::memset(ram(kLists), 0x7F, 0x400);
            for (u32 i = 0; i < k.items.size(); ++i) {
              Item q = k.items[i];
              if (q.list) q.list = kLists + 0x40 * i;
              place_item(q, kItem + 0x10 * i);
              if (i < k.bytes.size() && !k.bytes[i].empty())
                std::memcpy(ram(kLists + 0x40 * i), k.bytes[i].data(), k.bytes[i].size());
            }
            c.gpr[a0].lo = kP;
            c.gpr[a1].lo = static_cast<u64>(k.index_limit);
            c.gpr[a2].lo = static_cast<u64>(k.byte_limit);
          })};
}

TEST_F(Eligibility, WalkOverTheItems) {
  const Item one = {.list = 1, .n = 3, .add = 2};
  const WalkCase cases[] = {
      {"no list, both tests pass", 3, 4, false, {}, {}},
      {"no list, the index at the limit", 20, 4, false, {}, {}},
      {"no list, no scale record", 7, 4, false, {}, {}},
      {"no list, the byte at the limit", 3, 5, false, {}, {}},
      {"no list, the flag test decides", 3, 4, false, {}, {}, 20, 5, 0x0084},
      {"a list whose first word is 0", 7, 99, true, {{.list = 0, .n = 3}}, {}},
      {"two items passing", 3, 99, true, {one, {.list = 1, .n = 2, .add = 0}}, {{1, 2, 0xFF}, {4, 0x80}}},
      {"a byte at the limit", 3, 0, true, {one}, {{1, 5, 2}}},
      {"a byte past the count is not read", 3, 0, true, {{.list = 1, .n = 2, .add = 0}}, {{1, 2, 9}}},
      {"a count of 0 checks only the index", 3, 0, true, {{.list = 1, .n = 0, .add = 1}}, {{9, 9}}},
      {"a negative count", 3, 0, true, {{.list = 1, .n = -1, .add = 1}}, {{9, 9}}},
      {"the second item's index has no record", 3, 0, true, {one, {.list = 1, .n = 0, .add = 10}}, {{1}, {}}},
      {"an index from a negative base", -2, 0, true, {{.list = 1, .n = 1, .add = 0}}, {{0}}},
      {"an index from a negative base without a record", -5, 0, true, {{.list = 1, .n = 1, .add = 2}}, {{0}}},
      {"the index limit is signed", 3, 0, true, {one}, {{1, 1, 1}}, -1},
      {"passing items, the flag test decides", 3, 0, true, {one}, {{1, 1, 1}}, 20, 5, 0x0084},
      // Signed bytes with the top bit set: P+0x1A of -128 is below the byte
      // limit; an item's +0x05 of 0xFF steps the index one below the base.
      {"no list, an own byte of -128", 3, -128, false, {}, {}},
      {"an item index of -1 from the base", 4, 0, true, {{.list = 1, .n = 1, .add = 0xFF}}, {{0}}},
  };
  for (const WalkCase& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = walk_setup(k);
    // The model needs the fixtures in RAM before the run, so the setup is applied by hand here and
    // the expected answer is taken first.
    s.init(ps2::live_context);
    const u32 want = walk(kP, static_cast<i32>(k.index_limit), static_cast<i32>(k.byte_limit));
    const harness::Outcome o = harness::checked_run(kWalk, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, want);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, gp, sp, ra}));
  }
  // The stated outcomes of some of them.
  EXPECT_EQ(harness::checked_run(kWalk, walk_setup(cases[0])).ctx.gpr[v0].lo, 1u);
  // The subscripts follow the order of the cases array, so a row inserted in the middle shifts
  // them. Case 3 fails because an own byte of 5 is not below the limit of 5.
  EXPECT_EQ(harness::checked_run(kWalk, walk_setup(cases[3])).ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(harness::checked_run(kWalk, walk_setup(cases[5])).ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(harness::checked_run(kWalk, walk_setup(cases[7])).ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(harness::checked_run(kWalk, walk_setup(cases[9])).ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(harness::checked_run(kWalk, walk_setup(cases[16])).ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(harness::checked_run(kWalk, walk_setup(cases[17])).ctx.gpr[v0].lo, 1u);
}

// ---- usable -------------------------------------------------------------------------------------

TEST_F(Eligibility, UsableUnlessNoByteAndNoList) {
  // Only an own byte of -1 with a zero list word gives 0. The -2 row shows that other negative
  // bytes count as usable, and 0x80000010 that the list word is tested for nonzero, not for sign.
  const struct {
    i8 own;
    u32 list;
    u64 v0, cycles;
  } cases[] = {{-1, 0, 0, 7}, {-1, kItem, 1, 7}, {-1, 0x80000010u, 1, 7}, {0, 0, 1, 6}, {0x7F, 0, 1, 6}, {-2, 0, 1, 6}};
  for (const auto& k : cases) {
    const harness::Setup s = {.init = from_marked(kSp, kGp, [&k](EeContext& c) {
                                place_desc({.p1a = k.own, .items = k.list});
                                c.gpr[a0].lo = kP;
                              })};
    const harness::Outcome o = harness::checked_run(kUsable, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0) << int{k.own};
    // An own byte of -1 costs 7 cycles whether or not there is a list; any other byte in the table
    // costs 6.
    EXPECT_EQ(harness::own_cycles(kUsable, kUsable, 0x3D91D8, s).own, k.cycles);
  }
}

}  // namespace
