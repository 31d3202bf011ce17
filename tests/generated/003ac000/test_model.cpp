// The model data image registration and the per-player set-up chain of unit
// 0x3AC000 (with the harness probes). The units they call are recording
// stubs; the control block, the images, the word D and the joint tables
// are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/003ac000/unit_3ac000.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace u3ac000;

// kRegister and kChain are the two routines these tests run. kQWords is indexed by the signed
// halfword q, so fixtures are also needed below it: q = -2 reads 0x437E60 - 8 = 0x437E58.
constexpr u32 kRegister = 0x3AF540, kChain = 0x3AFDA8, kImage2 = 0x710000, kQWords = 0x437E60;

class Model : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    // Clears the 32 KiB just below gp, so that values a previous test left there cannot satisfy
    // this one's checks.
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
  }
};

// The header of image `b`: +0x14 and the 20 hand-off words, some zero.
void header(u32 b) {
  wr32(b + 0x14, 0x9000);
  // Words 1, 4, 7, 10, 13, 16 and 19 are zero, which leaves 13 to hand off. The others are offsets
  // from the image start: word 0 is 0x100, word 2 is 0x300. The 20 words end at +0x7C, where the
  // entries begin.
  for (u32 w = 0; w < 20; ++w) wr32(b + 0x2C + 4 * w, w % 3 == 1 ? 0 : 0x100 * (w + 1));
}

// Builds the fixture for one call of kRegister with player record 1. The lambda copies the
// arguments because it outlives this call. The extra write spans admit the second image and the 16
// bytes below 0x8D7E50, where a model of -1 stores its end pointer.
harness::Setup register_setup(i32 n, bool registered, u32 image, i32 q, i32 m = 2) {
  return {.init = from_marked(kSp, kGp,
                              [=](EeContext& c) {
                                place_model(n, registered);
                                header(kImage);
                                header(kImage2);
                                // Differs from the n of the first image, so a later registration
                                // that wrongly copied it into the control block would be noticed.
                                wr32(kImage2 + 0x10, 0x33);
                                for (u32 k = 0; k < 4; ++k) wr32(kQWords + 4 * k, 0x5100 + k);
                                wr32(kQWords - 8, 0x51FE);  // the words of q = -2 and -1
                                wr32(kQWords - 4, 0x51FF);
                                // The casts keep the low 16 bits, so -1 is stored as 0xFFFF and
                                // the routine has to sign-extend it on loading.
                                wr16(record(1) + 0x22, static_cast<u16>(m));
                                wr16(record(1) + 0x20, static_cast<u16>(q));
                                // A pattern no expected pointer equals, so a word left alone can
                                // be told from one that was written.
                                std::memset(ram(0x8D7E50), 0xEE, 16);
                                c.gpr[a0].lo = record(1);
                                c.gpr[a1].lo = 0x77;
                                c.gpr[a2].lo = image;
                              }),
          .writes = model_writes(record(1)) + harness::Spans{{kImage2, 0x1000}, {0x8D7E40, 0x10}}};
}

