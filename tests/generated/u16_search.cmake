# Tests of this family's routines.
# The entry search by id of unit 0x384000 (with the harness probes); unit
# 0x368000 is a stand-in of the test, the random routine answers a scripted
# list, every other unit is a recording stub.
tarnvik_unit_test(test_u16_search SOURCES test_u16_search.cpp u16_support.cpp
  UNITS 00384000)
