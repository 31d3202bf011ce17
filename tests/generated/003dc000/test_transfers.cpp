// The GS register send and the image-transfer routines of unit 0x3DC000:
// the packet patch's length, BITBLTBUF and TRXPOS; the slot build and the
// descriptor table's set-up from the game's two packs (fixtures here, read
// through the real pack lookup of unit 0x364000); the queuing of exactly
// the descriptors each routine names with their byte counts as quadwords
// rounded toward zero; the register send's twelve calls in order, its FLUSH
// code and the line coefficients; and the charges of each routine.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/memory.h"
#include "tests/generated/common/host_float.h"
#include "tests/generated/common/services_test.h"

namespace {

using namespace services_test;
using U = kit::UnitInfo<0x3DC000>;

// The routines stand in address order, so a neighbour's start doubles as the end of a range when
// own_cycles splits the charge: kSlot up to kTextures is the slot build's own code, and kPatch up
// to kSlot is the patch.
constexpr u32 kSend = 0x3DE6C0, kPatch = 0x3DE7E8, kSlot = 0x3DE850, kTextures = 0x3DE930, kPair = 0x3DEB80,
              kFirst = 0x3DEC20, kEnd = 0x3DECE0;
constexpr u32 kQueue = 0x399820, kTexFlush = 0x3CD998, kTex1 = 0x3CD918, kTestAlpha = 0x3CD868;
// Each descriptor is two words, the packet's address and its length in bytes, so 14 * 8 = 0x70.
// The first 0x20 bytes are two slots of two descriptors for 0x3DE850; the rest, from 0x1FC4990, is
// filled by 0x3DE930.
constexpr u32 kTable = 0x1FC4970, kTableBytes = 0x70;  // fourteen descriptors
constexpr u32 kAddressWords = 0x46AF40;
constexpr u32 kPack1 = 0x4567A0, kPack2 = 0x457380;
constexpr u8 kTableMark = 0xCD;

class Transfers : public Fixture<0x3DC000, 0x364000, 0x398000, 0x3CC000, 0x340000, 0x35C000, 0x404000> {};

// The BITBLTBUF and TRXPOS values the patch writes, from the registers as
// 64-bit values, the width taken as an unsigned 32-bit number.
u64 bitbltbuf(u64 spsm, u64 dpsm, u64 dbp, u64 width) {
  // The mask drops the sign extension of a 32-bit register value: 0xFFFFFFFF80000040 counts as
  // 0x80000040 and gives 0x2000001, while the usual width 0x100 gives 4.
  const u64 bw = (width & 0xFFFFFFFF) >> 6;
  // The same buffer width goes to source and destination. It is not cut to its field, so the
  // 0x2000001 of the bit-31 case also sets bit 41, inside the destination base, and loses its top
  // bit off the end in the upper copy. The routine has to match that spill exactly.
  return (spsm << 24) | (bw << 16) | (dbp << 32) | (bw << 48) | (dpsm << 56);
}
// The source corner is left at zero; just the destination's x and y are placed, at bits 32 and 48.
u64 trxpos(u64 dsax, u64 dsay) { return (dsax << 32) | (dsay << 48); }

// A transfer packet's header at p: every byte its own (from the address), the
// image tag's low word `tag`.
void write_packet(u32 p, u32 tag) {
  // A step of 7 is odd, so the 0x60 bytes of one header all differ modulo 256, and a value stored
  // at the wrong offset cannot pass for the old contents. The address term tells most packets
  // apart as well.
  for (u32 i = 0; i < 0x60; ++i) ram(p)[i] = static_cast<u8>((p >> 4) + i * 7 + 1);
  // This must follow the fill, which would otherwise overwrite the tag and with it the packet's
  // length.
  wr32(p + 0x50, tag);
}

// The header at p as write_packet left it but for the two values.
void expect_patched(u32 p, u32 tag, u64 blt, u64 pos) {
  SCOPED_TRACE(testing::Message() << std::hex << "packet 0x" << p);
  for (u32 i = 0; i < 0x60; ++i) {
    // The two patched doublewords are left out here and compared whole after the loop.
    if ((i >= 0x10 && i < 0x18) || (i >= 0x20 && i < 0x28)) continue;
    // The tag is unpacked in little-endian order: for 0x8002 the byte at +0x50 is 0x02 and the one
    // at +0x51 is 0x80.
    const u8 want = i >= 0x50 && i < 0x54 ? static_cast<u8>(tag >> (8 * (i - 0x50)))
                                          : static_cast<u8>((p >> 4) + i * 7 + 1);
    ASSERT_EQ(ram(p)[i], want) << "byte +" << i;
  }
  EXPECT_EQ(rd64(p + 0x10), blt) << "BITBLTBUF";
  EXPECT_EQ(rd64(p + 0x20), pos) << "TRXPOS";
}

// The length 0x3DE7E8 gives a packet whose image tag's low word is `tag`.
u32 length_of(u32 tag) { return ((tag << 4) & 0x7FFF0) + 0x60; }

// ---- 0x3DE7E8 ----------------------------------------------------------------------------------

TEST_F(Transfers, PatchWritesLengthBitbltbufTrxposAndGivesTheNextPacket) {
  // This is descriptor 7, at 0x38 into the table, so a store that strays either way lands on
  // marked bytes.
  constexpr u32 kDesc = 0x1FC49A8, kP = 0x240000;
  // The lengths are written by hand rather than computed, which lets the test check length_of as
  // well. Bits 0 to 14 of the tag count quadwords and 0x60 is the header: 0xFFFF8003 gives 3 * 16
  // + 0x60 = 0x90, with bit 15 and everything above it ignored.
  const struct {
    const char* what;
    u32 tag;
    u32 len;
    u64 a2, a3, t0, t1, t2, t3;
  } cases[] = {
      {"NLOOP 0", 0x00000000, 0x60, 0x14, 0x14, 0x3B40, 0, 4, 0x100},
      {"NLOOP 3, the tag's other bits set", 0xFFFF8003, 0x90, 0x0A, 0x0A, 0x3B40, 128, 238, 0x100},
      {"NLOOP 0x7FFF", 0x00007FFF, 0x80050, 0x14, 0x00, 0x3B40, 192, 200, 0x100},
      {"width with bit 31, taken unsigned", 0x80008001, 0x70, 0x00, 0x0A, 0x1234, 0x7FF, 0x7FF, sx(0x80000040)},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [&k](EeContext& c) {
                                                 std::memset(ram(kTable), kTableMark, kTableBytes);
                                                 write_packet(kP, k.tag);
                                                 c.gpr[a0].lo = kDesc;
                                                 c.gpr[a1].lo = kP;
                                                 c.gpr[a2].lo = k.a2;
                                                 c.gpr[a3].lo = k.a3;
                                                 c.gpr[t0].lo = k.t0;
                                                 c.gpr[t1].lo = k.t1;
                                                 c.gpr[t2].lo = k.t2;
                                                 c.gpr[t3].lo = k.t3;
                                               }),
                           .memory = {{ram(kP), 0x60}, {ram(kTable), kTableBytes}},
                           .writes = {{kDesc, 8}, {kP + 0x10, 8}, {kP + 0x20, 8}}};
    const harness::Outcome o = harness::checked_run(kPatch, s);
    // Later tests place packets and expect descriptor lengths through length_of, so it is held to
    // the literal lengths first.
    EXPECT_EQ(length_of(k.tag), k.len);
    EXPECT_EQ(rd32(kDesc), kP);
    EXPECT_EQ(rd32(kDesc + 4), k.len);
    for (u32 i = 0; i < kTableBytes; ++i)
      if (kTable + i < kDesc || kTable + i >= kDesc + 8) {
        ASSERT_EQ(ram(kTable)[i], kTableMark) << i;
      }
    expect_patched(kP, k.tag, bitbltbuf(k.a2, k.a3, k.t0, k.t3), trxpos(k.t1, k.t2));
    // The returned address is what lets a caller walk from an image packet to the palette packet
    // behind it without storing that address anywhere.
    EXPECT_EQ(o.ctx.gpr[v0].lo, kP + k.len) << "the next packet";
    EXPECT_EQ(o.ctx.gpr[v1].lo, bitbltbuf(k.a2, k.a3, k.t0, k.t3));
    EXPECT_TRUE(o.calls.empty());
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, sp, gp, ra}));
    EXPECT_EQ(o.cycles, 26u);
  }
  // Since the expectations above come from the helper, one literal pins the helper itself: 0x0A at
  // bit 56, width 0x100 >> 6 = 4 at bits 48 and 16, 0x3B40 at bit 32 and 0x14 at bit 24.
  EXPECT_EQ(bitbltbuf(0x14, 0x0A, 0x3B40, 0x100), 0x0A043B4014040000ull) << "the formula as the GS fields";
}

