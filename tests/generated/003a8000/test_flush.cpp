// The track resets 0x3A87E8 and 0x3A8848, the sprite quad 0x3A88B0 and the
// sprite-list flush 0x3A8B10 of unit 0x3A8000 (with the harness probes).
// Units 0x340000 and 0x344000 are this test's stand-ins: they record each call
// as the recording stubs do, 0x342FB0 hands out a new buffer on every call,
// 0x343F08 answers the descriptor address of the kind, and 0x344030 notes the
// word at 0x70000190 it finds; for the halting runs 0x340000 answers every
// entry as a miss, as the program's unit does with none of these written.
// The track table, the sprite list, the template bytes and the descriptors
// are fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "tests/generated/003a8000/unit_3a8000.h"
#include "tests/generated/common/effects.h"
#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/unit_test.h"

namespace {

// Runs four routines of unit 0x3A8000 on fixture memory and compares their stores, calls, final
// registers and cycle counts with values worked out here in plain C++. Each test builds its memory
// in an init callback, runs an entry point through the harness, then reads the track table,
// template, packet buffers and sprite count back. Calls that leave the unit for 0x340000 or
// 0x344000 land in the two unit functions below, which share g_stand_ins with the tests. That
// state has to be restarted inside the init callback, because the expected buffer addresses follow
// from how many buffers were handed out since the start of the run.
constexpr u32 kBuffers = 0x70002000, kBufferStep = 0x200;
constexpr u32 kDescriptors = 0x8BF3A0;
constexpr u32 kGp = 0x5FD0F0, kSp = 0x1F0000;
// The halfword at 0x5F6240, which lies inside the 0x8000 bytes below gp that SetUp clears.
constexpr u32 kCount = kGp - 0x6EB0;  // the sprite count

// Two kinds of state live here. next and seen_190 are filled by a run and restarted for each one,
// while count_set and unwritten are settings a test makes before its run.
struct StandIns {
  u32 next = 0;                // buffers handed out by 0x342FB0
  std::vector<u32> seen_190;   // the word at 0x70000190 as each 0x344030 call finds it
  std::vector<u16> count_set;  // what 0x344030 of pass k stores as the sprite count, where given
  bool unwritten = false;      // 0x340000 answers every entry as a miss
};
StandIns g_stand_ins;

// Buffer k as handed out by call k of 0x342FB0, counted from 0; buffer(3) is 0x70002600. The
// fixtures fill eight of them, up to 0x70003000, so a test may use k from 0 to 7.
u32 buffer(u32 k) { return kBuffers + kBufferStep * k; }

}  // namespace

void unit_00340000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x340000>;
  // A miss returns before stub_enter, so the call is not recorded. The halting tests rely on that
  // when they list the calls made.
  if (g_stand_ins.unwritten) {
    static_cast<void>(kit::missing_step<I>(c, e, d));
    return;
  }
  // Entry numbers start at 1; a number outside 1 to I::count gives target 0, which matches none of
  // the special answers below.
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  harness::stub_enter(c, target, d);
  // The answer is written after stub_enter, so it stands in v0 whatever the recording did to the
  // registers.
  if (target == 0x342FB0) c.gpr[ee_regs::v0].lo = buffer(g_stand_ins.next++);
  if (target == 0x343F08) {
    const u32 kind = static_cast<u32>(c.gpr[ee_regs::a0].lo);
    c.gpr[ee_regs::v0].lo = kDescriptors + 24 * kind;
    // a0 is given a known value as well: for kind 5 the routine leaves 24 x 5 = 120 there and the
    // descriptor address 0x8BF418 in v0.
    c.gpr[ee_regs::a0].lo = 24 * kind;
  }
}
HARNESS_UNIT_STEP(00340000)

void unit_00344000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x344000>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  // The word is read and the count stored before the call is recorded, so seen_190 holds what the
  // caller had placed there by the time of the call.
  if (target == 0x344030) {
    u32 w;
    std::memcpy(&w, ps2::ee_scratchpad + 0x190, 4);
    // The length before the push is the pass number from 0. Passes beyond the end of count_set
    // leave the sprite count alone.
    const std::size_t pass = g_stand_ins.seen_190.size();
    g_stand_ins.seen_190.push_back(w);
    if (pass < g_stand_ins.count_set.size()) {
      const u16 n = g_stand_ins.count_set[pass];
      std::memcpy(ps2::ee_ram + kCount, &n, 2);
    }
  }
  harness::stub_enter(c, target, d);
}
HARNESS_UNIT_STEP(00344000)

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x3A8000>;
using u19_effects::host;

