# Tests of this family's routines.
# The request queue of unit 0x394000 (with the harness probes); units 0x398000
# and 0x404000 are the test's stand-ins, every other unit a recording stub.
tarnvik_unit_test(test_u17_queue SOURCES test_u17_queue.cpp u17_standins.cpp
  UNITS 00394000)
# The set-up with the system interface of unit 0x400000 real.
tarnvik_unit_test(test_u17_queue_sif SOURCES test_u17_queue_sif.cpp u17_standins.cpp
  UNITS 00394000 00400000 DEFS U17_REAL_00400000)
