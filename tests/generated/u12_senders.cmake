# Tests of this family's routines.
# The template packet senders of unit 0x34C000, their end and the vertex
# senders in unit 0x350000 (with the harness probes); unit 0x340000 is the
# test's scripted stand-in, every other unit a recording stub.
tarnvik_unit_test(test_u12_senders SOURCES test_u12_senders.cpp
  UNITS 0034c000 00350000)