TEST_F(Model, TheFirstRegistrationRelocatesTheImageAndBuildsTheEntryTable) {
  // m and q are signed halfwords: model -1 ends its entries at the word
  // before 0x8D7E50, player -2 takes the word two before 0x437E60.
  const struct {
    i32 m, q;
    u32 q_word;
  } cases[] = {{2, 3, 0x5103}, {-1, -2, 0x51FE}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.m);
    harness::reset_run();
    // The answer less one is ORed into the word D: 0x41 - 1 = 0x40, which joins the 0x10 already
    // there.
    harness::script(0x404580, {.v0 = 0x41, .f0 = 0, .writes = {}});
    harness::script(0x367330, {.v0 = 0x6000, .f0 = 0, .writes = {}});
    harness::script(0x367350, {.v0 = 0x6100, .f0 = 0, .writes = {}});
    const harness::Setup s = register_setup(-95, false, kImage, k.q, k.m);
    const harness::Outcome o = harness::checked_run(kRegister, s);
    // Widening through i64 keeps the sign: model -1 is expected as 64 one bits, not as
    // 0x00000000FFFFFFFF.
    const u64 m = static_cast<u64>(static_cast<i64>(k.m));
    // Nine fixed calls come first, then one 0x343CC8 for each of the 13 non-zero words, then two
    // closing calls: 24 in total.
    std::vector<u32> want = {0x3B87B0, 0x3B8798, 0x404508, 0x404630, 0x367330, 0x354290, 0x404518, 0x404580, 0x400460};
    std::vector<u32> handed;
    for (u32 w = 0; w < 20; ++w)
      if (w % 3 != 1) {
        want.push_back(0x343CC8);
        // The hand-off has to follow the relocation, since the callee is given absolute addresses:
        // word 0 arrives as kImage + 0x100.
        handed.push_back(kImage + 0x100 * (w + 1));
      }
    want.push_back(0x367350);
    want.push_back(0x3D8498);
    // Fatal on a mismatch, because the checks below index the calls by position.
    ASSERT_EQ(call_targets(o), want);
    EXPECT_EQ(o.calls[0].a[0], m);
    EXPECT_EQ(o.calls[1].a[0], m);
    // The routine's stack frame is 0xC0 bytes, and its lowest address is passed on as a work area.
    const u32 frame = kSp - 0xC0;
    EXPECT_EQ(o.calls[2].a[0], frame);
    EXPECT_EQ(o.calls[2].a[1], kDWord);
    for (u32 r = 1; r < 4; ++r) EXPECT_EQ(o.calls[3].a[r], 0u);
    EXPECT_EQ(o.calls[4].a[0], m);
    EXPECT_EQ(o.calls[5].a[0], frame);
    // The scripted answer of 0x367330, passed straight on to 0x354290.
    EXPECT_EQ(o.calls[5].a[1], 0x6000u);
    EXPECT_EQ(o.calls[5].a[2], k.q_word) << "the word of q";
    EXPECT_EQ(o.calls[6].a[0], frame);
    EXPECT_EQ(o.calls[7].a[0], frame);
    EXPECT_EQ(o.calls[8].a[0], 0u);
    for (size_t h = 0; h < handed.size(); ++h) {
      EXPECT_EQ(o.calls[9 + h].a[0], handed[h]) << h;
      EXPECT_EQ(o.calls[9 + h].a[1], k.q_word);
    }
    const size_t last = o.calls.size() - 1;
    EXPECT_EQ(o.calls[last - 1].a[0], m);
    EXPECT_EQ(o.calls[last].a[0], record(1));
    // The scripted answer of 0x367350 becomes the second argument of the closing call.
    EXPECT_EQ(o.calls[last].a[1], 0x6100u);
    EXPECT_EQ(rd32(kDWord), 0x10u | 0x40u);
    EXPECT_EQ(rd32(kControl), 1u);
    EXPECT_EQ(rd32(kControl + 4), static_cast<u32>(-95));
    EXPECT_EQ(rd32(kControl + 8), kImage);
    EXPECT_EQ(rd32(kImage + 0x14), kImage + 0x9000);
    // A zero word stays zero instead of turning into the image's own address, which is what lets
    // the hand-off skip it.
    for (u32 w = 0; w < 20; ++w) EXPECT_EQ(rd32(kImage + 0x2C + 4 * w), w % 3 == 1 ? 0 : kImage + 0x100 * (w + 1)) << w;
    // The number of entries is n + 98, so -95 gives three. They are 32 bytes apart, at +0x7C,
    // +0x9C and +0xBC, and the end is +0xDC.
    for (u32 e = 0; e < 3; ++e) EXPECT_EQ(rd32(kControl + 0xC + 4 * e), kImage + 0x7C + 32 * e) << e;
    EXPECT_EQ(rd32(kControl + 0xC + 12), 0u);
    // The unsigned sum wraps for a negative model: -1 gives 0x8D7E4C, while 2 gives 0x8D7E58.
    const u32 end = 0x8D7E50 + 4 * static_cast<u32>(k.m);
    EXPECT_EQ(rd32(end), kImage + 0x7C + 32 * 3) << "the end of the entries of model m";
    for (u32 w = 0x8D7E50; w < 0x8D7E60; w += 4)
      EXPECT_EQ(rd32(w), w == end ? kImage + 0x7C + 32 * 3 : 0xEEEEEEEEu) << std::hex << w;
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // 49 to the flag test, 4 and 15 to the loops; the relocation's steps 8
    // (7 for the seven zero words), the heads and tests, 8, three entries
    // and 11; the hand-off's steps 13 (9 for a zero word), the calls and the
    // epilogue 17.
    const u64 calls = 18 + 3 + 4 + 5 + 2 + 7 + 2 + 2 + 6 + 4 + 15;
    // Both loop nests visit 2 x 2 x 5 = 20 words. The three parts come to 68 + 241 + 297 = 606
    // cycles.
    const u64 relocation = 2 * (4 + 2 * (4 + 5 * 8 + 4) + 4) - 7 + 5 + 3 + 3 * 7 + 11;
    const u64 hand_off = 2 * (4 + 2 * (4 + 5 * (5 + 4) + 4) + 4) + 13 * 4 + 2 + 3 + 12;
    EXPECT_EQ(o.cycles, calls + relocation + hand_off);
  }
}

