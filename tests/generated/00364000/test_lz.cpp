// lz_decompress of unit 0x364000 (with the harness probes): the streams of
// its description, and round trips through a small host encoder of the
// format written from that description (test code only: the game carries
// no compressor), with references of every distance up to 0x800 and every
// length up to 0x20. Charges from the stated costs: 12 a literal, 21 + 8 a
// byte a reference, 10 a further flag byte.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "tests/generated/00364000/lz_stream.h"
#include "tests/generated/common/tables_run.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x364000>;
using lz_stream::Bytes;
using lz_stream::pack;
using lz_stream::Token;
using lz_stream::encode;

constexpr u32 kLz = 0x364448, kLzEnd = 0x364528;
constexpr u32 kSource = 0x100000, kOut = 0x140000, kOutBytes = 0x40000;

// The output the tokens stand for, built on the host.
Bytes expand(const std::vector<Token>& tokens, const Bytes& before = {}) {
  Bytes out = before;
  for (const Token& t : tokens) {
    if (t.literal) {
      out.push_back(t.byte);
    } else {
      for (u32 k = 0; k < t.len; ++k) out.push_back(out[out.size() - t.dist]);
    }
  }
  return Bytes(out.begin() + static_cast<std::ptrdiff_t>(before.size()), out.end());
}

// Cycles of the stated costs for a stream of `groups` groups that start
// with a flag of 2 or more: 6 to the first group, 4 at its head, the tokens,
// 10 each further group, 6 for the end flag and the return.
u64 stated_cycles(const std::vector<Token>& tokens, u64 groups) {
  u64 n = 6 + 4 + 10 * (groups - 1) + 6;
  for (const Token& t : tokens) n += t.literal ? 12 : 21 + 8 * t.len;
  return n;
}

class Lz : public UnitTest<0x364000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
  // Decompresses `stream` into kOut + `at` (the `history` bytes before it);
  // the output region is marked so that stray bytes show.
  static harness::Outcome run(const Bytes& stream, u32 at = 0, const Bytes& history = {}) {
    return u13_tables::run_marked(
        kLz,
        [=](EeContext& c) {
          if (!stream.empty()) std::memcpy(ram(kSource), stream.data(), stream.size());
          std::memset(ram(kOut), 0xEE, kOutBytes);
          if (!history.empty()) std::memcpy(ram(kOut + at - history.size()), history.data(), history.size());
          c.gpr[a0].lo = kSource;
          c.gpr[a1].lo = kOut + at;
        },
        {{kOut, kOutBytes}}, {{ram(kOut), kOutBytes}});
  }
};

Bytes out_bytes(u32 at, std::size_t n) { return Bytes(ram(kOut + at), ram(kOut + at) + n); }

TEST_F(Lz, TheDescribedStreams) {
  const struct {
    const char* what;
    Bytes stream;
    Bytes out;
    u64 cycles;
  } cases[] = {
      {"the end flag alone", {0x00}, {}, 6},
      {"one literal", {0x03, 0x41, 0x00}, {0x41}, 6 + 4 + 12 + 6},
      {"two literals", {0x07, 0x41, 0x42, 0x00}, {0x41, 0x42}, 6 + 4 + 24 + 6},
      {"a literal repeated by a reference at distance 1", {0x05, 0x41, 0x18, 0x01, 0x00}, {0x41, 0x41, 0x41, 0x41},
       6 + 4 + 12 + 21 + 24 + 6},
      {"a flag of 1 announces nothing", {0x03, 0x41, 0x01, 0x03, 0x42, 0x00}, {0x41, 0x42},
       6 + 4 + 12 + 9 + 10 + 12 + 6},
      {"a first flag of 1", {0x01, 0x03, 0x43, 0x00}, {0x43}, 6 + 3 + 10 + 12 + 6},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run(k.stream);
    EXPECT_EQ(out_bytes(0, k.out.size()), k.out);
    EXPECT_EQ(*ram(kOut + static_cast<u32>(k.out.size())), 0xEEu) << "nothing past the output";
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.out.size());
    EXPECT_EQ(o.ctx.gpr[a0].lo, kSource + k.stream.size()) << "past the end flag";
    EXPECT_EQ(o.ctx.gpr[a1].lo, kOut + k.out.size());
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// The code 0x0000 copies 32 bytes from 2048 back; the largest explicit
// fields, 31 bytes from 2047 back; a length past the distance repeats.
TEST_F(Lz, ZeroFieldsStandForTheLargestValues) {
  Bytes history(0x800);
  for (u32 i = 0; i < history.size(); ++i) history[i] = static_cast<u8>(i * 7 + 1);
  const struct {
    const char* what;
    Bytes stream;
    u32 dist, len;
  } cases[] = {
      {"code 0: 0x20 bytes from 0x800 back", {0x02, 0x00, 0x00, 0x00}, 0x800, 0x20},
      {"code 0xFFFF: 0x1F bytes from 0x7FF back", {0x02, 0xFF, 0xFF, 0x00}, 0x7FF, 0x1F},
      {"distance 0 with a length: 0x800 back", {0x02, 0x28, 0x00, 0x00}, 0x800, 5},
      {"length 0 with a distance: 0x20 bytes", {0x02, 0x00, 0x03, 0x00}, 3, 0x20},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run(k.stream, 0x800, history);
    const Bytes want = expand({{false, 0, k.dist, k.len}}, history);
    EXPECT_EQ(out_bytes(0x800, want.size()), want);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.len);
    EXPECT_EQ(out_bytes(0, 0x800), history) << "the history is only read";
    EXPECT_EQ(o.cycles, 6u + 4u + 21u + 8u * k.len + 6u);
  }
}

