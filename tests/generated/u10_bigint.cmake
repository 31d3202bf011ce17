# Tests of this family's routines.
# Big integers and their conversions: units 0x40C000 and 0x414000 compiled
# here (with the harness probes); unit 0x400000 is the test's own break.
tarnvik_unit_test(test_u10_bigint SOURCES test_u10_bigint.cpp
  UNITS 0040c000 00414000)
