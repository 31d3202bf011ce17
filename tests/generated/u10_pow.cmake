# Tests of this family's routines.
# The power core and the power function with its error reports, units 0x404000
# and 0x408000 compiled with the harness probes and run on the soft double
# routines of unit 0x40C000 as written; every other unit a recording stub.
tarnvik_test(test_u10_pow SOURCES test_u10_pow.cpp ${CMAKE_SOURCE_DIR}/generated/units/u_00404000.cpp
  ${CMAKE_SOURCE_DIR}/generated/units/u_00408000.cpp ${CMAKE_SOURCE_DIR}/generated/units/u_0040c000.cpp
  LIBS tarnvik_unit_stubs tarnvik_kit_harness tarnvik_runtime)
if(NOT MSVC)
  target_compile_options(test_u10_pow PRIVATE -Wno-unused-label -Werror=unused-result)
endif()
