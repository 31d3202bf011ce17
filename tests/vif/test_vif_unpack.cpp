/*
 * Checks how UNPACK expands packed words into VU data memory. A table of hand-worked cases goes
 * through vif_process, a direct call covers the mode that moves registers only, and the fast
 * routines are compared with the general one on random input. Memory is filled with a known
 * pattern first, so that a qword left alone can be told from one that was written.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "vif/vif.h"
#include "vif/vif_unpack.h"
#include "vu/vu_memory.h"

namespace {

constexpr u32 kKeep = 0xEEEEEEEE;  // what memory holds before: "left unchanged"

// UNPACK VIFcode: cmd 0x60 | m << 4 | vn << 2 | vl.
constexpr u32 unpack(u32 vn, u32 vl, u32 num, u32 addr, bool usn = false, bool flg = false,
                     bool masked = false) {
  // unpack(3, 0, 4, 0x20) gives 0x6C040020. NUM has eight bits and 0 stands for 256, so a caller
  // must not pass 256 itself: it would spill into the command byte.
  return (0x60u | (masked ? 0x10u : 0u) | vn << 2 | vl) << 24 | num << 16 | (flg ? 0x8000u : 0u) |
         (usn ? 0x4000u : 0u) | addr;
}

using Q = std::array<u32, 4>;

// qaddr counts qwords and is the final place in memory, after TOPS has been added and the address
// wrapped.
struct Write {
  u32 qaddr;
  Q lanes;
};

// One UNPACK with its starting state and outcome. The arrays r and c are loaded into the VIF state
// before the run, and r_after is compared with the state's r afterwards, which shows whether the
// mode changed it.
struct Case {
  const char* name;
  u32 vif;
  // CL is the low byte and WL the one above it, so 0x0102 means CL 2, WL 1: one qword written, one
  // skipped.
  u32 cycle;
  u32 mode;
  // Two bits per lane, lane 0 lowest, and one byte per write cycle: 0 takes data, 1 takes r of
  // that lane, 2 takes c of that cycle, 3 keeps memory. In 0x4E00, cycle 1 has the byte 0x4E, so
  // lane 0 gets c[1], lane 1 is kept, lane 2 has code 0 and lane 3 gets r[3]. A filling cycle has
  // no data, so code 0 falls back to r there.
  u32 mask;
  Q r;
  Q c;
  u32 tops;
  u32 code;
  std::vector<u32> data;
  std::vector<Write> expect;
  Q r_after;
};

void fill_keep(u8* mem, u32 bytes) {
  for (u32 i = 0; i < bytes; i += 4) std::memcpy(mem + i, &kKeep, 4);
}

// qaddr is not wrapped here, so it must already lie inside the memory passed in.
Q read_q(const u8* mem, u32 qaddr) {
  Q q;
  std::memcpy(q.data(), mem + qaddr * 16, 16);
  return q;
}

u32 pack16(u16 lo, u16 hi) { return u32{lo} | u32{hi} << 16; }

class Unpack : public ::testing::Test {
 protected:
  void SetUp() override {
    vif_reset();
    fill_keep(vu0_data, sizeof vu0_data);
    fill_keep(vu1_data, sizeof vu1_data);
  }
};

TEST_F(Unpack, CaseTable) {
  const Q zero{0, 0, 0, 0};
  const Q k4{kKeep, kKeep, kKeep, kKeep};
  // NUM counts the qwords written, fills included: with CL 1 and WL 2, NUM 4 needs only two qwords
  // of data, the other two coming from r. Skipped qwords do not count, so CL 3, WL 2 and NUM 4
  // write to 0, 1, 3 and 4. Wrapping comes after TOPS is added: 0x3FF + 0x300 is 0x6FF, which
  // lands on 0x2FF. In V4-5, 0x8001 has 1 in its lowest five bits, giving 1 << 3 = 8, and its top
  // bit gives 0x80.
  const std::vector<Case> cases = {
      {"V4-32 NUM 4 CL=WL=4 copies", 1, 0x0404, 0, 0, zero, zero, 0, unpack(3, 0, 4, 0x20),
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
       {{0x20, {1, 2, 3, 4}}, {0x21, {5, 6, 7, 8}}, {0x22, {9, 10, 11, 12}}, {0x23, {13, 14, 15, 16}},
        {0x24, k4}},
       zero},
      {"V3-16 signed: 0x8000 extends, w is 0", 1, 0x0101, 0, 0, zero, zero, 0, unpack(2, 1, 1, 3),
       {pack16(0x8000, 0x0001), pack16(0x7FFF, 0)},
       {{3, {0xFFFF8000, 1, 0x7FFF, 0}}},
       zero},
      {"V3-16 MODE 1 adds R, w gets R3", 1, 0x0101, 1, 0, {1, 2, 3, 4}, zero, 0, unpack(2, 1, 1, 3),
       {pack16(0x8000, 0x0001), pack16(0x7FFF, 0)},
       {{3, {0xFFFF8001, 3, 0x8002, 4}}},
       {1, 2, 3, 4}},
      {"V3-16 USN zero-extends", 1, 0x0101, 0, 0, zero, zero, 0, unpack(2, 1, 1, 0, true),
       {pack16(0x8000, 0xFFFF), pack16(0x0001, 0)},
       {{0, {0x8000, 0xFFFF, 1, 0}}},
       zero},
      {"S-8 USN byte 0x80 in all lanes", 1, 0x0101, 0, 0, zero, zero, 0, unpack(0, 2, 1, 5, true),
       {0x80},
       {{5, {0x80, 0x80, 0x80, 0x80}}},
       zero},
      {"S-8 signed byte 0x80", 1, 0x0101, 0, 0, zero, zero, 0, unpack(0, 2, 2, 5),
       {0x7F80},
       {{5, {0xFFFFFF80, 0xFFFFFF80, 0xFFFFFF80, 0xFFFFFF80}}, {6, {0x7F, 0x7F, 0x7F, 0x7F}}},
       zero},
      {"V2-16 USN gives x y x y", 1, 0x0101, 0, 0, zero, zero, 0, unpack(1, 1, 1, 9, true),
       {pack16(0xABCD, 0x0102)},
       {{9, {0xABCD, 0x0102, 0xABCD, 0x0102}}},
       zero},
      {"V3-8 packs three bytes per element", 1, 0x0404, 0, 0, zero, zero, 0, unpack(2, 2, 2, 0),
       {0x04030201, 0x0605},
       {{0, {1, 2, 3, 0}}, {1, {4, 5, 6, 0}}},
       zero},
      {"vl 3 with V2 reads 16-bit components", 1, 0x0101, 0, 0, zero, zero, 0, unpack(1, 3, 1, 0),
       {pack16(0xFFFE, 7)},
       {{0, {0xFFFFFFFE, 7, 0xFFFFFFFE, 7}}},
       zero},
      {"skipping CL 2 WL 1 NUM 3", 1, 0x0102, 0, 0, zero, zero, 0, unpack(0, 0, 3, 0x10),
       {1, 2, 3},
       {{0x10, {1, 1, 1, 1}}, {0x11, k4}, {0x12, {2, 2, 2, 2}}, {0x13, k4}, {0x14, {3, 3, 3, 3}}},
       zero},
      {"filling CL 1 WL 2 NUM 4 without mask", 1, 0x0201, 0, 0, {0xA, 0xB, 0xC, 0xD}, zero, 0,
       unpack(3, 0, 4, 0),
       {1, 2, 3, 4, 5, 6, 7, 8},
       {{0, {1, 2, 3, 4}}, {1, {0xA, 0xB, 0xC, 0xD}}, {2, {5, 6, 7, 8}}, {3, {0xA, 0xB, 0xC, 0xD}}},
       {0xA, 0xB, 0xC, 0xD}},
      {"filling with MASK row 1: C, keep, R, R", 1, 0x0201, 0, 0x4E00, {0xA, 0xB, 0xC, 0xD},
       {0x100, 0x101, 0x102, 0x103}, 0, unpack(3, 0, 4, 0, false, false, true),
       {1, 2, 3, 4, 5, 6, 7, 8},
       {{0, {1, 2, 3, 4}}, {1, {0x101, kKeep, 0xC, 0xD}}, {2, {5, 6, 7, 8}}, {3, {0x101, kKeep, 0xC, 0xD}}},
       {0xA, 0xB, 0xC, 0xD}},
      {"mask rows follow the write cycle, row 3 beyond", 1, 0x0404, 0, 0x02010002, {0xA, 0xB, 0xC, 0xD},
       {0x100, 0x101, 0x102, 0x103}, 0, unpack(0, 0, 4, 0, false, false, true),
       {1, 2, 3, 4},
       {{0, {0x100, 1, 1, 1}}, {1, {2, 2, 2, 2}}, {2, {0xA, 3, 3, 3}}, {3, {0x103, 4, 4, 4}}},
       {0xA, 0xB, 0xC, 0xD}},
      {"MODE 2 accumulates per lane", 1, 0x0101, 2, 0, {10, 0, 0, 0}, zero, 0, unpack(0, 0, 2, 0),
       {1, 2},
       {{0, {11, 1, 1, 1}}, {1, {13, 3, 3, 3}}},
       {13, 3, 3, 3}},
      {"MODE 3 acts as none", 1, 0x0101, 3, 0, {10, 10, 10, 10}, zero, 0, unpack(0, 0, 1, 0),
       {1},
       {{0, {1, 1, 1, 1}}},
       {10, 10, 10, 10}},
      {"MODE 1 wraps at 32 bits", 1, 0x0101, 1, 0, {0xFFFFFFFF, 0, 0, 0}, zero, 0, unpack(0, 0, 1, 0),
       {2},
       {{0, {1, 2, 2, 2}}},
       {0xFFFFFFFF, 0, 0, 0}},
      {"V4-5 0xFFFF and 0x8001", 1, 0x0101, 0, 0, zero, zero, 0, unpack(3, 3, 2, 0),
       {pack16(0xFFFF, 0x8001)},
       {{0, {0xF8, 0xF8, 0xF8, 0x80}}, {1, {8, 0, 0, 0x80}}},
       zero},
      {"mask code 3 everywhere leaves memory", 1, 0x0101, 0, 0xFFFFFFFF, zero, zero, 0,
       unpack(3, 0, 2, 0, false, false, true),
       {1, 2, 3, 4, 5, 6, 7, 8},
       {{0, k4}, {1, k4}},
       zero},
      {"FLG adds TOPS on VIF1", 1, 0x0101, 0, 0, zero, zero, 0x200, unpack(0, 0, 1, 0x10, false, true),
       {7},
       {{0x210, {7, 7, 7, 7}}, {0x10, k4}},
       zero},
      {"FLG means nothing on VIF0", 0, 0x0101, 0, 0, zero, zero, 0x80, unpack(0, 0, 1, 0x10, false, true),
       {7},
       {{0x10, {7, 7, 7, 7}}, {0x90, k4}},
       zero},
      {"VIF1 wraps at 1024 qwords", 1, 0x0101, 0, 0, zero, zero, 0x300, unpack(0, 0, 2, 0x3FF, false, true),
       {1, 2},
       {{0x2FF, {1, 1, 1, 1}}, {0x300, {2, 2, 2, 2}}},
       zero},
      {"VIF0 wraps at 256 qwords", 0, 0x0101, 0, 0, zero, zero, 0, unpack(0, 0, 2, 0xFF),
       {1, 2},
       {{0xFF, {1, 1, 1, 1}}, {0, {2, 2, 2, 2}}},
       zero},
      {"general path also skips (MODE 1, CL 3 WL 2)", 1, 0x0203, 1, 0, {1, 1, 1, 1}, zero, 0,
       unpack(0, 0, 4, 0),
       {1, 2, 3, 4},
       {{0, {2, 2, 2, 2}}, {1, {3, 3, 3, 3}}, {2, k4}, {3, {4, 4, 4, 4}}, {4, {5, 5, 5, 5}}, {5, k4}},
       {1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Google Test calls SetUp once for the whole table, so it is repeated here. Otherwise a case
    // that expects kept memory would find what an earlier one wrote.
    SetUp();
    VifState& s = vif_state(c.vif ? kVifRecordEe : kVifRecord0);
    s.cycle = c.cycle;
    s.mode = c.mode;
    s.mask = c.mask;
    std::memcpy(s.r, c.r.data(), 16);
    std::memcpy(s.c, c.c.data(), 16);
    s.tops = c.tops;
    std::vector<u32> words = {c.code};
    words.insert(words.end(), c.data.begin(), c.data.end());
    words.push_back(0x07000000 | 0x55);  // MARK after the data
    // The length leaves out the code word itself. It is asserted before the run because with a
    // wrong count the MARK would be taken as data, or data as a code.
    ASSERT_EQ(vif_command_length(c.code, c.cycle), c.data.size());
    EXPECT_EQ(vif_process(c.vif, words.data(), static_cast<u32>(words.size())), words.size());
    const u8* mem = c.vif ? vu1_data : vu0_data;
    for (const Write& w : c.expect) EXPECT_EQ(read_q(mem, w.qaddr), w.lanes) << "qword " << w.qaddr;
    EXPECT_EQ((Q{s.r[0], s.r[1], s.r[2], s.r[3]}), c.r_after);
    EXPECT_EQ(s.num, 0u);
    EXPECT_EQ(s.mark, 0x55u);  // the data was consumed exactly
  }
}

TEST_F(Unpack, RegistersOnlyCopyMovesRowsInModeTwoAndLeavesVuMemory) {
  VifState& s = vif_state(kVifRecordEe);
  s.cycle = 0x0101;
  const u32 data[2] = {1, 2};
  // SetUp does not touch the scratch buffer, so it is zeroed here to make the absence of writes
  // visible in the MODE 0 part.
  std::memset(vif_unpack_scratch, 0, sizeof vif_unpack_scratch);
  s.mode = 0;
  vif_unpack(1, s, unpack(0, 0, 2, 4), data, true);
  EXPECT_EQ(read_q(vu1_data, 4), (Q{kKeep, kKeep, kKeep, kKeep}));
  EXPECT_EQ(read_q(vif_unpack_scratch, 4), (Q{0, 0, 0, 0}));
  s.mode = 2;
  s.r[0] = 10;
  // In MODE 2 the new r values depend on the data, so the words must be expanded even when VU
  // memory is off limits, and the scratch buffer receives them. Lane 0 goes 10 + 1 = 11, then 11 +
  // 2 = 13.
  vif_unpack(1, s, unpack(0, 0, 2, 4), data, true);
  EXPECT_EQ(s.r[0], 13u);
  EXPECT_EQ(read_q(vif_unpack_scratch, 5), (Q{13, 3, 3, 3}));
  EXPECT_EQ(read_q(vu1_data, 4), (Q{kKeep, kKeep, kKeep, kKeep}));
  EXPECT_EQ(s.num, 0u);
}

// A slot is vl * 8 + vn * 2 + usn: V3-16 unsigned is 8 + 4 + 1 = 13. Slots 24 to 29, vl 3 with S,
// V2 or V3, share the 16-bit routines. V4-5 has null entries, so a caller must test for them
// before calling through the table.
TEST(UnpackFast, TableSlots) {
  EXPECT_EQ(vif_unpack_fast[0], &vif_unpack_s32);
  EXPECT_EQ(vif_unpack_fast[7], &vif_unpack_v4_32_u);
  EXPECT_EQ(vif_unpack_fast[13], &vif_unpack_v3_16_u);
  EXPECT_EQ(vif_unpack_fast[22], &vif_unpack_v4_8);
  for (u32 slot = 24; slot < 30; ++slot) EXPECT_EQ(vif_unpack_fast[slot], vif_unpack_fast[slot - 16]);
  EXPECT_EQ(vif_unpack_fast[30], nullptr);
  EXPECT_EQ(vif_unpack_fast[31], nullptr);
}

// Every fast routine against the general one on the same random input.
TEST(UnpackFast, MatchesTheGeneralRoutine) {
  std::mt19937 rng(1234);
  static u8 fast_mem[0x4000];
  static u8 general_mem[0x4000];
  // CL is at least WL in each of these, zero included, because the fast routines take the gap CL -
  // WL as an unsigned number and so cannot express filling.
  const u32 cycles[] = {0x0404, 0x0101, 0x0102, 0x0204, 0x0000, 0x0510, 0x00FF};
  for (u32 slot = 0; slot < 30; ++slot) {
    const u32 vl = slot / 8, vn = (slot / 2) % 4, usn = slot & 1;
    for (u32 cycle : cycles) {
      for (u32 round = 0; round < 3; ++round) {
        // The first round forces NUM 0, the 256-qword case that random values would rarely reach.
        // The fast routine is handed the 256 spelled out, while the general one decodes it from
        // the code.
        const u32 num = round == 0 ? 0 : rng() % 256;
        const u32 addr = rng() % 0x400;
        const u32 code = unpack(vn, vl, num, addr, usn != 0);
        std::vector<u32> data(vif_unpack_words(code, cycle));
        for (u32& w : data) w = rng();
        // Both buffers get the same changing pattern, so comparing them whole also catches a write
        // to the wrong qword.
        for (u32 i = 0; i < sizeof fast_mem; ++i) fast_mem[i] = general_mem[i] = static_cast<u8>(i * 7);
        VifState s{};
        s.cycle = cycle;
        const u32 cl = cycle & 0xFF, wl = cycle >> 8;
        ASSERT_GE(cl, wl);
        vif_unpack_fast[slot](fast_mem, 0x3FF, addr, wl, cl - wl, data.data(), num ? num : 256);
        vif_unpack_general(1, s, code, data.data(), general_mem, 0x3FF);
        ASSERT_EQ(std::memcmp(fast_mem, general_mem, sizeof fast_mem), 0)
            << "slot " << slot << " cycle " << std::hex << cycle << " num " << std::dec << num;
      }
    }
  }
}

}  // namespace
