#pragma once
// Stand-in for the GIF's entry: keeps every packet handed to it. A test
// program holding it links with tarnvik_gif_capture(<target>).
#include <vector>

#include "runtime/types.h"

namespace gifcap {

struct Packet {
  u32 path;
  std::vector<u8> bytes;  // count * 16
};

std::vector<Packet>& packets();

}  // namespace gifcap
