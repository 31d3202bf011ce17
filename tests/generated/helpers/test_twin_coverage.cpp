// The twin coverage recorder on synthetic unit T: every site is listed
// before any run, each run adds the facts its values show, and the report
// joins two processes' records into sites that neither told apart alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "generated/helpers/twin_coverage_record.h"
#include "tests/generated/common/unit_test.h"
#include "tests/generated/helpers/synthetic/twin_entries.h"

namespace {

using namespace unit_test;
namespace cov = kit::cov;

constexpr u32 kIn = 0x200000;

// The unit's sites, by op (the two lhu in their order in the list).
std::multimap<std::string, cov::Site*> unit_sites() {
  std::multimap<std::string, cov::Site*> m;
  for (cov::Site* s = cov::sites(); s; s = s->next)
    if (std::string(s->file).ends_with("synthetic/unit_twin.cpp")) m.emplace(s->op, s);
  return m;
}
cov::Site& one(const char* op) {
  const auto m = unit_sites();
  EXPECT_EQ(m.count(op), 1u) << op;
  return *m.find(op)->second;
}
cov::Site& branch_at(u32 addr) {
  for (auto& [op, s] : unit_sites())
    if (s->addr == addr) return *s;
  ADD_FAILURE() << "no branch site at " << addr;
  static cov::Site none{};
  return none;
}

class TwinCoverage : public UnitTest<0x114000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    cov::reset();
  }
  // One run of the kinds routine: bytes at a0, a1 and a2.
  static void kinds(std::vector<u8> bytes, u64 a1v, u64 a2v) {
    std::memcpy(ram(kIn), bytes.data(), bytes.size());
    const harness::Outcome o = harness::run(0x114000, harness::Mode::plain, harness::Setup{[=](EeContext& c) {
      c.gpr[a0].lo = kIn;
      c.gpr[a1].lo = a1v;
      c.gpr[a2].lo = a2v;
    }});
    ASSERT_TRUE(o.finished);
  }
  static std::string dump(bool all) {
    char* buf = nullptr;
    std::size_t n = 0;
    std::FILE* f = open_memstream(&buf, &n);
    cov::write(f, all);
    std::fclose(f);
    std::string s(buf, n);
    std::free(buf);
    return s;
  }
};

TEST_F(TwinCoverage, EverySiteIsListedBeforeAnyRunWithItsBlockAndText) {
  const auto m = unit_sites();
  // lbu lh slti sra mult, the bltz, the never-run lb and its branch, two lhu,
  // the helpers' srl and dsra, which have no block.
  EXPECT_EQ(m.size(), 12u);
  EXPECT_EQ(one("srl").addr, kit::kNoBlock);
  EXPECT_EQ(one("dsra").addr, kit::kNoBlock);
  EXPECT_EQ(m.count("lhu"), 2u);
  EXPECT_EQ(m.count("b"), 2u);
  EXPECT_EQ(one("lbu").addr, 0x114000u);
  EXPECT_STREQ(one("lbu").text, "c, v0, a0, 0");
  EXPECT_EQ(one("lb").addr, 0x114040u);
  EXPECT_EQ(one("lb").seen, 0u);
  // The bltz is known as a compare with zero of a1, the == 0 test is not.
  EXPECT_EQ(branch_at(0x114014).flags, static_cast<u32>(cov::kZeroCompare) | a1);
  EXPECT_EQ(branch_at(0x114044).flags, 0u);
  // Everything is in the full list, nothing in a run's record yet.
  EXPECT_NE(dump(true).find("unit_twin.cpp"), std::string::npos);
  EXPECT_EQ(dump(false).find("unit_twin.cpp"), std::string::npos);
}

TEST_F(TwinCoverage, EachRunAddsTheFactsItsValuesShow) {
  // A positive a1 at the compare's bound: no sign, no order, not taken.
  kinds({0x80, 0, 0x00, 0x01}, 16, 3);
  EXPECT_EQ(one("lbu").seen, cov::kRan | cov::kTopSet);
  EXPECT_EQ(one("lh").seen, cov::kRan | cov::kTopClear);
  EXPECT_EQ(one("slti").seen, cov::kRan | cov::kBound);
  EXPECT_EQ(one("sra").seen, cov::kRan);
  EXPECT_EQ(one("mult").seen, cov::kRan);
  EXPECT_EQ(branch_at(0x114014).seen, cov::kRan | cov::kNotTaken);
  // A negative a1 orders differently signed and unsigned and is taken.
  kinds({0x7F, 0, 0x00, 0x80}, ~u64{0}, 3);
  EXPECT_EQ(one("lbu").seen, cov::kRan | cov::kTopSet | cov::kTopClear);
  EXPECT_EQ(one("lh").seen, cov::kRan | cov::kTopClear | cov::kTopSet);
  EXPECT_EQ(one("slti").seen, cov::kRan | cov::kBound | cov::kOrder);
  EXPECT_EQ(one("sra").seen, cov::kRan | cov::kNegative);
  EXPECT_EQ(one("mult").seen, cov::kRan | cov::kNegative);
  EXPECT_EQ(branch_at(0x114014).seen, cov::kRan | cov::kNotTaken | cov::kTaken);
  // Zero: the compare with zero at its bound.
  kinds({0, 0, 0, 0}, 0, 3);
  EXPECT_EQ(branch_at(0x114014).seen & cov::kAtZero, cov::kAtZero);
  // A negative operand times zero tells mult from multu nothing.
  cov::reset();
  kinds({0, 0, 0, 0}, ~u64{0}, 0);
  EXPECT_EQ(one("mult").seen, cov::kRan);
  EXPECT_EQ(one("lb").seen, 0u);
}

