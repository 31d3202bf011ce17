/*
 * Serves guest file calls from one descriptor table over the disc image and a built-in version
 * text. Opening resolves the device and records either a start sector or the whole contents; reads
 * and seeks then work from that record and its position. The iop_file_ functions take host
 * buffers, while the library entries below them unpack guest registers, copy between guest RAM and
 * host memory and put results or negative codes in v0. The table can be saved and reloaded,
 * contents included, so an open descriptor survives a state load.
 */
#include "iop/kernel/ioman.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "disc/image.h"
#include "iop/bus.h"
#include "iop/cpu.h"
#include "iop/hle.h"
#include "iop/kernel/console.h"
#include "iop/kernel/kernel.h"
#include "iop/trace.h"
#include "state/stream.h"

using ps2::iop::Cpu;
using ps2::iop::kA0;
using ps2::iop::kA1;
using ps2::iop::kA2;
using ps2::iop::kV0;

namespace {

std::map<i32, IopFile> g_files;

constexpr char kRomVersion[] = "0220EC20060210\n";

// Host buffer of one ioman read at a time: a guest count is not trusted
// with an allocation of its size.
constexpr u32 kReadChunk = 1u << 20;

std::vector<u8>& sector_buffer() {
  static std::vector<u8> buf;
  return buf;
}

}  // namespace

std::string iop_device_of(std::string_view path) {
  const std::size_t colon = path.find(':');
  if (colon == std::string_view::npos) return {};
  // "CDROM0:X" and "cdrom:X" both come out as "cdrom". A path without a colon has no device, and
  // iop_file_open refuses it.
  std::string d(path.substr(0, colon));
  for (char& c : d) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  while (!d.empty() && d.back() >= '0' && d.back() <= '9') d.pop_back();
  return d;
}

i32 iop_file_open(const std::string& path, u32 flags) {
  const std::string device = iop_device_of(path);
  IopFile file;
  if (device == "rom") {
    const std::size_t colon = path.find(':');
    const std::string name = colon == std::string::npos ? path : path.substr(colon + 1);
    if (name != "ROMVER") return kIopENoEnt;
    file.in_memory = true;
    // The array's closing NUL is left out, so the file is 15 bytes long.
    file.contents.assign(kRomVersion, kRomVersion + sizeof kRomVersion - 1);
    file.size = static_cast<u32>(file.contents.size());
  } else if (device == "cdrom") {
    const std::optional<ps2::disc::File> f = ps2::disc::lookup(path);
    if (!f || f->directory) return kIopENoEnt;
    file.lsn = f->lsn;
    file.size = f->size;
  } else {
    std::fprintf(stderr, "[io] open %s (flags 0x%X) on unsupported device\n", path.c_str(), flags);
    return kIopENoEnt;
  }
  // The lowest free number from 3 is taken; 1 and 2 stay free for ioman_write, which treats them
  // as the console.
  i32 fd = kIopFdFirst;
  while (fd <= kIopFdLast && g_files.count(fd)) ++fd;
  if (fd > kIopFdLast) return kIopEMFile;
  g_files.emplace(fd, std::move(file));
  if (ps2::iop::trace_iop_hle()) std::fprintf(stderr, "[io] open %s -> %d\n", path.c_str(), fd);
  return fd;
}

i32 iop_file_close(i32 fd) { return g_files.erase(fd) ? 0 : kIopEBadF; }

i32 iop_file_read(i32 fd, void* dst, u32 n) {
  const auto it = g_files.find(fd);
  if (it == g_files.end()) return kIopEBadF;
  IopFile& f = it->second;
  // This also keeps f.size - f.position below from wrapping, as the subtraction is unsigned.
  if (f.position >= f.size) return 0;
  const u32 len = static_cast<u32>(std::min<u64>(f.size - f.position, n));
  if (f.in_memory) {
    std::memcpy(dst, f.contents.data() + f.position, len);
  } else {
    const u64 first = f.position / ps2::disc::kSectorSize;
    // Rounded up to take in the last partial sector. With 2048-byte sectors, position 3000 and len
    // 2000 give first 1, last 3 and count 2, and the copy starts 952 bytes into the buffer.
    const u64 last = (f.position + len + ps2::disc::kSectorSize - 1) / ps2::disc::kSectorSize;
    const u32 count = static_cast<u32>(last - first);
    std::vector<u8>& buf = sector_buffer();
    const std::size_t bytes = std::size_t{count} * ps2::disc::kSectorSize;
    if (buf.size() < bytes) buf.resize(bytes);
    // read_sectors zero-fills a short read itself; only a refused one
    // leaves the buffer as it was.
    if (!ps2::disc::read_sectors(f.lsn + static_cast<u32>(first), count, buf.data()))
      std::memset(buf.data(), 0, bytes);
    if (len != 0) std::memcpy(dst, buf.data() + f.position % ps2::disc::kSectorSize, len);
  }
  // A refused sector read still moves on: the caller gets zeros and the full length.
  f.position += len;
  return static_cast<i32>(len);
}

i32 iop_file_lseek(i32 fd, i64 offset, i32 whence) {
  const auto it = g_files.find(fd);
  if (it == g_files.end()) return kIopEBadF;
  IopFile& f = it->second;
  // A whence of 1 counts from the position and 2 from the end; any other value counts from the
  // start.
  const i64 base = whence == 2 ? i64{f.size} : whence == 1 ? static_cast<i64>(f.position) : 0;
  i64 p = base + offset;
  // For size 100 and position 90, moving 20 on ends at 100 and moving 200 back ends at 0.
  if (p > i64{f.size}) p = f.size;
  if (p <= 0) p = 0;
  f.position = static_cast<u64>(p);
  return static_cast<i32>(p);
}

