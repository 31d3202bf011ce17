# Tests of one family of translated routines.
# The IPU bit-stream layer and IPU control of unit 0x3FC000 on the real IPU and
# DMA controller; unit 0x3F8000 (the events) is a stub inside the test.
tarnvik_test(test_u11_bits SOURCES test_u11_bits.cpp ${CMAKE_SOURCE_DIR}/tests/ipu/mpeg_stream.cpp
  ${CMAKE_SOURCE_DIR}/generated/units/u_003fc000.cpp LIBS tarnvik_unit_stubs tarnvik_kit_harness tarnvik_runtime)
if(NOT MSVC)
  target_compile_options(test_u11_bits PRIVATE -Wno-unused-label -Werror=unused-result)
endif()
