# Tests of this family's routines.
# The light flash and the light requests of unit 0x350000 (with the harness
# probes) over the real vector routines of unit 0x348000; every other unit,
# the status bit of unit 0x3A8000 among them, is a recording stub.
tarnvik_unit_test(test_u12_flash SOURCES test_u12_flash.cpp
  UNITS 00350000 00348000)
