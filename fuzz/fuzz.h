#pragma once
// One fuzz target: LLVMFuzzerTestOneInput takes any bytes and must neither
// crash, hang nor leak; fuzz_seeds gives the inputs a run starts from, made
// with the same tools and fixtures the tests use.
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fuzz {

using Input = std::vector<std::uint8_t>;

// Appends the seed inputs of this target.
void seeds(std::vector<Input>& out);

// What the last input did, for the check that an input behaves the same
// whether it runs first or after others (driver.cpp, --order-check): a
// target that puts back only part of its state between inputs sets it, while
// `digests` is on, to a digest of what the input's run left before that
// state is put back. Others leave it 0.
extern bool digests;
extern std::uint64_t outcome;

// FNV-1a over bytes, folded into `h`.
inline std::uint64_t digest(const void* p, std::size_t n, std::uint64_t h = 0xcbf29ce484222325ull) {
  const std::uint8_t* b = static_cast<const std::uint8_t*>(p);
  for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001b3ull;
  return h;
}

// Little-endian reads that tolerate a short input: missing bytes are 0.
struct Bytes {
  const std::uint8_t* p;
  std::size_t n;
  std::size_t at = 0;
  bool done() const { return at >= n; }
  std::uint8_t u8() { return at < n ? p[at++] : 0; }
  std::uint32_t u32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t{u8()} << (8 * i);
    return v;
  }
  // Up to `count` bytes from here on.
  std::size_t take(std::size_t count, const std::uint8_t*& out) {
    const std::size_t k = count < n - (at < n ? at : n) ? count : n - (at < n ? at : n);
    out = p + (at < n ? at : n);
    at += k;
    return k;
  }
};

}  // namespace fuzz
