/*
 * Serves the EE's disc requests: a server function writes its reply words into EE RAM and returns
 * true when the answer is complete. Reads take longer: n_command_server or stream_command
 * schedules an IOP event and returns false, fetch gets the sectors once the event is due, and the
 * handler copies them to EE or IOP RAM before it sends the RPC end. The stream position and flag
 * in g_fsv link one stream command to the next. install_cdvdfsv has to run before the first
 * request, as it binds both the servers and the event handlers.
 */
#include "cdvd/cdvdfsv.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "disc/image.h"
#include "iop/bus.h"
#include "iop/clock.h"
#include "iop/cpu.h"
#include "iop/trace.h"
#include "runtime/memory.h"
#include "runtime/watch.h"
#include "sif/sif.h"
#include "sif/sif_rpc.h"
#include "state/stream.h"

namespace {

// Keeps the low 25 bits of an EE address as the offset in RAM: 0x80100000 becomes 0x100000. The
// word helpers mask each byte's address separately, so a word may be unaligned.
constexpr u32 kEeMask = 0x1FFFFFF;
constexpr u32 kInitServer = 0x80000592;
constexpr u32 kSServer = 0x80000593;
constexpr u32 kNServer = 0x80000595;
constexpr u32 k596Server = 0x80000596;
constexpr u32 kSearchServer = 0x80000597;
constexpr u32 kReadyServerA = 0x8000059A;
constexpr u32 kReadyServerB = 0x8000059C;

CdvdfsvState g_fsv;

u32 ee_word(u32 addr) {
  u32 v = 0;
  for (u32 i = 0; i < 4; ++i) v |= u32{ps2::ee_ram[(addr + i) & kEeMask]} << (8 * i);
  return v;
}

void put_ee_word(u32 addr, u32 v) {
  for (u32 i = 0; i < 4; ++i) ps2::ee_ram[(addr + i) & kEeMask] = static_cast<u8>(v >> (8 * i));
}

// One decimal digit per nibble, for 0 to 99: 59 gives 0x59.
u8 bcd(int v) { return static_cast<u8>((v / 10) << 4 | (v % 10)); }

// The clock record of S command 1, from the host's UTC calendar time.
void write_clock(u32 rbuf) {
  const std::time_t t = std::time(nullptr);
  std::tm u{};
#if defined(_WIN32)
  gmtime_s(&u, &t);
#else
  gmtime_r(&t, &u);
#endif
  // The hour is moved to the console's zone; the date stays the UTC one.
  const u8 rec[8] = {0,
                     bcd(u.tm_sec),
                     bcd(u.tm_min),
                     bcd((u.tm_hour + 9) % 24),
                     0,
                     bcd(u.tm_mday),
                     bcd(u.tm_mon + 1),
                     bcd(u.tm_year % 100)};
  for (u32 i = 0; i < 8; ++i) ps2::ee_ram[(rbuf + 4 + i) & kEeMask] = rec[i];
}

bool init_server(u32, u32, u32, u32 rbuf, u32 rsize) {
  if (rsize >= 16) put_ee_word(rbuf + 12, 255);
  return true;
}

bool s_command_server(u32 fno, u32, u32, u32 rbuf, u32 rsize) {
  switch (fno) {
    case 1:
      put_ee_word(rbuf, 1);
      write_clock(rbuf);
      break;
    case 3: put_ee_word(rbuf, 20); break;
    case 4: put_ee_word(rbuf, 0); break;
    case 5:
      put_ee_word(rbuf, 1);
      put_ee_word(rbuf + 4, 0);
      break;
    case 12: put_ee_word(rbuf, g_fsv.streaming ? 18 : 10); break;
    case 22:
    case 34: put_ee_word(rbuf, 1); break;
    case 39: {
      // A base of 0 means no second layer was found. The base itself is stored only if the reply
      // area has room for a third word.
      const u32 base = ps2::disc::layer1_base();
      put_ee_word(rbuf, 1);
      put_ee_word(rbuf + 4, base != 0 ? 1 : 0);
      if (rsize >= 12) put_ee_word(rbuf + 8, base);
      break;
    }
    default:
      std::fprintf(stderr, "[cdvdfsv] S command 0x%X\n", fno);
      // A caller without a reply area gets none: rbuf is then 0.
      if (rsize >= 4) put_ee_word(rbuf, 1);
      break;
  }
  return true;
}

void schedule(u32 kind, u64 delay, u32 a, u32 b, u32 c) {
  iop_schedule_event(iop_now() + delay, IopEventArgs{kind, a, b, c, 0});
}

bool stream_command(u32 w0, u32 w1, u32 w2, u32 w3, u32 rbuf) {
  if (ps2::iop::trace_iop_hle()) std::fprintf(stderr, "[cdvdfsv] stream cmd %u (pos %u)\n", w3, g_fsv.stream_pos);
  switch (w3) {
    case 1:
      g_fsv.stream_pos = w0;
      g_fsv.streaming = true;
      put_ee_word(rbuf, 1);
      return true;
    case 2: {
      const u32 p = g_fsv.stream_pos;
      // The position moves on at once, not at completion: from 100, a read of 16 sectors takes 100
      // to 115 and leaves 116 for the next. The event therefore carries the old position.
      g_fsv.stream_pos = p + w1;
      put_ee_word(rbuf, w1);
      (void)ps2::disc::ready(p, w1);
      schedule(kIopEventCdvdfsvReadEe, cdvdfsv_read_delay(w1), p, w1, w2);
      return false;
    }
    case 3:
      g_fsv.streaming = false;
      put_ee_word(rbuf, 1);
      return true;
    case 4:
    case 9:
      g_fsv.stream_pos = w0;
      put_ee_word(rbuf, 1);
      return true;
    case 6: put_ee_word(rbuf, w0); return true;
    default: put_ee_word(rbuf, 1); return true;
  }
}

// False holds back the answer. Each path that returns it has scheduled an event whose handler
// sends the RPC end; without that pairing the caller would be left waiting.
bool n_command_server(u32 fno, u32 buf, u32, u32 rbuf, u32 rsize) {
  const u32 w0 = ee_word(buf), w1 = ee_word(buf + 4), w2 = ee_word(buf + 8), w3 = ee_word(buf + 12);
  if (ps2::iop::trace_iop_hle())
    std::fprintf(stderr, "[cdvdfsv] N 0x%X sector %u count %u to 0x%08X\n", fno, w0, w1, w2);
  switch (fno) {
    case 1:
    case 13:
      if (rsize >= 4) put_ee_word(rbuf, 0);
      (void)ps2::disc::ready(w0, w1);
      schedule(fno == 1 ? kIopEventCdvdfsvReadEe : kIopEventCdvdfsvReadIop, cdvdfsv_read_delay(w1), w0, w1, w2);
      return false;
    case 4: put_ee_word(rbuf, 1); return true;
    case 5: return true;
    case 8: schedule(kIopEventCdvdfsvDone, iop_usec_to_cycles(400), 0, 0, 0); return false;
    case 9: return stream_command(w0, w1, w2, w3, rbuf);
    case 14: put_ee_word(rbuf, 2); return true;
    default:
      std::fprintf(stderr, "[cdvdfsv] N command 0x%X\n", fno);
      if (rsize >= 4) put_ee_word(rbuf, 1);
      return true;
  }
}

// Function 1 is never answered: its caller stays waiting for the whole run.
bool server_596(u32 fno, u32, u32, u32, u32) { return fno != 1; }

bool search_server(u32, u32 buf, u32 size, u32 rbuf, u32) {
  // The block's size tells where the path starts: at 32 in a block of 292 bytes, otherwise at 36.
  // The path ends at a zero byte or at the end of RAM.
  u32 at = (buf + (size == 292 ? 32 : 36)) & kEeMask;
  std::string name;
  while (at < ps2::kEeRamSize && ps2::ee_ram[at] != 0) name.push_back(static_cast<char>(ps2::ee_ram[at++]));
  const auto file = ps2::disc::lookup(name);
  if (file) {
    // The answer goes into the request's own block.
    put_ee_word(buf, file->lsn);
    put_ee_word(buf + 4, file->size);
  }
  std::fprintf(stderr, "[cdvdfsv] search %s -> %s\n", name.c_str(), file ? "found" : "missing");
  put_ee_word(rbuf, file ? 1 : 0);
  return true;
}

bool ready_server(u32, u32, u32, u32 rbuf, u32) {
  put_ee_word(rbuf, 2);
  return true;
}

// The sectors of a completion, at most `limit` bytes of them (rounded up to
// whole sectors): a guest count is not trusted with an allocation of its
// size. False when the disc is not ready yet; the event is then due again
// 1000 µs later.
bool fetch(const IopEventArgs& args, u64 limit, std::vector<u8>& data) {
  if (!ps2::disc::ready(args.a, args.b)) {
    iop_schedule_event(iop_now() + iop_usec_to_cycles(1000), args);
    return false;
  }
  // A limit one byte above a sector gives two sectors, so a caller with an exact bound must trim
  // the result.
  const u64 sectors = std::min<u64>(args.b, (limit + ps2::disc::kSectorSize - 1) / ps2::disc::kSectorSize);
  // The read's result is ignored, so these zeros are what the guest receives if the disc delivers
  // nothing.
  data.assign(sectors * ps2::disc::kSectorSize, 0);
  (void)ps2::disc::read_sectors(args.a, static_cast<u32>(sectors), data.data());
  return true;
}

}  // namespace

