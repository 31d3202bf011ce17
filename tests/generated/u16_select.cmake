# Tests of this family's routines.
# The selection routines of units 0x384000 and 0x388000 (with the harness
# probes); unit 0x380000 is the stand-in of u16_claim_pass.h, unit 0x368000
# that of u16_entry_answers.h, the random routine answers a scripted list,
# every other unit is a recording stub.
tarnvik_unit_test(test_u16_select SOURCES test_u16_select.cpp u16_support.cpp u16_claim_pass.cpp
  u16_entry_answers.cpp UNITS 00384000 00388000)
