// The MPEG decoder's header parsers (units 0x3F8000 and 0x3FC000, both real)
// reading streams through the real bit-stream routines, the IPU and a
// channel-4 chain: the sequence header with its matrices and frame stores,
// the extensions, picture, group and slice headers, and whole streams made
// by ffmpeg checked against ffprobe. The print routines of unit 0x40C000
// are a recording stub.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dmac/dmac.h"
#include "generated/helpers/ee_memory.h"
#include "generated/units/003f8000/e_003f8000.h"
#include "generated/units/003fc000/e_003fc000.h"
#include "hw/hw.h"
#include "hw/io.h"
#include "ipu/ipu.h"
#include "ipu/ipu_state.h"
#include "tests/generated/common/decoder_costs.h"
#include "tests/generated/common/decoder_writes.h"
#include "tests/generated/common/unit_test.h"
#include "tests/ipu/ipu_test_fixture.h"
#include "tests/ipu/mpeg_stream.h"
#include "tests/support/capture_stderr.h"
#include "tests/support/files.h"

// Formatted print (0x40FB70) and text formatting (0x40FCC8).
HARNESS_RECORDING_STUB(0040c000)

namespace {

using namespace unit_test;
using iputest::BitWriter;
using U8 = kit::UnitInfo<0x3F8000>;
using UC = kit::UnitInfo<0x3FC000>;

// Fixture addresses.
constexpr u32 kCtx = 0x01800000, kState = 0x01800100, kArenaBase = kState + 0x118, kArenaSize = 0x00600000;
constexpr u32 kSp = 0x01F00000;
constexpr u32 kTags = 0x00100000, kData = 0x00200000;
constexpr u32 kPrint = 0x40FB70, kFormat = 0x40FCC8;
constexpr u32 kStubOne = 0x3F90D8;  // returns 1: the table's handler for extensions nobody reads

// Words through the EE address space: device registers as well as RAM.
u32 rd(u32 a) { return ee_load32(a); }
void wr(u32 a, u32 v) { ee_store32(a, v); }
u32 g(u32 off) { return rd(0x4F0000 + off); }
u32 uncached(u32 a) { return (a & 0x0FFFFFFF) | 0x20000000; }

// The standard default intra matrix in stream (zig-zag) order, as the
// game's data holds it for SETIQ.
std::vector<u8> zigzag_of(const u8* raster) {
  std::vector<u8> z(64);
  for (int i = 0; i < 64; ++i) z[i] = raster[ipustream::kZigzag[i]];
  return z;
}

// Extension table: the identifiers of ISO/IEC 13818-2 to their parsers.
std::map<u32, u32> standard_extensions() {
  return {{1, 0x3FA2F8}, {2, 0x3FA460}, {3, 0x3FE398}, {4, 0x3FE520}, {7, 0x3FE448}, {8, 0x3FDF78}};
}

// ---- where the header parsers may store ------------------------------------------------

using namespace u11_decoder;
// The parsers' own words, the bit-stream layer's, the channels of a matrix
// upload and the context with its state.
const Spans kParserWrites = kHeaderParserWrites + context_records(kCtx, kState);

struct Fixture {
  std::vector<u8> stream;
  std::function<void(EeContext&)> pre;  // after the defaults
  Spans writes;                         // the records a test's arguments name
  u32 ext_default = kStubOne;           // table index 0 and the unused identifiers
  bool handlers = true;                 // events 2 and 3 save and restore the IPU state
  bool chain = true;                    // else one normal transfer, as the game's feeder makes
};

Fixture fx(std::vector<u8> stream) {
  Fixture f;
  f.stream = std::move(stream);
  return f;
}

void write_globals(const Fixture& f) {
  std::memset(ps2::ee_ram + 0x4F4000, 0, 0x2000);
  wr(0x4F4BDC, kCtx);
  wr(0x4F4C24, 1);  // the first read refills the bit cache
  const std::vector<u8> intra = zigzag_of(ipustream::kDefaultIntraMatrix);
  std::memcpy(ps2::ee_ram + 0x4F4C80, intra.data(), 64);
  std::memset(ps2::ee_ram + 0x4F4CC0, 16, 64);
  // Class table: commands that move the stream under the cache force a
  // refill. Only the ten command numbers the IPU has: the words from
  // 0x4F5530 on are the display-number state and the extension table.
  for (u32 n = 0; n < 10; ++n) wr(0x4F5508 + 4 * n, n == 3 || n == 4 ? 0 : 1);
  for (u32 id = 0; id <= 10; ++id) wr(0x4F5540 + 4 * id, f.ext_default);
  for (auto [id, fn] : standard_extensions()) wr(0x4F5540 + 4 * id, fn);
  // Default IPU tables for the reset: VDEC table words left 0.
}

void write_context(const Fixture& f) {
  std::memset(ps2::ee_ram + kCtx, 0, 0x300);
  wr(kCtx + 0x40, kState);
  if (f.handlers) {
    wr(kState + 0x0C + 8 * 2, 0x3FA540);
    wr(kState + 0x0C + 8 * 3, 0x3FA550);
  }
  wr(kState + 0x108, kArenaBase);
  wr(kState + 0x10C, kArenaSize);
  wr(kState + 0x110, kArenaBase);
  wr(kState + 0x114, kArenaBase);
}

// Resets the IPU and the DMA controller and starts a channel-4 chain over
// the stream (ref tags of varying sizes, refe last).
void feed(const std::vector<u8>& bytes, bool chain) {
  dmac_reset();
  ps2::ipu::reset();
  ps2::hw::state.dstat = 0;
  if (bytes.empty()) return;  // channel 4 stays idle
  std::vector<u8> padded = bytes;
  padded.resize((bytes.size() + 15) & ~size_t{15}, 0);
  ASSERT_LT(padded.size(), size_t{kCtx - kData});
  std::memcpy(ps2::ee_ram + kData, padded.data(), padded.size());
  if (!chain) {
    ASSERT_LE(padded.size() / 16, 0xFFFFu);
    ps2::hw::io_write32(0x1000B410, kData);
    ps2::hw::io_write32(0x1000B420, static_cast<u32>(padded.size() / 16));
    ps2::hw::io_write32(0x1000B400, kChcrStr | kChcrDir);
    return;
  }
  static constexpr u32 sizes[] = {1, 3, 8, 2, 5, 16, 7};
  const u32 total = static_cast<u32>(padded.size() / 16);
  u32 at = 0, t = 0, k = 0;
  while (at < total) {
    const u32 n = std::min(sizes[k++ % 7], total - at);
    const bool last = at + n == total;
    const u64 lo = u64{n} | (u64{last ? 0u : 3u} << 28) | (u64{kData + 16 * at} << 32);
    std::memcpy(ps2::ee_ram + kTags + 16 * t, &lo, 8);
    std::memset(ps2::ee_ram + kTags + 16 * t + 8, 0, 8);
    at += n;
    ++t;
  }
  ps2::hw::io_write32(0x1000B430, kTags);
  ps2::hw::io_write32(0x1000B420, 0);
  ps2::hw::io_write32(0x1000B400, kChcrStr | kChcrDir | (1u << 2));
}

harness::Setup make_setup(const Fixture& f) {
  harness::Setup s;
  s.init = [f](EeContext& c) {
    write_globals(f);
    write_context(f);
    // Above sp zero: an entry past a prologue reads the caller's frame there.
    // Below it the harness's fill, which a dropped save would restore.
    std::memset(ps2::ee_ram + kSp, 0, 0x1000);
    harness::fill_stack(kSp);
    feed(f.stream, f.chain);
    // Matrices the stream or the defaults must replace.
    std::memset(ps2::ipu::state().intra_iq, 0x55, 64);
    std::memset(ps2::ipu::state().nonintra_iq, 0x66, 64);
    c.gpr[sp].lo = kSp;
    if (f.pre) f.pre(c);
  };
  s.memory = {{ps2::ee_ram + 0x4F4000, 0x2000}, {ps2::ee_ram + kCtx, 0x400}, {ps2::ee_ram + kSp - 0x1000, 0x1000}};
  s.max_dispatches = 3000000;
  s.writes = kParserWrites + f.writes;
  return s;
}

// Stream endings: the sequence end code, then bytes that keep every look
// ahead supplied.
BitWriter& end_code(BitWriter& w) {
  w.bytes({0, 0, 1, 0xB7});
  for (int i = 0; i < 64; ++i) w.put(0xFF, 8);
  return w;
}
BitWriter& start_code(BitWriter& w, u8 code) { return w.bytes({0, 0, 1, code}); }

std::vector<u32> printed(const harness::Outcome& o) {
  std::vector<u32> m;
  for (const harness::StubCall& call : o.calls)
    if (call.target == kPrint) m.push_back(static_cast<u32>(call.a[1]));
  return m;
}

class U11Headers : public UnitTest<0x3F8000, 0x3FC000, 0x40C000> {
 protected:
  // All three modes agree; the plain run's outcome, its machine left as it ended.
  static harness::Outcome checked(u32 start, const Fixture& f, bool modes = true) {
    const harness::Setup s = make_setup(f);
    if (modes) {
      EXPECT_TRUE(harness::same_in_all_modes(start, s)) << std::hex << start;
    }
    harness::Outcome o = harness::run(start, harness::Mode::plain, s);
    EXPECT_TRUE(o.finished) << std::hex << start << " ended at pc " << ps2::live_context.pc;
    return o;
  }
  // Another routine on the machine as the last run left it; it may store
  // where the parsers may and into `records`.
  static harness::Outcome more(u32 start, std::function<void(EeContext&)> regs = nullptr, const Spans& records = {}) {
    EeContext& c = ps2::live_context;
    if (regs) regs(c);
    c.gpr[ra].lo = 0x1000;
    c.pc = start;
    harness::Outcome o;
    const u64 t0 = ps2::cycle_now();
    harness::drive(harness::Mode::plain, 3000000, o, kParserWrites + records);
    o.cycles = ps2::cycle_now() - t0;
    EXPECT_TRUE(o.finished) << std::hex << start;
    return o;
  }
  static u32 get_bits(u32 n) {
    more(0x3FDA78, [n](EeContext& c) { c.gpr[a0].lo = n; });
    return static_cast<u32>(ps2::live_context.gpr[v0].lo);
  }
};

// ---- charged cycles ----------------------------------------------------------------------

// The descriptions state no charges: each expectation is the placed layout
// of the routine on the path its fixture takes (one cycle a word, delay
// slots included) plus what its callees charge (common/decoder_costs.h). A
// fixture's first read refills the bit cache (its class word starts at 1),
// and so does the first read after a SETIQ; every other read is served by
// the cache that the FDEC behind each get leaves full.
using namespace u11_costs;

// extra information (0x3FE1A8): 12 words and the flag's get; each byte
// flagged 6 words more, its skip and the next flag's get.
constexpr u64 extra_information_cycles(u64 bytes, u64 first_get = kGetCached) {
  return 12 + first_get + bytes * (6 + kSkip + kGetCached);
}

// The extension loop (0x3FDEB8): 12 words and the first start code, each
// item it reads, then 13 words and the show of the code it returns. User
// data: 12 words, a show, the skip of its code and the start code after it;
// an extension: 19 words, a show, the skip, the identifier's get, the
// handler and the start code after it.
constexpr u64 extension_loop_cycles(u64 first_start, u64 items) { return 12 + first_start + items + 13 + kShowCached; }
constexpr u64 user_data_cycles(u64 next_start) { return 12 + kShowCached + kSkip + next_start; }
constexpr u64 extension_cycles(u64 handler, u64 next_start) {
  return 19 + kShowCached + kSkip + kGetCached + handler + next_start;
}

// The picture header (0x3FDDF0): 35 words and three gets; P and B 7 words
// and the forward fields' two gets more, B 8 and the backward ones'; then
// the extra information and the extension loop.
constexpr u64 picture_header_cycles(u32 type, u64 extra, u64 loop, u64 first_get = kGetCached) {
  return 35 + first_get + 2 * kGetCached + (type >= 2 ? 7 + 2 * kGetCached : 0) + (type == 3 ? 8 + 2 * kGetCached : 0) +
         extra + loop;
}

// The matrix upload (0x3FA238): 48 words, three waits, the SETIQ and the
// posts of events 2 and 3, whose handlers here (0x3FA540 and 0x3FA550, 3
// words each) save and restore the stream.
constexpr u64 kUploadUnhandled = 48 + 3 * kWaitReady + kSend + 2 * kPostUnhandled;
constexpr u64 kUpload = 48 + 3 * kWaitReady + kSend + (kPostHandled + 3 + kSaveStream) +
                        (kPostHandled + 3 + kRestoreStream);

// The sequence extension (0x3FA2F8): 84 words, MP1's update and two gets;
// a chroma format other than 4:2:0 2 words and a report more; a profile and
// level other than 0x48 2 words, and another 2 and a report when not 0x58.
constexpr u64 kSetMpeg1 = 9;
constexpr u64 sequence_extension_cycles(u64 first_get = kGetCached) { return 84 + kSetMpeg1 + first_get + kGetCached; }

// The sequence header (0x3F9CA8) up to the frame stores: 60 words and four
// gets (the one after the intra matrix refills); each matrix from the
// stream 8 words, two waits and the SETIQ, a default one 4 words and the
// upload; then the extension loop and the jump on.
constexpr u64 sequence_header_cycles(bool intra, bool nonintra, u64 loop, u64 first_get = kGetStale) {
  const u64 matrix_stream = 8 + 2 * kWaitReady + kSend, matrix_default = 4 + kUpload;
  return 60 + first_get + 2 * kGetCached + kGetStale + (intra ? matrix_stream : matrix_default) +
         (nonintra ? matrix_stream : matrix_default) + loop;
}
// Its extension loop after the header (a byte edge; the SETIQ left the
// cache stale): none, or the sequence extension ending at a byte edge.
constexpr u64 kLoopMpeg1 = extension_loop_cycles(start_code_cycles(true, 0, kShowStale), 0);
constexpr u64 kLoopMpeg2 = extension_loop_cycles(
    start_code_cycles(true, 0, kShowStale), extension_cycles(sequence_extension_cycles(), start_code_cycles(true, 0)));
// The frame stores (from 0x3F9E00): 37 words for MPEG-1, 32 for an
// interlaced and 30 for a progressive MPEG-2 sequence, and 9 to compare
// the size; stores made anew 128 words (the data addresses' 58 among them),
// three allocations of 22 (a refused one 4 words and a report more) and
// nine records of 8 with 68 words between them; the same size kept 13.
enum class Seq { mpeg1, interlaced, progressive };
constexpr u64 frame_stores_cycles(Seq k, bool made = true, u32 refused = 0) {
  const u64 head = (k == Seq::mpeg1 ? 37 : k == Seq::interlaced ? 32 : 30) + 9;
  return head + (made ? 128 + 3 * 22 + refused * (4 + kReport) + 68 + 9 * 8 : 13);
}

// ---- sequence header and frame stores ------------------------------------------------

struct SeqFields {
  u32 w, h, aspect = 3, frc = 4, bit_rate = 0x2710, vbv = 112;
  bool cpf = false;
  const u8* intra = nullptr;  // raster order; null: the default is used
  const u8* nonintra = nullptr;
};

void sequence_header(BitWriter& b, const SeqFields& s) {
  b.put(s.w, 12).put(s.h, 12).put(s.aspect, 4).put(s.frc, 4);
  b.put(s.bit_rate, 18).put(1, 1).put(s.vbv, 10).put(s.cpf, 1);
  b.put(s.intra != nullptr, 1);
  if (s.intra) {
    for (u8 v : zigzag_of(s.intra)) b.put(v, 8);
  }
  b.put(s.nonintra != nullptr, 1);
  if (s.nonintra) {
    for (u8 v : zigzag_of(s.nonintra)) b.put(v, 8);
  }
}

struct ExtFields {
  u32 pl = 0x48, prog = 0, chroma = 1, hext = 0, vext = 0, brext = 0, vbvext = 0, low_delay = 0, frn = 0, frd = 0;
};

void sequence_extension(BitWriter& b, const ExtFields& e) {
  start_code(b, 0xB5);
  b.put(1, 4).put(e.pl, 8).put(e.prog, 1).put(e.chroma, 2).put(e.hext, 2).put(e.vext, 2);
  b.put(e.brext, 12).put(1, 1).put(e.vbvext, 8).put(e.low_delay, 1).put(e.frn, 2).put(e.frd, 5);
}

u32 align64(u32 v) { return (v + 63) / 64 * 64; }

struct SizeCase {
  const char* name;
  u32 w, h;
  bool mpeg2;
  u32 prog;
  u32 mbw, mbh;
  u64 cycles() const {
    const Seq k = !mpeg2 ? Seq::mpeg1 : prog ? Seq::progressive : Seq::interlaced;
    return sequence_header_cycles(false, false, mpeg2 ? kLoopMpeg2 : kLoopMpeg1) + frame_stores_cycles(k);
  }
};

class SequenceSizes : public U11Headers, public testing::WithParamInterface<SizeCase> {};

TEST_P(SequenceSizes, SetsUpTheFrameStores) {
  const SizeCase& k = GetParam();
  BitWriter b;
  sequence_header(b, {k.w, k.h});
  if (k.mpeg2) {
    ExtFields e;
    e.prog = k.prog;
    sequence_extension(b, e);
  }
  end_code(b);
  const harness::Outcome o = checked(0x3F9CA8, fx(b.data()));
  const u32 w = 16 * k.mbw, h = 16 * k.mbh;
  EXPECT_EQ(g(0x4D20), k.w);
  EXPECT_EQ(g(0x4D24), k.h);
  EXPECT_EQ(g(0x4D28), k.mbw);
  EXPECT_EQ(g(0x4D2C), k.mbh);
  EXPECT_EQ(g(0x4D0C), w);
  EXPECT_EQ(g(0x4D10), h);
  EXPECT_EQ(g(0x4D14), w / 2);
  EXPECT_EQ(g(0x4D18), h / 2);
  EXPECT_EQ(rd(kCtx), w);
  EXPECT_EQ(rd(kCtx + 4), h);
  EXPECT_EQ(g(0x54B0), k.mpeg2 ? 1u : 0u);
  if (!k.mpeg2) {
    // The MPEG-1 values.
    EXPECT_EQ(g(0x4DAC), 3u);
    EXPECT_EQ(g(0x4DB4), 1u);
    EXPECT_EQ(g(0x4D6C), 5u);
    EXPECT_EQ(g(0x4D48), 1u);
    EXPECT_EQ(g(0x4D4C), 1u);
    EXPECT_EQ(g(0x4DC8), 1u);
  }
  const u32 size = w * h * 0x180 / 256;
  const u32 A = align64(kArenaBase), B = align64(A + size), C = align64(B + size);
  EXPECT_EQ(rd(kState + 0xFC), A);
  EXPECT_EQ(rd(kState + 0x100), B);
  EXPECT_EQ(rd(kState + 0x104), C);
  const u32 stores[3] = {A, B, C}, off = 0x180 * (w * h / 512);
  for (u32 k9 = 0; k9 < 9; ++k9) {
    const u32 rec = 0x4F4E50 + 0x68 * k9;
    const u32 base = stores[k9 % 3] + (k9 >= 6 ? off : 0);
    EXPECT_EQ(rd(rec), uncached(base)) << "record " << k9;
    EXPECT_EQ(rd(rec + 4), w) << "record " << k9;
    EXPECT_EQ(rd(rec + 8), k9 < 3 ? h : h / 2) << "record " << k9;
  }
  EXPECT_EQ(printed(o), std::vector<u32>{});
  EXPECT_EQ(o.cycles, k.cycles());
  // The stream stands at the start code after the header and its extensions.
  EXPECT_EQ(get_bits(32), 0x1B7u);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SequenceSizes,
    testing::Values(SizeCase{"Ntsc", 720, 480, true, 0, 45, 30}, SizeCase{"Tall", 720, 488, true, 0, 45, 32},
                    SizeCase{"TallProgressive", 720, 488, true, 1, 45, 31},
                    SizeCase{"Mpeg1", 64, 48, false, 1, 4, 3}, SizeCase{"Wide", 2064, 16, false, 1, 129, 1},
                    SizeCase{"Odd", 33, 17, true, 1, 3, 2}),
    [](const testing::TestParamInfo<SizeCase>& i) { return std::string(i.param.name); });

TEST_F(U11Headers, NtscStoreIsTheStatedSize) {
  BitWriter b;
  sequence_header(b, {720, 480});
  sequence_extension(b, {});
  end_code(b);
  checked(0x3F9CA8, fx(b.data()), false);
  EXPECT_EQ(rd(kState + 0x100) - rd(kState + 0xFC), 0x7E900u);
}

TEST_F(U11Headers, SequenceFieldsAndTheLargeHeightMessage) {
  BitWriter b;
  SeqFields s{64, 2801};
  s.aspect = 2;
  s.frc = 5;
  s.bit_rate = 0x3FFFF;
  s.vbv = 0x3FF;
  s.cpf = true;
  sequence_header(b, s);
  end_code(b);
  const harness::Outcome o = checked(0x3F9CA8, fx(b.data()));
  EXPECT_EQ(g(0x4D24), 2801u);
  EXPECT_EQ(g(0x4D30), 2u);
  EXPECT_EQ(g(0x4D34), 5u);
  EXPECT_EQ(g(0x4D38), 0x3FFFFu);
  EXPECT_EQ(g(0x4D3C), 0x3FFu);
  EXPECT_EQ(g(0x4D40), 1u);
  EXPECT_EQ(printed(o), std::vector<u32>{0x5F39D8});
  // The height's report: 2 words more than the branch past it.
  EXPECT_EQ(o.cycles, sequence_header_cycles(false, false, kLoopMpeg1) + 2 + kReport + frame_stores_cycles(Seq::mpeg1));
}

TEST_F(U11Headers, HeightBelowTheLimitIsNotReported) {
  BitWriter b;
  sequence_header(b, {64, 2800});
  end_code(b);
  EXPECT_EQ(printed(checked(0x3F9CA8, fx(b.data()), false)), std::vector<u32>{});
}

// An arena too small for the third store: the allocator reports it, the
// store's word stays 0 and its records point at the uncached view of 0.
TEST_F(U11Headers, ArenaTooSmallForTheStores) {
  BitWriter b;
  sequence_header(b, {720, 480});
  sequence_extension(b, {});
  end_code(b);
  Fixture f = fx(b.data());
  f.pre = [](EeContext&) { wr(kState + 0x10C, 0x100000); };
  const harness::Outcome o = checked(0x3F9CA8, f);
  const u32 A = align64(kArenaBase);
  EXPECT_EQ(rd(kState + 0xFC), A);
  EXPECT_EQ(rd(kState + 0x100), A + 0x7E900);
  EXPECT_EQ(rd(kState + 0x104), 0u);
  EXPECT_EQ(printed(o), std::vector<u32>{0x5F3928});
  EXPECT_EQ(rd(0x4F4E50 + 0x68 * 2), 0x20000000u);
  EXPECT_EQ(rd(0x4F4E50 + 0x68 * 8), 0x20000000u + 0x180 * (720 * 480 / 512));
  EXPECT_EQ(rd(0x4F4E50 + 0x68 * 8 + 8), 240u);
  EXPECT_EQ(o.cycles, sequence_header_cycles(false, false, kLoopMpeg2) + frame_stores_cycles(Seq::interlaced, true, 1));
}

// 4096 x 8192 through the size extensions: the stores' size in bytes,
// 0x3000000 each, does not fit the arena; all three are refused and
// reported rather than made with a size that wrapped.
TEST_F(U11Headers, HugeSizeIsRefusedNotWrapped) {
  BitWriter b;
  sequence_header(b, {0, 0});
  ExtFields e;
  e.prog = 1;
  e.hext = 1;
  e.vext = 2;
  sequence_extension(b, e);
  end_code(b);
  const harness::Outcome o = checked(0x3F9CA8, fx(b.data()));
  EXPECT_EQ(g(0x4D20), 4096u);
  EXPECT_EQ(g(0x4D24), 8192u);
  EXPECT_EQ(g(0x4D28), 256u);
  EXPECT_EQ(g(0x4D2C), 512u);
  EXPECT_EQ(rd(kState + 0xFC), 0u);
  EXPECT_EQ(rd(kState + 0x100), 0u);
  EXPECT_EQ(rd(kState + 0x104), 0u);
  EXPECT_EQ(printed(o), (std::vector<u32>{0x5F3928, 0x5F3928, 0x5F3928}));
  EXPECT_EQ(o.cycles,
            sequence_header_cycles(false, false, kLoopMpeg2) + frame_stores_cycles(Seq::progressive, true, 3));
}

// Matrices: from the stream when the flags say so, else the defaults of
// 0x4F4C80 and 0x4F4CC0 through the upload, which keeps the stream's place.
TEST_F(U11Headers, SequenceMatricesReachTheIpu) {
  u8 intra[64], nonintra[64];
  for (int i = 0; i < 64; ++i) intra[i] = static_cast<u8>(8 + i), nonintra[i] = static_cast<u8>(100 + (i * 7) % 90);
  intra[0] = 8;
  const struct {
    const u8* intra;
    const u8* nonintra;
  } cases[] = {{intra, nonintra}, {nullptr, nullptr}, {intra, nullptr}, {nullptr, nonintra}};
  for (const auto& k : cases) {
    BitWriter b;
    SeqFields s{64, 48};
    s.intra = k.intra;
    s.nonintra = k.nonintra;
    sequence_header(b, s);
    sequence_extension(b, {});
    end_code(b);
    const harness::Outcome o = checked(0x3F9CA8, fx(b.data()));
    EXPECT_EQ(o.cycles, sequence_header_cycles(k.intra, k.nonintra, kLoopMpeg2) + frame_stores_cycles(Seq::interlaced));
    const auto& st = ps2::ipu::state();
    u8 def16[64];
    std::memset(def16, 16, 64);
    EXPECT_EQ(0, std::memcmp(st.intra_iq, k.intra ? intra : ipustream::kDefaultIntraMatrix, 64));
    EXPECT_EQ(0, std::memcmp(st.nonintra_iq, k.nonintra ? nonintra : def16, 64));
    EXPECT_EQ(g(0x54A0), k.intra ? 1u : 0u);
    EXPECT_EQ(g(0x54A4), k.nonintra ? 1u : 0u);
    EXPECT_EQ(g(0x54B0), 1u);  // the extension after the matrices was read
    EXPECT_EQ(get_bits(32), 0x1B7u);
  }
}

// A second header of the same size keeps stores and records; another size
// makes them again from the arena mark.
TEST_F(U11Headers, RepeatedSizeLeavesTheStoresAlone) {
  BitWriter b;
  sequence_header(b, {720, 480});
  sequence_extension(b, {});
  start_code(b, 0xB3);
  sequence_header(b, {720, 480});
  sequence_extension(b, {});
  start_code(b, 0xB3);
  sequence_header(b, {352, 240});  // interlaced: 16 rows of macroblocks
  sequence_extension(b, {});
  end_code(b);
  checked(0x3F9CA8, fx(b.data()));
  const u32 A = rd(kState + 0xFC);
  EXPECT_EQ(A, align64(kArenaBase));
  wr(0x4F4E50 + 0x28, 0xABCD);  // record 0's valid word
  wr(0x4F4E50 + 0x68 * 4, 0x1234);
  EXPECT_EQ(get_bits(32), 0x1B3u);
  EXPECT_EQ(more(0x3F9CA8).cycles,
            sequence_header_cycles(false, false, kLoopMpeg2, kGetCached) + frame_stores_cycles(Seq::interlaced, false));
  EXPECT_EQ(rd(0x4F4E50 + 0x28), 0xABCDu);
  EXPECT_EQ(rd(0x4F4E50 + 0x68 * 4), 0x1234u);
  EXPECT_EQ(ps2::live_context.gpr[v0].lo, 480u);
  EXPECT_EQ(get_bits(32), 0x1B3u);
  more(0x3F9CA8);
  EXPECT_EQ(rd(kState + 0xFC), A);
  EXPECT_EQ(rd(kState + 0x100), A + 352 * 256 * 0x180 / 256);
  EXPECT_EQ(rd(0x4F4E50 + 0x68 * 4), uncached(rd(kState + 0x100)));
  EXPECT_EQ(rd(kCtx), 352u);
  EXPECT_EQ(rd(kCtx + 4), 256u);
  EXPECT_EQ(ps2::live_context.gpr[v0].lo, 1u);
}

// Stores made anew leave every record invalid (+0x28 = 0) until a picture
// is decoded into it.
TEST_F(U11Headers, NewStoresInvalidateTheRecords) {
  BitWriter b;
  sequence_header(b, {64, 48});
  end_code(b);
  Fixture f = fx(b.data());
  f.pre = [](EeContext&) {
    for (u32 k = 0; k < 9; ++k) wr(0x4F4E50 + 0x68 * k + 0x28, 1);
  };
  checked(0x3F9CA8, f);
  for (u32 k = 0; k < 9; ++k) EXPECT_EQ(rd(0x4F4E50 + 0x68 * k + 0x28), 0u) << "record " << k;
}

// ---- frame-store data addresses -------------------------------------------------------

TEST_F(U11Headers, FrameStoreAddresses) {
  const struct {
    u32 a, b, c;
  } cases[] = {{0x01000000, 0x01100000, 0x01200000}, {0x21000000, 0x81100000, 0x31200040}};
  for (const auto& k : cases) {
    Fixture f = fx({0, 0, 1, 0xB7});
    f.pre = [k](EeContext& c) {
      wr(0x4F4D0C, 720);
      wr(0x4F4D10, 576);
      const u32 words[9] = {0x100000, 0x100010, 0x100020, 0x100030, 0x100040, 0x100050, 0x100060, 0x100070, 0x100080};
      for (u32 i = 0; i < 8; ++i) c.gpr[a0 + i].lo = words[i];
      wr(kSp, words[8]);
      wr(kSp + 8, k.a);
      wr(kSp + 0x10, k.b);
      wr(kSp + 0x18, k.c);
    };
    for (u32 i = 0; i < 9; ++i) f.writes.push_back({0x100000 + 16 * i, 4});  // the nine words named
    const harness::Outcome o = checked(0x3FA150, f);
    const u32 off = 384 * 810;
    const u32 want[9] = {uncached(k.a),       uncached(k.b),       uncached(k.c),
                         uncached(k.a),       uncached(k.b),       uncached(k.c),
                         uncached(k.a + off), uncached(k.b + off), uncached(k.c + off)};
    for (u32 i = 0; i < 9; ++i) EXPECT_EQ(rd(0x100000 + 16 * i), want[i]) << i;
    // No charges are stated: straight-line code of 58 placed words.
    EXPECT_EQ(o.cycles, 58u);
    if (k.a == 0x01000000) {
      EXPECT_EQ(rd(0x100060), 0x2104BF00u);
    }
  }
}

// ---- sequence extensions ---------------------------------------------------------------

TEST_F(U11Headers, SequenceExtensionCases) {
  const struct {
    const char* name;
    u32 bits28, bits16, h0, v0_;
    u32 want_h, want_v, want_chroma, want_pl;
    std::vector<u32> messages;
    u64 more_cycles;  // over the 4:2:0, 0x48 path: the branches not taken and the reports
  } cases[] = {
      {"MainAtMain", 0x4820001, 0x0000, 0x2D0, 0x1E0, 0x2D0, 0x1E0, 1, 0x48, {}, 0},
      {"Chroma422", 0x4840001, 0x0000, 0x2D0, 0x1E0, 0x2D0, 0x1E0, 2, 0x48, {0x5F39F0}, 2 + kReport},
      {"HorizontalExtension", 0x5828001, 0x0000, 0x2D0, 0x1E0, 0x12D0, 0x1E0, 1, 0x58, {}, 2},
      {"VerticalExtension", 0x4826001, 0x0000, 0x2D0, 0x1E0, 0x2D0, 0x31E0, 1, 0x48, {}, 0},
      {"HighProfile", 0x1420001, 0x0000, 0x2D0, 0x1E0, 0x2D0, 0x1E0, 1, 0x14, {0x5F3A18}, 4 + kReport},
      {"BothReported", 0x4460001, 0x0000, 0x2D0, 0x1E0, 0x2D0, 0x1E0, 3, 0x44, {0x5F39F0, 0x5F3A18},
       2 + kReport + 4 + kReport},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    BitWriter b;
    b.put(k.bits28, 28).put(k.bits16, 16).put(0xA5, 8);
    end_code(b);
    Fixture f = fx(b.data());
    const u32 h0 = k.h0, vv = k.v0_;
    f.pre = [h0, vv](EeContext&) {
      wr(0x4F4D20, h0);
      wr(0x4F4D24, vv);
    };
    const harness::Outcome o = checked(0x3FA2F8, f);
    EXPECT_EQ(g(0x54B0), 1u);
    EXPECT_EQ(g(0x4D20), k.want_h);
    EXPECT_EQ(g(0x4D24), k.want_v);
    EXPECT_EQ(g(0x4D4C), k.want_chroma);
    EXPECT_EQ(g(0x4D44), k.want_pl);
    EXPECT_EQ(static_cast<u32>(o.ctx.gpr[v0].lo), k.want_v);
    EXPECT_EQ(printed(o), k.messages);
    EXPECT_EQ(o.cycles, sequence_extension_cycles(kGetStale) + k.more_cycles);
    EXPECT_EQ(ps2::hw::io_read32(0x10002010) & (1u << 23), 0u) << "MP1 cleared";
    EXPECT_EQ(get_bits(8), 0xA5u) << "44 bits consumed";
  }
}

TEST_F(U11Headers, SequenceExtensionRateAndBufferFields) {
  BitWriter b;
  // profile 0x48, progressive 1, 4:2:0, bit_rate_extension 0x123, marker;
  // vbv extension 0x5A, low_delay 1, frame rate n 2, d 0x11.
  b.put(0x48, 8).put(1, 1).put(1, 2).put(0, 2).put(0, 2).put(0x123, 12).put(1, 1);
  b.put(0x5A, 8).put(1, 1).put(2, 2).put(0x11, 5);
  end_code(b);
  Fixture f = fx(b.data());
  f.pre = [](EeContext&) {
    wr(0x4F4D38, 0x1000);
    wr(0x4F4D3C, 0x70);
  };
  checked(0x3FA2F8, f);
  EXPECT_EQ(g(0x4D48), 1u);
  EXPECT_EQ(g(0x4D38), 0x1000u + (0x123u << 18));
  EXPECT_EQ(g(0x4D3C), 0x70u + (0x5Au << 10));
  EXPECT_EQ(g(0x4D50), 1u);
  EXPECT_EQ(g(0x4D54), 2u);
  EXPECT_EQ(g(0x4D58), 0x11u);
}

TEST_F(U11Headers, SequenceDisplayExtension) {
  for (bool colour : {false, true}) {
    SCOPED_TRACE(colour);
    BitWriter b;
    b.put(5, 3).put(colour, 1);
    if (colour) b.put(1, 8).put(6, 8).put(4, 8);
    b.put(704, 14).put(1, 1).put(0x3FFF, 14).put(0x3C, 6);
    end_code(b);
    Fixture f = fx(b.data());
    f.pre = [](EeContext&) {
      wr(0x4F4D64, 0x77);
      wr(0x4F4D68, 0x77);
      wr(0x4F4D6C, 0x77);
    };
    const harness::Outcome o = checked(0x3FA460, f);
    EXPECT_EQ(g(0x4D5C), 5u);
    EXPECT_EQ(g(0x4D60), colour ? 1u : 0u);
    EXPECT_EQ(g(0x4D64), colour ? 1u : 0x77u);
    EXPECT_EQ(g(0x4D68), colour ? 6u : 0x77u);
    EXPECT_EQ(g(0x4D6C), colour ? 4u : 0x77u);
    EXPECT_EQ(g(0x4D70), 704u);
    EXPECT_EQ(g(0x4D74), 0x3FFFu);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x3FFFu);
    // 29 words and five gets; the colour description 11 words and three more.
    EXPECT_EQ(o.cycles, 29 + kGetStale + 4 * kGetCached + (colour ? 11 + 3 * kGetCached : 0));
    EXPECT_EQ(get_bits(6), 0x3Cu) << (colour ? "57" : "33") << " bits consumed";
  }
}

