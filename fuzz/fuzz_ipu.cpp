// The IPU's command processor and bit-stream decoder over any input: each
// step of the input is a command word, input FIFO data, a control write or
// an output read, in the order the bytes give them.
#include <cstring>

#include "dmac/dmac.h"
#include "fuzz/fuzz.h"
#include "hw/hw.h"
#include "ipu/ipu.h"
#include "ipu/ipu_state.h"

namespace {
constexpr u32 kCmd = 0x10002000, kCtrl = 0x10002010, kInFifo32 = 0x10007010;
constexpr u32 kRst = 1u << 30;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  dmac_reset();
  ps2::hw::state.dstat = 0;
  ps2::hw::state.intc_status = 0;
  ps2::ipu::reset();
  fuzz::Bytes in{data, size};
  u8 q[16];
  while (!in.done()) {
    switch (in.u8() % 8) {
      case 0:
      case 1: ps2::ipu::write_reg(kCmd, in.u32()); break;
      case 2:
      case 3:
      case 4: {
        // Sixteen bytes of stream, or fewer at the end of the input.
        std::memset(q, 0, sizeof q);
        const std::uint8_t* p = nullptr;
        const std::size_t n = in.take(sizeof q, p);
        std::memcpy(q, p, n);
        ps2::ipu::write_fifo(q);
        break;
      }
      case 5: ps2::ipu::write_reg(kInFifo32 + 4 * (in.u8() & 3), in.u32()); break;
      case 6: ps2::ipu::write_reg(kCtrl, in.u32() & ~kRst); break;
      default:
        ps2::ipu::read_fifo(q);
        (void)ps2::ipu::read_reg(kCmd);
        break;
    }
  }
  return 0;
}

void fuzz::seeds(std::vector<Input>& out) {
  // Input data first, then commands: a bit-pointer clear, FDEC of an MPEG
  // sequence start code, VDEC, IDEC of an intra macroblock, CSC.
  Input in;
  const u8 stream[] = {0x00, 0x00, 0x01, 0xB3, 0x06, 0x00, 0x40, 0x13, 0xFF, 0xFF, 0xE0, 0x18,
                       0x00, 0x00, 0x01, 0xB8, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,
                       0x00, 0x0F, 0xFF, 0xF8, 0x00, 0x00, 0x01, 0x01, 0x22, 0x8A, 0x50, 0x80};
  for (std::size_t i = 0; i < sizeof stream; i += 16) {
    in.push_back(2);
    for (std::size_t k = 0; k < 16; ++k) in.push_back(i + k < sizeof stream ? stream[i + k] : 0);
  }
  auto cmd = [&in](u32 word) {
    in.push_back(0);
    for (int i = 0; i < 4; ++i) in.push_back(static_cast<u8>(word >> (8 * i)));
  };
  cmd(0x00000000);  // BCLR
  cmd(0x40000000);  // FDEC 32 bits
  cmd(0x30000000 | (1u << 26));  // VDEC macroblock address increment
  cmd(0x10000000 | (1u << 27) | (4u << 16));  // IDEC, qsc 4
  in.push_back(7);
  cmd(0x70000001);  // CSC one macroblock
  in.push_back(7);
  out.push_back(in);
}
