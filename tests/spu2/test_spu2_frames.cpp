// One voice through whole batches against a frame-by-frame model built from
// the single-frame steps (block decoder, envelope, sweep): the batch skips
// over frames where nothing changes, and must land on the same values.
#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "spu2_fixture.h"

namespace spu2test {
namespace {

// The frame-by-frame model of one voice on core 0, core 1 silent, MVOL
// 0x7FFF on both sides.
struct Model {
  Spu2Voice v{};
  u8 end[2] = {};

  void take(u32 half, bool force_lsax) {
    const u32 address = v.nax & kSpu2AddrMask;
    const u16 h = spu2_decode_block(address, v.samples + 28 * half, v.hist1, v.hist2);
    (half == 0 ? v.block_addr : v.next_block_addr) = address;
    end[half] = (h >> 8) & 1;
    if ((h & 0x400) && (force_lsax || !v.lsax_set)) v.lsax = address;
    v.nax = (address + 8) & kSpu2AddrMask;
    if (h & 0x100) {
      v.nax = v.lsax & kSpu2AddrMask;
      if (!(h & 0x200)) {
        v.phase = 4;
        v.env_level = 0;
      }
    }
  }

  // One batch; returns the 32 stereo frames the sink gets.
  std::vector<i16> batch() {
    std::vector<i16> out(2 * kSpu2BatchFrames, 0);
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
      take(0, true);
      take(1, true);
    } else if (v.phase == 0) {
      return out;
    }
    const u32 p = v.pitch < 0x3FFF ? v.pitch : 0x3FFF;
    const i32 fl = static_cast<i16>(v.voll << 1), fr = static_cast<i16>(v.volr << 1);
    for (u32 i = 0; i < kSpu2BatchFrames && v.phase != 0; ++i) {
      const u32 j = v.counter >> 12, f = v.counter & 0xFFF;
      const i32 s = (v.samples[j] * static_cast<i32>(0x1000 - f) + v.samples[j + 1] * static_cast<i32>(f)) >> 12;
      u32 n = v.counter + p;
      while (n >= kSpu2BlockSpan) {
        std::memmove(v.samples, v.samples + 28, 28 * sizeof(i16));
        v.endx |= end[0];
        n -= kSpu2BlockSpan;
        v.block_addr = v.next_block_addr;
        end[0] = end[1];
        take(1, false);
      }
      v.counter = n;
      spu2_envelope_step(v);
      const i64 o = (i64{v.env_level} * s) >> 15;
      const i64 vl = (v.voll & 0x8000) ? spu2_sweep_step(v.voll, v.sweep_count_l, v.cur_vol_l) : fl;
      const i64 vr = (v.volr & 0x8000) ? spu2_sweep_step(v.volr, v.sweep_count_r, v.cur_vol_r) : fr;
      const i64 l = static_cast<i32>((vl * o) >> 15), r = static_cast<i32>((vr * o) >> 15);
      out[2 * i] = static_cast<i16>(std::clamp<i64>((l * 0x7FFF) >> 15, -32768, 32767));
      out[2 * i + 1] = static_cast<i16>(std::clamp<i64>((r * 0x7FFF) >> 15, -32768, 32767));
    }
    return out;
  }
};

// Fields of the record, named for the failure message.
std::string differences(const Spu2Voice& a, const Spu2Voice& b) {
  std::string d;
  const auto field = [&](const char* name, i64 x, i64 y) {
    if (x != y) d += std::string(name) + " " + std::to_string(x) + " vs " + std::to_string(y) + "; ";
  };
  field("phase", a.phase, b.phase);
  field("env_level", a.env_level, b.env_level);
  field("env_count", a.env_count, b.env_count);
  field("cur_vol_l", a.cur_vol_l, b.cur_vol_l);
  field("sweep_count_l", a.sweep_count_l, b.sweep_count_l);
  field("cur_vol_r", a.cur_vol_r, b.cur_vol_r);
  field("sweep_count_r", a.sweep_count_r, b.sweep_count_r);
  field("counter", a.counter, b.counter);
  field("nax", a.nax, b.nax);
  field("lsax", a.lsax, b.lsax);
  field("block_addr", a.block_addr, b.block_addr);
  field("next_block_addr", a.next_block_addr, b.next_block_addr);
  field("endx", a.endx, b.endx);
  field("lsax_set", a.lsax_set, b.lsax_set);
  field("key_on_pending", a.key_on_pending, b.key_on_pending);
  field("hist1", a.hist1, b.hist1);
  field("hist2", a.hist2, b.hist2);
  if (std::memcmp(a.samples, b.samples, sizeof a.samples) != 0) d += "samples; ";
  return d;
}

// Sixteen blocks from 0x20000: every filter, shifts up to 15, a loop start
// at block 2; block 15 ends the loop with repeat or, for `release`, without.
void write_blocks(bool release) {
  for (u32 b = 0; b < 16; ++b) {
    const u32 at = 0x20000 + 8 * b;
    u16 flags = b == 2 ? 0x0400 : 0;
    if (b == 15) flags = release ? 0x0100 : 0x0300;
    spu2.ram[at] = static_cast<u16>(flags | ((b % 5) << 4) | (b == 9 ? 14 : (b * 5) % 13));
    for (u32 w = 1; w < 8; ++w) spu2.ram[at + w] = static_cast<u16>(0x9E37u * (b * 8 + w) + 0x3C1Du * b);
  }
}

enum class Tweak { none, key_off, wide_level, wide_volume, state_quiet, sweep_counts, deep_sweep_counts };

struct Case {
  const char* name;
  u16 pitch, adsr1, adsr2, voll, volr;
  bool release;  // the last block ends the loop without repeat
  Tweak tweak;
  u32 at;  // the batch before which the tweak applies
};

// adsr1: attack 15:8 (exponential bit 15), decay 7:4, sustain 3:0. adsr2:
// sustain rate 12:6 (exponential bit 15, decreasing bit 14), release 4:0
// (exponential bit 5).
const Case kCases[] = {
    {"fast_attack_slow_decay", 0x3FFF, 0x80F4, 0x5FC0, 0xC07F, 0x8010, false, Tweak::none, 0},
    {"slow_linear_attack", 0x1000, 0x3A11, 0x1FC0, 0x3FFF, 0x2000, false, Tweak::none, 0},
    {"exponential_attack_above_6000", 0x0800, 0xA8F0, 0x0040, 0x4000, 0x3FFF, false, Tweak::none, 0},
    {"decay_to_sustain_level", 0x2ABC, 0x00AF, 0x9FC6, 0x8020, 0xA020, false, Tweak::none, 0},
    {"sustain_rising_exponential", 0x3FFF, 0x00FF, 0x8900, 0xE001, 0x9000, false, Tweak::none, 0},
    {"sustain_falling_exponential", 0x1234, 0x00F0, 0xC8C0, 0x7FFF, 0x8000, false, Tweak::none, 0},
    {"sustain_falling_linear", 0x0123, 0x00F0, 0x4A40, 0xC010, 0xE030, false, Tweak::none, 0},
    {"sweeps_every_frame", 0x3FFF, 0x00FF, 0x0000, 0x8000, 0xC000, false, Tweak::none, 0},
    {"sweeps_falling", 0x2000, 0x00FF, 0x0000, 0xA001, 0xE040, false, Tweak::none, 0},
    {"pitch_zero", 0x0000, 0x20FF, 0x1FC0, 0x3FFF, 0x3FFF, false, Tweak::none, 0},
    {"pitch_above_limit", 0xFFFF, 0x00FF, 0x1FC0, 0x3FFF, 0x3FFF, false, Tweak::none, 0},
    {"loop_end_releases_in_attack", 0x3FFF, 0x7F00, 0x1FC0, 0x3FFF, 0x3FFF, true, Tweak::none, 0},
    {"loop_end_releases_in_decay", 0x3FFF, 0x00F4, 0x5FC0, 0x3FFF, 0x3FFF, true, Tweak::none, 0},
    {"loop_end_releases_in_sustain", 0x2800, 0x00F0, 0x1FC0, 0x3FFF, 0x3FFF, true, Tweak::none, 0},
    {"key_off_linear_release_slow", 0x3FFF, 0x00FF, 0x1FD4, 0x3FFF, 0x3FFF, false, Tweak::key_off, 3},
    {"key_off_linear_release_fast", 0x1800, 0x00FF, 0x1FC2, 0x3FFF, 0x3FFF, false, Tweak::key_off, 2},
    {"key_off_exponential_release", 0x3FFF, 0x00FF, 0x1FF0, 0xC07F, 0x8010, false, Tweak::key_off, 4},
    {"key_off_then_loop_end", 0x3FFF, 0x00FF, 0x1FDC, 0x3FFF, 0x3FFF, true, Tweak::key_off, 1},
    {"loaded_level_out_of_range", 0x3FFF, 0x00FF, 0x1FFF, 0x3FFF, 0x3FFF, false, Tweak::wide_level, 3},
    {"loaded_volume_out_of_range", 0x2000, 0x00FF, 0x1FC0, 0x807F, 0xC07F, false, Tweak::wide_volume, 3},
    {"loaded_count_near_period", 0x3FFF, 0x00F4, 0x5FC0, 0x3FFF, 0x3FFF, false, Tweak::state_quiet, 2},
    // Linear sweeps stepping every frame, held at 0x7FFF and at 0, with
    // counts a loaded state left (one of them negative).
    {"loaded_sweep_counts_at_the_bounds", 0x3FFF, 0x00FF, 0x1FC0, 0x8000, 0xA000, false, Tweak::sweep_counts, 3},
    // Counts so far below zero that the next step lies batches ahead: they
    // count up toward it at the bound too.
    {"loaded_sweep_counts_batches_from_a_step", 0x3FFF, 0x00FF, 0x1FC0, 0x8000, 0xA000, false, Tweak::deep_sweep_counts,
     3},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Spu2FramesTest : public Spu2Test, public ::testing::WithParamInterface<Case> {};

// 40 batches of the case's voice against the model, record and sound
// after each.
void expect_model_batches(const Case& c) {
  std::vector<i16> heard;
  spu2_set_sink([&](const i16* s, u32 n) { heard.assign(s, s + 2 * n); });
  write_blocks(c.release);
  constexpr u32 kVoice = 5;
  w_addr(voice_addr_reg(0, kVoice, 0), 0x20000);
  w16(voice_reg(0, kVoice, 4), c.pitch);
  w16(voice_reg(0, kVoice, 6), c.adsr1);
  w16(voice_reg(0, kVoice, 8), c.adsr2);
  w16(voice_reg(0, kVoice, 0), c.voll);
  w16(voice_reg(0, kVoice, 2), c.volr);
  for (u32 core = 0; core < 2; ++core) {
    w16(kBase + (core == 0 ? 0x760 : 0x788), 0x8000);
    w16(kBase + (core == 0 ? 0x762 : 0x78A), 0x8000);
  }
  Spu2Voice& real = spu2.cores[0].voices[kVoice];
  real.key_on_pending = 1;
  Model model;
  model.v = real;
  for (u32 b = 0; b < 40; ++b) {
    if (b == c.at && c.tweak != Tweak::none) {
      switch (c.tweak) {
        case Tweak::key_off: spu2_key_on_off(0, 1u << kVoice, false); break;
        case Tweak::wide_level: real.env_level = 0x12345; break;
        case Tweak::wide_volume:
          real.cur_vol_l = 0x23456;
          real.cur_vol_r = -0x34567;
          break;
        case Tweak::state_quiet: real.env_count = 14; break;
        case Tweak::sweep_counts:
          real.sweep_count_l = 9;
          real.sweep_count_r = -3;
          break;
        case Tweak::deep_sweep_counts:
          real.sweep_count_l = -100;
          real.sweep_count_r = -45;
          break;
        case Tweak::none: break;
      }
      std::memcpy(model.v.samples, real.samples, sizeof real.samples);
      model.v.phase = real.phase;
      model.v.env_level = real.env_level;
      model.v.env_count = real.env_count;
      model.v.cur_vol_l = real.cur_vol_l;
      model.v.cur_vol_r = real.cur_vol_r;
      model.v.sweep_count_l = real.sweep_count_l;
      model.v.sweep_count_r = real.sweep_count_r;
    }
    spu2_batch(IopEventArgs{kIopEventSpu2Batch, 0, 0, 0, 0});
    iop_clock.heap.clear();
    const std::vector<i16> expected = model.batch();
    ASSERT_EQ(differences(real, model.v), "") << c.name << " batch " << b;
    ASSERT_EQ(heard, expected) << c.name << " batch " << b;
  }
}

TEST_P(Spu2FramesTest, BatchMatchesTheFrameByFrameModel) { expect_model_batches(GetParam()); }

// Random registers: pitches across a block a frame and below, every
// envelope phase and rate, sweeps of every kind, loops with and without
// repeat, key-offs at random batches after the first.
TEST_F(Spu2Test, RandomVoicesMatchTheFrameByFrameModel) {
  u32 seed = 0x2545F491u;
  const auto next = [&] {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed;
  };
  for (u32 n = 0; n < 150; ++n) {
    const std::string name = "random " + std::to_string(n);
    Case c{name.c_str(), static_cast<u16>(next() % 3 == 0 ? 0x3FFF : next() & 0x3FFF), static_cast<u16>(next()),
           static_cast<u16>(next()), static_cast<u16>(next()), static_cast<u16>(next()), next() % 2 == 0,
           next() % 3 == 0 ? Tweak::key_off : Tweak::none, 1 + next() % 39};
    SetUp();
    expect_model_batches(c);
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Spu2FramesTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace spu2test
