// The SPU2 mixer: one batch of 32 frames of both cores every 0x6000 IOP
// cycles, the audio sink, the WAV recording and the voice report.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "iop/clock.h"
#include "runtime/cost.h"
#include "runtime/cpu_features.h"
#include "spu2/spu2.h"
#include "spu2/spu2_decode.h"

namespace {

constexpr u32 kCaptureOffset[8] = {0x0000, 0x0200, 0x0400, 0x0600, 0x1000, 0x1200, 0x1400, 0x1600};

struct Switches {
  bool count = false;
  bool levels = false;
  bool mute_music = false;
  bool mute_voices = false;
};

struct Stats {
  u64 batches = 0;
  u64 active = 0;
  u64 phase[5] = {};
  double energy_voices = 0, energy_music = 0;
  u64 frames = 0;
};

Stats g_stats;

const Switches& switches() {
  static const Switches s = [] {
    Switches w;
    w.count = std::getenv("PS2_SPU2_COUNT") != nullptr;
    w.levels = std::getenv("PS2_SPU2_LEVELS") != nullptr;
    if (const char* m = std::getenv("PS2_SPU2_MUTE")) {
      w.mute_music = std::strcmp(m, "music") == 0;
      w.mute_voices = std::strcmp(m, "voices") == 0;
    }
    return w;
  }();
  return s;
}

i16 sat16(i64 v) { return static_cast<i16>(std::clamp<i64>(v, -32768, 32767)); }

i32 clamp_level(i64 v) { return static_cast<i32>(std::clamp<i64>(v, 0, 0x7FFF)); }

// Rate R: period shift, increment and decrement.
i32 rate_shift(u32 r) { return std::max(0, static_cast<i32>(r >> 2) - 11); }
i32 rate_step_shift(u32 r) { return std::max(0, 11 - static_cast<i32>(r >> 2)); }
i64 rate_inc(u32 r) { return i64{7 - static_cast<i32>(r & 3)} << rate_step_shift(r); }
i64 rate_dec(u32 r) { return i64{static_cast<i32>(r & 3) - 8} * (i64{1} << rate_step_shift(r)); }
// A step scaled by the level, rounding toward zero.
i64 exp_step(i64 step, i64 level) { return step * level / 32768; }

// Counts one frame; true when the period is reached (and restarts it).
bool tick(i32& count, i64 period) {
  ++count;
  if (count < period) return false;
  count = 0;
  return true;
}

void envelope(Spu2Voice& v) {
  i32& level = v.env_level;
  switch (v.phase) {
    case 1: {
      const u32 r = (v.adsr1 >> 8) & 0x7F;
      const bool exp = v.adsr1 & 0x8000;
      const i64 period = (exp && level > 0x6000 ? 4 : 1) << rate_shift(r);
      if (tick(v.env_count, period)) level = clamp_level(level + rate_inc(r));
      if (level >= 0x7FFF) v.phase = 2;
      break;
    }
    case 2: {
      const u32 d = (v.adsr1 >> 4) & 0xF;
      const u32 sustain = v.adsr1 & 0xF;
      if (tick(v.env_count, i64{1} << rate_shift(4 * d))) level = clamp_level(level + exp_step(rate_dec(4 * d), level));
      if (level <= static_cast<i32>((sustain + 1) * 0x800)) v.phase = 3;
      break;
    }
    case 3: {
      const u32 r = (v.adsr2 >> 6) & 0x7F;
      const bool decreasing = v.adsr2 & 0x4000, exp = v.adsr2 & 0x8000;
      const i64 period = (exp && !decreasing && level > 0x6000 ? 4 : 1) << rate_shift(r);
      if (tick(v.env_count, period)) {
        const i64 step = decreasing ? (exp ? exp_step(rate_dec(r), level) : rate_dec(r)) : rate_inc(r);
        level = clamp_level(level + step);
      }
      break;
    }
    case 4: {
      const u32 bits = v.adsr2 & 0x1F;
      const bool exp = v.adsr2 & 0x20;
      if (tick(v.env_count, i64{1} << rate_shift(4 * bits))) {
        const i64 step = rate_dec(4 * bits);
        level = clamp_level(level + (exp ? exp_step(step, level) : step));
      }
      if (level <= 0) v.phase = 0;
      break;
    }
    default: break;
  }
}

// A sweep's period at volume cur: an exponential rise is four times slower
// above 0x6000.
i64 sweep_period(u16 x, i32 cur) {
  const bool slower = (x & 0x4000) && !(x & 0x2000) && cur > 0x6000;
  return i64{slower ? 4 : 1} << rate_shift(x & 0x7F);
}

i32 sweep(u16 x, i32& count, i32& cur) {
  const bool exp = x & 0x4000, decreasing = x & 0x2000;
  const u32 r = x & 0x7F;
  if (tick(count, sweep_period(x, cur))) {
    i64 step = decreasing ? rate_dec(r) : rate_inc(r);
    if (exp && decreasing) step = exp_step(step, cur);
    cur = clamp_level(cur + step);
  }
  return cur;
}

// Takes the block at `nax`: its end flag into `end`, LSAX at a loop start
// when `move_lsax`, NAX past it or, at a loop end, to LSAX; a loop end
// without repeat releases the voice at once. Returns the block's address.
inline u32 take_at(Spu2Voice& v, u32& nax, u32& lsax, u8& end, bool move_lsax) {
  const u32 address = nax & kSpu2AddrMask;
  const u16 h = spu2.ram[address];
  end = (h >> 8) & 1;
  if ((h & 0x400) && move_lsax) lsax = address;
  nax = (address + 8) & kSpu2AddrMask;
  if (h & 0x100) {
    nax = lsax & kSpu2AddrMask;
    if (!(h & 0x200)) {
      v.phase = 4;
      v.env_level = 0;
    }
  }
  return address;
}

// The block at NAX into one half of the voice's blocks, without its
// samples; returns its address. `force_lsax`: a loop start moves LSAX
// whatever lsax_set.
inline u32 take_block(u32 core, u32 index, u32 half, bool force_lsax) {
  Spu2Voice& v = spu2.cores[core].voices[index];
  const u32 address = take_at(v, v.nax, v.lsax, spu2.block_end[core][index][half], force_lsax || !v.lsax_set);
  (half == 0 ? v.block_addr : v.next_block_addr) = address;
  return address;
}

// take_block with the block's samples decoded into that half.
void load_block(u32 core, u32 index, u32 half, bool force_lsax) {
  Spu2Voice& v = spu2.cores[core].voices[index];
  spu2_decode_block(v.nax & kSpu2AddrMask, v.samples + 28 * half, v.hist1, v.hist2);
  take_block(core, index, half, force_lsax);
}

// Whether an IRQ test can fire: a batch neither enables a core's IRQ nor
// clears its flag, so when this is false it stays false to the batch's end.
bool irq_armed() {
  for (const Spu2Core& c : spu2.cores) {
    if ((c.attr & 0x40) && !c.irq_flag) return true;
  }
  return false;
}

// The straightforward form of one voice's batch, decoding as it plays; used
// when a loaded state leaves the counter past its block.
void voice_step_direct(u32 core, u32 index, Mix& mix, i16 (*capture)[32]) {
  Spu2Voice& v = spu2.cores[core].voices[index];
  const u32 p = std::min<u32>(v.pitch, 0x3FFF);
  const i32 fl = static_cast<i16>(v.voll << 1), fr = static_cast<i16>(v.volr << 1);
  i16* cap = index == 1 ? capture[2] : index == 3 ? capture[3] : nullptr;
  // Moves on to the look-ahead block and loads the next one behind it.
  const auto next_block = [&] {
    std::memmove(v.samples, v.samples + 28, 28 * sizeof(i16));
    v.endx |= spu2.block_end[core][index][0];
    v.block_addr = v.next_block_addr;
    spu2.block_end[core][index][0] = spu2.block_end[core][index][1];
    spu2_check_irq(v.block_addr, 8);
    load_block(core, index, 1, false);
  };
  // A counter the two blocks cannot hold (a damaged state's) would read past
  // them: play on from the block it reaches, as the step below would have.
  constexpr u32 kReadable = (sizeof(Spu2Voice::samples) / sizeof(i16) - 1) << 12;
  while (v.phase != 0 && v.counter >= kReadable) {
    v.counter -= kSpu2BlockSpan;
    next_block();
  }
  for (u32 i = 0; i < kSpu2BatchFrames; ++i) {
    if (v.phase == 0) break;
    const u32 j = v.counter >> 12, f = v.counter & 0xFFF;
    const i32 s = (v.samples[j] * static_cast<i32>(0x1000 - f) + v.samples[j + 1] * static_cast<i32>(f)) >> 12;
    u32 n = v.counter + p;
    while (n >= kSpu2BlockSpan) {
      n -= kSpu2BlockSpan;
      next_block();
    }
    v.counter = n;
    envelope(v);
    const i32 out = static_cast<i32>((i64{v.env_level} * s) >> 15);
    if (cap) cap[i] = sat16(out);
    const i32 vl = (v.voll & 0x8000) ? sweep(v.voll, v.sweep_count_l, v.cur_vol_l) : fl;
    const i32 vr = (v.volr & 0x8000) ? sweep(v.volr, v.sweep_count_r, v.cur_vol_r) : fr;
    mix.l[i] += static_cast<i32>((i64{vl} * out) >> 15);
    mix.r[i] += static_cast<i32>((i64{vr} * out) >> 15);
  }
}

// A batch runs in three passes over the voices. The first does everything
// but the sample arithmetic (key-on, block switches and their loop flags, IRQ
// tests, envelopes, sweeps) and lists the blocks to decode; the second
// decodes those blocks several voices at a time, so that the per-sample
// history chains overlap; the third interpolates and mixes.
VoicePlan g_plans[2][kSpu2Voices];

// A voice's block fields while the first pass takes its blocks, held in
// locals: through the one-byte end flags every store could alias them.
struct BlockCursor {
  Spu2Voice& v;
  u8* end;  // the voice's spu2.block_end pair
  u32 nax, lsax, block_addr, next_addr;
  u8 end0, end1, endx;
  bool lsax_set;

