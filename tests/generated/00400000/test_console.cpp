// The console over the debug channel (unit 0x400000): the descriptor entry
// points, the channel's set-up, the packing and sending of writes against a
// host model, the event handler's transmit, end-of-send and receive paths
// with its reports, the receive ring and reads, the line-buffered output and
// the serial outputs. The debug-channel wrappers of unit 0x404000 are
// recording stubs scripted to succeed or fail; the output hook of the print
// routines is an entry of the recording unit 0x414000. Every run goes through
// the three harness modes; an entry sweep covers every entry of the console.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "generated/helpers/ee_memory.h"
#include "runtime/cop.h"
#include "runtime/memory.h"
#include "tests/generated/common/fresh_machine.h"
#include "tests/generated/common/stub_calls.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using U = kit::UnitInfo<0x400000>;
using U404 = kit::UnitInfo<0x404000>;
using U414 = kit::UnitInfo<0x414000>;

constexpr u32 kSp = 0x1F0000;
constexpr u32 kBuf = 0x100000;  // the caller's buffer

// Routines.
constexpr u32 kWriteFd = 0x4006E0, kReadFd = 0x400760, kRingInit = 0x400D08, kCommit = 0x400D30,
              kConsume = 0x400D70, kHandler = 0x400DB0, kWrite = 0x400F30, kRead = 0x401080, kInit = 0x401158,
              kSerialPutc = 0x401218, kPutcBuffered = 0x401250, kSerialCrlf = 0x401300, kTtyPrintf = 0x401BD0;
// The debug-channel wrappers.
constexpr u32 kOpen = 0x404328, kSend = 0x404398, kPoll = 0x4043C8, kReceive = 0x4043F0, kTransmit = 0x404428,
              kPuts = 0x4044E0;
constexpr u32 kSmod = 0x40C230, kSdiv = 0x40B988;

// The console's words and buffers.
constexpr u32 kRecord = 0x1FC8650, kRing = 0x1FC8540, kRingData = 0x1FC8550, kPacket = 0x1FC8680,
              kRecv = 0x1FC87C0, kLine = 0x1FC8900;
constexpr u32 kUncached = 0x20000000;
constexpr u32 kOpenFlag = 0x4F5660, kLineIndex = 0x4F5668, kHookWord = 0x4F566C;
constexpr u32 kBusy = kRecord + 0xC;
// Game data: the handler's report formats and the print conversion table.
constexpr u32 kMsgOverflow = 0x5F3DA0, kMsgRecvFail = 0x5F3DC8, kMsgSendFail = 0x5F3DE0, kMsgLeft = 0x5F3DF8;
constexpr u32 kConvTable = 0x5F3E50;
constexpr u32 kSocket = 7;

u32 hook_address() { return U414::addr[1]; }
u64 sx(i64 v) { return static_cast<u64>(v); }  // a 64-bit value as the register holds it
u32 eie(const EeContext& c) { return c.cop0[kCop0Status] & kStatusEie; }

void put(u32 a, const std::string& s) {
  std::memcpy(ram(a), s.data(), s.size());
  *ram(a + static_cast<u32>(s.size())) = 0;
}
std::vector<u8> bytes_at(u32 a, std::size_t n) { return std::vector<u8>(ram(a), ram(a) + n); }

// The conversion table of the print routines, as far as the reports use it.
void put_conversion_table() {
  for (u32 i = 0; i < 73; ++i) wr32(kConvTable + 4 * i, 0x401B58);
  wr32(kConvTable + 4 * ('d' - '0'), 0x4018A8);
  wr32(kConvTable + 4 * ('s' - '0'), 0x401A90);
  wr32(kConvTable + 4 * ('c' - '0'), 0x401B20);
}

// A fresh kernel and event queue (the set-up's FlushCache is a real system
// call), cleared console and data, the hook at the recording unit.
void fresh_machine(EeContext& c) {
  u11_machine::fresh_machine(c, {.sp = kSp});
  std::memset(ram(kSp - 0x1000), 0, 0x1000);
  std::memset(ram(kBuf), 0, 0x1000);
  std::memset(ram(0x1FC8500), 0, 0x500);
  std::memset(ram(0x4F5600), 0, 0x100);
  std::memset(ram(0x5F3D00), 0, 0x300);
  put(kMsgOverflow, "ovf\n");
  put(kMsgRecvFail, "rx fail\n");
  put(kMsgSendFail, "tx fail\n");
  put(kMsgLeft, "left %d\n");
  put_conversion_table();
  wr32(kHookWord, hook_address());
}

// The record, packet header and ring as a successful set-up leaves them.
void opened_channel() {
  wr32(kOpenFlag, 1);
  wr32(kRecord, kSocket);
  wr32(kRecord + 0x10, kPacket | kUncached);
  wr32(kRecord + 0x14, kRecv | kUncached);
  wr32(kRecord + 0x18, kRing);
  wr16(kPacket + 4, 0x210);
  *ram(kPacket + 6) = 0x45;
  *ram(kPacket + 7) = 0x48;
  wr32(kRing, 256);
  wr32(kRing + 8, kRingData);
  wr32(kRing + 0xC, kRingData);
}

// What each routine may write, as the console's description names it: its
// words, the packet (through its uncached alias), the ring, the line buffer,
// the hook word and the serial transmit register.
constexpr harness::Span kOpenFlagW{kOpenFlag, 4}, kRecordW{kRecord, 0x1C}, kPacketW{kPacket | kUncached, 12 + 256},
    kRingW{kRing, 0x10}, kRingDataW{kRingData, 256}, kLineW{kLine, 0x80}, kLineIndexW{kLineIndex, 4},
    kHookW{kHookWord, 4}, kSerialW{0x1000F180, 1};

