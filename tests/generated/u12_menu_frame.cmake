# Tests of this family's routines.
# The panel picture and the selection menu's frame of unit 0x354000 (with the
# harness probes); the units of the texts, the menu's state calls, the leave
# test, the picture lookup, the rectangle and the marks are the test's
# scripted stand-ins, every other unit a recording stub.
tarnvik_unit_test(test_u12_menu_frame SOURCES test_u12_menu_frame.cpp
  UNITS 00354000)
