#pragma once
// Sites of a family whose twin instructions cannot differ on any value the
// routine accepts (a count the description bounds, a value made non-negative
// just before): [first, past) of guest addresses, the kind of site, and why.
// A family keeps its table beside its PlacedLayout, as
//   [[maybe_unused]] inline constexpr kit::TwinMark kDrawTwinMarks[] = {
//       {0x3D17A0, 0x3D1820, kit::TwinKind::shift, "the count is at most 12"}};
// and the coverage report (scripts/twin_merge.py) counts those sites apart.
#include "runtime/types.h"

namespace kit {

enum class TwinKind : u8 { load, compare, shift, muldiv, zero_branch, branch, any };

// With operands (as written, without c), a mark covers only the site of that
// kind written with them: a block with two sites of one kind of which only
// one cannot differ.
struct TwinMark {
  u32 first;
  u32 past;
  TwinKind kind;
  const char* reason;
  const char* operands = nullptr;
};

// A site in an inline helper that several routines call records no block of
// its own, so no address range can cover it: the mark names the helper, and
// holds for every call of it in its unit, for all its sites of the kind or,
// with operands, the one written so, as
//   [[maybe_unused]] inline constexpr kit::TwinHelperMark kFieldsHelperMarks[] = {
//       {"save_entry_base", kit::TwinKind::muldiv, "the side is 0 or 1 at every call"},
//       {"clamp", kit::TwinKind::compare, "both negative", "v1, v0, -1400"}};
struct TwinHelperMark {
  const char* helper;
  TwinKind kind;
  const char* reason;
  const char* operands = nullptr;
};

}  // namespace kit