constexpr u32 kTracks = 0x8D5E20, kList = 0x8D6AA0, kEntryBytes = 0x60;
// kBufferWord is the template's own word +0x90, so a store to one is a store to the other. The
// flush tests have to allow for this when they compare the whole template.
constexpr u32 kTemplate = 0x70000100, kBufferWord = 0x70000190;
constexpr u32 kResetAll = 0x3A87E8, kResetSlot = 0x3A8848, kQuad = 0x3A88B0, kFlush = 0x3A8B10;
constexpr u32 kAreaSetUp = 0x35D480, kSwitch = 0x342FB0, kPrepare = 0x344030, kDescriptor = 0x343F08,
              kSend = 0x343178;

// The h helpers go through host, which the tests use for the 0x7000xxxx addresses of the template
// and the buffers. Copying with memcpy puts no alignment demand on the address.
u64 rd64h(u32 a) {
  u64 v;
  std::memcpy(&v, host(a), 8);
  return v;
}
u32 rd32h(u32 a) {
  u32 v;
  std::memcpy(&v, host(a), 4);
  return v;
}
void wr32h(u32 a, u32 v) { std::memcpy(host(a), &v, 4); }

class Flush : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    g_stand_ins = {};
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
    std::memset(ps2::ee_scratchpad, 0, ps2::kScratchpadSize);
  }
  void TearDown() override { g_stand_ins = {}; }
};

// Every stand-in's state anew: each mode's run starts from the same answers.
void fresh_stand_ins() {
  // Only the results of a run are restarted. count_set and unwritten must survive, since tests set
  // them before the run and this is called from the init callback during it.
  g_stand_ins.next = 0;
  g_stand_ins.seen_190.clear();
}

// ---- the track resets -------------------------------------------------------------------------------

constexpr u32 track(u32 slot, u32 t) { return kTracks + 32 * slot + 16 * t; }

// Every byte of the table distinct, a mark on each side of it.
void track_table() {
  // The factor 3 is odd, so the 0x80 values stay distinct even though the sum wraps past 0xFF. A
  // track copied to or from the wrong place therefore shows up.
  for (u32 i = 0; i < 0x80; ++i) ram(kTracks)[i] = static_cast<u8>(0x81 + 3 * i);
  std::memset(ram(kTracks - 16), 0xA5, 16);
  std::memset(ram(kTracks + 0x80), 0x5A, 16);
}

// The fields a reset writes: state, position and step, nothing else.
harness::Spans reset_fields(u32 first_slot, u32 slots) {
  harness::Spans w;
  // Each track gives two spans with gaps at +2 and +0x0C. For slot 2, track 0 they are 2 bytes at
  // 0x8D5E60 and 8 bytes at 0x8D5E64.
  for (u32 s = first_slot; s < first_slot + slots; ++s)
    for (u32 t = 0; t < 2; ++t) w.insert(w.end(), {{track(s, t), 2}, {track(s, t) + 4, 8}});
  return w;
}

// Each slot's tracks are reset or hold their fixture bytes; the halfword +2
// and the frame count +0x0C stay in any case.
void expect_tracks(u32 reset_mask) {
  // The fixture is computed again rather than saved, so the formula must stay the same as in
  // track_table. Bit s of reset_mask stands for slot s; 0x4 expects slot 2 at rest and the other
  // three unchanged.
  std::array<u8, 0x80> fixture;
  for (u32 i = 0; i < 0x80; ++i) fixture[i] = static_cast<u8>(0x81 + 3 * i);
  for (u32 s = 0; s < 4; ++s)
    for (u32 t = 0; t < 2; ++t) {
      SCOPED_TRACE(testing::Message() << "slot " << s << " track " << t);
      const u32 r = track(s, t), off = r - kTracks;
      std::array<u8, 16> want;
      std::memcpy(want.data(), fixture.data() + off, 16);
      if (reset_mask & (1u << s)) {
        const u32 step = 0x100;
        std::memset(want.data(), 0, 2);
        std::memset(want.data() + 4, 0, 4);
        std::memcpy(want.data() + 8, &step, 4);
      }
      EXPECT_EQ(std::memcmp(ram(r), want.data(), 16), 0)
          << "state " << rd16(r) << " position " << rd32(r + 4) << " step " << rd32(r + 8);
    }
  for (u32 i = 0; i < 16; ++i) {
    EXPECT_EQ(ram(kTracks - 16)[i], 0xA5);
    EXPECT_EQ(ram(kTracks + 0x80)[i], 0x5A);
  }
}

