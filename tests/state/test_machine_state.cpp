// Whole-machine state files: the walk, the "ee" section, rebuilt event
// actions, refusals, and saves that fail without harming an older file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "hw/hw.h"
#include "iop/clock.h"
#include "iop/iop_run.h"
#include "kernel/interrupts.h"
#include "kernel/kernel.h"
#include "kernel/kernel_state.h"
#include "runtime/clock.h"
#include "runtime/ee_context.h"
#include "runtime/memory.h"
#include "runtime/options.h"
#include "spu2/spu2.h"
#include "state/machine.h"
#include "state/stream.h"
#include "tests/support/capture_stderr.h"

namespace {

namespace fs = std::filesystem;
using testsupport::StderrCapture;

// Offsets of the file header and of the "ee" section.
constexpr std::size_t kVersionAt = 8;
// Eight bytes of magic and a u32 version come first, which puts the first section tag at 12.
constexpr std::size_t kEeTagAt = 12;
// A tag takes 8 bytes, its name padded with zeros.
constexpr std::size_t kContextAt = kEeTagAt + 8;
constexpr std::size_t kRamAt = kContextAt + sizeof(EeContext);
constexpr std::size_t kScratchAt = kRamAt + ps2::kEeRamSize;
constexpr std::size_t kCycleBaseAt = kScratchAt + ps2::kScratchpadSize;
// Four u64 values stand before the PAL flag: cycle_base at +0, slice at +8, frame at +16 and
// iop_mark at +24.
constexpr std::size_t kPalAt = kCycleBaseAt + 4 * 8;
// The flag is a single byte, so the count and what follows it have no natural alignment; that is
// why at() and put() copy bytes instead of casting pointers.
constexpr std::size_t kCountAt = kPalAt + 1;
constexpr std::size_t kEventsAt = kCountAt + 4;
// The file packs an i32 id and a u64 due without padding. Record 1 therefore has its id at
// kEventsAt + 12 and its due at kEventsAt + 16.
constexpr std::size_t kEventRecord = 4 + 8;

// The comparable part of a ScheduledEvent. Its action is a std::function, which has no equality
// between two functions, so the tests check actions separately by running them.
struct Event {
  i32 id;
  u64 due;
  bool operator==(const Event&) const = default;
};

// Keeps the queue's own order, so comparing two results also compares how events with equal due
// cycles are ordered.
std::vector<Event> queue_now() {
  std::vector<Event> out;
  for (const ScheduledEvent& e : ps2::event_queue()) out.push_back({e.id, e.due});
  return out;
}

// A path that cannot be opened yields an empty vector rather than an error, so a comparison with
// known bytes is what reveals a missing file.
std::vector<u8> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncation matters because load_error writes cases of different lengths to the same path; a
// short case must not keep the tail of a longer one.
void write_file(const fs::path& p, const std::vector<u8>& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

template <class T>
T at(const std::vector<u8>& b, std::size_t off) {
  // The caller makes sure that off + sizeof(T) lies inside b; nothing here checks it.
  T v;
  std::memcpy(&v, b.data() + off, sizeof v);
  return v;
}

template <class T>
void put(std::vector<u8>& b, std::size_t off, T v) {
  // Overwrites in place and never grows b. T sets the width written, so a caller passing a plain
  // literal names the type to match the field.
  std::memcpy(b.data() + off, &v, sizeof v);
}

// Where a section's tag stands in a written file; 0 when absent.
std::size_t tag_offset(const std::vector<u8>& b, const char* name, std::size_t from) {
  // The zero padding takes part in the comparison, so a name matches only as a whole tag and not
  // as the start of a longer one. Names must fit in 8 characters.
  char tag[8] = {};
  std::memcpy(tag, name, std::strlen(name));
  // Moves one byte at a time, because sections start at any offset. Callers pass a start beyond
  // RAM and scratchpad, whose contents could happen to look like a tag.
  for (std::size_t i = from; i + 8 <= b.size(); ++i)
    if (std::memcmp(b.data() + i, tag, 8) == 0) return i;
  // Offset 0 can serve as "absent" because the magic stands there.
  return 0;
}

// Works on the emulator's global machine, so SetUp has to bring each part the tests touch back to
// a known state. Tests fill the machine, save it to memory with save_bytes or to a file, disturb
// it, then load and compare. load_error takes bytes that may have been damaged on purpose and
// sends them through the real file loader, turning its stderr line into a string to compare.
class MachineState : public testing::Test {
 protected:
  void SetUp() override {
    ps2::kernel::reset();
    ps2::hw::reset();
    ps2::run_state.iop_mark = ~0ull;  // keeps the IOP out of these tests
    // A successful load sets this flag, and it is global, so it would otherwise carry over from an
    // earlier test in the same process.
    ps2::run_state.state_loaded = false;
    iop_clock_reset();
    spu2.started = false;
    // Emptied before queue_field runs, so each test starts with the field event as the only entry.
    ps2::replace_event_queue({});
    queue_field();
    // The random number and the test's name keep cases that run side by side in separate processes
    // out of each other's directory.
    dir_ = fs::temp_directory_path() /
           ("tarnvik-state-" + std::to_string(std::random_device{}()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload does not throw, so a failed cleanup cannot hide the test's own
    // result.
    fs::remove_all(dir_, ec);
  }

  fs::path path(const char* name) const { return dir_ / name; }

  // The field's event a running machine always has queued, a field from now.
  static void queue_field() { ps2::schedule_event(0, ps2::cycle_now() + ps2::kPalFieldCycles, nullptr); }

  // Something recognisable in every part the "ee" section covers.
  static void fill_machine() {
    u8* ctx = reinterpret_cast<u8*>(&ps2::live_context);
    // Seven is odd, so 256 neighbouring bytes all differ (1, 8, 15, ...). A field restored at the
    // wrong offset shows up as a mismatch.
    for (std::size_t i = 0; i < sizeof(EeContext); ++i) ctx[i] = static_cast<u8>(i * 7 + 1);
    // Set after the pattern, because the budget enters into the clock: cycle_now is cycle_base +
    // slice - budget, and a pattern value there would give an arbitrary time.
    ps2::live_context.budget = 1234;
    // Marks one byte per 4096-byte page with the low 8 bits of the page number, which is much
    // quicker than filling all of RAM.
    for (u32 i = 0; i < ps2::kEeRamSize; i += 4096) ps2::ee_ram[i] = static_cast<u8>(i >> 12);
    // The last byte gets its own mark so that a copy ending early is noticed.
    ps2::ee_ram[ps2::kEeRamSize - 1] = 0xEE;
    for (u32 i = 0; i < ps2::kScratchpadSize; ++i) ps2::ee_scratchpad[i] = static_cast<u8>(i ^ 0x5A);
    ps2::run_state.cycle_base = 0x0000001122334455ull;
    ps2::run_state.slice = 5000;
    ps2::run_state.frame = 1000;
    ps2::options.pal.store(false);
    // cycle_base has just moved the clock far ahead. The field queued in SetUp would now lie long
    // in the past, and a load refuses such an event, so it is queued again from the new time.
    queue_field();
  }

  // Everything fill_machine set, changed.
  static void scramble_machine() {
    std::memset(&ps2::live_context, 0xCD, sizeof(EeContext));
    std::memset(ps2::ee_ram, 0x11, ps2::kEeRamSize);
    std::memset(ps2::ee_scratchpad, 0x22, ps2::kScratchpadSize);
    ps2::run_state.cycle_base = 7;
    ps2::run_state.slice = 8;
    ps2::run_state.frame = 9;
    ps2::run_state.iop_mark = 10;
    ps2::options.pal.store(true);
    // An event that was not in the saved queue; a load has to remove it, not merge it.
    ps2::schedule_event(50, 77, nullptr);
  }

  // Walks the machine straight into memory, with no file and no message, which lets tests edit the
  // bytes before they load them.
  static std::vector<u8> save_bytes() {
    ps2::state::Writer w;
    ps2::serialize_machine(w);
    return w.buffer;
  }

  // What a load of `bytes` through a file reports: "" when it succeeded.
  std::string load_error(const std::vector<u8>& bytes) {
    const fs::path p = path("in.state");
    write_file(p, bytes);
    StderrCapture cap;
    const bool ok = ps2::load_state_file(p.string());
    const std::vector<std::string> lines = cap.lines();
    // Each load reports exactly one line, whether it succeeds or fails.
    EXPECT_EQ(lines.size(), 1u);
    const std::string line = lines.empty() ? "" : lines[0];
    if (ok) {
      EXPECT_EQ(line, "[state] loaded frame " + std::to_string(ps2::run_state.frame));
      return "";
    }
    // Holds only if the flag was false before the call, so a test that has already loaded
    // successfully clears it first.
    EXPECT_FALSE(ps2::run_state.state_loaded);
    const std::string prefix = "[state] cannot load: ";
    // rfind with position 0 can match only at the very start, which makes it a prefix test.
    EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
    return line.substr(prefix.size());
  }

  fs::path dir_;
};

TEST_F(MachineState, TheFileBeginsWithMagicVersionAndTheEeSection) {
  fill_machine();
  ps2::run_state.iop_mark = 0x99;
  // These due cycles lie far behind the clock set by fill_machine. A load would refuse them, but
  // this test only saves. Id 0 is already queued and is moved, not added, which is why the count
  // below is 2.
  ps2::schedule_event(0, 0x5A0000, nullptr);
  ps2::schedule_event(1, 0x600000, nullptr);
  const std::vector<u8> b = save_bytes();
  // Two records of 12 bytes make the 24; the check is fatal because the reads below are unchecked.
  ASSERT_GT(b.size(), kEventsAt + 24);
  EXPECT_EQ(std::memcmp(b.data(), "PS2STATE", 8), 0);
  EXPECT_EQ(at<u32>(b, kVersionAt), 7u);
  EXPECT_EQ(std::memcmp(b.data() + kEeTagAt, "ee\0\0\0\0\0\0", 8), 0);
  // The context is stored as a raw image of the struct, so a change to EeContext's layout changes
  // the file format as well.
  EXPECT_EQ(std::memcmp(b.data() + kContextAt, &ps2::live_context, sizeof(EeContext)), 0);
  EXPECT_EQ(std::memcmp(b.data() + kRamAt, ps2::ee_ram, ps2::kEeRamSize), 0);
  EXPECT_EQ(std::memcmp(b.data() + kScratchAt, ps2::ee_scratchpad, ps2::kScratchpadSize), 0);
  EXPECT_EQ(at<u64>(b, kCycleBaseAt), 0x0000001122334455ull);
  EXPECT_EQ(at<u64>(b, kCycleBaseAt + 8), 5000u);
  EXPECT_EQ(at<u64>(b, kCycleBaseAt + 16), 1000u);
  EXPECT_EQ(at<u64>(b, kCycleBaseAt + 24), 0x99u);
  EXPECT_EQ(b[kPalAt], 0);
  EXPECT_EQ(at<u32>(b, kCountAt), 2u);
  EXPECT_EQ(at<i32>(b, kEventsAt), 0);
  EXPECT_EQ(at<u64>(b, kEventsAt + 4), 0x5A0000u);
  EXPECT_EQ(at<i32>(b, kEventsAt + 12), 1);
  EXPECT_EQ(at<u64>(b, kEventsAt + 16), 0x600000u);
  EXPECT_EQ(std::memcmp(b.data() + kEventsAt + 24, "eekern\0\0", 8), 0);

  // The other sections follow in file order, and the file ends at "end".
  std::size_t from = kEventsAt + 24;
  for (const char* name : {"eekern", "eehw", "dmac", "vif", "vu", "ipu", "gs", "gif", "iop", "sif"}) {
    const std::size_t off = tag_offset(b, name, from);
    ASSERT_NE(off, 0u) << name;
    // Searching on from behind the last tag is what proves the order: a section written too early
    // would not be found.
    from = off + 8;
  }
  // The offset has to be the last 8 bytes, so nothing may be written after the closing tag.
  EXPECT_EQ(tag_offset(b, "end", from), b.size() - 8);
  EXPECT_EQ(std::memcmp(b.data() + b.size() - 8, "end\0\0\0\0\0", 8), 0);
}

TEST_F(MachineState, ASaveAndALoadRestoreTheEePartAndKeepTheSlice) {
  fill_machine();
  // Due where the runtime could have put them: ahead of the clock.
  const u64 now = ps2::cycle_now();
  // Ids 20, 1 and 101 share one due cycle and are scheduled in that order; the comparison after
  // the load covers their order too.
  ps2::schedule_event(0, now + 0x5A0000, nullptr);
  ps2::schedule_event(20, now + 0x400000, nullptr);
  ps2::schedule_event(1, now + 0x400000, nullptr);  // same due: order decides
  ps2::schedule_event(3, now + 0x123456, nullptr);
  ps2::schedule_event(101, now + 0x400000, nullptr);
  const std::vector<Event> queue = queue_now();
  const EeContext ctx = ps2::live_context;
  // Full copies, since scramble_machine overwrites the originals.
  const std::vector<u8> ram(ps2::ee_ram, ps2::ee_ram + ps2::kEeRamSize);
  const std::vector<u8> spad(ps2::ee_scratchpad, ps2::ee_scratchpad + ps2::kScratchpadSize);
  const fs::path p = path("a.state");
  {
    StderrCapture cap;
    ASSERT_TRUE(ps2::save_state_file(p.string()));
    // Integer division: the message gives whole kilobytes, rounded down.
    const std::size_t kb = static_cast<std::size_t>(fs::file_size(p) / 1024);
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"[state] saved frame 1000 to " + p.string() + " (" +
                                                    std::to_string(kb) + " KB)"});
  }
  // Saving goes through a temporary file beside the target, and a successful save must leave none
  // behind.
  EXPECT_FALSE(fs::exists(p.string() + ".tmp"));

  scramble_machine();
  {
    StderrCapture cap;
    ASSERT_TRUE(ps2::load_state_file(p.string()));
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"[state] loaded frame 1000"});
  }
  EXPECT_EQ(std::memcmp(&ps2::live_context, &ctx, sizeof ctx), 0);
  EXPECT_EQ(ps2::live_context.budget, 1234);
  EXPECT_EQ(std::memcmp(ps2::ee_ram, ram.data(), ram.size()), 0);
  EXPECT_EQ(std::memcmp(ps2::ee_scratchpad, spad.data(), spad.size()), 0);
  EXPECT_EQ(ps2::run_state.cycle_base, 0x0000001122334455ull);
  EXPECT_EQ(ps2::run_state.slice, 5000u);
  EXPECT_EQ(ps2::run_state.frame, 1000u);
  // fill_machine does not touch the mark, so the saved value is the one from SetUp;
  // scramble_machine had made it 10.
  EXPECT_EQ(ps2::run_state.iop_mark, ~0ull);
  EXPECT_FALSE(ps2::options.pal.load());
  EXPECT_EQ(queue_now(), queue) << "ids, due cycles and order";
  // The file holds only ids and due cycles, and these events were scheduled with a null action. A
  // callable one can only have been rebuilt by the load.
  for (const ScheduledEvent& e : ps2::event_queue()) EXPECT_TRUE(e.action) << e.id;
  EXPECT_TRUE(ps2::run_state.state_loaded);
  // The clock follows from three restored fields: 5000 - 1234 puts it 3766 cycles past cycle_base.
  // Restoring the slice or the budget wrongly would shift every event relative to now.
  EXPECT_EQ(ps2::cycle_now(), 0x0000001122334455ull + 5000 - 1234);

