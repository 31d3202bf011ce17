#pragma once
// Unit 0x404000: the memory-card client (0x406560-0x40763F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00404000_CARD(X) \
  X(0x406560, 0x4066E0) /* guest_card_init */ \
  X(0x4066E0, 0x4067C8) /* guest_card_open */ \
  X(0x4067C8, 0x406800) /* guest_card_open_mode40 */ \
  X(0x406800, 0x406890) /* guest_card_call_03 */ \
  X(0x406890, 0x406920) /* guest_card_call_04 */ \
  X(0x406920, 0x4069B0) /* guest_card_read_done */ \
  X(0x4069B0, 0x406A88) /* guest_card_read */ \
  X(0x406A88, 0x406BC0) /* guest_card_write */ \
  X(0x406BC0, 0x406CB0) /* guest_card_sync */ \
  X(0x406CB0, 0x406D08) /* guest_card_info_done */ \
  X(0x406D08, 0x406E50) /* guest_card_get_info */ \
  X(0x406E50, 0x406F38) /* guest_card_call_0d */ \
  X(0x406F38, 0x406FC0) /* guest_card_copy_reply_name */ \
  X(0x406FC0, 0x4070A8) /* guest_card_call_0c */ \
  X(0x4070A8, 0x407138) /* guest_card_call_10 */ \
  X(0x407138, 0x407210) /* guest_card_call_0f */ \
  X(0x407210, 0x4072A0) /* guest_card_call_0a */ \
  X(0x4072A0, 0x4073F8) /* guest_card_call_0e */ \
  X(0x4073F8, 0x4074F8) /* guest_card_call_0e_name */ \
  X(0x4074F8, 0x407588) /* guest_card_call_11 */ \
  X(0x407588, 0x407640) /* guest_card_call_12 */