// ---- 0x3DE850 ----------------------------------------------------------------------------------

harness::Setup slot_setup(u32 n, u32 p1, u32 tag1, u32 tag2) {
  return {.init = from_marked(kSp, kGp,
                              [=](EeContext& c) {
                                std::memset(ram(kTable), kTableMark, kTableBytes);
                                write_packet(p1, tag1);
                                // The palette packet has to begin exactly where the image packet's
                                // length ends, because the routine is given no second address.
                                // With tag 3 that is 0x240000 + 0x90 = 0x240090; with tag 0x40 it
                                // is 0x241000 + 0x460.
                                write_packet(p1 + length_of(tag1), tag2);
                                // A distinctive result for the flush shows later that the routine
                                // hands it on in v0.
                                harness::script(kTexFlush, {.v0 = 0x77, .f0 = 0, .writes = {}});
                                c.gpr[a0].lo = n;
                                c.gpr[a1].lo = p1;
                              }),
          .memory = {{ram(p1), 0x200}, {ram(kTable), kTableBytes}},
          .writes = {{kTable + 16 * n, 16}, {p1 + 0x10, 8}, {p1 + 0x20, 8},
                     {p1 + length_of(tag1) + 0x10, 8}, {p1 + length_of(tag1) + 0x20, 8}}};
}

