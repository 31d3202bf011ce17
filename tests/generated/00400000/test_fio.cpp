// The file I/O client of unit 0x400000 over the real RPC client, SIF and
// kernel. Server 0x80000001 is the test's own file server (it records every
// request and splits reads the way an IOP server does, with the unaligned
// head and tail in the read-end record), or the runtime's file server on a
// disc image made with genisoimage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disc/image.h"
#include "sif/sif.h"
#include "sif/sif_rpc.h"
#include "sif/sif_servers.h"
#include "tests/disc/iso_tools.h"
#include "tests/generated/common/file_client_machine.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace fio_machine;
using L = kit::UnitInfo<0x3FC000>;
using U = kit::UnitInfo<0x400000>;
namespace sif = ps2::sif;

// The client's words.
constexpr u32 kFlag = 0x4F5674, kReqBuf = 0x1FCA440, kAnswer = 0x1FCA880, kReadEnd = 0x1FCA8C0,
              kSlots = 0x1FCA950, kClient = 0x1FCAA50, kPool = 0x1FC8C00;
// Routines.
constexpr u32 kAlloc = 0x4031D0, kSlot = 0x403240, kInit = 0x403268, kReset = 0x403350, kOpen = 0x403360,
              kClose = 0x4034B8, kLseek = 0x403570, kReadEndFn = 0x403650, kRead = 0x4036E0, kWrite = 0x403810,
              kStatus = 0x403990;
// The read test counts entries into this routine to tell how many cache walks one call made.
constexpr u32 kDcache = 0x4022C0;

// Guest addresses of the tests' own path, data buffer and status word. They lie far enough apart
// that the 2000-character name and the 0x2000 bytes of canary around the reads do not overlap.
constexpr u32 kName = 0x1E0000, kBuf = 0x1D0000, kResult = 0x1E8000;

// ---- the test's file server ------------------------------------------------------------------

struct Request {
  // The size is kept as the client gave it, while the copied bytes stop at 0x440, so a size check
  // still sees the full value of a longer block.
  u32 fno;
  u32 size;
  std::vector<u8> bytes;  // the send block as the server got it
  // Gives 0 for a word that does not fit wholly inside the copied block, so a request shorter than
  // expected shows up as a failed comparison and not as a read past the vector.
  u32 word(u32 off) const {
    u32 v = 0;
    if (off + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + off, 4);
    return v;
  }
};

// There is one file and one position for all descriptors, and an open does not rewind it. The
// default open answer of 5 differs from the client's first descriptor, 0, so a test can tell
// whether a request carries the server's number or the slot's.
struct FakeServer {
  std::vector<u8> file;
  u32 pos = 0;
  i32 open_answer = 5;
  i32 close_answer = 0;
  std::vector<Request> requests;
};
// Global because the registered handler receives only the request's arguments. Tests fill it
// beforehand and read the recorded requests from it after the run.
FakeServer g_fs;

// The mask keeps the low 25 bits, so an address seen through the uncached view reaches the same
// RAM: 0x21FCA8C0 and 0x1FCA8C0 both give 0x1FCA8C0.
void put(u32 addr, u32 v) { wr32(addr & 0x1FFFFFF, v); }

// Records the request before acting on it, so refused and unknown functions are logged too. The
// answer goes into the first word of the receive buffer, where the client picks it up.
bool serve(u32 fno, u32 buf, u32 size, u32 rbuf, u32) {
  Request r{fno, size, std::vector<u8>(ram(buf & 0x1FFFFFF), ram(buf & 0x1FFFFFF) + std::min<u32>(size, 0x440))};
  g_fs.requests.push_back(r);
  i32 answer = 0;
  switch (fno) {
    case 0:
      answer = g_fs.open_answer;
      break;
    case 1:
      answer = g_fs.close_answer;
      break;
    // Only the whole 16-byte lines go straight to the destination; the client's read-end function
    // must copy the rest. For a destination ending in 5 and 50 available bytes, the head is 11,
    // the tail is (50 - 11) & 15 = 7 and the middle is 32.
    case 2: {
      const u32 dst = r.word(4), n = r.word(8), rec = r.word(0xC);
      // The inner minimum keeps the subtraction from wrapping when the position is past the end,
      // so such a read has 0 bytes available.
      const u32 avail = std::min<u32>(n, static_cast<u32>(g_fs.file.size()) - std::min<u32>(g_fs.pos, static_cast<u32>(g_fs.file.size())));
      const u8* from = g_fs.file.data() + g_fs.pos;
      // The outer mask turns the 16 of an aligned destination into 0. A short read can end inside
      // the head: at alignment 3 with 10 bytes left, the head is 10, not 13, and the middle and
      // tail are 0.
      const u32 head = std::min<u32>(avail, (16 - (dst & 15)) & 15);
      const u32 tail = (avail - head) & 15;
      const u32 mid = avail - head - tail;
      std::memcpy(ram((dst + head) & 0x1FFFFFF), from + head, mid);
      // The record holds the two counts, then the two destination addresses, then 64 bytes of room
      // for the head at 0x10 and for the tail at 0x50. The read-end function relies on exactly
      // this layout.
      put(rec, head);
      put(rec + 4, tail);
      put(rec + 8, dst);
      put(rec + 0xC, dst + head + mid);
      std::memcpy(ram((rec + 0x10) & 0x1FFFFFF), from, head);
      std::memcpy(ram((rec + 0x50) & 0x1FFFFFF), from + head + mid, tail);
      // The position moves by what was delivered, not by what was asked, so a read at the end of
      // the file leaves it there.
      g_fs.pos += avail;
      answer = static_cast<i32>(avail);
      break;
    }
    // A write is answered with its full size and the file stays as it was; the tests look at the
    // request instead.
    case 3:
      answer = static_cast<i32>(r.word(8));
      break;
    case 4: {
      const i32 off = static_cast<i32>(r.word(4));
      const u32 whence = r.word(8);
      // A whence other than 0 or 1 counts from the end. The sum is made in 64 bits so that a
      // negative result is still negative when it is clamped to 0, and a seek past the end stops
      // at the file size.
      const i64 base = whence == 0 ? 0 : whence == 1 ? g_fs.pos : static_cast<i64>(g_fs.file.size());
      g_fs.pos = static_cast<u32>(std::clamp<i64>(base + off, 0, static_cast<i64>(g_fs.file.size())));
      answer = static_cast<i32>(g_fs.pos);
      break;
    }
    default:
      answer = -1;
  }
  put(rbuf, static_cast<u32>(answer));
  return true;
}

