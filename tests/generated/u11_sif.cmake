# Tests of this family's routines.
# The SIF command layer and transport, the RPC client and the module-loading
# client of unit 0x400000, with units 0x3FC000 and 0x400000 real
# (harness probes) on the real EE kernel, SIF and IOP side.
tarnvik_unit_test(test_u11_sif SOURCES test_u11_sif.cpp
  UNITS 003fc000 00400000)

# The IOP reboot end to end, with unit 0x404000 real too.
tarnvik_unit_test(test_u11_sif_reboot SOURCES test_u11_sif_reboot.cpp
  UNITS 003fc000 00400000 00404000)