Spans console_writes(u32 routine) {
  switch (routine) {
    case kWriteFd:  // opens the channel (record, packet header, ring), then sends
    case kReadFd:   // opens the channel, then reads into the caller's buffer
      return {kOpenFlagW, kRecordW, kPacketW, kRingW};
    case kInit:
      return {kRecordW, kPacketW, kRingW};
    case kRingInit:
      return {kRingW};
    case kHandler:  // the record; a complete message goes into the ring
      return {kRecordW, kRingW, kRingDataW};
    case kWrite:
      return {kRecordW, kPacketW};
    case kRead:  // and the caller's buffer
      return {kRingW};
    case kPutcBuffered:
      return {kLineW, kLineIndexW};
    case kTtyPrintf:  // the hook word, and the line buffer it prints into
      return {kHookW, kLineW, kLineIndexW};
    case kSerialPutc:
    case kSerialCrlf:
      return {kSerialW};
    default:  // the ring steps: the caller's ring header, given with the run
      return {};
  }
}

// A run of `routine` on a fresh machine; `args` are the regions its
// arguments name (the caller's buffer, a ring header).
harness::Setup fresh(u32 routine, std::function<void(EeContext&)> more = nullptr, const Spans& args = {}) {
  harness::Setup s = harness::chained(fresh_machine, std::move(more),
                                      {{ram(kSp - 0x1000), 0x1000}, {ram(kBuf), 0x1000}, {ram(0x1FC8500), 0x500},
                                       {ram(0x4F5600), 0x100}});
  s.writes = console_writes(routine);
  s.writes.insert(s.writes.end(), args.begin(), args.end());
  return s;
}

harness::Script answer(i64 v0, std::vector<std::pair<u8*, std::vector<u8>>> writes = {}) {
  harness::Script s;
  s.v0 = sx(v0);
  s.writes = std::move(writes);
  return s;
}
// The poll that completes the send: the handler's clearing of the busy flag.
harness::Script poll_completes() { return answer(0, {{ram(kBusy), {0, 0, 0, 0}}}); }

// The characters the print routines handed to the hook.
std::string hook_text(const harness::Outcome& o) {
  std::string s;
  for (const auto& k : stub_calls_to(o, hook_address())) s.push_back(static_cast<char>(k.a[0]));
  return s;
}

class U11Console : public UnitTest<0x400000, 0x404000, 0x414000, 0x408000, 0x40C000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::script(kOpen, answer(kSocket));
    harness::script(kSend, answer(0));
    harness::script(kPoll, poll_completes());
    harness::script(kReceive, answer(0));
    harness::script(kTransmit, answer(0));
    harness::script(kPuts, answer(0));
    // The reports' one number: a single digit 9 from the library's signed
    // remainder and quotient by 10.
    harness::script(kSmod, answer(9));
    harness::script(kSdiv, answer(0));
  }
  void TearDown() override {
    for (u32 t : {kOpen, kSend, kPoll, kReceive, kTransmit, kPuts, kSmod, kSdiv}) harness::script(t, {});
    harness::reset_run();
  }
};

// ---- descriptors and set-up --------------------------------------------------------------

