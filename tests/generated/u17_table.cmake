# Unit 0x394000 in the program's own unit table (no probes, no stubs).
tarnvik_test(test_u17_table SOURCES test_u17_table.cpp LIBS tarnvik_kit_harness tarnvik_units tarnvik_runtime)