  BlockCursor(Spu2Voice& voice, u8* end_pair)
      : v(voice), end(end_pair), nax(voice.nax), lsax(voice.lsax), block_addr(voice.block_addr),
        next_addr(voice.next_block_addr), end0(end_pair[0]), end1(end_pair[1]), endx(voice.endx),
        lsax_set(voice.lsax_set != 0) {}

  // A block switch: the look-ahead block plays and the block at NAX is
  // taken behind it; returns that block's address.
  u32 step(bool armed) {
    endx |= end0;
    block_addr = next_addr;
    end0 = end1;
    if (armed) spu2_check_irq(block_addr, 8);
    next_addr = take_at(v, nax, lsax, end1, !lsax_set);
    return next_addr;
  }

  void store() const {
    v.nax = nax;
    v.lsax = lsax;
    v.block_addr = block_addr;
    v.next_block_addr = next_addr;
    v.endx = endx;
    end[0] = end0;
    end[1] = end1;
  }
};

// `frames` frames of a volume: a sweep steps only when its period is
// reached, so the frames between hold the current volume. True when every
// frame has the same volume; only out[0] is written then.
bool sweep_frames(u16 x, i32 fixed, i32& count_ref, i32& cur_ref, i32* out, u32 frames) {
  if (!(x & 0x8000)) {
    out[0] = fixed;
    return true;
  }
  const bool exp = x & 0x4000, decreasing = x & 0x2000;
  const u32 r = x & 0x7F;
  const i64 rate_step = decreasing ? rate_dec(r) : rate_inc(r);
  // Locals: the stores to out could alias the references.
  i32 count = count_ref, cur = cur_ref;
  bool same = false;
  u32 i = 0;
  while (i < frames) {
    const i64 period = sweep_period(x, cur);
    const i64 wait = std::max<i64>(1, period - count);  // frames up to the step, that one included
    if (wait > frames - i) {
      count += static_cast<i32>(frames - i);
      same = i == 0;
      break;
    }
    const u32 until = i + static_cast<u32>(wait) - 1;
    for (; i < until; ++i) out[i] = cur;
    count = 0;
    const i64 step = exp && decreasing ? exp_step(rate_step, cur) : rate_step;
    const i32 before = cur;
    cur = clamp_level(cur + step);
    if (period == 1 && cur == before) {
      // Stepping every frame and held at a bound: nothing changes any more.
      same = i == 0;
      break;
    }
    out[i++] = cur;
  }
  count_ref = count;
  cur_ref = cur;
  if (same) {
    out[0] = cur;
    return true;
  }
  for (; i < frames; ++i) out[i] = cur;
  return false;
}

// sweep_frames where the batch holds one volume, without the call: no sweep,
// a sweep whose next step lies past the batch, or a linear sweep stepping
// every frame at the bound it moves toward (its step comes inside the batch
// and leaves the count at 0, as every later one does).
SPU2_INLINE bool batch_volumes(u16 x, i32 fixed, i32& count, i32& cur, i32* out, u32 frames) {
  if (!(x & 0x8000)) {
    out[0] = fixed;
    return true;
  }
  const i64 period = sweep_period(x, cur);
  if (frames > 0 && period - count > frames) {
    count += static_cast<i32>(frames);
    out[0] = cur;
    return true;
  }
  if (frames > 0 && period == 1 && !(x & 0x4000) && cur == ((x & 0x2000) ? 0 : 0x7FFF)) {
    count = 0;
    out[0] = cur;
    return true;
  }
  return sweep_frames(x, fixed, count, cur, out, frames);
}

// The envelope's period in its current phase and level, or 0 when the next
// frame changes the phase whatever the count. Frames before a step at an
// unchanged level and phase only count.
i64 quiet_frames(const Spu2Voice& v) {
  const i32 level = v.env_level;
  switch (v.phase) {
    case 1: {
      if (level >= 0x7FFF) return 0;
      const bool exp = v.adsr1 & 0x8000;
      return (exp && level > 0x6000 ? 4 : 1) << rate_shift((v.adsr1 >> 8) & 0x7F);
    }
    case 2:
      if (level <= static_cast<i32>(((v.adsr1 & 0xF) + 1) * 0x800)) return 0;
      return i64{1} << rate_shift(4 * ((v.adsr1 >> 4) & 0xF));
    case 3: {
      const bool decreasing = v.adsr2 & 0x4000, exp = v.adsr2 & 0x8000;
      return (exp && !decreasing && level > 0x6000 ? 4 : 1) << rate_shift((v.adsr2 >> 6) & 0x7F);
    }
    case 4:
      if (level <= 0) return 0;
      return i64{1} << rate_shift(4 * (v.adsr2 & 0x1F));
    default: return 0;
  }
}

// `n` frames of one level, four at a time: a plan's levels have room past
// the batch, and later frames overwrite what goes past the run.
inline void fill_levels(i32* out, i32 level, u32 n) {
#if TARNVIK_SPU2_SSE2
  const __m128i level4 = _mm_set1_epi32(level);
  for (u32 t = 0; t < n; t += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + t), level4);
#else
  for (u32 t = 0; t < n; t += 4) {
    for (u32 u = 0; u < 4; ++u) out[t + u] = level;
  }
#endif
}