TEST_F(Flush, TheFullResetPutsEveryTrackOfTheFourSlotsAtRest) {
  // The watched region starts 16 bytes before the table and is 0xA0 long, which takes in the 0x80
  // table bytes and both marks.
  const harness::Outcome o = harness::checked_run(
      kResetAll, {.init = from_marked(kSp, kGp, [](EeContext&) { track_table(); }),
                  .memory = {{ram(kTracks - 16), 0xA0}},
                  .writes = reset_fields(0, 4)});
  expect_tracks(0xF);
  EXPECT_TRUE(o.calls.empty());
  EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v1, a0, a1, a2, a3, t0, t2}));
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  // 6, then four slots of 2 + 2 x 6 + 3, then the return
  EXPECT_EQ(o.cycles, 6u + 4u * (2u + 2u * 6u + 3u) + 2u);
}

TEST_F(Flush, TheSlotResetActsOnlyForSlotsZeroToThreeUnsigned) {
  // The routine compares the whole 64-bit register without sign. This is why -1 and the value with
  // bit 32 set are both refused, although the low word of the latter is the valid slot 1.
  const struct {
    const char* what;
    u64 slot;
    u32 mask;  // slots reset
  } cases[] = {
      {"slot 0", 0, 0x1},
      {"slot 1", 1, 0x2},
      {"slot 2", 2, 0x4},
      {"slot 3", 3, 0x8},
      {"slot 4", 4, 0},
      {"slot 0x7FFFFFFF", 0x7FFFFFFF, 0},
      {"-1", ~0ull, 0},
      {"-0x80000000", sx(0x80000000), 0},
      {"1 with bit 32 set", 0x0000000100000001ull, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(
        kResetSlot, {.init = from_marked(kSp, kGp,
                                         [&k](EeContext& c) {
                                           track_table();
                                           c.gpr[a0].lo = k.slot;
                                         }),
                     .memory = {{ram(kTracks - 16), 0xA0}},
                     .writes = k.mask ? reset_fields(static_cast<u32>(k.slot), 1) : harness::Spans{}});
    expect_tracks(k.mask);
    EXPECT_EQ(o.ctx.gpr[a0].lo, k.slot);
    // The shift by 5 works on the low word even for a refused slot: 1 with bit 32 set leaves 32 in
    // v1. For an accepted slot v1 ends one past its two tracks, so slot 1 gives 32 + 0x8D5E20 + 32
    // = 0x8D5E60, the start of slot 2.
    EXPECT_EQ(o.ctx.gpr[v1].lo, sx(static_cast<u32>(k.slot) << 5) + (k.mask ? kTracks + 32 : 0));
    if (k.mask) {
      EXPECT_EQ(o.ctx.gpr[at].lo, 2u) << "the counter in at";
      EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0, a1, at}));
      // An accepted slot costs 3 + 5 + 14 + 2 = 24 cycles, with 7 for each of its two tracks; a
      // refused one costs 5.
      EXPECT_EQ(o.cycles, 3u + 5u + 2u * 7u + 2u);
    } else {
      EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0}));
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
      EXPECT_EQ(o.cycles, 3u + 2u);
    }
  }
}

// ---- the sprite quad --------------------------------------------------------------------------------

// A queued sprite: x and y above 0xFFFF where their low halfwords must be
// all that reaches XYZ2, z with the sign bit set.
struct Sprite {
  u16 kind, frame;
  u32 rows[4][3];  // x, y, z of each corner
  u8 colour[4];
};

// The first sprite has bit 15 set in both kind and frame, so a sign-extending load would give a
// different argument. The low three bits of the kinds, 7, 5 and 2, must stay different because
// descriptors builds its bytes from them.
constexpr Sprite kSprites[] = {
    {0x8017,
     0xFFFE,
     {{0x0001ABC0, 0xFFFF8010, 0x80000001},
      {0x00027FF0, 0x00018020, 0x7FFFFFFF},
      {0xFFFF0000, 0x0010FFFF, 0x00012345},
      {0x12340010, 0xABCD0F00, 0xFFFFFFFF}},
     {0x11, 0x92, 0x33, 0xF4}},
    {0x0005,
     0x0001,
     {{0x00100101, 0x00200202, 0x1003}, {0x00300304, 0x00400405, 0x2006}, {0x00500507, 0x00600608, 0x3009},
      {0x0070070A, 0x0080080B, 0x400C}},
     {0xFF, 0x00, 0x80, 0x7F}},
    {0x0002,
     0x0003,
     {{0x11, 0x22, 0x33}, {0x44, 0x55, 0x66}, {0x77, 0x88, 0x99}, {0xAA, 0xBB, 0xCC}},
     {0x01, 0x02, 0x03, 0x04}},
};

constexpr u32 kRows = 0x600000, kColour = 0x600101;  // the colour at an odd address
constexpr u32 kTemplateBytes = 0x140;

