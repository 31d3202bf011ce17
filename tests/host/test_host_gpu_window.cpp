// The GPU-only window under Xvfb, in a child process: with the native
// window's surface the host presents through WebGPU, the picture lands
// letterboxed in the window, and a resize reconfigures the surface. The
// Windows build runs its child under Wine on an Xvfb screen of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#ifdef _WIN32
#include "tests/support/files.h"
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

struct Result {
  int code;
  std::string err;
};

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  std::string text = s.str(), out;
  // A Windows child's standard error ends its lines with CR LF.
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

#ifdef _WIN32
// Wine's X11 driver, reached from the Linux side: the child's screen is a
// new Xvfb whose frame buffer the child reads back from its -fbdir file.
Result run_child(const std::string& env) {
  const std::filesystem::path dir = testsupport::make_temp_dir("gpu_window_");
  if (dir.empty()) return {-1, "no temporary folder"};
  const std::string d = dir.string();
  const std::string cmd = "fb=" + d + " && err=" + d +
                          "\\err && wine=$(command -v /usr/lib/wine/wine64 || command -v wine64) && "
                          "env -u PS2_GS -u PS2_SDL_RENDERER -u PS2_SCALE SDL_VIDEODRIVER=windows SDL_AUDIODRIVER=dummy "
                          "GPU_WINDOW_FB=\"$fb/Xvfb_screen0\" " +
                          env + " xvfb-run -a -s \"-fbdir $fb -screen 0 1600x1000x24\" \"$wine\" " +
                          GPU_WINDOW_CHILD + " </dev/null >/dev/null 2>\"$err\"";
  const int code = testsupport::run_command(cmd);
  const std::string err = read_text((dir / "err").string());
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return {code, err};
}

bool have_xvfb() {
  return testsupport::under_wine() && testsupport::run_command("command -v xvfb-run >/dev/null 2>&1") == 0;
}
#define XVFB_MISSING "needs Wine and xvfb-run: the screen is read back from Xvfb"
#else
// The child's own exit code goes to a file of its own: xvfb-run ends with a
// code of its own (5) when it cannot clean up its temporary folder, which
// would hide the child's.
Result run_child(const std::string& env) {
  const std::string base =
      std::string(::testing::TempDir()) + "gpu_window_child_" + std::to_string(getpid());
  const std::string err = base + ".err", code_file = base + ".code";
  std::remove(code_file.c_str());
  const std::string cmd = "env -u PS2_GS -u PS2_SDL_RENDERER -u PS2_SCALE SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy " +
                          env + " xvfb-run -a -s \"-screen 0 1600x1000x24\" sh -c '\"$0\"; echo $? >\"$1\"' " +
                          GPU_WINDOW_CHILD + " " + code_file + " </dev/null >/dev/null 2>" + err;
  const int status = std::system(cmd.c_str());
  const std::string text = read_text(err);
  std::remove(err.c_str());
  int child = 0;
  std::ifstream in(code_file);
  const int code = (in >> child) ? child : (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  in.close();
  std::remove(code_file.c_str());
  return {code, text};
}

bool have_xvfb() { return std::system("command -v xvfb-run >/dev/null 2>&1") == 0; }
#define XVFB_MISSING "xvfb-run missing"
#endif

TEST(GpuWindow, PresentsLetterboxedAndFollowsAResize) {
  if (!have_xvfb()) GTEST_SKIP() << XVFB_MISSING;
  const Result r = run_child("");
  EXPECT_NE(r.err.find("[window] surface 960 x 720 pixels"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("[window] presenting through WebGPU\n"), std::string::npos) << r.err;
  // lavapipe lists BGRA8UnormSrgb first, then BGRA8Unorm; it offers Mailbox.
  EXPECT_NE(r.err.find("surface format 0x17 present mode 4\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("stage 1 ok\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("stage 2 ok\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("presented more\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("[gpu] error"), std::string::npos) << r.err;
#ifdef _WIN32
  EXPECT_NE(r.err.find("descriptor kind 4 ok\n"), std::string::npos) << r.err;
  // The UTF-8 title reaches the native window intact.
  EXPECT_NE(r.err.find("title Valdrosse \xE2\x80\x94 Ostrevin\n"), std::string::npos) << r.err;
#endif
  EXPECT_EQ(r.code, 0) << r.err;
}

TEST(GpuWindow, SoftwareGsPresentsThroughSdl) {
  if (!have_xvfb()) GTEST_SKIP() << XVFB_MISSING;
  const Result r = run_child("PS2_GS=software");
  EXPECT_NE(r.err.find("[window] presenting through SDL\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.code, 10) << r.err;  // the body saw no WebGPU presentation
}

// No Direct3D 12 adapter on Lavapipe, nor on Windows without the shader
// compiler DLLs beside the program: the run ends as for a missing adapter.
TEST(GpuWindow, NamedBackendWithoutAnAdapterEndsWithThree) {
  if (!have_xvfb()) GTEST_SKIP() << XVFB_MISSING;
  const Result r = run_child("PS2_BACKEND=d3d12");
  EXPECT_NE(r.err.find("[gpu] no adapter\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("[window] presenting"), std::string::npos) << r.err;
  EXPECT_EQ(r.code, 3) << r.err;
}

}  // namespace
