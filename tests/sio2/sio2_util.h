#pragma once
// Drives SIO2 the way the pad and card drivers do, through its registers.
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/types.h"
#include "sio2/sio2.h"

namespace sio2test {

using Bytes = std::vector<u8>;

// "FF 41 5A" -> bytes.
inline Bytes hex(const std::string& text) {
  Bytes out;
  std::istringstream in(text);
  std::string word;
  while (in >> word) out.push_back(static_cast<u8>(std::stoul(word, nullptr, 16)));
  return out;
}

inline std::string text(const Bytes& bytes) {
  std::string s;
  char buf[4];
  for (u8 b : bytes) {
    std::snprintf(buf, sizeof buf, "%s%02X", s.empty() ? "" : " ", b);
    s += buf;
  }
  return s;
}

inline constexpr u32 send3_word(u32 port, u32 tx, u32 rx) { return port | tx << 8 | rx << 18; }

// One transfer in a fresh sequence: CTRL 0xC, SEND3[0], the bytes through the
// FIFO register, then rx pops of the RX FIFO.
inline Bytes transfer(u32 port, const Bytes& tx, u32 rx) {
  sio2_write(ps2::sio2::kSio2Ctrl, 0xC);
  sio2_write(ps2::sio2::kSio2Send3, send3_word(port, static_cast<u32>(tx.size()), rx));
  for (u8 b : tx) sio2_write(ps2::sio2::kSio2Fifo, b);
  // Nothing to send: run it as a DMA block of no words would.
  if (tx.empty()) sio2_transfer();
  Bytes reply;
  for (u32 k = 0; k < rx; ++k) reply.push_back(static_cast<u8>(sio2_read(ps2::sio2::kSio2Rx)));
  return reply;
}

inline Bytes transfer(u32 port, const std::string& tx, u32 rx) { return transfer(port, hex(tx), rx); }

}  // namespace sio2test