u64 xyz(const Sprite& s, u32 v) {
  // Both coordinates are masked to 16 bits before they are joined, and all of z goes in the upper
  // word. Corner 0 of the first sprite gives 0x800000018010ABC0.
  return (s.rows[v][0] & 0xFFFFu) | (s.rows[v][1] & 0xFFFFu) << 16 | u64{s.rows[v][2]} << 32;
}
u64 rgbaq(const Sprite& s) {
  // The alpha byte is the constant 0x80 and Q is 1.0. The sprite's fourth colour byte is not used
  // here; it goes to ALPHA's FIX field in patched. The first sprite gives 0x3F80000080339211.
  return u64{s.colour[0]} | u64{s.colour[1]} << 8 | u64{s.colour[2]} << 16 | u64{0x80} << 24 | u64{0x3F800000} << 32;
}
u32 descriptor(u16 kind) { return kDescriptors + 24u * kind; }

// The 24 bytes of each kind's descriptor distinct; TEX0 is the doubleword +0x10.
void descriptors() {
  // Kinds 2, 5 and 7 get bytes starting at 0x70, 0xB8 and 0xE8, runs of 24 that do not overlap, so
  // a TEX0 taken from the wrong descriptor or offset cannot match.
  for (const Sprite& s : kSprites)
    for (u32 i = 0; i < 24; ++i) ram(descriptor(s.kind))[i] = static_cast<u8>(0x40 + 24 * (s.kind & 7) + i);
}

// The template's bytes before a run: distinct, all ones or all zeros; its
// word +0x90 names the buffer; every buffer holds 0xCD.
enum class Fill { distinct, ones, zeros };
void template_bytes(Fill f, u32 buffer_word) {
  for (u32 i = 0; i < kTemplateBytes; ++i)
    host(kTemplate)[i] = f == Fill::distinct ? static_cast<u8>(0x30 + i) : f == Fill::ones ? 0xFF : 0x00;
  // The buffer word goes in after the fill, which would otherwise overwrite it. The 0xCD bytes in
  // the buffers are what the untouched and past-the-packet checks look for.
  wr32h(kTemplate + 0x90, buffer_word);
  std::memset(host(kBuffers), 0xCD, 8 * kBufferStep);
}
std::array<u8, kTemplateBytes> template_now() {
  std::array<u8, kTemplateBytes> t;
  std::memcpy(t.data(), host(kTemplate), kTemplateBytes);
  return t;
}

// The template after one quad: corners, colours and S, T of the four
// vertices, ALPHA's bits 0-7 and its FIX byte; the rest as it was.
std::array<u8, kTemplateBytes> patched(std::array<u8, kTemplateBytes> t, const Sprite& s) {
  auto put = [&t](u32 off, u64 v) { std::memcpy(t.data() + off, &v, 8); };
  // S is the low float and T the high one, with 0x3F800000 being 1.0. The corners therefore run
  // (0,0), (1,0), (0,1), (1,1).
  const u64 st[4] = {0, 0x3F800000, 0x3F80000000000000ull, 0x3F8000003F800000ull};
  for (u32 v = 0; v < 4; ++v) {
    put(0xA0 + 32 * v, xyz(s, v));
    put(0xA8 + 32 * v, rgbaq(s));
    put(0xB0 + 32 * v, st[v]);
  }
  u64 alpha;
  std::memcpy(&alpha, t.data() + 0xB8, 8);
  // Only bits 0-7 and 32-39 are replaced. With the first sprite, whose fourth colour byte is 0xF4,
  // an all-ones word becomes 0xFFFFFFF4FFFFFF68 and an all-zeros word 0x000000F400000068.
  alpha = (alpha & ~0xFF000000FFull) | 0x68 | u64{s.colour[3]} << 32;
  put(0xB8, alpha);
  return t;
}

// The packet, word for word, for a template in its patched state.
std::array<u64, 24> packet(const Sprite& s, const std::array<u8, kTemplateBytes>& t) {
  // ALPHA is taken from the template, so the caller has to pass the patched one. The 24
  // doublewords make 12 quadwords: the DMA tag, then the 11 it counts, which are a GIF tag, five
  // register rows, a second GIF tag and four vertices.
  u64 alpha, tex0;
  std::memcpy(&alpha, t.data() + 0xB8, 8);
  std::memcpy(&tex0, ram(descriptor(s.kind) + 0x10), 8);
  return {0x000000001000000Bull, 0x5000000B11000000ull,  // DMA CNT 11; VIF FLUSH, DIRECT 11
          0x112A400000000005ull, 0xE,                     // GIF tag: NLOOP 5, PRE, PRIM 0x254, A+D
          tex0,                  0x07,                    // TEX0_2
          alpha,                 0x43,                    // ALPHA_2
          0x53005,               0x48,                    // TEST_2
          5,                     0x09,                    // CLAMP_2
          rgbaq(s),              0x01,                    // RGBAQ
          0x8400000000008001ull, 0x52525252,              // GIF tag: REGLIST ST, XYZ2 x 4, EOP
          0,                     xyz(s, 0),
          0x3F800000,            xyz(s, 1),
          0x3F80000000000000ull, xyz(s, 2),
          0x3F8000003F800000ull, xyz(s, 3)};
}

