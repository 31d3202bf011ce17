#pragma once
// Builds GIF packets for tests: tags, PACKED/REGLIST data, A+D and IMAGE.
#include <initializer_list>
#include <utility>
#include <vector>

#include "runtime/types.h"

namespace testgif {

inline constexpr u32 kPacked = 0;
inline constexpr u32 kReglist = 1;
inline constexpr u32 kImage = 2;

class Packet {
 public:
  // `regs`: descriptors, the first in bits 0-3.
  Packet& tag(u32 nloop, bool eop, u32 flg, u32 nreg, u64 regs, bool pre = false, u32 prim = 0) {
    const u64 lo = (u64{nloop} & 0x7FFF) | (u64{eop} << 15) | (u64{pre} << 46) | (u64{prim & 0x7FF} << 47) |
                   (u64{flg & 3} << 58) | (u64{nreg & 15} << 60);
    return d64(lo, regs);
  }
  Packet& qw(u32 w0, u32 w1, u32 w2, u32 w3) {
    w_.insert(w_.end(), {w0, w1, w2, w3});
    return *this;
  }
  Packet& d64(u64 lo, u64 hi) {
    return qw(static_cast<u32>(lo), static_cast<u32>(lo >> 32), static_cast<u32>(hi), static_cast<u32>(hi >> 32));
  }
  // One A+D data qword.
  Packet& ad(u32 reg, u64 value) { return d64(value, reg); }
  // A complete A+D packet writing the pairs in order.
  Packet& ad_packet(std::initializer_list<std::pair<u32, u64>> writes, bool eop = true) {
    tag(static_cast<u32>(writes.size()), eop, kPacked, 1, 0xE);
    for (const auto& [reg, value] : writes) ad(reg, value);
    return *this;
  }
  Packet& append(const Packet& other) {
    w_.insert(w_.end(), other.w_.begin(), other.w_.end());
    return *this;
  }

  const void* data() const { return w_.data(); }
  const void* at(u32 qword) const { return w_.data() + 4 * qword; }
  u32 count() const { return static_cast<u32>(w_.size() / 4); }

 private:
  std::vector<u32> w_;
};

}  // namespace testgif
