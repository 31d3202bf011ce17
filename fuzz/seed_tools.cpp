/*
 * Builds seed inputs in memory and writes a target's pool of them out as numbered files. The
 * builders return their bytes by value and share no state, so they can be called in any order.
 * write_seeds takes its inputs from the target's own seeds() and needs `dir` to exist already, as
 * opening a file creates no directory.
 */
#include "fuzz/seed_tools.h"

#include <cstring>
#include <fstream>
#include <string>

#include "tests/iop/irx_build.h"

namespace fuzz {

bool digests = false;
std::uint64_t outcome = 0;

namespace {
// Low byte first: put(b, 0x12, 8, 2) stores 08 00. It overwrites and never grows `b`, which must
// already reach at + bytes.
void put(Input& b, std::size_t at, u32 v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<u8>(v >> (8 * i));
}
}  // namespace

std::size_t write_seeds(const std::string& dir) {
  std::vector<Input> pool;
  seeds(pool);
  for (std::size_t i = 0; i < pool.size(); ++i) {
    std::ofstream(dir + "/seed-" + std::to_string(i), std::ios::binary)
        .write(reinterpret_cast<const char*>(pool[i].data()), static_cast<std::streamsize>(pool[i].size()));
  }
  return pool.size();
}

Input hand_made_elf() {
  // The data follows the 52-byte file header and two 32-byte program headers, at 116, which makes
  // the file 180 bytes.
  constexpr u32 kPhoff = 52, kPhent = 32, kData = kPhoff + 2 * kPhent;
  Input b(kData + 64, 0);
  const u8 ident[] = {0x7F, 'E', 'L', 'F', 1, 1, 1};
  std::memcpy(b.data(), ident, sizeof ident);
  put(b, 0x10, 2, 2);           // executable
  put(b, 0x12, 8, 2);           // MIPS
  put(b, 0x18, 0x00100008, 4);  // entry
  put(b, 0x1C, kPhoff, 4);
  put(b, 0x2A, kPhent, 2);
  put(b, 0x2C, 2, 2);
  const u32 vaddr[2] = {0x00100000, 0x70000100};
  for (u32 i = 0; i < 2; ++i) {
    const std::size_t ph = kPhoff + i * kPhent;
    put(b, ph, 1, 4);
    put(b, ph + 4, kData + 32 * i, 4);
    put(b, ph + 8, vaddr[i], 4);
    put(b, ph + 0x10, 32, 4);
    // Memory size 48 over file size 32: the last 16 bytes of each segment have no file data and
    // are the loader's to zero.
    put(b, ph + 0x14, 48, 4);
  }
  for (u32 i = 0; i < 64; ++i) b[kData + i] = static_cast<u8>(i * 5 + 1);
  return b;
}

std::vector<Input> built_modules() {
  std::vector<Input> out;
  if (!irx::available()) return out;
  irx::Sources ret;
  ret.files["ret.c"] = "int _start(int argc, char **argv) { return argc + 3; }";
  irx::Sources main;
  main.files["main.c"] =
      "extern int CreateHeap(int size, int flags);\n"
      "static int table[0x900];\n"
      "int value = 7;\n"
      "int *ptr = &table[0x8FF];\n"
      "int _start(int argc, char **argv) { *ptr = argc; return argc > 9 ? CreateHeap(0x1000, 0) : value; }\n";
  main.files["imports.s"] = irx::import_table("heaplib", {{"CreateHeap", 4}});
  for (const irx::Sources* s : {&ret, &main}) {
    irx::Build b(*s);
    if (b.ok()) out.push_back(b.elf(0));
  }
  return out;
}

Input first_packs(const std::string& ps, std::size_t bytes) {
  std::size_t cut = 0;
  // Starts at 1 so that the pack at 0 is no cut. The last match wins: with packs at 0, 2048 and
  // 4096, `bytes` = 4100 cuts at 4096 and 4099 at 2048. A cut leaves room for the 4-byte end code
  // within `bytes`.
  for (std::size_t at = 1; at + 4 <= ps.size() && at + 4 <= bytes; ++at)
    if (ps.compare(at, 4, std::string("\0\0\1\xBA", 4)) == 0) cut = at;
  if (cut == 0) return Input(ps.begin(), ps.end());
  Input out(ps.begin(), ps.begin() + static_cast<std::ptrdiff_t>(cut));
  out.insert(out.end(), {0, 0, 1, 0xB9});
  return out;
}

}  // namespace fuzz
