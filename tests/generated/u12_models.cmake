# Tests of this family's routines.
# The model packet preparation, the texture chain relocation, the image chain
# uploads and the model banks of unit 0x354000 (with the harness probes) over
# the real light block loading (unit 0x350000), vector routines (0x348000) and
# key records, list header split and float fill (0x340000); every other unit,
# 0x3E1330's, the presence words' and the packet and DMA routines' among them,
# is a recording stub.
tarnvik_unit_test(test_u12_models SOURCES test_u12_models.cpp no_vu0_callouts.cpp
  UNITS 00354000 00350000 00348000 00340000)
