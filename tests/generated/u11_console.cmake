# Tests of this family's routines.
# The console over the debug channel: unit 0x400000 compiled here with the
# harness probes; the debug-channel wrappers (unit 0x404000) and every other
# unit are recording stubs.
tarnvik_test(test_u11_console SOURCES test_u11_console.cpp
  ${CMAKE_SOURCE_DIR}/generated/units/u_00400000.cpp
  LIBS tarnvik_unit_stubs tarnvik_kit_harness tarnvik_runtime)
if(NOT MSVC)
  target_compile_options(test_u11_console PRIVATE -Wno-unused-label -Werror=unused-result)
endif()

# The formatted debug print: unit 0x400000 with the real 64-bit division and
# soft doubles of units 0x408000 and 0x40C000; the output hook is an entry of
# the recording unit 0x414000.
tarnvik_test(test_u11_console_print SOURCES test_u11_console_print.cpp
  ${CMAKE_SOURCE_DIR}/generated/units/u_00400000.cpp ${CMAKE_SOURCE_DIR}/generated/units/u_00408000.cpp
  ${CMAKE_SOURCE_DIR}/generated/units/u_0040c000.cpp
  LIBS tarnvik_unit_stubs tarnvik_kit_harness tarnvik_runtime)
if(NOT MSVC)
  target_compile_options(test_u11_console_print PRIVATE -Wno-unused-label -Werror=unused-result)
endif()

# The console through the real chain: units 0x400000 and 0x404000 (the
# debug-channel wrappers) on the runtime's EE kernel.
tarnvik_test(test_u11_console_chain SOURCES test_u11_console_chain.cpp
  ${CMAKE_SOURCE_DIR}/generated/units/u_00400000.cpp ${CMAKE_SOURCE_DIR}/generated/units/u_00404000.cpp
  LIBS tarnvik_unit_stubs tarnvik_kit_harness tarnvik_runtime)
if(NOT MSVC)
  target_compile_options(test_u11_console_chain PRIVATE -Wno-unused-label -Werror=unused-result)
endif()
