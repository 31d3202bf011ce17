// modload end to end: modules compiled at test time, one loading and
// starting another from a disc image, and a guest library linked by a later
// module.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cdvd/cdvdman.h"
#include "disc/image.h"
#include "iop/boot.h"
#include "iop/bus.h"
#include "iop/cpu.h"
#include "iop/hle.h"
#include "iop/iop_run.h"
#include "iop/loader.h"
#include "iop/threads.h"
#include "iop/trace.h"
#include "tests/disc/iso_tools.h"
#include "tests/iop/irx_build.h"
#include "tests/support/capture_stderr.h"

namespace {

using testsupport::StderrCapture;

// kLoader repeats this address as a literal because it is compiled separately as guest code, so
// the two must change together.
constexpr u32 kReport = 0x1F0000;

// Slot n of report is read back at kReport + 4 * n. The raw string leaves the backslashes for the
// guest compiler to interpret. sizeof args is 9, since both strings count with their terminators,
// which lets two arguments travel in one block. Slot 6 is written last, so its value proves that
// every call returned.
const char* kLoader = R"(
extern int LoadStartModule(const char *path, int arglen, const char *args, int *result);
extern int StartModule(int id, const char *name, int arglen, const char *args, int *result);
static const char args[] = "hi\0there";
int _start(int argc, char **argv) {
  volatile int *report = (volatile int *)0x1F0000;
  report[0] = LoadStartModule("cdrom0:\\MOD\\B.IRX;1", sizeof args, args, (int *)&report[1]);
  report[2] = LoadStartModule("cdrom0:\\MOD\\B.IRX;1", 0, 0, 0);
  report[3] = LoadStartModule("rom0:NOSUCH", 0, 0, 0);
  report[4] = LoadStartModule("cdrom0:\\MOD\\JUNK.IRX;1", 0, 0, 0);
  report[5] = LoadStartModule("cdrom0:\\MOD\\NONE.IRX;1", 0, 0, 0);
  report[7] = StartModule(report[0], "B", 0, 0, (int *)&report[8]);
  report[9] = StartModule(999, "B", 0, 0, (int *)&report[10]);
  report[6] = 0x600D;
  return 0;
}
)";

// The result carries argc back to the test: one argument gives 0x1204, three give 0x120C.
const char* kStarted = R"(
int _start(int argc, char **argv) {
  return 0x1200 + argc * 4;
}
)";

// Runs in short slices until r holds count reports in total, including those from earlier calls.
// The load callback appends to r during iop_run, hence the reference. After 400 slices it returns
// whatever has arrived without failing, so callers must check the reports themselves.
std::vector<std::pair<i32, i32>> run_until_reported(size_t count, std::vector<std::pair<i32, i32>>& r) {
  for (int i = 0; i < 400 && r.size() < count; ++i) iop_run(8 * 1000);
  return r;
}

TEST(ModloadDisc, LoadStartModuleFromAModuleThread) {
  IRX_REQUIRE();
  ISO_REQUIRE();
  irx::Sources a;
  a.files["main.c"] = kLoader;
  a.files["modload.s"] = irx::import_table("modload", {{"LoadStartModule", 7}, {"StartModule", 8}});
  a.module_name = "LOADER";
  irx::Build ba(a);
  const std::vector<u8> elf_a = ba.elf(0);
  ASSERT_TRUE(ba.ok()) << ba.error();
  irx::Sources b;
  b.files["main.c"] = kStarted;
  b.module_name = "STARTED";
  irx::Build bb(b);
  const std::vector<u8> elf_b = bb.elf(0);
  ASSERT_TRUE(bb.ok()) << bb.error();

  const std::string src = isotools::fresh_dir("modload");
  isotools::write_file(src, "MOD/A.IRX", elf_a);
  isotools::write_file(src, "MOD/B.IRX", elf_b);
  // JUNK.IRX exists but is no ELF, while NONE.IRX is never written. Both loads return -201, so
  // only the log lines tell the two failures apart.
  isotools::write_file(src, "MOD/JUNK.IRX", std::string("not an elf at all"));
  const std::string iso = isotools::fresh_dir("modload-out") + "/m.iso";
  ASSERT_EQ(isotools::make_iso(src, iso), "");
  {
    // The inner scope ends this capture before the next one begins, which keeps output from
    // opening the image out of the text checked later.
    StderrCapture cap;
    ASSERT_TRUE(ps2::disc::open(iso));
  }
  iop_set_trace(false, false);
  iop_reset();

  // The fill shows which slots the guest left alone; slot 10 is expected to keep it.
  for (u32 i = 0; i < 16; ++i) iop_write32(kReport + 4 * i, 0xAAAAAAAA);
  std::vector<std::pair<i32, i32>> reports;
  StderrCapture cap;
  const i32 id = iop_read_module("cdrom0:\\MOD\\A.IRX;1", "",
                                 [&](i32 m, i32 r) { reports.emplace_back(m, r); });
  ASSERT_EQ(id, 1);
  run_until_reported(1, reports);
  // Only A's own return value of 0 comes through the callback, not the starts of B that A
  // requests.
  EXPECT_EQ(reports, (std::vector<std::pair<i32, i32>>{{1, 0}}));
  EXPECT_EQ(iop_read32(kReport + 24), 0x600Du);
  // argv: the path, "hi", "there".
  EXPECT_EQ(iop_read32(kReport), 2u);
  EXPECT_EQ(iop_read32(kReport + 4), 0x1200u + 3 * 4);
  // Loading the same path again yields a new id, 3 after 2, rather than the id of the copy already
  // loaded.
  EXPECT_EQ(iop_read32(kReport + 8), 3u);
  EXPECT_EQ(iop_read32(kReport + 12), static_cast<u32>(-201));
  EXPECT_EQ(iop_read32(kReport + 16), static_cast<u32>(-201));
  EXPECT_EQ(iop_read32(kReport + 20), static_cast<u32>(-201));
  // B again, already loaded: argv holds its path only.
  EXPECT_EQ(iop_read32(kReport + 28), 2u);
  EXPECT_EQ(iop_read32(kReport + 32), 0x1200u + 4);
  // No module has id 999, so the call returns -202 and leaves its result word, slot 10, unwritten.
  EXPECT_EQ(iop_read32(kReport + 36), static_cast<u32>(-202));
  EXPECT_EQ(iop_read32(kReport + 40), 0xAAAAAAAAu);
  const std::string text = cap.text();
  EXPECT_EQ(text.find("cannot read module rom0:"), std::string::npos) << text;
  EXPECT_NE(text.find("[iop] cdrom0:\\MOD\\JUNK.IRX;1 is not an ELF module"), std::string::npos) << text;
  EXPECT_NE(text.find("[iop] cannot read module cdrom0:\\MOD\\NONE.IRX;1"), std::string::npos) << text;
  EXPECT_EQ(iop_module_map().at(2).name, "B");
}

