/*
 * Keeps the sound RAM in one zero-initialised static array handed out by pointer, and writes the
 * recording as a bare 44-byte WAV header.
 */
#include "spu2/spu2_least.h"

#include <cstdio>

namespace {

u16 g_ram[kSpu2RamWords];

// Splits by shifts, so the file is little-endian, as WAV requires, whatever the host's byte order.
void put_u16(std::FILE* f, u16 v) {
  const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
  std::fwrite(b, 1, 2, f);
}

void put_u32(std::FILE* f, u32 v) {
  put_u16(f, static_cast<u16>(v));
  put_u16(f, static_cast<u16>(v >> 16));
}

}  // namespace

u16* spu2_ram() { return g_ram; }

// No voice plays yet, so the recording is empty: a header and no samples.
void spu2_write_wav(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  constexpr u32 kRate = 48000;
  constexpr u16 kChannels = 2;
  constexpr u16 kBits = 16;
  constexpr u32 kDataBytes = 0;
  std::fwrite("RIFF", 1, 4, f);
  // Counts the bytes after this field: 4 for WAVE, 24 for the fmt chunk, 8 for the data chunk's
  // header.
  put_u32(f, 36 + kDataBytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  put_u32(f, 16);
  put_u16(f, 1);  // PCM
  put_u16(f, kChannels);
  put_u32(f, kRate);
  put_u32(f, kRate * kChannels * kBits / 8);
  put_u16(f, kChannels * kBits / 8);
  put_u16(f, kBits);
  std::fwrite("data", 1, 4, f);
  put_u32(f, kDataBytes);
  std::fclose(f);
}

void spu2_dump_voices() {}
