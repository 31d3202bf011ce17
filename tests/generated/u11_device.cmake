# Tests of this family's routines.
# The DMA controller set-up, DMA channel helpers, graphics path reset and sync,
# GS reset, display registers and vsync field of unit 0x3F4000, with the
# system-call stubs and vblank waits of units 0x3FC000 and 0x400000 (all three
# compiled here, with the harness probes), on the real DMA controller, VIF1,
# GIF, GS and EE kernel; every other unit is a recording stub.
tarnvik_test(test_u11_device SOURCES test_u11_device.cpp
  ${CMAKE_SOURCE_DIR}/generated/units/u_003f4000.cpp ${CMAKE_SOURCE_DIR}/generated/units/u_003fc000.cpp
  ${CMAKE_SOURCE_DIR}/generated/units/u_00400000.cpp
  LIBS tarnvik_unit_stubs tarnvik_kit_harness tarnvik_runtime ENV "PS2_GS=software")
if(NOT MSVC)
  target_compile_options(test_u11_device PRIVATE -Wno-unused-label -Werror=unused-result)
endif()
