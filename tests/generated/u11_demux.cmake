# Tests of this family's routines.
# The memory bit reader of unit 0x3FC000 against a host reader; every other
# unit is a recording stub.
tarnvik_unit_test(test_u11_reader SOURCES test_u11_reader.cpp
  UNITS 003fc000)

# The demultiplexer and header parsers of unit 0x3F8000 over the real bit
# reader of unit 0x3FC000, with ffmpeg-made program streams; the callbacks
# are the test's own recording unit 0x39C000.
tarnvik_unit_test(test_u11_demux SOURCES test_u11_demux.cpp
  UNITS 003f8000 003fc000)
