// The first half of the disc client library in unit 0x3F0000: the
// semaphores and the shutdown, the end functions, the callback thread and its
// start, the callback, the notification call with its bounded bind, the file
// search, the command lock, the status query and the head of the extent
// read. Unit 0x400000 is the scripted RPC and system-call stand-in with a
// small semaphore model; units 0x3FC000 (CreateThread), 0x3F4000 (the command
// query and the extent read's second half) and 0x40C000 (the message
// printer) are scripted stand-ins logging into the same log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "runtime/memory.h"
#include "tests/generated/common/rpc_stub.h"
#include "tests/generated/common/sema_model.h"
#include "tests/generated/common/unit_test.h"

U10_RPC_STUB_UNIT()
RPC_STUB_SCRIPTED_UNIT(003fc000)
RPC_STUB_SCRIPTED_UNIT(003f4000)
RPC_STUB_SCRIPTED_UNIT(0040c000)

namespace {

using namespace unit_test;
using U = kit::UnitInfo<0x3F0000>;
using rpc_stub::Call;

// Routines of this half.
constexpr u32 kSetCallback = 0x3F3320, kCallEnd = 0x3F3360, kThreadLoop = 0x3F3418, kStartTail = 0x3F3530;
// kStartExit lies inside the routine that kStartTail also belongs to. Both are entered in the
// middle, so their test has to build the frame they release.
constexpr u32 kStartExit = 0x3F35A0, kReadEnd = 0x3F35C8, kCreateSemas = 0x3F3660, kShutdown = 0x3F36E8;
constexpr u32 kArmNotify = 0x3F3870, kSearch = 0x3F39D0, kLockMain = 0x3F3CC0, kStatus = 0x3F3E40;
constexpr u32 kReadExtents = 0x3F3F08;

// Routines of other units.
constexpr u32 kCreateThread = 0x3FFFE0, kStartThread = 0x400000, kExitThread = 0x400010;
constexpr u32 kReferThread = 0x4000E0, kCreateSema = 0x4001E0, kDeleteSema = 0x4001F0, kSignal = 0x400200;
constexpr u32 kISignal = 0x400210, kWait = 0x400220, kPoll = 0x400230;
constexpr u32 kDcache = rpc_stub::kDcacheWriteback, kRpcInit = rpc_stub::kRpcInit, kBind = rpc_stub::kRpcBind;
constexpr u32 kCall = rpc_stub::kRpcCall, kPrint = 0x40FB70, kSyncMain = 0x3F4A98;
// The three places where the extent read leaves this unit: the second half after a full head, the
// refusal that returns 0, and the return that keeps v0 as it stands.
constexpr u32 kExtents = 0x3F4000, kExtentsRefused = 0x3F4188, kExtentsReturn = 0x3F41B0;

// The library's words and buffers.
constexpr u32 kLevel = 0x4F49B0, kLockKind = 0x4F49B8, kThread = 0x4F49BC, kSemaA = 0x4F49C0;
constexpr u32 kSemaB = 0x4F49C4, kSemaC = 0x4F49C8, kBusy = 0x4F49CC, kQuiet = 0x4F49D0;
// A bound word is 0 once its server is bound and 0xFFFFFFFF before that. The routines also look at
// the client's word +0x24, so a test that wants an unbound server sets both.
constexpr u32 kBoundNotify = 0x4F49D4, kBoundSearch = 0x4F49D8, kBoundMain = 0x4F49DC, kCallback = 0x4F49FC;
constexpr u32 kStatusW = 0x4F4A00, kCbStatus = 0x4F4A04, kLibStart = 0x4F49B0, kLibEnd = 0x4F4A10;
constexpr u32 kLibThread = 0x1FC6540, kThreadStatus = 0x1FC6548, kThreadParam = 0x1FC6578;
constexpr u32 kMainReply = 0x1FC65C0, kNotifyClient = 0x1FC6620, kNotifyParam = 0x1FC6648;
// The search block holds 0x20 bytes, then 0x100 bytes of name, then one word with the block's own
// address: 0x20 + 0x100 + 4 = 0x124 bytes sent. The result comes back over its first 0x20 bytes.
constexpr u32 kSearchSend = 0x1FC66C0, kSearchName = 0x1FC66E0, kSearchReply = 0x1FC6800;
// kList takes at most 192 words, so it ends at 0x1FC69C0 + 0x300 = 0x1FC6CC0, short of kStatusWord
// at 0x1FC6D00.
constexpr u32 kMainClient = 0x1FC6840, kSearchClient = 0x1FC6868, kList = 0x1FC69C0, kStatusWord = 0x1FC6D00;
constexpr u32 kBufStart = 0x1FC6540, kBufEnd = 0x1FC6D10;

// The caller's side.
constexpr u32 kSp = 0x1F0000, kCallerStart = 0x100000, kCallerEnd = 0x104000;
// These areas must not overlap: the longest name is 300 characters and its 0, ending below
// 0x100230, and the longest chain is 200 words, ending at 0x101320.
constexpr u32 kResult = 0x100800, kName = 0x100100, kChain = 0x101000, kModes = 0x100040, kReply = 0x102000;
constexpr u32 kDest0 = 0x103000, kDest1 = 0x103800;
constexpr u32 kServerAddr = 0x00012340;
// The callback: an entry of the printer's unit, which logs it.
constexpr u32 kUserCallback = kit::UnitInfo<0x40C000>::addr[2];

// A 32-bit word as the 64-bit guest register holds it, sign-extended: 0x80001234 becomes
// 0xFFFFFFFF80001234. Values compared with a full register need this form, while rd32 results do
// not.
u64 w(u32 v) { return unit_test::sx(v); }

// ---- the kernel's semaphores as the library sees them ---------------------------------

// The kernel's semaphores, with the parameter block each was made from.
struct Semas : sema_model::Semas {
  std::map<u32, std::vector<u32>> params;  // words +0..+0x14 of the block each was made from
  // The first id is 0x10, so the three semaphores made by world() are 0x10, 0x11 and 0x12 for A, B
  // and C. No id is 0, which keeps an id apart from a zeroed word.
  Semas() { next = 0x10; }
  u32 create_from(u32 block) {
    std::vector<u32> p;
    for (u32 o = 0; o < 0x18; o += 4) p.push_back(rd32(block + o));
    // The block is filed under the id that create() is about to hand out. create() moves next on,
    // so filing it afterwards would attach it to the wrong semaphore.
    params[next] = p;
    // Word +8 of the block, the third one read, is the initial count.
    return create(static_cast<int>(p[2]));
  }
};
// Shared by the scripted kernel calls and the tests' checks. world() replaces it at the start of a
// run, so counts set outside a setup lambda are lost.
Semas g_semas;

// What the test scripts per case; the same for every harness mode.
struct Config {
  u32 busy = 0;                      // guest_disc_sync_main's answer
  std::vector<i64> bind_v0 = {0};    // per bind, in turn (the last repeats)
  std::vector<u32> bind_server = {kServerAddr};  // +0x24 after each bind
  i64 call_v0 = 0;
  std::vector<u8> result;            // what the server leaves in the search send block
  u32 reply = 0;                     // the reply word
  std::vector<std::pair<u32, u32>> wakes;  // status, callback status at each WaitSema
};
// SetUp resets this once per test and world() leaves it alone. In a test that loops over cases, a
// field set for one case stays set for the next unless that case sets it again.
Config g_config;

// The answer for call number n, counted from 0. Past the end the last element repeats: {0, -2, 0}
// gives 0 for n = 5.
template <class T>
T in_turn(const std::vector<T>& v, unsigned n) {
  // The list must hold at least one element, because size() - 1 wraps on an empty one.
  // g_config.wakes is empty by default, so a test that reaches WaitSema has to fill it.
  return v[std::min<std::size_t>(n, v.size() - 1)];
}

// Installs the default answers of kernel and RPC. The lambdas read g_config when they are called,
// not here, so a test can still change it after SetUp.
void script_layer() {
  rpc_stub::script(kCreateSema, [](EeContext& c, const Call& k, unsigned) {
    c.gpr[v0].lo = g_semas.create_from(static_cast<u32>(k.arg[0]));
  });
  rpc_stub::script(kDeleteSema, [](EeContext& c, const Call& k, unsigned) {
    const u32 id = static_cast<u32>(k.arg[0]);
    // erase() gives the number of ids removed, so a second delete of the same id answers -1.
    c.gpr[v0].lo = g_semas.count.erase(id) ? id : w(0xFFFFFFFF);
  });
  rpc_stub::script(kPoll, [](EeContext& c, const Call& k, unsigned) {
    const u32 id = static_cast<u32>(k.arg[0]);
    // A poll that takes the semaphore answers its id, and one that finds the count at 0 answers -1
    // without waiting.
    c.gpr[v0].lo = g_semas.poll(id) ? id : w(0xFFFFFFFF);
  });
  // Both signals act alike on the model. The log still tells them apart by target, which is how
  // the end functions are shown to use the interrupt-side one.
  for (u32 t : {kSignal, kISignal})
    rpc_stub::script(t, [](EeContext& c, const Call& k, unsigned) {
      const u32 id = static_cast<u32>(k.arg[0]);
      c.gpr[v0].lo = g_semas.signal(id) ? id : w(0xFFFFFFFF);
    });
  rpc_stub::script(kSyncMain, [](EeContext& c, const Call&, unsigned) { c.gpr[v0].lo = g_config.busy; });
  rpc_stub::script(kBind, [](EeContext& c, const Call& k, unsigned n) {
    c.gpr[v0].lo = static_cast<u64>(in_turn(g_config.bind_v0, n));
    // The word is written even when the bind itself answers a negative value. A v0 of 0 with a
    // server word of 0 thus plays a bind that was accepted but not yet answered, and the caller
    // has to try again.
    wr32(static_cast<u32>(k.arg[0]) + 0x24, in_turn(g_config.bind_server, n));
  });
  rpc_stub::script(kCall, [](EeContext& c, const Call& k, unsigned) {
    c.gpr[v0].lo = static_cast<u64>(g_config.call_v0);
    // A failed call leaves memory untouched, so a test can see that no stale result is passed on.
    if (g_config.call_v0 < 0) return;
    // Argument 3 is the send buffer. Only the search gets an answer there; other calls are
    // recognised by their different send address and skipped.
    if (static_cast<u32>(k.arg[3]) == kSearchSend && !g_config.result.empty())
      std::memcpy(ram(kSearchSend), g_config.result.data(), g_config.result.size());
    // Argument 5 is the receive address. The notification call passes 0, meaning it wants no reply
    // word.
    if (static_cast<u32>(k.arg[5]) != 0) wr32(static_cast<u32>(k.arg[5]), g_config.reply);
  });
  rpc_stub::script(kWait, [](EeContext&, const Call&, unsigned n) {
    // A wake-up is played by writing both status words just before the wait returns, as the waking
    // side would have done. The model's count for the semaphore is not touched.
    const auto [status, cb] = in_turn(g_config.wakes, n);
    wr32(kStatusW, status);
    wr32(kCbStatus, cb);
  });
  // The thread ends: ExitThread does not come back.
  rpc_stub::script(kExitThread, [](EeContext& c, const Call&, unsigned) { c.pc = 0x1000; });
}

// A started library: the semaphores made (A and B free), every server bound,
// no callback thread, the message level 0.
void world(EeContext& c) {
  // Clearing the log here rather than in the tests keeps the calls of an earlier run or case out
  // of the checks that follow.
  rpc_stub::clear_log();
  g_semas = Semas{};
  // Zero means something in these words: the servers count as bound, there is no callback or
  // thread, and messages are off.
  std::memset(ram(kLibStart), 0, kLibEnd - kLibStart);
  // Each area gets its own fill byte, so a check can tell an untouched byte and its origin: 0xA5
  // in the library's buffers, 0x3C on the caller's side, 0xCC below the stack pointer.
  std::memset(ram(kBufStart), 0xA5, kBufEnd - kBufStart);
  std::memset(ram(kCallerStart), 0x3C, kCallerEnd - kCallerStart);
  std::memset(ram(kSp - 0x200), 0xCC, 0x200);
  wr32(kSp - 0x200, 1);  // a semaphore block's count, read back by the model
  for (u32 sema : {kSemaA, kSemaB}) {
    // kSp - 0x1F8 is word +8 of the block at kSp - 0x200, the initial count. This scratch block
    // sits at the bottom of the filled stack area, away from kSp - 0x50, where create_semas builds
    // its own.
    wr32(kSp - 0x1F8, 1);
    wr32(sema, g_semas.create_from(kSp - 0x200));
  }
  // C starts at 0, so a wait on it blocks until somebody signals. A and B start at 1, free to
  // take.
  wr32(kSp - 0x1F8, 0);
  wr32(kSemaC, g_semas.create_from(kSp - 0x200));
  // This has to follow the 0xA5 fill, which covers the client blocks. Together with the zeroed
  // bound words it makes the three servers bound.
  for (u32 client : {kNotifyClient, kMainClient, kSearchClient}) wr32(client + 0x24, kServerAddr);
  c.gpr[sp].lo = kSp;
}

// What the library stores besides its frames: its words and its buffers.
const harness::Spans kLibraryWrites = {{kLibStart, kLibEnd - kLibStart}, {kBufStart, kBufEnd - kBufStart}};

// Builds the harness input for one case. world() runs first and the case's lambda second, so the
// lambda can override any starting value. The init can run more than once for one Setup, so the
// lambda must give the same state each time. Areas in out are added to those the routine may
// write, and max_dispatches is raised where checked runs pass through delay loops of about a
// million passes.
harness::Setup setup(std::function<void(EeContext&)> more, harness::Spans out = {}, u64 max_dispatches = 100000) {
  harness::Setup s;
  s.init = from_marked(kSp, 0x4F8000, [more](EeContext& c) {
    world(c);
    if (more) more(c);
  });
  s.memory = {{ram(kLibStart), kLibEnd - kLibStart},
              {ram(kBufStart), kBufEnd - kBufStart},
              {ram(kCallerStart), kCallerEnd - kCallerStart},
              {ram(kSp - 0x200), 0x200}};
  s.max_dispatches = max_dispatches;
  s.writes = kLibraryWrites + out;
  return s;
}

// Reduces the log to the called addresses in call order, for tests where the sequence matters more
// than the arguments.
std::vector<u32> targets() {
  std::vector<u32> t;
  for (const Call& k : rpc_stub::log()) t.push_back(k.target);
  return t;
}

class Disc : public UnitTest<0x3F0000, 0x400000, 0x3FC000, 0x3F4000, 0x40C000> {
 protected:
  // The scripts are installed anew for each test, so one that replaces an answer, such as
  // DeleteSema's, does not change it for the next. g_semas is not prepared here because world()
  // does that.
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    rpc_stub::reset();
    g_config = Config{};
    script_layer();
  }
};

