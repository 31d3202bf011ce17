# Tests of this family's routines.
# The disc client library of unit 0x3F4000 (real, with the harness
# probes): unit 0x400000 is the scripted RPC stand-in, units 0x3F0000 and
# 0x40C000 the test's own scripted stand-ins; the rest are recording stubs.
tarnvik_unit_test(test_u11_disc SOURCES test_u11_disc.cpp
  UNITS 003f4000)

# The same library against the IOP's disc services on a genisoimage image,
# with units 0x3FC000 and 0x400000 real, on the real kernel and SIF;
# unit 0x3F0000 is the test's own stand-in.
tarnvik_unit_test(test_u11_disc_e2e SOURCES test_u11_disc_e2e.cpp ${CMAKE_SOURCE_DIR}/tests/disc/iso_tools.cpp
  UNITS 003f4000 003fc000 00400000)
