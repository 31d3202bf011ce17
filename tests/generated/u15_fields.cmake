# Tests of this family's routines.
# The field cursor and field values of unit 0x378000 (with the harness
# probes, the settings routines they call among them); unit 0x37C000 and
# every other unit are recording stubs.
tarnvik_unit_test(test_u15_fields SOURCES test_u15_fields.cpp
  UNITS 00378000)