// Where the charged cycles come from: the description states none.
constexpr const char* kLayout = "reconstructed layout of the unit as written; the stand-ins charge nothing";

// ---- the semaphores and the shutdown -------------------------------------------------------

TEST_F(Disc, CreateSemasOnlyWhileAOrBIsMissing) {
  // The three semaphores are made together or not at all. If A or B is 0xFFFFFFFF, all three words
  // get new ids, even one that was valid. C is not looked at. The 14 cycles of the case with
  // nothing missing return in later tests as the cost of this routine inside the lock and the
  // search.
  struct Case {
    u32 a, b;
    bool creates;
    u64 cycles;
  } cases[] = {
      {0xFFFFFFFF, 0xFFFFFFFF, true, 30}, {0xFFFFFFFF, 7, true, 30}, {7, 0xFFFFFFFF, true, 33}, {7, 8, false, 14},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.a << " " << k.b);
    const auto out = harness::checked_run(kCreateSemas, setup([&](EeContext&) {
      wr32(kSemaA, k.a), wr32(kSemaB, k.b), wr32(kSemaC, 0x55), wr32(kBusy, 9);
      // world() has already made three semaphores. A fresh model starts the ids at 0x10 again and
      // leaves only the routine's own blocks in params.
      g_semas = Semas{};
    }));
    EXPECT_EQ(out.cycles, k.cycles) << kLayout;
    if (!k.creates) {
      EXPECT_TRUE(rpc_stub::log().empty());
      EXPECT_EQ(rd32(kSemaC), 0x55u);
      EXPECT_EQ(rd32(kBusy), 9u);
      continue;
    }
    EXPECT_EQ(targets(), (std::vector<u32>{kCreateSema, kCreateSema, kCreateSema}));
    for (const Call& c : rpc_stub::log()) EXPECT_EQ(c.arg[0], kSp - 0x50) << "the block on the frame";
    // Maximum 1 and option 0 always; initial 1, 1 and 0; the words +0, +0xC
    // and +0x10 are the frame's as they were.
    ASSERT_EQ(g_semas.params.size(), 3u);
    std::vector<std::vector<u32>> blocks;
    // The map is ordered by id and ids are given in order of creation, so blocks[0] belongs to A,
    // blocks[1] to B and blocks[2] to C.
    for (const auto& [id, p] : g_semas.params) blocks.push_back(p);
    const u32 junk = 0xCCCCCCCC;
    EXPECT_EQ(blocks[0], (std::vector<u32>{junk, 1, 1, junk, junk, 0}));
    EXPECT_EQ(blocks[1], (std::vector<u32>{junk, 1, 1, junk, junk, 0}));
    EXPECT_EQ(blocks[2], (std::vector<u32>{junk, 1, 0, junk, junk, 0}));
    EXPECT_EQ(rd32(kSemaA), 0x10u);
    EXPECT_EQ(rd32(kSemaB), 0x11u);
    EXPECT_EQ(rd32(kSemaC), 0x12u);
    EXPECT_EQ(rd32(kBusy), 0u);
  }
}

