# The group choice, the request pass, the record scripts and the random
# picks of unit 0x374000 with the request routines and the random numbers of
# unit 0x40C000 real; every other unit is a recording stub.
tarnvik_unit_test(test_u15_groups SOURCES test_u15_groups.cpp
  UNITS 00374000 0040c000)
