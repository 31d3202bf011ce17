# Tests of one family of translated routines.
# The MPEG decoder's context, events, arena and picture dispatcher: unit
# 0x3F8000 against recording stubs of the units it calls.
tarnvik_test(test_u11_context SOURCES test_u11_context.cpp
  ${CMAKE_SOURCE_DIR}/generated/units/u_003f8000.cpp LIBS tarnvik_unit_stubs tarnvik_kit_harness tarnvik_runtime)
if(NOT MSVC)
  target_compile_options(test_u11_context PRIVATE -Wno-unused-label -Werror=unused-result)
endif()
