# The effect tasks of unit 0x3A0000 (with the harness probes): the kind
# table of unit 0x340000 and the task pool of unit 0x344000 real, every
# other unit a recording stub.
tarnvik_unit_test(test_u18_keys SOURCES test_u18_keys.cpp
  UNITS 003a0000 00340000 00344000)
# The same routines as the program links them: calls into routines not
# written yet report the miss naming the callee.
tarnvik_test(test_u18_effect_misses SOURCES test_u18_effect_misses.cpp
  LIBS tarnvik_kit_harness tarnvik_units tarnvik_runtime)
if(NOT MSVC)
  target_compile_options(test_u18_effect_misses PRIVATE -Wno-unused-label -Werror=unused-result)
endif()
tarnvik_unit_test(test_u18_emitters SOURCES test_u18_emitters.cpp
  UNITS 003a0000 00340000 00344000)
tarnvik_unit_test(test_u18_waves SOURCES test_u18_waves.cpp
  UNITS 003a0000 00344000)
tarnvik_unit_test(test_u18_chain SOURCES test_u18_chain.cpp
  UNITS 003a0000 00344000)
tarnvik_unit_test(test_u18_spawners SOURCES test_u18_spawners.cpp
  UNITS 003a0000 00340000 00344000)
tarnvik_unit_test(test_u18_sources SOURCES test_u18_sources.cpp
  UNITS 003a0000 00340000 00344000)
tarnvik_unit_test(test_u18_source_sides SOURCES test_u18_source_sides.cpp
  UNITS 003a0000 00340000 00368000)
tarnvik_unit_test(test_u18_velocity SOURCES test_u18_velocity.cpp
  UNITS 003a0000)
tarnvik_unit_test(test_u18_drift SOURCES test_u18_drift.cpp
  UNITS 003a0000 00344000)
tarnvik_unit_test(test_u18_emitter SOURCES test_u18_emitter.cpp
  UNITS 003a0000 003a4000 00344000)
# The falling spark runs from unit 0x3A0000 on into unit 0x3A4000.
tarnvik_unit_test(test_u18_spark SOURCES test_u18_spark.cpp
  UNITS 003a0000 003a4000 00344000)
tarnvik_unit_test(test_u18_events SOURCES test_u18_events.cpp
  UNITS 003a0000)
