# Tests of this family's routines.
# The memory-card client of unit 0x404000 (compiled here with the harness
# probes): unit 0x400000 is the scripted RPC stand-in, units 0x40C000 and
# 0x410000 the test's own host C library; the rest are recording stubs.
tarnvik_test(test_u10_card SOURCES test_u10_card.cpp ${CMAKE_SOURCE_DIR}/generated/units/u_00404000.cpp
  LIBS tarnvik_unit_stubs tarnvik_kit_harness tarnvik_runtime)
if(NOT MSVC)
  target_compile_options(test_u10_card PRIVATE -Wno-unused-label -Werror=unused-result)
endif()
