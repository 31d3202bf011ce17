// The "iop" and "iopkern" state sections.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "iop/boot.h"
#include "iop/clock.h"
#include "iop/cpu.h"
#include "iop/heap.h"
#include "iop/hle.h"
#include "iop/interrupts.h"
#include "iop/iop_run.h"
#include "iop/iop_state.h"
#include "iop/loader.h"
#include "iop/threads.h"
#include "iop/trace.h"
#include "spu2/spu2.h"
#include "state/machine.h"
#include "state/stream.h"
#include "tests/support/capture_stderr.h"

namespace {

using testsupport::StderrCapture;

// Saves the IOP's global state to bytes, then changes or reboots the live state, loads the bytes
// back and compares, or damages the bytes and checks the error text. All of it goes through
// iop_serialize, which writes or reads depending on the stream it is given. iop_ram, iop_clock and
// iop_sched are globals shared by the cases, so the fixture boots the IOP again before each one.
// Layout checks count from this offset: an 8-byte tag, 156 more bytes and the RAM image precede
// the kernel section, so a size change ahead of it must be matched here.
constexpr size_t kKern = 8 + 156 + kIopRamSize;  // offset of "iopkern"

std::vector<u8> save() {
  ps2::state::Writer w;
  w.version = ps2::kStateVersion;
  iop_serialize(w);
  return w.buffer;
}

// The remaining() check catches a reader that consumes fewer bytes than the writer produced, which
// comparing fields would miss.
void load(const std::vector<u8>& bytes) {
  ps2::state::Reader r(bytes.data(), bytes.data() + bytes.size());
  r.version = ps2::kStateVersion;
  iop_serialize(r);
  EXPECT_EQ(r.remaining(), 0u);
}

// Returns the exception text, or an empty string when the load succeeds; leftover bytes are not
// checked here, unlike in load().
std::string error_of_load(const std::vector<u8>& bytes) {
  ps2::state::Reader r(bytes.data(), bytes.data() + bytes.size());
  r.version = ps2::kStateVersion;
  try {
    iop_serialize(r);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// The buffer must still be empty after a refusal, so iop_serialize has to test its preconditions
// before it writes the first tag.
std::string error_of_save() {
  ps2::state::Writer w;
  try {
    iop_serialize(w);
  } catch (const std::exception& e) {
    EXPECT_TRUE(w.buffer.empty()) << "a refused save writes nothing";
    return e.what();
  }
  return "";
}

// Copies the bytes because fields are packed without padding: the kernel bump, for one, sits at sc
// + 21, which is not a multiple of four.
u32 u32_at(const std::vector<u8>& b, size_t off) {
  u32 v;
  std::memcpy(&v, b.data() + off, 4);
  return v;
}

u64 u64_at(const std::vector<u8>& b, size_t off) {
  u64 v;
  std::memcpy(&v, b.data() + off, 8);
  return v;
}

// Pads the tag with zeros to eight bytes and compares all eight, so "cdvd" does not match the
// start of "cdvdfsv". Tries each byte offset, since sections need not be aligned, and returns npos
// when nothing from that offset on matches.
size_t find_tag(const std::vector<u8>& b, const char* tag, size_t from) {
  char t[8] = {};
  std::memcpy(t, tag, std::min<size_t>(std::strlen(tag), sizeof t));
  for (size_t i = from; i + 8 <= b.size(); ++i) {
    if (std::memcmp(&b[i], t, 8) == 0) return i;
  }
  return std::string::npos;
}

u32 ram32(u32 a) {
  u32 v;
  std::memcpy(&v, &iop_ram[a], 4);
  return v;
}

void put32(u32 a, u32 v) { std::memcpy(&iop_ram[a], &v, 4); }

class IopState : public ::testing::Test {
 protected:
  void SetUp() override {
    iop_set_trace(false, false);
    // Swallows what the boot prints; it has to be declared before iop_reset to do so.
    StderrCapture quiet;
    iop_reset();
  }
};

TEST_F(IopState, RightAfterBootEverythingIsEmpty) {
  const std::vector<u8> b = save();
  EXPECT_EQ(std::memcmp(b.data(), "iop\0\0\0\0\0", 8), 0);
  ASSERT_EQ(find_tag(b, "iopkern", kKern), kKern);
  // Threads, modules, guest libraries, heap, handlers, events: all empty.
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(u32_at(b, kKern + 8 + 4 * i), 0u) << i;
  // Each empty table takes only its 4-byte count, so the scheduler fields begin 6 * 4 = 24 bytes
  // after the tag. With any table filled this offset would no longer hold.
  const size_t sc = kKern + 8 + 24;
  EXPECT_EQ(u32_at(b, sc), 0u);      // current thread
  EXPECT_EQ(u32_at(b, sc + 4), 1u);  // thread ids from 1
  EXPECT_EQ(u32_at(b, sc + 8), 1u);  // module ids from 1
  EXPECT_EQ(u32_at(b, sc + 21), iop_kernel_bump());
  EXPECT_EQ(u64_at(b, sc + 33), iop_clock.now);
  EXPECT_EQ(u32_at(b, sc + 59), iop_sched.return_stub);
  EXPECT_EQ(u32_at(b, sc + 63), iop_sched.exit_stub);
  EXPECT_EQ(find_tag(b, "ioplibs", kKern), sc + 67);

  // Loading it back restores the clock, counters and stub addresses.
  const u64 now = iop_clock.now, seq = iop_clock.sequence;
  const u32 bump = iop_kernel_bump(), ret = iop_sched.return_stub, ex = iop_sched.exit_stub;
  iop_clock.now = 999;
  iop_clock.target = 1234;
  iop_clock.remainder = 5;
  iop_clock.sequence += 77;
  iop_sched.next_id = 40;
  iop_module_id_counter() = 9;
  iop_set_kernel_bump(0x5000);
  iop_sched.return_stub = iop_sched.exit_stub = 0;
  // Wipes the stub's code in RAM too, so the final comparison of saves also proves that RAM came
  // back.
  put32(ret, 0);
  load(b);
  EXPECT_EQ(iop_clock.now, now);
  EXPECT_EQ(iop_clock.target, 0u);
  EXPECT_EQ(iop_clock.remainder, 0u);
  EXPECT_EQ(iop_clock.sequence, seq);
  EXPECT_EQ(iop_sched.next_id, 1);
  EXPECT_EQ(iop_module_id_counter(), 1);
  EXPECT_EQ(iop_kernel_bump(), bump);
  EXPECT_EQ(iop_sched.return_stub, ret);
  EXPECT_EQ(iop_sched.exit_stub, ex);
  // A second save equal to the first covers the fields that are not compared by name above.
  EXPECT_EQ(save(), b);
}

TEST_F(IopState, SectionsNestInOrder) {
  const std::vector<u8> b = save();
  size_t at = kKern;
  // Each search starts just past the previous tag, so a section written too early is not found and
  // the case stops there.
  for (const char* tag : {"iopkern", "ioplibs", "cdvd", "cdvdfsv", "iophw", "sio2", "spu2", "iopio"}) {
    const size_t next = find_tag(b, tag, at);
    ASSERT_NE(next, std::string::npos) << tag;
    EXPECT_GE(next, at) << tag;
    at = next + 8;
  }
}

TEST_F(IopState, TablesRoundTrip) {
  const i32 t = iop_create_thread(0x40000, 0x800, 20, 0x1234, 0x2000000, 7);
  iop_start_thread(t, 1, 2);
  IopThread& th = *iop_find_thread(t);
  // The wait fields are set by hand, each to its own value, so that two fields swapped between
  // save and load would show. The scheduler never put the thread in this state.
  th.wait_kind = kIopWaitSema;
  th.wait_id = 3;
  th.ef_pattern = 0xF0F0;
  th.mbx_result_addr = 0x5555;
  th.intr_disabled = 1;
  th.context.gpr[9] = 0xCAFEBABE;
  // Taken before the global counter moves on by 3 below, so a load that handed out a fresh number
  // would not match it.
  const u64 ticket = th.ready_sequence;
  iop_module_map()[4] = IopModule{4, "MYMOD", 0x30000, 0x100, 0x30010, 0x38000};
  iop_module_id_counter() = 5;
  iop_register_library("mylib", 0x30040);
  iop_register_intr(9, 0x30080, 0x77, 1);
  const u32 block = iop_heap_alloc(0x1000, kIopHeapLowest);
  iop_sched.reschedule = true;
  iop_sched.ready_sequence += 3;
  iop_set_intr_disabled(true);
  const std::vector<u8> b = save();

  {
    StderrCapture quiet;
    iop_reset();
  }
  // A leftover path under id 4, the id that the loaded state uses for MYMOD. The load must leave
  // the path table empty, or the old path would be attached to the wrong module.
  iop_module_paths()[4] = "cdrom0:\\X.IRX";
  load(b);
  const IopThread* back = iop_find_thread(t);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->priority, 20);
  EXPECT_EQ(back->gp, 0x1234u);
  EXPECT_EQ(back->wait_kind, u32{kIopWaitSema});
  EXPECT_EQ(back->wait_id, 3u);
  EXPECT_EQ(back->ef_pattern, 0xF0F0u);
  EXPECT_EQ(back->mbx_result_addr, 0x5555u);
  EXPECT_EQ(back->intr_disabled, 1);
  EXPECT_EQ(back->context.gpr[9], 0xCAFEBABEu);
  EXPECT_EQ(back->ready_sequence, ticket);
  ASSERT_EQ(iop_module_map().count(4), 1u);
  EXPECT_EQ(iop_module_map()[4].name, "MYMOD");
  EXPECT_EQ(iop_module_map()[4].gp, 0x38000u);
  EXPECT_TRUE(iop_module_paths().empty());
  EXPECT_EQ(iop_guest_libraries().at("mylib"), 0x30040u);
  ASSERT_EQ(iop_intr_handlers().count(9), 1u);
  EXPECT_EQ(iop_intr_handlers()[9].argument, 0x77u);
  EXPECT_EQ(iop_heap_blocks().count(block), 1u);
  EXPECT_TRUE(iop_sched.reschedule);
  EXPECT_TRUE(iop_intr_disabled());
  EXPECT_EQ(iop_module_id_counter(), 5);
  EXPECT_EQ(save(), b);
}

TEST_F(IopState, SaveRefusedInsideAGuestCall) {
  // Set by hand in place of a real nested call. Putting it back to 0 shows that the refusal
  // depends on the current depth and does not stick.
  iop_sched.depth = 1;
  EXPECT_EQ(error_of_save(), "the IOP is inside a guest call");
  iop_sched.depth = 0;
  EXPECT_EQ(error_of_save(), "");
}

TEST_F(IopState, SaveRefusedWhileAModuleStartsAcceptedAfter) {
  // The entry: addiu v0, zero, 0; jr ra (delay slot: nop).
  put32(0x30000, 0x24020000);
  put32(0x30004, 0x03E00008);
  put32(0x30008, 0);
  iop_module_map()[1] = IopModule{1, "START", 0x30000, 0x10, 0x30000, 0};
  bool started = false;
  // The start finishes through a host callback, which cannot be written as bytes; until it has
  // run, a save has to be refused.
  ASSERT_TRUE(ps2::iop::start_module(1, "", [&](i32, i32) { started = true; }));
  const u64 now = iop_clock.now;
  const size_t threads = iop_sched.threads.size();
  EXPECT_EQ(error_of_save(), "an IOP module is still starting");
  // A refused save must not run the IOP to get the start finished: time and thread count stay as
  // they were.
  EXPECT_EQ(iop_clock.now, now);
  EXPECT_EQ(iop_sched.threads.size(), threads);
  // Long enough for the three-instruction entry to return and the callback to fire.
  iop_run(8 * 2000);
  ASSERT_TRUE(started);
  EXPECT_EQ(error_of_save(), "");
}

TEST_F(IopState, ImportStubsAreReResolvedByNameAndExport) {
  // A module image: an import table of "alib" with two trap stubs and one
  // guest-linked j stub, then one of "blib".
  const u32 base = 0x40000;
  // Placeholder ids depend on the order in which they are requested: here alib 7, blib 3, alib 9.
  // A trap stub holds such an id in its low bits, so a saved stub means nothing in a run that
  // asked in another order.
  const u32 id_a = ps2::iop::kernel::hle_id_for("alib", 7);
  const u32 id_b = ps2::iop::kernel::hle_id_for("blib", 3);
  const u32 id_a2 = ps2::iop::kernel::hle_id_for("alib", 9);
  // Writes one import table: three header words, an 8-byte name at +12, then 8-byte stubs from +20
  // and a zero pair as the end mark. Returns the address after the end mark, so tables can follow
  // each other; three stubs take 20 + 24 + 8 = 52 bytes.
  auto table = [&](u32 at, const char* name, std::vector<std::pair<u32, u32>> stubs) {
    put32(at, 0x41E00000);
    put32(at + 4, 0);
    put32(at + 8, 0x101);
    char n[8] = {};
    std::strncpy(n, name, 8);
    std::memcpy(&iop_ram[at + 12], n, 8);
    u32 s = at + 20;
    for (auto [w0, w1] : stubs) {
      put32(s, w0);
      put32(s + 4, w1);
      s += 8;
    }
    put32(s, 0);
    put32(s + 4, 0);
    return s + 8;
  };
  // A MIPS j instruction holds the target divided by four. This stub already leads to guest code
  // and carries no placeholder id, so the load must leave it alone.
  const u32 jstub = 0x08000000 | (0x40800 >> 2);
  u32 end = table(base, "alib", {{0xFC000000 | id_a, 0x24000007}, {jstub, 0}, {0xFC000000 | id_a2, 0x24000009}});
  end = table(end, "blib", {{0xFC000000 | id_b, 0x24000003}});
  // The module's range covers both tables exactly.
  iop_module_map()[1] = IopModule{1, "IMP", base, end - base, 0, 0};
  // A kernel stub damaged in the saved RAM.
  const u32 ret = iop_sched.return_stub;
  put32(ret, 0x12345678);
  const std::vector<u8> b = save();

  // The loading run makes its placeholders in another order.
  {
    StderrCapture quiet;
    iop_reset();
  }
  // Asks for blib first and leaves out alib 7, which the load has to create. The two ASSERT_NE
  // lines make sure that the ids really differ; with equal ids the case would pass even if no stub
  // were rewritten.
  const u32 nb = ps2::iop::kernel::hle_id_for("blib", 3);
  const u32 na2 = ps2::iop::kernel::hle_id_for("alib", 9);
  ASSERT_NE(nb, id_b);
  ASSERT_NE(na2, id_a2);
  const u32 ret_id = static_cast<u32>(hle_lookup("kernel", 4096));
  load(b);
  const u32 na = static_cast<u32>(hle_lookup("alib", 7));  // made by the load
  EXPECT_EQ(ram32(base + 20), 0xFC000000 | na);
  EXPECT_EQ(ram32(base + 24), 0x24000007u);
  EXPECT_EQ(ram32(base + 28), jstub);
  EXPECT_EQ(ram32(base + 32), 0u);
  EXPECT_EQ(ram32(base + 36), 0xFC000000 | na2);
  // The second table starts at base + 52, past three stubs and the end mark, and its first stub is
  // 20 bytes further on.
  EXPECT_EQ(ram32(base + 20 + 4 * 8 + 20), 0xFC000000 | nb);
  // The damaged word was part of the saved RAM, so the load must write the kernel stub anew after
  // it has restored RAM.
  EXPECT_EQ(ram32(ret), 0xFC000000 | ret_id);
}

TEST_F(IopState, EqualTimeEventsKeepTheirSequence) {
  iop_clock.heap.clear();
  iop_schedule_event(500, IopEventArgs{kIopEventDelay, 1, 0, 0, 0});
  iop_schedule_event(100, IopEventArgs{kIopEventDelay, 2, 0, 0, 0});
  iop_schedule_event(500, IopEventArgs{kIopEventDelay, 3, 0, 0, 0});
  iop_schedule_event(500, IopEventArgs{kIopEventDma, 4, 5, 6, 7});
  const std::vector<IopEvent> before = iop_events_in_order();
  const std::vector<u8> b = save();
  // Stored in run order: time, then sequence.
  const size_t ev = kKern + 8 + 20;
  ASSERT_EQ(u32_at(b, ev), 4u);
  // The event at 100 runs first; the three at 500 keep the order in which they were scheduled.
  const u32 order[] = {2, 1, 3, 4};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(u32_at(b, ev + 4 + 36 * i + 20), order[i]) << i;
  EXPECT_EQ(u32_at(b, ev + 4 + 36 * 3 + 32), 7u);

  iop_clock.heap.clear();
  // An event of the running process, which the load must replace and not merge: exactly four may
  // be popped.
  iop_schedule_event(1, IopEventArgs{kIopEventDelay, 9, 0, 0, 0});
  load(b);
  std::vector<IopEvent> popped;
  while (iop_event_first()) popped.push_back(iop_event_pop());
  ASSERT_EQ(popped.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(popped[i].a, order[i]) << i;
    EXPECT_EQ(popped[i].time, before[i].time) << i;
    EXPECT_EQ(popped[i].sequence, before[i].sequence) << i;
  }
}

TEST_F(IopState, BadFilesFail) {
  const std::vector<u8> good = save();
  std::vector<u8> b = good;
  b[0] = 'x';
  EXPECT_EQ(error_of_load(b), "state section mismatch at iop");
  b = good;
  b[kKern] = 'x';
  EXPECT_EQ(error_of_load(b), "state section mismatch at iopkern");
  b = good;
  // The count claims far more threads than the file has bytes for, and must end in the same error
  // as a short file.
  const u32 huge = 0x10000000;
  std::memcpy(&b[kKern + 8], &huge, 4);  // thread count
  EXPECT_EQ(error_of_load(b), "state file is truncated");
  b = good;
  // Cuts into the last bytes of the file, so the end is noticed only after nearly everything has
  // been read.
  b.resize(b.size() - 3);
  EXPECT_EQ(error_of_load(b), "state file is truncated");
}

TEST_F(IopState, SpuStateTravelsInside) {
  // One 32-bit write covers two 16-bit registers: 0x0002 goes to 0x19C and 0x0003 to 0x19E, which
  // gives the address 0x20003 checked below.
  spu2_write(0x1F900000 + 0x19C, 0x00030002, 4);  // starts the batch clock
  const u64 next = spu2.next_batch;
  const std::vector<u8> b = save();
  {
    StderrCapture quiet;
    iop_reset();
  }
  EXPECT_FALSE(spu2.started);
  load(b);
  EXPECT_TRUE(spu2.started);
  EXPECT_EQ(spu2.next_batch, next);
  EXPECT_EQ(spu2.cores[0].irqa, 0x20003u);  // IRQAH from the low half
  // The flag alone is not enough: without its queued event the batch clock would stand still after
  // a load.
  ASSERT_NE(iop_event_first(), nullptr);
  EXPECT_EQ(iop_event_first()->kind, u32{kIopEventSpu2Batch});
}

}  // namespace
