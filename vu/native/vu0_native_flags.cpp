/*
 * Reads the first three words of fs for the in-line judgement; fs[3] is never read.
 */
#include "vu/native/vu0_native_flags.h"

u32 vu0_native_clip_judge(const u32* fs, u32 w) { return vu0_native_clip_judge_words(fs[0], fs[1], fs[2], w); }
