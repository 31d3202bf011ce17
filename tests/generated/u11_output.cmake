# Tests of this family's routines.
# The decoder's output side and colour conversion with both decoder units and
# unit 0x400000 real (with the harness probes) over the real
# IPU, DMA controller and EE kernel; unit 0x40C000 is a stub inside the test.
tarnvik_unit_test(test_u11_output SOURCES test_u11_output.cpp ${CMAKE_SOURCE_DIR}/tests/ipu/mpeg_stream.cpp
  UNITS 003f8000 003fc000 00400000)
