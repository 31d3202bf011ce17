/*
 * Answers memory card commands from an image held in memory and writes that image back to its file
 * later. Commands set and advance one byte position in the shared `memcard`, and a write or erase
 * marks it dirty. memcard_load has to run first, since a transfer returns false until then. The
 * autosave tick saves after a quiet period, and the exit handler saves what is still dirty.
 */
#include "sio2/memcard.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "runtime/os.h"

namespace ps2::sio2 {

Memcard memcard;

namespace {

MemcardSizeQuery g_size_query = ps2::os::file_size;

bool trace_mc() {
  static const bool on = std::getenv("PS2_TRACE_MC") != nullptr;
  return on;
}

void put(u8* reply, std::size_t rx, std::size_t k, u8 v) {
  if (k < rx) reply[k] = v;
}

// Restarting the count at each change puts one save after a run of writes instead of many during
// it.
void changed() {
  memcard.dirty = true;
  memcard.frames_since_write = 0;
}

void remove_quietly(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove(std::filesystem::path(path), ec);
}

}  // namespace

void memcard_set_size_query(MemcardSizeQuery query) { g_size_query = query ? query : ps2::os::file_size; }

void memcard_load(const std::string& path) {
  memcard.path = path;
  // The blank fill comes before the read, so a missing or short file leaves 0xFF in the rest.
  memcard.image.assign(kMemcardSize, 0xFF);
  u64 size = 0;
  const bool sized = g_size_query(path, size);
  bool read_ok = false;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    read_ok = std::fread(memcard.image.data(), 1, kMemcardSize, f) == kMemcardSize;
    std::fclose(f);
  }
  memcard.loaded = true;
  // Only a longer file gets here, since a shorter one fails the full read; its first kMemcardSize
  // bytes are used.
  if (read_ok && sized && size != kMemcardSize)
    std::fprintf(stderr, "[mc] WARNING: %s has %llu bytes, expected %zu (INVALID card image)\n", path.c_str(),
                 static_cast<unsigned long long>(size), kMemcardSize);
  std::fprintf(stderr, "[mc] card in slot 1: %s%s\n", path.c_str(), read_ok ? "" : " (new, unformatted)");
  // A second load must not register the exit handler again.
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(memcard_flush_at_exit);
  }
}

void memcard_reply_ack(u8* reply, std::size_t rx) {
  if (rx == 0) return;
  if (rx == 1) {
    reply[0] = memcard.terminator;
    return;
  }
  // With rx = 5 the reply gets 00 at 2, 2B at 3 and the terminator at 4. Bytes 0 and 1 stay as the
  // caller filled them.
  for (std::size_t k = 2; k + 2 < rx; ++k) reply[k] = 0x00;
  reply[rx - 2] = 0x2B;
  reply[rx - 1] = memcard.terminator;
}

