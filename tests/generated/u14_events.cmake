# Tests of this family's routines.
# The events of a record's current catalog record in unit 0x370000 (with the
# harness probes); every other unit is a recording stub, some scripted.
tarnvik_unit_test(test_u14_events SOURCES test_u14_events.cpp
  UNITS 00370000)