// Since 131 * 256 is a multiple of 256, the first term alone would repeat every 256 bytes; adding
// i >> 8 shifts each block by one, so data from the wrong block is noticed. With seed 3, byte 0 is
// 21 and byte 256 is 22.
std::vector<u8> pattern(u32 n, u32 seed) {
  std::vector<u8> v(n);
  for (u32 i = 0; i < n; ++i) v[i] = static_cast<u8>((i * 131 + seed * 7 + (i >> 8)) & 0xFF);
  return v;
}

// The terminator is copied as well, because the memory behind the name may hold a fill pattern or
// an older, longer name.
void name_at(u32 addr, const std::string& s) {
  std::memcpy(ram(addr), s.c_str(), s.size() + 1);
}

// The machine with the test's server in place of the runtime's.
void with_server(EeContext&) {
  // The file contents and the prepared answers are left alone, so a test may set them before the
  // machine is built. The position is cleared, so a test that wants another one sets it after this
  // call.
  g_fs.pos = 0;
  g_fs.requests.clear();
  sif::register_server(sif::kFileioServer, serve);
}

// The machine with the test's server and one file open as descriptor 0.
void with_open_file(EeContext& c, u32 flags = 0) {
  with_server(c);
  name_at(kName, "host:data.bin");
  // This open also runs the client's set-up, which later calls need in order not to be refused.
  // The slot then holds whatever open_answer was, 5 unless the test changed it.
  EXPECT_EQ(guest(kOpen, {kName, flags}), 0);
  // Dropping the open request makes requests[0] the first one of the call under test.
  g_fs.requests.clear();
}

// Every test starts with a new server state, since g_fs outlives the single test, and the harness
// is reset afterwards so that a run does not leak into the next.
class U11Fio : public UnitTest<0x3FC000, 0x400000, 0x3F0000, 0x404000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    g_fs = FakeServer{};
  }
  void TearDown() override { harness::reset_run(); }
};

// ---- open ------------------------------------------------------------------------------------

struct OpenCase {
  // The sent size is 4 bytes of flags, the name cut to 1023 characters, and its terminator:
  // "host:x" gives 4 + 6 + 1 = 11, and the long name gives 4 + 1023 + 1 = 1028. The slot keeps the
  // caller's flags with 0x10000000 set, while the top four bits are not sent.
  const char* what;
  std::string name;
  u32 flags;
  u32 sent_flags;
  u32 sent_size;
  u32 slot_flags;
  std::string sent_name;
};

// Each case starts on a machine whose client is not set up, so the one open has to bind, free the
// slots, take slot 0 and send the request.
TEST_F(U11Fio, OpenBindsOnceSendsTheNameAndFlagsAndFillsTheSlot) {
  const std::string long_name(2000, 'n');
  const OpenCase cases[] = {
      {"read only", "cdrom0:\\DATA\\A.BIN;1", 1, 1, 25, 0x10000001, "cdrom0:\\DATA\\A.BIN;1"},
      {"no wait", "host:x", 0x8000, 0x8000, 11, 0x10008000, "host:x"},
      {"local bits kept, not sent", "host:y", 0xF0000001, 1, 11, 0xF0000001, "host:y"},
      {"a 2000-character name", long_name, 0x601, 0x601, 1028, 0x10000601, long_name.substr(0, 1023)},
      {"an empty name", "", 2, 2, 5, 0x10000002, ""},
  };
  for (const OpenCase& k : cases) {
    SCOPED_TRACE(k.what);
    g_fs = FakeServer{};
    // An answer other than the default 5 shows that the slot stores what the server said.
    g_fs.open_answer = 9;
    const MachineRun o = checked_machine(kOpen, {[&k](EeContext& c) {
      with_server(c);
      // The fill makes the bytes after the name non-zero, so a copy that missed the terminator
      // would bring them into the request.
      std::memset(ram(kName), 0x33, 0x1000);
      name_at(kName, k.name);
      args(c, {kName, k.flags});
    }, {layer_memory(), stack_memory()}});
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u) << "descriptor 0";
    ASSERT_EQ(g_fs.requests.size(), 1u);
    const Request& r = g_fs.requests[0];
    EXPECT_EQ(r.fno, 0u);
    EXPECT_EQ(r.size, k.sent_size);
    EXPECT_EQ(r.word(0), k.sent_flags);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.bytes.data() + 4)), k.sent_name);
    EXPECT_EQ(rd32(kSlots), 9u) << "the server's descriptor";
    EXPECT_EQ(rd32(kSlots + 4), k.slot_flags);
    // Slot 0 is left out because the open has just taken it.
    for (u32 i = 1; i < 16; ++i) EXPECT_EQ(rd32(kSlots + 16 * i + 4), 0u) << "slot " << i << " freed by the set-up";
    EXPECT_EQ(rd32(kFlag), 1u);
    EXPECT_EQ(rd32(kClient + 0x24), sif::kFileioServer ^ sif::kHandleMask) << "bound";
    EXPECT_EQ(times(o.probes, kInit), 1u);
    // The saved registers are expected to be 0 as they were on entry, and sp back at its start, so
    // a frame restored from the wrong offsets fails here.
    for (u32 r2 : {s0, s1, s2, s3, s4}) EXPECT_EQ(o.ctx.gpr[r2].lo, 0u) << "saved register " << r2;
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// Four outcomes that differ in what happens to the slot: a negative server answer frees it,
// descriptor 0 keeps it, a full table takes none, and a call that could not be sent leaves the
// reservation standing.
TEST_F(U11Fio, OpenFailuresFreeOrKeepTheSlotAsTheyShould) {
  // The server's negative answer frees the slot again.
  {
    const MachineRun o = run_machine(kOpen, {[](EeContext& c) {
      with_server(c);
      g_fs.open_answer = -2;
      name_at(kName, "host:none");
      args(c, {kName, 1});
    }, {}});
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), -2);
    EXPECT_EQ(rd32(kSlots + 4), 0u);
  }
  // The server's descriptor 0 is a good one: the slot (here the second) is kept.
  {
    const MachineRun o = run_machine(kOpen, {[](EeContext& c) {
      with_server(c);
      g_fs.open_answer = 5;
      name_at(kName, "host:zero");
      // The first open takes slot 0 with server descriptor 5, so the open under test gets slot 1
      // and its server descriptor 0 cannot be mistaken for the slot number.
      EXPECT_EQ(guest(kOpen, {kName, 1}), 0);
      g_fs.open_answer = 0;
      args(c, {kName, 2});
    }, {}});
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(rd32(kSlots + 16), 0u) << "the server's descriptor";
    EXPECT_EQ(rd32(kSlots + 16 + 4), 0x10000002u);
  }
  // Sixteen opens take every slot; the seventeenth gets -19 without a request.
  {
    const MachineRun o = run_machine(kOpen, {[](EeContext& c) {
      with_server(c);
      g_fs.open_answer = 5;
      name_at(kName, "host:f");
      for (u32 i = 0; i < 16; ++i) EXPECT_EQ(guest(kOpen, {kName, 1}), static_cast<i64>(i));
      // Clearing here makes an empty list after the run mean that the seventeenth open sent
      // nothing.
      g_fs.requests.clear();
      args(c, {kName, 1});
    }, {}});
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), -19);
    EXPECT_TRUE(g_fs.requests.empty());
    // A further allocation still finds nothing, so the refused open did not free one of the
    // sixteen slots.
    EXPECT_EQ(guest(kAlloc), 0);
  }
  // A call that fails (every request packet in use) leaves the slot reserved.
  {
    const MachineRun o = run_machine(kOpen, {[](EeContext& c) {
      with_server(c);
      // The set-up has to come before the packets are marked, since its bind needs a free packet
      // too; otherwise the open would fail in the set-up and not in its call.
      EXPECT_EQ(guest(kInit), 0);
      for (u32 i = 0; i < 32; ++i) wr32(kPool + 64 * i + 0x10, 5);
      name_at(kName, "host:f");
      args(c, {kName, 1});
    }, {}});
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), -1);
    // The bare 0x10000000 is the mark of the allocation. The caller's flag 1 is missing because
    // the open gave up before storing the flags; a finished open would have left 0x10000001.
    EXPECT_EQ(rd32(kSlots + 4), 0x10000000u);
    EXPECT_TRUE(g_fs.requests.empty());
  }
}

