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

struct TwinMark {
  u32 first;
  u32 past;
  TwinKind kind;
  const char* reason;
};

}  // namespace kit
