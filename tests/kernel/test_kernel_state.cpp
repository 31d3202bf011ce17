// The kernel reset and the "eekern" section: layout, round trip, refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "state/stream.h"
#include "tests/kernel/k1_fixture.h"

namespace {

using namespace k1test;
using ps2::kernel::EeThread;
using ps2::kernel::KernelState;

// A section written by hand, field by field.
struct Bytes {
  // The stream so far. Each call appends to it and returns the object, so a section reads as one
  // chain in file order.
  std::vector<u8> b;
  Bytes& raw(const void* p, std::size_t n) {
    const u8* s = static_cast<const u8*>(p);
    b.insert(b.end(), s, s + n);
    return *this;
  }
  Bytes& tag(const char* name) {
    // A tag takes eight bytes padded with zeros: "eekern" is six letters and two zero bytes.
    char t[8] = {};
    std::memcpy(t, name, std::min<std::size_t>(std::strlen(name), 8));
    return raw(t, 8);
  }
  Bytes& w(u32 v) { return raw(&v, 4); }
  Bytes& d(u64 v) { return raw(&v, 8); }
  Bytes& byte(u8 v) { return raw(&v, 1); }
  // The id appears twice in a section, once as the table key and once inside the record. Taking
  // them separately lets a test make them disagree.
  Bytes& thread(u32 id, i32 inner_id) {
    EeThread t{};
    t.id = inner_id;
    t.status = ps2::kernel::kDormant;
    return w(id).raw(&t, sizeof t);
  }
  // Handler lists, alarms and the fields after them, all empty or zero.
  Bytes& empty_tail() {
    w(0).w(0).w(0);         // INTC, DMAC, alarms
    w(0).w(1).d(0).byte(0);  // current, next handler id, sequence, flag
    w(0);                    // fired alarms
    // The last two of these five words are the boot argument count and the argument address.
    return w(0).w(0).w(0).w(0).w(0);
  }
};

class KernelSection : public Kernel {
 protected:
  static std::vector<u8> save() {
    ps2::state::Writer w;
    ps2::kernel::serialize(w);
    return w.buffer;
  }
  static void load(const std::vector<u8>& bytes) {
    ps2::state::Reader r(bytes.data(), bytes.data() + bytes.size());
    ps2::kernel::serialize(r);
  }
  // Turns a refusal into its message, and a load that succeeds into a marker text, so good and bad
  // streams are checked in the same way.
  static std::string load_error(const std::vector<u8>& bytes) {
    try {
      load(bytes);
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "(loaded)";
  }
  // Copies the bytes out because a field may be unaligned: the one-byte flag shifts what follows
  // it, such as the fired alarm count at tail + 33.
  template <class T>
  static T at(const std::vector<u8>& b, std::size_t off) {
    T v;
    std::memcpy(&v, b.data() + off, sizeof v);
    return v;
  }
};

TEST_F(KernelSection, RightAfterBoot) {
  boot(2, 0x800);
  const std::vector<u8> b = save();
  // 8 bytes of tag, 4 of thread count, 4 of id, a 768-byte record and 57 bytes of tail make 841.
  ASSERT_EQ(b.size(), 841u);
  EXPECT_EQ(std::memcmp(b.data(), "eekern\0\0", 8), 0);
  EXPECT_EQ(at<u32>(b, 8), 1u);    // one thread
  EXPECT_EQ(at<u32>(b, 12), 1u);   // id 1
  EXPECT_EQ(at<i32>(b, 16), 1);    // the record's id
  EXPECT_EQ(at<i32>(b, 20), 1);    // RUN
  EXPECT_EQ(at<u32>(b, 16 + 16), kMainEntry);
  constexpr std::size_t tail = 16 + 768;
  EXPECT_EQ(at<u32>(b, tail), 0u);       // semaphores
  EXPECT_EQ(at<u32>(b, tail + 4), 0u);   // INTC handlers
  EXPECT_EQ(at<u32>(b, tail + 8), 0u);   // DMAC handlers
  EXPECT_EQ(at<u32>(b, tail + 12), 0u);  // alarms
  EXPECT_EQ(at<u32>(b, tail + 16), 1u);  // current id
  EXPECT_EQ(at<u32>(b, tail + 20), 1u);  // next handler id
  EXPECT_EQ(b[tail + 32], 0u);           // reschedule flag
  EXPECT_EQ(at<u32>(b, tail + 33), 0u);  // fired alarms
  EXPECT_EQ(at<u32>(b, tail + 49), 2u);  // boot argument count
  EXPECT_EQ(at<u32>(b, tail + 53), 0x800u);
}

TEST_F(KernelSection, TheThreadRecordLayout) {
  boot();
  EeThread& t = *thread(1);
  // The values differ from field to field, so two fields that changed places in the record would
  // show up.
  t.current_priority = 3;
  t.initial_priority = 4;
  t.stack = 0x11;
  t.stack_size = 0x22;
  t.gp = 0x33;
  t.heap_end = 0x44;
  t.option = 0x55;
  t.attr = 0x66;
  t.wakeup_count = 7;
  t.suspend_count = 8;
  t.wait_type = 2;
  t.wait_id = 9;
  t.ready_sequence = 0x0102030405060708ull;
  t.context.pc = 0xCAFE0;
  t.context.gpr[31].lo = 0x1010;
  const std::vector<u8> b = save();
  const std::size_t r = 16;
  const u32 words[15] = {1, 1, 3, 4, kMainEntry, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 7, 8, 2, 9};
  for (u32 i = 0; i < 15; ++i) EXPECT_EQ(at<u32>(b, r + 4 * i), words[i]) << i;
  // The 15 words end at offset 60, and the 64-bit sequence number sits at 64, after four reserved
  // bytes.
  EXPECT_EQ(at<u64>(b, r + 64), 0x0102030405060708ull);
  // The context starts at offset 80 of the record with 16 bytes for each general register, which
  // puts gpr 31 at 80 + 496.
  EXPECT_EQ(at<u64>(b, r + 80 + 31 * 16), 0x1010u);
  EXPECT_EQ(at<u32>(b, r + 80 + 548), 0xCAFE0u);
}

TEST_F(KernelSection, ABlockedWaiterSurvivesARoundTrip) {
  boot(1, 0x800);
  const i32 s = create_sema(0, 9, 0x3, 0x4);
  const i32 t = create(0, 0x00300200);
  sys(sc::kStartThread, static_cast<u32>(t));
  // Puts the main thread below the new one, so the new thread runs and can then block on the empty
  // semaphore.
  sys(sc::kChangeThreadPriority, 0, 10);
  ASSERT_EQ(current(), t);
  // A marker that must travel with the blocked thread's saved registers through the save, the load
  // and the wakeup.
  ctx().gpr[16].lo = 0x7777;
  sys(sc::kWaitSema, static_cast<u32>(s));
  ASSERT_EQ(current(), 1);
  KernelState& kk = k();
  kk.intc_handlers = {{1, 2, 0x00280000, 0x10, 0x20}, {3, 5, 0x00280010, 0x11, 0x21}};
  kk.dmac_handlers = {{2, 5, 0x00280020, 0x12, 0x22}};
  // The due time needs more than 32 bits, so a field cut to one word would fail the check below.
  kk.alarms[3] = ps2::kernel::EeAlarm{0x00280030, 0x13, 0x23, 0, 0x123456789ull};
  kk.alarms[63] = ps2::kernel::EeAlarm{0x00280040, 0x14, 0x24, 0, 42};
  // Not in numeric order, since the queue must come back in the order in which the alarms fired.
  kk.fired_alarms = {63, 3};
  kk.next_handler_id = 4;
  kk.reschedule = true;
  kk.vsync_flag_addr = 0x100;
  kk.vsync_csr_addr = 0x108;
  kk.osd_config = 4;
  const u64 seq = kk.ready_sequence;
  const std::vector<u8> first = save();

  // Wipes the kernel first, so that whatever is found afterwards came out of the saved bytes.
  ps2::kernel::kstate() = KernelState{};
  load(first);
  KernelState& l = k();
  ASSERT_NE(thread(1), nullptr);
  ASSERT_NE(thread(t), nullptr);
  EXPECT_EQ(thread(t)->status, ps2::kernel::kWait);
  EXPECT_EQ(thread(t)->wait_type, 2);
  EXPECT_EQ(thread(t)->wait_id, s);
  EXPECT_EQ(thread(t)->context.gpr[16].lo, 0x7777u);
  EXPECT_EQ(l.semas.size(), 1u);
  EXPECT_EQ(l.semas[s].waiters, (std::deque<i32>{t}));
  EXPECT_EQ(l.semas[s].max_count, 9);
  EXPECT_EQ(l.semas[s].attr, 3u);
  EXPECT_EQ(l.semas[s].option, 4u);
  // The direct table holds pointers, which a file cannot carry. Loading must point it at the
  // semaphores it has just built.
  EXPECT_EQ(l.sema_direct[s], &l.semas[s]);
  ASSERT_EQ(l.intc_handlers.size(), 2u);
  EXPECT_EQ(l.intc_handlers[1].handler, 0x00280010u);
  EXPECT_EQ(l.intc_handlers[1].cause, 5u);
  ASSERT_EQ(l.dmac_handlers.size(), 1u);
  EXPECT_EQ(l.dmac_handlers[0].gp, 0x22u);
  ASSERT_EQ(l.alarms.size(), 2u);
  EXPECT_EQ(l.alarms[3].due, 0x123456789ull);
  EXPECT_EQ(l.alarms[63].handler, 0x00280040u);
  EXPECT_EQ(l.fired_alarms, (std::deque<i32>{63, 3}));
  EXPECT_EQ(l.current, 1);
  EXPECT_EQ(l.next_handler_id, 4);
  EXPECT_EQ(l.ready_sequence, seq);
  EXPECT_TRUE(l.reschedule);
  EXPECT_EQ(l.vsync_flag_addr, 0x100u);
  EXPECT_EQ(l.vsync_csr_addr, 0x108u);
  EXPECT_EQ(l.osd_config, 4u);
  EXPECT_EQ(l.boot_argc, 1u);
  EXPECT_EQ(l.boot_argv, 0x800u);
  // The same bytes again.
  EXPECT_EQ(save(), first);

  // The later signal wakes the waiter with v0 = the semaphore id.
  sys(sc::kSignalSema, static_cast<u32>(s));
  EXPECT_EQ(current(), t);
  EXPECT_EQ(ctx().gpr[2].lo, static_cast<u64>(s));
  EXPECT_EQ(ctx().gpr[16].lo, 0x7777u);
  // The thread resumes at the instruction after its syscall, with bit 0 set as the unwind mark.
  EXPECT_EQ(ctx().pc, (kSyscallPc + 4) | 1u);
}

TEST_F(KernelSection, LoadingReplacesWhatWasThere) {
  boot();
  const std::vector<u8> one = save();
  // This thread and the semaphore are newer than the saved bytes, so the load must remove them and
  // not merge the two states.
  create(5, 0x00300200);
  create_sema(1);
  k().intc_handlers = {{1, 2, 3, 4, 5}};
  load(one);
  EXPECT_EQ(thread(2), nullptr);
  EXPECT_TRUE(k().semas.empty());
  // A pointer left here would refer to a semaphore that no longer exists.
  EXPECT_EQ(k().sema_direct[0], nullptr);
  EXPECT_TRUE(k().intc_handlers.empty());
}

TEST_F(KernelSection, SavingInsideAHandlerFailsBeforeAnyThreadData) {
  boot();
  // Either sign is enough for a refusal: variant 0 sets the flag with an empty handler stack,
  // variant 1 clears the flag and leaves one entry on the stack.
  for (int variant = 0; variant < 2; ++variant) {
    k().in_handler = variant == 0;
    k().handler_stack.assign(variant == 1 ? 1 : 0, 0x00280000);
    ps2::state::Writer w;
    try {
      ps2::kernel::serialize(w);
      ADD_FAILURE() << "saved inside a handler, variant " << variant;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "the EE is inside an interrupt handler");
    }
    // At the most the eight-byte tag may be out before the refusal, so no partial kernel data
    // follows it.
    EXPECT_LE(w.buffer.size(), 8u);
  }
}

// Each stream stops at or soon after a count that the remaining bytes cannot satisfy. The load
// must report that as truncation before it trusts the count.
TEST_F(KernelSection, AbsurdCountsFailCleanly) {
  struct Case {
    const char* name;
    Bytes bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"threads", Bytes{}.tag("eekern").w(0xFFFFFFFFu)});
  // A believable count can also be wrong: two threads are announced and one record follows.
  cases.push_back({"threads, one short", Bytes{}.tag("eekern").w(2).thread(1, 1)});
  cases.push_back({"semaphores", Bytes{}.tag("eekern").w(0).w(0x10000000u)});
  // One semaphore with its id and five fields, then a waiter count with no waiters behind it.
  cases.push_back({"waiters", Bytes{}.tag("eekern").w(0).w(1).w(0).w(0).w(0).w(0).w(0).w(0).w(0xFFFFFFFFu)});
  cases.push_back({"INTC handlers", Bytes{}.tag("eekern").w(0).w(0).w(0x80000000u)});
  // At 20 bytes an entry this count comes to 2^32 + 4 bytes, which a size kept in 32 bits would
  // take for 4.
  cases.push_back({"DMAC handlers", Bytes{}.tag("eekern").w(0).w(0).w(0).w(0x0CCCCCCDu)});
  cases.push_back({"alarms", Bytes{}.tag("eekern").w(0).w(0).w(0).w(0).w(0xFFFFFFFFu)});
  // 0x40000000 ids of four bytes are exactly 2^32 bytes, or 0 in 32-bit arithmetic.
  cases.push_back({"fired alarms",
                   Bytes{}.tag("eekern").w(0).w(0).w(0).w(0).w(0).w(0).w(1).d(0).byte(0).w(0x40000000u)});
  Bytes cut = Bytes{}.tag("eekern").w(0).w(0).empty_tail();
  // Removes one byte, so the final word has three of its four bytes.
  cut.b.pop_back();
  cases.push_back({"the last field cut", cut});
  for (const Case& c : cases) EXPECT_EQ(load_error(c.bytes.b), "state file is truncated") << c.name;