TEST_F(U11Console, DescriptorsOtherThanTheirOwnAreRefusedWithoutTouchingTheChannel) {
  struct Case {
    u32 routine;
    i64 fd;
  };
  const Case cases[] = {{kWriteFd, 0}, {kWriteFd, 3}, {kWriteFd, -1}, {kReadFd, 1}, {kReadFd, 2}, {kReadFd, -1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.routine << " fd " << std::dec << k.fd);
    const auto o = harness::checked_run(k.routine, fresh(k.routine, [k](EeContext& c) {
      c.gpr[a0].lo = sx(k.fd);
      c.gpr[a1].lo = kBuf;
      c.gpr[a2].lo = 4;
    }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(-1));
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(rd32(kOpenFlag), 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

TEST_F(U11Console, TheFirstWriteOpensTheChannelAndSetsUpRecordPacketAndRing) {
  const auto o = harness::checked_run(kWriteFd, fresh(kWriteFd, [](EeContext& c) {
    put(kBuf, "A\n");
    c.gpr[a0].lo = 2;
    c.gpr[a1].lo = kBuf;
    c.gpr[a2].lo = 2;
  }));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 2u);
  EXPECT_EQ(rd32(kOpenFlag), 1u);
  const auto open = stub_calls_to(o, kOpen);
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].a[0], 0x210u);
  EXPECT_EQ(open[0].a[1], kRecord);
  EXPECT_EQ(open[0].a[2], 0x400DB0u);
  // Record after the send: socket, bytes handed over (the handler's count),
  // receive fill, busy, next byte, receive buffer, ring.
  EXPECT_EQ(rd32(kRecord), kSocket);
  EXPECT_EQ(rd32(kRecord + 4), 15u);
  EXPECT_EQ(rd32(kRecord + 8), 0u);
  EXPECT_EQ(rd32(kRecord + 0xC), 0u);
  EXPECT_EQ(rd32(kRecord + 0x10), kPacket | kUncached);
  EXPECT_EQ(rd32(kRecord + 0x14), kRecv | kUncached);
  EXPECT_EQ(rd32(kRecord + 0x18), kRing);
  EXPECT_EQ(rd32(kRing), 256u);
  EXPECT_EQ(rd32(kRing + 4), 0u);
  EXPECT_EQ(rd32(kRing + 8), kRingData);
  EXPECT_EQ(rd32(kRing + 0xC), kRingData);
  const std::vector<u8> packet = {15, 0, 0, 0, 0x10, 0x02, 0x45, 0x48, 0, 0, 0, 0, 0x41, 0x0D, 0x0A};
  EXPECT_EQ(bytes_at(kPacket, packet.size()), packet);
  const auto send = stub_calls_to(o, kSend);
  ASSERT_EQ(send.size(), 1u);
  EXPECT_EQ(send[0].a[0], kSocket);
  EXPECT_EQ(send[0].a[1], 0x48u);
  EXPECT_EQ(stub_calls_to(o, kPoll).size(), 1u);

  // Open already: the next write goes straight to the send.
  const auto again = harness::checked_run(kWriteFd, fresh(kWriteFd, [](EeContext& c) {
    opened_channel();
    c.gpr[a0].lo = 1;
    c.gpr[a1].lo = kBuf;
    c.gpr[a2].lo = 1;
  }));
  EXPECT_EQ(again.ctx.gpr[v0].lo, 1u);
  EXPECT_TRUE(stub_calls_to(again, kOpen).empty());
  EXPECT_EQ(stub_calls_to(again, kSend).size(), 1u);
}

TEST_F(U11Console, AFailedOpenFailsTheCallAndIsTriedAgainByTheNext) {
  harness::script(kOpen, answer(-1));
  for (u32 routine : {kWriteFd, kReadFd}) {
    const auto o = harness::checked_run(routine, fresh(routine, [routine](EeContext& c) {
      c.gpr[a0].lo = routine == kWriteFd ? 1 : 0;
      c.gpr[a1].lo = kBuf;
      c.gpr[a2].lo = 4;
    }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(-1));
    EXPECT_EQ(rd32(kOpenFlag), 0u);
    EXPECT_EQ(rd32(kRecord), 0xFFFFFFFFu);  // the socket is stored before the test
    EXPECT_EQ(rd32(kRing), 0u);
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, kOpen);
  }
  // The next write on the same memory tries the open again, and succeeds.
  harness::script(kOpen, answer(kSocket));
  harness::Setup again;
  again.writes = console_writes(kWriteFd);
  again.init = [](EeContext& c) {
    put(kBuf, "z");
    c.gpr[sp].lo = kSp;
    c.gpr[a0].lo = 1;
    c.gpr[a1].lo = kBuf;
    c.gpr[a2].lo = 1;
  };
  const auto o = harness::run(kWriteFd, harness::Mode::plain, again);
  EXPECT_TRUE(o.finished);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(stub_calls_to(o, kOpen).size(), 1u);
  EXPECT_EQ(rd32(kOpenFlag), 1u);
  EXPECT_EQ(rd32(kRecord), kSocket);
  // A read after a failed open opens the channel too and goes on to the
  // read itself: a count of 0 takes nothing.
  harness::script(kOpen, answer(-1));
  const auto failed = harness::checked_run(kReadFd, fresh(kReadFd, [](EeContext& c) {
    c.gpr[a0].lo = 0;
    c.gpr[a1].lo = kBuf;
    c.gpr[a2].lo = 0;
  }));
  EXPECT_EQ(failed.ctx.gpr[v0].lo, sx(-1));
  harness::script(kOpen, answer(kSocket));
  harness::Setup read_again;
  read_again.writes = console_writes(kReadFd);
  read_again.init = [](EeContext& c) {
    c.gpr[sp].lo = kSp;
    c.gpr[a0].lo = 0;
    c.gpr[a1].lo = kBuf;
    c.gpr[a2].lo = 0;
  };
  const auto r = harness::run(kReadFd, harness::Mode::plain, read_again);
  EXPECT_TRUE(r.finished);
  EXPECT_EQ(r.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(stub_calls_to(r, kOpen).size(), 1u);
  EXPECT_EQ(rd32(kOpenFlag), 1u);
  EXPECT_EQ(rd32(kRecord), kSocket);
  EXPECT_EQ(rd32(kRecord + 0x18), kRing);
}

TEST_F(U11Console, InitReportsSuccessAndFailure) {
  for (i64 socket : {i64{0}, i64{3}, i64{-1}, i64{-100}}) {
    harness::script(kOpen, answer(socket));
    const auto o = harness::checked_run(kInit, fresh(kInit));
    EXPECT_EQ(o.ctx.gpr[v0].lo, socket >= 0 ? 1u : 0u) << socket;
    EXPECT_EQ(rd32(kRecord), static_cast<u32>(socket));
    EXPECT_EQ(rd32(kRecord + 0x18), socket >= 0 ? kRing : 0u);
    EXPECT_EQ(rd16(kPacket + 4), socket >= 0 ? 0x210u : 0u);
  }
}

// ---- writes --------------------------------------------------------------------------------

// What a write packs: a line feed as CR LF, at most 256 data bytes; a CR that
// fills the packet leaves its source byte for the next write.
struct Packed {
  std::vector<u8> data;
  u32 taken = 0;
};
Packed host_pack(const std::vector<u8>& in) {
  Packed p;
  for (u8 b : in) {
    if (b == 0x0A) {
      p.data.push_back(0x0D);
      if (p.data.size() == 256) break;
    }
    p.data.push_back(b);
    ++p.taken;
    if (p.data.size() == 256) break;
  }
  return p;
}

TEST_F(U11Console, WritesPackLineFeedsAsCrLfAndAtMost256DataBytesLikeTheModel) {
  struct Case {
    const char* what;
    std::vector<u8> in;
    u64 count = ~0ull;  // the bytes in `in` unless given
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"A LF", {0x41, 0x0A}},
      {"300 bytes", std::vector<u8>(300, 'x')},
      {"256 bytes", std::vector<u8>(256, 'y')},
      {"255 bytes then LF", std::vector<u8>(255, 'z')},
      {"254 bytes then LF", std::vector<u8>(254, 'w')},
      {"128 LF", std::vector<u8>(128, 0x0A)},
      {"129 LF", std::vector<u8>(129, 0x0A)},
      {"CR and bytes above 0x7F", {0x0D, 0x80, 0xFF, 0x0A, 0x00, 0x41}},
      // A negative count is below the first index, compared signed: nothing taken.
      {"a negative count", {0x41, 0x42}, sx(-0x7FFFFFFF)},
  };
  cases[4].in.push_back(0x0A);
  cases[5].in.push_back(0x0A);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const bool counted = k.count == ~0ull;
    const Packed want = host_pack(counted ? k.in : std::vector<u8>{});
    const std::vector<u8> in = k.in;
    const u64 count = counted ? in.size() : k.count;
    const auto o = harness::checked_run(kWrite, fresh(kWrite, [in, count](EeContext& c) {
      opened_channel();
      std::memset(ram(kPacket + 12), 0xEE, 256);  // a longer packet before
      if (!in.empty()) std::memcpy(ram(kBuf), in.data(), in.size());
      c.gpr[a0].lo = kBuf;
      c.gpr[a1].lo = count;
    }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, want.taken);
    const u32 length = static_cast<u32>(want.data.size()) + 12;
    EXPECT_EQ(rd16(kPacket), length);
    EXPECT_EQ(rd32(kRecord + 4), length);
    EXPECT_EQ(bytes_at(kPacket + 12, want.data.size()), want.data);
    if (want.data.size() < 256) {
      EXPECT_EQ(*ram(kPacket + length), 0xEE);
    }
    const std::vector<u8> header = {0, 0, 0x10, 0x02, 0x45, 0x48, 0, 0, 0, 0};
    EXPECT_EQ(bytes_at(kPacket + 2, header.size()), header);
    EXPECT_EQ(rd32(kRecord + 0x10), kPacket | kUncached);
    EXPECT_EQ(rd32(kBusy), 0u);
    EXPECT_EQ(stub_calls_to(o, kSend).size(), 1u);
  }
}

// Status.EIE as the labels saw it.
std::vector<std::pair<u32, u32>> g_eie_seen;
void (*g_prev_probe)(EeContext&, u32) = nullptr;
void eie_probe(EeContext& c, u32 addr) {
  g_eie_seen.push_back({addr, eie(c)});
  g_prev_probe(c, addr);
}

TEST_F(U11Console, AWriteHoldsInterruptsOffWhileItSendsAndPollsAndEnablesThemAfterwards) {
  g_prev_probe = kit::probe_hook;
  kit::probe_hook = &eie_probe;
  for (u32 on_entry : {0u, kStatusEie}) {
    g_eie_seen.clear();
    const auto o = harness::run(kWrite, harness::Mode::plain, fresh(kWrite, [on_entry](EeContext& c) {
      opened_channel();
      c.cop0[kCop0Status] = on_entry | 1;
      put(kBuf, "hi");
      c.gpr[a0].lo = kBuf;
      c.gpr[a1].lo = 2;
    }));
    EXPECT_TRUE(o.finished);
    EXPECT_EQ(eie(o.ctx), kStatusEie) << on_entry;
    // After the send, at the busy test before the poll and after the poll.
    u32 checked = 0;
    for (const auto& [addr, e] : g_eie_seen)
      if (addr == 0x40102C || addr == 0x401054) {
        EXPECT_EQ(e, 0u) << std::hex << addr;
        ++checked;
      }
    EXPECT_EQ(checked, 3u);
  }
  kit::probe_hook = g_prev_probe;
}

TEST_F(U11Console, BusyAndFailedSendsReturnMinusOne) {
  // Busy: refused before the DI section, interrupts as they were.
  auto busy = harness::checked_run(kWrite, fresh(kWrite, [](EeContext& c) {
    opened_channel();
    wr32(kBusy, 1);
    c.cop0[kCop0Status] = 1;
    c.gpr[a0].lo = kBuf;
    c.gpr[a1].lo = 3;
  }));
  EXPECT_EQ(busy.ctx.gpr[v0].lo, sx(-1));
  EXPECT_TRUE(busy.calls.empty());
  EXPECT_EQ(eie(busy.ctx), 0u);
  EXPECT_EQ(rd32(kBusy), 1u);
  EXPECT_EQ(rd32(kRecord + 4), 0u);

  // A refused send: busy cleared, no poll, interrupts enabled again.
  harness::script(kSend, answer(-3));
  auto failed = harness::checked_run(kWrite, fresh(kWrite, [](EeContext& c) {
    opened_channel();
    c.cop0[kCop0Status] = 1;
    put(kBuf, "abc");
    c.gpr[a0].lo = kBuf;
    c.gpr[a1].lo = 3;
  }));
  EXPECT_EQ(failed.ctx.gpr[v0].lo, sx(-1));
  EXPECT_EQ(rd32(kBusy), 0u);
  EXPECT_TRUE(stub_calls_to(failed, kPoll).empty());
  EXPECT_EQ(eie(failed.ctx), kStatusEie);
  EXPECT_EQ(rd16(kPacket), 15u);
}

// ---- the event handler ---------------------------------------------------------------------

harness::Outcome handle(u32 event, u32 parameter, std::function<void()> before = nullptr) {
  return harness::checked_run(kHandler, fresh(kHandler, [event, parameter, before](EeContext& c) {
    opened_channel();
    if (before) before();
    c.gpr[a0].lo = event;
    c.gpr[a1].lo = parameter;
    c.gpr[a2].lo = kRecord;
  }));
}

TEST_F(U11Console, TransmitEventsHandOverThePacketAndReportAFailure) {
  auto during_send = [] {
    wr32(kBusy, 1);
    wr32(kRecord + 4, 40);
    wr32(kRecord + 0x10, (kPacket | kUncached) + 8);
  };
  harness::script(kTransmit, answer(25));
  auto ok = handle(3, 0, during_send);
  const auto tx = stub_calls_to(ok, kTransmit);
  ASSERT_EQ(tx.size(), 1u);
  EXPECT_EQ(tx[0].a[0], kSocket);
  EXPECT_EQ(tx[0].a[1], (kPacket | kUncached) + 8);
  EXPECT_EQ(tx[0].a[2], 40u);
  EXPECT_EQ(rd32(kRecord + 0x10), (kPacket | kUncached) + 33);
  EXPECT_EQ(rd32(kRecord + 4), 15u);
  EXPECT_EQ(rd32(kBusy), 1u);
  EXPECT_EQ(hook_text(ok), "");

  harness::script(kTransmit, answer(-1));
  auto bad = handle(3, 0, during_send);
  EXPECT_EQ(hook_text(bad), "tx fail\n");
  EXPECT_EQ(rd32(kBusy), 0u);
  EXPECT_EQ(rd32(kRecord + 4), 40u);
  EXPECT_EQ(rd32(kRecord + 0x10), (kPacket | kUncached) + 8);
}

TEST_F(U11Console, TheEndOfASendClearsBusyAndReportsBytesLeft) {
  for (u32 left : {0u, 9u}) {
    auto o = handle(4, 0, [left] {
      wr32(kBusy, 1);
      wr32(kRecord + 4, left);
    });
    EXPECT_EQ(rd32(kBusy), 0u);
    EXPECT_EQ(hook_text(o), left ? "left 9\n" : "");
  }
  // Events other than 1 to 4 do nothing.
  for (u32 event : {0u, 5u, 0xFFFFFFFFu}) {
    auto o = handle(event, 12, [] { wr32(kBusy, 1); });
    EXPECT_TRUE(o.calls.empty()) << event;
    EXPECT_EQ(rd32(kBusy), 1u);
  }
}

TEST_F(U11Console, ReceiveEventsFillTheBufferAndReportOverflowAndFailure) {
  struct Case {
    u32 event, fill, offered;
    i64 got;
    const char* report;
  };
  const Case cases[] = {
      {1, 0, 8, 8, ""},
      {2, 100, 20, 20, ""},
      {1, 300, 20, 20, ""},              // 320: still fits
      {1, 316, 5, 5, "ovf\n"},           // 321: reported, received all the same
      {2, 0, 0x10005, 5, "ovf\n"},       // the count passes as 16 bits, the test sees it whole
      {1, 12, 4, -2, "rx fail\n"},       // the fill moves by the negative answer
      {1, 0, 0x80000005, 5, ""},         // bit 31 set: a negative sum, below the limit as compared signed
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "fill " << k.fill << " offered " << k.offered);
    harness::script(kReceive, answer(k.got));
    auto o = handle(k.event, k.offered, [k] { wr32(kRecord + 8, k.fill); });
    const auto rx = stub_calls_to(o, kReceive);
    ASSERT_EQ(rx.size(), 1u);
    EXPECT_EQ(rx[0].a[0], kSocket);
    EXPECT_EQ(rx[0].a[1], (kRecv | kUncached) + k.fill);
    EXPECT_EQ(rx[0].a[2], k.offered & 0xFFFF);
    EXPECT_EQ(rd32(kRecord + 8), static_cast<u32>(k.fill + k.got));
    EXPECT_EQ(hook_text(o), k.report);
    // The report comes before the receive.
    if (*k.report && k.got >= 0) {
      EXPECT_EQ(o.calls.back().target, kReceive);
    }
  }
}

