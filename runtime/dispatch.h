#pragma once
#include <cstddef>

#include "runtime/unit_abi.h"

// Replaces the registered units and rebuilds the page vector.
void register_units(const UnitRecord* records, std::size_t count);
// Registers the 54 records of unit_table.
void register_static_units();

// Enters translated code at ctx.pc, or reports a miss and halts.
void ee_dispatch(EeContext& ctx, u32 entry, u32 depth);
// The dispatcher as a step: what translated code hands back for a jump whose
// target is only known at run time.
Step ee_dispatch_step(EeContext& ctx, u32 entry, u32 depth);
void ee_call_indirect(EeContext& ctx, u32 target, u32 depth);
void ee_bad_entry(EeContext& ctx, u32 unit_base);
void ee_break(EeContext& ctx, u32 pc);
bool unit_has_code(u32 pc);

// The miss report for ctx.pc: misses file, register dump, halt, pc + 1.
void ee_report_miss(EeContext& ctx);

// The 54 records from 0x340000 to 0x414000.
inline constexpr std::size_t kUnitCount = 54;
extern const UnitRecord unit_table[kUnitCount];
