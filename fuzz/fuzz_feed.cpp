// The movie's stream feeding of unit 0x39C000 as translated code: the byte
// ring, the feeding of one stream record into the movie player's input ring
// with its time stamps, and the streaming loop's hand-over of the ring's
// contents to the demultiplexer of unit 0x3F8000, whose video callback is
// the feeding routine. The input is a script of the loop's steps, the
// stream bytes inline; the rings start as their own set-up routines leave
// them. Every other unit is a recording stub.
//
// A damaged stream may make the game's code copy over any guest memory: what
// is checked is the host's side. The host never crashes (the sanitizers), a
// store outside guest memory is dropped by the runtime, a jump to an address
// with no code ends the run with the dispatcher's miss report, and a run
// that does not return is cut at its bound without charging more than the
// bound allows. A finding aborts with its reason on stdout.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "fuzz/fuzz.h"
#include "fuzz/guest_run.h"
#include "fuzz/seed_tools.h"
#include "runtime/memory.h"
#include "tests/generated/003f8000/demux_machine.h"
#include "tests/support/files.h"

namespace {

using namespace demux_machine;
namespace guest = fuzz::guest;

constexpr u32 kByteRing = 0x600000, kCap = 0xF0000, kHeader = kByteRing + kCap;
constexpr u32 kPlayer = 0x4365D0, kInput = kPlayer + 0x48;
// The input ring as the game creates it: 0x100 blocks of 2 KB and 0x200
// time-stamp entries; where its buffers lie is this fixture's choice.
constexpr u32 kBlocks = 0x100, kEntries = 0x200;
constexpr u32 kInputData = 0x800000, kTags = 0x880000, kStamps = 0x890000, kRecordAt = 0x8A0000,
              kWord = 0x8A0100;
constexpr u32 kFeed = 0x39E4B8, kSetUp = 0x39E6F8, kFree = 0x39E718, kCommit = 0x39E748, kReadable = 0x39E790,
              kConsume = 0x39E7E0, kRingSetUp = 0x39F138;

// The script's steps.
enum Op : u8 { kWriteStep, kStreamStep, kRecordStep, kReleaseStep, kIpuStep, kStepCount };

// Dispatches a step may take: every budget check leaves (a dispatch is at
// most a slice), so this bounds its cycles. The demultiplexer's costliest
// stream takes 1,375 cycles a byte (see fuzz_demux.cpp) and a packet's copy
// at most 5 a byte: 2,500 are allowed, and 10 slices for the rest. The
// other steps take one dispatch. A damaged packet or record
// may hand the copy a length near 4 GB (a header longer than its packet
// gives a negative payload length): that copy, as the game's would, runs on
// over guest memory until the bound cuts it.
u64 bound(Op op, u32 bytes) { return op == kStreamStep ? 10 + u64{bytes} / 8 : op == kRecordStep ? 10 : 20; }

const std::vector<Stream> kVideoToFeed = {Stream{kKindTable[0][0], kKindTable[0][1], kFeed, kByteRing}};

struct Regs {
  u64 a0 = 0, a1 = 0, a2 = 0, a3 = 0, t0 = 0, t1 = 0;
};

// One routine from its head with ra = 0x1000 through the dispatcher. False
// when the run did not return: the script stops, the guest being lost.
bool call(u32 routine, const Regs& r, Op op, u32 bytes, u64* result = nullptr) {
  return guest::bounded_call(
      "feed", routine,
      [&r](EeContext& c) {
        c.gpr[sp].lo = kSp;
        c.gpr[a0].lo = r.a0;
        c.gpr[a1].lo = r.a1;
        c.gpr[a2].lo = r.a2;
        c.gpr[a3].lo = r.a3;
        c.gpr[t0].lo = r.t0;
        c.gpr[t1].lo = r.t1;
      },
      bound(op, bytes), result) == guest::Ended::returned;
}

// The input ring and its time-stamp queue as the player's create leaves
// them, made once by the set-up routine itself and put back before each
// input.
struct InputRing {
  std::vector<u8> ring, tags, stamps;
};

const InputRing& input_ring() {
  static const InputRing made = [] {
    InputRing r;
    call(kRingSetUp, {kInput, kInputData, kTags, kBlocks, kStamps, kEntries}, kReleaseStep, 0);
    r.ring.assign(ram(kInput), ram(kInput) + 0x60);
    r.tags.assign(ram(kTags), ram(kTags) + 16 * (kBlocks + 1));
    r.stamps.assign(ram(kStamps), ram(kStamps) + 24 * kEntries);
    return r;
  }();
  return made;
}

void put_input_ring() {
  const InputRing& r = input_ring();
  std::memcpy(ram(kInput), r.ring.data(), r.ring.size());
  std::memcpy(ram(kTags), r.tags.data(), r.tags.size());
  std::memcpy(ram(kStamps), r.stamps.data(), r.stamps.size());
}

struct ByteRing {
  u32 wpos, fill, cap;
};
ByteRing byte_ring() { return {rd32(kHeader), rd32(kHeader + 4), rd32(kHeader + 8)}; }

}  // namespace

