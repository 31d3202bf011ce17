# Tests of this family's routines.
# A side block's entry list, the request latch and the parameter blocks of
# unit 0x378000 (with the harness probes); unit 0x37C000 and every other
# unit are recording stubs.
tarnvik_unit_test(test_u15_latch SOURCES test_u15_latch.cpp
  UNITS 00378000)
