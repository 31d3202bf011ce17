# Tests of this family's routines.
# View-track player A and the small player routines of unit 0x390000 (with
# the harness probes); 0x392F80 runs real beside them, the routines of other
# units it calls are scripted recording stubs.
tarnvik_unit_test(test_u17_players SOURCES test_u17_players.cpp
  UNITS 00390000)