void expect_packet_at(u32 b, const Sprite& s, const std::array<u8, kTemplateBytes>& t) {
  const std::array<u64, 24> want = packet(s, t);
  for (u32 i = 0; i < 24; ++i) EXPECT_EQ(rd64h(b + 8 * i), want[i]) << "packet doubleword " << i;
  // The doubleword at +0xC0 must still hold the fill, so a packet one doubleword too long fails
  // here.
  EXPECT_EQ(rd64h(b + 0xC0), 0xCDCDCDCDCDCDCDCDull) << "past the packet";
}

void expect_buffer_untouched(u32 b) {
  for (u32 i = 0; i < kBufferStep; ++i)
    if (host(b)[i] != 0xCD) {
      ADD_FAILURE() << "buffer 0x" << std::hex << b << " written at +0x" << i;
      // Stops at the first changed byte, so one stray packet gives one failure and not hundreds.
      return;
    }
}

// Where one quad may store: the patched fields of the template and its packet.
harness::Spans quad_writes(u32 b) {
  // The 8 bytes at +0xB8 follow vertex 0's 24 bytes. The matching gaps after the other vertices,
  // +0xD8, +0xF8 and +0x118, are left out because the quad patches ALPHA in one place only.
  harness::Spans w = {{kTemplate + 0xB8, 8}, {b, 0xC0}};
  for (u32 v = 0; v < 4; ++v) w.push_back({kTemplate + 0xA0 + 32 * v, 24});
  return w;
}

void place_rows(u32 at, const Sprite& s) {
  for (u32 r = 0; r < 4; ++r) {
    for (u32 k = 0; k < 3; ++k) wr32(at + 16 * r + 4 * k, s.rows[r][k]);
    // Each row is 16 bytes long but only three words are used. The fourth holds a recognisable
    // value that would show up in the packet if it were copied.
    wr32(at + 16 * r + 12, 0xBAD00000 + r);  // not copied
  }
}

TEST_F(Flush, TheQuadPatchesTheTemplateAndSendsItsPacketWordForWord) {
  const Sprite& s = kSprites[0];
  // Each fill shows a different mistake: distinct bytes reveal a store at the wrong offset, ones a
  // bit that was not cleared, and zeros a bit that was not set.
  for (Fill f : {Fill::distinct, Fill::ones, Fill::zeros}) {
    SCOPED_TRACE(static_cast<int>(f));
    std::array<u8, kTemplateBytes> before{};
    const harness::Outcome o = harness::checked_run(
        kQuad, {.init = from_marked(kSp, kGp,
                                    [&](EeContext& c) {
                                      fresh_stand_ins();
                                      descriptors();
                                      template_bytes(f, buffer(0));
                                      // Taken after the template is filled and before the routine
                                      // runs, since patched needs the state the quad started from.
                                      before = template_now();
                                      place_rows(kRows, s);
                                      // Puts one 0xEE byte on each side of the four colour bytes,
                                      // so a load that is off by one picks up a wrong colour.
                                      std::memset(ram(kColour - 1), 0xEE, 6);
                                      std::memcpy(ram(kColour), s.colour, 4);
                                      c.gpr[a0].lo = s.kind;
                                      c.gpr[a1].lo = kRows;
                                      c.gpr[a2].lo = kColour;
                                      c.gpr[a3].lo = kTemplate;
                                    }),
                .memory = {{ps2::ee_scratchpad, ps2::kScratchpadSize}},
                .writes = quad_writes(buffer(0))});
    const std::array<u8, kTemplateBytes> after = patched(before, s);
    EXPECT_EQ(template_now(), after);
    expect_packet_at(buffer(0), s, after);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kDescriptor, kSend}));
    EXPECT_EQ(o.calls[0].a[0], s.kind);
    EXPECT_EQ(o.calls[1].a[0], buffer(0));
    // The length is in quadwords: 12 x 16 = 0xC0 bytes, the size of the packet.
    EXPECT_EQ(o.calls[1].a[1], 12u);
    EXPECT_EQ(o.calls[1].depth + 1, o.calls[0].depth) << "the send is a jump at the quad's own depth";
    // The list names the registers that need not keep their marks; a1, for one, goes in as kRows
    // and comes out as 12. sp and ra are on it too and so are checked separately below.
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0, a1, a2, a3, t0, at}));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
    EXPECT_EQ(o.ctx.gpr[a2].lo, kColour);
    EXPECT_EQ(o.ctx.gpr[a3].lo, kTemplate);
    EXPECT_EQ(o.ctx.gpr[a1].lo, 12u);
    // The sum is 178 cycles, with 11 for each of the four vertices. The flush tests count the same
    // 178 for every sprite.
    EXPECT_EQ(o.cycles, 60u + 4u * 11u + 5u + 69u);
  }
}

