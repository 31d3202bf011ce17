#pragma once
// Unit 0x3F0000: the four halfword settings behind the ranking table, their
// accessors and setters, and the build of the five-place table
// (0x3F1ED8-0x3F2127).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003F0000_SETTINGS(X)                 \
  X(0x3F1ED8, 0x3F1EE8) /* guest_setting_0 */         \
  X(0x3F1EE8, 0x3F1EF8) /* guest_setting_1 */         \
  X(0x3F1EF8, 0x3F1F08) /* guest_setting_2 */         \
  X(0x3F1F08, 0x3F1F18) /* guest_setting_3 */         \
  X(0x3F1F18, 0x3F1F30) /* guest_settings_store */    \
  X(0x3F1F30, 0x3F1F58) /* guest_settings_add_bits */ \
  X(0x3F1F58, 0x3F2128) /* guest_rank_build */
