#include "tests/vu/gif_capture.h"

#include "gs/gif.h"

namespace gifcap {

std::vector<Packet>& packets() {
  static std::vector<Packet> list;
  return list;
}

}  // namespace gifcap

void gif_input(u32 path, const void* qwords, u32 count) {
  const u8* b = static_cast<const u8*>(qwords);
  gifcap::packets().push_back({path, std::vector<u8>(b, b + count * 16u)});
}
