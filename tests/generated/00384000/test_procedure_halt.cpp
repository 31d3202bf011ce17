// The decision procedure 0x3865A0 over the real unit 0x388000: its action
// 0x38AEA0 answers from P's code, which lowers S+0x94 by two after the
// draw below S+0x368, and the run goes on through branch F to its end,
// alike in the three modes.
#include <gtest/gtest.h>

#include <vector>

#include "generated/units/00380000/u_00380000_records.h"
#include "tests/generated/common/claim_pass.h"
#include "tests/generated/common/entry_lists.h"
#include "tests/generated/00384000/scenario.h"
#include "tests/generated/common/unit_00380000.h"
#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;
using namespace side_records;
using u16_claim_pass::kS1, u16_claim_pass::kS2;
using u16_scenario::Case, u16_scenario::claim;

struct ProcedureHalt : u16_support::Fixture<0x384000, 0x380000, 0x40C000, 0x388000> {};

// Past the preamble and steps 5 and 6 (their gates and threshold clear),
// mode 2 and S+0x368 of 0x800 for step 7; step 9 takes branch F, whose
// claim with 0x384B08 answers 0x100 and clears S+0x68.
void place() {
  u16_support::fill_pattern(kS1, kSideStateBytes, 1);
  u16_support::fill_pattern(kS2, kSideStateBytes, 2);
  u16_entry_lists::point_records(kS1, side_block(0), side_block(1), 0x320000);
  for (const u32 off : {0x144u, 0xC0u, 0xE4u, 0xECu, 0xC4u, 0x9Cu, 0x2A4u, 0x33Cu, 0x68u}) wr32(kS1 + off, 0);
  wr32(kS1 + 0x20, 2);
  wr32(kS1 + 0x94, 9);
  wr16(kS1 + 0x390, 0);
  wr16(kS1 + 0x368, 0x800);
  wr32(gp_word(kMixSeed), 0);
  ram(side_block(1))[0x135] = 0;
  ram(side_block(1))[0x139] = 0;
}

std::function<void()> code(u32 v) {
  return [v] { wr16(side_block(1) + 0x10C, static_cast<u16>(v)); };
}

TEST_F(ProcedureHalt, TheActionAnswersFromPsCodeAndTheRunEnds) {
  const std::vector<u16_scenario::Call> f = {claim(0x384B08)};
  u16_scenario::run(0x3865A0, {
                                  {"code 0x3D and a draw below S+0x368: S+0x94 less 2", code(0x3D), {0x7FF, 0x7FF},
                                   0x100, f, {{0x94, 7}, {0x68, -1}}, 2},
                                  {"code 0x3D and a draw at S+0x368", code(0x3D), {0x7FF, 0x800}, 0x100, f,
                                   {{0x68, -1}}, 2},
                                  {"code 0x3C: no draw", code(0x3C), {0x7FF}, 0x100, f, {{0x68, -1}}, 1},
                                  {"code 0x803D: no draw", code(0x803D), {0x7FF}, 0x100, f, {{0x68, -1}}, 1},
                              },
                    place);
}

}  // namespace
