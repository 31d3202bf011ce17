# Tests of this family's routines.
# The element records' accessors, the control groups' clear and the flag
# words of unit 0x37C000 (with the harness probes); every other unit is a
# recording stub.
tarnvik_unit_test(test_u15_elements SOURCES test_u15_elements.cpp
  UNITS 0037c000)
