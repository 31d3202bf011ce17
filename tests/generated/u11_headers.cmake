# Tests of one family of translated routines.
# The decoder's header parsers with both decoder units real, over the real
# IPU and DMA controller; the print routines' unit is a recording stub.
tarnvik_unit_test(test_u11_headers SOURCES test_u11_headers.cpp ${CMAKE_SOURCE_DIR}/tests/ipu/mpeg_stream.cpp
  UNITS 003f8000 003fc000)