TEST_F(Transfers, SlotBuildsImageAndPaletteThenQueuesBothAndFlushes) {
  // The second case has a palette tag of 0, a packet that is all header: 0x60 bytes, queued as 6
  // quadwords.
  for (const auto& [n, p1, tag1, tag2] : {std::tuple{0u, 0x240000u, 3u, 2u}, std::tuple{1u, 0x241000u, 0x40u, 0u}}) {
    SCOPED_TRACE(testing::Message() << "slot " << n);
    // A slot takes 16 bytes, the image's descriptor followed by the palette's, so slot 1 starts at
    // descriptor 2.
    const u32 len1 = length_of(tag1), len2 = length_of(tag2), p2 = p1 + len1, d = kTable + 16 * n;
    const harness::Outcome o = harness::checked_run(kSlot, slot_setup(n, p1, tag1, tag2));
    EXPECT_EQ(rd32(d), p1);
    EXPECT_EQ(rd32(d + 4), len1);
    EXPECT_EQ(rd32(d + 8), p2);
    EXPECT_EQ(rd32(d + 12), len2);
    for (u32 i = 0; i < kTableBytes; ++i)
      if (kTable + i < d || kTable + i >= d + 16) {
        ASSERT_EQ(ram(kTable)[i], kTableMark) << i;
      }
    expect_patched(p1, tag1, bitbltbuf(0x14, 0x14, 0x3B40, 0x100), trxpos(0, 4));
    expect_patched(p2, tag2, bitbltbuf(0, 0, 0x3B40, 0x100), trxpos(0, 0));
    // Only stubbed routines appear in this list. The patch belongs to the unit under test and runs
    // for real, so its two calls show up through the patched headers and the cycle count instead.
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kQueue, kQueue, kTexFlush}));
    EXPECT_EQ(o.calls[0].a[0], p1);
    // Packet lengths built from a tag are multiples of 16, so this division is exact: 0x90 gives
    // 9. The rounding of other counts is tested with the hand-made tables further down.
    EXPECT_EQ(o.calls[0].a[1], len1 / 16);
    EXPECT_EQ(o.calls[1].a[0], p2);
    EXPECT_EQ(o.calls[1].a[1], len2 / 16);
    EXPECT_EQ(o.calls[2].a[0], 1u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x77u) << "the flush's result";
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    for (u32 r = s0; r <= s7; ++r) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
    EXPECT_EQ(harness::own_cycles(kSlot, kSlot, kTextures, slot_setup(n, p1, tag1, tag2)).own, 56u);
    // The patch is charged once for the image and once for the palette, and its 26 cycles do not
    // depend on the tag.
    EXPECT_EQ(harness::own_cycles(kSlot, kPatch, kSlot, slot_setup(n, p1, tag1, tag2)).own, 2 * 26u);
  }
}

// ---- 0x3DE930 ----------------------------------------------------------------------------------

// The two packs: items of an image packet followed by its palette packet.
struct Item {
  // Only the image's address is stored. The palette's address and the item's end follow from the
  // two tags, in the same way the routine finds them by chaining the patch's results.
  u32 at, image_tag, palette_tag;
  u32 palette() const { return at + length_of(image_tag); }
  u32 end() const { return palette() + length_of(palette_tag); }
};
// Item i of pack 1, then of pack 2.
const Item kItems1[] = {{kPack1 + 0x100, 2, 1}, {kPack1 + 0x400, 3, 0x8002}, {kPack1 + 0x800, 4, 1}};
// Items are spaced so that none runs into the next: item 1 needs 0xC0 + 0x80 = 0x140 bytes and has
// 0x200. Item 2 is there to be named by the address words and must stay unpatched.
const Item kItems2[] = {{kPack2 + 0x40, 5, 1}, {kPack2 + 0x200, 6, 2}, {kPack2 + 0x400, 1, 1}};

