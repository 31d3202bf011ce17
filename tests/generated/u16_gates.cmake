# Tests of this family's routines.
# The type test, the timer resets and the claim-and-pick gate of unit
# 0x384000 (with the harness probes); unit 0x380000 is the stand-in of
# u16_claim_pass.h, the random routine answers a scripted list, every other
# unit is a recording stub.
tarnvik_unit_test(test_u16_gates SOURCES test_u16_gates.cpp u16_support.cpp u16_claim_pass.cpp
  UNITS 00384000)