  // And back to PAL from a file saved in PAL.
  ps2::options.pal.store(true);
  // Saves over the existing file, so replacing an older state is exercised as well.
  ASSERT_TRUE(ps2::save_state_file(p.string()));
  ps2::options.pal.store(false);
  ASSERT_TRUE(ps2::load_state_file(p.string()));
  EXPECT_TRUE(ps2::options.pal.load());
}

TEST_F(MachineState, TheLoadedQueueReplacesTheQueueBeforeTheLoad) {
  const std::vector<Event> saved = queue_now();
  ASSERT_EQ(saved.size(), 1u) << "the field alone";
  std::vector<u8> b = save_bytes();
  ASSERT_EQ(at<u32>(b, kCountAt), 1u);
  // Moves the field to cycle 5 and adds event 2. The load must both put the field's old due cycle
  // back and drop the newcomer.
  ps2::schedule_event(0, 5, nullptr);
  ps2::schedule_event(2, 6, nullptr);
  EXPECT_EQ(load_error(b), "");
  EXPECT_EQ(queue_now(), saved);
}

TEST_F(MachineState, EventActionsAreRebuiltFromTheirIds) {
  // Timer 1 reaches its compare value at the event's due cycle.
  constexpr u64 kTimerDue = 0x123456;
  ps2::hw::EeTimer& t1 = ps2::hw::state.timers[1];
  t1.mode = ps2::hw::kModeCue | ps2::hw::kModeCmpe;
  t1.compare = 0;
  // With a compare value of 0 the match falls exactly where the count starts, at kTimerDue.
  t1.base_cycle = kTimerDue;
  ps2::live_context.gpr[4].lo = 1;  // SetAlarm(1 scanline, ...) three times: ids 1-3
  ps2::live_context.gpr[5].lo = 0x00300000;
  for (int i = 0; i < 3; ++i) ps2::kernel::set_alarm(ps2::live_context);
  // The kernel call takes its arguments from registers 4 and 5 and leaves the new alarm's id in
  // register 2. After three calls that is 3.
  ASSERT_EQ(ps2::live_context.gpr[2].lo & 0xFFFFFFFF, 3u);
  // Alarm n is queued as event 17 + n, so alarm 3 is event 20.
  const u64 alarm_due = ps2::event_due(20);

  for (const Event& e : std::vector<Event>{{0, 0x5A0000}, {1, 0x40}, {3, kTimerDue}, {101, 0x40}})
    ps2::schedule_event(e.id, e.due, nullptr);
  ps2::schedule_event(16, 0x50, nullptr);  // names nothing
  ps2::run_state.frame = 41;
  const std::vector<u8> b = save_bytes();
  ps2::kernel::kstate().fired_alarms.clear();
  ASSERT_EQ(load_error(b), "");

  // Run each rebuilt action on its own and look at what it did.
  std::vector<std::pair<i32, std::function<void()>>> actions;
  // Copied out first, because an action may reschedule events and so change the queue while it is
  // being walked.
  for (const ScheduledEvent& e : ps2::event_queue()) actions.emplace_back(e.id, e.action);
  auto run = [&](i32 id) {
    for (auto& [eid, fn] : actions)
      if (eid == id) {
        // A fatal assertion inside a lambda leaves only the lambda; the test itself goes on to the
        // next action.
        ASSERT_TRUE(fn) << id;
        fn();
        return;
      }
    ADD_FAILURE() << "event " << id << " not queued";
  };
  EXPECT_EQ(ps2::event_due(20), alarm_due);
  ps2::hw::state.intc_status = 0;

  run(16);
  run(101);
  EXPECT_EQ(ps2::hw::state.intc_status, 0u) << "101 is the IOP's, 16 does nothing";
  EXPECT_EQ(ps2::run_state.frame, 41u);
  EXPECT_TRUE(ps2::kernel::kstate().fired_alarms.empty());

  run(1);
  EXPECT_EQ(ps2::hw::state.intc_status, 1u << 3) << "vblank end line";
  // Cleared so that the next check sees only the line raised by timer 1.
  ps2::hw::state.intc_status = 0;
  run(3);
  EXPECT_EQ(ps2::hw::state.intc_status, 1u << 10) << "timer 1 compare line";
  EXPECT_NE(ps2::hw::state.timers[1].mode & ps2::hw::kModeEquf, 0u);
  // Three alarms are armed, but event 20 must fire number 3 alone, which shows that the action is
  // bound to its own id.
  run(20);
  EXPECT_EQ(std::vector<i32>(ps2::kernel::kstate().fired_alarms.begin(),
                             ps2::kernel::kstate().fired_alarms.end()),
            std::vector<i32>{3});
  // The frame counter goes from the saved 41 to 42.
  run(0);
  EXPECT_EQ(ps2::run_state.frame, 42u) << "the vertical blank";
}

