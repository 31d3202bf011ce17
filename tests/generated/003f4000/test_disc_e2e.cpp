// The disc client library of unit 0x3F4000 against the IOP's own disc
// services on a disc image made with genisoimage: the real EE kernel, SIF,
// RPC client and IOP side run it. Unit 0x3F0000 (the library's first half)
// is a recording stand-in that does what its routines promise, on the real
// kernel's semaphores; the clients are bound by the real RPC bind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cdvd/cdvdfsv.h"
#include "disc/image.h"
#include "kernel/calls.h"
#include "tests/disc/iso_tools.h"
#include "tests/generated/common/file_client_machine.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace fio_machine;
using Stand = kit::UnitInfo<0x3F0000>;

// Routines of the library's second half.
constexpr u32 kReadSectors = 0x3F41E0, kReadToc = 0x3F44F8, kSyncMain = 0x3F4A98;
constexpr u32 kFn6 = 0x3F5460, kFn5 = 0x3F57D8;
// The first half's routines.
constexpr u32 kCreateSemas = 0x3F3660, kShutdown = 0x3F36E8, kLockMain = 0x3F3CC0, kStatus = 0x3F3E40;
constexpr u32 kCallEnd = 0x3F3360, kReadEnd = 0x3F35C8;
// The RPC layer.
constexpr u32 kRpcInit = 0x402370, kBind = 0x4029A8, kRpcCall = 0x402B58, kRpcBusy = 0x402D10;
// More of the second half.
constexpr u32 kReadExtents = 0x3F4000, kLockSecond = 0x3F4BA8, kInit = 0x3F4D28, kServer59a = 0x3F4FC8;
constexpr u32 kInitFinish = 0x3F3870;

// The library's words and buffers.
constexpr u32 kLevel = 0x4F49B0, kMainCmd = 0x4F49B8, kCallbackThread = 0x4F49BC, kSemaA = 0x4F49C0,
              kSemaB = 0x4F49C4, kSemaC = 0x4F49C8, kPending = 0x4F49CC, kStarting = 0x4F49D0,
              kBoundD4 = 0x4F49D4, kBoundMain = 0x4F49DC, kBoundSecond = 0x4F49E4, kBound59a = 0x4F49E8,
              kBoundStart = 0x4F49F0, kCallback = 0x4F49FC, kBusy = 0x4F4A00, kLastBusy = 0x4F4A04;
constexpr u32 kThread = 0x1FC6540, kMainReply = 0x1FC65C0, kMainClient = 0x1FC6840, kEdge = 0x1FC68C0,
              kTocBuffer = 0x1FC6D40, kSecondReply = 0x1FC7580, kSecondClient = 0x1FC79A0;
constexpr u32 kMainServer = 0x80000595;
constexpr u32 kSecondCmd = 0x4F49B4, kStarts = 0x4F49F4, kList = 0x1FC69C0, kStatusWord = 0x1FC6D00;
constexpr u32 kStartClient = 0x1FC79C8, k59aClient = 0x1FC79F0;
// A server that never answers function 1: a call to it keeps its client busy.
constexpr u32 kSilentServer = 0x80000596;

// The charges asserted below are the whole plain run's (Outcome of
// run_machine): the library's own, the RPC layer's, the kernel's system calls
// (300 each) and the library's first half as the stand-in plays it, less the
// time every thread waited for the IOP. The library's own charges alone are
// asserted by the tests with the scripted RPC layer.
constexpr const char* kWholeRun = "the whole plain run, as the units are placed";

// The caller's side.
constexpr u32 kMode = 0x100000, kDest = 0x120000, kWordDest = 0x110000, kSemaParam = 0x1E9000;
constexpr u8 kFill = 0xEE;

// Where the library stores besides the system layer: its words and buffers,
// and the caller's mode word, destinations and word results.
const Spans kDiscWrites = {{kLevel, kLastBusy + 4 - kLevel}, {kThread, 0x1FC7AF0 - kThread}, {kMode, 0x40000}};

// A guest routine of the library run to its end on the live machine.
i64 disc_guest(u32 start, std::vector<u32> list = {}) { return guest(start, std::move(list), kDiscWrites); }

// The offset of the first of n bytes at `addr` that lost the fill, n when none did.
u32 first_unfilled(u32 addr, u32 n) {
  const u8* p = ram(addr);
  return static_cast<u32>(std::find_if(p, p + n, [](u8 b) { return b != kFill; }) - p);
}

// ---- the first half of the library, on the real kernel -------------------------------------

std::vector<u32> g_calls;  // first-half routines in the order they were entered

i32 kernel_call(void (*fn)(EeContext&), u32 arg0) {
  EeContext tmp = ps2::live_context;
  tmp.gpr[a0].lo = sx(arg0);
  fn(tmp);
  return static_cast<i32>(tmp.gpr[v0].lo);
}

i32 signal(u32 id, bool interrupt_form) {
  EeContext tmp = ps2::live_context;
  ps2::kernel::signal_sema(tmp, static_cast<i32>(id), interrupt_form);
  return static_cast<i32>(tmp.gpr[v0].lo);
}

int sema_count(u32 word) {
  const auto& semas = ps2::kernel::kstate().semas;
  const auto it = semas.find(static_cast<i32>(rd32(word)));
  return it == semas.end() ? -1 : it->second.count;
}

void create_semas() {
  if (static_cast<i32>(rd32(kSemaA)) != -1 && static_cast<i32>(rd32(kSemaB)) != -1) return;
  for (const auto& [word, initial] : {std::pair{kSemaA, 1u}, std::pair{kSemaB, 1u}, std::pair{kSemaC, 0u}}) {
    wr32(kSemaParam + 4, 1);
    wr32(kSemaParam + 8, initial);
    wr32(kSemaParam + 0x10, 0);
    wr32(kSemaParam + 0x14, 0);
    wr32(word, static_cast<u32>(kernel_call(ps2::kernel::sys_create_sema, kSemaParam)));
  }
  wr32(kPending, 0);
}

bool main_busy() { return rd32(kPending) != 0 || rd32(kMainClient) != 0; }

// The main client was bound in the set-up by the real bind.
u32 lock_main(u32 cmd) {
  create_semas();
  if (kernel_call(ps2::kernel::sys_poll_sema, rd32(kSemaA)) != static_cast<i32>(rd32(kSemaA))) return 0;
  wr32(kMainCmd, cmd);
  if (main_busy()) {
    signal(rd32(kSemaA), false);
    return 0;
  }
  EXPECT_EQ(rd32(kBoundMain), 0u) << "the main client is bound before the first command";
  return 1;
}

