# The tail of the vector angle and isqrt_u32 of unit 0x358000; every other
# unit, 0x364000 with the octant lookup among them, is a recording stub.
tarnvik_unit_test(test_u13_angle SOURCES test_u13_angle.cpp
  UNITS 00358000)
