// The two native VU1 program tables and their registration.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/support/capture_stderr.h"
#include "vu/native/vu1_programs.h"
#include "vu/vu1.h"
#include "vu/vu_asm.h"
#include "vu/vu_memory.h"
#include "vu/vu_registry.h"

namespace {

// Written out here instead of taken from the table under test, so that a changed, moved or missing
// record is noticed. The order is part of the expectation.
constexpr u64 kTableA[20] = {
    0x133673A169058B58ull, 0x2F17B6C92FF95451ull, 0x313AB472672855EDull, 0x34879A8AC543ECA6ull, 0x52CB9DD95F86A390ull,
    0x5F80CD7495C60712ull, 0x63CE63E4B4DBB872ull, 0x66B9AEB0B93C05C8ull, 0x73EA8BBC782DC3F4ull, 0x819E2A276A24283Aull,
    0x98C7DF5B6B6D6D3Cull, 0x9B80C53573ED4717ull, 0xA2ABDB5D0F30DEC2ull, 0xA4BDBFF7034E159Aull, 0xA92B4BD28556B03Aull,
    0xB3541668C0DAA13Full, 0xB3B1FC66E99B1E4Aull, 0xD2BDA22CF6A114B5ull, 0xE93EB7536348AAF8ull, 0xF2C69F04EBB78E77ull,
};
// Expected at indices 20 to 25, directly behind the first table.
constexpr u64 kTableB[6] = {
    0x11C4016D7C80A620ull, 0x7448A6159EEC227Dull, 0x7AF56A62D6A66582ull,
    0x7CF133AA396F7430ull, 0xA0FC7A2135476C8Aull, 0xDB2D121A42EAF5ADull,
};
// Linear search through both tables. An unknown key records a failure and returns null, so the
// caller's comparison fails too; a record that holds a null function also returns null, but
// without a failure of its own.
NativeVuFn fn_of(u64 key) {
  for (const NativeVuProgram& p : vu1_native_tables)
    if (p.key == key) return p.fn;
  ADD_FAILURE() << std::hex << key << " not in the tables";
  return nullptr;
}

TEST(Vu1Tables, KeysCountsAndOrder) {
  // The sizes are asserted, not merely expected, because the loops below index 26 records and must
  // not run past a shorter array.
  ASSERT_EQ(kVu1TableACount, 20u);
  ASSERT_EQ(kVu1TableBCount, 6u);
  ASSERT_EQ(sizeof vu1_native_tables / sizeof vu1_native_tables[0], 26u);
  for (std::size_t k = 0; k < 20; ++k) EXPECT_EQ(vu1_native_tables[k].key, kTableA[k]) << k;
  for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(vu1_native_tables[20 + k].key, kTableB[k]) << k;
  for (std::size_t k = 1; k < 20; ++k) EXPECT_LT(vu1_native_tables[k - 1].key, vu1_native_tables[k].key) << k;
  // Starts at 21 since order holds within each table but not across the seam: the last key of the
  // first table is greater than the first key of the second.
  for (std::size_t k = 21; k < 26; ++k) EXPECT_LT(vu1_native_tables[k - 1].key, vu1_native_tables[k].key) << k;
  std::set<u64> all;
  // The strict order above already rules out duplicates within a table; the set adds the case of
  // one key in both.
  for (const NativeVuProgram& p : vu1_native_tables) all.insert(p.key);
  EXPECT_EQ(all.size(), 26u) << "a key in both tables";
}

TEST(Vu1Tables, EveryKeyHasAFunction) {
  std::size_t native_a = 0, native_all = 0;
  for (std::size_t k = 0; k < 26; ++k) {
    const NativeVuProgram& p = vu1_native_tables[k];
    EXPECT_NE(p.fn, nullptr) << std::hex << p.key;
    if (p.fn) {
      ++native_all;
      if (k < 20) ++native_a;
    }
  }
  // What the registry holds after a headless start and after a window start.
  EXPECT_EQ(native_a, 20u);
  EXPECT_EQ(native_all, 26u);
}

TEST(Vu1Tables, SharedRoutinesAndNames) {
  EXPECT_EQ(fn_of(0x63CE63E4B4DBB872ull), &vu1_program_63CE63E4B4DBB872);
  // These three keys share the routine of 63CE, so comparing them with its address is enough.
  for (u64 key : {0xA4BDBFF7034E159Aull, 0xA92B4BD28556B03Aull, 0xB3B1FC66E99B1E4Aull})
    EXPECT_EQ(fn_of(key), &vu1_program_63CE63E4B4DBB872) << std::hex << key;
  EXPECT_EQ(fn_of(0x5F80CD7495C60712ull), &vu1_program_5F80CD7495C60712);
  EXPECT_EQ(fn_of(0xA2ABDB5D0F30DEC2ull), &vu1_program_5F80CD7495C60712);
  // Fourteen keys with a routine of their own. Together with the six keys checked above this pins
  // 20 of the 26 records; the other six are checked for a non-null function in the test before.
  const struct {
    u64 key;
    NativeVuFn fn;
  } named[] = {
      {0x2F17B6C92FF95451ull, &vu1_program_2F17B6C92FF95451}, {0x313AB472672855EDull, &vu1_program_313AB472672855ED},
      {0x34879A8AC543ECA6ull, &vu1_program_34879A8AC543ECA6}, {0x52CB9DD95F86A390ull, &vu1_program_52CB9DD95F86A390},
      {0x66B9AEB0B93C05C8ull, &vu1_program_66B9AEB0B93C05C8}, {0x73EA8BBC782DC3F4ull, &vu1_program_73EA8BBC782DC3F4},
      {0x819E2A276A24283Aull, &vu1_program_819E2A276A24283A}, {0xB3541668C0DAA13Full, &vu1_program_B3541668C0DAA13F},
      {0xD2BDA22CF6A114B5ull, &vu1_program_D2BDA22CF6A114B5}, {0xE93EB7536348AAF8ull, &vu1_program_E93EB7536348AAF8},
      {0xF2C69F04EBB78E77ull, &vu1_program_F2C69F04EBB78E77}, {0x7CF133AA396F7430ull, &vu1_program_7CF133AA396F7430},
      {0xDB2D121A42EAF5ADull, &vu1_program_DB2D121A42EAF5AD}, {0xA0FC7A2135476C8Aull, &vu1_program_A0FC7A2135476C8A},
  };
  std::set<NativeVuFn> distinct;
  for (const auto& n : named) {
    EXPECT_EQ(fn_of(n.key), n.fn) << std::hex << n.key;
    distinct.insert(n.fn);
  }
  // The two shared routines join the fourteen, which makes 16. A smaller set means that two names
  // lead to the same function, which the key comparisons alone would not show.
  distinct.insert(&vu1_program_63CE63E4B4DBB872);
  distinct.insert(&vu1_program_5F80CD7495C60712);
  EXPECT_EQ(distinct.size(), 16u) << "two keys of different routines share a function";
}

// Registration against programs placed in micro memory: their keys are
// computed, synthetic records name them.
struct Vu1Registration : ::testing::Test {
  // Places programs at 0x100, 0x200 and 0x300. The notification has to follow the writes, because
  // lookups remember their answers per code state.
  void SetUp() override {
    std::memset(vu1_micro, 0, sizeof vu1_micro);
    for (u32 n = 0; n < 3; ++n) place(0x100 * (n + 1), n);
    vu_code_written(1);
    std::memset(&vu1_regs, 0, sizeof vu1_regs);
  }
  static void place(u32 entry, u32 n) {
    using namespace vuasm;
    // Sets VI01 to n + 7, that is 7, 8 or 9, and ends; the third pair is the delay slot of the E
    // bit. The differing immediate gives the programs different keys, and VI01 later tells whether
    // the interpreter ran them.
    vuasm::place(vu1_micro, 0x3FFF, entry, {{NOP, IADDIU(1, 0, n + 7)}, {NOP | kEBit, NOP_L}, {NOP, NOP_L}});
  }
  // Computed from what micro memory holds at the time of the call, so it must come after the
  // program is placed.
  static u64 key_at(u32 entry) { return vu_program_key(vu1_micro, 0x3FFF, entry); }
};

TEST_F(Vu1Registration, TablesPrintNothingAndLeaveOtherKeys) {
  const NativeVuProgram own[] = {{key_at(0x100), &vu1_program_313AB472672855ED}};
  vu_register_natives(own, 1);
  // Created after the test's own registration, so the captured text covers just the two table
  // registrations.
  testsupport::StderrCapture cap;
  vu1_register_table_b();
  vu1_register_table_a();
  EXPECT_EQ(cap.text(), "");
  // Makes the lookups below start afresh after the registrations.
  vu_code_written(1);
  EXPECT_EQ(vu1_lookup_native(0x100), &vu1_program_313AB472672855ED);
  EXPECT_EQ(vu1_lookup_native(0x200), nullptr);
}

TEST_F(Vu1Registration, LaterRegistrationWinsAndNullRecordsAreSkipped) {
  const u64 k1 = key_at(0x100), k2 = key_at(0x200), k3 = key_at(0x300);
  vu1_register_table_a();
  const NativeVuProgram first[] = {
      {k1, &vu1_program_2F17B6C92FF95451}, {k2, nullptr}, {k3, &vu1_program_313AB472672855ED}};
  vu_register_natives(first, 3);
  // Replaces the function of k1 and offers null for k3, which must leave the earlier function in
  // place.
  const NativeVuProgram later[] = {{k1, &vu1_program_66B9AEB0B93C05C8}, {k3, nullptr}};
  vu_register_natives(later, 2);
  vu1_register_table_b();
  vu_code_written(1);
  EXPECT_EQ(vu1_lookup_native(0x100), &vu1_program_66B9AEB0B93C05C8);
  EXPECT_EQ(vu1_lookup_native(0x200), nullptr);  // a null record registers nothing
  EXPECT_EQ(vu1_lookup_native(0x300), &vu1_program_313AB472672855ED);
}

TEST_F(Vu1Registration, OneFunctionUnderSeveralKeysRunsThroughDispatch) {
  const NativeVuProgram both[] = {{key_at(0x100), &vu1_program_313AB472672855ED},
                                  {key_at(0x300), &vu1_program_313AB472672855ED}};
  vu_register_natives(both, 2);
  vu_code_written(1);
  for (u32 entry : {0x100u, 0x300u}) {
    // A value the native program has to overwrite with 0x10. It leaves VI01 at 0, while
    // interpretation would leave 7 at 0x100 or 9 at 0x300.
    vu1_regs.tpc = 0xDEAD;
    vu1_regs.vi[1] = 0;
    vu1_dispatch(1, entry);
    EXPECT_EQ(vu1_regs.tpc, 0x10u) << entry;
    EXPECT_EQ(vu1_regs.vi[1], 0u) << "interpreted instead of native at " << entry;
  }
  // Not registered: the interpreter runs it.
  vu1_dispatch(1, 0x200);
  // The program at 0x200 was placed with n = 1, so interpretation gives 1 + 7.
  EXPECT_EQ(vu1_regs.vi[1], 8u);
}

// The end-only program is a single E-bit pair at address 0: its key is a
// table key, so after a headless start it runs natively.
TEST_F(Vu1Registration, EndOnlyProgramAtZeroIsFoundByItsRealKey) {
  using namespace vuasm;
  vuasm::place(vu1_micro, 0x3FFF, 0, {{NOP | kEBit, NOP_L}, {NOP, NOP_L}});
  vu_code_written(1);
  EXPECT_EQ(key_at(0), 0x313AB472672855EDull);
  // Registration comes before the first lookup, as at start-up (the
  // dispatch remembers its answers per code).
  vu1_register_table_b();
  vu1_register_table_a();
  vu_code_written(1);
  EXPECT_EQ(vu1_lookup_native(0), &vu1_program_313AB472672855ED);
  // The counter may already stand above zero from earlier dispatches, so the test compares the
  // difference.
  const u64 calls = vu1_native_calls();
  vu1_regs.tpc = 0xDEAD;
  vu1_dispatch(1, 0);
  EXPECT_EQ(vu1_regs.tpc, 0x10u);
  EXPECT_EQ(vu1_native_calls(), calls + 1);
}

}  // namespace
