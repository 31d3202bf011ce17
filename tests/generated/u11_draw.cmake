# Tests of this family's routines.
# The double-buffered drawing environment, the GIF packet send and the GS
# read-back of units 0x3F4000 and 0x3F8000, with the system-call stubs of
# units 0x3FC000 and 0x400000, on the real DMA controller, VIF1, GIF, GS and
# EE kernel; every other unit is a recording stub.
tarnvik_unit_test(test_u11_draw SOURCES test_u11_draw.cpp
  UNITS 003f4000 003f8000 003fc000 00400000)
