// The readout panel's mode 2 (0x3E3178) of unit 0x3E0000 as a whole: from
// p = 17 on, the captions and their strip, the hexagon lattice and the three
// swinging panels run real, the last one reached by the tail jump and
// returning to the caller. The game's random generator (unit 0x40C000) runs
// real over a fixture record; the test stands in for unit 0x398000's packet
// buffer (every packet read back) and for unit 0x348000's matrix routines
// (recorded; the copy and the transform write what the test gives them, at
// the addresses they are handed); the identity of unit 0x354000, the
// scissor of unit 0x3D8000 and the text routine are recording stubs.
// Checked: the texts with p, q and r held across the lattice, the lattice's
// packets against the model of its cells, each panel's arguments and its
// vertex-table stores, the strips, the registers after the tail jump and the
// charges of every routine on the path; the same again from the return
// points after the lattice and after the first panel.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

#include "generated/units/00348000/e_00348000.h"
#include "generated/units/00398000/e_00398000.h"
#include "tests/generated/003e0000/lattice_model.h"
#include "tests/generated/003e0000/panel_packets.h"
#include "tests/generated/003e0000/readout_fixtures.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/packet_buffer.h"

PACKET_BUFFER_UNIT()
ANSWERS_IN_TURN_UNIT(00348000)