// The end of an asynchronous main-client call, inside the channel-5 handler.
void call_end(u32 busy_word) {
  const u32 busy = rd32(busy_word);
  wr32(kLastBusy, busy);
  if (rd32(kStarting) != 0 && busy == 0xB) {
    wr32(busy_word, 0);
    wr32(kPending, 0);
    return;
  }
  signal(rd32(kSemaA), true);
  if (rd32(kCallback) != 0 && rd32(kCallbackThread) != 0)
    signal(rd32(kSemaC), true);  // the callback thread clears the pending word
  else
    wr32(kPending, 0);
  wr32(busy_word, 0);
}

// The edge bytes of a sector read, through the record's uncached view.
void read_end(u32 record) {
  const u32 rec = record & 0x1FFFFFF;
  const u32 head = rd32(rec), tail = rd32(rec + 4);
  ASSERT_LE(head, 0x40u) << "edge record head count";
  ASSERT_LE(tail, 0x40u) << "edge record tail count";
  std::memcpy(ram(rd32(rec + 8) & 0x1FFFFFF), ram(rec + 0x10), head);
  std::memcpy(ram(rd32(rec + 0xC) & 0x1FFFFFF), ram(rec + 0x50), tail);
  call_end(kBusy);
}

// Another thread's part in the refusal tests: after this many refused locks
// of the main client, `g_unblock` takes away what blocked it.
int g_refusals_left = 0;
void (*g_unblock)() = nullptr;
std::vector<int> g_sema_a_at_lock;  // semaphore A's count as each main-client lock began

void first_half(EeContext& c, u32 e, u32 d) {
  const u32 target = e >= 1 && e <= Stand::count ? Stand::addr[e] : 0;
  const u32 arg0 = static_cast<u32>(c.gpr[a0].lo);
  g_calls.push_back(target);
  harness::stub_enter(c, target, d);
  u32 v = 0;
  switch (target) {
    case kCreateSemas: create_semas(); break;
    case kShutdown:
      for (u32 word : {kSemaA, kSemaB, kSemaC}) (void)kernel_call(ps2::kernel::sys_delete_sema, rd32(word));
      break;
    case kLockMain:
      g_sema_a_at_lock.push_back(sema_count(kSemaA));
      v = lock_main(arg0);
      if (v == 0 && g_refusals_left > 0 && --g_refusals_left == 0 && g_unblock != nullptr) g_unblock();
      break;
    case kStatus:
      // What the IOP's main server answers for function 14.
      if (lock_main(2) != 0) {
        signal(rd32(kSemaA), false);
        v = 2;
      }
      break;
    case kCallEnd: call_end(arg0 & 0x1FFFFFF); break;
    case kReadEnd: read_end(arg0); break;
    default: break;
  }
  c.gpr[v0].lo = v;
}

}  // namespace

void unit_003f0000(EeContext& c, u32 e, u32 d) { first_half(c, e, d); }
HARNESS_UNIT_STEP(003f0000)

namespace {

std::vector<u8> pattern(u32 n, u32 seed) {
  std::vector<u8> v(n);
  for (u32 i = 0; i < n; ++i) v[i] = static_cast<u8>((i * 29 + seed * 11 + (i >> 11)) & 0xFF);
  return v;
}

// The library unstarted: no semaphores, every client unbound, messages off.
void library_words() {
  wr32(kLevel, 0);
  for (u32 word : {kSemaA, kSemaB, kSemaC, kBoundD4, kBoundMain, kBoundSecond, kBound59a, kBoundStart})
    wr32(word, 0xFFFFFFFF);
  for (u32 word : {kPending, kStarting, kCallback, kCallbackThread, kBusy, kLastBusy}) wr32(word, 0);
  wr32(kThread, 1);
  std::memset(ram(kMainClient), 0, 0x40);
  std::memset(ram(kSecondClient), 0, 0x28);
}

// The library with the main client bound by the real RPC layer.
void bound_library(EeContext&) {
  g_calls.clear();
  g_sema_a_at_lock.clear();
  g_refusals_left = 0;
  g_unblock = nullptr;
  library_words();
  EXPECT_EQ(disc_guest(kRpcInit), 1);
  EXPECT_EQ(disc_guest(kBind, {kMainClient, kMainServer, 0}), 0);
  EXPECT_NE(rd32(kMainClient + 0x24), 0u) << "bound to the main server";
  wr32(kBoundMain, 0);
  g_calls.clear();
  g_sema_a_at_lock.clear();
}

class U11DiscE2e : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!isotools::available()) return;
    const std::string src = isotools::fresh_dir("u11disc_src");
    isotools::write_file(src, "DATA/SECT.BIN", pattern(3 * 2048 + 100, 5));
    isotools::write_file(src, "DATA/B.BIN", pattern(700, 6));
    iso = isotools::fresh_dir("u11disc_out") + "/d.iso";
    if (isotools::make_iso(src, iso) != "") {
      iso.clear();
      return;
    }
    image = isotools::read_all(iso);
    file_lsn = isotools::isoinfo_table(iso).at("DATA/SECT.BIN").lsn;
  }
  void SetUp() override {
    if (iso.empty()) GTEST_SKIP() << "genisoimage or isoinfo missing";
    use_units<0x3FC000, 0x400000, 0x3F4000, 0x3F0000, 0x404000>();
    testsupport::StderrCapture quiet;
    ASSERT_TRUE(ps2::disc::open(iso));
  }
  void TearDown() override { harness::reset_run(); }

  static const u8* sector(u32 lsn) { return image.data() + static_cast<std::size_t>(lsn) * 2048; }

  static std::string iso;
  static std::vector<u8> image;
  static u32 file_lsn;
};
std::string U11DiscE2e::iso;
std::vector<u8> U11DiscE2e::image;
u32 U11DiscE2e::file_lsn = 0;

// ---- sector reads ---------------------------------------------------------------------------

