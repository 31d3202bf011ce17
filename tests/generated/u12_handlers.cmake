# Tests of this family's routines.
# Joint-block finishing, the bone codes, the posed flags, the group points
# and the bone and trail handlers of unit 0x34C000 (with the harness probes)
# over the real vector library of unit 0x348000; every other unit is a
# recording stub.
tarnvik_unit_test(test_u12_handlers SOURCES test_u12_handlers.cpp
  UNITS 0034c000 00348000)
# The angles handler (its rotation routine is not written) and the entry
# sweep over recording stubs for every other unit.
tarnvik_unit_test(test_u12_handler_calls SOURCES test_u12_handler_calls.cpp
  UNITS 0034c000)
