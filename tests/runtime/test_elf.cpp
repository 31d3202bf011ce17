/*
 * Checks ps2::load_elf against two kinds of input: small ELF images assembled byte by byte, and a
 * real program linked by a MIPS cross compiler. An image is written to a temporary file and
 * loaded, then the result is read straight out of ps2::ee_ram and ps2::ee_scratchpad. Those arrays
 * are global and keep their contents between loads, so the tests that inspect them first fill the
 * relevant ranges with a nonzero byte. That makes copied, zeroed and untouched bytes
 * distinguishable. For the compiled program, objcopy and objdump supply the expected bytes and
 * addresses independently of the loader.
 */
#include "runtime/elf.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/memory.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

// Rows brace-initialise this by position: type, offset, vaddr, filesz, memsz. Reordering the
// fields would silently change every row. The on-disk program header has a physical address
// between vaddr and filesz, which make_elf fills in itself. Type 1 is PT_LOAD.
struct Segment {
  u32 type = 1;
  u32 offset = 0;
  u32 vaddr = 0;
  u32 filesz = 0;
  u32 memsz = 0;
};

// Stores little-endian whatever the host order is, and grows the buffer with zeroes if the field
// lies past its end.
void put16(std::vector<u8>& b, std::size_t off, u16 v) {
  if (b.size() < off + 2) b.resize(off + 2);
  b[off] = static_cast<u8>(v);
  b[off + 1] = static_cast<u8>(v >> 8);
}

void put32(std::vector<u8>& b, std::size_t off, u32 v) {
  if (b.size() < off + 4) b.resize(off + 4);
  for (int i = 0; i < 4; ++i) b[off + i] = static_cast<u8>(v >> (8 * i));
}

// No segment has to cover this address: the row without program headers still expects it back as
// the entry point.
constexpr u32 kEntry = 0x00100008;
// The table starts right after the 52-byte ELF32 header, so with n headers the payload begins at
// 52 + 32n: 84 for one, 116 for two.
constexpr u32 kPhoff = 52;
constexpr u32 kPhentsize = 32;

// A 32-bit little-endian ELF: header, program headers right after it, then
// `payload` at the offset that follows the table.
std::vector<u8> make_elf(const std::vector<Segment>& segs, const std::vector<u8>& payload = {}) {
  // Fields not written below stay zero, e_type and e_machine among them. Rows built this way are
  // expected to load, so a loader that checked those fields would fail them.
  std::vector<u8> b(kPhoff, 0);
  b[0] = 0x7F;
  b[1] = 'E';
  b[2] = 'L';
  b[3] = 'F';
  b[4] = 1;  // ELFCLASS32
  b[5] = 1;  // little-endian
  put32(b, 0x18, kEntry);
  put32(b, 0x1C, kPhoff);
  put16(b, 0x28, 52);
  put16(b, 0x2A, kPhentsize);
  put16(b, 0x2C, static_cast<u16>(segs.size()));
  for (std::size_t i = 0; i < segs.size(); ++i) {
    const std::size_t ph = kPhoff + i * kPhentsize;
    // Extends the buffer to the full 32-byte entry, leaving p_flags and p_align zero.
    b.resize(ph + kPhentsize, 0);
    put32(b, ph + 0, segs[i].type);
    put32(b, ph + 4, segs[i].offset);
    put32(b, ph + 8, segs[i].vaddr);
    // The physical address repeats the virtual one, so these images cannot tell which of the two a
    // loader uses.
    put32(b, ph + 0x0C, segs[i].vaddr);
    put32(b, ph + 0x10, segs[i].filesz);
    put32(b, ph + 0x14, segs[i].memsz);
  }
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

// Where make_elf puts the payload of an ELF with n program headers.
u32 payload_at(std::size_t n) { return kPhoff + static_cast<u32>(n) * kPhentsize; }

// The step of 7 is odd, so values do not repeat within 256 bytes and a copy shifted by a few bytes
// will not match.
std::vector<u8> pattern(std::size_t n, u8 seed) {
  std::vector<u8> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<u8>(seed + i * 7);
  return v;
}

// The stream is closed when the function returns, so the bytes are on disk before the caller opens
// the path. Binary mode prevents newline translation, and an existing file of the same name is
// truncated.
std::string write_temp(const std::string& name, const std::vector<u8>& bytes) {
  const fs::path p = fs::path(testing::TempDir()) / name;
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return p.string();
}

// Takes an offset into the RAM array, not a guest address, so callers fold mirrors such as
// 0x80100000 to 0x100000 by hand. There is no bounds check.
bool ram_is(u32 off, const std::vector<u8>& want) {
  return std::memcmp(ps2::ee_ram + off, want.data(), want.size()) == 0;
}

// True for n = 0, so an empty section passes.
bool all(const u8* p, std::size_t n, u8 v) {
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] != v) return false;
  return true;
}

