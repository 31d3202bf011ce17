// The "ioplibs" section on its own stream: layout, round trips, legacy
// versions and the timer-base checks.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "iop/boot.h"
#include "iop/bus.h"
#include "iop/clock.h"
#include "iop/cpu.h"
#include "iop/hle.h"
#include "iop/kernel/dmacman.h"
#include "iop/kernel/heaplib.h"
#include "iop/kernel/ioplibs.h"
#include "iop/kernel/sysclib.h"
#include "iop/kernel/threadman.h"
#include "iop/kernel/timrman.h"
#include "iop/kernel/vblank.h"
#include "iop/trace.h"
#include "state/stream.h"
#include "tests/support/capture_stderr.h"

namespace {

using ps2::state::Reader;
using ps2::state::Writer;
using testsupport::StderrCapture;

// The writer is marked version 7, matching the default of load(), so a plain save and load pair
// uses the same layout. Older layouts are built by hand with Bytes.
std::vector<u8> save() {
  Writer w;
  w.version = 7;
  iop_libs_serialize(w);
  return w.buffer;
}

void load(const std::vector<u8>& bytes, u32 version = 7) {
  Reader r(bytes.data(), bytes.data() + bytes.size());
  r.version = version;
  iop_libs_serialize(r);
}

// Returns the exception's text, or an empty string when the load succeeds, so one comparison
// checks both that a load failed and why.
std::string load_error(const std::vector<u8>& bytes, u32 version = 7) {
  try {
    load(bytes, version);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// Little-endian appenders for hand-built streams.
struct Bytes {
  std::vector<u8> b;
  Bytes& tag() {
    // Seven letters plus the terminating NUL fill the 8-byte tag exactly.
    const char t[8] = "ioplibs";
    b.insert(b.end(), t, t + 8);
    return *this;
  }
  Bytes& u32v(u32 v) {
    // The lowest byte goes first: 0x12345678 is appended as 78 56 34 12.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<u8>(v >> (8 * i)));
    return *this;
  }
  Bytes& u64v(u64 v) {
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<u8>(v >> (8 * i)));
    return *this;
  }
  Bytes& u8v(u8 v) {
    b.push_back(v);
    return *this;
  }
  Bytes& zeros(size_t n) {
    b.insert(b.end(), n, 0);
    return *this;
  }
  // Items 14-19 with recognisable counters.
  Bytes& counters() {
    // In stream order: next alarm id, next object id, rotation sequence, strtok position, next
    // timer id, then sixteen DMA directions. That is 8 + 4 + 8 + 4 + 4 + 64 = 92 bytes.
    u64v(0x1111).u32v(0x22).u64v(0x3333).u32v(0x44).u32v(0x55);
    for (u32 i = 0; i < 16; ++i) u32v(i);
    return *this;
  }
};

class IopLibsState : public ::testing::Test {
 protected:
  void SetUp() override {
    iop_set_trace(false, false);
    iop_reset();
  }

  // Gives each table at least one entry, under ids that differ between most tables, so contents
  // restored into the wrong table would show. Mailbox 3 has messages and mailbox 4 has waiters,
  // and alarm 4 is inactive, so both forms of those objects are saved.
  static void populate() {
    iop_semas()[1] = IopSema{2, 5, 1, 0x10, {7, 8}};
    iop_event_flags()[2] = IopEventFlag{0xF0, 2, 0x20, {9}};
    iop_mbxs()[3] = IopMbx{3, 0x30, {0x40000, 0x40010}, {}};
    iop_mbxs()[4] = IopMbx{0, 0, {}, {10, 11}};
    iop_fpls()[5] = IopFpl{1, 2, 64, 4, 0x50000, {0x50000, 0x50040}, {12}};
    IopVpl v;
    v.base = 0x60000;
    v.size = 0x1000;
    v.allocations = {{0x60000, 0x100}, {0x60200, 0x40}};
    v.waiters = {{13, 0x800}, {14, 0x20}};
    iop_vpls()[6] = v;
    iop_heaps()[0x70000] = {0x71000, 0x72000};
    iop_vblank_handlers() = {{0, 0x80000, 1}, {1, 0x80100, 2}};
    iop_vblank_start_waiters() = {15};
    iop_vblank_end_waiters() = {16, 17};
    iop_alarms()[3] = IopAlarm{0x81000, 5, 1};
    iop_alarms()[4] = IopAlarm{0x81100, 6, 0};
    IopHardTimer t;
    t.compare = 100;
    t.handler = 0x82000;
    t.mode = 0x58;
    t.status = 0x800;
    t.running = 1;
    t.interrupt_enabled = 1;
    t.generation = 9;
    iop_timers()[1] = t;
    iop_timer_bases()[1] = 123456;
    iop_next_alarm_id() = 5;
    iop_next_object_id() = 7;
    iop_strtok_position() = 0x40123;
    iop_next_timer_id() = 2;
    iop_dma_directions()[4] = 1;
  }
};

TEST_F(IopLibsState, EmptySaveIs148Bytes) {
  iop_next_alarm_id() = 0x1111;
  iop_next_object_id() = 0x22;
  iop_rotation_sequence() = 0x3333;
  iop_strtok_position() = 0x44;
  iop_next_timer_id() = 0x55;
  for (u32 i = 0; i < 16; ++i) iop_dma_directions()[i] = i;
  Bytes want;
  want.tag();
  // Twelve empty tables cost one zero count each, so the size is 8 for the tag + 12 * 4 + 92 for
  // the counters = 148.
  for (int i = 0; i < 12; ++i) want.u32v(0);
  want.counters();
  EXPECT_EQ(save(), want.b);
  EXPECT_EQ(want.b.size(), 148u);
}

TEST_F(IopLibsState, PopulatedRoundTripIsExact) {
  populate();
  const std::vector<u8> first = save();
  iop_reset();
  ASSERT_TRUE(iop_semas().empty());
  load(first);
  EXPECT_EQ(save(), first);
  EXPECT_EQ(iop_mbxs().at(3).messages.front(), 0x40000u);
  EXPECT_EQ(iop_alarms().at(4).active, 0);
  EXPECT_EQ(iop_timers().at(1).mode, 0x58u);
  EXPECT_EQ(iop_timer_bases().at(1), 123456u);
  EXPECT_EQ(iop_strtok_position(), 0x40123u);
  EXPECT_EQ(iop_vpls().at(6).waiters.back().size, 0x20u);

  // Over live tables with other contents: nothing stale survives.
  iop_semas()[1].waiters = {1, 2, 3, 4};
  iop_semas()[99] = IopSema{};
  iop_mbxs()[3].messages.clear();
  iop_timers()[1].mode = 0;
  iop_timers()[7] = IopHardTimer{};
  load(first);
  EXPECT_EQ(save(), first);
}

TEST_F(IopLibsState, LoadedObjectsActAsSaved) {
  iop_mbxs()[3] = IopMbx{0, 0, {0x40000, 0x40010}, {}};
  iop_alarms()[4] = IopAlarm{0x50000, 6, 0};
  const std::vector<u8> bytes = save();
  iop_reset();
  load(bytes);

  // ReceiveMbx takes the first message at once.
  const i32 receive = hle_lookup("thmsgbx", 8);
  ASSERT_GE(receive, 0);
  // The first argument is the address that receives the message pointer, the second the mailbox
  // id. One message of the two is consumed, so one stays queued.
  iop_cpu.gpr[ps2::iop::kA0] = 0x41000;
  iop_cpu.gpr[ps2::iop::kA1] = 3;
  hle_dispatch(iop_cpu, static_cast<u32>(receive));
  EXPECT_EQ(iop_cpu.gpr[ps2::iop::kV0], 0u);
  EXPECT_EQ(iop_read32(0x41000), 0x40000u);
  EXPECT_EQ(iop_mbxs().at(3).messages.size(), 1u);

  // The cancelled alarm's expiry calls nothing (its handler would fault).
  StderrCapture cap;
  iop_alarm_event(IopEventArgs{2, 4, 0, 0, 0});
  EXPECT_TRUE(cap.lines().empty());
}

TEST_F(IopLibsState, TruncatedAtEveryLength) {
  populate();
  const std::vector<u8> full = save();
  // Starting at 8 keeps the tag whole, so the failures come from the data behind it. No tail of
  // the stream is optional: even a cut of one byte has to throw.
  for (size_t n = 8; n < full.size(); ++n) {
    std::vector<u8> cut(full.begin(), full.begin() + static_cast<long>(n));
    EXPECT_NE(load_error(cut), "") << n;
  }
}

TEST_F(IopLibsState, HugeCountsFailAsShortStream) {
  // Puts an impossible count in each of the first eleven tables in turn, with empty tables before
  // it. The exact text matters: load_error would also catch a failed allocation, but with a
  // different message, so the count must not be used to reserve memory up front. The twelfth count
  // has its own limit, tested further down.
  for (int item = 0; item < 11; ++item) {
    Bytes b;
    b.tag();
    for (int i = 0; i < item; ++i) b.u32v(0);
    b.u32v(0xFFFFFFFF);
    EXPECT_EQ(load_error(b.b), "state file is truncated") << item;
  }
}

TEST_F(IopLibsState, Version6ClearsTimerBases) {
  iop_timer_bases()[9] = 1;
  Bytes b;
  b.tag();
  // Version 6 has eleven counts, as the timer base table is absent. The counters follow directly,
  // and checking them afterwards proves the reader did not consume a twelfth count.
  for (int i = 0; i < 11; ++i) b.u32v(0);
  b.counters();
  StderrCapture cap;
  load(b.b, 6);
  EXPECT_EQ(cap.lines(), std::vector<std::string>{"[state] legacy v6 omits IOP timer bases; exact "
                                                  "continuation unavailable; previous bases cleared"});
  EXPECT_TRUE(iop_timer_bases().empty());
  EXPECT_EQ(iop_next_timer_id(), 0x55u);
  EXPECT_EQ(iop_strtok_position(), 0x44u);
}

TEST_F(IopLibsState, Version4TimersAndNoVariablePoolsBelow3) {
  // This pool is planted so that the version 4 stream's zero pool count can be seen to clear it.
  iop_vpls()[6] = IopVpl{};
  Bytes b;
  b.tag();
  for (int i = 0; i < 4; ++i) b.u32v(0);  // semas, flags, mbxs, fpls
  b.u32v(0);                              // vpls (version 3 and later)
  for (int i = 0; i < 5; ++i) b.u32v(0);  // heaps, vblank lists, alarms
  b.u32v(1).u32v(3);                      // one timer, id 3
  // The version 4 timer record is 32 bytes: compare, handler, argument, source, prescale, the
  // running byte, three bytes of padding and a 64-bit generation. Mode, status and the interrupt
  // flag are not in it and must come out as 0.
  b.u32v(500).u32v(0x82000).u32v(7).u32v(4).u32v(8).u8v(1).zeros(3).u64v(77);
  b.counters();
  StderrCapture cap;
  load(b.b, 4);
  const IopHardTimer& t = iop_timers().at(3);
  EXPECT_EQ(t.compare, 500u);
  EXPECT_EQ(t.argument, 7u);
  EXPECT_EQ(t.source, 4u);
  EXPECT_EQ(t.prescale, 8u);
  EXPECT_EQ(t.running, 1);
  EXPECT_EQ(t.generation, 77u);
  EXPECT_EQ(t.mode, 0u);
  EXPECT_EQ(t.status, 0u);
  EXPECT_EQ(t.interrupt_enabled, 0);
  EXPECT_TRUE(iop_vpls().empty());

  // Version 2: no item 6, the variable pools are left as they are.
  iop_vpls()[6] = IopVpl{};
  Bytes old;
  old.tag();
  // Nine counts here plus the timer count make ten, one fewer than in version 4, since the
  // variable pools are missing.
  for (int i = 0; i < 9; ++i) old.u32v(0);
  old.u32v(0);
  old.counters();
  load(old.b, 2);
  EXPECT_EQ(iop_vpls().count(6), 1u);
}

TEST_F(IopLibsState, TimerBaseChecksKeepTheOldTable) {
  // The count is passed apart from the entries, so a stream can claim more entries than it
  // carries.
  auto stream = [](u32 count, std::vector<std::pair<i32, u64>> entries) {
    Bytes b;
    b.tag();
    for (int i = 0; i < 11; ++i) b.u32v(0);
    b.u32v(count);
    for (auto& [id, base] : entries) b.u32v(static_cast<u32>(id)).u64v(base);
    b.counters();
    return b.b;
  };
  iop_timer_bases() = {{1, 10}, {2, 20}};
  const std::map<u32, u64> old = iop_timer_bases();
  // One more than the limit of 65536, with no entries behind it: the limit has to be checked
  // before any entry is read, or another error would appear.
  EXPECT_EQ(load_error(stream(65537, {})), "IOP timer base count exceeds limit");
  EXPECT_EQ(iop_timer_bases(), old);
  EXPECT_EQ(load_error(stream(2, {{5, 1}, {5, 2}})), "duplicate IOP timer base ID");
  EXPECT_EQ(iop_timer_bases(), old);
  std::vector<u8> short_stream = stream(3, {{5, 1}});
  // Removes the 92 bytes of counters. Otherwise the two missing entries, 12 bytes each, would be
  // read out of the counters and the stream would not run short there.
  short_stream.erase(short_stream.end() - 92, short_stream.end());
  EXPECT_EQ(load_error(short_stream), "state file is truncated");
  EXPECT_EQ(iop_timer_bases(), old);
  EXPECT_EQ(load_error(stream(1, {{5, 1}})), "");
  EXPECT_EQ(iop_timer_bases(), (std::map<u32, u64>{{5, 1}}));

  // The loop includes 65536, giving 65537 entries, one too many to save. Erasing one below leaves
  // exactly the limit, which must be accepted.
  for (u32 i = 0; i <= 65536; ++i) iop_timer_bases()[i] = i;
  Writer w;
  try {
    iop_libs_serialize(w);
    ADD_FAILURE() << "saved";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "too many IOP timer bases");
  }
  iop_timer_bases().erase(0);
  EXPECT_NO_THROW(save());
}

}  // namespace
