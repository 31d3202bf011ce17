#pragma once
// The disc image: one file of 2048-byte sectors holding an ISO-9660 file
// system (and a second layer's when there is one), indexed once at boot.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/types.h"

namespace ps2::disc {

inline constexpr u32 kSectorSize = 2048;

struct File {
  u32 lsn = 0;   // absolute start sector, layer base included
  u32 size = 0;  // bytes
  bool directory = false;
};

// (byte offset, destination, byte count) -> bytes delivered.
using SectorReader = std::function<u64(u64 offset, void* dst, u64 count)>;
// (byte offset, byte count) -> whether those bytes can be read now.
using ReadyHook = std::function<bool(u64 offset, u64 count)>;

// Opens the image for the run; false when the path names no regular file or
// it cannot be opened (then nothing changes). A file without a recognised file system is open
// with an empty table.
bool open(const std::string& path);
// Whether a sector reader is installed.
bool is_open();

// Installs reader and hook, indexes the file system of both layers and
// prints the summary line; `path` is only for that line.
bool parse(const std::string& path, u64 image_size, SectorReader reader, ReadyHook hook);

// A guest path (cdrom0:\DATA\FILE.BIN;1, /data/file.bin, ...) in the table.
std::optional<File> lookup(std::string_view guest_path);
// The table key a guest path normalises to.
std::string normalise(std::string_view guest_path);

// Reads whole sectors; what the image lacks is zero-filled. True when some
// byte came or the count was 0; false (destination untouched) without image.
bool read_sectors(u32 first, u32 count, void* dst);
// The ready hook's answer; true without a hook.
bool ready(u32 first, u32 count);
// The sector where the second layer's file system starts; 0 for one layer.
u32 layer1_base();

// The table and the image size (checks, dumps).
const std::map<std::string, File>& files();
u64 image_size();

}  // namespace ps2::disc
