// The MPEG decoder's IPU bit-stream layer and IPU context control (unit
// 0x3FC000) on the real IPU and DMA controller: bit reads against a reader
// over the same bytes, the waits with their poll counter and progress tick,
// the output wait with its error path, context save and restore around a
// side job, sync and the table reset. Unit 0x3F8000 (the events) is a
// recording stub that can also act as the game's handler.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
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
#include "tests/generated/003fc000/label_actions.h"
#include "tests/ipu/ipu_test_fixture.h"
#include "tests/ipu/mpeg_stream.h"
#include "tests/support/capture_stderr.h"

// Unit 0x3F8000 as a recording stub; `g_on_event` plays the game's handler.
namespace {
std::function<void(u32 target, EeContext&)> g_on_event;
}
void unit_003f8000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x3F8000>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  harness::stub_enter(c, target, d);
  if (g_on_event) g_on_event(target, c);
}
HARNESS_UNIT_STEP(003f8000)

namespace {

using namespace unit_test;
using U = kit::UnitInfo<0x3FC000>;

// Routines.
constexpr u32 kSetMpeg1 = 0x3FC2F8, kWaitOutput = 0x3FC320, kDmvector = 0x3FC4F0, kSend = 0x3FD518,
              kWaitReady = 0x3FD548, kWaitResult = 0x3FD5F0, kVlc = 0x3FD6A0, kShow = 0x3FD840,
              kSkip = 0x3FD970, kGet = 0x3FDA78, kStartCode = 0x3FDBF0, kSave = 0x3FF928, kRestore = 0x3FF9F0,
              kSync = 0x3FFB10, kResetTables = 0x3FFB78;
// Callees in unit 0x3F8000.
constexpr u32 kPostEvent = 0x3F9320, kPostTick = 0x3F9370, kReport = 0x3F9B50;

// Game data and decoder words.
constexpr u32 kContextWord = 0x4F4BDC, kClassWord = 0x4F4C24, kCache = 0x4F5498, kCount = 0x4F549C,
              kVlcError = 0x4F4D08, kClassTable = 0x4F5508, kIntraDefault = 0x4F55E0, kNonIntraDefault = 0x4F5620,
              kVqDefault = 0x4F5630, kEcdMessage = 0x5F3B90;
constexpr u32 kContext = 0x00380000;  // any non-zero address: the stub never reads it

// Devices.
constexpr u32 kIpuCmd = 0x10002000, kIpuCtrl = 0x10002010, kIpuBp = 0x10002020, kInFifo = 0x10007010;
constexpr u32 kD3 = 0x1000B000, kD4 = 0x1000B400;
constexpr u32 kChcr = 0x00, kMadr = 0x10, kQwc = 0x20, kTadr = 0x30;

// RAM areas.
constexpr u32 kSp = 0x1F0000, kTags = 0x1F8000, kData = 0x200000, kOut = 0x280000, kSaveArea = 0x2F0000;

// The class words: commands that leave the cache behind the IPU's position
// mark it stale; FDEC and VDEC leave it current.
constexpr u32 kClassOf[16] = {1, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// Words through the EE address space: device registers as well as RAM.
u32 rd32(u32 a) { return ee_load32(a); }
void wr32(u32 a, u32 v) { ee_store32(a, v); }
u32 low(u64 v) { return static_cast<u32>(v); }

// ---- where each routine may store ------------------------------------------------------

using u11_decoder::Spans;
using harness::operator+;

// A command and its class word; the bit cache and its count (one
// doubleword); the VLC error flag.
const Spans kCommandWrites = {{kIpuCmd, 4}, {kClassWord, 4}};
const Spans kCacheWrites = {{kCache, 8}};
const Spans kReadWrites = kCommandWrites + kCacheWrites;
const Spans kVlcWrites = kReadWrites + Spans{{kVlcError, 4}};
// The output wait: the cache, and on an error IPU_CTRL (reset) and
// channel 3's CHCR and QWC; its event records lie in its frame.
const Spans kWaitOutputWrites = kCacheWrites + Spans{{kIpuCtrl, 4}, {kD3 + kChcr, 4}, {kD3 + kQwc, 4}};
// Save: the two CHCRs it stops and the nine words of the save area.
const Spans kSaveWrites = {{kD4 + kChcr, 4}, {kD3 + kChcr, 4}, {kSaveArea, 9 * 4}};
// Restore: channel 3's MADR, QWC, CHCR; IPU_CMD; channel 4's MADR, TADR,
// QWC, CHCR.
const Spans kRestoreWrites = {{kD3 + kMadr, 4}, {kD3 + kQwc, 4}, {kD3 + kChcr, 4}, {kIpuCmd, 4},
                              {kD4 + kMadr, 4}, {kD4 + kTadr, 4}, {kD4 + kQwc, 4}, {kD4 + kChcr, 4}};
// The table reset: channel 4's CHCR, IPU_CTRL, IPU_CMD and the input FIFO.
const Spans kResetTablesWrites = {{kD4 + kChcr, 4}, {kIpuCtrl, 4}, {kIpuCmd, 4}, {kInFifo, 16}};

// What `routine` may store besides its stack; the waits and sync store nothing.
Spans writes_of(u32 routine) {
  switch (routine) {
    case kSend: return kCommandWrites;
    case kSetMpeg1: return {{kIpuCtrl, 4}};
    case kVlc:
    case kDmvector: return kVlcWrites;
    case kShow:
    case kSkip:
    case kGet:
    case kStartCode: return kReadWrites;
    case kWaitOutput: return kWaitOutputWrites;
    case kSave: return kSaveWrites;
    case kRestore: return kRestoreWrites;
    case kResetTables: return kResetTablesWrites;
    default: return {};
  }
}

harness::Setup for_routine(u32 routine, harness::Setup s) {
  s.writes = writes_of(routine);
  return s;
}

// A reader over the same bytes, as the stream's definition reads them.
struct RefReader {
  const std::vector<u8>* bytes;
  u64 pos = 0;
  u32 show(u32 n) const {
    u64 v = 0;
    for (u32 i = 0; i < n; ++i) {
      const u64 p = pos + i;
      const u32 bit = p / 8 < bytes->size() ? ((*bytes)[p / 8] >> (7 - p % 8)) & 1 : 0;
      v = (v << 1) | bit;
    }
    return static_cast<u32>(v);
  }
  u32 get(u32 n) {
    const u32 v = show(n);
    pos += n;
    return v;
  }
  // Byte edge, then bytes up to a 0x000001 prefix; false when none is left.
  bool next_start_code() {
    u64 p = (pos + 7) & ~u64{7};
    while (p / 8 + 3 <= bytes->size()) {
      const u8* b = bytes->data() + p / 8;
      if (b[0] == 0 && b[1] == 0 && b[2] == 1) {
        pos = p;
        return true;
      }
      p += 8;
    }
    return false;
  }
};

// Random bytes with a start code every 20 to 60 bytes.
std::vector<u8> make_stream(u32 seed, std::size_t size) {
  std::mt19937 rng(seed);
  std::vector<u8> b;
  while (b.size() < size) {
    const std::size_t run = 20 + rng() % 41;
    for (std::size_t i = 0; i < run; ++i) b.push_back(static_cast<u8>(rng() | 0x10));  // no zero bytes
    b.insert(b.end(), {0, 0, 1, static_cast<u8>(rng())});
  }
  b.resize(size);
  return b;
}

void clear_ram() {
  std::memset(ps2::ee_ram + 0x1E0000, 0, 0x20000);
  std::memset(ps2::ee_ram + kData, 0, 0x100000);
  std::memset(ps2::ee_ram + 0x4F0000, 0, 0x10000);
}

// The IPU and DMA controller as at boot, the decoder words and game data.
void reset_devices() {
  dmac_reset();
  ps2::hw::state.dstat = 0;
  ps2::hw::state.intc_status = 0;
  ps2::hw::state.intc_latch = 0;
  ps2::ipu::reset();
}

void write_game_data() {
  for (u32 i = 0; i < 16; ++i) wr32(kClassTable + 4 * i, kClassOf[i]);
  wr32(kContextWord, kContext);
}

// Channel 4 as a source chain of one refe tag over `bytes` placed at `at`.
void feed_chain(const std::vector<u8>& bytes, u32 at = kData) {
  const u32 qwc = static_cast<u32>((bytes.size() + 15) / 16);
  std::memcpy(ps2::ee_ram + at, bytes.data(), bytes.size());
  wr32(kTags, qwc);  // ID 0 (refe)
  wr32(kTags + 4, at);
  wr32(kTags + 8, 0);
  wr32(kTags + 12, 0);
  ps2::hw::io_write32(kD4 + kQwc, 0);
  ps2::hw::io_write32(kD4 + kTadr, kTags);
  ps2::hw::io_write32(kD4 + kChcr, kChcrStr | (1u << 2) | kChcrDir);
}

// Channel 4 as one normal transfer of `qwords` from `at`.
void feed_normal(u32 at, u32 qwords) {
  ps2::hw::io_write32(kD4 + kMadr, at);
  ps2::hw::io_write32(kD4 + kQwc, qwords);
  ps2::hw::io_write32(kD4 + kChcr, kChcrStr | kChcrDir);
}

void fifo_store(const u8* q) { ps2::hw::io_write128(kInFifo, q); }

std::vector<harness::Region> regions() {
  return {{ps2::ee_ram + 0x1E0000, 0x20000}, {ps2::ee_ram + kData, 0x100000}, {ps2::ee_ram + 0x4F0000, 0x10000}};
}

// A run on the live devices: `init` sets the arguments (and whatever else).
harness::Setup on_live(std::function<void(EeContext&)> init) {
  return harness::Setup{[init](EeContext& c) {
                          c.gpr[sp].lo = kSp;
                          if (init) init(c);
                        },
                        regions(), 100000, {}};
}

// A plain run of `routine` on the live devices.
harness::Outcome run_plain(u32 routine, std::function<void(EeContext&)> init) {
  return harness::run(routine, harness::Mode::plain, for_routine(routine, on_live(std::move(init))));
}

// A run from a fresh machine: devices reset, data written, then `prepare`.
harness::Setup fresh(std::function<void(EeContext&)> prepare) {
  return harness::Setup{[prepare](EeContext& c) {
                          reset_devices();
                          clear_ram();
                          write_game_data();
                          c.gpr[sp].lo = kSp;
                          if (prepare) prepare(c);
                        },
                        regions(), 100000, {}};
}

std::size_t count_probes(u32 addr) {
  std::size_t n = 0;
  for (u32 p : harness::probes()) n += p == addr;
  return n;
}

std::size_t count_calls(const harness::Outcome& o, u32 target) {
  std::size_t n = 0;
  for (const auto& call : o.calls) n += call.target == target;
  return n;
}

class U11Bits : public UnitTest<0x3FC000, 0x3F8000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    g_on_event = nullptr;
    reset_devices();
    clear_ram();
    write_game_data();
  }
  void TearDown() override { g_on_event = nullptr; }