void write_packs() {
  // Both clears come before any other write because the ranges overlap: pack 1's 0x1000 bytes run
  // to 0x4577A0, past the start of pack 2 at 0x457380. Clearing pack 1 later would wipe pack 2's
  // directory and first items.
  std::memset(ram(kPack1), 0, 0x1000);
  std::memset(ram(kPack2), 0, 0x800);
  wr32(kPack1, 3);
  wr32(kPack2, 3);
  for (u32 i = 0; i < 3; ++i) {
    // A pack starts with its item count, followed by two words per item. The first is the item's
    // offset from the start of the pack, not an absolute address.
    wr32(kPack1 + 4 + 8 * i, kItems1[i].at - kPack1);
    // These values would lead far outside the pack if taken for an offset, so reading the wrong
    // word of an entry cannot go unnoticed.
    wr32(kPack1 + 8 + 8 * i, 0x5EED0000 + i);  // the item's other word
    wr32(kPack2 + 4 + 8 * i, kItems2[i].at - kPack2);
    wr32(kPack2 + 8 + 8 * i, 0x5EED0010 + i);
    for (const Item& it : {kItems1[i], kItems2[i]}) {
      write_packet(it.at, it.image_tag);
      write_packet(it.palette(), it.palette_tag);
    }
  }
}

// The four doublewords that patching one item changes: BITBLTBUF and TRXPOS in the image packet
// and again in the palette packet.
harness::Spans patched(const Item& it) {
  return {{it.at + 0x10, 8}, {it.at + 0x20, 8}, {it.palette() + 0x10, 8}, {it.palette() + 0x20, 8}};
}

harness::Setup textures_setup() {
  harness::Spans w = {{kTable, kTableBytes}, {kAddressWords, 16}};
  for (const Item& it : kItems1) w = w + patched(it);
  // Item 2 of the second pack is left out on purpose: its header is expected to stay as it was
  // built.
  w = w + patched(kItems2[0]) + patched(kItems2[1]);
  return {.init = from_marked(kSp, kGp,
                              [](EeContext&) {
                                std::memset(ram(kTable), kTableMark, kTableBytes);
                                std::memset(ram(kAddressWords), kTableMark, 16);
                                write_packs();
                              }),
          .memory = {{ram(kPack1), 0x1000}, {ram(kPack2), 0x800}, {ram(kTable), kTableBytes}, {ram(kAddressWords), 16}},
          .writes = w};
}

TEST_F(Transfers, TexturesFillTheFourteenDescriptorsAndTheAddressWordsInOrder) {
  const harness::Outcome o = harness::checked_run(kTextures, textures_setup());
  // Slots 0 and 1 (0x3DE850's) are left alone.
  for (u32 i = 0; i < 0x20; ++i) ASSERT_EQ(ram(kTable)[i], kTableMark) << i;
  // One row per patch call, in table order. Items 1 and 2 of the first pack share the image corner
  // (128, 200), and the two items of the second pack share both corners, so uploading one of such
  // a pair lands on the other's place.
  const struct {
    u32 desc;
    const Item& item;
    bool palette;
    u64 psm, dsax, dsay;
  } rows[] = {
      {0x1FC4990, kItems1[0], false, 0x14, 0, 200},   {0x1FC4998, kItems1[0], true, 0x0A, 0, 238},
      {0x1FC49A0, kItems1[1], false, 0x14, 128, 200}, {0x1FC49A8, kItems1[1], true, 0x0A, 128, 238},
      {0x1FC49B0, kItems1[2], false, 0x14, 128, 200}, {0x1FC49B8, kItems1[2], true, 0x0A, 192, 238},
      {0x1FC49C0, kItems2[0], false, 0x14, 0, 4},     {0x1FC49C8, kItems2[0], true, 0x00, 0, 0},
      {0x1FC49D0, kItems2[1], false, 0x14, 0, 4},     {0x1FC49D8, kItems2[1], true, 0x0A, 0, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << "descriptor 0x" << r.desc);
    const u32 p = r.palette ? r.item.palette() : r.item.at;
    const u32 tag = r.palette ? r.item.palette_tag : r.item.image_tag;
    EXPECT_EQ(rd32(r.desc), p);
    EXPECT_EQ(rd32(r.desc + 4), length_of(tag));
    expect_patched(p, tag, bitbltbuf(r.psm, r.psm, 0x3B40, 0x100), trxpos(r.dsax, r.dsay));
  }
  // Item 2 of the second pack is only named, not patched.
  for (u32 i = 0; i < 0x60; ++i)
    ASSERT_EQ(ram(kItems2[2].at)[i], i >= 0x50 && i < 0x54 ? static_cast<u8>(kItems2[2].image_tag >> (8 * (i - 0x50)))
                                                          : static_cast<u8>((kItems2[2].at >> 4) + i * 7 + 1));
  // The four words form two pairs: item 2 comes first in both, followed by item 0 and then by item
  // 1.
  EXPECT_EQ(rd32(kAddressWords + 0), kItems2[2].at);
  EXPECT_EQ(rd32(kAddressWords + 4), kItems2[0].at);
  EXPECT_EQ(rd32(kAddressWords + 8), kItems2[2].at);
  EXPECT_EQ(rd32(kAddressWords + 12), kItems2[1].at);
  // This is the patch's result for the last palette: 0x457580 + 0xC0 + 0x80 = 0x4576C0.
  EXPECT_EQ(o.ctx.gpr[v0].lo, kItems2[1].end()) << "the end of the last packet";
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  for (u32 r = s0; r <= s7; ++r) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
  EXPECT_TRUE(o.calls.empty());
  // The order of the seventeen steps, as the stores to the table and the
  // address words show it: each descriptor's two words, the first two
  // address words between the first pack and slot 0x1FC49C0, the last two
  // before 0x1FC49D0.
  std::vector<u32> order;
  // Stores to the packets and the stack are dropped, leaving just the table and the address words
  // in the order they were written.
  for (const harness::Span& s : o.stores)
    if ((s.addr >= kTable && s.addr < kTable + kTableBytes) || (s.addr >= kAddressWords && s.addr < kAddressWords + 16))
      order.push_back(s.addr);
  std::vector<u32> want;
  for (u32 d = 0x1FC4990; d < 0x1FC49C0; d += 8) want.insert(want.end(), {d, d + 4});
  want.insert(want.end(), {0x46AF40, 0x46AF44, 0x1FC49C0, 0x1FC49C4, 0x1FC49C8, 0x1FC49CC, 0x46AF48, 0x46AF4C,
                           0x1FC49D0, 0x1FC49D4, 0x1FC49D8, 0x1FC49DC});
  EXPECT_EQ(order, want);
  EXPECT_EQ(harness::own_cycles(kTextures, kTextures, kPair, textures_setup()).own, 135u);
  // Ten patch calls, one for each row above.
  EXPECT_EQ(harness::own_cycles(kTextures, kPatch, kSlot, textures_setup()).own, 10 * 26u);
}