CdvdfsvState& cdvdfsv_state() { return g_fsv; }

// The time per sector is cut to whole cycles before it is multiplied: 10 sectors take 14745 +
// 73720 = 88465 cycles.
u64 cdvdfsv_read_delay(u32 sectors) { return iop_usec_to_cycles(400) + u64{sectors} * iop_usec_to_cycles(200); }

void cdvdfsv_read_ee_event(const IopEventArgs& args) {
  if (ps2::iop::trace_iop_hle())
    std::fprintf(stderr, "[cdvdfsv] stream write lsn %u count %u to 0x%08X\n", args.a, args.b, args.c);
  const u32 d = args.c & kEeMask;
  std::vector<u8> data;
  // On false the same event is queued again, so neither data nor the RPC end may go out yet.
  if (!fetch(args, ps2::kEeRamSize - d, data)) return;
  // The fetched data is rounded up to whole sectors; without this second cut the copy could run
  // past the end of EE RAM.
  const u32 n = static_cast<u32>(std::min<u64>(data.size(), ps2::kEeRamSize - d));
  if (n != 0) std::memcpy(ps2::ee_ram + d, data.data(), n);
  watch_span(d, n, "cdvd:read");
  // Sent last, so that the data is in place when the caller learns of the end.
  ps2::sif::send_rpc_end(kNServer);
}

