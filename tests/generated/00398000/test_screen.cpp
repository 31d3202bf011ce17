// Templates 0 and 1 to the chain sender, the screen projection, the empty
// routine and the command stream's open and send of unit 0x398000 (with the
// harness probes). The mirror address routine of unit 0x394000 runs real; the
// matrix product, the division by w, the chain sender and the command call
// are recording stubs, the first two scripted with what they leave on the
// frame.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "runtime/clock.h"
#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x398000>;

constexpr u32 kTemplateZero = 0x399CC8, kTemplateOne = 0x399308, kTemplateOneEnd = 0x399328, kProject = 0x399DC8, kEmpty = 0x399FC8, kOpen = 0x399FD8,
              kSend = 0x39A028, kEnd = 0x39A0C0, kGrid = 0x399E50;
constexpr u32 kSendChain = 0x35E6B8, kProduct = 0x34A7A8, kDivide = 0x34A958, kMirror = 0x3979E0,
              kCommand = 0x404BB8;
constexpr u32 kSp = 0x1F0000, kGp = 0x300000;
constexpr u32 kOpenFlag = kGp - 0x6F08, kCount = kGp - 0x6F04, kPointer = kGp - 0x6F00;
constexpr u32 kStream = 0x436500, kMatrix = 0x4334C0;
constexpr u32 kPoint = 0x100000, kResult = 0x100040;

class Screen : public UnitTest<0x398000, 0x394000, 0x35C000, 0x348000, 0x404000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
  static harness::Setup setup(std::function<void(EeContext&)> init, Spans writes) {
    return {.init = from_marked(kSp, kGp, init),
            .memory = {{ram(kStream), 0x40}, {ram(kOpenFlag), 12}, {ram(kResult), 16}},
            .writes = std::move(writes)};
  }
  static harness::Outcome run_at(u32 routine, std::function<void(EeContext&)> init, Spans writes) {
    return harness::checked_run(routine, setup(std::move(init), std::move(writes)));
  }
  static std::vector<u8> floats(std::initializer_list<float> f) {
    std::vector<u8> b(16);
    std::memcpy(b.data(), std::data(f), 16);
    return b;
  }
};

// ---- template 0 ------------------------------------------------------------------------------------

TEST_F(Screen, TemplatesZeroAndOneGoToTheChainSender) {
  for (const auto& [routine, index] : {std::pair{kTemplateZero, 0u}, std::pair{kTemplateOne, 1u}}) {
    SCOPED_TRACE(testing::Message() << std::hex << routine);
    harness::script(kSendChain, {.v0 = 0x55});
    const harness::Outcome o = run_at(routine, [](EeContext&) {}, {});
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, kSendChain);
    EXPECT_EQ(o.calls[0].a[0], 0x4362A0u + 16 * index);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x55u);  // what the sender returns
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, sp, gp, ra}));
    EXPECT_EQ(o.cycles, 4u + 5u + 4u);  // its own, the address's
  }
}

// ---- the projection ---------------------------------------------------------------------------------

// The host's truncation toward zero, saturating as the console's conversion does.
i32 truncated(float f) {
  if (f >= 2147483648.0f) return std::numeric_limits<i32>::max();
  if (f <= -2147483648.0f) return std::numeric_limits<i32>::min();
  return static_cast<i32>(std::trunc(f));
}

