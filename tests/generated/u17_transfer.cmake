# Tests of this family's routines.
# The transfer channel of unit 0x394000 (with the harness probes); units
# 0x398000, 0x400000 and 0x404000 are the test's stand-ins, every other unit a
# recording stub.
tarnvik_unit_test(test_u17_transfer SOURCES test_u17_transfer.cpp u17_standins.cpp
  UNITS 00394000)
