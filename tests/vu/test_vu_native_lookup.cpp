// The native program tables against code that is not the game's, and the
// VU0 native set's entry list.
#include <gtest/gtest.h>

#include <cstring>

#include "vu/native/vu0_native.h"
#include "vu/native/vu1_programs.h"
#include "vu/vu_asm.h"
#include "vu/vu_memory.h"
#include "vu/vu_registry.h"

namespace {

// The one table program this code matches is the end-only one at address 0.
TEST(NativeLookup, OnlyTheEndOnlyProgramAtZeroIsNative) {
  vu1_register_table_b();
  vu1_register_table_a();
  std::memset(vu1_micro, 0, sizeof vu1_micro);
  vuasm::place(vu1_micro, 0x3FFF, 0, {{vuasm::NOP | vuasm::kEBit, vuasm::NOP_L}, {vuasm::NOP, vuasm::NOP_L}});
  vu_code_written(1);
  EXPECT_EQ(vu1_lookup_native(0), &vu1_program_313AB472672855ED);
  for (u32 entry = 0x400; entry < 0x4000; entry += 0x400) EXPECT_EQ(vu1_lookup_native(entry), nullptr) << entry;
}

TEST(NativeLookup, TheFixedVu0EntryList) {
  EXPECT_EQ(vu0_native_descriptor.run, &vu0_run_native);
  ASSERT_EQ(vu0_native_descriptor.count, 4u);
  const u32 expect[4] = {0x250, 0x000, 0xC30, 0x750};
  for (u32 k = 0; k < 4; ++k) EXPECT_EQ(vu0_native_descriptor.entries[k], expect[k]);
}

}  // namespace
