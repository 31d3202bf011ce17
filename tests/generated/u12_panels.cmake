# Tests of this family's routines.
# The panel grid screen's start and frame of unit 0x354000 (with the harness
# probes) over the real float-to-unsigned conversion of unit 0x40C000; the
# units the screen calls are the test's scripted stand-ins, every other unit
# a recording stub.
tarnvik_unit_test(test_u12_panels SOURCES test_u12_panels.cpp
  UNITS 00354000 0040c000)
# The screens against units 0x3B0000, 0x3B4000, 0x3C4000 and 0x3C8000 with
# nothing written yet: the missing-code halt naming the callee, alike in the
# three modes.
tarnvik_unit_test(test_u12_screens_halts SOURCES test_u12_screens_halts.cpp
  UNITS 00354000)
