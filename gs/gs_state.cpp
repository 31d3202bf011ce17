/*
 * Saves and loads the GS part of a save state, with one body for both directions steered by the
 * stream's writing flag. serialize_section writes the tag on the calling thread, then runs the
 * body itself or, in threaded mode, posts it to the ring and waits. The order of the stream calls
 * is the file format, so a new field needs a version check like the one for the FINISH count.
 */
#include "gs/gs_state.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "gpu/gpu.h"
#include "gs/command_ring.h"
#include "gs/counters.h"
#include "gs/gs.h"
#include "gs/local_memory.h"
#include "gs/ring_consumer.h"
#include "gs/transfer.h"
#include "state/stream.h"

namespace ps2::gs {

namespace {

// The pending FINISH count entered the section with this version.
constexpr u32 kFinishCountVersion = 6;
constexpr u32 kVramWords = kLocalMemorySize / 4;
constexpr u32 kClutWords = 512;

static_assert(sizeof(TransferState) == 20);
static_assert(sizeof(Staging::bytes) == 4);
static_assert(sizeof(Staging::fill) == 8);

void words(ps2::state::Stream& s, std::vector<u32>& w) {
  u32 n = static_cast<u32>(w.size());
  s.u32v(n);
  // On loading, n now holds the stored count, so it is checked before it decides how much to
  // allocate.
  if (!s.writing) {
    s.check_count(n, 4);
    w.resize(n);
  }
  if (n) s.io(w.data(), static_cast<size_t>(n) * 4);
}

}  // namespace

void serialize(ps2::state::Stream& s) {
  const u32 mode = gpu_mode();
  if (mode != 0) gpu_wait_idle();
  PrivRegs& p = priv_regs;

  s.io(&regs, sizeof regs);
  // A load replaces the registers without passing through write_reg, so the generation must move
  // here or cached drawing state would stay stale.
  ++detail::generation;
  s.u64v(p.pmode);
  s.u64v(p.smode1);
  s.u64v(p.smode2);
  s.u64v(p.srfsh);
  s.u64v(p.synch1);
  s.u64v(p.synch2);
  s.u64v(p.syncv);
  s.io(p.dispfb, sizeof p.dispfb);
  s.io(p.display, sizeof p.display);
  s.u64v(p.extbuf);
  s.u64v(p.extdata);
  s.u64v(p.extwrite);
  s.u64v(p.bgcolor);
  s.u64v(p.csr);
  s.u64v(p.imr);
  s.u64v(p.busdir);
  s.u64v(p.siglblid);
  if (s.version >= kFinishCountVersion) {
    s.u32v(p.pending_finish);
  } else if (!s.writing) {
    p.pending_finish = 0;
  }
  s.u64v(detail::primitives);
  s.value(p.field);
  if (!s.writing) p.field &= 1;
  s.io(&transfer, sizeof transfer);
  s.io(staging.bytes, sizeof staging.bytes);
  s.u64v(staging.fill);
  if (!s.writing && staging.fill > 3) staging.fill = 0;  // never more than a pixel waits

  u32 scale = 1;
  std::vector<u32> vram;
  std::vector<u32> clut;
  if (s.writing && mode != 0) {
    // Only GPU-only mode keeps its pixels on the GPU alone; in "both" mode
    // local memory is the software renderer's and must not be overwritten.
    if (mode == 2) gpu_read_local(local_memory(), 0, kLocalMemorySize);
    gpu_save_vram(scale, vram, clut);
  }
  s.io(local_memory(), kLocalMemorySize);
  s.u32v(scale);
  words(s, vram);
  words(s, clut);

  if (!s.writing && mode != 0) {
    // A state saved without a GPU renderer holds no scaled copy, so one is built at scale 1 from
    // local memory (1048576 words) and the CLUT in the registers.
    if (vram.empty()) {
      vram.resize(kVramWords);
      std::memcpy(vram.data(), local_memory(), kLocalMemorySize);
      clut.assign(regs.clut, regs.clut + kClutWords);
      scale = 1;
    }
    gpu_load_vram(scale, vram, clut);
  }
}

void serialize_section(ps2::state::Stream& s) {
  s.section("gs");
  if (!gs_threaded()) {
    serialize(s);
    return;
  }
  clear_state_error();
  // Sampled before posting: read afterwards, the counter might already include this section, and
  // the wait would miss the change.
  const u32 seen = state_sections_done.load(std::memory_order_acquire);
  // Only the stream's address goes into the ring, so this frame must stay alive until the wait
  // ends.
  ps2::state::Stream* stream = &s;
  post_command(RingCommand::GsState, 0, 0, &stream, sizeof stream);
  wait_counter_change(state_sections_done, seen);
  const std::string error = take_state_error();
  if (!error.empty()) throw std::runtime_error(error);
}

}  // namespace ps2::gs
