# Tests of this family's routines.
# The float joint pass of unit 0x34C000 (with the harness probes) over the
# unit's own handlers; every other unit, the vector library (its rotation
# from three angles is not written) among them, is a recording stub.
tarnvik_unit_test(test_u12_pass SOURCES test_u12_pass.cpp
  UNITS 0034c000)