TEST(ModloadDisc, GuestLibraryLinksLaterModules) {
  IRX_REQUIRE();
  irx::Sources l;
  // The exports array is indexed by export number: four zero entries put triple at index 4, the
  // number USER imports. _start passes on the result of RegisterLibraryEntries, so that value
  // reaches the load callback.
  l.files["main.c"] = R"(
static int triple(int x) { return x * 3; }
struct libent { unsigned next, unused, version; char name[8]; void *exports[6]; };
static struct libent lib = {0, 0, 0x101, {'m', 'y', 'l', 'i', 'b', 0, 0, 0},
                            {0, 0, 0, 0, (void *)triple, 0}};
extern int RegisterLibraryEntries(struct libent *);
int _start(int argc, char **argv) { return RegisterLibraryEntries(&lib); }
)";
  l.files["loadcore.s"] = irx::import_table("loadcore", {{"RegisterLibraryEntries", 6}});
  l.module_name = "MYLIB";
  irx::Build bl(l);
  const std::vector<u8> elf_l = bl.elf(0);
  ASSERT_TRUE(bl.ok()) << bl.error();
  irx::Sources m;
  m.files["main.c"] = R"(
extern int triple(int x);
int _start(int argc, char **argv) { return triple(14); }
)";
  m.files["mylib.s"] = irx::import_table("mylib", {{"triple", 4}});
  m.module_name = "USER";
  irx::Build bm(m);
  const std::vector<u8> elf_m = bm.elf(0);
  ASSERT_TRUE(bm.ok()) << bm.error();

  iop_set_trace(false, false);
  iop_reset();
  std::vector<std::pair<i32, i32>> reports;
  StderrCapture cap;
  auto note = [&](i32 id, i32 r) { reports.emplace_back(id, r); };
  ASSERT_EQ(iop_load_module(elf_l, "cdrom0:\\MYLIB.IRX;1", "", note), 1);
  run_until_reported(1, reports);
  // MYLIB registers itself from _start, so it has to run before USER, which imports from it, is
  // loaded.
  ASSERT_EQ(iop_guest_libraries().count("mylib"), 1u);
  ASSERT_EQ(iop_load_module(elf_m, "cdrom0:\\USER.IRX;1", "", note), 2);
  run_until_reported(2, reports);
  EXPECT_EQ(reports, (std::vector<std::pair<i32, i32>>{{1, 0}, {2, 42}}));
  EXPECT_TRUE(cap.lines().empty());
}

TEST(ModloadDisc, LoadModuleBufferThenStartModule) {
  IRX_REQUIRE();
  irx::Sources b;
  b.files["main.c"] = kStarted;
  b.module_name = "INRAM";
  irx::Build bb(b);
  const std::vector<u8> elf = bb.elf(0);
  ASSERT_TRUE(bb.ok()) << bb.error();

  iop_set_trace(false, false);
  iop_reset();
  constexpr u32 kImage = 0x180000;
  std::memcpy(&iop_ram[kImage], elf.data(), elf.size());
  const i32 buffer_id = hle_lookup("modload", 10);
  ASSERT_GE(buffer_id, 0);
  // 0x80180000 is the KSEG0 alias of physical address 0x180000, where the image was just copied.
  iop_cpu.gpr[ps2::iop::kA0] = 0x80000000u | kImage;
  hle_dispatch(iop_cpu, static_cast<u32>(buffer_id));
  const i32 id = static_cast<i32>(iop_cpu.gpr[ps2::iop::kV0]);
  ASSERT_GT(id, 0);
  EXPECT_EQ(iop_module_map().at(id).name, "INRAM");

  // This export fills a block at the address in a1: the name is read from offset 0 and the id from
  // offset 0x38.
  const i32 refer = hle_lookup("modload", 17);
  iop_cpu.gpr[ps2::iop::kA0] = static_cast<u32>(id);
  iop_cpu.gpr[ps2::iop::kA1] = 0x40000;
  hle_dispatch(iop_cpu, static_cast<u32>(refer));
  EXPECT_EQ(iop_cpu.gpr[ps2::iop::kV0], 0u);
  EXPECT_STREQ(reinterpret_cast<const char*>(&iop_ram[0x40000]), "INRAM");
  EXPECT_EQ(iop_read32(0x40038), static_cast<u32>(id));
  // Loaded, not started.
  EXPECT_TRUE(iop_sched.threads.empty());
}

}  // namespace
