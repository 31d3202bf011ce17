# Tests of this family's routines.
# The timed sequence record and the menu record of unit 0x37C000 (with the
# harness probes, the element routines the step calls among them); the text
# output 0x3C6C60 is the recording stand-in of text_stub.h, every other unit
# a recording stub.
tarnvik_unit_test(test_u15_sequence SOURCES test_u15_sequence.cpp
  UNITS 0037c000)