TEST_F(U11DiscE2e, SectorReadsLandTheImagesSectorsAndReachTheEndRoutine) {
  struct Case {
    const char* what;
    u32 lsn_from_file;  // 0: the volume descriptor at 16
    u32 count;
    u32 dest;
  };
  const Case cases[] = {
      {"one sector, aligned", 0, 1, kDest},
      {"the file's three sectors, aligned", 1, 3, kDest + 0x4000},
      {"two sectors to an odd address", 0, 2, kDest + 0x10001},
      {"the file's sectors to an address ending in 0xB", 1, 3, kDest + 0x2000B},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const u32 lsn = k.lsn_from_file != 0 ? file_lsn : 16;
    const u32 bytes = k.count * 2048;
    testsupport::StderrCapture quiet;
    const MachineRun o = checked_machine(kReadSectors, {[&](EeContext& c) {
      bound_library(c);
      std::memset(ram(k.dest - 0x10), kFill, bytes + 0x20);
      std::memset(ram(kMode), 0, 4);
      // The server leaves the edge record alone: no edge bytes to place.
      std::memset(ram(kEdge), 0, 0x90);
      args(c, {lsn, k.count, k.dest, kMode});
    }, {layer_memory(), stack_memory()}, kDiscWrites});
    const u64 charged[] = {1088, 1176, 1138, 1182};
    EXPECT_EQ(o.cycles, charged[&k - cases]) << kWholeRun;
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u) << "sent";
    EXPECT_EQ(rd32(kPending), 1u) << "returns before the read ends";
    EXPECT_EQ(rd32(kMainCmd), 4u);
    // Wait for the end the library's own way.
    EXPECT_EQ(disc_guest(kSyncMain, {0}), 0);
    EXPECT_EQ(rd32(kPending), 0u);
    EXPECT_EQ(rd32(kBusy), 0u);
    EXPECT_EQ(rd32(kLastBusy), 1u) << "the busy word the read set";
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), kReadEnd), 1) << "the end routine ran once";
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), kCallEnd), 0);
    EXPECT_EQ(std::memcmp(ram(k.dest), sector(lsn), bytes), 0) << "the image's sectors";
    EXPECT_EQ(*ram(k.dest - 1), kFill);
    EXPECT_EQ(*ram(k.dest + bytes), kFill);
    EXPECT_EQ(rd32(0x1FC6980), lsn) << "request word 0";
    EXPECT_EQ(rd32(0x1FC6988), k.dest) << "request destination";
  }
}

// The read signals semaphore A when it returns and again when its call ends;
// the kernel holds the count at the maximum of 1, or two callers would get in
// at once after every asynchronous command.
TEST_F(U11DiscE2e, SemaphoreAStaysAtItsMaximumAfterAnAsynchronousRead) {
  testsupport::StderrCapture quiet;
  const MachineRun o = run_machine(kReadSectors, {[](EeContext& c) {
    bound_library(c);
    std::memset(ram(kMode), 0, 4);
    std::memset(ram(kEdge), 0, 0x90);
    args(c, {16, 1, kDest, kMode});
  }, {}, kDiscWrites});
  ASSERT_TRUE(o.finished);
  ASSERT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(sema_count(kSemaA), 1) << "after the return";
  ASSERT_EQ(disc_guest(kSyncMain, {0}), 0);
  EXPECT_EQ(sema_count(kSemaA), 1)
      << "semaphore A above its maximum count of 1";
  const u32 id = rd32(kSemaA);
  EXPECT_EQ(kernel_call(ps2::kernel::sys_poll_sema, id), static_cast<i32>(id));
  EXPECT_EQ(kernel_call(ps2::kernel::sys_poll_sema, id), -1) << "a second caller let in";
}

// ---- table of contents ----------------------------------------------------------------------

TEST_F(U11DiscE2e, TocReadCopiesTheBufferToAnUnalignedDestination) {
  // The server answers 1 and leaves the buffer and the size flag alone.
  struct Case {
    const char* what;
    u32 size_flag;
    u32 copied;
    u32 dest;
  };
  const Case cases[] = {
      {"0x400 bytes to an address ending in 3", 0, 0x400, kDest + 3},
      {"0x810 bytes to an address ending in 0xD", 1, 0x810, kDest + 0x100D},
  };
  const std::vector<u8> toc = pattern(0x810, 3);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    testsupport::StderrCapture quiet;
    const MachineRun o = checked_machine(kReadToc, {[&](EeContext& c) {
      bound_library(c);
      std::memcpy(ram(kTocBuffer), toc.data(), toc.size());
      wr32(kMainReply, 0xAAAAAAAA);
      wr32(kMainReply + 4, k.size_flag);
      std::memset(ram(k.dest - 0x10), kFill, 0x840);
      args(c, {k.dest});
    }, {layer_memory(), stack_memory()}, kDiscWrites});
    const u64 charged[] = {3271, 3882};
    EXPECT_EQ(o.cycles, charged[&k - cases]) << kWholeRun;
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u) << "the server's answer";
    EXPECT_EQ(std::memcmp(ram(k.dest), toc.data(), k.copied), 0);
    EXPECT_EQ(*ram(k.dest - 1), kFill);
    EXPECT_EQ(*ram(k.dest + k.copied), kFill);
    EXPECT_EQ(rd32(kMainCmd), 8u);
    EXPECT_EQ(rd32(kBusy), 0u);
    EXPECT_EQ(sema_count(kSemaA), 1);
  }
}

// ---- the second client ----------------------------------------------------------------------

TEST_F(U11DiscE2e, SecondClientBindsAndCopiesTheRealReplies) {
  // fn6: function 6 is not one the server knows: it answers 1 and says so;
  // the rest of the reply is what the buffer held.
  {
    const std::vector<u8> held = pattern(0x10, 9);
    testsupport::StderrCapture err;
    const MachineRun o = checked_machine(kFn6, {[&](EeContext& c) {
      bound_library(c);
      std::memcpy(ram(kSecondReply), held.data(), held.size());
      std::memset(ram(kDest), kFill, 0x20);
      wr32(kWordDest, 0x12345678);
      args(c, {kDest + 1, kWordDest});
    }, {layer_memory(), stack_memory()}, kDiscWrites});
    EXPECT_EQ(o.cycles, 5334u) << kWholeRun;
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(std::memcmp(ram(kDest + 1), held.data() + 8, 8), 0) << "reply +8 to the odd address";
    EXPECT_EQ(*ram(kDest), kFill);
    EXPECT_EQ(*ram(kDest + 9), kFill);
    u32 word4;
    std::memcpy(&word4, held.data() + 4, 4);
    EXPECT_EQ(rd32(kWordDest), word4) << "reply +4";
    EXPECT_EQ(rd32(kBoundSecond), 0u) << "bound by the real bind";
    EXPECT_NE(rd32(kSecondClient + 0x24), 0u);
    EXPECT_EQ(sema_count(kSemaB), 1);
    const auto lines = err.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[cdvdfsv] S command 0x6"), lines.end());
  }
  // fn5 with a1 = 0: the reply word, nothing stored.
  {
    const MachineRun o = checked_machine(kFn5, {[](EeContext& c) {
      bound_library(c);
      std::memset(ram(kSecondReply), 0x77, 0x10);
      wr32(0, 0xC0DEC0DE);
      args(c, {0x1234, 0});
    }, {layer_memory(), stack_memory()}, kDiscWrites});
    EXPECT_EQ(o.cycles, 5392u) << kWholeRun;
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u) << "the server's reply word";
    EXPECT_EQ(rd32(kSecondReply + 4), 0u) << "the server's second word";
    EXPECT_EQ(rd32(0), 0xC0DEC0DEu) << "a1 = 0 stores nothing";
    EXPECT_EQ(rd32(0x1FC7AC0), 0x1234u) << "a0 sent";
    EXPECT_EQ(sema_count(kSemaB), 1);
  }
}

