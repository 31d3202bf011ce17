# Tests of this family's routines.
# The figure base matrix and the matrices of angle triples of unit 0x34C000
# (with the harness probes); every other unit, the matrix method, the float
# rotation and the integer builders among them, is a recording stub.
tarnvik_unit_test(test_u12_matrices SOURCES test_u12_matrices.cpp
  UNITS 0034c000)
