# Tests of this family's routines.
# The disc client library of unit 0x3F4000 (compiled here with the harness
# probes): unit 0x400000 is the scripted RPC stand-in, units 0x3F0000 and
# 0x40C000 the test's own scripted stand-ins; the rest are recording stubs.
tarnvik_test(test_u11_disc SOURCES test_u11_disc.cpp ${CMAKE_SOURCE_DIR}/generated/units/u_003f4000.cpp
  LIBS tarnvik_unit_stubs tarnvik_kit_harness tarnvik_runtime)
if(NOT MSVC)
  target_compile_options(test_u11_disc PRIVATE -Wno-unused-label -Werror=unused-result)
endif()

# The same library against the IOP's disc services on a genisoimage image,
# with units 0x3FC000 and 0x400000 compiled here on the real kernel and SIF;
# unit 0x3F0000 is the test's own stand-in.
tarnvik_test(test_u11_disc_e2e SOURCES test_u11_disc_e2e.cpp ${CMAKE_SOURCE_DIR}/tests/disc/iso_tools.cpp
  ${CMAKE_SOURCE_DIR}/generated/units/u_003f4000.cpp ${CMAKE_SOURCE_DIR}/generated/units/u_003fc000.cpp
  ${CMAKE_SOURCE_DIR}/generated/units/u_00400000.cpp
  LIBS tarnvik_unit_stubs tarnvik_kit_harness tarnvik_runtime)
if(NOT MSVC)
  target_compile_options(test_u11_disc_e2e PRIVATE -Wno-unused-label -Werror=unused-result)
endif()