// ---- extent lists ---------------------------------------------------------------------------

constexpr u32 kFrameSp = kSp - 0xB0;  // the frame the first half made
// Entered after the first half, the read stores into that frame, above the
// sp its run starts with.
constexpr u32 kExtentsFrame = 0xB0;
constexpr u64 kSaved[8] = {0x5050505050505050, 0x5151515151515151, 0x5252525252525252, 0x5353535353535353,
                           0x5454545454545454, 0x5555555555555555, 0x5656565656565656, 0x5757575757575757};
constexpr u64 kSavedFp = 0x5858585858585858;

// What the first half of the extent-list read hands its continuation: the
// caller's words in the list up to a word 0xFFFFFFFF, semaphore A held, its
// registers and its frame, returning to 0x1000.
void extents_first_half(EeContext& c, const std::vector<u32>& caller, u8 mode2) {
  bound_library(c);
  create_semas();
  ASSERT_EQ(kernel_call(ps2::kernel::sys_poll_sema, rd32(kSemaA)), static_cast<i32>(rd32(kSemaA)));
  std::memset(ram(kList), 0x3C, 0x314);
  u32 n = 0;
  while (n < caller.size() && n < 192 && caller[n] != 0xFFFFFFFF) {
    wr32(kList + 4 * n, caller[n]);
    ++n;
  }
  const u32 m = n / 3;
  const u8 mode[4] = {0xA0, 0xB1, mode2, 0x5C};
  std::memcpy(ram(kMode), mode, 4);
  c.gpr[a0].lo = kList + 12 * m, c.gpr[a1].lo = kList, c.gpr[a2].lo = sx(0xFFFFFFFF), c.gpr[a3].lo = kStatusWord;
  c.gpr[t0].lo = 1, c.gpr[v1].lo = 3 * m + 1;
  c.gpr[s2].lo = kMode, c.gpr[s3].lo = 3 * m, c.gpr[s5].lo = 0x4F0000, c.gpr[fp].lo = 0x4F0000;
  c.gpr[s6].lo = 0x1FC0000, c.gpr[s7].lo = 0x1FC0000;
  c.gpr[sp].lo = kFrameSp;
  for (u32 r = 0; r < 8; ++r) wr64(kFrameSp + 0x10 + 0x10 * r, kSaved[r]);
  wr64(kFrameSp + 0x90, kSavedFp);
  wr64(kFrameSp + 0xA0, 0x1000);
  wr32(kStatusWord, 0x99);
}

struct ExtentCase {
  const char* what;
  std::vector<u32> caller;  // LSNs are taken from the fixture's file where marked below
  u8 mode2;
  u32 extents;
};

// Word 0 of an extent is an LSN; kFileLsn stands for the fixture's file.
constexpr u32 kFileLsn = 0xF11E0000;

std::vector<u32> resolved(std::vector<u32> words, u32 file_lsn) {
  for (u32& wd : words)
    if ((wd & 0xFFFF0000) == kFileLsn) wd = file_lsn + (wd & 0xFFFF);
  return words;
}

const ExtentCase kExtentCases[] = {
    {"a first word 0xFFFFFFFF", {0xFFFFFFFF, 1, kDest}, 3, 0},
    {"seven words give two extents, mode 3",
     {kFileLsn, 2, kDest, 16, 1, kDest + 0x2000, kFileLsn + 2}, 3, 2},
    {"seven words give two extents, mode 5",
     {kFileLsn + 1, 2, kDest + 0x4000, kFileLsn, 1, kDest + 0x6000, 16}, 5, 2},
};

TEST_F(U11DiscE2e, ExtentListIsSentAndEndsThroughTheEndRoutine) {
  for (const ExtentCase& k : kExtentCases) {
    SCOPED_TRACE(k.what);
    const std::vector<u32> caller = resolved(k.caller, file_lsn);
    testsupport::StderrCapture err;
    const MachineRun o = checked_machine(kReadExtents, {[&](EeContext& c) {
      extents_first_half(c, caller, k.mode2);
      std::memset(ram(kDest), kFill, 0x8000);
    }, {layer_memory(), stack_memory()}, kDiscWrites, kExtentsFrame});
    const u64 charged[] = {1029, 1229, 1229};
    EXPECT_EQ(o.cycles, charged[&k - kExtentCases]) << kWholeRun;
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u) << "sent";
    for (u32 r = 0; r < 8; ++r) EXPECT_EQ(o.ctx.gpr[s0 + r].lo, kSaved[r]) << "s" << r;
    EXPECT_EQ(o.ctx.gpr[fp].lo, kSavedFp);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(disc_guest(kSyncMain, {0}), 0);
    // The list as the server got it: ended after the whole extents, the mode
    // bytes and the status word's address behind it.
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(rd32(kList + 4 * (3 * k.extents + i)), 0xFFFFFFFFu) << i;
    for (u32 i = 0; i < 3 * k.extents; ++i) EXPECT_EQ(rd32(kList + 4 * i), caller[i]) << "list word " << i;
    EXPECT_EQ(*ram(kList + 0x30C), 0xA0);
    EXPECT_EQ(*ram(kList + 0x30D), 0xB1);
    EXPECT_EQ(*ram(kList + 0x30E), k.mode2);
    EXPECT_EQ(rd32(kList + 0x310), kStatusWord);
    EXPECT_EQ(rd32(kStatusWord), 0u);
    // The asynchronous call ended the library's way.
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), kCallEnd), 1) << "the end routine ran once";
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), kReadEnd), 0);
    EXPECT_EQ(rd32(kLastBusy), 1u) << "the busy word the call set";
    EXPECT_EQ(rd32(kBusy), 0u);
    EXPECT_EQ(rd32(kPending), 0u);
    EXPECT_EQ(sema_count(kSemaA), 1) << "semaphore A given back, and no further";
    const auto lines = err.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[cdvdfsv] N command 0xF"), lines.end());
  }
}

