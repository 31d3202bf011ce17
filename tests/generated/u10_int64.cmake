# Tests of one family of translated routines.
# The 64-bit product, quotients and remainders: units 0x408000 and 0x40C000
# compiled with the harness probes, every other unit a recording stub.
tarnvik_unit_test(test_u10_int64 SOURCES test_u10_int64.cpp
  UNITS 00408000 0040c000)
