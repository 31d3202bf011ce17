# Tests of this family's routines.
# The console over the debug channel: unit 0x400000 real, with the
# harness probes; the debug-channel wrappers (unit 0x404000) and every other
# unit are recording stubs.
tarnvik_unit_test(test_u11_console SOURCES test_u11_console.cpp
  UNITS 00400000)

# The formatted debug print: unit 0x400000 with the real 64-bit division and
# soft doubles of units 0x408000 and 0x40C000; the output hook is an entry of
# the recording unit 0x414000.
tarnvik_unit_test(test_u11_console_print SOURCES test_u11_console_print.cpp
  UNITS 00400000 00408000 0040c000)

# The console through the real chain: units 0x400000 and 0x404000 (the
# debug-channel wrappers) on the runtime's EE kernel.
tarnvik_unit_test(test_u11_console_chain SOURCES test_u11_console_chain.cpp
  UNITS 00400000 00404000)
