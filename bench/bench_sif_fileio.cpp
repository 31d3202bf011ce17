// A synchronous fileio read of 64 KiB through SifSetDma, from a disc image
// that sits in the page cache: the shape of every loading-screen read.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "disc/image.h"
#include "iop/boot.h"
#include "iop/clock.h"
#include "runtime/memory.h"
#include "sif/sif.h"
#include "sif/sif_rpc.h"
#include "sif/sif_servers.h"

namespace {

namespace fs = std::filesystem;
namespace sif = ps2::sif;

// The control areas lie 0x10000 apart, and a 64 KiB read fills 0x200000 to 0x20FFFF, so the data
// never lands on a packet or its arguments.
constexpr u32 kList = 0x100000, kPacket = 0x110000, kRx = 0x120000, kArgs = 0x130000, kRbuf = 0x140000;
constexpr u32 kData = 0x200000;

void put(u32 addr, std::initializer_list<u32> words) {
  u32 i = 0;
  for (u32 w : words) std::memcpy(ps2::ee_ram + addr + 4 * i++, &w, 4);
}

// A fileio call: its arguments through the buffer marker, then the packet.
void call(u32 fno, u32 send) {
  put(kPacket,
      {56, 0, sif::kCmdCall, 0, 8, 0x410, 4, 0x5000, fno, send, kRbuf, 4, 0, sif::kFileioServer ^ sif::kHandleMask});
  put(kList, {kArgs, sif::kBufferMarker, send, 0, kPacket, sif::kIopCommandBuffer, 56, 0});
  sif::set_dma(kList, 2);
  // No clock runs here, so the end of the call is delivered by hand before the caller reads kRbuf.
  sif::event_rpc_end({});
  sif::set_dchain();
}

bool open_image() {
  // The clock count gives each call its own directory, as the library may run the benchmark
  // function more than once.
  const fs::path dir =
      fs::temp_directory_path() /
      ("tarnvik-bench-fileio-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  fs::create_directories(dir / "src");
  {
    std::ofstream out(dir / "src" / "BIG.BIN", std::ios::binary);
    std::vector<char> bytes(4 << 20, 7);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const std::string iso = (dir / "f.iso").string();
  const std::string cmd = "genisoimage -quiet -o '" + iso + "' '" + (dir / "src").string() + "' >/dev/null 2>&1";
  const bool ok = std::system(cmd.c_str()) == 0 && ps2::disc::open(iso);
  std::error_code ec;
  fs::remove_all(dir, ec);  // the open image stays readable
  return ok;
}

void BM_FileioRead64K(benchmark::State& st) {
  if (!open_image()) {
    st.SkipWithError("genisoimage failed");
    return;
  }
  iop_reset();
  put(kPacket, {24, 0, sif::kCmdInit, 0, kRx, 0});
  put(kList, {kPacket, sif::kIopCommandBuffer, 24, 0});
  sif::set_dma(kList, 1);
  put(kArgs, {1});
  std::strcpy(reinterpret_cast<char*>(ps2::ee_ram + kArgs + 4), "cdrom0:\\BIG.BIN;1");
  // The 64 bytes sent are the leading word and 60 for the path, which needs 18 with its zero.
  call(0, 64);
  u32 fd = 0;
  std::memcpy(&fd, ps2::ee_ram + kRbuf, 4);
  // Cleared so that the check after the loop proves a read arrived: the file holds nothing but 7s.
  ps2::ee_ram[kData] = 0;
  u32 n = 0;
  for (auto _ : st) {
    put(kArgs, {fd, kData, 0x10000});
    call(2, 12);
    // 64 reads of 0x10000 bytes make 0x400000, exactly the file's size, so the 64th read ends at
    // the last byte and the seek comes before a read could fall short. The heap is emptied on the
    // same turn to keep it from growing.
    if (++n == 64) {  // back to the start of the 4 MiB file
      put(kArgs, {fd, 0, 0});
      call(4, 12);
      iop_clock.heap.clear();
      n = 0;
    }
  }
  if (ps2::ee_ram[kData] != 7) st.SkipWithError("the read brought no data");
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * 0x10000);
}
BENCHMARK(BM_FileioRead64K);

}  // namespace
