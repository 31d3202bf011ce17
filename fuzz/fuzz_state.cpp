// Whole save-state files. The input is a state file with its EE RAM and
// scratchpad bytes left out (they are plain memory, read as one copy, and
// would make every input 32 MiB); the load leaves that memory as it is.
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "fuzz/fuzz.h"
#include "fuzz/state_fixture.h"
#include "runtime/ee_context.h"
#include "runtime/memory.h"
#include "state/machine.h"
#include "state/stream.h"

namespace {

// Where the RAM starts in a file: magic, version, the "ee" tag, the context.
constexpr std::size_t kHole = 8 + 4 + 8 + sizeof(EeContext);
constexpr std::size_t kHoleBytes = ps2::kEeRamSize + ps2::kScratchpadSize;

// A reader of the input with kHoleBytes untouched bytes standing at kHole.
class SplicedReader final : public ps2::state::Stream {
 public:
  SplicedReader(const u8* data, std::size_t size) : Stream(false), data_(data), size_(size) {}
  void io(void* dst, std::size_t n) override {
    if (n > remaining()) throw std::runtime_error("state file is truncated");
    // Every section starts with its 8-byte tag: a section whose tag was read
    // may have been changed.
    const bool maybe_tag = n == 8;
    u8* out = static_cast<u8*>(dst);
    while (n > 0) {
      std::size_t k = 0;
      if (pos_ < kHole || kHole > size_) {
        k = std::min(n, (kHole > size_ ? size_ : kHole) - pos_);
        std::memcpy(out, data_ + pos_, k);
      } else if (pos_ < kHole + kHoleBytes) {
        k = std::min(n, kHole + kHoleBytes - pos_);
      } else {
        k = std::min(n, size_ + kHoleBytes - pos_);
        std::memcpy(out, data_ + pos_ - kHoleBytes, k);
      }
      out += k;
      pos_ += k;
      n -= k;
    }
    if (maybe_tag) reached_ = std::max(reached_, fuzz::section_of_tag(dst));
  }
  std::size_t reached() const { return reached_; }
  std::size_t remaining() const override {
    const std::size_t total = size_ >= kHole ? size_ + kHoleBytes : size_;
    return total - pos_;
  }

 private:
  const u8* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  std::size_t reached_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Boot values before the first input; after each, the sections its load
  // reached are put back.
  static const bool clean = (fuzz::reset_sections(1), true);
  (void)clean;
  SplicedReader r(data, size);
  try {
    ps2::serialize_machine(r);
  } catch (const std::exception&) {
  }
  fuzz::reset_sections(1, r.reached());
  return 0;
}

void fuzz::seeds(std::vector<Input>& out) {
  for (Input& s : saved_states()) {
    s.erase(s.begin() + kHole, s.begin() + kHole + kHoleBytes);
    out.push_back(std::move(s));
  }
}
