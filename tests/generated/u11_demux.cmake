# Tests of this family's routines.
# The memory bit reader of unit 0x3FC000 against a host reader; every other
# unit is a recording stub.
tarnvik_test(test_u11_reader SOURCES test_u11_reader.cpp
  ${CMAKE_SOURCE_DIR}/generated/units/u_003fc000.cpp
  LIBS tarnvik_unit_stubs tarnvik_kit_harness tarnvik_runtime)
if(NOT MSVC)
  target_compile_options(test_u11_reader PRIVATE -Wno-unused-label -Werror=unused-result)
endif()

# The demultiplexer and header parsers of unit 0x3F8000 over the real bit
# reader of unit 0x3FC000, with ffmpeg-made program streams; the callbacks
# are the test's own recording unit 0x39C000.
tarnvik_test(test_u11_demux SOURCES test_u11_demux.cpp
  ${CMAKE_SOURCE_DIR}/generated/units/u_003f8000.cpp ${CMAKE_SOURCE_DIR}/generated/units/u_003fc000.cpp
  LIBS tarnvik_unit_stubs tarnvik_kit_harness tarnvik_runtime)
if(NOT MSVC)
  target_compile_options(test_u11_demux PRIVATE -Wno-unused-label -Werror=unused-result)
endif()
