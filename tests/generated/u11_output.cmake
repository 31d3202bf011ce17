# Tests of this family's routines.
# The decoder's output side and colour conversion with both decoder units and
# unit 0x400000 real (compiled here, with the harness probes) over the real
# IPU, DMA controller and EE kernel; unit 0x40C000 is a stub inside the test.
tarnvik_test(test_u11_output SOURCES test_u11_output.cpp ${CMAKE_SOURCE_DIR}/tests/ipu/mpeg_stream.cpp
  ${CMAKE_SOURCE_DIR}/generated/units/u_003f8000.cpp ${CMAKE_SOURCE_DIR}/generated/units/u_003fc000.cpp
  ${CMAKE_SOURCE_DIR}/generated/units/u_00400000.cpp
  LIBS tarnvik_unit_stubs tarnvik_kit_harness tarnvik_runtime)
if(NOT MSVC)
  target_compile_options(test_u11_output PRIVATE -Wno-unused-label -Werror=unused-result)
endif()