TEST_F(U11Console, ACompleteMessagePutsItsTextIntoTheRingAcrossTheWrap) {
  struct Case {
    u32 length;
    u32 write_offset;
  };
  const Case cases[] = {{20, 0}, {20, 252}, {12, 40}, {0, 40}, {140, 200}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "length " << k.length << " at " << k.write_offset);
    auto o = handle(1, 0, [k] {
      wr32(kRecord + 8, 77);
      wr16(kRecv, k.length);
      for (u32 i = 2; i < 0x140; ++i) *ram(kRecv + i) = static_cast<u8>(i * 7);
      wr32(kRing + 4, 3);
      wr32(kRing + 0xC, kRingData + k.write_offset);
    });
    const u32 n = k.length > 12 ? k.length - 12 : 0;
    for (u32 i = 0; i < n; ++i)
      EXPECT_EQ(*ram(kRingData + (k.write_offset + i) % 256), static_cast<u8>((12 + i) * 7)) << i;
    EXPECT_EQ(rd32(kRing + 4), 3 + n);
    EXPECT_EQ(rd32(kRing + 0xC), kRingData + (k.write_offset + n) % 256);
    EXPECT_EQ(rd32(kRing + 8), kRingData);
    EXPECT_EQ(rd32(kRecord + 8), 0u);
    EXPECT_TRUE(o.calls.empty());
  }
}