// ---- matrix upload ----------------------------------------------------------------------

// Bits of a byte string, as a reader written here sees them.
u32 ref_bits(const std::vector<u8>& b, u64 pos, u32 n) {
  u64 v = 0;
  for (u32 i = 0; i < n; ++i, ++pos) v = v << 1 | ((pos / 8 < b.size() ? b[pos / 8] >> (7 - pos % 8) : 0) & 1);
  return static_cast<u32>(v);
}

std::vector<u8> noise_stream(u32 words) {
  BitWriter b;
  for (u32 i = 0; i < words; ++i) b.put((i + 1) * 2654435761u, 32);
  return b.data();
}

// The upload from the start of a stream, in all modes: the matrix arrives,
// and the reads after it see the stream from where it stood.
TEST_F(U11Headers, MatrixUploadFromMemory) {
  const std::vector<u8> bytes = noise_stream(300);
  for (u32 cmd : {0x50000000u, 0x58000000u}) {
    u8 m[64];
    for (int i = 0; i < 64; ++i) m[i] = static_cast<u8>(200 - i + (cmd >> 27));
    Fixture f = fx(bytes);
    f.pre = [&m, cmd](EeContext& c) {
      std::memcpy(ps2::ee_ram + 0x4F4C80, m, 64);
      c.gpr[a0].lo = cmd;
      c.gpr[a1].lo = 0x4F4C80;
    };
    EXPECT_EQ(checked(0x3FA238, f).cycles, kUpload);
    const auto& st = ps2::ipu::state();
    u8 raster[64];
    for (int i = 0; i < 64; ++i) raster[ipustream::kZigzag[i]] = m[i];
    EXPECT_EQ(0, std::memcmp(cmd == 0x50000000u ? st.intra_iq : st.nonintra_iq, raster, 64));
    EXPECT_EQ(get_bits(32), ref_bits(bytes, 0, 32));
    EXPECT_EQ(get_bits(17), ref_bits(bytes, 32, 17));
  }
}

