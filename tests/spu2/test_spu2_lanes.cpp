// Many voices mixed in one batch: every voice's record must evolve exactly as
// when it plays alone, and the output must stay the same sample for sample.
#include <cstring>
#include <vector>

#include "spu2_fixture.h"

namespace spu2test {
namespace {

constexpr u32 kBatches = 48;

// Blocks of every filter and shift, loop flags, and loud blocks that clamp.
void write_blocks() {
  for (u32 b = 0; b < 96; ++b) {
    const u32 at = 0x10000 + 8 * b;
    const u32 filter = b % 6;  // 5 plays as 4
    const u32 shift = b % 16 < 13 ? (b * 7) % 13 : b % 16;
    u16 flags = 0;
    if (b == 0 || b == 48) flags = 0x0400;
    if (b == 47) flags = 0x0300;  // loop end, repeat
    if (b == 95) flags = 0x0100;  // loop end, no repeat: release
    spu2.ram[at] = static_cast<u16>(flags | (filter << 4) | shift);
    for (u32 w = 1; w < 8; ++w) {
      u16 bits = static_cast<u16>(0x9E37u * (b * 8 + w) + 0x7F4Au * b);
      if (b % 7 == 3) bits = 0x7777;  // saturates the prediction
      if (b % 11 == 5) bits = 0x8888;
      spu2.ram[at + w] = bits;
    }
  }
}

struct VoiceSetup {
  u32 core, voice;
  u32 start;
  u16 pitch, adsr1, adsr2, voll, volr;
};

std::vector<VoiceSetup> setups() {
  static constexpr u16 kPitch[] = {0x3FFF, 0x4000, 0x1000, 0x0800, 0x2ABC, 0x3FFF, 0xFFFF, 0x0123};
  static constexpr u16 kAdsr1[] = {0x80F4, 0x00FF, 0x7F0A, 0x0F2F};
  static constexpr u16 kAdsr2[] = {0x5FC0, 0x9FC6, 0x1FE1, 0x40C3, 0xC0D2};
  static constexpr u16 kVol[] = {0xC07F, 0x8010, 0x3FFF, 0x4000, 0xA020, 0xE001, 0x9000, 0x1234};
  std::vector<VoiceSetup> out;
  for (u32 core = 0; core < 2; ++core) {
    for (u32 v = 0; v < kSpu2Voices; ++v) {
      const u32 n = core * kSpu2Voices + v;
      out.push_back({core, v, 0x10000 + 8 * ((n * 5) % 96), kPitch[n % 8], kAdsr1[n % 4], kAdsr2[n % 5],
                     kVol[n % 8], kVol[(n + 3) % 8]});
    }
  }
  return out;
}

std::vector<u8> record(const Spu2Voice& v) {
  std::vector<u8> bytes(sizeof(Spu2Voice));
  std::memcpy(bytes.data(), &v, sizeof v);
  return bytes;
}

class Spu2LanesTest : public Spu2Test {
 protected:
  // Keys on the chosen voices; the others stay silent.
  void start(const std::vector<VoiceSetup>& chosen) {
    write_blocks();
    for (const VoiceSetup& s : chosen) {
      w_addr(voice_addr_reg(s.core, s.voice, 0), s.start);
      w16(voice_reg(s.core, s.voice, 4), s.pitch);
      w16(voice_reg(s.core, s.voice, 6), s.adsr1);
      w16(voice_reg(s.core, s.voice, 8), s.adsr2);
      w16(voice_reg(s.core, s.voice, 0), s.voll);
      w16(voice_reg(s.core, s.voice, 2), s.volr);
      spu2.cores[s.core].voices[s.voice].key_on_pending = 1;
    }
    for (u32 core = 0; core < 2; ++core) {
      w16(kBase + (core == 0 ? 0x760 : 0x788), 0x3FFF);  // MVOL
      w16(kBase + (core == 0 ? 0x762 : 0x78A), 0x2000);
    }
  }

  // Runs one batch by hand and keys on again every voice of `chosen` that
  // went silent.
  void batch(const std::vector<VoiceSetup>& chosen) {
    spu2_batch(IopEventArgs{kIopEventSpu2Batch, 0, 0, 0, 0});
    iop_clock.heap.clear();
    for (const VoiceSetup& s : chosen) {
      Spu2Voice& v = spu2.cores[s.core].voices[s.voice];
      if (v.phase == 0) v.key_on_pending = 1;
    }
  }