  // One call on the live devices, plain.
  static harness::Outcome call(u32 routine, u64 arg = 0) {
    harness::Outcome o = run_plain(routine, [arg](EeContext& c) { c.gpr[a0].lo = arg; });
    EXPECT_TRUE(o.finished) << std::hex << routine;
    return o;
  }
  static u32 v0_of(const harness::Outcome& o) { return low(o.ctx.gpr[v0].lo); }
  // Runs in all three modes first, then returns the plain outcome.
  static harness::Outcome checked(u32 routine, const harness::Setup& set_up) {
    const harness::Setup s = for_routine(routine, set_up);
    EXPECT_TRUE(harness::same_in_all_modes(routine, s)) << std::hex << routine;
    return harness::run(routine, harness::Mode::plain, s);
  }
};

// ---- commands and class words --------------------------------------------------------

// Charged cycles: the descriptions state none, so the expectations follow
// from the placed layout of the unit (one a word, delay slots included),
// with the IPU answering at once (one poll in each wait). The costs the
// routines share (the waits, show, get and skip bits, a VDEC, a dmvector,
// the idle output wait) are the decoder's, in common/decoder_costs.h.
namespace cost = u11_costs;

TEST_F(U11Bits, SendCommandIssuesTheWordAndKeepsItsClass) {
  for (u32 i = 0; i < 16; ++i) wr32(kClassTable + 4 * i, 0xC1A50000u + i);
  struct Case {
    u32 word;
    u32 klass;
  } cases[] = {{0x00000025, 0}, {0x40000007, 4}, {0x58000000, 5}, {0x90000000, 9}, {0xF0000000, 15}};
  testsupport::StderrCapture quiet;  // the IPU has no command 15
  for (const Case& k : cases) {
    const harness::Outcome o = call(kSend, k.word);
    EXPECT_EQ(ps2::ipu::state().command, k.word);
    EXPECT_EQ(v0_of(o), 0xC1A50000u + k.klass) << std::hex << k.word;
    EXPECT_EQ(rd32(kClassWord), 0xC1A50000u + k.klass);
    EXPECT_EQ(o.cycles, 9u);
  }
}

TEST_F(U11Bits, SetMpeg1ChangesOnlyMp1) {
  ps2::hw::io_write32(kIpuCtrl, 0x07730000);  // PCT 7, QST, IVF, AS, IDP 3
  EXPECT_EQ(call(kSetMpeg1, 1).cycles, 9u);
  EXPECT_EQ(rd32(kIpuCtrl) & 0x3FFF0000u, 0x07F30000u);
  call(kSetMpeg1, 0);
  EXPECT_EQ(rd32(kIpuCtrl) & 0x3FFF0000u, 0x07730000u);
}

// ---- bit reads against the reference -------------------------------------------------

struct ReadOp {
  enum Kind { get, show, skip, start } kind;
  u32 n;
};

// A seeded list of reads; each answer must be what the bytes hold.
void run_seeded_reads(u32 seed, bool fdec_keeps_cache) {
  const std::vector<u8> bytes = make_stream(seed, 0x2000);
  wr32(kClassTable + 4 * 4, fdec_keeps_cache ? 0 : 1);
  wr32(kClassWord, 1);  // a stale cache from before
  feed_chain(bytes);
  RefReader ref{&bytes};
  std::mt19937 rng(seed * 7 + 1);
  const u64 limit = u64{8} * bytes.size() - 128;
  for (int i = 0; i < 600; ++i) {
    const ReadOp op{static_cast<ReadOp::Kind>(rng() % 4), static_cast<u32>(1 + rng() % 32)};
    SCOPED_TRACE("op " + std::to_string(i) + " kind " + std::to_string(op.kind) + " n " + std::to_string(op.n) +
                 " at bit " + std::to_string(ref.pos));
    if (ref.pos + 64 > limit) break;
    switch (op.kind) {
      case ReadOp::get: {
        const u32 want = ref.get(op.n);
        ASSERT_EQ(low(run_plain(kGet, [&](EeContext& c) { c.gpr[a0].lo = op.n; })
                          .ctx.gpr[v0]
                          .lo),
                  want);
        break;
      }
      case ReadOp::show: {
        const u32 want = ref.show(op.n);
        ASSERT_EQ(low(run_plain(kShow, [&](EeContext& c) { c.gpr[a0].lo = op.n; })
                          .ctx.gpr[v0]
                          .lo),
                  want);
        break;
      }
      case ReadOp::skip:
        ref.pos += op.n;
        run_plain(kSkip, [&](EeContext& c) { c.gpr[a0].lo = op.n; });
        break;
      case ReadOp::start: {
        RefReader probe = ref;
        if (!probe.next_start_code() || probe.pos + 64 > limit) continue;
        ref = probe;
        const harness::Outcome o = run_plain(kStartCode, nullptr);
        ASSERT_TRUE(o.finished);
        ASSERT_EQ(o.ctx.gpr[v0].lo, 1u);
        break;
      }
    }
  }
  // Where the IPU stands is where the reference stands.
  ASSERT_EQ(low(run_plain(kGet, [](EeContext& c) { c.gpr[a0].lo = 32; }).ctx.gpr[v0].lo),
            ref.get(32));
}

TEST_F(U11Bits, SeededReadsReturnWhatTheBytesHold) {
  for (u32 seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    reset_devices();
    clear_ram();
    write_game_data();
    run_seeded_reads(seed, true);
  }
}

TEST_F(U11Bits, SeededReadsWithACacheThatIsNeverTrusted) { run_seeded_reads(9, false); }

