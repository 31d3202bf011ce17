# Tests of this family's routines.
# The sequencer of the paired records in unit 0x36C000 (with the harness
# probes); every other unit is a recording stub, some scripted.
tarnvik_unit_test(test_u14_sequencer SOURCES test_u14_sequencer.cpp
  UNITS 0036c000)
