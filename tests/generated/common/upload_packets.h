#pragma once
// Texture upload packets as the game's image banks hold them, built from
// field values by the GIF tag and GS register layouts: a PACKED tag with
// NREG·NLOOP A+D quadwords (BITBLTBUF, TRXPOS, TRXREG first), then an IMAGE
// tag and its quadwords of data.
#include "tests/generated/common/guest_ram.h"

namespace upload_packets {

struct Fields {
  u32 sbp, sbw, spsm, dbp, dbw, dpsm;
};
inline u64 bitbltbuf(Fields f) {
  return u64{f.sbp} | u64{f.sbw} << 16 | u64{f.spsm} << 24 | u64{f.dbp} << 32 | u64{f.dbw} << 48 |
         u64{f.dpsm} << 56;
}
inline Fields decode(u64 v) {
  return {static_cast<u32>(v & 0x3FFF),        static_cast<u32>(v >> 16 & 0x3F), static_cast<u32>(v >> 24 & 0x3F),
          static_cast<u32>(v >> 32 & 0x3FFF),  static_cast<u32>(v >> 48 & 0x3F), static_cast<u32>(v >> 56 & 0x3F)};
}
inline u64 trxpos(u32 ssax, u32 ssay, u32 dsax, u32 dsay, u32 dir) {
  return u64{ssax} | u64{ssay} << 16 | u64{dsax} << 32 | u64{dsay} << 48 | u64{dir} << 59;
}
inline u64 trxreg(u32 rrw, u32 rrh) { return u64{rrw} | u64{rrh} << 32; }

// An upload packet at p with `data` quadwords of image data; gives its size in quadwords.
inline u32 packet(u32 p, u32 nreg, u32 nloop, u64 bbb, u64 pos, u64 reg, u32 data) {
  using namespace guest_ram;
  wr64(p, u64{nloop} | u64{nreg} << 60);
  wr64(p + 8, 0xEEEEEEEEEEEEEEEEull & ((1ull << (4 * nreg)) - 1));
  const u32 n = nreg * nloop;
  for (u32 k = 0; k < n; ++k) {
    const u64 v[] = {bbb, pos, reg, 0};
    wr64(p + 16 + 16 * k, k < 4 ? v[k] : 0x1234 + k);
    wr64(p + 24 + 16 * k, k < 4 ? 0x50 + k : 0x7F);
  }
  const u32 second = p + 16 * (1 + n);
  wr64(second, u64{data} | 2ull << 58);  // IMAGE, EOP clear
  wr64(second + 8, 0);
  for (u32 k = 0; k < data; ++k) wr64(second + 16 + 16 * k, 0xDA7A0000 + k);
  return n + 1 + data + 1;
}

}  // namespace upload_packets