TEST_F(U11Bits, ThirtyTwoBitsAreTheWholeWord) {
  const std::vector<u8> bytes = {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                 0xF0, 0x0F, 0x55, 0xAA, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  feed_chain(bytes);
  harness::Outcome o = call(kShow, 32);  // an empty cache: refilled
  EXPECT_EQ(v0_of(o), 0xDEADBEEFu);
  EXPECT_EQ(o.cycles, cost::kShowShort);
  o = call(kShow, 32);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0xFFFFFFFFDEADBEEFull);  // sign-extended as SRLV leaves it
  EXPECT_EQ(o.cycles, cost::kShowCached);
  o = call(kGet, 32);
  EXPECT_EQ(v0_of(o), 0xDEADBEEFu);
  EXPECT_EQ(o.cycles, cost::kGetCached);
  EXPECT_EQ(v0_of(call(kGet, 32)), 0x01234567u);
  EXPECT_EQ(rd32(kCount), 32u);
  EXPECT_EQ(rd32(kCache), 0x89ABCDEFu);
}

TEST_F(U11Bits, TheCacheServesWhileItHoldsTheBitsAndTheClassWordIsZero) {
  const std::vector<u8> bytes(64, 0xA5);
  feed_chain(bytes);
  // A cache the IPU does not hold: served as long as it may be.
  wr32(kCache, 0x12345678);
  wr32(kCount, 12);
  wr32(kClassWord, 0);
  const u64 fdecs = ps2::ipu::state().command_counts[4];
  const harness::Outcome cached = call(kShow, 12);
  EXPECT_EQ(v0_of(cached), 0x123u);
  EXPECT_EQ(cached.cycles, cost::kShowCached);
  EXPECT_EQ(ps2::ipu::state().command_counts[4], fdecs);
  // 13 bits are more than it holds: FDEC 0 refills, the count is 32.
  EXPECT_EQ(v0_of(call(kShow, 13)), 0xA5A5u >> 3);
  EXPECT_EQ(ps2::ipu::state().command_counts[4], fdecs + 1);
  EXPECT_EQ(rd32(kCount), 32u);
  EXPECT_EQ(rd32(kCache), 0xA5A5A5A5u);
  // A non-zero class word forces the refill even when the count would do.
  wr32(kCache, 0x12345678);
  wr32(kClassWord, 7);
  const harness::Outcome o = call(kShow, 4);
  EXPECT_EQ(v0_of(o), 0xAu);
  EXPECT_EQ(o.cycles, cost::kShowStale);
  EXPECT_EQ(rd32(kClassWord), 0u);  // FDEC's own class
}

TEST_F(U11Bits, GetRefillsWhenNExceedsTheCountThenAdvances) {
  std::vector<u8> bytes(64);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<u8>(0x10 + i);
  feed_chain(bytes);
  wr32(kCache, 0xFFFFFFFF);
  wr32(kCount, 4);
  wr32(kClassWord, 0);
  const u64 fdecs = ps2::ipu::state().command_counts[4];
  harness::Outcome o = call(kGet, 8);
  EXPECT_EQ(v0_of(o), 0x10u);
  EXPECT_EQ(o.cycles, cost::kGetShort);
  EXPECT_EQ(ps2::ipu::state().command_counts[4], fdecs + 2);  // FDEC 0, then FDEC 8
  EXPECT_EQ(rd32(kCache), 0x11121314u);
  EXPECT_EQ(rd32(kCount), 32u);
  // Served from the cache, then FDEC n only.
  o = call(kGet, 4);
  EXPECT_EQ(v0_of(o), 0x1u);
  EXPECT_EQ(o.cycles, cost::kGetCached);
  EXPECT_EQ(ps2::ipu::state().command_counts[4], fdecs + 3);
  EXPECT_EQ(rd32(kCache), 0x11213141u);
}

TEST_F(U11Bits, SkipNeverConsultsTheCacheAndGetReadsTheRefreshedWord) {
  const std::vector<u8> bytes = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01, 0xFF, 0x00, 0xFF, 0x00,
                                 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0, 0, 0, 0};
  feed_chain(bytes);
  wr32(kCache, 0xCAFEF00D);  // stale: neither skip nor the get after it may use it
  wr32(kCount, 32);
  wr32(kClassWord, 0);
  EXPECT_EQ(call(kSkip, 12).cycles, cost::kSkip);
  EXPECT_EQ(rd32(kCache), 0x02010080u);
  EXPECT_EQ(rd32(kCount), 32u);
  EXPECT_EQ(v0_of(call(kGet, 16)), 0x0201u);
  call(kSkip, 0);  // FDEC 0 reloads the word at the position
  EXPECT_EQ(rd32(kCache), 0x00804020u);
}

