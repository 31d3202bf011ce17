# Tests of the kind switch A handlers and the state-step routines of unit
# 0x358000 (with the harness probes); every other unit is a recording stub.
tarnvik_unit_test(test_u13_switch_a SOURCES test_u13_switch_a.cpp
  UNITS 00358000)
