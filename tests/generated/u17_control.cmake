# Tests of this family's routines.
# The small control routines of unit 0x38C000 (with the harness probes);
# unit 0x388000, which the sequence step calls, is a recording stub.
tarnvik_unit_test(test_u17_control SOURCES test_u17_control.cpp
  UNITS 0038c000)
