// The game's MPEG program-stream demultiplexer (unit 0x3F8000: the pack,
// system and PES header parsers over the bit reader of unit 0x3FC000) over
// any bytes: the input is the data it is given, its size the size it is
// told. The stream table takes video, MPEG audio and AC-3 to their own
// callbacks and every other packet to the catch-all. A finding aborts with
// its reason on stdout: a store outside the demultiplexer's stack, a result
// past the data, a packet delivered from outside it, a halt, or a run that
// does not end within the bound below.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "fuzz/fuzz.h"
#include "fuzz/guest_run.h"
#include "fuzz/seed_tools.h"
#include "tests/generated/003f8000/demux_machine.h"
#include "tests/support/files.h"

DEMUX_MACHINE_CALLBACK_UNIT()

namespace {

using namespace demux_machine;

const std::vector<Stream> kStreams = {with(kVideo, kVideoCb), with(kAudio, kAudioCb),
                                      Stream{0xBD80000000, kF24, kAudioCb, 0x44}, with(kCatchAll, kOtherCb)};

// Longer inputs are cut: EE RAM from kData on holds this much and what a
// reader may look at past it (a skip of up to 0xFFFF bytes, then a refill).
constexpr std::size_t kMaxInput = 4u << 20;

// The bound. Every turn of the demultiplexer's loops moves the packet start
// on: a pack header by 14 bytes or more, a packet by 6 or more (the PES
// parser ends at the packet's start + 6 + PES_packet_length, whatever its
// header said), and a stream of them ends once that start passes the data.
// A system header's entries end at the first byte below 0x80, and what is
// read past the data reads as zeros. So the run is at most linear in the
// size, whatever the bytes. The costliest turn reads the most header for the
// least advance: a packet of length 2 whose next start code lies inside its
// own optional fields (nothing is validated) and which reads them all
// (stamps, ESCR, optional fields, the extension with private data and 125
// stuffing bytes; costliest_stream below): 11,000 cycles for 8 bytes. 64 KB
// of such packets take up to 90 million cycles and 16,331 dispatches (each
// dispatch at most a slice of 20,000 cycles; leaving one unwinds the calls,
// and each return into them is a dispatch of its own): a quarter of a
// dispatch a byte. The bound allows four times that and more for a short input, so a
// run that does not end within it is in a loop that never moves on.
u64 dispatch_bound(std::size_t size) { return 4000 + static_cast<u64>(size); }

// Stores of the units under test outside the demultiplexer's stack.
std::vector<harness::Span> g_outside;

void check_store(u32 addr, u32 bytes) {
  if (addr >= kSp - harness::kStackWindow && u64{addr} + bytes <= kSp) return;
  if (g_outside.size() < 64) g_outside.push_back({addr, bytes});
}

[[noreturn]] void finding(const std::string& what) { fuzz::guest::finding("demux", what); }
using fuzz::guest::hex;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The labels need no record here, and the stores only a check: a long
  // stream would otherwise keep millions of each.
  kit::probe_hook = fuzz::guest::no_probe;
  kit::store_hook = check_store;
  size = std::min(size, kMaxInput);
  fresh();
  // An earlier, longer input's bytes past this one's end read as zeros again.
  static std::size_t last = 0;
  if (last > size) std::memset(ram(kData + static_cast<u32>(size)), 0, last - size);
  last = size;
  // The stack too, which the routines may read before they store.
  std::memset(ram(kSp - harness::kStackWindow), 0, harness::kStackWindow);
  g_outside.clear();
  const u32 n = static_cast<u32>(size);
  const u64 bound = dispatch_bound(size);
  harness::Setup s = demux_setup(data, size, n, kStreams, bound);
  // Every budget check that finds its slice spent leaves to the harness's
  // loop, as with an interrupt pending, so that a dispatch is at most a slice.
  s.init = [init = std::move(s.init)](EeContext& c) {
    init(c);
    ps2::run_state.save_due = true;
  };
  const harness::Outcome o = harness::run(kDemux, harness::Mode::plain, s);
  if (!g_outside.empty()) finding(harness::stray_stores(g_outside, {}, kSp).front());
  if (o.halted) finding("the run halted: " + ps2::run_state.halt_reason);
  if (!o.finished) {
    // The reader lies at the bottom of the demultiplexer's frame.
    const u32 reader = kSp - 0x10 - 0x150;
    finding("no end within " + std::to_string(bound) + " dispatches (" + std::to_string(o.cycles) +
            " cycles); pc " + hex(o.ctx.pc) + ", " + std::to_string(rd64(reader + 0x18)) + " bits consumed of " +
            std::to_string(8 * u64{n}));
  }
  if (result(o) > n) finding("result " + std::to_string(result(o)) + " past the data's " + std::to_string(n));
  for (const Delivered& d : g_delivered)
    if (d.packet < kData || d.packet - kData >= n) finding("a packet delivered at " + hex(d.packet));
  if (fuzz::digests) {
    const u64 facts[] = {result(o), o.cycles, o.dispatches, g_delivered.size()};
    fuzz::outcome = fuzz::digest(facts, sizeof facts, fuzz::guest::memory_digest());
  }
  return 0;
}

