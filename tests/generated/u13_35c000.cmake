# Tests of unit 0x35C000's families, one file each.
# The library leaves alone (every other unit a recording stub); the runtime's
# fast-forward of the wait loop checks random_step's words.
tarnvik_unit_test(test_u13_library SOURCES test_u13_library.cpp
  UNITS 0035c000)
# The channel routines on the real DMA controller and GIF, with the channel
# wait of unit 0x340000.
tarnvik_unit_test(test_u13_channels SOURCES test_u13_channels.cpp no_vu0_callouts.cpp
  UNITS 0035c000 00340000 ENV "PS2_GS=software")
# The scratchpad header and the suspend bit, with the channel wait of unit
# 0x340000 behind the noted-channel wait.
tarnvik_unit_test(test_u13_header SOURCES test_u13_header.cpp no_vu0_callouts.cpp
  UNITS 0035c000 00340000)
# The unit as a whole: bad entries and the entries still unwritten.
tarnvik_unit_test(test_u13_unit SOURCES test_u13_unit.cpp
  UNITS 0035c000)
# The sequence's set-up, second GIF chain, mode test and idle wait on the
# real controller with the channel routines of unit 0x340000; the kernel's
# wrappers are recording stubs.
tarnvik_unit_test(test_u13_sequence SOURCES test_u13_sequence.cpp no_vu0_callouts.cpp
  UNITS 0035c000 00340000 ENV "PS2_GS=software")
# The sequence's stages, chain starts, kick and handlers on the real
# controller, with the channel routines of unit 0x340000.
tarnvik_unit_test(test_u13_stages SOURCES test_u13_stages.cpp no_vu0_callouts.cpp
  UNITS 0035c000 00340000 ENV "PS2_GS=software")
# The reservation, the MFIFO's drain wait and end and the ring closings on
# the real controller, with the channel routines of unit 0x340000.
tarnvik_unit_test(test_u13_rings SOURCES test_u13_rings.cpp no_vu0_callouts.cpp
  UNITS 0035c000 00340000 ENV "PS2_GS=software")
# The sequence on the whole machine: the real kernel behind the wrappers of
# units 0x3FC000 and 0x400000, the controller, VIF1 and the GIF.
tarnvik_unit_test(test_u13_frame SOURCES test_u13_frame.cpp no_vu0_callouts.cpp
  UNITS 0035c000 00340000 003fc000 00400000 ENV "PS2_GS=software")
# The cue request wrappers with unit 0x398000's cue routines as the test's
# scripted stand-ins over a cue table fixture.
tarnvik_unit_test(test_u13_cues SOURCES test_u13_cues.cpp
  UNITS 0035c000)
# The one-cue player and the handle probe; their callees are recording stubs
# with scripted answers.
tarnvik_unit_test(test_u13_player SOURCES test_u13_player.cpp
  UNITS 0035c000)
# The block packed from and unpacked into the four game areas and the
# byte-range compare; the cache write-back is a recording stub.
tarnvik_unit_test(test_u13_block SOURCES test_u13_block.cpp
  UNITS 0035c000)
# The job record's state setters, operation starts and completion poll; the
# library routines are recording stubs with scripted answers.
tarnvik_unit_test(test_u13_job_ops SOURCES test_u13_job_ops.cpp
  UNITS 0035c000)
# The delta stream and the time mark on the real EE timer 0; their callees
# are recording stubs.
tarnvik_unit_test(test_u13_stream SOURCES test_u13_stream.cpp
  UNITS 0035c000)
# The view matrix published with a moved translation and the event log
# forwarders; the matrix and log routines are recording stubs.
tarnvik_unit_test(test_u13_publish SOURCES test_u13_publish.cpp
  UNITS 0035c000)
# The typed call dispatch and its guarded forms across the two units; the
# routines they call are recording stubs.
tarnvik_unit_test(test_u13_typed SOURCES test_u13_typed.cpp
  UNITS 00358000 0035c000)
# slot_side_notify with typed_call_flagged as written; the guarded forms,
# the dispatch and the event log are recording stubs.
tarnvik_unit_test(test_u13_side SOURCES test_u13_side.cpp
  UNITS 0035c000)
# job_update over both units with the job operations, the block and the
# string compare of units 0x40C000 and 0x410000 real; the library and item routines are
# recording stubs with scripted answers.
tarnvik_unit_test(test_u13_job_update SOURCES test_u13_job_update.cpp
  UNITS 0035c000 00360000 0040c000 00410000)
