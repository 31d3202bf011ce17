#pragma once
// Unit 0x368000: immediate catalog-record changes of an object record
// (0x368958-0x368B8F: the switch to the selected record, the change by the
// second transition-list walk, and the test that decides the switch).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00368000_CHANGES(X) X(0x368958, 0x368A00) X(0x368A00, 0x368B08)
#define ROUTINES_00368000_SWITCH_TEST(X) X(0x368B08, 0x368B90)
