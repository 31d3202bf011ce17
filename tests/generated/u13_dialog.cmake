# Tests of the job record, tween and dialog families of units 0x35C000 and
# 0x360000, one file each.
# The job record's requests, flag readers, codes and scan reports alone
# (every other unit a recording stub).
tarnvik_unit_test(test_u13_job SOURCES test_u13_job.cpp
  UNITS 0035c000)
# The tween records against the host's floored division; unit 0x3DC000,
# where a box goes on, is a recording stub.
tarnvik_unit_test(test_u13_tweens SOURCES test_u13_tweens.cpp
  UNITS 00360000)
# The message and choice boxes with the real tweens on a fixture message
# table; the text measures and the line draw are the test's own stand-ins.
tarnvik_unit_test(test_u13_boxes SOURCES test_u13_boxes.cpp
  UNITS 00360000)
# The accessors, input steps, flag rankings and tests, with unit 0x35C000's
# flag readers and wrap_range real.
tarnvik_unit_test(test_u13_accessors SOURCES test_u13_accessors.cpp
  UNITS 00360000 0035c000)
# The tally table's counters on a fixture table, with unit 0x360000's
# dialog_flag_set real.
tarnvik_unit_test(test_u13_tally SOURCES test_u13_tally.cpp
  UNITS 0035c000 00360000)
# The code records, the random family pick, the slot code setters and the
# flag pools, with random_step and unit 0x364000's slot_code_to_kind real;
# the set operations of unit 0x3AC000 are the test's stand-ins.
tarnvik_unit_test(test_u13_codes SOURCES test_u13_codes.cpp
  UNITS 0035c000 00364000)
# The same routines against callee units with nothing written yet: the
# missing-code halt naming the callee, alike in the three modes.
tarnvik_unit_test(test_u13_dialog_halts SOURCES test_u13_dialog_halts.cpp
  UNITS 0035c000 00360000 00364000)
# The second and third dialog machines driven run by run on fixture state
# tables, with unit 0x35C000's job flag readers and requests real.
tarnvik_unit_test(test_u13_machines SOURCES test_u13_machines.cpp
  UNITS 00360000 0035c000)
# The main dialog's option rows on fixture tables, with the shared drawing
# stand-ins.
tarnvik_unit_test(test_u13_options SOURCES test_u13_options.cpp
  UNITS 00360000)
# The main dialog machine driven run by run on fixture tables, with unit
# 0x35C000's job flag readers and requests real.
tarnvik_unit_test(test_u13_main_dialog SOURCES test_u13_main_dialog.cpp
  UNITS 00360000 0035c000)
# The job record's reset, ending in unit 0x35C000's fixed request as
# written; the library's start-up is a recording stub.
tarnvik_unit_test(test_u13_job_reset SOURCES test_u13_job_reset.cpp
  UNITS 00360000 0035c000)
