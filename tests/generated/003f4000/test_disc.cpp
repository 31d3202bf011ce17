// The second half of the disc client library in unit 0x3F4000: the waits and
// polls of the two clients, the lock of the second client, the library's
// start-up and end, the main client's asynchronous commands, the extent-list
// continuation, the table-of-contents read, the second client's commands,
// server 0x8000059A and the stream requests. Unit 0x400000 is the scripted
// RPC stand-in with a small semaphore model behind its PollSema and
// SignalSema stubs; unit 0x3F0000 (the library's first half) is a scripted
// stand-in that does what its routines promise (semaphores, the main lock,
// the status query); unit 0x40C000 records the messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/memory.h"
#include "tests/generated/common/rpc_stub.h"
#include "tests/generated/common/sema_model.h"
#include "tests/generated/common/unit_test.h"

// Each test drives one routine by its address and then checks the result register, the charged
// cycles, the state words and the log of calls. A test fills g_config and g_answers first, because
// the init callback built by setup() calls world(), which rebuilds guest memory and the semaphore
// model from them. Calls that leave the unit land in other_unit or in the scripts of
// script_rpc_layer, and both put their calls in the one log that the assertions read. The fixture
// resets these globals before each test, so a loop inside a test has to reset what it changed
// itself.
U10_RPC_STUB_UNIT()

namespace {

using namespace unit_test;
using U = kit::UnitInfo<0x3F4000>;
using rpc_stub::Call;

// Routines of this half.
constexpr u32 kReadExtents = 0x3F4000, kExtentsRefused = 0x3F4188, kExtentsReturn = 0x3F41B0;
constexpr u32 kReadSectors = 0x3F41E0, kReadFn13 = 0x3F43B0, kReadToc = 0x3F44F8;
constexpr u32 kMainFn5 = 0x3F4768, kMainFn6 = 0x3F4850, kMainFn7 = 0x3F4910, kMainFn8 = 0x3F49D8;
constexpr u32 kSyncMain = 0x3F4A98, kSyncSecond = 0x3F4B40, kLockSecond = 0x3F4BA8, kInit = 0x3F4D28;
constexpr u32 kServer59a = 0x3F4FC8, kFn22 = 0x3F51C0, kFn3 = 0x3F5278, kFn12 = 0x3F5310, kFn4 = 0x3F53C8;
constexpr u32 kFn6 = 0x3F5460, kFn26 = 0x3F5538, kFn34 = 0x3F5620, kFn1 = 0x3F56E0, kFn5 = 0x3F57D8;
constexpr u32 kStreamCmd5 = 0x3F58C0, kStreamCmd1 = 0x3F58F0, kStreamCmd4 = 0x3F5928, kStreamCmd3 = 0x3F5958;
constexpr u32 kStreamRead = 0x3F5990, kStreamRequest = 0x3F5BF8;

// Routines of other units.
constexpr u32 kCreateSemas = 0x3F3660, kShutdown = 0x3F36E8, kInitFinish = 0x3F3870, kLockMain = 0x3F3CC0;
constexpr u32 kStatus = 0x3F3E40, kCallEnd = 0x3F3360, kReadEnd = 0x3F35C8;
constexpr u32 kSignal = 0x400200, kPoll = 0x400230, kReferThread = 0x4000E0;
constexpr u32 kDcache = rpc_stub::kDcacheWriteback, kRpcInit = rpc_stub::kRpcInit, kBind = rpc_stub::kRpcBind;
constexpr u32 kCall = rpc_stub::kRpcCall, kBusyQuery = rpc_stub::kRpcCheckStatus, kPrint = 0x40FB70;

// The library's words and buffers.
constexpr u32 kLevel = 0x4F49B0, kSecondCmd = 0x4F49B4, kMainCmd = 0x4F49B8, kSemaA = 0x4F49C0;
constexpr u32 kSemaB = 0x4F49C4, kSemaC = 0x4F49C8, kPending = 0x4F49CC, kStarting = 0x4F49D0;
constexpr u32 kBoundMain = 0x4F49DC, kBoundSecond = 0x4F49E4, kBound59a = 0x4F49E8, kBoundStart = 0x4F49F0;
constexpr u32 kStarts = 0x4F49F4, kStreamReady = 0x4F49F8, kBusy = 0x4F4A00, kDefaultMode = 0x4F4A08;
constexpr u32 kThread = 0x1FC6540, kThreadStatus = 0x1FC6548, kMainReply = 0x1FC65C0, kMainClient = 0x1FC6840;
constexpr u32 kEdge = 0x1FC68C0, kRequest = 0x1FC6980, kList = 0x1FC69C0, kStatusWord = 0x1FC6D00;
constexpr u32 kTocRequest = 0x1FC6D10, kTocBuffer = 0x1FC6D40, kFn5Send = 0x1FC7550, kSecondReply = 0x1FC7580;
constexpr u32 kSecondClient = 0x1FC79A0, kStartClient = 0x1FC79C8, k59aClient = 0x1FC79F0, kStartSend = 0x1FC7A90;
constexpr u32 k59aSend = 0x1FC7AA0, kFn34Send = 0x1FC7AB0, kSecondFn5Send = 0x1FC7AC0, kStreamReq = 0x1FC7AD0;
// Half-open bounds of the two areas that world() resets. The first runs past the word at 0x4F4A08,
// and the second runs from the thread id at 0x1FC6540 past the stream request, whose 0x14 bytes
// end at 0x1FC7AE4. A word added outside these bounds would keep its value from one run to the
// next.
constexpr u32 kLibStart = 0x4F49B0, kLibEnd = 0x4F4A10, kBufStart = 0x1FC6540, kBufEnd = 0x1FC7AF0;

// The caller's side.
constexpr u32 kSp = 0x1F0000, kCallerStart = 0x100000, kCallerEnd = 0x104000;
// The destination has 0x3000 bytes up to kCallerEnd, so kDest + 0x2000 still lies inside the area
// that caller_untouched() scans. The single-word destination and the caller's list lie below it
// and do not overlap the copies.
constexpr u32 kMode = 0x100000, kDest = 0x101000, kWordDest = 0x100F00, kCallerList = 0x100100;
// The library's buffers start filled with this byte, so a byte that a routine leaves alone shows
// up in what it sends. Three copied mode bytes A0 B1 C2 in a filled word read back as 0xA5C2B1A0.
constexpr u8 kFill = 0xA5;
constexpr u32 kServerAddr = 0x00012340;
// A different pattern for each of s0 to s7, so that two registers restored in the wrong order are
// noticed as well as one that is lost.
constexpr u64 kSaved[8] = {0x5050505050505050, 0x5151515151515151, 0x5252525252525252, 0x5353535353535353,
                           0x5454545454545454, 0x5555555555555555, 0x5656565656565656, 0x5757575757575757};

// A signed result as the register holds it (the shared sx takes a guest word).
u64 sx(i64 v) { return static_cast<u64>(v); }
// A guest word as a load or lui leaves it in a register.
u64 w(u32 v) { return unit_test::sx(v); }

// ---- the semaphores and the first half of the library -------------------------------------

// What a test sets up; the same for every harness mode.
struct Config {
  // When false, the three id words hold 0xFFFFFFFF, the value that create_semas() takes to mean
  // that no semaphore exists.
  bool semas = true;        // the semaphores exist at the start
  // 1 means free and 0 means taken. The extent tests start A at 0, since the first half of that
  // routine would already hold it.
  int count_a = 1, count_b = 1;
  u32 status = 0;           // guest_disc_status's answer
  // These reach v0 sign-extended, so 0x80000000 arrives as 0xFFFFFFFF80000000. A main_busy that is
  // not zero also makes lock_main() refuse.
  u32 main_busy = 0, second_busy = 0;  // guest_sif_rpc_busy's answers
};
// Read twice over: by world() when a run starts and by the scripts while it runs. It must be
// complete before checked_run is called.
Config g_config;

// The kernel's semaphores as the library sees them.
using Semas = sema_model::Semas;
// world() replaces the whole model at the start of a run. The ids come from create(), so tests
// look a semaphore up through the guest word that holds its id and do not assume a number.
Semas g_semas;

// Does nothing when A and B both have ids. If either is -1, all three are made anew: A and B free
// with a count of 1, C with a count of 0. The pending word is cleared along with them, since a
// call left pending would block the fresh lock.
void create_semas() {
  if (static_cast<i32>(rd32(kSemaA)) != -1 && static_cast<i32>(rd32(kSemaB)) != -1) return;
  wr32(kSemaA, g_semas.create(1));
  wr32(kSemaB, g_semas.create(1));
  wr32(kSemaC, g_semas.create(0));
  wr32(kPending, 0);
}

// guest_disc_lock_main as the first half does it, binding the main client at once.
bool lock_main(u32 cmd) {
  // Creating first lets a command work after the library was ended and its id words were set to
  // -1.
  create_semas();
  if (!g_semas.poll(rd32(kSemaA))) return false;
  // The command number is stored once the semaphore is taken but before the busy test. A refusal
  // for a busy client therefore leaves the new number behind, while a taken semaphore leaves the
  // old one.
  wr32(kMainCmd, cmd);
  // Semaphore A has to be given back on this path, or each later command would find it taken even
  // after the client had become idle.
  if (rd32(kPending) != 0 || g_config.main_busy != 0) {
    g_semas.signal(rd32(kSemaA));
    return false;
  }
  // A negative word means unbound and 0 means bound, so world() gets bound clients just by zeroing
  // the state words.
  if (static_cast<i32>(rd32(kBoundMain)) < 0) {
    wr32(kMainClient + 0x24, kServerAddr);
    wr32(kBoundMain, 0);
  }
  // Success returns with semaphore A still held. Whoever asked for the lock has to signal it.
  return true;
}

// Builds the same kind of log entry as the RPC layer, so calls to all the units stand in one list
// in the order they were made. Registers 4 to 11 carry the eight register arguments. The stack
// argument sp0 is not read here and stays 0.
void log_call(EeContext& c, u32 target, u32 depth) {
  Call call{};
  call.target = target;
  call.depth = depth;
  for (int i = 0; i < 8; ++i) call.arg[i] = c.gpr[4 + i].lo;
  rpc_stub::state().log.push_back(call);
  harness::stub_enter(c, target, depth);
}

// Answers a call into another unit, given as an entry number. The number is turned back into an
// address through the unit's table, the call is logged, and the few routines that the tests depend
// on are acted out against the semaphore model.
template <u32 Base>
void other_unit(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<Base>;
  // Entry numbers count from 1. A number outside the table becomes target 0, which is still logged
  // and answers 0.
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  const u32 a0v = static_cast<u32>(c.gpr[a0].lo);
  log_call(c, target, d);
  // Targets without a case below, such as the message routine, return 0.
  u64 v = 0;
  switch (target) {
    case kCreateSemas: create_semas(); break;
    case kShutdown:
      // Drops the semaphores from the model but leaves the id words alone. When a test then finds
      // 0xFFFFFFFF in those words, the routine under test has written it.
      for (u32 w : {kSemaA, kSemaB, kSemaC}) g_semas.count.erase(rd32(w));
      break;
    case kLockMain: v = lock_main(a0v); break;
    case kStatus:
      // The status query takes the main lock as command 2 and gives it back at once. If the lock
      // refuses, the answer is 0, whatever g_config.status says. A command then passes its status
      // check and meets the refusal at its own lock call, which is why the tests expect one lock
      // call in that case.
      if (lock_main(2)) {
        g_semas.signal(rd32(kSemaA));
        v = g_config.status;
      }
      break;
    default: break;
  }
  c.gpr[v0].lo = v;
}

}  // namespace

void unit_003f0000(EeContext& c, u32 e, u32 d) { other_unit<0x3F0000>(c, e, d); }
HARNESS_UNIT_STEP(003f0000)
void unit_0040c000(EeContext& c, u32 e, u32 d) { other_unit<0x40C000>(c, e, d); }
HARNESS_UNIT_STEP(0040c000)

