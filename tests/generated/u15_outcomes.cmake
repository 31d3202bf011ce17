# Tests of this family's routines.
# The outcome codes of a side block in unit 0x378000 (with the harness
# probes); unit 0x37C000 and every other unit are recording stubs.
tarnvik_unit_test(test_u15_outcomes SOURCES test_u15_outcomes.cpp
  UNITS 00378000)
