# Tests of the slot word, kind and grid routines of unit 0x364000 (with the
# harness probes); every other unit is a recording stub.
tarnvik_unit_test(test_u13_slots SOURCES test_u13_slots.cpp
  UNITS 00364000)