namespace {

// ---- the RPC layer's answers ---------------------------------------------------------------

// What the next calls of function `fn` answer: v0 and the reply bytes.
struct Answer {
  // A negative value stands for a failed call, and then no reply bytes are written.
  i64 v0 = 0;
  std::vector<u8> reply;
};
// The client is not part of the key. The start-up call and the call to server 0x8000059A both use
// function 0, so both read the list at 0.
std::map<u32, std::vector<Answer>> g_answers;  // by function number, in turn; the last repeats

// Installs the default behaviour of the RPC and kernel stubs. A test that needs something else
// calls script() again for that one target, and the rest stay as set here.
void script_rpc_layer() {
  rpc_stub::script(kPoll, [](EeContext& c, const Call& call, unsigned) {
    const u32 id = static_cast<u32>(call.arg[0]);
    // Like the kernel's PollSema, it does not block: the id on success, -1 when the count is
    // already 0.
    c.gpr[v0].lo = g_semas.poll(id) ? id : sx(-1);
  });
  rpc_stub::script(kSignal, [](EeContext& c, const Call& call, unsigned) {
    const u32 id = static_cast<u32>(call.arg[0]);
    c.gpr[v0].lo = g_semas.signal(id) ? id : sx(-1);
  });
  rpc_stub::script(rpc_stub::kGetThreadId, rpc_stub::returns(7));
  // Any client other than the main one is answered with second_busy.
  rpc_stub::script(kBusyQuery, [](EeContext& c, const Call& call, unsigned) {
    // Sign-extended, as a guest routine leaves its word.
    c.gpr[v0].lo = w(static_cast<u32>(call.arg[0]) == kMainClient ? g_config.main_busy : g_config.second_busy);
  });
  rpc_stub::script(kBind, rpc_stub::bind_after(1, kServerAddr));
  rpc_stub::script(kCall, [](EeContext& c, const Call& call, unsigned) {
    const u32 fn = static_cast<u32>(call.arg[1]);
    // Indexing creates an empty list for a function that has no script. Such a call succeeds with
    // v0 = 0 and writes no reply, so the reply buffer keeps its fill bytes.
    const auto& list = g_answers[fn];
    // The current call is already the last entry of the log, so the count stops one before the end
    // and gives the number of earlier calls of this function. With three answers 2, 2, 3 the third
    // call has n = 2 and gets 3. A fourth call would be held at index 2 and get 3 again.
    const unsigned n = static_cast<unsigned>(
        std::count_if(rpc_stub::log().begin(), rpc_stub::log().end() - 1,
                      [fn](const Call& k) { return k.target == kCall && static_cast<u32>(k.arg[1]) == fn; }));
    const Answer a = list.empty() ? Answer{} : list[std::min<std::size_t>(n, list.size() - 1)];
    c.gpr[v0].lo = sx(a.v0);
    // Arguments 5 and 6 are the receive buffer and its length. The copy is cut to the shorter of
    // the scripted reply and that length, so one 24-byte reply can serve commands that ask for 4,
    // 8, 16 or 24 bytes.
    const u32 dst = static_cast<u32>(call.arg[5]);
    const std::size_t bytes = std::min<std::size_t>(a.reply.size(), static_cast<u32>(call.arg[6]));
    if (a.v0 >= 0 && dst != 0 && bytes != 0) std::memcpy(ram(dst), a.reply.data(), bytes);
  });
}

std::vector<u8> words(std::initializer_list<u32> ws) { return rpc_stub::words(ws); }
// Lowest byte first, as the guest stores its words: 0xA5C2B1A0 becomes A0 B1 C2 A5.
std::vector<u8> bytes_of(const std::vector<u32>& ws) {
  std::vector<u8> b;
  for (u32 v : ws)
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<u8>(v >> (8 * i)));
  return b;
}

// ---- the world -----------------------------------------------------------------------------------

// A started library: every client bound, the semaphores free, nothing in flight.
void world(EeContext& c) {
  // Each run starts with an empty log. Call counts, and the index that picks the next scripted
  // answer, therefore belong to one run alone.
  rpc_stub::clear_log();
  g_semas = Semas{};
  std::memset(ram(kLibStart), 0, kLibEnd - kLibStart);
  // The buffers, the caller's area and the stack get three different fill bytes, so a stray copy
  // shows which area it came from.
  std::memset(ram(kBufStart), kFill, kBufEnd - kBufStart);
  std::memset(ram(kCallerStart), 0x3C, kCallerEnd - kCallerStart);
  // 0x200 bytes below the starting sp, more than the largest frame of 0xB0 bytes.
  std::memset(ram(kSp - 0x200), 0xCC, 0x200);
  if (g_config.semas) {
    wr32(kSemaA, g_semas.create(g_config.count_a));
    wr32(kSemaB, g_semas.create(g_config.count_b));
    wr32(kSemaC, g_semas.create(0));
  } else {
    wr32(kSemaA, 0xFFFFFFFF), wr32(kSemaB, 0xFFFFFFFF), wr32(kSemaC, 0xFFFFFFFF);
  }
  // The word at offset 0x24 of a client holds the server's address, and 0 there means that the
  // server has not been found. With all four set, a routine has no binding to do unless a test
  // marks a client unbound.
  for (u32 client : {kMainClient, kSecondClient, kStartClient, k59aClient}) wr32(client + 0x24, kServerAddr);
  wr32(kMode, 0x00C2B1A0);   // mode bytes A0 B1 C2
  // Its bytes D1 E2 F3 differ from the caller's A0 B1 C2, so the mode word in a stream request
  // tells which of the two was used.
  wr32(kDefaultMode, 0x00F3E2D1);
  for (u32 r = 0; r < 8; ++r) c.gpr[s0 + r].lo = kSaved[r];
  c.gpr[fp].lo = 0x5858585858585858;
  c.gpr[sp].lo = kSp;
}

// What the library's routines store besides their frames: its state words,
// the starting thread's id, the read request, the extent list and the status
// word of the main client's reads, the table-of-contents request and the
// one-word send buffers and the stream request; the scripted RPC layer
// writes the clients and replies itself.
const std::vector<harness::Span> kLibraryWrites = {
    {kLibStart, kDefaultMode - kLibStart}, {kThread, 4},     {kRequest, 0x18},    {kList, 0x314},
    {kStatusWord, 4},                      {kTocRequest, 0xC}, {kFn5Send, 4},     {kStartSend, 4},
    {k59aSend, 4},                         {kFn34Send, 4},   {kSecondFn5Send, 4}, {kStreamReq, 0x14}};

// `out`: what the routine writes for its caller.
harness::Setup setup(std::function<void(EeContext&)> more, u64 max_dispatches = 100000,
                     std::vector<harness::Span> out = {}) {
  // The callback keeps its own copy of `more`, because the Setup is used after this function has
  // returned. world() runs first, so that a test's own stores replace the defaults and are not
  // wiped by them.
  harness::Setup s;
  s.init = [more](EeContext& c) {
    world(c);
    if (more) more(c);
  };
  s.memory = {{ram(kLibStart), kLibEnd - kLibStart},
              {ram(kBufStart), kBufEnd - kBufStart},
              {ram(kCallerStart), kCallerEnd - kCallerStart},
              {ram(kSp - 0x200), 0x200}};
  // Tests that run through a bind delay of over a million passes raise this bound to 10000000.
  s.max_dispatches = max_dispatches;
  // The list starts with the library's own stores and then takes the spans a test names. The
  // state-word span ends just before kDefaultMode, so the default mode counts as read-only to the
  // routines.
  s.writes = kLibraryWrites;
  s.writes.insert(s.writes.end(), out.begin(), out.end());
  return s;
}
harness::Setup setup(std::function<void(EeContext&)> more, std::vector<harness::Span> out) {
  // Lets a test name output spans without repeating the default dispatch bound.
  return setup(std::move(more), 100000, std::move(out));
}

std::string describe(const std::vector<Call>& log) {
  std::ostringstream s;
  s << std::hex;
  for (const Call& c : log) {
    s << "\n  0x" << c.target << "(";
    for (int i = 0; i < 8; ++i) s << (i ? ", 0x" : "0x") << c.arg[i];
    s << ") sp0 0x" << c.sp0;
  }
  return s.str();
}

// The calls of the log to these targets, in order.
std::vector<Call> calls_to(std::initializer_list<u32> targets) {
  std::vector<Call> out;
  for (const Call& c : rpc_stub::log())
    if (std::find(targets.begin(), targets.end(), c.target) != targets.end()) out.push_back(c);
  return out;
}

// Demands exactly one RPC call in the run and compares its eight register arguments. The ninth,
// the argument for the end routine, travels on the stack and is compared only when the test passes
// sp0.
testing::AssertionResult one_rpc_call(std::initializer_list<u64> args, std::optional<u32> sp0 = {}) {
  const auto calls = rpc_stub::calls_to(kCall);
  if (calls.size() != 1) return testing::AssertionFailure() << calls.size() << " RPC calls:" << describe(rpc_stub::log());
  auto r = rpc_stub::called(calls[0], kCall, args);
  if (r && sp0 && calls[0].sp0 != *sp0)
    return testing::AssertionFailure() << "end argument 0x" << std::hex << calls[0].sp0;
  return r;
}

// Compares the half-open range with the fill byte 0x3C and skips the four mode bytes that world()
// wrote at kMode. A test whose routine did write output must put 0x3C back there before calling
// this.
bool caller_untouched(u32 from = kCallerStart, u32 to = kCallerEnd) {
  for (u32 a = from; a < to; ++a)
    if (a < kMode || a >= kMode + 4)
      if (*ram(a) != 0x3C) return false;
  return true;
}

// Covers s0 to s7 and sp. fp is not included, so the extent test checks it separately.
void expect_saved(const EeContext& c) {
  for (u32 r = 0; r < 8; ++r) EXPECT_EQ(c.gpr[s0 + r].lo, kSaved[r]) << "s" << r;
  EXPECT_EQ(c.gpr[sp].lo, kSp);
}

// The first number is the unit under test, and the others are the units it calls into.
class Disc : public UnitTest<0x3F4000, 0x400000, 0x3F0000, 0x40C000> {
 protected:
  // The scripts are installed after rpc_stub::reset(), so that they are in place when the test
  // body starts. The configuration and the answers are globals and would otherwise carry over from
  // the test before.
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    rpc_stub::reset();
    g_config = Config{};
    g_answers.clear();
    script_rpc_layer();
  }
};

}  // namespace

