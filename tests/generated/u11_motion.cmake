# Tests of one family of translated routines.
# The decoder's motion compensation, macroblocks, slice loops and frame
# stores with both decoder units real, over the real IPU and DMA controller,
# and ffmpeg-made streams; the print routines' unit is a recording stub.
tarnvik_test(test_u11_motion SOURCES test_u11_motion.cpp ${CMAKE_SOURCE_DIR}/tests/ipu/mpeg_stream.cpp
  ${CMAKE_SOURCE_DIR}/generated/units/u_003f8000.cpp ${CMAKE_SOURCE_DIR}/generated/units/u_003fc000.cpp
  LIBS tarnvik_unit_stubs tarnvik_kit_harness tarnvik_runtime)
if(NOT MSVC)
  target_compile_options(test_u11_motion PRIVATE -Wno-unused-label -Werror=unused-result)
endif()
