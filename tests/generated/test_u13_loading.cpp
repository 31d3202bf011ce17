// slot_reload of unit 0x364000 (with the harness probes): its callees in the
// same unit, slot_handles_open and slot_words_load, are not written yet, so
// every run halts in the three modes alike naming one of them; unit 0x398000
// with 0x3982C0 is the test's scripted stand-in (it also answers through the
// dispatcher, as a call at the depth limit goes), every other unit a
// recording stub.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/halting_run.h"
#include "tests/generated/u10_rpc_stub.h"
#include "tests/generated/u13_tables.h"

RPC_STUB_SCRIPTED_UNIT(00398000)

namespace {

using namespace unit_test;
using u13_tables::kGp;
using u13_tables::kSp;
using L = kit::UnitInfo<0x364000>;

constexpr u32 kReload = 0x367450, kHandlesOpen = 0x367488, kWordsLoad = 0x367600, kWait = 0x3982C0;
constexpr u32 kRecord = 0x879640;
constexpr u64 kCallerS0 = 0x0123456789ABCDEFull;

namespace rs = rpc_stub;

std::vector<u64> g_waits;  // a0 of each 0x3982C0 call

class Loading : public u13_tables::Fixture<0x364000, 0x398000> {
 protected:
  void SetUp() override {
    u13_tables::Fixture<0x364000, 0x398000>::SetUp();
    rs::reset();
    rs::script(kWait, [](EeContext&, const rs::Call& k, unsigned) { g_waits.push_back(k.arg[0]); });
  }
  void TearDown() override { rs::reset(); }
};

TEST_F(Loading, ReloadOpensTheHandlesWithoutAThird) {
  const harness::Outcome o = halting_run::run(
      kReload, {.init = from_marked(kSp, kGp, [](EeContext& c) {
                  c.gpr[a0].lo = kRecord;
                  c.gpr[a1].lo = 7;
                  c.gpr[s0].lo = kCallerS0;
                })},
      halting_run::missing_code(kHandlesOpen, 0x367468));
  EXPECT_EQ(o.ctx.gpr[a0].lo, u64{kRecord});
  EXPECT_EQ(o.ctx.gpr[a1].lo, 0u);
  EXPECT_EQ(o.ctx.gpr[s0].lo, u64{kRecord});
  EXPECT_EQ(o.ctx.gpr[sp].lo, u64{kSp - 0x20});
  EXPECT_EQ(rd64(kSp - 0x20), kCallerS0);  // the caller's s0 in the frame
  EXPECT_TRUE(o.calls.empty());
}

// From the return points, on the frame the start leaves: the wait with 1
// after the handles, then the frame freed and the jump into the load.
TEST_F(Loading, ReloadGoesOnIntoTheLoadWithTheRecord) {
  for (const u32 at : {0x367468u, 0x367470u}) {
    SCOPED_TRACE(at);
    const harness::Setup setup{
        .init = from_marked(kSp - 0x20, kGp,
                                 [](EeContext& c) {
                                   wr64(kSp - 0x20, kCallerS0);
                                   wr64(kSp - 0x18, 0);
                                   wr64(kSp - 0x10, 0x1000);  // ra
                                   wr64(kSp - 0x08, 0);
                                   c.gpr[s0].lo = kRecord;
                                   g_waits.clear();
                                 }),
        .frame = 0x20};
    testsupport::StderrCapture quiet;
    g_waits.clear();
    const harness::Outcome o = halting_run::run(at, setup, halting_run::missing_code(kWordsLoad, 0x1000));
    EXPECT_EQ(o.ctx.gpr[a0].lo, u64{kRecord});
    EXPECT_EQ(o.ctx.gpr[s0].lo, kCallerS0);
    EXPECT_EQ(o.ctx.gpr[sp].lo, u64{kSp});
    EXPECT_EQ(g_waits, (at == 0x367468 ? std::vector<u64>{1} : std::vector<u64>{}));
  }
}

}  // namespace
