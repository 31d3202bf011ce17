// The game's picture decoder as translated code (units 0x3E8000 and
// 0x3E4000): the input is a picture file, the encoder's header and a
// baseline scan, placed in guest memory as the stream the decoder is opened
// on, its size the input's. The open, then the blocks of the first
// kMacroblocksRun macroblocks in the picture loop's order (four luminance,
// Cb, Cr) until the reader has gone round its buffer once, then the end
// check. A block's decode starts from what the blocks before it leave only
// in the reader's place and the three DC predictors (words that only a
// multiply reads, no branch), so the blocks past the first few macroblocks
// reach nothing new: the reader's wrap and the end marker come with a short
// stream.
//
// A stream that passes the end check is opened again and its first
// macroblock decoded as the picture loop decodes it: six blocks, each
// through the inverse DCT, then the colour conversion into the picture. The
// inverse DCT does not read the stream and takes 127,000 cycles a block, far
// more than the rest of an input (the picture loop spends 850 million on a
// picture), and what it does depends only on the coefficients, which the
// streams that pass hold as freely as any. The tables the codec reads are
// the tests' (a standard baseline codec's).
//
// The decoder's work is bounded whatever the bytes: at most 64 codes a
// block of at most 17 bits, the reader wrapping round its buffer. So a call
// that does not return within its bound is a finding, as is a store outside
// the picture, the work area, the codec's globals and the stack, a halt
// other than a jump to an address with no code, or more cycles than the
// dispatches allow. A finding aborts with its reason on stdout.
#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz/fuzz.h"
#include "fuzz/guest_run.h"
#include "tests/generated/common/jpeg_fixture.h"
#include "tests/support/files.h"

namespace {

using namespace jpeg_fixture;
namespace guest = fuzz::guest;

constexpr u32 kOpen = 0x3E8A18, kBlock = 0x3E81F0, kMacroblock = 0x3E85F8, kColour = 0x3E86C0, kEndCheck = 0x3E8A90;
// The picture's macroblocks: 40 columns of 28 rows; the run's first ones.
constexpr u32 kMacroblocks = 40 * 28, kMacroblocksRun = 4;
constexpr u32 kPictureAt = 0x200000, kHalf = kRowBytes * 224, kStreamAt = 0x400000;
// Longer inputs are cut: the stream ends below the codec's tables.
constexpr std::size_t kMaxInput = kQuantY - kStreamAt;

// Dispatches a call may take. A macroblock's decode and inverse DCT take
// under 200 (each dispatch at most a slice of 20,000 cycles; leaving one
// unwinds the calls, each return into them a dispatch of its own), a block's
// decode under 10 whatever the bytes. The bound allows several times that.
constexpr u64 kCallBound = 1000;

std::vector<harness::Span> g_stray;

const harness::Spans& allowed() {
  static const harness::Spans spans = work_writes() + stream_writes() + harness::Spans{{kPictureAt, kHalf}};
  return spans;
}

void check_store(u32 addr, u32 bytes) {
  guest::mark_store(addr, bytes);
  if (addr >= kSp - harness::kStackWindow && u64{addr} + bytes <= kSp) return;
  for (const harness::Span& s : allowed())
    if (s.contains(addr, bytes)) return;
  if (g_stray.size() < 16) g_stray.push_back({addr, bytes});
}

// One call through the dispatcher from the stack and gp the game's code
// runs on; a call cut at its bound is a finding. False when it missed.
bool call(u32 routine, const std::function<void(EeContext&)>& regs, u64* result = nullptr) {
  const guest::Ended e = guest::bounded_call(
      "picture", routine,
      [&regs](EeContext& c) {
        c.gpr[sp].lo = kSp;
        c.gpr[gp].lo = kGp;
        if (regs) regs(c);
      },
      kCallBound, result);
  if (!g_stray.empty())
    guest::finding("picture", guest::hex(routine) + ": " + harness::stray_stores(g_stray, {}, kSp).front());
  if (e == guest::Ended::cut)
    guest::finding("picture", guest::hex(routine) + " did not return within " + std::to_string(kCallBound) +
                                  " dispatches");
  return e == guest::Ended::returned;
}

}  // namespace

