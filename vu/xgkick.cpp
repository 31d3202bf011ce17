#include "vu/xgkick.h"

#include <cstring>

#include "gs/gif.h"
#include "vu/vu_memory.h"

u8 vu_xgkick_silent = 0;

namespace {

constexpr u32 kQword = 16;

// Data quadwords that follow a tag.
u32 tag_data_qwords(u64 tag) {
  const u32 nloop = static_cast<u32>(tag & 0x7FFF);
  const u32 flg = static_cast<u32>(tag >> 58) & 3;
  u32 nreg = static_cast<u32>(tag >> 60) & 0xF;
  if (nreg == 0) nreg = 16;
  switch (flg) {
    case 0: return nloop * nreg;
    case 1: return (nloop * nreg + 1) / 2;  // two registers per quadword
    default: return nloop;
  }
}

}  // namespace

void vu_send_gif_packet(const u8* data, u32 quadwords, u32 qaddr) {
  if (vu_xgkick_silent || quadwords == 0) return;
  // The buffer is as large as the largest data memory, so a packet never
  // grows beyond the memory it came from.
  alignas(16) u8 buffer[kVu1MemSize];
  if (quadwords > kVu1MemSize / kQword) quadwords = kVu1MemSize / kQword;
  const u32 wrap = quadwords - 1;
  u32 addr = qaddr & wrap;
  u32 copied = 0;
  while (copied < quadwords) {
    u64 tag;
    std::memcpy(&tag, data + addr * kQword, 8);
    std::memcpy(buffer + copied * kQword, data + addr * kQword, kQword);
    const u32 n = tag_data_qwords(tag);
    u32 j = 0;
    if (n > 0 && copied + 1 < quadwords) {
      while (j < n && copied + 1 + j < quadwords) {
        std::memcpy(buffer + (copied + 1 + j) * kQword, data + ((addr + 1 + j) & wrap) * kQword, kQword);
        ++j;
      }
    }
    copied += 1 + j;
    addr = (addr + 1 + j) & wrap;
    if (tag & 0x8000) break;  // EOP
  }
  gif_input(1, buffer, copied);
}

void vu_xgkick(u32 vu, u32 qaddr) {
  if (vu == 0)
    vu_send_gif_packet(vu0_data, kVu0MemSize / kQword, qaddr);
  else
    vu_send_gif_packet(vu1_data, kVu1MemSize / kQword, qaddr);
}
