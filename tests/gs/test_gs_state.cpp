/*
 * Checks that the GS section of a save state restores the whole machine and that its byte format
 * stays fixed. The pattern is to fill the globals with known values, save, scramble them, load,
 * and save again, comparing the two byte streams. Other tests cover an older stream version,
 * damaged streams, reset, a second thread draining the command ring, and a reload in a new
 * process. The section is written and read by the same serialize_section call, which takes a
 * Writer or a Reader.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "gs/command_ring.h"
#include "gs/gs.h"
#include "gs/gs_state.h"
#include "gs/local_memory.h"
#include "gs/ring_consumer.h"
#include "gs/transfer.h"
#include "state/stream.h"
#include "tests/support/files.h"

namespace {

namespace gs = ps2::gs;

// Tag, Regs, 7 + 2 + 2 + 4 + 4 display and control words, FINISH count,
// primitive count, FIELD, transfer state, staging, local memory, scale and
// the two empty word arrays.
constexpr size_t kSectionBytes = 8 + 2536 + 19 * 8 + 4 + 8 + 1 + 20 + 4 + 8 + 0x400000 + 4 + 4 + 4;

void fill_machine() {
  u8* r = reinterpret_cast<u8*>(&gs::regs);
  // Neighbouring bytes differ, so a field that is skipped or shifted changes the saved stream. The
  // pattern wraps at 256.
  for (size_t i = 0; i < sizeof gs::regs; ++i) r[i] = static_cast<u8>(i * 7 + 1);
  // The byte pattern would leave a meaningless count here, so it is replaced by one that fits the
  // three-vertex queue.
  gs::regs.vertex_count = 2;
  u8* lm = gs::local_memory();
  // Mixing in the 512-byte block number keeps blocks from looking alike: address 0 holds 0 and
  // address 512 holds 1.
  for (u32 i = 0; i < gs::kLocalMemorySize; ++i) lm[i] = static_cast<u8>(i ^ (i >> 9));
  gs::PrivRegs& p = gs::priv_regs;
  p.pmode = 1;
  p.smode1 = 2;
  p.smode2 = 3;
  p.srfsh = 4;
  p.synch1 = 5;
  p.synch2 = 6;
  p.syncv = 7;
  p.dispfb[0] = 8;
  p.dispfb[1] = 9;
  p.display[0] = 10;
  p.display[1] = 11;
  p.extbuf = 12;
  p.extdata = 13;
  p.extwrite = 14;
  p.bgcolor = 15;
  // Bit 13 is clear here on purpose: reads take FIELD from the separate field member, which is set
  // to 1 below.
  p.csr = 0x551B4002;
  p.imr = 0x7E00;
  p.busdir = 1;
  p.siglblid = 0x1122334455667788ull;
  p.field = 1;
  p.pending_finish = 3;
  gs::transfer.active = 1;
  gs::transfer.x = 17;
  gs::transfer.y = 4;
  gs::staging.bytes[0] = 0xAA;
  gs::staging.bytes[1] = 0xBB;
  gs::staging.fill = 2;
}

std::vector<u8> save(u32 version = 7) {
  ps2::state::Writer w;
  // The version decides which fields are written, so it must be set before the section is
  // serialized; load follows the same order.
  w.version = version;
  gs::serialize_section(w);
  return w.buffer;
}

void load(const std::vector<u8>& bytes, u32 version = 7) {
  ps2::state::Reader r(bytes.data(), bytes.data() + bytes.size());
  r.version = version;
  gs::serialize_section(r);
}

void scramble() {
  std::memset(&gs::regs, 0xEE, sizeof gs::regs);
  std::memset(gs::local_memory(), 0x55, gs::kLocalMemorySize);
  std::memset(&gs::priv_regs, 0x33, sizeof gs::priv_regs);
  // The opposite of the value from fill_machine, so only a real load can bring back the 1.
  gs::priv_regs.field = 0;
  gs::transfer = {};
  gs::staging = {};
}

class GsState : public ::testing::Test {
 protected:
  void SetUp() override { gs::init(); }
};

TEST_F(GsState, SectionHasItsFixedSize) {
  fill_machine();
  const std::vector<u8> bytes = save();
  EXPECT_EQ(bytes.size(), kSectionBytes);
  EXPECT_EQ(std::memcmp(bytes.data(), "gs\0\0\0\0\0\0", 8), 0);
  // Regs raw right after the tag.
  EXPECT_EQ(std::memcmp(bytes.data() + 8, &gs::regs, sizeof gs::regs), 0);
  // Without the GPU: scale 1 and no words.
  u32 tail[3];
  // The last twelve bytes are three 32-bit values: the scale and the lengths of the two word
  // arrays.
  std::memcpy(tail, bytes.data() + bytes.size() - 12, 12);
  EXPECT_EQ(tail[0], 1u);
  EXPECT_EQ(tail[1], 0u);
  EXPECT_EQ(tail[2], 0u);
}

TEST_F(GsState, RoundTripGivesIdenticalBytes) {
  fill_machine();
  const std::vector<u8> first = save();
  const u32 gen = gs::state_generation();
  scramble();
  load(first);
  EXPECT_GT(gs::state_generation(), gen);
  EXPECT_EQ(gs::priv_regs.pending_finish, 3u);
  EXPECT_EQ(gs::priv_regs.display[1], 11u);
  EXPECT_EQ(gs::transfer.x, 17u);
  EXPECT_EQ(gs::staging.fill, 2u);
  // Comparing the bytes also covers the fields that have no check of their own above.
  EXPECT_EQ(save(), first);
}

TEST_F(GsState, VersionFiveHasNoFinishCount) {
  fill_machine();
  const std::vector<u8> old = save(5);
  EXPECT_EQ(old.size(), kSectionBytes - 4);
  // A non-zero count shows that loading an old stream sets it to zero and does not just leave it
  // alone.
  gs::priv_regs.pending_finish = 9;
  load(old, 5);
  EXPECT_EQ(gs::priv_regs.pending_finish, 0u);
  EXPECT_EQ(gs::priv_regs.siglblid, 0x1122334455667788ull);
}

TEST_F(GsState, FieldIsRestoredAndTheNextVblankTogglesFromIt) {
  fill_machine();
  gs::priv_regs.field = 1;
  const std::vector<u8> bytes = save();
  gs::priv_regs.field = 0;
  load(bytes);
  EXPECT_EQ((gs::read_priv(gs::kCsrAddr) >> 13) & 1, 1u);
  gs::on_vblank(true);
  EXPECT_EQ((gs::read_priv(gs::kCsrAddr) >> 13) & 1, 0u);
}

TEST_F(GsState, BadStreamsFailWithAMessage) {
  fill_machine();
  std::vector<u8> bytes = save();
  struct Case {
    const char* name;
    std::vector<u8> data;
  };
  std::vector<u8> wrong_tag = bytes;
  wrong_tag[0] = 'x';
  std::vector<u8> huge_count = bytes;
  const u32 n = 0x7FFFFFFF;
  // Eight bytes before the end is the length of the first word array. The cut of six bytes below
  // ends inside that same length.
  std::memcpy(huge_count.data() + huge_count.size() - 8, &n, 4);
  const Case cases[] = {
      {"truncated in local memory", std::vector<u8>(bytes.begin(), bytes.begin() + 100000)},
      {"truncated before the words", std::vector<u8>(bytes.begin(), bytes.end() - 6)},
      {"another section", wrong_tag},
      {"a word count past the end", huge_count},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(load(c.data), std::runtime_error);
  }
}

TEST_F(GsState, ResetKeepsTheDisplayRegisters) {
  fill_machine();
  gs::reset();
  EXPECT_EQ(gs::read_priv(gs::kCsrAddr), gs::kCsrAfterReset | (u64{1} << 13));
  EXPECT_EQ(gs::read_priv(gs::kImrAddr), gs::kImrAfterReset);
  EXPECT_EQ(gs::read_priv(gs::kSiglblidAddr), 0x1122334455667788ull);
  EXPECT_EQ(gs::priv_regs.display[1], 11u);
  EXPECT_EQ(gs::priv_regs.dispfb[0], 8u);
  EXPECT_EQ(gs::priv_regs.pending_finish, 0u);
  EXPECT_EQ(gs::regs.prim, 0u);
  EXPECT_EQ(gs::regs.clut[511], 0u);
  EXPECT_EQ(gs::local_memory()[12345], 0);
  EXPECT_EQ(gs::transfer.active, 0);
  EXPECT_EQ(gs::primitive_count(), 0u);
}

TEST_F(GsState, ThreadedSectionsRunOnTheRenderThread) {
  // The ring must be set up before the thread starts, because the loop uses it at once.
  gs::init_gs_ring();
  std::atomic<bool> stop{false};
  std::thread render([&] {
    while (!stop.load()) {
      if (gs::drain_commands([](const gs::DisplayRegs&) {}, 8.0) == ps2::Rendered::Empty)
        gs_ring.wait(2);
    }
  });
  fill_machine();
  const std::vector<u8> first = save();
  EXPECT_EQ(first.size(), kSectionBytes);
  scramble();
  load(first);
  EXPECT_EQ(save(), first);
  // Local memory starts at byte 2741, so this cut falls inside it. The exception must reach the
  // calling thread; if it escaped in the render thread, the process would end.
  std::vector<u8> cut(first.begin(), first.begin() + 5000);
  EXPECT_THROW(load(cut), std::runtime_error);
  // stop is set before the wake, so a loop roused from its wait sees it and leaves. The join must
  // come before stop goes out of scope, as the thread holds it by reference.
  stop = true;
  gs_ring.wake();
  render.join();
}

void write_bytes(const std::string& path, const std::vector<u8>& b) {
  // Binary mode keeps newline bytes from being translated on Windows.
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Run by the test below in a process of its own: load GS_STATE_IN, save to GS_STATE_OUT.
TEST_F(GsState, DISABLED_ReloadInAFreshProcess) {
  const char* in = std::getenv("GS_STATE_IN");
  const char* out = std::getenv("GS_STATE_OUT");
  ASSERT_TRUE(in && out);
  const std::string text = testsupport::read_file(in);
  const std::vector<u8> bytes(text.begin(), text.end());
  load(bytes);
  write_bytes(out, save());
}

TEST_F(GsState, AFreshProcessSavesTheSameBytes) {
  fill_machine();
  const std::vector<u8> first = save();
  namespace fs = std::filesystem;
  // The clock value keeps the file names of separate runs apart in the shared temporary directory.
  const std::string stamp =
      std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  const fs::path in = fs::temp_directory_path() / ("gs_state_in_" + stamp);
  const fs::path out = fs::temp_directory_path() / ("gs_state_out_" + stamp);
  write_bytes(in.string(), first);
  const std::string self = ::testing::internal::GetArgvs().at(0);
  // The filter limits the child to the disabled test, so it cannot start this test again. The
  // software renderer is forced so that the stream has scale 1 and no words, like the one saved
  // here.
  const testsupport::ProgramRun child = testsupport::run_program(
      self, {"--gtest_also_run_disabled_tests", "--gtest_filter=GsState.DISABLED_ReloadInAFreshProcess"},
      {"GS_STATE_IN=" + in.string(), "GS_STATE_OUT=" + out.string(), "PS2_GS=software"});
  ASSERT_EQ(child.code, 0) << child.out << child.err;
  const std::string again = testsupport::read_file(out);
  EXPECT_TRUE(std::vector<u8>(again.begin(), again.end()) == first);
  fs::remove(in);
  fs::remove(out);
}

}  // namespace
