# Tests of this family's routines.
# The set-up of the two object records 0x36D5D0 in unit 0x36C000 (with the
# harness probes), its state reset 0x36E138 real; every other unit is a
# recording stub, some scripted.
tarnvik_unit_test(test_u14_setup SOURCES test_u14_setup.cpp
  UNITS 0036c000)
