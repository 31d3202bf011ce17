# Tests of this family's routines.
# The colour fading and the panel record of unit 0x354000 (with the harness
# probes) over the real float-to-unsigned conversion of unit 0x40C000; every
# other unit is a recording stub.
tarnvik_unit_test(test_u12_fade SOURCES test_u12_fade.cpp
  UNITS 00354000 0040c000)
