# Tests of one family of translated routines.
# The soft double multiply, divide, compare and conversions of unit 0x40C000,
# compiled with the harness probes; every other unit is a recording stub.
tarnvik_test(test_u10_dmul SOURCES test_u10_dmul.cpp
  ${CMAKE_SOURCE_DIR}/generated/units/u_0040c000.cpp LIBS tarnvik_unit_stubs tarnvik_kit_harness tarnvik_runtime)
if(NOT MSVC)
  target_compile_options(test_u10_dmul PRIVATE -Wno-unused-label -Werror=unused-result)
endif()
