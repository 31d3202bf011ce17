// The pad client (unit 0x404000) against a scripted RPC layer: the request
// of every command, the reply word each returns, the failed call, the frame
// choice, the reads and queries of the DMA buffer, the port open and the
// server binds with their countdowns; the three harness modes and a sweep
// of the family's entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "generated/units/common/all_entries.h"
#include "runtime/dispatch.h"
#include "runtime/memory.h"
#include "tests/generated/common/unit_test.h"
#include "tests/generated/common/rpc_stub.h"

U10_RPC_STUB_UNIT()

namespace {

using namespace unit_test;
using harness::Span;
using rpc_stub::Call;
using rpc_stub::expect;
using U404 = kit::UnitInfo<0x404000>;

// The pad client's routines.
constexpr u32 kInit = 0x405090, kResetSlots = 0x4051A0, kEnd = 0x405238, kPortOpen = 0x4052B8;
constexpr u32 kCmd14 = 0x405410, kNewerFrame = 0x405488, kFrameCounter = 0x4054E8, kRead = 0x405508;
constexpr u32 kState = 0x405598, kSetReqState = 0x405688, kReqState = 0x405700;
constexpr u32 kQuery30 = 0x4057A0, kQuery40 = 0x405890, kQuery50 = 0x405978;
constexpr u32 kCmd6 = 0x405A80, kCmd7 = 0x405B30, kCmd8 = 0x405BC8, kCmd9 = 0x405C98, kCmd10 = 0x405D08;
constexpr u32 kCmd9Is3ffff = 0x405DB8, kCmd10Fff = 0x405DE8, kCmd10Zero = 0x405E08, kCmd11 = 0x405E28;
constexpr u32 kCmd12 = 0x405EF0, kCmd13 = 0x405F58, kCmd17 = 0x405FC0, kVersion = 0x406030;

// Callees in other units.
constexpr u32 kRangeFirst = 0x4154B8, kMemcpy = 0x40F9B0, kMemset = 0x40FA60, kPrintf = 0x40FB70;

// Guest data.
constexpr u32 kFlag = 0x4F5740, kClient0 = 0x1FCC040, kClient1 = 0x1FCC068, kSlots = 0x1FCC090;
constexpr u32 kReq = 0x1FCC6C0, kOldModule = 0x5F4030, kUnaligned = 0x5F4058;
constexpr u32 kSp = 0x1F0000, kBuf = 0x8BC780, kSrc = 0x120000;

// The port servers' client: its routines and its shared buffer.
constexpr u32 kSilentPrint = 0x406098, kSrvInit = 0x4060D0, kExit = 0x40C078;
constexpr u32 kSrv901Call = 0x406330, kSrv9ffCall = 0x4064F0;
constexpr u32 kSrvBuf = 0x1FCC840, kBindFailed = 0x5F40E8;

u32 slot_record(u32 port, u32 slot) { return kSlots + port * 0x300 + slot * 0x60; }

// ---- what the routines may write ----------------------------------------------------

const Span kRequestBuffer{kReq, 0x80};
const Span kFlagWord{kFlag, 4};

// Words +0, +4 and +8 of the sixteen slot records, which the reset clears.
std::vector<Span> slot_words() {
  std::vector<Span> s;
  for (u32 i = 0; i < 16; ++i) s.push_back({kSlots + 0x60 * i, 12});
  return s;
}

// The request-state bytes +0x71 of the two frames of a buffer.
std::vector<Span> request_state_bytes(u32 buf) { return {{buf + 0x71, 1}, {buf + 0x80 + 0x71, 1}}; }

// The regions the routine at `start` may store to (its frame aside), for a
// call on `port` and `slot` whose buffer is `buf`.
std::vector<Span> writes_of(u32 start, u32 port, u32 slot, u32 buf) {
  std::vector<Span> s;
  const auto add = [&s](std::vector<Span> more) { s.insert(s.end(), more.begin(), more.end()); };
  switch (start) {
    case kInit:  // the flag, then the version and the slot reset
      add({kFlagWord, kRequestBuffer});
      add(slot_words());
      break;
    case kResetSlots:
      add({kRequestBuffer});
      add(slot_words());
      break;
    case kEnd:
      add({kRequestBuffer, kFlagWord});
      break;
    case kPortOpen: {
      // Per frame the counter, the data length, byte +0x67 and the two state
      // bytes (the data bytes are the memset's); the slot record's open flag,
      // buffer, reply word and the 16 bytes at +0x20.
      const u32 r = slot_record(port, slot);
      for (u32 f : {buf, buf + 0x80}) add({{f + 0x58, 4}, {f + 0x60, 4}, {f + 0x67, 1}, {f + 0x70, 2}});
      add({kRequestBuffer, {r, 4}, {r + 0xC, 8}, {r + 0x20, 16}});
      break;
    }
    case kSetReqState:
      add(request_state_bytes(buf));
      break;
    case kCmd6:  // a reply of 1 sets the request state
    case kCmd8:
    case kCmd10:
    case kCmd10Fff:
    case kCmd10Zero:
    case kCmd11:
      add({kRequestBuffer});
      add(request_state_bytes(buf));
      break;
    case kCmd7:
    case kCmd9:
    case kCmd9Is3ffff:
    case kCmd12:
    case kCmd13:
    case kCmd14:
    case kCmd17:
    case kVersion:
      add({kRequestBuffer});
      break;
    case kSrv9ffCall:
      add({{kSrvBuf, 8}});
      break;
    default:
      if (start >= kSrv901Call && start < kSrv9ffCall) add({{kSrvBuf, 4}});  // the four twins: word 0
      break;  // the frame readers, the queries, the silent print and the server binds store nothing
  }
  return s;
}

Call pad_call() { return expect(rpc_stub::kRpcCall, {kClient0, 1, 0, kReq, 0x80, kReq, 0x80, 0}); }

// A reply of 32 words: word i = base + i, with chosen words set.
std::vector<u8> reply_words(std::initializer_list<std::pair<int, u32>> set, u32 base = 0xA0000000) {
  std::vector<u32> w(32);
  for (int i = 0; i < 32; ++i) w[i] = base + i;
  for (auto [i, v] : set) w[i] = v;
  std::vector<u8> b(128);
  std::memcpy(b.data(), w.data(), 128);
  return b;
}
u32 word_of(const std::vector<u8>& b, u32 off) {
  u32 v;
  std::memcpy(&v, b.data() + off, 4);
  return v;
}
// A reply word as LW leaves it in a register.
u64 loaded(const std::vector<u8>& b, u32 off) { return sx(static_cast<i32>(word_of(b, off))); }

// One reply per call, in turn; the last one repeats.
rpc_stub::Action replies(std::vector<std::vector<u8>> rs) {
  return [rs](EeContext& c, const Call& call, unsigned n) {
    rpc_stub::reply(rs[n < rs.size() ? n : rs.size() - 1])(c, call, n);
  };
}

// Port 1 slot 2 opened on a buffer whose frames the test fills.
constexpr u32 kPort = 1, kSlot = 2;
void open_slot(u32 port = kPort, u32 slot = kSlot, u32 buf = kBuf) {
  wr32(slot_record(port, slot), 1);
  wr32(slot_record(port, slot) + 0xC, buf);
}

struct Frame {
  u32 counter = 0;
  u8 level = 2, state = 5, req_state = 1, valid = 1;
};
void put_frames(const Frame& f0, const Frame& f1, u32 buf = kBuf) {
  const Frame* f[2] = {&f0, &f1};
  for (u32 i = 0; i < 2; ++i) {
    const u32 b = buf + 0x80 * i;
    wr32(b + 0x58, f[i]->counter);
    *ram(b + 0x64) = f[i]->level;
    *ram(b + 0x70) = f[i]->state;
    *ram(b + 0x71) = f[i]->req_state;
    *ram(b + 0x72) = f[i]->valid;
    wr32(b + 0x60, 0x20 + i);  // data length
  }
}

// Port and slot pairs: the fixture's, and two whose slot or port is
// negative, naming the records of port 0 slot 7 and port 0 slot 1.
struct SlotPair {
  i32 port, slot;
};
constexpr SlotPair kSlotPairs[] = {{kPort, kSlot}, {1, -1}, {-1, 9}};

// MULT leaves slot * 0x60 in LO and HI, MULT1 port * 0x300 in their upper
// halves, both products signed.
void expect_slot_products(const EeContext& c, SlotPair p) {
  const i64 s = i64{p.slot} * 0x60, q = i64{p.port} * 0x300;
  EXPECT_EQ(c.lo.lo, sx(static_cast<i32>(s))) << "MULT";
  EXPECT_EQ(c.hi.lo, sx(static_cast<i32>(s >> 32))) << "MULT";
  EXPECT_EQ(c.lo.hi, sx(static_cast<i32>(q))) << "MULT1";
  EXPECT_EQ(c.hi.hi, sx(static_cast<i32>(q >> 32))) << "MULT1";
}

// Runs a routine in the three modes with fresh pad memory, then the fixture;
// it may store where its family does for the port and slot in a0 and a1 (the
// buffer in a2 for the open, else the one open_slot gives).
harness::Outcome run_pad(u32 start, std::vector<std::pair<u32, u64>> regs, std::function<void()> fixture = {},
                         u64 max_dispatches = 100000) {
  u32 arg[3] = {0, 0, kBuf};
  for (auto [r, v] : regs)
    if (r >= a0 && r <= a2 && (r != a2 || start == kPortOpen)) arg[r - a0] = static_cast<u32>(v);
  harness::Setup s;
  s.writes = writes_of(start, arg[0], arg[1], arg[2]);
  s.init = [=](EeContext& c) {
    rpc_stub::clear_log();
    std::memset(ram(0x1FCC000), 0, 0x900);
    std::memset(ram(kBuf), 0, 0x200);
    std::memset(ram(kSp - 0x100), 0, 0x200);
    // Distinct words below sp and marked saved registers: a restore from
    // the wrong slot shows.
    for (u32 a = kSp - 0x100; a < kSp; a += 4) wr32(a, harness::stack_fill(a));
    for (u32 r : {s0, s1, s2, s3, s4, s5, s6, s7, fp}) c.gpr[r].lo = harness::register_mark(r);
    wr32(kFlag, 0);
    c.gpr[sp].lo = kSp;
    for (auto [r, v] : regs) c.gpr[r].lo = v;
    if (fixture) fixture();
  };
  s.memory = {{ram(0x1FCC000), 0x900}, {ram(kBuf), 0x200}, {ram(kSp - 0x100), 0x200}, {ram(kFlag), 4}};
  s.max_dispatches = max_dispatches;
  return harness::checked_run(start, s);
}


class PadTest : public testing::Test {
 protected:
  void SetUp() override {
    use_units<0x404000, 0x400000, 0x40C000, 0x414000>();
    rpc_stub::reset();
    harness::reset_run();
  }
};

// ---- the commands ----------------------------------------------------------------

struct CommandCase {
  const char* name;
  u32 start;
  std::vector<std::pair<u32, u64>> args;
  std::vector<std::pair<u32, u32>> request;  // words of the request buffer as sent
  u32 reply_off;                             // the reply word the routine returns
  u64 cycles;                                // when answered, from the placed layout
};

std::vector<CommandCase> command_cases() {
  // Cycles: the frame, the request words and the call, then the return of
  // the reply word (and the request-state test of commands 6 and 10), as placed.
  return {
      {"command_14", kCmd14, {{a0, 3}, {a1, 5}}, {{0, 14}, {4, 3}, {8, 5}, {0x10, 1}}, 0xC, 29},
      {"command_9", kCmd9, {{a0, 1}, {a1, 2}}, {{0, 9}, {4, 1}, {8, 2}}, 0xC, 27},
      {"command_12", kCmd12, {}, {{0, 12}}, 0xC, 25},
      {"command_13", kCmd13, {{a0, 0x77}}, {{0, 13}, {4, 0x77}}, 0xC, 26},
      {"command_17", kCmd17, {{a0, 0x11}, {a1, 0x22}}, {{0, 17}, {4, 0x11}, {8, 0x22}}, 0xC, 27},
      {"version", kVersion, {}, {{0, 18}}, 0xC, 25},
      {"end", kEnd, {}, {{0, 15}}, 0xC, 28},
      {"reset_slots", kResetSlots, {}, {{0, 16}}, 0xC, 101},
      {"command_6", kCmd6, {{a0, 1}, {a1, 3}, {a2, 0x1234}, {a3, 0x5678}},
       {{0, 6}, {4, 1}, {8, 3}, {0xC, 0x1234}, {0x10, 0x5678}}, 0x14, 39},
      {"command_10", kCmd10, {{a0, 0}, {a1, 1}, {a2, 0xABC}}, {{0, 10}, {4, 0}, {8, 1}, {0xC, 0xABC}}, 0x10, 38},
      {"command_10_fff", kCmd10Fff, {{a0, 1}, {a1, 0}}, {{0, 10}, {4, 1}, {8, 0}, {0xC, 0xFFF}}, 0x10, 45},
      {"command_10_zero", kCmd10Zero, {{a0, 1}, {a1, 0}, {a2, 0x55}}, {{0, 10}, {4, 1}, {8, 0}, {0xC, 0}}, 0x10, 45},
  };
}

// Each command sends exactly one waiting call from the shared buffer, with
// its number, port, slot and words, and returns the reply word it reads.
TEST_F(PadTest, CommandsSendTheirRequestAndReturnTheirReplyWord) {
  for (const CommandCase& k : command_cases()) {
    SCOPED_TRACE(k.name);
    const auto reply = reply_words({{3, 7}, {4, 9}, {5, 11}, {7, 13}});
    rpc_stub::script(rpc_stub::kRpcCall, rpc_stub::reply(reply));
    const auto o = run_pad(k.start, k.args, [] { wr32(kReq + 0xC, 0xEEEEEEEE); });
    ASSERT_EQ(rpc_stub::log().size(), 1u);
    const Call& call = rpc_stub::log()[0];
    EXPECT_EQ(call, pad_call());
    ASSERT_EQ(call.sent.size(), 0x80u);
    for (auto [off, w] : k.request) EXPECT_EQ(word_of(call.sent, off), w) << "request word +" << off;
    EXPECT_EQ(o.ctx.gpr[v0].lo, loaded(reply, k.reply_off));
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// A negative answer of the RPC layer makes every command return 0.
TEST_F(PadTest, FailedCallReturnsZero) {
  std::vector<CommandCase> cases = command_cases();
  cases.push_back({"command_7", kCmd7, {{a0, 1}, {a1, 1}, {a2, kSrc}}, {}, 0, 0});
  cases.push_back({"command_8", kCmd8, {{a0, 1}, {a1, 1}, {a2, kSrc}}, {}, 0, 0});
  cases.push_back({"command_11", kCmd11, {{a0, 1}, {a1, 1}, {a2, kSrc}}, {}, 0, 0});
  cases.push_back({"command_9_is_3ffff", kCmd9Is3ffff, {{a0, 1}, {a1, 1}}, {}, 0, 0});
  for (u64 bad : {sx(-1), sx(-3)}) {
    for (const CommandCase& k : cases) {
      SCOPED_TRACE(std::string(k.name) + " answer " + std::to_string(static_cast<i64>(bad)));
      rpc_stub::script(rpc_stub::kRpcCall, rpc_stub::returns(bad));
      // The buffer still holds what an earlier reply left: none of it is read.
      const auto o = run_pad(k.start, k.args, [] {
        for (u32 i = 0; i < 32; ++i) wr32(kReq + 4 * i, 1);
      });
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
      EXPECT_EQ(rpc_stub::log().size(), 1u);
      EXPECT_EQ(rd32(kFlag), 0u);
    }
  }
}

// Commands 7, 8 and 11 copy their bytes from an address of any alignment.
TEST_F(PadTest, ByteCommandsCopyTheirBytes) {
  struct Case {
    u32 start, n, number, reply_off;
    u64 cycles;  // placed layout: 7 a byte copied by commands 7 and 8, none for 11's unaligned words
  } cases[] = {{kCmd7, 6, 7, 0x14, 72}, {kCmd8, 6, 8, 0x14, 82}, {kCmd11, 12, 11, 0x1C, 45}};
  for (const Case& k : cases) {
    // Bytes from 0x31, and from 0x7D on across the top bit.
    for (u32 base : {0x31u, 0x7Du})
    for (u32 misalign : {0u, 1u, 3u, 6u}) {
      SCOPED_TRACE(testing::Message() << "command " << k.number << " source +" << misalign << " bytes from " << base);
      const auto reply = reply_words({});
      rpc_stub::script(rpc_stub::kRpcCall, rpc_stub::reply(reply));
      const u32 src = kSrc + misalign;
      const auto o = run_pad(k.start, {{a0, 1}, {a1, 2}, {a2, src}}, [src, base] {
        for (u32 i = 0; i < 16; ++i) *ram(src + i) = static_cast<u8>(base + i);
        std::memset(ram(kReq + 0xC), 0xCC, 0x20);
      });
      ASSERT_EQ(rpc_stub::log().size(), 1u);
      const auto& sent = rpc_stub::log()[0].sent;
      EXPECT_EQ(word_of(sent, 0), k.number);
      EXPECT_EQ(word_of(sent, 4), 1u);
      EXPECT_EQ(word_of(sent, 8), 2u);
      for (u32 i = 0; i < k.n; ++i) EXPECT_EQ(sent[0xC + i], base + i) << "byte " << i;
      EXPECT_EQ(sent[0xC + k.n], 0xCC) << "one byte too many";
      EXPECT_EQ(o.ctx.gpr[v0].lo, loaded(reply, k.reply_off));
      EXPECT_EQ(o.cycles, k.cycles);
    }
  }
}

// Commands 6, 8, 10 and 11 set the request state to 2 when their reply word
// is 1, and return the word read again afterwards.
// Command 7, which returns word 5 as well, does not.
TEST_F(PadTest, ReplyOfOneSetsTheRequestState) {
  struct Case {
    const char* name;
    u32 start, reply_word;
    bool sets = true;
  } cases[] = {{"6", kCmd6, 5}, {"8", kCmd8, 5}, {"10", kCmd10, 4}, {"11", kCmd11, 7}, {"7", kCmd7, 5, false}};
  for (const Case& k : cases) {
    for (u32 word : {1u, 2u, 0u}) {
      SCOPED_TRACE(testing::Message() << "command " << k.name << " reply " << word);
      rpc_stub::script(rpc_stub::kRpcCall, rpc_stub::reply(reply_words({{static_cast<int>(k.reply_word), word}})));
      // A reply word that changes while the request state is set.
      const u32 off = 4 * k.reply_word;
      rpc_stub::script(rpc_stub::kDcacheWriteback, [off](EeContext&, const Call&, unsigned) { wr32(kReq + off, 0x99); });
      const auto o = run_pad(k.start, {{a0, kPort}, {a1, kSlot}, {a2, kSrc}, {a3, 4}}, [] {
        open_slot();
        put_frames({.counter = 5}, {.counter = 9});  // the second is the newer
      });
      const bool sets = k.sets && word == 1;
      if (!sets) {
        EXPECT_EQ(o.ctx.gpr[v0].lo, word);
      }
      const auto& log = rpc_stub::log();
      if (sets) {
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(o.ctx.gpr[v0].lo, 0x99u) << "read again after the request state";
        EXPECT_TRUE(rpc_stub::called(log[1], rpc_stub::kDcacheWriteback, {kBuf, 0x100}));
        EXPECT_EQ(*ram(kBuf + 0x80 + 0x71), 2);
        EXPECT_EQ(*ram(kBuf + 0x71), 1) << "the older frame is left alone";
      } else {
        EXPECT_EQ(log.size(), 1u);
        EXPECT_EQ(*ram(kBuf + 0x80 + 0x71), 1);
      }
    }
  }
}

// 1 exactly when command 9 answers 0x3FFFF.
TEST_F(PadTest, Command9Is3ffff) {
  for (u32 word : {0x3FFFFu, 0x3FFFEu, 0x7FFFFu, 0u}) {
    rpc_stub::script(rpc_stub::kRpcCall, rpc_stub::reply(reply_words({{3, word}})));
    const auto o = run_pad(kCmd9Is3ffff, {{a0, 0}, {a1, 0}});
    EXPECT_EQ(o.ctx.gpr[v0].lo, word == 0x3FFFF ? 1u : 0u) << std::hex << word;
    EXPECT_EQ(o.cycles, 38u) << "command 9's 27 and the compare (placed layout)";
  }
}

// The end command clears the flag only when the IOP answers 1.
TEST_F(PadTest, EndClearsTheFlagOnAnAnswerOfOne) {
  for (u32 word : {1u, 0u, 2u, 0x80000001u, 0xFFFFFFFFu}) {
    rpc_stub::script(rpc_stub::kRpcCall, rpc_stub::reply(reply_words({{3, word}})));
    const auto o = run_pad(kEnd, {}, [] { wr32(kFlag, 1); });
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<i32>(word))) << "the reply word as LW leaves it";
    EXPECT_EQ(rd32(kFlag), word == 1 ? 0u : 1u) << word;
    EXPECT_EQ(o.cycles, word == 1 ? 31u : 28u) << "placed layout; the flag store adds 3";
  }
}

// Words +0, +4 and +8 of all sixteen slot records are cleared, nothing else.
TEST_F(PadTest, ResetSlotsClearsThreeWordsOfEverySlot) {
  rpc_stub::script(rpc_stub::kRpcCall, rpc_stub::reply(reply_words({{3, 0x42}})));
  const auto o = run_pad(kResetSlots, {}, [] { std::memset(ram(kSlots), 0xAB, 0x600); });
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x42u);
  for (u32 p = 0; p < 2; ++p)
    for (u32 s = 0; s < 8; ++s) {
      const u32 r = slot_record(p, s);
      EXPECT_EQ(rd32(r), 0u);
      EXPECT_EQ(rd32(r + 4), 0u);
      EXPECT_EQ(rd32(r + 8), 0u);
      EXPECT_EQ(rd32(r + 0xC), 0xABABABABu) << p << " " << s;
      EXPECT_EQ(rd32(r + 0x5C), 0xABABABABu);
    }
  EXPECT_EQ(*ram(kSlots - 1), 0) << "before the records";
  EXPECT_EQ(rd32(kReq + 0xC), 0x42u) << "the reply is in the buffer";
  // Placed layout: eight passes of the stated 9 and command 16's frame, call and return.
  EXPECT_EQ(o.cycles, 8 * 9u + 29u);
}