bool iop_file_getstat(const std::string& path, u32& mode, u32& size) {
  // The version text can be opened but has no stat.
  if (iop_device_of(path) != "cdrom") return false;
  const std::optional<ps2::disc::File> f = ps2::disc::lookup(path);
  if (!f) return false;
  mode = f->directory ? 0x27 : 0x17;
  size = f->size;
  return true;
}

std::map<i32, IopFile>& iop_files() { return g_files; }

void iop_io_serialize(ps2::state::Stream& s) {
  s.section("iopio");
  u32 n = static_cast<u32>(g_files.size());
  s.u32v(n);
  if (s.writing) {
    for (auto& [fd, f] : g_files) {
      u32 d = static_cast<u32>(fd);
      s.u32v(d);
      s.u32v(f.lsn);
      s.u32v(f.size);
      s.u64v(f.position);
      u32 len = static_cast<u32>(f.contents.size());
      s.u32v(len);
      if (len) s.io(f.contents.data(), len);
      u8 mem = f.in_memory ? 1 : 0;
      s.value(mem);
    }
    return;
  }
  g_files.clear();
  // The smallest record is 25 bytes: four u32 fields, a u64 position and one flag byte.
  s.check_count(n, 25);
  for (u32 i = 0; i < n; ++i) {
    u32 d = 0;
    IopFile f;
    s.u32v(d);
    s.u32v(f.lsn);
    s.u32v(f.size);
    s.u64v(f.position);
    u32 len = 0;
    s.u32v(len);
    s.check_count(len, 1);
    f.contents.resize(len);
    if (len) s.io(f.contents.data(), len);
    u8 mem = 0;
    s.value(mem);
    f.in_memory = mem != 0;
    g_files[static_cast<i32>(d)] = std::move(f);
  }
}

namespace ps2::iop::kernel {

namespace {

void ioman_read(Cpu& c) {
  const i32 fd = static_cast<i32>(c.gpr[kA0]);
  u32 dst = c.gpr[kA1];
  u32 left = c.gpr[kA2];
  // Tested up front so that a read of 0 bytes on a closed descriptor still gives -9.
  if (!g_files.count(fd)) {
    c.gpr[kV0] = static_cast<u32>(kIopEBadF);
    return;
  }
  std::vector<u8> buf;
  u32 total = 0;
  while (left > 0) {
    const u32 want = std::min(left, kReadChunk);
    buf.assign(want, 0);
    const i32 got = iop_file_read(fd, buf.data(), want);
    if (got <= 0) break;
    for (i32 i = 0; i < got; ++i) iop_write8(dst++, buf[static_cast<std::size_t>(i)]);
    total += static_cast<u32>(got);
    left -= static_cast<u32>(got);
    // A short chunk means end of file; a read of 2.5 MiB otherwise runs as 1, 1 and 0.5 MiB.
    if (static_cast<u32>(got) < want) break;
  }
  c.gpr[kV0] = total;
}

void ioman_write(Cpu& c) {
  const i32 fd = static_cast<i32>(c.gpr[kA0]);
  const u32 n = c.gpr[kA2];
  if (fd == 1 || fd == 2) {
    // The text ends at a NUL or after n bytes, and the cap keeps a huge count from going round RAM
    // again. The guest is told n either way.
    const std::string text = iop_read_string(c.gpr[kA1], std::min<u32>(n, kIopRamSize));
    std::fprintf(stderr, "[iop-tty] %s", text.c_str());
    c.gpr[kV0] = n;
    return;
  }
  c.gpr[kV0] = g_files.count(fd) ? n : static_cast<u32>(kIopEBadF);
}

void ioman_getstat(Cpu& c) {
  u32 mode = 0, size = 0;
  if (!iop_file_getstat(iop_read_string(c.gpr[kA0], 256), mode, size)) {
    c.gpr[kV0] = static_cast<u32>(kIopENoEnt);
    return;
  }
  const u32 rec = c.gpr[kA1];
  // The whole 40-byte record is cleared first, so the guest finds zeros in the fields not set
  // below.
  for (u32 i = 0; i < 40; i += 4) iop_write32(rec + i, 0);
  iop_write32(rec + 0, mode);
  iop_write32(rec + 8, size);
  c.gpr[kV0] = 0;
}

}  // namespace

void install_io() {
  g_files.clear();
  hle_set_library_version("ioman", 0x104);
  def("ioman", 4, "open", [](Cpu& c) {
    c.gpr[kV0] = static_cast<u32>(iop_file_open(iop_read_string(c.gpr[kA0], 256), c.gpr[kA1]));
  });
  def("ioman", 5, "close", [](Cpu& c) { c.gpr[kV0] = static_cast<u32>(iop_file_close(static_cast<i32>(c.gpr[kA0]))); });
  def("ioman", 6, "read", ioman_read);
  def("ioman", 7, "write", ioman_write);
  def("ioman", 8, "lseek", [](Cpu& c) {
    // The i32 cast keeps the sign when the offset widens: 0xFFFFFFF0 moves by -16.
    c.gpr[kV0] = static_cast<u32>(iop_file_lseek(static_cast<i32>(c.gpr[kA0]),
                                                 static_cast<i32>(c.gpr[kA1]), static_cast<i32>(c.gpr[kA2])));
  });
  def("ioman", 16, "getstat", ioman_getstat);
  static constexpr u32 kStubs[] = {9, 10, 11, 12, 13, 14, 15, 17, 20, 21, 25, 27, 31};
  for (const u32 number : kStubs)
    def("ioman", number, "ioman", [](Cpu& c) { c.gpr[kV0] = 0xFFFFFFFFu; });
}

}  // namespace ps2::iop::kernel