// next_start_code: BP & 7 bits to the byte edge first, then byte steps.
TEST_F(U11Bits, StartCodeSearchAlignsFirst) {
  struct Case {
    u32 lead_bits;     // bits read before the search
    bool skips_first;  // a skip before the first show
  } cases[] = {{3, true}, {8, false}, {0, false}, {13, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.lead_bits);
    reset_devices();
    clear_ram();
    write_game_data();
    const std::vector<u8> bytes = {0xFF, 0xF7, 0x33, 0x00, 0x00, 0x01, 0xB3, 0x44, 0x55, 0x66, 0x77, 0x88,
                                   0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
    feed_chain(bytes);
    if (k.lead_bits != 0) call(kGet, k.lead_bits);
    EXPECT_EQ(rd32(kIpuBp) & 0x7F, k.lead_bits);
    harness::reset_run();
    const harness::Outcome o = call(kStartCode);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    const auto& p = harness::probes();
    std::size_t first_show = 0, first_skip = p.size();
    for (std::size_t i = p.size(); i-- > 0;) {
      if (p[i] == kShow) first_show = i;
      if (p[i] == kSkip) first_skip = i;
    }
    EXPECT_EQ(first_skip < first_show, k.skips_first);
    EXPECT_EQ(v0_of(call(kGet, 32)), 0x000001B3u);
  }
}

TEST_F(U11Bits, StartCodeAtTheAlignedPositionTakesNoByteStep) {
  const std::vector<u8> bytes = {0x00, 0x00, 0x01, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                                 0x99, 0xAA, 0xBB, 0xCC};
  feed_chain(bytes);
  // 20 of its own around wait_ready and one show (refilled: the cache is empty).
  EXPECT_EQ(call(kStartCode).cycles, cost::start_code_cycles(true, 0, cost::kShowShort));
  EXPECT_EQ(count_probes(kSkip), 0u);
  EXPECT_EQ(v0_of(call(kGet, 32)), 0x00000100u);
}

// ---- VDEC ------------------------------------------------------------------------------

TEST_F(U11Bits, VdecDecodesResyncsTheCacheAndClearsTheErrorFlag) {
  // macroblock_address_increment 1 ('1'), 2 ('011'), then 33 ('0000 0011 000').
  iputest::BitWriter w;
  w.put(1, 1).put(3, 3).put(0x018, 11).put(0xABCDEF12u, 32).put(0x3456789A, 32).put(0, 32).put(0, 32).put(0, 32);
  feed_chain(w.data());
  wr32(kVlcError, 1);
  wr32(kClassTable + 4 * 3, 0x33);
  const harness::Outcome o = call(kVlc, 0);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(o.cycles, cost::kVlc);
  EXPECT_EQ(rd32(kVlcError), 0u);
  EXPECT_EQ(rd32(kClassWord), 0x33u);
  EXPECT_EQ(call(kVlc, 0).ctx.gpr[v0].lo, 2u);
  EXPECT_EQ(call(kVlc, 0).ctx.gpr[v0].lo, 33u);
  EXPECT_EQ(rd32(kCache), 0xABCDEF12u);
  EXPECT_EQ(rd32(kCount), 32u);
  EXPECT_EQ(v0_of(call(kGet, 32)), 0xABCDEF12u);
}

TEST_F(U11Bits, VdecNearTheEndOfTheInputCountsOnlyTheBitsLeft) {
  // One quadword: 96 bits skipped, four one-bit codes, 28 bits left.
  std::vector<u8> bytes(12, 0x77);
  bytes.insert(bytes.end(), {0xFA, 0xBC, 0xDE, 0xF0});
  std::memcpy(ps2::ee_ram + kData, bytes.data(), bytes.size());
  feed_normal(kData, 1);
  for (int i = 0; i < 3; ++i) call(kSkip, 32);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(call(kVlc, 0).ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(rd32(kIpuBp) & 0x7F, 100u);
  EXPECT_EQ(rd32(kCount), 28u);
  EXPECT_EQ(rd32(kCache), 0xABCDEF00u);
}

TEST_F(U11Bits, VdecMotionCodeIsSignExtended) {
  // motion_code -1 is '011'.
  iputest::BitWriter w;
  w.put(3, 3).put(0, 29).put(0, 32).put(0, 32).put(0, 32);
  feed_chain(w.data());
  EXPECT_EQ(call(kVlc, 2).ctx.gpr[v0].lo, ~u64{0});
}

TEST_F(U11Bits, VdecWithAnAllZeroResultSetsTheErrorFlag) {
  feed_chain(std::vector<u8>(32, 0));  // no code of table 0 is all zeros
  testsupport::StderrCapture quiet;
  const harness::Outcome o = call(kVlc, 0);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(rd32(kVlcError), 1u);
}

TEST_F(U11Bits, DmvectorIsVdecOfTableThree) {
  // dmvector '11' is -1, '0' is 0.
  iputest::BitWriter w;
  w.put(3, 2).put(0, 1).put(0, 29).put(0, 32).put(0, 32).put(0, 32);
  feed_chain(w.data());
  const harness::Outcome o = call(kDmvector);
  EXPECT_EQ(o.ctx.gpr[v0].lo, ~u64{0});
  EXPECT_EQ(o.cycles, cost::kDmvector);
  EXPECT_EQ(call(kDmvector).ctx.gpr[v0].lo, 0u);
}

// ---- the waits' poll counter -------------------------------------------------------------

// The IPU stalls on an FDEC without input; the tick handler feeds the stream
// at its `feed_at`-th call.
void stall_then_feed_at(u32 feed_at, std::vector<u8> bytes) {
  auto calls = std::make_shared<u32>(0);
  g_on_event = [calls, feed_at, bytes](u32 target, EeContext&) {
    if (target != kPostTick) return;
    if (++*calls == feed_at) {
      for (std::size_t at = 0; at < bytes.size(); at += 16) fifo_store(bytes.data() + at);
    }
  };
}

struct WaitCase {
  u32 routine;
  u32 loop_head;
  bool issues_fdec;  // the routine starts the command itself
};

TEST_F(U11Bits, TheStallHookRunsAfter5001PollsThenEvery5002) {
  const WaitCase cases[] = {{kWaitReady, 0x3FD5A8, false}, {kWaitResult, 0x3FD650, false}};
  for (const WaitCase& k : cases) {
    for (u32 feed_at : {1u, 2u}) {
      SCOPED_TRACE(std::to_string(k.routine) + " feed at tick " + std::to_string(feed_at));
      const std::vector<u8> bytes(32, 0x5A);
      const harness::Setup s = fresh([&](EeContext&) {
        stall_then_feed_at(feed_at, bytes);
        ps2::hw::io_write32(0x10002000, 0x40000000);  // FDEC 0 waits for input
      });
      s.init(ps2::live_context);
      ASSERT_TRUE(ps2::ipu::state().busy);
      const harness::Outcome o = checked(k.routine, s);
      EXPECT_EQ(count_calls(o, kPostTick), feed_at);
      for (const auto& c : o.calls) EXPECT_EQ(c.a[0], kContext);
      EXPECT_EQ(count_probes(k.loop_head), feed_at == 1 ? 5002u : 10004u);
      if (k.routine == kWaitResult) {
        EXPECT_EQ(v0_of(o), 0x5A5A5A5Au);
      }
    }
  }
}

TEST_F(U11Bits, BitReadsWaitUnderTheCounterToo) {
  struct Case {
    u32 routine, loop_head, arg;
  } cases[] = {{kShow, 0x3FD8D8, 8}, {kSkip, 0x3FD9D8, 8}, {kGet, 0x3FDB00, 8}, {kVlc, 0x3FD718, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.routine);
    const std::vector<u8> bytes(48, 0x80);
    const harness::Setup s = fresh([&](EeContext& c) {
      stall_then_feed_at(1, bytes);
      wr32(kClassWord, 1);
      ps2::hw::io_write32(0x10002000, 0x40000000);
      c.gpr[a0].lo = k.arg;
    });
    const harness::Outcome o = checked(k.routine, s);
    EXPECT_EQ(count_calls(o, kPostTick), 1u);
    EXPECT_EQ(count_probes(k.loop_head), 5002u);
  }
}

TEST_F(U11Bits, VdecResultWaitRunsUnderTheCounter) {
  // The VDEC itself waits for input: the second loop polls IPU_CMD.
  iputest::BitWriter w;
  w.put(1, 1).put(0, 31).put(0, 32).put(0, 32).put(0, 32);
  const std::vector<u8> bytes = w.data();
  const harness::Setup s = fresh([&](EeContext& c) {
    stall_then_feed_at(2, bytes);
    c.gpr[a0].lo = 0;
  });
  const harness::Outcome o = checked(kVlc, s);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(count_calls(o, kPostTick), 2u);
  EXPECT_EQ(count_probes(0x3FD790), 10004u);
}

TEST_F(U11Bits, VdecTakesTheErrorFlagFromTheWholeLowWordAndTheValueFromItsLowHalf) {
  // The VDEC waits for input; on the first pass of its result loop the IPU
  // answers with `data` in IPU_CMD's low word (BUSY clear).
  struct Case {
    u32 data, flag;
    u64 value;
  } cases[] = {{0x80000001u, 0, 1}, {0x00000001u, 0, 1}, {0x80000000u, 0, 0}, {0x00010000u, 0, 0},
               {0x8001FFFFu, 0, ~0ull}, {0x00018000u, 0, 0xFFFFFFFFFFFF8000ull}, {0, 1, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.data);
    label_actions::Scope scope({{0x3FD790, [data = k.data](u32 pass) {
                                   if (pass != 1) return;
                                   auto& st = ps2::ipu::state();
                                   st.result = data;
                                   st.busy = st.pending = st.stalled = false;
                                 }}});
    const harness::Outcome o = checked(kVlc, fresh([](EeContext& c) {
                                         label_actions::restart();
                                         wr32(kVlcError, 7);
                                         c.gpr[a0].lo = 0;  // the address increment's table
                                       }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.value);
    EXPECT_EQ(rd32(kVlcError), k.flag);
    EXPECT_EQ(count_probes(0x3FD790), 1u);
    EXPECT_TRUE(o.calls.empty());
    // The 9 words up to the result loop and one pass of 7.
    EXPECT_EQ(o.cycles, cost::kVlc + 9 + 7);
  }
}

TEST_F(U11Bits, WaitsReturnAtOnceOnEcd) {
  // BUSY with ECD: ready counts as reached and the result is returned as it stands.
  auto& st = ps2::ipu::state();
  for (u32 routine : {kWaitReady, kWaitResult}) {
    harness::reset_run();
    st.busy = true;
    st.pending = false;
    st.result = 0x1234;
    st.code = 4;
    st.ctrl |= 1u << 14;
    const harness::Outcome o = call(routine);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(count_probes(routine == kWaitReady ? 0x3FD5A8 : 0x3FD650), 0u);
    if (routine == kWaitResult) {
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0x8000000000001234ull);
      EXPECT_EQ(o.cycles, cost::kWaitResult + 4);  // the ECD test after a busy result
    } else {
      EXPECT_EQ(o.cycles, cost::kWaitReady);
    }
  }
}

// ---- the output wait ----------------------------------------------------------------------

TEST_F(U11Bits, OutputWaitWithNothingToMoveOnlyResyncs) {
  // The cache count from IPU_TOP bit 63 and IPU_BP: BP 0x45 leaves 27, 0x40 none.
  struct Case {
    u64 bit_pos;
    u32 count;
  } cases[] = {{128 + 0x45, 27}, {128 + 0x40, 0}, {0x45, 32}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.bit_pos);
    harness::reset_run();
    auto& st = ps2::ipu::state();
    st.in_fifo.assign(16, 0x3C);
    st.bit_pos = k.bit_pos;
    wr32(kCount, 99);
    const harness::Outcome o = call(kWaitOutput);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(rd32(kCount), k.count);
    EXPECT_EQ(o.cycles, cost::kWaitOutputIdle);  // the wait, the resync and the ECD test
    EXPECT_EQ(rd32(kIpuBp) & 0x7F, k.bit_pos & 0x7F);
  }
}

TEST_F(U11Bits, OutputWaitPostsEvent1WhileTheInputIsIdle) {
  // Channel 3 waits for two CSC macroblocks and the IPU has converted one:
  // the input channel is idle, so the game's handler is asked for more until
  // it starts the second.
  std::vector<u8> mbs(768);
  for (std::size_t i = 0; i < mbs.size(); ++i) mbs[i] = static_cast<u8>(i * 7);
  for (u32 act_at : {1u, 3u}) {
    SCOPED_TRACE(act_at);
    const harness::Setup s = fresh([&, act_at](EeContext&) {
      std::memcpy(ps2::ee_ram + kData, mbs.data(), mbs.size());
      ps2::hw::io_write32(kD3 + kMadr, kOut);
      ps2::hw::io_write32(kD3 + kQwc, 128);
      ps2::hw::io_write32(kD3 + kChcr, kChcrStr);
      feed_normal(kData, 24);
      ps2::hw::io_write32(0x10002000, 0x70000001);  // CSC 1
      auto posted = std::make_shared<u32>(0);
      g_on_event = [posted, act_at](u32 target, EeContext& c) {
        if (target != kPostEvent || ee_load32(static_cast<u32>(c.gpr[a1].lo)) != 1) return;
        if (++*posted != act_at) return;
        feed_normal(kData + 384, 24);
        ps2::hw::io_write32(0x10002000, 0x70000001);
      };
    });
    s.init(ps2::live_context);
    ASSERT_EQ(dmac_channel(3).qwc, 64u);
    ASSERT_FALSE(ps2::ipu::state().busy);
    const harness::Outcome o = checked(kWaitOutput, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    ASSERT_EQ(o.calls.size(), act_at);
    for (const auto& call : o.calls) {
      EXPECT_EQ(call.target, kPostEvent);
      EXPECT_EQ(call.a[0], kContext);
      EXPECT_EQ(call.a[1], kSp - 0xE0 + 0x10);
    }
    EXPECT_EQ(dmac_channel(3).qwc, 0u);
    EXPECT_EQ(dmac_channel(3).madr, kOut + 128 * 16);
    // The second macroblock's conversion is what the channel took last.
    std::vector<u8> want(1024);
    u8 mb[384];
    std::memcpy(mb, mbs.data() + 384, 384);
    ipustream::csc_reference(mb, false, 0, 0, want.data());
    EXPECT_EQ(std::memcmp(ps2::ee_ram + kOut + 1024, want.data(), 1024), 0);
  }
}

TEST_F(U11Bits, OutputWaitOnEcdReportsResetsAndStopsChannel3) {
  std::vector<std::string> seen;
  const harness::Setup s = fresh([&](EeContext&) {
    seen.clear();
    feed_chain(std::vector<u8>(32, 0));
    {
      testsupport::StderrCapture quiet;
      ps2::hw::io_write32(0x10002000, 0x30000000);  // VDEC of nothing valid: ECD
    }
    ps2::hw::io_write32(kD3 + kMadr, kOut);
    ps2::hw::io_write32(kD3 + kQwc, 0x30);
    ps2::hw::io_write32(kD3 + kChcr, kChcrStr);
    g_on_event = [&seen](u32 target, EeContext& c) {
      const auto& st = ps2::ipu::state();
      std::string what = target == kReport ? "report" : "event";
      if (target == kPostEvent) what += " " + std::to_string(ee_load32(static_cast<u32>(c.gpr[a1].lo)));
      what += st.in_fifo.empty() ? " (ipu reset)" : " (ipu holding)";
      seen.push_back(what);
    };
  });
  s.init(ps2::live_context);
  ASSERT_NE(rd32(kIpuCtrl) & (1u << 14), 0u);
  const harness::Outcome o = checked(kWaitOutput, s);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  ASSERT_EQ(o.calls.size(), 3u);
  EXPECT_EQ(o.calls[0].target, kReport);
  EXPECT_EQ(o.calls[0].a[0], kEcdMessage);
  EXPECT_EQ(o.calls[1].a[0], kContext);
  EXPECT_EQ(o.calls[1].a[1], kSp - 0xE0 + 0x20);
  EXPECT_EQ(o.calls[2].a[0], kContext);
  EXPECT_EQ(seen, (std::vector<std::string>{"report (ipu holding)", "event 2 (ipu holding)", "event 3 (ipu reset)"}));
  EXPECT_EQ(dmac_channel(3).chcr & kChcrStr, 0u);
  EXPECT_EQ(dmac_channel(3).qwc, 0u);
}

TEST_F(U11Bits, OutputWaitPostsNoEventWhileChannel4IsBetweenTags) {
  // Channel 3 waits for a second macroblock. Channel 4 is started in chain
  // mode while the IPU's input FIFO is full: running, QWC 0, its tag not yet
  // read, so the first pass posts no event. Before the second pass the game
  // issues the CSC, the IPU takes the FIFO and the chain's 16 quadwords, the
  // channel ends, and that pass finds channel 4 idle and posts event 1.
  std::vector<u8> mbs(768);
  for (std::size_t i = 0; i < mbs.size(); ++i) mbs[i] = static_cast<u8>(i * 11 + 1);
  label_actions::Scope scope({{0x3FC3B0, [](u32 pass) {
                                 if (pass == 2) ps2::hw::io_write32(0x10002000, 0x70000001);
                               }}});
  const harness::Setup s = fresh([&](EeContext&) {
    label_actions::restart();
    std::memcpy(ps2::ee_ram + kData, mbs.data(), mbs.size());
    ps2::hw::io_write32(kD3 + kMadr, kOut);
    ps2::hw::io_write32(kD3 + kQwc, 128);
    ps2::hw::io_write32(kD3 + kChcr, kChcrStr);
    feed_normal(kData, 24);
    ps2::hw::io_write32(0x10002000, 0x70000001);  // the first macroblock
    for (u32 q = 0; q < 8; ++q) fifo_store(ps2::ee_ram + kData + 384 + 16 * q);
    wr32(kTags, 16);  // refe: the second macroblock's other 16 quadwords
    wr32(kTags + 4, kData + 384 + 128);
    wr32(kTags + 8, 0);
    wr32(kTags + 12, 0);
    ps2::hw::io_write32(kD4 + kQwc, 0);
    ps2::hw::io_write32(kD4 + kTadr, kTags);
    ps2::hw::io_write32(kD4 + kChcr, kChcrStr | (1u << 2) | kChcrDir);
  });
  s.init(ps2::live_context);
  ASSERT_EQ(dmac_channel(3).qwc, 64u);
  ASSERT_EQ(dmac_channel(4).qwc, 0u);
  ASSERT_NE(dmac_channel(4).chcr & kChcrStr, 0u);
  const harness::Outcome o = checked(kWaitOutput, s);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(count_probes(0x3FC3B0), 2u);
  ASSERT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].target, kPostEvent);
  EXPECT_EQ(o.calls[0].a[0], kContext);
  EXPECT_EQ(o.calls[0].a[1], kSp - 0xE0 + 0x10);
  EXPECT_EQ(rd32(kSp - 0xE0 + 0x10), 1u);
  EXPECT_EQ(dmac_channel(3).qwc, 0u);
  EXPECT_EQ(dmac_channel(4).chcr & kChcrStr, 0u);
  std::vector<u8> want(1024);
  ipustream::csc_reference(mbs.data() + 384, false, 0, 0, want.data());
  EXPECT_EQ(std::memcmp(ps2::ee_ram + kOut + 1024, want.data(), 1024), 0);
  // The idle wait, the ECD test and the 13 words up to the loop; a pass
  // that skips the event 6 + 7, one that posts it 6 + 4 + 1 and 3 to leave.
  EXPECT_EQ(o.cycles, cost::kWaitOutputIdle + 4 + 13 + (6 + 7) + (6 + 4 + 1 + 3));
}

