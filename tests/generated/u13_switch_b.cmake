# Tests of the kind switch B handlers of unit 0x358000 that fill the side
# entries (with the harness probes): the test plays units 0x3AC000 and
# 0x3C0000 (u13_control); every other unit is a recording stub.
tarnvik_unit_test(test_u13_switch_b SOURCES test_u13_switch_b.cpp u13_control_support.cpp
  UNITS 00358000)