// A branch between a register and itself has one way only: it is not counted.
TEST(TwinCoverageFlags, ABranchOnOneRegisterTwiceIsUnconditional) {
  static_assert(cov::branch_flags("true") == cov::kUnconditional);
  static_assert(cov::branch_flags("ee::beq(c, zero, zero)") == cov::kUnconditional);
  static_assert(cov::branch_flags("ee::bne(c, s1, s1)") == cov::kUnconditional);
  static_assert(cov::branch_flags("ee::beq(c, zero, v0)") == 0u);
  static_assert(cov::branch_flags("ee::beq(c, s1, s10)") == 0u);
  static_assert(cov::branch_flags("ee::bne(c, a1, a)") == 0u);
  static_assert(cov::branch_flags("ee::bne(c, v0, zero)") == 0u);
  SUCCEED();
}

TEST_F(TwinCoverage, TwoUsesOfAMacroOnOneLineAreTwoSites) {
  std::memcpy(ram(kIn + 4), "\x00\x80\x01\x00", 4);
  ASSERT_TRUE(harness::run(0x114060, harness::Mode::plain,
                           harness::Setup{[](EeContext& c) { c.gpr[a0].lo = kIn; }}).finished);
  const auto m = unit_sites();
  auto [first, last] = m.equal_range("lhu");
  ASSERT_EQ(std::distance(first, last), 2);
  const u32 a = first->second->seen, b = std::next(first)->second->seen;
  EXPECT_EQ(first->second->line, std::next(first)->second->line);
  EXPECT_EQ(a | b, cov::kRan | cov::kTopSet | cov::kTopClear);
  EXPECT_NE(a, b);
}

// Two processes' records: one saw the byte's top bit set, the other clear;
// only joined is the load told apart. The marked lb, the second lhu of its
// block (marked by its operands) and the srl of the helper marked by name
// and operands are counted apart; the other helper's
// dsra, with marks of another kind or other operands, is counted and listed
// without an address.
TEST_F(TwinCoverage, TheReportJoinsTwoProcessRecords) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(testing::TempDir()) / ("twin_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "runs");
  const auto save = [](const fs::path& p, const std::string& s) { std::ofstream(p) << s; };
  save(dir / "sites.tsv", dump(true));
  kinds({0x80, 0, 0x00, 0x80}, ~u64{0}, 3);
  save(dir / "runs" / "1-0.tsv", dump(false));
  cov::reset();
  kinds({0x01, 0, 0x00, 0x01}, 16, 3);
  save(dir / "runs" / "2-0.tsv", dump(false));

  const auto report = [&](const std::string& records) {
    const std::string cmd = std::string(PYTHON) + " " + TWIN_MERGE + " --units 0x114000-0x117FFF --list --source " +
                            SOURCE_DIR + " --sites " + (dir / "sites.tsv").string() + " " + records;
    std::FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    EXPECT_EQ(pclose(p), 0) << out;
    return out;
  };
  const std::string one_run = report((dir / "runs" / "1-0.tsv").string());
  const std::string joined = report((dir / "runs").string());
  // Eight twin sites counted (the lb, one lhu and the srl marked), two
  // branches: alone, the first process told only the shift and the product
  // from their twins.
  EXPECT_TRUE(one_run.ends_with("twin sites distinguished 2 of 8 (25.0 %), branches both ways 0 of 2 (0.0 %)\n"))
      << one_run;
  EXPECT_NE(one_run.find("0x114000\tlbu v0, a0, 0\tload: no value with the top bit clear"), std::string::npos)
      << one_run;
  // Joined, the loads and the compare too; never at zero, the lhu never run.
  EXPECT_TRUE(joined.ends_with("twin sites distinguished 5 of 8 (62.5 %), branches both ways 1 of 2 (50.0 %)\n"))
      << joined;
  EXPECT_EQ(joined.find("lbu v0"), std::string::npos) << joined;
  EXPECT_NE(joined.find("0x114044\tbranch R(c, v0) == 0\tbranch: never run"), std::string::npos) << joined;
  EXPECT_NE(joined.find("0x114014\tbranch ee::bltz(c, a1)\tzero_branch: never run at zero"), std::string::npos)
      << joined;
  EXPECT_NE(joined.find("marked apart: twin 3, branches 0"), std::string::npos) << joined;
  EXPECT_NE(joined.find("lhu t3, a0, 4"), std::string::npos) << joined;
  EXPECT_EQ(joined.find("lhu t4, a0, 6"), std::string::npos) << joined;
  EXPECT_NE(joined.find("\t?\tdsra t6, a1, 3\tshift: never run"), std::string::npos) << joined;
  EXPECT_EQ(joined.find("srl t5"), std::string::npos) << joined;
  fs::remove_all(dir);
}

}  // namespace