// ---- frames ------------------------------------------------------------------------

// The newer frame has the larger counter, compared signed; equal counters
// take the first.
TEST_F(PadTest, NewerFrameHasTheLargerSignedCounter) {
  struct Case {
    u32 c0, c1;
    bool second;
  } cases[] = {{5, 5, false}, {4, 5, true},  {6, 5, false}, {0xFFFFFFFF, 0, true},
               {0x7FFFFFFF, 0x80000000, false}, {0, 0x7FFFFFFF, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.c0 << " " << k.c1);
    const auto fix = [k] {
      open_slot();
      put_frames({.counter = k.c0}, {.counter = k.c1});
    };
    auto o = run_pad(kNewerFrame, {{a0, kPort}, {a1, kSlot}}, fix);
    EXPECT_EQ(o.ctx.gpr[v0].lo, kBuf + (k.second ? 0x80u : 0u));
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, kRangeFirst);
    EXPECT_EQ(o.calls[0].a[0], kBuf);
    EXPECT_EQ(o.calls[0].a[1], kBuf + 0x100);
    EXPECT_EQ(o.ctx.lo.lo, kSlot * 0x60u) << "MULT";
    EXPECT_EQ(o.ctx.lo.hi, kPort * 0x300u) << "MULT1";
    EXPECT_EQ(o.cycles, 15u + 9u) << "placed layout: the choice has no branch";
    o = run_pad(kFrameCounter, {{a0, kPort}, {a1, kSlot}}, fix);
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<i32>(k.second ? k.c1 : k.c0)));
    EXPECT_EQ(o.cycles, 4u + 24u + 4u);
  }
}