TEST_F(Model, ALaterRegistrationOnlyNotesTheNewImage) {
  // With an answer of 0 the OR operand is 0 - 1, which sets all 32 bits of D whatever it held.
  harness::script(0x404580, {.v0 = 0, .f0 = 0, .writes = {}});
  const harness::Setup s = register_setup(-95, true, kImage2, 0);
  const harness::Outcome o = harness::checked_run(kRegister, s);
  // The first registration's list without the 0x343CC8 calls: nothing is handed off once the
  // control block is marked as registered.
  ASSERT_EQ(call_targets(o), (std::vector<u32>{0x3B87B0, 0x3B8798, 0x404508, 0x404630, 0x367330, 0x354290, 0x404518, 0x404580,
                                               0x400460, 0x367350, 0x3D8498}));
  EXPECT_EQ(rd32(kDWord), 0xFFFFFFFFu) << "D OR (0 - 1)";
  EXPECT_EQ(rd32(kControl + 8), kImage2);
  EXPECT_EQ(rd32(kControl + 4), static_cast<u32>(-95)) << "not the new image's n";
  EXPECT_EQ(rd32(kControl + 0xC), kImage + 0x7C) << "the table still points into the first image";
  // The second image keeps its raw offsets, as relocation belongs to the first registration alone.
  EXPECT_EQ(rd32(kImage2 + 0x14), 0x9000u);
  EXPECT_EQ(rd32(kImage2 + 0x2C), 0x100u);
  EXPECT_EQ(rd32(0x8D7E50 + 8), 0xEEEEEEEEu);
  // The same terms as the first run up to the flag test and the calls around it, 53, then 17 for
  // the epilogue: 70.
  EXPECT_EQ(o.cycles, 18u + 3 + 4 + 5 + 2 + 7 + 2 + 2 + 6 + 4 + 2 + 3 + 12);
}

TEST_F(Model, NoEntriesForNMinus98AndBelow) {
  // n + 98 is 0, -1 and a large negative number here. A count tested as unsigned would run away on
  // the last two; instead the table stays empty and the end pointer equals the start of the
  // entries.
  for (const i32 n : {-98, -99, static_cast<i32>(0x80000000)}) {
    SCOPED_TRACE(n);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(kRegister, register_setup(n, false, kImage, 0));
    EXPECT_EQ(rd32(kControl + 0xC), 0u);
    EXPECT_EQ(rd32(0x8D7E50 + 8), kImage + 0x7C);
    EXPECT_EQ(rd32(kControl + 4), static_cast<u32>(n));
  }
}

