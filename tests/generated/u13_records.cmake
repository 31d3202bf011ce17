# Tests of the slot records' transition and channels in unit 0x360000, with
# unit 0x364000's kind byte getters real on fixture tables; the guards and
# the running-count and random routines are recording stubs.
tarnvik_unit_test(test_u13_transitions SOURCES test_u13_transitions.cpp
  UNITS 00360000 00364000)
# The same routines against the callee units the game's table leaves
# unwritten: the missing-code halt naming the callee.
tarnvik_unit_test(test_u13_record_halts SOURCES test_u13_record_halts.cpp
  UNITS 00350000 00360000 00364000)
# The channel setters, reset and approach_int16 with unit 0x364000's kind
# pair and kind byte getters real; the update through its history routines.
tarnvik_unit_test(test_u13_slot_channels SOURCES test_u13_slot_channels.cpp
  UNITS 00360000 00364000)
# slot_channels_update with unit 0x364000 a recording stub: the history
# routines it calls answer as scripted.
tarnvik_unit_test(test_u13_channel_update SOURCES test_u13_channel_update.cpp
  UNITS 00360000)
