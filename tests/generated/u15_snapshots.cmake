# The segment test's wrapper, the position snapshots and the overlap's way in
# of unit 0x374000; every other unit is a recording stub.
tarnvik_unit_test(test_u15_snapshots SOURCES test_u15_snapshots.cpp
  UNITS 00374000)
