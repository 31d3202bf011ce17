# Tests of this family's routines.
# The two-joint animation slots of unit 0x350000 and the three-word copy of
# unit 0x354000 (with the harness probes); every other unit, the matrix
# routines among them, is a recording stub.
tarnvik_unit_test(test_u12_joint_slots SOURCES test_u12_joint_slots.cpp
  UNITS 00350000 00354000)