TEST_F(Screen, TheProjectionConvertsTheQuotientAndMovesTheOrigin) {
  const struct {
    float x, y, z;
  } cases[] = {
      {1728.0f, 1824.0f, 5.9f},       // (0x6C0, 0x720): the screen origin, (0, 0, 5, 0)
      {1728.75f, 1823.5f, -5.9f},     // truncated toward zero on both sides
      {-2.5f, 100.0f, 0.0f},
      {3e9f, -3e9f, 1e10f},           // saturated, then moved (the subtraction wraps)
      {0.4f, -0.4f, 16777217.0f},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.x << " " << k.y << " " << k.z);
    constexpr u32 kFrame = kSp - 0x40;
    const float w = 2.0f;
    harness::reset_run();
    harness::script(kProduct, {.writes = {{ram(kFrame), floats({9.0f, 8.0f, 7.0f, w})}}});
    harness::script(kDivide, {.writes = {{ram(kFrame + 0x10), floats({k.x, k.y, k.z, 1.0f})}}});
    const harness::Outcome o = run_at(kProject,
                                      [](EeContext& c) {
                                        std::memset(ram(kResult), 0xAB, 16);
                                        c.gpr[a0].lo = kPoint;
                                        c.gpr[a1].lo = kResult;
                                      },
                                      {{kResult, 16}});
    ASSERT_EQ(o.calls.size(), 2u);
    EXPECT_EQ(o.calls[0].target, kProduct);
    EXPECT_EQ(o.calls[0].a[0], kFrame);
    EXPECT_EQ(o.calls[0].a[1], kMatrix);
    EXPECT_EQ(o.calls[0].a[2], kPoint);
    EXPECT_EQ(o.calls[1].target, kDivide);
    EXPECT_EQ(o.calls[1].a[0], kFrame + 0x10);
    EXPECT_EQ(o.calls[1].a[1], kFrame);
    EXPECT_EQ(o.calls[1].f12, std::bit_cast<u32>(w));  // the product's w
    EXPECT_EQ(rd32(kResult), static_cast<u32>(truncated(k.x)) - 0x6C0u);
    EXPECT_EQ(rd32(kResult + 4), (static_cast<u32>(truncated(k.y)) - 0x720u) * 2u);
    EXPECT_EQ(rd32(kResult + 8), static_cast<u32>(truncated(k.z)));
    EXPECT_EQ(rd32(kResult + 12), 0u);
    // In the order +0xC, +8, +0, +4.
    ASSERT_EQ(o.stores.size(), 6u);  // the frame's two saves, then the four results
    EXPECT_EQ(o.stores[2].addr, kResult + 12);
    EXPECT_EQ(o.stores[3].addr, kResult + 8);
    EXPECT_EQ(o.stores[4].addr, kResult);
    EXPECT_EQ(o.stores[5].addr, kResult + 4);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, a1, a2, sp, gp, ra}));
    EXPECT_EQ(o.cycles, 9u + 4u + 21u);
    if (HasFailure()) return;
  }
}

TEST_F(Screen, TheEmptyRoutine) {
  const harness::Outcome o = run_at(kEmpty, [](EeContext&) {}, {});
  EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra}));
  EXPECT_EQ(o.cycles, 2u);
}

// ---- the sprite grid -----------------------------------------------------------------------------------

constexpr u32 kGridRecords = 0x518E38, kGridPacket = 0x100100;

struct GridRecord {
  u16 strips, cells, x, y, x_width, y_height, u_width, v_height;
};

// The packet as the description builds it, over a buffer of 0xCD: only the
// halves it names are written.
std::vector<u8> grid_reference(const GridRecord& r, u32 v_start, u32 bytes) {
  std::vector<u8> out(bytes, 0xCD);
  const auto put64 = [&](u32 at, u64 v) { std::memcpy(out.data() + at, &v, 8); };
  const auto put16 = [&](u32 at, u32 v) {
    const u16 h = static_cast<u16>(v);
    std::memcpy(out.data() + at, &h, 2);
  };
  put64(0, (u64{r.strips} * r.cells) | 0x8000 | 0xA400000000000000ull);
  put64(8, 0x5353053530ull);
  u32 p = 16, u = 8, x = r.x;
  for (u32 s = 0; s < r.strips; ++s) {
    const u32 u0 = u, u1 = u + r.u_width - 8, x0 = x, x1 = x + r.x_width - 8;
    u32 v = v_start * 16, y = r.y;
    for (u32 k = 0; k < r.cells; ++k) {
      const u32 v0 = v, v1 = v + r.v_height, y0 = y, y1 = y + r.y_height;
      put64(p, 0x316);
      put16(p + 0x08, u0), put16(p + 0x0A, v0), put16(p + 0x10, x0), put16(p + 0x12, y0);
      put16(p + 0x18, u1), put16(p + 0x1A, v1), put16(p + 0x20, x1), put16(p + 0x22, y1);
      const u32 v0b = v0 == 0 ? 16 : v0 - 16, y0b = v0 == 0 ? y0 + 16 : y0;
      put64(p + 0x28, 0x356);
      put16(p + 0x30, u0), put16(p + 0x32, v0b), put16(p + 0x38, x0), put16(p + 0x3A, y0b);
      put16(p + 0x40, u1), put16(p + 0x42, v1 - 16), put16(p + 0x48, x1), put16(p + 0x4A, y1);
      p += 80;
      v = v1, y = y1;
    }
    u = u1 + 8, x = x1 + 8;
  }
  return out;
}

