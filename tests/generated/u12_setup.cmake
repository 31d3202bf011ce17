# Tests of this family's routines.
# The figure model set-up of unit 0x354000 (with the harness probes); every
# other unit, the matrix routines and the descriptor sync among them, is a
# recording stub.
tarnvik_unit_test(test_u12_setup SOURCES test_u12_setup.cpp
  UNITS 00354000)
