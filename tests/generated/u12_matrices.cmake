# Tests of this family's routines.
# The figure base matrix and the matrices of angle triples of unit 0x34C000
# (with the harness probes); every other unit, the matrix method, the float
# rotation and the integer builders among them, is a recording stub.
tarnvik_unit_test(test_u12_matrices SOURCES test_u12_matrices.cpp
  UNITS 0034c000)
# The same routines over the real unit 0x348000, whose float rotation is not
# written: the float path halts there.
tarnvik_unit_test(test_u12_matrices_halt SOURCES test_u12_matrices_halt.cpp
  UNITS 0034c000 00348000)
