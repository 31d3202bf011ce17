# Tests of one family of translated routines.
# The soft single routines of unit 0x40C000 compiled with the harness probes,
# every other unit a recording stub.
tarnvik_unit_test(test_u10_single SOURCES test_u10_single.cpp
  UNITS 0040c000)
