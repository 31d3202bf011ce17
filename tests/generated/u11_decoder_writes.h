#pragma once
// Where the MPEG decoder's routines (units 0x3F8000 and 0x3FC000) may store,
// for the tests that run them: the decoder's own words and the devices it
// drives. Each test adds the records its arguments name.
#include <vector>

#include "tests/generated/harness.h"

namespace u11_decoder {

using harness::Spans;


// GuestMpegGlobals less its game data: the default matrices at
// 0x4F4C80-0x4F4CFF, the kernel and class tables from 0x4F54C8, the
// extension table at 0x4F5540, the duration table at 0x4F5578 and the IPU
// defaults from 0x4F55E0 are read only. The display-number words at
// 0x4F5530 and 0x4F556C and the split conversion's words at 0x4F55B8 lie
// between those tables.
inline const Spans kDecoderWords = {{0x4F4BD0, 0x4F4C80 - 0x4F4BD0},
                                    {0x4F4D00, 0x4F54C8 - 0x4F4D00},
                                    {0x4F5530, 0x10},
                                    {0x4F556C, 8},
                                    {0x4F55B8, 0x18}};

// The IPU's command and control registers and its input FIFO.
inline const Spans kIpuRegisters = {{0x10002000, 4}, {0x10002010, 4}, {0x10007010, 16}};

// CHCR, MADR, QWC and TADR of DMA channels 3 (fromIPU) and 4 (toIPU).
inline const Spans kIpuChannels = {{0x1000B000, 4}, {0x1000B010, 4}, {0x1000B020, 4}, {0x1000B030, 4},
                                   {0x1000B400, 4}, {0x1000B410, 4}, {0x1000B420, 4}, {0x1000B430, 4}};

// The scratchpad channels 8 (fromSPR) and 9 (toSPR) with their SADR, D_STAT
// (whose channel flags a handler clears) and the scratchpad itself.
inline const Spans kScratchpad = {{0x1000D000, 4}, {0x1000D010, 4}, {0x1000D020, 4}, {0x1000D030, 4},
                                  {0x1000D080, 4}, {0x1000D400, 4}, {0x1000D410, 4}, {0x1000D420, 4},
                                  {0x1000D430, 4}, {0x1000D480, 4}, {0x1000E010, 4}, {0x70000000, 0x4000}};

inline const Spans kDecoderDevices = kIpuRegisters + kIpuChannels + kScratchpad;

// The reference fetch's tag list: two 16-byte tags for each prediction, at
// most four (two directions, two fields); written through the uncached view.
inline constexpr u32 kFetchTagBytes = 4 * 32;

// A context record and its state record.
inline Spans context_records(u32 context, u32 state) { return {{context, 0x48}, {state, 0x118}}; }

// `bytes` at `addr` in the uncached view (0x20000000 up) the decoder writes
// frame stores and fetch tags through.
inline harness::Span uncached(u32 addr, u32 bytes) { return {(addr & 0x0FFFFFFF) | 0x20000000, bytes}; }

// ---- the output side (0x3FEB28-0x3FF727): each routine family's own stores ----

// The timing's words of the state: the rounding counter, the pending stamp
// and its state.
inline Spans timing_writes(u32 state) { return {{state + 0x90, 4}, {state + 0xF0, 8}, {state + 0xF8, 4}}; }

// A frame's output: its three context words; the state's last stamp, last
// duration and the offsets with the two words after them (+0xB4-0xD3); the
// timing's.
inline Spans frame_output_writes(u32 context, u32 state) {
  return Spans{{context + 0x10, 0x18}, {state + 0x80, 4}, {state + 0x88, 8}, {state + 0xB4, 0x20}} +
         timing_writes(state);
}

// A field pair's: both fields' context words, the offsets less +0xBC and
// +0xC8 (kept), the first record's height (doubled for the copy).
inline Spans pair_output_writes(u32 context, u32 state, u32 first) {
  return Spans{{context + 0x10, 0x30}, {state + 0x80, 4},  {state + 0x88, 8}, {state + 0xB4, 8},
               {state + 0xC0, 8},      {state + 0xCC, 8}, {first + 0x10, 4}} +
         timing_writes(state);
}

// The end of an output: the phase, the stop mark and the output-done flag.
inline Spans finish_writes(u32 state) { return {{state + 0x08, 4}, {state + 0xAC, 4}, {0x4F5480, 4}}; }

// The raw copy: SADR, MADR, QWC and CHCR of channels 9 (toSPR) and 8
// (fromSPR); the scratchpad and the output are the channels' to write.
inline const Spans kSprCopyRegisters = {{0x1000D480, 4}, {0x1000D410, 4}, {0x1000D420, 4}, {0x1000D400, 4},
                                        {0x1000D080, 4}, {0x1000D010, 4}, {0x1000D020, 4}, {0x1000D000, 4}};

// One CSC command: channel 3's MADR, QWC and CHCR, IPU_CMD, and the class
// word the command routine records.
inline const Spans kChannel3Start = {{0x1000B010, 4}, {0x1000B020, 4}, {0x1000B000, 4}};
inline const Spans kCscWrites = kChannel3Start + Spans{{0x10002000, 4}, {0x4F4C24, 4}};

// Channel 3's handler: D_STAT, the second part's start (the command written
// directly), the error flag and the completion count.
inline const Spans kCscHandlerWrites =
    kChannel3Start + Spans{{0x10002000, 4}, {0x1000E010, 4}, {0x4F55B8, 4}, {0x4F55C0, 4}};

// The split: the handler's words and the second part's destination, QWC and
// count.
inline const Spans kCscSplitWrites = kCscHandlerWrites + Spans{{0x4F55C4, 12}};

// A picture to RGB32: IPU_CTRL (the reset), channel 4's MADR, QWC and CHCR,
// and either conversion's.
inline const Spans kConvertWrites =
    Spans{{0x10002010, 4}, {0x1000B410, 4}, {0x1000B420, 4}, {0x1000B400, 4}} + kCscWrites + kCscSplitWrites;

// ---- per family: the header parsers -------------------------------------------------

// The bit-stream layer under every parser: the class word, the cache word
// and its count, the VLC error flag; IPU_CMD and IPU_CTRL.
inline const Spans kBitStreamWrites = {{0x4F4C24, 4}, {0x4F5498, 8}, {0x4F4D08, 4}, {0x10002000, 4}, {0x10002010, 4}};

// What the sequence, picture, slice and extension headers fill: the fields
// from the padded sizes at 0x4F4D0C to the slice's vertical position at
// 0x4F4E40, the nine frame-store records from 0x4F4E50, the picture's time
// stamps at 0x4F5488, the matrix, MPEG-2 and slice flags from 0x4F54A0 to
// 0x4F54C3, and the display-number words at 0x4F5530 and 0x4F556C.
inline const Spans kHeaderWords = {{0x4F4D0C, 0x4F4E44 - 0x4F4D0C}, {0x4F4E50, 9 * 0x68}, {0x4F5488, 0x10},
                                   {0x4F54A0, 0x24},  {0x4F5530, 12}, {0x4F556C, 8}};

// A matrix upload from memory: channel 4's MADR, QWC and CHCR; the events
// around it stop channels 3 and 4 (their CHCR) and restart 4 from its TADR.
inline const Spans kUploadChannels = {{0x1000B000, 4}, {0x1000B400, 4}, {0x1000B410, 4}, {0x1000B420, 4},
                                      {0x1000B430, 4}};

inline const Spans kHeaderParserWrites = kBitStreamWrites + kHeaderWords + kUploadChannels;

}  // namespace u11_decoder