  // The well-formed stream of the same shape loads.
  EXPECT_EQ(load_error(Bytes{}.tag("eekern").w(0).w(0).empty_tail().b), "(loaded)");
}

TEST_F(KernelSection, BadIdsAreRefused) {
  struct Case {
    const char* name;
    Bytes bytes;
    const char* error;
  };
  const char* thread_err = "state file holds a bad EE thread id";
  const char* sema_err = "state file holds a bad EE semaphore id";
  const char* alarm_err = "state file holds a bad EE alarm id";
  // Appends one semaphore: the id, five zero fields and a waiter count of 0. The stream is passed
  // and returned by value, because the plain auto return type drops the reference the chain
  // yields, so the result outlives the parameter.
  auto sema = [](Bytes b, u32 id) { return b.w(id).w(0).w(0).w(0).w(0).w(0).w(0); };
  auto alarm = [](Bytes b, u32 id) {
    const ps2::kernel::EeAlarm a{};
    return b.w(id).raw(&a, sizeof a);
  };
  // The ids sit just outside the limits: threads run from 1 to 255, semaphores from 0 to 255 and
  // alarms from 1 to 63. A repeated id is refused as well, as is a record whose own id differs
  // from its key.
  Case cases[] = {
      {"thread 0", Bytes{}.tag("eekern").w(1).thread(0, 0).w(0).empty_tail(), thread_err},
      {"thread 256", Bytes{}.tag("eekern").w(1).thread(256, 256).w(0).empty_tail(), thread_err},
      {"thread twice", Bytes{}.tag("eekern").w(2).thread(3, 3).thread(3, 3).w(0).empty_tail(), thread_err},
      {"inner id differs", Bytes{}.tag("eekern").w(1).thread(3, 4).w(0).empty_tail(), thread_err},
      {"semaphore 256", sema(Bytes{}.tag("eekern").w(0).w(1), 256).empty_tail(), sema_err},
      {"semaphore twice", sema(sema(Bytes{}.tag("eekern").w(0).w(2), 5), 5).empty_tail(), sema_err},
      {"alarm 0", alarm(Bytes{}.tag("eekern").w(0).w(0).w(0).w(0).w(1), 0), alarm_err},
      {"alarm 64", alarm(Bytes{}.tag("eekern").w(0).w(0).w(0).w(0).w(1), 64), alarm_err},
  };
  for (Case& c : cases) {
    // Alarm cases: complete the tail after the alarm table.
    if (c.error == alarm_err) c.bytes.w(0).w(1).d(0).byte(0).w(0).w(0).w(0).w(0).w(0).w(0);
    EXPECT_EQ(load_error(c.bytes.b), c.error) << c.name;
  }
  // The good forms of the same streams.
  EXPECT_EQ(load_error(Bytes{}.tag("eekern").w(1).thread(255, 255).w(0).empty_tail().b), "(loaded)");
  EXPECT_EQ(thread(255)->id, 255);
  // 255 is the highest semaphore id, and the load must fill the last place in the direct table for
  // it.
  EXPECT_EQ(load_error(sema(Bytes{}.tag("eekern").w(0).w(1), 255).empty_tail().b), "(loaded)");
  EXPECT_EQ(k().sema_direct[255], &k().semas[255]);
}

