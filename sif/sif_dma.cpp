// SIF DMA from the EE side: transfer records, command packets from the EE and
// the IOP reboot request.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "disc/image.h"
#include "iop/cpu.h"
#include "iop/guest_call.h"
#include "iop/threads.h"
#include "runtime/clock.h"
#include "runtime/memory.h"
#include "runtime/options.h"
#include "runtime/watch.h"
#include "sif/sif.h"
#include "sif/sif_rpc.h"

namespace ps2::sif {

namespace {

// The mask does two jobs: it wraps the address into EE RAM and clears the two low bits, so the
// four bytes copied stay inside the array. With 32 MiB of RAM, 0x02000006 reads the word at 4.
u32 ee_word(u32 addr) {
  u32 w;
  std::memcpy(&w, ee_ram + (addr & (kEeRamSize - 4)), 4);
  return w;
}

u32 iop_word(u32 addr) {
  u32 w;
  std::memcpy(&w, iop_ram + (addr & (kIopRamMask & ~3u)), 4);
  return w;
}

void iop_store(u32 addr, u32 value) {
  std::memcpy(iop_ram + (addr & (kIopRamMask & ~3u)), &value, 4);
}

// Word i of the packet at EE address p, each word at its own masked address.
u32 pw(u32 p, u32 i) { return ee_word(p + 4 * i); }

// Finishes a bind or call that an IOP module started with bind_rpc or call_rpc. Word 7 is the
// client's IOP address and word 8 the command that ended. For a call, the end function stored at
// client + 28 runs before the client is marked idle and its thread is woken.
void rpc_end_for_iop_client(u32 p) {
  const u32 c = pw(p, 7);
  const u32 ends = pw(p, 8);
  if (ends == kCmdCall) {
    const u32 fn = iop_word(c + 28);
    if (fn != 0) iop_call_guest(fn, iop_word(c + 32), 0, 0, 0);
  } else if (ends == kCmdBind) {
    // call_rpc later sends the word at client + 36 as the server handle and copies arguments to
    // the EE address at client + 20.
    iop_store(c + 36, pw(p, 9));
    iop_store(c + 20, pw(p, 10));
    iop_store(c + 24, pw(p, 11));
  }
  // Word 0 is the busy flag that sceSifCheckStatRpc reads. It is cleared even if no thread sleeps,
  // because a no-wait caller has only this flag to poll.
  iop_store(c, 0);
  auto it = state.waiting_clients.find(c);
  if (it != state.waiting_clients.end()) {
    if (IopThread* t = iop_find_thread(it->second); t != nullptr && it->second != 0) iop_wake(*t, 0);
    iop_request_reschedule();
    state.waiting_clients.erase(it);
  }
}

// Serves an EE request to read IOP RAM: word 8 is the source, word 9 the destination, word 10 the
// length. The data is copied before the RPC end is queued.
void other_data(u32 p) {
  const u32 src = pw(p, 8) & kIopRamMask;
  const u32 dst = pw(p, 9) & (kEeRamSize - 1);
  // Both addresses are already masked below their RAM size, so neither subtraction can wrap.
  const u32 n = std::min({pw(p, 10), kIopRamSize - src, kEeRamSize - dst});
  std::memcpy(ee_ram + dst, iop_ram + src, n);
  watch_span(dst, n, "sif:other_data");
  CallPacket call{};
  for (u32 i = 0; i < 14; ++i) call[i] = pw(p, i);
  queue_rpc_end(call, kCmdOtherData);
}

void trace_packet(u32 p) {
  const u32 id = pw(p, 2);
  if (id == kCmdBind) {
    std::fprintf(stderr, "[sif] bind 0x%08X\n", pw(p, 8));
  } else if (id == kCmdCall) {
    std::fprintf(stderr, "[sif] call server 0x%08X fn %u send %u recv %u mode %u args",
                 pw(p, 13) ^ kHandleMask, pw(p, 8), pw(p, 9), pw(p, 11), pw(p, 12));
    // The arguments are not in the packet; they lie at the EE address that an earlier marker
    // transfer left in state.arg_block.
    for (u32 i = 0; i < 8; ++i) std::fprintf(stderr, " %08X", ee_word(state.arg_block + 4 * i));
    std::fputc('\n', stderr);
  } else {
    std::fprintf(stderr, "[sif] command 0x%08X:", id);
    for (u32 i = 0; i < 14; ++i) std::fprintf(stderr, " %08X", pw(p, i));
    std::fputc('\n', stderr);
  }
}

void command_packet(u32 s, u32 n) {
  if (ps2::options.trace_iop) trace_packet(s);
  const u32 id = pw(s, 2);
  switch (id) {
    // The register number wraps at 32, so 33 sets register 1.
    case kCmdSreg: state.sreg[pw(s, 4) & 31] = pw(s, 5); return;
    case kCmdInit:
      // With word 3 zero the EE announces its receive buffer. Otherwise it gets a 24-byte packet
      // that sets its register 0 to 1, in the layout read by the case above.
      if (pw(s, 3) == 0) {
        state.ee_rx_buffer = pw(s, 4) & (kEeRamSize - 1);
      } else {
        const u32 answer[6] = {24, 0, kCmdSreg, 0, 0, 1};
        queue_packet(answer, 6);
      }
      return;
    case kCmdRpcEnd: rpc_end_for_iop_client(s); return;
    case kCmdBind: handle_bind(s); return;
    case kCmdCall: handle_call(s); return;
    case kCmdOtherData: other_data(s); return;
    default: break;
  }
  // The built-in ids have returned by now, so a guest handler added for one of them is not
  // reached.
  auto it = state.cmd_handlers.find(id);
  if (it == state.cmd_handlers.end()) {
    std::fprintf(stderr, "[sif] command 0x%08X has no handler (from ee buffer 0x%08X)\n", id, s);
    return;
  }
  // The guest handler can only read IOP RAM, so the packet must be there before the call.
  copy_ee_to_iop(s, kIopCommandBuffer, std::min(n, kIopCommandBufferSize));
  const CmdHandler h = it->second;
  iop_call_guest(h.function, kIopCommandBuffer, h.argument, 0, 0);
}

// First offset of `needle` in `hay`, or npos.
size_t find(const std::vector<u8>& hay, std::string_view needle) {
  if (hay.size() < needle.size()) return std::string::npos;
  const auto it = std::search(hay.begin(), hay.end(), needle.begin(), needle.end());
  return it == hay.end() ? std::string::npos : static_cast<size_t>(it - hay.begin());
}

// The request holds a length at 16 and text at 24, of which at most 80 bytes are read. What
// follows the first blank is taken as the disc path of a module image, which is searched for the
// FILEIO and LOADFILE versions.
void reboot_request(u32 s) {
  const u32 len = std::min(ee_word(s + 16), 80u);
  std::string text;
  for (u32 i = 0; i < len; ++i) {
    const char c = static_cast<char>(ee_ram[(s + 24 + i) & (kEeRamSize - 1)]);
    if (c == '\0') break;
    text.push_back(c);
  }
  std::fprintf(stderr, "[sif] IOP reboot requested with \"%s\"\n", text.c_str());
  // A first choice from the text alone; it stands if the image cannot be read.
  if (text.size() > 4 && text.find("IOPRP") != std::string::npos) state.fileio_async = true;
  const size_t blank = text.find(' ');
  if (blank == std::string::npos) return;
  const std::string path = text.substr(blank + 1);
  const auto file = ps2::disc::lookup(path);
  if (!file || file->directory || file->size == 0) return;
  // Rounds up to whole sectors: 2049 bytes need 2.
  const u32 sectors = static_cast<u32>((u64{file->size} + 2047) / 2048);
  std::vector<u8> buf(static_cast<size_t>(sectors) * 2048, 0);
  if (!ps2::disc::read_sectors(file->lsn, sectors, buf.data())) return;

  // Walks 16-byte directory entries until a name starts with zero. Comparing seven bytes includes
  // the terminator, so a longer name beginning with FILEIO does not match.
  for (size_t off = 0; off + 16 <= buf.size() && buf[off] != 0; off += 16)
    if (std::memcmp(buf.data() + off, "FILEIO\0", 7) == 0) state.fileio_async = true;

  const size_t j = find(buf, std::string_view("PsIIfileio  ", 12));
  if (j != std::string::npos && buf.size() - j >= 16) {
    const u8* v = buf.data() + j + 12;
    // Big-endian packing makes integer order equal to character order, so "1999" is below "2000"
    // and selects the synchronous protocol.
    const u32 be = (u32{v[0]} << 24) | (u32{v[1]} << 16) | (u32{v[2]} << 8) | v[3];
    const u32 limit = (u32{'2'} << 24) | (u32{'0'} << 16) | (u32{'0'} << 8) | '0';
    if (be < limit) state.fileio_async = false;
    const std::string vs(reinterpret_cast<const char*>(v), 4);
    std::fprintf(stderr, "[sif] FILEIO from %s reports %s, %s protocol\n", path.c_str(), vs.c_str(),
                 state.fileio_async ? "asynchronous" : "synchronous");
  }
  const size_t k = find(buf, "PsIIloadfile");
  if (k != std::string::npos && buf.size() - k >= 16) {
    std::memcpy(state.loadfile_version.data(), buf.data() + k + 12, 4);
    std::fprintf(stderr, "[sif] LOADFILE from %s reports %.4s\n", path.c_str(),
                 state.loadfile_version.data());
  }
}

}  // namespace

// Carries out every record immediately and in list order, so arguments must precede the call
// packet that uses them. The destination decides what a record means; the returned id and the
// finish time only model a transfer still under way.
u32 set_dma(u32 list, u32 count) {
  if (count == 0) count = 1;
  u64 total = 0;
  for (u32 i = 0; i < count; ++i) {
    const u32 rec = list + 16 * i;
    const u32 s = ee_word(rec) & (kEeRamSize - 1);
    const u32 d = ee_word(rec + 4);
    const u32 n = ee_word(rec + 8) & 0x7FFFFFFFu;
    total += n;
    if (d == kIopCommandBuffer) {
      command_packet(s, n);
    } else if (d == 0) {
      reboot_request(s);
    } else if (d == kBufferMarker) {
      // handle_bind gives this marker to EE clients as the server's buffer address. Nothing is
      // copied here; the call handler reads the arguments from EE RAM.
      state.arg_block = s;
    } else {
      const u32 di = d & kIopRamMask;
      const u64 want = (u64{n} + 15) & ~u64{15};
      const u32 len = static_cast<u32>(std::min<u64>({want, kIopRamSize - di, kEeRamSize - s}));
      std::memcpy(iop_ram + di, ee_ram + s, len);
    }
  }
  // Time is two cycles per byte plus 256, added after any unfinished transfer: 1024 bytes take
  // 2304 cycles.
  state.dma_done_at = std::max(ps2::cycle_now(), state.dma_done_at) + 2 * total + 256;
  return state.next_dma_id++;
}

// Only the newest id can be pending (0); an older id reports -1 even while the newest is
// unfinished.
i32 dma_stat(i32 id) {
  const u32 u = static_cast<u32>(id);
  return (u + 1 == state.next_dma_id && ps2::cycle_now() < state.dma_done_at) ? 0 : -1;
}

void set_dchain() {
  state.ee_buffer_free = true;
  pump();
}

}  // namespace ps2::sif
