# The slot geometry and the type handlers in unit 0x378000, with the table
# lookups of unit 0x354000 and the random numbers of unit 0x40C000 real;
# every other unit is a recording stub.
tarnvik_unit_test(test_u15_slot_geometry SOURCES test_u15_slot_geometry.cpp
  UNITS 00354000 00378000 0040c000)