namespace {

// The stream in place in a machine as no input left it, the decoder opened
// on it; false when the open did not return.
bool open(const std::uint8_t* data, std::size_t size) {
  harness::reset_run();
  guest::clear_dirty();
  g_stray.clear();
  std::memset(ram(kGp - 0x8000), 0, 0x8000);
  std::memset(ram(kYBlocks), 0, kWorkEnd - kYBlocks);
  place_tables();
  size = std::min(size, kMaxInput);
  std::memcpy(ram(kStreamAt), data, size);
  guest::mark_store(kStreamAt, static_cast<u32>(std::max<std::size_t>(size, 1)));
  const u32 n = static_cast<u32>(size);
  return call(kOpen, [n](EeContext& c) {
    c.gpr[a0].lo = kPictureAt;
    c.gpr[a1].lo = kStreamAt;
    c.gpr[a2].lo = n;
  });
}

void decode(const std::uint8_t* data, std::size_t size) {
  kit::probe_hook = guest::no_probe;
  kit::store_hook = check_store;
  use_units<0x3E4000, 0x3E8000>();
  if (!open(data, size)) return;
  // The first macroblock's six blocks whatever the reader does, as the
  // macroblock's decode takes them.
  for (u32 b = 0; b < 6 * kMacroblocksRun && (b < 6 || rd16(kWraps) == 0); ++b) {
    const u32 component = b % 6 < 4 ? 0 : b % 6 - 3;
    if (!call(kBlock, [component](EeContext& c) { c.gpr[a0].lo = component; })) return;
  }
  u64 ended = 1;
  if (!call(kEndCheck, {}, &ended) || ended != 0) return;
  if (open(data, size) && call(kMacroblock, {})) call(kColour, [](EeContext& c) { c.gpr[a0].lo = c.gpr[a1].lo = 0; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  decode(data, size);
  if (fuzz::digests) fuzz::outcome = guest::memory_digest();
  return 0;
}

namespace {

// The header and a scan of `blocks` macroblocks, each of six blocks made by
// `block` (quantised coefficients, natural order), then the end marker.
fuzz::Input coded(u32 macroblocks, const std::function<std::array<i32, 64>(u32)>& block) {
  BitWriter w;
  i32 pred[3] = {};
  for (u32 m = 0; m < macroblocks; ++m)
    for (u32 b = 0; b < 6; ++b) {
      const u32 comp = b < 4 ? 0 : b - 3;
      code_block(w, block(m * 6 + b), pred[comp], comp != 0);
    }
  w.pad();
  fuzz::Input out = header_bytes();
  out.insert(out.end(), w.out.begin(), w.out.end());
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

}  // namespace

void fuzz::seeds(std::vector<Input>& out) {
  // The tables as the target places them, for the header's own.
  place_tables();
  // Flat macroblocks, every block a DC and its end of block: as many as a
  // run decodes, so that the end check finds the end marker, and a whole
  // picture of them.
  // The end check passes only while the reader has not wrapped, so a byte
  // follows the end marker of the streams meant to pass it.
  out.push_back(coded(kMacroblocksRun, [](u32) { return std::array<i32, 64>{}; }));
  out.back().push_back(0);
  out.push_back(coded(kMacroblocks, [](u32) { return std::array<i32, 64>{}; }));
  // Busy blocks: the DC swinging by its largest differences, large AC
  // values, a run of 16 zeros; as many macroblocks as a run decodes, and
  // cut short so that the reader wraps.
  const auto busy = [](u32 i) {
    std::array<i32, 64> q{};
    q[0] = i % 2 ? 1023 : -1023;
    for (u32 k = 1; k < 64; k += 1 + (i + k) % 5) q[kNaturalOfZigZag[k]] = static_cast<i32>((k * 37 + i) % 255) - 127;
    q[kNaturalOfZigZag[20]] = 0;
    q[kNaturalOfZigZag[63]] = -1;
    return q;
  };
  out.push_back(coded(kMacroblocksRun, busy));
  out.back().push_back(0);
  out.push_back(coded(kMacroblocksRun - 1, busy));
  // The header alone.
  out.push_back(header_bytes());
  // cjpeg's coding of the tests' picture, where cjpeg is installed.
  const std::filesystem::path dir = testsupport::make_temp_dir("tarnvik-fuzz-picture-");
  if (!dir.empty()) {
    std::vector<u8> file = cjpeg_stream(test_picture(), dir);
    if (!file.empty()) out.push_back(std::move(file));
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
}
