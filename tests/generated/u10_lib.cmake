# Byte routines, library state and random numbers: units 0x40C000 and 0x410000
# compiled here (with the harness probes), every unit they may call a stub.
tarnvik_test(test_u10_bytes SOURCES test_u10_bytes.cpp
  ${CMAKE_SOURCE_DIR}/generated/units/u_0040c000.cpp ${CMAKE_SOURCE_DIR}/generated/units/u_00410000.cpp
  LIBS tarnvik_unit_stubs tarnvik_kit_harness tarnvik_runtime)
if(NOT MSVC)
  target_compile_options(test_u10_bytes PRIVATE -Wno-unused-label -Werror=unused-result)
endif()
