#pragma once
// What the tests of unit 0x358000 share: the stretches whose routines are
// written (the walk over the unit's other entries takes them all), the
// unit's list and the control record's layout.
#include <vector>

#include "generated/units/common/game_records.h"
#include "tests/generated/common/unit_test.h"

namespace u13_358000 {

using U = kit::UnitInfo<0x358000>;
namespace control = game_records::flow_control;

inline std::vector<u32> written_entries() {
  return harness::entries_in<kit::UnitInfo<0x358000>>({{0x358000, 0x35B8B8},
                                                        {0x35B9A8, 0x35BA18},
                                                        {0x35BA58, 0x35C000}});
}

}  // namespace u13_358000
