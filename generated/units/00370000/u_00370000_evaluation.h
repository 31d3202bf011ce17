#pragma once
// Unit 0x370000: the per-update evaluation of an object record's difference
// state (0x373428-0x37392F: the evaluation and its three starters;
// 0x373E38-0x373FFF: the evaluation of the other caller, which runs on into
// unit 0x374000).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00370000_EVALUATION(X) \
  X(0x373428, 0x3736B8) X(0x3736B8, 0x3737B0) X(0x3737B0, 0x3738C0) X(0x3738C0, 0x373930)
#define ROUTINES_00370000_EVALUATION_B(X) X(0x373E38, 0x374000)
