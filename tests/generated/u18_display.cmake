# Tests of the display pacing and frame packets of unit 0x398000 (with the
# harness probes); every other unit is a recording stub.
tarnvik_unit_test(test_u18_templates SOURCES test_u18_templates.cpp
  UNITS 00398000)
tarnvik_unit_test(test_u18_commands SOURCES test_u18_commands.cpp
  UNITS 00398000)
# The mirror address routine of unit 0x394000 runs real.
tarnvik_unit_test(test_u18_screen SOURCES test_u18_screen.cpp
  UNITS 00398000 00394000)
# The scratchpad area set-up of unit 0x35C000 runs real.
tarnvik_unit_test(test_u18_frame SOURCES test_u18_frame.cpp
  UNITS 00398000 0035c000)
# The buffer getters of unit 0x360000 and the area set-up of 0x35C000 run real.
tarnvik_unit_test(test_u18_lists SOURCES test_u18_lists.cpp
  UNITS 00398000 00360000 0035c000)
# The random step of unit 0x35C000 runs real.
tarnvik_unit_test(test_u18_pacing SOURCES test_u18_pacing.cpp
  UNITS 00398000 0035c000)
tarnvik_unit_test(test_u18_startup SOURCES test_u18_startup.cpp
  UNITS 00398000)
# The request queue of unit 0x394000 and the 64-bit multiply of unit 0x40C000
# run real.
tarnvik_unit_test(test_u18_loads SOURCES test_u18_loads.cpp
  UNITS 00398000 00394000 0040c000)
# The movie player's frame queue and time-stamp queue of units 0x39C000 and
# 0x3A0000; the semaphore routines of unit 0x400000 are recording stubs.
tarnvik_unit_test(test_u18_queues SOURCES test_u18_queues.cpp
  UNITS 0039c000 003a0000)
# The field wait, the stream-record feeding and the byte ring of unit
# 0x39C000; 0x3F7060 of unit 0x3F4000 is the test's stand-in.
tarnvik_unit_test(test_u18_feed SOURCES test_u18_feed.cpp
  UNITS 0039c000)
# The GS packet builders and the GIF chain kick of unit 0x39C000, with the
# real DMA controller, GIF and GS.
tarnvik_unit_test(test_u18_packets SOURCES test_u18_packets.cpp
  UNITS 0039c000)
# The movie's vertical-blank handler of unit 0x39C000 with the frame-queue
# slots of unit 0x3A0000.
tarnvik_unit_test(test_u18_vblank SOURCES test_u18_vblank.cpp
  UNITS 0039c000 003a0000)
# The IPU input ring of unit 0x39C000 on the real DMA controller and IPU; an
# MPEG-2 stream from ffmpeg goes through it.
tarnvik_unit_test(test_u18_ring SOURCES test_u18_ring.cpp ${CMAKE_SOURCE_DIR}/tests/ipu/mpeg_stream.cpp
  UNITS 0039c000)
# The movie player of unit 0x39C000 with its input ring and time-stamp queue
# and the frame queue of unit 0x3A0000; the decoder of unit 0x3F8000 is the
# test's stand-in.
tarnvik_unit_test(test_u18_player SOURCES test_u18_player.cpp
  UNITS 0039c000 003a0000)
# The movie's display routines of unit 0x39C000 with the real DMA
# controller, GIF and GS.
tarnvik_unit_test(test_u18_display SOURCES test_u18_display.cpp
  UNITS 0039c000)
# The movie's yield thread and disc stream reads of unit 0x39C000; the
# command call 0x404BB8 of unit 0x404000 is the test's stand-in.
tarnvik_unit_test(test_u18_stream SOURCES test_u18_stream.cpp
  UNITS 0039c000)
# The movie request interface of unit 0x39C000.
tarnvik_unit_test(test_u18_request SOURCES test_u18_request.cpp
  UNITS 0039c000)
# The movie playback of unit 0x39C000 with the routines of the unit it calls;
# the command call 0x404BB8 of unit 0x404000 is the test's stand-in.
tarnvik_unit_test(test_u18_playback SOURCES test_u18_playback.cpp
  UNITS 0039c000)
