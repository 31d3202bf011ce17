// The record classifier and the record list builder of unit 0x3D8000: the
// class from the descriptor's first flag bit, and the list of records built
// from the passing descriptors (the whole set-up chain and the stack clear
// run as written; the angle routine and the generator are scripted, see
// record_fixture.h), its 36-record bound and the template copy behind the
// records. The template at 0x454140, the gp words and floats and the byte at
// 0x879666 are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/003d8000/record_fixture.h"

namespace {

using namespace record_fixture;

constexpr u32 kClassify = 0x3D91D8, kBuild = 0x3D9280;
constexpr u32 kB = 0x280000, kBlock = 0x1680, kDescs = 0x2A0000, kTemplate = 0x454140, kTemplateBytes = 0x232;
constexpr u32 kR = 0x240000;

class RecordList : public Fixture<0x3D8000, 0x40C000, 0x348000> {};

// ---- 0x3D91D8 ---------------------------------------------------------------------------------

harness::Setup classify_setup(u16 flags) {
  return {.init = from_marked(kSp, kGp, [flags](EeContext& c) {
            place_class_inputs();
            place_desc({.flags = flags, .p18 = 0x9C});
            for (u32 i = 0; i < 0x90; ++i) ram(kR)[i] = static_cast<u8>(0x40 + i);
            ram(kR)[0x85] = 0x41;
            wr32(kR + 0x54, kP);
            c.gpr[a0].lo = kR;
          }),
          .memory = {{ram(kR), 0x90}},
          .writes = {{kR + 0x6C, 4}, {kR + 0x80, 4}, {kR + 0x85, 2}}};
}

TEST_F(RecordList, ClassByTheFirstFlagBit) {
  const struct {
    u16 flags;
    u16 cls;
    float f;
    u64 cycles;
  } cases[] = {
      {0x0001, 1, kClassFloats[0], 10}, {0x0003, 1, kClassFloats[0], 10}, {0x0002, 2, kClassFloats[1], 14},
      {0x000A, 2, kClassFloats[1], 14}, {0x0008, 3, kClassFloats[2], 17}, {0x0028, 3, kClassFloats[2], 17},
      {0x0010, 0, kClassFloats[4], 19}, {0xFFD4, 0, kClassFloats[4], 19},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << k.flags);
    const harness::Outcome o = harness::checked_run(kClassify, classify_setup(k.flags));
    EXPECT_EQ(rd16(kR + 0x80), k.cls);
    EXPECT_EQ(rdf(kR + 0x6C), k.f);
    EXPECT_EQ(ram(kR)[0x85], 0x41) << "bit 2 only in the 0x20 case";
    EXPECT_EQ(ram(kR)[0x82], 0x40 + 0x82);
    EXPECT_EQ(ram(kR)[0x86], 0x40 + 0x86);
    EXPECT_EQ(o.stores.size(), 2u);
    EXPECT_EQ(harness::own_cycles(kClassify, kClassify, kBuild, classify_setup(k.flags)).own, k.cycles);
  }
}

TEST_F(RecordList, TheTwentyCase) {
  for (u16 flags : {u16{0x0020}, u16{0x0024}, u16{0xFFF4}}) {
    SCOPED_TRACE(flags);
    const harness::Outcome o = harness::checked_run(kClassify, classify_setup(flags));
    EXPECT_EQ(rd16(kR + 0x80), 0u);
    EXPECT_EQ(rdf(kR + 0x6C), kClassFloats[3]);
    EXPECT_EQ(ram(kR)[0x85], 0x45);
    EXPECT_EQ(ram(kR)[0x86], 0x9C) << "P+0x18";
    EXPECT_EQ(ram(kR)[0x82], 2) << "the byte at 0x879666, low two bits";
    EXPECT_EQ(ram(kR)[0x83], 0x40 + 0x83);
    // In the order +0x85, +0x6C, +0x86, +0x80, +0x82.
    ASSERT_EQ(o.stores.size(), 5u);
    const u32 order[] = {0x85, 0x6C, 0x86, 0x80, 0x82};
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(o.stores[i].addr, kR + order[i]) << i;
  }
  EXPECT_EQ(harness::own_cycles(kClassify, kClassify, kBuild, classify_setup(0x20)).own, 28u);
}

// ---- 0x3D9280 ---------------------------------------------------------------------------------

enum class Kind { passing, failing, unusable };

// Descriptor i: no draws (equal ends, no items), its own byte 0 (passing) or
// 9 (failing the byte limit 5) or -1 without items (unusable), flags that
// give class 1 + i % 3, and coordinates that name it.
Desc descriptor(u32 i, Kind k) {
  Desc p{.a = 2, .b = 2, .c = 7, .d = 7, .flags = static_cast<u16>(1u << (i % 3)), .p19 = static_cast<u8>(i % 5)};
  p.x = static_cast<float>(i);
  p.p1a = k == Kind::passing ? 0 : k == Kind::failing ? 9 : -1;
  return p;
}