// In the middle of a stream: the default handlers save and restore the
// transfer around the upload, so the reads go on where they stood.
TEST_F(U11Headers, MatrixUploadKeepsTheStreamPlace) {
  const std::vector<u8> bytes = noise_stream(600);
  Fixture f = fx(bytes);
  f.pre = [](EeContext& c) { c.gpr[a0].lo = 5; };
  EXPECT_EQ(checked(0x3FDA78, f, false).cycles, kGetStale);
  u64 pos = 5;
  for (u32 n : {32u, 7u, 32u, 29u}) {
    EXPECT_EQ(get_bits(n), ref_bits(bytes, pos, n));
    pos += n;
  }
  const harness::Outcome o = more(0x3FA238, [](EeContext& c) {
    c.gpr[a0].lo = 0x58000000;
    c.gpr[a1].lo = 0x4F4CC0;
  });
  EXPECT_EQ(o.cycles, kUpload);
  u8 def16[64];
  std::memset(def16, 16, 64);
  EXPECT_EQ(0, std::memcmp(ps2::ipu::state().nonintra_iq, def16, 64));
  for (u32 n : {32u, 3u, 32u, 32u, 11u, 32u}) {
    EXPECT_EQ(get_bits(n), ref_bits(bytes, pos, n)) << "at bit " << pos;
    pos += n;
  }
}

