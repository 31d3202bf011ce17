# The slot records and their state steps in unit 0x378000, with the
# descriptor addresses of unit 0x368000 real; every other unit is a recording
# stub.
tarnvik_unit_test(test_u15_slot_records SOURCES test_u15_slot_records.cpp
  UNITS 00368000 00378000)
