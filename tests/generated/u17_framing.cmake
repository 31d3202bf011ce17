# Tests of this family's routines.
# The framing of the two reference positions, its head in unit 0x38C000
# and its body in unit 0x390000 (both with the harness probes); the clear
# 0x40FA60 is a scripted recording stub.
tarnvik_unit_test(test_u17_framing SOURCES test_u17_framing.cpp
  UNITS 0038c000 00390000)
