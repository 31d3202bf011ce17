# Tests of one family of translated routines.
# The double square root, arc cosine and arc sine cores, rint, the math error
# hook and the wrappers with error reports of units 0x404000 and 0x408000,
# compiled with the harness probes. test_u10_mathw runs them on the soft double
# routines of unit 0x40C000 as written; test_u10_mathw_paths replaces those by
# scripted stubs to reach every answer of the compares.
tarnvik_unit_test(test_u10_mathw_paths SOURCES test_u10_mathw_paths.cpp
  UNITS 00404000 00408000)
tarnvik_unit_test(test_u10_mathw SOURCES test_u10_mathw.cpp
  UNITS 00404000 00408000 0040c000)
