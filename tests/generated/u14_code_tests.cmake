# Tests of this family's routines.
# The input-code tests 0x36CAF8-0x36CF87 in unit 0x36C000 (with the harness
# probes); they call no other unit.
tarnvik_unit_test(test_u14_code_tests SOURCES test_u14_code_tests.cpp
  UNITS 0036c000)