// ---- the set-up ------------------------------------------------------------------------------

// A server that is not there yet: the bind is answered with server address
// 0, the set-up waits and binds again until the server has registered.
TEST_F(U11Fio, InitBindsAgainAfterAWaitUntilTheServerIsThere) {
  // The machine is driven in turns here, not in one run, because the server has to be registered
  // between the first bind and the second.
  harness::reset_run();
  EeContext& c = ps2::live_context;
  fresh_machine(c);
  sif::state.servers.erase(sif::kFileioServer);
  // The stale fill makes sure that the bind's result is written into the client block and not
  // merely found there.
  std::memset(ram(kClient), 0x5A, 0x40);
  // Probes are counted from this index on, so entries logged earlier do not count as binds or
  // waits.
  const std::size_t first = harness::probes().size();
  c.gpr[ra].lo = 0x1000;
  c.pc = kInit;
  testsupport::StderrCapture err;
  auto waited = [first] {
    const auto& p = harness::probes();
    return std::count(p.begin() + static_cast<std::ptrdiff_t>(first), p.end(), 0x403298u) > 0;
  };
  // The later turns start inside the frames of the set-up and its bind.
  const Spans frames = {{kSp - 0x100, 0x100}};
  // Short turns stop soon after the first bind has come back empty. The limit of 400 turns ends
  // the test with a failure if that point is not reached.
  for (int i = 0; i < 400 && !waited(); ++i) drive(harness::Mode::plain, 1000, frames);
  ASSERT_TRUE(waited()) << "the first bind came back without a server";
  with_server(c);
  ASSERT_TRUE(drive(harness::Mode::plain, 2000000, frames));
  const std::vector<u32> probes(harness::probes().begin() + static_cast<std::ptrdiff_t>(first), harness::probes().end());
  EXPECT_EQ(c.gpr[v0].lo, 0u);
  EXPECT_EQ(times(probes, 0x4029A8), 2u) << "bound twice";
  EXPECT_EQ(times(probes, 0x403288), 1u) << "one wait";
  EXPECT_EQ(rd32(kClient + 0x24), sif::kFileioServer ^ sif::kHandleMask);
  EXPECT_EQ(rd32(kFlag), 1u);
  for (u32 i = 0; i < 16; ++i) EXPECT_EQ(rd32(kSlots + 16 * i + 4), 0u) << "slot " << i;
  // 0xA5A5A5A5 is what the fresh machine's memory holds there: the set-up clears the flags word of
  // a slot, which alone marks it free, and does not write the descriptor.
  EXPECT_EQ(rd32(kSlots), 0xA5A5A5A5u) << "descriptors are left alone";
  bool timed_out = false;
  for (const std::string& l : err.lines()) timed_out = timed_out || l == "[sif] bind to 0x80000001 timed out";
  EXPECT_TRUE(timed_out);
}

TEST_F(U11Fio, InitBindsFreesEverySlotAndSetsTheFlag) {
  const MachineRun o = checked_machine(kInit, {[](EeContext& c) {
    with_server(c);
    std::memset(ram(kClient), 0x5A, 0x40);
  }, {layer_memory(), stack_memory()}});
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(rd32(kFlag), 1u);
  for (u32 i = 0; i < 16; ++i) {
    EXPECT_EQ(rd32(kSlots + 16 * i + 4), 0u) << "slot " << i;
    EXPECT_EQ(rd32(kSlots + 16 * i), 0xA5A5A5A5u) << "descriptor " << i << " left alone";
  }
  EXPECT_EQ(rd32(kClient + 0x24), sif::kFileioServer ^ sif::kHandleMask);
  EXPECT_EQ(times(o.probes, 0x403288), 0u) << "no wait when the first bind finds the server";
  for (u32 r : {s0, s1}) EXPECT_EQ(o.ctx.gpr[r].lo, 0u);
}

