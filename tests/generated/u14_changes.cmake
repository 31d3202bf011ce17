# Tests of this family's routines.
# The immediate switch 0x368958 of unit 0x368000 (with the harness probes),
# with the unit's lookup, remapping, status clear and closed step update
# real; unit 0x374000 with the selection is a recording stub with scripted
# answers.
tarnvik_unit_test(test_u14_changes SOURCES test_u14_changes.cpp
  UNITS 00368000)
