/*
 * Checks the cdvdman library by calling its exports by number, as a guest module would, against a
 * disc image built for each test. A read only queues an event; when the IOP clock reaches it, the
 * event copies the sectors, clears the busy flag, wakes threads waiting in sync and runs the
 * registered callback. The tests therefore issue a call, run the clock to a chosen cycle and
 * inspect IOP RAM, the event queue and cdvd_state(). Disc, IOP and drive state are global, so the
 * fixture opens the image and resets the IOP before each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cdvd/cdvdman.h"
#include "disc/image.h"
#include "iop/boot.h"
#include "iop/bus.h"
#include "iop/clock.h"
#include "iop/cpu.h"
#include "iop/hle.h"
#include "iop/iop_run.h"
#include "iop/threads.h"
#include "state/stream.h"
#include "tests/disc/iso_tools.h"
#include "tests/support/capture_stderr.h"

namespace {

using ps2::iop::Cpu;
using ps2::iop::kA0;
using ps2::iop::kRa;
using ps2::iop::kV0;
using testsupport::StderrCapture;

// i * 29 repeats every 256 bytes, so i >> 9 shifts the pattern by one every 512 bytes to tell
// sectors apart. The seed keeps the files different.
std::vector<u8> pattern(std::size_t n, u32 seed) {
  std::vector<u8> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<u8>(i * 29 + seed + (i >> 9));
  return v;
}

// The time fake_clock returns; ReadClock sets it before each call.
std::time_t g_fake_time = 0;
std::time_t fake_clock() { return g_fake_time; }

// Builds a small disc with a long file name, a file of many sectors and a module that is no ELF.
// image_ keeps the raw bytes of the ISO, so results can be compared with the sectors themselves.
class Cdvd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!isotools::available()) GTEST_SKIP() << "genisoimage or isoinfo missing";
    const std::string src = isotools::fresh_dir("cd");
    isotools::write_file(src, "DATA/LONGFILENAME01.BIN", pattern(5000, 1));
    isotools::write_file(src, "DATA/BIG.BIN", pattern(40000, 2));
    isotools::write_file(src, "MODULES/NOTELF.IRX", "not an elf");
    iso_ = isotools::fresh_dir("out") + "/cd.iso";
    // Level 2 permits names longer than 8.3, which LONGFILENAME01.BIN needs.
    ASSERT_EQ(isotools::make_iso(src, iso_, "-iso-level 2"), "");
    image_ = isotools::read_all(iso_);
    {
      StderrCapture cap;
      ASSERT_TRUE(ps2::disc::open(iso_));
    }
    iop_set_trace(false, false);
    iop_reset();
  }

  // Serves the image from memory behind a ready hook.
  void with_hook(std::function<bool(u64, u64)> hook) {
    // Replaces the disc opened in SetUp with the same bytes. The reader shares ownership of its
    // copy because the disc layer calls it after this function returns. The hook receives a byte
    // offset and a length.
    auto data = std::make_shared<std::vector<u8>>(image_);
    StderrCapture cap;
    ps2::disc::parse("hooked.iso", data->size(),
                     [data](u64 off, void* dst, u64 n) -> u64 {
                       if (off >= data->size()) return 0;
                       const u64 k = std::min<u64>(n, data->size() - off);
                       std::memcpy(dst, data->data() + off, k);
                       return k;
                     },
                     std::move(hook));
  }

  static u32 call(u32 number, std::vector<u32> args = {}) {
    const i32 id = hle_lookup("cdvdman", number);
    EXPECT_GE(id, 0) << number;
    if (id < 0) return 0xDEADBEEF;
    // Arguments go into consecutive registers from a0. MIPS has four argument registers, so
    // callers pass at most four values.
    for (std::size_t i = 0; i < args.size(); ++i) iop_cpu.gpr[kA0 + i] = args[i];
    iop_cpu.gpr[kRa] = iop_cpu.pc = 0x30000;
    iop_cpu.npc = 0x30004;
    // A recognizable value, so an export that sets no result does not pass for one that returned
    // 0.
    iop_cpu.gpr[kV0] = 0xDEADBEEF;
    hle_dispatch(iop_cpu, static_cast<u32>(id));
    return iop_cpu.gpr[kV0];
  }
  static u32 put_string(u32 at, const std::string& s) {
    // The extra byte copies the terminating zero.
    std::memcpy(&iop_ram[at], s.c_str(), s.size() + 1);
    return at;
  }
  static u32 guest_fn(u32 at, std::function<void(Cpu&)> body) {
    static u32 n = 0;
    // Builds an instruction word that carries the handler's id, so guest code that jumps to this
    // address runs body. The static counter gives each function an export number of its own across
    // all tests.
    const u32 word = 0xFC000000u | hle_register("test", n++, std::move(body));
    std::memcpy(&iop_ram[at], &word, 4);
    return at;
  }
  // A started thread made current, the live registers its own.
  static i32 running_thread() {
    const i32 t = iop_create_thread(0x30000, 0x800, 10, 0, 0, 0);
    iop_start_thread(t, 0, 0);
    // The request left by starting the thread is cleared and the switch made directly, so the
    // thread is current without running any cycles.
    iop_sched.reschedule = false;
    iop_reschedule();
    return t;
  }
  // Runs the IOP through the events due at or before `cycles`.
  static void run_to(u64 cycles) {
    // The target has to pass the event's cycle before the event runs, hence the + 1. After
    // run_to(162200) the target is 162201 and an event due at 162201 still waits; run_to(162201)
    // then runs one more cycle, which is 8 units.
    if (cycles + 1 > iop_clock.target) iop_run((cycles + 1 - iop_clock.target) * 8);
  }
  const u8* sector(u32 lsn) const { return &image_[std::size_t{lsn} * 2048]; }

  std::string iso_;
  std::vector<u8> image_;
};

TEST_F(Cdvd, ExportsInOrderWithFixedAnswers) {
  EXPECT_EQ(hle_library_versions().at("cdvdman"), 0x101u);
  const u32 order[] = {4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 22, 24, 28, 37, 38, 39, 74, 75, 78, 83, 84};
  const i32 first = hle_lookup("cdvdman", 4);
  // The exports are registered with consecutive ids in the order of this table, so export 6, at
  // index 2, has the id first + 2.
  for (std::size_t i = 0; i < std::size(order); ++i)
    EXPECT_EQ(hle_lookup("cdvdman", order[i]), first + static_cast<i32>(i)) << order[i];
  const struct {
    u32 number;
    u32 answer;
  } fixed[] = {{4, 1}, {5, 1}, {7, 1}, {8, 0}, {12, 20}, {13, 2}, {15, 1}, {28, 10},
               {38, 1}, {39, 1}, {74, 1}, {75, 1}, {78, 0}};
  for (const auto& f : fixed) EXPECT_EQ(call(f.number, {0, 0, 0, 0}), f.answer) << f.number;
}

TEST_F(Cdvd, TrayReqAndRiWriteZeros) {
  std::memset(&iop_ram[0x40000], 0xAB, 16);
  EXPECT_EQ(call(14, {0, 0x40000}), 1u);
  EXPECT_EQ(iop_read32(0x40000), 0u);
  // Only the one word at the pointer is written, and the null pointer below is accepted with the
  // same answer.
  EXPECT_EQ(iop_ram[0x40004], 0xAB);
  std::memset(&iop_ram[0x40000], 0xAB, 16);
  EXPECT_EQ(call(14, {0, 0}), 1u);
  EXPECT_EQ(call(22, {0x40000, 0x40008}), 1u);
  // Eight bytes at the first pointer and four at the second make 12 adjacent zeros; the byte after
  // them keeps its marker.
  EXPECT_EQ(std::vector<u8>(&iop_ram[0x40000], &iop_ram[0x4000C]), std::vector<u8>(12, 0));
  EXPECT_EQ(iop_ram[0x4000C], 0xAB);
  std::memset(&iop_ram[0x40000], 0xAB, 16);
  // With a null second pointer only the first eight bytes are written.
  EXPECT_EQ(call(22, {0x40000, 0}), 1u);
  EXPECT_EQ(iop_ram[0x40008], 0xAB);
}

TEST_F(Cdvd, ReadCompletesAfterItsDelay) {
  const u32 lsn = ps2::disc::lookup("DATA/BIG.BIN")->lsn;
  // One sector more than is read, so a copy that runs too far shows up.
  std::memset(&iop_ram[0x50000], 0xEE, 17 * 2048);
  EXPECT_EQ(call(6, {lsn, 16, 0x50000}), 1u);
  EXPECT_TRUE(cdvd_state().busy);
  // Export 28 answers 6 while a read is under way and 10 when the drive is idle.
  EXPECT_EQ(call(28), 6u);
  const IopEvent* e = iop_event_first();
  ASSERT_NE(e, nullptr);
  // 14745 + 16 * 9216 = 162201, counted from the reset clock.
  EXPECT_EQ(e->time, 162201u);
  EXPECT_EQ(e->kind, kIopEventCdvdRead);
  EXPECT_EQ(e->a, lsn);
  EXPECT_EQ(e->b, 16u);
  EXPECT_EQ(e->c, 0x50000u);
  run_to(162200);
  EXPECT_TRUE(cdvd_state().busy);
  EXPECT_EQ(iop_ram[0x50000], 0xEE);
  run_to(162201);
  EXPECT_FALSE(cdvd_state().busy);
  EXPECT_EQ(0, std::memcmp(&iop_ram[0x50000], sector(lsn), 16 * 2048));
  EXPECT_EQ(iop_ram[0x50000 + 16 * 2048], 0xEE);
  EXPECT_EQ(call(28), 10u);
}

TEST_F(Cdvd, SecondReadWhileBusyRefusedAndTraced) {
  iop_set_trace(false, true);
  StderrCapture cap;
  EXPECT_EQ(call(6, {20, 2, 0x50000}), 1u);
  EXPECT_EQ(call(6, {30, 1, 0x60000}), 0u);
  // The refused read queues nothing, though its trace line is still printed.
  EXPECT_EQ(iop_events_in_order().size(), 1u);
  std::vector<std::string> tags;
  for (const std::string& l : cap.lines())
    if (l.rfind("[cdvd] ", 0) == 0) tags.push_back(l);
  EXPECT_EQ(tags, (std::vector<std::string>{"[cdvd] read lsn 20 count 2 to 0x00050000",
                                            "[cdvd] read lsn 30 count 1 to 0x00060000"}));
}

TEST_F(Cdvd, ReadPastTheImageGivesZeros) {
  std::memset(&iop_ram[0x50000], 0xEE, 4096);
  // The number of whole sectors, which is also the first sector past the end. The read takes the
  // last real sector and one beyond it.
  const u32 past = static_cast<u32>(image_.size() / 2048);
  EXPECT_EQ(call(6, {past - 1, 2, 0x50000}), 1u);
  run_to(iop_event_first()->time);
  EXPECT_EQ(0, std::memcmp(&iop_ram[0x50000], sector(past - 1), 2048));
  EXPECT_EQ(std::vector<u8>(&iop_ram[0x50800], &iop_ram[0x51000]), std::vector<u8>(2048, 0));
}

TEST_F(Cdvd, CountZeroStillCompletes) {
  std::vector<u32> seen;
  const u32 cb = guest_fn(0x31000, [&](Cpu& c) { seen.push_back(c.gpr[kA0]); });
  // Export 37 returns the callback it replaces: 0 here, and cb when it is cleared at the end.
  EXPECT_EQ(call(37, {cb}), 0u);
  const i32 t = running_thread();
  iop_ram[0x50000] = 0x77;
  EXPECT_EQ(call(6, {20, 0, 0x50000}), 1u);
  // With no sectors only the fixed 14745 cycles remain.
  EXPECT_EQ(iop_event_first()->time, 14745u);
  // The 0 is already in the result register, though the thread is now waiting for the event.
  EXPECT_EQ(call(11, {0}), 0u);
  EXPECT_EQ(iop_find_thread(t)->wait_kind, static_cast<u32>(kIopWaitModule));
  run_to(14745);
  EXPECT_FALSE(cdvd_state().busy);
  EXPECT_EQ(iop_ram[0x50000], 0x77);
  // The callback ran once, with 1 in its first argument.
  EXPECT_EQ(seen, std::vector<u32>{1});
  EXPECT_NE(iop_find_thread(t)->status, static_cast<u32>(kIopThreadWait));
  EXPECT_EQ(call(37, {0}), cb);
}

TEST_F(Cdvd, SyncModes) {
  // For each mode, whether sync suspends the calling thread during a read, and what it returns.
  // Modes 1 and 0x11 only poll and answer 1 while busy.
  const struct {
    u32 mode;
    bool blocks;
    u32 answer;
  } cases[] = {{0, true, 0}, {0x10, true, 0}, {1, false, 1}, {0x11, false, 1}, {2, true, 0}};
  for (const auto& c : cases) {
    // Drops the thread and the unfinished read of the previous case, which would otherwise refuse
    // the next read.
    iop_reset();
    EXPECT_EQ(call(11, {c.mode}), c.blocks ? 0u : 0u) << "idle " << c.mode;
    const i32 t = running_thread();
    EXPECT_EQ(call(6, {20, 1, 0x50000}), 1u);
    EXPECT_EQ(call(11, {c.mode}), c.answer) << c.mode;
    const IopThread* th = iop_find_thread(t);
    EXPECT_EQ(th->status == kIopThreadWait, c.blocks) << c.mode;
    EXPECT_EQ(cdvd_state().sync_waiters, c.blocks ? std::vector<i32>{t} : std::vector<i32>{}) << c.mode;
  }
}

TEST_F(Cdvd, SyncWithoutThreadReturnsAtOnce) {
  EXPECT_EQ(call(6, {20, 1, 0x50000}), 1u);
  // Without a current thread there is nothing to suspend, so even a blocking mode returns during
  // the read.
  EXPECT_EQ(call(11, {0}), 0u);
  EXPECT_TRUE(cdvd_state().sync_waiters.empty());
}

TEST_F(Cdvd, WaitersWokenInOrder) {
  const i32 a = running_thread();
  EXPECT_EQ(call(6, {20, 1, 0x50000}), 1u);
  call(11, {0});
  // The first thread is now waiting, so a second one can become current and wait on the same read.
  const i32 b = running_thread();
  ASSERT_NE(a, b);
  call(11, {0});
  EXPECT_EQ(cdvd_state().sync_waiters, (std::vector<i32>{a, b}));
  // A stale result in both saved contexts, so the 0 stored on waking is visible.
  iop_find_thread(a)->context.gpr[kV0] = 0x55;
  iop_find_thread(b)->context.gpr[kV0] = 0x55;
  IopEventArgs args{kIopEventCdvdRead, 20, 1, 0x50000, 0};
  // Calling the event directly, instead of running the clock, keeps both threads ready and not yet
  // run, so their order can be compared.
  cdvd_read_event(args);
  const IopThread* ta = iop_find_thread(a);
  const IopThread* tb = iop_find_thread(b);
  EXPECT_EQ(ta->status, static_cast<u32>(kIopThreadReady));
  EXPECT_EQ(tb->status, static_cast<u32>(kIopThreadReady));
  EXPECT_LT(ta->ready_sequence, tb->ready_sequence);
  EXPECT_EQ(ta->context.gpr[kV0], 0u);
  EXPECT_EQ(tb->context.gpr[kV0], 0u);
  EXPECT_TRUE(cdvd_state().sync_waiters.empty());
  EXPECT_TRUE(iop_sched.reschedule);
}

TEST_F(Cdvd, NotReadyDelaysInSteps) {
  std::vector<std::pair<u64, u64>> asked;
  with_hook([&](u64 off, u64 n) {
    asked.emplace_back(off, n);
    // The read's own question, then two refusals at completion time.
    return asked.size() == 1 || asked.size() > 3;
  });
  EXPECT_EQ(call(6, {20, 16, 0x50000}), 1u);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], (std::pair<u64, u64>{20 * 2048, 16 * 2048}));
  // Question 1 comes from the call itself. Questions 2 and 3, at cycles 162201 and 199065, are
  // refused, and each refusal postpones the event by 36864 cycles. Question 4 succeeds at 235929.
  const u64 done = 162201 + 2 * 36864;
  run_to(done - 1);
  EXPECT_TRUE(cdvd_state().busy);
  EXPECT_EQ(asked.size(), 3u);
  run_to(done);
  EXPECT_FALSE(cdvd_state().busy);
  EXPECT_EQ(asked.size(), 4u);
  EXPECT_EQ(0, std::memcmp(&iop_ram[0x50000], sector(20), 16 * 2048));
}

TEST_F(Cdvd, SearchFile) {
  const auto f = ps2::disc::lookup("DATA/LONGFILENAME01.BIN");
  ASSERT_TRUE(f);
  std::memset(&iop_ram[0x40000], 0xAB, 32);
  EXPECT_EQ(call(10, {0x40000, put_string(0x41000, "cdrom0:\\DATA\\LONGFILENAME01.BIN;1")}), 1u);
  EXPECT_EQ(iop_read32(0x40000), f->lsn);
  EXPECT_EQ(iop_read32(0x40004), 5000u);
  // The name field holds 16 bytes with no room for a terminator here: 14 letters and digits, then
  // ".B".
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&iop_ram[0x40008]), 16), "LONGFILENAME01.B");
  // Eight bytes of sector and size plus 16 of name make 24, so offset 0x18 is the first byte past
  // the record.
  EXPECT_EQ(iop_ram[0x40018], 0xAB);

  // Short names are zero-padded and keep the version; the name is as passed.
  EXPECT_EQ(call(10, {0x40000, put_string(0x41000, "/data/big.bin;1")}), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&iop_ram[0x40008]), 16), std::string("big.bin;1\0\0\0\0\0\0\0", 16));

  std::memset(&iop_ram[0x40000], 0xAB, 32);
  EXPECT_EQ(call(10, {0x40000, put_string(0x41000, "cdrom0:\\NONE.BIN;1")}), 0u);
  EXPECT_EQ(call(84, {0x40000, put_string(0x41000, "cdrom0:\\NONE.BIN;1"), 0}), 0u);
  // Neither search export touches the record when the file is not found.
  EXPECT_EQ(std::vector<u8>(&iop_ram[0x40000], &iop_ram[0x40020]), std::vector<u8>(32, 0xAB));

  EXPECT_EQ(call(84, {0x40000, put_string(0x41000, "cdrom0:\\DATA\\BIG.BIN;1"), 1}), 1u);
  EXPECT_EQ(iop_read32(0x40000), ps2::disc::lookup("DATA/BIG.BIN")->lsn);
  EXPECT_EQ(iop_read32(0x40004), 40000u);
  // Export 84 stores only the sector and the size, not a name.
  EXPECT_EQ(iop_ram[0x40008], 0xAB);
}

TEST_F(Cdvd, DirectoriesFoundBySearchNotRead) {
  const auto dir = ps2::disc::lookup("DATA");
  ASSERT_TRUE(dir);
  EXPECT_EQ(call(10, {0x40000, put_string(0x41000, "cdrom0:\\DATA")}), 1u);
  EXPECT_EQ(iop_read32(0x40000), dir->lsn);
  EXPECT_EQ(iop_read32(0x40004), dir->size);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&iop_ram[0x40008])), "DATA");
  EXPECT_EQ(call(84, {0x40010, put_string(0x41000, "cdrom0:\\DATA"), 0}), 1u);
  EXPECT_EQ(iop_read32(0x40010), dir->lsn);
  // A directory can be searched for, but reading it as a file gives no bytes.
  EXPECT_TRUE(cdvd_read_file("cdrom0:\\DATA").empty());
}

TEST_F(Cdvd, ReadFile) {
  EXPECT_EQ(cdvd_read_file("cdrom0:\\DATA\\LONGFILENAME01.BIN;1"), pattern(5000, 1));
  EXPECT_EQ(cdvd_read_file("cdrom0:\\DATA\\BIG.BIN;1"), pattern(40000, 2));
  EXPECT_TRUE(cdvd_read_file("cdrom0:\\MISSING;1").empty());
}

TEST_F(Cdvd, ReadFileBoundedByTheImage) {
  // A record claiming 4 GiB for a file near the end of the image.
  std::vector<u8> img = image_;
  const u32 dir = ps2::disc::lookup("DATA")->lsn;
  bool patched = false;
  // Walks the ISO 9660 directory records: byte 0 is the record's length and 0 ends the list, the
  // little-endian size is at offset 10 and the name at offset 33.
  for (std::size_t p = std::size_t{dir} * 2048; img[p] != 0; p += img[p]) {
    if (std::string(reinterpret_cast<const char*>(&img[p + 33]), 6) == "BIG.BI") {
      const u32 huge = 0xFFFFFFFFu;
      std::memcpy(&img[p + 10], &huge, 4);
      patched = true;
    }
  }
  ASSERT_TRUE(patched);
  StderrCapture cap;
  isotools::parse_memory(img, img.size());
  const auto f = ps2::disc::lookup("DATA/BIG.BIN");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->size, 0xFFFFFFFFu);
  const std::vector<u8> got = cdvd_read_file("cdrom0:\\DATA\\BIG.BIN;1");
  // The result stops at the end of the image, from the file's first sector on, whatever the record
  // claims.
  EXPECT_EQ(got.size(), img.size() - std::size_t{f->lsn} * 2048);
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 40000, pattern(40000, 2).begin()));
}

TEST_F(Cdvd, ReadClock) {
  cdvd_set_clock_source(fake_clock);
  // The bytes are packed BCD: second, minute and hour at 1 to 3, then day, month and two-digit
  // year at 5 to 7. The hour is nine ahead of UTC and wraps at 24 while the date stays that of
  // UTC: 20:05 becomes 05:05, still on the 31st.
  const struct {
    std::time_t t;
    u8 want[8];
  } cases[] = {
      // 2026-12-31 20:05:09 UTC
      {1798747509, {0, 0x09, 0x05, 0x05, 0, 0x31, 0x12, 0x26}},
      // 2026-12-14 23:30:00 UTC: 08:30 on the 14th
      {1797291000, {0, 0x00, 0x30, 0x08, 0, 0x14, 0x12, 0x26}},
      // 2000-02-29 00:00:00 UTC
      {951782400, {0, 0, 0, 0x09, 0, 0x29, 0x02, 0x00}},
      // 1999-03-01 14:59:59 UTC
      {920300399, {0, 0x59, 0x59, 0x23, 0, 0x01, 0x03, 0x99}},
  };
  for (const auto& c : cases) {
    g_fake_time = c.t;
    std::memset(&iop_ram[0x40000], 0xAB, 9);
    EXPECT_EQ(call(24, {0x40000}), 1u);
    EXPECT_EQ(std::vector<u8>(&iop_ram[0x40000], &iop_ram[0x40008]), std::vector<u8>(c.want, c.want + 8))
        << c.t;
    EXPECT_EQ(iop_ram[0x40008], 0xAB);
  }
  // Removes the fake clock so that later tests do not inherit it. The time is then unpredictable,
  // so only the month's upper bound is checked.
  cdvd_set_clock_source(nullptr);
  EXPECT_EQ(call(24, {0x40000}), 1u);
  EXPECT_LE(iop_ram[0x40006], 0x12);
}

TEST_F(Cdvd, DualInfoSingleLayer) {
  iop_write32(0x40000, 7);
  iop_write32(0x40004, 7);
  EXPECT_EQ(call(83, {0x40000, 0x40004}), 1u);
  EXPECT_EQ(iop_read32(0x40000), 0u);
  EXPECT_EQ(iop_read32(0x40004), 0u);
}

TEST_F(Cdvd, DualInfoSecondLayer) {
  // The first layer is cut or padded with zeros to exactly its volume size, so the second volume
  // starts at sector v, where the disc layer finds it.
  std::vector<u8> dual(std::size_t{isotools::volume_space_size(image_)} * 2048, 0);
  std::copy(image_.begin(), image_.begin() + std::min(dual.size(), image_.size()), dual.begin());
  const u32 v = static_cast<u32>(dual.size() / 2048);
  dual.insert(dual.end(), image_.begin(), image_.end());
  StderrCapture cap;
  isotools::parse_memory(dual, dual.size());
  ASSERT_EQ(ps2::disc::layer1_base(), v);
  EXPECT_EQ(call(83, {0x40000, 0x40004}), 1u);
  EXPECT_EQ(iop_read32(0x40000), 1u);
  EXPECT_EQ(iop_read32(0x40004), v);
}

TEST_F(Cdvd, ModuleReaderPaths) {
  // Every path ends with -1 and the line about not being an ELF module. The flag says whether a
  // line about failing to read comes first: rom0 paths skip it in either letter case, and
  // NOTELF.IRX is read successfully but has the wrong contents.
  const struct {
    const char* path;
    bool cannot_read;
  } cases[] = {
      {"ROM0:XYZ", false},
      {"rom0:SIO2MAN", false},
      {"host0:x.irx", true},
      {"rom", true},
      {"cdrom0:\\MODULES\\MISSING.IRX;1", true},
      {"CDROM0:\\MODULES", true},
      {"cdrom0:\\MODULES\\NOTELF.IRX;1", false},
  };
  for (const auto& c : cases) {
    StderrCapture cap;
    EXPECT_EQ(iop_read_module(c.path, "", nullptr), -1) << c.path;
    const std::string text = cap.text();
    const bool said = text.find(std::string("[iop] cannot read module ") + c.path + "\n") != std::string::npos;
    EXPECT_EQ(said, c.cannot_read) << c.path << ": " << text;
    EXPECT_NE(text.find(std::string("[iop] ") + c.path + " is not an ELF module"), std::string::npos)
        << c.path << ": " << text;
  }
}

TEST_F(Cdvd, StateRoundTrip) {
  const i32 a = running_thread();
  call(37, {0x31000});
  call(6, {20, 1, 0x50000});
  call(11, {0});
  const i32 b = running_thread();
  // Mode 0x10 waits as well, so the saved state holds two waiters.
  call(11, {0x10});
  cdvd_state().error = 5;
  ps2::state::Writer w1;
  cdvd_serialize(w1);
  // Cleared so that everything checked below comes from the stream.
  cdvd_state() = CdvdState{};
  ps2::state::Reader r(w1.buffer.data(), w1.buffer.data() + w1.buffer.size());
  cdvd_serialize(r);
  EXPECT_EQ(r.remaining(), 0u);
  EXPECT_TRUE(cdvd_state().busy);
  EXPECT_EQ(cdvd_state().callback, 0x31000u);
  EXPECT_EQ(cdvd_state().error, 5u);
  EXPECT_EQ(cdvd_state().sync_waiters, (std::vector<i32>{a, b}));
  ps2::state::Writer w2;
  cdvd_serialize(w2);
  // Saving the loaded state again must give the same bytes, which also covers fields not compared
  // one by one.
  EXPECT_EQ(w1.buffer, w2.buffer);
  // Tag, busy flag, callback, error and waiter count, then two waiters of four bytes each: 29
  // bytes.
  EXPECT_EQ(w1.buffer.size(), 8u + 1 + 4 + 4 + 4 + 8);
}

TEST(CdvdState, TruncatedWaiterCountThrows) {
  ps2::state::Writer w;
  w.section("cdvd");
  u8 busy = 1;
  w.value(busy);
  // The last word claims 0x40000000 waiters with no bytes after it. At four bytes each that is
  // 2^32, which would wrap to 0 in 32 bits, so the count has to be refused before the list is
  // sized.
  u32 words[3] = {0, 0, 0x40000000};
  for (u32& x : words) w.u32v(x);
  ps2::state::Reader r(w.buffer.data(), w.buffer.data() + w.buffer.size());
  EXPECT_THROW(cdvd_serialize(r), std::exception);
}

}  // namespace