// The grid's charges: 24 to the strip test, 4 more before the strips, 21 a
// strip (19 without cells), 33 a cell (35 when its V0 is 0), 4 to return;
// 28 for no strips.
u64 grid_cycles(const GridRecord& r, u32 v_start) {
  if (r.strips == 0) return 28;
  u64 want = 24 + 4 + 4;
  for (u32 st = 0; st < r.strips; ++st) {
    want += r.cells == 0 ? 19 : 21;
    u32 v = v_start * 16;
    for (u32 cell = 0; cell < r.cells; ++cell, v += r.v_height) want += v == 0 ? 35 : 33;
  }
  return want;
}

TEST_F(Screen, TheSpriteGridMatchesTheDescribedCellsAndCharges) {
  const struct {
    GridRecord r;
    u32 index, v_start;
  } cases[] = {
      {{2, 3, 0x100, 0x200, 0x108, 0x40, 0x88, 0x20}, 1, 5},
      {{3, 2, 0x7F00, 0x10, 0x1008, 0x100, 0x408, 0x80}, 0, 0},  // V0 = 0 opens every strip
      {{1, 1, 0, 0, 8, 0, 8, 0}, 1, 0},                            // zero extents: every V0 is 0
      {{0, 5, 0x100, 0x200, 0x108, 0x40, 0x88, 0x20}, 0, 1},      // no strips: the tag alone
      {{2, 0, 0x100, 0x200, 0x108, 0x40, 0x88, 0x20}, 1, 1},      // strips without cells
      {{1, 4, 0xFFF0, 0xFFF8, 0x20, 0x10, 0x20, 0x10}, 0, 0xFFF},  // halves wrap; V is tested whole
  };
  for (const auto& k : cases) {
    const GridRecord& r = k.r;
    SCOPED_TRACE(testing::Message() << r.strips << " x " << r.cells << " record " << k.index << " v " << k.v_start);
    const u32 bytes = 16 + 80 * r.strips * r.cells + 32;
    const auto init = [&](EeContext& c) {
      std::memset(ram(kGridRecords), 0, 32);
      std::memcpy(ram(kGridRecords + 16 * k.index), &r, 16);
      std::memset(ram(kGridPacket), 0xCD, bytes);
      c.gpr[a0].lo = kGridPacket;
      c.gpr[a1].lo = k.index;
      c.gpr[a2].lo = k.v_start;
    };
    const Spans writes = {{kGridPacket, bytes - 32}};
    harness::Setup s = setup(init, writes);
    s.memory.push_back({ram(kGridPacket), bytes});
    const harness::Outcome o = harness::checked_run(kGrid, s);
    EXPECT_EQ(std::vector<u8>(ram(kGridPacket), ram(kGridPacket) + bytes), grid_reference(r, k.v_start, bytes));
    EXPECT_EQ(o.cycles, grid_cycles(r, k.v_start));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9,
                                                sp, gp, ra}));
    if (HasFailure()) return;
  }
}

// Halfwords with the top bit set: 0x8001 strips or cells are counts, not
// negative; a V height of 0xFFF0 carries V past 0xFFFF, so that the next
// cell's V0 is not 0 (the widths and heights reach only halfword stores).
TEST_F(Screen, TopBitHalfwordsInTheRecordAreUnsigned) {
  constexpr u32 kBig = 0x1000000;  // room for 0x8001 cells
  const struct {
    GridRecord r;
    u32 v_start;
  } cases[] = {
      {{0x8001, 0, 0x100, 0x200, 0x108, 0x40, 0x88, 0x20}, 1},
      {{1, 0x8001, 0x100, 0x200, 0x108, 0x40, 0x88, 0x20}, 1},
      {{2, 2, 0x8100, 0x8200, 0x8010, 0x8020, 0x9000, 0xFFF0}, 1},
  };
  for (const auto& k : cases) {
    const GridRecord& r = k.r;
    SCOPED_TRACE(testing::Message() << r.strips << " x " << r.cells);
    const u32 bytes = 16 + 80 * r.strips * r.cells + 32;
    const auto init = [&](EeContext& c) {
      std::memset(ram(kGridRecords), 0, 32);
      std::memcpy(ram(kGridRecords), &r, 16);
      std::memset(ram(kBig), 0xCD, bytes);
      c.gpr[a0].lo = kBig;
      c.gpr[a1].lo = 0;
      c.gpr[a2].lo = k.v_start;
    };
    harness::Setup s = setup(init, {{kBig, bytes - 32}});
    s.memory.push_back({ram(kBig), bytes});
    const harness::Outcome o = harness::checked_run(kGrid, s);
    EXPECT_TRUE(std::vector<u8>(ram(kBig), ram(kBig) + bytes) == grid_reference(r, k.v_start, bytes));
    EXPECT_EQ(o.cycles, grid_cycles(r, k.v_start));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    if (HasFailure()) return;
  }
}

