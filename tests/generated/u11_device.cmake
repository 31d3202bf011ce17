# Tests of this family's routines.
# The DMA controller set-up, DMA channel helpers, graphics path reset and sync,
# GS reset, display registers and vsync field of unit 0x3F4000, with the
# system-call stubs and vblank waits of units 0x3FC000 and 0x400000 (all three
# with the harness probes), on the real DMA controller, VIF1,
# GIF, GS and EE kernel; every other unit is a recording stub.
tarnvik_unit_test(test_u11_device SOURCES test_u11_device.cpp
  UNITS 003f4000 003fc000 00400000 ENV "PS2_GS=software")
