// The two-player frame updates of unit 0x3A8000 against unit 0x340000 as
// the program has it, where the per-frame service 0x341218 is not written
// yet: each run halts in all three modes alike with the missing-code report
// naming the callee and the return point, after the effect and the first
// two services (recording stubs) and the head's stores.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/generated/003a8000/unit_3a8000.h"
#include "tests/generated/common/halting_run.h"

namespace {

using namespace unit_test;

constexpr u32 kGp = 0x5FD0F0, kSp = 0x1F0000;
constexpr u32 gp_at(i32 off) { return static_cast<u32>(static_cast<i64>(kGp) + off); }

class UpdateHalts : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
  }
};

TEST_F(UpdateHalts, TheServiceNotYetWrittenHaltsBothRoutines) {
  const struct {
    const char* what;
    u32 start;
    u32 done, arg1;
    const char* reason;
  } cases[] = {
      {"0x3A9898", 0x3A9898, gp_at(-0x63C0), gp_at(-0x63C4), "missing code at 0x00341218 (ra 0x003A991C)"},
      {"0x3AA640", 0x3AA640, gp_at(-0x639C), gp_at(-0x63A0), "missing code at 0x00341218 (ra 0x003AA6D8)"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [&k](EeContext&) {
                                                 wr16(k.done, 0);
                                                 wr32(k.arg1, 41);
                                               }),
                           .memory = {{ram(kGp - 0x8000), 0x8000}},
                           .writes = {{k.done, 2}, {k.arg1, 4}, {gp_at(-0x63B0), 2}}};
    const harness::Outcome o = halting_run::run(k.start, s, k.reason);
    EXPECT_EQ(call_targets(o), (std::vector<u32>{0x392F80, 0x35B4B0, 0x3532A0}));
    EXPECT_EQ(rd32(k.arg1), 42u) << "the head ran before the halt";
  }
}

}  // namespace
