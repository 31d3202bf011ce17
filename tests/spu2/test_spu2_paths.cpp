// The forms of the block decoder and the mix against each other: every
// scene plays on the SSE2 form (the reference) and on each wider form this
// host runs, from the same start; the sound, every voice record and sound
// RAM must match after every batch.
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/cpu_features.h"
#include "spu2_fixture.h"

namespace spu2test {
namespace {

struct Rng {
  u64 s;
  u32 next() {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<u32>(s >> 33);
  }
  u32 below(u32 n) { return next() % n; }
};

struct Scene {
  const char* name;
  u32 voices[2];    // voices 0..n-1 of each core play
  u64 seed;
  bool any_shift;   // shifts 13-15 too (else only what encoders write)
  bool wide_hist;   // some voices get a history outside 16 bits (a loaded state's)
  bool edge_hist;   // some voices get histories at the 16-bit bounds
  bool wrap;        // some voices play blocks that wrap at the end of sound RAM
  u32 batches;
};

// Around the decoder's groups of eight lanes, and its 16 + 8 split.
constexpr Scene kScenes[] = {
    {"one_voice", {1, 0}, 1, false, false, false, false, 24},
    {"seven_and_eight", {7, 8}, 2, false, false, false, false, 24},
    {"nine_and_fifteen", {9, 15}, 3, false, false, false, false, 24},
    {"sixteen_and_seventeen", {16, 17}, 4, false, false, false, false, 24},
    {"twenty_three_and_all", {23, 24}, 5, false, false, false, false, 24},
    {"all_any_shift", {24, 24}, 6, true, false, false, false, 24},
    {"all_wide_history", {24, 24}, 7, false, true, false, false, 16},
    {"all_edge_history", {24, 24}, 8, true, false, true, false, 16},
    {"all_wrapping", {24, 24}, 9, true, false, false, true, 16},
    {"mixed_everything", {20, 12}, 10, true, true, true, true, 32},
};

constexpr u32 kBlocks = 128;
constexpr u32 kBlockBase = 0x20000;
constexpr u32 kWrapAt[] = {0xFFFF8, 0xFFFFD, 0xFFFF0};

// Random blocks with every filter (5-7 play as 4), loop flags, and loud
// blocks that clamp; the last block loops to the first.
void write_blocks(Rng& rng, bool any_shift) {
  for (u32 b = 0; b < kBlocks; ++b) {
    const u32 at = kBlockBase + 8 * b;
    const u32 filter = rng.below(8);
    const u32 shift = any_shift ? rng.below(16) : rng.below(13);
    u16 flags = b == 0 ? 0x0400 : 0;
    if (b == kBlocks - 1) flags = 0x0300;
    else if (rng.below(40) == 0) flags = 0x0400;
    spu2.ram[at] = static_cast<u16>(flags | (filter << 4) | shift);
    const u32 loud = rng.below(8);
    for (u32 w = 1; w < 8; ++w) {
      spu2.ram[at + w] = loud == 0 ? 0x7777 : loud == 1 ? 0x8888 : static_cast<u16>(rng.next());
    }
  }
  // Data across the end of sound RAM and on from its start.
  for (u32 w = 0xFFFE0; w < kSpu2RamWords; ++w) spu2.ram[w] = static_cast<u16>(rng.next());
  for (u32 w = 0; w < 16; ++w) spu2.ram[w] = static_cast<u16>(rng.next());
  for (const u32 at : kWrapAt) spu2.ram[at] = static_cast<u16>((rng.below(5) << 4) | rng.below(13));
}

void start(const Scene& s, Rng& rng) {
  write_blocks(rng, s.any_shift);
  static constexpr u16 kPitch[] = {0x3FFF, 0x4000, 0x1000, 0x0800, 0x2ABC, 0xFFFF, 0x0123, 0x1FFF};
  static constexpr u16 kAdsr1[] = {0x80F4, 0x00FF, 0x7F0A, 0x0F2F, 0x8A00};
  static constexpr u16 kAdsr2[] = {0x5FC0, 0x9FC6, 0x1FE1, 0x40C3, 0xC0D2};
  static constexpr u16 kVol[] = {0xC07F, 0x8010, 0x3FFF, 0x4000, 0xA020, 0xE001, 0x9000, 0x1234};
  for (u32 core = 0; core < 2; ++core) {
    for (u32 v = 0; v < s.voices[core]; ++v) {
      u32 at = kBlockBase + 8 * rng.below(kBlocks);
      if (s.wrap && v % 5 == 2) at = kWrapAt[rng.below(3)];
      w_addr(voice_addr_reg(core, v, 0), at);
      w16(voice_reg(core, v, 4), rng.below(3) == 0 ? rng.below(0x4000) : kPitch[rng.below(8)]);
      w16(voice_reg(core, v, 6), kAdsr1[rng.below(5)]);
      w16(voice_reg(core, v, 8), kAdsr2[rng.below(5)]);
      w16(voice_reg(core, v, 0), kVol[rng.below(8)]);
      w16(voice_reg(core, v, 2), kVol[rng.below(8)]);
      spu2.cores[core].voices[v].key_on_pending = 1;
    }
    w16(kBase + (core == 0 ? 0x760 : 0x788), 0x3FFF);  // MVOL
    w16(kBase + (core == 0 ? 0x762 : 0x78A), 0x2000);
  }
}

// What one batch leaves: the sound, both cores' voices and the blocks' end
// flags, the capture areas.
struct After {
  std::vector<i16> sound;
  std::vector<u8> voices;
  std::vector<u16> low_ram;
  bool operator==(const After&) const = default;
};

// The batches of `got` against `want`, stopping at the first that differs.
void expect_same(const std::vector<After>& got, const std::vector<After>& want, const char* scene) {
  ASSERT_EQ(got.size(), want.size()) << scene;
  for (u32 b = 0; b < want.size(); ++b) {
    EXPECT_EQ(got[b].sound, want[b].sound) << scene << " batch " << b;
    EXPECT_EQ(got[b].voices, want[b].voices) << scene << " batch " << b;
    EXPECT_EQ(got[b].low_ram, want[b].low_ram) << scene << " batch " << b;
    if (got[b] != want[b]) return;
  }
}

class Spu2PathsTest : public Spu2Test {
 protected:
  void TearDown() override { spu2_select_path(saved_); }

