# Tests of this family's routines.
# The view placements of unit 0x394000 (the readers, the transition, the
# follow view, the framing calls and the circling view; with the harness
# probes); the units they call are the test's recording stand-ins, every
# other unit a recording stub.
tarnvik_unit_test(test_u17_placements SOURCES test_u17_placements.cpp u17_standins.cpp
  UNITS 00394000)
