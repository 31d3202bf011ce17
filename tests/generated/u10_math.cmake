# Tests of one family of translated routines.
# The float bit routines, the square root, the reduction and the sine and
# cosine, the arc tangents, the remainder and the logarithm of units 0x404000
# and 0x408000, compiled with the harness probes, every other unit a
# recording stub.
tarnvik_test(test_u10_math SOURCES test_u10_math.cpp ${CMAKE_SOURCE_DIR}/generated/units/u_00404000.cpp
  ${CMAKE_SOURCE_DIR}/generated/units/u_00408000.cpp
  LIBS tarnvik_unit_stubs tarnvik_kit_harness tarnvik_runtime)
if(NOT MSVC)
  target_compile_options(test_u10_math PRIVATE -Wno-unused-label -Werror=unused-result)
endif()
