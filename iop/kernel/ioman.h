#pragma once
// The IOP's file layer: one descriptor table shared by the ioman library and
// the SIF's file servers, over the disc image and one file in memory.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/types.h"

namespace ps2::state {
class Stream;
}

struct IopFile {
  u32 lsn = 0;  // 0 for a memory file
  u32 size = 0;
  u64 position = 0;
  std::vector<u8> contents;  // the whole memory file
  bool in_memory = false;
};

inline constexpr i32 kIopFdFirst = 3;
inline constexpr i32 kIopFdLast = 63;
inline constexpr i32 kIopENoEnt = -2;
inline constexpr i32 kIopEBadF = -9;
inline constexpr i32 kIopEMFile = -24;

// Text before the first ':', lower-cased, trailing digits removed.
std::string iop_device_of(std::string_view path);

// A descriptor 3..63, or -2 / -24.
i32 iop_file_open(const std::string& path, u32 flags);
i32 iop_file_close(i32 fd);
// Bytes read into `dst` (0 at or past the end), or -9.
i32 iop_file_read(i32 fd, void* dst, u32 n);
// The new position, clamped to 0..size, or -9.
i32 iop_file_lseek(i32 fd, i64 offset, i32 whence);
// Disc paths only; mode 0x17 for a file, 0x27 for a directory.
bool iop_file_getstat(const std::string& path, u32& mode, u32& size);

// The open descriptors (state section, checks).
std::map<i32, IopFile>& iop_files();

// The "iopio" section, both directions.
void iop_io_serialize(ps2::state::Stream& s);