  // `armed`: core 0's IRQ enabled at an address nothing reads or writes, so
  // that the batch takes its tests in the cores' order.
  std::vector<After> play(const Scene& s, bool armed = false) {
    SetUp();
    Rng rng{s.seed * 0x9E3779B97F4A7C15ull + 1};
    start(s, rng);
    if (armed) {
      w_addr(reg(0, 0x19C), 0x80000);
      w16(reg(0, 0x19A), 0x40);
    }
    std::vector<i16> heard;
    spu2_set_sink([&](const i16* samples, u32 frames) { heard.assign(samples, samples + 2 * frames); });
    std::vector<After> out;
    for (u32 b = 0; b < s.batches; ++b) {
      if (b == 3) {
        // As a loaded state could leave them.
        for (u32 core = 0; core < 2; ++core) {
          for (u32 v = 0; v < s.voices[core]; ++v) {
            Spu2Voice& voice = spu2.cores[core].voices[v];
            if (s.wide_hist && v % 4 == 1) {
              voice.hist1 = v % 8 == 1 ? 40000 : -32769;
              voice.hist2 = -50000;
            }
            if (s.edge_hist && v % 4 == 3) {
              voice.hist1 = v % 8 == 3 ? 32767 : -32768;
              voice.hist2 = v % 8 == 3 ? 32767 : -32768;
            }
          }
        }
      }
      spu2_batch(IopEventArgs{kIopEventSpu2Batch, 0, 0, 0, 0});
      iop_clock.heap.clear();
      After a;
      a.sound = heard;
      for (const Spu2Core& c : spu2.cores) {
        const u8* p = reinterpret_cast<const u8*>(c.voices);
        a.voices.insert(a.voices.end(), p, p + sizeof c.voices);
      }
      const u8* e = &spu2.block_end[0][0][0];
      a.voices.insert(a.voices.end(), e, e + sizeof spu2.block_end);
      a.low_ram.assign(spu2.ram, spu2.ram + 0x1000);
      out.push_back(std::move(a));
      for (u32 core = 0; core < 2; ++core) {
        for (u32 v = 0; v < s.voices[core]; ++v) {
          if (spu2.cores[core].voices[v].phase == 0) spu2.cores[core].voices[v].key_on_pending = 1;
        }
      }
    }
    spu2_set_sink(nullptr);
    return out;
  }