TEST_F(KernelSection, AnotherSectionsTagIsAMismatch) {
  // The message names the section the reader expected, not the tag it found.
  EXPECT_EQ(load_error(Bytes{}.tag("eehw").w(0).w(0).empty_tail().b), "state section mismatch at eekern");
}

TEST_F(KernelSection, ReservedBytesAreIgnoredOnLoad) {
  EeThread t{};
  t.id = 2;
  t.status = ps2::kernel::kReady;
  // Junk in the reserved fields must neither stop the load nor reach the kernel; the checks below
  // find zeros there.
  t.reserved0 = 0xFFFFFFFF;
  std::memset(t.reserved1, 0xEE, sizeof t.reserved1);
  const ps2::kernel::EeAlarm a{1, 2, 3, 0xFFFFFFFF, 4};
  Bytes b = Bytes{}.tag("eekern").w(1).w(2).raw(&t, sizeof t).w(0).w(0).w(0).w(1).w(5).raw(&a, sizeof a);
  // The tail written by hand with the flag byte at 1. The fields around it still load correctly,
  // which shows that the junk did not shift the stream.
  b.w(0).w(1).d(0).byte(1).w(0).w(0).w(0).w(0).w(0).w(0);
  ASSERT_EQ(load_error(b.b), "(loaded)");
  EXPECT_EQ(thread(2)->reserved0, 0u);
  EXPECT_EQ(thread(2)->reserved1[3], 0u);
  EXPECT_EQ(k().alarms[5].reserved, 0u);
  EXPECT_EQ(k().alarms[5].due, 4u);
  EXPECT_TRUE(k().reschedule);
}

