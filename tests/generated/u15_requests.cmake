# Tests of the request machinery of unit 0x374000 (with the harness probes):
# latches, descriptors and slots. The remote-command routine is the tests'
# recording stand-in; every other unit is a recording stub.
tarnvik_unit_test(test_u15_slots SOURCES test_u15_slots.cpp
  UNITS 00374000)
# The request entry points, gate tests, range lookups and slot refresh.
tarnvik_unit_test(test_u15_entry SOURCES test_u15_entry.cpp
  UNITS 00374000)
# Request codes to ids and the code remap.
tarnvik_unit_test(test_u15_resolve SOURCES test_u15_resolve.cpp
  UNITS 00374000)
# The request core, the front doors that reach it, the delayed queue, the
# full reset and the slot stops.
tarnvik_unit_test(test_u15_core SOURCES test_u15_core.cpp
  UNITS 00374000)
# The request on a selector value and the slot rescale.
tarnvik_unit_test(test_u15_rescale SOURCES test_u15_rescale.cpp
  UNITS 00374000)
# The unit as a whole: the entry sweep and the entries not written.
tarnvik_unit_test(test_u15_unit SOURCES test_u15_unit.cpp
  UNITS 00374000)