// The IOP's main server answers function 15 as a command it does not know:
// it reads no extent, so the destinations keep what they held.
TEST_F(U11DiscE2e, ExtentListLandsNoSectorsOnTheseServices) {
  for (const ExtentCase& k : kExtentCases) {
    if (k.extents == 0) continue;
    SCOPED_TRACE(k.what);
    const std::vector<u32> caller = resolved(k.caller, file_lsn);
    testsupport::StderrCapture quiet;
    const MachineRun o = run_machine(kReadExtents, {[&](EeContext& c) {
      extents_first_half(c, caller, k.mode2);
      std::memset(ram(kDest), kFill, 0x8000);
    }, {}, kDiscWrites, kExtentsFrame});
    ASSERT_TRUE(o.finished);
    ASSERT_EQ(disc_guest(kSyncMain, {0}), 0);
    for (u32 e = 0; e < k.extents; ++e) {
      const u32 count = caller[3 * e + 1], dest = caller[3 * e + 2];
      EXPECT_EQ(first_unfilled(dest, count * 2048), count * 2048) << "extent " << e;
    }
  }
}

// The continuation signals semaphore A when it returns and the end routine
// again when the call ends; the count stays at the maximum of 1.
TEST_F(U11DiscE2e, SemaphoreAStaysAtItsMaximumAfterAnExtentList) {
  testsupport::StderrCapture quiet;
  const MachineRun o = run_machine(kReadExtents, {[&](EeContext& c) {
    extents_first_half(c, {16, 1, kDest, 0xFFFFFFFF}, 3);
  }, {}, kDiscWrites, kExtentsFrame});
  ASSERT_TRUE(o.finished);
  ASSERT_EQ(o.ctx.gpr[v0].lo, 1u);
  ASSERT_EQ(disc_guest(kSyncMain, {0}), 0);
  EXPECT_EQ(sema_count(kSemaA), 1);
  const u32 id = rd32(kSemaA);
  EXPECT_EQ(kernel_call(ps2::kernel::sys_poll_sema, id), static_cast<i32>(id));
  EXPECT_EQ(kernel_call(ps2::kernel::sys_poll_sema, id), -1) << "a second caller let in";
}

// The extent-list call has no reply buffer (address 0, size 0): the IOP's
// server must not write its reply word over guest word 0.
TEST_F(U11DiscE2e, CallWithoutAReplyBufferLeavesGuestWordZeroAlone) {
  testsupport::StderrCapture quiet;
  const MachineRun o = run_machine(kReadExtents, {[&](EeContext& c) {
    extents_first_half(c, {16, 1, kDest, 0xFFFFFFFF}, 3);
    wr32(0, 0xC0DEC0DE);
  }, {}, kDiscWrites, kExtentsFrame});
  ASSERT_TRUE(o.finished);
  ASSERT_EQ(disc_guest(kSyncMain, {0}), 0);
  EXPECT_EQ(rd32(0), 0xC0DEC0DEu);
}

// ---- server 0x8000059A ----------------------------------------------------------------------

enum class Block { none, sema_b_taken, second_busy };

// Holds semaphore B, or leaves an asynchronous call in flight on the second
// client (to a server that never answers it), or nothing.
void block_second(Block b) {
  create_semas();
  if (b == Block::sema_b_taken) {
    ASSERT_EQ(kernel_call(ps2::kernel::sys_poll_sema, rd32(kSemaB)), static_cast<i32>(rd32(kSemaB)));
  } else if (b == Block::second_busy) {
    ASSERT_EQ(disc_guest(kBind, {kSecondClient, kSilentServer, 0}), 0);
    ASSERT_NE(rd32(kSecondClient + 0x24), 0u) << "bound to the silent server";
    ASSERT_GE(disc_guest(kRpcCall, {kSecondClient, 1, 1, 0, 0, 0, 0, 0}), 0);
    ASSERT_NE(disc_guest(kRpcBusy, {kSecondClient}), 0) << "the second client is busy";
  }
}

TEST_F(U11DiscE2e, Server59aCallAnswersOrRefusesWithTheRightValue) {
  struct Case {
    const char* what;
    u32 a0;
    Block block;
    i32 want;
  };
  const Case cases[] = {
      {"free, a0 = 8: the server's answer", 8, Block::none, 2},
      {"free, a0 = 3", 3, Block::none, 2},
      {"semaphore B taken, a0 = 8: 6, not -1", 8, Block::sema_b_taken, 6},
      {"semaphore B taken, a0 = 3", 3, Block::sema_b_taken, 6},
      {"second client busy, a0 = 8: -1", 8, Block::second_busy, -1},
      {"second client busy, a0 = 3: 6", 3, Block::second_busy, 6},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    testsupport::StderrCapture quiet;
    const MachineRun o = checked_machine(kServer59a, {[&](EeContext& c) {
      bound_library(c);
      block_second(k.block);
      wr32(kSecondCmd, 0x31);
      wr32(0x1FC7580, 0xAAAAAAAA);
      args(c, {k.a0});
    }, {layer_memory(), stack_memory()}, kDiscWrites});
    const u64 charged[] = {5073, 5073, 339, 339, 677, 677};
    EXPECT_EQ(o.cycles, charged[&k - cases]) << kWholeRun;
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(static_cast<i32>(o.ctx.gpr[v0].lo), k.want);
    EXPECT_EQ(rd32(kSecondCmd), 0x31u) << "no command number recorded";
    EXPECT_EQ(sema_count(kSemaB), k.block == Block::sema_b_taken ? 0 : 1);
    if (k.block == Block::none) {
      EXPECT_EQ(rd32(kBound59a), 0u) << "bound by the real bind";
      EXPECT_NE(rd32(k59aClient + 0x24), 0u);
      EXPECT_EQ(rd32(0x1FC7AA0), k.a0) << "the word sent";
    } else {
      EXPECT_EQ(rd32(kBound59a), 0xFFFFFFFFu) << "not bound when refused";
      EXPECT_EQ(rd32(0x1FC7580), 0xAAAAAAAAu) << "no reply";
    }
  }
}

// ---- start-up and end -----------------------------------------------------------------------

