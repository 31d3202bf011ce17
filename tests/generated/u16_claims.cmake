# Tests of this family's routines.
# The claim planner of unit 0x384000 (with the harness probes); unit
# 0x380000 is a stand-in of the test for its slot pass, the random routine
# answers a scripted list, every other unit is a recording stub.
tarnvik_unit_test(test_u16_claims SOURCES test_u16_claims.cpp u16_support.cpp
  UNITS 00384000)
