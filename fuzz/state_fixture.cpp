/*
 * Puts the global machine back to its boot state between inputs and saves, loads and digests its
 * sections. The first call that needs the boot sections resets the machine and keeps a save of
 * them; later resets load those buffers back and fall back to a full reset when a load throws. The
 * plainless writer and reader both ask plain_memory which transfers to skip, so that one reads
 * exactly what the other wrote.
 */
#include "fuzz/state_fixture.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

#include "gs/local_memory.h"
#include "hw/hw.h"
#include "iop/cpu.h"
#include "iop/boot.h"
#include "kernel/interrupts.h"
#include "sif/sif.h"
#include "spu2/spu2.h"
#include "kernel/kernel.h"
#include "runtime/clock.h"
#include "runtime/ee_context.h"
#include "runtime/memory.h"
#include "state/machine.h"
#include "state/stream.h"

namespace fuzz {

namespace {

// Section 0 is never loaded back from a save, so what a cheap reset needs of it is set here by
// hand.
void reset_clock() {
  ps2::live_context = EeContext{};
  ps2::run_state.cycle_base = 0;
  ps2::run_state.slice = 0;
  ps2::run_state.frame = 0;
  ps2::run_state.iop_mark = 0;
  ps2::replace_event_queue({});
}

// The SIF's servers right after reset_machine. A failed SIF load keeps the
// servers it read, and the boot section's native servers load only over
// native ones: these are put back first.
std::map<u32, ps2::sif::Server> g_boot_servers;

// Per section, its plain memory in bytes.
std::vector<std::size_t> g_plain;

// Every section but the EE's as saved right after reset_machine, its plain
// memory included.
const std::vector<Input>& boot_sections() {
  // Runs once, on first use, and resets the machine: whatever state it held before that call is
  // lost.
  static const std::vector<Input> saved = [] {
    reset_machine();
    g_boot_servers = ps2::sif::state.servers;
    std::vector<Input> out(ps2::state_section_count());
    g_plain.assign(out.size(), 0);
    for (std::size_t i = 0; i < out.size(); ++i) {
      // This pass is only for the count in left_out; its buffer is dropped.
      PlainlessWriter p;
      p.version = ps2::kStateVersion;
      ps2::serialize_state_section(p, i);
      g_plain[i] = p.left_out;
      // Section 0 gets its count but keeps an empty buffer, so that indices here still match
      // section numbers.
      if (i == 0) continue;
      ps2::state::Writer w;
      w.version = ps2::kStateVersion;
      ps2::serialize_state_section(w, i);
      out[i] = std::move(w.buffer);
    }
    return out;
  }();
  return saved;
}

// False when the section cannot be loaded back.
bool load_boot_section(std::size_t i) {
  const Input& b = boot_sections()[i];
  ps2::sif::state.servers = g_boot_servers;
  ps2::state::Reader r(b.data(), b.data() + b.size());
  r.version = ps2::kStateVersion;
  try {
    ps2::serialize_state_section(r, i);
  } catch (const std::exception&) {
    // The section may be half loaded by now, which is why callers answer false with a full reset.
    return false;
  }
  return true;
}

}  // namespace

// Address and size must both match: a shorter transfer from the start of one of these arrays is
// ordinary data and stays in the stream.
bool plain_memory(const void* at, std::size_t bytes) {
  return (at == ps2::ee_ram && bytes == ps2::kEeRamSize) ||
         (at == ps2::ee_scratchpad && bytes == ps2::kScratchpadSize) ||
         (at == ps2::gs::local_memory() && bytes == ps2::gs::kLocalMemorySize) || (at == iop_ram && bytes == kIopRamSize) ||
         (at == spu2.ram && bytes == sizeof spu2.ram);
}

std::size_t plain_bytes(std::size_t i) {
  // Called for its effect: it fills g_plain.
  boot_sections();
  if (i < g_plain.size()) return g_plain[i];
  std::size_t all = 0;
  for (std::size_t n : g_plain) all += n;
  return all;
}

std::uint64_t sections_digest(std::size_t first, std::size_t last) {
  std::uint64_t h = digest(nullptr, 0);
  // The second bound ends the loop when `last` is the largest size_t, which `i` could never pass.
  for (std::size_t i = first; i <= last && i < ps2::state_section_count(); ++i) {
    try {
      if (i == 0) {
        PlainlessWriter w;
        w.version = ps2::kStateVersion;
        ps2::serialize_state_section(w, i);
        h = digest(w.buffer.data(), w.buffer.size(), h);
      } else {
        ps2::state::Writer w;
        w.version = ps2::kStateVersion;
        ps2::serialize_state_section(w, i);
        h = digest(w.buffer.data(), w.buffer.size(), h);
      }
    } catch (const std::exception& e) {
      // A save that throws adds its message to the digest instead, and the sections after it are
      // still counted in.
      h = digest(e.what(), std::strlen(e.what()), h);
    }
  }
  return h;
}

void PlainlessWriter::io(void* data, std::size_t size) {
  if (plain_memory(data, size)) {
    left_out += size;
    return;
  }
  const u8* p = static_cast<const u8*>(data);
  buffer.insert(buffer.end(), p, p + size);
}

void PlainlessReader::io(void* data, std::size_t size) {
  if (plain_memory(data, size)) {
    // Held at zero: an input may bring more plain transfers than `plain_` allowed for, and the
    // unsigned count would wrap.
    plain_ -= std::min(plain_, size);
    return;
  }
  // Compared with what is left rather than added to the cursor, so that a huge size cannot
  // overflow the pointer. Nothing is copied or consumed before the throw.
  if (size > static_cast<std::size_t>(limit_ - cursor_)) throw std::runtime_error("state file is truncated");
  if (size != 0) std::memcpy(data, cursor_, size);
  cursor_ += size;
}

void reset_machine() {
  ps2::hw::reset();
  ps2::kernel::reset();
  iop_reset();
  // Last, so that the event queue ends up empty whatever the resets before it scheduled.
  reset_clock();
}

void reset_sections(std::size_t first, std::size_t last) {
  // Comes before the clock reset because the first call resets the whole machine and saves from
  // it.
  const std::size_t n = boot_sections().size();
  reset_clock();
  // A `first` of 0 is taken as 1. One failed load ends the loop, since the full reset covers the
  // remaining sections too.
  for (std::size_t i = first < 1 ? 1 : first; i < n && i <= last; ++i)
    if (!load_boot_section(i)) return reset_machine();
}

std::size_t section_of_tag(const void* tag) {
  const std::vector<Input>& b = boot_sections();
  // Counts down and stops before 0: with four sections it tries 3, 2, 1.
  for (std::size_t i = b.size(); i-- > 1;)
    if (b[i].size() >= 8 && std::memcmp(b[i].data(), tag, 8) == 0) return i;
  return 0;
}

void reset_section(std::size_t only) {
  boot_sections();
  reset_clock();
  // Section 0 or an index past the end resets the clock, queue and context alone.
  if (only >= 1 && only < boot_sections().size() && !load_boot_section(only)) reset_machine();
}

std::vector<Input> saved_states() {
  std::vector<Input> out;
  auto save = [&out] {
    PlainlessWriter w;
    ps2::serialize_machine(w);
    out.push_back(std::move(w.buffer));
  };
  reset_machine();
  ps2::schedule_event(0, ps2::kPalFieldCycles, nullptr);
  save();
  // Needs 33 bits, so the second state has a clock with a nonzero upper half. There is no reset
  // between the two saves; this one builds on the machine of the first.
  ps2::run_state.cycle_base = 0x123456789ull;
  ps2::run_state.iop_mark = ps2::cycle_now();
  ps2::run_state.frame = 77;
  ps2::schedule_event(0, ps2::cycle_now() + ps2::kPalFieldCycles, nullptr);
  ps2::schedule_event(101, ps2::cycle_now() + 1000, nullptr);
  ps2::schedule_event(ps2::hw::kTimerEvent0 + 1, ps2::kNoEvent, nullptr);
  ps2::live_context.gpr[4].lo = 3;  // SetAlarm(3 scanlines, handler, argument)
  ps2::live_context.gpr[5].lo = 0x00300000;
  ps2::kernel::set_alarm(ps2::live_context);
  save();
  // The seeds' clock, events and alarm must not leak into the first input.
  reset_machine();
  return out;
}

}  // namespace fuzz
