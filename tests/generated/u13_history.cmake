# Tests of the history ring of unit 0x364000 (with the harness probes); every
# other unit is a recording stub.
tarnvik_unit_test(test_u13_history SOURCES test_u13_history.cpp
  UNITS 00364000)
# The record fields' history of unit 0x364000 on fixture records and entries.
tarnvik_unit_test(test_u13_fields SOURCES test_u13_fields.cpp
  UNITS 00364000)
# The byte field +0x32, the pair list, the parity test and the setters.
tarnvik_unit_test(test_u13_pairs SOURCES test_u13_pairs.cpp
  UNITS 00364000)
# The same routines against callee units with nothing written: the
# missing-code halt naming the callee, alike in the three modes.
tarnvik_unit_test(test_u13_history_halts SOURCES test_u13_history_halts.cpp
  UNITS 00364000)
# history_store_page of unit 0x364000 on fixture history areas, its callees
# the test's scripted stand-ins.
tarnvik_unit_test(test_u13_page_store SOURCES test_u13_page_store.cpp
  UNITS 00364000)
# history_restore_page of unit 0x364000 on fixture pages, its callees in
# other units the test's scripted stand-ins.
tarnvik_unit_test(test_u13_page_restore SOURCES test_u13_page_restore.cpp
  UNITS 00364000)
