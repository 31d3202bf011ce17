#pragma once
// Where the SPU2 hands its mixed sound: 32 stereo frames per batch.
#include <functional>

#include "runtime/types.h"

// Receives interleaved signed 16-bit stereo samples and the frame count.
using AudioSink = std::function<void(const i16* samples, u32 frames)>;

// Installs the sink (the host calls it before the emulation thread starts);
// an empty one drops the sound.
void spu2_set_sink(AudioSink sink);
// The installed sink, which the mixer calls on the emulation thread.
const AudioSink& spu2_sink();
