# Tests of this family's routines.
# The decision routines, the classifier and the choice routine of unit
# 0x388000 (with the harness probes); unit 0x380000 is the stand-in of
# u16_claim_pass.h, the random routine answers a scripted list, every other
# unit (0x384000 among them) is a recording stub.
tarnvik_unit_test(test_u16_commands SOURCES test_u16_commands.cpp u16_support.cpp u16_claim_pass.cpp
  UNITS 00388000)
