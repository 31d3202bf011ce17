# Tests of one family of translated routines.
# The float bit routines, the square root, the reduction and the sine and
# cosine, the arc tangents, the remainder and the logarithm of units 0x404000
# and 0x408000, compiled with the harness probes, every other unit a
# recording stub.
tarnvik_unit_test(test_u10_math SOURCES test_u10_math.cpp
  UNITS 00404000 00408000)
