#pragma once
// The memory card in slot 1 (SIO2 port 2): a raw image file read whole at the
// first SIO2 reset and written back whole through a temporary file and a
// rename, so the card file is never left half written.
#include <cstddef>
#include <string>
#include <vector>

#include "runtime/types.h"

namespace ps2::sio2 {

inline constexpr std::size_t kMemcardSize = 0x840000;  // 16384 pages of 528 bytes
inline constexpr std::size_t kMemcardPage = 528;
inline constexpr std::size_t kMemcardBlock = 16 * kMemcardPage;
inline constexpr u32 kMemcardSaveDelay = 50;  // fields after the last change

struct Memcard {
  std::vector<u8> image;
  bool loaded = false;
  u64 position = 0;
  u8 terminator = 0x55;
  bool dirty = false;
  u32 frames_since_write = 0;
  std::string path;
};

extern Memcard memcard;

// Size of a file; false when the query failed. Replaceable for tests.
using MemcardSizeQuery = bool (*)(const std::string& path, u64& size);
void memcard_set_size_query(MemcardSizeQuery query);  // nullptr = the file system

// Reads `path` into the image (blank 0xFF where the file gives nothing).
void memcard_load(const std::string& path);
// The card transfer on port 2; false when the port answers as no device.
bool memcard_transfer(const u8* tx, std::size_t count, u8* reply, std::size_t rx);
// The acknowledge reply: ... 00 2B terminator, inside rx bytes.
void memcard_reply_ack(u8* reply, std::size_t rx);
// Writes the image through "path.tmp"; true on success.
bool memcard_save();

}  // namespace ps2::sio2

// Once per field: saves the card 50 fields after its last change.
void memcard_autosave_tick();
// Saves a loaded card that holds unsaved changes; run at a normal exit.
void memcard_flush_at_exit();
