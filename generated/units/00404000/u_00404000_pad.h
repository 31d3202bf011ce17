#pragma once
// Unit 0x404000: the pad client, the silent print and the port-server client (0x405090-0x40655F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00404000_PAD(X)                                  \
  X(0x405090, 0x4051A0) /* guest_pad_init */                      \
  X(0x4051A0, 0x405238) /* guest_pad_reset_slots */               \
  X(0x405238, 0x4052B8) /* guest_pad_end */                       \
  X(0x4052B8, 0x405410) /* guest_pad_port_open */                 \
  X(0x405410, 0x405488) /* guest_pad_command_14 */                \
  X(0x405488, 0x4054E8) /* guest_pad_newer_frame */               \
  X(0x4054E8, 0x405508) /* guest_pad_frame_counter */             \
  X(0x405508, 0x405598) /* guest_pad_read */                      \
  X(0x405598, 0x405688) /* guest_pad_state */                     \
  X(0x405688, 0x405700) /* guest_pad_set_request_state */         \
  X(0x405700, 0x4057A0) /* guest_pad_request_state */             \
  X(0x4057A0, 0x405890) /* guest_pad_query_30 */                  \
  X(0x405890, 0x405978) /* guest_pad_query_40 */                  \
  X(0x405978, 0x405A80) /* guest_pad_query_50 */                  \
  X(0x405A80, 0x405B30) /* guest_pad_command_6 */                 \
  X(0x405B30, 0x405BC8) /* guest_pad_command_7 */                 \
  X(0x405BC8, 0x405C98) /* guest_pad_command_8 */                 \
  X(0x405C98, 0x405D08) /* guest_pad_command_9 */                 \
  X(0x405D08, 0x405DB8) /* guest_pad_command_10 */                \
  X(0x405DB8, 0x405DE8) /* guest_pad_command_9_is_3ffff */        \
  X(0x405DE8, 0x405E08) /* guest_pad_command_10_fff */            \
  X(0x405E08, 0x405E28) /* guest_pad_command_10_zero */           \
  X(0x405E28, 0x405EF0) /* guest_pad_command_11 */                \
  X(0x405EF0, 0x405F58) /* guest_pad_command_12 */                \
  X(0x405F58, 0x405FC0) /* guest_pad_command_13 */                \
  X(0x405FC0, 0x406030) /* guest_pad_command_17 */                \
  X(0x406030, 0x406098) /* guest_pad_version */                   \
  X(0x406098, 0x4060D0) /* guest_silent_print */                  \
  X(0x4060D0, 0x406330) /* guest_srv9xx_init */                   \
  X(0x406330, 0x4063A0) /* guest_srv901_call */                   \
  X(0x4063A0, 0x406410) /* guest_srv902_call */                   \
  X(0x406410, 0x406480) /* guest_srv903_call */                   \
  X(0x406480, 0x4064F0) /* guest_srv9fe_call */                   \
  X(0x4064F0, 0x406560) /* guest_srv9ff_call */

#include "generated/helpers/kit.h"
#include "generated/helpers/twin_mark.h"

namespace tu_00404000_pad_layout {
// The stated values are the entries, the ranges and the loop costs; every
// other charge follows from the placed layout below.
[[maybe_unused]] inline constexpr kit::PlacedLayout kPadPlacedLayout[] = {
    {0x405090, "pad_init: 12 + J; per countdown pass 2 (decrement) + 5 (test at the bind head); bind block 11 + JAL"},
    {0x4051A0, "reset_slots: 8 before the loop, 9 a pass (BNEL), 3 + 9 + JAL for command 16"},
    {0x4052B8, "port_open: 14 + JAL print; 12 a frame (9 to the memset JAL, 3 after); 15 + JAL command 1"},
    {0x405488, "slot record: MULT slot*0x60, MULT1 port*0x300, 4 words; the newer frame 5 words"},
    {0x4057A0, "queries: 5 + JAL; query_30 cases after its return, back to 0x405800"},
    {0x405A80, "commands 6/8/10/11: 9 words between the call and the request-state call (two nop)"},
    {0x4060D0, "srv9xx: wait block 4 (two nop), countdown 7 (four nop), bind 3 (4 for the first)"},
    {0x406330, "port-server calls: 6 (7) + 9 + JAL; print path 3 + JAL; shared return 5"},
};

// Frame bytes the queries only compare with a constant, or shift as the
// unsigned bytes they are: an LB in their place would answer the same.
[[maybe_unused]] inline constexpr kit::TwinMark kPadTwinMarks[] = {
    {0x4055FC, 0x405600, kit::TwinKind::load, "the state byte is only compared with 6"},
    {0x4057BC, 0x4057C0, kit::TwinKind::load, "the info byte is only compared with 1"},
    {0x4057D0, 0x4057D4, kit::TwinKind::load, "the level is only compared with SLTIU 2"},
    {0x4057D4, 0x4057D8, kit::TwinKind::compare, "the level is an unsigned byte"},
    {0x4058AC, 0x4058B0, kit::TwinKind::load, "the info byte is only compared with 1"},
    {0x4058C0, 0x4058C4, kit::TwinKind::load, "the level is only compared with SLTIU 2"},
    {0x4058C4, 0x4058C8, kit::TwinKind::compare, "the level is an unsigned byte"},
    {0x405994, 0x405998, kit::TwinKind::load, "the info byte is only compared with 1"},
    {0x4059A8, 0x4059AC, kit::TwinKind::load, "the request state is only compared with 2"},
    {0x4059C0, 0x4059C4, kit::TwinKind::load, "the level is only compared with 1"},
    {0x4059D8, 0x4059DC, kit::TwinKind::shift, "the byte at +0x65 was loaded unsigned"},
    {0x4051D8, 0x4051DC, kit::TwinKind::compare,
     "the reset's walk compares two addresses of the slot table, both below 2^31"},
};
}  // namespace tu_00404000_pad_layout
