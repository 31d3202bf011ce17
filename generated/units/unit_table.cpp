/*
 * Builds the constant table that maps guest code to host functions, one record for each
 * 0x4000-byte unit from 0x00340000 to 0x00414000 in ascending address order, and hands it to the
 * dispatcher. A built unit's record comes from its UnitInfo specialisation through kit::record. An
 * unbuilt one gets a stub function that reports a miss, plus a shared entry map of zeros.
 * register_static_units passes the finished table on, so the dispatcher cannot be given these
 * units before that call.
 */
#include "generated/units/units.h"

#include "generated/units/entries/all.h"
#include "runtime/dispatch.h"

namespace {

// Shared by every unit not built yet: no word of it has an entry.
constexpr u16 kNoEntries[0x4000 / 4] = {};

}  // namespace

// A unit not built yet: every entry into it is a miss. A built unit replaces
// its line here and its row below.
#define TARNVIK_UNBUILT_UNIT(hex8) \
  void unit_##hex8(EeContext& ctx, u32, u32) { ee_report_miss(ctx); }
// Token pasting makes the guest address and the stub's name from the same eight digits, so
// 00344000 gives 0x00344000u and &unit_00344000. The digits must therefore be written without a 0x
// prefix.
#define TARNVIK_UNBUILT_RECORD(hex8) \
  UnitRecord { 0x##hex8##u, 0x4000u, &unit_##hex8, kNoEntries, nullptr }

// The stubs have to be defined ahead of the table because its rows take their addresses. Each one
// here pairs with a TARNVIK_UNBUILT_RECORD row, and the two change together.
TARNVIK_UNBUILT_UNIT(00344000)
TARNVIK_UNBUILT_UNIT(00348000)

const UnitRecord unit_table[kUnitCount] = {
    kit::record<kit::UnitInfo<0x00340000>>(),
    TARNVIK_UNBUILT_RECORD(00344000),
    TARNVIK_UNBUILT_RECORD(00348000),
    kit::record<kit::UnitInfo<0x0034c000>>(),
    kit::record<kit::UnitInfo<0x00350000>>(),
    kit::record<kit::UnitInfo<0x00354000>>(),
    kit::record<kit::UnitInfo<0x00358000>>(),
    kit::record<kit::UnitInfo<0x0035c000>>(),
    kit::record<kit::UnitInfo<0x00360000>>(),
    kit::record<kit::UnitInfo<0x00364000>>(),
    kit::record<kit::UnitInfo<0x00368000>>(),
    kit::record<kit::UnitInfo<0x0036c000>>(),
    kit::record<kit::UnitInfo<0x00370000>>(),
    kit::record<kit::UnitInfo<0x00374000>>(),
    kit::record<kit::UnitInfo<0x00378000>>(),
    kit::record<kit::UnitInfo<0x0037c000>>(),
    kit::record<kit::UnitInfo<0x00380000>>(),
    kit::record<kit::UnitInfo<0x00384000>>(),
    kit::record<kit::UnitInfo<0x00388000>>(),
    kit::record<kit::UnitInfo<0x0038c000>>(),
    kit::record<kit::UnitInfo<0x00390000>>(),
    kit::record<kit::UnitInfo<0x00394000>>(),
    kit::record<kit::UnitInfo<0x00398000>>(),
    kit::record<kit::UnitInfo<0x0039c000>>(),
    kit::record<kit::UnitInfo<0x003a0000>>(),
    kit::record<kit::UnitInfo<0x003a4000>>(),
    kit::record<kit::UnitInfo<0x003a8000>>(),
    kit::record<kit::UnitInfo<0x003ac000>>(),
    kit::record<kit::UnitInfo<0x003b0000>>(),
    kit::record<kit::UnitInfo<0x003b4000>>(),
    kit::record<kit::UnitInfo<0x003b8000>>(),
    kit::record<kit::UnitInfo<0x003bc000>>(),
    kit::record<kit::UnitInfo<0x003c0000>>(),
    kit::record<kit::UnitInfo<0x003c4000>>(),
    kit::record<kit::UnitInfo<0x003c8000>>(),
    kit::record<kit::UnitInfo<0x003cc000>>(),
    kit::record<kit::UnitInfo<0x003d0000>>(),
    kit::record<kit::UnitInfo<0x003d4000>>(),
    kit::record<kit::UnitInfo<0x003d8000>>(),
    kit::record<kit::UnitInfo<0x003dc000>>(),
    kit::record<kit::UnitInfo<0x003e0000>>(),
    kit::record<kit::UnitInfo<0x003e4000>>(),
    kit::record<kit::UnitInfo<0x003e8000>>(),
    kit::record<kit::UnitInfo<0x003ec000>>(),
    kit::record<kit::UnitInfo<0x003f0000>>(),
    kit::record<kit::UnitInfo<0x003f4000>>(),
    kit::record<kit::UnitInfo<0x003f8000>>(),
    kit::record<kit::UnitInfo<0x003fc000>>(),
    kit::record<kit::UnitInfo<0x00400000>>(),
    kit::record<kit::UnitInfo<0x00404000>>(),
    kit::record<kit::UnitInfo<0x00408000>>(),
    kit::record<kit::UnitInfo<0x0040c000>>(),
    kit::record<kit::UnitInfo<0x00410000>>(),
    kit::record<kit::UnitInfo<0x00414000>>(),
};

#undef TARNVIK_UNBUILT_RECORD
#undef TARNVIK_UNBUILT_UNIT

static_assert(sizeof unit_table / sizeof unit_table[0] == kUnitCount);

// The table has static storage, so the pointer passed here stays valid for the whole run.
void register_static_units() { register_units(unit_table, kUnitCount); }
