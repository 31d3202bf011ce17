# Tests of this family's routines.
# The aiming state's reset and the other group's figure record of unit
# 0x350000 (with the harness probes); every other unit is a recording stub.
tarnvik_unit_test(test_u12_aim SOURCES test_u12_aim.cpp
  UNITS 00350000)