// ---- ring and reads ------------------------------------------------------------------------

TEST_F(U11Console, RingStepsCountAndWrapAndReturnTheDataStartAfterAWrap) {
  struct Case {
    u32 routine, ptr_field, capacity, count, offset;
    i32 step;
  };
  const Case cases[] = {
      {kCommit, 0xC, 256, 5, 10, 1},  {kCommit, 0xC, 256, 255, 255, 1}, {kCommit, 0xC, 16, 0, 15, 1},
      {kConsume, 8, 256, 5, 10, -1},  {kConsume, 8, 256, 1, 255, -1},   {kConsume, 8, 4, 0, 3, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.routine << std::dec << " offset " << k.offset);
    constexpr u32 kOther = 0x101000;  // a ring header of the caller's
    auto o = harness::checked_run(k.routine, fresh(k.routine, [k](EeContext& c) {
      wr32(kOther, k.capacity);
      wr32(kOther + 4, k.count);
      wr32(kOther + 8, kOther + 0x10);
      wr32(kOther + 0xC, kOther + 0x10);
      wr32(kOther + k.ptr_field, kOther + 0x10 + k.offset);
      c.gpr[a0].lo = kOther;
    }, {{kOther, 0x10}}));
    const bool wraps = k.offset + 1 == k.capacity;
    const u32 count = k.count + static_cast<u32>(k.step);
    EXPECT_EQ(rd32(kOther + 4), count);
    EXPECT_EQ(rd32(kOther + k.ptr_field), kOther + 0x10 + (wraps ? 0 : k.offset + 1));
    EXPECT_EQ(rd32(kOther + (k.ptr_field ^ 4)), kOther + 0x10);  // the other pointer stays
    EXPECT_EQ(o.ctx.gpr[v0].lo, wraps ? u64{kOther + 0x10} : sx(static_cast<i32>(count)));
  }
  // Set-up is always the console's own ring.
  auto o = harness::checked_run(kRingInit, fresh(kRingInit, [](EeContext& c) { c.gpr[a0].lo = 64; }));
  EXPECT_EQ(o.ctx.gpr[v0].lo, kRing);
  EXPECT_EQ(rd32(kRing), 64u);
  EXPECT_EQ(rd32(kRing + 8), kRingData);
}