// Without handlers for events 2 and 3 (and no stream running) the upload
// still runs; the posts answer 0.
TEST_F(U11Headers, MatrixUploadWithoutHandlers) {
  Fixture f = fx({});
  f.handlers = false;
  f.pre = [](EeContext& c) {
    c.gpr[a0].lo = 0x50000000;
    c.gpr[a1].lo = 0x4F4C80;
  };
  const harness::Outcome o = checked(0x3FA238, f);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(o.cycles, kUploadUnhandled);
  EXPECT_EQ(0, std::memcmp(ps2::ipu::state().intra_iq, ipustream::kDefaultIntraMatrix, 64));
}

// ---- picture-level extensions ---------------------------------------------------------

constexpr u32 kCtrlKeep = (1u << 23) | (2u << 24);  // MP1 and PCT

TEST_F(U11Headers, PictureCodingExtension) {
  const struct {
    const char* name;
    u32 dc, ps, tff, fpfd, cmv, qst, ivf, as, rff, c420, pf, cdf;
    u32 first_structure;  // state +0xD4 before
  } cases[] = {
      {"FrameFirst", 1, 3, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0},
      {"FieldKeepsFirst", 2, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 2},
      {"Composite", 3, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0},
      {"Zeros", 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    BitWriter b;
    b.put(1, 4).put(2, 4).put(3, 4).put(15, 4).put(k.dc, 2).put(k.ps, 2);
    b.put(k.tff, 1).put(k.fpfd, 1).put(k.cmv, 1).put(k.qst, 1).put(k.ivf, 1).put(k.as, 1);
    b.put(k.rff, 1).put(k.c420, 1).put(k.pf, 1).put(k.cdf, 1);
    if (k.cdf) b.put(1, 1).put(5, 3).put(1, 1).put(0x55, 7).put(0xC3, 8);
    b.put(0xA5, 8);
    end_code(b);
    Fixture f = fx(b.data());
    const u32 first = k.first_structure;
    // Every mode field set the other way, MP1 and a coding type set: the
    // updates must keep them.
    const u32 before = kCtrlKeep | (k.dc ^ 3) << 16 | (k.as ^ 1) << 20 | (k.ivf ^ 1) << 21 | (k.qst ^ 1) << 22;
    f.pre = [first, before](EeContext&) {
      wr(kState + 0xD4, first);
      for (u32 a = 0x4DD0; a <= 0x4DE0; a += 4) wr(0x4F0000 + a, 0x77);
      ps2::hw::io_write32(0x10002010, before);
    };
    const harness::Outcome o = checked(0x3FDF78, f);
    EXPECT_EQ(g(0x4D98), 1u);
    EXPECT_EQ(g(0x4D9C), 2u);
    EXPECT_EQ(g(0x4DA0), 3u);
    EXPECT_EQ(g(0x4DA4), 15u);
    EXPECT_EQ(g(0x4DA8), k.dc);
    EXPECT_EQ(g(0x4DAC), k.ps);
    EXPECT_EQ(rd(kState + 0xD4), first ? first : k.ps);
    EXPECT_EQ(g(0x4DB0), k.tff);
    EXPECT_EQ(g(0x4DB4), k.fpfd);
    EXPECT_EQ(g(0x4DB8), k.cmv);
    EXPECT_EQ(g(0x54B4), k.qst);
    EXPECT_EQ(g(0x4DBC), k.ivf);
    EXPECT_EQ(g(0x54B8), k.as);
    EXPECT_EQ(g(0x4DC0), k.rff);
    EXPECT_EQ(g(0x4DC4), k.c420);
    EXPECT_EQ(g(0x4DC8), k.pf);
    EXPECT_EQ(g(0x4DCC), k.cdf);
    const u32 want_ctrl = kCtrlKeep | k.dc << 16 | k.as << 20 | k.ivf << 21 | k.qst << 22;
    EXPECT_EQ(ps2::hw::io_read32(0x10002010) & 0x07F70000u, want_ctrl) << std::hex
                                                                      << ps2::hw::io_read32(0x10002010);
    if (k.cdf) {
      EXPECT_EQ(g(0x4DD0), 1u);
      EXPECT_EQ(g(0x4DD4), 5u);
      EXPECT_EQ(g(0x4DD8), 1u);
      EXPECT_EQ(g(0x4DDC), 0x55u);
      EXPECT_EQ(g(0x4DE0), 0xC3u);
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0xC3u);
    } else {
      for (u32 a = 0x4DD0; a <= 0x4DE0; a += 4) EXPECT_EQ(g(a), 0x77u) << std::hex << a;
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    }
    // 119 words and 16 gets; the composite display fields 20 words and 5 more.
    EXPECT_EQ(o.cycles, 119 + kGetStale + 15 * kGetCached + (k.cdf ? 20 + 5 * kGetCached : 0));
    EXPECT_EQ(get_bits(8), 0xA5u) << (k.cdf ? "50" : "30") << " bits consumed";
  }
}

