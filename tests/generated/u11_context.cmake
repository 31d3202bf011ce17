# Tests of one family of translated routines.
# The MPEG decoder's context, events, arena and picture dispatcher: unit
# 0x3F8000 against recording stubs of the units it calls.
tarnvik_unit_test(test_u11_context SOURCES test_u11_context.cpp
  UNITS 003f8000)