TEST_F(MachineState, EventActionChoosesByIdAlone) {
  // Ids no part of the machine names still give an action that can run.
  for (i32 id : {-5, 6, 16}) {
    std::function<void()> fn = ps2::event_action(id, 100);
    // Calling an empty std::function throws, so an unknown id has to give a callable that does
    // nothing instead of an empty one.
    ASSERT_TRUE(fn) << id;
    fn();
  }
  EXPECT_EQ(ps2::hw::state.intc_status, 0u);
  // Event 87 would be alarm 70, which was never armed. Only the presence of an action is checked;
  // it is not run.
  EXPECT_TRUE(ps2::event_action(17 + 70, 0)) << "an alarm id the kernel does not know";
}

TEST_F(MachineState, AnAlarmArmedBeforeASaveFiresAfterTheLoad) {
  ps2::live_context.gpr[4].lo = 2;  // scanlines
  ps2::live_context.gpr[5].lo = 0x00300000;
  ps2::live_context.gpr[6].lo = 0xABCD;
  ps2::kernel::set_alarm(ps2::live_context);
  const i32 id = static_cast<i32>(ps2::live_context.gpr[2].lo);
  ASSERT_EQ(id, 1);
  const u64 due = ps2::kernel::kstate().alarms.at(id).due;
  const fs::path p = path("alarm.state");
  ASSERT_TRUE(ps2::save_state_file(p.string()));

  ps2::kernel::reset();
  // The kernel reset forgets the alarm, and moving its event to kNoEvent takes away the old due
  // cycle. Whatever fires later must have come from the file.
  ps2::schedule_event(17 + id, ps2::kNoEvent, nullptr);
  ASSERT_TRUE(ps2::kernel::kstate().alarms.empty());
  ASSERT_TRUE(ps2::load_state_file(p.string()));
  ASSERT_EQ(ps2::kernel::kstate().alarms.count(id), 1u);

  // Puts the clock at exactly due - 1. The unsigned sum also comes out right when the clock has to
  // move backwards, because it wraps.
  ps2::run_state.cycle_base += due - 1 - ps2::cycle_now();
  ps2::run_due_events();
  EXPECT_TRUE(ps2::kernel::kstate().fired_alarms.empty()) << "not before its time";
  // One more cycle makes now equal to due, which is enough: an event runs on its due cycle, not
  // after it.
  ps2::run_state.cycle_base += 1;
  ps2::run_due_events();
  EXPECT_EQ(std::vector<i32>(ps2::kernel::kstate().fired_alarms.begin(),
                             ps2::kernel::kstate().fired_alarms.end()),
            std::vector<i32>{id});
  EXPECT_TRUE(ps2::kernel::interrupt_pending());
}

