# Tests of this family's routines.
# Start-up and exit lists, program exit and the data-cache walks: units
# 0x408000, 0x40C000, 0x410000 and 0x414000 compiled here (with the harness
# probes); the listed routines, the stream's write routine and the end of the
# program are the test's own stubs.
tarnvik_test(test_u10_system_lists SOURCES test_u10_system_lists.cpp
  ${CMAKE_SOURCE_DIR}/generated/units/u_00408000.cpp ${CMAKE_SOURCE_DIR}/generated/units/u_0040c000.cpp
  ${CMAKE_SOURCE_DIR}/generated/units/u_00410000.cpp ${CMAKE_SOURCE_DIR}/generated/units/u_00414000.cpp
  LIBS tarnvik_unit_stubs tarnvik_kit_harness tarnvik_runtime)
if(NOT MSVC)
  target_compile_options(test_u10_system_lists PRIVATE -Wno-unused-label -Werror=unused-result)
endif()

# IOP reset and reboot, SIF flags, thread wake-up, the debug-channel wrappers
# and the remote-command client: unit 0x404000 compiled here; unit 0x400000
# is the shared scripted stand-in, the kernel is the real one.
tarnvik_test(test_u10_system SOURCES test_u10_system.cpp ${CMAKE_SOURCE_DIR}/generated/units/u_00404000.cpp
  LIBS tarnvik_unit_stubs tarnvik_kit_harness tarnvik_runtime)
if(NOT MSVC)
  target_compile_options(test_u10_system PRIVATE -Wno-unused-label -Werror=unused-result)
endif()
