# Tests of this family's routines.
# The state-machine step of the view in unit 0x38C000 (with the harness
# probes); the units it calls outside its own are recording stubs.
tarnvik_unit_test(test_u17_machine SOURCES test_u17_machine.cpp
  UNITS 0038c000)
