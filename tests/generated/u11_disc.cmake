# Tests of this family's routines.
# The disc client library of unit 0x3F4000 (compiled here with the harness
# probes): unit 0x400000 is the scripted RPC stand-in, units 0x3F0000 and
# 0x40C000 the test's own scripted stand-ins; the rest are recording stubs.
tarnvik_test(test_u11_disc SOURCES test_u11_disc.cpp ${CMAKE_SOURCE_DIR}/generated/units/u_003f4000.cpp
  LIBS tarnvik_unit_stubs tarnvik_kit_harness tarnvik_runtime)
if(NOT MSVC)
  target_compile_options(test_u11_disc PRIVATE -Wno-unused-label -Werror=unused-result)
endif()
