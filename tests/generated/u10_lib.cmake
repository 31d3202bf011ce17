# Byte routines, library state and random numbers: units 0x40C000 and 0x410000
# real (with the harness probes), every unit they may call a stub.
tarnvik_unit_test(test_u10_bytes SOURCES test_u10_bytes.cpp
  UNITS 0040c000 00410000)
