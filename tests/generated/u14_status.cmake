# Tests of this family's routines.
# The status-block leaves of unit 0x368000 (with the harness probes).
tarnvik_unit_test(test_u14_status SOURCES test_u14_status.cpp
  UNITS 00368000)
