# Tests of one family of translated routines.
# Formatted output: units 0x40C000, 0x410000 and 0x414000 real (with
# the harness probes); unit 0x404000 is the test's own recording writer.
tarnvik_unit_test(test_u10_print SOURCES test_u10_print.cpp
  UNITS 0040c000 00410000 00414000)

# The decimal digits of doubles and the floating-point printing: units
# 0x40C000, 0x410000 and 0x414000 with the heap; units 0x400000 (the break)
# and 0x408000 (guest_isnan) are the test's own.
tarnvik_unit_test(test_u10_dtoa SOURCES test_u10_dtoa.cpp
  UNITS 0040c000 00410000 00414000)
