# The group choice and the request pass of unit 0x374000 with the request
# routines real; every other unit is a recording stub.
tarnvik_unit_test(test_u15_groups SOURCES test_u15_groups.cpp
  UNITS 00374000)