// Input: steps, each an op byte and its operands:
//   write: u16 n, then up to n + 1 stream bytes, written at the ring's write
//          address (at most its free space and up to the data area's end)
//          and committed, as a disc read;
//   stream: the ring's filled bytes to 0x3F8318, then the bytes it took
//          consumed, as the streaming loop does;
//   record: a record (u32 offset from the ring's read address, of which
//          the low 21 bits, u32 length, two u64 stamps) fed to 0x39E4B8 as
//          it stands: its bytes lie in the ring or up to 2 MB past the read
//          address, as a damaged packet's would, its length any;
//   release: u32 n bytes consumed;
//   IPU takes: every byte written into the input ring read out by the IPU.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kit::probe_hook = guest::no_probe;
  kit::store_hook = guest::mark_store;
  use_units<0x39C000, 0x3F8000, 0x3FC000, 0x40C000, 0x400000>();
  harness::reset_run();
  guest::clear_dirty();
  put_tables();
  put_context(kVideoToFeed);
  put_input_ring();
  call(kSetUp, {kByteRing}, kReleaseStep, 0);
  fuzz::Bytes in{data, size};
  while (!in.done()) {
    const Op op = static_cast<Op>(in.u8() % kStepCount);
    const ByteRing r = byte_ring();
    u64 v0 = 0;
    bool ok = true;
    switch (op) {
      case kWriteStep: {
        const u32 n = (in.u8() | u32{in.u8()} << 8) + 1;
        const std::uint8_t* bytes = nullptr;
        const std::size_t got = in.take(n, bytes);
        ok = call(kFree, {kByteRing, kWord}, op, 0, &v0);
        if (!ok || v0 == 0) break;
        const u32 at = rd32(kWord);
        const u32 room = at >= kByteRing && at < kHeader ? kHeader - at : 0;
        const u32 w = static_cast<u32>(std::min<u64>({got, v0, room}));
        std::memcpy(ram(at), bytes, w);
        guest::mark_store(at, w);
        ok = call(kCommit, {kByteRing, w}, op, 0);
        break;
      }
      case kStreamStep: {
        ok = call(kReadable, {kByteRing, kWord}, op, 0, &v0);
        if (!ok || v0 == 0) break;
        const u32 k = static_cast<u32>(v0);
        ok = call(kDemuxRing, {kCtx, rd32(kWord), k, kByteRing, r.cap}, op, k, &v0);
        if (ok) ok = call(kConsume, {kByteRing, v0}, op, 0);
        break;
      }
      case kRecordStep: {
        const u32 offset = in.u32() & 0x1FFFFF, length = in.u32();
        const u64 pts = in.u32() | u64{in.u32()} << 32, dts = in.u32() | u64{in.u32()} << 32;
        const u32 read = kByteRing + (r.cap != 0 ? (r.wpos - r.fill + r.cap) % r.cap : 0);
        std::memset(ram(kRecordAt), 0, 0x20);
        wr32(kRecordAt + 8, read + offset);
        wr32(kRecordAt + 0xC, length);
        wr64(kRecordAt + 0x10, pts);
        wr64(kRecordAt + 0x18, dts);
        guest::mark_store(kRecordAt, 0x20);
        ok = call(kFeed, {0, kRecordAt, kByteRing}, op, 0);
        break;
      }
      case kReleaseStep:
        ok = call(kConsume, {kByteRing, in.u32()}, op, 0);
        break;
      case kIpuStep: {
        // As the DMA and the IPU would leave the ring: the blocks and the
        // partial block written read out, the DMA standing after them.
        const u32 m = rd32(kInput + 8), partial = rd32(kInput + 0x14);
        const u32 taken = rd32(kInput + 0x10) + partial / 2048;
        if (m != 0) wr32(kInput + 0xC, (rd32(kInput + 0xC) + taken) % m);
        wr32(kInput + 0x10, 0);
        wr32(kInput + 0x14, partial % 2048);
        break;
      }
      case kStepCount:
        break;
    }
    if (!ok) break;
  }
  if (fuzz::digests) fuzz::outcome = guest::memory_digest();
  return 0;
}