TEST_F(U11Bits, OutputWaitLeavesTheLoopOnAnEcdRaisedMeanwhile) {
  // Channel 3 still waits; the game's handler of event 1 runs a command that
  // ends in an error: the loop sees ECD with QWC still non-zero and takes the
  // error path (report, event 2, reset, event 3, channel 3 stopped).
  std::vector<std::string> seen;
  const harness::Setup s = fresh([&](EeContext&) {
    seen.clear();
    ps2::hw::io_write32(kD3 + kMadr, kOut);
    ps2::hw::io_write32(kD3 + kQwc, 0x30);
    ps2::hw::io_write32(kD3 + kChcr, kChcrStr);
    g_on_event = [&seen](u32 target, EeContext& c) {
      const u32 kind = target == kPostEvent ? ee_load32(static_cast<u32>(c.gpr[a1].lo)) : 0;
      seen.push_back(target == kReport ? "report" : "event " + std::to_string(kind));
      if (kind == 1) {
        feed_chain(std::vector<u8>(32, 0));
        testsupport::StderrCapture quiet;
        ps2::hw::io_write32(0x10002000, 0x30000000);  // VDEC of nothing valid: ECD
      }
    };
  });
  const harness::Outcome o = checked(kWaitOutput, s);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(seen, (std::vector<std::string>{"event 1", "report", "event 2", "event 3"}));
  ASSERT_EQ(o.calls.size(), 4u);
  EXPECT_EQ(o.calls[1].a[0], kEcdMessage);
  EXPECT_EQ(dmac_channel(3).chcr & kChcrStr, 0u);
  EXPECT_EQ(dmac_channel(3).qwc, 0u);
  // As the idle wait, with the ECD test and 13 words to the loop, a pass
  // that posts the event (6 + 4 + 1) and finds ECD (7), and the error
  // path's 32 words.
  EXPECT_EQ(o.cycles, cost::kWaitOutputIdle + 4 + 13 + (6 + 4 + 1) + 7 + 32);
}

