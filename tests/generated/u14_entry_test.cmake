# Tests of this family's routines.
# The condition-entry test 0x3693E0 of unit 0x368000 (with the harness
# probes); every other unit is a recording stub, 0x358000 and 0x36C000 scripted.
tarnvik_unit_test(test_u14_entry_test SOURCES test_u14_entry_test.cpp
  UNITS 00368000)
# The same with unit 0x36C000 real: a state of 0 refreshed through 0x36BFA0.
tarnvik_unit_test(test_u14_entry_test_state SOURCES test_u14_entry_test.cpp
  UNITS 00368000 0036c000 DEFS U14_REAL_0036C000)
