# Tests of this family's routines.
# The switch routine of unit 0x394000 (with the harness probes); the units it
# calls are the test's recording stand-ins, every other unit a recording stub.
tarnvik_unit_test(test_u17_switch SOURCES test_u17_switch.cpp u17_standins.cpp
  UNITS 00394000)