TEST_F(MachineState, BadFilesAreRefusedWithTheirReason) {
  const std::vector<u8> good = save_bytes();
  auto with_version = [&](u32 v) {
    std::vector<u8> b = good;
    put(b, kVersionAt, v);
    return b;
  };
  auto with_byte = [&](std::size_t off, u8 v) {
    std::vector<u8> b = good;
    b[off] = v;
    return b;
  };
  // Keeps the first n bytes, so a cut can fall in the middle of a field as well as between two.
  auto cut = [&](std::size_t n) { return std::vector<u8>(good.begin(), good.begin() + n); };
  std::vector<u8> bad_magic = good;
  // Differs from the real magic in the last character only, so a check of fewer than 8 bytes would
  // let it pass.
  std::memcpy(bad_magic.data(), "PS2STATX", 8);
  std::vector<u8> huge_count = good;
  // Claims over four billion records. The expected answer is "truncated", so the count has to be
  // judged against the bytes that are left.
  put<u32>(huge_count, kCountAt, 0xFFFFFFFF);
  const std::size_t dmac = tag_offset(good, "dmac", kEventsAt);
  ASSERT_NE(dmac, 0u);

  struct Case {
    const char* what;
    std::vector<u8> bytes;
    std::string error;
  };
  // The expected texts also fix the order of the checks. Eleven bytes without magic count as
  // truncated, because the 12-byte header must be complete before its contents are looked at. The
  // tag cases change one byte each, at the first, a middle and the last section, and the error has
  // to name that section.
  const std::vector<Case> cases = {
      {"empty", {}, "state file is truncated"},
      {"11 bytes", cut(11), "state file is truncated"},
      {"11 bytes, no magic", std::vector<u8>(11, 'x'), "state file is truncated"},
      {"magic only", cut(8), "state file is truncated"},
      {"wrong magic", bad_magic, "not a state file"},
      {"version 0", with_version(0), "state file from another version"},
      {"version 1", with_version(1), "state file from another version"},
      {"version 8", with_version(8), "state file from another version"},
      {"version ~0", with_version(0xFFFFFFFF), "state file from another version"},
      {"ee tag", with_byte(kEeTagAt + 1, 'x'), "state section mismatch at ee"},
      {"dmac tag", with_byte(dmac, 'D'), "state section mismatch at dmac"},
      {"end tag", with_byte(good.size() - 8, 'E'), "state section mismatch at end"},
      {"cut in RAM", cut(kRamAt + 100), "state file is truncated"},
      {"cut in the queue count", cut(kCountAt + 2), "state file is truncated"},
      {"a count the file cannot hold", huge_count, "state file is truncated"},
      {"no end tag", cut(good.size() - 8), "state file is truncated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // load_error expects a failed load to leave this false, so each case starts from false.
    ps2::run_state.state_loaded = false;
    EXPECT_EQ(load_error(c.bytes), c.error);
  }
}

// The sections read the version from the stream. Older layouts differ per
// section ("sif" below 4, "ioplibs" below 5 and 7, "vu" below 6), so each
// section's own tests build those bytes; here the version read from the file
// reaches the stream and a file of the current version loads whole.
TEST_F(MachineState, TheFileVersionReachesTheStream) {
  const std::vector<u8> good = save_bytes();
  ps2::run_state.state_loaded = false;
  EXPECT_EQ(load_error(good), "");
  EXPECT_TRUE(ps2::run_state.state_loaded);
  // Unlike load_error, this reads from memory and gets the whole buffer, header included, so the
  // walk itself consumes the magic and the version.
  ps2::state::Reader r(good.data(), good.data() + good.size());
  ps2::serialize_machine(r);
  EXPECT_EQ(r.version, 7u);
  // Reader and writer agree on the length: a field read but not written, or the reverse, would
  // leave the cursor off the end.
  EXPECT_EQ(r.cursor, r.limit);
  ps2::state::Writer w;
  ps2::serialize_machine(w);
  EXPECT_EQ(w.version, 7u);
}

TEST_F(MachineState, BytesAfterTheEndTagAreIgnored) {
  fill_machine();
  std::vector<u8> b = save_bytes();
  // The extra bytes begin with a second magic, so a loader that went on reading past "end" could
  // take them for another state.
  b.insert(b.end(), {'P', 'S', '2', 'S', 'T', 'A', 'T', 'E', 0xFF, 0xFF});
  scramble_machine();
  EXPECT_EQ(load_error(b), "");
  EXPECT_EQ(ps2::run_state.frame, 1000u);
}

TEST_F(MachineState, AFileCutInsideTheIopPartLeavesTheEePartLoaded) {
  fill_machine();
  const std::vector<u8> full = save_bytes();
  const std::size_t iop = tag_offset(full, "iop", kEventsAt);
  ASSERT_NE(iop, 0u);
  // Ends halfway through the 8-byte "iop" tag, so each section before it is complete.
  const std::vector<u8> b(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(iop + 4));
  const EeContext ctx = ps2::live_context;
  scramble_machine();
  EXPECT_EQ(load_error(b), "state file is truncated");
  // A load writes into the live machine section by section and does not roll back. After an error
  // the sections already read stay in place.
  EXPECT_EQ(std::memcmp(&ps2::live_context, &ctx, sizeof ctx), 0);
  EXPECT_EQ(ps2::ee_ram[ps2::kEeRamSize - 1], 0xEE);
  EXPECT_EQ(ps2::run_state.frame, 1000u);
  // The flag is what tells a machine loaded only in part from one loaded whole.
  EXPECT_FALSE(ps2::run_state.state_loaded);
}

TEST_F(MachineState, AFileThatCannotBeOpenedIsNamed) {
  // A missing file and a directory get the same answer, without the "cannot load" prefix of the
  // other refusals.
  for (const fs::path& p : {path("missing.state"), dir_}) {
    StderrCapture cap;
    EXPECT_FALSE(ps2::load_state_file(p.string()));
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"[state] cannot open " + p.string()});
  }
}