// ---- the sprite-list flush --------------------------------------------------------------------------

constexpr u32 entry(u32 i) { return kList + kEntryBytes * i; }

// Entry i of the list: kind, frame, the corner rows, the colour; the other
// bytes distinct.
void place_entry(u32 i, const Sprite& s) {
  // The whole entry is filled first and the real fields are laid over it, so a read from an unused
  // offset gives a value that belongs to no field.
  for (u32 k = 0; k < kEntryBytes; ++k) ram(entry(i))[k] = static_cast<u8>(0xE0 + 7 * i + k);
  wr16(entry(i), s.kind);
  wr16(entry(i) + 2, s.frame);
  place_rows(entry(i) + 0x10, s);
  std::memcpy(ram(entry(i) + 0x50), s.colour, 4);
}

void list_fixture(u16 count) {
  fresh_stand_ins();
  descriptors();
  template_bytes(Fill::distinct, 0x70003F00);
  // Must come after template_bytes, which writes the same word. An empty flush has to leave 0x7777
  // here, and a pass replaces it with its buffers.
  wr32h(kBufferWord, 0x7777);
  for (u32 i = 0; i < 3; ++i) place_entry(i, kSprites[i]);
  // The halfwords on both sides of the count are marked, so clearing it with a store wider than 16
  // bits is noticed.
  wr16(kCount - 2, 0x9999);
  wr16(kCount, count);
  wr16(kCount + 2, 0x9999);
}

harness::Spans flush_writes(u32 passes) {
  harness::Spans w = {{kCount, 2}, {kBufferWord, 4}};
  // Each pass takes two buffers and the packet goes into the second, so pass i may write buffer(2
  // * i + 1). The even buffers are given no span.
  for (u32 i = 0; i < passes; ++i) w = w + quad_writes(buffer(2 * i + 1));
  return w;
}

std::vector<harness::Region> flush_memory() {
  return {{ps2::ee_scratchpad, ps2::kScratchpadSize}, {ram(kCount - 2), 6}, {ram(kList), 3 * kEntryBytes}};
}

TEST_F(Flush, AnEmptyListSendsNothingAndLeavesThroughTheEpilogue) {
  const harness::Outcome o =
      harness::checked_run(kFlush, {.init = from_marked(kSp, kGp, [](EeContext&) { list_fixture(0); }),
                                    .memory = flush_memory()});
  EXPECT_TRUE(o.calls.empty()) << "not even 0x35D480";
  // With an empty list the only stores allowed are those to the routine's own stack frame, the
  // 0x30 bytes below the entry sp.
  for (const harness::Span& st : o.stores) {
    EXPECT_GE(st.addr, kSp - 0x30) << std::hex << st.addr;
    EXPECT_LT(st.addr, kSp);
  }
  EXPECT_EQ(rd16(kCount), 0);
  EXPECT_EQ(rd32h(kBufferWord), 0x7777u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0}));
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.cycles, 7u + 5u);
}

