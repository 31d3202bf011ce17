# Tests of this family's routines.
# The per-update evaluation of the difference state and its starters in unit
# 0x370000 (with the harness probes), the unit's reset, step, snapshot and
# set-up real; every other unit is a recording stub, some scripted.
tarnvik_unit_test(test_u14_diff_evaluation SOURCES test_u14_diff_evaluation.cpp
  UNITS 00370000)
