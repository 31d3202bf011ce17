#pragma once
// The IPU through the guest's road: I/O dispatch, the real DMA controller
// over EE RAM, and a recorder on the interrupt lines.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "dmac/dmac.h"
#include "hw/hw.h"
#include "hw/io.h"
#include "ipu/ipu.h"
#include "ipu/ipu_state.h"
#include "runtime/memory.h"

namespace iputest {

inline constexpr u32 kCmd = 0x10002000, kCmdHigh = 0x10002004, kCtrl = 0x10002010, kBp = 0x10002020,
                     kTop = 0x10002030, kTopHigh = 0x10002034, kOutFifo = 0x10007000, kInFifo = 0x10007010;
inline constexpr u32 kEcd = 1u << 14, kScd = 1u << 15, kRst = 1u << 30, kBusy = 1u << 31;
inline constexpr u32 kCh3 = 0x1000B000, kCh4 = 0x1000B400;
inline constexpr u32 kChcrOff = 0x00, kMadrOff = 0x10, kQwcOff = 0x20;

inline u32 ipu_raises = 0;
inline void (*on_ipu_raise)() = nullptr;
inline void record_raise(u32 line) {
  if (line != 8) return;
  ++ipu_raises;
  if (on_ipu_raise != nullptr) on_ipu_raise();
}

inline u32 command(u32 code, u32 fields = 0) { return (code << 28) | fields; }

class IpuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dmac_reset();
    ps2::hw::state.dstat = 0;
    ps2::hw::state.intc_status = 0;
    ps2::hw::state.intc_latch = 0;
    ps2::ipu::reset();
    // The counters live for the whole program; each case starts them at 0.
    auto& s = ps2::ipu::state();
    std::memset(s.command_counts, 0, sizeof s.command_counts);
    s.out_qwords = s.stalls = s.trace_count = 0;
    ipu_raises = 0;
    on_ipu_raise = nullptr;
    ps2::hw::intc_raise_observer = &record_raise;
  }
  void TearDown() override {
    ps2::hw::intc_raise_observer = nullptr;
    on_ipu_raise = nullptr;
  }

  static ps2::ipu::State& st() { return ps2::ipu::state(); }
  static u32 reg(u32 a) { return ps2::hw::io_read32(a); }
  static void cmd(u32 v) { ps2::hw::io_write32(kCmd, v); }
  static void ctrl(u32 v) { ps2::hw::io_write32(kCtrl, v); }

  // Bytes through 128-bit FIFO stores; a short tail is padded with zeros.
  static void feed(const std::vector<u8>& bytes) {
    for (std::size_t at = 0; at < bytes.size(); at += 16) {
      u8 q[16] = {};
      std::memcpy(q, bytes.data() + at, bytes.size() - at < 16 ? bytes.size() - at : 16);
      ps2::hw::io_write128(kInFifo, q);
    }
  }
  // One 128-bit FIFO load.
  static std::vector<u8> load_qword() {
    u8 q[16];
    ps2::hw::io_read128(kOutFifo, q);
    return {q, q + 16};
  }
  static std::vector<u8> unread_output() {
    const auto& s = st();
    return {s.out_fifo.begin() + static_cast<std::ptrdiff_t>(s.out_read), s.out_fifo.end()};
  }

  // Channel 4 as a normal transfer of `bytes` (padded to qwords) from RAM at `at`.
  static void start_to_ipu(u32 at, const std::vector<u8>& bytes) {
    std::memset(ps2::ee_ram + at, 0, (bytes.size() + 15) / 16 * 16);
    std::memcpy(ps2::ee_ram + at, bytes.data(), bytes.size());
    ps2::hw::io_write32(kCh4 + kMadrOff, at);
    ps2::hw::io_write32(kCh4 + kQwcOff, static_cast<u32>((bytes.size() + 15) / 16));
    ps2::hw::io_write32(kCh4 + kChcrOff, kChcrStr | kChcrDir);
  }
  // Channel 3 taking `qwords` qwords into RAM at `at`.
  static void start_from_ipu(u32 at, u32 qwords) {
    ps2::hw::io_write32(kCh3 + kMadrOff, at);
    ps2::hw::io_write32(kCh3 + kQwcOff, qwords);
    ps2::hw::io_write32(kCh3 + kChcrOff, kChcrStr);
  }
  static bool channel_running(u32 ch) { return (dmac_channel(ch).chcr & kChcrStr) != 0; }
};

// Bits written most significant first, as the IPU reads them.
class BitWriter {
 public:
  BitWriter& put(u32 value, u32 bits) {
    for (u32 i = bits; i-- > 0;) {
      if (fill_ == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= static_cast<u8>(0x80 >> fill_);
      fill_ = (fill_ + 1) & 7;
    }
    return *this;
  }
  BitWriter& align() {
    fill_ = 0;
    return *this;
  }
  BitWriter& bytes(std::initializer_list<u8> list) {
    align();
    bytes_.insert(bytes_.end(), list.begin(), list.end());
    return *this;
  }
  const std::vector<u8>& data() const { return bytes_; }

 private:
  std::vector<u8> bytes_;
  u32 fill_ = 0;
};

}  // namespace iputest