// ---- context save and restore --------------------------------------------------------------

// Reads n bits at a time through get_bits.
std::vector<u32> read_words(int count) {
  std::vector<u32> out;
  for (int i = 0; i < count; ++i)
    out.push_back(low(run_plain(kGet, [](EeContext& c) { c.gpr[a0].lo = 32; })
                          .ctx.gpr[v0]
                          .lo));
  return out;
}

// A matrix upload through the IPU between save and restore.
void side_job_matrix(const u8 (&matrix)[64]) {
  ps2::hw::io_write32(0x10002000, 0);  // BCLR
  for (int q = 0; q < 4; ++q) fifo_store(matrix + 16 * q);
  ps2::hw::io_write32(0x10002000, 0x50000000);  // SETIQ intra
}

TEST_F(U11Bits, SaveAndRestoreAroundASideJobKeepTheStream) {
  // Six quadwords on channel 4; after 293 bits the IPU holds 3 FIFO
  // quadwords and 1 in its buffer at bit 37.
  const std::vector<u8> bytes = make_stream(5, 96);
  std::memcpy(ps2::ee_ram + kData, bytes.data(), bytes.size());
  feed_normal(kData, 6);
  for (int i = 0; i < 9; ++i) call(kGet, 32);
  call(kGet, 5);
  ASSERT_EQ(rd32(kIpuBp), 37u | (3u << 8) | (1u << 16));
  RefReader ref{&bytes, 293};
  const u32 ctrl_before = rd32(kIpuCtrl);

  const harness::Outcome saved = call(kSave, kSaveArea);
  EXPECT_TRUE(saved.calls.empty());
  EXPECT_EQ(saved.cycles, 38u);  // one poll of the output FIFO
  const u32 want_area[9] = {kData + 96, 0, 0, kChcrDir, 0, 0, 0, 37u | (3u << 8) | (1u << 16), ctrl_before};
  for (u32 i = 0; i < 9; ++i) EXPECT_EQ(rd32(kSaveArea + 4 * i), want_area[i]) << "word " << i;

  u8 matrix[64];
  for (int i = 0; i < 64; ++i) matrix[i] = static_cast<u8>(8 + i);
  side_job_matrix(matrix);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(ps2::ipu::state().intra_iq[ipustream::kZigzag[i]], matrix[i]);

  const u64 d4_starts = dmac_start_count(4), d3_starts = dmac_start_count(3);
  // Channel 3 is not restarted, channel 4 is; one poll before and after BCLR.
  EXPECT_EQ(call(kRestore, kSaveArea).cycles, 52u);
  EXPECT_EQ(ps2::ipu::state().command, 37u);  // BCLR 37
  EXPECT_EQ(dmac_start_count(4), d4_starts + 1);
  EXPECT_EQ(dmac_start_count(3), d3_starts);  // channel 3 had nothing left to do
  EXPECT_EQ(dmac_channel(4).madr, kData + 96);  // 4 quadwords from 64 bytes earlier
  EXPECT_EQ(ps2::ipu::state().in_fifo.size(), 64u);
  EXPECT_EQ(rd32(kIpuBp), 37u | (3u << 8) | (1u << 16));

  wr32(kClassWord, 1);  // the side job's commands left the cache stale
  const std::vector<u32> words = read_words(7);
  for (u32 w : words) EXPECT_EQ(w, ref.get(32));
}

TEST_F(U11Bits, RestoreFeedsBackWhatTheIpuHeldInAnUnfinishedTransfer) {
  // Channel 4 mid-way: the IPU holds eight quadwords, the rest is in memory.
  const std::vector<u8> bytes = make_stream(6, 512);
  std::memcpy(ps2::ee_ram + kData, bytes.data(), bytes.size());
  feed_normal(kData, 32);
  for (int i = 0; i < 4; ++i) call(kGet, 32);
  call(kGet, 17);
  RefReader ref{&bytes, 4 * 32 + 17};
  const u32 bp = rd32(kIpuBp);
  const u32 q = ((bp >> 8) & 0xF) + ((bp >> 16) & 3);
  ASSERT_EQ(q, 8u);
  call(kSave, kSaveArea);
  const u32 madr = rd32(kSaveArea), qwc = rd32(kSaveArea + 8);
  EXPECT_EQ(madr + 16 * qwc, kData + 512);
  EXPECT_FALSE(dmac_channel(4).chcr & kChcrStr);

  ps2::hw::io_write32(kIpuCtrl, 0x40000000);  // the side job resets the IPU
  call(kRestore, kSaveArea);
  wr32(kClassWord, 1);
  for (u32 w : read_words(20)) EXPECT_EQ(w, ref.get(32));
}

TEST_F(U11Bits, RestoreRestartsChannel3OnlyWhenItHadNotFinished) {
  struct Case {
    u32 qwc;
    bool restarted;
  } cases[] = {{0x30, true}, {0, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.qwc);
    reset_devices();
    feed_chain(std::vector<u8>(64, 0x42));
    ps2::hw::io_write32(kD3 + kMadr, kOut);
    ps2::hw::io_write32(kD3 + kQwc, k.qwc);
    ps2::hw::io_write32(kD3 + kChcr, kChcrStr);  // with QWC 0 the channel ends at once
    call(kSave, kSaveArea);
    EXPECT_EQ(rd32(kSaveArea + 0x10), kOut);
    EXPECT_EQ(rd32(kSaveArea + 0x14), k.qwc);
    EXPECT_EQ(rd32(kSaveArea + 0x18), 0u);
    EXPECT_FALSE(dmac_channel(3).chcr & kChcrStr);
    const u64 starts = dmac_start_count(3);
    call(kRestore, kSaveArea);
    EXPECT_EQ(dmac_start_count(3), starts + (k.restarted ? 1 : 0));
    EXPECT_EQ((dmac_channel(3).chcr & kChcrStr) != 0, k.restarted);
    if (k.restarted) {
      EXPECT_EQ(dmac_channel(3).qwc, 0x30u);
    }
  }
}

TEST_F(U11Bits, SaveAndRestoreAgreeInAllModes) {
  const std::vector<u8> bytes = make_stream(8, 256);
  auto prepare = [&](EeContext& c) {
    std::memcpy(ps2::ee_ram + kData, bytes.data(), bytes.size());
    feed_normal(kData, 16);
    ps2::hw::io_write32(0x10002000, 0x40000000 | 29);  // FDEC 29
    c.gpr[a0].lo = kSaveArea;
  };
  const harness::Outcome saved = checked(kSave, fresh(prepare));
  EXPECT_EQ(rd32(kSaveArea + 0x1C) & 0x7F, 29u);
  checked(kRestore, fresh([&](EeContext& c) {
            prepare(c);
            run_plain(kSave, [](EeContext& c2) { c2.gpr[a0].lo = kSaveArea; });
            ps2::hw::io_write32(kIpuCtrl, 0x40000000);
            c.gpr[a0].lo = kSaveArea;
          }));
  EXPECT_EQ(ps2::ipu::state().bit_pos, 29u);
}

// ---- sync and the table reset --------------------------------------------------------------

