# Tests of the 4.12 fixed-point geometry library of unit 0x398000 (with the
# harness probes), one file each family; the 64-bit multiply of unit
# 0x40C000 runs real, every other unit is a recording stub.
tarnvik_unit_test(test_u18_products SOURCES test_u18_products.cpp
  UNITS 00398000 0040c000)
tarnvik_unit_test(test_u18_rotations SOURCES test_u18_rotations.cpp
  UNITS 00398000)
tarnvik_unit_test(test_u18_vectors SOURCES test_u18_vectors.cpp
  UNITS 00398000 0039c000)
tarnvik_unit_test(test_u18_roots SOURCES test_u18_roots.cpp
  UNITS 00398000)
# The angles and blends of unit 0x3A0000 with the library of 0x398000 real.
tarnvik_unit_test(test_u18_angles SOURCES test_u18_angles.cpp
  UNITS 003a0000 00398000)
# The strips and the sequencer of unit 0x39C000; their callees stubs or
# the test's stand-ins.
tarnvik_unit_test(test_u18_screens SOURCES test_u18_screens.cpp
  UNITS 0039c000)
