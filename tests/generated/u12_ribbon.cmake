# Tests of this family's routines.
# The ribbon slots and the keep-or-reset decision of unit 0x350000 (with the
# harness probes) over the vector transform of unit 0x348000; every other
# unit, the pause and mode tests among them, is a recording stub.
tarnvik_unit_test(test_u12_ribbon SOURCES test_u12_ribbon.cpp
  UNITS 00350000 00348000)