namespace {

using namespace readout_fixtures;
using panel_packets::kTable;

constexpr u32 kReadout = 0x3E3178, kEnd = 0x3E38F0;
constexpr u32 kPanel = 0x3E28A8, kLattice = 0x3E2A08, kCaptions = 0x3E2E50, kDigits = 0x3E3078;
constexpr u32 kLine = 0x3E1438, kRect = 0x3E1580, kStrip = 0x3E1700, kBarLine = 0x3E1888, kTriangle = 0x3E19E0;
constexpr u32 kIdentity = 0x356710, kTurnY = 0x34ACB8, kCopy = 0x34AA60, kProduct = 0x34A7D8, kProject = 0x34B248;
constexpr u32 kScissor = 0x3DBAA8, kMatrix = 0x433440, kB = 0x1FC4A76;
constexpr u32 kBuf = 0x240000, kBufBytes = 0xC000;

// The charges the routines on the path state: the random number 12, the
// seed 4; the lines of the lattice 77, the bar lines 79 and the strips 93
// each with a buffer; the panel 79 from p = 16 on.
constexpr u64 kRandomCharge = 12, kSeedCharge = 4, kLineCharge = 77, kBarLineCharge = 79, kStripCharge = 93,
              kPanelCharge = 79;
// The readout's own on the whole path: 16 + 6 at the start, 3 + 3 to the
// captions' call, 6 to the lattice's, 12, 11, 9, 13, 13 and 12 after it and
// the texts, 8 after the last text, 18 for each of the ten column lines,
// 13 to the first panel, 10 to the second, 21 to the tail jump.
constexpr u64 kAfterLattice = 12 + 11 + 9 + 13 + 13 + 12 + 8 + 18 * 10 + 13 + 10 + 21;
constexpr u64 kReadoutCharge = 16 + 6 + 3 + 3 + 6 + kAfterLattice;
static_assert(kReadoutCharge == 16 + 6 + 6 + 6 + 12 + 11 + 9 + 13 + 13 + 12 + 8 + 180 + 13 + 10 + 21);
static_assert(kReadoutCharge == 336);

// Game data the test writes: the panels' vertex table (every word distinct)
// and the panel matrix the copy hands on.
std::array<u32, 32> table_fixture() {
  std::array<u32, 32> t{};
  for (u32 i = 0; i < 32; ++i) t[i] = bits(static_cast<float>(i) * -2.5f + 33.0f);
  return t;
}
std::array<u32, 16> matrix_fixture() {
  const float m[16] = {0.5f, 0.25f, -0.125f, 0, -0.75f, 1.5f, 2.0f, 0, 3.0f, 0.5f, -2.5f, 0, 11.5f, -40.25f, 700.0f, 1};
  std::array<u32, 16> r{};
  for (u32 i = 0; i < 16; ++i) r[i] = bits(m[i]);
  return r;
}

// The points the transform leaves for the n-th panel: distinct per panel,
// one negative X and one Y with the sign bit set.
std::array<std::array<u32, 4>, 8> projected(u32 n) {
  std::array<std::array<u32, 4>, 8> p{};
  for (u32 i = 0; i < 8; ++i)
    p[i] = {0x6C00 + 0x111 * i + 0x1000 * n, 0x7200 + 0x123 * i + 0x800 * n, 0xA000 + i + 0x10 * n, 0xB000 + i};
  p[1][0] = 0xFFFFF010u - n;
  p[6][1] = 0xFFFFFF80u + n;
  return p;
}

// What each panel had at its turn's call: its sp, its x (f21), its y
// truncated (f22), its swing (f20) and the vertex table after its stores;
// at its product's call, M's translation z and T's translation x and y.
struct Seen {
  u32 sp, x, y, swing;
  std::array<u32, 32> table;
  u32 depth = 0, tx = 0, ty = 0;
};
std::vector<Seen> seen;

void watch_matrix_calls() {
  seen.clear();
  answers_in_turn::restart();
  answers_in_turn::observe = [](EeContext& c, u32 target) {
    const u32 at = static_cast<u32>(c.gpr[a0].lo);
    if (target == kTurnY) {
      Seen s{at, c.fpr[21], c.fpr[22], c.fpr[20], {}};
      std::memcpy(s.table.data(), ram(kTable), 0x80);
      seen.push_back(s);
    } else if (target == kCopy) {
      std::memcpy(ram(at), ram(static_cast<u32>(c.gpr[a1].lo)), 0x40);
    } else if (target == kProduct && !seen.empty()) {
      seen.back().depth = rd32(at + 0x38);
      seen.back().tx = rd32(static_cast<u32>(c.gpr[a1].lo) + 0x30);
      seen.back().ty = rd32(static_cast<u32>(c.gpr[a1].lo) + 0x34);
    } else if (target == kProject) {
      const auto p = projected(static_cast<u32>(seen.size()) - 1);
      std::memcpy(ram(at), p.data(), sizeof p);
    }
  };
}

void put_panel_data() {
  const auto t = table_fixture();
  std::memcpy(ram(kTable), t.data(), sizeof t);
  const auto m = matrix_fixture();
  std::memcpy(ram(kMatrix), m.data(), sizeof m);
  packet_buffer::start(kBuf);
  std::memset(ram(kBuf), 0xEE, kBufBytes);
  watch_matrix_calls();
}

std::vector<harness::Region> compared() {
  std::vector<harness::Region> r = read_only();
  r.push_back({ram(kTable), 0x80});
  r.push_back({ram(kMatrix), 0x40});
  r.push_back({ram(kBuf), kBufBytes});
  return r;
}

class ReadoutPanels : public Fixture<0x3E0000, 0x40C000, 0x398000, 0x3C4000, 0x3D8000, 0x348000, 0x354000> {
 protected:
  void TearDown() override { answers_in_turn::observe = nullptr; }
};

// One panel's use as the readout gives it: x, y, the table's x and y, the swing.
struct Use {
  float x, y, px, py, swing;
};
const Use kUses[3] = {{20.0f, 90.0f, 1000.0f, 1400.0f, kSwingA},
                      {420.0f, 40.0f, 800.0f, 1200.0f, kSwingB},
                      {410.0f, 216.0f, kPanelX, 800.0f, kSwingB}};
constexpr u32 kColours[2] = {0x20203046, 0x00001046};

// The panels from use `first` on, their frames at `sps`: the arguments they
// had, their calls, their table stores in order and the strips from `at` on;
// the angle from the counter p (+0.0 from 16 on, else two products); gives
// the end of the last strip.
u32 expect_panels(const harness::Outcome& o, i16 p, u32 first, const std::vector<u32>& sps, u32 at) {
  const std::size_t n = sps.size();
  EXPECT_EQ(seen.size(), n);
  const auto ids = stub_calls_to(o, kIdentity), turns = stub_calls_to(o, kTurnY), copies = stub_calls_to(o, kCopy),
             products = stub_calls_to(o, kProduct), projections = stub_calls_to(o, kProject);
  EXPECT_EQ(ids.size(), n);
  EXPECT_EQ(turns.size(), n);
  EXPECT_EQ(copies.size(), n);
  EXPECT_EQ(products.size(), n);
  EXPECT_EQ(projections.size(), n);
  if (seen.size() != n || ids.size() != n || turns.size() != n || copies.size() != n || products.size() != n ||
      projections.size() != n)
    return at;
  const auto fixture = table_fixture();
  for (std::size_t i = 0; i < n; ++i) {
    const Use& u = kUses[first + i];
    const u32 f = sps[i];
    SCOPED_TRACE(testing::Message() << "panel " << first + i);
    EXPECT_EQ(seen[i].sp, f);
    EXPECT_EQ(seen[i].x, bits(u.x));
    EXPECT_EQ(seen[i].y, bits(u.y));
    EXPECT_EQ(seen[i].swing, bits(u.swing));
    // The table after this panel's six stores: its x and y, the rest the game's.
    for (u32 w = 0; w < 32; ++w)
      EXPECT_EQ(seen[i].table[w], panel_packets::table_word(w, fixture[w], bits(u.px), bits(u.py))) << "word " << w;
    EXPECT_EQ(ids[i].a[0], f);
    const u32 angle = p >= 16 ? 0 : fpu_mul(fpu_mul(bits(u.swing), fpu_cvt_s(16 - p)), 0x3D000000);
    EXPECT_EQ(turns[i].f12, angle);
    EXPECT_EQ(turns[i].a[0], f);
    EXPECT_EQ(turns[i].a[1], f);
    EXPECT_EQ(copies[i].a[0], f + 0x40);
    EXPECT_EQ(copies[i].a[1], kMatrix);
    EXPECT_EQ(products[i].a[0], f);
    EXPECT_EQ(products[i].a[1], f + 0x40);
    EXPECT_EQ(products[i].a[2], f);
    EXPECT_EQ(projections[i].a[0], f + 0x80);
    EXPECT_EQ(projections[i].a[1], f);
    EXPECT_EQ(projections[i].a[2], kTable);
    EXPECT_EQ(projections[i].a[3], 8u);
    EXPECT_EQ(projections[i].t[0], 0u);
    // The depth in M's translation z, T's translation moved to the panel.
    const auto m = matrix_fixture();
    EXPECT_EQ(seen[i].depth, bits(3.0f));
    EXPECT_EQ(seen[i].tx, fpu_add(m[12], fpu_add(bits(u.x), 0xC3A00000)));
    EXPECT_EQ(seen[i].ty, fpu_add(m[13], fpu_add(bits(u.y), 0xC3600000)));
    // Its two strips.
    const auto p = projected(static_cast<u32>(i));
    for (u32 half = 0; half < 2; ++half, at += 0x80) {
      const std::vector<u64> want = panel_packets::strip_packet(kColours[half], &p[4 * half]);
      for (u32 w = 0; w < want.size(); ++w) EXPECT_EQ(rd64(at + 8 * w), want[w]) << "strip " << half << " word " << w;
    }
  }
  // The stores into the table: the six fields in order, once per panel.
  std::vector<u32> offsets;
  for (const harness::Span& s : o.stores)
    if (s.addr >= kTable && s.addr < kTable + 0x80) {
      EXPECT_EQ(s.size, 4u);
      offsets.push_back(s.addr - kTable);
    }
  std::vector<u32> want;
  for (std::size_t i = 0; i < n; ++i) want.insert(want.end(), std::begin(panel_packets::kWritten), std::end(panel_packets::kWritten));
  EXPECT_EQ(offsets, want);
  // The table as the last use leaves it.
  const Use& last = kUses[first + n - 1];
  for (u32 w = 0; w < 32; ++w)
    EXPECT_EQ(rd32(kTable + 4 * w), panel_packets::table_word(w, fixture[w], bits(last.px), bits(last.py))) << w;
  return at;
}

// ---- the whole mode-2 run

struct Case {
  i16 p;
  u32 r;
  u16 b;  // the lattice's counter B
};

harness::Setup whole_setup(const Case& k) {
  return {.init = from_marked(kSp, kGp,
                              [=](EeContext& c) {
                                put_record(k.p, 2);
                                put_game_data();
                                put_generator(seed_before(k.r));
                                wr16(kB, k.b);
                                put_panel_data();
                                c.gpr[a0].lo = 0x25;
                                c.fpr[20] = 0x3F123456;
                                c.fpr[21] = 0xBF654321;
                                c.fpr[22] = 0x22222222;
                              }),
          .memory = compared(),
          .writes = {{kSeed, 4}, {kTable, 0x80}, {kBuf, kBufBytes}}};
}

// The lattice in the caller's window over the generator seeded with B / 384.
lattice_model::Expected lattice_of(const Case& k, u32& seed_after) {
  u32 seed = static_cast<u32>(static_cast<i16>(k.b) / 384);
  std::vector<u32> words;
  for (u32 i = 0; i < 61; ++i) words.push_back(step(seed));
  const lattice_model::Expected e =
      lattice_model::model({"", 420, 88, 122, 340, static_cast<u16>(k.p), {k.b}, words});
  seed_after = static_cast<u32>(static_cast<i16>(k.b) / 384);
  for (u32 i = 0; i < e.randoms; ++i) step(seed_after);
  return e;
}

u64 own(const harness::Setup& s, u32 first, u32 end, u32 start = kReadout) {
  return harness::own_cycles(start, first, end, s).own;
}

// p = 17 (no vertical edges: A's mask is 0), p = 0x7F23 and 0x01FF (q with
// high bits of p around it), 0x7FFF; B with n / 48 even, odd, negative odd.
TEST_F(ReadoutPanels, ModeTwoFromSeventeenRunsTheLatticeAndTheThreePanels) {
  const Case cases[] = {{17, 0x2468ACE1, 0x0FC0}, {0x7F23, 0x1357ACE0, 50}, {0x01FF, 0x1357ACE0, 0xFFCB},
                        {0x7FFF, 0x7FFFFFFF, 1000}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "p " << k.p << " r 0x" << std::hex << k.r << " B 0x" << k.b);
    const harness::Setup s = whole_setup(k);
    const harness::Outcome o = harness::checked_run(kReadout, s);
    // The captions, then the texts and column after the lattice, with p,
    // q = p & 0xFF and r as they were before it.
    std::vector<Text> texts;
    for (const Caption& t : captions_of(2))
      texts.push_back({t.format, {kC, sx(static_cast<u32>(428 + t.dx)), sx(static_cast<u32>(354 + t.dy)), 2, t.t1}});
    for (const Text& t : mode2_texts(k.p, k.r)) texts.push_back(t);
    expect_texts(o, texts);
    // The lattice between the captions and the panel's texts, its scissor
    // the inset window and then the full screen; the panels after the texts.
    std::vector<u32> order, want_order(3, kText);
    for (const harness::StubCall& call : o.calls)
      if (call.target == kText || call.target == kScissor || call.target == kIdentity) order.push_back(call.target);
    want_order.insert(want_order.end(), {kScissor, kScissor});
    want_order.insert(want_order.end(), 16, kText);
    want_order.insert(want_order.end(), 3, kIdentity);
    EXPECT_EQ(order, want_order);
    const auto sc = stub_calls_to(o, kScissor);
    ASSERT_EQ(sc.size(), 2u);
    EXPECT_EQ((std::vector<u64>{sc[0].a[0], sc[0].a[1], sc[0].a[2], sc[0].a[3]}), (std::vector<u64>{422, 540, 54, 212}));
    EXPECT_EQ((std::vector<u64>{sc[1].a[0], sc[1].a[1], sc[1].a[2], sc[1].a[3]}), (std::vector<u64>{0, 0x27F, 0, 0x1BF}));
    // The buffer: the strip's bar lines, the lattice's lines, the panels' strips.
    u32 at = kBuf, bar_lines = 0;
    const std::vector<Column> cols = columns_of(2);
    for (u32 c = 0; c < 27; ++c)
      for (u32 j = 0; j < cols[c].k; ++j, ++bar_lines, at += 0x60) {
        SCOPED_TRACE(testing::Message() << "bar column " << c << " line " << j);
        const u64 x = static_cast<u32>(428 + 4 * c + j + 10 + 0x6C0) * 16;
        EXPECT_EQ(rd64(at + 0x40), x | u64{(354 + 0x720) * 16} << 32);
        EXPECT_EQ(rd64(at + 0x50), x | u64{(354 + cols[c].length + 0x720) * 16} << 32);
      }
    u32 seed_after = 0;
    const lattice_model::Expected lattice = lattice_of(k, seed_after);
    ASSERT_FALSE(lattice.lines.empty());
    for (std::size_t i = 0; i < lattice.lines.size(); ++i, at += 0x60) {
      const std::vector<u64> packet = lattice_model::line_packet(lattice.lines[i]);
      for (u32 w = 0; w < packet.size(); ++w) ASSERT_EQ(rd64(at + 8 * w), packet[w]) << "lattice line " << i << " word " << w;
    }
    EXPECT_EQ(rd32(kSeed), seed_after) << "the lattice's numbers the generator's last";
    // The two panels called from the frame, the third after its release.
    at = expect_panels(o, k.p, 0, {kSp - 0xC0 - 0x150, kSp - 0xC0 - 0x150, kSp - 0x150}, at);
    EXPECT_EQ(rd64(at), 0xEEEEEEEEEEEEEEEEull) << "nothing after the last strip";
    EXPECT_EQ(stub_calls_to(o, packet_buffer::kClose).size(), bar_lines + lattice.lines.size() + 6);
    // The tail jump's panel returned to the readout's caller.
    expect_restored(o.ctx);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
    EXPECT_EQ(o.ctx.fpr[22], 0x22222222u);
    // Each routine's own charges, and the whole path's.
    const u64 captions = strip_charge(2);
    EXPECT_EQ(own(s, kReadout, kEnd), kReadoutCharge);
    EXPECT_EQ(own(s, kCaptions, kDigits), captions);
    EXPECT_EQ(own(s, kLattice, kCaptions), lattice.cycles);
    EXPECT_EQ(own(s, kPanel, kLattice), 3 * kPanelCharge);
    EXPECT_EQ(own(s, kLine, kRect), kLineCharge * lattice.lines.size());
    EXPECT_EQ(own(s, kBarLine, kTriangle), kBarLineCharge * bar_lines);
    EXPECT_EQ(own(s, kStrip, kBarLine), 6 * kStripCharge);
    const u64 randoms = 1 + 27 + lattice.randoms;
    EXPECT_EQ(o.cycles, kReadoutCharge + captions + lattice.cycles + 3 * kPanelCharge +
                            kLineCharge * lattice.lines.size() + kBarLineCharge * bar_lines + 6 * kStripCharge +
                            kRandomCharge * randoms + kSeedCharge * 2);
  }
}

