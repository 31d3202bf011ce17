# Tests of this family's routines.
# The entry search by id of unit 0x384000 (with the harness probes); unit
# 0x368000 is the stand-in of u16_entry_answers.h, the random routine answers
# a scripted list, every other unit is a recording stub.
tarnvik_unit_test(test_u16_search SOURCES test_u16_search.cpp u16_support.cpp u16_entry_answers.cpp
  UNITS 00384000)
