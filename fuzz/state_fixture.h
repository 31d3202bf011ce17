#pragma once
// The machine the save-state targets load into, reset between inputs, and
// states saved from it as seeds.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz.h"
#include "state/stream.h"

namespace fuzz {

// Boot values everywhere a state reaches, as before a load.
void reset_machine();
// The same for what a load reaches at a fraction of the cost: the clock, the
// event queue and the EE context as reset_machine leaves them, then the
// sections from `first` on, up to `last` (the EE section, with its 32 MiB of RAM, not
// among them) loaded back from a save made once after reset_machine. With
// `only`, that section alone.
void reset_sections(std::size_t first, std::size_t last = static_cast<std::size_t>(-1));
// The section whose tag (its first 8 bytes) the 8 bytes at `tag` are, the
// last one when several are; 0 for none.
std::size_t section_of_tag(const void* tag);
void reset_section(std::size_t only);
// A few whole states of the machine after reset_machine (a queue with the
// field's events, an armed alarm, a timer), each as it would be saved but
// for its plain memory (below).
std::vector<Input> saved_states();

// A digest of sections `first` to `last` as a save now finds them (their
// plain memory included; the EE's RAM and scratchpad left out), for
// fuzz::outcome.
std::uint64_t sections_digest(std::size_t first, std::size_t last);

// The plain memory of a state: EE RAM and scratchpad, GS local memory, IOP
// RAM and sound RAM, each moved whole by one call. A load copies it as it
// stands, so the targets' inputs leave it out (it would make a whole state
// 42 MiB and a section up to 4 MiB, far past what a long run keeps) and
// their loads leave that memory as it is.
bool plain_memory(const void* at, std::size_t bytes);
// The plain memory section `i` holds, in bytes; the whole file's for
// static_cast<std::size_t>(-1).
std::size_t plain_bytes(std::size_t i);

// A save without the plain memory.
class PlainlessWriter final : public ps2::state::Stream {
 public:
  PlainlessWriter() : Stream(true) {}
  void io(void* data, std::size_t size) override;
  std::size_t remaining() const override { return static_cast<std::size_t>(-1); }
  Input buffer;
  std::size_t left_out = 0;
};

// A load of an input made as PlainlessWriter makes it: the plain memory is
// left as it is, and what remains counts the `plain` bytes still to come.
class PlainlessReader : public ps2::state::Stream {
 public:
  PlainlessReader(const u8* begin, const u8* end, std::size_t plain)
      : Stream(false), cursor_(begin), limit_(end), plain_(plain) {}
  void io(void* data, std::size_t size) override;
  std::size_t remaining() const override { return static_cast<std::size_t>(limit_ - cursor_) + plain_; }

 private:
  const u8* cursor_;
  const u8* limit_;
  std::size_t plain_;
};

}  // namespace fuzz