TEST_F(U11Headers, QuantMatrixExtension) {
  u8 m[64], n[64];
  for (int i = 0; i < 64; ++i) m[i] = static_cast<u8>(9 + i * 3), n[i] = static_cast<u8>(250 - i);
  const struct {
    const char* name;
    bool intra, nonintra, chroma_intra, chroma_nonintra;
    std::vector<u32> messages;
  } cases[] = {
      {"None", false, false, false, false, {}},
      {"Intra", true, false, false, false, {}},
      {"NonIntra", false, true, false, false, {}},
      {"Both", true, true, false, false, {}},
      {"ChromaIntra", false, false, true, false, {0x5F3CC0}},
      {"ChromaBoth", false, false, true, true, {0x5F3CC0, 0x5F3CE8}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    BitWriter b;
    b.put(k.intra, 1);
    if (k.intra) {
      for (u8 v : zigzag_of(m)) b.put(v, 8);
    }
    b.put(k.nonintra, 1);
    if (k.nonintra) {
      for (u8 v : zigzag_of(n)) b.put(v, 8);
    }
    b.put(k.chroma_intra, 1).put(k.chroma_nonintra, 1).put(0xA5, 8);
    end_code(b);
    u64 setiq_before = 0;
    Fixture f = fx(b.data());
    f.pre = [&setiq_before](EeContext&) { setiq_before = ps2::ipu::state().command_counts[5]; };
    const harness::Outcome o = checked(0x3FE398, f);
    const auto& st = ps2::ipu::state();
    EXPECT_EQ(st.command_counts[5] - setiq_before, u64{k.intra} + u64{k.nonintra});
    EXPECT_EQ(g(0x54A0), k.intra ? 1u : 0u);
    EXPECT_EQ(g(0x54A4), k.nonintra ? 1u : 0u);
    if (k.intra) {
      EXPECT_EQ(0, std::memcmp(st.intra_iq, m, 64));
    }
    if (k.nonintra) {
      EXPECT_EQ(0, std::memcmp(st.nonintra_iq, n, 64));
    }
    EXPECT_EQ(printed(o), k.messages);
    // 24 words and four gets; a matrix loaded 7 (intra) or 6 words more, two
    // waits, the SETIQ and the next get's refill; a chroma matrix 2 words and
    // a report (the second through the tail jump: 1 word more).
    const u64 load = 2 * kWaitReady + kSend + (kGetStale - kGetCached);
    EXPECT_EQ(o.cycles, 24 + kGetStale + 3 * kGetCached + (k.intra ? 7 + load : 0) + (k.nonintra ? 6 + load : 0) +
                            (k.chroma_intra ? 2 + kReport : 0) + (k.chroma_nonintra ? 1 + kReport : 0));
    EXPECT_EQ(get_bits(8), 0xA5u) << "4 bits and the matrices consumed";
  }
}

TEST_F(U11Headers, PictureDisplayExtension) {
  // The count's choice: 15 words for a progressive sequence without a
  // repeated field, 19 with one, 16 for a field picture, 25 for a frame.
  const struct {
    u32 progressive_sequence, picture_structure, repeat_first_field, top_field_first, n;
    u64 choice;
  } cases[] = {{1, 3, 0, 1, 1, 15}, {1, 3, 1, 1, 3, 19}, {1, 3, 1, 0, 2, 19}, {0, 1, 1, 1, 1, 16},
               {0, 2, 0, 0, 1, 16},  {0, 3, 1, 0, 3, 25}, {0, 3, 0, 1, 2, 25}};
  // Each offset 14 words and four gets (the first read refills), 6 to return.
  constexpr u64 kPerOffset = 14 + 4 * kGetCached;
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "n " << k.n << " ps " << k.picture_structure << " rff "
                                    << k.repeat_first_field);
    BitWriter b;
    for (u32 i = 0; i < k.n; ++i) b.put(0x8000 + i, 16).put(1, 1).put(0x0F00 + i, 16).put(1, 1);
    b.put(0xA5, 8);
    end_code(b);
    Fixture f = fx(b.data());
    f.pre = [k](EeContext&) {
      wr(0x4F4D48, k.progressive_sequence);
      wr(0x4F4DAC, k.picture_structure);
      wr(0x4F4DC0, k.repeat_first_field);
      wr(0x4F4DB0, k.top_field_first);
      for (u32 i = 0; i < 3; ++i) wr(0x4F4DE8 + 4 * i, 0x77), wr(0x4F4DF8 + 4 * i, 0x77);
    };
    const harness::Outcome o = checked(0x3FE448, f);
    EXPECT_EQ(o.cycles, k.choice + k.n * kPerOffset + (kGetStale - kGetCached) + 6);
    for (u32 i = 0; i < 3; ++i) {
      EXPECT_EQ(rd(0x4F4DE8 + 4 * i), i < k.n ? 0x8000 + i : 0x77u) << i;
      EXPECT_EQ(rd(0x4F4DF8 + 4 * i), i < k.n ? 0x0F00 + i : 0x77u) << i;
    }
    EXPECT_EQ(get_bits(8), 0xA5u);
  }
}

TEST_F(U11Headers, CopyrightExtension) {
  BitWriter b;
  b.put(1, 1).put(0xC7, 8).put(0, 1).put(0x7F, 7).put(1, 1).put(0xABCDE, 20).put(1, 1);
  b.put(0x2BCDEF, 22).put(1, 1).put(0x1FEDCB, 22).put(0xA5, 8);
  end_code(b);
  const harness::Outcome o = checked(0x3FE520, fx(b.data()));
  EXPECT_EQ(g(0x4E04), 1u);
  EXPECT_EQ(g(0x4E08), 0xC7u);
  EXPECT_EQ(g(0x4E0C), 0u);
  EXPECT_EQ(g(0x4E10), 0xABCDEu);
  EXPECT_EQ(g(0x4E14), 0x2BCDEFu);
  EXPECT_EQ(g(0x4E18), 0x1FEDCBu);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x1FEDCBu);
  // 43 words and ten gets.
  EXPECT_EQ(o.cycles, 43 + kGetStale + 9 * kGetCached);
  EXPECT_EQ(get_bits(8), 0xA5u);
}

TEST_F(U11Headers, ExtraInformationIsSkipped) {
  for (u32 bytes : {0u, 1u, 3u}) {
    BitWriter b;
    for (u32 i = 0; i < bytes; ++i) b.put(1, 1).put(0x5A + i, 8);
    b.put(0, 1).put(0xA5, 8);
    end_code(b);
    const harness::Outcome o = checked(0x3FE1A8, fx(b.data()));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.cycles, extra_information_cycles(bytes, kGetStale));
    EXPECT_EQ(get_bits(8), 0xA5u) << bytes;
  }
}

TEST_F(U11Headers, SliceHeader) {
  for (bool flag : {false, true}) {
    BitWriter b;
    b.put(21, 5).put(flag, 1);
    if (flag) b.put(1, 1).put(0x7F, 7).put(1, 1).put(0x33, 8).put(0, 1);
    b.put(0xA5, 8);
    end_code(b);
    Fixture f = fx(b.data());
    f.pre = [](EeContext&) { wr(0x4F54C0, 0x77); };
    const harness::Outcome o = checked(0x3FDC58, f);
    // 16 words and two gets; with the flag 7 words more, a get, the skip
    // of the reserved bits and the extra information (one byte here).
    EXPECT_EQ(o.cycles,
              16 + kGetStale + kGetCached + (flag ? 7 + kGetCached + kSkip + extra_information_cycles(1) : 0));
    EXPECT_EQ(g(0x4E40), 21u);
    EXPECT_EQ(g(0x54C0), flag ? 1u : 0u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(get_bits(8), 0xA5u) << flag;
  }
}

// The part after the first macroblock_address_increment (a routine not
// written yet), entered at its return point with v0 = the increment.
TEST_F(U11Headers, SliceStartAddress) {
  const struct {
    u32 code, extension, increment, vlc_error;
    u32 want_address, want_result;
    u32 mb_width = 45;
  } cases[] = {{0x101, 0, 1, 0, 0, 0},
               {0x10A, 1, 3, 0, (0x0A + 128 - 1) * 45 + 3 - 1, 0},
               {0x1AF, 0, 2, 0, (0xAF - 1) * 45 + 1, 0},
               {0x105, 0, 1, 1, 0x77, 1},
               // A negative width: the product is signed, HI too.
               {0x10A, 1, 3, 0, static_cast<u32>((0x0A + 128 - 1) * -16 + 3 - 1), 0, 0xFFFFFFF0u}};
  constexpr u32 kOut = 0x00110000, kInc = 0x00110004, kMv = 0x00110010;
  auto saved = [](u32 r) { return u64{0xA0 + r} << 32 | (0x5000 + r); };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.code);
    Fixture f = fx({0, 0, 1, 0xB7});
    f.pre = [k, saved](EeContext& c) {
      const u32 frame = kSp - 0x70;
      c.gpr[sp].lo = frame;
      wr(frame + 0x60, 0x1000);  // the caller's ra
      // The saved doublewords, both halves: the routine restores them with LD.
      for (u32 r = 0; r < 6; ++r) guest_ram::wr64(frame + 0x10 * r, saved(r));
      c.gpr[s0].lo = 0x4F0000;
      c.gpr[s1].lo = kOut;
      c.gpr[s2].lo = kInc;
      c.gpr[s3].lo = kMv;
      c.gpr[s4].lo = k.extension;
      c.gpr[s5].lo = k.code;
      c.gpr[v0].lo = k.increment;
      wr(0x4F4D28, k.mb_width);
      wr(0x4F4D08, k.vlc_error);
      wr(kOut, 0x77);
      for (u32 i = 0; i < 8; ++i) wr(kMv + 4 * i, 0x99);
    };
    f.writes = {{kOut, 4}, {kInc, 4}, {kMv, 8 * 4}};  // the address, increment and vectors named
    const harness::Outcome o = checked(0x3FC950, f);
    // 34 words to the return; a VLC error 5 words and its report instead of 21.
    EXPECT_EQ(o.cycles, k.vlc_error ? 18 + kReport : 34u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want_result);
    EXPECT_EQ(rd(kOut), k.want_address);
    if (!k.vlc_error) {
      const i32 row = static_cast<i32>((k.code & 0xFF) + (k.extension << 7) - 1);
      const i64 product = i64{row} * static_cast<i32>(k.mb_width);
      EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(product)));
      EXPECT_EQ(o.ctx.hi.lo, sx(static_cast<u32>(static_cast<u64>(product) >> 32)));
    }
    EXPECT_EQ(rd(kInc), k.vlc_error ? k.increment : 1u);
    EXPECT_EQ(g(0x4E3C), k.vlc_error ? 0u : 1u);
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(rd(kMv + 4 * i), k.vlc_error ? 0x99u : 0u);
    EXPECT_EQ(printed(o), k.vlc_error ? std::vector<u32>{0x5F3C30} : std::vector<u32>{});
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    for (u32 r = 0; r < 6; ++r) EXPECT_EQ(o.ctx.gpr[s0 + r].lo, saved(r));
  }
}

