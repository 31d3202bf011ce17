#pragma once
#include "generated/helpers/kit.h"

// Unit 0x3FC000: the MPEG decoder's picture output, timing and scratchpad
// copy, and the IPU colour conversion of decoded pictures (0x3FEB28-0x3FF727).
// Start and end (first address past) of each routine, in address order.
// Every entry is stated; each call sits 8 bytes before its return point, and
// the other branch sites and labels (and so the block charges) are placed.
#define ROUTINES_003FC000_OUTPUT(X)                                   \
  X(0x3FEB28, 0x3FEBC8) /* the size check */                          \
  X(0x3FEBC8, 0x3FEDE8) /* raw copy through the scratchpad */         \
  X(0x3FEDE8, 0x3FEE20) /* the end of an output */                    \
  X(0x3FEE20, 0x3FEFB8) /* time stamp and display flags */            \
  X(0x3FEFB8, 0x3FF0D0) /* output of a frame */                       \
  X(0x3FF0D0, 0x3FF298) /* output of a field pair */                  \
  X(0x3FF298, 0x3FF378) /* one CSC command */                         \
  X(0x3FF378, 0x3FF428) /* channel 3's handler */                     \
  X(0x3FF428, 0x3FF5D0) /* a conversion in two commands */            \
  X(0x3FF5D0, 0x3FF728) /* a picture to RGB32 */

namespace tu_003fc000_output_layout {
// The stated values are the entries, the ranges and the frames; every charge
// follows from the layout placed below (words counted with delay slots).
[[maybe_unused]] inline constexpr kit::PlacedLayout kOutputPlacedLayout[] = {
    {0x3FEB28, "size check: 7 to the limit test, 7 + 7 for the two tests, the format call with the "
               "record's size in a2/a3, v0 = 1 in the fit branch's delay slot; 0x3FEBC4 unreached"},
    {0x3FEBC8, "scratchpad copy: 28 to the frame/field test; 0x3FEC64-0x3FEC68, 0x3FEC7C-0x3FEC8C, "
               "0x3FECA0-0x3FECEC, 0x3FED3C-0x3FED44 and 0x3FED60-0x3FED6C nop; a column 8 + 4 + 10 + 4 "
               "+ 6 + 3 + 2; 0x3FEDBC-0x3FEDE4 unreached"},
    {0x3FEDE8, "end of output: 7 to the phase test, 3 + 3 closing; 0x3FEE1C unreached"},
    {0x3FEE20, "timing: the product through 0x40C898 on four paths by the parities of duration, period "
               "and counter (calls at 0x3FEEA0, 0x3FEEB0, 0x3FEEC4, 0x3FEEE8), joined at 0x3FEEF0; the "
               "flags packed without masks; 0x3FEFB8 is the next routine"},
    {0x3FEFB8, "frame output: 13 with the timing call, 31 with the size call (0x3FF05C nop), then the "
               "validity and mode tests; the tail jump to 0x3FEDE8 at 0x3FF0B0"},
    {0x3FF0D0, "field-pair output: 0x3FF12C-0x3FF14C and 0x3FF1D4, 0x3FF214 nop; the tail jump at "
               "0x3FF260"},
    {0x3FF298, "one CSC: 0x3FF2DC-0x3FF2FC and 0x3FF33C-0x3FF34C nop; 0x3FF368-0x3FF374 unreached"},
    {0x3FF378, "handler: 8 to the QWC test, 3, 3, 10 to start the second part, 6 and 5 closing; "
               "0x3FF404-0x3FF424 unreached"},
    {0x3FF428, "split: 0x3FF484-0x3FF494, 0x3FF4B4-0x3FF4B8, 0x3FF4D4, 0x3FF510-0x3FF534, "
               "0x3FF540-0x3FF544, 0x3FF568-0x3FF56C, 0x3FF578-0x3FF57C, 0x3FF58C-0x3FF598 nop; "
               "AddDmacHandler's a3 = 0"},
    {0x3FF5D0, "RGB picture: 0x3FF630-0x3FF644, 0x3FF654-0x3FF660, 0x3FF66C-0x3FF674, 0x3FF6CC-0x3FF6D4 "
               "nop; 0x3FF724 unreached"},
};

// The split stores 0 to its completion count (0x4F55C0) before it enables
// the interrupt, and only the handler at 0x3FF378 adds one to it.
[[maybe_unused]] inline constexpr kit::TwinMark kOutputTwinMarks[] = {
    {0x3FF54C, 0x3FF550, kit::TwinKind::compare, "the completion count starts at 0 and only grows by one"},
    // The frame output takes bits 5-8 of the display flags for its duration index.
    {0x3FEFFC, 0x3FF000, kit::TwinKind::shift, "masked with ANDI 0xF just after"},
    // The copy's block bytes: only LO is used, and the next MULT (column
    // step) writes HI again at once; MULT and MULTU give the same LO.
    {0x3FEC44, 0x3FEC48, kit::TwinKind::muldiv, "LO only: the next MULT rewrites HI"},
    {0x3FEC58, 0x3FEC5C, kit::TwinKind::muldiv, "LO only: the next MULT rewrites HI"},
    // A field's rows under a height limit feed only that product's LO: the two
    // shifts differ by 2^31, which times 384 is a multiple of 2^32.
    {0x3FEC40, 0x3FEC44, kit::TwinKind::shift, "only LO of the rows x 384 is used: the shifts give the same"},
};
}  // namespace tu_003fc000_output_layout
