# Fails the build of a joined test program (PROGRAM) that holds a unit's
# symbol inside a file's namespace: a stand-in the joining hid, which would
# leave the unit to its recording stub.
execute_process(COMMAND ${NM} -C ${PROGRAM} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} could not read ${PROGRAM}")
endif()
set(hex "[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]")
string(REGEX MATCH "joined_[0-9]+::[^\n]*unit_${hex}[^\n]*" hit "${symbols}")
if(hit)
  message(FATAL_ERROR "${PROGRAM}: a joined test file defines a unit's symbol in its own namespace "
                      "(${hit}); give its tarnvik_unit_test line ALONE")
endif()