// guest_tty_read_fd(0, kBuf, 100) with "ok\n" held in the ring.
void read_fd_of_a_line(EeContext& c) {
  opened_channel();
  put(kRingData, "ok\n");
  wr32(kRing + 4, 3);
  c.gpr[a0].lo = 0;
  c.gpr[a1].lo = kBuf;
  c.gpr[a2].lo = 100;
}

TEST_F(U11Console, ReadsTakeBytesFromTheRingUntilALineEndOrTheCount) {
  struct Case {
    const char* held;
    u32 offset;
    i64 count;
    const char* got;
  };
  const Case cases[] = {
      {"ab\ncd", 0, 10, "ab\n"}, {"ab\rcd", 0, 10, "ab\r"}, {"abcdef", 0, 4, "abcd"},
      {"xyz\n", 254, 10, "xyz\n"}, {"q", 0, 1, "q"},        {"abc", 0, 0, ""},
      {"abc", 0, -5, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.held << " count " << k.count);
    auto o = harness::checked_run(kRead, fresh(kRead, [k](EeContext& c) {
      opened_channel();
      const std::string held = k.held;
      for (std::size_t i = 0; i < held.size(); ++i) *ram(kRingData + (k.offset + i) % 256) = static_cast<u8>(held[i]);
      wr32(kRing + 4, static_cast<u32>(held.size()));
      wr32(kRing + 8, kRingData + k.offset);
      c.gpr[a0].lo = kBuf;
      c.gpr[a1].lo = sx(k.count);
    }, {{kBuf, static_cast<u32>(std::max<i64>(k.count, 0))}}));
    const std::string got = k.got;
    EXPECT_EQ(o.ctx.gpr[v0].lo, got.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ram(kBuf)), got.size()), got);
    EXPECT_EQ(*ram(kBuf + static_cast<u32>(got.size())), 0);
    EXPECT_EQ(rd32(kRing + 4), std::strlen(k.held) - got.size());
    EXPECT_EQ(rd32(kRing + 8), kRingData + (k.offset + got.size()) % 256);
  }
  // Through the descriptor entry point.
  auto o = harness::checked_run(kReadFd, fresh(kReadFd, read_fd_of_a_line, {{kBuf, 100}}));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 3u);
  EXPECT_TRUE(o.calls.empty());
}

TEST_F(U11Console, AReadWaitsForTheRingWhileItIsEmpty) {
  harness::reset_run();
  EeContext& c = ps2::live_context;
  fresh_machine(c);
  opened_channel();
  c.gpr[a0].lo = kBuf;
  c.gpr[a1].lo = 4;
  c.gpr[ra].lo = 0x1000;
  c.pc = kRead;
  const Spans writes = console_writes(kRead) + Spans{{kBuf, 4}};  // the ring and the caller's 4 bytes
  harness::Outcome o;
  harness::drive(harness::Mode::forced_leave, 200, o, writes);
  EXPECT_FALSE(o.finished);
  EXPECT_EQ(c.pc & ~1u, 0x4010D0u);
  // A byte arrives: the wait ends.
  *ram(kRingData) = 'k';
  *ram(kRingData + 1) = '\n';
  wr32(kRing + 4, 2);
  harness::Outcome rest;
  harness::drive(harness::Mode::plain, 200, rest, writes);
  EXPECT_TRUE(rest.finished);
  EXPECT_EQ(c.gpr[v0].lo, 2u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ram(kBuf))), "k\n");
}

// ---- character outputs ---------------------------------------------------------------------

