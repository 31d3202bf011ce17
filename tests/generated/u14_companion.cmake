# Tests of this family's routines.
# The per-state companion of the sequencer in unit 0x36C000 (with the
# harness probes); unit 0x3C4000 is the test's own recording stand-in, every
# other unit a recording stub, some scripted.
tarnvik_unit_test(test_u14_companion SOURCES test_u14_companion.cpp
  UNITS 0036c000)