// Nonzero on purpose: over a zero background, a loader that forgot to clear the bss would still
// pass.
constexpr u8 kFill = 0xCC;

struct Case {
  const char* name;
  // Called once per run to build the image, which lets a row patch header fields after make_elf
  // has produced a valid file.
  std::function<std::vector<u8>()> file;
  bool ok;
  std::function<void()> check;  // run after the load, whatever its result
};

// None of the 64 bytes is zero, so zeroing cannot be mistaken for copying. The first is 1, so a
// single look at a segment's first byte tells whether it was loaded.
const std::vector<u8> kData = pattern(64, 1);

// Each row gives a name, an image builder, the expected result and an optional look at memory.
// Limits are tested in pairs one byte apart: 0x1FFFFC0 + 64 ends exactly at 32 MiB and loads,
// while 65 bytes there must fail. Wrap rows use sums that look small in 32 bits: 0x1000 +
// 0xFFFFF000 becomes 0, so the loader has to compare without overflow. Failing rows that check for
// the fill byte also require that the refused segment wrote nothing there.
std::vector<Case> cases() {
  return {
      {"51 bytes", [] { auto b = make_elf({}); b.resize(51); return b; }, false, nullptr},
      {"52 bytes, no headers", [] { return make_elf({}); }, true, nullptr},
      {"bad magic", [] { auto b = make_elf({}); b[1] = 'e'; return b; }, false, nullptr},
      {"no PT_LOAD at all",
       [] { return make_elf({{6, payload_at(2), 0x1000, 64, 64}, {4, payload_at(2), 0x2000, 64, 64}}, kData); },
       true, [] { EXPECT_TRUE(all(ps2::ee_ram + 0x1000, 64, kFill)); EXPECT_TRUE(all(ps2::ee_ram + 0x2000, 64, kFill)); }},
      {"memsz equal to filesz zeroes nothing", [] { return make_elf({{1, payload_at(1), 0x3000, 64, 64}}, kData); },
       true, [] { EXPECT_TRUE(ram_is(0x3000, kData)); EXPECT_EQ(ps2::ee_ram[0x3040], kFill); }},
      {"filesz 0 only zeroes", [] { return make_elf({{1, payload_at(1), 0x3000, 0, 0x20}}, kData); }, true,
       [] { EXPECT_TRUE(all(ps2::ee_ram + 0x3000, 0x20, 0)); EXPECT_EQ(ps2::ee_ram[0x3020], kFill); }},
      {"memsz below filesz", [] { return make_elf({{1, payload_at(1), 0x3000, 64, 63}}, kData); }, false,
       [] { EXPECT_TRUE(all(ps2::ee_ram + 0x3000, 64, kFill)); }},
      {"offset + filesz past the end", [] { return make_elf({{1, payload_at(1) + 1, 0x3000, 64, 64}}, kData); },
       false, nullptr},
      {"offset + filesz wraps 32 bits", [] { return make_elf({{1, 0xFFFFFFF0u, 0x3000, 0x20, 0x20}}, kData); },
       false, nullptr},
      {"scratchpad 0x4000 fits",
       [] { return make_elf({{1, payload_at(1), 0x70000000u, 64, 0x4000}}, kData); }, true,
       [] {
         EXPECT_EQ(std::memcmp(ps2::ee_scratchpad, kData.data(), 64), 0);
         // memsz exceeds filesz, so the remaining 0x3FC0 bytes must be cleared up to the very end
         // of the scratchpad.
         EXPECT_TRUE(all(ps2::ee_scratchpad + 64, 0x4000 - 64, 0));
       }},
      {"scratchpad 0x4001 fails", [] { return make_elf({{1, payload_at(1), 0x70000000u, 64, 0x4001}}, kData); },
       false, [] { EXPECT_EQ(ps2::ee_scratchpad[0], kFill); }},
      {"scratchpad offset kept", [] { return make_elf({{1, payload_at(1), 0x70003FC0u, 64, 64}}, kData); }, true,
       [] { EXPECT_EQ(std::memcmp(ps2::ee_scratchpad + 0x3FC0, kData.data(), 64), 0); }},
      {"scratchpad end wraps 32 bits", [] { return make_elf({{1, payload_at(1), 0x70000010u, 0, 0xFFFFFFF8u}}); },
       false, nullptr},
      {"0x80100000 lands at RAM 0x100000", [] { return make_elf({{1, payload_at(1), 0x80100000u, 64, 96}}, kData); },
       true,
       [] {
         EXPECT_TRUE(ram_is(0x100000, kData));
         EXPECT_TRUE(all(ps2::ee_ram + 0x100040, 32, 0));
         // The segment covers 0x100000 to 0x10005F: 64 copied bytes, then 32 zeroes. This is the
         // first byte after it and must be untouched.
         EXPECT_EQ(ps2::ee_ram[0x100060], kFill);
       }},
      {"0x20000000 mirror folds", [] { return make_elf({{1, payload_at(1), 0x20004000u, 64, 64}}, kData); }, true,
       [] { EXPECT_TRUE(ram_is(0x4000, kData)); }},
      {"segment ending at 32 MiB fits", [] { return make_elf({{1, payload_at(1), 0x1FFFFC0u, 64, 64}}, kData); },
       true, [] { EXPECT_TRUE(ram_is(0x1FFFFC0, kData)); }},
      {"segment past 32 MiB", [] { return make_elf({{1, payload_at(1), 0x1FFFFC0u, 64, 65}}, kData); }, false,
       [] { EXPECT_EQ(ps2::ee_ram[0x1FFFFC0], kFill); }},
      {"RAM end wraps 32 bits", [] { return make_elf({{1, payload_at(1), 0x1000, 0, 0xFFFFF000u}}); }, false,
       [] { EXPECT_EQ(ps2::ee_ram[0x1000], kFill); }},
      {"unfolded address past RAM", [] { return make_elf({{1, payload_at(1), 0x40000000u, 0, 4}}); }, false, nullptr},
      {"later failure keeps earlier segments",
       [] { return make_elf({{1, payload_at(2), 0x5000, 64, 64}, {1, payload_at(2), 0x1FFFFFFu, 2, 2}}, kData); },
       false, [] { EXPECT_TRUE(ram_is(0x5000, kData)); }},
      {"header table past the end",
       [] {
         auto b = make_elf({{1, 0, 0x5000, 0, 0}});
         // Two entries would end at 52 + 64 = 116, but the file has 84 bytes.
         put16(b, 0x2C, 2);  // the second header would lie past the file
         return b;
       },
       false, nullptr},
      {"header table offset wraps",
       [] {
         auto b = make_elf({{1, 0, 0x5000, 0, 0}});
         // 0xFFFFFFF0 + 32 wraps to 0x10, which would look in range if added in 32 bits.
         put32(b, 0x1C, 0xFFFFFFF0u);
         return b;
       },
       false, nullptr},
      {"short last header",
       [] {
         // phentsize 8: the table fits, the last header's fields do not.
         auto b = make_elf({});
         put16(b, 0x2A, 8);
         put16(b, 0x2C, 1);
         // The table spans bytes 40 to 47 of a 52-byte file, yet a full 32-byte header read from
         // 40 would run to 72.
         put32(b, 0x1C, 40);
         return b;
       },
       false, nullptr},
      {"one header counted 65535 times",
       [] {
         // Entries of size 0: every one is the same whole-RAM segment.
         auto b = make_elf({{1, payload_at(1), 0x0, 64, ps2::kEeRamSize}}, kData);
         // With a stride of 0 the table takes no space, so a bounds check on the table alone
         // accepts it. The fill byte at 0 must survive, so the refusal has to come before the
         // first copy.
         put16(b, 0x2A, 0);
         put16(b, 0x2C, 0xFFFF);
         return b;
       },
       false, [] { EXPECT_EQ(ps2::ee_ram[0], kFill); }},
      {"segments filling more than guest memory",
       [] {
         // Each segment fits RAM by itself. Only their sum, 32 MiB + 0x8000, exceeds RAM plus the
         // 0x4000-byte scratchpad, so the total must be checked before anything is written.
         return make_elf({{1, payload_at(2), 0x0, 64, ps2::kEeRamSize}, {1, payload_at(2), 0x0, 64, 0x8000}}, kData);
       },
       false, [] { EXPECT_EQ(ps2::ee_ram[0], kFill); }},
      {"table check before any segment",
       [] {
         auto b = make_elf({{1, payload_at(1), 0x6000, 64, 64}}, kData);
         // 52 + 40 * 32 = 1332 bytes of table against a 148-byte file. The first header is valid,
         // so loading while walking the table would already have changed 0x6000.
         put16(b, 0x2C, 40);  // the table runs past the end
         return b;
       },
       false, [] { EXPECT_EQ(ps2::ee_ram[0x6000], kFill); }},
  };
}

