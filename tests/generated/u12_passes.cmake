# Tests of this family's routines.
# The drawing passes and packet senders of unit 0x354000 (with the harness
# probes); units 0x35C000, 0x3D0000 and 0x404000 are the test's scripted
# stand-ins, every other unit a recording stub.
tarnvik_unit_test(test_u12_passes SOURCES test_u12_passes.cpp
  UNITS 00354000)