namespace {

// How much of a program stream a seed keeps: its run time grows with its size.
constexpr std::size_t kSeedBytes = 8192;

// A PES packet of `id` with the standard header: PTS and DTS where given
// (~0: none), then `payload`.
void pes(Bits& b, u8 id, u64 pts, u64 dts, const std::vector<u8>& payload) {
  const u32 flags = (pts != ~0ull ? 2 : 0) | (dts != ~0ull ? 1 : 0);
  const u32 hlen = (flags & 2 ? 5 : 0) + (flags == 3 ? 5 : 0);
  b.bytes_of({0, 0, 1, id}).put(3 + hlen + static_cast<u32>(payload.size()), 16);
  b.put(2, 2).put(0, 2).put(0, 4).put(flags, 2).put(0, 6).put(hlen, 8);
  if (flags & 2) stamp(b, flags == 3 ? 3 : 2, pts);
  if (flags == 3) stamp(b, 1, dts);
  for (u8 x : payload) b.put(x, 8);
}

// `bytes` of the packets that cost the most for their advance, 8 bytes each:
// PES_packet_length 2, so the next start code begins at the header-length
// byte (0); flags 0xF3 ask for PTS, DTS, ESCR, ES_rate, CRC and the
// extension, whose flags fall on a 0xBF (private data, sequence counter,
// P-STD buffer, a second extension) and whose stuffing count on the stream
// id 0xFD (125 bytes, read one at a time).
fuzz::Input costliest_stream(std::size_t bytes) {
  const u8 unit[8] = {0, 0, 1, 0xFD, 0, 2, 0xBF, 0xF3};
  fuzz::Input out(bytes);
  for (std::size_t i = 0; i < bytes; ++i) out[i] = unit[i % 8];
  return out;
}

}  // namespace

void fuzz::seeds(std::vector<Input>& out) {
  // The test's program streams, where ffmpeg is installed: their first packs,
  // a system header and packets of each stream among them.
  const std::filesystem::path dir = testsupport::make_temp_dir("tarnvik-fuzz-demux-");
  if (!dir.empty()) {
    for (const char* codec : {"mp2", "ac3"}) {
      const std::filesystem::path vob = dir / (std::string(codec) + ".vob");
      if (!make_program_stream(codec, vob, dir / "log")) continue;
      out.push_back(fuzz::first_packs(testsupport::read_file(vob), kSeedBytes));
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // Built by hand: two packs with every kind of packet the table knows,
  // then the program end code.
  Bits b;
  pack_header(b, 0x1A2B3C4D5, 0, 7);
  system_header(b);
  pes(b, 0xE0, 0x123456789, 0x0ABCDEF01, {0, 0, 1, 0xB3, 1, 2, 3, 4});
  pes(b, 0xC0, 90000, ~0ull, {0xFF, 0xFD, 0x90, 0x04});
  pes(b, 0xBD, 93600, ~0ull, {0x80, 0x01, 0x00, 0x01, 0x0B, 0x77, 0x12});  // AC-3, sub-stream 0x80
  pack_header(b, 0x1A2B3C4D5 + 3600, 0, 0);
  pes(b, 0xBD, ~0ull, ~0ull, {0x20, 0, 0, 0, 9});  // a sub-picture: the catch-all's
  b.bytes_of({0, 0, 1, 0xBE, 0, 4, 0xFF, 0xFF, 0xFF, 0xFF});  // padding
  b.bytes_of({0, 0, 1, 0xBF, 0, 6, 0xDE, 0xAD, 0xBE, 0xEF, 1, 2});  // private stream 2
  b.bytes_of({0, 0, 1, 0xB9});
  out.push_back(b.bytes);

  // Every optional field and the extension, then a packet whose extension
  // announces a pack header (the parser stops there; the run goes on).
  Bits x = every_field_packet();
  pack_in_extension(x, 4, 1);
  pes(x, 0xE0, 12345, ~0ull, {1, 2, 3, 4});
  out.push_back(x.bytes);
  out.push_back(costliest_stream(512));
}
