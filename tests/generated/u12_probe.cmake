# Tests of this family's routines.
# The end of the ellipsoid push-out and the probe push-out of unit 0x34C000
# (with the harness probes) over the real vector library of unit 0x348000,
# whose push-out heads are not written; every other unit is a recording stub.
tarnvik_unit_test(test_u12_probe SOURCES test_u12_probe.cpp
  UNITS 0034c000 00348000)
# The write-back and the entry sweep over recording stubs for every other
# unit, the push-out routines scripted.
tarnvik_unit_test(test_u12_probe_calls SOURCES test_u12_probe_calls.cpp
  UNITS 0034c000)
