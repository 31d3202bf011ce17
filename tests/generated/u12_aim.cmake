# Tests of this family's routines.
# The aiming state's reset, the other group's figure record and the
# four-joint aiming of unit 0x350000 (with the harness probes); units
# 0x348000, 0x404000, 0x36C000 and 0x3A8000 are the test's scripted
# stand-ins, every other unit a recording stub.
tarnvik_unit_test(test_u12_aim SOURCES test_u12_aim.cpp
  UNITS 00350000)
# The four-joint aiming of unit 0x350000 over the vector routines of unit
# 0x348000 (with the harness probes): the halt at joint 1's rest rotation,
# not written yet; every other unit is a recording stub.
tarnvik_unit_test(test_u12_aim_halts SOURCES test_u12_aim_halts.cpp
  UNITS 00350000 00348000)
