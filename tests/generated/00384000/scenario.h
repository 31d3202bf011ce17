#pragma once
// Scenario tables for the decision routines of unit 0x384000: a case sets
// its words over a base fixture, scripts the draws and names the v0, the
// stub calls (target and a0, the draws left out), the number of draws and
// the words and halfwords of the state record that change. Unit 0x380000 is
// the stand-in of common/claim_pass.h; 0x38AEA0, 0x369008 and 0x3693E0 answer
// 0 unless a case scripts them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "generated/units/00380000/u_00380000_records.h"
#include "tests/generated/common/harness.h"
#include "tests/generated/common/claim_pass.h"
#include "tests/generated/common/unit_00380000.h"
#include "tests/generated/common/unit_test.h"

namespace u16_scenario {

using Call = std::pair<u32, u32>;
inline constexpr u32 kAction = 0x38AEA0;

constexpr Call claim(u32 callback) { return {u16_claim_pass::kPass, callback}; }

// A case's set-up: the word `off` of the first record set to v, then `more`.
inline std::function<void()> with(u32 off, u32 v, std::function<void()> more = [] {}) {
  return [=] {
    guest_ram::wr32(u16_claim_pass::kS1 + off, v);
    more();
  };
}

struct Case {
  const char* what;
  std::function<void()> set;  // over the base fixture
  std::vector<u32> draws;
  i32 v0;
  std::vector<Call> calls;                   // stub calls but the draws, in order
  std::vector<std::pair<u32, i32>> changed;  // words of the state record
  u32 ndraws;
  i32 selector = 0;     // a0, or the register `into`
  bool toggle = false;  // every claim moves S; `changed` then lies in the second record
  std::map<u32, u32> counts = {};
  std::vector<std::pair<u32, u16>> halves = {};  // halfwords of the state record
  u32 into = 4;
};

inline void quiet_stubs() {
  for (const u32 t : {kAction, 0x369008u, 0x3693E0u}) harness::script(t, {.v0 = 0});
}

// Both state records and the seed word written, both records compared.
inline harness::Setup setup(std::vector<u32> draws, std::function<void(EeContext&)> init, u32 frame = 0) {
  using namespace side_records;
  using u16_claim_pass::kS1, u16_claim_pass::kS2;
  return u16_support::setup(std::move(draws), std::move(init),
                            {{kS1, kSideStateBytes}, {kS2, kSideStateBytes}, {gp_word(kMixSeed), 4}}, frame,
                            {{guest_ram::ram(kS1), kSideStateBytes}, {guest_ram::ram(kS2), kSideStateBytes}});
}

inline std::vector<Call> calls_of(const harness::Outcome& o) {
  std::vector<Call> out;
  for (const auto& k : o.calls)
    if (k.target != u16_random::kRand) out.push_back({k.target, static_cast<u32>(k.a[0])});
  return out;
}

// Runs each case from `start` over `place`; a start inside a routine finds
// its `frame` made, the saved ra 0x1000 at every doubleword.
inline void run(u32 start, const std::vector<Case>& cases, void (*place)(), u32 frame = 0) {
  using namespace side_records;
  using u16_claim_pass::kS1, u16_claim_pass::kS2;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    u16_claim_pass::reset();
    u16_claim_pass::toggle(k.toggle);
    std::map<u32, u32> counts = {{0x384920, 3}, {0x3849A0, 5}};
    for (const auto& [cb, n] : k.counts) counts[cb] = n;
    u16_claim_pass::counts(counts);
    quiet_stubs();
    const auto init = [&k, place, frame](EeContext& c) {
      place();
      if (k.set) k.set();
      c.gpr[k.into].lo = static_cast<u64>(static_cast<i64>(k.selector));
      for (u32 off = 0; off < frame; off += 8) guest_ram::wr64(u16_support::kSp + off, 0x1000);
    };
    init(ps2::live_context);
    u16_support::Record want[2];
    std::memcpy(want[0].b.data(), guest_ram::ram(kS1), kSideStateBytes);
    std::memcpy(want[1].b.data(), guest_ram::ram(kS2), kSideStateBytes);
    const harness::Outcome o = harness::checked_run(start, setup(k.draws, init, frame));
    EXPECT_EQ(static_cast<i32>(o.ctx.gpr[2].lo), k.v0);
    EXPECT_EQ(calls_of(o), k.calls);
    u32 n = 0;
    for (const auto& call : o.calls) n += call.target == u16_random::kRand;
    EXPECT_EQ(n, k.ndraws);
    for (const auto& [off, v] : k.changed) want[k.toggle ? 1 : 0].w(off, v);
    for (const auto& [off, v] : k.halves) want[k.toggle ? 1 : 0].h(off, v);
    EXPECT_EQ(o.memory[0], std::vector<u8>(want[0].b.begin(), want[0].b.end()));
    EXPECT_EQ(o.memory[1], std::vector<u8>(want[1].b.begin(), want[1].b.end()));
    u16_claim_pass::reset();
  }
}

}  // namespace u16_scenario
