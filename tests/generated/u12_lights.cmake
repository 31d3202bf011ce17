# Tests of this family's routines.
# The light blocks, their selectors and the light block loading of units
# 0x350000 and 0x354000 (with the harness probes) over the real vector
# routines of unit 0x348000; every other unit is a recording stub.
tarnvik_unit_test(test_u12_lights SOURCES test_u12_lights.cpp
  UNITS 00350000 00354000 00348000)