TEST_F(Disc, ShutdownWakesTheThreadAndDeletesTheThreeSemaphores) {
  for (bool thread : {true, false}) {
    SCOPED_TRACE(thread);
    // Three different answers show which call v0 comes from. This script does not touch the model.
    rpc_stub::script(kDeleteSema, rpc_stub::returns_in_turn({1, 2, 0x77}));
    const auto out = harness::checked_run(kShutdown, setup([&](EeContext&) {
      wr32(kThread, thread ? 0x21 : 0);
      wr32(kStatusW, 5);
    }));
    // The expected calls are put together from the words in guest memory after the run, which
    // works because the shutdown leaves the ids in place. The signal to C must come before C is
    // deleted.
    std::vector<std::pair<u32, u64>> want;
    if (thread) want.push_back({kSignal, rd32(kSemaC)});
    for (u32 s : {kSemaA, kSemaB, kSemaC}) want.push_back({kDeleteSema, rd32(s)});
    ASSERT_EQ(rpc_stub::log().size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
      EXPECT_TRUE(rpc_stub::called(rpc_stub::log()[i], want[i].first, {want[i].second}));
    // The status of -1 is the message for the callback thread, so it is written only when there is
    // a thread to read it.
    EXPECT_EQ(rd32(kStatusW), thread ? 0xFFFFFFFFu : 5u);
    EXPECT_EQ(out.ctx.gpr[v0].lo, 0x77u) << "the last DeleteSema's result";
    EXPECT_EQ(rd32(kThread), thread ? 0x21u : 0u) << "ids stay";
    EXPECT_EQ(rd32(kSemaA), 0x10u);
    EXPECT_EQ(out.cycles, thread ? 23u : 18u) << kLayout;
  }
}

// ---- the end functions ---------------------------------------------------------------------

TEST_F(Disc, CallEndReleasesTheLockAndWakesTheThreadOnlyWithACallback) {
  // Only the pair of quiet and status 11 skips the release; either one alone does not. When the
  // thread is woken the busy word keeps its 9, because the thread clears it after its pass. When
  // nobody is woken the end function clears it itself.
  struct Case {
    const char* name;
    u32 quiet, status, thread, callback;
    bool releases, wakes;
    u32 busy_after;
    u64 cycles;
  } cases[] = {
      {"quiet start answered 11", 1, 11, 0x21, kUserCallback, false, false, 0, 21},
      {"quiet, other status", 1, 5, 0x21, kUserCallback, true, true, 9, 40},
      {"status 11, not quiet", 0, 11, 0x21, kUserCallback, true, true, 9, 37},
      {"thread and callback", 0, 0x80000001, 0x21, kUserCallback, true, true, 9, 37},
      {"no thread", 0, 3, 0, kUserCallback, true, false, 0, 30},
      {"no callback", 0, 3, 0x21, 0, true, false, 0, 33},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const auto out = harness::checked_run(kCallEnd, setup([&](EeContext& c) {
      wr32(kQuiet, k.quiet), wr32(kThread, k.thread), wr32(kCallback, k.callback);
      wr32(kBusy, 9), wr32(kStatusW, 0x66), wr32(kCbStatus, 0x67);
      wr32(kReply, k.status);
      g_semas.count[rd32(kSemaA)] = 0;  // held by the command that ends
      // The argument is the address of the status, not the status itself.
      c.gpr[a0].lo = kReply;
    }));
    EXPECT_EQ(out.cycles, k.cycles) << kLayout;
    std::vector<u32> want;
    if (k.releases) want.push_back(kISignal);
    if (k.wakes) want.push_back(kISignal);
    EXPECT_EQ(targets(), want) << "interrupt-side signals only";
    if (k.releases) {
      // The lock is released before the thread is woken: A is the first signal and C the second.
      EXPECT_EQ(rpc_stub::log()[0].arg[0], rd32(kSemaA));
    }
    if (k.wakes) {
      EXPECT_EQ(rpc_stub::log()[1].arg[0], rd32(kSemaC));
    }
    EXPECT_EQ(g_semas.of(rd32(kSemaA)), k.releases ? 1 : 0);
    EXPECT_EQ(rd32(kStatusW), 0u);
    EXPECT_EQ(rd32(kCbStatus), k.status);
    EXPECT_EQ(rd32(kBusy), k.busy_after);
  }
}

// The reply block lies at kReply: counts, destinations, 0x40 bytes each.
void reply_block(u32 n0, u32 n1) {
  wr32(kReply + 0, n0), wr32(kReply + 4, n1), wr32(kReply + 8, kDest0), wr32(kReply + 0xC, kDest1);
  // One rising run of bytes covers both lists. The first starts at +0x10 with 0x80 and the second
  // at +0x50 with 0xC0, so a byte copied from the wrong list shows by its value.
  for (u32 i = 0; i < 0x80; ++i) *ram(kReply + 0x10 + i) = static_cast<u8>(0x80 + i);
}

TEST_F(Disc, ReadEndCopiesBothListsThroughTheUncachedViewThenEndsTheCall) {
  for (u32 n0 : {0u, 1u, 0x40u})
    for (u32 n1 : {0u, 1u, 0x40u}) {
      SCOPED_TRACE(testing::Message() << n0 << " " << n1);
      const auto out = harness::checked_run(kReadEnd, setup([&](EeContext& c) {
        reply_block(n0, n1);
        wr32(kStatusW, 0x2A);
        // Without a thread the end function takes its release-only path of 30 cycles, the constant
        // added to the sum below.
        wr32(kThread, 0);
        c.gpr[a0].lo = kReply;
      }, {{kDest0, 0x40}, {kDest1, 0x40}}));
      // Eight bytes more than the longest list are checked, so a copy that runs past its count is
      // seen against the 0x3C fill.
      for (u32 i = 0; i < 0x48; ++i) {
        EXPECT_EQ(*ram(kDest0 + i), i < n0 ? 0x80 + i : 0x3C) << i;
        EXPECT_EQ(*ram(kDest1 + i), i < n1 ? 0xC0 + i : 0x3C) << i;
      }
      // call_end took the current status word as its status.
      EXPECT_EQ(rd32(kCbStatus), 0x2Au);
      EXPECT_EQ(rd32(kStatusW), 0u);
      EXPECT_EQ(targets(), (std::vector<u32>{kISignal}));
      // A list costs 8 cycles a byte plus a fixed part that is skipped when its count is 0. For n0
      // = 1 and n1 = 0 this is 6 + 14 + 3 + 0 + 2 = 25, and 55 with the end function.
      const u64 own = 6 + (n0 ? 6 + 8 * n0 : 0) + 3 + (n1 ? 5 + 8 * n1 : 0) + 2;
      EXPECT_EQ(out.cycles, own + 30) << kLayout;
    }
}

TEST_F(Disc, ReadEndRereadsTheCountOnEveryPass) {
  // Each byte copied to the first destination lowers the count below it.
  const auto out = harness::checked_run(kReadEnd, setup([](EeContext& c) {
    // The count starts as bytes 40 00 00 00. Pass one makes it 2 and pass two writes 0 over its
    // second byte, leaving 2, so the loop ends after two passes. A count read only once would run
    // on and overwrite the destination word at +8.
    reply_block(0x40, 0);
    wr32(kReply + 8, kReply);  // destination 0 is the block itself: byte 0 of the count
    *ram(kReply + 0x10) = 2;   // the first byte copied makes the count 2
    *ram(kReply + 0x11) = 0;   // and the second keeps it
    c.gpr[a0].lo = kReply;
  }, {{kReply, 4}}));
  EXPECT_EQ(rd32(kReply), 2u);
  EXPECT_EQ(rd32(kReply + 8), kReply) << "two passes, not 0x40";
  EXPECT_EQ(out.cycles, 6u + 6u + 8u * 2u + 3u + 2u + 30u) << kLayout;
}

// ---- the callback and the thread ------------------------------------------------------------

TEST_F(Disc, SetCallbackRefusesWhileACommandRuns) {
  // A successful call returns the callback that was set before. While a command runs it returns 0
  // and the old callback stays.
  for (u32 busy : {0u, 1u}) {
    g_config.busy = busy;
    const auto out = harness::checked_run(kSetCallback, setup([](EeContext& c) {
      wr32(kCallback, 0x3F1111);
      c.gpr[a0].lo = kUserCallback;
    }));
    EXPECT_TRUE(rpc_stub::called(rpc_stub::log().at(0), kSyncMain, {1}));
    EXPECT_EQ(out.ctx.gpr[v0].lo, busy ? 0u : 0x3F1111u);
    EXPECT_EQ(rd32(kCallback), busy ? 0x3F1111u : kUserCallback);
    EXPECT_EQ(out.cycles, busy ? 13u : 15u) << kLayout;
  }
}

// The thread's run: the wake-ups' statuses; the calls it made between.
struct ThreadRun {
  harness::Outcome out;
  std::vector<Call> log;
};
ThreadRun run_thread(std::vector<std::pair<u32, u32>> wakes, u32 callback, u32 level) {
  // The last wake-up must carry status 1. The last entry repeats, so with any other status the
  // thread would loop until the dispatch limit.
  g_config.wakes = std::move(wakes);
  ThreadRun r;
  r.out = harness::checked_run(kThreadLoop, setup([=](EeContext&) {
    wr32(kCallback, callback), wr32(kLevel, level), wr32(kBusy, 7), wr32(kThread, 0x21);
  }));
  r.log = rpc_stub::log();
  return r;
}

TEST_F(Disc, CallbackThreadRunsTheCallbackPerWakeUpAndEndsOnStatusOne) {
  // Wake-ups: status 5, a re-arm on 11, the shutdown's -1 (one more pass
  // with the last status), a zero status (no callback), then 1.
  const auto r = run_thread({{5, 5}, {11, 11}, {0xFFFFFFFF, 11}, {0, 0}, {1, 0}}, kUserCallback, 1);
  std::vector<u32> want;
  // These are the callback statuses, the second value of each wake-up. The third wake-up has
  // status -1 but callback status 11, so 11 is reported again and the call armed again. The final
  // wake-up has no entry, since it ends the thread before any message or callback.
  const u64 statuses[] = {5, 11, 11, 0};
  for (u64 s : statuses) {
    want.insert(want.end(), {kWait, kPrint});
    if (s != 0) want.push_back(kUserCallback);
    if (s == 11) want.insert(want.end(), {kRpcInit, kCall});
  }
  want.insert(want.end(), {kWait, kExitThread});
  EXPECT_EQ(targets(), want);
  std::size_t printed = 0, called = 0;
  for (const Call& k : r.log) {
    if (k.target == kWait) {
      EXPECT_EQ(k.arg[0], rd32(kSemaC));
    }
    if (k.target == kPrint) {
      EXPECT_TRUE(rpc_stub::called(k, kPrint, {0x5F3078, kUserCallback, statuses[printed]}));
      ++printed;
    }
    if (k.target == kUserCallback) {
      // Indexing by called works only because the zero status, which is printed but not passed to
      // the callback, is the last in the list.
      EXPECT_EQ(k.arg[0], statuses[called]);
      ++called;
    }
    if (k.target == kCall) {
      EXPECT_TRUE(rpc_stub::called(k, kCall, {kNotifyClient, 1, 1}));
    }
  }
  EXPECT_EQ(printed, 4u);
  EXPECT_EQ(called, 3u);
  EXPECT_EQ(rd32(kBusy), 0u);
}

TEST_F(Disc, CallbackThreadWithoutCallbackOrMessagesOnlyClearsTheBusyWord) {
  const auto r = run_thread({{5, 5}, {1, 0}}, 0, 0);
  EXPECT_EQ(targets(), (std::vector<u32>{kWait, kWait, kExitThread}));
  EXPECT_EQ(rd32(kBusy), 0u);
  // 20 to the head, 4 + 3 + 3 + 3 + 3 + 3 a pass without callback, 4 + 3 + 4 to the exit.
  EXPECT_EQ(r.out.cycles, 20u + 19u + 11u) << kLayout;
}

// The same two wake-ups as in the test above, now with a callback and messages on. Head and exit
// cost the same and the pass rises from 19 to 27. Status 5 does not arm the call again, so no RPC
// cost is included.
TEST_F(Disc, CallbackThreadChargesItsPasses) {
  const auto r = run_thread({{5, 5}, {1, 0}}, kUserCallback, 1);
  EXPECT_EQ(r.out.cycles, 20u + 27u + 11u) << kLayout;
}

TEST_F(Disc, ThreadStartTailFillsTheParameterBlockAndStartsTheThread) {
  rpc_stub::script(kCreateThread, rpc_stub::returns(9));
  // Builds what the skipped start of the routine would have left: a frame of 0x60 bytes with the
  // return address at +0x50 and the caller's s0 to s4 at +0 to +0x40. The values in the live
  // registers differ from the saved ones, so the checks can tell use from restore.
  const auto frame = [](EeContext& c) {
    c.gpr[sp].lo = kSp - 0x60;
    wr64(kSp - 0x60 + 0x50, 0x1000);
    for (u32 r = 0; r < 5; ++r) wr64(kSp - 0x60 + 0x10 * r, 0x5000 + r);
    // s0, s1 and s2 end up in the parameter block at +0xC, +0x14 and +8, s3 is the value to
    // return, and v0 is the thread id that is stored in kLibThread and passed to
    // ReferThreadStatus.
    c.gpr[s0].lo = 0x800, c.gpr[s1].lo = 0x20, c.gpr[s2].lo = 0x1F8000, c.gpr[s3].lo = 0x5A5A;
    c.gpr[s4].lo = 0x4F0000, c.gpr[v0].lo = 0x1234;
  };
  harness::Setup s = setup(frame);
  s.frame = 0x60;
  const auto out = harness::checked_run(kStartTail, s);
  EXPECT_EQ(rd32(kLibThread), 0x1234u);
  // 0x3F3418 is kThreadLoop, the routine the new thread starts in.
  EXPECT_EQ(rd32(kThreadParam + 4), 0x3F3418u);
  EXPECT_EQ(rd32(kThreadParam + 8), 0x1F8000u);
  EXPECT_EQ(rd32(kThreadParam + 0xC), 0x800u);
  EXPECT_EQ(rd32(kThreadParam + 0x10), 0x5FD0F0u);
  EXPECT_EQ(rd32(kThreadParam + 0x14), 0x20u);
  EXPECT_EQ(rd32(kThreadParam), 0xA5A5A5A5u) << "+0 is not written";
  EXPECT_EQ(rd32(kThreadParam + 0x18), 0xA5A5A5A5u);
  EXPECT_EQ(rd32(kThread), 9u);
  ASSERT_EQ(rpc_stub::log().size(), 3u);
  EXPECT_TRUE(rpc_stub::called(rpc_stub::log()[0], kReferThread, {0x1234, kThreadStatus}));
  EXPECT_TRUE(rpc_stub::called(rpc_stub::log()[1], kCreateThread, {kThreadParam}));
  EXPECT_TRUE(rpc_stub::called(rpc_stub::log()[2], kStartThread, {9, 0}));
  EXPECT_EQ(out.ctx.gpr[v0].lo, 0x5A5Au);
  for (u32 r = 0; r < 5; ++r) EXPECT_EQ(out.ctx.gpr[s0 + r].lo, 0x5000u + r);
  EXPECT_EQ(out.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(out.cycles, 37u) << kLayout;

  // Entering at the exit with the same frame only restores and returns: no calls, the same result
  // and 9 of the 37 cycles.
  const auto exit = harness::checked_run(kStartExit, s);
  EXPECT_TRUE(rpc_stub::log().empty());
  EXPECT_EQ(exit.ctx.gpr[v0].lo, 0x5A5Au);
  EXPECT_EQ(exit.cycles, 9u) << kLayout;
}

// ---- the notification call -------------------------------------------------------------------

TEST_F(Disc, ArmNotifyCallsServer596WithoutWaiting) {
  struct Case {
    const char* name;
    bool bound;
    i64 call_v0;
    u64 want, cycles;
  } cases[] = {
      {"bound", true, 0, 1, 40}, {"bound, call fails", true, -1, 0, 40}, {"bound at once", false, 0, 1, 54},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    g_config.call_v0 = k.call_v0;
    const auto out = harness::checked_run(kArmNotify, setup([&](EeContext&) {
      // Both words have to be changed. world() leaves a server address in the client, which would
      // contradict the unbound mark.
      if (!k.bound) wr32(kBoundNotify, 0xFFFFFFFF), wr32(kNotifyClient + 0x24, 0);
    }));
    EXPECT_EQ(out.ctx.gpr[v0].lo, k.want);
    EXPECT_EQ(rd32(kBoundNotify), 0u);
    EXPECT_EQ(rd32(kNotifyParam), 11u);
    const auto calls = rpc_stub::calls_to(kCall);
    ASSERT_EQ(calls.size(), 1u);
    // The call does not wait. Its end function is call_end, 0x3F3360, with kNotifyParam as
    // argument, so call_end later reads the 11 stored there as its status.
    EXPECT_EQ(calls[0], rpc_stub::expect(kCall, {kNotifyClient, 1, 1, 0, 0, 0, 0, 0x3F3360}, kNotifyParam));
    EXPECT_EQ(rpc_stub::calls_to(kRpcInit).size(), 1u);
    EXPECT_EQ(rpc_stub::calls_to(kBind).size(), k.bound ? 0u : 1u);
    EXPECT_EQ(out.cycles, k.cycles) << kLayout;
  }
}

TEST_F(Disc, ArmNotifyRetriesUnansweredAndRefusedBindsAfterTheirDelays) {
  // Unanswered, refused, then bound: the two delays in full.
  g_config.bind_v0 = {0, -2, 0};
  // Read together with bind_v0, the pairs are (0, 0) unanswered, (-2, 0) refused and (0, address)
  // bound.
  g_config.bind_server = {0, 0, kServerAddr};
  const auto out = harness::checked_run(kArmNotify, setup([](EeContext&) {
    wr32(kBoundNotify, 0xFFFFFFFF), wr32(kNotifyClient + 0x24, 0), wr32(kLevel, 1);
  }, {}, 5000000));
  EXPECT_EQ(out.ctx.gpr[v0].lo, 1u);
  const auto b = rpc_stub::calls_to(kBind);
  ASSERT_EQ(b.size(), 3u);
  for (const Call& k : b) EXPECT_TRUE(rpc_stub::called(k, kBind, {kNotifyClient, w(0x80000596), 0}));
  const auto p = rpc_stub::calls_to(kPrint);
  ASSERT_EQ(p.size(), 1u) << "a message for the refused bind only";
  EXPECT_EQ(p[0].arg[0], 0x5F30A0u);
  // 0x100001 passes of 2 words from 0xFFFFF, 0x100000 from 0xFFFFE.
  EXPECT_EQ(out.cycles, 90u + 2u * 0x100001u + 2u * 0x100000u) << kLayout;
}

TEST_F(Disc, ArmNotifyGivesUpAtTheEighteenthUnansweredBind) {
  for (u32 unanswered : {17u, 18u}) {
    SCOPED_TRACE(unanswered);
    // Refused binds in between do not count.
    g_config.bind_v0 = {0, -1, -1};
    // One unanswered bind is already in the list, so this adds the remaining ones. With the
    // answered bind pushed below, the list has unanswered + 3 entries: 20 for 17 and 21 for 18.
    for (u32 i = 1; i < unanswered; ++i) g_config.bind_v0.push_back(0);
    g_config.bind_v0.push_back(0);
    // Only the last bind finds a server. For 18 that is the twenty-first, which is never tried, so
    // both cases stop at 20 binds but for different reasons.
    g_config.bind_server.assign(g_config.bind_v0.size() - 1, 0);
    g_config.bind_server.push_back(kServerAddr);
    harness::Setup s = setup([](EeContext&) { wr32(kBoundNotify, 0xFFFFFFFF), wr32(kNotifyClient + 0x24, 0); });
    // A single plain run, because each case waits through at least nineteen delays of about
    // 0x100000 passes. The end of the run is therefore asserted by hand.
    const auto out = harness::run(kArmNotify, harness::Mode::plain, s);
    ASSERT_TRUE(out.finished);
    const std::size_t binds = rpc_stub::calls_to(kBind).size();
    if (unanswered == 18) {
      EXPECT_EQ(binds, 20u) << "two refused and eighteen unanswered";
      EXPECT_EQ(out.ctx.gpr[v0].lo, 0u);
      EXPECT_TRUE(rpc_stub::calls_to(kCall).empty());
      // Giving up leaves the server marked unbound, so a later call goes through the bind again.
      EXPECT_EQ(rd32(kBoundNotify), 0xFFFFFFFFu);
    } else {
      EXPECT_EQ(binds, 20u) << "two refused, seventeen unanswered and the answered one";
      EXPECT_EQ(out.ctx.gpr[v0].lo, 1u);
      EXPECT_EQ(rpc_stub::calls_to(kCall).size(), 1u);
      EXPECT_EQ(rd32(kBoundNotify), 0u);
    }
  }
}

// ---- the command lock ------------------------------------------------------------------------

TEST_F(Disc, LockMainHeldRunningOrReady) {
  // The lock is taken first and the running command is looked at second. A refusal at the second
  // step therefore has to signal A again, while a refusal at the first must not, as the semaphore
  // belongs to somebody else.
  struct Case {
    const char* name;
    bool held;
    u32 busy, level;
    u64 want, cycles;
    std::vector<u32> calls;
  } cases[] = {
      {"held, quiet", true, 0, 0, 0, 23, {kPoll}},
      {"held, message", true, 0, 1, 0, 31, {kPoll, kPrint}},
      {"command running", false, 1, 0, 0, 36, {kPoll, kReferThread, kSyncMain, kSignal}},
      {"ready", false, 0, 0, 1, 38, {kPoll, kReferThread, kSyncMain, kRpcInit}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    g_config.busy = k.busy;
    const auto out = harness::checked_run(kLockMain, setup([&](EeContext& c) {
      wr32(kLockKind, 4), wr32(kLevel, k.level), wr32(kLibThread, 0x31);
      if (k.held) g_semas.count[rd32(kSemaA)] = 0;
      c.gpr[a0].lo = 7;
    }));
    EXPECT_EQ(targets(), k.calls);
    EXPECT_EQ(out.ctx.gpr[v0].lo, k.want);
    // The kind is written as soon as A is taken, so it reads 7 even in the case where the lock is
    // given back because a command runs.
    EXPECT_EQ(rd32(kLockKind), k.held ? 4u : 7u);
    // Only success keeps the semaphore taken by this call. In the held case the count is 0 because
    // the setup made it so.
    EXPECT_EQ(g_semas.of(rd32(kSemaA)), k.want ? 0 : k.held ? 0 : 1);
    if (k.level && k.held) {
      // The message gets the kind that was refused, 7, and then the kind of the present holder, 4.
      EXPECT_TRUE(rpc_stub::called(rpc_stub::calls_to(kPrint)[0], kPrint, {0x5F3130, 7, 4}));
    }
    if (!k.held) {
      EXPECT_TRUE(rpc_stub::called(rpc_stub::calls_to(kReferThread)[0], kReferThread, {0x31, kThreadStatus}));
    }
    // create_semas (real, with both semaphores there) charges 14.
    EXPECT_EQ(out.cycles, k.cycles + 14) << kLayout;
  }
}

TEST_F(Disc, LockMainBindsServer595ThroughBothDelays) {
  g_config.bind_v0 = {-4, 0, 0};
  // Refused first, then unanswered, then bound, so each of the two delays runs once.
  g_config.bind_server = {0, 0, kServerAddr};
  const auto out = harness::checked_run(kLockMain, setup([](EeContext& c) {
    wr32(kBoundMain, 0xFFFFFFFF), wr32(kMainClient + 0x24, 0), wr32(kLevel, 1);
    c.gpr[a0].lo = 3;
  }, {}, 5000000));
  EXPECT_EQ(out.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(rd32(kBoundMain), 0u);
  EXPECT_EQ(g_semas.of(rd32(kSemaA)), 0) << "held";
  const auto b = rpc_stub::calls_to(kBind);
  ASSERT_EQ(b.size(), 3u);
  for (const Call& k : b) EXPECT_TRUE(rpc_stub::called(k, kBind, {kMainClient, w(0x80000595), 0}));
  const auto p = rpc_stub::calls_to(kPrint);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].arg[0], 0x5F3158u);
  EXPECT_GT(out.cycles, 2u * 0x100001u + 2u * 0x100000u);
  // The two delays make up nearly the whole cost. The bounds leave fewer than 200 cycles for
  // everything else, so a third delay would fail the check.
  EXPECT_LT(out.cycles, 2u * 0x100001u + 2u * 0x100000u + 200u);
}

// ---- the status query ----------------------------------------------------------------------

TEST_F(Disc, StatusQueryReadsTheReplyUncached) {
  struct Case {
    const char* name;
    bool held;
    i64 call_v0;
    u64 want;
  } cases[] = {{"answered", false, 0, 0x4455}, {"call fails", false, -1, 0}, {"lock held", true, 0, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    g_config.call_v0 = k.call_v0;
    g_config.reply = 0x4455;
    const auto out = harness::checked_run(kStatus, setup([&](EeContext&) {
      if (k.held) g_semas.count[rd32(kSemaA)] = 0;
    }));
    EXPECT_EQ(out.ctx.gpr[v0].lo, k.want);
    const auto calls = rpc_stub::calls_to(kCall);
    if (k.held) {
      EXPECT_TRUE(calls.empty());
      // With the lock held there is no call and nothing taken, so the remaining checks do not
      // apply.
      continue;
    }
    ASSERT_EQ(calls.size(), 1u);
    // Function 14 with mode 0, so the caller waits for the end. Four bytes come back to kMainReply
    // and there is no end function.
    EXPECT_EQ(calls[0], rpc_stub::expect(kCall, {kMainClient, 14, 0, 0, 0, kMainReply, 4, 0}, 0));
    EXPECT_EQ(g_semas.of(rd32(kSemaA)), 1) << "released";
    // Each command takes the lock under its own kind: 1 for the search, 2 for this query and 3 for
    // the extent read.
    EXPECT_EQ(rd32(kLockKind), 2u);
  }
}

TEST_F(Disc, StatusQueryChargesItsOwnBlocks) {
  g_config.reply = 1;
  // Counts only the cycles charged between the two addresses. The query also runs the lock
  // routine, whose cost has its own test.
  const auto split = harness::own_cycles(kStatus, 0x3F3E40, 0x3F3F08, setup({}));
  EXPECT_TRUE(split.o.finished);
  EXPECT_EQ(split.own, 35u) << kLayout;
}

// ---- the file search ----------------------------------------------------------------------

std::vector<u8> result_bytes() {
  std::vector<u8> r(32);
  // The bytes fall from 0xE0 to 0x83 in steps of 3. No value repeats and none equals a fill byte,
  // so a shifted or missing copy cannot pass unnoticed.
  for (u32 i = 0; i < 32; ++i) r[i] = static_cast<u8>(0xE0 - 3 * i);
  return r;
}

TEST_F(Disc, SearchSendsTheNameAndCopiesTheResult) {
  for (u32 level : {0u, 1u}) {
    SCOPED_TRACE(level);
    g_config.result = result_bytes();
    // The top bit is set on purpose: the returned register must hold the sign-extended word.
    g_config.reply = 0x80001234;
    const auto out = harness::checked_run(kSearch, setup([&](EeContext& c) {
      // 17 bytes are 16 characters and the closing 0. The cycle counts below hold for this length.
      std::memcpy(ram(kName), "\\DATA\\FILE.BIN;1", 17);
      wr32(kLevel, level), wr32(kLibThread, 0x31);
      c.gpr[a0].lo = kResult, c.gpr[a1].lo = kName;
    }, {{kResult, 32}}));
    EXPECT_EQ(out.ctx.gpr[v0].lo, w(0x80001234));
    EXPECT_EQ(std::vector<u8>(ram(kResult), ram(kResult) + 32), result_bytes());
    EXPECT_EQ(*ram(kResult + 32), 0x3C);
    EXPECT_EQ(rd32(kLockKind), 1u);
    EXPECT_EQ(g_semas.of(rd32(kSemaA)), 1) << "released";
    const auto calls = rpc_stub::calls_to(kCall);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], rpc_stub::expect(kCall, {kSearchClient, 0, 0, kSearchSend, 0x124, kSearchReply, 4, 0}, 0));
    // The block as it went out: the name at +0x20, the block's address at +0x120.
    ASSERT_EQ(calls[0].sent.size(), 0x124u);
    // The name is checked in the bytes recorded at the time of the call, because the answer later
    // overwrites the start of the same block.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(calls[0].sent.data() + 0x20)), "\\DATA\\FILE.BIN;1");
    EXPECT_EQ(calls[0].sent[0x20 + 17], 0xA5) << "nothing after the name's 0";
    u32 self;
    std::memcpy(&self, calls[0].sent.data() + 0x120, 4);
    EXPECT_EQ(self, kSearchSend);
    // The whole block is written back from the data cache, all 0x124 bytes, since the other
    // processor reads main memory.
    EXPECT_TRUE(rpc_stub::called(rpc_stub::calls_to(kDcache).at(0), kDcache, {kSearchSend, 0x124}));
    EXPECT_TRUE(rpc_stub::called(rpc_stub::calls_to(kReferThread).at(0), kReferThread, {0x31, kThreadStatus}));
    const auto p = rpc_stub::calls_to(kPrint);
    if (level == 0) {
      EXPECT_TRUE(p.empty());
      EXPECT_EQ(out.cycles, 248u + 14u) << kLayout;  // a 16-character name; create_semas 14
    } else {
      ASSERT_EQ(p.size(), 4u);
      EXPECT_TRUE(rpc_stub::called(p[0], kPrint, {0x5F30E0, kSearchName}));
      EXPECT_TRUE(rpc_stub::called(p[1], kPrint, {0x5F30F8, kResult + 8}));
      EXPECT_TRUE(rpc_stub::called(p[2], kPrint, {0x5F3108, w(rd32(kResult + 4))}));
      EXPECT_TRUE(rpc_stub::called(p[3], kPrint, {0x5F3118, w(rd32(kResult))}));
      EXPECT_EQ(out.cycles, 264u + 14u) << kLayout;
    }
  }
}

TEST_F(Disc, SearchCutsTheNameTo255Characters) {
  // 255 is the longest name that fits with its 0 in 256 bytes; 256 and 300 are both cut to 255.
  for (u32 len : {0u, 1u, 255u, 256u, 300u}) {
    SCOPED_TRACE(len);
    harness::checked_run(kSearch, setup([&](EeContext& c) {
      for (u32 i = 0; i < len; ++i) *ram(kName + i) = static_cast<u8>('A' + i % 26);
      *ram(kName + len) = 0;
      c.gpr[a0].lo = kResult, c.gpr[a1].lo = kName;
    }, {{kResult, 32}}));
    const u32 kept = std::min(len, 255u);
    for (u32 i = 0; i < kept; ++i) ASSERT_EQ(*ram(kSearchName + i), 'A' + i % 26) << i;
    EXPECT_EQ(*ram(kSearchName + kept), 0) << "the name's end";
    // After a name of 255 characters the next byte is already +0x120, the block's own address, so
    // it is covered by the check below instead.
    if (kept < 255) {
      EXPECT_EQ(*ram(kSearchName + kept + 1), 0xA5) << "nothing after it";
    }
    EXPECT_EQ(rd32(kSearchSend + 0x120), kSearchSend) << "the block's own address after the name's 256 bytes";
  }
}

TEST_F(Disc, SearchRefusalsReleaseWhatTheyTook) {
  struct Case {
    const char* name;
    bool held;
    u32 busy;
    i64 call_v0;
    // The count of A after the run: 0 where the setup holds the lock, 1 where the search took it
    // and had to give it back.
    int lock_after;
  } cases[] = {{"lock held", true, 0, 0, 0}, {"command running", false, 1, 0, 1}, {"call fails", false, 0, -5, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    g_config.busy = k.busy;
    g_config.call_v0 = k.call_v0;
    const auto out = harness::checked_run(kSearch, setup([&](EeContext& c) {
      if (k.held) g_semas.count[rd32(kSemaA)] = 0;
      std::memcpy(ram(kName), "X", 2);
      c.gpr[a0].lo = kResult, c.gpr[a1].lo = kName;
    }));
    EXPECT_EQ(out.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(g_semas.of(rd32(kSemaA)), k.lock_after);
    EXPECT_EQ(*ram(kResult), 0x3C) << "no result";
    // A search that never got the lock must not signal it, or it would free the lock of another
    // command.
    EXPECT_EQ(rpc_stub::calls_to(kSignal).size(), k.held ? 0u : 1u);
  }
}

TEST_F(Disc, SearchBindsServer597WhenUnbound) {
  g_config.bind_v0 = {-1, 0};
  g_config.bind_server = {0, kServerAddr};
  const auto out = harness::checked_run(kSearch, setup([](EeContext& c) {
    wr32(kBoundSearch, 0xFFFFFFFF), wr32(kSearchClient + 0x24, 0), wr32(kLevel, 1);
    std::memcpy(ram(kName), "X", 2);
    c.gpr[a0].lo = kResult, c.gpr[a1].lo = kName;
  }, {{kResult, 32}}, 3000000));
  EXPECT_EQ(rd32(kBoundSearch), 0u);
  const auto b = rpc_stub::calls_to(kBind);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_TRUE(rpc_stub::called(b[0], kBind, {kSearchClient, w(0x80000597), 0}));
  // With messages on, the search also prints its result later, so only the first message belongs
  // to the refused bind.
  EXPECT_EQ(rpc_stub::calls_to(kPrint).at(0).arg[0], 0x5F30C0u);
  EXPECT_GT(out.cycles, 2u * 0x100000u);
}

// ---- the extent read's head ------------------------------------------------------------------

// What the second half finds: every register it is entered with.
EeContext g_at_extents;

// The second half returns to the caller through the frame the head made.
void leave_extents(EeContext& c, u64 v) {
  const u32 frame = static_cast<u32>(c.gpr[sp].lo);
  c.pc = static_cast<u32>(rd64(frame + 0xA0));
  c.gpr[sp].lo = frame + 0xB0;
  c.gpr[v0].lo = v;
}
void record_extents() {
  rpc_stub::script(kExtents, [](EeContext& c, const Call&, unsigned) {
    // The registers are copied before leave_extents changes pc, sp and v0, so the test sees them
    // as they were at the entry.
    g_at_extents = c;
    leave_extents(c, 1);
  });
  rpc_stub::script(kExtentsReturn, [](EeContext& c, const Call&, unsigned) { leave_extents(c, c.gpr[v0].lo); });
  rpc_stub::script(kExtentsRefused, [](EeContext& c, const Call&, unsigned) { leave_extents(c, 0); });
}

// Words carry their index, 0x11000000 + i, so a misplaced copy shows. Without the closing
// 0xFFFFFFFF the words after the chain are the 0x3C fill, and only the copy's own limit can stop
// it.
void chain(u32 words, bool ended) {
  for (u32 i = 0; i < words; ++i) wr32(kChain + 4 * i, 0x11000000 + i);
  if (ended) wr32(kChain + 4 * words, 0xFFFFFFFF);
}

TEST_F(Disc, ReadExtentsCopiesTheChainAndEntersTheSecondHalf) {
  record_extents();
  struct Case {
    u32 words;
    bool ended;
    u32 copied;
  } cases[] = {{0, true, 0}, {1, true, 1}, {6, true, 6}, {7, true, 7}, {191, true, 191}, {192, true, 192},
               {200, false, 192}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.words);
    const harness::Setup s = setup([&](EeContext& c) {
      chain(k.words, k.ended);
      wr32(kModes, 0x00332211);
      c.gpr[a0].lo = kChain, c.gpr[a1].lo = kModes;
    });
    harness::checked_run(kReadExtents, s);
    // One word more than the limit is checked. The closing 0xFFFFFFFF is not copied either: the
    // word after the last copied one keeps its fill.
    for (u32 i = 0; i < 193; ++i)
      ASSERT_EQ(rd32(kList + 4 * i), i < k.copied ? 0x11000000 + i : 0xA5A5A5A5u) << i;
    // The number of full groups of three words; a remainder is dropped. For 7 words g is 2, so a0
    // points at kList + 24, v0 is 4, s3 is 6 and v1 is 7, while s1 keeps the full 7.
    const u64 g = k.copied / 3;
    const EeContext& x = g_at_extents;
    EXPECT_EQ(x.gpr[a0].lo, kList + 12 * g);
    EXPECT_EQ(x.gpr[a1].lo, kList);
    EXPECT_EQ(x.gpr[a2].lo, w(0xFFFFFFFF));
    EXPECT_EQ(x.gpr[a3].lo, kStatusWord);
    EXPECT_EQ(x.gpr[t0].lo, 1u);
    EXPECT_EQ(x.gpr[v0].lo, 2 * g);
    EXPECT_EQ(x.gpr[v1].lo, 3 * g + 1);
    EXPECT_EQ(x.gpr[s1].lo, k.copied);
    EXPECT_EQ(x.gpr[s2].lo, kModes);
    EXPECT_EQ(x.gpr[s3].lo, 3 * g);
    EXPECT_EQ(x.gpr[s5].lo, 0x4F0000u);
    EXPECT_EQ(x.gpr[fp].lo, 0x4F0000u);
    EXPECT_EQ(x.gpr[s6].lo, 0x1FC0000u);
    EXPECT_EQ(x.gpr[s7].lo, 0x1FC0000u);
    EXPECT_EQ(x.gpr[sp].lo, kSp - 0xB0) << "the frame the second half releases";
    EXPECT_EQ(g_semas.of(rd32(kSemaA)), 0) << "the lock held for the read";
    EXPECT_EQ(rd32(kLockKind), 3u);
    const auto split = harness::own_cycles(kReadExtents, 0x3F3F08, 0x3F4000, s);
    // Each word costs 9 cycles. A chain of 7 words costs 54 + 63 = 117. At 192 words the limit
    // ends the loop before a closing word is read, so the ended chain of 192 and the open one of
    // 200 both cost 51 + 1728 = 1779.
    EXPECT_EQ(split.own, k.ended && k.copied < 192 ? 54u + 9u * k.copied : 51u + 9u * 192u) << kLayout;
  }
}

TEST_F(Disc, ReadExtentsRefusals) {
  struct Case {
    const char* name;
    u32 reply;
    bool held;
    u32 at;
  } cases[] = {{"status 6", 6, false, kExtentsReturn}, {"lock held", 1, true, kExtentsRefused}};
  record_extents();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    g_config.reply = k.reply;
    harness::checked_run(kReadExtents, setup([&](EeContext& c) {
      chain(3, true);
      c.gpr[a0].lo = kChain, c.gpr[a1].lo = kModes;
      // The status query takes and gives back the lock; the read's own try finds it held.
      if (k.held)
        rpc_stub::script(kSignal, [](EeContext& cc, const Call&, unsigned) { cc.gpr[v0].lo = 0; });
    }));
    const auto t = targets();
    // The last call in the log is the address the head left through, which tells the two refusals
    // apart.
    EXPECT_EQ(t.back(), k.at);
    EXPECT_EQ(rd32(kList), 0xA5A5A5A5u) << "nothing copied";
  }
}

// ---- every entry ---------------------------------------------------------------------------------

TEST_F(Disc, EveryEntryStartsAtItsLabel) {
  g_config.wakes = {{1, 0}};
  record_extents();
  // One state must suit entries in the middle of routines as well as at their start. Registers are
  // cleared first, then those used as pointers or address bases get values inside the prepared
  // areas, so that an entry past a routine's opening still finds usable operands.
  harness::Setup s = setup([](EeContext& c) {
    std::memcpy(ram(kName), "AB", 3);
    chain(4, true);
    reply_block(2, 3);
    wr32(kStatusW, 1);
    for (u32 r = 1; r < 32; ++r) c.gpr[r].lo = 0;
    c.gpr[sp].lo = kSp;
    c.gpr[v0].lo = 3;  // a delay loop entered at its head ends soon
    c.gpr[a0].lo = kResult, c.gpr[a1].lo = kReply;
    c.gpr[s0].lo = 0x4F0000, c.gpr[s1].lo = kResult, c.gpr[s2].lo = kName, c.gpr[s3].lo = 0x1FC0000;
    c.gpr[s4].lo = 0x4F0000, c.gpr[s5].lo = 0x4F0000, c.gpr[s6].lo = 0x1FC0000;
    c.gpr[fp].lo = 1;  // the callback thread's constant: a wake-up with status 1 ends it
    c.gpr[t0].lo = kDest0, c.gpr[t1].lo = kReply, c.gpr[t2].lo = kChain, c.gpr[t3].lo = kResult + 0x100;
    // This overrides the a0 set above. At kResult the count would be the fill, 0x3C3C3C3C, and the
    // copy would run far out of the area.
    if (harness::sweep_address() == kReadEnd) c.gpr[a0].lo = kReply;  // the reply block, not the result
    c.gpr[ra].lo = 0x1000;
    for (u32 o = 0; o < 0xB0; o += 8) wr64(kSp + o, 0x1000);  // every frame's ra: back to the harness
  }, {{kCallerStart, kCallerEnd - kCallerStart}}, 3000000);
  // 0xB0 is the frame of the extent read, the largest one used in these tests, so the prepared
  // words above kSp cover the smaller frames too.
  s.frame = 0xB0;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(harness::entries_in<U>({{0x3F3320, 0x3F4000}}), s)));
}

TEST_F(Disc, WordsWithoutEntriesAndTheRestOfTheUnitMiss) {
  EXPECT_TRUE(harness::no_code_at({0x3F34EC, 0x3F352C, 0x3F3744, 0x3F3800, 0x3F386C}));
  // Every entry of the unit now has its routine.
  const auto written = harness::entries_in<U>({{0x3F0000, 0x3F4000}});
  // The list spans the whole unit, so no entry is left outside it that could miss.
  EXPECT_EQ(expect_misses_outside<U>(written), 0u);
}

TEST_F(Disc, StatedEntryNumbers) {
  // The numbers rise with the addresses but not in even steps: 0x3F3530 is 379 and 0x3F35A0 is
  // 383. They cannot be worked out from an address, so a few are pinned here.
  EXPECT_EQ(kit::entry_number<0x3F0000>(0x3F3320), 367);
  EXPECT_EQ(kit::entry_number<0x3F0000>(0x3F34CC), 377);
  EXPECT_EQ(kit::entry_number<0x3F0000>(0x3F3530), 379);
  EXPECT_EQ(kit::entry_number<0x3F0000>(0x3F35A0), 383);
  EXPECT_EQ(kit::entry_number<0x3F0000>(0x3F3FA0), 448);
}

}  // namespace
