# Tests of this family's routines.
# The main routine, its frame routines and the byte lookups of unit 0x354000
# (with the harness probes), on the real timer 0; units 0x398000 and 0x3F4000
# are the test's scripted stand-ins, every other unit a recording stub.
tarnvik_unit_test(test_u12_frame SOURCES test_u12_frame.cpp
  UNITS 00354000 ENV "PS2_GS=software")