// ---- picture, group and the extension loop ----------------------------------------------

void picture(BitWriter& b, u32 tr, u32 type) {
  start_code(b, 0x00);
  b.put(tr, 10).put(type, 3).put(0xFFFF, 16);
  if (type == 2 || type == 3) b.put(1, 1).put(5, 3);
  if (type == 3) b.put(0, 1).put(6, 3);
  b.put(0, 1);  // no extra information
}

void gop(BitWriter& b, bool closed = false) {
  start_code(b, 0xB8);
  b.put(1, 1).put(0x11, 5).put(0x2A, 6).put(1, 1).put(0x3B, 6).put(0x15, 6).put(closed, 1).put(1, 1);
}

struct Seen {
  u32 type, tr, display;
  bool operator==(const Seen&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Seen& s) {
  return o << "{" << s.type << " " << s.tr << " 0x" << std::hex << s.display << std::dec << "}";
}

TEST_F(U11Headers, PictureHeaderFields) {
  for (u32 type : {1u, 2u, 3u}) {
    BitWriter b;
    b.put(0x2A5, 10).put(type, 3).put(0xBEEF, 16);
    if (type >= 2) b.put(1, 1).put(5, 3);
    if (type == 3) b.put(0, 1).put(6, 3);
    b.put(1, 1).put(0x42, 8).put(0, 1);  // one byte of extra information
    b.align();
    end_code(b);
    Fixture f = fx(b.data());
    f.pre = [](EeContext&) {
      for (u32 a = 0x4D84; a <= 0x4D90; a += 4) wr(0x4F0000 + a, 0x77);
    };
    // The header ends off a byte edge before the sequence end's code.
    EXPECT_EQ(checked(0x3FDDF0, f).cycles,
              picture_header_cycles(type, extra_information_cycles(1),
                                    extension_loop_cycles(start_code_cycles(false, 0), 0), kGetStale));
    EXPECT_EQ(g(0x4D78), 0x2A5u);
    EXPECT_EQ(g(0x4D7C), type);
    EXPECT_EQ(g(0x4D80), 0xBEEFu);
    EXPECT_EQ(g(0x4D84), type >= 2 ? 1u : 0x77u);
    EXPECT_EQ(g(0x4D88), type >= 2 ? 5u : 0x77u);
    EXPECT_EQ(g(0x4D8C), type == 3 ? 0u : 0x77u);
    EXPECT_EQ(g(0x4D90), type == 3 ? 6u : 0x77u);
    EXPECT_EQ(get_bits(32), 0x1B7u);
  }
}

// The display number's three compares are signed: state words with the
// sign bit set (a last reference, a base, a largest number) order below
// every temporal reference. Expected values follow the stated steps.
// Identifier 10 is the table's last entry; 11 goes to entry 0.
TEST_F(U11Headers, ExtensionIdentifiersAboveTenTakeEntryZero) {
  BitWriter b;
  start_code(b, 0xB5);
  b.put(10, 4).put(0x5, 4);
  start_code(b, 0xB5);
  b.put(11, 4).put(0xA, 4);
  start_code(b, 0x01);
  end_code(b);
  Fixture f = fx(b.data());
  f.ext_default = 0x3FA500;  // a message routine: shows which entry ran
  f.pre = [](EeContext&) { wr(0x4F5540 + 4 * 10, kStubOne); };
  const harness::Outcome o = checked(0x3FDEB8, f);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x101u);
  EXPECT_EQ(printed(o), (std::vector<u32>{0x5F3A38}));
  // Entry 10's handler returns at once (2 words), entry 0's message 3 and a
  // report; each leaves 4 bits before the next code.
  constexpr u64 kMessage = 3 + kReport, kReturnsOne = 2;
  EXPECT_EQ(o.cycles, extension_loop_cycles(start_code_cycles(true, 0, kShowStale),
                                            extension_cycles(kReturnsOne, start_code_cycles(false, 0)) +
                                                extension_cycles(kMessage, start_code_cycles(false, 0))));
}