// The envelope over a run of frames. Frames before a step at an unchanged
// phase and level only count, so runs of them fill at once.
struct EnvelopeRun {
  u32 phase = 0;
  i32 level = 0;
  i64 period = 0;

  // Frames [from, to) while the voice plays; returns where it stopped.
  u32 frames(Spu2Voice& v, i32* out, u32 from, u32 to) {
    u32 i = from;
    while (i < to && v.phase != 0) {
      if (v.phase == phase && v.env_level == level && i64{v.env_count} + 1 < period) {
        const u32 run = static_cast<u32>(std::min<i64>(to - i, period - 1 - v.env_count));
        fill_levels(out + i, v.env_level, run);
        v.env_count += static_cast<i32>(run);
        i += run;
        continue;
      }
      envelope(v);
      phase = v.phase;
      level = v.env_level;
      period = quiet_frames(v);
      out[i++] = v.env_level;
    }
    return i;
  }
};

// The frames of a voice's block switches in a batch, in order: frame j
// switches when start + (j + 1) p reaches the end of the playing block. With
// a block's span = k p + m, a switch comes k or k + 1 frames after the one
// before, by where the counter lands past it: no division a switch.
struct SwitchFrames {
  u32 p, k = 0, m = 0;
  u32 c = 0;  // the counter just after the switch at j, below p
  u32 j;      // the next switch's frame; none in the batch from kSpu2BatchFrames on

  SwitchFrames(u32 start, u32 pitch) : p(pitch) {
    if (p == 0) {
      j = kSpu2BatchFrames;
      return;
    }
    j = (kSpu2BlockSpan - start + p - 1) / p - 1;
    k = kSpu2BlockSpan / p;
    m = kSpu2BlockSpan - k * p;
    c = start + (j + 1) * p - kSpu2BlockSpan;
  }

  void advance() {
    const u32 d = k + (m > c ? 1 : 0);
    j += d;
    c = c + d * p - kSpu2BlockSpan;
  }
};