TEST_F(U11Console, TheLineBufferSendsAtALineFeedAndWhenFull) {
  // A line feed: stored with a 0 after it, index back to 0, the line handed
  // on by a jump (its result is the routine's).
  harness::script(kPuts, answer(0x55));
  auto nl = harness::checked_run(kPutcBuffered, fresh(kPutcBuffered, [](EeContext& c) {
    put(kLine, "hi");
    wr32(kLineIndex, 2);
    c.gpr[a0].lo = 0x0A;
  }));
  ASSERT_EQ(nl.calls.size(), 1u);
  EXPECT_EQ(nl.calls[0].target, kPuts);
  EXPECT_EQ(nl.calls[0].a[0], kLine);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ram(kLine))), "hi\n");
  EXPECT_EQ(rd32(kLineIndex), 0u);
  EXPECT_EQ(nl.ctx.gpr[v0].lo, 0x55u);
  EXPECT_EQ(nl.ctx.gpr[sp].lo, kSp);

  // Another character is only stored.
  auto plain = harness::checked_run(kPutcBuffered, fresh(kPutcBuffered, [](EeContext& c) {
    wr32(kLineIndex, 5);
    c.gpr[a0].lo = 'Q';
  }));
  EXPECT_TRUE(plain.calls.empty());
  EXPECT_EQ(*ram(kLine + 5), 'Q');
  EXPECT_EQ(rd32(kLineIndex), 6u);

  // With 126 held, the next character first sends them, then starts the new line.
  for (u32 held : {126u, 127u}) {
    auto full = harness::checked_run(kPutcBuffered, fresh(kPutcBuffered, [held](EeContext& c) {
      std::memset(ram(kLine), 'm', 126);
      *ram(kLine + 127) = 'j';
      wr32(kLineIndex, held);
      c.gpr[a0].lo = 'N';
    }));
    ASSERT_EQ(full.calls.size(), 1u);
    EXPECT_EQ(full.calls[0].a[0], kLine);
    EXPECT_EQ(*ram(kLine + 127), 0);
    EXPECT_EQ(*ram(kLine), 'N');
    EXPECT_EQ(*ram(kLine + 125), 'm');
    EXPECT_EQ(rd32(kLineIndex), 1u);
  }
}

TEST_F(U11Console, PrintingThroughTheConsoleSwapsTheHookForOneCall) {
  auto o = harness::checked_run(kTtyPrintf, fresh(kTtyPrintf, [](EeContext& c) {
    put(0x102000, "n=%s%c\n");
    put(0x102100, "ok");
    c.gpr[a0].lo = 0x102000;
    c.gpr[a1].lo = 0x102100;
    c.gpr[a2].lo = '!';
  }));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(hook_text(o), "");
  const auto puts = stub_calls_to(o, kPuts);
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].a[0], kLine);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ram(kLine))), "n=ok!\n");
  EXPECT_EQ(rd32(kHookWord), hook_address());
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
}