TEST_F(U11Bits, SyncByMode) {
  struct Case {
    u32 mode;
    bool busy;
    u32 result;
    u64 cycles;  // mode 0: one poll
  } cases[] = {{0, false, 0, 9}, {1, false, 0, 9}, {1, true, 1, 9}, {2, true, 0, 8}, {0xFFFFFFFF, true, 0, 8}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mode);
    reset_devices();
    if (k.busy) ps2::hw::io_write32(0x10002000, 0x40000000);  // waits for input
    ASSERT_EQ(ps2::ipu::state().busy, k.busy);
    const harness::Outcome o = call(kSync, k.mode);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.result);
    EXPECT_EQ(count_probes(0x3FFB38), k.mode == 0 ? 1u : 0u);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(U11Bits, SyncMode0WaitsForBusyToClear) {
  ps2::hw::io_write32(0x10002000, 0x40000000);
  harness::Setup s = for_routine(kSync, on_live([](EeContext& c) { c.gpr[a0].lo = 0; }));
  s.max_dispatches = 3;  // every backward branch leaves: three polls
  harness::Outcome o = harness::run(kSync, harness::Mode::forced_leave, s);
  EXPECT_FALSE(o.finished);
  EXPECT_GT(count_probes(0x3FFB38), 1u);
  const u8 q[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  fifo_store(q);
  fifo_store(q);
  harness::drive(harness::Mode::forced_leave, 1000, o);
  EXPECT_TRUE(o.finished);
  EXPECT_EQ(ps2::live_context.gpr[v0].lo, 0u);
}

// Defaults as game data: the standard intra matrix in stream order, a
// non-intra quadword, and a VQ table.
void write_default_tables() {
  for (int i = 0; i < 64; ++i)
    ps2::ee_ram[kIntraDefault + i] = ipustream::kDefaultIntraMatrix[ipustream::kZigzag[i]];
  for (int i = 0; i < 16; ++i) ps2::ee_ram[kNonIntraDefault + i] = static_cast<u8>(16 + i);
  for (int i = 0; i < 32; ++i) ps2::ee_ram[kVqDefault + i] = static_cast<u8>(0x40 + i);
}

TEST_F(U11Bits, ResetTablesLoadsTheDefaultsAndLeavesTheFifoEmpty) {
  const std::vector<u8> bytes = make_stream(4, 512);
  const harness::Setup s = fresh([&](EeContext&) {
    write_default_tables();
    std::memcpy(ps2::ee_ram + kData, bytes.data(), bytes.size());
    feed_normal(kData, 32);  // the IPU holds part of it, the rest waits in memory
    ps2::hw::io_write32(0x10002000, 0x90000000 | (5u << 16) | 7u);  // thresholds not 0
    auto& st = ps2::ipu::state();
    std::memset(st.intra_iq, 1, 64);
    std::memset(st.nonintra_iq, 2, 64);
  });
  // 103 of its own and one poll (3) in each of its eight waits.
  EXPECT_EQ(checked(kResetTables, s).cycles, 103u + 8 * 3);
  const auto& st = ps2::ipu::state();
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(st.intra_iq[ipustream::kZigzag[i]], ipustream::kDefaultIntraMatrix[ipustream::kZigzag[i]]) << i;
    EXPECT_EQ(st.nonintra_iq[ipustream::kZigzag[i]], 16 + i % 16) << i;
  }
  for (int i = 0; i < 16; ++i) EXPECT_EQ(st.vqclut[i], ((0x40 + 2 * i) << 8) | (0x41 + 2 * i)) << i;
  EXPECT_EQ(st.th0, 0u);
  EXPECT_EQ(st.th1, 0u);
  EXPECT_TRUE(st.in_fifo.empty());
  EXPECT_EQ(st.bit_pos, 0u);
  EXPECT_FALSE(st.busy);
  EXPECT_EQ(st.command, 0u);
  EXPECT_FALSE(dmac_channel(4).chcr & kChcrStr);
  EXPECT_EQ(rd32(kIpuBp), 0u);
}

// ---- waits that find the IPU still busy ---------------------------------------------------

// The IPU here finishes each of these commands at once; the waits are tried
// with BUSY held for more polls (label_actions), each poll charged again.

TEST_F(U11Bits, ResetTablesPollsEachWaitUntilBusyClears) {
  // The eight waits: after RST, BCLR, the intra and non-intra SETIQ, SETVQ,
  // SETTH, the second RST and the last BCLR; each poll is 3 words.
  constexpr u32 kWaits[] = {0x3FFBA0, 0x3FFBD0, 0x3FFC50, 0x3FFC80, 0x3FFCD0, 0x3FFD00, 0x3FFD30, 0x3FFD60};
  struct Case {
    u32 label, extra;
  } cases[] = {{0x3FFBA0, 1}, {0x3FFBD0, 2}, {0x3FFC50, 1}, {0x3FFC80, 3},
               {0x3FFCD0, 1}, {0x3FFD00, 2}, {0x3FFD30, 1}, {0x3FFD60, 4}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    label_actions::Scope scope({{k.label, label_actions::busy_for(k.extra)}});
    const harness::Setup s = fresh([](EeContext&) {
      label_actions::restart();
      write_default_tables();
    });
    const harness::Outcome o = checked(kResetTables, s);
    EXPECT_EQ(o.cycles, 103u + 8 * 3 + 3 * k.extra);
    for (u32 w : kWaits) EXPECT_EQ(count_probes(w), w == k.label ? 1 + k.extra : 1u) << std::hex << w;
    const auto& st = ps2::ipu::state();
    for (int i = 0; i < 64; ++i) {
      EXPECT_EQ(st.intra_iq[ipustream::kZigzag[i]], ipustream::kDefaultIntraMatrix[ipustream::kZigzag[i]]) << i;
      EXPECT_EQ(st.nonintra_iq[ipustream::kZigzag[i]], 16 + i % 16) << i;
    }
    for (int i = 0; i < 16; ++i) EXPECT_EQ(st.vqclut[i], ((0x40 + 2 * i) << 8) | (0x41 + 2 * i)) << i;
    EXPECT_FALSE(st.busy);
    EXPECT_TRUE(st.in_fifo.empty());
  }
}

TEST_F(U11Bits, RestoreWaitsForBusyBeforeAndAfterBclr) {
  // A hand-made save area: channel 3 had finished (MADR 0), channel 4 had
  // MADR 0x200100 and QWC `qwc`, and IPU_BP's reserved top bits are set, so
  // its fields must be taken by mask. Channel 4 restarts only with t0 and t1
  // (MADR and QWC moved back by the quadwords the IPU held) both non-zero.
  struct Case {
    u32 bp, qwc, first_extra, second_extra;
    bool restarted;
    u32 bit, fed_qwords;
  } cases[] = {
      {0xFFFC0025, 0, 0, 0, false, 0x25, 0},           // nothing held, nothing left: t1 = 0
      {0xFFFC0025, 0, 2, 1, false, 0x25, 0},
      {0xFFFC0000 | (2u << 8) | (1u << 16) | 0x11, 0, 1, 0, true, 0x11, 3},  // IFC 2 + FP 1
      {0xFFFC0000 | (1u << 8) | 0x7F, 2, 0, 3, true, 0x7F, 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.bp << " qwc " << k.qwc << " polls " << k.first_extra << "/"
                                    << k.second_extra);
    label_actions::Scope scope(
        {{0x3FFA70, label_actions::busy_for(k.first_extra)}, {0x3FFAA0, label_actions::busy_for(k.second_extra)}});
    const u32 held = ((k.bp >> 8) & 0xF) + ((k.bp >> 16) & 3);
    const harness::Setup s = fresh([&](EeContext& c) {
      label_actions::restart();
      for (u32 i = 0; i < 0x200; ++i) ps2::ee_ram[kData + i] = static_cast<u8>(0xA0 ^ i);
      const u32 area[9] = {kData + 0x100, 0x1234560, k.qwc, kChcrDir, 0, 7, 0, k.bp, 0};
      for (u32 i = 0; i < 9; ++i) wr32(kSaveArea + 4 * i, area[i]);
      c.gpr[a0].lo = kSaveArea;
    });
    EXPECT_TRUE(harness::same_in_all_modes(kRestore, for_routine(kRestore, s)));
    const u64 d3_starts = dmac_start_count(3), d4_starts = dmac_start_count(4);
    const harness::Outcome o = harness::run(kRestore, harness::Mode::plain, for_routine(kRestore, s));
    ASSERT_TRUE(o.finished);
    // 45 words without the channel-4 restart, 7 more with it.
    EXPECT_EQ(o.cycles, (k.restarted ? 52u : 45u) + 3 * (k.first_extra + k.second_extra));
    EXPECT_EQ(count_probes(0x3FFA70), 1 + k.first_extra);
    EXPECT_EQ(count_probes(0x3FFAA0), 1 + k.second_extra);
    const auto& st = ps2::ipu::state();
    EXPECT_EQ(st.command, k.bit);  // BCLR of the bit position alone
    EXPECT_EQ(st.bit_pos, k.bit);
    EXPECT_EQ(dmac_start_count(3), d3_starts);
    EXPECT_EQ(dmac_start_count(4) - d4_starts, k.restarted ? 1u : 0u);
    if (k.restarted) {
      // From 16 bytes a held quadword earlier, all of it taken by the IPU.
      EXPECT_EQ(dmac_channel(4).madr, kData + 0x100 - 16 * held + 16 * (held + k.qwc));
      EXPECT_EQ(dmac_channel(4).qwc, 0u);
      ASSERT_EQ(st.in_fifo.size(), 16u * k.fed_qwords);
      EXPECT_EQ(std::memcmp(st.in_fifo.data(), ps2::ee_ram + kData + 0x100 - 16 * held, st.in_fifo.size()), 0);
    } else {
      EXPECT_EQ(dmac_channel(4).madr, 0u);
      EXPECT_TRUE(st.in_fifo.empty());
    }
  }
}