// The first pass for one voice; false when it plays nothing (or was mixed
// directly).
bool voice_plan(u32 core, u32 index, Mix& mix, i16 (*capture)[32], VoicePlan& plan, bool count) {
  Spu2Voice& v = spu2.cores[core].voices[index];
  plan.frames = plan.jobs = plan.base = 0;
  if (!v.key_on_pending && v.phase == 0) return false;
  if (count) {
    ++g_stats.active;
    ++g_stats.phase[std::min<u32>(v.phase, 4)];
  }
  if (v.key_on_pending) {
    v.lsax_set = 0;
    v.key_on_pending = 0;
    v.endx = 0;
    v.nax = v.ssa & kSpu2AddrMask;
    v.hist1 = v.hist2 = 0;
    v.counter = 0;
    v.phase = 1;
    v.env_count = 0;
    v.env_level = 0;
    plan.job_addr[0] = take_block(core, index, 0, true);
    plan.job_dst[0] = 0;
    plan.job_addr[1] = take_block(core, index, 1, true);
    plan.job_dst[1] = 28;
    plan.jobs = 2;
    if (irq_armed()) spu2_check_irq(v.block_addr, 8);
  } else if (v.counter >= kSpu2BlockSpan) {
    voice_step_direct(core, index, mix, capture);
    return false;
  } else {
    std::memcpy(plan.buf, v.samples, sizeof v.samples);
  }
  const u32 p = std::min<u32>(v.pitch, 0x3FFF);
  const i32 fl = static_cast<i16>(v.voll << 1), fr = static_cast<i16>(v.volr << 1);
  const auto fits = [](i32 x) { return x >= -32768 && x <= 32767; };
  // Every step clamps, so only the values the batch starts with (a loaded
  // state's) can be wider.
  plan.narrow = v.env_level >= 0 && v.env_level <= 0x7FFF && (!(v.voll & 0x8000) || fits(v.cur_vol_l)) &&
                (!(v.volr & 0x8000) || fits(v.cur_vol_r));
  // Frame i plays at start + i * p in buf: each block switch moves both the
  // counter and the block's place in buf by 28 samples.
  const u32 start = v.counter;
  plan.start = start;
  plan.pitch = p;
  u32 switches = 0;
  SwitchFrames next_switch(start, p);
  // Once per voice: a test that fires only sets a flag the later ones skip.
  const bool armed = irq_armed();
  BlockCursor blocks(v, spu2.block_end[core][index]);
  const auto block_switch = [&] {
    plan.job_addr[plan.jobs] = blocks.step(armed);
    plan.job_dst[plan.jobs] = 28 * switches + 56;
    ++plan.jobs;
    ++switches;
  };
  EnvelopeRun env;
  u32 i = 0;
  if (v.phase >= 1 && v.phase <= 3) {
    // The envelope cannot end the voice in these phases, and the switches
    // do not touch it unless a loop end releases the voice, which ends it
    // on that frame: the switches run first, then the envelope up to there.
    const u32 phase = v.phase;
    const i32 level = v.env_level;
    u32 end = kSpu2BatchFrames;
    for (; next_switch.j < kSpu2BatchFrames; next_switch.advance()) {
      block_switch();
      if (v.phase == 4) {
        end = next_switch.j;
        break;
      }
    }
    const bool released = end < kSpu2BatchFrames;
    if (released) {
      v.phase = phase;
      v.env_level = level;
    }
    // Most batches of these phases only count toward the next step.
    const i64 period = quiet_frames(v);
    if (period > 0 && i64{v.env_count} + end < period) {
      fill_levels(plan.env, v.env_level, end);
      v.env_count += static_cast<i32>(end);
    } else {
      env.frames(v, plan.env, 0, end);
    }
    i = end;
    if (released) {
      v.phase = 4;
      v.env_level = 0;
      env.frames(v, plan.env, end, end + 1);
      i = end + 1;
    }
  } else {
    while (i < kSpu2BatchFrames) {
      if (v.phase == 0) break;
      if (i == next_switch.j) {  // once at most a frame: counter and pitch are below a block
        block_switch();
        next_switch.advance();
      }
      // Up to the next switch, which lies past this frame now.
      i = env.frames(v, plan.env, i, std::min(next_switch.j, kSpu2BatchFrames));
    }
  }
  blocks.store();
  v.counter = start + i * p - switches * kSpu2BlockSpan;
  plan.frames = i;
  plan.base = 28 * switches;
  plan.vl_const = batch_volumes(v.voll, fl, v.sweep_count_l, v.cur_vol_l, plan.vl, i);
  plan.vr_const = batch_volumes(v.volr, fr, v.sweep_count_r, v.cur_vol_r, plan.vr, i);
  return true;
}

#if TARNVIK_SPU2_SSE2
// The 32-bit products a * b >> 15 of eight 16-bit lanes: lanes 0-3 in lo,
// 4-7 in hi.
inline void product(__m128i a, __m128i b, __m128i& lo, __m128i& hi) {
  const __m128i l = _mm_mullo_epi16(a, b), h = _mm_mulhi_epi16(a, b);
  lo = _mm_srai_epi32(_mm_unpacklo_epi16(l, h), 15);
  hi = _mm_srai_epi32(_mm_unpackhi_epi16(l, h), 15);
}

// The 28 steps of the first `G` groups of eight lanes. Four lanes a vector,
// each an (hist1, hist2) pair: one multiply-add gives hist1 * f0 + hist2 *
// f1, the 16-bit pack clamps. in + ((p + 32) >> 6) is (p + 32 + 64 in) >> 6,
// and 64 in + 32 is one more multiply-add of (in, 1) pairs. Two vectors
// share a pack; the new pairs interleave the new samples with the last ones.
template <u32 G>
void decode_steps(__m128i* pair, const __m128i* cf, const i16 (*step_in)[kLanes], i16 (*o)[kLanes]) {
  __m128i p[2 * G], c[2 * G], last[G];
  for (u32 g = 0; g < 2 * G; ++g) {
    p[g] = pair[g];
    c[g] = cf[g];
  }
  for (u32 h = 0; h < G; ++h) {
    last[h] = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(p[2 * h], 16), 16),
                              _mm_srai_epi32(_mm_slli_epi32(p[2 * h + 1], 16), 16));
  }
  const __m128i one = _mm_set1_epi16(1), scale = _mm_set1_epi32(64 | (32 << 16));
  for (u32 k = 0; k < 28; ++k) {
    for (u32 h = 0; h < G; ++h) {
      const __m128i in = _mm_load_si128(reinterpret_cast<const __m128i*>(&step_in[k][8 * h]));
      const __m128i d0 = _mm_madd_epi16(_mm_unpacklo_epi16(in, one), scale);
      const __m128i d1 = _mm_madd_epi16(_mm_unpackhi_epi16(in, one), scale);
      const __m128i sum0 = _mm_add_epi32(_mm_madd_epi16(p[2 * h], c[2 * h]), d0);
      const __m128i sum1 = _mm_add_epi32(_mm_madd_epi16(p[2 * h + 1], c[2 * h + 1]), d1);
      const __m128i x = _mm_packs_epi32(_mm_srai_epi32(sum0, 6), _mm_srai_epi32(sum1, 6));
      _mm_store_si128(reinterpret_cast<__m128i*>(&o[k][8 * h]), x);
      p[2 * h] = _mm_unpacklo_epi16(x, last[h]);
      p[2 * h + 1] = _mm_unpackhi_epi16(x, last[h]);
      last[h] = x;
    }
  }
  for (u32 g = 0; g < 2 * G; ++g) pair[g] = p[g];
}

