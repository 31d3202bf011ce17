# Tests of this family's routines.
# The memory-card client of unit 0x404000 (real, with the harness
# probes): unit 0x400000 is the scripted RPC stand-in, units 0x40C000 and
# 0x410000 the test's own host C library; the rest are recording stubs.
tarnvik_unit_test(test_u10_card SOURCES test_u10_card.cpp
  UNITS 00404000)