TEST_F(U11DiscE2e, InitEndsOrStartsTheLibraryOnTheRealStartUpServer) {
  struct Case {
    const char* what;
    u32 mode;
    std::vector<u32> first_half;  // its routines the start-up enters, in order
  };
  const Case cases[] = {
      {"mode 5 ends the library", 5, {kShutdown}},
      {"mode 0 starts it", 0, {kCreateSemas, kInitFinish}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<i32> ids;
    testsupport::StderrCapture quiet;
    const MachineRun o = checked_machine(kInit, {[&](EeContext& c) {
      bound_library(c);
      create_semas();
      ids = {static_cast<i32>(rd32(kSemaA)), static_cast<i32>(rd32(kSemaB)), static_cast<i32>(rd32(kSemaC))};
      wr32(kStarts, 4);
      args(c, {k.mode});
    }, {layer_memory(), stack_memory()}, kDiscWrites});
    const u64 charged[] = {4812, 4793};
    EXPECT_EQ(o.cycles, charged[&k - cases]) << kWholeRun;
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(g_calls, k.first_half);
    EXPECT_EQ(rd32(kStarts), 5u);
    EXPECT_EQ(rd32(kStarting), 0u);
    EXPECT_EQ(rd32(kBoundStart), 0u) << "the start-up client bound by the real bind";
    EXPECT_NE(rd32(kStartClient + 0x24), 0u);
    EXPECT_EQ(rd32(0x1FC7A90), k.mode) << "the mode sent";
    EXPECT_EQ(rd32(kLevel), 0u) << "the server's 0xFF asks for no messages";
    for (u32 word : {kBoundD4, kBoundMain, kBoundSecond, kBound59a}) EXPECT_EQ(rd32(word), 0xFFFFFFFFu) << word;
    const auto& semas = ps2::kernel::kstate().semas;
    const u32 words[3] = {kSemaA, kSemaB, kSemaC};
    for (u32 i = 0; i < 3; ++i) {
      if (k.mode == 5) {
        EXPECT_EQ(rd32(words[i]), 0xFFFFFFFFu) << i;
        EXPECT_EQ(semas.count(ids[i]), 0u) << "semaphore " << i << " deleted";
      } else {
        EXPECT_EQ(static_cast<i32>(rd32(words[i])), ids[i]) << "semaphore " << i << " kept";
      }
    }
  }
}

TEST_F(U11DiscE2e, CommandAfterTheEndCreatesTheSemaphoresAgain) {
  testsupport::StderrCapture quiet;
  const MachineRun o = run_machine(kInit, {[](EeContext& c) {
    bound_library(c);
    create_semas();
    args(c, {5});
  }, {}, kDiscWrites});
  ASSERT_TRUE(o.finished);
  ASSERT_EQ(o.ctx.gpr[v0].lo, 1u);
  ASSERT_EQ(rd32(kSemaB), 0xFFFFFFFFu);
  g_calls.clear();
  EXPECT_EQ(disc_guest(kFn5, {0x1234, 0}), 1) << "the server's reply word";
  EXPECT_EQ(g_calls, std::vector<u32>{kCreateSemas});
  EXPECT_EQ(sema_count(kSemaA), 1);
  EXPECT_EQ(sema_count(kSemaB), 1) << "created again and given back";
  EXPECT_EQ(sema_count(kSemaC), 0);
  EXPECT_EQ(rd32(kBoundSecond), 0u) << "the second client bound again";
  EXPECT_NE(rd32(kSecondClient + 0x24), 0u);
  // And the semaphores are the kernel's, usable by the next command.
  EXPECT_EQ(disc_guest(kFn5, {0x99, 0}), 1);
  EXPECT_EQ(sema_count(kSemaB), 1);
}

// ---- the second client's lock ---------------------------------------------------------------

TEST_F(U11DiscE2e, LockSecondRecordsTheCommandAndKeepsItWhenItRefuses) {
  struct Case {
    const char* what;
    Block block;
    u32 want;
    u32 cmd_after;
    int sema_b_after;
    u32 bound_after;
  };
  const Case cases[] = {
      {"free: held and bound", Block::none, 1, 0x2A, 0, 0},
      {"semaphore B taken: the holder's number stays", Block::sema_b_taken, 0, 0x31, 0, 0xFFFFFFFF},
      {"second client busy: refused after recording", Block::second_busy, 0, 0x2A, 1, 0xFFFFFFFF},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    testsupport::StderrCapture quiet;
    const MachineRun o = checked_machine(kLockSecond, {[&](EeContext& c) {
      bound_library(c);
      block_second(k.block);
      wr32(kSecondCmd, 0x31);
      args(c, {0x2A});
    }, {layer_memory(), stack_memory()}, kDiscWrites});
    const u64 charged[] = {2812, 327, 971};
    EXPECT_EQ(o.cycles, charged[&k - cases]) << kWholeRun;
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
    EXPECT_EQ(rd32(kSecondCmd), k.cmd_after);
    EXPECT_EQ(sema_count(kSemaB), k.sema_b_after);
    EXPECT_EQ(rd32(kBoundSecond), k.bound_after);
  }
}

// ---- stream requests -----------------------------------------------------------------------

constexpr u32 kStreamCmd5 = 0x3F58C0, kStreamCmd1 = 0x3F58F0, kStreamCmd4 = 0x3F5928, kStreamCmd3 = 0x3F5958;
constexpr u32 kStreamRead = 0x3F5990, kStreamRequest = 0x3F5BF8;
constexpr u32 kStreamReady = 0x4F49F8, kDefaultMode = 0x4F4A08, kStreamReq = 0x1FC7AD0;
constexpr u32 kOtherMode = 0x100010, kErrWord = 0x100E00;
constexpr u8 kDefaultBytes[3] = {0xD1, 0xE2, 0xF3}, kCallerBytes[3] = {0xA0, 0xB1, 0xC2},
             kOtherBytes[3] = {0x61, 0x72, 0x83};
constexpr u8 kRecordMark = 0x3C;
constexpr u32 kUnwritten = 0x99999999;

// The library bound and the stream not started; the mode bytes in place, the
// request record, the reply word and the error word marked.
void stream_library(EeContext& c) {
  bound_library(c);
  const u8 fourth = 0x5D;  // never part of a mode
  for (const auto& [addr, bytes] : {std::pair{kDefaultMode, kDefaultBytes}, std::pair{kMode, kCallerBytes},
                                    std::pair{kOtherMode, kOtherBytes}}) {
    std::memcpy(ram(addr), bytes, 3);
    *ram(addr + 3) = fourth;
  }
  std::memset(ram(kStreamReq), kRecordMark, 0x14);
  wr32(kMainReply, 0xAAAAAAAA);
  wr32(kStreamReady, 0);
  wr32(kErrWord, kUnwritten);
}

// The stream started at `lsn` with the caller's mode, the way a game starts it.
void started_stream(EeContext& c, u32 lsn) {
  stream_library(c);
  ASSERT_EQ(disc_guest(kStreamCmd1, {lsn, kMode}), 1);
  ASSERT_EQ(rd32(kStreamReady), 1u);
  g_calls.clear();
  g_sema_a_at_lock.clear();
}

// The request record as the server last got it.
void expect_sent(const std::vector<u32>& words, const u8* mode) {
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(rd32(kStreamReq + 4 * i), words[i]) << "request word " << i;
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(*ram(kStreamReq + 0x10 + i), mode[i]) << "mode byte " << i;
  EXPECT_EQ(*ram(kStreamReq + 0x13), kRecordMark) << "the record's last byte is not written";
}

std::size_t main_locks() { return static_cast<std::size_t>(std::count(g_calls.begin(), g_calls.end(), kLockMain)); }

u32 from_file(u32 lsn, u32 file_lsn) { return resolved({lsn}, file_lsn)[0]; }

TEST_F(U11DiscE2e, StreamCommandsReturnWhatTheServerAnswers) {
  struct Case {
    const char* what;
    u32 start;
    std::vector<u32> args;  // kFileLsn + n: the fixture's file
    u32 ready_before, ready_after;
    u32 want;
    std::vector<u32> sent;
    const u8* mode;
    bool streaming;  // the server's stream afterwards
    u32 pos;         // and its position
  };
  // Each case follows a start at sector 16 with the caller's mode.
  const Case cases[] = {
      {"cmd1 starts at the file with its mode", kStreamCmd1, {kFileLsn, kOtherMode}, 0, 1, 1,
       {kFileLsn, 0, 0, 1}, kOtherBytes, true, kFileLsn},
      {"cmd1 with no mode keeps the previous request's bytes", kStreamCmd1, {kFileLsn + 1, 0}, 0, 1, 1,
       {kFileLsn + 1, 0, 0, 1}, kCallerBytes, true, kFileLsn + 1},
      {"cmd4 seeks, the ready flag kept", kStreamCmd4, {kFileLsn + 2}, 1, 1, 1, {kFileLsn + 2, 0, 0, 4},
       kDefaultBytes, true, kFileLsn + 2},
      {"cmd4 seeks, the flag kept clear", kStreamCmd4, {kFileLsn}, 0, 0, 1, {kFileLsn, 0, 0, 4}, kDefaultBytes,
       true, kFileLsn},
      {"cmd3 stops the server's stream", kStreamCmd3, {0x11, 0x22, 0x33}, 1, 0, 1, {0, 0, 0, 3}, kDefaultBytes,
       false, 16},
      {"cmd5 clears the flag, the server's stream runs on", kStreamCmd5, {0x11, 0x22, 0x33}, 1, 0, 1,
       {0x11, 0x22, 0x33, 5}, kDefaultBytes, true, 16},
      {"kind 6 answers its first word", kStreamRequest, {0x00C0FFEE, 0x22, 0x33, 6, 0}, 1, 1, 0x00C0FFEE,
       {0x00C0FFEE, 0x22, 0x33, 6}, kCallerBytes, true, 16},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const std::vector<u32> call = resolved(k.args, file_lsn);
    testsupport::StderrCapture quiet;
    const MachineRun o = checked_machine(k.start, {[&](EeContext& c) {
      started_stream(c, 16);
      wr32(kMainReply, 0xAAAAAAAA);
      wr32(kStreamReady, k.ready_before);
      args(c, call);
    }, {layer_memory(), stack_memory()}, kDiscWrites});
    const u64 charged[] = {2619, 2612, 2617, 2617, 2620, 2617, 2599};
    EXPECT_EQ(o.cycles, charged[&k - cases]) << kWholeRun;
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want) << "the server's answer";
    EXPECT_EQ(rd32(kMainReply), k.want);
    EXPECT_EQ(rd32(kStreamReady), k.ready_after);
    expect_sent(resolved(k.sent, file_lsn), k.mode);
    EXPECT_EQ(cdvdfsv_state().streaming, k.streaming);
    EXPECT_EQ(cdvdfsv_state().stream_pos, from_file(k.pos, file_lsn));
    EXPECT_EQ(main_locks(), 1u);
    EXPECT_EQ(rd32(kMainCmd), 15u);
    EXPECT_EQ(sema_count(kSemaA), 1) << "given back";
  }
}

