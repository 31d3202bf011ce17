# Tests of this family's routines.
# The boot entry, the exits and the one-time initialisation of unit 0x354000
# (with the harness probes), on the real kernel; units 0x3F4000, 0x398000,
# 0x400000 and 0x404000 are the test's scripted stand-ins, every other unit
# a recording stub.
tarnvik_unit_test(test_u12_boot SOURCES test_u12_boot.cpp
  UNITS 00354000 ENV "PS2_SYSCALL_CYCLES=300" "PS2_GS=software")