void decode_group_sse2(const DecodeJob* jobs, u32 n) {
  decode_group_with(jobs, n, Sse2Inputs{}, [](i16 (*hist)[2], const i16 (*coef)[2], const i16 (*step_in)[kLanes], i16 (*o)[kLanes],
                                u32 groups) {
    constexpr u32 kVectors = kLanes / 4;
    __m128i pair[kVectors], cf[kVectors];
    for (u32 g = 0; g < kVectors; ++g) {
      pair[g] = _mm_load_si128(reinterpret_cast<const __m128i*>(hist[4 * g]));
      cf[g] = _mm_load_si128(reinterpret_cast<const __m128i*>(coef[4 * g]));
    }
    switch (groups) {
      case 1: decode_steps<1>(pair, cf, step_in, o); break;
      case 2: decode_steps<2>(pair, cf, step_in, o); break;
      default: decode_steps<3>(pair, cf, step_in, o); break;
    }
    for (u32 g = 0; g < kVectors; ++g) _mm_store_si128(reinterpret_cast<__m128i*>(hist[4 * g]), pair[g]);
  }, Sse2Stores{});
}

bool avx2_runs() { return ps2::cpu::has_avx2_fma() && spu2_detail::avx2_built(); }

// The AVX2 form decodes and mixes; it leaves groups (a loaded state's wide
// histories) to the SSE2 form, whose samples are the same.
bool g_avx2 = avx2_runs();
// Within the AVX2 form: the mix and the decoder's steps in 512-bit vectors.
bool g_avx512 = avx2_runs() && spu2_detail::avx512_runs();

void decode_group(const DecodeJob* jobs, u32 n) { decode_group_sse2(jobs, n); }
#else
void decode_group(const DecodeJob* jobs, u32 n) {
  i16 coef[kLanes][2];  // f0, f1
  i16 hist[kLanes][2];  // hist1, hist2
  bool direct[kLanes];
  u32 shift[kLanes];
  decode_setup(jobs, n, coef, hist, direct, shift);
  i32 d[28][kLanes];
  for (u32 l = 0; l < kLanes; ++l) {
    const u32 address = direct[l] ? 0 : jobs[l].address & kSpu2AddrMask;
    for (u32 k = 0; k < 28; ++k) {
      // in + ((p + 32) >> 6) == (p + 32 + 64 in) >> 6
      d[k][l] = direct[l] ? 0 : nibble(spu2.ram[(address + 1 + k / 4) & kSpu2AddrMask], k % 4, shift[l]) * 64 + 32;
    }
  }
  i16 o[28][kLanes];
  for (u32 k = 0; k < 28; ++k) {
    for (u32 l = 0; l < kLanes; ++l) {
      const i32 x = std::clamp((hist[l][0] * coef[l][0] + hist[l][1] * coef[l][1] + d[k][l]) >> 6, -32768, 32767);
      hist[l][1] = hist[l][0];
      hist[l][0] = static_cast<i16>(x);
      o[k][l] = static_cast<i16>(x);
    }
  }
  for (u32 l = 0; l < n; ++l) {
    if (direct[l]) continue;
    for (u32 k = 0; k < 28; ++k) jobs[l].out[k] = o[k][l];
    *jobs[l].hist1 = hist[l][0];
    *jobs[l].hist2 = hist[l][1];
  }
}
#endif

// The second pass for the cores whose voices `used[core]` holds (0 for a
// core left out): each voice's blocks in order, voices side by side. On the
// AVX2 form a lane for each voice of both cores; else a group of a core's
// voices a round.
static_assert(kLanes >= kSpu2Voices);
void decode_plans(const u32 used[2]) {
#if TARNVIK_SPU2_SSE2
  if (g_avx2) {
    VoicePlan* plans[2 * kSpu2Voices];
    Spu2Voice* voices[2 * kSpu2Voices];
    u32 n = 0;
    for (u32 core = 0; core < 2; ++core) {
      for (u32 i = 0; i < kSpu2Voices; ++i) {
        if (!(used[core] & (1u << i))) continue;
        plans[n] = &g_plans[core][i];
        voices[n++] = &spu2.cores[core].voices[i];
      }
    }
    if (spu2_detail::decode_voices_avx2(plans, voices, n, g_avx512)) return;
  }
#endif
  for (u32 core = 0; core < 2; ++core) {
    VoicePlan* const plans = g_plans[core];
    u32 rounds = 0;
    for (u32 i = 0; i < kSpu2Voices; ++i) {
      if (used[core] & (1u << i)) rounds = std::max(rounds, plans[i].jobs);
    }
    for (u32 r = 0; r < rounds; ++r) {
      DecodeJob group[kLanes];
      u32 n = 0;
      for (u32 i = 0; i < kSpu2Voices; ++i) {
        if (!(used[core] & (1u << i)) || plans[i].jobs <= r) continue;
        Spu2Voice& v = spu2.cores[core].voices[i];
        group[n++] = DecodeJob{plans[i].job_addr[r], plans[i].buf + plans[i].job_dst[r], &v.hist1, &v.hist2};
      }
      decode_group(group, n);
    }
  }
}

