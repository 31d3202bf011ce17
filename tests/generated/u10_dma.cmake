# Tests of one family of translated routines.
# The DMA chain and VIF packet builders of unit 0x404000; they call nothing
# outside their unit (the unit's other routines do: those units are recording
# stubs). The chain test runs the real DMAC, VIF1 and GS.
tarnvik_unit_test(test_u10_dma SOURCES test_u10_dma.cpp
  UNITS 00404000 ENV "PS2_GS=software")