// The counts cover the first slot, one in the middle, the last one and a full table. With 5 taken,
// the result is kSlots + 80; with 16 it is 0, which callers take as no slot.
TEST_F(U11Fio, AllocSlotTakesTheFirstFreeSlotUnderDi) {
  for (u32 taken : {0u, 5u, 15u, 16u}) {
    SCOPED_TRACE(taken);
    const MachineRun o = checked_machine(kAlloc, {[taken](EeContext&) {
      for (u32 i = 0; i < 16; ++i) wr32(kSlots + 16 * i + 4, i < taken ? 0x10000001 : 0);
    }, {{ram(kSlots), 0x100}}});
    EXPECT_EQ(r32(o.ctx, v0), taken < 16 ? kSlots + 16 * taken : 0u);
    if (taken < 16) {
      EXPECT_EQ(rd32(kSlots + 16 * taken + 4), 0x10000000u);
    }
    // Interrupts are enabled again on both ways out, with a slot found and with none.
    EXPECT_EQ(o.ctx.cop0[kCop0Status] & kStatusEie, kStatusEie);
  }
}

TEST_F(U11Fio, StatusQueryOneInEveryMode) {
  const MachineRun o = checked_machine(kStatus, {[](EeContext& c) {
    // Flag 0x8000 makes the read return without waiting, so the status call runs while the request
    // is still open.
    with_open_file(c, 0x8000);
    g_fs.file = pattern(40, 2);
    // At alignment 1, a read of 20 bytes is a head of 15 and a tail of 5, with no middle. The call
    // gives 0 because it does not wait for the count.
    EXPECT_EQ(guest(kRead, {0, kBuf + 1, 20}, {{kBuf + 1, 20}}), 0);
    wr32(kResult, 0xAAAA);
    args(c, {0, 1, kResult});
  }, {layer_memory(), {ram(kResult), 4}}});
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(rd32(kResult), 1u) << "the read is still in flight";
  EXPECT_EQ(times(o.probes, 0x402D10), 1u);
}

TEST_F(U11Fio, InitGivesMinusOneWhenTheBindFails) {
  const MachineRun o = checked_machine(kInit, {[](EeContext& c) {
    with_server(c);
    EXPECT_EQ(guest(0x402370), 1);
    for (u32 i = 0; i < 32; ++i) wr32(kPool + 64 * i + 0x10, 5);
  }, {layer_memory(), stack_memory()}});
  EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), -1);
  // The flag stays 0, so the next open runs the set-up again instead of using a client that is not
  // bound.
  EXPECT_EQ(rd32(kFlag), 0u);
  EXPECT_EQ(rd32(kSlots + 4), 0xA5A5A5A5u) << "the slots are not touched";
}

// ---- the common refusals ------------------------------------------------------------------

TEST_F(U11Fio, EveryCallBeforeTheFirstOpenAndEveryBadDescriptorIsRefused) {
  // The descriptor is left out of the list because each part of the test puts its own in front.
  struct Call {
    u32 start;
    std::vector<u32> rest;  // the arguments after the descriptor
  };
  const Call calls[] = {{kClose, {}}, {kLseek, {0, 0}}, {kRead, {kBuf, 16}}, {kWrite, {kBuf, 16}},
                        {kStatus, {0, kResult}}};
  for (const Call& k : calls) {
    SCOPED_TRACE(testing::Message() << std::hex << "0x" << k.start);
    // Not initialised: -1, even for a descriptor that looks open.
    {
      const MachineRun o = checked_machine(k.start, {[&k](EeContext& c) {
        with_server(c);
        // With this slot in place, a routine that looked at the descriptor before the initialised
        // flag would go on and send a request.
        wr32(kSlots + 4, 0x10000001);
        std::vector<u32> a{0};
        a.insert(a.end(), k.rest.begin(), k.rest.end());
        args(c, a);
      }, {layer_memory()}});
      EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), -1);
      EXPECT_TRUE(g_fs.requests.empty());
    }
    // Initialised: descriptors 16, -1 and a free slot give -9.
    for (u32 d : {16u, 0xFFFFFFFFu, 3u}) {
      const MachineRun o = run_machine(k.start, {[&k, d](EeContext& c) {
        with_open_file(c);
        std::vector<u32> a{d};
        a.insert(a.end(), k.rest.begin(), k.rest.end());
        args(c, a);
      }, {}});
      ASSERT_TRUE(o.finished);
      EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), -9) << "descriptor " << static_cast<i32>(d);
      EXPECT_TRUE(g_fs.requests.empty());
    }
  }
  // The lookup checks the range alone and gives an address even for a free slot, so each routine
  // has to test the slot's flags itself.
  EXPECT_EQ(guest(kSlot, {15}), static_cast<i64>(kSlots + 0xF0));
  EXPECT_EQ(guest(kSlot, {16}), 0);
}

// ---- read ---------------------------------------------------------------------------------

// Reads with every alignment of the destination and the sizes around a
// 16-byte line give the file's bytes and touch nothing around them.
TEST_F(U11Fio, ReadsGiveTheFilesBytesAtEveryAlignmentAndSize) {
  g_fs.file = pattern(9000, 3);
  // The reads run inside the machine's preparation, where many guest calls can follow each other
  // on one open file; the reset is just a short routine to end the run with.
  const MachineRun o = run_machine(kReset, {[](EeContext& c) {
    with_open_file(c);
    for (u32 size : {0u, 1u, 15u, 16u, 17u, 64u, 3001u}) {
      for (u32 align = 0; align < 16; ++align) {
        SCOPED_TRACE(testing::Message() << "size " << size << ", alignment " << align);
        const u32 at = kBuf + 0x40 + align;
        std::memset(ram(kBuf), 0xEE, 0x2000);
        // The offset stays below 4000, so even the longest read ends before byte 7001 of the 9000
        // and none comes back short. Mixing in size and alignment gives neighbouring cases
        // different data.
        const u32 from = (size * 7 + align * 13) % 4000;
        EXPECT_EQ(guest(kLseek, {0, from, 0}), static_cast<i64>(from));
        EXPECT_EQ(guest(kRead, {0, at, size}, {{at, size}}), static_cast<i64>(size));
        // The head and tail reach the buffer through the client's end function, so the bytes are
        // compared only once the client's first word shows that no request is open.
        settle([] { return rd32(kClient) == 0; });
        ASSERT_EQ(std::memcmp(ram(at), g_fs.file.data() + from, size), 0);
        // The 0x40 bytes before the destination and the rest of the 0x2000 after it must keep the
        // fill, which catches a whole line being written where only a head or tail belongs.
        for (u32 a = kBuf; a < at; ++a) ASSERT_EQ(*ram(a), 0xEE) << std::hex << a;
        for (u32 a = at + size; a < kBuf + 0x2000; ++a) ASSERT_EQ(*ram(a), 0xEE) << std::hex << a;
        // The request: descriptor, buffer, size and the read-end record.
        const Request& r = g_fs.requests.back();
        EXPECT_EQ(r.fno, 2u);
        EXPECT_EQ(r.size, 16u);
        EXPECT_EQ(r.word(0), 5u);
        EXPECT_EQ(r.word(4), at);
        EXPECT_EQ(r.word(8), size);
        EXPECT_EQ(r.word(0xC), kReadEnd);
      }
    }
  }, {}});
  EXPECT_TRUE(o.finished);
  // Seven sizes at 16 alignments make 224 requests, so a read of 0 bytes goes to the server as
  // well.
  EXPECT_EQ(g_fs.requests.size(), 7u * 16 * 2) << "a seek and a read each";
}

