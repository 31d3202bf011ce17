# Tests of this family's routines.
# The SIF command layer and transport, the RPC client and the module-loading
# client of unit 0x400000, with units 0x3FC000 and 0x400000 compiled here
# (harness probes) on the real EE kernel, SIF and IOP side.
tarnvik_test(test_u11_sif SOURCES test_u11_sif.cpp
  ${CMAKE_SOURCE_DIR}/generated/units/u_003fc000.cpp ${CMAKE_SOURCE_DIR}/generated/units/u_00400000.cpp
  LIBS tarnvik_unit_stubs tarnvik_kit_harness tarnvik_runtime)
if(NOT MSVC)
  target_compile_options(test_u11_sif PRIVATE -Wno-unused-label -Werror=unused-result)
endif()

# The IOP reboot end to end, with unit 0x404000 compiled here too.
tarnvik_test(test_u11_sif_reboot SOURCES test_u11_sif_reboot.cpp
  ${CMAKE_SOURCE_DIR}/generated/units/u_003fc000.cpp ${CMAKE_SOURCE_DIR}/generated/units/u_00400000.cpp
  ${CMAKE_SOURCE_DIR}/generated/units/u_00404000.cpp
  LIBS tarnvik_unit_stubs tarnvik_kit_harness tarnvik_runtime)
if(NOT MSVC)
  target_compile_options(test_u11_sif_reboot PRIVATE -Wno-unused-label -Werror=unused-result)
endif()
