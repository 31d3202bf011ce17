# Tests of the GS image upload packet of unit 0x360000 on the packet builders
# of unit 0x404000 as written; the packet reaches the GS through the real
# DMAC, VIF1 and GIF.
tarnvik_unit_test(test_u13_upload SOURCES test_u13_upload.cpp
  UNITS 00360000 00404000 ENV "PS2_GS=software")
# The data slots' streaming on the real DMA controller and scratchpad, with
# spr_area_setup of unit 0x35C000 and the scratchpad routines of unit
# 0x340000; the slot cache, tables and upload chains on fixture memory.
tarnvik_unit_test(test_u13_streaming SOURCES test_u13_streaming.cpp no_vu0_callouts.cpp
  UNITS 00360000 0035c000 00340000)
# The slot entries, their order and the overflow flags on fixture tables.
tarnvik_unit_test(test_u13_placement SOURCES test_u13_placement.cpp
  UNITS 00360000)
# The slots placed, built and sent on the real DMA controller, scratchpad,
# GIF and GS with the routines they call real (the chain terminator a
# stand-in).
tarnvik_unit_test(test_u13_send SOURCES test_u13_send.cpp no_vu0_callouts.cpp
  UNITS 00360000 00364000 0035c000 00340000 00400000 ENV "PS2_GS=software")
# The LZ decompressor of unit 0x364000 on the described streams and round
# trips through a host encoder.
tarnvik_unit_test(test_u13_lz SOURCES test_u13_lz.cpp
  UNITS 00364000)
# The sprite packets and image uploads with lz_decompress real.
tarnvik_unit_test(test_u13_sprites SOURCES test_u13_sprites.cpp
  UNITS 00364000)
