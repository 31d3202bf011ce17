# Tests of this family's routines.
# The pad and port-server clients: unit 0x404000 from source, unit 0x400000 the
# test's scripted RPC layer, every other unit a recording stub.
tarnvik_test(test_u10_pad SOURCES test_u10_pad.cpp ${CMAKE_SOURCE_DIR}/generated/units/u_00404000.cpp
  LIBS tarnvik_unit_stubs tarnvik_kit_harness tarnvik_runtime)
if(NOT MSVC)
  target_compile_options(test_u10_pad PRIVATE -Wno-unused-label -Werror=unused-result)
endif()