// ---- from the return points after the lattice's call and after the first panel

struct Held {
  i16 p;
  u32 r;
};

harness::Setup resume_setup(Held h, std::function<void(EeContext&)> more = {}) {
  return {.init = from_marked(kSp, kGp,
                              [=](EeContext& c) {
                                put_record(h.p, 2);
                                put_game_data();
                                put_generator(0x600D5EED);
                                put_panel_data();
                                // The frame's saved registers, each its own value.
                                for (u32 k = 0; k < 10; ++k) wr64(kSp + 0x10 + 0x10 * k, 0x5100000000000000ull + k);
                                wr64(kSp + 0xA0, 0x1000);
                                wr32(kSp + 0xB0, 0x3F123456);
                                wr32(kSp + 0xB8, 0xBF654321);
                                c.gpr[s1].lo = sx(static_cast<u32>(static_cast<i32>(h.p)));
                                c.gpr[s2].lo = static_cast<u32>(static_cast<i32>(h.p)) & 0xFF;
                                c.gpr[s5].lo = h.r;
                                c.gpr[fp].lo = 0x1FC0000;
                                if (more) more(c);
                              }),
          .memory = compared(),
          .writes = {{kSeed, 4}, {kTable, 0x80}, {kBuf, kBufBytes}},
          .frame = 0xC0};
}