TEST(LoadElf, Table) {
  int n = 0;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    // Only the low 0x110000 bytes and the last 0x100 bytes of RAM are refilled, which covers the
    // addresses the rows inspect. A row that looks elsewhere needs its range added here, or it
    // sees leftovers from earlier loads.
    std::memset(ps2::ee_ram, kFill, 0x110000);
    std::memset(ps2::ee_ram + ps2::kEeRamSize - 0x100, kFill, 0x100);
    std::memset(ps2::ee_scratchpad, kFill, ps2::kScratchpadSize);
    const std::string path = write_temp("elf_case_" + std::to_string(n++) + ".elf", c.file());
    u32 entry = 0;
    EXPECT_EQ(ps2::load_elf(path, entry), c.ok);
    if (c.ok) {
      EXPECT_EQ(entry, kEntry);
    }
    if (c.check) c.check();
  }
}

// A failed open must leave the caller's entry value as it was.
TEST(LoadElf, MissingFile) {
  u32 entry = 0x1234;
  EXPECT_FALSE(ps2::load_elf((fs::path(testing::TempDir()) / "no_such_file.elf").string(), entry));
  EXPECT_EQ(entry, 0x1234u);
}

TEST(LoadElf, Directory) {
  u32 entry = 0;
  EXPECT_FALSE(ps2::load_elf(testing::TempDir(), entry));
}

