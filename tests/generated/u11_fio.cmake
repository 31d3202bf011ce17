# Tests of this family's routines.
# The file I/O client and the EE side of RPC servers of unit 0x400000, with
# units 0x3FC000 and 0x400000 compiled here (harness probes) on the real EE
# kernel, SIF and IOP side; every other unit is a recording stub or the
# test's own.
tarnvik_test(test_u11_fio SOURCES test_u11_fio.cpp ${CMAKE_SOURCE_DIR}/tests/disc/iso_tools.cpp
  ${CMAKE_SOURCE_DIR}/generated/units/u_003fc000.cpp ${CMAKE_SOURCE_DIR}/generated/units/u_00400000.cpp
  LIBS tarnvik_unit_stubs tarnvik_kit_harness tarnvik_runtime)
if(NOT MSVC)
  target_compile_options(test_u11_fio PRIVATE -Wno-unused-label -Werror=unused-result)
endif()

tarnvik_test(test_u11_server SOURCES test_u11_server.cpp ${CMAKE_SOURCE_DIR}/tests/iop/irx_build.cpp
  ${CMAKE_SOURCE_DIR}/generated/units/u_003fc000.cpp ${CMAKE_SOURCE_DIR}/generated/units/u_00400000.cpp
  LIBS tarnvik_unit_stubs tarnvik_kit_harness tarnvik_runtime)
if(NOT MSVC)
  target_compile_options(test_u11_server PRIVATE -Wno-unused-label -Werror=unused-result)
endif()
