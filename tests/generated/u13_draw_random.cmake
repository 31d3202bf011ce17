# Tests of side_draw_random in unit 0x358000 (with the harness probes): the
# test plays units 0x40C000 (the scripted random routine), 0x3AC000 and
# 0x3C0000 itself, every other unit is a recording stub.
tarnvik_unit_test(test_u13_draw_random SOURCES test_u13_draw_random.cpp u13_control_support.cpp u16_support.cpp
  UNITS 00358000)
