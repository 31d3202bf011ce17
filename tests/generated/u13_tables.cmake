# Tests of the slot word, kind and grid routines of unit 0x364000 (with the
# harness probes); every other unit is a recording stub.
tarnvik_unit_test(test_u13_slots SOURCES test_u13_slots.cpp
  UNITS 00364000)
tarnvik_unit_test(test_u13_grids SOURCES test_u13_grids.cpp
  UNITS 00364000)
# node_init and the item tables' getters and clears of unit 0x364000 on a
# fixture template and fixture tables; every other unit is a recording stub.
tarnvik_unit_test(test_u13_items SOURCES test_u13_items.cpp
  UNITS 00364000)
# The entry table routines of unit 0x364000 on a fixture table and the delta
# frame decoder's wrappers; every other unit is a recording stub.
tarnvik_unit_test(test_u13_entry_table SOURCES test_u13_entry_table.cpp
  UNITS 00364000)
# slot_reload, slot_handles_open and slot_words_load of unit 0x364000, their
# callees in other units the test's scripted stand-ins.
tarnvik_unit_test(test_u13_loading SOURCES test_u13_loading.cpp
  UNITS 00364000)
# The delta frame decoder of unit 0x364000 and its wrappers on frame sets of a
# host encoder; every other unit is a recording stub.
tarnvik_unit_test(test_u13_frame_decoder SOURCES test_u13_frame_decoder.cpp
  UNITS 00364000)
# item_tables_load of unit 0x364000 on fixture offset tables, its callees in
# other units the test's scripted stand-ins.
tarnvik_unit_test(test_u13_item_tables SOURCES test_u13_item_tables.cpp
  UNITS 00364000)
