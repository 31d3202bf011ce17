/*
 * Tests the loader that places relocatable IOP modules in emulated RAM, from parsing and
 * relocation to import linking, start-up and the release of the image. The modules are built from
 * small C and assembly sources by irx::Build, which can also link the same sources at any chosen
 * base; that second link serves as the expected result for relocation. Tests that need a broken or
 * unusual module patch bytes of the finished ELF. The heap, module map and scheduler are global,
 * so the fixture resets the IOP before each test, and a test that pads the heap must do so before
 * loading.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "iop/boot.h"
#include "iop/cpu.h"
#include "iop/heap.h"
#include "iop/hle.h"
#include "iop/iop_run.h"
#include "iop/loader.h"
#include "iop/threads.h"
#include "iop/trace.h"
#include "tests/iop/irx_build.h"
#include "tests/support/capture_stderr.h"

namespace {

using testsupport::StderrCapture;

// Calls imports, walks a pointer table and reaches a far bss word whose low
// half is negative: R_MIPS_26, R_MIPS_32 and HI16/LO16 pairs with carries.
const char* kMainC = R"(
extern int CreateHeap(int size, int flags);
extern int AllocHeapMemory(int heap, int size);
struct far { int pad[0x2100]; int tail; int after[4]; };
static struct far f;
int table_a(void) { return 1; }
int table_b(void) { return 2; }
int (*ptrs[])(void) = { table_a, table_b, 0 };
int *data_ptr = &f.tail;
const char *text_ptr = "module text";
int value = 7;
int helper(int x) { return x * 3 + f.after[x & 3]; }
int _start(int argc, char **argv) {
  f.tail = argc;
  if (argc > 100) return CreateHeap(0x1000, 0) + AllocHeapMemory(0, 16);
  return ptrs[argc & 1]() + value + *data_ptr + helper(argc) + text_ptr[0];
}
)";

// HI16 each followed by its LO16, for the immediate mode.
const char* kPairsS = R"(
.set noreorder
.text
.globl _start
_start:
  lui $2, %hi(far_tail)
  addiu $2, $2, %lo(far_tail)
  lui $3, %hi(near)
  lw $3, %lo(near)($3)
  lui $4, %hi(far_tail + 0x7FF0)
  sw $0, %lo(far_tail + 0x7FF0)($4)
  lui $5, %hi(near + 4)
  addiu $5, $5, %lo(near + 4)
  jal _start
  nop
  jr $ra
  nop
.data
near: .word 1, 2, 3
ptr: .word far_tail, near
.bss
.space 0x87F0
far_tail: .space 0x8000
)";

// The import stubs pair each function name with its number in the library; the C source calls the
// names and so reaches the stubs through R_MIPS_26 jumps.
irx::Sources main_module() {
  irx::Sources s;
  s.files["main.c"] = kMainC;
  s.files["imports.s"] = irx::import_table("heaplib", {{"CreateHeap", 4}, {"AllocHeapMemory", 6}});
  return s;
}

irx::Sources returning(int result) {
  irx::Sources s;
  s.files["ret.c"] = "int _start(int argc, char **argv) { return " + std::to_string(result) + "; }";
  return s;
}

// A few facts of an ELF the test itself made.
struct Elf {
  // Held by reference: the vector must outlive this view, and later patches to it are seen by the
  // accessors.
  const std::vector<u8>& b;
  u32 phoff() const { return irx::get32(b, 28); }
  u32 shoff() const { return irx::get32(b, 32); }
  // The count is a 16-bit field at offset 44, so the upper half of the word, which belongs to the
  // next field, is masked off. shnum() does the same at 48.
  u32 phnum() const { return irx::get32(b, 44) & 0xFFFF; }
  u32 shnum() const { return irx::get32(b, 48) & 0xFFFF; }
  u32 ph(u32 i) const { return phoff() + 32 * i; }
  u32 sh(u32 i) const { return shoff() + 40 * i; }
  // Returns the file offset of the program header itself, not of the segment it describes; callers
  // add a field offset, such as 4 for the segment's file position.
  std::optional<u32> ph_of_type(u32 type) const {
    for (u32 i = 0; i < phnum(); ++i)
      if (irx::get32(b, ph(i)) == type) return ph(i);
    return std::nullopt;
  }
  // Collects the file offsets of section headers of type 9 (SHT_REL). In such a header, +16 holds
  // the file offset of the entries and +20 their size in bytes.
  std::vector<u32> rel_sections() const {
    std::vector<u32> out;
    for (u32 i = 0; i < shnum(); ++i)
      if (irx::get32(b, sh(i) + 4) == 9) out.push_back(sh(i));
    return out;
  }
};

class IrxLoader : public ::testing::Test {
 protected:
  void SetUp() override {
    iop_set_trace(false, false);
    iop_reset();
  }

  // Keeps the first `pad` bytes of the heap busy, so the module's base has
  // low bits that make the relocations carry.
  static void pad_heap(u32 pad) {
    // With no padding the module lands on the heap's first address. A pad of 0x8100 moves it to
    // 0x28100, whose low half has bit 15 set, which is what makes the HI16 half need a carry.
    if (pad) {
      ASSERT_EQ(iop_heap_alloc(pad, kIopHeapLowest), kIopHeapBase);
    }
  }

  // Every word of the image equals what ld made when linking at the base the
  // loader chose, except the import stubs; bss is zero.
  static void expect_as_linked(irx::Build& b, const IopModule& m) {
    // Relinks the same sources at the address the loader picked, so no relocation arithmetic is
    // repeated here.
    const std::vector<u8> want = b.image(m.base);
    ASSERT_TRUE(b.ok()) << b.error();
    ASSERT_LE(want.size(), m.size);
    std::set<size_t> stubs;
    // An import table starts with 0x41E00000 and has a 20-byte header followed by 8-byte stubs,
    // each opening with "jr $ra" (0x03E00008). The loader rewrites the stubs, so their offsets are
    // collected and left out of the comparison.
    for (size_t i = 0; i + 20 <= want.size(); i += 4) {
      if (irx::get32(want, i) != 0x41E00000) continue;
      for (size_t s = i + 20; irx::get32(want, s) == 0x03E00008; s += 8) stubs.insert(s);
    }
    size_t checked = 0;
    for (size_t i = 0; i + 4 <= want.size(); i += 4) {
      if (stubs.count(i)) {
        // Together with the loop's own step this skips 8 bytes, the whole stub.
        i += 4;
        continue;
      }
      u32 got;
      std::memcpy(&got, &iop_ram[m.base + i], 4);
      ASSERT_EQ(got, irx::get32(want, i)) << "offset 0x" << std::hex << i << " base 0x" << m.base;
      ++checked;
    }
    // Guards against a pass that compared next to nothing.
    EXPECT_GT(checked, 16u);
    for (size_t i = want.size(); i < m.size; ++i) ASSERT_EQ(iop_ram[m.base + i], 0) << i;
  }
};

class IrxRelocation : public IrxLoader, public ::testing::WithParamInterface<u32> {};

TEST_P(IrxRelocation, PendingModeMatchesTheLinker) {
  IRX_REQUIRE();
  irx::Build b(main_module());
  ASSERT_TRUE(b.ok()) << b.error();
  const std::vector<u8> elf = b.elf(0);
  // The ELF type at offset 16 selects the relocation mode: 2 gives the pending mode tested here,
  // 0xFF81 the immediate one.
  ASSERT_EQ(irx::get32(elf, 16) & 0xFFFF, 2u);  // as linked: not 0xFF81
  pad_heap(GetParam());
  const i32 id = iop_load_irx(elf, "host0:main.irx");
  ASSERT_GE(id, 1);
  const IopModule& m = iop_module_map().at(id);
  // Heap blocks begin on 256-byte boundaries, so the padding is rounded up to the next multiple of
  // 256.
  EXPECT_EQ(m.base, kIopHeapBase + ((GetParam() + 255) & ~255u));
  expect_as_linked(b, m);
}

TEST_P(IrxRelocation, ImmediateModeMatchesTheLinker) {
  IRX_REQUIRE();
  irx::Sources s;
  s.files["pairs.s"] = kPairsS;
  irx::Build b(s);
  ASSERT_TRUE(b.ok()) << b.error();
  std::vector<u8> elf = b.elf(0);
  // Only the type field changes; the relocation entries stay as the linker wrote them. The
  // assembly source places each LO16 right after its HI16, as this mode expects.
  irx::put16(elf, 16, 0xFF81);
  pad_heap(GetParam());
  const i32 id = iop_load_irx(elf, "host0:pairs.irx");
  ASSERT_GE(id, 1);
  expect_as_linked(b, iop_module_map().at(id));
}

// Bases 0x20000, 0x27F00, 0x28100 and 0x2FF00: no carry, carries either way.
INSTANTIATE_TEST_SUITE_P(Bases, IrxRelocation, ::testing::Values(0u, 0x7F00u, 0x8100u, 0xFF00u));

TEST_F(IrxLoader, ImmediateModeLeavesAHi16WithoutPartnerAlone) {
  IRX_REQUIRE();
  irx::Sources s;
  s.files["pairs.s"] = kPairsS;
  irx::Build b(s);
  std::vector<u8> elf = b.elf(0);
  ASSERT_TRUE(b.ok()) << b.error();
  irx::put16(elf, 16, 0xFF81);
  // Cut the text relocations to their first entry, a HI16.
  const Elf e{elf};
  u32 rel = 0;
  // Finds the text relocations by their first entry. The inner read gives where the section's
  // entries start, and +4 is that entry's info word, whose low byte is the type; 5 is R_MIPS_HI16.
  for (u32 sh : e.rel_sections())
    if ((irx::get32(elf, irx::get32(elf, sh + 16) + 4) & 0xFF) == 5) rel = sh;
  ASSERT_NE(rel, 0u);
  const u32 hi_offset = irx::get32(elf, irx::get32(elf, rel + 16));
  // Sets the section size to 8 bytes, one entry, so the HI16 has no LO16 to complete it.
  irx::put32(elf, rel + 20, 8);
  const std::vector<u8> linked0 = b.image(0);
  // At base 0x28100 a relocated HI16 would differ from the one linked at 0, so equality below
  // shows that the word was left alone.
  pad_heap(0x8100);
  const i32 id = iop_load_irx(elf, "host0:pairs.irx");
  ASSERT_GE(id, 1);
  u32 got;
  std::memcpy(&got, &iop_ram[iop_module_map().at(id).base + hi_offset], 4);
  EXPECT_EQ(got, irx::get32(linked0, hi_offset));
}

TEST_F(IrxLoader, LaterHi16ReplacesAnUnusedOneAndUnknownTypesAreSkipped) {
  IRX_REQUIRE();
  irx::Sources s;
  s.files["pairs.s"] = kPairsS;
  irx::Build b(s);
  std::vector<u8> elf = b.elf(0);
  ASSERT_TRUE(b.ok()) << b.error();
  const Elf e{elf};
  u32 rel = 0;
  for (u32 sh : e.rel_sections())
    if ((irx::get32(elf, irx::get32(elf, sh + 16) + 4) & 0xFF) == 5) rel = sh;
  ASSERT_NE(rel, 0u);
  const u32 entries = irx::get32(elf, rel + 16);
  auto type_of = [&](u32 k) { return irx::get32(elf, entries + 8 * k + 4) & 0xFF; };
  auto offset_of = [&](u32 k) { return irx::get32(elf, entries + 8 * k); };
  ASSERT_EQ(type_of(0), 5u);
  ASSERT_EQ(type_of(1), 6u);
  ASSERT_EQ(type_of(2), 5u);
  ASSERT_EQ(type_of(3), 6u);
  // The first pair's LO16 becomes a type the loader does not know.
  irx::put32(elf, entries + 12, (irx::get32(elf, entries + 12) & ~0xFFu) | 0);
  const std::vector<u8> linked0 = b.image(0);
  pad_heap(0x8100);
  iop_set_trace(true, false);
  StderrCapture cap;
  const i32 id = iop_load_irx(elf, "host0:pairs.irx");
  const std::vector<std::string> lines = cap.lines();
  ASSERT_GE(id, 1);
  const IopModule& m = iop_module_map().at(id);
  const std::vector<u8> based = b.image(m.base);
  // Reads a word of the loaded image by its module offset, for comparison with the links at 0 and
  // at the real base.
  auto word = [&](u32 off) {
    u32 v;
    std::memcpy(&v, &iop_ram[m.base + off], 4);
    return v;
  };
  EXPECT_EQ(word(offset_of(0)), irx::get32(linked0, offset_of(0)));  // replaced while pending
  EXPECT_EQ(word(offset_of(1)), irx::get32(linked0, offset_of(1)));  // skipped
  EXPECT_EQ(word(offset_of(2)), irx::get32(based, offset_of(2)));
  EXPECT_EQ(word(offset_of(3)), irx::get32(based, offset_of(3)));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "[iop] relocation type 0 ignored");
}

TEST_F(IrxLoader, RelocationOutsideTheImageChangesNothing) {
  IRX_REQUIRE();
  irx::Build b(main_module());
  std::vector<u8> elf = b.elf(0);
  ASSERT_TRUE(b.ok()) << b.error();
  const Elf e{elf};
  // The pointer table's first entry (R_MIPS_32 in .rel.data).
  u32 entry = 0;
  for (u32 sh : e.rel_sections()) {
    const u32 off = irx::get32(elf, sh + 16), len = irx::get32(elf, sh + 20);
    // Stops at the first R_MIPS_32 entry (type 2); its first word is the offset to be patched.
    for (u32 k = 0; k < len / 8 && !entry; ++k)
      if ((irx::get32(elf, off + 8 * k + 4) & 0xFF) == 2) entry = off + 8 * k;
  }
  ASSERT_NE(entry, 0u);
  const u32 target = irx::get32(elf, entry);
  const std::vector<u8> linked0 = b.image(0);
  // One offset has the top bit set, one wraps (0xFFFFFFFC + 4 is 0 in 32 bits), and one is merely
  // far past the image. The module still loads each time: the bad entry is skipped, so its word
  // keeps the value linked at 0.
  for (u32 bad : {0x80000000u, 0xFFFFFFFCu, 0x00100000u}) {
    std::vector<u8> copy = elf;
    irx::put32(copy, entry, bad);
    const i32 id = iop_load_irx(copy, "host0:main.irx");
    ASSERT_GE(id, 1);
    const IopModule& m = iop_module_map().at(id);
    u32 got;
    std::memcpy(&got, &iop_ram[m.base + target], 4);
    EXPECT_EQ(got, irx::get32(linked0, target)) << std::hex << bad;
    // The modules stay loaded from one round to the next, so the base differs each time and the
    // expected image has to be linked again.
    const std::vector<u8> based = b.image(m.base);
    std::memcpy(&got, &iop_ram[m.base + target + 4], 4);
    EXPECT_EQ(got, irx::get32(based, target + 4));  // its neighbour still relocated
  }
}

TEST_F(IrxLoader, LinksImportsByWhereTheLibraryLives) {
  IRX_REQUIRE();
  irx::Sources s;
  s.files["ret.c"] = "int _start(void) { return 0; }";
  s.files["a.s"] = irx::import_table("heaplib", {{"CreateHeap", 4}, {"FreeHeapMemory", 7}});
  s.files["b.s"] = irx::import_table("mylib", {{"mine0", 0}, {"mine2", 2}});
  s.files["c.s"] = irx::import_table("nolib", {{"gone3", 3}, {"gone9", 9}});
  irx::Build b(s);
  const std::vector<u8> elf = b.elf(0);
  ASSERT_TRUE(b.ok()) << b.error();

  // An earlier module's export table: functions at +20 + 4 * i.
  const u32 table = iop_heap_alloc(64, kIopHeapHighest);
  // Only functions 0 and 2 are imported, so the middle entry, with its high address bit set, must
  // not turn up in any stub.
  const u32 fns[3] = {0x00031230, 0x80034560, 0x00037890};
  std::memcpy(&iop_ram[table + 20], fns, sizeof fns);
  iop_register_library("mylib", table);

  iop_set_trace(true, false);
  StderrCapture cap;
  const i32 id = iop_load_irx(elf, "host0:links.irx");
  const std::vector<std::string> lines = cap.lines();
  ASSERT_GE(id, 1);
  const IopModule& m = iop_module_map().at(id);

  std::vector<std::vector<u32>> tables;
  // Scans the loaded image for import table headers and copies nine words from +12 on: two words
  // of library name, then the stubs. Word 2 is thus the first stub's first instruction and word 3
  // its second.
  for (u32 i = 0; i + 20 <= m.size; i += 4) {
    u32 w;
    std::memcpy(&w, &iop_ram[m.base + i], 4);
    if (w != 0x41E00000) continue;
    std::vector<u32> t;
    for (u32 k = 0; k < 9; ++k) {
      std::memcpy(&w, &iop_ram[m.base + i + 12 + 4 * k], 4);
      t.push_back(w);
    }
    tables.push_back(t);
  }
  ASSERT_EQ(tables.size(), 3u);
  // Compares at most 8 characters, since a name that fills its field has no terminator.
  // ADD_FAILURE is used because an ASSERT cannot return from a lambda that yields a value.
  auto by_name = [&](const char* name) -> const std::vector<u32>& {
    for (const auto& t : tables)
      if (std::strncmp(reinterpret_cast<const char*>(t.data()), name, 8) == 0) return t;
    ADD_FAILURE() << name;
    return tables[0];
  };
  const auto& heaplib = by_name("heaplib");
  // A built-in library's stub becomes an 0xFC000000 word carrying the index from hle_lookup, while
  // its second word keeps the function number.
  EXPECT_EQ(heaplib[2], 0xFC000000u | static_cast<u32>(hle_lookup("heaplib", 4)));
  EXPECT_EQ(heaplib[3], 0x24000004u);
  EXPECT_EQ(heaplib[4], 0xFC000000u | static_cast<u32>(hle_lookup("heaplib", 7)));
  EXPECT_EQ(heaplib[5], 0x24000007u);

  const auto& mylib = by_name("mylib");
  // A library registered by another module is reached by a direct MIPS jump: 0x00031230 >> 2 is
  // 0xC48C, giving 0x0800C48C, with a nop in the delay slot.
  EXPECT_EQ(mylib[2], 0x08000000u | ((fns[0] >> 2) & 0x3FFFFFF));
  EXPECT_EQ(mylib[3], 0u);
  EXPECT_EQ(mylib[4], 0x08000000u | ((fns[2] >> 2) & 0x3FFFFFF));
  EXPECT_EQ(mylib[5], 0u);

  const auto& nolib = by_name("nolib");
  // An import from an unknown library does not stop the load. It is logged and linked like a
  // built-in function, with an index of its own.
  ASSERT_GE(hle_lookup("nolib", 3), 0);
  ASSERT_GE(hle_lookup("nolib", 9), 0);
  EXPECT_EQ(nolib[2], 0xFC000000u | static_cast<u32>(hle_lookup("nolib", 3)));
  EXPECT_EQ(nolib[3], 0x24000003u);
  EXPECT_EQ(nolib[4], 0xFC000000u | static_cast<u32>(hle_lookup("nolib", 9)));

  char head[96];
  std::snprintf(head, sizeof head, "[iop] module %d LINKS at 0x%08X size 0x%X entry 0x%08X", id, m.base,
                m.size, m.entry);
  EXPECT_EQ(lines, (std::vector<std::string>{"[iop] import from unknown library nolib #3",
                                             "[iop] import from unknown library nolib #9", head}));
}

TEST_F(IrxLoader, RecordsTheModuleAndItsName) {
  IRX_REQUIRE();
  irx::Sources s = returning(0);
  s.module_name = "Own Name";
  irx::Build b(s);
  const std::vector<u8> elf = b.elf(0);
  ASSERT_TRUE(b.ok()) << b.error();
  const Elf e{elf};
  const u32 iopmod = irx::get32(elf, *e.ph_of_type(0x70000080) + 4);

  // The same image is loaded twice. From the cdrom0 path it takes its name from the file name;
  // with the path "buffer" it takes the name stored in the module.
  const i32 first = iop_load_irx(elf, "cdrom0:\\MODULES\\PADDRV.IRX;1");
  const i32 second = iop_load_irx(elf, "buffer");
  ASSERT_EQ(first, 1);
  ASSERT_EQ(second, 2);
  const IopModule& a = iop_module_map().at(first);
  const IopModule& c = iop_module_map().at(second);
  EXPECT_EQ(a.name, "PADDRV");
  EXPECT_EQ(c.name, "Own Name");
  EXPECT_NE(a.base, c.base);
  // The block is 64 bytes larger than the image and rounded up to 256: an image of 0x100 bytes
  // would take 0x140, rounded to 0x200.
  EXPECT_EQ(iop_heap_blocks().at(a.base), (a.size + 64 + 255) & ~255u);
  EXPECT_EQ(iop_heap_blocks().count(c.base), 1u);
  EXPECT_EQ(a.entry, a.base + irx::get32(elf, iopmod + 4));
  EXPECT_EQ(a.gp, a.base + irx::get32(elf, iopmod + 8));
  EXPECT_EQ(iop_module_paths().at(second), "buffer");

  // An empty module name keeps the path's.
  std::vector<u8> nameless = elf;
  // The stored name begins at +26 of the iopmod header; a zero first byte makes it empty.
  nameless[iopmod + 26] = 0;
  const i32 third = iop_load_irx(nameless, "buffer");
  EXPECT_EQ(iop_module_map().at(third).name, "BUFFER");
}

TEST(IrxModuleName, FromPaths) {
  // The name is what follows the last colon, slash or backslash, cut at the first dot or semicolon
  // and put in upper case. A path ending in a separator therefore gives an empty name.
  const std::pair<const char*, const char*> cases[] = {
      {"cdrom0:\\MODULES\\PADDRV.IRX;1", "PADDRV"}, {"host0:foo.bar.irx", "FOO"}, {"rom0:xyz", "XYZ"},
      {"A;1", "A"}, {"cdrom0:\\MODULES\\", ""}, {"dir/sub/", ""}, {"x.y;2.z", "X"}};
  for (const auto& [path, name] : cases) EXPECT_EQ(iop_module_name(path), name) << path;
}

TEST_F(IrxLoader, ArgumentVector) {
  IRX_REQUIRE();
  irx::Build b(returning(0));
  const std::vector<u8> elf = b.elf(0);
  ASSERT_TRUE(b.ok()) << b.error();
  struct Case {
    std::string args;
    std::vector<std::string> argv;
  };
  // Arguments are separated by NUL bytes, so the strings carry explicit lengths. A trailing NUL
  // adds no argument, but two in a row produce an empty one. The module's path comes first in each
  // vector.
  const Case cases[] = {{std::string("a\0b", 3), {"host0:r.irx", "a", "b"}},
                        {"", {"host0:r.irx"}},
                        {std::string("a\0b\0", 4), {"host0:r.irx", "a", "b"}},
                        {std::string("a\0\0b", 4), {"host0:r.irx", "a", "", "b"}}};
  for (const Case& c : cases) {
    const i32 id = iop_load_irx(elf, "host0:r.irx");
    // Read before the start, because the new thread takes this id and start_module does not return
    // it.
    const i32 next_thread = iop_sched.next_id;
    ASSERT_TRUE(ps2::iop::start_module(id, c.args, nullptr));
    const IopThread& t = *iop_find_thread(next_thread);
    EXPECT_EQ(t.priority, 8);
    EXPECT_EQ(t.stack_size, 0x4000u);
    EXPECT_EQ(t.attr, 0x2000000u);
    EXPECT_EQ(t.entry, iop_module_map().at(id).entry);
    EXPECT_EQ(t.gp, iop_module_map().at(id).gp);
    EXPECT_EQ(t.status, static_cast<u32>(kIopThreadReady));
    ASSERT_EQ(t.context.gpr[ps2::iop::kA0], c.argv.size());
    const u32 argv = t.context.gpr[ps2::iop::kA1];
    std::vector<std::string> got;
    // The strings are packed right behind the pointer array and its closing null. With three
    // arguments they begin at argv + 16; "host0:r.irx" takes 12 bytes, so "a" is at argv + 28 and
    // "b" at argv + 30.
    u32 expect_str = argv + 4 * (static_cast<u32>(c.argv.size()) + 1);
    for (size_t i = 0; i < c.argv.size(); ++i) {
      u32 p;
      std::memcpy(&p, &iop_ram[argv + 4 * i], 4);
      EXPECT_EQ(p, expect_str);
      got.emplace_back(reinterpret_cast<const char*>(&iop_ram[p]));
      expect_str += static_cast<u32>(got.back().size()) + 1;
    }
    u32 end;
    std::memcpy(&end, &iop_ram[argv + 4 * c.argv.size()], 4);
    EXPECT_EQ(end, 0u);
    EXPECT_EQ(got, c.argv);
  }
  EXPECT_FALSE(ps2::iop::start_module(99, "", nullptr));
}

TEST_F(IrxLoader, ResultDecidesWhetherTheImageStays) {
  IRX_REQUIRE();
  // The low two bits of the result decide: 1, 5 and 9 leave 1 and free the image, 0 and 2 keep it.
  // In two's complement, -3 also has low bits 01, so a negative result can free it as well.
  for (int result : {1, 5, 9, 0, 2, -3}) {
    iop_reset();
    irx::Build b(returning(result));
    const std::vector<u8> elf = b.elf(0);
    ASSERT_TRUE(b.ok()) << b.error();
    std::vector<std::pair<i32, i32>> reports;
    iop_set_trace(true, false);
    StderrCapture cap;
    const i32 id = iop_load_module(elf, "host0:ret.irx", "x",
                                   [&](i32 mid, i32 r) { reports.emplace_back(mid, r); });
    ASSERT_EQ(id, 1);
    const u32 base = iop_module_map().at(id).base;
    std::set<u32> before;
    for (const auto& [a, size] : iop_heap_blocks()) before.insert(a);
    ASSERT_EQ(before.size(), 3u);  // image, argv, stack
    // Runs in slices until the callback reports, with a bound so that a module that never finishes
    // fails the test instead of hanging it.
    for (int i = 0; i < 20 && reports.empty(); ++i) iop_run(8 * 1000);
    const std::vector<std::string> lines = cap.lines();
    ASSERT_EQ(reports, (std::vector<std::pair<i32, i32>>{{1, result}})) << result;
    const bool freed = (result & 3) == 1;
    EXPECT_EQ(iop_heap_blocks().count(base), freed ? 0u : 1u) << result;
    EXPECT_EQ(iop_heap_blocks().size(), freed ? 1u : 2u) << "argv block freed, stack kept";
    // The module's record stays in the map even when its image has been freed.
    EXPECT_EQ(iop_module_map().count(id), 1u);
    EXPECT_EQ(lines.back(), "[iop] module 1 started, result " + std::to_string(result));
  }
}

TEST_F(IrxLoader, DumpListsModulesAndThreads) {
  IRX_REQUIRE();
  irx::Build b(returning(0));
  const std::vector<u8> elf = b.elf(0);
  ASSERT_TRUE(b.ok()) << b.error();
  const i32 id = iop_load_module(elf, "host0:dump.irx", "", nullptr);
  const IopModule& m = iop_module_map().at(id);
  StderrCapture cap;
  iop_dump();
  char l1[80], l2[96];
  std::snprintf(l1, sizeof l1, "[iop] module 1 DUMP at 0x%08X", m.base);
  // The thread has not run yet, so the pc shown is the module entry from its saved context.
  std::snprintf(l2, sizeof l2, "[iop] thread 1 status 2 prio 8 wait 0/0 pc 0x%08X", m.entry);
  EXPECT_EQ(cap.lines(), (std::vector<std::string>{l1, l2}));

  // The current thread shows the live pc.
  iop_reschedule();
  // A value unlike the entry point, to tell the live register from the saved context.
  iop_cpu.pc = 0x00031234;
  StderrCapture live;
  iop_dump();
  EXPECT_EQ(live.lines().back(), "[iop] thread 1 status 1 prio 8 wait 0/0 pc 0x00031234");
}

// Damaged images are refused whole: the message, -1, nothing allocated or
// recorded, and no read outside the image (the asan preset checks that).
struct Damage {
  const char* name;
  // Edits a fresh copy of the good image in place, so the cases cannot affect one another.
  std::function<void(std::vector<u8>&)> apply;
};

TEST_F(IrxLoader, DamagedImagesAreNotElfModules) {
  IRX_REQUIRE();
  irx::Build b(main_module());
  const std::vector<u8> elf = b.elf(0);
  ASSERT_TRUE(b.ok()) << b.error();
  const Elf e{elf};
  const u32 iopmod_ph = *e.ph_of_type(0x70000080), load_ph = *e.ph_of_type(1);
  const u32 iopmod = irx::get32(elf, iopmod_ph + 4);
  const u32 load_off = irx::get32(elf, load_ph + 4), load_size = irx::get32(elf, load_ph + 16);
  const std::vector<u32> rels = e.rel_sections();
  ASSERT_EQ(rels.size(), 2u);
  // End of the first relocation section's entries; cutting one byte before it leaves the last
  // entry incomplete.
  const u32 rel_end = irx::get32(elf, rels[0] + 16) + irx::get32(elf, rels[0] + 20);
  auto cut = [](size_t n) { return [n](std::vector<u8>& b) { b.resize(std::min(n, b.size())); }; };
  auto set32 = [](size_t at, u32 v) { return [at, v](std::vector<u8>& b) { irx::put32(b, at, v); }; };
  auto set16 = [](size_t at, u16 v) { return [at, v](std::vector<u8>& b) { irx::put16(b, at, v); }; };
  const u32 size = static_cast<u32>(elf.size());
  // Most cuts stop one byte short of a complete structure: the ELF header is 52 bytes, so 51 is
  // too few. The wrapping offsets are chosen to slip past a 32-bit sum: 0xFFFFFFD8 plus a 40-byte
  // section header is 0.
  const Damage cases[] = {
      {"empty", cut(0)},
      {"elf header cut", cut(51)},
      {"bad magic", set32(0, 0x464C457E)},
      {"program headers cut", cut(e.phoff() + 32 * e.phnum() - 1)},
      {"iopmod header cut", cut(iopmod + 25)},
      {"load segment cut", cut(load_off + load_size - 1)},
      {"section headers cut", cut(e.shoff() + 40 * e.shnum() - 1)},
      {"relocations cut", cut(rel_end - 1)},
      {"program headers past the end", set32(28, size)},
      {"program header offset wraps", set32(28, 0xFFFFFFF0)},
      {"program header count past the end", set16(44, 0xFFFF)},
      {"program header entries too small", set16(42, 8)},
      {"section headers past the end", set32(32, size - 8)},
      {"section header offset wraps", set32(32, 0xFFFFFFD8)},
      {"section header count past the end", set16(48, 0xFFFF)},
      {"section header entries too small", set16(46, 12)},
      {"iopmod header past the end", set32(iopmod_ph + 4, size - 10)},
      {"load offset past the end", set32(load_ph + 4, size)},
      {"load range wraps", set32(load_ph + 4, 0xFFFFFF00)},
      {"load size past the end", set32(load_ph + 16, 0xFFFFFFFF)},
      {"relocation offset past the end", set32(rels[0] + 16, size)},
      {"relocation size past the end", set32(rels[1] + 20, 0xFFFFFFF8)},
      {"file bytes larger than the image",
       [&](std::vector<u8>& b) {
         // Shrinks the segment's memory size to 16 and zeroes the text, data and bss sizes in the
         // iopmod header, so neither source describes an image large enough for the file bytes.
         irx::put32(b, load_ph + 20, 16);
         for (u32 f = 12; f <= 20; f += 4) irx::put32(b, iopmod + f, 0);
       }},
  };
  for (const Damage& d : cases) {
    std::vector<u8> bad = elf;
    d.apply(bad);
    const std::map<u32, u32> heap = iop_heap_blocks();
    // Tracing is off here, so the refusal is printed regardless of the trace setting, and as a
    // single line.
    StderrCapture cap;
    EXPECT_EQ(iop_load_irx(bad, "host0:bad.irx"), -1) << d.name;
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"[iop] host0:bad.irx is not an ELF module"}) << d.name;
    EXPECT_EQ(iop_heap_blocks(), heap) << d.name;
    EXPECT_TRUE(iop_module_map().empty()) << d.name;
  }
  // The undamaged image still loads.
  EXPECT_EQ(iop_load_irx(elf, "host0:good.irx"), 1);
}

TEST_F(IrxLoader, MissingSegmentsAreNamed) {
  IRX_REQUIRE();
  irx::Build b(returning(0));
  const std::vector<u8> elf = b.elf(0);
  ASSERT_TRUE(b.ok()) << b.error();
  const Elf e{elf};
  struct Case {
    const char* name;
    u32 ph_type;
    u32 field;
    u32 value;
  };
  // Each case overwrites one program header field: the type at +0, or the file size at +16. These
  // images are well formed but lack a needed segment, hence a message of their own that includes
  // the ELF type.
  const Case cases[] = {{"no iopmod header", 0x70000080, 0, 0x70000081},
                        {"no load segment", 1, 0, 4},
                        {"empty load segment", 1, 16, 0}};
  for (const Case& c : cases) {
    std::vector<u8> bad = elf;
    irx::put32(bad, *e.ph_of_type(c.ph_type) + c.field, c.value);
    StderrCapture cap;
    EXPECT_EQ(iop_load_irx(bad, "m.irx"), -1) << c.name;
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"[iop] m.irx has no iopmod/load segment (type 0x2)"})
        << c.name;
  }
  std::vector<u8> none = elf;
  // With no program headers at all, the same message appears; the changed type shows that the
  // number printed is read from the image.
  irx::put16(none, 44, 0);
  irx::put16(none, 16, 0xFF81);
  StderrCapture cap;
  EXPECT_EQ(iop_load_irx(none, "m.irx"), -1);
  EXPECT_EQ(cap.lines(), std::vector<std::string>{"[iop] m.irx has no iopmod/load segment (type 0xFF81)"});
}

TEST_F(IrxLoader, ImageLargerThanTheHeapIsRefused) {
  IRX_REQUIRE();
  irx::Build b(returning(0));
  std::vector<u8> elf = b.elf(0);
  ASSERT_TRUE(b.ok()) << b.error();
  const Elf e{elf};
  const u32 iopmod = irx::get32(elf, *e.ph_of_type(0x70000080) + 4);
  irx::put32(elf, iopmod + 20, 0xFFFFFFF0);  // bss
  // Two sizes of 0xFFFFFFF0 add up to 0x1FFFFFFE0. Kept in 32 bits, the sum plus a text size of
  // 0x40 would be just 0x20 and the allocation would succeed.
  irx::put32(elf, iopmod + 16, 0xFFFFFFF0);  // data: the sum passes 32 bits
  StderrCapture cap;
  EXPECT_EQ(iop_load_irx(elf, "big.irx"), -1);
  const std::vector<std::string> lines = cap.lines();
  ASSERT_EQ(lines.size(), 1u);
  // rfind with position 0 tests for a prefix; the size printed after it is left open.
  EXPECT_EQ(lines[0].rfind("[iop] out of memory allocating 0x", 0), 0u) << lines[0];
  EXPECT_TRUE(iop_heap_blocks().empty());
  EXPECT_TRUE(iop_module_map().empty());
}

}  // namespace
