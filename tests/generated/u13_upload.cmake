# Tests of the GS image upload packet of unit 0x360000 on the packet builders
# of unit 0x404000 as written; the packet reaches the GS through the real
# DMAC, VIF1 and GIF.
tarnvik_unit_test(test_u13_upload SOURCES test_u13_upload.cpp
  UNITS 00360000 00404000 ENV "PS2_GS=software")
