// Block decode, voices, envelopes, sweeps and the output of a batch.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/spu2/spu2_fixture.h"

namespace {

using namespace spu2test;

// ---- block decode ----

struct DecodeCase {
  const char* name;
  u16 header;
  u8 nibble;  // all 28 nibbles
  i32 hist1, hist2;
  std::vector<i16> first;  // the first samples, computed by hand
};

class Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, HandComputed) {
  const DecodeCase& c = GetParam();
  put_flat_block(0x100, c.header, c.nibble);
  i16 out[28];
  i32 h1 = c.hist1, h2 = c.hist2;
  EXPECT_EQ(spu2_decode_block(0x100, out, h1, h2), c.header);
  for (size_t k = 0; k < c.first.size(); ++k) EXPECT_EQ(out[k], c.first[k]) << c.name << " sample " << k;
  EXPECT_EQ(h1, out[27]) << c.name;
  EXPECT_EQ(h2, out[26]) << c.name;
}

const DecodeCase kDecodeCases[] = {
    // Filter 0: 0x7000 = 28672, 0x8000 = -32768, 0xF000 = -4096, shifted.
    {"shift0_pos", 0x00, 7, 0, 0, {28672, 28672}},
    {"shift1_pos", 0x01, 7, 0, 0, {14336}},
    {"shift2_pos", 0x02, 7, 0, 0, {7168}},
    {"shift3_neg1", 0x03, 0xF, 0, 0, {-512}},
    {"shift4_pos", 0x04, 7, 0, 0, {1792}},
    {"shift5_pos", 0x05, 7, 0, 0, {896}},
    {"shift6_min", 0x06, 8, 0, 0, {-512}},
    {"shift7_pos", 0x07, 7, 0, 0, {224}},
    {"shift8_pos", 0x08, 1, 0, 0, {16}},
    {"shift9_pos", 0x09, 7, 0, 0, {56}},
    {"shift10_pos", 0x0A, 7, 0, 0, {28}},
    {"shift11_min", 0x0B, 8, 0, 0, {-16}},
    {"shift12_pos", 0x0C, 7, 0, 0, {7}},
    {"shift12_neg1", 0x0C, 0xF, 0, 0, {-1}},
    {"shift12_min", 0x0C, 8, 0, 0, {-8}},
    // Filter 1 {60, 0}: x = 1 + (60 h1 + 32) >> 6.
    {"filter1_ramp", 0x1C, 1, 0, 0, {1, 2, 3, 4, 5}},
    // Rounding is arithmetic: (-60 + 32) >> 6 = -1.
    {"filter1_negative_floor", 0x10, 0, -1, 0, {-1, -1, -1}},
    // Filter 2 {115, -52}: (115000 - 26000 + 32) >> 6 = 1391, then
    // (159965 - 52000 + 32) >> 6 = 1687.
    {"filter2_history", 0x20, 0, 1000, 500, {1391, 1687}},
    // Filter 3 {98, -55}: (98000 - 27500 + 32) >> 6 = 1102, then
    // (107996 - 55000 + 32) >> 6 = 828.
    {"filter3_history", 0x30, 0, 1000, 500, {1102, 828}},
    // Filter 4 {122, -60}: 28672 + 54656 clamps; then still above.
    {"filter4_clamp_high", 0x40, 7, 0, 0, {28672, 32767, 32767}},
    {"filter4_clamp_low", 0x40, 8, 0, 0, {-32768, -32768, -32768}},
    // Filter numbers above 4 use the entry for 4.
    {"filter12_as_4", 0xC0, 7, 0, 0, {28672, 32767, 32767}},
    {"filter5_history", 0x50, 0, 1000, 500, {1438}},  // (122000 - 30000 + 32) >> 6
    // Flags do not change the samples.
    {"flags_ignored", 0x0700, 7, 0, 0, {28672}},
};