// 0xFFFF by 0xFFFF cells: NLOOP's word is the whole product, zero-extended
// from its 32 bits. Run straight through the unit on a budget of 1, so that
// it leaves at the first cell's back branch (a save due, as the harness's
// forced leave has it).
TEST_F(Screen, AProductWithBitThirtyOneSetIsZeroExtendedInTheTag) {
  constexpr u32 kBig = 0x1000000;
  const GridRecord r = {0xFFFF, 0xFFFF, 0x100, 0x200, 0x108, 0x40, 0x88, 0x20};
  std::memcpy(ram(kGridRecords), &r, 16);
  std::memset(ram(kBig), 0xCD, 0x100);
  EeContext& c = ps2::live_context;
  from_marked(kSp, kGp)(c);
  c.gpr[a0].lo = kBig;
  c.gpr[a1].lo = 0;
  c.gpr[a2].lo = 0;
  c.gpr[ra].lo = 0x1000;
  harness::set_budget(c, 1);
  ps2::run_state.save_due = true;
  L::fn(c, kit::entry_of<0x398000>(kGrid), 0);
  ps2::run_state.save_due = false;
  EXPECT_EQ(c.pc, 0x399F01u);  // the resume point with the unwind bit
  EXPECT_EQ(rd64(kBig), 0xA4000000FFFE8001ull);
  EXPECT_EQ(rd64(kBig + 8), 0x5353053530ull);
  EXPECT_EQ(c.lo.lo, sx(0xFFFE0001u));
  EXPECT_EQ(c.hi.lo, 0u);
  const std::vector<u8> first = grid_reference({1, 1, 0x100, 0x200, 0x108, 0x40, 0x88, 0x20}, 0, 16 + 80 + 16);
  EXPECT_TRUE(std::equal(first.begin() + 16, first.end(), ram(kBig + 16)));  // one cell, then the leave
}

// ---- opening the stream ----------------------------------------------------------------------------

TEST_F(Screen, OpeningSetsTheFlagEmptiesTheCountAndAsksTheCommand) {
  harness::script(kCommand, {.v0 = 0x1234});
  const auto init = [](EeContext&) {
    wr32(kOpenFlag, 0);
    wr32(kCount, 77);
  };
  const Spans writes = {{kOpenFlag, 8}};
  const harness::Outcome o = run_at(kOpen, init, writes);
  EXPECT_EQ(rd32(kOpenFlag), 1u);
  EXPECT_EQ(rd32(kCount), 0u);
  ASSERT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].target, kCommand);
  EXPECT_EQ(o.calls[0].a[0], 1u);
  EXPECT_EQ(o.calls[0].a[1], 0x2000u);
  EXPECT_EQ(o.calls[0].a[2], 0x2237u);
  EXPECT_EQ(o.calls[0].a[3], 0x208BD080u);  // the mirror routine's answer, run real
  EXPECT_EQ(o.ctx.gpr[t0].lo, 0x446Eu);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x1234u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(harness::own_cycles(kOpen, kOpen, kSend, setup(init, writes)).own, 16u);
}

TEST_F(Screen, AnOpenStreamAnswersItsFlagAndIssuesNothing) {
  for (const u32 flag : {1u, 7u, 0x80000000u}) {
    SCOPED_TRACE(flag);
    const harness::Outcome o = run_at(kOpen,
                                      [flag](EeContext&) {
                                        wr32(kOpenFlag, flag);
                                        wr32(kCount, 77);
                                      },
                                      {});
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(flag));
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(rd32(kCount), 77u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, sp, gp, ra}));
    EXPECT_EQ(o.cycles, 6u);
  }
}

// ---- sending the stream -----------------------------------------------------------------------------