TEST_F(Flush, TwoEntriesGoOutInOrderWithTheCallsAndStoresOfEachPass) {
  std::array<u8, kTemplateBytes> before{};
  const harness::Setup setup{.init = from_marked(kSp, kGp,
                                                 [&before](EeContext&) {
                                                   list_fixture(2);
                                                   before = template_now();
                                                 }),
                             .memory = flush_memory(),
                             .writes = flush_writes(2)};
  const harness::Outcome o = harness::checked_run(kFlush, setup);
  // The area set-up is called once, before the first pass. Each pass then makes five calls, so
  // pass i starts at call 1 + 5 * i.
  const std::vector<u32> want = {kAreaSetUp, kSwitch, kPrepare, kSwitch, kDescriptor, kSend,
                                 kSwitch,    kPrepare, kSwitch, kDescriptor, kSend};
  ASSERT_EQ(call_targets(o), want);
  const u32 d = o.calls[0].depth;
  EXPECT_EQ(o.calls[0].a[0], 2u);
  EXPECT_EQ(o.calls[0].a[1], 0x120u);
  for (u32 i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const Sprite& s = kSprites[i];
    const harness::StubCall* pass = &o.calls[1 + 5 * i];
    EXPECT_EQ(pass[1].a[0], s.kind) << "the kind zero-extended";
    EXPECT_EQ(pass[1].a[1], s.frame) << "the frame zero-extended";
    EXPECT_EQ(pass[1].a[2], buffer(2 * i)) << "the first buffer";
    EXPECT_EQ(pass[3].a[0], s.kind);
    EXPECT_EQ(pass[4].a[0], buffer(2 * i + 1)) << "the second buffer is sent";
    EXPECT_EQ(pass[4].a[1], 12u);
    for (u32 k : {0u, 1u, 2u}) EXPECT_EQ(pass[k].depth, d);
    EXPECT_EQ(pass[3].depth, d + 1) << "0x343F08 is called from the quad";
    EXPECT_EQ(pass[4].depth, d) << "the quad's jump";
  }
  // 0x344030 finds the first buffer of its pass stored; the second stays
  EXPECT_EQ(g_stand_ins.seen_190, (std::vector<u32>{buffer(0), buffer(2)}));
  EXPECT_EQ(rd32h(kBufferWord), buffer(3));
  const std::array<u8, kTemplateBytes> first = patched(before, kSprites[0]);
  // The second quad works on the template the first one left, so the patches are chained. Bits of
  // ALPHA outside the two replaced bytes carry over from pass to pass.
  std::array<u8, kTemplateBytes> second = patched(first, kSprites[1]);
  const u32 last = buffer(3);
  std::memcpy(second.data() + 0x90, &last, 4);  // the buffer word is the template's +0x90
  expect_packet_at(buffer(1), kSprites[0], first);
  expect_packet_at(buffer(3), kSprites[1], second);
  expect_buffer_untouched(buffer(0));
  expect_buffer_untouched(buffer(2));
  expect_buffer_untouched(buffer(5));
  EXPECT_EQ(template_now(), second);
  EXPECT_EQ(rd16(kCount), 0);
  EXPECT_EQ(rd16(kCount - 2), 0x9999);
  EXPECT_EQ(rd16(kCount + 2), 0x9999);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0, a1, a2, a3, t0, at}));
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  // This comes to 16 + 46 + 5 + 356 = 423 cycles, of which 178 per sprite belong to the quad. The
  // own count on the next line covers the flush alone up to 0x3A8BC0 and so leaves out the quads
  // and the final 5.
  EXPECT_EQ(o.cycles, 16u + 2u * 23u + 5u + 2u * 178u);
  EXPECT_EQ(harness::own_cycles(kFlush, kFlush, 0x3A8BC0, setup).own, 16u + 2u * 23u);
}

// A callee that changes the count changes the number of passes; the count
// is unsigned.
TEST_F(Flush, TheCountIsReadAgainAfterEveryPass) {
  // In the last case 0x8002 read as signed would be negative and end the loop after one pass. Read
  // unsigned it allows a second pass, in which the count becomes 2 and the loop ends. No case goes
  // beyond three passes, as the fixture has three entries.
  const struct {
    const char* what;
    u16 count;
    std::vector<u16> set_by_pass;  // the count 0x344030 leaves in pass k
    u32 passes;
  } cases[] = {
      {"two, left alone", 2, {}, 2},
      {"one, raised to three", 1, {3}, 3},
      {"three, lowered to one", 3, {1}, 1},
      {"one, raised past 0x7FFF, then to two", 1, {0x8002, 2}, 2},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    // Set after reset_run and before the run. The init callback leaves it in place, so the same
    // counts are stored whenever the run is started again.
    g_stand_ins.count_set = k.set_by_pass;
    const harness::Outcome o = harness::checked_run(
        kFlush, {.init = from_marked(kSp, kGp, [&k](EeContext&) { list_fixture(k.count); }),
                 .memory = flush_memory(),
                 .writes = flush_writes(k.passes)});
    u32 sends = 0;
    for (u32 t : call_targets(o)) sends += t == kSend;
    EXPECT_EQ(sends, k.passes);
    EXPECT_EQ(g_stand_ins.next, 2 * k.passes);
    for (u32 i = 0; i < k.passes; ++i) {
      SCOPED_TRACE(i);
      // Call 0 is the area set-up and the first call of a pass is the buffer switch, so the extra
      // 1 picks the call of 0x344030, whose a0 is the entry's kind.
      EXPECT_EQ(o.calls[1 + 5 * i + 1].a[0], kSprites[i].kind);
    }
    EXPECT_EQ(rd16(kCount), 0);
    EXPECT_EQ(o.cycles, 16u + k.passes * (23u + 178u) + 5u);
  }
}