void expect_frame_restored(const EeContext& c) {
  EXPECT_EQ(c.gpr[sp].lo, kSp + 0xC0);
  const u32 saved[] = {s0, s1, s2, s3, s4, s5, s6, s7, fp};
  for (u32 k = 0; k < 9; ++k) EXPECT_EQ(c.gpr[saved[k]].lo, 0x5100000000000000ull + k) << saved[k];
  EXPECT_EQ(c.gpr[ra].lo, 0x1000u);
  EXPECT_EQ(c.fpr[20], 0x3F123456u);
  EXPECT_EQ(c.fpr[21], 0xBF654321u);
}

// Negative and small p too (the dispatch never lets them here): p / 4 toward
// zero, p & 0x2FF80 with the sign extension's bits; for d = 0 the column
// names words 0, 3, 5, 0, 2, 5, 7, 2, 4, 7.
TEST_F(ReadoutPanels, ModeTwoTextsColumnAndPanelsAfterTheLattice) {
  for (Held h : {Held{17, 0x7FFFFFFF}, Held{-5, 0x12345678}, Held{0x7FFF, 0x40000000}, Held{3, 0}}) {
    SCOPED_TRACE(testing::Message() << "p " << h.p << " r 0x" << std::hex << h.r);
    const harness::Setup s = resume_setup(h);
    const harness::Outcome o = harness::checked_run(0x3E3518, s);
    expect_texts(o, mode2_texts(h.p, h.r));
    if (h.p / 4 == 0) {
      const std::vector<u32> d0 = {0, 3, 5, 0, 2, 5, 7, 2, 4, 7};
      for (u32 i = 0; i < 10; ++i) EXPECT_EQ(column_index(0, static_cast<i32>(i), 2), d0[i]);
    }
    const u32 at = expect_panels(o, h.p, 0, {kSp - 0x150, kSp - 0x150, kSp + 0xC0 - 0x150}, kBuf);
    EXPECT_EQ(rd64(at), 0xEEEEEEEEEEEEEEEEull);
    expect_frame_restored(o.ctx);
    // The panel charges 86 with its angle's products (p below 16).
    const u64 panel = h.p < 16 ? 86 : kPanelCharge;
    EXPECT_EQ(own(s, kReadout, kEnd, 0x3E3518), kAfterLattice);
    EXPECT_EQ(own(s, kPanel, kLattice, 0x3E3518), 3 * panel);
    EXPECT_EQ(o.cycles, kAfterLattice + 3 * panel + 6 * kStripCharge);
  }
}

