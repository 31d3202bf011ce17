// The disc image: indexing at boot, path lookups, and file reads from an
// image in the page cache.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "disc/image.h"
#include "iop/kernel/ioman.h"

namespace fs = std::filesystem;

namespace {

// The images live in a temporary directory removed at exit.
struct WorkDir {
  fs::path path = fs::temp_directory_path() / "tarnvik_bench_disc";
  WorkDir() {
    // A run that was killed never reaches the destructor, and files left over from it would be
    // packed into the new images.
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~WorkDir() {
    // The error_code overload reports failure without throwing; an exception leaving a destructor
    // would end the process.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

std::string work_dir() {
  // Built on the first call, so a run that filters out the disc benchmarks creates no directory.
  static const WorkDir d;
  return d.path.string();
}

bool make_iso(const std::string& src, const std::string& out) {
  // The tool's output is discarded, so the exit status is the only sign of failure; a missing
  // genisoimage also ends up as false.
  const std::string cmd = "genisoimage -quiet -iso-level 2 -o '" + out + "' '" + src + "' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// 10,000 files in 500 directories, read into memory once.
const std::vector<u8>* many_files_image() {
  // The lambda runs once and a null result is kept too: after a failure both users of the image
  // skip without building the tree again.
  static const std::unique_ptr<std::vector<u8>> image = []() -> std::unique_ptr<std::vector<u8>> {
    const fs::path src = fs::path(work_dir()) / "many";
    for (int d = 0; d < 500; ++d) {
      const fs::path dir = src / ("DIR" + std::to_string(d));
      fs::create_directories(dir);
      // Each temporary stream closes at the end of its statement, so the contents are written out
      // before genisoimage reads them.
      for (int f = 0; f < 20; ++f) std::ofstream(dir / ("FILE" + std::to_string(f) + ".BIN")) << d << f;
    }
    const std::string iso = work_dir() + "/many.iso";
    if (!make_iso(src.string(), iso)) return nullptr;
    std::ifstream in(iso, std::ios::binary);
    return std::make_unique<std::vector<u8>>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  return image.get();
}

void parse_memory(const std::vector<u8>& img) {
  ps2::disc::parse(
      "many.iso", img.size(),
      [&img](u64 off, void* dst, u64 n) -> u64 {
        // This test must come before the subtraction, which is unsigned and would wrap for an
        // offset past the end. Near the end the count is cut short: with a 5000-byte image, 2048
        // bytes asked at 4096 give 904.
        if (off >= img.size()) return 0;
        const u64 k = std::min<u64>(n, img.size() - off);
        std::memcpy(dst, img.data() + off, k);
        return k;
      },
      {});
}

void BM_ParseTenThousandFiles(benchmark::State& state) {
  const std::vector<u8>* img = many_files_image();
  if (!img) {
    state.SkipWithError("genisoimage failed");
    return;
  }
  for (auto _ : state) parse_memory(*img);
  state.counters["files"] = static_cast<double>(ps2::disc::files().size());
}
BENCHMARK(BM_ParseTenThousandFiles)->Unit(benchmark::kMillisecond);

void BM_Lookup40Chars(benchmark::State& state) {
  const std::vector<u8>* img = many_files_image();
  if (!img) {
    state.SkipWithError("genisoimage failed");
    return;
  }
  // Parsed here as well, since a filter can run this benchmark without the one above.
  parse_memory(*img);
  const std::string path = "cdrom0:\\DIR417\\FILE13.BIN;1";
  std::string p40 = path;
  // The path has 27 characters, so 13 slashes go in after the first backslash.
  p40.insert(8, std::string(40 - path.size(), '/'));  // leading slashes: same entry
  if (!ps2::disc::lookup(p40)) {
    state.SkipWithError("path not found");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(ps2::disc::lookup(p40));
}
BENCHMARK(BM_Lookup40Chars);

void BM_FileRead1MiB(benchmark::State& state) {
  const fs::path src = fs::path(work_dir()) / "big";
  fs::create_directories(src);
  std::vector<char> data(4u << 20);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  std::ofstream(src / "BIG.BIN", std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
  const std::string iso = work_dir() + "/big.iso";
  if (!make_iso(src.string(), iso) || !ps2::disc::open(iso)) {
    state.SkipWithError("no image");
    return;
  }
  const i32 fd = iop_file_open("cdrom0:\\BIG.BIN;1", 1);
  std::vector<u8> buf(1u << 20);
  // Unaligned start: the sectors at both ends are partly used.
  for (auto _ : state) {
    // Going back to 1000 makes every pass read bytes 1000 to 1049575 of the 4 MiB file; without it
    // the position would move on and reach the end within a few passes.
    iop_file_lseek(fd, 1000, 0);
    benchmark::DoNotOptimize(iop_file_read(fd, buf.data(), static_cast<u32>(buf.size())));
  }
  state.SetBytesProcessed(static_cast<i64>(state.iterations()) * static_cast<i64>(buf.size()));
}
BENCHMARK(BM_FileRead1MiB);

}  // namespace