INSTANTIATE_TEST_SUITE_P(Spu2, Decode, ::testing::ValuesIn(kDecodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeHistory, CarriesIntoTheNextBlock) {
  put_flat_block(0x200, 0x0C, 7);  // all 7
  put_flat_block(0x208, 0x10, 0);  // filter 1, no new input
  i16 out[28];
  i32 h1 = 0, h2 = 0;
  spu2_decode_block(0x200, out, h1, h2);
  spu2_decode_block(0x208, out, h1, h2);
  EXPECT_EQ(out[0], 7);  // (7 * 60 + 32) >> 6
  EXPECT_EQ(out[1], 7);
}

TEST(DecodeHistory, NibblesLowestFirstAndAddressesWrap) {
  spu2.ram[0xFFFFC] = 0x0C;
  spu2.ram[0xFFFFD] = 0x4321;
  spu2.ram[0xFFFFE] = 0x0005;
  spu2.ram[0xFFFFF] = 0;
  spu2.ram[0] = 0x0006;  // data word 3 wraps to 0
  i16 out[28];
  i32 h1 = 0, h2 = 0;
  spu2_decode_block(0xFFFFC, out, h1, h2);
  EXPECT_EQ(std::vector<i16>(out, out + 5), (std::vector<i16>{1, 2, 3, 4, 5}));
  EXPECT_EQ(out[12], 6);
}

// ---- envelope ----

struct EnvCase {
  const char* name;
  u32 phase;
  u16 adsr1, adsr2;
  i32 level;
  i32 count;
  u32 frames;
  i32 expect_level;
  u32 expect_phase;
  i32 expect_count;
};

class Envelope : public ::testing::TestWithParam<EnvCase> {};

TEST_P(Envelope, Steps) {
  const EnvCase& c = GetParam();
  Spu2Voice v{};
  v.phase = c.phase;
  v.adsr1 = c.adsr1;
  v.adsr2 = c.adsr2;
  v.env_level = c.level;
  v.env_count = c.count;
  for (u32 i = 0; i < c.frames; ++i) spu2_envelope_step(v);
  EXPECT_EQ(v.env_level, c.expect_level) << c.name;
  EXPECT_EQ(v.phase, c.expect_phase) << c.name;
  EXPECT_EQ(v.env_count, c.expect_count) << c.name;
}

const EnvCase kEnvCases[] = {
    // Attack rate 0: 7 << 11 = 14336 a frame, full in the third frame.
    {"attack_rate0_two_frames", 1, 0x00FF, 0, 0, 0, 2, 28672, 1, 0},
    {"attack_rate0_full_enters_decay", 1, 0x00FF, 0, 0, 0, 3, 0x7FFF, 2, 0},
    // Rate 0x2D: shift 0, increment (7 - 1) << 0 = 6.
    {"attack_rate2d_linear", 1, 0x2D00, 0, 0, 0, 4, 24, 1, 0},
    // Rate 0x30: shift 1, period 2, increment 7.
    {"attack_rate30_period2", 1, 0x3000, 0, 0, 0, 3, 7, 1, 1},
    // Exponential above 0x6000: period 4 << shift.
    {"attack_exp_slow_above_6000", 1, 0x8000 | 0x3000, 0, 0x6001, 0, 7, 0x6001, 1, 7},
    {"attack_exp_step_at_period", 1, 0x8000 | 0x3000, 0, 0x6001, 7, 1, 0x6008, 1, 0},
    {"attack_exp_fast_below", 1, 0x8000 | 0x3000, 0, 0x100, 1, 1, 0x107, 1, 0},
    // At 0x6000 itself the period is still 1 << shift.
    {"attack_exp_fast_at_6000", 1, 0x8000 | 0x3000, 0, 0x6000, 1, 1, 0x6007, 1, 0},
    // Decay D = 0: -8 << 11 scaled by the level: 0x7FFF - 16383 = 16384.
    {"decay_d0_exp", 2, 0x0000, 0, 0x7FFF, 0, 1, 16384, 2, 0},
    // Reaching (L + 1) * 0x800 enters sustain.
    {"decay_to_sustain_level", 2, 0x0007, 0, 0x7FFF, 0, 1, 16384, 3, 0},
    // D = 15: period 16; -8 << 0 scaled: 0x4000 * -8 / 32768 = -4.
    {"decay_d15_period16", 2, 0x00F0, 0, 0x4000, 15, 1, 0x3FFC, 2, 0},
    {"decay_d15_waits", 2, 0x00F0, 0, 0x4000, 0, 15, 0x4000, 2, 15},
    // Sustain increasing, rate 0: clamps at 0x7FFF, stays in sustain.
    {"sustain_inc_clamp", 3, 0, 0x0000, 0x7000, 0, 1, 0x7FFF, 3, 0},
    // Sustain decreasing linear, rate 0x2C: (0 - 8) << 0 = -8.
    {"sustain_dec_linear", 3, 0, 0x4000 | (0x2C << 6), 100, 0, 2, 84, 3, 0},
    {"sustain_dec_linear_floor_0", 3, 0, 0x4000 | (0x2C << 6), 5, 0, 1, 0, 3, 0},
    // Sustain decreasing exponential, rate 0: -16384 * 0x4000 / 32768.
    {"sustain_dec_exp", 3, 0, 0xC000, 0x4000, 0, 1, 0x2000, 3, 0},
    // Sustain increasing exponential: period 4 above 0x6000.
    {"sustain_inc_exp_slow", 3, 0, 0x8000 | (0x2C << 6), 0x7000, 0, 3, 0x7000, 3, 3},
    {"sustain_inc_exp_step", 3, 0, 0x8000 | (0x2C << 6), 0x7000, 0, 4, 0x7007, 3, 0},
    {"sustain_inc_exp_fast_at_6000", 3, 0, 0x8000 | (0x2C << 6), 0x6000, 0, 1, 0x6007, 3, 0},
    // Release linear, bits 0: -8 << 11 per frame; ends the voice at 0.
    {"release_linear_ends", 4, 0, 0x0000, 20000, 0, 1, 3616, 4, 0},
    {"release_linear_to_off", 4, 0, 0x0000, 20000, 0, 2, 0, 0, 0},
    // Release exponential, bits 0: -16384 * level / 32768.
    {"release_exp", 4, 0, 0x0020, 0x4000, 0, 1, 0x2000, 4, 0},
    // Release bits 12: shift 1, period 2; -8 << 0.
    {"release_bits12_period2", 4, 0, 0x000C, 100, 0, 2, 92, 4, 0},
    {"off_unchanged", 0, 0x00FF, 0, 1234, 5, 3, 1234, 0, 5},
};

INSTANTIATE_TEST_SUITE_P(Spu2, Envelope, ::testing::ValuesIn(kEnvCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- volume sweep ----

struct SweepCase {
  const char* name;
  u16 reg;
  i32 cur, count;
  u32 frames;
  i32 expect_cur, expect_count;
};

class Sweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(Sweep, Steps) {
  const SweepCase& c = GetParam();
  i32 cur = c.cur, count = c.count, got = 0;
  for (u32 i = 0; i < c.frames; ++i) got = spu2_sweep_step(c.reg, count, cur);
  EXPECT_EQ(cur, c.expect_cur) << c.name;
  EXPECT_EQ(got, c.expect_cur) << c.name;
  EXPECT_EQ(count, c.expect_count) << c.name;
}

const SweepCase kSweepCases[] = {
    // Linear increase, rate 0: 7 << 11.
    {"linear_up_rate0", 0x8000, 0, 0, 2, 28672, 0},
    {"linear_up_clamps", 0x8000, 30000, 0, 1, 0x7FFF, 0},
    // Linear increase, rate 0x31: shift 1, period 2, (7 - 1) << 0.
    {"linear_up_rate31_period2", 0x8031, 10, 0, 3, 16, 1},
    // Linear decrease, rate 0x2C: -8 a frame, floor 0.
    {"linear_down", 0xA02C, 100, 0, 3, 76, 0},
    {"linear_down_floor", 0xA02C, 3, 0, 1, 0, 0},
    // Exponential increase: period 4 << shift above 0x6000.
    {"exp_up_below_6000", 0xC02C, 0x100, 0, 1, 0x107, 0},
    {"exp_up_above_6000_waits", 0xC02C, 0x7000, 0, 3, 0x7000, 3},
    {"exp_up_above_6000_steps", 0xC02C, 0x7000, 0, 4, 0x7007, 0},
    // The slower period starts above 0x6000, not at it.
    {"exp_up_at_6000_steps_at_once", 0xC02C, 0x6000, 0, 1, 0x6007, 0},
    {"exp_up_at_6001_waits", 0xC02C, 0x6001, 0, 1, 0x6001, 1},
    // Exponential decrease: -8 << 11 scaled by the volume.
    {"exp_down_rate0", 0xE000, 0x4000, 0, 1, 0x2000, 0},
    {"exp_down_rounds_to_zero", 0xE02C, 100, 0, 1, 100, 0},  // -8 * 100 / 32768 -> 0
    {"exp_down_period_not_lengthened", 0xE030, 0x7000, 0, 2, 0x7000 - 7, 0},
};

INSTANTIATE_TEST_SUITE_P(Spu2, Sweep, ::testing::ValuesIn(kSweepCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- voices through batches ----

class Voices : public Spu2Test {
 protected:
  void SetUp() override {
    Spu2Test::SetUp();
    out.clear();
    spu2_set_sink([this](const i16* s, u32 n) { out.insert(out.end(), s, s + 2 * n); });
  }
  // A voice with a quick attack to full level that then holds it.
  void voice(u32 core, u32 v, u32 ssa, u32 pitch, u16 voll = 0x3FFF, u16 volr = 0x3FFF) {
    w_addr(voice_addr_reg(core, v, 0), ssa);
    w16(voice_reg(core, v, 4), pitch);
    w16(voice_reg(core, v, 6), 0x00FF);
    w16(voice_reg(core, v, 8), 0x0000);
    w16(voice_reg(core, v, 0), voll);
    w16(voice_reg(core, v, 2), volr);
  }
  void kon(u32 core, u32 mask) { spu2_write(reg(core, 0x1A0), mask, 4); }
  // Frame i of capture block b of a core in batch k (the clock started at 0).
  i16 capture(u32 core, u32 block, u32 k, u32 i) {
    static constexpr u32 kOff[8] = {0, 0x200, 0x400, 0x600, 0x1000, 0x1200, 0x1400, 0x1600};
    return static_cast<i16>(spu2.ram[core * 0x800 + kOff[block] + ((32 * k) & 0x1E0) + i]);
  }
  i16 left(u32 frame) { return out[2 * frame]; }
  i16 right(u32 frame) { return out[2 * frame + 1]; }
  std::vector<i16> out;
};

TEST_F(Voices, PitchOneBlockLasts28Frames) {
  put_flat_block(0x1000, 0, 1);  // 4096
  put_flat_block(0x1008, 0, 2);  // 8192
  put_flat_block(0x1010, 0, 3);
  voice(0, 1, 0x1000, 0x1000);
  kon(0, 1u << 1);
  run_to(0x6000);
  // Voice 1 lands in capture block 2: level 14336, 28672, then 32767.
  EXPECT_EQ(capture(0, 2, 1, 0), 1792);
  EXPECT_EQ(capture(0, 2, 1, 1), 3584);
  for (u32 i = 2; i < 28; ++i) EXPECT_EQ(capture(0, 2, 1, i), 4095) << i;
  for (u32 i = 28; i < 32; ++i) EXPECT_EQ(capture(0, 2, 1, i), 8191) << i;
  const Spu2Voice& v = spu2.cores[0].voices[1];
  EXPECT_EQ(v.block_addr, 0x1008u);
  EXPECT_EQ(v.next_block_addr, 0x1010u);
  EXPECT_EQ(v.nax, 0x1018u);
  EXPECT_EQ(v.counter, 0x4000u);
  EXPECT_EQ(v.phase, 3u);
}

TEST_F(Voices, PitchAbove3FFFPlaysAs3FFF) {
  for (u32 b = 0; b < 8; ++b) put_flat_block(0x1000 + 8 * b, 0, 1);
  voice(1, 5, 0x1000, 0x4000);
  voice(1, 6, 0x1000, 0xFFFF);
  voice(1, 7, 0x1000, 0x3FFF);
  kon(1, 7u << 5);
  run_to(0x6000);
  for (u32 i = 5; i <= 7; ++i) {
    const Spu2Voice& v = spu2.cores[1].voices[i];
    EXPECT_EQ(v.counter, 32u * 0x3FFF - 4 * 0x1C000) << i;
    EXPECT_EQ(v.block_addr, 0x1020u) << i;
  }
}

TEST_F(Voices, LinearInterpolation) {
  put_block(0x1000, 0, {1, 3, 1});  // 4096, 12288, 4096
  voice(0, 1, 0x1000, 0x800);
  kon(0, 1u << 1);
  run_to(0x6000);
  EXPECT_EQ(capture(0, 2, 1, 0), 1792);   // 14336 * 4096 >> 15
  EXPECT_EQ(capture(0, 2, 1, 1), 7168);   // 28672 * 8192 >> 15
  EXPECT_EQ(capture(0, 2, 1, 2), 12287);  // 32767 * 12288 >> 15
  EXPECT_EQ(capture(0, 2, 1, 3), 8191);   // 32767 * 8192 >> 15
}

TEST_F(Voices, LoopEndWithoutRepeatIsSilent) {
  put_flat_block(0x3000, 0x0100, 7);
  voice(0, 3, 0x3000, 0x1000);
  kon(0, 1u << 3);
  run_to(0x6000);
  for (u32 i = 0; i < 32; ++i) EXPECT_EQ(capture(0, 3, 1, i), 0) << i;
  EXPECT_EQ(spu2.cores[0].voices[3].phase, 0u);
  for (i16 s : out) EXPECT_EQ(s, 0);
}

TEST_F(Voices, LoopEndWithoutRepeatActsWhenDecodedIntoTheLookAhead) {
  put_flat_block(0x3000, 0, 7);
  put_flat_block(0x3008, 0, 7);
  put_flat_block(0x3010, 0x0100, 7);
  voice(0, 3, 0x3000, 0x1000);
  kon(0, 1u << 3);
  run_to(0x6000);
  // Frame 27 moves 0x3008 in and decodes the end block: silent from there.
  EXPECT_EQ(capture(0, 3, 1, 26), 28671);
  EXPECT_EQ(capture(0, 3, 1, 27), 0);
  EXPECT_EQ(spu2.cores[0].voices[3].phase, 0u);
  EXPECT_EQ(spu2.cores[0].voices[3].endx, 0);
}

TEST_F(Voices, LoopWithRepeatContinuesAtLsax) {
  put_flat_block(0x2000, 0x0400, 1);  // loop start, 4096
  put_flat_block(0x2008, 0x0300, 2);  // loop end + repeat, 8192
  voice(0, 1, 0x2000, 0x1000);
  kon(0, 1u << 1);
  run_to(0x6000);
  EXPECT_EQ(spu2.cores[0].voices[1].lsax, 0x2000u);
  EXPECT_EQ(r16(reg(0, 0x340)), 0u);  // the end block is playing, not played
  run_to(0xC000);
  // Global frames 28-55 play the end block, 56- the start block again.
  for (u32 i = 0; i < 24; ++i) EXPECT_EQ(capture(0, 2, 2, i), 8191) << i;
  for (u32 i = 24; i < 32; ++i) EXPECT_EQ(capture(0, 2, 2, i), 4095) << i;
  EXPECT_EQ(r16(reg(0, 0x340)), 2u);
  const Spu2Voice& v = spu2.cores[0].voices[1];
  EXPECT_EQ(v.block_addr, 0x2000u);
  EXPECT_EQ(v.phase, 3u);
  EXPECT_EQ(v.env_level, 0x7FFF);
}

TEST_F(Voices, LoopStartMovesLsaxOnlyWhileNotWritten) {
  struct Case {
    bool write_lsax;
    u32 lsax, next;
  };
  for (const Case& c : {Case{false, 0x4008, 0x4008}, Case{true, 0x4000, 0x4000}}) {
    SetUp();
    put_flat_block(0x4000, 0, 1);
    put_flat_block(0x4008, 0x0400, 1);
    put_flat_block(0x4010, 0x0300, 1);
    voice(0, 0, 0x4000, 0x1000);
    kon(0, 1);
    run_to(0x6000);
    if (c.write_lsax) w_addr(voice_addr_reg(0, 0, 4), 0x4000);
    run_to(0x6000 * 4);  // frame 111 decodes the block after the end block
    const Spu2Voice& v = spu2.cores[0].voices[0];
    EXPECT_EQ(v.lsax, c.lsax) << c.write_lsax;
    EXPECT_EQ(v.next_block_addr, c.next) << c.write_lsax;
  }
}

TEST_F(Voices, FixedVolumesAndMasterVolume) {
  struct Case {
    const char* name;
    u16 voll;
    u16 mvol;
    i16 expect;  // steady left output
  };
  const Case cases[] = {
      // v = 32767 * 28672 >> 15 = 28671; 0x7FFE * v >> 15 = 28669.
      {"voll_3fff_mvol_bit15", 0x3FFF, 0x8000, 28668},
      {"voll_3fff_mvol_ffff", 0x3FFF, 0xFFFF, 28668},
      {"voll_3fff_mvol_c123", 0x3FFF, 0xC123, 28668},
      {"voll_3fff_mvol_3fff", 0x3FFF, 0x3FFF, 28667},
      {"voll_4000_inverted", 0x4000, 0x8000, -28671},
      {"voll_0", 0x0000, 0x8000, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    put_flat_block(0x1000, 0x0700, 7);  // one block looping on itself
    voice(0, 0, 0x1000, 0x1000, c.voll, 0);
    w16(kBase + 0x760, c.mvol);
    kon(0, 1);
    run_to(0x6000);
    for (u32 i = 2; i < 32; ++i) {
      ASSERT_EQ(left(i), c.expect) << c.name << " frame " << i;
      ASSERT_EQ(right(i), 0) << c.name;
    }
  }
}

TEST_F(Voices, ThreeFullVoicesSaturate) {
  for (u32 v : {0u, 2u, 4u}) {
    for (u32 b = 0; b < 3; ++b) put_flat_block(0x1000 + 0x100 * v + 8 * b, 0x10, 7);  // 32767 from sample 1
    voice(1, v, 0x1000 + 0x100 * v, 0x1000);
  }
  kon(1, 0x15);
  run_to(0x6000);
  // 3 x 32764 = 98292 before MVOL 0x3FFF: 32767, not a wrapped value.
  for (u32 i = 2; i < 32; ++i) {
    EXPECT_EQ(left(i), 32767) << i;
    EXPECT_EQ(right(i), 32767) << i;
  }
  EXPECT_EQ(capture(1, 4, 1, 5), 32767);  // voices-only mix, saturated
}

TEST_F(Voices, AutoDmaInputWithBvolAndCapture) {
  for (u32 k = 0; k < 256; ++k) {
    put_iop16(0x8000 + 2 * k, 0x4000);
    put_iop16(0x8000 + 512 + 2 * k, static_cast<u16>(-0x2000));
  }
  w16(reg(0, 0x1B0), 1);
  w16(kBase + 0x760, 0x8000);  // MVOLL
  w16(kBase + 0x762, 0x8000);
  w16(kBase + 0x76C, 0x4000);  // BVOLL: half
  spu2_dma(0, 0x8000, 256, true, 4);
  run_to(0x6000);
  // (0x4000 * 0x4000 >> 15) = 0x2000, then * 0x7FFF >> 15.
  EXPECT_EQ(left(0), 8191);
  // (-0x2000 * 0x7FFF >> 15) = -8192, then -8192 * 0x7FFF >> 15.
  EXPECT_EQ(right(0), -8192);
  EXPECT_EQ(capture(0, 0, 1, 0), 0x4000);
  EXPECT_EQ(capture(0, 1, 1, 31), -0x2000);
  // Core 0's output feeds core 1's blocks 0 and 1.
  EXPECT_EQ(capture(1, 0, 1, 3), 8191);
  EXPECT_EQ(capture(1, 1, 1, 3), -8192);
  EXPECT_EQ(spu2.cores[0].adma_count, 256u - 32);
}

TEST_F(Voices, RingRunningDryAddsSilence) {
  for (u32 k = 0; k < 8; ++k) {
    put_iop16(0x8000 + 2 * k, 0x4000);
    put_iop16(0x8000 + 16 + 2 * k, 0x4000);
  }
  w16(reg(0, 0x1B0), 1);
  w16(kBase + 0x760, 0x8000);
  spu2_dma(0, 0x8000, 8, true, 4);  // 32 bytes: 8 frames
  run_to(0x6000);
  EXPECT_EQ(left(7), 16382);
  EXPECT_EQ(left(8), 0);
  EXPECT_EQ(spu2.cores[0].adma_count, 0u);
}

// Streams that end inside a batch, one of them wrapping IOP RAM: every
// frame plays once, in order, at BVOL (a negative one on the right), core
// 0's capture blocks 0 and 1 hold the input, the ring wraps every 512
// frames, and silence follows the last frame.
TEST_F(Voices, AutoDmaStreamsPlayEveryFrameInOrderAtBvol) {
  struct Stream {
    u32 address, frames;
  };
  for (const Stream st : {Stream{0x8000, 1003}, Stream{kIopRamSize - 0x300, 300}}) {
    SetUp();
    const auto sample = [](u32 t, u32 side) {
      return static_cast<i16>((t * 0x9E37u + side * 0x3C1Du) ^ (t & 4 ? 0x8000u : 0u));
    };
    // A stream moves in 1024-byte pieces: a piece's left halves, then its right.
    for (u32 t = 0; t < st.frames; ++t) {
      const u32 piece = t / 256, k = t % 256;
      const u32 n = std::min<u32>(4 * st.frames - 1024 * piece, 1024);
      const u32 at = st.address + 1024 * piece + 2 * k;
      put_iop16(at & kIopRamMask, static_cast<u16>(sample(t, 0)));
      put_iop16((at + n / 2) & kIopRamMask, static_cast<u16>(sample(t, 1)));
    }
    w16(reg(0, 0x1B0), 1);
    w16(kBase + 0x760, 0x8000);  // MVOL: 0x7FFF
    w16(kBase + 0x762, 0x8000);
    w16(kBase + 0x76C, 0x5555);  // BVOLL
    w16(kBase + 0x76E, 0xC000);  // BVOLR: -0x4000
    spu2_dma(0, st.address, st.frames, true, 4);
    const u32 batches = (st.frames + 31) / 32 + 1;
    for (u32 b = 1; b <= batches; ++b) {
      run_to(0x6000 * b);
      for (u32 i = 0; i < 32; ++i) {
        const u32 t = 32 * (b - 1) + i;
        const bool playing = t < st.frames;
        const i32 l = playing ? (sample(t, 0) * 0x5555) >> 15 : 0;
        const i32 r = playing ? (sample(t, 1) * -0x4000) >> 15 : 0;
        ASSERT_EQ(left(t), static_cast<i16>((l * 0x7FFF) >> 15)) << st.frames << " frame " << t;
        ASSERT_EQ(right(t), static_cast<i16>((r * 0x7FFF) >> 15)) << st.frames << " frame " << t;
        ASSERT_EQ(capture(0, 0, b, i), playing ? sample(t, 0) : 0) << st.frames << " frame " << t;
        ASSERT_EQ(capture(0, 1, b, i), playing ? sample(t, 1) : 0) << st.frames << " frame " << t;
      }
    }
    EXPECT_EQ(spu2.cores[0].adma_count, 0u);
    EXPECT_TRUE(spu2.cores[0].adma_queue.empty());
  }
}

TEST_F(Voices, CaptureBlocksMove32WordsAndWrapEvery512Frames) {
  (void)r16(reg(0, 0));
  for (u32 k = 1; k <= 17; ++k) {
    for (u32 a = 0x1000; a < 0x1200; ++a) spu2.ram[a] = 0x5A5A;
    run_to(0x6000 * k);
    std::vector<u32> written;
    for (u32 a = 0x1000; a < 0x1200; ++a) {
      if (spu2.ram[a] != 0x5A5A) written.push_back(a);
    }
    const u32 pos = (32 * k) & 0x1E0;
    ASSERT_EQ(written.size(), 32u) << k;
    EXPECT_EQ(written.front(), 0x1000 + pos) << k;
  }
}

TEST_F(Voices, SinkSeesExactly32FramesPerBatchFromTheFirstAccess) {
  std::vector<u32> counts;
  spu2_set_sink([&](const i16*, u32 n) { counts.push_back(n); });
  iop_clock.now = 12345;
  spu2_dma(0, 0, 4, false, -1);
  run_to(12345 + 0x6000 * 10 - 1);
  EXPECT_EQ(counts, std::vector<u32>(9, 32));
  spu2_set_sink(nullptr);
  run_to(12345 + 0x6000 * 12);  // without a sink the batches still run
  EXPECT_EQ(batches, 12u);
}

}  // namespace