TEST_F(MachineState, AFailedSaveLeavesTheOlderFileByteForByte) {
  fill_machine();
  const fs::path p = path("keep.state");
  ASSERT_TRUE(ps2::save_state_file(p.string()));
  const std::vector<u8> old = read_file(p);
  ps2::run_state.frame = 2000;  // a later save would differ
  // Frame and RAM now differ from the file, so a save that got through by mistake would change its
  // bytes.
  std::memset(ps2::ee_ram, 0x77, 4096);

  // arrange sets up the cause of the failure and undo removes it. Both are plain function
  // pointers, so the lambdas in the table cannot capture; arrange gets the target as an argument
  // instead.
  struct Case {
    const char* what;
    std::string target;
    void (*arrange)(const fs::path& target);
    void (*undo)();
    std::string error;
  };
  const fs::path blocker = path("plain-file");
  write_file(blocker, {1, 2, 3});
  const fs::path under_file = blocker / "x.state";
  const fs::path a_dir = path("a-directory");
  fs::create_directories(a_dir / "inside");
  // The rows fail at different stages: while the machine is walked, when the temporary file is
  // created, and when it should take the place of the target. The second row has no undo, so its
  // ".tmp" directory stays; the later rows aim at other paths and are not affected.
  const std::vector<Case> cases = {
      {"a section refuses", p.string(), [](const fs::path&) { ps2::kernel::kstate().in_handler = true; },
       [] { ps2::kernel::kstate().in_handler = false; }, "the EE is inside an interrupt handler"},
      {"the temporary file cannot be made", p.string(),
       [](const fs::path& t) { fs::create_directories(t.string() + ".tmp"); },
       [] {}, "cannot write " + p.string()},
      {"the parent is a regular file", under_file.string(), [](const fs::path&) {}, [] {},
       "cannot write " + under_file.string()},
      {"the path is a directory", a_dir.string(), [](const fs::path&) {}, [] {},
       "cannot write " + a_dir.string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange(c.target);
    StderrCapture cap;
    EXPECT_FALSE(ps2::save_state_file(c.target));
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"[state] cannot save: " + c.error});
    c.undo();
    // Checked after every row, including those with another target, so none of the failures may
    // touch the older state.
    EXPECT_EQ(read_file(p), old);
  }
  EXPECT_TRUE(fs::is_directory(p.string() + ".tmp")) << "not ours to remove";
  EXPECT_TRUE(fs::is_directory(a_dir / "inside"));
  // When the target turns out to be a directory, the save has to clear away its own temporary
  // file.
  EXPECT_FALSE(fs::exists(a_dir.string() + ".tmp"));
  EXPECT_EQ(read_file(blocker), (std::vector<u8>{1, 2, 3}));

  // The same path saves again once the cause is gone.
  fs::remove_all(p.string() + ".tmp");
  ASSERT_TRUE(ps2::save_state_file(p.string()));
  // Confirms that the changes made above really do alter the file; without that, the byte
  // comparisons in the loop would prove nothing.
  EXPECT_NE(read_file(p), old);
  EXPECT_FALSE(fs::exists(p.string() + ".tmp"));
}

}  // namespace