harness::Setup build_setup(std::vector<Kind> kinds) {
  return {.init = from_marked(kSp, kGp, [kinds](EeContext& c) {
            place_chain_inputs(0, {});
            place_class_inputs();
            wr32(kGp - 0x6168, 20);  // index limit
            wr32(kGp - 0x6130, 5);   // byte limit
            std::memset(ram(0x440940), 0, 0x30 * 5);  // the status table the flag test reads: no entry set
            for (u32 i = 0; i < kinds.size(); ++i) place_desc(descriptor(i, kinds[i]), kDescs + 0x20 * i);
            for (u32 i = 0; i < kBlock; ++i) ram(kB)[i] = static_cast<u8>(0x33 + i * 5 + (i >> 8));
            for (u32 i = 0; i < kTemplateBytes; ++i) ram(kTemplate)[i] = static_cast<u8>(0xA1 + i * 3 + (i >> 7));
            c.gpr[a0].lo = kB;
            c.gpr[a1].lo = kDescs;
          }),
          .memory = {{ram(kB), kBlock}},
          .writes = {{kB, kBlock}}};
}

u32 record(u32 i) { return kB + 0x90 * i; }

// Record i is the set-up of descriptor d: its own address, P, the
// coordinate that names d, the cleared stack and the class.
void expect_record(u32 i, u32 d) {
  SCOPED_TRACE(testing::Message() << "record " << i << " from descriptor " << d);
  EXPECT_EQ(rd32(record(i)), record(i));
  EXPECT_EQ(rd32(record(i) + 0x54), kDescs + 0x20 * d);
  EXPECT_EQ(rdf(record(i) + 0x5C), static_cast<float>(d));
  EXPECT_EQ(rd16(record(i) + 0x78), 120u);
  EXPECT_EQ(rd16(record(i) + 0x7C), 7u);
  for (u32 k = 0; k < 7; ++k) EXPECT_EQ(ram(record(i))[0x88 + k], 0xFF);
  const u32 cls = d % 3 == 0 ? 1 : d % 3 == 1 ? 2 : 0;  // bits 1, 2, 4: the last is no class bit
  EXPECT_EQ(rd16(record(i) + 0x80), cls);
  EXPECT_EQ(rdf(record(i) + 0x6C), kClassFloats[cls == 0 ? 4 : cls - 1]);
}

void expect_template() {
  for (u32 i = 0; i < kTemplateBytes; ++i) ASSERT_EQ(ram(kB + 0x1440)[i], ram(kTemplate)[i]) << "B+0x1440+" << i;
}

TEST_F(RecordList, NoUsableFirstDescriptorBuildsNothing) {
  const harness::Setup s = build_setup({Kind::unusable, Kind::passing});
  s.init(ps2::live_context);
  const std::vector<u8> before(ram(kB), ram(kB) + kBlock);
  const harness::Outcome o = harness::checked_run(kBuild, s);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_TRUE(o.calls.empty());
  EXPECT_TRUE(std::equal(before.begin(), before.end(), ram(kB))) << "neither the count nor the template";
  EXPECT_EQ(harness::own_cycles(kBuild, kBuild, 0x3D9410, s).own, 31u);
}

TEST_F(RecordList, FailingDescriptorsTakeNoSlot) {
  const harness::Setup s = build_setup({Kind::failing, Kind::passing, Kind::failing, Kind::failing, Kind::passing,
                                        Kind::passing, Kind::unusable, Kind::passing});
  s.init(ps2::live_context);
  const std::vector<u8> before(ram(kB), ram(kB) + kBlock);
  const harness::Outcome o = harness::checked_run(kBuild, s);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kAngle, kAngle, kAngle})) << "one set-up per record";
  expect_record(0, 1);
  expect_record(1, 4);
  expect_record(2, 5);
  for (u32 i = 3 * 0x90; i < 0x1440; ++i) ASSERT_EQ(ram(kB)[i], before[i]) << "B+" << i;
  EXPECT_EQ(rd16(kB + 0x1678), 3u);
  expect_template();
  for (u32 i = 0x1672; i < 0x1678; ++i) EXPECT_EQ(ram(kB)[i], before[i]);
  for (u32 i = 0x167A; i < kBlock; ++i) EXPECT_EQ(ram(kB)[i], before[i]);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, at, t0, t1, gp, sp, ra}));
}

TEST_F(RecordList, ThirtySevenPassingKeepThirtySix) {
  std::vector<Kind> kinds(40, Kind::passing);
  const harness::Outcome o = harness::checked_run(kBuild, build_setup(kinds));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(o.calls.size(), 37u) << "37 set-ups";
  EXPECT_EQ(rd16(kB + 0x1678), 36u);
  for (u32 i = 0; i < 36; ++i) expect_record(i, i);
  expect_template();  // over record 36
}

}  // namespace
