# Tests of this family's routines.
# The evaluation of the paired records in unit 0x36C000 (with the harness
# probes); every other unit is a recording stub.
tarnvik_unit_test(test_u14_evaluation SOURCES test_u14_evaluation.cpp
  UNITS 0036c000)
