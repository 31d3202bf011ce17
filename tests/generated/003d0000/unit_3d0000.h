#pragma once
// What the tests of unit 0x3D0000 share: the ranges of the routines written
// so far (every other entry still misses).
#include <vector>

#include "tests/generated/common/unit_test.h"

namespace u3d0000 {

using L = kit::UnitInfo<0x3D0000>;

// The written routines' ranges, a row a family.
inline std::vector<u32> written() {
  return harness::entries_in<L>({
      {0x3D0000, 0x3D01C0},  // the shaded box, second part
      {0x3D01C0, 0x3D0528},  // the name entry
      {0x3D0528, 0x3D0660},  // the record clear, the icon drawer and the call sequence
      {0x3D0660, 0x3D0C68},  // the camera shot sequence and its accessors
      {0x3D0C68, 0x3D1040},  // the scene graph set-up
      {0x3D1040, 0x3D10D0},  // the combined matrices and the scene routine
      {0x3D10D0, 0x3D11D8},  // the two traversal roots
      {0x3D11D8, 0x3D1468},  // the draw pass
      {0x3D1468, 0x3D17A0},  // the node walk
      {0x3D17A0, 0x3D1920},  // adding a draw record
      {0x3D1920, 0x3D19E8},  // the node pool reset and the initialiser
      {0x3D19E8, 0x3D1A80},  // the record pool reset and the record defaults
      {0x3D1A80, 0x3D1B68},  // the node allocators and field setters
      {0x3D1B68, 0x3D1D90},  // the subtree copy
      {0x3D1D90, 0x3D1E28},  // the child-slot and word-heap pools
      {0x3D1E28, 0x3D1F00},  // the matrix stack
      {0x3D1F00, 0x3D2110},  // the draw-list sort
      {0x3D2110, 0x3D22E0},  // the scene utilities and the activity test
      {0x3D22E0, 0x3D29E8},  // the camera presets and blend
      {0x3D29E8, 0x3D31B8},  // the move history and repeat limits
      {0x3D31B8, 0x3D3630},  // the swap timers and the member switch
      {0x3D3630, 0x3D4000},  // the wave blocks and slots, the frame update and the replay ring
  });
}

}  // namespace u3d0000
