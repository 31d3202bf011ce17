/*
 * Answers EE calls for module loading, file access and the IOP heap. handle_call passes a handler
 * the method number and the EE addresses of arguments and reply; the handler writes its reply and
 * returns true, or returns false if the RPC end follows later, as it does while a module starts.
 * File access has two message layouts, chosen at each call by state.fileio_async, which the reboot
 * request can change. In the asynchronous layout the result goes to a separate EE buffer and a
 * command packet announces it.
 */
#include "sif/sif_servers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "cdvd/cdvdman.h"
#include "iop/cpu.h"
#include "iop/heap.h"
#include "iop/kernel/ioman.h"
#include "iop/loader.h"
#include "runtime/memory.h"
#include "runtime/watch.h"
#include "sif/sif.h"
#include "sif/sif_rpc.h"

namespace ps2::sif {

namespace {

constexpr u32 kEeMask = 0x1FFFFFF;

// Reads byte by byte, so arguments may be unaligned, and an address past the end of EE RAM wraps
// to its start.
u32 ee_word(u32 addr) {
  u32 v = 0;
  for (u32 i = 0; i < 4; ++i) v |= u32{ee_ram[(addr + i) & kEeMask]} << (8 * i);
  return v;
}

void put_ee_word(u32 addr, u32 v) {
  for (u32 i = 0; i < 4; ++i) ee_ram[(addr + i) & kEeMask] = static_cast<u8>(v >> (8 * i));
}

// A NUL-terminated EE string, ending at the end of EE RAM at the latest.
std::string ee_string(u32 addr, u32 limit = 1024) {
  std::string s;
  for (u32 a = addr & kEeMask; a < kEeRamSize && s.size() < limit && ee_ram[a] != 0; ++a)
    s.push_back(static_cast<char>(ee_ram[a]));
  return s;
}

// Unlike ee_string this keeps NUL bytes, so a block of several module arguments stays whole.
std::string ee_bytes(u32 addr, u32 n) {
  std::string s;
  for (u32 i = 0; i < n; ++i) s.push_back(static_cast<char>(ee_ram[(addr + i) & kEeMask]));
  return s;
}

u32 version_word() {
  u32 v = 0;
  std::memcpy(&v, state.loadfile_version.data(), 4);
  return v;
}

// The four characters are those reboot_request found in the module image.
void put_version(u32 rbuf) {
  put_ee_word(rbuf, version_word());
  watch_span(rbuf & kEeMask, 4, "sif:loadfile_version");
}

// Copies a host buffer into EE RAM, cut at its end.
u32 copy_to_ee(u32 addr, const u8* src, u32 n) {
  const u32 d = addr & kEeMask;
  const u32 len = std::min(n, kEeRamSize - d);
  std::memcpy(ee_ram + d, src, len);
  return len;
}

// Starting a module answers {id, start result} once its entry returned.
IopModuleStarted loadfile_reply(u32 rbuf) {
  // The reply address is captured by value because this runs after loadfile has returned. The RPC
  // end goes out last, when both words are in place.
  return [rbuf](i32 id, i32 result) {
    put_ee_word(rbuf, static_cast<u32>(id));
    put_ee_word(rbuf + 4, static_cast<u32>(result));
    send_rpc_end(kLoadfileServer);
  };
}

// A negative result means the module will not start, so the error and a zero are written now and
// true ends the call. Otherwise false keeps the call pending until loadfile_reply runs.
bool loadfile_started(i32 r, u32 rbuf) {
  if (r >= 0) return false;
  put_ee_word(rbuf, static_cast<u32>(r));
  put_ee_word(rbuf + 4, 0);
  return true;
}

// The bytes an ELF image at IOP RAM `at` covers; 0 when it is none. Header
// fields past the end of IOP RAM read as 0.
u32 elf_extent(u32 at) {
  // The offset is 64-bit, so sums of header fields cannot wrap back into RAM.
  auto byte = [at](u64 off) -> u8 { return at + off < kIopRamSize ? iop_ram[at + off] : 0; };
  auto w32 = [&](u64 off) {
    return u32{byte(off)} | u32{byte(off + 1)} << 8 | u32{byte(off + 2)} << 16 | u32{byte(off + 3)} << 24;
  };
  auto w16 = [&](u64 off) { return u32{byte(off)} | u32{byte(off + 1)} << 8; };
  if (byte(0) != 0x7F || byte(1) != 'E' || byte(2) != 'L' || byte(3) != 'F') return 0;
  const u32 phoff = w32(28), shoff = w32(32);
  const u32 phentsize = w16(42), phnum = w16(44), shentsize = w16(46), shnum = w16(48);
  // Starts from the end of the section header table; the loops raise this to the furthest end of a
  // segment or section. A table at 0x1000 with ten 40-byte entries gives 0x1190.
  u64 extent = u64{shoff} + u64{shentsize} * shnum;
  for (u32 i = 0; i < phnum; ++i) {
    const u64 ph = u64{phoff} + u64{i} * phentsize;
    extent = std::max(extent, u64{w32(ph + 4)} + w32(ph + 16));
  }
  for (u32 i = 0; i < shnum; ++i) {
    const u64 sh = u64{shoff} + u64{i} * shentsize;
    // Type 8 is a section without file contents, such as .bss; its size must not count.
    if (w32(sh + 4) != 8) extent = std::max(extent, u64{w32(sh + 16)} + w32(sh + 20));
  }
  return static_cast<u32>(std::min<u64>(extent, 0xFFFFFFFFu));
}

bool loadfile(u32 fno, u32 buf, u32, u32 rbuf, u32) {
  switch (fno) {
    case 0: {
      // Method 0 has the argument length at 0, the path at 8 and the arguments at 260. Each text
      // field is limited to 252 bytes, which keeps the path from running into the arguments.
      const std::string path = ee_string(buf + 8, 252);
      const std::string args = ee_bytes(buf + 260, std::min(ee_word(buf), 252u));
      std::fprintf(stderr, "[loadfile] %s\n", path.c_str());
      return loadfile_started(iop_read_module(path, args, loadfile_reply(rbuf)), rbuf);
    }
    case 6: {
      const u32 at = ee_word(buf) & kIopRamMask;
      // Here word 0 is the image's IOP address, so the argument length moves to word 1.
      const std::string args = ee_bytes(buf + 260, std::min(ee_word(buf + 4), 252u));
      const u32 extent = elf_extent(at);
      const u32 size = std::min(extent, kIopRamSize - at);
      std::fprintf(stderr, "[loadfile] buffer at 0x%X, %u bytes\n", at, size);
      if (extent == 0) {
        put_ee_word(rbuf, static_cast<u32>(-1));
        put_ee_word(rbuf + 4, 0);
        return true;
      }
      // The image is copied out of IOP RAM first, so loading does not depend on the source bytes
      // staying unchanged.
      const std::vector<u8> image(iop_ram + at, iop_ram + at + size);
      return loadfile_started(iop_load_module(image, "buffer", args, loadfile_reply(rbuf)), rbuf);
    }
    case 9:
      put_ee_word(rbuf, static_cast<u32>(-202));
      return true;
    case 255:
      put_version(rbuf);
      return true;
    default:
      std::fprintf(stderr, "[loadfile] method %u\n", fno);
      put_ee_word(rbuf, 0);
      return true;
  }
}

// Reads up to n bytes of fd into EE RAM at `dst`; the count.
i32 file_read_to_ee(i32 fd, u32 dst, u32 n) {
  // The count comes from the guest, so the host buffer is limited to the size of EE RAM.
  std::vector<u8> data(std::min<u32>(n, kEeRamSize));
  const i32 c = iop_file_read(fd, data.data(), static_cast<u32>(data.size()));
  if (c > 0) {
    const u32 len = copy_to_ee(dst, data.data(), static_cast<u32>(c));
    watch_span(dst & kEeMask, len, "sif:file_read");
  }
  return c;
}

i32 file_open(const std::string& path, u32 flags) {
  const i32 fd = iop_file_open(path, flags);
  std::fprintf(stderr, "[fileio] open %s -> %d\n", path.c_str(), fd);
  return fd;
}

// In this layout the arguments start at word 0, and the whole result is one word in the reply
// buffer.
bool fileio_sync(u32 fno, u32 buf, u32 rbuf) {
  const u32 w0 = ee_word(buf), w1 = ee_word(buf + 4), w2 = ee_word(buf + 8);
  i32 r = 0;
  switch (fno) {
    case 0:
      r = file_open(ee_string(buf + 4), w0);
      break;
    case 1:
      r = iop_file_close(static_cast<i32>(w0));
      break;
    case 2:
      r = file_read_to_ee(static_cast<i32>(w0), w1, w2);
      break;
    case 3:
      r = static_cast<i32>(w2);
      break;
    case 4:
      r = iop_file_lseek(static_cast<i32>(w0), static_cast<i32>(w1), static_cast<i32>(w2));
      break;
    case 12: {
      u32 mode = 0, size = 0;
      if (!iop_file_getstat(ee_string(buf + 4), mode, size)) {
        r = -2;
        break;
      }
      // Words not listed are zero. The record goes to the EE address in word 0, and only if the
      // file was found.
      const u32 rec[10] = {mode, 0, size};
      for (u32 i = 0; i < 10; ++i) put_ee_word(w0 + 4 * i, rec[i]);
      break;
    }
    case 255:
      break;
    default:
      std::fprintf(stderr, "[fileio] method %u\n", fno);
      r = -1;
      break;
  }
  put_ee_word(rbuf, static_cast<u32>(r));
  return true;
}

// Takes the device name at 12, the command at 2060 and the output address at 2068. The name
// decides the result, 0 for "cdrom" devices and -19 for others; the command alone decides what is
// written to the output.
u32 devctl(u32 buf) {
  const std::string name = ee_string(buf + 12);
  const u32 cmd = ee_word(buf + 2060), out = ee_word(buf + 2068);
  const i32 r = name.size() >= 5 && name.compare(0, 5, "cdrom") == 0 ? 0 : -19;
  switch (cmd) {
    case 0x430C:
      break;
    case 0x4320:
      put_ee_word(out, 0);
      break;
    case 0x4322:
      put_ee_word(out, 10);
      break;
    case 0x4325:
      put_ee_word(out, 2);
      break;
    default:
      std::fprintf(stderr, "[fileio] devctl %s 0x%X\n", name.c_str(), cmd);
      break;
  }
  return static_cast<u32>(r);
}

// Arguments start at word 3 because fileio_async_reply echoes the first three words to the EE. The
// reply buffer just gets 1; the real result travels in the body.
bool fileio_async(u32 fno, u32 buf, u32 rbuf) {
  put_ee_word(rbuf, 1);
  const u32 w12 = ee_word(buf + 12), w16 = ee_word(buf + 16), w20 = ee_word(buf + 20);
  std::vector<u32> body;
  // Most methods answer with four words, the result first.
  auto one = [&body](i32 v) { body = {static_cast<u32>(v), 0, 0, 0}; };
  switch (fno) {
    case 0:
      one(file_open(ee_string(buf + 20), w12));
      break;
    case 1:
      one(iop_file_close(static_cast<i32>(w12)));
      break;
    case 2:
      one(file_read_to_ee(static_cast<i32>(w12), w16, w20));
      break;
    case 3:
      one(static_cast<i32>(w20));
      break;
    case 4:
      one(iop_file_lseek(static_cast<i32>(w12), static_cast<i32>(w16), static_cast<i32>(w20)));
      break;
    case 12: {
      u32 mode = 0, size = 0;
      const bool found = iop_file_getstat(ee_string(buf + 16), mode, size);
      // The twelve words are the result, the address from the request, then the stat record, with
      // mode and size at words 2 and 4.
      body.assign(12, 0);
      body[0] = found ? 0 : static_cast<u32>(-2);
      body[1] = w12;
      body[2] = mode;
      body[4] = size;
      break;
    }
    case 23:
      one(static_cast<i32>(devctl(buf)));
      break;
    case 255:
      // Method 255 names the buffer for all later replies. It returns before the common ending, so
      // no notice is sent, and the version replaces the 1 written above.
      state.fileio_reply_buffer = ee_word(buf);
      put_version(rbuf);
      return true;
    default:
      std::fprintf(stderr, "[fileio] async method %u\n", fno);
      one(-1);
      break;
  }
  fileio_async_reply(buf, fno, body);
  return true;
}

bool fileio(u32 fno, u32 buf, u32, u32 rbuf, u32) {
  return state.fileio_async ? fileio_async(fno, buf, rbuf) : fileio_sync(fno, buf, rbuf);
}

// Loads a file to the IOP address in word 0, in pieces of 64 KiB until a read gives less than one
// byte. A failed open returns its negative code.
u32 heap_load_file(u32 buf) {
  const i32 fd = iop_file_open(ee_string(buf + 4), 1);
  if (fd < 0) return static_cast<u32>(fd);
  u32 at = ee_word(buf);
  std::vector<u8> piece(0x10000);
  for (;;) {
    const i32 n = iop_file_read(fd, piece.data(), static_cast<u32>(piece.size()));
    if (n < 1) break;
    // The address wraps byte by byte, so a file reaching past the end of IOP RAM continues at its
    // start.
    for (i32 i = 0; i < n; ++i) iop_ram[(at + static_cast<u32>(i)) & kIopRamMask] = piece[i];
    at += static_cast<u32>(n);
  }
  iop_file_close(fd);
  return 0;
}

bool iopheap(u32 fno, u32 buf, u32, u32 rbuf, u32) {
  u32 r = 0;
  switch (fno) {
    case 1:
    case 4:
      r = iop_heap_alloc(ee_word(buf), kIopHeapLowest);
      break;
    case 2:
      iop_heap_free(ee_word(buf));
      break;
    case 3:
      r = heap_load_file(buf);
      break;
    case 5:
      r = 0x200000;
      break;
    case 6:
      r = iop_heap_max_free();
      break;
    case 7:
      r = iop_heap_total_free();
      break;
    default:
      std::fprintf(stderr, "[iopheap] method %u\n", fno);
      break;
  }
  // Methods that set no result, such as the free in method 2, answer 0.
  put_ee_word(rbuf, r);
  return true;
}

}  // namespace

// Writes a 16-byte header and then the body to the buffer set by method 255, so the result of a
// close is at + 16. The header puts the method number between the first and second words of the
// request. With no buffer set, only the notice goes out.
void fileio_async_reply(u32 block, u32 fno, const std::vector<u32>& body) {
  if (const u32 out = state.fileio_reply_buffer) {
    const u32 header[4] = {ee_word(block), fno, ee_word(block + 4), ee_word(block + 8)};
    for (u32 i = 0; i < 4; ++i) put_ee_word(out + 4 * i, header[i]);
    watch_span(out & kEeMask, 16, "sif:fileio_hdr");
    for (std::size_t i = 0; i < body.size(); ++i) put_ee_word(out + 16 + 4 * static_cast<u32>(i), body[i]);
    watch_span((out + 16) & kEeMask, static_cast<u32>(body.size() * 4), "sif:fileio_body");
  }
  // Queued after the buffer is filled, so the EE finds a complete reply when the notice arrives.
  const u32 notice[4] = {16, 0, kCmdFileioNotice, 0};
  queue_packet(notice, 4);
}

// Needs the state already reset. register_server also answers a bind that is waiting for one of
// these ids.
void install_servers() {
  register_server(kLoadfileServer, loadfile);
  register_server(kFileioServer, fileio);
  register_server(kIopheapServer, iopheap);
}

}  // namespace ps2::sif