// ---- 0x3DEB80 and 0x3DEC20 ---------------------------------------------------------------------

// Descriptor words as a fixture: {address, byte count} at each slot.
void write_table(const std::vector<std::pair<u32, u32>>& d) {
  std::memset(ram(kTable), kTableMark, kTableBytes);
  for (u32 i = 0; i < d.size(); ++i) {
    wr32(kTable + 8 * i, d[i].first);
    wr32(kTable + 8 * i + 4, d[i].second);
  }
}

std::vector<std::pair<u32, u32>> fixture_table() {
  // Byte counts around the rounding: 0x60, -16, -15, 0x7FFFFFFF, -17,
  // 0x80000000, 15, 17, 0x90, -1, 0x7FF0, 16, 0, -32.
  const u32 counts[14] = {0x60,       0xFFFFFFF0, 0xFFFFFFF1, 0x7FFFFFFF, 0xFFFFFFEF, 0x80000000, 15,
                          17,         0x90,       0xFFFFFFFF, 0x7FF0,     16,         0,          0xFFFFFFE0};
  std::vector<std::pair<u32, u32>> d;
  // Addresses step by 0x1010, so the address passed to the queue identifies the descriptor it came
  // from.
  for (u32 i = 0; i < 14; ++i) d.push_back({0x260000 + 0x1000 * i + 0x10 * i, counts[i]});
  return d;
}

// The same addresses with counts below -15 (their sign kept by the
// rounding's shift) where the first table has counts of 0 and above.
std::vector<std::pair<u32, u32>> negative_table() {
  std::vector<std::pair<u32, u32>> d = fixture_table();
  // Each pair is a descriptor index and its new count. Descriptor 6 goes from 15 to -33, for
  // example, which must give -2 quadwords and not the -3 of a plain arithmetic shift.
  const std::pair<u32, u32> counts[] = {{6, 0xFFFFFFDF}, {7, 0x80000001}, {9, 0xFFFFFF00},
                                        {10, 0xFFFF8010}, {12, 0xFFFFFFD0}};
  for (const auto& [i, n] : counts) d[i].second = n;
  return d;
}

// C++ division truncates toward zero, so -17 gives -1 and -15 gives 0. The result is then
// sign-extended, since the whole 64-bit argument register is compared.
u64 quadwords(u32 count) { return sx(static_cast<u32>(static_cast<i32>(count) / 16)); }

harness::Setup table_setup(u64 a0_value, const std::vector<std::pair<u32, u32>>& d = fixture_table()) {
  return {.init = from_marked(kSp, kGp,
                              [a0_value, d](EeContext& c) {
                                write_table(d);
                                // The two scripted results differ, so v0 tells which call came
                                // last: 0x5151 after the pair routine and 0x77 after the
                                // first-pack routine.
                                harness::script(kTestAlpha, {.v0 = 0x5151, .f0 = 0, .writes = {}});
                                harness::script(kTexFlush, {.v0 = 0x77, .f0 = 0, .writes = {}});
                                c.gpr[a0].lo = a0_value;
                              }),
          .memory = {{ram(kTable), kTableBytes}}};
}

