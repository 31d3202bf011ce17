# Tests of this family's routines.
# The light record update's setters and parts of unit 0x350000 (with the
# harness probes) over the vector leaves of unit 0x354000; every other unit
# is a recording stub.
tarnvik_unit_test(test_u12_record SOURCES test_u12_record.cpp
  UNITS 00350000 00354000)
