# Tests of this family's routines.
# The reference positions of unit 0x38C000 (with the harness probes); the
# code test runs real in the unit, the root of unit 0x398000 is a scripted
# recording stub.
tarnvik_unit_test(test_u17_reference SOURCES test_u17_reference.cpp
  UNITS 0038c000)
