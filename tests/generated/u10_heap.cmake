# Tests of one family of translated routines.
# Heap, streams, locale and memory leaves, stream writing: units 0x40C000,
# 0x410000 and 0x414000 real (with the harness probes); unit 0x400000
# is the test's own scripted stub.
tarnvik_unit_test(test_u10_heap SOURCES test_u10_heap.cpp
  UNITS 0040c000 00410000 00414000)
