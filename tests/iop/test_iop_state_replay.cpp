// Strongest check of the "iop" section: a guest workload with sound is
// saved, runs 200 fields, and the same state loaded in a fresh process runs
// the same 200 fields; the sound, the IOP RAM and the clock must agree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "iop/iop_state.h"
#include "spu2/spu2.h"
#include "state/machine.h"
#include "state/stream.h"
#include "tests/iop/threadman_fixture.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

constexpr u64 kFieldCycles = 36864000 / 50;
constexpr int kFields = 200;

// Four voices re-keyed with new pitches, sample data refreshed by plain DMA
// and an AutoDMA stream on core 0, every 3 ms.
const char* kWorkload = R"(
    lui $s0, 0xBF90
    li $s1, 0
    li $t1, 1
    sh $t1, 0x1B0($s0)
    li $t1, 0x3FFF
    sh $t1, 0x760($s0)
Loop:
    andi $t2, $s1, 3
    sll $t3, $t2, 4
    addu $t3, $t3, $s0
    li $t1, 0x3FFF
    sh $t1, 0($t3)
    sh $t1, 2($t3)
    sll $t4, $s1, 8
    addiu $t4, $t4, 0x800
    andi $t4, $t4, 0x3FFF
    sh $t4, 4($t3)
    li $t1, 0x80FF
    sh $t1, 6($t3)
    li $t1, 0x1FC5
    sh $t1, 8($t3)
    li $t5, 12
    multu $t2, $t5
    mflo $t5
    addu $t5, $t5, $s0
    sh $zero, 0x1C0($t5)
    li $t1, 0x5000
    sh $t1, 0x1C2($t5)
    li $t1, 1
    sllv $t1, $t1, $t2
    sh $t1, 0x1A4($s0)
    sh $t1, 0x1A0($s0)
    sh $zero, 0x1B0($s0)
    sh $zero, 0x1A8($s0)
    li $t1, 0x5000
    sh $t1, 0x1AA($s0)
    addiu $sp, $sp, -32
    sw $zero, 16($sp)
    li $t1, 1
    sw $t1, 16($sp)
    li $a0, 4
    lui $a1, 6
    li $a2, 16
    li $a3, 4
    jal sceSetSliceDMA
    nop
    li $a0, 4
    jal sceStartDMA
    nop
    li $t1, 1
    sh $t1, 0x1B0($s0)
    li $a0, 4
    lui $a1, 7
    li $a2, 32
    li $a3, 4
    jal sceSetSliceDMA
    nop
    li $a0, 4
    jal sceStartDMA
    nop
    addiu $sp, $sp, 32
    li $a0, 3000
    jal DelayThread
    nop
    addiu $s1, $s1, 1
    b Loop
    nop
)";

class Replay : public threadman::Fixture {
 protected:
  void workload() {
    // Changing sample data and stream data in IOP RAM.
    for (u32 i = 0; i < 0x2000; ++i) iop_ram[0x60000 + i] = static_cast<u8>(i * 37 + (i >> 7));
    for (u32 i = 0; i < 0x2000; ++i) iop_ram[0x70000 + i] = static_cast<u8>(i * 11 + (i >> 5));
    entry = program(0x40000, kWorkload);
  }
  std::vector<u8> save() {
    ps2::state::Writer w;
    w.version = ps2::kStateVersion;
    iop_serialize(w);
    return w.buffer;
  }
  // 200 fields; the record is the sound, then IOP RAM, then the clock.
  std::string run_and_record() {
    std::string sound;
    spu2_set_sink([&](const i16* s, u32 n) { sound.append(reinterpret_cast<const char*>(s), n * 4); });
    for (int f = 0; f < kFields; ++f) run_cycles(kFieldCycles);
    spu2_set_sink(nullptr);
    std::string rec = sound;
    rec.append(reinterpret_cast<const char*>(iop_ram), kIopRamSize);
    const u64 now = iop_clock.now;
    rec.append(reinterpret_cast<const char*>(&now), 8);
    return rec;
  }
  u32 entry = 0;
};

TEST_F(Replay, SameFieldsAfterALoadInAFreshProcess) {
  IOPASM_REQUIRE();
  workload();
  spawn(entry, 20);
  for (int f = 0; f < 7; ++f) run_cycles(kFieldCycles);
  ASSERT_TRUE(spu2.started);
  const std::vector<u8> state = save();
  const std::string first = run_and_record();
  ASSERT_EQ(first.size(), kIopRamSize + 8 + 200u * 30 * 128);  // 30 batches a field
  const size_t sound = first.size() - kIopRamSize - 8;
  EXPECT_NE(first.substr(0, sound), std::string(sound, '\0')) << "the workload makes sound";

  const fs::path dir = testsupport::make_temp_dir("tarnvik-iop-replay-");
  ASSERT_FALSE(dir.empty());
  const fs::path state_file = dir / "iop.state", out_file = dir / "record.bin";
  std::ofstream(state_file, std::ios::binary).write(reinterpret_cast<const char*>(state.data()), state.size());
  const std::string self = ::testing::internal::GetArgvs().at(0);
  const testsupport::ProgramRun child =
      testsupport::run_program(self, {"--gtest_filter=Replay.LoadedChild"},
                               {"TARNVIK_REPLAY_STATE=" + state_file.string(), "TARNVIK_REPLAY_OUT=" + out_file.string()});
  ASSERT_EQ(child.code, 0) << child.err;
  const std::string second = testsupport::read_file(out_file);
  fs::remove_all(dir);
  ASSERT_EQ(second.size(), first.size());
  EXPECT_TRUE(second == first) << "the loaded run differs";
}

// Runs only as the child of the case above.
TEST_F(Replay, LoadedChild) {
  const char* state_path = std::getenv("TARNVIK_REPLAY_STATE");
  const char* out_path = std::getenv("TARNVIK_REPLAY_OUT");
  if (!state_path || !out_path) GTEST_SKIP() << "runs as the child of SameFieldsAfterALoadInAFreshProcess";
  workload();  // this run's own registrations, as its boot would make them
  const std::string bytes = testsupport::read_file(state_path);
  ps2::state::Reader r(reinterpret_cast<const u8*>(bytes.data()),
                       reinterpret_cast<const u8*>(bytes.data()) + bytes.size());
  r.version = ps2::kStateVersion;
  iop_serialize(r);
  ASSERT_EQ(r.remaining(), 0u);
  const std::string rec = run_and_record();
  std::ofstream(out_path, std::ios::binary) << rec;
}

}  // namespace