void cdvdfsv_done_event(const IopEventArgs&) { ps2::sif::send_rpc_end(kNServer); }

void cdvdfsv_read_iop_event(const IopEventArgs& args) {
  // More than the whole of IOP RAM would only write over it again.
  std::vector<u8> data;
  if (!fetch(args, kIopRamSize, data)) return;
  for (std::size_t i = 0; i < data.size(); ++i) iop_write8(args.c + static_cast<u32>(i), data[i]);
  ps2::sif::send_rpc_end(kNServer);
}

void cdvdfsv_serialize(ps2::state::Stream& s) {
  s.section("cdvdfsv");
  // The flag is stored as one byte, followed by the position; this order is the saved format.
  // Pending reads are not part of the section.
  u8 streaming = g_fsv.streaming ? 1 : 0;
  s.value(streaming);
  s.u32v(g_fsv.stream_pos);
  if (!s.writing) g_fsv.streaming = streaming != 0;
}

namespace ps2::iop::kernel {

void install_cdvdfsv() {
  g_fsv = CdvdfsvState{};
  iop_set_event_handler(kIopEventCdvdfsvReadEe, cdvdfsv_read_ee_event);
  iop_set_event_handler(kIopEventCdvdfsvDone, cdvdfsv_done_event);
  iop_set_event_handler(kIopEventCdvdfsvReadIop, cdvdfsv_read_iop_event);
  using ps2::sif::register_server;
  register_server(kInitServer, init_server);
  register_server(kSServer, s_command_server);
  register_server(kNServer, n_command_server);
  register_server(k596Server, server_596);
  register_server(kSearchServer, search_server);
  register_server(kReadyServerA, ready_server);
  register_server(kReadyServerB, ready_server);
}

}  // namespace ps2::iop::kernel
