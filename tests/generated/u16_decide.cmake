# Tests of this family's routines.
# The decision step and its item codes of unit 0x380000 (with the harness
# probes); unit 0x40C000 answers scripted random values, the chain's tests
# and every other unit are recording stubs.
tarnvik_unit_test(test_u16_decide SOURCES test_u16_decide.cpp u16_support.cpp
  UNITS 00380000)
