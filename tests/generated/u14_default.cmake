# Tests of this family's routines.
# The default catalog record 0x36A050 of unit 0x368000 (with the harness
# probes), its code remapping and catalog lookup real; unit 0x374000 with the
# selection of code 0x26 is a recording stub with scripted answers.
tarnvik_unit_test(test_u14_default SOURCES test_u14_default.cpp
  UNITS 00368000)
