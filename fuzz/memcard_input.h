#pragma once
// The input of both memory-card targets: u32 image length, that many image
// bytes, then transfers of [tx count][rx count][tx bytes].
#include <vector>

#include "fuzz/fuzz.h"

namespace fuzz {

// The image bytes of `in`, at most what a card file is read for.
std::size_t memcard_image(Bytes& in, const std::uint8_t*& image);
// Every transfer left in `in` through the card; the extent of the image the
// writes among them reached, [lo, hi).
void memcard_transfers(Bytes& in, std::size_t& lo, std::size_t& hi);
// A blank card written, read back and erased; a short image with one read.
void memcard_seeds(std::vector<Input>& out);

}  // namespace fuzz
