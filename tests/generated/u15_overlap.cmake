# The sphere overlap and push-apart and the radii pair of unit 0x374000; the
# square root and the direction are the test's scripted stand-ins, every
# other unit a recording stub.
tarnvik_unit_test(test_u15_overlap SOURCES test_u15_overlap.cpp
  UNITS 00374000)