bool memcard_transfer(const u8* t, std::size_t count, u8* reply, std::size_t rx) {
  if (!memcard.loaded || count < 2 || t[0] != 0x81) return false;
  const u8 cmd = t[1];
  if (trace_mc())
    std::fprintf(stderr, "[mc] cmd %02X in %zu out %zu page %zu\n", cmd, count, rx,
                 static_cast<std::size_t>(memcard.position / kMemcardPage));
  const std::size_t n = count > 2 ? t[2] : 0;
  switch (cmd) {
    case 0x21:
    case 0x22:
    case 0x23: {
      u32 page = 0;
      if (count >= 6) page = static_cast<u32>(t[2]) | static_cast<u32>(t[3]) << 8 | static_cast<u32>(t[4]) << 16 |
                             static_cast<u32>(t[5]) << 24;
      // Keeps the position inside the image: page 0x3FFF starts at 8650224, one page before the
      // end. A command under 6 bytes selects page 0.
      page = std::min<u32>(page, 0x3FFF);
      memcard.position = static_cast<u64>(page) * kMemcardPage;
      memcard_reply_ack(reply, rx);
      break;
    }
    case 0x26: {
      // Page size 512, erase block 16 pages, 0x4000 pages, then their XOR.
      static constexpr u8 kInfo[] = {0x2B, 0x00, 0x02, 0x10, 0x00, 0x00, 0x40, 0x00, 0x00, 0x52};
      for (std::size_t k = 0; k < sizeof kInfo; ++k) put(reply, rx, 2 + k, kInfo[k]);
      put(reply, rx, 12, memcard.terminator);
      break;
    }
    case 0x27:
      // Set before the reply is built, so this acknowledge already ends with the new terminator.
      if (count > 2) memcard.terminator = t[2];
      memcard_reply_ack(reply, rx);
      break;
    case 0x28:
      put(reply, rx, 2, 0x2B);
      put(reply, rx, 3, memcard.terminator);
      put(reply, rx, 4, 0x55);
      break;
    case 0x42:
      // The position carries over between commands, so a 528-byte page can arrive as four writes
      // of 128 and one of 16. Bytes past the end of the image are dropped.
      for (std::size_t j = 0; j < n && 3 + j < count; ++j) {
        if (memcard.position >= kMemcardSize) break;
        memcard.image[memcard.position++] = t[3 + j];
      }
      changed();
      memcard_reply_ack(reply, rx);
      break;
    case 0x43: {
      u8 x = 0;
      // Data starts at reply byte 4, so n = 128 puts the XOR at 132 and the terminator at 133. The
      // position moves on even for bytes that do not fit in rx.
      for (std::size_t j = 0; j < n; ++j) {
        u8 c = 0xFF;
        if (memcard.position < kMemcardSize) c = memcard.image[memcard.position++];
        put(reply, rx, 4 + j, c);
        x ^= c;
      }
      put(reply, rx, 2, 0x00);
      put(reply, rx, 3, 0x2B);
      put(reply, rx, 4 + n, x);
      put(reply, rx, 5 + n, memcard.terminator);
      break;
    }
    case 0x82: {
      // Rounds down to the block: position 10000 gives start 8448, and 8448 to 16895 become 0xFF.
      // The position itself does not move.
      const u64 start = memcard.position / kMemcardBlock * kMemcardBlock;
      if (start < kMemcardSize) {
        const u64 length = std::min<u64>(kMemcardBlock, kMemcardSize - start);
        std::memset(memcard.image.data() + start, 0xFF, static_cast<std::size_t>(length));
      }
      changed();
      memcard_reply_ack(reply, rx);
      break;
    }
    default:
      memcard_reply_ack(reply, rx);
      break;
  }
  return true;
}

// The old card file stays in place until the rename, so a failure before it costs only the
// temporary file.
bool memcard_save() {
  const std::string tmp = memcard.path + ".tmp";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  bool ok = f != nullptr;
  if (f) {
    // One whole-image write: no copy through the stream's buffer.
    std::setvbuf(f, nullptr, _IONBF, 0);
    ok = std::fwrite(memcard.image.data(), 1, memcard.image.size(), f) == memcard.image.size();
    // `ok` stands last so that the flush and the close run even after a failed write.
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
  }
  if (!ok) {
    std::fprintf(stderr, "[mc] cannot write %s\n", tmp.c_str());
    return false;
  }
  u64 size = 0;
  if (!g_size_query(tmp, size) || size != kMemcardSize) {
    std::fprintf(stderr, "[mc] short write %s\n", tmp.c_str());
    remove_quietly(tmp);
    return false;
  }
  // std::filesystem::rename replaces an existing target on every host.
  std::error_code ec;
  std::filesystem::rename(std::filesystem::path(tmp), std::filesystem::path(memcard.path), ec);
  if (ec) {
    std::fprintf(stderr, "[mc] cannot replace %s: %s\n", memcard.path.c_str(), ec.message().c_str());
    remove_quietly(tmp);
    return false;
  }
  std::fprintf(stderr, "[mc] saved %s (%zu bytes)\n", memcard.path.c_str(), memcard.image.size());
  return true;
}

}  // namespace ps2::sio2

using ps2::sio2::memcard;

void memcard_autosave_tick() {
  if (!memcard.dirty) return;
  memcard.frames_since_write += 1;
  if (memcard.frames_since_write < ps2::sio2::kMemcardSaveDelay) return;
  // After a failed save the card stays dirty and the full delay runs again before the next try.
  if (ps2::sio2::memcard_save())
    memcard.dirty = false;
  else
    memcard.frames_since_write = 0;
}

void memcard_flush_at_exit() {
  if (memcard.loaded && memcard.dirty && ps2::sio2::memcard_save()) memcard.dirty = false;
}