namespace {

// ---- the second client's commands --------------------------------------------------------

// Where the charged cycles come from: the description states none.
constexpr const char* kLayout = "placed layout of the unit as written; the stand-ins charge nothing";

// One row for each command of the second client, so the success and the refusal test can run the
// same checks over all of them. A new command needs just a new row.
struct SecondCase {
  const char* name;
  u32 start;
  // Two separate numbers: lock_cmd is recorded in kSecondCmd when the lock is taken, and fn is
  // sent in the RPC call. The row for fn22 records 30 and sends 22.
  u32 lock_cmd, fn;
  u32 send_buf;  // 0: nothing sent; else a0 goes there
  u32 reply_len;
  i64 refused;   // the result when the lock refuses or the call fails
  // bytes copied to the caller: from reply offset, count, to a0 (the word at
  // reply +4 goes to a1 when word_to_a1)
  u32 copy_from, copy_n;
  bool word_to_a1;
  u64 cycles;  // charged when the call succeeds
};

const SecondCase kSecond[] = {
    {"fn22", kFn22, 30, 22, 0, 4, 0, 0, 0, false, 89},
    {"fn3", kFn3, 1, 3, 0, 4, 0, 0, 0, false, 83},
    {"fn12", kFn12, 2, 12, 0, 4, -1, 0, 0, false, 90},
    {"fn4", kFn4, 3, 4, 0, 4, -1, 0, 0, false, 83},
    {"fn6", kFn6, 4, 6, 0, 0x10, 0, 8, 8, true, 101},
    {"fn26", kFn26, 5, 26, 0, 0x18, 0, 8, 16, true, 105},
    {"fn34", kFn34, 34, 34, kFn34Send, 4, 0, 0, 0, false, 94},
    {"fn1", kFn1, 15, 1, 0, 0x10, 0, 4, 8, false, 104},
    {"fn5", kFn5, 26, 5, kSecondFn5Send, 8, -1, 0, 0, true, 104},
};

// Six different words, 24 bytes, as long as the longest reply asked for. The first is each
// command's result, and because no two words match, a copy from the wrong offset is noticed. fn6
// copies 8 bytes from offset 8, that is 0x55556666 and 0x77778888, and puts the word at offset 4
// in a1's destination.
const std::vector<u8> kSecondReplyBytes =
    words({0x11112222, 0x33334444, 0x55556666, 0x77778888, 0x9999AAAA, 0xBBBBCCCC});

// a0 is an odd destination (or the word to send), a1 the word destination.
void second_args(EeContext& c, const SecondCase& k) {
  // An address ending in 3 makes the copy start off any word boundary, so aligned loads and stores
  // alone cannot do it.
  c.gpr[a0].lo = k.send_buf ? 0xFEED0042 : kDest + 3;
  c.gpr[a1].lo = kWordDest;
}

TEST_F(Disc, SecondClientCommandsCallAndCopyTheirReplies) {
  for (const SecondCase& k : kSecond) {
    SCOPED_TRACE(k.name);
    g_answers.clear();
    g_answers[k.fn] = {{0, kSecondReplyBytes}};
    // Only the bytes that the row declares are named as output. For a row with copy_n = 0 the span
    // is empty.
    std::vector<harness::Span> copies = {{kDest + 3, k.copy_n}};
    if (k.word_to_a1) copies.push_back({kWordDest, 4});
    const auto out = harness::checked_run(k.start, setup([&](EeContext& c) { second_args(c, k); }, copies));
    EXPECT_EQ(out.cycles, k.cycles) << kLayout;
    EXPECT_EQ(out.ctx.gpr[v0].lo, 0x11112222u);
    expect_saved(out.ctx);
    EXPECT_TRUE(one_rpc_call({kSecondClient, k.fn, 0, k.send_buf, k.send_buf ? 4u : 0u, kSecondReply, k.reply_len, 0}));
    if (k.send_buf) {
      EXPECT_EQ(rd32(k.send_buf), 0xFEED0042u);
      const auto d = calls_to({kDcache});
      ASSERT_EQ(d.size(), 1u);
      EXPECT_TRUE(rpc_stub::called(d[0], kDcache, {k.send_buf, 4}));
    }
    EXPECT_EQ(rd32(kSecondCmd), k.lock_cmd);
    EXPECT_EQ(g_semas.of(rd32(kSemaB)), 1) << "semaphore B is free again";
    EXPECT_EQ(rd32(kBusy), 0u);
    // The copies, and nothing else of the caller's memory.
    for (u32 i = 0; i < k.copy_n; ++i) EXPECT_EQ(*ram(kDest + 3 + i), kSecondReplyBytes[k.copy_from + i]) << i;
    if (k.word_to_a1) {
      EXPECT_EQ(rd32(kWordDest), 0x33334444u);
    }
    // Puts the fill back over the expected output, so that the scan below covers the whole caller
    // area and finds any byte written beside it.
    std::memset(ram(kDest + 3), 0x3C, k.copy_n);
    if (k.word_to_a1) wr32(kWordDest, 0x3C3C3C3C);
    EXPECT_TRUE(caller_untouched());
  }
}

// The three failures stop at different points. A taken semaphore and a busy client end before any
// RPC call, while a failed call gets as far as sending. In all three the caller's memory must stay
// as it was.
TEST_F(Disc, SecondClientCommandsRefusedOrFailedCopyNothing) {
  for (const SecondCase& k : kSecond) {
    for (const char* how : {"semaphore B taken", "second client busy", "call failed"}) {
      SCOPED_TRACE(std::string(k.name) + ": " + how);
      // The fixture resets the configuration once per test, so each pass has to clear what the
      // previous failure set.
      g_config = Config{};
      g_answers.clear();
      g_answers[k.fn] = {{0, kSecondReplyBytes}};
      if (std::string(how) == "semaphore B taken") g_config.count_b = 0;
      if (std::string(how) == "second client busy") g_config.second_busy = 1;
      // The reply bytes are scripted even here, but a negative v0 keeps them out of the reply
      // buffer.
      if (std::string(how) == "call failed") g_answers[k.fn] = {{-1, kSecondReplyBytes}};
      const auto out = harness::checked_run(k.start, setup([&](EeContext& c) { second_args(c, k); }));
      EXPECT_EQ(out.ctx.gpr[v0].lo, sx(k.refused));
      EXPECT_EQ(rpc_stub::calls_to(kCall).size(), std::string(how) == "call failed" ? 1u : 0u);
      // Semaphore B stays at 0 when somebody else held it, since the command must not release a
      // lock it did not get. In the other two cases the command took it and has to give it back.
      EXPECT_EQ(g_semas.of(rd32(kSemaB)), std::string(how) == "semaphore B taken" ? 0 : 1);
      EXPECT_EQ(rd32(kBusy), 0u);
      EXPECT_TRUE(caller_untouched());
    }
  }
}

// A zero a1 means that the caller does not want the second reply word. The result still comes back
// in v0.
TEST_F(Disc, Fn5WithNoWordDestinationWritesOnlyTheResult) {
  g_answers[5] = {{0, kSecondReplyBytes}};
  const auto out = harness::checked_run(kFn5, setup([](EeContext& c) { c.gpr[a0].lo = 9, c.gpr[a1].lo = 0; }));
  EXPECT_EQ(out.ctx.gpr[v0].lo, 0x11112222u);
  EXPECT_TRUE(caller_untouched());
}

// The busy word is back at 0 when the routine returns, so the test samples it from inside the RPC
// call.
TEST_F(Disc, Fn22HoldsTheBusyWordAtEightDuringItsCall) {
  u32 seen = 0;
  rpc_stub::script(kCall, [&](EeContext& c, const Call&, unsigned) {
    seen = rd32(kBusy);
    c.gpr[v0].lo = 0;
  });
  harness::checked_run(kFn22, setup({}));
  EXPECT_EQ(seen, 8u);
  EXPECT_EQ(rd32(kBusy), 0u);
}

// ---- guest_disc_lock_second --------------------------------------------------------------

TEST_F(Disc, LockSecondRefusesABusyClientButKeepsTheCommandNumber) {
  g_config.second_busy = 1;
  const auto out = harness::checked_run(kLockSecond, setup([](EeContext& c) { c.gpr[a0].lo = 77; }));
  EXPECT_EQ(out.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(rd32(kSecondCmd), 77u);
  EXPECT_EQ(g_semas.of(rd32(kSemaB)), 1);
  // The filter also names the RPC start and the bind. A count of five therefore shows that a
  // refused lock calls neither of them.
  const auto calls = calls_to({kCreateSemas, kPoll, kReferThread, kBusyQuery, kSignal, kRpcInit, kBind});
  ASSERT_EQ(calls.size(), 5u) << describe(rpc_stub::log());
  EXPECT_TRUE(rpc_stub::called(calls[0], kCreateSemas, {}));
  EXPECT_TRUE(rpc_stub::called(calls[1], kPoll, {rd32(kSemaB)}));
  // The thread word still holds the fill, 0xA5A5A5A5. Its top bit is set, so the routine passes it
  // sign-extended as 0xFFFFFFFFA5A5A5A5.
  EXPECT_TRUE(rpc_stub::called(calls[2], kReferThread, {w(rd32(kThread)), kThreadStatus}));
  EXPECT_TRUE(rpc_stub::called(calls[3], kBusyQuery, {kSecondClient}));
  EXPECT_TRUE(rpc_stub::called(calls[4], kSignal, {rd32(kSemaB)}));
}

TEST_F(Disc, LockSecondRefusesATakenSemaphoreWithoutRecording) {
  g_config.count_b = 0;
  const auto out = harness::checked_run(kLockSecond, setup([](EeContext& c) {
    c.gpr[a0].lo = 77;
    // The number of the command that holds the lock. It has to survive the refusal, and the
    // message prints it next to the refused one: 77 asked, 12 held.
    wr32(kSecondCmd, 12);
    wr32(kLevel, 1);
  }));
  EXPECT_EQ(out.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(rd32(kSecondCmd), 12u);
  const auto p = rpc_stub::calls_to(kPrint);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_TRUE(rpc_stub::called(p[0], kPrint, {0x5F3230, 77, 12}));
}

// Its frame is 0x40 bytes: the saved registers lie inside it, and the
// caller's doubleword at its own sp stays as it was.
TEST_F(Disc, LockSecondKeepsItsSavedRegistersInsideItsFrame) {
  const auto out = harness::checked_run(kLockSecond, setup([](EeContext& c) {
    c.gpr[a0].lo = 77;
    wr64(kSp, 0x0123456789ABCDEFull);
  }));
  EXPECT_TRUE(out.faults.empty());
  EXPECT_EQ(out.cycles, 51u) << kLayout;
  EXPECT_EQ(out.ctx.gpr[v0].lo, 1u);
  expect_saved(out.ctx);
  EXPECT_EQ(rd64(kSp), 0x0123456789ABCDEFull) << "the caller's word";
  // s0, s1 and s2 lie 0x10 bytes apart from the bottom of the frame at sp - 0x40. That puts ra at
  // sp - 0x10, the last slot below the caller's own doubleword.
  for (u32 r = 0; r < 3; ++r) EXPECT_EQ(rd64(kSp - 0x40 + 0x10 * r), kSaved[r]) << "s" << r;
  EXPECT_EQ(rd64(kSp - 0x10), 0x1000u) << "ra";
  // Success leaves semaphore B taken. The command that asked for the lock signals it after its
  // call.
  EXPECT_EQ(g_semas.of(rd32(kSemaB)), 0) << "held for the command";
}

TEST_F(Disc, LockSecondBindsAnUnboundClientUntilTheServerIsKnown) {
  // The first bind fails, the second finds no server yet, the third binds;
  // the failure's message only with the debug level above zero.
  for (const i32 level : {1, 0}) {
    SCOPED_TRACE(level);
    // n counts the earlier binds. Call 0 returns an error, call 1 succeeds but leaves the server
    // word at 0, and call 2 fills it in. The lock has to treat both of the first two as a reason
    // to wait and bind again.
    rpc_stub::script(kBind, [](EeContext& c, const Call& call, unsigned n) {
      c.gpr[v0].lo = n == 0 ? sx(-3) : 0;
      wr32(static_cast<u32>(call.arg[0]) + 0x24, n >= 2 ? kServerAddr : 0);
    });
    const auto out = harness::checked_run(kLockSecond, setup([level](EeContext& c) {
      c.gpr[a0].lo = 5;
      wr32(kBoundSecond, 0xFFFFFFFF);
      wr32(kSecondClient + 0x24, 0);
      wr32(kLevel, static_cast<u32>(level));
    }, 10000000));
    EXPECT_EQ(out.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(rd32(kBoundSecond), 0u);
    EXPECT_EQ(g_semas.of(rd32(kSemaB)), 0) << "held for the command";
    const auto b = rpc_stub::calls_to(kBind);
    ASSERT_EQ(b.size(), 3u);
    // The server number has its top bit set, so it is expected sign-extended, as a 32-bit constant
    // sits in a 64-bit register.
    for (const Call& k : b) EXPECT_TRUE(rpc_stub::called(k, kBind, {kSecondClient, w(0x80000593), 0}));
    const auto p = rpc_stub::calls_to(kPrint);
    if (level > 0) {
      ASSERT_EQ(p.size(), 1u) << "one message, for the failed bind";
      EXPECT_EQ(p[0].arg[0], 0x5F3258u);
    } else {
      EXPECT_TRUE(p.empty());
    }
    // Each of the two delays counts 0x100001 passes of three words.
    EXPECT_GT(out.cycles, 2u * 3u * 0x100001u);
    // Two delays come to 2 x 3 x 1048577 = 6291462 cycles, and 400 are left for everything else. A
    // third delay would add 3145731 and go far past the limit.
    EXPECT_LT(out.cycles, 2u * 3u * 0x100001u + 400u);
  }
}

// ---- guest_disc_sync_main, guest_disc_sync_second ----------------------------------------

TEST_F(Disc, PollsAnswerBusyOrIdle) {
  struct Case {
    u32 start, pending, main_busy, second_busy;
    u64 want;
  } cases[] = {
      {kSyncMain, 1, 0, 0, 1}, {kSyncMain, 0, 1, 0, 1}, {kSyncMain, 0, 5, 0, 1}, {kSyncMain, 0, 0, 1, 0},
      {kSyncSecond, 1, 0, 0, 0}, {kSyncSecond, 0, 0, 1, 1}, {kSyncSecond, 0, 1, 0, 0},
      // Answers with the top bit set: busy for the main poll (compared
      // unsigned), handed on whole by the second.
      {kSyncMain, 0, 0xFFFFFFFF, 0, 1}, {kSyncMain, 0, 0x80000000, 0, 1},
      {kSyncSecond, 0, 0, 0x80000000, w(0x80000000)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.start << " pending " << k.pending << " busy " << k.main_busy
                                    << "/" << k.second_busy);
    g_config.main_busy = k.main_busy, g_config.second_busy = k.second_busy;
    const auto out = harness::checked_run(k.start, setup([&](EeContext& c) {
      // a0 = 1 asks for the state once and returns. With a0 = 0 the same routines wait until the
      // client is idle.
      c.gpr[a0].lo = 1;
      wr32(kPending, k.pending);
    }));
    EXPECT_EQ(out.cycles, k.start == kSyncMain ? (k.pending ? 15u : 20u) : 13u) << kLayout;
    EXPECT_EQ(out.ctx.gpr[v0].lo, k.want);
    // A pending call already answers the main poll, so the RPC layer is not asked. The shorter
    // path is also why that case charges 15 cycles and not 20.
    EXPECT_EQ(rpc_stub::calls_to(kBusyQuery).size(), k.start == kSyncMain && k.pending ? 0u : 1u);
    expect_saved(out.ctx);
  }
}

TEST_F(Disc, WaitsAskUntilTheClientIsIdle) {
  for (u32 start : {kSyncMain, kSyncSecond}) {
    for (const i32 level : {1, 0}) {
      SCOPED_TRACE(testing::Message() << std::hex << start << " level " << level);
      // Scripted anew on each pass, so that the answers start again at busy, busy, idle.
      rpc_stub::script(kBusyQuery, rpc_stub::returns_in_turn({1, 1, 0}));
      const auto out = harness::checked_run(start, setup([level](EeContext& c) {
        c.gpr[a0].lo = 0;
        wr32(kLevel, static_cast<u32>(level));
      }));
      EXPECT_EQ(out.ctx.gpr[v0].lo, 0u);
      const auto q = rpc_stub::calls_to(kBusyQuery);
      ASSERT_EQ(q.size(), 3u);
      EXPECT_EQ(q[0].arg[0], start == kSyncMain ? kMainClient : kSecondClient);
      const auto p = rpc_stub::calls_to(kPrint);
      if (level <= 0) {
        EXPECT_TRUE(p.empty());
        continue;
      }
      // One message for the whole wait, although the busy query ran three times.
      ASSERT_EQ(p.size(), 1u);
      EXPECT_EQ(p[0].arg[0], start == kSyncMain ? 0x5F3210u : 0x5F3220u);
    }
  }
}

TEST_F(Disc, MainWaitSpinsOnThePendingWordUntilTheEndRoutineClearsIt) {
  // The end routine runs from an interrupt: here, at a budget check of the spin.
  harness::reset_run();
  // Driven by hand and not through checked_run, because the pending word has to change while the
  // routine is still in its loop.
  world(ps2::live_context);
  wr32(kPending, 1);
  EeContext& c = ps2::live_context;
  c.gpr[a0].lo = 0;
  c.gpr[ra].lo = 0x1000;
  c.pc = kSyncMain;
  c.budget = 200;
  harness::Outcome out;
  // The bound of 50 dispatches ends this first stretch while the wait is still looping. No RPC
  // query may have been made by then, since the pending word is looked at first.
  harness::drive(0, true, 50, out);
  EXPECT_FALSE(out.finished) << "still waiting";
  EXPECT_TRUE(rpc_stub::calls_to(kBusyQuery).empty());
  // Does the part of the end routine that the wait depends on.
  wr32(kPending, 0);
  harness::Outcome rest;
  // Carries on from the registers and pc left in the live context. Setting up the world again here
  // would lose the half-finished wait.
  harness::drive(0, true, 50, rest);
  EXPECT_TRUE(rest.finished);
  EXPECT_EQ(c.gpr[v0].lo, 0u);
  EXPECT_EQ(rpc_stub::calls_to(kBusyQuery).size(), 1u);
}

}  // namespace

namespace {

// ---- guest_disc_init ---------------------------------------------------------------------------

TEST_F(Disc, InitMarksEveryClientUnboundAndStartsTheLibrary) {
  // The fourth reply word decides the debug level: 0xFE sets it to 1. The next test shows that the
  // neighbours 0xFF and 0xFD, and also 0, leave it as it is.
  g_answers[0] = {{0, words({0, 0, 0, 0xFE})}};
  const auto out = harness::checked_run(kInit, setup([](EeContext& c) {
    c.gpr[a0].lo = 0;
    wr32(kStarts, 4);
    wr32(kBoundStart, 0xFFFFFFFF);
  }));
  EXPECT_EQ(out.cycles, 126u) << kLayout;
  EXPECT_EQ(out.ctx.gpr[v0].lo, 1u);
  expect_saved(out.ctx);
  EXPECT_EQ(rd32(kThread), 7u);
  // Seven words go to -1, so the next command of each client binds again. The start client's own
  // word is not among them, because the start-up binds that client itself and leaves it at 0.
  for (u32 a : {0x4F49D4u, 0x4F49D8u, kBoundMain, 0x4F49E0u, kBoundSecond, kBound59a, 0x4F49ECu})
    EXPECT_EQ(rd32(a), 0xFFFFFFFFu) << std::hex << a;
  EXPECT_EQ(rd32(kBoundStart), 0u);
  EXPECT_EQ(rd32(kStarts), 5u);
  EXPECT_EQ(rd32(kStarting), 0u);
  EXPECT_EQ(rd32(kLevel), 1u) << "the reply asked for messages";
  EXPECT_EQ(rd32(kStartSend), 0u);
  EXPECT_TRUE(one_rpc_call({kStartClient, 0, 0, kStartSend, 4, kSecondReply, 0x10, 0}, 0));
  const auto calls = calls_to({kBind, kDcache, kCreateSemas, kInitFinish, kShutdown});
  // The shutdown routine is in the filter too, so a count of four also shows that an ordinary
  // start does not end the library.
  ASSERT_EQ(calls.size(), 4u) << describe(rpc_stub::log());
  EXPECT_TRUE(rpc_stub::called(calls[0], kBind, {kStartClient, w(0x80000592), 0}));
  EXPECT_TRUE(rpc_stub::called(calls[1], kDcache, {kStartSend, 4}));
  EXPECT_TRUE(rpc_stub::called(calls[2], kCreateSemas, {}));
  EXPECT_TRUE(rpc_stub::called(calls[3], kInitFinish, {}));
}

TEST_F(Disc, InitLeavesTheLevelAloneForOtherReplies) {
  for (u32 word : {0xFFu, 0u, 0xFDu}) {
    SCOPED_TRACE(word);
    g_answers[0] = {{0, words({0, 0, 0, word})}};
    harness::checked_run(kInit, setup([](EeContext& c) { c.gpr[a0].lo = 3; }));
    EXPECT_EQ(rd32(kLevel), 0u);
    EXPECT_EQ(rd32(kStartSend), 3u);
  }
}

TEST_F(Disc, InitFiveSaysSoAtTheDebugLevel) {
  for (const i32 level : {1, 0}) {
    SCOPED_TRACE(level);
    g_answers[0] = {{0, words({0, 0, 0, 0})}};
    harness::checked_run(kInit, setup([level](EeContext& c) {
      c.gpr[a0].lo = 5;
      wr32(kLevel, static_cast<u32>(level));
    }));
    EXPECT_EQ(rpc_stub::calls_to(kShutdown).size(), 1u);
    EXPECT_EQ(rpc_stub::calls_to(kPrint, 0x5F3290).size(), level > 0 ? 1u : 0u);
    // With the level at 0 there must be no message at all, not just none with this text.
    EXPECT_EQ(rpc_stub::calls_to(kPrint).empty(), level <= 0);
  }
}

// a0 = 5 is the call that ends the library: the id words go to -1, the shutdown routine runs once,
// and no semaphores are created. The second run then begins from that ended state.
TEST_F(Disc, InitFiveEndsTheLibraryAndTheNextCommandCreatesTheSemaphores) {
  g_answers[0] = {{0, words({0, 0, 0, 0})}};
  harness::checked_run(kInit, setup([](EeContext& c) { c.gpr[a0].lo = 5; }));
  for (u32 a : {kSemaA, kSemaB, kSemaC}) EXPECT_EQ(rd32(a), 0xFFFFFFFFu);
  EXPECT_EQ(rpc_stub::calls_to(kShutdown).size(), 1u);
  EXPECT_TRUE(rpc_stub::calls_to(kCreateSemas).empty());
  EXPECT_TRUE(g_semas.count.empty()) << "deleted";

  // A second-client command after the end: the semaphores come back.
  g_config.semas = false;
  // world() rebuilds memory for the second run, so the ended state is not carried over from the
  // first. It is made again by starting with the semaphores missing.
  g_answers[3] = {{0, words({0x1234})}};
  const auto out = harness::checked_run(kFn3, setup({}));
  EXPECT_EQ(out.ctx.gpr[v0].lo, 0x1234u);
  EXPECT_NE(rd32(kSemaB), 0xFFFFFFFFu);
  EXPECT_EQ(g_semas.of(rd32(kSemaB)), 1);
}

// The two failures leave different traces. A busy second client is noticed before anything is
// changed, so the start count stays at 4. A failed start-up call comes after the count and the
// unbound marks were written, so those stay changed and only the starting flag is cleared.
TEST_F(Disc, InitRefusedOrFailed) {
  // Second client busy: nothing changes.
  g_config.second_busy = 1;
  auto out = harness::checked_run(kInit, setup([](EeContext& c) { c.gpr[a0].lo = 0, wr32(kStarts, 4); }));
  EXPECT_EQ(out.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(rd32(kStarts), 4u);
  EXPECT_EQ(rd32(kBoundMain), 0u);
  EXPECT_TRUE(rpc_stub::calls_to(kCall).empty());

  // The start-up call fails: clients unbound, the start-up flag cleared.
  g_config.second_busy = 0;
  g_answers[0] = {{-2, {}}};
  out = harness::checked_run(kInit, setup([](EeContext& c) { c.gpr[a0].lo = 0, wr32(kStarts, 4); }));
  EXPECT_EQ(out.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(rd32(kStarting), 0u);
  EXPECT_EQ(rd32(kStarts), 5u);
  EXPECT_EQ(rd32(kBoundMain), 0xFFFFFFFFu);
  EXPECT_TRUE(rpc_stub::calls_to(kCreateSemas).empty());
}

TEST_F(Disc, InitRetriesAFailedBindWithItsMessage) {
  for (const i32 level : {1, 0}) {
    SCOPED_TRACE(level);
    // This script returns values and does not write the server word. The retry still succeeds,
    // because world() has already put an address there.
    rpc_stub::script(kBind, rpc_stub::returns_in_turn({sx(-4), 0}));
    g_answers[0] = {{0, words({0, 0, 0, 0})}};
    const auto out = harness::checked_run(kInit, setup([level](EeContext& c) {
      c.gpr[a0].lo = 0;
      wr32(kLevel, static_cast<u32>(level));
      // The start is counted before the bind, so the message for the failed bind prints 9 and not
      // 8.
      wr32(kStarts, 8);
    }, 10000000));
    EXPECT_EQ(out.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(rpc_stub::calls_to(kBind).size(), 2u);
    const auto p = rpc_stub::calls_to(kPrint);
    if (level <= 0) {
      EXPECT_TRUE(p.empty());
      continue;
    }
    ASSERT_EQ(p.size(), 1u);
    EXPECT_TRUE(rpc_stub::called(p[0], kPrint, {0x5F3270, sx(-4), 9}));
  }
}

// ---- guest_disc_server59a_call ------------------------------------------------------------

TEST_F(Disc, Server59aSendsItsWordAndReturnsTheReply) {
  g_answers[0] = {{0, words({0xABCD})}};
  const auto out = harness::checked_run(kServer59a, setup([](EeContext& c) {
    c.gpr[a0].lo = 0x42;
    wr32(kBound59a, 0xFFFFFFFF);
    // A marker that must still be 99 afterwards: unlike the other commands of the second client,
    // this call takes the semaphore without recording a command number. It does not ask for the
    // thread's status either.
    wr32(kSecondCmd, 99);
  }));
  EXPECT_EQ(out.cycles, 100u) << kLayout;
  EXPECT_EQ(out.ctx.gpr[v0].lo, 0xABCDu);
  expect_saved(out.ctx);
  EXPECT_EQ(rd32(k59aSend), 0x42u);
  EXPECT_EQ(rd32(kBound59a), 0u);
  EXPECT_EQ(rd32(kSecondCmd), 99u) << "no command number recorded";
  EXPECT_TRUE(rpc_stub::calls_to(kReferThread).empty());
  EXPECT_TRUE(one_rpc_call({k59aClient, 0, 0, k59aSend, 4, kSecondReply, 4, 0}, 0));
  const auto b = rpc_stub::calls_to(kBind);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_TRUE(rpc_stub::called(b[0], kBind, {k59aClient, w(0x8000059A), 0}));
  EXPECT_EQ(g_semas.of(rd32(kSemaB)), 1);
}

TEST_F(Disc, Server59aRetriesAFailedBindWithItsMessage) {
  for (const i32 level : {0, 1}) {
    SCOPED_TRACE(level);
    rpc_stub::script(kBind, rpc_stub::returns_in_turn({sx(-4), 0}));
    g_answers[0] = {{0, words({0xABCD})}};
    const auto out = harness::checked_run(kServer59a, setup([level](EeContext& c) {
      c.gpr[a0].lo = 0x42;
      wr32(kBound59a, 0xFFFFFFFF);
      wr32(kLevel, static_cast<u32>(level));
    }, 10000000));
    EXPECT_EQ(out.ctx.gpr[v0].lo, 0xABCDu);
    expect_saved(out.ctx);
    EXPECT_EQ(rd32(kBound59a), 0u);
    const auto b = rpc_stub::calls_to(kBind);
    ASSERT_EQ(b.size(), 2u);
    for (const Call& k : b) EXPECT_TRUE(rpc_stub::called(k, kBind, {k59aClient, w(0x8000059A), 0}));
    EXPECT_EQ(rpc_stub::calls_to(kPrint, 0x5F32B0).size(), level > 0 ? 1u : 0u) << "the failed bind's message";
    EXPECT_EQ(rpc_stub::calls_to(kPrint).empty(), level <= 0);
    // A single failed bind costs one delay of 3 x 1048577 = 3145731 cycles.
    EXPECT_GT(out.cycles, 3u * 0x100001u) << "one delay";
  }
}

TEST_F(Disc, Server59aGivesUpWithSixOrMinusOne) {
  // With semaphore B taken the result is 6 for either argument. Once the semaphore is held, a busy
  // client or a failed call gives -1 for a0 = 8 and 6 for a0 = 3, so a caller cannot tell the two
  // failures apart from the result.
  struct Case {
    const char* how;
    u32 a0;
    i64 want;
  } cases[] = {
      {"semaphore B taken", 8, 6}, {"semaphore B taken", 3, 6}, {"second client busy", 8, -1},
      {"second client busy", 3, 6}, {"call failed", 8, -1},       {"call failed", 3, 6},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.how << ", a0 " << k.a0);
    g_config = Config{};
    g_answers[0] = {{std::string(k.how) == "call failed" ? -1 : 0, words({0xABCD})}};
    if (std::string(k.how) == "semaphore B taken") g_config.count_b = 0;
    if (std::string(k.how) == "second client busy") g_config.second_busy = 1;
    const auto out = harness::checked_run(kServer59a, setup([&](EeContext& c) { c.gpr[a0].lo = k.a0; }));
    EXPECT_EQ(out.ctx.gpr[v0].lo, sx(k.want));
    EXPECT_EQ(g_semas.of(rd32(kSemaB)), std::string(k.how) == "semaphore B taken" ? 0 : 1);
  }
}

// ---- the main client's asynchronous commands -------------------------------------------------

struct AsyncCase {
  const char* name;
  u32 start;
  // Three numbers that must not be mixed up: the one recorded by the lock, the one held in the
  // busy word and the function sent. For main_fn5 they are 9, 4 and 5. `end` is the end routine,
  // and `end_arg` the address it is given.
  u32 lock_cmd, busy_value, fn, send, send_len, end, end_arg;
  u64 cycles;  // charged when the call is sent
};

const AsyncCase kAsync[] = {
    {"read_sectors", kReadSectors, 4, 1, 1, kRequest, 0x18, kReadEnd, kEdge, 105},
    {"read_fn13", kReadFn13, 5, 1, 13, kRequest, 0x18, kCallEnd, kBusy, 72},
    {"main_fn5", kMainFn5, 9, 4, 5, kFn5Send, 4, kCallEnd, kBusy, 50},
    {"main_fn6", kMainFn6, 10, 5, 6, 0, 0, kCallEnd, kBusy, 41},
    {"main_fn7", kMainFn7, 11, 6, 7, 0, 0, kCallEnd, kBusy, 42},
    {"main_fn8", kMainFn8, 12, 7, 8, 0, 0, kCallEnd, kBusy, 41},
};

// The first three values go into the read request unchanged, and the fourth points to the mode
// bytes. Commands without a request of their own ignore what they do not use.
void async_args(EeContext& c) {
  c.gpr[a0].lo = 0x0A0A0A0A, c.gpr[a1].lo = 3, c.gpr[a2].lo = kDest, c.gpr[a3].lo = kMode;
}

TEST_F(Disc, AsyncCommandsSendWithoutWaitingAndLeaveTheCallPending) {
  for (const AsyncCase& k : kAsync) {
    SCOPED_TRACE(k.name);
    const auto out = harness::checked_run(k.start, setup(async_args));
    EXPECT_EQ(out.cycles, k.cycles) << kLayout;
    EXPECT_EQ(out.ctx.gpr[v0].lo, 1u);
    expect_saved(out.ctx);
    // The third argument is 1, so the call does not wait, and there is no receive buffer.
    // Completion is left to the end routine passed last.
    EXPECT_TRUE(one_rpc_call({kMainClient, k.fn, 1, k.send, k.send_len, 0, 0, k.end}, k.end_arg));
    EXPECT_EQ(rd32(kBusy), k.busy_value);
    // The end routine does not run in this test, so the busy and pending words stay set. Semaphore
    // A is free again all the same: while the call is in flight, it is the pending word that keeps
    // other main commands out.
    EXPECT_EQ(rd32(kPending), 1u);
    EXPECT_EQ(rd32(kMainCmd), k.lock_cmd);
    EXPECT_EQ(g_semas.of(rd32(kSemaA)), 1) << "semaphore A released";
    if (k.start == kMainFn5) {
      EXPECT_EQ(rd32(kFn5Send), 0x0A0A0A0Au);
    }
    if (k.send == kRequest) {
      // Uses the bytes recorded when the call was made, not the buffer as it stands after the run.
      const std::vector<u8> sent = rpc_stub::calls_to(kCall).at(0).sent;
      const auto want = words({0x0A0A0A0A, 3, kDest, 0xA5C2B1A0, kEdge, kStatusWord});
      EXPECT_EQ(sent, want) << "the request as it went out (byte 0xF not written)";
    }
    EXPECT_TRUE(caller_untouched());
  }
}

// Status 6 stops a command before it asks for the lock, a refused lock stops it before the call,
// and a failed call has to undo its marks.
TEST_F(Disc, AsyncCommandsRefusedOrFailed) {
  for (const AsyncCase& k : kAsync) {
    for (const char* how : {"status 6", "lock refused", "call failed"}) {
      SCOPED_TRACE(std::string(k.name) + ": " + how);
      g_config = Config{};
      g_answers.clear();
      if (std::string(how) == "status 6") g_config.status = 6;
      if (std::string(how) == "lock refused") g_config.count_a = 0;
      if (std::string(how) == "call failed") g_answers[k.fn] = {{-1, {}}};
      const auto out = harness::checked_run(k.start, setup(async_args));
      EXPECT_EQ(out.ctx.gpr[v0].lo, 0u);
      EXPECT_EQ(rpc_stub::calls_to(kLockMain).size(), std::string(how) == "status 6" ? 0u : 1u);
      EXPECT_EQ(rpc_stub::calls_to(kCall).size(), std::string(how) == "call failed" ? 1u : 0u);
      EXPECT_EQ(rd32(kBusy), 0u);
      // If a failed call left this word at 1, lock_main() would refuse every later command,
      // because no end routine would come to clear it.
      EXPECT_EQ(rd32(kPending), 0u);
      EXPECT_EQ(g_semas.of(rd32(kSemaA)), std::string(how) == "lock refused" ? 0 : 1);
    }
  }
}

// The third mode byte chooses the sector size: 1 gives 0x918, 2 gives 0x924, and the other values
// tried here, 0x81 and 0xFF among them, give 0x800. The whole byte is compared, so a set top bit
// does not count as 1 or 2.
TEST_F(Disc, ReadSectorsWalksTheCacheWithTheModesSectorSize) {
  struct Case {
    u8 mode2;
    u32 size;
    i32 count = 3;
  } cases[] = {{0, 0x800}, {1, 0x918}, {2, 0x924}, {3, 0x800}, {0xFF, 0x800}, {2, 0x924, -3}, {0x81, 0x800, -1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << int{k.mode2} << " count " << k.count);
    const auto out = harness::checked_run(kReadSectors, setup([&](EeContext& c) {
      async_args(c);
      c.gpr[a1].lo = sx(k.count);
      *ram(kMode + 2) = k.mode2;
      wr32(kStatusWord, 0x77);
    }));
    EXPECT_EQ(out.ctx.gpr[v0].lo, 1u);
    // The read clears the status word from 0x77 before it sends. Its cache line is written back
    // last.
    EXPECT_EQ(rd32(kStatusWord), 0u);
    const auto d = calls_to({kDcache});
    ASSERT_EQ(d.size(), 4u);
    // The product is a signed 32-bit one. For -3 sectors of 0x924 bytes it is -7020, which the
    // register holds as 0xFFFFFFFFFFFFE494.
    EXPECT_TRUE(rpc_stub::called(d[0], kDcache, {kDest, w(static_cast<u32>(k.count) * k.size)})) << "signed";
    EXPECT_TRUE(rpc_stub::called(d[1], kDcache, {kEdge, 0x90}));
    EXPECT_TRUE(rpc_stub::called(d[2], kDcache, {kRequest, 0x18}));
    EXPECT_TRUE(rpc_stub::called(d[3], kDcache, {kStatusWord, 4}));
  }
}

// Function 13 sends the same six-word request as the sector read, but it leaves the destination,
// the edge buffer and the status word alone. The status word keeps its 0x77.
TEST_F(Disc, ReadFn13WalksOnlyItsRequest) {
  for (const i32 level : {0, 1}) {
    SCOPED_TRACE(level);
    harness::checked_run(kReadFn13, setup([level](EeContext& c) {
      async_args(c);
      wr32(kStatusWord, 0x77);
      wr32(kLevel, static_cast<u32>(level));
    }));
    const auto d = calls_to({kDcache});
    ASSERT_EQ(d.size(), 1u);
    EXPECT_TRUE(rpc_stub::called(d[0], kDcache, {kRequest, 0x18}));
    EXPECT_EQ(rd32(kStatusWord), 0x77u);
    const auto p = rpc_stub::calls_to(kPrint);
    if (level <= 0) {
      EXPECT_TRUE(p.empty());
    } else {
      ASSERT_FALSE(p.empty());
      EXPECT_EQ(p.back().arg[0], 0x5F31E8u) << "sent";
    }
  }
}

TEST_F(Disc, AsyncMessagesOnlyWithTheDebugLevelAboveZero) {
  // -1 is tried as well because the level is compared as a signed number. An unsigned test would
  // print at that level.
  for (i32 level : {0, -1, 1}) {
    SCOPED_TRACE(level);
    harness::checked_run(kReadSectors, setup([&](EeContext& c) {
      async_args(c);
      wr32(kLevel, static_cast<u32>(level));
    }));
    const auto p = rpc_stub::calls_to(kPrint);
    if (level <= 0) {
      EXPECT_TRUE(p.empty());
    } else {
      ASSERT_EQ(p.size(), 2u);
      EXPECT_EQ(p[0].arg[0], 0x5F31F8u);
      EXPECT_EQ(p[1].arg[0], 0x5F31E8u);
    }
  }
}

}  // namespace

namespace {

// ---- guest_disc_read_extents, second half ------------------------------------------------------

constexpr u32 kFrameSp = kSp - 0xB0;  // the frame the first half made

// Entered inside the routine: it stores into the frame the first half made,
// above the sp the run starts with.
harness::Setup entered(std::function<void(EeContext&)> more) {
  harness::Setup s = setup(std::move(more));
  // Tells the harness that 0xB0 bytes above the starting sp belong to the routine's frame, so that
  // its stores there are accepted.
  s.frame = 0xB0;
  return s;
}

// The state the first half leaves: the caller's words copied to the list
// (up to a word 0xFFFFFFFF or 192 words), semaphore A held, the registers it
// passes on, and its frame with ra = 0x1000.
void first_half(EeContext& c, const std::vector<u32>& caller, u8 mode2) {
  u32 n = 0;
  // Stops at the terminator, after 192 words (64 extents of three), or at the end of the vector,
  // whichever comes first.
  while (n < caller.size() && n < 192 && caller[n] != 0xFFFFFFFF) {
    wr32(kList + 4 * n, caller[n]);
    ++n;
  }
  // Counts whole extents only. Seven words give m = 2, so the terminator goes to word 6, over the
  // odd word left there.
  const u32 m = n / 3;
  *ram(kMode + 2) = mode2;
  c.gpr[a0].lo = kList + 12 * m, c.gpr[a1].lo = kList, c.gpr[a2].lo = sx(-1), c.gpr[a3].lo = kStatusWord;
  c.gpr[t0].lo = 1, c.gpr[v1].lo = 3 * m + 1;
  // The live s registers now hold working values, while the caller's values exist only in the
  // frame. A correct expect_saved() afterwards therefore shows that the routine reloaded them from
  // there.
  c.gpr[s2].lo = kMode, c.gpr[s3].lo = 3 * m, c.gpr[s5].lo = 0x4F0000, c.gpr[fp].lo = 0x4F0000;
  c.gpr[s6].lo = 0x1FC0000, c.gpr[s7].lo = 0x1FC0000;
  c.gpr[sp].lo = kFrameSp;
  // Frame layout: s0 to s7 at 0x10 to 0x80, fp at 0x90 and ra at 0xA0, 0x10 bytes apart. These
  // must match the first half, since the shared return path reads them.
  for (u32 r = 0; r < 8; ++r) wr64(kFrameSp + 0x10 + 0x10 * r, kSaved[r]);
  wr64(kFrameSp + 0x90, 0x5858585858585858);
  wr64(kFrameSp + 0xA0, 0x1000);
  wr32(kStatusWord, 0x99);
}

struct ExtentCase {
  const char* name;
  std::vector<u32> caller;
  u8 mode2;
  u32 size;
  std::vector<std::pair<u32, u32>> walked;  // (destination, bytes)
  u32 terminator_at;                          // word index of the terminator
  u64 cycles;
};

TEST_F(Disc, ExtentListIsEndedWalkedAndSent) {
  const ExtentCase cases[] = {
      {"empty list", {0xFFFFFFFF, 1, 2}, 0, 0x800, {}, 0, 81},
      {"seven words give two extents", {7, 2, kDest, 8, 1, kDest + 0x2000, 9}, 2, 0x924,
       {{kDest, 2 * 0x924}, {kDest + 0x2000, 0x924}}, 6, 114},
      {"odd destination skipped, mode 3", {7, 2, kDest + 1, 8, 1, kDest + 0x2000, 0xFFFFFFFF}, 3, 0x800,
       {{kDest + 0x2000, 0x800}}, 6, 108},
      {"mode 1", {7, 4, kDest, 0xFFFFFFFF}, 1, 0x918, {{kDest, 4 * 0x918}}, 3, 96},
  };
  for (const ExtentCase& k : cases) {
    SCOPED_TRACE(k.name);
    // Semaphore A is held on entry, as the first half leaves it. The count of 1 at the end comes
    // from this half's own signal.
    g_config.count_a = 0;
    const auto out =
        harness::checked_run(kReadExtents, entered([&](EeContext& c) { first_half(c, k.caller, k.mode2); }));
    EXPECT_EQ(out.cycles, k.cycles) << kLayout;
    EXPECT_EQ(out.ctx.gpr[v0].lo, 1u);
    expect_saved(out.ctx);
    EXPECT_EQ(out.ctx.gpr[fp].lo, 0x5858585858585858u);
    // The terminator is a whole extent of three words, each 0xFFFFFFFF.
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(rd32(kList + 4 * (k.terminator_at + i)), 0xFFFFFFFFu) << i;
    // The mode bytes have a fixed place after room for 64 extents and the terminator: 65 x 12 =
    // 0x30C. The fourth byte is not written and keeps the fill, and the status word's address
    // follows at 0x310, which makes 0x314 bytes in all.
    EXPECT_EQ(*ram(kList + 0x30C), 0xA0);
    EXPECT_EQ(*ram(kList + 0x30D), 0xB1);
    EXPECT_EQ(*ram(kList + 0x30E), k.mode2);
    EXPECT_EQ(*ram(kList + 0x30F), kFill);
    EXPECT_EQ(rd32(kList + 0x310), kStatusWord);
    EXPECT_EQ(rd32(kStatusWord), 0u);
    std::vector<Call> want_d;
    // The destinations come first, in list order, then the list itself, then the status word. An
    // odd destination address gets no entry.
    for (auto [dst, bytes] : k.walked) want_d.push_back(rpc_stub::expect(kDcache, {dst, bytes}));
    want_d.push_back(rpc_stub::expect(kDcache, {kList, 0x314}));
    want_d.push_back(rpc_stub::expect(kDcache, {kStatusWord, 4}));
    const auto d = calls_to({kDcache});
    ASSERT_EQ(d.size(), want_d.size()) << describe(rpc_stub::log());
    for (std::size_t i = 0; i < d.size(); ++i)
      EXPECT_TRUE(rpc_stub::called(d[i], kDcache, {want_d[i].arg[0], want_d[i].arg[1]})) << i;
    EXPECT_TRUE(one_rpc_call({kMainClient, 15, 1, kList, 0x314, 0, 0, kCallEnd}, kBusy));
    EXPECT_EQ(rd32(kBusy), 1u);
    EXPECT_EQ(rd32(kPending), 1u);
    EXPECT_EQ(g_semas.of(rd32(kSemaA)), 1);
  }
}

TEST_F(Disc, ExtentMessagesOnlyWithTheDebugLevelAboveZero) {
  // Mode byte 2 with its top bit set is neither 1 nor 2 (sectors of 0x800);
  // the second extent's count is negative, its bytes the 32-bit product.
  const std::vector<u32> caller = {7, 2, kDest, 8, 0xFFFFFFFE, kDest + 0x2000, 0xFFFFFFFF};
  for (const i32 level : {0, 1, 0x7FFFFFFF}) {
    SCOPED_TRACE(level);
    g_config.count_a = 0;
    const auto out = harness::checked_run(kReadExtents, entered([&](EeContext& c) {
      first_half(c, caller, 0x82);
      wr32(kLevel, static_cast<u32>(level));
    }));
    EXPECT_EQ(out.ctx.gpr[v0].lo, 1u);
    expect_saved(out.ctx);
    EXPECT_EQ(*ram(kList + 0x30E), 0x82);
    const auto d = calls_to({kDcache});
    ASSERT_EQ(d.size(), 4u) << describe(rpc_stub::log());
    EXPECT_TRUE(rpc_stub::called(d[0], kDcache, {kDest, 2 * 0x800}));
    EXPECT_TRUE(rpc_stub::called(d[1], kDcache, {kDest + 0x2000, w(0xFFFFF000)})) << "-2 x 0x800, signed";
    EXPECT_TRUE(rpc_stub::called(d[2], kDcache, {kList, 0x314}));
    EXPECT_TRUE(rpc_stub::called(d[3], kDcache, {kStatusWord, 4}));
    const auto p = rpc_stub::calls_to(kPrint);
    if (level <= 0) {
      EXPECT_TRUE(p.empty());
      continue;
    }
    // One opening message, one for each of the two extents with its address and byte count, and
    // two around the send.
    ASSERT_EQ(p.size(), 5u) << describe(rpc_stub::log());
    EXPECT_EQ(p[0].arg[0], 0x5F3188u);
    EXPECT_TRUE(rpc_stub::called(p[1], kPrint, {0x5F31A0, kDest, 2 * 0x800}));
    EXPECT_TRUE(rpc_stub::called(p[2], kPrint, {0x5F31A0, kDest + 0x2000, w(0xFFFFF000)}));
    EXPECT_EQ(p[3].arg[0], 0x5F31D0u);
    EXPECT_EQ(p[4].arg[0], 0x5F31E8u) << "sent";
  }
}

// A failed send clears the busy and pending words and releases semaphore A. The other two runs
// enter at the exits that the first half jumps to, and check that the shared return restores the
// registers and the stack pointer.
TEST_F(Disc, ExtentListFailedCallAndTheFirstHalfsExits) {
  g_config.count_a = 0;
  g_answers[15] = {{-1, {}}};
  auto out =
      harness::checked_run(kReadExtents, entered([](EeContext& c) { first_half(c, {1, 1, kDest}, 0); }));
  EXPECT_EQ(out.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(rd32(kBusy), 0u);
  EXPECT_EQ(rd32(kPending), 0u);
  EXPECT_EQ(g_semas.of(rd32(kSemaA)), 1);
  expect_saved(out.ctx);

  // The lock refused in the first half: v0 = 0 through 0x3F4188.
  out = harness::checked_run(kExtentsRefused, entered([](EeContext& c) { first_half(c, {}, 0); }));
  EXPECT_EQ(out.ctx.gpr[v0].lo, 0u);
  // The refused exit makes no call at all. In particular it does not signal semaphore A, which the
  // routine did not get.
  EXPECT_TRUE(rpc_stub::log().empty());
  expect_saved(out.ctx);
  // Status 6 in the first half: straight to the return with its v0.
  out = harness::checked_run(kExtentsReturn, entered([](EeContext& c) {
    first_half(c, {}, 0);
    // This entry is past the point where a result is set, so v0 must already hold it.
    c.gpr[v0].lo = 0;
  }));
  EXPECT_EQ(out.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(out.ctx.gpr[sp].lo, kSp);
}

// ---- guest_disc_read_toc -------------------------------------------------------------------

u8 toc_byte(u32 i) { return static_cast<u8>(i * 7 + (i >> 8) + 1); }

TEST_F(Disc, TocCopiesTheBufferToAnyAlignment) {
  for (u32 flag : {0u, 1u}) {
    for (u32 al = 0; al < 8; ++al) {
      SCOPED_TRACE(testing::Message() << "size flag " << flag << ", destination +" << al);
      // The second reply word selects how much is copied: 0 gives 0x400 bytes and 1 gives 0x810.
      // The first word is the result.
      g_answers[4] = {{0, words({0x55, flag})}};
      const u32 dst = kDest + al;
      const u32 n = flag ? 0x810 : 0x400;
      const auto out = harness::checked_run(kReadToc, setup([&](EeContext& c) {
        // Each byte depends on its position. Within 256 bytes no value repeats, and the next block
        // is shifted by one, so a copy that is off by exactly 256 bytes is noticed too.
        for (u32 i = 0; i < 0x810; ++i) *ram(kTocBuffer + i) = toc_byte(i);
        c.gpr[a0].lo = dst;
      }, {{dst, n}}));
      EXPECT_EQ(out.ctx.gpr[v0].lo, 0x55u);
      expect_saved(out.ctx);
      u32 wrong = 0;
      for (u32 i = 0; i < n; ++i) wrong += *ram(dst + i) != toc_byte(i);
      EXPECT_EQ(wrong, 0u);
      EXPECT_TRUE(caller_untouched(kCallerStart, dst));
      EXPECT_TRUE(caller_untouched(dst + n, kCallerEnd));
      EXPECT_TRUE(one_rpc_call({kMainClient, 4, 0, kTocRequest, 0xC, kMainReply, 8, 0}, 0));
      EXPECT_EQ(rd32(kTocRequest), kTocBuffer);
      EXPECT_EQ(rd32(kBusy), 0u);
      EXPECT_EQ(rd32(kMainCmd), 8u);
      EXPECT_EQ(g_semas.of(rd32(kSemaA)), 1);
      const auto d = calls_to({kDcache});
      ASSERT_EQ(d.size(), 2u);
      // The full 0x810 bytes are walked before the call, when the routine cannot yet know which of
      // the two sizes the reply will select.
      EXPECT_TRUE(rpc_stub::called(d[0], kDcache, {kTocBuffer, 0x810}));
      EXPECT_TRUE(rpc_stub::called(d[1], kDcache, {kTocRequest, 0xC}));
    }
  }
}

// A failed call gives 0 and copies nothing, and it leaves the busy word cleared and semaphore A
// free. The busy word is 3 only during the call, so the script samples it there.
TEST_F(Disc, TocRefusedOrFailed) {
  u32 busy_seen = 0;
  rpc_stub::script(kCall, [&](EeContext& c, const Call&, unsigned) {
    busy_seen = rd32(kBusy);
    c.gpr[v0].lo = sx(-1);
  });
  auto out = harness::checked_run(kReadToc, setup([](EeContext& c) { c.gpr[a0].lo = kDest; }));
  EXPECT_EQ(out.cycles, 58u) << kLayout;
  EXPECT_EQ(out.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(busy_seen, 3u);
  EXPECT_EQ(rd32(kBusy), 0u);
  EXPECT_EQ(g_semas.of(rd32(kSemaA)), 1);
  EXPECT_TRUE(caller_untouched());

  g_config.count_a = 0;
  out = harness::checked_run(kReadToc, setup([](EeContext& c) { c.gpr[a0].lo = kDest; }));
  EXPECT_EQ(out.ctx.gpr[v0].lo, 0u);
  EXPECT_TRUE(rpc_stub::calls_to(kCall).empty());
  EXPECT_TRUE(rpc_stub::calls_to(kStatus).empty()) << "no status check";
}

// ---- stream requests ------------------------------------------------------------------------

TEST_F(Disc, StreamRequestSendsFourWordsAndTheMode) {
  g_answers[9] = {{0, words({0x00020001})}};
  auto out = harness::checked_run(kStreamRequest, setup([](EeContext& c) {
    c.gpr[a0].lo = 0x11, c.gpr[a1].lo = 0x22, c.gpr[a2].lo = 0x33, c.gpr[a3].lo = 4, c.gpr[t0].lo = kMode;
  }));
  EXPECT_EQ(out.cycles, 77u) << kLayout;
  EXPECT_EQ(out.ctx.gpr[v0].lo, 0x00020001u);
  expect_saved(out.ctx);
  EXPECT_TRUE(one_rpc_call({kMainClient, 9, 0, kStreamReq, 0x14, kMainReply, 4, 0}, 0));
  EXPECT_EQ(rpc_stub::calls_to(kCall)[0].sent, words({0x11, 0x22, 0x33, 4, 0xA5C2B1A0}));
  EXPECT_EQ(rd32(kMainCmd), 15u);
  EXPECT_EQ(g_semas.of(rd32(kSemaA)), 1);

  // No mode: the bytes of the previous request stay.
  out = harness::checked_run(kStreamRequest, setup([](EeContext& c) {
    c.gpr[a0].lo = 1, c.gpr[a1].lo = 2, c.gpr[a2].lo = 3, c.gpr[a3].lo = 1, c.gpr[t0].lo = 0;
    // world() refills the buffer for each run, so the bytes of an earlier request are put there by
    // hand. With a zero mode pointer they go out as they are.
    wr32(kStreamReq + 0x10, 0x44332211);
  }));
  EXPECT_EQ(rpc_stub::calls_to(kCall)[0].sent, words({1, 2, 3, 1, 0x44332211}));
}

// The scripted reply 7 must not appear as a result when the call fails. In the second run the lock
// sees the busy client, releases semaphore A again and sends nothing.
TEST_F(Disc, StreamRequestRefusedOrFailedGivesZero) {
  g_answers[9] = {{-1, words({7})}};
  auto out = harness::checked_run(kStreamRequest, setup([](EeContext& c) { c.gpr[t0].lo = 0; }));
  EXPECT_EQ(out.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(g_semas.of(rd32(kSemaA)), 1);
  g_config.main_busy = 1;  // an asynchronous call still in flight
  out = harness::checked_run(kStreamRequest, setup([](EeContext& c) { c.gpr[t0].lo = 0; }));
  EXPECT_EQ(out.ctx.gpr[v0].lo, 0u);
  EXPECT_TRUE(rpc_stub::calls_to(kCall).empty());
  EXPECT_EQ(g_semas.of(rd32(kSemaA)), 1);
}

TEST_F(Disc, StreamWrappersSetTheReadyFlagAndSendTheirKind) {
  struct Case {
    const char* name;
    u32 start;
    u32 ready_after;  // 2: unchanged
    std::vector<u32> sent;
    u64 cycles;
  } cases[] = {
      {"cmd5", kStreamCmd5, 0, {0x11, 0x22, 0x33, 5, 0xA5F3E2D1}, 88},
      {"cmd1", kStreamCmd1, 1, {0x11, 0, 0, 1, 0xA5C2B1A0}, 90},
      {"cmd4", kStreamCmd4, 2, {0x11, 0, 0, 4, 0xA5F3E2D1}, 88},
      {"cmd3", kStreamCmd3, 0, {0, 0, 0, 3, 0xA5F3E2D1}, 91},
  };
  for (const Case& k : cases) {
    for (u32 before : {0u, 1u}) {
      SCOPED_TRACE(testing::Message() << k.name << ", ready " << before);
      g_answers[9] = {{0, words({0x77})}};
      const auto out = harness::checked_run(k.start, setup([&](EeContext& c) {
        // Only cmd1 takes a mode pointer, in a1; the other three send the default mode. The values
        // in a1 and a2 also show which wrappers pass them on: cmd5 does, while cmd1 and cmd4 send
        // zeros in those places.
        c.gpr[a0].lo = 0x11, c.gpr[a1].lo = k.start == kStreamCmd1 ? kMode : 0x22, c.gpr[a2].lo = 0x33;
        wr32(kStreamReady, before);
      }));
      EXPECT_EQ(out.cycles, k.cycles) << kLayout;
      EXPECT_EQ(out.ctx.gpr[v0].lo, 0x77u);
      // Run with the flag at 0 and at 1, so that a wrapper that leaves it alone can be told from
      // one that happens to store the same value.
      EXPECT_EQ(rd32(kStreamReady), k.ready_after == 2 ? before : k.ready_after);
      ASSERT_EQ(rpc_stub::calls_to(kCall).size(), 1u);
      EXPECT_EQ(rpc_stub::calls_to(kCall)[0].sent, bytes_of(k.sent));
    }
  }
}

}  // namespace

namespace {

// ---- guest_disc_stream_read ------------------------------------------------------------------

constexpr u32 kErrWord = 0x100E00;
const std::vector<harness::Span> kErrWordOut = {{kErrWord, 4}};

void read_args(EeContext& c, u32 count, u32 loop) {
  c.gpr[a0].lo = count, c.gpr[a1].lo = kDest, c.gpr[a2].lo = loop, c.gpr[a3].lo = kErrWord;
  // The stream has to be marked ready, or the read returns 0 at once and does not write even the
  // error word.
  wr32(kStreamReady, 1);
}

TEST_F(Disc, StreamReadNotReadyReadsNothing) {
  const auto out = harness::checked_run(kStreamRead, setup([](EeContext& c) {
    read_args(c, 4, 1);
    wr32(kStreamReady, 0);
  }));
  EXPECT_EQ(out.ctx.gpr[v0].lo, 0u);
  EXPECT_TRUE(rpc_stub::calls_to(kCall).empty());
  EXPECT_TRUE(caller_untouched()) << "the error word is not written";
}

TEST_F(Disc, StreamReadOnceSplitsTheReply) {
  // The error half with its top bit clear and set: split unsigned.
  for (const u32 reply : {0x00030005u, 0xFFFE8005u}) {
    SCOPED_TRACE(testing::Message() << std::hex << reply);
    g_answers[9] = {{0, words({reply})}};
    const auto out = harness::checked_run(kStreamRead, setup([](EeContext& c) { read_args(c, 9, 0); }, kErrWordOut));
    EXPECT_EQ(out.cycles, 133u) << kLayout;
    // The low half of the reply is the number of sectors, and the high half the error. 0xFFFE8005
    // gives 0x8005 sectors and error 0xFFFE, neither of them sign-extended.
    EXPECT_EQ(out.ctx.gpr[v0].lo, reply & 0xFFFF);
    EXPECT_EQ(rd32(kErrWord), reply >> 16);
    expect_saved(out.ctx);
    const auto d = rpc_stub::calls_to(kDcache);
    ASSERT_GE(d.size(), 1u);
    EXPECT_TRUE(rpc_stub::called(d[0], kDcache, {kDest, 9 * 0x800}));
    // With a2 = 0 there is one request and no more, even when 5 of the 9 sectors came.
    ASSERT_EQ(rpc_stub::calls_to(kCall).size(), 1u);
    EXPECT_EQ(rpc_stub::calls_to(kCall)[0].sent, words({0, 9, kDest, 2, 0xA5F3E2D1}));
  }
}

// A refused request returns 0, which splits into no sectors and no error. Unlike the not-ready
// case, the error word is written here.
TEST_F(Disc, StreamReadOnceRefusedReadsZeroWithNoError) {
  g_config.count_a = 0;
  const auto out = harness::checked_run(kStreamRead, setup([](EeContext& c) { read_args(c, 9, 0); }, kErrWordOut));
  EXPECT_EQ(out.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(rd32(kErrWord), 0u);
}

// With a2 = 1 the read goes on until all sectors are there, or until a reply brings an error and
// no sectors. In the second error case 6 are wanted: 0x00070002 brings 2 with error 7, so 4 are
// asked for, and 0x00080000 then ends the loop with 2 sectors and error 8. An error of 0 does not
// replace an earlier one.
TEST_F(Disc, StreamReadLoopsUntilCompleteOrAnErrorWithNothing) {
  struct Case {
    const char* name;
    u32 count;
    std::vector<u32> replies;  // in turn
    u32 total, error;
    std::vector<u32> asked;  // count asked by each request
  } cases[] = {
      {"count 0, nothing delivered", 0, {0}, 0, 0, {0}},
      {"no sectors and no error: ask again", 5, {0, 0, 5}, 5, 0, {5, 5, 5}},
      {"error with sectors goes on, error without ends", 6, {0x00070002, 0x00080000}, 2, 8, {6, 4}},
      {"the last error is kept", 4, {0x00010001, 0x00000003}, 4, 1, {4, 3}},
      {"pieces", 7, {2, 2, 3}, 7, 0, {7, 5, 3}},
      {"errors past 0x7FFF split unsigned", 6, {0x80010002, 0xFFFF0000}, 2, 0xFFFF, {6, 4}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<Answer> list;
    for (u32 r : k.replies) list.push_back({0, words({r})});
    g_answers[9] = list;
    const auto out =
        harness::checked_run(kStreamRead, setup([&](EeContext& c) { read_args(c, k.count, 1); }, kErrWordOut));
    EXPECT_EQ(out.ctx.gpr[v0].lo, k.total);
    EXPECT_EQ(rd32(kErrWord), k.error);
    expect_saved(out.ctx);
    const auto calls = rpc_stub::calls_to(kCall);
    ASSERT_EQ(calls.size(), k.asked.size());
    // Follows the destination as it moves 0x800 bytes for each sector delivered. With pieces of 2,
    // 2 and 3 the requests go to kDest, kDest + 0x1000 and kDest + 0x2000.
    u32 total = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(calls[i].sent, words({0, k.asked[i], kDest + total * 0x800, 2, 0xA5F3E2D1})) << i;
      total += k.replies[i] & 0xFFFF;
    }
  }
}

TEST_F(Disc, StreamReadMessages) {
  g_answers[9] = {{0, words({0x00070002})}, {0, words({0x00080000})}};
  harness::checked_run(kStreamRead, setup([](EeContext& c) {
    read_args(c, 6, 1);
    wr32(kLevel, 1);
  }, kErrWordOut));
  const auto p = calls_to({kPrint});
  std::vector<u32> texts;
  for (const Call& k : p) texts.push_back(static_cast<u32>(k.arg[0]));
  // Each request prints its two messages and the one after its call.
  const std::vector<u32> want = {0x5F3338, 0x5F3418, 0x5F3430, 0x5F31E8, 0x5F3368, 0x5F3418,
                                 0x5F3430, 0x5F31E8, 0x5F3368, 0x5F33B0};
  EXPECT_EQ(texts, want);
  ASSERT_EQ(p.size(), want.size());
  EXPECT_TRUE(rpc_stub::called(p[0], kPrint, {0x5F3338, 6}));
  // After the text come the total so far, the sectors of this reply, the count wanted and the
  // error. The second such message shows the difference: a total of 2, but 0 new sectors.
  EXPECT_TRUE(rpc_stub::called(p[4], kPrint, {0x5F3368, 2, 2, 6, 7}));
  EXPECT_TRUE(rpc_stub::called(p[8], kPrint, {0x5F3368, 2, 0, 6, 8}));
}

// ---- messages of the second client and of server 0x8000059A -----------------------------------

TEST_F(Disc, SecondClientMessagesFollowTheDebugLevel) {
  struct Case {
    u32 start, level;
    std::vector<u32> texts;
  } cases[] = {
      {kFn12, 1, {}},
      {kFn12, 2, {0x5F32E8}},
      {kFn12, 0xFFFFFFFF, {}},
      {kFn12, 0x80000000, {}},
      {kFn12, 0x7FFFFFFF, {0x5F32E8}},
      {kFn1, 1, {0x5F32F8, 0x5F3318}},
      {kFn1, 0, {}},
      {kFn3, 5, {}},
      {kServer59a, 1, {0x5F32A0, 0x5F32D0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.start << " level " << k.level);
    // With no scripted answer the calls succeed and leave the reply buffer as it was, which is
    // enough for a test of messages.
    g_answers.clear();
    // guest_disc_second_fn1 copies 8 bytes of its reply to a0.
    std::vector<harness::Span> copies;
    if (k.start == kFn1) copies.push_back({kDest, 8});
    harness::checked_run(k.start, setup([&](EeContext& c) {
      c.gpr[a0].lo = kDest;
      wr32(kLevel, k.level);
    }, copies));
    std::vector<u32> texts;
    for (const Call& p : rpc_stub::calls_to(kPrint)) texts.push_back(static_cast<u32>(p.arg[0]));
    EXPECT_EQ(texts, k.texts);
  }
}

// ---- every entry ---------------------------------------------------------------------------------

// Entered at depth 192 with every budget check leaving, like the harness's
// sweep, with registers that end every loop soon. The bind-loop delays that
// load their own count of 0x100000 run with the budget checks passing, so
// that a million passes stay in one activation.
TEST_F(Disc, EveryEntryStartsAtItsLabel) {
  // An entry may store into the library's words and buffers and the
  // caller's; through the registers left 0 it reaches the low 32 KB (the
  // library words' and send buffers' offsets), and with fp or s1 = 0x4F0000
  // where its head left 0x1FC0000, 16 bytes of sends and the start send
  // buffer's offset from it.
  harness::Setup s = setup({}, 200000,
                           {{kLibStart, kLibEnd - kLibStart}, {kBufStart, kBufEnd - kBufStart},
                            {kCallerStart, kCallerEnd - kCallerStart}, {0, 0x8000}, {0x4F0000, 16},
                            {0x4F0000 + (kStartSend - 0x1FC0000), 4}});
  g_answers[9] = {{0, words({0})}};  // stream requests deliver nothing
  // Entries where the code loads its own delay count. For these `force` is false, and the budget
  // checks pass.
  const std::vector<u32> own_countdown = {0x3F4C68, 0x3F4CC8, 0x3F4E34, 0x3F4EC8, 0x3F5068, 0x3F50C4};
  std::vector<std::string> failures;
  // All 200 entries of the unit. The last number agrees with the one checked in the next test.
  for (u32 e = 1; e <= 200; ++e) {
    const u32 at = U::addr[e];
    const bool force = std::find(own_countdown.begin(), own_countdown.end(), at) == own_countdown.end();
    harness::reset_run();
    EeContext& c = ps2::live_context;
    s.init(c);
    // Clears what init put in the registers, so that an entry in the middle of a routine starts
    // from known values. Register 0 is left out, as it reads as zero on this processor.
    for (u32 r = 1; r < 32; ++r) c.gpr[r].lo = 0;
    c.gpr[sp].lo = kSp;
    c.gpr[s4].lo = kDest, c.gpr[s1].lo = 0x4F0000, c.gpr[s3].lo = 0, c.gpr[v0].lo = 32;
    c.gpr[fp].lo = 0x4F0000, c.gpr[s6].lo = 0x1FC0000, c.gpr[s7].lo = 0x1FC0000;
    c.gpr[a0].lo = kDest, c.gpr[a1].lo = kWordDest;
    if (at == 0x3F5A54) c.gpr[v0].lo = 0;  // the stream read: nothing delivered, count 0 complete
    c.gpr[31].lo = 0x1000;
    c.pc = at;
    c.budget = 20000;
    std::ostringstream where;
    where << "entry " << e << " (0x" << std::hex << at << ")";
    SCOPED_TRACE(where.str());
    harness::Outcome out;
    harness::drive(192, force, s.max_dispatches, out, s.writes, 0xB0);  // the largest frame
    // The first probe is the address where execution really began. A mismatch means that the entry
    // number and its label do not belong together.
    if (harness::probes().empty() || harness::probes().front() != at) {
      failures.push_back(where.str() + ": did not start at its label");
      continue;
    }
    // A halt counts as an end as well as a normal return. Only an entry that is still running
    // after the dispatch bound is a failure.
    if (!out.finished && !out.halted) failures.push_back(where.str() + ": did not end within the bound");
  }
  harness::reset_run();
  EXPECT_TRUE(failures.empty()) << testing::PrintToString(failures);
}

// Callers reach a unit by entry number, so the numbers are part of its interface. A label added or
// removed moves every number after it, and these samples from the first to the last entry show
// where a shift begins.
TEST_F(Disc, StatedEntryNumbers) {
  EXPECT_EQ(kit::entry_number<0x3F4000>(0x3F4000), 1);
  EXPECT_EQ(kit::entry_number<0x3F4000>(0x3F41B0), 13);
  EXPECT_EQ(kit::entry_number<0x3F4000>(0x3F4A98), 70);
  EXPECT_EQ(kit::entry_number<0x3F4000>(0x3F4BA8), 80);
  EXPECT_EQ(kit::entry_number<0x3F4000>(0x3F4D28), 94);
  EXPECT_EQ(kit::entry_number<0x3F4000>(0x3F4FC8), 109);
  EXPECT_EQ(kit::entry_number<0x3F4000>(0x3F5620), 157);
  EXPECT_EQ(kit::entry_number<0x3F4000>(0x3F5990), 184);
  EXPECT_EQ(kit::entry_number<0x3F4000>(0x3F5A28), 187);
  EXPECT_EQ(kit::entry_number<0x3F4000>(0x3F5D2C), 200);
}

}  // namespace

namespace {

TEST_F(Disc, StreamReadyFlagChangesEvenWhenTheRequestIsRefused) {
  g_config.count_a = 0;
  for (u32 start : {kStreamCmd1, kStreamCmd5, kStreamCmd3}) {
    SCOPED_TRACE(start);
    // Starts from the opposite of what the wrapper stores, so the change can be seen: cmd1 goes
    // from 0 to 1, cmd5 and cmd3 from 1 to 0. cmd4 is not listed because it leaves the flag alone.
    const u32 before = start == kStreamCmd1 ? 0 : 1;
    const auto out = harness::checked_run(start, setup([&](EeContext& c) {
      c.gpr[a1].lo = 0;
      wr32(kStreamReady, before);
    }));
    EXPECT_EQ(out.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(rd32(kStreamReady), 1 - before);
    // The flag is written without regard to the outcome, so after a refused cmd1 it says ready
    // although no request was sent.
    EXPECT_TRUE(rpc_stub::calls_to(kCall).empty());
  }
}

TEST_F(Disc, SecondClientCopiesTheSameBytesToEveryAlignment) {
  for (u32 start : {kFn6, kFn26, kFn1}) {
    std::vector<u8> first;
    for (u32 al = 0; al < 8; ++al) {
      SCOPED_TRACE(testing::Message() << std::hex << start << " +" << al);
      g_answers.clear();
      g_answers[start == kFn6 ? 6 : start == kFn26 ? 26 : 1] = {{0, kSecondReplyBytes}};
      const u32 n = start == kFn26 ? 16 : 8;
      harness::checked_run(start, setup([&](EeContext& c) { c.gpr[a0].lo = kDest + al, c.gpr[a1].lo = kWordDest; },
                                        {{kDest + al, n}, {kWordDest, 4}}));
      std::vector<u8> got(ram(kDest + al), ram(kDest + al + n));
      // The copy to the aligned address is the reference for the other seven. The bytes themselves
      // are checked against the reply in the command table's test.
      if (al == 0) first = got;
      EXPECT_EQ(got, first);
      // Nothing else: the copy and the word at a1 put back, the rest as it was.
      std::memset(ram(kDest + al), 0x3C, n);
      wr32(kWordDest, 0x3C3C3C3C);
      EXPECT_TRUE(caller_untouched());
    }
  }
}

}  // namespace