TEST_F(Screen, SendingTerminatesHandsOnTheFirstFortyEightBytesAndEmpties) {
  constexpr u32 kBytes = 10;
  const auto init = [](EeContext&) {
    for (u32 i = 0; i < 0x40; ++i) *ram(kStream + i) = static_cast<u8>(i + 1);
    wr32(kOpenFlag, 1);
    wr32(kCount, kBytes);
    wr32(kPointer, kStream + kBytes);
  };
  const harness::Outcome o = run_at(kSend, init, {{kStream + kBytes, 1}, {kCount, 8}});
  std::vector<u8> sent(ram(kStream), ram(kStream) + 48);
  EXPECT_EQ(sent[kBytes], 0xFF);  // the terminator, inside the 48 bytes
  EXPECT_EQ(*ram(kStream + kBytes + 1), kBytes + 2);
  ASSERT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].target, kCommand);
  EXPECT_EQ(o.calls[0].a[0], 1u);
  EXPECT_EQ(o.calls[0].a[1], 0x7F0Fu);
  EXPECT_EQ(o.calls[0].a[2], kSp - 0x50);
  // The copy on the frame, and its words 1 to 5 in a3 and t0-t3.
  EXPECT_EQ(std::vector<u8>(ram(kSp - 0x50), ram(kSp - 0x50) + 48), sent);
  const u32 regs[] = {a3, t0, t1, t2, t3};
  for (u32 k = 0; k < 5; ++k) EXPECT_EQ(o.ctx.gpr[regs[k]].lo, rd64(kStream + 8 + 8 * k)) << k;
  EXPECT_EQ(o.calls[0].a[3], rd64(kStream + 8));
  EXPECT_EQ(rd32(kCount), 0u);
  EXPECT_EQ(rd32(kPointer), kStream);
  EXPECT_EQ(rd32(kOpenFlag), 1u);  // stays open
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.cycles, 5u + 4u + 19u + 6u);
}

TEST_F(Screen, AnEmptyOrClosedStreamSendsNothing) {
  const struct {
    u32 flag;
    u32 count;
    bool reset;
    u64 cycles;
  } cases[] = {
      {1, 0, true, 5 + 4 + 6},
      {1, 0xFFFFFFFB, true, 5 + 4 + 6},  // a negative count counts as empty
      {0, 10, false, 5 + 2},             // closed: nothing moves
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.flag << " " << k.count);
    const harness::Outcome o = run_at(kSend,
                                      [&](EeContext&) {
                                        std::memset(ram(kStream), 0x11, 0x40);
                                        wr32(kOpenFlag, k.flag);
                                        wr32(kCount, k.count);
                                        wr32(kPointer, kStream + 5);
                                      },
                                      {{kCount, 8}});
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(*ram(kStream + 5), 0x11);  // no terminator
    EXPECT_EQ(rd32(kCount), k.reset ? 0u : k.count);
    EXPECT_EQ(rd32(kPointer), k.reset ? kStream : kStream + 5);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- every entry -------------------------------------------------------------------------------------

TEST_F(Screen, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const std::vector<u32> mine = harness::entries_in<L>({{kTemplateOne, kTemplateOneEnd}, {kTemplateZero, kEnd}});
  EXPECT_EQ(mine.size() - 1, 15u);
  const harness::Setup s = {.init =
                                [](EeContext& c) {
                                  c.gpr[sp].lo = kSp;
                                  c.gpr[gp].lo = kGp;
                                  wr32(kOpenFlag, 1);
                                  wr32(kCount, 4);
                                  wr32(kPointer, kStream);
                                  c.gpr[a0].lo = kPoint;
                                  c.gpr[a1].lo = kResult;
                                  c.gpr[s0].lo = kResult;
                                  // The grid's loop heads: a record of 2 x 2 cells, the packet at kPoint.
                                  const GridRecord r = {2, 2, 0x100, 0x200, 0x108, 0x40, 0x88, 0x20};
                                  std::memcpy(ram(kGridRecords), &r, 16);
                                  c.gpr[t0].lo = kGridRecords;
                                  c.gpr[t1].lo = 2;
                                  c.gpr[s1].lo = 0;
                                },
                            .max_dispatches = 1000,
                            .writes = {{kStream, 0x40}, {kOpenFlag, 12}, {kPoint, 0x400}},
                            .frame = 0x50};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
