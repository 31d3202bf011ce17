/*
 * Stands in for the sifman and sifcmd libraries of the IOP, taking arguments from guest registers
 * and stack and leaving results in v0. Binds and calls from a module become packets to the EE, and
 * the calling thread sleeps in state.waiting_clients until the RPC end names its client. In the
 * other direction, servers that modules register join the native ones in state.servers, and a
 * module's thread serves them through the loop and finish stubs. install_iop_side has to run
 * before any of this, because it resets the state and then fills in the stubs, exports and
 * servers.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cdvd/cdvdfsv.h"
#include "iop/bus.h"
#include "iop/clock.h"
#include "iop/cpu.h"
#include "iop/hle.h"
#include "iop/threads.h"
#include "iop/trace.h"
#include "runtime/clock.h"
#include "runtime/memory.h"
#include "runtime/watch.h"
#include "sif/sif.h"
#include "sif/sif_iop.h"
#include "sif/sif_rpc.h"
#include "sif/sif_servers.h"

using ps2::iop::Cpu;
using ps2::iop::kA0;
using ps2::iop::kA1;
using ps2::iop::kA2;
using ps2::iop::kA3;
using ps2::iop::kSp;
using ps2::iop::kV0;

namespace ps2::sif {

namespace {

constexpr u32 kEeMask = 0x1FFFFFF;

// Read when the IOP boots.
bool g_trace_pad = false;

// Argument k (0-based) of an export: a0-a3, then the guest stack from sp+16.
u32 arg(const Cpu& c, u32 k) { return k < 4 ? c.gpr[kA0 + k] : iop_read32(c.gpr[kSp] + 16 + 4 * (k - 4)); }

// Assembles the word from single bytes, little-endian, so an unaligned address works and a word at
// the end of IOP RAM wraps to its start.
u32 iop_word(u32 addr) {
  u32 v = 0;
  for (u32 i = 0; i < 4; ++i) v |= u32{iop_ram[(addr + i) & kIopRamMask]} << (8 * i);
  return v;
}

void put_iop_word(u32 addr, u32 v) {
  for (u32 i = 0; i < 4; ++i) iop_ram[(addr + i) & kIopRamMask] = static_cast<u8>(v >> (8 * i));
}

// Copies IOP RAM to EE RAM, clipped to both; the length copied.
u32 copy_out(u32 iop, u32 ee, u32 n, const char* tag) {
  const u32 s = iop & kIopRamMask, d = ee & kEeMask;
  const u32 len = std::min({n, kIopRamSize - s, kEeRamSize - d});
  std::memcpy(ee_ram + d, iop_ram + s, len);
  watch_span(d, len, tag);
  return len;
}

// Puts the current thread to sleep until the EE's RPC end names client c.
void wait_for_ee(Cpu& c, u32 client, u32 mode) {
  // Bit 0 of the mode means no waiting: the caller continues and can poll word 0 of the client.
  if (mode & 1) return;
  IopThread* t = iop_current_thread();
  // Without a thread, or inside an interrupt, there is nothing that could be put to sleep.
  if (!t || iop_in_interrupt()) return;
  // Keyed by client address, because that is what the RPC end carries back; rpc_end_for_iop_client
  // wakes the thread stored here.
  state.waiting_clients[client] = t->id;
  iop_block(c, kIopWaitRpc, 0);
}

// Serves three exports. Extra data is copied to the EE before the packet is queued, so it is in
// place when the packet arrives.
void send_cmd(Cpu& c) {
  const u32 id = arg(c, 0), packet = arg(c, 1), size = arg(c, 2) & 0xFF, extra = arg(c, 3);
  const u32 dest = arg(c, 4), extra_size = arg(c, 5);
  if (extra_size != 0) copy_out(extra, dest, extra_size, "sif:send_cmd");
  // A packet shorter than its header still carries a whole header: the
  // header words are built here and only the module's bytes are read.
  Packet p(std::max<u32>(size, 16), 0);
  for (u32 i = 0; i < size; ++i) p[i] = iop_ram[(packet + i) & kIopRamMask];
  // Overwrites the first 12 bytes copied from the module. The packet size sits in the low byte and
  // the extra size above it: 24 and 32 give 0x2018.
  const u32 words[3] = {(extra_size << 8) | size, dest, id};
  std::memcpy(p.data(), words, sizeof words);
  queue_packet(std::move(p));
  c.gpr[kV0] = 1;
}

// Marks the client busy and clears its server handle at + 36, which stays zero until the RPC end
// of the bind fills it in.
void bind_rpc(Cpu& c) {
  const u32 client = arg(c, 0), server = arg(c, 1), mode = arg(c, 2);
  put_iop_word(client + 36, 0);
  put_iop_word(client + 4, state.rpc_seq);
  put_iop_word(client, 1);
  // 36 bytes are nine words. Word 7 repeats the client address, which the RPC end returns in the
  // same place.
  const u32 packet[9] = {36, 0, kCmdBind, 0, 0, client, state.rpc_seq, client, server};
  ++state.rpc_seq;
  queue_packet(packet, 9);
  // v0 is set before the wait, since wait_for_ee may block this thread.
  c.gpr[kV0] = 0;
  wait_for_ee(c, client, mode);
}

// Needs a client that bind_rpc has completed: the EE buffer at + 20 and the handle at + 36 come
// from the bind's RPC end. The end function and its argument are kept in the client at + 28 and +
// 32 until the call ends.
void call_rpc(Cpu& c) {
  const u32 client = arg(c, 0), fno = arg(c, 1), mode = arg(c, 2), send = arg(c, 3);
  const u32 send_size = arg(c, 4), recv = arg(c, 5), recv_size = arg(c, 6);
  put_iop_word(client + 28, arg(c, 7));
  put_iop_word(client + 32, arg(c, 8));
  const u32 server_buf = iop_word(client + 20) & kEeMask;
  // The arguments must reach the server's buffer before the packet that announces them; a zero
  // buffer address skips the copy.
  if (send_size != 0 && server_buf != 0)
    copy_out(send, server_buf, std::min(send_size, kEeRamSize - server_buf), "sif:call_rpc");
  put_iop_word(client, 1);
  const u32 packet[14] = {56,  0,         kCmdCall,  0,         0, client, state.rpc_seq,
                          client, fno, send_size, recv, recv_size, 1, iop_word(client + 36)};
  ++state.rpc_seq;
  queue_packet(packet, 14);
  c.gpr[kV0] = 0;
  wait_for_ee(c, client, mode);
}

// Records a module's server under its id, replacing any entry already there, native ones included.
// The queue is argument 6, read from sp + 24.
void register_rpc(Cpu& c) {
  const u32 sd = arg(c, 0), id = arg(c, 1), func = arg(c, 2), buf = arg(c, 3), queue = arg(c, 6);
  put_iop_word(sd, id);
  put_iop_word(sd + 4, func);
  put_iop_word(sd + 8, buf);
  Server s;
  s.data = sd;
  s.function = func;
  s.buffer = buf;
  s.queue = queue;
  state.servers[id] = std::move(s);
  if (ps2::iop::trace_iop())
    std::fprintf(stderr, "[sif] server 0x%08X registered (func 0x%08X buf 0x%08X)\n", id, func, buf);
  // Comes after the table entry, so a client that calls as soon as it has the answer finds the
  // server.
  answer_waiting_bind(id);
  c.gpr[kV0] = 0;
}

void remove_rpc(Cpu& c) {
  for (auto it = state.servers.begin(); it != state.servers.end(); ++it) {
    // The module names its server by data address, not id. Native entries are passed over, and the
    // loop must stop after the erase because the iterator is then invalid.
    if (!it->second.native && it->second.data == c.gpr[kA0]) {
      state.servers.erase(it);
      break;
    }
  }
  c.gpr[kV0] = 0;
}

// Copies at once from EE to IOP RAM, clipped to both, so there is no packet and no wait whatever
// the mode.
void get_other_data(Cpu& c) {
  const u32 s = c.gpr[kA1] & kEeMask, d = c.gpr[kA2] & kIopRamMask;
  const u32 len = std::min({c.gpr[kA3], kEeRamSize - s, kIopRamSize - d});
  std::memcpy(iop_ram + d, ee_ram + s, len);
  c.gpr[kV0] = 0;
}

// On a server thread this does not return to the module: rpc_next_request either parks the thread
// at the loop stub or sends it into a server function.
void rpc_loop(Cpu& c) {
  if (IopThread* t = iop_current_thread()) t->rpc_queue = c.gpr[kA0];
  rpc_next_request(c);
}

// v0 = 0 and nothing else.
void nothing(Cpu& c) { c.gpr[kV0] = 0; }

void install_sifman() {
  hle_set_library_version("sifman", 0x101);
  def("sifman", 4, "sceSifDma2Init", nothing);
  def("sifman", 5, "sceSifInit", nothing);
  def("sifman", 6, "sceSifSetDChain", nothing);
  def("sifman", 7, "sceSifSetDma", [](Cpu& c) { iop_dma(c, 0, 0); });
  // iop_dma finishes its copies before it returns, so no transfer is ever pending.
  def("sifman", 8, "sceSifDmaStat", [](Cpu& c) { c.gpr[kV0] = static_cast<u32>(-1); });
  def("sifman", 23, "sceSifGetSMFlag", [](Cpu& c) { c.gpr[kV0] = state.reg_sm_flag; });
  def("sifman", 24, "sceSifSetSMFlag", [](Cpu& c) {
    // Bits are added, not replaced; the EE sees them through register 4 of get_reg.
    state.reg_sm_flag |= c.gpr[kA0];
    c.gpr[kV0] = 0;
  });
  def("sifman", 29, "sceSifCheckInit", [](Cpu& c) { c.gpr[kV0] = 1; });
  def("sifman", 32, "sceSifSetDmaIntr", [](Cpu& c) { iop_dma(c, c.gpr[kA2], c.gpr[kA3]); });
}

void install_sifcmd() {
  hle_set_library_version("sifcmd", 0x101);
  def("sifcmd", 4, "sceSifInitCmd", nothing);
  // The same registers that kCmdSreg packets from the EE write.
  def("sifcmd", 6, "sceSifGetSreg", [](Cpu& c) { c.gpr[kV0] = state.sreg[c.gpr[kA0] & 31]; });
  def("sifcmd", 7, "sceSifSetSreg", [](Cpu& c) {
    state.sreg[c.gpr[kA0] & 31] = c.gpr[kA1];
    c.gpr[kV0] = 0;
  });
  def("sifcmd", 8, "sceSifSetCmdBuffer", nothing);
  def("sifcmd", 10, "sceSifAddCmdHandler", [](Cpu& c) {
    // command_packet looks here for ids it does not handle itself and passes the second value as
    // the handler's second argument.
    state.cmd_handlers[c.gpr[kA0]] = CmdHandler{c.gpr[kA1], c.gpr[kA2]};
    c.gpr[kV0] = 0;
  });
  def("sifcmd", 11, "sceSifRemoveCmdHandler", [](Cpu& c) {
    state.cmd_handlers.erase(c.gpr[kA0]);
    c.gpr[kV0] = 0;
  });
  def("sifcmd", 12, "sceSifSendCmd", send_cmd);
  def("sifcmd", 13, "isceSifSendCmd", send_cmd);
  def("sifcmd", 14, "sceSifInitRpc", nothing);
  def("sifcmd", 15, "sceSifBindRpc", bind_rpc);
  def("sifcmd", 16, "sceSifCallRpc", call_rpc);
  def("sifcmd", 17, "sceSifRegisterRpc", register_rpc);
  def("sifcmd", 18, "sceSifCheckStatRpc", [](Cpu& c) { c.gpr[kV0] = iop_word(c.gpr[kA0]) != 0 ? 1 : 0; });
  def("sifcmd", 19, "sceSifSetRpcQueue", [](Cpu& c) {
    // Ties a queue address to a thread id, which handle_call uses to wake the server thread when a
    // request arrives.
    state.queue_threads[c.gpr[kA0]] = static_cast<i32>(c.gpr[kA1]);
    c.gpr[kV0] = 0;
  });
  def("sifcmd", 22, "sceSifRpcLoop", rpc_loop);
  def("sifcmd", 23, "sceSifGetOtherData", get_other_data);
  def("sifcmd", 24, "sceSifRemoveRpc", remove_rpc);
  def("sifcmd", 25, "sceSifRemoveRpcQueue", [](Cpu& c) {
    state.queue_threads.erase(c.gpr[kA0]);
    c.gpr[kV0] = 0;
  });
  def("sifcmd", 28, "sceSifSendCmdIntr", send_cmd);
}

}  // namespace

// The two name pointers are captured as they are, so they must stay valid as long as the export;
// string literals do.
void def(const char* library, u32 number, const char* name, ps2::iop::kernel::Body body) {
  hle_register(library, number, [library, name, body = std::move(body)](Cpu& cpu) {
    hle_trace(library, name, cpu);
    body(cpu);
  });
}

void iop_dma(Cpu& c, u32 callback, u32 argument) {
  const u32 records = c.gpr[kA0], count = c.gpr[kA1];
  for (u32 i = 0; i < count; ++i) {
    const u32 r = records + 16 * i;
    const u32 s = iop_read32(r), d = iop_read32(r + 4), n = iop_read32(r + 8);
    if (ps2::iop::trace_iop_hle()) {
      u32 nonzero = 0;
      for (u32 k = 0; k < n && k < kIopRamSize; ++k) nonzero += iop_ram[(s + k) & kIopRamMask] != 0;
      std::fprintf(stderr, "[sif] iop dma 0x%08X -> ee 0x%08X size 0x%X nonzero %u words %08X %08X %08X %08X\n", s,
                   d, n, nonzero, iop_word(s), iop_word(s + 4), iop_word(s + 8), iop_word(s + 12));
    }
    // The pad trace picks out 128-byte transfers, and only in frames 630 to 1080.
    if (g_trace_pad && n == 128) {
      const u64 f = ps2::current_frame();
      if (f >= 630 && f <= 1080) {
        std::fprintf(stderr, "[pad-dma] f %llu src %08X dst %08X data", static_cast<unsigned long long>(f), s, d);
        for (u32 k = 0; k < 128; ++k) std::fprintf(stderr, "%02X", iop_ram[(s + k) & kIopRamMask]);
        std::fputc('\n', stderr);
      }
    }
    copy_out(s, d, std::min(n, kEeRamSize - (d & kEeMask)), "sif:iop_dma");
  }
  c.gpr[kV0] = state.next_iop_dma_id++;
  // The callback is scheduled as an event, not called here, so v0 is already set when it runs.
  if (callback != 0) iop_schedule_event(iop_now() + 32, IopEventArgs{kIopEventSifCall, callback, argument, 0, 0});
}

// The reset comes first because the later steps store their stubs and servers in the same state.
// The two stubs give guest threads an address to run: one fetches the next request, the other is
// where server functions return.
void install_iop_side() {
  reset();
  g_trace_pad = std::getenv("PS2_TRACE_PAD") != nullptr;
  iop_set_event_handler(kIopEventSifCall, event_call);
  iop_set_event_handler(kIopEventSifRpcEnd, event_rpc_end);
  state.loop_stub = hle_kernel_stub(rpc_next_request);
  state.finish_stub = hle_kernel_stub(rpc_finish);
  install_sifman();
  install_sifcmd();
  install_servers();
  ps2::iop::kernel::install_cdvdfsv();
}

}  // namespace ps2::sif
