# Tests of this family's routines.
# The double-buffered drawing environment, the GIF packet send and the GS
# read-back of units 0x3F4000 and 0x3F8000, with the system-call stubs of
# units 0x3FC000 and 0x400000, on the real DMA controller, VIF1, GIF, GS and
# EE kernel; every other unit is a recording stub.
tarnvik_test(test_u11_draw SOURCES test_u11_draw.cpp
  ${CMAKE_SOURCE_DIR}/generated/units/u_003f4000.cpp ${CMAKE_SOURCE_DIR}/generated/units/u_003f8000.cpp
  ${CMAKE_SOURCE_DIR}/generated/units/u_003fc000.cpp ${CMAKE_SOURCE_DIR}/generated/units/u_00400000.cpp
  LIBS tarnvik_unit_stubs tarnvik_kit_harness tarnvik_runtime)
if(NOT MSVC)
  target_compile_options(test_u11_draw PRIVATE -Wno-unused-label -Werror=unused-result)
endif()
