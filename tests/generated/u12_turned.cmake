# Tests of this family's routines.
# The light record matrices and the turned direction of unit 0x350000 (with
# the harness probes) over the zero fill of unit 0x354000, the scale of unit
# 0x348000 and the sine and cosine of units 0x404000 and 0x408000; every other
# unit, the view's yaw 0x366EC8 among them, is a recording stub.
tarnvik_unit_test(test_u12_turned SOURCES test_u12_turned.cpp
  UNITS 00350000 00354000 00348000 00404000 00408000)
