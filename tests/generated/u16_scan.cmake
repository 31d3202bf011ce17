# Tests of this family's routines.
# The candidate scans and the entry choice of unit 0x380000 (with the harness
# probes); the entry and bit-14 tests are stand-ins of the test, unit
# 0x40C000 answers scripted random values, every other unit is a recording
# stub.
tarnvik_unit_test(test_u16_scan SOURCES test_u16_scan.cpp u16_support.cpp
  UNITS 00380000)
