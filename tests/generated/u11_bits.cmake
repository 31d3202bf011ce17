# Tests of one family of translated routines.
# The IPU bit-stream layer and IPU control of unit 0x3FC000 on the real IPU and
# DMA controller; unit 0x3F8000 (the events) is a stub inside the test.
tarnvik_unit_test(test_u11_bits SOURCES test_u11_bits.cpp ${CMAKE_SOURCE_DIR}/tests/ipu/mpeg_stream.cpp
  UNITS 003fc000)
