# Tests of this family's routines.
# The object predicate of unit 0x384000 (with the harness probes); the
# random routine answers a scripted list, every other unit is a recording
# stub.
tarnvik_unit_test(test_u16_refuse SOURCES test_u16_refuse.cpp u16_support.cpp
  UNITS 00384000)
