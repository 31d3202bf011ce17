# Tests of one family of translated routines.
# Formatted output: units 0x40C000, 0x410000 and 0x414000 compiled here (with
# the harness probes); unit 0x404000 is the test's own recording writer.
tarnvik_test(test_u10_print SOURCES test_u10_print.cpp
  ${CMAKE_SOURCE_DIR}/generated/units/u_0040c000.cpp ${CMAKE_SOURCE_DIR}/generated/units/u_00410000.cpp
  ${CMAKE_SOURCE_DIR}/generated/units/u_00414000.cpp
  LIBS tarnvik_unit_stubs tarnvik_kit_harness tarnvik_runtime)
if(NOT MSVC)
  target_compile_options(test_u10_print PRIVATE -Wno-unused-label -Werror=unused-result)
endif()

# The decimal digits of doubles and the floating-point printing: units
# 0x40C000, 0x410000 and 0x414000 with the heap; units 0x400000 (the break)
# and 0x408000 (guest_isnan) are the test's own.
tarnvik_test(test_u10_dtoa SOURCES test_u10_dtoa.cpp
  ${CMAKE_SOURCE_DIR}/generated/units/u_0040c000.cpp ${CMAKE_SOURCE_DIR}/generated/units/u_00410000.cpp
  ${CMAKE_SOURCE_DIR}/generated/units/u_00414000.cpp
  LIBS tarnvik_unit_stubs tarnvik_kit_harness tarnvik_runtime)
if(NOT MSVC)
  target_compile_options(test_u10_dtoa PRIVATE -Wno-unused-label -Werror=unused-result)
endif()
