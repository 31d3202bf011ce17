# Tests of this family's routines.
# The grid entry tables of unit 0x354000 (with the harness probes); unit
# 0x3BC000 is the test's scripted stand-in for the flag readers, every other
# unit a recording stub.
tarnvik_unit_test(test_u12_grid SOURCES test_u12_grid.cpp
  UNITS 00354000)
# The same routines against unit 0x3BC000 with nothing written yet: the
# missing-code halt naming the flag reader, alike in the three modes.
tarnvik_unit_test(test_u12_grid_halts SOURCES test_u12_grid_halts.cpp
  UNITS 00354000)
