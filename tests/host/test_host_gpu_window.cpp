// The GPU-only window under Xvfb, in a child process: with the X11 surface
// the host presents through WebGPU, the picture lands letterboxed in the
// window, and a resize reconfigures the surface.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct Result {
  int code;
  std::string err;
};

Result run_child(const std::string& env) {
  const std::string err =
      std::string(::testing::TempDir()) + "gpu_window_child_" + std::to_string(getpid()) + ".err";
  const std::string cmd = "env -u PS2_GS -u PS2_SDL_RENDERER -u PS2_SCALE SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy " +
                          env + " xvfb-run -a -s \"-screen 0 1600x1000x24\" " + GPU_WINDOW_CHILD +
                          " </dev/null >/dev/null 2>" + err;
  const int status = std::system(cmd.c_str());
  std::ifstream in(err);
  std::stringstream s;
  s << in.rdbuf();
  std::remove(err.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, s.str()};
}

bool have_xvfb() { return std::system("command -v xvfb-run >/dev/null 2>&1") == 0; }

TEST(GpuWindow, PresentsLetterboxedAndFollowsAResize) {
  if (!have_xvfb()) GTEST_SKIP() << "xvfb-run missing";
  const Result r = run_child("");
  EXPECT_NE(r.err.find("[window] surface 960 x 720 pixels"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("[window] presenting through WebGPU\n"), std::string::npos) << r.err;
  // lavapipe lists BGRA8UnormSrgb first, then BGRA8Unorm; it offers Mailbox.
  EXPECT_NE(r.err.find("surface format 0x17 present mode 4\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("stage 1 ok\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("stage 2 ok\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("presented more\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("[gpu] error"), std::string::npos) << r.err;
  EXPECT_EQ(r.code, 0) << r.err;
}

TEST(GpuWindow, SoftwareGsPresentsThroughSdl) {
  if (!have_xvfb()) GTEST_SKIP() << "xvfb-run missing";
  const Result r = run_child("PS2_GS=software");
  EXPECT_NE(r.err.find("[window] presenting through SDL\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.code, 10) << r.err;  // the body saw no WebGPU presentation
}

}  // namespace
