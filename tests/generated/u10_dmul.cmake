# Tests of one family of translated routines.
# The soft double multiply, divide, compare and conversions of unit 0x40C000,
# compiled with the harness probes; every other unit is a recording stub.
tarnvik_unit_test(test_u10_dmul SOURCES test_u10_dmul.cpp
  UNITS 0040c000)
