# The tail of the vector angle and isqrt_u32 of unit 0x358000; every other
# unit, 0x364000 with the octant lookup among them, is a recording stub.
tarnvik_unit_test(test_u13_angle SOURCES test_u13_angle.cpp
  UNITS 00358000)
# angle_of_ratio of unit 0x364000 on a fixture table, and the whole vector
# angle from its head in unit 0x354000 across the unit edge into its tail.
tarnvik_unit_test(test_u13_angles SOURCES test_u13_angles.cpp
  UNITS 00354000 00358000 00364000)
# The input maps' slot selection, build and reset of unit 0x358000 on
# fixture tables; every other unit is a recording stub.
tarnvik_unit_test(test_u13_input_maps SOURCES test_u13_input_maps.cpp
  UNITS 00358000)
# The per-frame input sampling of unit 0x358000 over frame sequences; the
# port read, the slot's port and the slot hook are the test's scripted
# stand-ins, every other unit a recording stub.
tarnvik_unit_test(test_u13_input_frame SOURCES test_u13_input_frame.cpp
  UNITS 00358000)
# The view matrix builder, the view angles and the global view of unit
# 0x358000 with the matrix products of unit 0x398000 real; the arctangent is
# the test's scripted stand-in, every other unit a recording stub.
tarnvik_unit_test(test_u13_view SOURCES test_u13_view.cpp
  UNITS 00358000 00398000)
# The view matrices, anchors, yaw and turn offset of unit 0x364000 with the
# identity of unit 0x354000 real; the matrix routines of unit 0x348000, the
# predicates, the direction and the wrap are the test's scripted stand-ins.
tarnvik_unit_test(test_u13_views SOURCES test_u13_views.cpp
  UNITS 00364000 00354000)