TEST_F(Transfers, PairQueuesItsTwoDescriptorsThenSetsTheTextureState) {
  for (const auto& table : {fixture_table(), negative_table()})
  for (u32 pair : {0u, 1u}) {
    SCOPED_TRACE(testing::Message() << "pair " << pair << " count 0x" << std::hex << table[10].second);
    const harness::Outcome o = harness::checked_run(kPair, table_setup(pair, table));
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kQueue, kQueue, kTexFlush, kTex1, kTestAlpha}));
    for (u32 k = 0; k < 2; ++k) {
      // Pair 0 starts at descriptor 10, which is 0x1FC49C0, and pair 1 at descriptor 12, which is
      // 0x1FC49D0.
      const auto& d = table[10 + 2 * pair + k];
      EXPECT_EQ(o.calls[k].a[0], d.first);
      EXPECT_EQ(o.calls[k].a[1], quadwords(d.second));
    }
    EXPECT_EQ(o.calls[2].a[0], 1u);
    EXPECT_EQ(o.calls[3].a[0], 1u);
    EXPECT_EQ(o.calls[3].a[1], 0u) << "nearest sampling";
    EXPECT_EQ(o.calls[4].a[0], 1u);
    EXPECT_EQ(o.calls[4].a[1], 1u) << "mode 1";
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x5151u) << "the tail call's result";
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    for (u32 r = s0; r <= s7; ++r) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
    // The charge is the same for both tables, so the rounding of a negative count costs no extra
    // cycles.
    EXPECT_EQ(o.cycles, 40u);
  }
  // The pairs' counts as the table gives them: -1 quadword for -17 bytes...
  EXPECT_EQ(quadwords(0xFFFFFFEF), sx(0xFFFFFFFF));
}

TEST_F(Transfers, PairResumesAtItsFirstReturnPoint) {
  // Entry 234 is 0x3DEBC8: the second queue call with d in s2 and the frame made.
  ASSERT_EQ(U::addr[233], kPair);
  // Execution can enter the routine here, after the first queue call has returned, so everything
  // it needs must come from the saved registers and the frame.
  ASSERT_EQ(U::addr[234], 0x3DEBC8u);
  const auto table = fixture_table();
  harness::Setup s = table_setup(0);
  s.init = harness::chained(s.init, [](EeContext& c) {
             // With s2 at descriptor 12 the remaining call must queue descriptor 13. a0 is 0,
             // which would mean pair 0, so the check also shows that the pair is not worked out
             // again from a0.
             c.gpr[s2].lo = kTable + 0x60;  // pair 1
             // The frame holds s0, s1, s2 and the return address 0x10 apart. Different values in
             // them reveal a restore from the wrong place.
             wr64(kSp + 0x00, 0x1111);
             wr64(kSp + 0x10, 0x2222);
             wr64(kSp + 0x20, 0x3333);
             wr64(kSp + 0x30, 0x1000);  // ra
           }).init;
  s.frame = 0x40;
  const harness::Outcome o = harness::checked_run(0x3DEBC8, s);
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kQueue, kTexFlush, kTex1, kTestAlpha}));
  EXPECT_EQ(o.calls[0].a[0], table[13].first);
  EXPECT_EQ(o.calls[0].a[1], quadwords(table[13].second));
  EXPECT_EQ(o.ctx.gpr[s0].lo, 0x1111u);
  EXPECT_EQ(o.ctx.gpr[s1].lo, 0x2222u);
  EXPECT_EQ(o.ctx.gpr[s2].lo, 0x3333u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp + 0x40);
  // The 18 cycles taken off belong to the part before the resume point.
  EXPECT_EQ(o.cycles, 40u - 18u);
}

TEST_F(Transfers, FirstPackQueuesFiveDescriptorsButNot0x1FC49B0) {
  for (const auto& table : {fixture_table(), negative_table()}) {
  SCOPED_TRACE(testing::Message() << "count 0x" << std::hex << table[6].second);
  const harness::Outcome o = harness::checked_run(kFirst, table_setup(0, table));
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kQueue, kQueue, kQueue, kQueue, kQueue, kTexFlush}));
  // Descriptor 8 is skipped although 0x3DE930 fills it. Its image has the same destination corner
  // as descriptor 6, so queuing it too would write over that image.
  const u32 slots[] = {4, 5, 6, 7, 9};  // 0x1FC4990, 0x1FC4998, 0x1FC49A0, 0x1FC49A8, 0x1FC49B8
  for (u32 k = 0; k < 5; ++k) {
    SCOPED_TRACE(testing::Message() << "queue call " << k);
    EXPECT_EQ(o.calls[k].a[0], table[slots[k]].first);
    EXPECT_EQ(o.calls[k].a[1], quadwords(table[slots[k]].second));
  }
  for (const harness::StubCall& k : o.calls) EXPECT_NE(k.a[0], table[8].first) << "the descriptor at 0x1FC49B0";
  EXPECT_EQ(o.calls[5].a[0], 1u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x77u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  for (u32 r = s0; r <= s7; ++r) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
  EXPECT_EQ(o.cycles, 48u);
  }
  // The counts the table puts in front of the rounding.
  EXPECT_EQ(quadwords(0xFFFFFFF0), sx(0xFFFFFFFF));
  EXPECT_EQ(quadwords(0xFFFFFFF1), 0u);
  EXPECT_EQ(quadwords(0x80000000), sx(0xF8000000));
}