// What is no regular file is refused with its reason, never read.
TEST(LoadElf, NoRegularFileSaysWhy) {
  std::vector<std::pair<std::string, std::string>> cases = {{testing::TempDir(), "a directory"},
                                                            {testing::TempDir() + "no_such.elf", ""}};
#if !defined(_WIN32)
  // Reading this device never reaches an end, so the refusal has to rest on the file type.
  cases.push_back({"/dev/zero", "not a regular file (a pipe or device)"});
#endif
  for (const auto& [path, reason] : cases) {
    SCOPED_TRACE(path);
    u32 entry = 0;
    std::string why = "untouched";
    EXPECT_FALSE(ps2::load_elf(path, entry, &why));
    // An empty reason stands for a path that does not exist: the load fails but the message string
    // is left alone.
    EXPECT_EQ(why, reason.empty() ? "untouched" : reason);
  }
}

// The loaded sections of an ELF as objdump lists them.
struct SectionInfo {
  std::string name;
  u32 size = 0;
  u32 lma = 0;
  bool load = false;  // has file bytes; else only allocated (bss)
};

// objdump -h prints two lines per section: a row with index, name, size, VMA and LMA, then a line
// of flags. `have` records that a row was just read, so the next line is taken as its flags.
// Sections without ALLOC, such as debug data, are dropped.
std::vector<SectionInfo> alloc_sections(const std::string& objdump_out) {
  std::vector<SectionInfo> out;
  std::istringstream in(objdump_out);
  std::string line;
  SectionInfo cur;
  bool have = false;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string idx, name, size, vma, lma;
    if (have) {
      have = false;
      if (line.find("ALLOC") != std::string::npos) {
        cur.load = line.find("LOAD") != std::string::npos;
        out.push_back(cur);
      }
      continue;
    }
    if (!(fields >> idx >> name >> size >> vma >> lma)) continue;
    // The column heading also splits into five words, but starts with "Idx". Rejecting it here
    // keeps std::stoul from throwing on "Size".
    if (idx.empty() || !std::isdigit(static_cast<unsigned char>(idx[0]))) continue;
    cur = SectionInfo{name, static_cast<u32>(std::stoul(size, nullptr, 16)),
                      static_cast<u32>(std::stoul(lma, nullptr, 16)), false};
    have = true;
  }
  return out;
}

