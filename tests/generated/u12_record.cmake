# Tests of this family's routines.
# The light record update's setters and parts of unit 0x350000 (with the
# harness probes) over the vector leaves of unit 0x354000, the vector and
# matrix routines of unit 0x348000 and the fill of unit 0x40C000; every other unit
# is a recording stub.
tarnvik_unit_test(test_u12_record SOURCES test_u12_record.cpp
  UNITS 00350000 00354000 00348000 0040c000)
# fade_light_two with the vector and matrix routines of unit 0x348000 and the
# fill as recording stubs, its calls compared.
tarnvik_unit_test(test_u12_record_fade SOURCES test_u12_record_fade.cpp
  UNITS 00350000 00354000)
