# Tests of one family of translated routines.
# The DMA chain and VIF packet builders of unit 0x404000; they call nothing
# outside their unit (the unit's other routines do: those units are recording
# stubs). The chain test runs the real DMAC, VIF1 and GS.
tarnvik_test(test_u10_dma SOURCES test_u10_dma.cpp ${CMAKE_SOURCE_DIR}/generated/units/u_00404000.cpp
  LIBS tarnvik_unit_stubs tarnvik_kit_harness tarnvik_runtime ENV "PS2_GS=software")
if(NOT MSVC)
  target_compile_options(test_u10_dma PRIVATE -Wno-unused-label -Werror=unused-result)
endif()