// The third pass for one voice.
void voice_mix(u32 core, u32 index, const VoicePlan& plan, Mix& mix, i16 (*capture)[32]) {
  Spu2Voice& v = spu2.cores[core].voices[index];
  i16* cap = index == 1 ? capture[2] : index == 3 ? capture[3] : nullptr;
  u32 i = 0;
#if TARNVIK_SPU2_SSE2
  if (plan.narrow) {
    // Sixteen frames a step on the AVX2 form (in 512-bit vectors where it can), then as below.
    if (g_avx2) {
      i = g_avx512 ? spu2_detail::mix_frames_avx512(plan, mix, cap) : spu2_detail::mix_frames_avx2(plan, mix, cap);
    }
    // Eight frames a step. Each frame's two samples and two weights are
    // 16-bit pairs, so one multiply-add interpolates; the levels and volumes
    // fit 16 bits, so their products are the 16-bit high and low halves.
    // The pairs go straight into registers: read back from memory, eight
    // narrow stores would stall the wide loads.
    const i32 pitch = static_cast<i32>(plan.pitch);
    const __m128i pv = _mm_setr_epi32(0, pitch, 2 * pitch, 3 * pitch);
    const __m128i pitch4 = _mm_set1_epi32(4 * pitch);
    const __m128i fmask = _mm_set1_epi32(0xFFF), one = _mm_set1_epi32(0x1000);
    const auto weights = [&](__m128i c) {
      const __m128i f = _mm_and_si128(c, fmask);
      return _mm_or_si128(_mm_sub_epi32(one, f), _mm_slli_epi32(f, 16));
    };
    const auto pair = [&](u32 c) {
      u32 x;
      std::memcpy(&x, plan.buf + (c >> 12), 4);
      return static_cast<i32>(x);
    };
    const auto load16 = [](const i32* x) {
      return _mm_packs_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(x)),
                             _mm_load_si128(reinterpret_cast<const __m128i*>(x + 4)));
    };
    const __m128i vl_all = _mm_set1_epi16(static_cast<i16>(plan.vl[0]));
    const __m128i vr_all = _mm_set1_epi16(static_cast<i16>(plan.vr[0]));
    const auto vl = [&](u32 at) { return plan.vl_const ? vl_all : load16(plan.vl + at); };
    const auto vr = [&](u32 at) { return plan.vr_const ? vr_all : load16(plan.vr + at); };
    for (; i + 8 <= plan.frames; i += 8) {
      const u32 c = plan.start + i * plan.pitch, p = plan.pitch;
      const __m128i c0 = _mm_add_epi32(_mm_set1_epi32(static_cast<i32>(c)), pv);
      const __m128i c1 = _mm_add_epi32(c0, pitch4);
      const __m128i pr0 = _mm_setr_epi32(pair(c), pair(c + p), pair(c + 2 * p), pair(c + 3 * p));
      const __m128i pr1 = _mm_setr_epi32(pair(c + 4 * p), pair(c + 5 * p), pair(c + 6 * p), pair(c + 7 * p));
      const __m128i s0 = _mm_srai_epi32(_mm_madd_epi16(pr0, weights(c0)), 12);
      const __m128i s1 = _mm_srai_epi32(_mm_madd_epi16(pr1, weights(c1)), 12);
      const __m128i smp = _mm_packs_epi32(s0, s1);
      __m128i o0, o1;
      product(load16(plan.env + i), smp, o0, o1);
      const __m128i out = _mm_packs_epi32(o0, o1);
      if (cap) _mm_storeu_si128(reinterpret_cast<__m128i*>(cap + i), out);
      for (u32 side = 0; side < 2; ++side) {
        i32* m = (side == 0 ? mix.l : mix.r) + i;
        __m128i m0, m1;
        product(side == 0 ? vl(i) : vr(i), out, m0, m1);
        __m128i* mv = reinterpret_cast<__m128i*>(m);
        _mm_store_si128(mv, _mm_add_epi32(_mm_load_si128(mv), m0));
        _mm_store_si128(mv + 1, _mm_add_epi32(_mm_load_si128(mv + 1), m1));
      }
    }
  }
#endif
  for (; i < plan.frames; ++i) {
    const u32 c = plan.start + i * plan.pitch;
    const i16* s = plan.buf + (c >> 12);
    const i32 f = static_cast<i32>(c & 0xFFF);
    const i32 smp = (s[0] * (0x1000 - f) + s[1] * f) >> 12;
    const i32 out = static_cast<i32>((i64{plan.env[i]} * smp) >> 15);
    if (cap) cap[i] = sat16(out);
    mix.l[i] += static_cast<i32>((i64{plan.vl[plan.vl_const ? 0 : i]} * out) >> 15);
    mix.r[i] += static_cast<i32>((i64{plan.vr[plan.vr_const ? 0 : i]} * out) >> 15);
  }
  std::memcpy(v.samples, plan.buf + plan.base, sizeof v.samples);
}

// The first pass over a core's voices; returns those that play.
u32 plan_core(u32 core, Mix& mix, i16 (*capture)[32]) {
  const bool count = switches().count;
  u32 used = 0;
  for (u32 i = 0; i < kSpu2Voices; ++i) {
    if (voice_plan(core, i, mix, capture, g_plans[core][i], count)) used |= 1u << i;
  }
  return used;
}

// The third pass over a core's voices.
void mix_core(u32 core, u32 used, Mix& mix, i16 (*capture)[32]) {
  for (u32 i = 0; i < kSpu2Voices; ++i) {
    if (used & (1u << i)) voice_mix(core, i, g_plans[core][i], mix, capture);
  }
}

i32 master_volume(u16 mvol) { return (mvol & 0x8000) ? 0x7FFF : static_cast<i16>(mvol << 1); }

// out[i] = sat16(x[i]) for the batch's frames.
inline void saturate_frames(const i32* x, i16* out) {
#if TARNVIK_SPU2_SSE2
  for (u32 i = 0; i < kSpu2BatchFrames; i += 8) {
    const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(x + i));
    const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(x + i + 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(a, b));
  }
#else
  for (u32 i = 0; i < kSpu2BatchFrames; ++i) out[i] = sat16(x[i]);
#endif
}

// mix[i] += (in[i] * vol) >> 15 for frames [0, n): 16-bit samples and
// volume, so the product fits 32 bits.
inline void add_scaled(i32* mix, const i16* in, i32 vol, u32 n) {
  u32 i = 0;
#if TARNVIK_SPU2_SSE2
  const __m128i v = _mm_set1_epi16(static_cast<i16>(vol));
  for (; i + 8 <= n; i += 8) {
    __m128i lo, hi;
    product(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)), v, lo, hi);
    __m128i* m = reinterpret_cast<__m128i*>(mix + i);
    _mm_storeu_si128(m, _mm_add_epi32(_mm_loadu_si128(m), lo));
    _mm_storeu_si128(m + 1, _mm_add_epi32(_mm_loadu_si128(m + 1), hi));
  }
#endif
  for (; i < n; ++i) mix[i] += (in[i] * vol) >> 15;
}

// The left and right samples of n frames.
inline void split_frames(const Spu2Frame* frames, i16* left, i16* right, u32 n) {
  u32 i = 0;
#if TARNVIK_SPU2_SSE2
  static_assert(sizeof(Spu2Frame) == 4);
  for (; i + 8 <= n; i += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frames + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frames + i + 4));
    const __m128i l = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16), _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
    const __m128i r = _mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(left + i), l);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(right + i), r);
  }
#endif
  for (; i < n; ++i) {
    left[i] = frames[i].left;
    right[i] = frames[i].right;
  }
}

