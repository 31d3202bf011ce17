# Tests of this family's routines.
# The settings record, its field access and the flag pairs of unit 0x378000
# (with the harness probes); unit 0x37C000 and every other unit are
# recording stubs, the unit's own unwritten routines misses.
tarnvik_unit_test(test_u15_settings SOURCES test_u15_settings.cpp
  UNITS 00378000)
