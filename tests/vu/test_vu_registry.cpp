// The reachability walk, the program key, the registry and the per-entry
// slot cache of native VU1 programs.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "vu/vu_asm.h"
#include "vu/vu_memory.h"
#include "vu/vu_registry.h"

namespace {

using namespace vuasm;

// Wraps byte addresses to the 16 KiB of VU1 micro memory, so entry 0x4800 stands for 0x800.
constexpr u32 kMask = 0x3FFF;
constexpr u32 kNopL = NOP_L;
// Ends a program only after one more pair, its delay slot. That is why the expected address lists
// below hold the pair behind each end pair they reach.
constexpr u32 kEnd = NOP | kEBit;

// Oracle: FNV-1a-64 over (address, lower, upper) of every listed pair.
u64 fnv_oracle(const u8* micro, u32 entry, const std::vector<u32>& addrs) {
  // The masked entry goes into the seed, so two entries that reach the same pairs still get
  // different keys.
  u64 h = 0xCBF29CE484222325ull ^ (entry & 0x3FFF);
  for (u32 a : addrs) {
    u8 bytes[12];
    // Twelve bytes per pair: the address first, then the eight bytes of the pair as they lie in
    // memory. Hashing the address makes the key depend on where the code sits.
    std::memcpy(bytes, &a, 4);
    std::memcpy(bytes + 4, micro + a, 8);
    // FNV-1a xors before it multiplies; the other order is a different hash.
    for (u8 b : bytes) h = (h ^ b) * 0x100000001B3ull;
  }
  return h;
}

// load only writes memory and reports nothing. The walk and the key read memory directly and need
// no report, but a test that goes on to vu1_lookup_native has to call vu_code_written(1), or a
// slot may keep an older answer.
class MicroTest : public ::testing::Test {
 protected:
  void SetUp() override { std::memset(vu1_micro, 0, sizeof vu1_micro); }
  void load(u32 at, const std::vector<Pair>& pairs) { place(vu1_micro, kMask, at, pairs); }
};

struct WalkCase {
  const char* name;
  // Kept apart from entry so that a case can start at an unmasked address, such as 0x4100 for code
  // at 0x100.
  u32 at;
  std::vector<Pair> code;
  u32 entry;
  // Byte addresses in ascending order, not in the order of the walk: the wrapping case starts at
  // 0x3FF0 but lists 0x0 first.
  std::vector<u32> expect;
};

class WalkTest : public MicroTest, public ::testing::WithParamInterface<WalkCase> {};

// Compares the complete address list, so both a missed pair and an extra one fail.
TEST_P(WalkTest, ReachableSet) {
  const WalkCase& c = GetParam();
  // Everything else ends at once, so a stray walk shows up as extra pairs.
  for (u32 a = 0; a < kVu1MemSize; a += 8) load(a, {{kEnd, kNopL}});
  // Must follow the fill, which would otherwise overwrite the case's code.
  load(c.at, c.code);
  EXPECT_EQ(vu_reachable(vu1_micro, kMask, c.entry), c.expect);
}

// Branch offsets count pairs from the delay slot. In b_skips_the_gap, B(2) at 0x0 leads to 0x8 + 2
// * 8 = 0x18, so 0x10 is missing from the list. Calls continue both at the target and behind the
// delay slot, while JR adds nothing beyond its delay slot because the register value is unknown. A
// branch that itself sits in a delay slot is not followed: in the nested case B(5) would lead to
// 0x38, which is not listed.
const WalkCase kWalks[] = {
    {"straight_e_bit_and_delay_slot", 0x100, {{NOP, kNopL}, {NOP, kNopL}, {kEnd, kNopL}, {NOP, kNopL}, {NOP, kNopL}},
     0x100, {0x100, 0x108, 0x110, 0x118}},
    {"entry_masked", 0x100, {{kEnd, kNopL}, {NOP, kNopL}}, 0x4100, {0x100, 0x108}},
    {"b_skips_the_gap", 0x0, {{NOP, B(2)}, {NOP, kNopL}, {NOP, kNopL}, {kEnd, kNopL}, {NOP, kNopL}, {NOP, kNopL}},
     0x0, {0x0, 0x8, 0x18, 0x20}},
    {"bal_target_and_return",
     0x0,
     {{NOP, BAL(15, 4)}, {NOP, kNopL}, {NOP, kNopL}, {kEnd, kNopL}, {NOP, kNopL}, {NOP, kNopL}, {kEnd, kNopL},
      {NOP, kNopL}, {NOP, kNopL}},
     0x0,
     {0x0, 0x8, 0x10, 0x18, 0x20, 0x28, 0x30, 0x38}},
    // The return path is walked first; its delay slot is the target, which
    // then counts as visited.
    {"target_in_an_earlier_delay_slot",
     0x0,
     {{NOP, BAL(15, 3)}, {NOP, kNopL}, {NOP, kNopL}, {kEnd, kNopL}, {NOP, kNopL}, {NOP, kNopL}, {kEnd, kNopL},
      {NOP, kNopL}},
     0x0,
     {0x0, 0x8, 0x10, 0x18, 0x20}},
    {"jr_target_unknown", 0x0, {{NOP, JR(1)}, {NOP, kNopL}, {NOP, kNopL}, {NOP, kNopL}}, 0x0, {0x0, 0x8}},
    {"jalr_follows_return",
     0x0,
     {{NOP, JALR(15, 1)}, {NOP, kNopL}, {NOP, kNopL}, {kEnd, kNopL}, {NOP, kNopL}, {NOP, kNopL}},
     0x0,
     {0x0, 0x8, 0x10, 0x18, 0x20}},
    {"conditional_branch_both_ways",
     0x0,
     {{NOP, IBNE(1, 2, 3)}, {NOP, kNopL}, {kEnd, kNopL}, {NOP, kNopL}, {NOP, kNopL}, {kEnd, kNopL}, {NOP, kNopL},
      {NOP, kNopL}},
     0x0,
     {0x0, 0x8, 0x10, 0x18, 0x20, 0x28, 0x30}},
    {"branch_in_e_delay_slot_not_followed", 0x0, {{kEnd, kNopL}, {NOP, B(4)}, {NOP, kNopL}}, 0x0, {0x0, 0x8}},
    {"branch_in_branch_delay_slot_not_followed",
     0x0,
     {{NOP, B(3)}, {NOP, B(5)}, {NOP, kNopL}, {NOP, kNopL}, {kEnd, kNopL}, {NOP, kNopL}},
     0x0,
     {0x0, 0x8, 0x20, 0x28}},
    {"i_bit_data_that_looks_like_a_branch",
     0x0,
     {{NOP | kIBit, B(6)}, {NOP | kIBit, JR(1)}, {kEnd, kNopL}, {NOP, kNopL}, {NOP, kNopL}},
     0x0,
     {0x0, 0x8, 0x10, 0x18}},
    {"i_bit_with_e_bit_still_ends", 0x0, {{kEnd | kIBit, B(6)}, {NOP, kNopL}, {NOP, kNopL}}, 0x0, {0x0, 0x8}},
    {"wraps_at_the_end", 0x3FF0, {{NOP, kNopL}, {NOP, kNopL}, {kEnd, kNopL}, {NOP, kNopL}}, 0x3FF0,
     {0x0, 0x8, 0x3FF0, 0x3FF8}},
    {"backward_loop_meets_itself",
     0x200,
     {{NOP, kNopL}, {NOP, IBNE(1, 0, -2)}, {NOP, kNopL}, {kEnd, kNopL}, {NOP, kNopL}, {NOP, kNopL}},
     0x200,
     {0x200, 0x208, 0x210, 0x218, 0x220}},
};

INSTANTIATE_TEST_SUITE_P(Programs, WalkTest, ::testing::ValuesIn(kWalks),
                         [](const auto& info) { return std::string(info.param.name); });

// Without an E bit or a branch the walk can stop only by meeting a pair it has already visited.
// From 0x40 it runs to the top, wraps to 0 and ends at 0x40 again, having taken each pair once.
TEST_F(MicroTest, WalkWithoutEndCoversMemoryOnce) {
  for (u32 a = 0; a < kVu1MemSize; a += 8) load(a, {{NOP, kNopL}});
  const std::vector<u32> all = vu_reachable(vu1_micro, kMask, 0x40);
  ASSERT_EQ(all.size(), kVu1MemSize / 8);
  for (u32 k = 0; k < all.size(); ++k) ASSERT_EQ(all[k], k * 8);
  // VU0's mask keeps the walk inside 4 KiB.
  EXPECT_EQ(vu_reachable(vu1_micro, 0xFFF, 0x40).size(), 0x1000u / 8);
}

// ---- key ------------------------------------------------------------------------------

const std::vector<Pair> kProgram = {{MUL(XYZW, 1, 2, 3), LQ(XYZW, 2, 1, 4)},
                                    {NOP, IBNE(1, 2, 4)},
                                    {ADD(XYZW, 4, 1, 1), SQ(XYZW, 4, 1, 5)},
                                    {kEnd, IADDIU(1, 1, 7)},
                                    {NOP, kNopL},
                                    {NOP, kNopL},  // unreachable
                                    {NOP, XGKICK(1)},
                                    {kEnd, kNopL},
                                    {NOP, kNopL}};

// IBNE sits at 0x808, so its target is 0x810 + 4 * 8 = 0x830. The fall-through path ends with the
// delay slot at 0x820, which leaves 0x828 as the only pair of the program that is not reached.
TEST_F(MicroTest, KeyIsFnvOverTheReachablePairs) {
  load(0x800, kProgram);
  const std::vector<u32> addrs = vu_reachable(vu1_micro, kMask, 0x800);
  // Pins the walk first, so that a later failure points at the hash and not at the address list.
  ASSERT_EQ(addrs, (std::vector<u32>{0x800, 0x808, 0x810, 0x818, 0x820, 0x830, 0x838, 0x840}));
  const u64 expect = fnv_oracle(vu1_micro, 0x800, addrs);
  EXPECT_EQ(vu_program_key(vu1_micro, kMask, 0x800), expect);
  // This overload takes addresses that were already walked and must agree with the one that does
  // its own walk.
  EXPECT_EQ(vu_program_key(vu1_micro, 0x800, addrs), expect);
  EXPECT_EQ(vu_program_key(vu1_micro, kMask, 0x4800), expect);  // same entry once masked
}

// Each step changes one thing and compares with the first key. The junk words stay in memory,
// which is harmless because they lie outside the reachable set.
TEST_F(MicroTest, KeyDependsOnReachableCodeEntryAndPlace) {
  load(0x800, kProgram);
  const u64 base = vu_program_key(vu1_micro, kMask, 0x800);

  u32 junk = 0x12345678;
  std::memcpy(vu1_micro + 0x828, &junk, 4);  // unreachable pair
  std::memcpy(vu1_micro + 0x900, &junk, 4);  // far away
  EXPECT_EQ(vu_program_key(vu1_micro, kMask, 0x800), base);

  // A second entry inside the same code: another walk and another seed.
  EXPECT_NE(vu_program_key(vu1_micro, kMask, 0x808), base);

  // The same code elsewhere.
  load(0x1000, kProgram);
  // The bytes are equal, but both the seed and the hashed addresses differ.
  EXPECT_NE(vu_program_key(vu1_micro, kMask, 0x1000), base);

  // One reachable bit.
  vu1_micro[0x838] ^= 1;
  // The flipped bit lies in the end pair on the branch-target path, so the key must cover that
  // side of the branch too.
  EXPECT_NE(vu_program_key(vu1_micro, kMask, 0x800), base);
}

// A range is a start address and a length in bytes. Five pairs from 0x800 make 40 bytes and three
// from 0x830 make 24; the unreached pair at 0x828 separates them.
TEST_F(MicroTest, SignatureMergesConsecutivePairs) {
  load(0x800, kProgram);
  const std::vector<u32> addrs = vu_reachable(vu1_micro, kMask, 0x800);
  const VuProgramSignature sig = vu_signature_build(addrs);
  ASSERT_EQ(sig.ranges.size(), 2u);
  EXPECT_EQ(sig.ranges[0], (std::pair<u32, u32>{0x800, 40}));
  EXPECT_EQ(sig.ranges[1], (std::pair<u32, u32>{0x830, 24}));
  ASSERT_EQ(sig.bytes.size(), 64u);
  EXPECT_EQ(std::memcmp(sig.bytes.data(), vu1_micro + 0x800, 40), 0);
  // The ranges' bytes lie back to back without the gap, so the second range starts at offset 40.
  EXPECT_EQ(std::memcmp(sig.bytes.data() + 40, vu1_micro + 0x830, 24), 0);
}

// ---- registry and slots ------------------------------------------------------------------

int calls_a = 0, calls_b = 0;
// The tests compare only the addresses of these two functions. Different bodies keep the addresses
// apart even where a linker merges identical functions.
void native_a(VuRegs*, u8*) { ++calls_a; }
void native_b(VuRegs*, u8*) { ++calls_b; }

// Program number n at `entry`: distinct reachable code for every n.
void load_variant(u32 entry, u32 n) {
  // n goes into the immediate of the first pair, which is always reached, so each n yields another
  // key at the same entry.
  place(vu1_micro, kMask, entry, {{NOP, IADDIU(1, 0, n)}, {kEnd, kNopL}, {NOP, kNopL}});
  vu_code_written(1);
}

TEST_F(MicroTest, LookupFindsRegisteredProgram) {
  load(0x120, kProgram);
  const u64 key = vu_program_key(vu1_micro, kMask, 0x120);
  // The neighbouring keys carry null functions, so a match on only part of the key would show up
  // as a null result.
  const NativeVuProgram table[] = {{key ^ 1, nullptr}, {key, native_a}, {key + 1, nullptr}};
  vu_register_natives(table, 3);
  vu_code_written(1);
  EXPECT_EQ(vu1_lookup_native(0x120), &native_a);
  EXPECT_EQ(vu1_lookup_native(0x4120), &native_a);
  // Starting two words further on gives both another seed and another set of pairs.
  EXPECT_EQ(vu1_lookup_native(0x128), nullptr);  // another entry, another key
  // An unreachable change keeps the native function.
  vu1_micro[0x148] ^= 0xFF;
  vu_code_written(1);
  EXPECT_EQ(vu1_lookup_native(0x120), &native_a);
  // A reachable one loses it.
  vu1_micro[0x120] ^= 0x01;
  vu_code_written(1);
  EXPECT_EQ(vu1_lookup_native(0x120), nullptr);
  vu1_micro[0x120] ^= 0x01;
  vu_code_written(1);
  // Restoring the byte and reporting it is enough; the program need not be registered again.
  EXPECT_EQ(vu1_lookup_native(0x120), &native_a);
}

// Covers a null function alone, a null function after a real one for the same key, which must not
// displace it, and a null table with a nonzero count, which must be ignored.
TEST_F(MicroTest, RecordsWithoutFunctionAreSkipped) {
  load(0x40, kProgram);
  load(0x1000, kProgram);
  const u64 key40 = vu_program_key(vu1_micro, kMask, 0x40);
  const u64 key1000 = vu_program_key(vu1_micro, kMask, 0x1000);
  const NativeVuProgram none40[] = {{key40, nullptr}};
  const NativeVuProgram table[] = {{key1000, native_a}, {key1000, nullptr}};
  vu_register_natives(none40, 1);
  vu_register_natives(table, 2);
  vu_register_natives(nullptr, 5);
  vu_code_written(1);
  EXPECT_EQ(vu1_lookup_native(0x40), nullptr);
  EXPECT_EQ(vu1_lookup_native(0x1000), &native_a);
}

TEST_F(MicroTest, SlotAnswersFromGenerationUntilCodeChanges) {
  load(0x300, kProgram);
  const u64 key = vu_program_key(vu1_micro, kMask, 0x300);
  const NativeVuProgram table[] = {{key, native_a}};
  vu_register_natives(table, 1);
  vu_code_written(1);
  ASSERT_EQ(vu1_lookup_native(0x300), &native_a);
  // Without a notification the slot keeps its answer.
  vu1_micro[0x300] ^= 1;
  // The changed bit is reachable, so a fresh hash would miss here; the old answer shows that
  // memory was not looked at again.
  EXPECT_EQ(vu1_lookup_native(0x300), &native_a);
  vu_code_written(1);
  EXPECT_EQ(vu1_lookup_native(0x300), nullptr);
}

// A re-registration shows whether a lookup came from a remembered variant
// (the old function) or from walking and hashing (the new one).
TEST_F(MicroTest, NinthProgramEvictsTheFirstVariant) {
  struct Row {
    u32 others;
    bool remembered;
  };
  // A slot remembers eight variants. The first program plus 7 others still fit, while the 8th
  // other one pushes the first out.
  const Row rows[] = {{7, true}, {8, false}};
  u32 entry = 0x2000;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.others);
    // Slots belong to entries, so a new entry gives each row an empty slot.
    entry += 0x100;
    load_variant(entry, 0);
    const u64 key = vu_program_key(vu1_micro, kMask, entry);
    const NativeVuProgram old_fn[] = {{key, native_a}};
    vu_register_natives(old_fn, 1);
    vu_code_written(1);
    ASSERT_EQ(vu1_lookup_native(entry), &native_a);
    for (u32 n = 1; n <= r.others; ++n) {
      load_variant(entry, n);
      ASSERT_EQ(vu1_lookup_native(entry), nullptr);
    }
    const NativeVuProgram new_fn[] = {{key, native_b}};
    // Registering the same key again replaces the function for later searches, but not in variants
    // a slot already remembers.
    vu_register_natives(new_fn, 1);
    load_variant(entry, 0);
    // native_a means that the slot recognised the code by itself; native_b means that it had to
    // search the registry again.
    EXPECT_EQ(vu1_lookup_native(entry), r.remembered ? &native_a : &native_b);
  }
}