TEST_F(Model, TheChainSetsUpTheRecordThenItsInstance) {
  // Player 1: 0x3ADBB0 goes on at 0x363150; the instance's calls follow.
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [](EeContext& c) {
                                               place_model(-92, true);
                                               wr16(record(1) + 0x22, 2);
                                               wr16(record(1) + 0x2A, 3);
                                               wr32(kImage + 0xC, 0x3F800000);
                                               // The chain takes a player number, whereas kRegister
                                               // takes the record's address; the first recorded
                                               // call shows the number turned into record(1).
                                               c.gpr[a0].lo = 1;
                                               c.gpr[a1].lo = 0x55;
                                               c.gpr[a2].lo = kImage;
                                             }),
                         .writes = model_writes(record(1)) + harness::Spans{{kGp - 0x8000, 0x8000}}};
  const harness::Outcome o = harness::checked_run(kChain, s);
  const std::vector<u32> targets = call_targets(o);
  // Guards the front, second and back accesses that follow.
  ASSERT_GE(targets.size(), 3u);
  EXPECT_EQ(targets.front(), 0x363150u) << "0x3ADBB0's jump";
  EXPECT_EQ(o.calls.front().a[0], record(1));
  EXPECT_EQ(targets[1], 0x3B87B0u) << "0x3AF7D0 begins";
  EXPECT_EQ(targets.back(), 0x362B18u);
  EXPECT_EQ(o.calls.back().a[0], record(1));
  EXPECT_EQ(rd32(record(1) + 0x4FC), 40u);
  EXPECT_EQ(harness::own_cycles(kChain, kChain, 0x3AFE00, s).own, 12u + 3 + 6);
}

TEST_F(Model, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> entries = harness::entries_in<L>({{kRegister, 0x3AF7D0}, {kChain, 0x3AFE00}});
  // The list has one element ahead of the real entries, hence the - 1: 20 in kRegister and 3 in
  // the chain.
  EXPECT_EQ(entries.size() - 1, 20u + 3u);
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         place_model(-95, false);
                                         header(kImage);
                                         // Entering in the middle skips the prologue, so the
                                         // epilogue would reload whatever the stack holds. Each of
                                         // the 24 doublewords of the frame gets a known value
                                         // first.
                                         for (u32 off = 0; off < 0xC0; off += 8) wr64(kSp + off, 0x1000);
                                         // Has to follow the fill, which would overwrite this
                                         // saved record pointer.
                                         wr32(kSp + 0x10, record(1));
                                         // Stands in for what the skipped code would have loaded:
                                         // t5 is the entry count of n = -95, t6 the first entry
                                         // and fp the first hand-off word.
                                         const std::pair<u32, u64> regs[] = {
                                             {a0, 1}, {a1, 0}, {a2, kImage}, {v0, kControl}, {t0, 0}, {t1, 0}, {t2, 0},
                                             {t5, 3}, {t6, kImage + 0x7C}, {s0, 2}, {s1, 1}, {s2, kControl}, {s3, 0},
                                             {s4, 0}, {s5, 0}, {s6, 0}, {s7, kImage}, {fp, kImage + 0x2C}};
                                         for (const auto& [r, v] : regs) c.gpr[r].lo = v;
                                         // s3 changes its role within the routine: entries before
                                         // 0x3AF6EC need the address of D there, later ones start
                                         // from 0.
                                         if (harness::sweep_address() < 0x3AF6EC) c.gpr[s3].lo = kDWord;
                                         // The chain keeps other values in s0 and s1, so they are
                                         // replaced after the common loop has set them.
                                         if (harness::sweep_address() >= kChain) {
                                           c.gpr[s0].lo = record(1);
                                           c.gpr[s1].lo = kImage;
                                         }
                                       }),
                   .writes = model_writes(record(1)) + harness::Spans{{kGp - 0x8000, 0x8000}},
                   .frame = 0xC0};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(entries, s)));
}

}  // namespace
