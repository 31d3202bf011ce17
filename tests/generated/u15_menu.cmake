# Tests of this family's routines.
# The menu drawing of unit 0x37C000 (with the harness probes); the text
# output 0x3C6C60 is the recording stand-in of text_stub.h answering a width
# of its own per text, every other unit a recording stub.
tarnvik_unit_test(test_u15_menu SOURCES test_u15_menu.cpp
  UNITS 0037c000)