TEST_F(U11Fio, ReadWalksTheCacheUnlessBit29AndShortReadsGiveTheCount) {
  g_fs.file = pattern(100, 1);
  for (u32 flags : {1u, 0x20000001u}) {
    SCOPED_TRACE(testing::Message() << std::hex << flags);
    const MachineRun o = checked_machine(kRead, {[flags](EeContext& c) {
      with_open_file(c, flags);
      // From position 90 of 100, a read of 40 bytes gets 10. At alignment 3 all 10 fall into the
      // head, so the data arrives through the record alone.
      EXPECT_EQ(guest(kLseek, {0, 90, 0}), 90);
      std::memset(ram(kBuf), 0, 0x100);
      args(c, {0, kBuf + 3, 40});
    }, {layer_memory(), stack_memory(), {ram(kBuf), 0x100}}, {{kBuf + 3, 40}}});
    EXPECT_EQ(o.ctx.gpr[v0].lo, 10u) << "ten bytes were left";
    // The buffer walk, the record, the request, and the RPC layer's own walks.
    const u32 own = flags & 0x20000000 ? 2 : 3;
    // Bit 29 in the open flags drops just the walk over the data buffer: 6 walks without it, 5
    // with it. The record and the request are still walked.
    EXPECT_EQ(times(o.probes, kDcache), own + 3) << "and the call's send block, answer word and packet";
    EXPECT_EQ(times(o.probes, kReadEndFn), 1u);
  }
}

// The read-end function alone: the counts are read again before every byte,
// a count of 0 or less copies nothing.
TEST_F(U11Fio, ReadEndCopiesHeadAndTailThroughTheUncachedRecord) {
  // The counts are signed because the loop has to treat -1 as nothing to copy, not as a very large
  // number.
  struct Case {
    i32 head, tail;
  };
  // 64 and 64 fill both areas of the record to their ends, more than the 15 bytes an unaligned
  // edge can need.
  for (const Case k : {Case{0, 0}, Case{5, 0}, Case{0, 9}, Case{15, 15}, Case{-1, 3}, Case{64, 64}}) {
    SCOPED_TRACE(testing::Message() << k.head << "/" << k.tail);
    const harness::Outcome o = harness::checked_run(kReadEndFn, [&k] {
      harness::Setup s;
      s.init = [&k](EeContext& c) {
        std::memset(ram(kBuf), 0, 0x200);
        wr32(kReadEnd, static_cast<u32>(k.head));
        wr32(kReadEnd + 4, static_cast<u32>(k.tail));
        wr32(kReadEnd + 8, kBuf + 1);
        wr32(kReadEnd + 0xC, kBuf + 0x101);
        // One rising sequence runs through both areas, so the head begins with 0x80 and the tail,
        // 64 bytes on, with 0xC0. A byte taken from the wrong area or offset has the wrong value.
        for (u32 i = 0; i < 128; ++i) *ram(kReadEnd + 0x10 + i) = static_cast<u8>(0x80 + i);
        c.gpr[a0].lo = kReadEnd;
      };
      s.memory = {{ram(kBuf), 0x200}};
      // The head and tail bytes, at the two addresses the record names.
      s.writes = {{kBuf + 1, static_cast<u32>(std::max(k.head, 0))},
                  {kBuf + 0x101, static_cast<u32>(std::max(k.tail, 0))}};
      return s;
    }());
    // Placed layout of the unit as written: eight per byte copied.
    const auto part = [](i32 n, u64 setup) { return n > 0 ? setup + 8u * static_cast<u64>(n) : 0u; };
    // A part with no bytes costs nothing beyond the fixed 10. Head 5 and tail 0 give 10 + 7 + 40 =
    // 57; head -1 and tail 3 give 10 + 3 + 24 = 37.
    EXPECT_EQ(o.cycles, 10u + part(k.head, 7) + part(k.tail, 3));
    // The loop goes on past the counts to 0x80 bytes, so bytes copied beyond the head or tail are
    // found too.
    for (i32 i = 0; i < 0x80; ++i) {
      EXPECT_EQ(*ram(kBuf + 1 + i), i < k.head ? 0x80 + i : 0) << "head byte " << i;
      EXPECT_EQ(*ram(kBuf + 0x101 + i), i < k.tail ? 0xC0 + i : 0) << "tail byte " << i;
    }
    EXPECT_EQ(o.ctx.gpr[a0].lo, kReadEnd | 0x20000000u) << "through the uncached view";
  }
}

