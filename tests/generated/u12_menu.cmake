# Tests of this family's routines.
# The selection menu's entry and preparation of unit 0x354000 (with the
# harness probes); every other unit is a recording stub.
tarnvik_unit_test(test_u12_menu SOURCES test_u12_menu.cpp
  UNITS 00354000)
