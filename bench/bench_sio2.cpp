// SIO2 costs: one pad poll through the registers and both DMA channels (the
// pad driver does this for both ports every field), and a whole card save,
// which runs in the vblank on the emulation thread (each save prints its
// "[mc] saved" line on stderr).
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>

#include "iop/boot.h"
#include "iop/bus.h"
#include "iop/cpu.h"
#include "sio2/memcard.h"
#include "sio2/pad.h"
#include "sio2/sio2.h"

namespace {

constexpr u32 dma(u32 channel, u32 word) { return 0x1F801500 + 16 * (channel - 7) + 4 * word; }

void BM_PadPollBothChannels(benchmark::State& state) {
  iop_set_trace(false, false);
  iop_reset();
  const u8 poll[8] = {0x01, 0x42, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  std::memcpy(iop_ram + 0x1000, poll, sizeof poll);
  pad_set_buttons(0, 0x4000);
  for (auto _ : state) {
    iop_write32(0x1F808268, 0xC);
    iop_write32(0x1F808200, 0x00140800);  // port 0, 8 bytes out, 5 back
    iop_write32(dma(11, 0), 0x1000);
    iop_write32(dma(11, 1), 0x00010002);
    iop_write32(dma(11, 2), 0x01000201);
    iop_write32(dma(12, 0), 0x2000);
    iop_write32(dma(12, 1), 0x00010002);
    iop_write32(dma(12, 2), 0x01000200);
    iop_write32(0x1F808268, 1);
    benchmark::DoNotOptimize(iop_ram[0x2004]);
  }
  if (iop_ram[0x2004] != 0xBF) state.SkipWithError("wrong poll reply");
}
BENCHMARK(BM_PadPollBothChannels);

void BM_MemcardSave(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::current_path() / "bench-sio2-card";
  fs::create_directories(dir);
  ps2::sio2::memcard = ps2::sio2::Memcard{};
  ps2::sio2::memcard_load((dir / "card.ps2").string());
  for (auto _ : state) {
    if (!ps2::sio2::memcard_save()) state.SkipWithError("save failed");
  }
  ps2::sio2::memcard.loaded = false;
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_MemcardSave)->Unit(benchmark::kMillisecond);

}  // namespace