  // Plays `chosen` together for `batches` batches, then each voice alone: its
  // record must match after every batch.
  void expect_each_alone(const std::vector<VoiceSetup>& chosen, u32 batches) {
    std::vector<std::vector<std::vector<u8>>> together(chosen.size());
    SetUp();
    start(chosen);
    for (u32 b = 0; b < batches; ++b) {
      batch(chosen);
      for (u32 n = 0; n < chosen.size(); ++n) {
        together[n].push_back(record(spu2.cores[chosen[n].core].voices[chosen[n].voice]));
      }
    }
    for (u32 n = 0; n < chosen.size(); ++n) {
      SetUp();
      const std::vector<VoiceSetup> one = {chosen[n]};
      start(one);
      for (u32 b = 0; b < batches; ++b) {
        batch(one);
        ASSERT_EQ(record(spu2.cores[chosen[n].core].voices[chosen[n].voice]), together[n][b])
            << chosen.size() << " voices, core " << chosen[n].core << " voice " << chosen[n].voice << " batch " << b;
      }
    }
  }
};

TEST_F(Spu2LanesTest, EveryVoiceMatchesItselfPlayingAlone) { expect_each_alone(setups(), kBatches); }

// Cores with part of their lanes busy, at and around the group sizes of
// the block decoder (8 lanes).
TEST_F(Spu2LanesTest, PartlyBusyCoresMatchEachVoiceAlone) {
  for (const u32 count : {1u, 7u, 8u, 9u, 16u, 17u, 23u}) {
    std::vector<VoiceSetup> chosen;
    for (const VoiceSetup& s : setups()) {
      if (s.voice < count) chosen.push_back(s);
    }
    expect_each_alone(chosen, 16);
    if (HasFatalFailure()) return;
  }
}

u64 fnv(u64 h, const void* data, size_t bytes) {
  const u8* p = static_cast<const u8*>(data);
  for (size_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
  return h;
}

// Values of the straightforward voice-by-voice mixer.
TEST_F(Spu2LanesTest, OutputAndStateKeepTheirValues) {
  std::vector<i16> heard;
  spu2_set_sink([&](const i16* samples, u32 frames) { heard.insert(heard.end(), samples, samples + 2 * frames); });
  const std::vector<VoiceSetup> all = setups();
  start(all);
  u64 voices_hash = 0xCBF29CE484222325ull;
  for (u32 b = 0; b < kBatches; ++b) {
    batch(all);
    for (const Spu2Core& c : spu2.cores) voices_hash = fnv(voices_hash, c.voices, sizeof c.voices);
  }
  ASSERT_EQ(heard.size(), 2u * kSpu2BatchFrames * kBatches);
  const u64 out_hash = fnv(0xCBF29CE484222325ull, heard.data(), heard.size() * sizeof(i16));
  const u64 ram_hash = fnv(0xCBF29CE484222325ull, spu2.ram, 0x1000 * sizeof(u16));
  EXPECT_EQ(out_hash, 0x451EAA9CD7E5F30Cull);
  EXPECT_EQ(voices_hash, 0xD1E1BBF5D996BC7Dull);
  EXPECT_EQ(ram_hash, 0x433820ECD37ABD3Eull);
}

// Voices keyed on together hold the same two blocks as spu2_decode_block
// gives for each, also for blocks that wrap at the end of sound RAM.
TEST_F(Spu2LanesTest, KeyOnBlocksMatchTheBlockDecoder) {
  write_blocks();
  static constexpr u32 kStart[] = {0x10000, 0x10008, 0x10018, 0x100A0, 0x10130, 0xFFFFA, 0xFFFF8, 0xFFFF0,
                                   0x10003, 0x10200, 0x10058, 0x102E8};
  for (u32 w = 0xFFFE0; w <= 0xFFFFF; ++w) spu2.ram[w] = static_cast<u16>(0x5A3C * w + 0x1234);
  spu2.ram[0xFFFF8] = 0x0042;
  spu2.ram[0xFFFFA] = 0x0035;
  for (u32 w = 0; w < 8; ++w) spu2.ram[w] = static_cast<u16>(0x3C5A * w + 0x0F1E);
  for (u32 n = 0; n < std::size(kStart); ++n) {
    const u32 core = n % 2, voice = n / 2 + 3 * (n % 3);
    w_addr(voice_addr_reg(core, voice, 0), kStart[n]);
    w16(voice_reg(core, voice, 4), 0);  // stays on its first block
    w16(voice_reg(core, voice, 6), 0x00FF);
    spu2.cores[core].voices[voice].key_on_pending = 1;
  }
  spu2_batch(IopEventArgs{kIopEventSpu2Batch, 0, 0, 0, 0});
  for (u32 n = 0; n < std::size(kStart); ++n) {
    const u32 core = n % 2, voice = n / 2 + 3 * (n % 3);
    i16 expected[56];
    i32 h1 = 0, h2 = 0;
    spu2_decode_block(kStart[n], expected, h1, h2);
    const Spu2Voice& v = spu2.cores[core].voices[voice];
    spu2_decode_block(v.next_block_addr, expected + 28, h1, h2);
    EXPECT_EQ(std::vector<i16>(v.samples, v.samples + 56), std::vector<i16>(expected, expected + 56))
        << "start 0x" << std::hex << kStart[n];
    EXPECT_EQ(v.hist1, h1);
    EXPECT_EQ(v.hist2, h2);
  }
}

// Full groups of key-on blocks against spu2_decode_block: shifts an encoder
// writes only, one lane with a shift above 12 among them, blocks wrapping
// at the end of sound RAM, filters above 4.
TEST_F(Spu2LanesTest, FullGroupsMatchTheBlockDecoder) {
  struct GroupCase {
    const char* name;
    u32 odd_shift;  // given to voice 7's first block; 0: none
    bool wrap;      // voice 3 starts 3 words before the end of sound RAM
  };
  static constexpr GroupCase kGroups[] = {
      {"shifts_up_to_12", 0, false}, {"one_shift_13", 13, false}, {"one_shift_15", 15, false},
      {"wrapping_block", 0, true},   {"wrapping_and_shift_14", 14, true},
  };
  for (const GroupCase& g : kGroups) {
    SetUp();
    for (u32 v = 0; v < kSpu2Voices; ++v) {
      const u32 at = 0x30000 + 0x40 * v;
      for (u32 b = 0; b < 2; ++b) {
        const u32 shift = v == 7 && b == 0 && g.odd_shift != 0 ? g.odd_shift : (v * 3 + b * 5) % 13;
        spu2.ram[at + 8 * b] = static_cast<u16>((((v + b) % 7) << 4) | shift);
        for (u32 w = 1; w < 8; ++w) {
          spu2.ram[at + 8 * b + w] = static_cast<u16>(0x9E37u * (at + 8 * b + w) + 0x1F3Du * v);
        }
      }
    }
    const u32 wrap_at = 0xFFFFD;
    if (g.wrap) {
      for (u32 w = 0; w < 8; ++w) spu2.ram[(wrap_at + w) & kSpu2AddrMask] = static_cast<u16>(0x7A31u * w + 0x0C5E);
      spu2.ram[wrap_at] = 0x0047;
    }
    for (u32 v = 0; v < kSpu2Voices; ++v) {
      w_addr(voice_addr_reg(0, v, 0), g.wrap && v == 3 ? wrap_at : 0x30000 + 0x40 * v);
      w16(voice_reg(0, v, 4), 0);
      w16(voice_reg(0, v, 6), 0x00FF);
      spu2.cores[0].voices[v].key_on_pending = 1;
    }
    spu2_batch(IopEventArgs{kIopEventSpu2Batch, 0, 0, 0, 0});
    iop_clock.heap.clear();
    for (u32 v = 0; v < kSpu2Voices; ++v) {
      const Spu2Voice& voice = spu2.cores[0].voices[v];
      i16 expected[56];
      i32 h1 = 0, h2 = 0;
      spu2_decode_block(voice.block_addr, expected, h1, h2);
      spu2_decode_block(voice.next_block_addr, expected + 28, h1, h2);
      EXPECT_EQ(std::vector<i16>(voice.samples, voice.samples + 56), std::vector<i16>(expected, expected + 56))
          << g.name << " voice " << v;
      EXPECT_EQ(voice.hist1, h1) << g.name << " voice " << v;
      EXPECT_EQ(voice.hist2, h2) << g.name << " voice " << v;
    }
  }
}

// A loaded state may put the counter past its block or the filter history
// outside 16 bits; such voices take the plain path and must come out as the
// straightforward mixer had them.
TEST_F(Spu2LanesTest, StateOutsideTheUsualRangesKeepsItsValues) {
  std::vector<i16> heard;
  spu2_set_sink([&](const i16* samples, u32 frames) { heard.insert(heard.end(), samples, samples + 2 * frames); });
  const std::vector<VoiceSetup> all = setups();
  start(all);
  for (u32 b = 0; b < 4; ++b) batch(all);
  for (u32 n = 0; n < all.size(); n += 3) {
    Spu2Voice& v = spu2.cores[all[n].core].voices[all[n].voice];
    if (n % 2 == 0) {
      v.counter = 3 * kSpu2BlockSpan + 0x123;
    } else {
      v.hist1 = 0x12345;
      v.hist2 = -0x23456;
    }
  }
  u64 voices_hash = 0xCBF29CE484222325ull;
  for (u32 b = 0; b < 8; ++b) {
    batch(all);
    for (const Spu2Core& c : spu2.cores) voices_hash = fnv(voices_hash, c.voices, sizeof c.voices);
  }
  const u64 out_hash = fnv(0xCBF29CE484222325ull, heard.data(), heard.size() * sizeof(i16));
  EXPECT_EQ(out_hash, 0x0226BD987AA9AB95ull);
  EXPECT_EQ(voices_hash, 0xE9FB2BB6DEC21D7Bull);
}

}  // namespace
}  // namespace spu2test
