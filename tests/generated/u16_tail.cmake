# Tests of this family's routines.
# The slot test of unit 0x380000 with its tail in unit 0x384000, both with
# the harness probes; every other unit is a recording stub.
tarnvik_unit_test(test_u16_tail SOURCES test_u16_tail.cpp u16_support.cpp
  UNITS 00380000 00384000)
