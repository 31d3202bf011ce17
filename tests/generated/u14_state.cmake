# Tests of this family's routines.
# The reset and the readers of the sequencer state in unit 0x36C000 (with
# the harness probes); every other unit is a recording stub.
tarnvik_unit_test(test_u14_state SOURCES test_u14_state.cpp
  UNITS 0036c000)
