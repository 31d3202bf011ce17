# Tests of the blended table record and the work-area pool of unit 0x360000
# (with the harness probes); every other unit is a recording stub, or, for the
# layout that opens the packet lists, unit 0x398000 as written.
tarnvik_unit_test(test_u13_areas SOURCES test_u13_areas.cpp
  UNITS 00360000)
tarnvik_unit_test(test_u13_areas_link SOURCES test_u13_areas_link.cpp
  UNITS 00360000 00398000)
# The Y rotation matrix of unit 0x360000 on fixture angle factors, the sine
# and cosine the test's scripted stand-ins.
tarnvik_unit_test(test_u13_geometry SOURCES test_u13_geometry.cpp
  UNITS 00360000)
# slot_vector_group of unit 0x360000 on a fixture record and table, its four
# callees the test's scripted stand-ins.
tarnvik_unit_test(test_u13_vector_groups SOURCES test_u13_vector_groups.cpp
  UNITS 00360000)
# The delta-coded channel decoding and the head of 0x363FB8 of unit 0x360000
# on frame sets of a host encoder; the grid test and copy, the cue calls and
# the continuation in unit 0x364000 the test's scripted stand-ins.
tarnvik_unit_test(test_u13_decoding SOURCES test_u13_decoding.cpp
  UNITS 00360000)
