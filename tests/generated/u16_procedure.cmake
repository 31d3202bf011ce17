# Tests of this family's routines.
# The decision procedure of unit 0x384000 (with the harness probes); unit
# 0x380000 is the stand-in of u16_claim_pass.h, the random routine answers a
# scripted list, every other unit is a recording stub.
tarnvik_unit_test(test_u16_procedure SOURCES test_u16_procedure.cpp u16_support.cpp u16_claim_pass.cpp
  UNITS 00384000)
# The same routine over the real unit 0x388000, whose action 0x38AEA0 answers
# from P's code: the run goes on to its end.
tarnvik_unit_test(test_u16_procedure_halt SOURCES test_u16_procedure_halt.cpp u16_support.cpp u16_claim_pass.cpp
  UNITS 00384000 00388000)
