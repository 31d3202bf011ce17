# Tests of the kind switch C handlers of unit 0x358000 (with the harness
# probes): the test plays unit 0x3CC000 itself; every other unit is a
# recording stub.
tarnvik_unit_test(test_u13_kind_c SOURCES test_u13_kind_c.cpp
  UNITS 00358000)
