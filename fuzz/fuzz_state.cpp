// Whole save-state files. The input is a state file without its plain
// memory (EE RAM and scratchpad, GS local memory, IOP RAM, sound RAM: read
// as one copy each, they would make every input 42 MiB); the load leaves
// that memory as it is.
#include <algorithm>
#include <stdexcept>

#include "fuzz/fuzz.h"
#include "fuzz/state_fixture.h"
#include "state/machine.h"
#include "state/stream.h"

namespace {

// Notes the furthest section whose tag was read.
class TagReader final : public fuzz::PlainlessReader {
 public:
  TagReader(const u8* data, std::size_t size) : PlainlessReader(data, data + size, fuzz::plain_bytes(-1)) {}
  void io(void* dst, std::size_t n) override {
    PlainlessReader::io(dst, n);
    // Every section starts with its 8-byte tag: a section whose tag was read
    // may have been changed.
    if (n == 8) reached_ = std::max(reached_, fuzz::section_of_tag(dst));
  }
  std::size_t reached() const { return reached_; }

 private:
  std::size_t reached_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Boot values before the first input; after each, the sections its load
  // reached are put back.
  static const bool clean = (fuzz::reset_sections(1), true);
  (void)clean;
  TagReader r(data, size);
  try {
    ps2::serialize_machine(r);
  } catch (const std::exception&) {
  }
  if (fuzz::digests) fuzz::outcome = fuzz::sections_digest(0, static_cast<std::size_t>(-1));
  fuzz::reset_sections(1, r.reached());
  return 0;
}

void fuzz::seeds(std::vector<Input>& out) {
  for (Input& s : saved_states()) out.push_back(std::move(s));
}
