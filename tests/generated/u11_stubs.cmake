# Tests of one family of translated routines.
# The system-call stubs, vblank waits, system interface and interrupt wrappers
# of units 0x3FC000 and 0x400000 (both with the harness probes)
# on the real EE kernel; every other unit is a recording stub.
tarnvik_unit_test(test_u11_stubs SOURCES test_u11_stubs.cpp
  UNITS 003fc000 00400000)
