# Tests of this family's routines.
# The step of the two object records 0x36D860 in unit 0x36C000 (with the
# harness probes), the unit's own routines real; the units it calls are the
# test's recording stand-ins.
tarnvik_unit_test(test_u14_step SOURCES test_u14_step.cpp
  UNITS 0036c000 00370000)