// Switches one entry between three programs. From the second round on each of them has been seen
// before, and the answer must still follow the bytes now in memory, including the null result for
// the unregistered third one.
TEST_F(MicroTest, RevalidationFollowsTheCodeBackAndForth) {
  load_variant(0x600, 1);
  // The key describes what is in memory now, so each variant has to be loaded before its key is
  // taken.
  const u64 key1 = vu_program_key(vu1_micro, kMask, 0x600);
  load_variant(0x600, 2);
  const u64 key2 = vu_program_key(vu1_micro, kMask, 0x600);
  const NativeVuProgram table[] = {{key1, native_a}, {key2, native_b}};
  vu_register_natives(table, 2);
  for (int round = 0; round < 3; ++round) {
    load_variant(0x600, 1);
    EXPECT_EQ(vu1_lookup_native(0x600), &native_a);
    load_variant(0x600, 2);
    EXPECT_EQ(vu1_lookup_native(0x600), &native_b);
    load_variant(0x600, 3);
    EXPECT_EQ(vu1_lookup_native(0x600), nullptr);
  }
}

// An entry is masked but not rounded down to a pair, so 0x704 must not be answered with the
// program of 0x700. The repeated lookup of 0x700 checks that the unaligned one in between did no
// damage to the aligned answer.
TEST_F(MicroTest, UnalignedEntryDoesNotTakeTheAlignedEntrysProgram) {
  load(0x700, kProgram);
  const u64 key = vu_program_key(vu1_micro, kMask, 0x700);
  const NativeVuProgram table[] = {{key, native_a}};
  vu_register_natives(table, 1);
  vu_code_written(1);
  EXPECT_EQ(vu1_lookup_native(0x700), &native_a);
  EXPECT_EQ(vu1_lookup_native(0x704), nullptr);
  EXPECT_EQ(vu1_lookup_native(0x700), &native_a);
  // At the very end of memory an unaligned walk wraps instead of overrunning.
  EXPECT_EQ(vu1_lookup_native(0x3FFD), nullptr);
}

}  // namespace
