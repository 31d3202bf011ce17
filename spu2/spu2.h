#pragma once
// The SPU2: what the IOP bus and DMA, the host and the end-of-run reports
// reach, then its state (sound RAM, two cores of 24 voices, the AutoDMA input
// and the batch clock), which the register window and DMA (spu2_regs.cpp)
// and the mixer (spu2_mixer.cpp) share.
#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "runtime/types.h"

namespace ps2::state {
class Stream;
}
struct IopEventArgs;

// ---- the IOP side -----------------------------------------------------------

// Register window 0x1F900000-0x1F9007FF; a 32-bit access is two 16-bit
// ones, low half first. The first access after a reset starts the batch clock.
u32 spu2_read(u32 address, u32 width);
void spu2_write(u32 address, u32 value, u32 width);
// A DMA of channel 4 (core 0) or 7 (core 1) of `words` 32-bit words.
void spu2_dma(u32 core, u32 address, u32 words, bool to_spu, i32 channel);
// Empties the core's AutoDMA queue (no completions).
void spu2_clear_adma(u32 core);
void spu2_reset();

// ---- sound RAM, the recorded audio and the end-of-run voice lines ------------

inline constexpr u32 kSpu2RamWords = 0x100000;

// The 2 MB sound RAM as 16-bit words.
u16* spu2_ram();
// The audio recorded under PS2_DUMP_AUDIO as a 16-bit stereo 48000 Hz WAV.
void spu2_write_wav(const std::string& path);
// One line per active voice (PS2_TRACE_SPU2, at the end of the run).
void spu2_dump_voices();

// ---- where the mixed sound goes: 32 stereo frames per batch -------------------

// Receives interleaved signed 16-bit stereo samples and the frame count.
using AudioSink = std::function<void(const i16* samples, u32 frames)>;

// Installs the sink (the host calls it before the emulation thread starts);
// an empty one drops the sound.
void spu2_set_sink(AudioSink sink);
// The installed sink, which the mixer calls on the emulation thread.
const AudioSink& spu2_sink();

// ---- state --------------------------------------------------------------------

inline constexpr u32 kSpu2AddrMask = 0xFFFFF;
inline constexpr u32 kSpu2Voices = 24;
inline constexpr u32 kSpu2BatchFrames = 32;
inline constexpr u64 kSpu2BatchCycles = 0x6000;  // 32 frames of 768 IOP cycles
inline constexpr u32 kSpu2RingFrames = 512;
inline constexpr u32 kSpu2BlockSpan = 0x1C000;  // 28 samples, 12 fractional bits

struct Spu2Voice {
  u16 voll, volr;
  u16 pitch;
  u16 adsr1, adsr2;
  i32 sweep_count_l, cur_vol_l, sweep_count_r, cur_vol_r;
  u32 ssa, lsax, nax;
  u32 block_addr, next_block_addr;
  u8 lsax_set;
  u8 key_on_pending;
  u8 endx;
  u32 phase;  // 0 off, 1 attack, 2 decay, 3 sustain, 4 release
  i32 env_count, env_level;
  i16 samples[56];  // the block playing, then the look-ahead block
  i32 hist1, hist2;
  u32 counter;  // position in the block, 12 fractional bits
};

// The record is the save-state format on every host.
static_assert(sizeof(Spu2Voice) == 188);
static_assert(offsetof(Spu2Voice, adsr2) == 8);
static_assert(offsetof(Spu2Voice, sweep_count_l) == 12);
static_assert(offsetof(Spu2Voice, ssa) == 28);
static_assert(offsetof(Spu2Voice, lsax_set) == 48);
static_assert(offsetof(Spu2Voice, endx) == 50);
static_assert(offsetof(Spu2Voice, phase) == 52);
static_assert(offsetof(Spu2Voice, samples) == 64);
static_assert(offsetof(Spu2Voice, hist1) == 176);
static_assert(offsetof(Spu2Voice, counter) == 184);

struct Spu2AdmaBlock {
  u32 iop_addr;
  u32 bytes_left;
  i32 channel;  // negative: nothing to complete
};

struct Spu2Frame {
  i16 left, right;
};

struct Spu2Core {
  Spu2Voice voices[kSpu2Voices];
  u16 attr;
  u16 admas;
  u32 irqa;
  u32 tsa;
  u16 mvol[2], bvol[2], avol[2], evol[2];
  u8 irq_flag;
  Spu2Frame adma_ring[kSpu2RingFrames];
  u32 adma_pos, adma_count;
  std::deque<Spu2AdmaBlock> adma_queue;
  u16 reg_shadow[512];
};

struct Spu2State {
  u16 ram[kSpu2RamWords];
  Spu2Core cores[2];
  u8 block_end[2][kSpu2Voices][2];  // [core][voice][0 playing, 1 look-ahead]
  u16 spdif_out, spdif_mode, spdif_media;
  u64 next_batch;
  bool started;
  i32 statx_busy[2];
  AudioSink sink;
  std::vector<i16> dump;
  bool dump_on;
};

// The one instance (zeroed at start).
extern Spu2State spu2;

// Moves queued AutoDMA data into the core's ring.
void spu2_adma_feed(u32 core);
// The IRQ address test of an access to `count` words from `address`.
void spu2_check_irq(u32 address, u32 count);
void spu2_key_on_off(u32 core, u32 mask, bool on);
// The "spu2" state section, both directions.
void spu2_serialize(ps2::state::Stream& s);

// Handler of IOP event kind 5: one batch of 32 frames.
void spu2_batch(const IopEventArgs& args);
// Writes the core's 8 capture blocks (8 x 32 samples) into sound RAM.
void spu2_write_capture(u32 core, const i16 (*area)[32]);

// Decodes the PS-ADPCM block at `address` into 28 samples, carrying the
// filter history; returns the header word.
u16 spu2_decode_block(u32 address, i16* out, i32& hist1, i32& hist2);
// One frame of the ADSR envelope: env_count, env_level and phase.
void spu2_envelope_step(Spu2Voice& v);
// One frame of a volume sweep of register value x (bit 15 set); returns the
// current volume.
i32 spu2_sweep_step(u16 x, i32& count, i32& cur);
// The form of the block decoder and the mix: SSE2 (the reference; the plain
// loops where the build has no SSE2), AVX2 where the CPU and OS have it, or
// Avx512, the AVX2 form with its mix and the decoder's steps in 512-bit
// vectors, where they have AVX-512 (F, BW); the widest is picked at start-up.
// All give the same samples. Selecting a form this host or build cannot run
// returns false and keeps the current one; not while a batch runs.
enum class Spu2Path { Sse2, Avx2, Avx512 };
bool spu2_select_path(Spu2Path path);
Spu2Path spu2_path();
// Whether PS2_TRACE_SPU2 is set (read once).
bool spu2_trace_on();
