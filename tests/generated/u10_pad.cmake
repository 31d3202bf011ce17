# Tests of this family's routines.
# The pad and port-server clients: unit 0x404000 real, unit 0x400000 the
# test's scripted RPC layer, every other unit a recording stub.
tarnvik_unit_test(test_u10_pad SOURCES test_u10_pad.cpp
  UNITS 00404000)