// ---- 0x3DE6C0 ----------------------------------------------------------------------------------

constexpr u32 kRecords = 0x456540, kBlock = 0x456780;
constexpr u32 kScratchParts = 0x35D480, kToSpr = 0x343128, kWaitChannel = 0x343278, kFromSpr = 0x343178;
constexpr u32 kPkInit = 0x4046C0, kPkReset = 0x4046D0, kPkTag = 0x404760, kPkDirect = 0x404850,
              kPkReserve = 0x404990, kPkCloseDirect = 0x4048A8, kPkCloseTag = 0x4046E0, kPkLength = 0x404748;
// The routine's frame is 0x60 bytes, and the packet builder's descriptor sits at its bottom, with
// the cursor in the first word and the packet's start in the second.
constexpr u32 kFrameSp = kSp - 0x60;
constexpr u32 kCursor1 = 0x250000, kCursor2 = 0x250040;  // the builder's cursor after init, after the DIRECT open

std::vector<u8> word_bytes(u32 w) { return {static_cast<u8>(w), static_cast<u8>(w >> 8), static_cast<u8>(w >> 16), static_cast<u8>(w >> 24)}; }

// The four floats of a record at +0x08, +0x0C, +0x10 and +0x14, behind its 64-bit register value.
struct Line {
  float p, q, r, s;
};

harness::Setup send_setup(u32 index, u64 value, const Line& l) {
  return {.init = from_marked(kSp, kGp,
                              [=](EeContext& c) {
                                // 0x240 bytes hold 24 records of 24 bytes and end exactly at
                                // kBlock, so the fill stops where the block's own pattern begins.
                                for (u32 i = 0; i < 0x240; ++i) ram(kRecords)[i] = static_cast<u8>(i * 13 + 5);
                                for (u32 i = 0; i < 0x20; ++i) ram(kBlock)[i] = static_cast<u8>(0xA0 + i);
                                // Index 2 gives 0x456540 + 48 = 0x456570. The record is written
                                // after the fill so that its fields survive.
                                const u32 rec = kRecords + 24 * index;
                                wr64(rec, value);
                                wrf(rec + 0x08, l.p);
                                wrf(rec + 0x0C, l.q);
                                wrf(rec + 0x10, l.r);
                                wrf(rec + 0x14, l.s);
                                std::memset(ram(kCursor1 - 0x10), 0x5A, 0x80);
                                wr32(kGp - 0x67AC, 0xDEADBEEF);
                                wr32(kGp - 0x67A8, 0xFEEDFACE);
                                wr32(kGp - 0x67A4, 0x0BADC0DE);
                                // The first scratchpad word points at the work area. The packet is
                                // built at that address, and the block is copied to 0x10 beyond
                                // it.
                                std::memcpy(ps2::ee_scratchpad, word_bytes(0x70000100).data(), 4);
                                // The builder's descriptor: its cursor and the packet's start.
                                harness::script(kPkInit,
                                                {.v0 = 0, .f0 = 0,
                                                 .writes = {{ram(kFrameSp), word_bytes(kCursor1)},
                                                            {ram(kFrameSp + 4), word_bytes(0x70000100)}}});
                                // Moving the cursor during the DIRECT open shows which value the
                                // routine uses: a cursor kept from the init call would put the
                                // FLUSH code at 0x24FFF8 instead of 0x250038.
                                harness::script(kPkDirect, {.v0 = 0, .f0 = 0, .writes = {{ram(kFrameSp), word_bytes(kCursor2)}}});
                                harness::script(kPkLength, {.v0 = 3, .f0 = 0, .writes = {}});
                                c.gpr[a0].lo = index;
                              }),
          .memory = {{ram(kRecords), 0x240}, {ram(kBlock), 0x20}, {ram(kCursor1 - 0x10), 0x80}, {ram(kGp - 0x67AC), 12}},
          .writes = {{kBlock + 0x10, 8}, {kCursor2 - 8, 4}, {kGp - 0x67AC, 8}}};
}

