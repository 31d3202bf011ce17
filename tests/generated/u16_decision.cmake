# Tests of this family's routines.
# The decision routine of unit 0x384000 (with the harness probes); unit
# 0x380000 is the stand-in of u16_claim_pass.h, the random routine answers a
# scripted list, every other unit is a recording stub.
tarnvik_unit_test(test_u16_decision SOURCES test_u16_decision.cpp u16_support.cpp u16_claim_pass.cpp
  UNITS 00384000)
