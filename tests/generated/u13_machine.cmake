# Tests of state_machine_step of unit 0x358000 (with the harness probes): the
# kind handlers of the unit run real; every other unit is a recording stub.
tarnvik_unit_test(test_u13_machine SOURCES test_u13_machine.cpp
  UNITS 00358000)
