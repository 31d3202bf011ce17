# Tests of one family of translated routines.
# The soft double routines of unit 0x40C000 compiled with the harness probes,
# every other unit a recording stub.
tarnvik_test(test_u10_double SOURCES test_u10_double.cpp
  ${CMAKE_SOURCE_DIR}/generated/units/u_0040c000.cpp LIBS tarnvik_unit_stubs tarnvik_kit_harness tarnvik_runtime)
if(NOT MSVC)
  target_compile_options(test_u10_double PRIVATE -Wno-unused-label -Werror=unused-result)
endif()
