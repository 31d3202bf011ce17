# Tests of this family's routines.
# The input record, its state machine and the texts of its state of unit
# 0x37C000, running on into unit 0x380000 (both with the harness probes);
# the input code lookup 0x3AFFB8 and the text output 0x3C6C60 are stand-ins
# of the test, every other unit is a recording stub.
tarnvik_unit_test(test_u15_input SOURCES test_u15_input.cpp
  UNITS 0037c000 00380000)
