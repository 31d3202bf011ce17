# Tests of one family of translated routines.
# The system-call stubs, vblank waits, system interface and interrupt wrappers
# of units 0x3FC000 and 0x400000 (both compiled here, with the harness probes)
# on the real EE kernel; every other unit is a recording stub.
tarnvik_test(test_u11_stubs SOURCES test_u11_stubs.cpp
  ${CMAKE_SOURCE_DIR}/generated/units/u_003fc000.cpp ${CMAKE_SOURCE_DIR}/generated/units/u_00400000.cpp
  LIBS tarnvik_unit_stubs tarnvik_kit_harness tarnvik_runtime)
if(NOT MSVC)
  target_compile_options(test_u11_stubs PRIVATE -Wno-unused-label -Werror=unused-result)
endif()