TEST_F(U11DiscE2e, StreamReadDeliversTheImagesSectorsFromTheStreamPosition) {
  struct Case {
    const char* what;
    u32 start;  // kFileLsn + n: the fixture's file
    u32 count;
    u32 dest;
    u32 loop;
  };
  const Case cases[] = {
      {"one request, the file's three sectors, aligned", kFileLsn, 3, kDest, 0},
      {"looping, the file's three sectors to an odd address", kFileLsn, 3, kDest + 0x10001, 1},
      {"one request, the volume descriptor to an address ending in 0xB", 16, 1, kDest + 0x2000B, 0},
      {"looping, two sectors from the file's second", kFileLsn + 1, 2, kDest + 0x4000, 1},
      {"looping, count 0: one request, nothing delivered", kFileLsn, 0, kDest, 1},
      {"one request, count 0", kFileLsn, 0, kDest + 7, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const u32 lsn = from_file(k.start, file_lsn);
    const u32 bytes = k.count * 2048;
    testsupport::StderrCapture quiet;
    const MachineRun o = checked_machine(kStreamRead, {[&](EeContext& c) {
      started_stream(c, lsn);
      std::memset(ram(k.dest - 0x10), kFill, bytes + 0x20);
      args(c, {k.count, k.dest, k.loop, kErrWord});
    }, {layer_memory(), stack_memory()}, kDiscWrites});
    const u64 charged[] = {2811, 2835, 2729, 2785, 2684, 2666};
    EXPECT_EQ(o.cycles, charged[&k - cases]) << kWholeRun;
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.count) << "sectors delivered";
    EXPECT_EQ(rd32(kErrWord), 0u) << "no error";
    EXPECT_EQ(std::memcmp(ram(k.dest), sector(lsn), bytes), 0) << "the image's sectors";
    EXPECT_EQ(*ram(k.dest - 1), kFill);
    EXPECT_EQ(*ram(k.dest + bytes), kFill);
    EXPECT_EQ(rd32(kMainReply), k.count) << "the server's answer: count, no error";
    expect_sent({0, k.count, k.dest, 2}, kDefaultBytes);
    EXPECT_EQ(cdvdfsv_state().stream_pos, lsn + k.count) << "the stream moved on";
    EXPECT_EQ(g_sema_a_at_lock, std::vector<int>{1}) << "one request, semaphore A free when it began";
    EXPECT_EQ(sema_count(kSemaA), 1) << "given back";
  }
}