namespace {

// Damaged times: a state whose clock, queue or IOP mark could never have
// been saved loads as damaged, instead of loading and then never reaching
// a field.
class DamagedTimes : public MachineState {};

// Each row changes one time in an otherwise valid state. The clock is 0x100000000 + 5000 - 1000 =
// 4294971296, and the messages quote it in decimal.
TEST_F(DamagedTimes, TimesOutOfReachOfTheClockAreRefused) {
  ps2::run_state.cycle_base = 0x100000000ull;
  ps2::run_state.slice = 5000;
  ps2::live_context.budget = 1000;
  ps2::run_state.iop_mark = ps2::cycle_now();
  const u64 now = ps2::cycle_now();
  // Leaves exactly two events in a known order, the field at index 0 and the idle timer at index
  // 1. The helpers below address records by these indexes.
  ps2::replace_event_queue({});
  ps2::schedule_event(0, now + ps2::kPalFieldCycles, nullptr);
  ps2::schedule_event(ps2::hw::kTimerEvent0 + 1, ps2::kNoEvent, nullptr);  // an idle timer
  const std::vector<u8> good = save_bytes();
  ASSERT_EQ(at<u32>(good, kCountAt), 2u);
  auto with_u64 = [&](std::size_t off, u64 v) {
    std::vector<u8> b = good;
    put(b, off, v);
    return b;
  };
  // Event `index` of the queue made `id` at `due`.
  auto with_event = [&](std::size_t index, i32 id, u64 due) {
    // Within a 12-byte record the due cycle is at +4 and the id at +0. Both are overwritten and
    // the queue is not sorted again.
    std::vector<u8> b = with_u64(kEventsAt + kEventRecord * index + 4, due);
    put(b, kEventsAt + kEventRecord * index, id);
    return b;
  };
  // The queue cut down to its second event, or to nothing.
  auto without_field = [&] {
    std::vector<u8> b = good;
    // Removing the record moves all later sections up by 12 bytes, so the count has to drop with
    // it. Otherwise the reader would take bytes of the next section for an event.
    b.erase(b.begin() + kEventsAt, b.begin() + kEventsAt + kEventRecord);
    put<u32>(b, kCountAt, 1);
    return b;
  };
  auto empty_queue = [&] {
    std::vector<u8> b = good;
    b.erase(b.begin() + kEventsAt, b.begin() + kEventsAt + 2 * kEventRecord);
    put<u32>(b, kCountAt, 0);
    return b;
  };
  const std::string far = std::to_string(0xFFFFFFFF00001234ull);
  const std::string clock = std::to_string(now);
  const std::string no_field = "the EE event queue holds no field event: a running machine always has one";
  // The rows come in pairs around a limit. A field 100 cycles late loads, since events wait for
  // the end of a slice, while one a million cycles late does not. kNoEvent is accepted for a timer
  // but not for the field. The over-long slice would also shift the clock, yet the error names the
  // slice, so it is checked before the events are.
  const struct {
    const char* what;
    std::vector<u8> bytes;
    std::string error;  // "" loads
  } cases[] = {
      {"the field as saved", good, ""},
      {"the field at 0xFFFFFFFF_xxxxxxxx", with_event(0, 0, 0xFFFFFFFF00001234ull),
       "event 0 at cycle " + far + " is out of reach of the clock at " + clock},
      {"the field long before the clock", with_event(0, 0, now - 1000000),
       "event 0 at cycle " + std::to_string(now - 1000000) + " is out of reach of the clock at " + clock},
      {"the field just passed inside a slice", with_event(0, 0, now - 100), ""},
      {"an alarm further than any alarm", with_event(1, 20, now + (u64{1} << 40)),
       "event 20 at cycle " + std::to_string(now + (u64{1} << 40)) + " is out of reach of the clock at " + clock},
      {"an idle timer never comes", with_event(1, 3, ps2::kNoEvent), ""},
      {"the field never comes", with_event(0, 0, ps2::kNoEvent),
       "event 0 at cycle " + std::to_string(ps2::kNoEvent) + " is out of reach of the clock at " + clock},
      {"an empty queue", empty_queue(), no_field},
      {"a queue without the field", without_field(), no_field},
      {"the field's place taken by a timer", with_event(0, 3, now + 1000), no_field},
      {"a slice longer than any", with_u64(kCycleBaseAt + 8, 1u << 30),
       "the slice is longer than any the clock sets"},
      {"the IOP far behind the clock", with_u64(kCycleBaseAt + 24, 5),
       "the IOP's time at cycle 5 is out of reach of the clock at " + clock},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ps2::run_state.state_loaded = false;
    EXPECT_EQ(load_error(c.bytes), c.error);
  }
}

// The IOP's events and the SPU2's batch time, against the IOP clock: each
// kind may be as far ahead as the code that schedules it can put it, and
// behind only by what the IOP's slices and masked interrupts hold back.
TEST_F(DamagedTimes, IopTimesOutOfReachOfTheIopClockAreRefused) {
  constexpr u64 kNow = 0x40000000;
  // Twenty milliseconds of IOP time. Below, a delay held back by one such span still loads and one
  // held back by two does not.
  constexpr u64 kField = kIopCyclesPerMs * 20;
  // The rows sit on the limits where they can: one SPU2 batch ahead loads and one cycle more does
  // not, and likewise a DMA completion kIopSliceMax behind. The longest delay is 0xFFFFFFFF
  // microseconds at 36.864 cycles each, 158329674362 rounded down. Rows with spu2 set leave kind
  // at 0, as no event is queued for them.
  const struct {
    const char* what;
    u32 kind;
    u64 time;
    bool spu2;  // `time` is the SPU2's next batch instead
    bool loads;
  } cases[] = {
      {"a timer's compare 0xFFFF lines ahead", kIopEventTimer, kNow + 0xFFFF * 2343, false, true},
      {"an alarm 2^50 ahead: its count has 64 bits", kIopEventAlarm, kNow + (u64{1} << 50), false, true},
      {"a delay as long as DelayThread gives", kIopEventDelay, kNow + 158329674362, false, true},
      {"a delay further than DelayThread gives", kIopEventDelay, kNow + 158329674363, false, false},
      {"a delay held back by masked interrupts", kIopEventDelay, kNow - kField, false, true},
      {"a delay long past", kIopEventDelay, kNow - 2 * kField, false, false},
      {"the SIF's RPC end as scheduled", kIopEventSifRpcEnd, kNow + 1843, false, true},
      {"the SIF's RPC end far ahead", kIopEventSifRpcEnd, kNow + 1000000000, false, false},
      {"a thread's deletion two cycles ahead", kIopEventDeleteThread, kNow + 2, false, false},
      {"an SPU2 batch a batch ahead", kIopEventSpu2Batch, kNow + kSpu2BatchCycles, false, true},
      {"an SPU2 batch further ahead", kIopEventSpu2Batch, kNow + kSpu2BatchCycles + 1, false, false},
      {"a DMA completion passed inside the last slice", kIopEventDma, kNow - kIopSliceMax, false, true},
      {"a DMA completion further behind: devices never wait", kIopEventDma, kNow - kIopSliceMax - 1, false, false},
      {"a disc read at 0xFFFFFFFF_xxxxxxxx", kIopEventCdvdRead, 0xFFFFFFFF00001234ull, false, false},
      {"the SPU2's next batch as scheduled", 0, kNow + kSpu2BatchCycles, true, true},
      {"the SPU2's next batch long past", 0, 1000, true, false},
      {"the SPU2's next batch far ahead", 0, kNow + 100 * kSpu2BatchCycles, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    iop_clock_reset();
    iop_clock.now = iop_clock.target = kNow;
    // next_batch receives the row's time in every case, but the error is expected only where
    // started is true, so a stopped SPU2's batch time is not judged.
    spu2.started = c.spu2;
    spu2.next_batch = c.time;
    if (!c.spu2) iop_schedule_event(c.time, IopEventArgs{c.kind, 1, 0, 0, 0});
    const std::vector<u8> b = save_bytes();
    // Emptied again after the save, so whatever the heap holds after the load came from the file.
    iop_clock_reset();
    spu2.started = false;
    ps2::run_state.state_loaded = false;
    const std::string what = c.spu2 ? "the SPU2's next batch" : "IOP event of kind " + std::to_string(c.kind);
    // The conditional takes in the whole concatenation: a row that loads expects an empty string,
    // any other the full sentence.
    EXPECT_EQ(load_error(b), c.loads ? "" : what + " at cycle " + std::to_string(c.time) +
                                               " is out of reach of the IOP clock at " + std::to_string(kNow));
    if (c.loads && !c.spu2) {
      ASSERT_EQ(iop_clock.heap.size(), 1u);
      // An accepted time comes back unchanged, not clamped to the limit.
      EXPECT_EQ(iop_clock.heap[0].time, c.time);
    }
  }
  // Clock and SPU2 are globals, and the last row leaves them with values from the table.
  iop_clock_reset();
  spu2.started = false;
}

TEST_F(DamagedTimes, WhatIsNoRegularFileOrTooLargeIsRefused) {
  // A file one byte larger than any state, made sparse.
  const fs::path big = path("big.state");
  { std::ofstream(big, std::ios::binary) << 'x'; }
  // Extending the file writes no data, so where sparse files are supported the test takes hardly
  // any disk space.
  fs::resize_file(big, ps2::kStateMaxBytes + 1);
  struct Case {
    std::string path;
    std::string line;
  };
  std::vector<Case> cases = {
      {big.string(), "[state] cannot load: " + big.string() + ": larger than " +
                         std::to_string(ps2::kStateMaxBytes) + " bytes, more than this kind of file can hold"},
  };
#if !defined(_WIN32)
  // Reading this device never reaches an end, so it has to be refused for its type before its
  // contents or size matter.
  cases.push_back({"/dev/zero", "[state] cannot load: /dev/zero: not a regular file (a pipe or device)"});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    StderrCapture cap;
    EXPECT_FALSE(ps2::load_state_file(c.path));
    EXPECT_EQ(cap.lines(), std::vector<std::string>{c.line});
  }
  // A real state is far below the limit.
  EXPECT_LT(save_bytes().size(), ps2::kStateMaxBytes / 4 * 3);
}

}  // namespace
