/*
 * Runs the built program through popen, collects its exit code, standard output and standard
 * error, and checks that a call without arguments prints just the usage text on stderr and exits
 * with 2.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

struct Result {
  int code;
  std::string err;
  std::string out;
};

Result run(const std::string& args) {
  // The pipe from popen carries standard output only, so standard error takes a detour through a
  // file.
  const std::string errf = testing::TempDir() + "main-err.txt";
  const std::string cmd = std::string(TARNVIK_BIN) + " " + args + " 2>" + errf;
  Result r{};
  FILE* p = popen(cmd.c_str(), "r");
  char buf[256];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int status = pclose(p);
  // An exit status is 0 to 255, so -1 marks an abnormal end that no expected code can match.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // pclose has already waited for the command, so the file is complete here.
  FILE* f = std::fopen(errf.c_str(), "rb");
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) r.err.append(buf, n);
  std::fclose(f);
  return r;
}

TEST(Main, NoArgumentsPrintsTheUsageAndExitsTwo) {
  const Result r = run("");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "");
  const std::string pad(14, ' ');
  EXPECT_EQ(r.err,
            "usage: tarnvik <elf> [--arg text]... [--frames n] [--run n] [--ntsc] [--misses file]\n" + pad +
                "[--disc image.iso] [--memcard card.ps2] [--pal | --ntsc] [--trace-syscalls] [--trace-io] "
                "[--trace-threads]\n" +
                pad + "[--trace-iop] [--trace-iop-hle] [--frames-dir dir] [--frame-every n]\n" + pad +
                "[--press frame:button[+button][:frames]]... [--window] [--fullscreen]\n" + pad +
                "[--save-state frame:file] [--load-state file] [--widescreen] [--patches file]\n");
}

}  // namespace
