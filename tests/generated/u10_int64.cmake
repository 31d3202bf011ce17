# Tests of one family of translated routines.
# The 64-bit product, quotients and remainders: units 0x408000 and 0x40C000
# compiled with the harness probes, every other unit a recording stub.
tarnvik_test(test_u10_int64 SOURCES test_u10_int64.cpp
  ${CMAKE_SOURCE_DIR}/generated/units/u_00408000.cpp ${CMAKE_SOURCE_DIR}/generated/units/u_0040c000.cpp
  LIBS tarnvik_unit_stubs tarnvik_kit_harness tarnvik_runtime)
if(NOT MSVC)
  target_compile_options(test_u10_int64 PRIVATE -Wno-unused-label -Werror=unused-result)
endif()