void core_step(u32 core, Mix& mix, Mix& voices, i16 (*capture)[32], const i32 mv[2]) {
  Spu2Core& c = spu2.cores[core];
  voices = mix;
  saturate_frames(mix.l, capture[4]);
  saturate_frames(mix.r, capture[5]);
  const u32 base = core == 0 ? 0x2000 : 0x2400;
  const i32 bl = static_cast<i16>(c.bvol[0]), br = static_cast<i16>(c.bvol[1]);
  // The AutoDMA frames this batch plays, taken from the ring in order.
  const u32 n = std::min<u32>(kSpu2BatchFrames, c.adma_count);
  i16 left[kSpu2BatchFrames], right[kSpu2BatchFrames];
  const u32 pos = c.adma_pos & 0x1FF;
  if (irq_armed()) {
    for (u32 i = 0; i < n; ++i) spu2_check_irq(base + ((pos + i) & 0x1FF), 1);
  }
  const u32 run = std::min(n, kSpu2RingFrames - pos);
  split_frames(&c.adma_ring[pos], left, right, run);
  split_frames(c.adma_ring, left + run, right + run, n - run);
  c.adma_pos = (pos + n) & 0x1FF;
  c.adma_count -= n;
  if (core == 0) {
    std::memcpy(capture[0], left, n * sizeof(i16));
    std::memcpy(capture[1], right, n * sizeof(i16));
  }
  add_scaled(mix.l, left, bl, n);
  add_scaled(mix.r, right, br, n);
  if (switches().levels) {
    for (u32 i = 0; i < kSpu2BatchFrames; ++i) {
      const i64 ml = (i64{mix.l[i] - voices.l[i]} * mv[0]) >> 15, mr = (i64{mix.r[i] - voices.r[i]} * mv[1]) >> 15;
      const i64 vl = (i64{voices.l[i]} * mv[0]) >> 15, vr = (i64{voices.r[i]} * mv[1]) >> 15;
      g_stats.energy_music += static_cast<double>(ml) * static_cast<double>(ml) + static_cast<double>(mr) * static_cast<double>(mr);
      g_stats.energy_voices += static_cast<double>(vl) * static_cast<double>(vl) + static_cast<double>(vr) * static_cast<double>(vr);
    }
  }
  if (switches().mute_music) {
    mix = voices;
  } else if (switches().mute_voices) {
    for (u32 i = 0; i < kSpu2BatchFrames; ++i) {
      mix.l[i] -= voices.l[i];
      mix.r[i] -= voices.r[i];
    }
  }
}

void print_counts() {
  const double b = static_cast<double>(g_stats.batches);
  std::fprintf(stderr, "[spu2] %.1f voices per batch (attack %.1f decay %.1f sustain %.1f release %.1f)\n",
               static_cast<double>(g_stats.active) / b, static_cast<double>(g_stats.phase[1]) / b,
               static_cast<double>(g_stats.phase[2]) / b, static_cast<double>(g_stats.phase[3]) / b,
               static_cast<double>(g_stats.phase[4]) / b);
}

void print_levels() {
  const double n = 2.0 * static_cast<double>(g_stats.frames);
  std::fprintf(stderr, "[spu2] levels: voices %.0f, music %.0f, mvol core0 %04X/%04X core1 %04X/%04X\n",
               std::sqrt(g_stats.energy_voices / n), std::sqrt(g_stats.energy_music / n), spu2.cores[0].mvol[0],
               spu2.cores[0].mvol[1], spu2.cores[1].mvol[0], spu2.cores[1].mvol[1]);
  g_stats.energy_voices = g_stats.energy_music = 0;
  g_stats.frames = 0;
}

// Clamping is rare: this pass leaves it off the history's critical path and
// tells whether the block needs the clamped pass. In 64 bits, 28 unclamped
// steps of at most (122 + 60) / 64 cannot overflow.
template <i32 F0, i32 F1>
bool predict(const i32* in, i16* out, i64& h1, i64& h2) {
  u64 outside = 0;
  for (u32 k = 0; k < 28; ++k) {
    const i64 x = in[k] + ((h1 * F0 + h2 * F1 + 32) >> 6);
    outside |= static_cast<u64>(x + 32768) > 0xFFFF;
    h2 = h1;
    h1 = x;
    out[k] = static_cast<i16>(x);
  }
  return outside != 0;
}

void put_u16(std::FILE* f, u16 v) {
  const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
  std::fwrite(b, 1, 2, f);
}

void put_u32(std::FILE* f, u32 v) {
  put_u16(f, static_cast<u16>(v));
  put_u16(f, static_cast<u16>(v >> 16));
}

}  // namespace

bool spu2_select_path(Spu2Path path) {
#if TARNVIK_SPU2_SSE2
  if (path != Spu2Path::Sse2 && !avx2_runs()) return false;
  if (path == Spu2Path::Avx512 && !spu2_detail::avx512_runs()) return false;
  g_avx2 = path != Spu2Path::Sse2;
  g_avx512 = path == Spu2Path::Avx512;
  return true;
#else
  return path == Spu2Path::Sse2;
#endif
}

Spu2Path spu2_path() {
#if TARNVIK_SPU2_SSE2
  return g_avx512 ? Spu2Path::Avx512 : g_avx2 ? Spu2Path::Avx2 : Spu2Path::Sse2;
#else
  return Spu2Path::Sse2;
#endif
}

void spu2_envelope_step(Spu2Voice& v) { envelope(v); }

i32 spu2_sweep_step(u16 x, i32& count, i32& cur) { return sweep(x, count, cur); }

u16 spu2_decode_block(u32 address, i16* out, i32& hist1, i32& hist2) {
  address &= kSpu2AddrMask;
  const u16 h = spu2.ram[address];
  const u32 shift = h & 0xF;
  const u32 filter = std::min<u32>((h >> 4) & 0xF, 4);
  const i32 f0 = kCoef[filter][0], f1 = kCoef[filter][1];
  // The scaled nibbles first: they do not depend on the history.
  i32 in[28];
  for (u32 w = 0; w < 7; ++w) {
    const u32 word = spu2.ram[(address + 1 + w) & kSpu2AddrMask];
    for (u32 k = 0; k < 4; ++k) {
      in[4 * w + k] = static_cast<i16>(static_cast<u16>(((word >> (4 * k)) & 0xF) << 12)) >> shift;
    }
  }
  if (filter == 0) {
    for (u32 k = 0; k < 28; ++k) out[k] = static_cast<i16>(in[k]);
    hist2 = in[26];
    hist1 = in[27];
    return h;
  }
  i64 h1 = hist1, h2 = hist2;
  bool clamped = false;
  switch (filter) {
    case 1: clamped = predict<60, 0>(in, out, h1, h2); break;
    case 2: clamped = predict<115, -52>(in, out, h1, h2); break;
    case 3: clamped = predict<98, -55>(in, out, h1, h2); break;
    default: clamped = predict<122, -60>(in, out, h1, h2); break;
  }
  if (clamped) {
    h1 = hist1;
    h2 = hist2;
    for (u32 k = 0; k < 28; ++k) {
      const i64 x = std::clamp<i64>(in[k] + ((h1 * f0 + h2 * f1 + 32) >> 6), -32768, 32767);
      h2 = h1;
      h1 = x;
      out[k] = static_cast<i16>(x);
    }
  }
  hist1 = static_cast<i32>(h1);
  hist2 = static_cast<i32>(h2);
  return h;
}

