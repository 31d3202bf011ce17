# Tests of this family's routines.
# The matrix and vector leaves and the table trigonometry of unit 0x354000
# (with the harness probes); every other unit, 0x358000 where the vector
# angle goes on among them, is a recording stub.
tarnvik_unit_test(test_u12_leaves SOURCES test_u12_leaves.cpp
  UNITS 00354000)
