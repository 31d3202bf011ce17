# Tests of this family's routines.
# The pass over the two side blocks, its counters' continuation and the
# countdown update of unit 0x378000 (with the harness probes); unit 0x37C000,
# unit 0x368000 and every other unit are recording stubs.
tarnvik_unit_test(test_u15_pass SOURCES test_u15_pass.cpp
  UNITS 00378000)
