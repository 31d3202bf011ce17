# Tests of the control record's rows in unit 0x358000 (with the harness
# probes): the test plays units 0x40C000 (the scripted random routine),
# 0x3AC000 and 0x3C0000 itself, every other unit is a recording stub.
tarnvik_unit_test(test_u13_rows SOURCES test_u13_rows.cpp u13_control_support.cpp u16_support.cpp
  UNITS 00358000)
# Units 0x3AC000 and 0x3C0000 as unwritten as the game's table has them: the
# halts at the callees.
tarnvik_unit_test(test_u13_rows_link SOURCES test_u13_rows_link.cpp
  UNITS 00358000)