  const Spu2Path saved_ = spu2_path();
};

TEST_F(Spu2PathsTest, TheWidestFormIsChosen) {
  const bool bw = (ps2::cpu::read_cpuid().leaf7_ebx & ps2::cpu::kAvx512BwBit) != 0;
  Spu2Path widest = Spu2Path::Sse2;
  if (ps2::cpu::has_avx2_fma()) widest = ps2::cpu::has_avx512() && bw ? Spu2Path::Avx512 : Spu2Path::Avx2;
  EXPECT_EQ(saved_, widest);
  EXPECT_TRUE(spu2_select_path(Spu2Path::Sse2));
  EXPECT_EQ(spu2_path(), Spu2Path::Sse2);
}

TEST_F(Spu2PathsTest, EveryFormPlaysEverySceneAsTheSse2Form) {
  if (!spu2_select_path(Spu2Path::Avx2)) GTEST_SKIP() << "this host runs only the SSE2 form";
  for (const Spu2Path path : {Spu2Path::Avx2, Spu2Path::Avx512}) {
    if (!spu2_select_path(path)) continue;
    for (const Scene& s : kScenes) {
      ASSERT_TRUE(spu2_select_path(Spu2Path::Sse2));
      const std::vector<After> reference = play(s);
      ASSERT_TRUE(spu2_select_path(path));
      expect_same(play(s), reference, s.name);
      if (HasFailure()) return;
    }
  }
}

// With an IRQ test that can fire, core 0 runs whole before core 1; without,
// both cores decode together. The IRQ never fires here, so both give the
// same batches, on every form.
TEST_F(Spu2PathsTest, ArmedAndUnarmedBatchesAgreeOnEveryForm) {
  for (const Spu2Path path : {Spu2Path::Sse2, Spu2Path::Avx2, Spu2Path::Avx512}) {
    if (!spu2_select_path(path)) continue;
    for (const Scene& s : kScenes) {
      const std::vector<After> unarmed = play(s);
      expect_same(play(s, true), unarmed, s.name);
      EXPECT_EQ(spu2.cores[0].irq_flag, 0) << s.name;
      if (HasFailure()) return;
    }
  }
}

// The scenes do what they are for: the sound clamps and voices play blocks
// at the end of sound RAM.
TEST_F(Spu2PathsTest, TheScenesReachTheirCases) {
  ASSERT_TRUE(spu2_select_path(Spu2Path::Sse2));
  const std::vector<After> r = play(kScenes[std::size(kScenes) - 1]);
  bool loud = false, wrapped = false;
  for (const After& a : r) {
    for (const i16 x : a.sound) loud |= x == 32767 || x == -32768;
    for (size_t at = 0; at + sizeof(Spu2Voice) <= 2 * sizeof Spu2Core::voices; at += sizeof(Spu2Voice)) {
      u32 block = 0;
      std::memcpy(&block, a.voices.data() + at + offsetof(Spu2Voice, block_addr), 4);
      wrapped |= block >= 0xFFFF0;
    }
  }
  EXPECT_TRUE(loud);
  EXPECT_TRUE(wrapped);
}

}  // namespace
}  // namespace spu2test
