#pragma once
// The SPU2 as the rest of the machine sees it: its sound RAM, the recorded
// audio and the end-of-run voice lines.
#include <string>

#include "runtime/types.h"

inline constexpr u32 kSpu2RamWords = 0x100000;

// The 2 MB sound RAM as 16-bit words.
u16* spu2_ram();
// The audio recorded under PS2_DUMP_AUDIO as a 16-bit stereo 48000 Hz WAV.
void spu2_write_wav(const std::string& path);
// One line per active voice (PS2_TRACE_SPU2, at the end of the run).
void spu2_dump_voices();