TEST_F(U11Console, SerialOutputsStoreTheByteAndSendCrBeforeLf) {
  for (u32 ch : {0x41u, 0x0Au, 0x0Du}) {
    SCOPED_TRACE(ch);
    testsupport::StderrCapture quiet;  // the transmit register is reported once
    auto o = harness::checked_run(kSerialCrlf, fresh(kSerialCrlf, [ch](EeContext& c) { c.gpr[a0].lo = ch; }));
    (void)quiet.lines();
    EXPECT_EQ(o.ctx.gpr[v0].lo, ch);
    EXPECT_EQ(ee_load8(0x1000F180), ch);
    std::size_t sends = 0;
    for (u32 p : harness::probes()) sends += p == kSerialPutc;
    EXPECT_EQ(sends, ch == 0x0A ? 2u : 1u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// ---- charged cycles --------------------------------------------------------------------------

// The charges of simple paths through every routine, from the placed layout
// of the unit as written: each block charges its guest instructions up to
// the branch and its delay slot (a label reached by falling in, those before
// it); the recording stubs charge nothing, a system call its kernel cost.
constexpr u64 kSyscallCost = 300;  // PS2_SYSCALL_CYCLES unset

TEST_F(U11Console, EachRoutineChargesTheBlocksOfItsPath) {
  struct Case {
    const char* what;
    u32 routine;
    std::function<void(EeContext&)> set;
    u64 cycles;
    Spans args = {};
  };
  auto ring_at = [](u32 offset) {
    return [offset](EeContext& c) {
      opened_channel();
      wr32(kRing + 4, 5);
      wr32(kRing + 8, kRingData + offset);
      wr32(kRing + 0xC, kRingData + offset);
      c.gpr[a0].lo = kRing;
    };
  };
  auto one_byte = [](EeContext& c) {
    opened_channel();
    c.gpr[a0].lo = kBuf;
    c.gpr[a1].lo = 1;
  };
  const Case cases[] = {
      // Refused at the descriptor test: 10 (8) to the branch, 2 for -1, 5 back.
      {"write_fd 3", kWriteFd, [](EeContext& c) { c.gpr[a0].lo = 3; }, 17},
      {"read_fd 1", kReadFd, [](EeContext& c) { c.gpr[a0].lo = 1; }, 15},
      // Open already: 10 + 4 + 3 to the call, 2 + 5 after it, and the write below.
      {"write_fd one byte", kWriteFd,
       [](EeContext& c) {
         opened_channel();
         c.gpr[a0].lo = 1;
         c.gpr[a1].lo = kBuf;
         c.gpr[a2].lo = 1;
       },
       24 + 79},
      // 8 + 4 + 3 and 2 + 5 around the read of "ok\n" with a count of 100: 13 + 5
      // to the loop, 35 for each plain byte, 30 for the line feed, 10 back.
      {"read_fd a line", kReadFd, read_fd_of_a_line, 22 + 13 + 5 + 35 + 35 + 30 + 10, {{kBuf, 100}}},
      // 7 to FlushCache (its stub 4 and the call), 6 to the open, 2; success:
      // 19 + 2, the ring's 8, 2 + 5; failure: 2 + 5.
      {"init", kInit, nullptr, 7 + 4 + kSyscallCost + 6 + 2 + 19 + 2 + 8 + 2 + 5},
      {"ring_init", kRingInit, [](EeContext& c) { c.gpr[a0].lo = 256; }, 8},
      // 10 to the branch, 2 to return; a wrap 2 more.
      {"commit", kCommit, ring_at(10), 12, {kRingW}},
      {"commit at the end", kCommit, ring_at(255), 14, {kRingW}},
      {"consume", kConsume, ring_at(10), 12, {kRingW}},
      {"consume at the end", kConsume, ring_at(255), 14, {kRingW}},
      // 9, 3 and 3 through the event tests, 6 back; event 4: 1 more to clear busy.
      {"handler event 0", kHandler, [](EeContext& c) { c.gpr[a0].lo = 0; c.gpr[a2].lo = kRecord; }, 21},
      {"handler event 4", kHandler,
       [](EeContext& c) {
         opened_channel();
         c.gpr[a0].lo = 4;
         c.gpr[a2].lo = kRecord;
       },
       9 + 3 + 3 + 1 + 6},
      // 11 + 3 to the DI loop (6), 14 to the copy, 10 for the byte and 3 to
      // leave it, 13 to the send, 2, 3 + 3 around the one poll, 3, 2 + 6 back.
      {"write one byte", kWrite, one_byte, 11 + 3 + 6 + 14 + 10 + 3 + 13 + 2 + 3 + 3 + 3 + 2 + 6},
      {"read count 0", kRead, [](EeContext& c) { c.gpr[a1].lo = 0; }, 13 + 10},
      // 13 + 5 + 2 to the wait (3), 10 to the consume (12), 3 + 2 + 3 for the
      // byte's tests, 10 back.
      {"read one byte", kRead,
       [](EeContext& c) {
         opened_channel();
         *ram(kRingData) = 'q';
         wr32(kRing + 4, 1);
         c.gpr[a0].lo = kBuf;
         c.gpr[a1].lo = 1;
       },
       13 + 5 + 2 + 3 + 10 + 12 + 3 + 2 + 3 + 10, {{kBuf, 1}}},
      // 2 into the wait loop, 4 through it, 3 to store.
      {"serial_putc", kSerialPutc, [](EeContext& c) { c.gpr[a0].lo = 'A'; }, 9},
      {"serial_putc_crlf A", kSerialCrlf, [](EeContext& c) { c.gpr[a0].lo = 'A'; }, 4 + 3 + 9},
      {"serial_putc_crlf LF", kSerialCrlf, [](EeContext& c) { c.gpr[a0].lo = 0x0A; }, 4 + 2 + 9 + 2 + 3 + 9},
      // 11 + 6 + 8: a character stored, or a line feed and the jump to puts.
      {"putc_buffered Q", kPutcBuffered, [](EeContext& c) { c.gpr[a0].lo = 'Q'; }, 25},
      {"putc_buffered LF", kPutcBuffered, [](EeContext& c) { c.gpr[a0].lo = 0x0A; }, 25},
      // 22 to the call, 6 after it; the format "a": 10 + 3 + 3, 4 to the
      // hook (putc_buffered, 25), 2, 3 at the end, 9 back.
      {"tty_printf a", kTtyPrintf,
       [](EeContext& c) {
         put(0x102000, "a");
         c.gpr[a0].lo = 0x102000;
       },
       22 + 10 + 3 + 3 + 4 + 25 + 2 + 3 + 9 + 6},
  };
  testsupport::StderrCapture quiet;  // the serial transmit register is reported
  for (const Case& k : cases) {
    const auto o = harness::checked_run(k.routine, fresh(k.routine, k.set, k.args));
    EXPECT_EQ(o.cycles, k.cycles) << k.what;
  }
  harness::script(kOpen, answer(-1));
  EXPECT_EQ(harness::checked_run(kInit, fresh(kInit)).cycles, 7 + 4 + kSyscallCost + 6 + 2 + 2 + 5) << "a failed open";
}

// ---- entry sweep ---------------------------------------------------------------------------

// Registers and memory that let every console entry run to its end: an open
// channel with one line end in the ring, s0 the record, s1 the ring, s2 and
// s6 buffers, the saved ra the host return address, a poll that completes.
void sweep_machine(EeContext& c) {
  opened_channel();
  *ram(kRingData) = 0x0A;
  wr32(kRing + 4, 1);
  wr16(kRecv, 14);
  for (u32 off = 0; off < 0x80; off += 0x10) wr64(kSp + off, 0x1000);
  c.gpr[s0].lo = kRecord;
  c.gpr[s1].lo = kRing;
  c.gpr[s2].lo = kBuf;
  c.gpr[s3].lo = 4;
  c.gpr[s6].lo = kBuf;
  c.gpr[a0].lo = kBuf;
  c.gpr[a1].lo = 4;
  c.gpr[a2].lo = kRecord;
  c.gpr[t2].lo = 256;
}

TEST_F(U11Console, TheEntrySweepEntersEveryConsoleEntry) {
  const std::vector<u32> mine = harness::entries_in<U>({{0x4006E0, 0x4007D8}, {0x400D08, 0x401338}});
  EXPECT_EQ(mine.size() - 1, 6u + 33u);
  harness::Setup s = fresh(0, sweep_machine);
  // Any entry may store what its routine does, and into the caller's buffer.
  // Entered past the code that loads their bases, some store through
  // registers the set-up gives other roles: the counts 4 and 256 (into the
  // low 512 bytes), s2 = kBuf as the line buffer's base, s0 = kRecord as the
  // record's and the line index's base, s6 = kBuf + kRecord, v1 = 0 as the
  // serial register's page.
  s.writes = {kOpenFlagW, kRecordW,   kPacketW, kRingW, kRingDataW, kLineW, kLineIndexW, kHookW, kSerialW,
              {kBuf, 0x1000}, {0, 0x200}, {kBuf - 0x7700, 0x80}, {kRecord - 0x79B0, 0x1C},
              {kRecord + 0x5668, 4}, {kBuf + kRecord, 1}, {0xFFFFF180, 1}};
  s.max_dispatches = 5000;
  testsupport::StderrCapture err;
  auto failures = harness::sweep_entries<U>(mine, s);
  for (const std::string& line : harness::misses(err.lines())) failures.push_back(line);
  EXPECT_TRUE(harness::no_failures(failures));
}

}  // namespace
