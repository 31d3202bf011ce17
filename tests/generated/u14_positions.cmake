# Tests of this family's routines.
# The position bookkeeping in unit 0x370000, with unit 0x368000 for the
# catalog address (both with the harness probes); every other unit is a
# recording stub, some scripted.
tarnvik_unit_test(test_u14_positions SOURCES test_u14_positions.cpp
  UNITS 00370000 00368000)
