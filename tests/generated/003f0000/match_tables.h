#pragma once
// The case tables of the match layer as fixtures: the eleven cases of the
// match step (0x523A50), the five of the result sequence (0x523B60) and the
// detail page's model cases by grade (0x523DF0), in the order the tests use.
#include "tests/generated/common/guest_ram.h"

namespace match_tables {

inline constexpr u32 kMatchTable = 0x523A50, kResultTable = 0x523B60, kModelTable = 0x523DF0;
inline constexpr u32 kMatchCases[11] = {0x3F00FC, 0x3F01B0, 0x3F04C0, 0x3F04DC, 0x3F05E4, 0x3F0670,
                                        0x3F0760, 0x3F083C, 0x3F0898, 0x3F0950, 0x3F0AE0};
inline constexpr u32 kResultCases[5] = {0x3F15FC, 0x3F16D8, 0x3F1774, 0x3F17A0, 0x3F17E4};
inline constexpr u32 kModelCases[5] = {0x3F24BC, 0x3F24CC, 0x3F24B4, 0x3F24C4, 0x3F24B4};

inline void put_match_table() {
  for (u32 i = 0; i < 11; ++i) guest_ram::wr32(kMatchTable + 4 * i, kMatchCases[i]);
}
inline void put_result_table() {
  for (u32 i = 0; i < 5; ++i) guest_ram::wr32(kResultTable + 4 * i, kResultCases[i]);
}
inline void put_model_table() {
  for (u32 i = 0; i < 5; ++i) guest_ram::wr32(kModelTable + 4 * i, kModelCases[i]);
}

}  // namespace match_tables