TEST_F(U11Bits, SaveWaitsUntilChannel3HasTakenTheOutputFifo) {
  // A CSC left its output in the FIFO with channel 3 idle: the save polls
  // IPU_CTRL's OFC until the channel, started on the second poll, has drained it.
  std::vector<u8> mb(384);
  for (std::size_t i = 0; i < mb.size(); ++i) mb[i] = static_cast<u8>(i * 5 + 3);
  label_actions::Scope scope({{0x3FF980, [](u32 pass) {
                                 if (pass != 2) return;
                                 ps2::hw::io_write32(kD3 + kMadr, kOut);
                                 ps2::hw::io_write32(kD3 + kQwc, 64);
                                 ps2::hw::io_write32(kD3 + kChcr, kChcrStr);
                               }}});
  const harness::Setup s = fresh([&](EeContext& c) {
    label_actions::restart();
    std::memcpy(ps2::ee_ram + kData, mb.data(), mb.size());
    feed_normal(kData, 24);
    ps2::hw::io_write32(0x10002000, 0x70000001);  // CSC 1
    c.gpr[a0].lo = kSaveArea;
  });
  s.init(ps2::live_context);
  ASSERT_EQ((rd32(kIpuCtrl) >> 4) & 0xF, 8u);
  const harness::Outcome o = checked(kSave, s);
  EXPECT_EQ(o.cycles, 38u + 4);  // a second poll of the output FIFO
  EXPECT_EQ(count_probes(0x3FF980), 2u);
  const u32 want_area[9] = {kData + 384, 0, 0, kChcrDir, kOut + 1024, 0, 0, rd32(kIpuBp), rd32(kIpuCtrl)};
  for (u32 i = 0; i < 9; ++i) EXPECT_EQ(rd32(kSaveArea + 4 * i), want_area[i]) << "word " << i;
  EXPECT_EQ((rd32(kIpuCtrl) >> 4) & 0xF, 0u);
  std::vector<u8> want(1024);
  ipustream::csc_reference(mb.data(), false, 0, 0, want.data());
  EXPECT_EQ(std::memcmp(ps2::ee_ram + kOut, want.data(), 1024), 0);
}

TEST_F(U11Bits, ResultWaitStopsAtAnEcdThatComesWhileBusy) {
  // BUSY without ECD at first: the loop runs; the ECD raised before its first
  // poll ends it with the result as it stands (bit 63 still set).
  auto& st = ps2::ipu::state();
  label_actions::Scope scope({{0x3FD650, [](u32 pass) {
                                 if (pass == 1) ps2::ipu::state().ctrl |= 1u << 14;
                               }}});
  const harness::Setup s = for_routine(kWaitResult, on_live([&st](EeContext&) {
                                         label_actions::restart();
                                         st.busy = true;
                                         st.pending = false;
                                         st.result = 0x89AB;
                                         st.code = 4;
                                         st.ctrl &= ~(1u << 14);
                                       }));
  EXPECT_TRUE(harness::same_in_all_modes(kWaitResult, s));
  const harness::Outcome o = harness::run(kWaitResult, harness::Mode::plain, s);
  ASSERT_TRUE(o.finished);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x80000000000089ABull);
  EXPECT_TRUE(o.calls.empty());
  EXPECT_EQ(count_probes(0x3FD650), 1u);
  // The ECD test before the loop, the words up to its head, one pass.
  EXPECT_EQ(o.cycles, cost::kWaitResult + 4 + 10 + 10);
}

// ---- the three modes on every routine that calls or loops ---------------------------------

TEST_F(U11Bits, ReadsAgreeInAllModes) {
  const std::vector<u8> bytes = make_stream(11, 256);
  struct Case {
    u32 routine, arg;
    bool stale;
  } cases[] = {{kShow, 32, true},  {kShow, 5, false}, {kGet, 32, true},  {kGet, 7, false},
               {kSkip, 9, false},  {kVlc, 1, false},  {kDmvector, 0, false}, {kStartCode, 0, true},
               {kWaitReady, 0, false}, {kWaitResult, 0, false}, {kWaitOutput, 0, false},
               {kSync, 0, false},  {kSync, 1, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.routine);
    checked(k.routine, fresh([&](EeContext& c) {
              feed_chain(bytes);
              ps2::hw::io_write32(kIpuCtrl, 1u << 24);  // PCT I for macroblock_type
              ps2::hw::io_write32(0x10002000, 0x40000003);
              wr32(kCache, 0x76543210);
              wr32(kCount, 20);
              wr32(kClassWord, k.stale ? 1 : 0);
              c.gpr[a0].lo = k.arg;
            }));
  }
}

// ---- the entry sweep ----------------------------------------------------------------------

// Registers each routine expects at its inner entries.
void sweep_registers(EeContext& c, u32 addr) {
  c.gpr[sp].lo = kSp;
  c.gpr[a0].lo = kSaveArea;
  if (addr >= kWaitOutput && addr < kDmvector) {
    c.gpr[s1].lo = 0x10010000;
    c.gpr[s2].lo = 0x4F0000;
    c.gpr[s3].lo = 0x10000000;
    c.gpr[s4].lo = 1;
    c.gpr[fp].lo = 1;
  } else if (addr >= kSave && addr < kRestore) {
    c.gpr[v1].lo = 0x10010000;
    c.gpr[a1].lo = 0x10000000;
  } else if (addr >= kRestore && addr < kSync) {
    c.gpr[v1].lo = 0x10010000;
    c.gpr[a1].lo = 0;  // the bit position
    c.gpr[a3].lo = 0x10000000;
  } else if (addr >= kSync && addr < kResetTables) {
    c.gpr[v1].lo = 0x10000000;
  } else if (addr >= kResetTables) {
    c.gpr[v1].lo = 0x10010000;
    c.gpr[a0].lo = 0x10000000;
    c.gpr[a1].lo = 0x4F0000;
  } else {
    c.gpr[s0].lo = addr >= kStartCode ? 1 : 0;
    c.gpr[s1].lo = 0x10000000;
    c.gpr[s2].lo = 0x4F0000;
    c.gpr[s3].lo = 0xFFFFFFFF80000000ull;
    c.gpr[s4].lo = 8;
    c.gpr[s6].lo = 0xFFFFFFFF80004000ull;
  }
}

bool is_mine(u32 addr) {
  return (addr >= 0x3FC2F8 && addr < 0x3FC510) || (addr >= 0x3FD518 && addr < 0x3FDC58) ||
         (addr >= 0x3FF928 && addr < 0x3FFDE0);
}

TEST_F(U11Bits, TheEntrySweepEntersEveryEntryOfTheseRoutines) {
  std::vector<u32> mine = {0};
  for (u32 e = 1; e <= U::count; ++e)
    if (is_mine(U::addr[e])) mine.push_back(e);
  EXPECT_EQ(mine.size() - 1, 57u);
  // A stream of start codes, so that every search ends at once.
  std::vector<u8> bytes;
  for (int i = 0; i < 64; ++i) bytes.insert(bytes.end(), {0, 0, 1, static_cast<u8>(i)});
  harness::Setup s = fresh([&](EeContext& c) {
    feed_chain(bytes);
    sweep_registers(c, harness::sweep_address());
  });
  // Any entry may store what its routine does; the output wait's frame (0xE0) is the largest.
  s.writes = kVlcWrites + kWaitOutputWrites + kSaveWrites + kRestoreWrites + kResetTablesWrites + Spans{{kIpuCtrl, 4}};
  s.frame = 0xE0;
  s.max_dispatches = 5000;
  testsupport::StderrCapture quiet;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(mine, s)));
}

}  // namespace
