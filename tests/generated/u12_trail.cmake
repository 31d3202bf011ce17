# Tests of this family's routines.
# The trailing re-aim of joints 18-20 of unit 0x34C000 (with the harness
# probes); every other unit, the fixed-point matrix and vector routines among
# them, is a recording stub.
tarnvik_unit_test(test_u12_trail SOURCES test_u12_trail.cpp
  UNITS 0034c000)