// After the first panel: 800.0 and the float at gp - 0x78A4 held in f20 and
// f21 for the second panel and the tail jump's.
TEST_F(ReadoutPanels, ModeTwoSecondPanelAndTheTailJump) {
  const auto held_floats = [](EeContext& c) {
    c.fpr[20] = bits(800.0f);
    c.fpr[21] = bits(kSwingB);
  };
  {
    const harness::Setup s = resume_setup({17, 5}, held_floats);
    const harness::Outcome o = harness::checked_run(0x3E36CC, s);
    const u32 at = expect_panels(o, 17, 1, {kSp - 0x150, kSp + 0xC0 - 0x150}, kBuf);
    EXPECT_EQ(rd64(at), 0xEEEEEEEEEEEEEEEEull);
    expect_frame_restored(o.ctx);
    EXPECT_EQ(o.cycles, 10 + 21 + 2 * kPanelCharge + 4 * kStripCharge);
  }
  {
    const harness::Setup s = resume_setup({17, 5}, held_floats);
    const harness::Outcome o = harness::checked_run(0x3E36F4, s);
    expect_panels(o, 17, 2, {kSp + 0xC0 - 0x150}, kBuf);
    expect_frame_restored(o.ctx);
    EXPECT_EQ(o.cycles, 21 + kPanelCharge + 2 * kStripCharge);
  }
}

}  // namespace