namespace {

// A script that streams `ps` through the rings in writes of `chunk` bytes,
// the IPU keeping up.
fuzz::Input streamed(const std::string& ps, std::size_t chunk) {
  fuzz::Input out;
  for (std::size_t at = 0; at < ps.size(); at += chunk) {
    const std::size_t n = std::min(chunk, ps.size() - at);
    out.push_back(kWriteStep);
    out.push_back(static_cast<u8>((n - 1) & 0xFF));
    out.push_back(static_cast<u8>((n - 1) >> 8));
    out.insert(out.end(), ps.begin() + static_cast<std::ptrdiff_t>(at), ps.begin() + static_cast<std::ptrdiff_t>(at + n));
    out.push_back(kStreamStep);
    out.push_back(kIpuStep);
  }
  return out;
}

void put_u32(fuzz::Input& b, u32 v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<u8>(v >> (8 * i)));
}

}  // namespace

void fuzz::seeds(std::vector<Input>& out) {
  // The demultiplexer's program streams, where ffmpeg is installed.
  const std::filesystem::path dir = testsupport::make_temp_dir("tarnvik-fuzz-feed-");
  if (!dir.empty()) {
    const std::filesystem::path vob = dir / "mp2.vob";
    if (make_program_stream("mp2", vob, dir / "log")) {
      const Input packs = fuzz::first_packs(testsupport::read_file(vob), 6144);
      out.push_back(streamed(std::string(packs.begin(), packs.end()), 2000));
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // By hand: a pack and a video packet, written twice with the stream step
  // between; then a record of its own, the ring nearly drained, and a write
  // that wraps to the ring's start.
  Bits b;
  pack_header(b, 0x1A2B3C4D5, 0, 1);
  b.bytes_of({0, 0, 1, 0xE0, 0, 16, 0x80, 0x80, 5});
  stamp(b, 2, 90000);
  for (u8 i = 0; i < 8; ++i) b.put(i * 17u + 1u, 8);
  const std::string ps(b.bytes.begin(), b.bytes.end());
  out.push_back(streamed(ps + ps, ps.size()));
  Input r = streamed(ps, ps.size());
  r.push_back(kRecordStep);
  put_u32(r, 2);
  put_u32(r, 20);
  for (u32 w : {90000u, 0u, 0xFFFFFFFFu, 0xFFFFFFFFu}) put_u32(r, w);
  r.push_back(kReleaseStep);
  put_u32(r, 0xFFFFFFFFu);
  r.push_back(kIpuStep);
  out.push_back(r);
}
