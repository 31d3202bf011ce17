# The screen fade and the centre sprite of unit 0x3A4000 (with the harness
# probes); every other unit is a recording stub.
tarnvik_unit_test(test_u19_screen SOURCES test_u19_screen.cpp
  UNITS 003a4000)
# The texture animation slots' commands, reset, scene set-up and random-play
# task, over the real task pool of unit 0x344000 and the real packet
# builders of unit 0x404000.
tarnvik_unit_test(test_u19_slots SOURCES test_u19_slots.cpp
  UNITS 003a4000 00344000 00404000)
# The frame-sequence task and its creator, over the real task pool; unit
# 0x3A8000 (the creator's tail) the test's recording stand-in.
tarnvik_unit_test(test_u19_sequences SOURCES test_u19_sequences.cpp
  UNITS 003a4000 00344000)
# The ambient animator; the projection and the random source the test's
# stand-ins.
tarnvik_unit_test(test_u19_ambient SOURCES test_u19_ambient.cpp
  UNITS 003a4000)
