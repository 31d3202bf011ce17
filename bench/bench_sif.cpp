// The SIF's hot paths: a call packet served by a native server, and the pump
// delivering one packet from a long queue.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "disc/image.h"
#include "iop/boot.h"
#include "iop/clock.h"
#include "runtime/clock.h"
#include "runtime/memory.h"
#include "sif/sif.h"
#include "sif/sif_rpc.h"
#include "sif/sif_servers.h"

namespace {

namespace sif = ps2::sif;

// Stores the words back to back in host byte order; the caller keeps the range inside EE RAM.
void put(u32 addr, std::initializer_list<u32> words) {
  u32 i = 0;
  for (u32 w : words) std::memcpy(ps2::ee_ram + addr + 4 * i++, &w, 4);
}

// Resets the IOP and the SIF, then sends the init packet. A transfer is a four-word descriptor at
// 0x100000 (source, destination, byte count, 0), and set_dma takes the list address and the
// descriptor count.
void setup() {
  iop_reset();
  sif::reset();
  iop_set_event_handler(kIopEventSifRpcEnd, sif::event_rpc_end);
  put(0x120000 - 0x10000, {24, 0, sif::kCmdInit, 0, 0x120000, 0});
  put(0x100000, {0x110000, sif::kIopCommandBuffer, 24, 0});
  sif::set_dma(0x100000, 1);
}

void BM_NativeCall(benchmark::State& st) {
  setup();
  sif::register_server(0x80000100u, [](u32, u32, u32, u32, u32) { return true; });
  put(0x130000, {1, 2, 3, 4});
  // The first word is the packet's size in bytes: 14 words make 56, and the descriptor below must
  // agree. Words 8 and 9 are the function number and the argument size, and the last is the server
  // id XORed with kHandleMask.
  put(0x110100, {56, 0, sif::kCmdCall, 0, 8, 0x410, 4, 0x5000, 1, 16, 0, 0, 0,
                 0x80000100u ^ sif::kHandleMask});
  put(0x100000, {0x130000, sif::kBufferMarker, 16, 0, 0x110100, sif::kIopCommandBuffer, 56, 0});
  u32 n = 0;
  for (auto _ : st) {
    benchmark::DoNotOptimize(sif::set_dma(0x100000, 2));
    sif::event_rpc_end({});
    sif::set_dchain();
    // No clock runs in this loop, so entries the calls leave on the heap would pile up; clearing
    // rarely keeps its cost small.
    if (++n == 4096) {
      iop_clock.heap.clear();
      n = 0;
    }
  }
}
BENCHMARK(BM_NativeCall);

void BM_BindNative(benchmark::State& st) {
  setup();
  sif::register_server(0x80000100u, [](u32, u32, u32, u32, u32) { return true; });
  // A bind carries the plain server id, not the XORed handle a call uses.
  put(0x110100, {36, 0, sif::kCmdBind, 0, 7, 0x400, 3, 0x5000, 0x80000100u});
  put(0x100000, {0x110100, sif::kIopCommandBuffer, 36, 0});
  for (auto _ : st) {
    benchmark::DoNotOptimize(sif::set_dma(0x100000, 1));
    sif::set_dchain();
  }
}
BENCHMARK(BM_BindNative);

void BM_PumpWith1000Queued(benchmark::State& st) {
  setup();
  const u32 p[4] = {16, 0, 0x80000123u, 0};
  sif::Packet packet(reinterpret_cast<const u8*>(p), reinterpret_cast<const u8*>(p) + 16);
  for (int i = 0; i < 1000; ++i) sif::state.packets.push_back(packet);
  for (auto _ : st) {
    // Set by hand each turn, as no guest frees the buffer here. The push after the pump replaces
    // the delivered packet, so the queue keeps its length.
    sif::state.ee_buffer_free = true;
    sif::pump();
    sif::state.packets.push_back(packet);
  }
}
BENCHMARK(BM_PumpWith1000Queued);

// A synchronous fileio read of 64 KiB from an image in the page cache: one
// lseek and one read call per turn, both through set_dma.
void BM_FileioRead64K(benchmark::State& st) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / "tarnvik-bench-sif";
  fs::create_directories(dir / "src");
  {
    std::ofstream f(dir / "src" / "DATA.BIN", std::ios::binary);
    std::vector<char> data(1 << 20, 'x');
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
  }
  const std::string iso = (dir / "bench.iso").string();
  const std::string cmd = "genisoimage -quiet -o '" + iso + "' '" + (dir / "src").string() + "'";
  // Static because the library may call this function several times: the image is built once and
  // later calls open the same file.
  static const bool made = std::system(cmd.c_str()) == 0;
  if (!made || !ps2::disc::open(iso)) {
    st.SkipWithError("genisoimage missing or image not readable");
    return;
  }
  iop_reset();
  sif::state.fileio_async = false;
  iop_set_event_handler(kIopEventSifRpcEnd, sif::event_rpc_end);
  put(0x110000, {24, 0, sif::kCmdInit, 0, 0x120000, 0});
  put(0x100000, {0x110000, sif::kIopCommandBuffer, 24, 0});
  sif::set_dma(0x100000, 1);
  const u32 handle = sif::kFileioServer ^ sif::kHandleMask;
  // The result can be read from 0x140000 straight after the call because fileio_async is off.
  auto fileio = [&](u32 fno, u32 size) {
    put(0x110100, {56, 0, sif::kCmdCall, 0, 8, 0x410, 4, 0x5000, fno, size, 0x140000, 16, 0, handle});
    put(0x100000, {0x130000, sif::kBufferMarker, size, 0, 0x110100, sif::kIopCommandBuffer, 56, 0});
    sif::set_dma(0x100000, 2);
    sif::event_rpc_end({});
    sif::set_dchain();
    u32 r;
    std::memcpy(&r, ps2::ee_ram + 0x140000, 4);
    return r;
  };
  put(0x130000, {1});
  // The 19 bytes are 18 characters and the closing zero; the 260 sent is the leading word plus 256
  // bytes for the path.
  std::memcpy(ps2::ee_ram + 0x130004, "cdrom0:\\DATA.BIN;1", 19);
  const u32 fd = fileio(0, 260);
  if (static_cast<i32>(fd) < 0) {
    st.SkipWithError("cannot open the file");
    return;
  }
  put(0x130000, {fd, 0x400000, 0x10000});
  if (fileio(2, 12) != 0x10000) {
    st.SkipWithError("the read came back short");
    return;
  }
  u32 n = 0;
  for (auto _ : st) {
    // Seeking to 0 makes each turn read the same first 64 KiB, so the 1 MiB file never runs out.
    put(0x130000, {fd, 0, 0});
    fileio(4, 12);
    put(0x130000, {fd, 0x400000, 0x10000});
    benchmark::DoNotOptimize(fileio(2, 12));
    if (++n == 4096) {
      iop_clock.heap.clear();
      n = 0;
    }
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * 0x10000);
}
BENCHMARK(BM_FileioRead64K);

}  // namespace
