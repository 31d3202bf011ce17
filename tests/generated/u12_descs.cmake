# Tests of this family's routines.
# The descriptor end mark and synchronisation of unit 0x34C000 (with the
# harness probes); every other unit, the model table look-ups among them, is
# a recording stub.
tarnvik_unit_test(test_u12_descs SOURCES test_u12_descs.cpp
  UNITS 0034c000)
