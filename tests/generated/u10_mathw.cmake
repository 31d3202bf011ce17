# Tests of one family of translated routines.
# The double square root, arc cosine and arc sine cores, rint, the math error
# hook and the wrappers with error reports of units 0x404000 and 0x408000,
# compiled with the harness probes. test_u10_mathw runs them on the soft double
# routines of unit 0x40C000 as written; test_u10_mathw_paths replaces those by
# scripted stubs to reach every answer of the compares.
tarnvik_test(test_u10_mathw_paths SOURCES test_u10_mathw_paths.cpp ${CMAKE_SOURCE_DIR}/generated/units/u_00404000.cpp
  ${CMAKE_SOURCE_DIR}/generated/units/u_00408000.cpp
  LIBS tarnvik_unit_stubs tarnvik_kit_harness tarnvik_runtime)
if(NOT MSVC)
  target_compile_options(test_u10_mathw_paths PRIVATE -Wno-unused-label -Werror=unused-result)
endif()
tarnvik_test(test_u10_mathw SOURCES test_u10_mathw.cpp ${CMAKE_SOURCE_DIR}/generated/units/u_00404000.cpp
  ${CMAKE_SOURCE_DIR}/generated/units/u_00408000.cpp ${CMAKE_SOURCE_DIR}/generated/units/u_0040c000.cpp
  LIBS tarnvik_unit_stubs tarnvik_kit_harness tarnvik_runtime)
if(NOT MSVC)
  target_compile_options(test_u10_mathw PRIVATE -Wno-unused-label -Werror=unused-result)
endif()
