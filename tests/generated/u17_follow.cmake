# Tests of this family's routines.
# The view reset, the framing wrapper, the slot-1 follow logic and the
# track load of unit 0x390000 (with the harness probes); the units they
# call are scripted recording stubs.
tarnvik_unit_test(test_u17_follow SOURCES test_u17_follow.cpp
  UNITS 00390000)
