// Unit 0x368000 as a stand-in answering from the entries' bytes (see
// 00384000/entry_answers.h).
#include "tests/generated/00384000/entry_answers.h"

#include "generated/units/common/all_entries.h"
#include "tests/generated/common/guest_ram.h"
#include "tests/generated/common/harness.h"

// The entry ordinal e becomes its guest address, or 0 outside 1..count, which matches neither
// constant. Answers are written after stub_enter, so they replace any v0 it leaves; other entries
// keep that v0.
void unit_00368000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x368000>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  harness::stub_enter(c, target, d);
  if (target == u16_entry_answers::kCondition) c.gpr[2].lo = c.gpr[6].lo & 1;
  if (target == u16_entry_answers::kOffer) c.gpr[2].lo = guest_ram::ram(static_cast<u32>(c.gpr[4].lo))[3] & 1;
}
HARNESS_UNIT_STEP(00368000)