// The paths that make no request run through the harness alone, with their
// charges compared across the modes: slot lookup and allocation, the reset,
// the refusals of every routine, an open without a free slot, a status query
// and an init whose bind finds no free packet.
TEST_F(U11Fio, PathsWithoutARequest) {
  struct Case {
    const char* what;
    u32 start;
    std::vector<u32> args;
    u32 flag;        // the client's initialised flag
    u32 slots_used;  // slots 0..slots_used-1 taken (flags word 0x10000000)
    i64 v0;
    std::vector<harness::Span> writes;
    u64 cycles;
  };
  // The allocation may store into the flags words of the slots; the descriptors beside them are
  // not in the list.
  std::vector<harness::Span> slot_flags;
  for (u32 i = 0; i < 16; ++i) slot_flags.push_back({kSlots + 16 * i + 4, 4});
  const Case cases[] = {
      {"alloc: the first free slot", kAlloc, {}, 1, 3, kSlots + 48, slot_flags, 40},
      {"alloc: none free", kAlloc, {}, 1, 16, 0, {}, 118},
      {"slot 15", kSlot, {15}, 1, 0, kSlots + 240, {}, 9},
      {"slot 16", kSlot, {16}, 1, 0, 0, {}, 5},
      {"reset", kReset, {}, 1, 0, 0, {{kFlag, 4}}, 4},
      {"open without a free slot", kOpen, {kName, 0}, 1, 16, -19, {}, 144},
      {"close before the first open", kClose, {0}, 0, 1, -1, {}, 30},
      {"seek on a free slot", kLseek, {2, 0, 0}, 1, 1, -9, {}, 39},
      {"read on a bad descriptor", kRead, {16, kBuf, 4}, 1, 1, -9, {}, 34},
      {"write on a free slot", kWrite, {3, kBuf, 4}, 1, 1, -9, {}, 46},
      {"status, query 1: nothing in flight", kStatus, {0, 1, kResult}, 1, 1, 0, {{kResult, 4}}, 48},
      {"status, query 0: the last answer", kStatus, {0, 0, kResult}, 1, 1, 0x77, {}, 37},
      {"init: no free packet for the bind", kInit, {}, 0, 0, -1, {{kClient + 0x10, 4}, {kClient + 0x24, 4}}, 77},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    harness::Setup s;
    s.init = [&k](EeContext& c) {
      fresh_machine(c);
      wr32(0x4F5670, 1);  // the RPC layer set up
      wr32(kFlag, k.flag);
      // The 64-bit store sets both words of a slot at once: the low half is descriptor 0 and the
      // high half is the flags word 0x10000000. Slots from slots_used on are free.
      for (u32 i = 0; i < 16; ++i) wr64(kSlots + 16 * i, i < k.slots_used ? 0x1000000000000000ull : 0);
      for (u32 i = 0; i < 32; ++i) wr32(kPool + 64 * i + 0x10, (i << 16) | 5);  // every request packet in use
      std::memset(ram(kClient), 0, 0x28);
      // Status query 0 gives this word back as the last answer, since the slot's flags lack the
      // no-wait bit 0x8000.
      wr32(kAnswer, 0x77);
      wr32(kResult, 0x5A5A5A5A);
      name_at(kName, "host:x");
      args(c, k.args);
    };
    s.memory = {layer_memory(), {ram(kResult), 4}};
    s.writes = k.writes;
    const harness::Outcome o = harness::checked_run(k.start, s);
    EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), k.v0);
    // The exact charge fixes which path was taken: a full table costs the allocation 118 against
    // 40 for the fourth slot, because it looks at all sixteen.
    EXPECT_EQ(o.cycles, k.cycles) << "placed layout of the unit as written";
    EXPECT_EQ(o.calls.size(), 0u);
    if (k.start == kStatus && k.args[1] == 1) {
      // Query 1 replaces the fill in the result word with 0, as the client has no request open.
      EXPECT_EQ(rd32(kResult), 0u);
    }
  }
}

// ---- write --------------------------------------------------------------------------------

TEST_F(U11Fio, WriteCarriesTheBytesUpToTheNextLineInTheRequest) {
  struct Case {
    // The head is the distance to the next 16-byte line, but no more than the size: offset 7 gives
    // 9, offset 12 gives 4, and offset 1 gives 15, cut to 5 by the size.
    u32 offset, size, head;
  };
  for (const Case k : {Case{7, 100, 9}, Case{0, 100, 0}, Case{1, 5, 5}, Case{15, 1, 1}, Case{8, 0, 0},
                       Case{12, 40, 4}}) {
    SCOPED_TRACE(testing::Message() << "offset " << k.offset << ", size " << k.size);
    const std::vector<u8> data = pattern(128, k.offset);
    const MachineRun o = checked_machine(kWrite, {[&k, &data](EeContext& c) {
      with_open_file(c);
      std::memcpy(ram(kBuf), data.data(), data.size());
      args(c, {0, kBuf + k.offset, k.size});
    }, {layer_memory(), stack_memory()}});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.size) << "the server's answer";
    ASSERT_EQ(g_fs.requests.size(), 1u);
    const Request& r = g_fs.requests[0];
    EXPECT_EQ(r.fno, 3u);
    // The request has a fixed length, four words and a 16-byte area for the head, even when the
    // head is empty.
    EXPECT_EQ(r.size, 32u);
    EXPECT_EQ(r.word(0), 5u);
    // The address and size describe the whole buffer, not the part after the head, so the server
    // has to allow for the bytes it already has.
    EXPECT_EQ(r.word(4), kBuf + k.offset);
    EXPECT_EQ(r.word(8), k.size);
    EXPECT_EQ(r.word(0xC), k.head);
    EXPECT_EQ(std::memcmp(r.bytes.data() + 0x10, data.data() + k.offset, k.head), 0);
    for (u32 r2 : {s0, s1, s2, s3, s4, s5, s6, s7}) EXPECT_EQ(o.ctx.gpr[r2].lo, 0u) << "saved register " << r2;
  }
}

// ---- seek, close, reset ---------------------------------------------------------------------

TEST_F(U11Fio, SeekSendsOffsetAndWhenceAndGivesTheAnswer) {
  g_fs.file = pattern(1000, 2);
  struct Case {
    u32 offset, whence;
    i32 want;
  };
  // The second and third offsets are -10 and -100 as signed words: 50 - 10 = 40 from the position
  // and 1000 - 100 = 900 from the end. The last one goes past the end and is held at 1000.
  for (const Case k : {Case{100, 0, 100}, Case{0xFFFFFFF6, 1, 40}, Case{0xFFFFFF9C, 2, 900}, Case{5000, 0, 1000}}) {
    SCOPED_TRACE(testing::Message() << "whence " << k.whence);
    const MachineRun o = checked_machine(kLseek, {[&k](EeContext& c) {
      with_open_file(c);
      // Set after the open, because preparing the server puts the position back to 0.
      g_fs.pos = 50;
      args(c, {0, k.offset, k.whence});
    }, {layer_memory(), stack_memory()}});
    EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), k.want);
    ASSERT_EQ(g_fs.requests.size(), 1u);
    const Request& r = g_fs.requests[0];
    EXPECT_EQ(r.fno, 4u);
    EXPECT_EQ(r.size, 12u);
    EXPECT_EQ(r.word(0), 5u);
    EXPECT_EQ(r.word(4), k.offset);
    EXPECT_EQ(r.word(8), k.whence);
  }
}