// A read writes the buffer back, copies the newer frame's data length to the
// destination and returns that length.
TEST_F(PadTest, ReadCopiesTheNewerFrame) {
  for (bool second : {false, true}) {
    const auto o = run_pad(kRead, {{a0, 0}, {a1, 7}, {a2, kSrc}}, [second] {
      open_slot(0, 7, kBuf);
      put_frames({.counter = second ? 1u : 2u}, {.counter = 2});
    });
    const u32 f = kBuf + (second ? 0x80 : 0);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x20u + second);
    EXPECT_EQ(rpc_stub::log().size(), 1u);
    EXPECT_TRUE(rpc_stub::called(rpc_stub::log()[0], rpc_stub::kDcacheWriteback, {kBuf, 0x100}));
    ASSERT_EQ(unit_test::call_targets(o), (std::vector<u32>{rpc_stub::kDcacheWriteback, kMemcpy}));
    EXPECT_EQ(o.calls[1].a[0], kSrc);
    EXPECT_EQ(o.calls[1].a[1], f);
    EXPECT_EQ(o.calls[1].a[2], 0x20u + second);
    EXPECT_EQ(o.cycles, 35u) << "placed layout";
  }
}

// The state byte of the newer frame; 6 reads as 5 while the request state
// is 2. The byte is read again after the request state: the IOP side may
// have written the frame meanwhile (here during the second write-back).
TEST_F(PadTest, StateIsReadAgainAfterTheRequestState) {
  for (u8 req : {1, 2}) {
    rpc_stub::script(rpc_stub::kDcacheWriteback, [](EeContext&, const Call&, unsigned n) {
      if (n == 1) *ram(kBuf + 0x70) = 4;
    });
    const auto o = run_pad(kState, {{a0, kPort}, {a1, kSlot}}, [req] {
      open_slot();
      put_frames({.counter = 9, .state = 6, .req_state = req}, {.counter = 4});
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, req == 2 ? 5u : 4u) << int(req);
  }
}

// The state byte of the newer frame; 6 reads as 5 while the request state is 2.
TEST_F(PadTest, StateReportsFiveWhileARequestIsPending) {
  struct Case {
    u8 state, req;
    u32 want;
    bool asks;  // the request state is read (a second write-back)
    u64 cycles;  // placed layout: 39, and 28 or 31 more when the request state is read
  } cases[] = {{6, 2, 5, true, 67},  {6, 1, 6, true, 70},  {6, 0, 6, true, 70},
               {5, 2, 5, false, 39}, {2, 2, 2, false, 39}, {7, 2, 7, false, 39}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << int(k.state) << " " << int(k.req));
    const auto o = run_pad(kState, {{a0, kPort}, {a1, kSlot}}, [k] {
      open_slot();
      put_frames({.counter = 3, .state = 1, .req_state = 2}, {.counter = 4, .state = k.state, .req_state = k.req});
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
    EXPECT_EQ(rpc_stub::log().size(), k.asks ? 2u : 1u);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(PadTest, RequestStateIsByte71OfTheNewerFrame) {
  const auto fix = [] {
    open_slot();
    put_frames({.counter = 8, .req_state = 3}, {.counter = 7, .req_state = 4});
  };
  auto o = run_pad(kReqState, {{a0, kPort}, {a1, kSlot}}, fix);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 3u);
  EXPECT_TRUE(rpc_stub::called(rpc_stub::log()[0], rpc_stub::kDcacheWriteback, {kBuf, 0x100}));
  EXPECT_EQ(o.cycles, 25u) << "placed layout";
  o = run_pad(kSetReqState, {{a0, kPort}, {a1, kSlot}, {a2, 0x1FE}}, fix);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(*ram(kBuf + 0x71), 0xFE) << "the low byte";
  EXPECT_EQ(*ram(kBuf + 0xF1), 4);
  EXPECT_EQ(o.cycles, 29u) << "placed layout";
}

// The frame readers on slot records found with a negative slot or port,
// frame counters with the top bit set (compared signed) and state and
// request-state bytes above 0x7F (loaded unsigned).
TEST_F(PadTest, FrameReadersOnSignedIndicesCountersAndHighBytes) {
  const struct {
    u32 c0, c1;
    bool second;
  } counters[] = {{0x80000000, 5, true}, {5, 0x80000000, false}, {0xFFFFFFFF, 0x7FFFFFFF, true}};
  for (const SlotPair p : kSlotPairs)
    for (const auto& k : counters) {
      SCOPED_TRACE(testing::Message() << std::hex << "port " << p.port << " slot " << p.slot << " counters " << k.c0
                                      << " " << k.c1);
      const u32 port = static_cast<u32>(p.port), slot = static_cast<u32>(p.slot);
      const auto fix = [=] {
        open_slot(port, slot);
        put_frames({.counter = k.c0, .state = 0x81, .req_state = 0x82},
                   {.counter = k.c1, .state = 0x86, .req_state = 0x84});
      };
      const std::vector<std::pair<u32, u64>> regs = {{a0, sx(p.port)}, {a1, sx(p.slot)}};
      const u32 f = kBuf + (k.second ? 0x80 : 0);
      auto o = run_pad(kNewerFrame, regs, fix);
      EXPECT_EQ(o.ctx.gpr[v0].lo, f);
      expect_slot_products(o.ctx, p);
      EXPECT_EQ(o.cycles, 24u);
      o = run_pad(kFrameCounter, regs, fix);
      EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<i32>(k.second ? k.c1 : k.c0)));
      expect_slot_products(o.ctx, p);
      EXPECT_EQ(o.cycles, 32u);
      auto with_dest = regs;
      with_dest.push_back({a2, kSrc});
      o = run_pad(kRead, with_dest, fix);
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0x20u + k.second);
      ASSERT_EQ(unit_test::call_targets(o), (std::vector<u32>{rpc_stub::kDcacheWriteback, kMemcpy}));
      EXPECT_EQ(o.calls[1].a[0], kSrc);
      EXPECT_EQ(o.calls[1].a[1], f);
      EXPECT_EQ(o.calls[1].a[2], 0x20u + k.second);
      expect_slot_products(o.ctx, p);
      EXPECT_EQ(o.cycles, 35u);
      o = run_pad(kState, regs, fix);
      EXPECT_EQ(o.ctx.gpr[v0].lo, k.second ? 0x86u : 0x81u);
      EXPECT_EQ(rpc_stub::log().size(), 1u) << "not 6: the request state is not read";
      expect_slot_products(o.ctx, p);
      EXPECT_EQ(o.cycles, 39u);
      o = run_pad(kReqState, regs, fix);
      EXPECT_EQ(o.ctx.gpr[v0].lo, k.second ? 0x84u : 0x82u);
      expect_slot_products(o.ctx, p);
      EXPECT_EQ(o.cycles, 25u);
      auto with_state = regs;
      with_state.push_back({a2, 0x3F5});
      o = run_pad(kSetReqState, with_state, fix);
      EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
      EXPECT_EQ(*ram(f + 0x71), 0xF5);
      EXPECT_EQ(*ram((k.second ? kBuf : kBuf + 0x80) + 0x71), k.second ? 0x82 : 0x84) << "the older frame's stays";
      expect_slot_products(o.ctx, p);
      EXPECT_EQ(o.cycles, 29u);
    }
}

