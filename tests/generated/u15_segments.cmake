# The segment against cylinder tests of unit 0x374000; the 64-bit division
# and the side arrays are the test's scripted stand-ins, every other unit a
# recording stub.
tarnvik_unit_test(test_u15_segments SOURCES test_u15_segments.cpp
  UNITS 00374000)