// What decides is whether the request could be sent, not what the server answered to it.
TEST_F(U11Fio, CloseFreesTheSlotOnlyWhenTheCallWentOut) {
  {
    const MachineRun o = checked_machine(kClose, {[](EeContext& c) {
      with_open_file(c);
      // A non-zero answer shows both that the caller gets it unchanged and that the slot is freed
      // all the same.
      g_fs.close_answer = 0x1234;
      args(c, {0});
    }, {layer_memory(), stack_memory()}});
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x1234u);
    EXPECT_EQ(rd32(kSlots + 4), 0u);
    ASSERT_EQ(g_fs.requests.size(), 1u);
    EXPECT_EQ(g_fs.requests[0].fno, 1u);
    EXPECT_EQ(g_fs.requests[0].size, 4u);
    EXPECT_EQ(g_fs.requests[0].word(0), 5u);
  }
  {
    const MachineRun o = run_machine(kClose, {[](EeContext& c) {
      with_open_file(c);
      for (u32 i = 0; i < 32; ++i) wr32(kPool + 64 * i + 0x10, 5);
      args(c, {0});
    }, {}});
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), -1);
    // The file was opened with flags 0, so the slot's word is the bare in-use mark, and its server
    // descriptor 5 is kept for another try.
    EXPECT_EQ(rd32(kSlots + 4), 0x10000000u) << "still open";
    EXPECT_EQ(rd32(kSlots), 5u);
  }
}

TEST_F(U11Fio, ResetMakesTheNextOpenBindAgainAndFreeEverySlot) {
  const MachineRun o = run_machine(kOpen, {[](EeContext& c) {
    with_open_file(c);
    // A second open file makes the freeing visible: the last open takes slot 0 again, so slot 1
    // has to be the one that shows it was cleared.
    EXPECT_EQ(guest(kOpen, {kName, 1}), 1);
    EXPECT_EQ(guest(kReset), 0);
    EXPECT_EQ(rd32(kFlag), 0u);
    EXPECT_EQ(guest(kClose, {0}), -1) << "refused until the next open";
    args(c, {kName, 1});
  }, {}});
  ASSERT_TRUE(o.finished);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u) << "slot 0 again";
  EXPECT_EQ(rd32(kSlots + 0x14), 0u) << "slot 1 freed by the new set-up";
  // The run under test is the last open alone, and it needs exactly one set-up because the reset
  // had cleared the flag.
  EXPECT_EQ(times(o.probes, kInit), 1u);
  EXPECT_EQ(rd32(kFlag), 1u);
}

// ---- no-wait mode and status --------------------------------------------------------------

TEST_F(U11Fio, NoWaitRequestsReturnAtOnceAndStatusTellsWhenTheyAreDone) {
  g_fs.file = pattern(200, 4);
  const MachineRun o = run_machine(kRead, {[](EeContext& c) {
    with_open_file(c, 0x8000);
    std::memset(ram(kBuf), 0, 0x100);
    // At alignment 5, 50 bytes split into a head of 11, a middle of 32 and a tail of 7, so the end
    // function has both edges to copy after the call has returned.
    args(c, {0, kBuf + 5, 50});
  }, {}});
  ASSERT_TRUE(o.finished);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u) << "no wait: 0, not the count";
  wr32(kResult, 0xAAAA);
  // This query has to come before the settling below, which lets the request finish.
  EXPECT_EQ(guest(kStatus, {0, 1, kResult}), 0);
  EXPECT_EQ(rd32(kResult), 1u) << "still in flight";
  settle([] { return rd32(kClient) == 0; });
  EXPECT_EQ(guest(kStatus, {0, 1, kResult}), 0);
  EXPECT_EQ(rd32(kResult), 0u) << "answered";
  EXPECT_EQ(std::memcmp(ram(kBuf + 5), g_fs.file.data(), 50), 0) << "head and tail copied by the end function";
  EXPECT_EQ(guest(kStatus, {0, 0, kResult}), 0) << "no-wait slots give 0 for the answer";
  // A seek to 7 and a write of 8 would give 7 and 8 on a waiting slot; here both give 0.
  EXPECT_EQ(guest(kLseek, {0, 7, 0}), 0);
  EXPECT_EQ(guest(kWrite, {0, kBuf, 8}), 0);
}

TEST_F(U11Fio, StatusGivesTheLastAnswerForAWaitingSlot) {
  const MachineRun o = checked_machine(kStatus, {[](EeContext& c) {
    with_open_file(c);
    g_fs.file = pattern(64, 0);
    EXPECT_EQ(guest(kLseek, {0, 33, 0}), 33);
    wr32(kResult, 0xAAAA);
    // Query 2 is neither of the two values tried elsewhere, and it behaves like query 0: it
    // returns the last answer and leaves the result word alone.
    args(c, {0, 2, kResult});
  }, {layer_memory(), stack_memory()}});
  EXPECT_EQ(o.ctx.gpr[v0].lo, 33u);
  EXPECT_EQ(rd32(kResult), 0xAAAAu) << "only query 1 stores";
  EXPECT_EQ(times(o.probes, 0x402D10), 0u);
}

// ---- the runtime's file server on a disc image ----------------------------------------------

class U11FioDisc : public U11Fio {
 protected:
  // The image is built once for all tests of the suite. When the tools are missing or building
  // fails, iso stays or becomes empty, which each SetUp takes as the sign to skip.
  static void SetUpTestSuite() {
    if (!isotools::available()) return;
    const std::string src = isotools::fresh_dir("u11fio_src");
    isotools::write_file(src, "DATA/ONE.BIN", pattern(1, 9));
    isotools::write_file(src, "DATA/SMALL.BIN", pattern(17, 8));
    isotools::write_file(src, "DATA/BIG.BIN", pattern(5000, 7));
    iso = isotools::fresh_dir("u11fio_out") + "/f.iso";
    // A non-empty string from make_iso is an error text, so the path is dropped rather than
    // pointing to an image that may not be usable.
    if (isotools::make_iso(src, iso) != "") iso.clear();
  }
  void SetUp() override {
    U11Fio::SetUp();
    if (iso.empty()) GTEST_SKIP() << "genisoimage or isoinfo missing";
    testsupport::StderrCapture quiet;
    ASSERT_TRUE(ps2::disc::open(iso));
  }
  static std::string iso;
};
std::string U11FioDisc::iso;

