# The closing of 0x373E38, the parameter record's address, the record's class
# and the step-field set-up in unit 0x374000; every other unit is a recording
# stub.
tarnvik_unit_test(test_u15_params SOURCES test_u15_params.cpp
  UNITS 00374000)