// ---- the table queries ---------------------------------------------------------------

struct QueryCase {
  const char* name;
  u32 start;
  i64 x, y;  // a2, a3
  u64 want;
  u64 cycles;                      // from the placed layout
  std::function<void(u32)> frame;  // changes to the newer frame F
};

// A newer frame (the second) with tables whose byte values name their place.
void query_frame() {
  open_slot();
  put_frames({.counter = 1, .valid = 0}, {.counter = 2, .level = 2, .state = 6, .req_state = 1, .valid = 1});
  const u32 f = kBuf + 0x80;
  for (u32 i = 0; i < 0x30; ++i) *ram(f + 0x20 + i) = static_cast<u8>(0x20 + i);
  for (u32 i = 0; i < 8; ++i) wr16(f + 0x50 + 2 * i, 0x5000 + i);
  *ram(f + 0x6A) = 3;     // entries of +0x30
  *ram(f + 0x6B) = 2;     // entries of +0x40
  *ram(f + 0x68) = 4;     // entries of +0x50
  *ram(f + 0x69) = 2;     // index into +0x50
  *ram(f + 0x65) = 0x7A;  // high nibble 7
}

TEST_F(PadTest, TableQueries) {
  const auto set = [](u32 off, u8 v) { return [off, v](u32 f) { *ram(f + off) = v; }; };
  const auto high = [](u32 f) {
    for (u32 i = 0; i < 0x30; ++i) *ram(f + 0x20 + i) |= 0x80;
    for (u32 i = 0; i < 4; ++i) wr16(f + 0x50 + 2 * i, 0xD000 + i);  // +0x58 on is the counter
  };
  // Cycles from the placed layout: the newer frame's 24 inside each, the
  // tests passed and the selector chain up to the one that matches.
  const std::vector<QueryCase> cases = {
      {"30 entry 2 byte 1", kQuery30, 2, 1, 0x38, 58, {}},
      {"30 entry 1 byte 4", kQuery30, 1, 4, 0x37, 64, {}},
      {"30 entry 0 byte 2", kQuery30, 0, 2, 0x31, 60, {}},
      {"30 entry 0 byte 3", kQuery30, 0, 3, 0x32, 62, {}},
      {"30 selector 0", kQuery30, 0, 0, 0, 64, {}},
      {"30 selector 5", kQuery30, 0, 5, 0, 64, {}},
      {"30 count", kQuery30, -1, 1, 3, 50, {}},
      {"30 count of 0", kQuery30, -1, 1, 0, 50, set(0x6A, 0)},
      {"30 index = count", kQuery30, 3, 1, 0, 48, {}},
      {"30 index -2", kQuery30, -2, 1, 0x28, 58, {}},  // below the table: signed index
      {"30 level 1", kQuery30, 0, 1, 0, 45, set(0x64, 1)},
      {"30 level 3", kQuery30, 0, 1, 0x30, 58, set(0x64, 3)},
      {"30 info invalid", kQuery30, -1, 1, 0, 41, set(0x72, 2)},
      {"40 entry 1 selector -1", kQuery40, 1, -1, 0x44, 58, {}},
      {"40 entry 1 selector 0", kQuery40, 1, 0, 0x45, 60, {}},
      {"40 entry 0 selector 1", kQuery40, 0, 1, 0x42, 62, {}},
      {"40 entry 0 selector 2", kQuery40, 0, 2, 0x43, 63, {}},
      {"40 selector 3", kQuery40, 0, 3, 0, 64, {}},
      {"40 selector -2", kQuery40, 0, -2, 0, 64, {}},
      {"40 count", kQuery40, -1, 0, 2, 48, {}},
      {"40 count of 0", kQuery40, -1, 0, 0, 48, set(0x6B, 0)},
      {"40 index = count", kQuery40, 2, 0, 0, 51, {}},
      {"40 level 0", kQuery40, -1, 0, 0, 45, set(0x64, 0)},
      {"40 info invalid", kQuery40, 0, 0, 0, 41, set(0x72, 0)},
      {"50 nibble", kQuery50, 1, 0, 7, 54, {}},
      {"50 nibble of 0xF3", kQuery50, 1, 0, 0, 52, set(0x65, 0xF3)},
      {"50 nibble of 0xF4", kQuery50, 1, 0, 0xF, 54, set(0x65, 0xF4)},
      {"50 nibble at level 1", kQuery50, 1, 0, 7, 54, set(0x64, 1)},
      {"50 current entry", kQuery50, 2, 0, 0x5002, 59, {}},
      {"50 current entry at level 1", kQuery50, 2, 0, 0, 51, set(0x64, 1)},
      {"50 current index", kQuery50, 3, 0, 2, 57, {}},
      {"50 current index at level 0", kQuery50, 3, 0, 2, 57, set(0x64, 0)},
      {"50 entry 3", kQuery50, 4, 3, 0x5003, 69, {}},
      {"50 count", kQuery50, 4, -1, 4, 62, {}},
      {"50 index = count", kQuery50, 4, 4, 0, 65, {}},
      {"50 entry at level 1", kQuery50, 4, 0, 0, 51, set(0x64, 1)},
      {"50 selector 5", kQuery50, 5, 0, 0, 58, {}},
      {"50 selector 0", kQuery50, 0, 0, 0, 58, {}},
      {"50 request state 2", kQuery50, 3, 0, 0, 45, set(0x71, 2)},
      {"50 info invalid", kQuery50, 1, 0, 0, 41, set(0x72, 0)},
      // Bytes and halfwords with the top bit set come back unsigned; counts
      // above 0x7F are compared as unsigned bytes with a signed index.
      {"30 entry 0 byte 1 high", kQuery30, 0, 1, 0xB0, 58, high},
      {"30 entry 0 byte 2 high", kQuery30, 0, 2, 0xB1, 60, high},
      {"30 entry 0 byte 3 high", kQuery30, 0, 3, 0xB2, 62, high},
      {"30 entry 0 byte 4 high", kQuery30, 0, 4, 0xB3, 64, high},
      {"30 count 0x90", kQuery30, -1, 1, 0x90, 50, set(0x6A, 0x90)},
      {"30 entry 5 of 0x90", kQuery30, 5, 1, 0x44, 58, set(0x6A, 0x90)},
      {"40 entry 0 selector -1 high", kQuery40, 0, -1, 0xC0, 58, high},
      {"40 entry 0 selector 0 high", kQuery40, 0, 0, 0xC1, 60, high},
      {"40 entry 0 selector 1 high", kQuery40, 0, 1, 0xC2, 62, high},
      {"40 entry 0 selector 2 high", kQuery40, 0, 2, 0xC3, 63, high},
      {"40 count 0x90", kQuery40, -1, 0, 0x90, 48, set(0x6B, 0x90)},
      {"40 entry 3 of 0x90", kQuery40, 3, 0, 0x4D, 60, set(0x6B, 0x90)},
      {"40 index -2", kQuery40, -2, 0, 0x39, 60, {}},  // below the table: signed index
      {"50 current entry high", kQuery50, 2, 0, 0xD002, 59, high},
      {"50 entry 3 high", kQuery50, 4, 3, 0xD003, 69, high},
      {"50 count 0x90", kQuery50, 4, -1, 0x90, 62, set(0x68, 0x90)},
      {"50 entry 5 of 0x90", kQuery50, 4, 5, 0x5005, 69, set(0x68, 0x90)},
      {"50 entry -2", kQuery50, 4, -2, 0x4D4C, 69, {}},  // below the table: signed index
      {"50 current index 0x85", kQuery50, 3, 0, 0x85, 57, set(0x69, 0x85)},
      {"50 current entry at index 0x81", kQuery50, 2, 0, 0xBEEF, 59,
       [](u32 f) {
         *ram(f + 0x69) = 0x81;
         wr16(f + 0x50 + 2 * 0x81, 0xBEEF);
       }},
  };
  for (const QueryCase& k : cases) {
    SCOPED_TRACE(k.name);
    const auto o = run_pad(k.start, {{a0, kPort}, {a1, kSlot}, {a2, sx(k.x)}, {a3, sx(k.y)}}, [&k] {
      query_frame();
      if (k.frame) k.frame(kBuf + 0x80);
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- opening a port ----------------------------------------------------------------

TEST_F(PadTest, PortOpenRefusesAnUnalignedBuffer) {
  // Each bit of the 64-byte alignment alone, and all of them.
  for (u32 buf : {kBuf + 1, kBuf + 2, kBuf + 4, kBuf + 8, kBuf + 0x10, kBuf + 0x20, kBuf + 0x3F}) {
    const auto o = run_pad(kPortOpen, {{a0, 0}, {a1, 0}, {a2, buf}});
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    ASSERT_EQ(unit_test::call_targets(o), std::vector<u32>{kPrintf});
    EXPECT_EQ(o.calls[0].a[0], kUnaligned);
    EXPECT_EQ(o.calls[0].a[1], buf);
    EXPECT_EQ(rd32(slot_record(0, 0)), 0u);
    EXPECT_EQ(o.cycles, 32u) << "placed layout";
  }
}

TEST_F(PadTest, PortOpenPreparesTheFramesAndTheSlot) {
  for (const SlotPair p : kSlotPairs)
  for (bool ok : {true, false}) {
    SCOPED_TRACE(testing::Message() << (ok ? "answered" : "call failed") << " port " << p.port << " slot " << p.slot);
    const u32 port = static_cast<u32>(p.port), slot = static_cast<u32>(p.slot);
    const auto reply = reply_words({{3, 0x33}, {5, 0x55}});
    rpc_stub::script(rpc_stub::kRpcCall, ok ? rpc_stub::reply(reply) : rpc_stub::returns(sx(-1)));
    const u32 r = slot_record(port, slot);
    const auto o = run_pad(kPortOpen, {{a0, sx(p.port)}, {a1, sx(p.slot)}, {a2, kBuf}}, [r] {
      std::memset(ram(kBuf), 0x99, 0x100);
      std::memset(ram(r), 0x77, 0x60);
      wr32(kReq + 0xC, 0xC0C0C0C0);
    });
    for (u32 f : {kBuf, kBuf + 0x80}) {
      EXPECT_EQ(rd32(f + 0x58), 0u);
      EXPECT_EQ(rd32(f + 0x60), 0u);
      EXPECT_EQ(*ram(f + 0x70), 5);
      EXPECT_EQ(*ram(f + 0x71), 2);
      EXPECT_EQ(*ram(f + 0x67), 0);
      EXPECT_EQ(*ram(f + 0x66), 0x99) << "untouched";
    }
    ASSERT_EQ(unit_test::call_targets(o), (std::vector<u32>{kMemset, kMemset, rpc_stub::kRpcCall}));
    for (u32 i = 0; i < 2; ++i) {
      EXPECT_EQ(o.calls[i].a[0], kBuf + 0x80 * i);
      EXPECT_EQ(o.calls[i].a[1], 0xFFu);
      EXPECT_EQ(o.calls[i].a[2], 32u);
    }
    const Call& call = rpc_stub::log()[0];
    EXPECT_EQ(call, pad_call());
    EXPECT_EQ(word_of(call.sent, 0), 1u);
    EXPECT_EQ(word_of(call.sent, 4), port);
    EXPECT_EQ(word_of(call.sent, 8), slot);
    EXPECT_EQ(word_of(call.sent, 0xC), 0xC0C0C0C0u) << "word 3 is not written";
    EXPECT_EQ(word_of(call.sent, 0x10), kBuf);
    if (ok) {
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0x33u);
      EXPECT_EQ(rd32(r), 1u);
      EXPECT_EQ(rd32(r + 4), 0x77777777u);
      EXPECT_EQ(rd32(r + 0xC), kBuf);
      EXPECT_EQ(rd32(r + 0x10), 0x55u);
      for (u32 i = 0; i < 16; ++i) EXPECT_EQ(*ram(r + 0x20 + i), 0) << i;
      EXPECT_EQ(*ram(r + 0x30), 0x77);
      EXPECT_EQ(o.ctx.gpr[a1].lo, 0u);
      EXPECT_EQ(o.ctx.gpr[a1].hi, 0u) << "all 128 bits";
      expect_slot_products(o.ctx, p);
    } else {
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
      EXPECT_EQ(rd32(r), 0x77777777u);
    }
    // Placed layout: two frame passes of the stated 12, the call; the slot's stores when answered.
    EXPECT_EQ(o.cycles, ok ? 91u : 77u);
  }
}

// ---- initialisation --------------------------------------------------------------

// Both servers are bound, each retried until its client's word +0x24 is set;
// then the version decides.
TEST_F(PadTest, InitBindsBothServersThenChecksTheVersion) {
  // Cycles: 177 bound at once and reset, 75 with the old version's message;
  // a retry of the first bind waits 0x10001 passes of the stated 7 and 16
  // more, of the second 15 more (placed layout).
  constexpr u64 kRetry0 = 7 * 0x10001 + 16, kRetry1 = 7 * 0x10001 + 15;
  struct Case {
    unsigned tries0, tries1;
    u32 version;
    bool reset;
    u64 cycles;
  } cases[] = {{1, 1, 0x204, true, 177},
               {3, 2, 0x300, true, 177 + 2 * kRetry0 + kRetry1},
               {1, 1, 0x203, false, 75},
               {2, 1, 0, false, 75 + kRetry0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.tries0 << " " << k.tries1 << " " << std::hex << k.version);
    const unsigned n0 = k.tries0, n1 = k.tries1;
    rpc_stub::script(rpc_stub::kRpcBind, [n0, n1](EeContext& c, const Call& call, unsigned) {
      unsigned mine = 0;  // calls to this client so far, this one included
      for (const Call& x : rpc_stub::calls_to(rpc_stub::kRpcBind)) mine += x.arg[0] == call.arg[0];
      if (mine >= (call.arg[0] == kClient0 ? n0 : n1)) wr32(static_cast<u32>(call.arg[0]) + 0x24, 0x100 + mine);
      c.gpr[v0].lo = 0;
    });
    rpc_stub::script(rpc_stub::kRpcCall, replies({reply_words({{3, k.version}}), reply_words({{3, 0x66}})}));
    const auto o = run_pad(kInit, {{a0, 0xDEAD}, {s0, 0x5050}, {s1, 0x5151}, {s2, 0x5252}}, {}, 2000000);
    // The word at sp+0 of a bind is the caller's saved s0.
    std::vector<Call> want;
    for (unsigned i = 0; i < k.tries0; ++i)
      want.push_back(expect(rpc_stub::kRpcBind, {kClient0, sx(i32(0x80000100)), 0}, 0x5050));
    for (unsigned i = 0; i < k.tries1; ++i)
      want.push_back(expect(rpc_stub::kRpcBind, {kClient1, sx(i32(0x80000101)), 0}, 0x5050));
    want.push_back(pad_call());
    if (k.reset) want.push_back(pad_call());
    EXPECT_EQ(rpc_stub::log(), want);
    EXPECT_EQ(word_of(rpc_stub::log()[k.tries0 + k.tries1].sent, 0), 18u) << "the version first";
    EXPECT_EQ(rd32(kFlag), 1u);
    if (k.reset) {
      EXPECT_EQ(word_of(rpc_stub::log().back().sent, 0), 16u);
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0x66u);
      const auto t = unit_test::call_targets(o);
      EXPECT_EQ(std::count(t.begin(), t.end(), kPrintf), 0);
    } else {
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
      ASSERT_EQ(o.calls.back().target, kPrintf);
      EXPECT_EQ(o.calls.back().a[0], kOldModule);
    }
    for (u32 r : {s0, s1, s2}) EXPECT_EQ(o.ctx.gpr[r].lo, 0x5050u + 0x101 * (r - s0)) << "restored, r" << r;
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// Each retry of a bind waits 0x10001 passes of 7 units; the rest of a retry
// (the test, the bind block) is 16 units of the placed layout.
TEST_F(PadTest, InitCountdownCharges) {
  u64 cycles[3];
  for (unsigned tries = 1; tries <= 3; ++tries) {
    rpc_stub::script(rpc_stub::kRpcBind, rpc_stub::bind_after(tries));
    rpc_stub::script(rpc_stub::kRpcCall, rpc_stub::reply(reply_words({{3, 0x100}})));
    cycles[tries - 1] = run_pad(kInit, {}, {}, 2000000).cycles;
  }
  // bind_after counts the calls to both clients: the second binds at once from the tries-th call on.
  EXPECT_EQ(cycles[1] - cycles[0], 7u * 0x10001 + 16);
  EXPECT_EQ(cycles[2] - cycles[1], 7u * 0x10001 + 16);
}

// ---- the port servers -----------------------------------------------------------------

struct Server {
  u32 id, client, call, message;
};
constexpr Server kServers[] = {{0x80000901, 0x1FCC740, 0x406330, 0x5F4100},
                               {0x80000902, 0x1FCC768, 0x4063A0, 0x5F4120},
                               {0x80000903, 0x1FCC790, 0x406410, 0x5F4140},
                               {0x800009FE, 0x1FCC7B8, 0x406480, 0x5F4168},
                               {0x800009FF, 0x1FCC7E0, 0x4064F0, 0x5F4190}};

// The bind's own arguments; the word at sp+0 is the caller's saved s0.
Call bind_of(const Server& s) { return expect(rpc_stub::kRpcBind, {s.client, sx(static_cast<i32>(s.id)), 0}, 0x5050); }

bool reached(u32 label) {
  const auto& p = harness::probes();
  return std::find(p.begin(), p.end(), label) != p.end();
}

// A bind that answers `answers` in turn (the last repeats) for the client of
// server `which` and sets its word +0x24 from its `tries`-th call on; every
// other client is bound at once.
rpc_stub::Action server_binds(u32 which, unsigned tries, std::vector<u64> answers = {0}) {
  return [=](EeContext& c, const Call& call, unsigned) {
    unsigned mine = 0;
    for (const Call& x : rpc_stub::calls_to(rpc_stub::kRpcBind)) mine += x.arg[0] == call.arg[0];
    const bool it = call.arg[0] == kServers[which].client;
    c.gpr[v0].lo = it ? answers[std::min<std::size_t>(mine - 1, answers.size() - 1)] : 0;
    if (!it || mine >= tries) wr32(static_cast<u32>(call.arg[0]) + 0x24, 0x9000 + mine);
  };
}

TEST_F(PadTest, ServerInitBindsTheFiveServersInOrder) {
  for (u32 which = 0; which < 5; ++which) {
    for (unsigned tries : {1u, 3u}) {
      SCOPED_TRACE(testing::Message() << "server " << which << " bound at try " << tries);
      rpc_stub::script(rpc_stub::kRpcBind, server_binds(which, tries));
      const auto o = run_pad(kSrvInit, {{s0, 0x5050}, {s1, 0x5151}}, {}, 2000000);
      std::vector<Call> want = {expect(rpc_stub::kRpcInit, {0}, 0x5050)};
      for (u32 i = 0; i < 5; ++i)
        for (unsigned t = 0; t < (i == which ? tries : 1u); ++t) want.push_back(bind_of(kServers[i]));
      EXPECT_EQ(rpc_stub::log(), want);
      EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
      EXPECT_EQ(o.ctx.gpr[s0].lo, 0x5050u);
      EXPECT_EQ(o.ctx.gpr[s1].lo, 0x5151u);
      EXPECT_FALSE(reached(kSilentPrint));
      // 76 bound at once; a retry waits 0x10000 passes of the stated 7 and
      // 16 more (15 past the first server), as placed.
      EXPECT_EQ(o.cycles, 76u + (tries - 1) * (7u * 0x10000 + (which == 0 ? 16 : 15)));
    }
  }
}

// A failed bind prints the message and calls guest_exit(-1); what comes back
// is tested in place of the server word: 0 waits and binds again, anything
// else goes on to the next server.
TEST_F(PadTest, ServerInitFailedBindEndsTheProgram) {
  for (u32 which = 0; which < 5; ++which)
  for (u64 back : {0ull, 5ull}) {
    SCOPED_TRACE(testing::Message() << "server " << which << ", guest_exit answers " << back);
    harness::Script answer;
    answer.v0 = back;
    harness::script(kExit, answer);
    rpc_stub::script(rpc_stub::kRpcBind, server_binds(which, 1, {sx(-1), 0}));
    const auto o = run_pad(kSrvInit, {}, {}, 2000000);
    std::vector<Call> want = {expect(rpc_stub::kRpcInit, {0})};
    for (u32 i = 0; i <= which; ++i) want.push_back(bind_of(kServers[i]));
    if (back == 0) want.push_back(bind_of(kServers[which]));
    for (u32 i = which + 1; i < 5; ++i) want.push_back(bind_of(kServers[i]));
    ASSERT_EQ(rpc_stub::log().size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(rpc_stub::log()[i].target, want[i].target) << i;
      EXPECT_EQ(rpc_stub::log()[i].arg[0], want[i].arg[0]) << i;
      EXPECT_EQ(rpc_stub::log()[i].arg[1], want[i].arg[1]) << i;
    }
    const auto exits = std::count_if(o.calls.begin(), o.calls.end(), [](const harness::StubCall& c) {
      return c.target == kExit && c.a[0] == sx(-1);
    });
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(reached(kSilentPrint));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    // 76 bound at once; the failed bind's print and exit 16 more, 17 for the
    // first server (its message loaded after the branch); answered 0, one
    // retry as the countdown test has it.
    const u64 retry = back == 0 ? 7u * 0x10000 + (which == 0 ? 16 : 15) : 0;
    EXPECT_EQ(o.cycles, 76u + (which == 0 ? 17 : 16) + retry);
  }
  harness::script(kExit, {});
}

// Each wait is 0x10000 passes of 7 units; the rest of a retry (the wait
// block, the bind block, the test) is 16 units of the placed layout for the
// first server, whose bind block also makes its client, and 15 for the others.
TEST_F(PadTest, ServerInitCountdownCharges) {
  for (u32 which : {0u, 2u, 4u}) {
    u64 cycles[2];
    for (unsigned tries = 1; tries <= 2; ++tries) {
      rpc_stub::script(rpc_stub::kRpcBind, server_binds(which, tries));
      cycles[tries - 1] = run_pad(kSrvInit, {}, {}, 2000000).cycles;
    }
    EXPECT_EQ(cycles[1] - cycles[0], 7u * 0x10000 + (which == 0 ? 16 : 15)) << "server " << which;
  }
}

// The one-call routines: word 0 (and for the last server word 1) of the
// shared buffer, a waiting call, reply word 1 (2); a failed call prints the
// server's message and returns 0 with the rest of the buffer untouched.
TEST_F(PadTest, ServerCalls) {
  for (u32 i = 0; i < 5; ++i) {
    const Server& srv = kServers[i];
    const bool last = i == 4;
    for (bool ok : {true, false}) {
      SCOPED_TRACE(testing::Message() << "server " << std::hex << srv.id << (ok ? " answered" : " failed"));
      const auto reply = reply_words({}, 0xB0000000);
      rpc_stub::script(rpc_stub::kRpcCall, ok ? rpc_stub::reply(reply) : rpc_stub::returns(sx(-2)));
      const auto o = run_pad(srv.call, {{a0, 0x1111}, {a1, 0x2222}, {s0, 0x5050}}, [] {
        for (u32 w = 0; w < 32; ++w) wr32(kSrvBuf + 4 * w, 0xCC000000 + w);
      });
      ASSERT_EQ(rpc_stub::log().size(), 1u);
      const Call& call = rpc_stub::log()[0];
      EXPECT_EQ(call, expect(rpc_stub::kRpcCall, {srv.client, 1, 0, kSrvBuf, 0x80, kSrvBuf, 0x80, 0}));
      EXPECT_EQ(word_of(call.sent, 0), 0x1111u);
      EXPECT_EQ(word_of(call.sent, 4), last ? 0x2222u : 0xCC000001u);
      EXPECT_EQ(o.ctx.gpr[s0].lo, 0x5050u);
      // Placed layout: 23 answered, 41 with the message; the last server's second word adds 1.
      EXPECT_EQ(o.cycles, (ok ? 23u : 41u) + (last ? 1 : 0));
      if (ok) {
        EXPECT_EQ(o.ctx.gpr[v0].lo, loaded(reply, last ? 8 : 4));
        EXPECT_FALSE(reached(kSilentPrint));
      } else {
        EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
        EXPECT_TRUE(reached(kSilentPrint));
        EXPECT_EQ(o.ctx.gpr[a0].lo, srv.message) << "the message handed to the silent print";
        for (u32 w = last ? 2 : 1; w < 32; ++w) EXPECT_EQ(rd32(kSrvBuf + 4 * w), 0xCC000000 + w) << w;
      }
    }
  }
}

// The silent print stores its register arguments below the caller's stack
// and changes no register.
TEST_F(PadTest, SilentPrintChangesNoRegister) {
  const auto fill = [](EeContext& c) {
    for (u32 r = 1; r < 32; ++r) c.gpr[r] = {0x1000000000000000ull * (r % 16) + r, 0x77000000ull + r};
    c.gpr[sp] = {kSp, 0};
    for (u32 f = 0; f < 32; ++f) c.fpr[f] = 0x3F800000u + f;
  };
  harness::Setup s;
  s.init = [fill](EeContext& c) {
    std::memset(ram(kSp - 0x100), 0, 0x200);
    fill(c);
  };
  s.memory = {{ram(kSp - 0x100), 0x200}};
  s.writes = writes_of(kSilentPrint, 0, 0, kBuf);
  const auto o = harness::checked_run(kSilentPrint, s);
  EeContext want{};
  fill(want);
  for (u32 r = 1; r < 31; ++r) {
    EXPECT_EQ(o.ctx.gpr[r].lo, want.gpr[r].lo) << "r" << r;
    EXPECT_EQ(o.ctx.gpr[r].hi, want.gpr[r].hi) << "r" << r;
  }
  for (u32 f = 0; f < 32; ++f) EXPECT_EQ(o.ctx.fpr[f], want.fpr[f]);
  for (u32 i = 0; i < 7; ++i) EXPECT_EQ(rd64(kSp - 0x80 + 0x48 + 8 * i), want.gpr[a1 + i].lo) << i;
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(rd32(kSp - 0x80 + 0x38 + 4 * i), want.fpr[12 + 2 * i]) << i;
  EXPECT_EQ(o.cycles, 14u);
  EXPECT_TRUE(o.calls.empty());
}

// While a server never answers, both inits keep waiting: they never return
// and leave at every expired budget, resuming at one of their loop heads.
TEST_F(PadTest, UnansweredBindWaitsForEver) {
  struct Case {
    const char* name;
    u32 start;
    std::vector<u32> heads;
  } cases[] = {{"pad", kInit, {0x4050C0, 0x4050C8}}, {"port servers", kSrvInit, {0x4060F0, 0x406100, 0x406150}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    rpc_stub::script(rpc_stub::kRpcBind, rpc_stub::returns(0));
    harness::Setup s;
    s.init = [](EeContext& c) {
      rpc_stub::clear_log();
      std::memset(ram(0x1FCC000), 0, 0x900);
      c.gpr[sp].lo = kSp;
    };
    s.writes = writes_of(k.start, 0, 0, kBuf);
    s.max_dispatches = 300000;
    const auto o = harness::run(k.start, harness::Mode::forced_leave, s);
    EXPECT_FALSE(o.finished);
    EXPECT_FALSE(o.halted);
    EXPECT_EQ(o.dispatches, s.max_dispatches) << "one leave per pass";
    EXPECT_NE(std::find(k.heads.begin(), k.heads.end(), o.ctx.pc & ~1u), k.heads.end()) << std::hex << o.ctx.pc;
    EXPECT_EQ(o.ctx.pc & 1u, 1u) << "left at a budget check";
    const auto binds = rpc_stub::calls_to(rpc_stub::kRpcBind);
    EXPECT_GE(binds.size(), 3u);
    for (const Call& b : binds) EXPECT_EQ(b.arg[0], k.start == kInit ? kClient0 : kServers[0].client);
  }
}

// ---- the sweep ---------------------------------------------------------------------

// The family's entries, with the unit's own entry numbers: 0 and N + 1 stay
// bad entries.
constexpr u32 kFirstEntry = kit::entry_of<0x404000>(0x405090);
constexpr u32 kLastEntry = kit::entry_of<0x404000>(0x40654C);
constexpr u32 kFamilyCount = kLastEntry - kFirstEntry + 1;
void family_unit(EeContext& c, u32 e, u32 d) {
  unit_00404000(c, e >= 1 && e <= kFamilyCount ? e + kFirstEntry - 1 : (e == 0 ? 0 : U404::count + 1), d);
}

TEST_F(PadTest, SweepEntersEveryEntryOfTheFamily) {
  rpc_stub::script(rpc_stub::kRpcBind, rpc_stub::bind_after(1));
  rpc_stub::script(rpc_stub::kRpcCall, rpc_stub::reply(reply_words({})));
  // Entered anywhere with these registers, an entry may store into the slot
  // records and the request buffer (also the buffer of the port open), the
  // flag, the server buffer, kBuf's request-state bytes, the word s0 - 0x3940
  // names and, through the registers left 0 (v1 -1), the low 1 KB.
  harness::Setup s;
  s.writes = {{0, 0x400}, {kFlag, 4}, {kSlots, kReq + 0x100 - kSlots}, {kSrvBuf, 8}, {kReq - 0x3940, 4}};
  s.writes = s.writes + request_state_bytes(kBuf);
  s.frame = 0xA0;  // the largest frame of the family
  s.init = [](EeContext& c) {
    rpc_stub::clear_log();
    std::memset(ram(0x1FCC000), 0, 0x800);
    open_slot();
    put_frames({.counter = 1}, {.counter = 2});
    wr32(kClient0 + 0x24, 1);
    wr32(kClient1 + 0x24, 1);
    for (u32 r = 1; r < 32; ++r) c.gpr[r].lo = 0;
    c.gpr[v1].lo = ~0ull;  // a countdown entered at its head ends at once
    c.gpr[s0].lo = kReq;
    c.gpr[s1].lo = kReq + 0x100;
    c.gpr[a0].lo = kPort;
    c.gpr[a1].lo = kSlot;
    c.gpr[s2].lo = kPort;
    c.gpr[s3].lo = kSlot;
    c.gpr[sp].lo = kSp;
    wr32(kReq + 0x24, 1);
  };
  s.max_dispatches = 400000;
  const auto failures = harness::sweep(&family_unit, &U404::addr[kFirstEntry - 1], kFamilyCount, s);
  for (const auto& f : failures) ADD_FAILURE() << f;
}

}  // namespace