// The test's own server is not registered here, so the requests go to the runtime's server and the
// bytes come from the image.
TEST_F(U11FioDisc, OpenReadSeekAndCloseGiveTheFilesBytes) {
  struct File {
    const char* name;
    u32 size, seed;
  };
  for (const File f : {File{"cdrom0:\\DATA\\BIG.BIN;1", 5000, 7}, File{"cdrom0:\\DATA\\SMALL.BIN;1", 17, 8},
                       File{"cdrom0:\\DATA\\ONE.BIN;1", 1, 9}}) {
    SCOPED_TRACE(f.name);
    const std::vector<u8> want = pattern(f.size, f.seed);
    testsupport::StderrCapture quiet;
    const MachineRun o = run_machine(kClose, {[&](EeContext& c) {
      name_at(kName, f.name);
      const i64 fd = guest(kOpen, {kName, 1});
      ASSERT_EQ(fd, 0);
      for (u32 size : {0u, 1u, 15u, 16u, 17u, 4096u}) {
        for (u32 align = 0; align < 16; ++align) {
          // The offset is held at the file size, so the small files are also read at their very
          // end. For the 17-byte file, size 15 at alignment 1 gives 52, cut to 17, and the read
          // must return 0.
          const u32 from = std::min<u32>(f.size, (align * 37 + size) % 700);
          const u32 at = kBuf + 0x40 + align;
          std::memset(ram(kBuf), 0xEE, 0x2000);
          ASSERT_EQ(guest(kLseek, {0, from, 0}), static_cast<i64>(from));
          const u32 n = std::min(size, f.size - from);
          ASSERT_EQ(guest(kRead, {0, at, size}, {{at, size}}), static_cast<i64>(n)) << size << "/" << align;
          settle([] { return rd32(kClient) == 0; });
          ASSERT_EQ(std::memcmp(ram(at), want.data() + from, n), 0) << size << "/" << align;
          // One byte on each side is enough here to show that a short read stops at its count and
          // the head starts at the destination.
          ASSERT_EQ(*ram(at + n), 0xEE);
          ASSERT_EQ(*ram(at - 1), 0xEE);
        }
      }
      // Seek from the position and from the end, then read on.
      EXPECT_EQ(guest(kLseek, {0, 0, 0}), 0);
      // For the 5000-byte file, this goes to 2500, and the next seek, 1666 back from the end, to
      // 3334. The read then asks for 4096 bytes and gets the remaining 1666.
      EXPECT_EQ(guest(kLseek, {0, f.size / 2, 1}), static_cast<i64>(f.size / 2));
      EXPECT_EQ(guest(kLseek, {0, static_cast<u32>(-static_cast<i32>(f.size / 3)), 2}),
                static_cast<i64>(f.size - f.size / 3));
      std::memset(ram(kBuf), 0, 0x2000);
      const u32 rest = f.size / 3;
      EXPECT_EQ(guest(kRead, {0, kBuf + 3, 0x1000}, {{kBuf + 3, 0x1000}}), static_cast<i64>(rest));
      settle([] { return rd32(kClient) == 0; });
      EXPECT_EQ(std::memcmp(ram(kBuf + 3), want.data() + f.size - rest, rest), 0);
      // The close is left to the run itself, so its answer and the freed slot are checked after
      // the lambda.
      args(c, {0});
    }, {}});
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(rd32(kSlots + 4), 0u);
  }
}

TEST_F(U11FioDisc, AMissingFileGivesTheServersAnswerAndFreesTheSlot) {
  testsupport::StderrCapture quiet;
  const MachineRun o = run_machine(kOpen, {[](EeContext& c) {
    name_at(kName, "cdrom0:\\NOPE.BIN;1");
    args(c, {kName, 1});
  }, {}});
  ASSERT_TRUE(o.finished);
  // The server's negative number reaches the caller as it is, sign-extended to 64 bits.
  EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), -2);
  EXPECT_EQ(rd32(kSlots + 4), 0u);
}

// ---- entries --------------------------------------------------------------------------------

TEST_F(U11Fio, WordsWithoutEntriesHoldNoCode) {
  // These words lie just before the next routine's start, so no entry is expected there.
  EXPECT_TRUE(harness::no_code_at({0x403264u, 0x4034B0u, 0x403808u, 0x40398Cu}));
}

TEST_F(U11Fio, EveryEntryOfTheClientStartsAtItsLabelAndEnds) {
  // Every entry is tried as a start of its own, including those in the middle of a routine, which
  // other code can return or branch to. The machine is rebuilt each time, so one entry's stores do
  // not reach the next.
  for (u32 e = kit::entry_of<0x400000>(kAlloc); e <= kit::entry_of<0x400000>(0x4039F0); ++e) {
    const u32 addr = U::addr[e];
    SCOPED_TRACE(testing::Message() << "entry " << e << std::hex << " (0x" << addr << ")");
    harness::reset_run();
    EeContext& c = ps2::live_context;
    fresh_machine(c);
    with_server(c);
    for (u32 r = 1; r < 32; ++r) c.gpr[r].lo = 0;
    // An entry past a routine's start may take down a frame it did not set up, so sp begins 0x400
    // below the usual top to leave room above it.
    c.gpr[sp].lo = kSp - 0x400;
    c.gpr[s0].lo = kClient;  // the set-up's client, for its bind loop
    c.gpr[s1].lo = kSlots;
    c.gpr[s4].lo = kReqBuf;
    const std::size_t first = harness::probes().size();
    c.gpr[ra].lo = 0x1000;
    c.pc = addr;
    testsupport::StderrCapture quiet;
    // Through the registers left 0 an entry stores into the low 8 bytes; the
    // set-up's branch to its bind offsets s0 = kClient once more, as its head
    // would have offset 0x1FD0000; the client's frames (0x40 the largest) lie
    // above the sp it starts with.
    const bool finished =
        drive(harness::Mode::forced_leave, 3000000, {{0, 8}, {kClient - 0x55B0, 0x28}}, 0x40);
    // This must hold before the next line reads the probe at index first.
    ASSERT_GT(harness::probes().size(), first);
    EXPECT_EQ(harness::probes()[first], addr) << "started at its label";
    // A halt counts as an end too, because an entry started without its usual registers need not
    // get back to its caller.
    EXPECT_TRUE(finished || ps2::is_halted()) << "ended";
  }
}

}  // namespace
