# Tests of the state word's setters and predicates and the comparison flags
# of unit 0x358000 (with the harness probes); every other unit is a recording
# stub.
tarnvik_unit_test(test_u13_state SOURCES test_u13_state.cpp
  UNITS 00358000)
