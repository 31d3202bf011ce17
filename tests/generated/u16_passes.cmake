# Tests of this family's routines.
# The permission test, the slot passes and their slot tests of unit 0x380000
# (with the harness probes); a slot test of unit 0x384000 is a stand-in of
# the test, every other unit is a recording stub.
tarnvik_unit_test(test_u16_passes SOURCES test_u16_passes.cpp u16_support.cpp
  UNITS 00380000)