TEST_F(KernelSection, ResetEmptiesTheKernelAndTheVectorTable) {
  boot(3, 0x800);
  create_sema(0);
  sys(sc::kStartThread, static_cast<u32>(create(5, 0x00300200)));
  sys(sc::kSetSyscall, 5, 0x00200000);
  // A reference into the live state: reset() works on the same object, so the checks below read
  // the result through it.
  KernelState& kk = k();
  kk.intc_handlers = {{1, 2, 3, 4, 5}};
  kk.dmac_handlers = {{1, 2, 3, 4, 5}};
  kk.alarms[1] = {};
  kk.fired_alarms = {1};
  kk.next_handler_id = 9;
  kk.reschedule = true;
  kk.in_handler = true;
  kk.vsync_flag_addr = 0x100;
  kk.vsync_csr_addr = 0x108;
  kk.osd_config = 7;
  // Fills 16 bytes beyond each end of the table as well, so that a clear that runs too far can be
  // seen.
  std::memset(ps2::ee_ram + 0x17F0, 0xFF, 0x1C10 - 0x17F0);
  const u64 seq = kk.ready_sequence;
  ASSERT_GT(seq, 0u);
  // This option selects the value that reset gives osd_config: 4 when it is on, 0 when it is off.
  ps2::options.widescreen = true;
  ps2::kernel::reset();
  for (const auto& t : kk.threads) EXPECT_EQ(t, nullptr);
  EXPECT_TRUE(kk.semas.empty());
  EXPECT_EQ(kk.sema_direct[0], nullptr);
  EXPECT_TRUE(kk.intc_handlers.empty());
  EXPECT_TRUE(kk.dmac_handlers.empty());
  EXPECT_TRUE(kk.alarms.empty());
  EXPECT_TRUE(kk.fired_alarms.empty());
  EXPECT_EQ(kk.current, 0);
  EXPECT_EQ(kk.next_handler_id, 1);
  EXPECT_FALSE(kk.reschedule);
  EXPECT_FALSE(kk.in_handler);
  EXPECT_EQ(kk.osd_config, 4u);
  // Kept: the sequence counter, the VSync addresses and the boot arguments.
  EXPECT_EQ(kk.ready_sequence, seq);
  EXPECT_EQ(kk.vsync_flag_addr, 0x100u);
  EXPECT_EQ(kk.vsync_csr_addr, 0x108u);
  EXPECT_EQ(kk.boot_argc, 3u);
  EXPECT_EQ(kk.boot_argv, 0x800u);
  // The table is the 0x400 bytes from 0x1800, 256 words. The words at 0x17FC and 0x1C00 on either
  // side must keep their fill.
  for (u32 a = 0x1800; a < 0x1C00; a += 4) ASSERT_EQ(r32(a), 0u) << a;
  EXPECT_EQ(r32(0x17FC), 0xFFFFFFFFu);
  EXPECT_EQ(r32(0x1C00), 0xFFFFFFFFu);
  // Checks the other value and also puts the option back, as it is global and would carry over
  // into later tests.
  ps2::options.widescreen = false;
  ps2::kernel::reset();
  EXPECT_EQ(kk.osd_config, 0u);
}

}  // namespace
