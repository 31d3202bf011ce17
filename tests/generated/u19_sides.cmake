# Tests of this family's routines.
# The accelerating task, the emitter groups and the side flags of unit
# 0x3A4000 (with the harness probes) over the real task pool of unit
# 0x344000; the test stands in for unit 0x364000, every other unit is a
# recording stub.
tarnvik_unit_test(test_u19_sides SOURCES test_u19_sides.cpp
  UNITS 003a4000 00344000)
# The launchers over the real vector transform; unit 0x344000 a recording
# stub, its side task slots scripted.
tarnvik_unit_test(test_u19_launchers SOURCES test_u19_launchers.cpp
  UNITS 003a4000 00348000)