TEST_F(U11DiscE2e, StreamReadsFollowThePositionThroughSeeksStopsAndStarts) {
  testsupport::StderrCapture quiet;
  const MachineRun o = run_machine(kStreamCmd1, {[&](EeContext& c) {
    stream_library(c);
    args(c, {file_lsn, kMode});
  }, {}, kDiscWrites});
  ASSERT_TRUE(o.finished);
  ASSERT_EQ(o.ctx.gpr[v0].lo, 1u);
  std::memset(ram(kDest), kFill, 0x10000);
  struct Read {
    const char* what;
    u32 count, dest, loop;
    u32 lsn;  // where the sectors come from
  };
  const auto read = [&](const Read& r) {
    SCOPED_TRACE(r.what);
    wr32(kErrWord, kUnwritten);
    EXPECT_EQ(disc_guest(kStreamRead, {r.count, r.dest, r.loop, kErrWord}), r.count);
    EXPECT_EQ(rd32(kErrWord), 0u);
    EXPECT_EQ(std::memcmp(ram(r.dest), sector(r.lsn), r.count * 2048), 0);
    EXPECT_EQ(*ram(r.dest + r.count * 2048), kFill);
  };
  read({"the first read starts at the start", 1, kDest, 0, file_lsn});
  read({"a looping read continues after it", 2, kDest + 0x1001, 1, file_lsn + 1});
  ASSERT_EQ(disc_guest(kStreamCmd4, {16}), 1);
  read({"after the seek", 1, kDest + 0x4000, 0, 16});
  read({"and on from there", 1, kDest + 0x5003, 1, 17});
  ASSERT_EQ(disc_guest(kStreamCmd3), 1);
  EXPECT_EQ(rd32(kStreamReady), 0u);
  EXPECT_EQ(disc_guest(kStreamRead, {1, kDest + 0x6000, 0, kErrWord}), 0) << "stopped";
  EXPECT_EQ(*ram(kDest + 0x6000), kFill);
  // Started again with no mode: the record keeps the stop's mode bytes.
  ASSERT_EQ(disc_guest(kStreamCmd1, {file_lsn + 2, 0}), 1);
  expect_sent({file_lsn + 2, 0, 0, 1}, kDefaultBytes);
  read({"a new start after the stop", 1, kDest + 0x8000, 1, file_lsn + 2});
  EXPECT_EQ(sema_count(kSemaA), 1);
}

TEST_F(U11DiscE2e, StoppedStreamReadsNothingAndSendsNoRequest) {
  struct Case {
    const char* what;
    u32 stop;
    u32 loop;
  };
  const Case cases[] = {
      {"after cmd3, one request", kStreamCmd3, 0},
      {"after cmd3, looping", kStreamCmd3, 1},
      {"after cmd5, one request", kStreamCmd5, 0},
      {"after cmd5, looping", kStreamCmd5, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const u32 kind = k.stop == kStreamCmd3 ? 3 : 5;
    testsupport::StderrCapture quiet;
    const MachineRun o = checked_machine(kStreamRead, {[&](EeContext& c) {
      started_stream(c, file_lsn);
      ASSERT_EQ(disc_guest(k.stop, {0, 0, 0}), 1);
      ASSERT_EQ(rd32(kStreamReady), 0u);
      g_calls.clear();
      std::memset(ram(kDest), kFill, 0x1800);
      args(c, {2, kDest + 1, k.loop, kErrWord});
    }, {layer_memory(), stack_memory()}, kDiscWrites});
    EXPECT_EQ(o.cycles, 38u) << kWholeRun;
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(rd32(kErrWord), kUnwritten) << "the error word is left";
    EXPECT_EQ(main_locks(), 0u) << "no request";
    EXPECT_EQ(rd32(kStreamReq + 0xC), kind) << "the last request is the stop";
    EXPECT_EQ(cdvdfsv_state().stream_pos, file_lsn) << "the stream did not move";
    EXPECT_EQ(first_unfilled(kDest, 0x1800), 0x1800u);
    EXPECT_EQ(sema_count(kSemaA), 1);
  }
}

enum class MainBlock { sema_a_taken, call_in_flight };

// The main client blocked: semaphore A held by someone else, or an
// asynchronous call of the main client still in flight.
void block_main(MainBlock b) {
  if (b == MainBlock::sema_a_taken) {
    ASSERT_EQ(kernel_call(ps2::kernel::sys_poll_sema, rd32(kSemaA)), static_cast<i32>(rd32(kSemaA)));
    g_unblock = +[] { signal(rd32(kSemaA), false); };
  } else {
    wr32(kPending, 1);
    g_unblock = +[] { wr32(kPending, 0); };
  }
}

TEST_F(U11DiscE2e, RefusedStreamRequestsDeliverNothingAndTheLoopAsksAgain) {
  struct Case {
    const char* what;
    u32 loop;
    MainBlock block;
    int refusals;  // 0: blocked for the whole read
    u32 want;
    std::vector<int> sema_at_lock;  // semaphore A's count as each request began
    int sema_after;
  };
  const Case cases[] = {
      {"one request, semaphore A taken: 0 sectors, error 0", 0, MainBlock::sema_a_taken, 0, 0, {0}, 0},
      {"one request, a call in flight", 0, MainBlock::call_in_flight, 0, 0, {1}, 1},
      {"looping, semaphore A taken for two requests", 1, MainBlock::sema_a_taken, 2, 2, {0, 0, 1}, 1},
      {"looping, a call in flight for two requests", 1, MainBlock::call_in_flight, 2, 2, {1, 1, 1}, 1},
  };
  const u32 dest = kDest + 3;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    testsupport::StderrCapture quiet;
    const MachineRun o = checked_machine(kStreamRead, {[&](EeContext& c) {
      started_stream(c, file_lsn);
      block_main(k.block);
      g_refusals_left = k.refusals;
      std::memset(ram(dest - 0x10), kFill, 0x1020);
      args(c, {2, dest, k.loop, kErrWord});
    }, {layer_memory(), stack_memory()}, kDiscWrites});
    const u64 charged[] = {195, 195, 2889, 2889};
    EXPECT_EQ(o.cycles, charged[&k - cases]) << kWholeRun;
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
    EXPECT_EQ(rd32(kErrWord), 0u) << "a refusal is no error";
    EXPECT_EQ(g_sema_a_at_lock, k.sema_at_lock) << "one lock per request";
    EXPECT_EQ(sema_count(kSemaA), k.sema_after) << "a refused request gives back nothing it did not take";
    if (k.want != 0) {
      EXPECT_EQ(std::memcmp(ram(dest), sector(file_lsn), 2 * 2048), 0);
      expect_sent({0, 2, dest, 2}, kDefaultBytes);
      EXPECT_EQ(cdvdfsv_state().stream_pos, file_lsn + 2);
    } else {
      EXPECT_EQ(first_unfilled(dest, 2 * 2048), 2 * 2048u);
      expect_sent({file_lsn, 0, 0, 1}, kCallerBytes);
      EXPECT_EQ(cdvdfsv_state().stream_pos, file_lsn) << "the stream did not move";
    }
    EXPECT_EQ(*ram(dest - 1), kFill);
    EXPECT_EQ(*ram(dest + 2 * 2048), kFill);
  }
}

}  // namespace
