# Tests of this family's routines.
# The file I/O client and the EE side of RPC servers of unit 0x400000, with
# units 0x3FC000 and 0x400000 real (harness probes) on the real EE
# kernel, SIF and IOP side; every other unit is a recording stub or the
# test's own.
tarnvik_unit_test(test_u11_fio SOURCES test_u11_fio.cpp ${CMAKE_SOURCE_DIR}/tests/disc/iso_tools.cpp
  UNITS 003fc000 00400000)

tarnvik_unit_test(test_u11_server SOURCES test_u11_server.cpp ${CMAKE_SOURCE_DIR}/tests/iop/irx_build.cpp
  UNITS 003fc000 00400000)
