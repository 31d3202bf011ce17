# Tests of this family's routines.
# The batch transforms and the cubic weight table of unit 0x350000 (with the
# harness probes) over the vector and vertex transforms of unit 0x348000;
# every other unit is a recording stub.
tarnvik_unit_test(test_u12_batch SOURCES test_u12_batch.cpp
  UNITS 00350000 00348000)
