# Tests of this family's routines.
# The power core and the power function with its error reports, units 0x404000
# and 0x408000 compiled with the harness probes and run on the soft double
# routines of unit 0x40C000 as written; every other unit a recording stub.
tarnvik_unit_test(test_u10_pow SOURCES test_u10_pow.cpp
  UNITS 00404000 00408000 0040c000)