TEST_F(U11Headers, DisplayNumberComparesSigned) {
  struct Case {
    const char* name;
    u32 type, tr;
    u32 last, base, largest, wrap, group;
  } cases[] = {
      {"a negative last reference is below TR: no wrap", 2, 5, 0x80000000u, 0x800, 0, 0, 0},
      {"a B picture above a negative last reference stays in the old block", 3, 5, 0x80000000u, 0x800, 0x900, 1, 0},
      {"a negative largest number is passed", 3, 7, 3, 0x1000, 0xFFFFFFFFu, 0, 0},
      {"a negative display number is not the largest", 3, 2, 9, 0x80000000u, 0x10, 0, 0},
      {"a reference falling back wraps", 1, 1, 0x3FF, 0x400, 0x7FF, 0, 0},
      {"TR equal to the last reference goes to the next block", 3, 9, 9, 0x400, 0x500, 1, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    BitWriter b;
    b.put(k.tr, 10).put(k.type, 3).put(0xFFFF, 16);
    if (k.type >= 2) b.put(1, 1).put(5, 3);
    if (k.type == 3) b.put(0, 1).put(6, 3);
    b.put(0, 1);  // no extra information
    b.align();
    end_code(b);
    Fixture f = fx(b.data());
    f.pre = [k](EeContext&) {
      wr(0x4F5570, k.last);
      wr(0x4F5530, k.base);
      wr(0x4F5534, k.largest);
      wr(0x4F556C, k.wrap);
      wr(0x4F5538, k.group);
    };
    // The stated steps, signed.
    i32 last = static_cast<i32>(k.last), base = static_cast<i32>(k.base);
    u32 wrap = k.wrap, group = k.group;
    const i32 tr = static_cast<i32>(k.tr);
    if (k.type != 3 && tr != last) {
      if (wrap != 0) wrap = 0, base += 0x400;
      if (last > tr && group == 0) wrap = 1;
      group = 0;
      last = tr;
    }
    i32 display = base + tr;
    if (wrap != 0 && tr <= last) display += 0x400;
    const i32 largest = std::max(static_cast<i32>(k.largest), display);
    EXPECT_EQ(checked(0x3FDDF0, f).cycles,
              picture_header_cycles(k.type, extra_information_cycles(0),
                                    extension_loop_cycles(start_code_cycles(false, 0), 0), kGetStale));
    EXPECT_EQ(g(0x4D78), k.tr);
    EXPECT_EQ(g(0x4E38), static_cast<u32>(display));
    EXPECT_EQ(g(0x5534), static_cast<u32>(largest));
    EXPECT_EQ(g(0x5570), static_cast<u32>(last));
    EXPECT_EQ(g(0x5530), static_cast<u32>(base));
    EXPECT_EQ(g(0x556C), wrap);
    EXPECT_EQ(g(0x5538), group);
  }
}

TEST_F(U11Headers, GroupOfPicturesHeader) {
  BitWriter b;
  gop(b, true);
  end_code(b);
  std::vector<u8> bytes = b.data();
  bytes.erase(bytes.begin(), bytes.begin() + 4);  // the routine starts after the start code
  Fixture f = fx(bytes);
  f.pre = [](EeContext&) {
    wr(0x4F5534, 0x40A);
    wr(kState + 0xE8, 1);
  };
  const harness::Outcome o = checked(0x3FE2B0, f);
  EXPECT_EQ(g(0x4E1C), 1u);
  EXPECT_EQ(g(0x4E20), 0x11u);
  EXPECT_EQ(g(0x4E24), 0x2Au);
  EXPECT_EQ(g(0x4E28), 0x3Bu);
  EXPECT_EQ(g(0x4E2C), 0x15u);
  EXPECT_EQ(g(0x4E30), 1u);
  EXPECT_EQ(g(0x4E34), 1u);
  EXPECT_EQ(g(0x5530), 0x40Bu);
  EXPECT_EQ(g(0x5538), 1u);
  EXPECT_EQ(rd(kState + 0xE8), 0u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x1B7u) << "ends in the extension loop";
  // 57 words and eight gets, then the loop from 27 bits into a byte.
  EXPECT_EQ(o.cycles, 57 + kGetStale + 7 * kGetCached + extension_loop_cycles(start_code_cycles(false, 0), 0));
}

// next_picture until the sequence end: coding types, temporal references
// and display numbers; a reference picture whose temporal reference falls
// back without a group header starts the next block of 0x400.
TEST_F(U11Headers, DisplayNumbers) {
  const struct {
    const char* name;
    int gop_before;  // index of the picture a group header precedes, -1: none
    std::vector<Seen> want;
  } cases[] = {
      {"Wrap", -1, {{1, 5, 5}, {3, 3, 3}, {3, 4, 4}, {2, 2, 0x402}, {3, 0, 0x400}, {3, 1, 0x401}, {2, 5, 0x405}}},
      {"GroupHeader", 3, {{1, 5, 5}, {3, 3, 3}, {3, 4, 4}, {2, 2, 8}, {3, 0, 6}, {3, 1, 7}, {2, 5, 11}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    BitWriter b;
    start_code(b, 0xB2);  // user data at the top level is passed over
    b.put(0x11, 8).put(0x22, 8);
    start_code(b, 0xB4);
    for (size_t i = 0; i < k.want.size(); ++i) {
      if (static_cast<int>(i) == k.gop_before) gop(b);
      picture(b, k.want[i].tr, k.want[i].type);
    }
    end_code(b);
    checked(0x3FDCC8, fx(b.data()));
    std::vector<Seen> seen;
    u32 type = static_cast<u32>(ps2::live_context.gpr[v0].lo);
    for (int guard = 0; type != 0 && guard < 20; ++guard) {
      seen.push_back({type, g(0x4D78), g(0x4E38)});
      EXPECT_EQ(rd64(0x4F5488), ~u64{0}) << "no picture-start handler";
      EXPECT_EQ(rd64(0x4F5490), ~u64{0});
      more(0x3FDCC8);
      type = static_cast<u32>(ps2::live_context.gpr[v0].lo);
    }
    EXPECT_EQ(seen, k.want);
    u32 largest = 0;
    for (const Seen& x : k.want) largest = std::max(largest, x.display);
    EXPECT_EQ(g(0x5534), largest);
  }
}

TEST_F(U11Headers, SequenceEndBeforeAnyPicture) {
  BitWriter b;
  start_code(b, 0xB2);
  b.put(0x44, 8);
  end_code(b);
  const harness::Outcome o = checked(0x3FDCC8, fx(b.data()));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(g(0x4D7C), 0u);
  // 20 words; each code 4 words, its start code and get, then the four
  // tests (8 words): user data goes round again, the sequence end jumps
  // (2) to the 12 that return. The end code lies one byte on.
  EXPECT_EQ(o.cycles, 20 + (4 + start_code_cycles(true, 0, kShowStale) + kGetCached + 8) +
                          (4 + start_code_cycles(true, 1) + kGetCached + 8 + 2 + 12));
}

// User data is skipped, each extension goes to its table entry by the
// identifier (above 10: index 0), and the loop returns the next other code.
TEST_F(U11Headers, ExtensionLoop) {
  BitWriter b;
  start_code(b, 0xB2);
  b.bytes({'h', 'i', 0, 0, 0x02, 0x55});
  start_code(b, 0xB5);
  b.put(15, 4).put(0x3, 4);
  start_code(b, 0xB5);
  b.put(9, 4).put(0x0, 4);
  start_code(b, 0xB5);
  b.put(4, 4);  // copyright
  b.put(1, 1).put(0xC7, 8).put(0, 1).put(0x7F, 7).put(1, 1).put(0xABCDE, 20).put(1, 1);
  b.put(0x2BCDEF, 22).put(1, 1).put(0x1FEDCB, 22);
  start_code(b, 0x01);
  end_code(b);
  Fixture f = fx(b.data());
  f.ext_default = 0x3FA500;  // a message routine: shows which entry ran
  const harness::Outcome o = checked(0x3FDEB8, f);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x101u);
  // The user data's start code passes its six bytes; the two unknown
  // identifiers' message routine (3 words and a report) leaves 4 bits
  // before the next code; the copyright's 84 bits end on a byte edge.
  constexpr u64 kMessage = 3 + kReport, kCopyright = 43 + 10 * kGetCached;
  EXPECT_EQ(o.cycles, extension_loop_cycles(start_code_cycles(true, 0, kShowStale),
                                            user_data_cycles(start_code_cycles(true, 6)) +
                                                2 * extension_cycles(kMessage, start_code_cycles(false, 0)) +
                                                extension_cycles(kCopyright, start_code_cycles(true, 0))));
  EXPECT_EQ(g(0x4E18), 0x1FEDCBu);
  EXPECT_EQ(printed(o), (std::vector<u32>{0x5F3A38, 0x5F3A38}));
}

// The messages and the tail jumps of the IPU state handlers.
TEST_F(U11Headers, MessageRoutines) {
  const u32 msgs[4][2] = {{0x3FA500, 0x5F3A38}, {0x3FA510, 0x5F3A68}, {0x3FA520, 0x5F3A80}, {0x3FA530, 0x5F3AB8}};
  for (const auto& m : msgs) {
    const harness::Outcome o = checked(m[0], fx({}));
    EXPECT_EQ(printed(o), std::vector<u32>{m[1]}) << std::hex << m[0];
    // From the placed layout: 3 words into the report, which prints (the
    // context has no event-0 handler) after its three tests: 21.
    EXPECT_EQ(o.cycles, 3 + kReport) << std::hex << m[0];
  }
}

TEST_F(U11Headers, SliceStartRejectsOtherCodes) {
  for (u8 code : {u8{0xB0}, u8{0x00}, u8{0xB7}}) {
    BitWriter b;
    start_code(b, code);
    end_code(b);
    const harness::Outcome o = checked(0x3FC8D0, fx(b.data()));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 2u);
    // 35 words, the start code, the show of the code and the formatted report.
    EXPECT_EQ(o.cycles, 35 + start_code_cycles(true, 0, kShowStale) + kShowCached + kFormatReport);
    ASSERT_FALSE(o.calls.empty());
    EXPECT_EQ(o.calls[0].target, kFormat);
    EXPECT_EQ(o.calls[0].a[1], 0x5F3C08u);
    EXPECT_EQ(o.calls[0].a[2], 0x100u + code);
    EXPECT_EQ(get_bits(32), 0x100u + code) << "the code is left in the stream";
  }
}

// An accepted code reads the slice header and the first address increment
// (here 1), and the slice starts at its first macroblock.
TEST_F(U11Headers, SliceStartAcceptsTheLastSliceCode) {
  BitWriter b;
  start_code(b, 0xAF);
  b.put(9, 5).put(0, 1).put(0xFF, 8);
  end_code(b);
  testsupport::StderrCapture quiet;
  // The macroblock address, increment and vector predictors it starts.
  constexpr u32 kOut = 0x00110000, kInc = 0x00110004, kMv = 0x00110010;
  Fixture f = fx(b.data());
  f.pre = [](EeContext& c) {
    c.gpr[a1].lo = kOut;
    c.gpr[a2].lo = kInc;
    c.gpr[a3].lo = kMv;
  };
  f.writes = {{kOut, 4}, {kInc, 4}, {kMv, 8 * 4}};
  const harness::Outcome o = harness::run(0x3FC8D0, harness::Mode::plain, make_setup(f));
  EXPECT_TRUE(o.finished);
  EXPECT_FALSE(o.halted);
  EXPECT_EQ(g(0x4E40), 9u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u) << "the slice started";
  EXPECT_EQ(g(0x4E3C), 1u);
  EXPECT_TRUE(quiet.lines().empty());
  // 61 words, the start code, the show and skip of the code, the slice
  // header without its flag (16 words, two gets) and the increment '1' (35
  // words and a VDEC).
  EXPECT_EQ(o.cycles, 61 + start_code_cycles(true, 0, kShowStale) + kShowCached + kSkip + (16 + 2 * kGetCached) +
                          (35 + kVlc));
}

// ---- whole streams made by ffmpeg ----------------------------------------------------------

// ffprobe's view of a stream: one map of key=value per section line.
struct Probe {
  std::map<std::string, std::string> stream;
  std::vector<std::map<std::string, std::string>> frames;  // display order
};

Probe ffprobe(const std::vector<u8>& bytes, const std::string& name) {
  namespace fs = std::filesystem;
  const fs::path dir = testsupport::make_temp_dir("tarnvik_u11_headers_");
  if (dir.empty()) throw ipustream::StreamError("cannot make a temporary folder");
  const fs::path in = dir / (name + ".m2v"), out = dir / (name + ".txt");
  {
    std::FILE* f = std::fopen(in.string().c_str(), "wb");
    if (f == nullptr) throw ipustream::StreamError("cannot write " + in.string());
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  const std::string cmd = "ffprobe -v error -f mpegvideo -select_streams v:0 -show_entries "
                          "stream=width,height,r_frame_rate,profile,level,pix_fmt:frame=pict_type,interlaced_frame,"
                          "top_field_first,repeat_pict -of compact '" +
                          in.string() + "' > '" + out.string() + "' 2>&1";
  if (testsupport::run_command(cmd) != 0)
    throw ipustream::StreamError("ffprobe failed: " + testsupport::read_file(out));
  Probe p;
  std::istringstream lines(testsupport::read_file(out));
  for (std::string line; std::getline(lines, line);) {
    std::map<std::string, std::string> kv;
    std::istringstream fields(line);
    std::string section, field;
    std::getline(fields, section, '|');
    while (std::getline(fields, field, '|')) {
      const size_t eq = field.find('=');
      if (eq != std::string::npos) kv[field.substr(0, eq)] = field.substr(eq + 1);
    }
    if (section == "frame") p.frames.push_back(kv);
    if (section == "stream") p.stream = kv;
  }
  fs::remove_all(dir);
  return p;
}

struct Picked {
  u32 type, tr, display, structure, tff, rff, progressive_frame;
};

struct StreamCase {
  const char* name;
  int width, height, frames;
  ipustream::Content content;
  std::string args;
  bool mpeg2;
  u32 dc = 8, alternate_scan = 0, intra_vlc = 0, q_scale_type = 0;
  bool custom_matrices = false;
  int closed_gop = -1;  // -1: not checked
};

std::string matrix_arg(int base) {
  std::string m;
  for (int i = 0; i < 64; ++i) m += (i ? "," : "") + std::to_string(base + (i * 5) % 40);
  return m;
}

const char* profile_name(u32 id) {
  switch (id) {
    case 1: return "High";
    case 2: return "Spatially Scalable";
    case 3: return "SNR Scalable";
    case 4: return "Main";
    case 5: return "Simple";
  }
  return "?";
}

const char* rate_of(u32 code) {
  static const char* const rates[] = {"?", "24000/1001", "24/1", "25/1", "30000/1001", "30/1", "50/1", "60000/1001", "60/1"};
  return code < 9 ? rates[code] : "?";
}

class Streams : public U11Headers, public testing::WithParamInterface<StreamCase> {};

TEST_P(Streams, NextPictureAgreesWithFfprobe) {
  const StreamCase& k = GetParam();
  if (const std::string why = ipustream::ffmpeg_problem(); !why.empty()) GTEST_SKIP() << why;
  const ipustream::Encoded* e = nullptr;
  Probe probe;
  try {
    e = &ipustream::encode(std::string("u11_") + k.name, k.width, k.height, k.frames, k.content, k.args);
    probe = ffprobe(e->stream, k.name);
  } catch (const ipustream::StreamError& err) {
    FAIL() << err.what();
  }
  const ipustream::StreamInfo host = ipustream::parse_stream(e->stream);
  // The sequence end needs look-ahead behind it, as a game's buffer has.
  std::vector<u8> bytes = e->stream;
  bytes.insert(bytes.end(), 64, 0xFF);
  // The first call reads the sequence header, the matrices, the group and
  // the first picture header: in all three modes.
  // The matrix uploads restart the stream's transfer from its saved place:
  // a normal transfer, as the game's own feeder starts.
  Fixture f = fx(bytes);
  f.chain = false;
  f.pre = [](EeContext&) { ps2::hw::io_write32(0x10002010, 1u << 23); };  // MP1, as the decoder's reset leaves it
  harness::Outcome o = checked(0x3FDCC8, f);
  // The rest without the label probes, which would hold every label passed.
  struct NoProbes {
    void (*saved)(EeContext&, u32) = kit::probe_hook;
    NoProbes() {
      kit::probe_hook = [](EeContext&, u32) {};
    }
    ~NoProbes() { kit::probe_hook = saved; }
  } no_probes;
  std::vector<Picked> pics;
  u32 type = static_cast<u32>(ps2::live_context.gpr[v0].lo);
  const auto& ipu = ps2::ipu::state();
  u8 first_intra[64], first_nonintra[64];
  std::memcpy(first_intra, ipu.intra_iq, 64);
  std::memcpy(first_nonintra, ipu.nonintra_iq, 64);
  const u32 ctrl = ps2::hw::io_read32(0x10002010);
  while (type != 0 && pics.size() < 200) {
    pics.push_back({type, g(0x4D78), g(0x4E38), g(0x4DAC), g(0x4DB0), g(0x4DC0), g(0x4DC8)});
    more(0x3FDCC8);
    type = static_cast<u32>(ps2::live_context.gpr[v0].lo);
  }
  EXPECT_EQ(type, 0u) << "ends at the sequence end";
  EXPECT_EQ(printed(o), std::vector<u32>{});

  // Sequence level against ffprobe.
  EXPECT_EQ(std::to_string(g(0x4D20)), probe.stream["width"]);
  EXPECT_EQ(std::to_string(g(0x4D24)), probe.stream["height"]);
  EXPECT_EQ(rate_of(g(0x4D34)), probe.stream["r_frame_rate"]);
  EXPECT_EQ(probe.stream["pix_fmt"], "yuv420p");
  EXPECT_EQ(g(0x4D4C), 1u);
  EXPECT_EQ(g(0x54B0), k.mpeg2 ? 1u : 0u);
  if (k.mpeg2) {
    EXPECT_EQ(profile_name(g(0x4D44) >> 4 & 7), probe.stream["profile"]);
    EXPECT_EQ(std::to_string(g(0x4D44) & 15), probe.stream["level"]);
  }
  // Picture level: decode order here, display order in ffprobe.
  ASSERT_EQ(pics.size(), probe.frames.size());
  ASSERT_EQ(pics.size(), host.pictures.size());
  std::vector<Picked> shown = pics;
  std::stable_sort(shown.begin(), shown.end(), [](const Picked& a, const Picked& b) { return a.display < b.display; });
  for (size_t i = 0; i < pics.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "picture " << i);
    EXPECT_EQ(pics[i].type, host.pictures[i].header.coding_type);
    EXPECT_EQ(pics[i].tr, host.pictures[i].header.temporal_reference);
    if (i > 0) {
      EXPECT_NE(shown[i].display, shown[i - 1].display) << "display numbers are distinct";
    }
    const auto& f = probe.frames[i];
    EXPECT_EQ(std::string(1, " IPB"[shown[i].type]), f.at("pict_type"));
    EXPECT_EQ(std::to_string(shown[i].tff), f.at("top_field_first"));
    EXPECT_EQ(std::to_string(shown[i].rff), f.at("repeat_pict"));
    EXPECT_EQ(std::to_string(shown[i].progressive_frame ? 0 : 1), f.at("interlaced_frame"));
    EXPECT_EQ(shown[i].structure, 3u);
  }
  if (k.args.find("+ilme") != std::string::npos) {
    // The interlaced encoding really has interlaced frames, top field first.
    const bool some = std::any_of(pics.begin(), pics.end(), [](const Picked& p) { return !p.progressive_frame && p.tff; });
    EXPECT_TRUE(some);
    EXPECT_EQ(g(0x4D48), 0u) << "progressive_sequence";
  }
  // Settings that ffprobe does not report, against the encoder's.
  EXPECT_EQ(g(0x4DA8), k.dc - 8);
  EXPECT_EQ(g(0x54B8), k.alternate_scan);
  EXPECT_EQ(g(0x4DBC), k.intra_vlc);
  EXPECT_EQ(g(0x54B4), k.q_scale_type);
  if (k.mpeg2) {
    EXPECT_EQ(ctrl >> 16 & 3, k.dc - 8);
    EXPECT_EQ(ctrl >> 20 & 1, k.alternate_scan);
    EXPECT_EQ(ctrl >> 21 & 1, k.intra_vlc);
    EXPECT_EQ(ctrl >> 22 & 1, k.q_scale_type);
  }
  EXPECT_EQ(ctrl >> 23 & 1, k.mpeg2 ? 0u : 1u) << "MP1";
  if (k.closed_gop >= 0) {
    EXPECT_EQ(g(0x4E30), static_cast<u32>(k.closed_gop));
  }
  // The matrices in the IPU after the sequence header.
  u8 def16[64];
  std::memset(def16, 16, 64);
  EXPECT_EQ(host.sequence.load_intra, k.custom_matrices);
  EXPECT_EQ(0, std::memcmp(first_intra, k.custom_matrices ? host.sequence.intra : ipustream::kDefaultIntraMatrix, 64));
  EXPECT_EQ(0, std::memcmp(first_nonintra, k.custom_matrices ? host.sequence.nonintra : def16, 64));
}

using ipustream::Content;
INSTANTIATE_TEST_SUITE_P(
    Ffmpeg, Streams,
    testing::Values(
        StreamCase{"Mpeg2Ipb", 64, 48, 10, Content::Texture, "-c:v mpeg2video -g 6 -bf 2 -q:v 4 -f mpeg2video", true,
                   8, 0, 0, 0, false, 0},
        StreamCase{"Mpeg1Ipb", 64, 48, 10, Content::Texture, "-c:v mpeg1video -g 6 -bf 2 -q:v 4 -f mpeg1video", false},
        StreamCase{"ClosedGop", 64, 48, 9, Content::Texture,
                   "-c:v mpeg2video -g 4 -bf 2 -flags +cgop -sc_threshold 1000000000 -q:v 4 -f mpeg2video", true, 8, 0, 0, 0, false, 1},
        StreamCase{"Interlaced", 64, 48, 6, Content::Combed,
                   "-c:v mpeg2video -g 3 -bf 1 -flags +ildct+ilme -top 1 -q:v 4 -f mpeg2video", true},
        StreamCase{"Options", 64, 48, 4, Content::Texture,
                   "-c:v mpeg2video -g 2 -bf 1 -alternate_scan 1 -intra_vlc 1 -non_linear_quant 1 -qmax 28 -dc 9 -q:v 4 "
                   "-f mpeg2video",
                   true, 9, 1, 1, 1},
        StreamCase{"Dc10", 64, 48, 2, Content::Texture, "-c:v mpeg2video -g 1 -dc 10 -q:v 4 -f mpeg2video", true, 10},
        StreamCase{"Matrices", 64, 48, 3, Content::Texture,
                   "-c:v mpeg2video -g 3 -bf 0 -q:v 4 -intra_matrix " + matrix_arg(8) + " -inter_matrix " +
                       matrix_arg(16) + " -f mpeg2video",
                   true, 8, 0, 0, 0, true},
        StreamCase{"Ntsc", 720, 480, 4, Content::Texture, "-c:v mpeg2video -g 4 -bf 2 -q:v 10 -f mpeg2video", true}),
    [](const testing::TestParamInfo<StreamCase>& i) { return std::string(i.param.name); });

// Event 5 after the picture header: the handler's two doublewords become
// the picture's time stamp and second value. The handler is a stub entry
// whose script writes the record on next_picture's frame.
TEST_F(U11Headers, PictureStartEventGivesTheTimeStamps) {
  const u32 handler = kit::UnitInfo<0x40C000>::addr[1];
  const u32 record = kSp - 0xC0;
  const u64 stamp = 0x1122334455667788, second = 0x0102030405060708;
  std::vector<u8> words(16);
  std::memcpy(words.data(), &stamp, 8);
  std::memcpy(words.data() + 8, &second, 8);
  harness::Script script;
  script.writes = {{ps2::ee_ram + record + 8, words}};
  harness::script(handler, script);
  BitWriter b;
  picture(b, 7, 1);
  end_code(b);
  Fixture f = fx(b.data());
  f.pre = [handler](EeContext&) {
    wr(kState + 0x0C + 8 * 5, handler);
    wr(kState + 0x10 + 8 * 5, 0xA5A5);
  };
  const harness::Outcome o = checked(0x3FDCC8, f);
  harness::script(handler, {});
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  // 20 words; the picture code's 4, start code, get and three tests (6);
  // the header (30 bits, no extra information) and 25 words around the
  // post, whose handler is the stub here.
  EXPECT_EQ(o.cycles, 20 + (4 + start_code_cycles(true, 0, kShowStale) + kGetCached + 6) +
                          picture_header_cycles(1, extra_information_cycles(0),
                                                extension_loop_cycles(start_code_cycles(false, 0), 0)) +
                          25 + kPostHandled);
  EXPECT_EQ(rd64(0x4F5488), stamp);
  EXPECT_EQ(rd64(0x4F5490), second);
  EXPECT_EQ(rd(record), 5u);
  bool called = false;
  for (const harness::StubCall& call : o.calls) {
    if (call.target != handler) continue;
    called = true;
    EXPECT_EQ(call.a[0], kCtx);
    EXPECT_EQ(call.a[1], record);
    EXPECT_EQ(call.a[2], 0xA5A5u);
  }
  EXPECT_TRUE(called);
}

// ---- entry sweep ------------------------------------------------------------------------------

// The address ranges of the routines here.
bool mine(u32 a) {
  return (a >= 0x3F9CA8 && a < 0x3FA560) || (a >= 0x3FC8D0 && a < 0x3FC9F8) || (a >= 0x3FDC58 && a < 0x3FE5D0);
}

// Registers a resumed loop of these routines holds, by entry address.
void sweep_registers(EeContext& c, u32 at) {
  for (u32 r = s0; r <= s7; ++r) c.gpr[r].lo = 0;
  c.gpr[s0].lo = 0x4F0000;
  if (at >= 0x3FDD18 && at < 0x3FDDF0) {
    const u64 regs[6] = {0x1B3, 0x1B7, 0x1B8, 0x100, 0x4F0000, ~u64{0}};
    for (u32 i = 0; i < 6; ++i) c.gpr[s0 + i].lo = regs[i];
  } else if (at >= 0x3FDEB8 && at < 0x3FDF78) {
    c.gpr[s1].lo = 0x1B5, c.gpr[s2].lo = 0x1B2, c.gpr[s3].lo = 0x4F0000;
  } else if (at >= 0x3FE448 && at < 0x3FE520) {
    c.gpr[s1].lo = 0, c.gpr[s2].lo = 1;
  } else if (at >= 0x3FC8D0 && at < 0x3FC9F8) {
    c.gpr[s1].lo = 0x110000, c.gpr[s2].lo = 0x110004, c.gpr[s3].lo = 0x110010;
  } else if (at >= 0x3FDF78 && at < 0x3FE1A8) {
    c.gpr[s1].lo = 0x10000000;
  }
}

template <class Info>
std::vector<std::string> sweep_mine() {
  BitWriter b;
  for (int i = 0; i < 2048; ++i) b.bytes({0, 0, 1, 0xB7});
  end_code(b);
  Fixture f = fx(b.data());
  f.chain = false;
  harness::Setup s = make_setup(f);
  s.max_dispatches = 2000000;
  s.writes.push_back({0x110000, 0x30});  // the records s1-s3 name for the display-number routine
  s.writes.push_back({0, 0x5000});       // through s1-s7 left 0, taken for a record or the words' base
  s.frame = 0xC0;                        // the largest frame of these routines
  static u32 entry;
  entry = 0;
  auto base = s.init;
  s.init = [base](EeContext& c) {
    base(c);
    ++entry;  // the sweep sets up entries 1..N in order
    sweep_registers(c, Info::addr[entry]);
  };
  testsupport::StderrCapture quiet;  // misses through restored zero frames are expected
  std::vector<std::string> failures;
  for (const std::string& f8 : harness::sweep_unit<Info>(s)) {
    const size_t at = f8.find("(0x");
    if (at == std::string::npos || mine(static_cast<u32>(std::stoul(f8.substr(at + 1), nullptr, 16))))
      failures.push_back(f8);
  }
  return failures;
}

TEST_F(U11Headers, EntrySweepOfUnit3F8000) {
  EXPECT_EQ(sweep_mine<U8>(), std::vector<std::string>{});
}

TEST_F(U11Headers, EntrySweepOfUnit3FC000) { EXPECT_EQ(sweep_mine<UC>(), std::vector<std::string>{}); }

}  // namespace
