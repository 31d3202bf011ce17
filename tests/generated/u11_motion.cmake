# Tests of one family of translated routines.
# The decoder's motion compensation, macroblocks, slice loops and frame
# stores with both decoder units real, over the real IPU and DMA controller,
# and ffmpeg-made streams; the print routines' unit is a recording stub.
tarnvik_unit_test(test_u11_motion SOURCES test_u11_motion.cpp ${CMAKE_SOURCE_DIR}/tests/ipu/mpeg_stream.cpp
  UNITS 003f8000 003fc000)
