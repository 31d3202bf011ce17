# Tests of this family's routines.
# Start-up and exit lists, program exit and the data-cache walks: units
# 0x408000, 0x40C000, 0x410000 and 0x414000 real (with the harness
# probes); the listed routines, the stream's write routine and the end of the
# program are the test's own stubs.
tarnvik_unit_test(test_u10_system_lists SOURCES test_u10_system_lists.cpp
  UNITS 00408000 0040c000 00410000 00414000)

# IOP reset and reboot, SIF flags, thread wake-up, the debug-channel wrappers
# and the remote-command client: unit 0x404000 real; unit 0x400000
# is the shared scripted stand-in, the kernel is the real one.
tarnvik_unit_test(test_u10_system SOURCES test_u10_system.cpp
  UNITS 00404000)
