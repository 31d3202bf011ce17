# Tests of this family's routines.
# The contact test 0x371D68 in unit 0x370000 (with the harness probes);
# every other unit is a recording stub, some scripted.
tarnvik_unit_test(test_u14_contact SOURCES test_u14_contact.cpp
  UNITS 00370000)
