#include "tests/vu/gif_capture.h"

#include "gs/gif.h"

namespace gifcap {

std::vector<Packet>& packets() {
  static std::vector<Packet> list;
  return list;
}

}  // namespace gifcap

// The programs that hold this are linked with --wrap of gif_input's symbol
// (tests/vu/CMakeLists.txt): every call of gif_input, all from other files
// than the GIF's own, lands here, whichever archive members the linker takes
// (mold takes gs/gif.cpp along with the runtime files that call into it).
extern "C" void __wrap__Z9gif_inputjPKvj(u32 path, const void* qwords, u32 count) {
  const u8* b = static_cast<const u8*>(qwords);
  gifcap::packets().push_back({path, std::vector<u8>(b, b + count * 16u)});
}
