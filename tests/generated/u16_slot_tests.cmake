# Tests of this family's routines.
# The slot tests of unit 0x384000 and the tail of 0x383F10 (with the harness
# probes); the ownership and kind tests of unit 0x380000 and the area lookup
# of unit 0x36C000 are recording stubs with scripted answers, as is every
# other unit.
tarnvik_unit_test(test_u16_slot_tests SOURCES test_u16_slot_tests.cpp u16_support.cpp
  UNITS 00384000)
