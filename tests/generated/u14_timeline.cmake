# Tests of this family's routines.
# The timed steps of state 2 in unit 0x36C000 (with the harness probes);
# every other unit is a recording stub, some scripted.
tarnvik_unit_test(test_u14_timeline SOURCES test_u14_timeline.cpp
  UNITS 0036c000)
