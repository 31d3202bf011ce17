# Tests of this family's routines.
# The step-list records' accessors, ring copies, list starts and advances of
# unit 0x37C000 (with the harness probes); every other unit is a recording
# stub.
tarnvik_unit_test(test_u15_steps SOURCES test_u15_steps.cpp
  UNITS 0037c000)