// ---- calls into the unwritten routines of unit 0x340000 -----------------------------------------------

TEST_F(Flush, CallsIntoUnwrittenRoutinesHaltNamingTheCalleeAndTheReturnPoint) {
  g_stand_ins.unwritten = true;
  {
    SCOPED_TRACE("the flush");
    const harness::Outcome o = halting_run::run(
        kFlush,
        {.init = from_marked(kSp, kGp, [](EeContext&) { list_fixture(1); }),
         .memory = flush_memory(),
         .writes = flush_writes(1)},
        halting_run::missing_code(kSwitch, 0x3A8B50));
    EXPECT_EQ(call_targets(o), std::vector<u32>{kAreaSetUp});
    // The count is cleared only after the last pass, so a run that halts in its first pass leaves
    // it at 1.
    EXPECT_EQ(rd16(kCount), 1);
  }
  {
    SCOPED_TRACE("the quad");
    const harness::Outcome o = halting_run::run(kQuad,
                                                {.init = from_marked(kSp, kGp,
                                                                     [](EeContext& c) {
                                                                       list_fixture(1);
                                                                       c.gpr[a0].lo = kSprites[0].kind;
                                                                       c.gpr[a1].lo = entry(0) + 0x10;
                                                                       c.gpr[a2].lo = entry(0) + 0x50;
                                                                       c.gpr[a3].lo = kTemplate;
                                                                     }),
                                                 .memory = flush_memory(),
                                                 .writes = quad_writes(0x70003F00)},
                                                halting_run::missing_code(kDescriptor, 0x3A89E0));
    EXPECT_TRUE(o.calls.empty());
  }
}

// ---- the entries ------------------------------------------------------------------------------------

TEST_F(Flush, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> entries =
      harness::entries_in<L>({{0x3A87E8, 0x3A8890}, {0x3A88B0, 0x3A8B08}, {0x3A8B10, 0x3A8BC0}});
  EXPECT_EQ(entries.size() - 1, 5u + 3u + 7u);
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         list_fixture(1);
                                         track_table();
                                         wr32h(kBufferWord, buffer(7));
                                         // An entry in the middle of a routine skips the code that
                                         // saves registers, yet the epilogue still loads them from
                                         // the frame. Filling 0x40 bytes from sp with 0x1000 gives
                                         // it the usual return address wherever ra is kept.
                                         for (u32 off = 0; off < 0x40; off += 8) wr64(kSp + off, 0x1000);
                                         const u32 at_label = harness::sweep_address();
                                         const std::pair<u32, u64> regs[] = {
                                             {v0, buffer(6)}, {v1, kTracks}, {a0, 0x100}, {a1, 0},
                                             {a2, 4},         {a3, 0},       {t0, kTracks}, {t2, 2},
                                             {at, 0},         {s0, kList},   {s1, 0},       {s2, 5}};
                                         for (const auto& [r, v] : regs) c.gpr[r].lo = v;
                                         // 0x100 is the step a reset writes. The default set above
                                         // has it in a0, while this label in the slot reset is
                                         // given it in a1.
                                         if (at_label == 0x3A8868) c.gpr[a1].lo = 0x100;
                                         if (at_label >= 0x3A88B0 && at_label < 0x3A8B08) {
                                           c.gpr[a1].lo = entry(0) + 0x10;
                                           c.gpr[a2].lo = entry(0) + 0x50;
                                           c.gpr[a3].lo = kTemplate;
                                         }
                                         // 0x8D0000 is the upper half of the list address
                                         // 0x8D6AA0; at this label s0 starts from that half
                                         // instead of the full address.
                                         if (at_label == 0x3A8B3C) c.gpr[s0].lo = 0x8D0000;
                                         if (at_label == 0x3A89A0) {
                                           c.gpr[v1].lo = 0;
                                           c.gpr[a1].lo = entry(0) + 0x10;
                                           c.gpr[t0].lo = kTemplate;
                                           c.gpr[s0].lo = kTemplate;
                                         }
                                         // This is the return point of the descriptor call, so v0
                                         // must hold what 0x343F08 would have answered, here for
                                         // kind 5, with the template in s0 and the packet buffer
                                         // in s1.
                                         if (at_label == 0x3A89E0) {
                                           c.gpr[v0].lo = descriptor(5);
                                           c.gpr[s0].lo = kTemplate;
                                           c.gpr[s1].lo = buffer(7);
                                         }
                                       }),
                   .writes = {{kTracks, 0x80}, {kCount, 2}, {0x70000000, 0x4000}},
                   .frame = 0x40};
  const std::vector<std::string> failures = harness::sweep_entries<L>(entries, s);
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

}  // namespace