// Random inputs with repeats, encoded on the host and expanded by the
// routine; the tokens also as one per group and as random groupings.
TEST_F(Lz, RoundTripsThroughAHostEncoder) {
  std::mt19937 rng(0x364448);
  for (u32 n = 0; n < 12; ++n) {
    Bytes in;
    const u32 size = 1 + rng() % 3000;
    while (in.size() < size) {
      if (in.size() > 4 && rng() % 3 == 0) {
        const u32 back = 1 + rng() % std::min<u32>(0x900, static_cast<u32>(in.size()));
        const u32 len = 1 + rng() % 40;
        for (u32 k = 0; k < len && in.size() < size; ++k) in.push_back(in[in.size() - back]);
      } else {
        in.push_back(static_cast<u8>(rng() % (n % 2 ? 4 : 256)));
      }
    }
    const std::vector<Token> tokens = encode(in);
    ASSERT_EQ(expand(tokens), in) << "the host encoder";
    for (const u32 per_group : {7u, 1u, 3u}) {
      SCOPED_TRACE(testing::Message() << "input " << n << ", " << per_group << " a group");
      const Bytes stream = pack(tokens, per_group);
      const harness::Outcome o = run(stream);
      EXPECT_EQ(out_bytes(0, in.size()), in);
      EXPECT_EQ(*ram(kOut + size), 0xEEu);
      EXPECT_EQ(o.ctx.gpr[v0].lo, size);
      EXPECT_EQ(o.cycles, stated_cycles(tokens, (tokens.size() + per_group - 1) / per_group));
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, gp, sp, ra}));
    }
  }
}

TEST_F(Lz, EveryEntryStartsAtItsOwnLabel) {
  harness::Setup s{.init =
                       [](EeContext& c) {
                         const Bytes stream = {0x05, 0x41, 0x18, 0x01, 0x00};
                         std::memset(ram(kSource), 0, 0x100);  // entered mid-stream, an end flag soon
                         std::memcpy(ram(kSource), stream.data(), stream.size());
                         c.gpr[sp].lo = u13_tables::kSp;
                         c.gpr[a0].lo = kSource;
                         c.gpr[a3].lo = kSource + 1;
                         c.gpr[a1].lo = kOut + 0x100;
                         c.gpr[t5].lo = kOut + 0x100;
                         c.gpr[t0].lo = kOut;
                         c.gpr[t1].lo = 3;
                         c.gpr[t2].lo = 0;
                         c.gpr[a2].lo = 4;
                         c.gpr[t3].lo = 0x20;
                         c.gpr[t4].lo = 0x800;
                       },
                   .max_dispatches = 2000,
                   .writes = {{kOut, 0x200}}};
  testsupport::StderrCapture quiet;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(harness::entries_in<L>({{kLz, kLzEnd}}), s)));
}

}  // namespace
