# Tests of this family's routines.
# The value exchange 0x3720C8 in unit 0x370000 (with the harness probes);
# unit 0x3CC000 is the test's own recording stand-in, every other unit a
# recording stub, some scripted.
tarnvik_unit_test(test_u14_exchange SOURCES test_u14_exchange.cpp
  UNITS 00370000)
