# Tests of this family's routines.
# The settings record's resets, status lines and side-block checks of unit
# 0x378000 (with the harness probes); the text output 0x3C6C60 is the
# recording stand-in of text_stub.h, every other unit a recording stub.
tarnvik_unit_test(test_u15_status SOURCES test_u15_status.cpp
  UNITS 00378000)
