// One save-state section at a time: byte 0 picks the section, byte 1 the
// file version it is read as, and the rest is the section from its tag on.
// The EE section, 32 MiB of RAM around its clock and queue, is the whole-file
// target's. As there, the plain memory (GS local memory, IOP RAM, sound RAM)
// is left out of the inputs and left as it is by the loads.
#include <stdexcept>

#include "fuzz/fuzz.h"
#include "fuzz/state_fixture.h"
#include "state/machine.h"
#include "state/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // Only the section read can differ from its boot values.
  const std::size_t section = 1 + data[0] % (ps2::state_section_count() - 1);
  fuzz::reset_section(section);
  fuzz::PlainlessReader r(data + 2, data + size, fuzz::plain_bytes(section));
  r.version = ps2::kStateOldestVersion + data[1] % (ps2::kStateVersion - ps2::kStateOldestVersion + 1);
  try {
    ps2::serialize_state_section(r, section);
  } catch (const std::exception&) {
  }
  if (fuzz::digests) fuzz::outcome = fuzz::sections_digest(section, section);
  return 0;
}

void fuzz::seeds(std::vector<Input>& out) {
  // Each section of a machine at its boot values, cut out by saving it alone.
  fuzz::reset_machine();
  for (std::size_t i = 1; i < ps2::state_section_count(); ++i) {
    fuzz::PlainlessWriter w;
    w.version = ps2::kStateVersion;
    ps2::serialize_state_section(w, i);
    Input in{static_cast<u8>(i - 1), static_cast<u8>(ps2::kStateVersion - ps2::kStateOldestVersion)};
    in.insert(in.end(), w.buffer.begin(), w.buffer.end());
    out.push_back(std::move(in));
  }
}