// A static program from the cross compiler: every loaded section holds what
// objcopy extracts, and the bss reads zero. Both the usual layout (several
// segments, the ELF header inside the first) and one segment (-N).
TEST(LoadElf, MatchesObjcopy) {
  if (testsupport::run_command("mipsel-linux-gnu-gcc --version >/dev/null 2>&1") != 0 ||
      testsupport::run_command("mipsel-linux-gnu-objcopy --version >/dev/null 2>&1") != 0 ||
      testsupport::run_command("mipsel-linux-gnu-objdump --version >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "mipsel-linux-gnu-gcc or binutils not installed";
  const fs::path dir = fs::path(testing::TempDir()) / "elf_gcc";
  fs::create_directories(dir);
  {
    std::ofstream src(dir / "prog.c");
    src << "int counter = 0x12345678;\n"
           "const char text[] = \"tarnvik static elf\";\n"
           "short table[8] = {1, -2, 3, -4, 5, -6, 7, -8};\n"
           "int zeroes[64];\n"
           "float scale = 1.5f;\n"
           "int add(int a, int b) { return a + b + counter + table[a & 7] + (int)(scale * b); }\n"
           "void _start(void) { zeroes[3] = add(1, 2); counter = text[2]; for (;;) {} }\n";
  }
  const std::string d = dir.string();
  const struct {
    const char* name;
    const char* flags;
  } layouts[] = {{"default", ""}, {"one segment", "-Wl,-N -Wl,-Ttext-segment=0x100000"}};
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.name);
    const std::string build = std::string("mipsel-linux-gnu-gcc -march=r5900 -mfp32 -msingle-float -O1 -nostdlib "
                                          "-static -e _start ") +
                              layout.flags + " -o " + d + "/prog.elf " + d + "/prog.c";
    ASSERT_EQ(testsupport::run_command(build), 0) << build;
    const std::string extract = "mipsel-linux-gnu-objcopy -O binary " + d + "/prog.elf " + d + "/prog.bin";
    ASSERT_EQ(testsupport::run_command(extract), 0) << extract;
    const std::vector<SectionInfo> sections = alloc_sections(testsupport::command_output("mipsel-linux-gnu-objdump -h " + d + "/prog.elf"));

    std::ifstream in(dir / "prog.bin", std::ios::binary);
    const std::vector<u8> bin((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bin.size(), 32u);
    // objcopy -O binary starts its output at the lowest loaded address, so a section's bytes sit
    // at lma - base in prog.bin. ~0u means no loaded section was found.
    u32 base = ~0u;
    for (const SectionInfo& s : sections)
      if (s.load && s.size > 0) base = std::min(base, s.lma);
    ASSERT_NE(base, ~0u);
    // The fill below runs from base - 0x1000 to base + 0xFF000, and this keeps its upper end
    // inside RAM.
    ASSERT_LT(base, ps2::kEeRamSize - 0x100000);

    std::memset(ps2::ee_ram + base - 0x1000, kFill, 0x100000);
    u32 entry = 0;
    ASSERT_TRUE(ps2::load_elf(d + "/prog.elf", entry));
    int loaded = 0;
    int zeroed = 0;
    for (const SectionInfo& s : sections) {
      SCOPED_TRACE(s.name);
      if (s.load) {
        // Widened to 64 bits before the size is added, so the sum cannot wrap past the check that
        // guards the memcmp.
        ASSERT_LE(static_cast<u64>(s.lma - base) + s.size, bin.size());
        EXPECT_EQ(std::memcmp(ps2::ee_ram + s.lma, bin.data() + (s.lma - base), s.size), 0);
        ++loaded;
      } else {
        EXPECT_TRUE(all(ps2::ee_ram + s.lma, s.size, 0));
        ++zeroed;
      }
    }
    // Without these minimums, a listing that parsed to nothing would compare nothing and pass.
    EXPECT_GE(loaded, 3);
    EXPECT_GE(zeroed, 1);
    EXPECT_GE(entry, base);
    EXPECT_LT(entry, base + bin.size());
    // The sentinel sits 0x1000 below base because the default layout loads the ELF header ahead of
    // the first section, so bytes just under base may be written legitimately.
    EXPECT_EQ(ps2::ee_ram[base - 0x1000], kFill);
  }
}

}  // namespace
