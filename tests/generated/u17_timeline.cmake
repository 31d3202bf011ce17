# Tests of this family's routines.
# The timelines of unit 0x390000 (with the harness probes): the
# normalisation, the pick and the value map; the random routines they call
# in other units are scripted recording stubs.
tarnvik_unit_test(test_u17_timeline SOURCES test_u17_timeline.cpp
  UNITS 00390000)
