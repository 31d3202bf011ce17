# Tests of this family's routines.
# The recorded view streams and the small view routines of unit 0x390000
# (with the harness probes); the word copy 0x35C698 runs real in unit
# 0x35C000; the routines of other units it calls are scripted recording
# stubs.
tarnvik_unit_test(test_u17_stream SOURCES test_u17_stream.cpp
  UNITS 00390000 0035c000)
