# Tests of this family's routines.
# The ordering test and the timeline picks of unit 0x390000, the pick's tail
# in unit 0x394000 (both with the harness probes) and the pick 0x393A90 real
# beside them; the control block's reset 0x38C0F0 is a recording stub.
tarnvik_unit_test(test_u17_classes SOURCES test_u17_classes.cpp
  UNITS 00390000 00394000)
