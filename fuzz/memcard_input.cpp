#include "fuzz/memcard_input.h"

#include <algorithm>

#include "sio2/memcard.h"

namespace fuzz {

std::size_t memcard_image(Bytes& in, const std::uint8_t*& image) {
  return in.take(in.u32() % (ps2::sio2::kMemcardSize + 4096), image);
}

void memcard_transfers(Bytes& in, std::size_t& lo, std::size_t& hi) {
  std::vector<u8> reply;
  while (!in.done()) {
    const std::size_t tx = in.u8();
    reply.assign(in.u8(), 0);
    const std::uint8_t* t = nullptr;
    const std::size_t got = in.take(tx, t);
    const std::size_t from = ps2::sio2::memcard.position;
    ps2::sio2::memcard_transfer(t, got, reply.data(), reply.size());
    const bool write = got >= 2 && t[0] == 0x81 && t[1] == 0x42;
    if (write && ps2::sio2::memcard.position > from) {
      lo = std::min(lo, from);
      hi = std::max(hi, static_cast<std::size_t>(ps2::sio2::memcard.position));
    }
  }
}

void memcard_seeds(std::vector<Input>& out) {
  // A blank card of the right size: set page 0x20, write 16 bytes, read them
  // back, read the card's facts, set the terminator, erase the block.
  Input in;
  const std::uint32_t n = 0x4000;
  for (int i = 0; i < 4; ++i) in.push_back(static_cast<u8>(n >> (8 * i)));
  in.insert(in.end(), n, 0xFF);
  const std::vector<std::vector<u8>> cmds = {
      {0x81, 0x21, 0x20, 0, 0, 0},
      {0x81, 0x42, 16, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
      {0x81, 0x21, 0x20, 0, 0, 0},
      {0x81, 0x43, 16},
      {0x81, 0x26},
      {0x81, 0x27, 0x5A},
      {0x81, 0x28},
      {0x81, 0x82},
  };
  for (const auto& c : cmds) {
    in.push_back(static_cast<u8>(c.size()));
    in.push_back(static_cast<u8>(c.size() + 24));
    in.insert(in.end(), c.begin(), c.end());
  }
  out.push_back(in);
  // A short image and a first command only.
  out.push_back({8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 3, 8, 0x81, 0x43, 0xFF});
}

}  // namespace fuzz