TEST_F(Transfers, RegisterSendMakesItsTwelveCallsInOrder) {
  const harness::Outcome o = harness::checked_run(kSend, send_setup(2, 0x8123456789ABCDEFull, {3, 2, 5, 10}));
  const std::vector<u32> want = {kScratchParts, kToSpr,         kWaitChannel, kPkInit,     kPkReset,  kPkTag,
                                 kPkDirect,     kPkReserve,     kPkCloseDirect, kPkCloseTag, kPkLength, kFromSpr};
  ASSERT_EQ(call_targets(o), want);
  const auto& k = o.calls;
  EXPECT_EQ(k[0].a[0], 1u);
  EXPECT_EQ(k[0].a[1], 0u);
  EXPECT_EQ(k[1].a[0], 0x70000110u) << "the work area + 0x10";
  EXPECT_EQ(k[1].a[1], kBlock);
  // The copy length is in quadwords: 2 covers the 0x20 bytes of the block.
  EXPECT_EQ(k[1].a[2], 2u);
  EXPECT_EQ(k[2].a[0], 0x1000D400u) << "the toSPR channel's CHCR";
  EXPECT_EQ(k[3].a[0], kFrameSp);
  EXPECT_EQ(k[3].a[1], 0x70000100u);
  // Calls 3 to 10 all work on the one builder descriptor in the frame.
  for (u32 i = 3; i <= 10; ++i) EXPECT_EQ(k[i].a[0], kFrameSp) << "call " << i;
  EXPECT_EQ(k[5].a[1], 0u);
  EXPECT_EQ(k[6].a[1], 0u);
  EXPECT_EQ(k[7].a[1], 8u);
  EXPECT_EQ(k[11].a[0], 0x70000100u) << "the packet's start from the descriptor";
  EXPECT_EQ(k[11].a[1], 3u) << "the packet's length";
  // The register value in the block's A+D data, the rest of the block as it was.
  EXPECT_EQ(rd64(kBlock + 0x10), 0x8123456789ABCDEFull);
  for (u32 i = 0; i < 0x20; ++i)
    if (i < 0x10 || i >= 0x18) {
      EXPECT_EQ(ram(kBlock)[i], 0xA0 + i) << i;
    }
  // FLUSH at the cursor the DIRECT open left, minus 8.
  EXPECT_EQ(rd32(kCursor2 - 8), 0x11000000u);
  for (u32 i = 0; i < 0x80; ++i)
    if (kCursor1 - 0x10 + i < kCursor2 - 8 || kCursor1 - 0x10 + i >= kCursor2 - 4) {
      ASSERT_EQ(ram(kCursor1 - 0x10)[i], 0x5A) << i;
    }
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  for (u32 r = s0; r <= s7; ++r) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
  // The word after the two coefficients acts as a guard against a store that runs too far.
  EXPECT_EQ(rd32(kGp - 0x67A4), 0x0BADC0DEu);
  EXPECT_EQ(o.cycles, 74u);
}

TEST_F(Transfers, RegisterSendLineCoefficients) {
  // The slope is (r - p) / (s - q) and the offset p - q * slope. For 3, 2, 5, 10 that is 2 / 8 =
  // 0.25 and 3 - 2 * 0.25 = 2.5. With s = q the EE's FPU gives its largest magnitude with the
  // numerator's sign instead of an infinity, and the offset then saturates with the opposite sign.
  const struct {
    Line l;
    u32 slope, offset;  // the patterns at gp - 0x67AC and gp - 0x67A8
    u32 fcr31_bits;     // 16 and 17 after a zero divisor
  } cases[] = {
      {{3, 2, 5, 10}, bits(0.25f), bits(2.5f), 0},
      {{1, 0, 2, 3}, bits(1.0f / 3.0f), bits(1.0f), 0},       // the divide rounds to nearest
      {{-4, 6, 4, 2}, bits(-2.0f), bits(8.0f), 0},            // negative divisor
      {{3, 2, 7, 2}, 0x7FFFFFFF, 0xFFFFFFFF, 0x30000},        // s = q
      {{7, 2, 3, 2}, 0xFFFFFFFF, 0x7FFFFFFF, 0x30000},        // s = q, r < p
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.l.p << " " << k.l.q << " " << k.l.r << " " << k.l.s);
    const harness::Outcome o = harness::checked_run(kSend, send_setup(5, 0, k.l));
    EXPECT_EQ(rd32(kGp - 0x67AC), k.slope);
    EXPECT_EQ(rd32(kGp - 0x67A8), k.offset);
    EXPECT_EQ(o.ctx.fcr31 & 0x30000u, k.fcr31_bits);
  }
  // This pins the host's quotient to the rounded-up pattern; truncation would give 0x3EAAAAAA, so
  // the second case does tell the two roundings apart.
  EXPECT_EQ(bits(1.0f / 3.0f), 0x3EAAAAABu);
}

}  // namespace
