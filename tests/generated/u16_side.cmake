# Tests of this family's routines.
# The side set-up, the per-side step and the end-of-step bookkeeping of unit
# 0x380000 (with the harness probes); unit 0x40C000 answers scripted random
# values, every other unit is a recording stub.
tarnvik_unit_test(test_u16_side SOURCES test_u16_side.cpp u16_support.cpp
  UNITS 00380000)
