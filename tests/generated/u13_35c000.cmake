# Tests of unit 0x35C000's families, one file each.
# The library leaves alone (every other unit a recording stub); the runtime's
# fast-forward of the wait loop checks random_step's words.
tarnvik_unit_test(test_u13_library SOURCES test_u13_library.cpp
  UNITS 0035c000)
