#pragma once
// Where the MPEG decoder's routines (units 0x3F8000 and 0x3FC000) may store,
// for the tests that run them: the decoder's own words and the devices it
// drives. Each test adds the records its arguments name.
#include <vector>

#include "tests/generated/common/harness.h"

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

// Reading the stream (get, show and skip bits, VDEC): the class word, the
// cache word and its count, the VLC error flag and IPU_CMD.
inline const Spans kStreamReadWrites = {{0x4F4C24, 4}, {0x4F5498, 8}, {0x4F4D08, 4}, {0x10002000, 4}};

// The bit-stream layer under every parser: the reads' and IPU_CTRL.
inline const Spans kBitStreamWrites = kStreamReadWrites + Spans{{0x10002010, 4}};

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

// ---- per family: motion compensation, macroblocks, slices and frame stores --------

// A macroblock work record (0x4F51F8 + 0x140 i) as preparing it fills it:
// the prediction list from +0x08 through the flags to +0x13C (+0x000 and
// +0x004, the scratchpad areas, are the work set-up's).
inline harness::Span mb_record_list(u32 index) { return {0x4F51F8 + 0x140 * index + 0x08, 0x140 - 0x08}; }

// A record's skipped flag (+0x13C): the slice loop, a skipped macroblock
// and a macroblock without coded blocks write it.
inline harness::Span mb_record_skipped(u32 index) { return {0x4F51F8 + 0x140 * index + 0x13C, 4}; }

// The reference fetch's start on channel 9 (toSPR): CHCR, QWC, TADR and
// SADR; the scratchpad is the channel's to write.
inline const Spans kFetchStart = {{0x1000D400, 4}, {0x1000D420, 4}, {0x1000D430, 4}, {0x1000D480, 4}};

// The decoder's error flag (a bad motion type, a failed VLC, a bad
// macroblock type).
inline const Spans kErrorFlag = {{0x4F4D08, 4}};

// Preparing record `index`: its list, the tags of its `predictions` through
// the uncached view of the tag list at `tags`, the fetch's start and the
// error flag.
inline Spans prepare_writes(u32 index, u32 tags, u32 predictions) {
  return Spans{mb_record_list(index), uncached(tags, 32 * predictions)} + kFetchStart + kErrorFlag;
}

// Finishing a record: the kernels' prediction buffer (768 bytes) and the
// macroblock the store writes into the picture (384).
inline Spans mb_finish_writes(u32 prediction_buffer, u32 macroblock) {
  return {{prediction_buffer, 0x300}, {macroblock, 384}};
}

// A macroblock's own words: the DC-reset flag (0x4F4E3C) and
// quantiser_scale_code (0x4F4E40).
inline const Spans kMacroblockWords = {{0x4F4E3C, 8}};

// The caller's vector words: the eight predictors, the four field selects
// and the two dual-prime differentials.
inline Spans vector_words(u32 predictors, u32 selects, u32 dual_prime) {
  return {{predictors, 0x20}, {selects, 0x10}, {dual_prime, 8}};
}

// Motion vectors: the stream reads' and the caller's vector words.
inline Spans vector_writes(u32 predictors, u32 selects, u32 dual_prime) {
  return kStreamReadWrites + vector_words(predictors, selects, dual_prime);
}

// A coded macroblock: the vectors', IPU_CTRL (its PCT field), the caller's
// type, motion-type and dct_type words, its own words, the current record's
// skipped flag and channel 3's start for the block decode.
inline Spans macroblock_writes(u32 type, u32 motion, u32 dct, u32 predictors, u32 selects, u32 dual_prime,
                               u32 record) {
  return vector_writes(predictors, selects, dual_prime) + kMacroblockWords + kChannel3Start +
         Spans{{0x10002010, 4}, {type, 4}, {motion, 4}, {dct, 4}, mb_record_skipped(record)};
}

// A skipped macroblock: the DC-reset flag, the current record's skipped
// flag and the caller's forward predictors (words 0, 1, 4 and 5),
// motion-type word, two field selects and type word.
inline Spans skipped_writes(u32 predictors, u32 motion, u32 selects, u32 type, u32 record) {
  return {{0x4F4E3C, 4}, mb_record_skipped(record), {predictors, 8}, {predictors + 0x10, 8},
          {motion, 4}, {selects, 8}, {type, 4}};
}

// The slice loops with all they reach: the record index and the word after
// it (0x4F5478), the slice header's intra_slice (0x4F54C0), both
// records, the tags of up to four predictions, the fetch's start, the
// macroblock's words and channel 3 (which the output wait also stops), the
// bit-stream layer (the output wait resets the IPU after an ECD). The slice
// loop's locals are its frame's; the prediction buffer and the picture are
// the caller's.
inline Spans slice_writes(u32 tags) {
  return kBitStreamWrites + kFetchStart + kMacroblockWords + kChannel3Start +
         Spans{{0x4F5478, 8}, {0x4F54C0, 4}, mb_record_list(0), mb_record_list(1), uncached(tags, kFetchTagBytes)};
}

// Choosing the store: the nine store pointers (0x4F4C00), closed_gop and
// broken_link (0x4F4E30), the three target words and the nine picture
// records from 0x4F4E44; the state's discontinuity flag (+0xE8).
inline Spans store_choice_writes(u32 state) {
  return {{0x4F4C00, 9 * 4}, {0x4F4E30, 8}, {0x4F4E44, 12 + 9 * 0x68}, {state + 0xE8, 4}};
}

// Decoding into `record`: the second-field word (0x4F4D1C), the record's
// valid word and the slice loops'.
inline Spans decode_writes(u32 record, u32 tags) {
  return slice_writes(tags) + Spans{{0x4F4D1C, 4}, {record + 0x28, 4}};
}

}  // namespace u11_decoder
