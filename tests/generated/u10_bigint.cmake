# Tests of this family's routines.
# Big integers and their conversions: units 0x40C000 and 0x414000 compiled
# here (with the harness probes); unit 0x400000 is the test's own break.
tarnvik_test(test_u10_bigint SOURCES test_u10_bigint.cpp
  ${CMAKE_SOURCE_DIR}/generated/units/u_0040c000.cpp ${CMAKE_SOURCE_DIR}/generated/units/u_00414000.cpp
  LIBS tarnvik_unit_stubs tarnvik_kit_harness tarnvik_runtime)
if(NOT MSVC)
  target_compile_options(test_u10_bigint PRIVATE -Wno-unused-label -Werror=unused-result)
endif()
