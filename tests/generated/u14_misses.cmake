# The object-record units as the program links them: calls into routines not
# written yet report the miss naming the callee.
tarnvik_test(test_u14_misses SOURCES test_u14_misses.cpp LIBS tarnvik_kit_harness tarnvik_units tarnvik_runtime)
if(NOT MSVC)
  target_compile_options(test_u14_misses PRIVATE -Wno-unused-label -Werror=unused-result)
endif()
