# Tests of this family's routines.
# The preparation of the two object records 0x36D010 in unit 0x36C000 (with
# the harness probes), its input-block routine real; every other unit is a
# recording stub, some scripted.
tarnvik_unit_test(test_u14_prepare SOURCES test_u14_prepare.cpp
  UNITS 0036c000)