void spu2_write_capture(u32 core, const i16 (*area)[32]) {
  const u32 pos = static_cast<u32>(spu2.next_batch / 768) & 0x1E0;
  for (u32 b = 0; b < 8; ++b) {
    const u32 address = (core * 0x800 + kCaptureOffset[b] + pos) & kSpu2AddrMask;
    // The areas lie below 0x2000: no block wraps.
    std::memcpy(&spu2.ram[address], area[b], 32 * sizeof(i16));
    if (irq_armed()) spu2_check_irq(address, 32);
  }
}

void spu2_batch(const IopEventArgs&) {
  CostScope scope(kCostSpu2Audio);
  const Switches& sw = switches();
  Mix mix[2] = {}, voices[2];  // `voices` is set by core_step
  i16 capture[2][8][32] = {};
  i32 mv[2][2];
  for (u32 core = 0; core < 2; ++core) {
    mv[core][0] = master_volume(spu2.cores[core].mvol[0]);
    mv[core][1] = master_volume(spu2.cores[core].mvol[1]);
  }
  // Both cores' blocks decode together where no IRQ test can fire: then
  // the order of a core's tests and the other core's makes no difference.
  // Else core 0 runs whole before core 1, its tests first.
  u32 used[2];
  if (!irq_armed()) {
    used[0] = plan_core(0, mix[0], capture[0]);
    used[1] = plan_core(1, mix[1], capture[1]);
    decode_plans(used);
    for (u32 core = 0; core < 2; ++core) {
      mix_core(core, used[core], mix[core], capture[core]);
      core_step(core, mix[core], voices[core], capture[core], mv[core]);
    }
  } else {
    for (u32 core = 0; core < 2; ++core) {
      used[core] = plan_core(core, mix[core], capture[core]);
      const u32 one[2] = {core == 0 ? used[0] : 0, core == 1 ? used[1] : 0};
      decode_plans(one);
      mix_core(core, used[core], mix[core], capture[core]);
      core_step(core, mix[core], voices[core], capture[core], mv[core]);
    }
  }

  i16 out[kSpu2BatchFrames * 2];
  for (u32 i = 0; i < kSpu2BatchFrames; ++i) {
    const i64 l0 = (i64{mix[0].l[i]} * mv[0][0]) >> 15, r0 = (i64{mix[0].r[i]} * mv[0][1]) >> 15;
    const i64 l1 = (i64{mix[1].l[i]} * mv[1][0]) >> 15, r1 = (i64{mix[1].r[i]} * mv[1][1]) >> 15;
    out[2 * i] = sat16(l0 + l1);
    out[2 * i + 1] = sat16(r0 + r1);
    capture[1][0][i] = sat16(l0);
    capture[1][1][i] = sat16(r0);
  }
  if (sw.levels) {
    g_stats.frames += kSpu2BatchFrames;
    if (g_stats.frames >= 96000) print_levels();
  }
  spu2_write_capture(0, capture[0]);
  spu2_write_capture(1, capture[1]);

  if (sw.count) {
    ++g_stats.batches;
    if (g_stats.batches % 15000 == 0) print_counts();
  }
  if (spu2.dump_on) spu2.dump.insert(spu2.dump.end(), out, out + kSpu2BatchFrames * 2);
  if (spu2.sink) spu2.sink(out, kSpu2BatchFrames);
  spu2_adma_feed(0);
  spu2_adma_feed(1);
  spu2.next_batch += kSpu2BatchCycles;
  iop_schedule_event(spu2.next_batch, IopEventArgs{kIopEventSpu2Batch, 0, 0, 0, 0});
}

void spu2_set_sink(AudioSink sink) { spu2.sink = std::move(sink); }

const AudioSink& spu2_sink() { return spu2.sink; }

void spu2_write_wav(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  // A recording past 4 GB cannot be described by the header; it is cut there.
  const u64 max_samples = (0xFFFFFFFFull - 36) / 2;
  const u64 samples = std::min<u64>(spu2.dump.size(), max_samples);
  const u32 data_bytes = static_cast<u32>(samples * 2);
  std::fwrite("RIFF", 1, 4, f);
  put_u32(f, data_bytes + 36);
  std::fwrite("WAVEfmt ", 1, 8, f);
  put_u32(f, 16);
  put_u16(f, 1);  // PCM
  put_u16(f, 2);
  put_u32(f, 48000);
  put_u32(f, 192000);
  put_u16(f, 4);
  put_u16(f, 16);
  std::fwrite("data", 1, 4, f);
  put_u32(f, data_bytes);
  std::vector<u8> bytes(4096 * 2);
  for (u64 at = 0; at < samples;) {
    const u64 n = std::min<u64>(samples - at, 4096);
    for (u64 k = 0; k < n; ++k) {
      const u16 v = static_cast<u16>(spu2.dump[at + k]);
      bytes[2 * k] = static_cast<u8>(v);
      bytes[2 * k + 1] = static_cast<u8>(v >> 8);
    }
    std::fwrite(bytes.data(), 1, n * 2, f);
    at += n;
  }
  std::fclose(f);
}

void spu2_dump_voices() {
  for (u32 core = 0; core < 2; ++core) {
    for (u32 i = 0; i < kSpu2Voices; ++i) {
      const Spu2Voice& v = spu2.cores[core].voices[i];
      if (v.phase == 0 && v.endx == 0) continue;
      std::fprintf(stderr,
                   "[spu2] core %d voice %d phase %d ssa 0x%05X lsax 0x%05X block 0x%05X flags %X next 0x%05X "
                   "pitch 0x%04X env %d end %d\n",
                   static_cast<int>(core), static_cast<int>(i), static_cast<int>(v.phase), v.ssa, v.lsax,
                   v.block_addr, spu2.ram[v.block_addr & kSpu2AddrMask] >> 8, v.nax, v.pitch, v.env_level,
                   v.endx);
    }
  }
}
