// run_window in child processes: threaded mode ends the process with the
// body's exit code; the X11 cases run under Xvfb.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

// What a child leaves behind: its exit code and its stderr text. The tests judge run_window by
// these two alone.
struct Result {
  int code;
  std::string err;
};

// `env` is a blank-separated list of NAME=value settings for the child.
Result run_child(const std::string& env, const std::string& scenario, bool xvfb = false) {
  // Splitting at blanks means that a value cannot contain one; a directory name with a blank would
  // break into two settings.
  std::vector<std::string> vars;
  std::istringstream words(env);
  for (std::string w; words >> w;) vars.push_back(w);
  // With -a, xvfb-run picks a free display number, so runs side by side do not collide. The 1280 x
  // 800 screen has room for the largest window used here, and xvfb-run passes on the exit code of
  // the child.
  const testsupport::ProgramRun r =
      xvfb ? testsupport::run_program("xvfb-run", {"-a", "-s", "-screen 0 1280x800x24", HOST_CHILD, scenario}, vars)
           : testsupport::run_program(HOST_CHILD, {scenario}, vars);
  return {r.code, r.err};
}

// The dummy drivers need neither a display nor a sound device.
const std::string kDummy = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy";

// Two different codes show that the process ends with the body's value and not with a fixed one.
TEST(Window, ThreadedExitCodeIsTheBodys) {
  struct Case {
    const char* scenario;
    int code;
  } cases[] = {{"return1", 1}, {"return0", 0}};
  for (const Case& c : cases) {
    const Result r = run_child(kDummy, c.scenario);
    EXPECT_EQ(r.code, c.code) << r.err;
    // The child prints this line once run_window comes back, as the one-thread test below shows.
    // Its absence means the process ended inside the call.
    EXPECT_EQ(r.err.find("run_window returned"), std::string::npos) << r.err;  // never returned
    EXPECT_NE(r.err.find("[window] presenting through SDL\n"), std::string::npos) << r.err;
  }
}

TEST(Window, StartUpLinesInOrder) {
  const Result r = run_child(kDummy, "init");
  EXPECT_EQ(r.code, 0);
  // Searching from position 0 only makes this a test for the very first line, while the joystick
  // line may stand anywhere in the output.
  EXPECT_EQ(r.err.rfind("[p61] native VU1 program 11C4016D7C80A620 registered\n", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("[input] SDL joysticks=0\n"), std::string::npos) << r.err;
}

// A closed window counts as a normal end: the exit code is 0 and the halt line names the reason.
TEST(Window, ClosingTheWindowEndsARunThatPostsFrames) {
  const Result r = run_child(kDummy, "close");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("[ee] halted: window closed"), std::string::npos) << r.err;
}

TEST(Window, ThreadedModeWithBenchReportsTheDiagLog) {
  const Result r = run_child(kDummy + " PS2_BENCH=1", "return0");
  EXPECT_EQ(r.code, 0);
  // The figures after these words differ from run to run, so only the fixed parts are looked for.
  EXPECT_NE(r.err.find("[diag-log] produced "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" max_enqueue_us "), std::string::npos) << r.err;
}

// The pacer mode and the trace directory are set on purpose: PS2_TIME has to win over both,
// leaving no pacer line and no trace file. In this mode run_window returns to its caller, unlike
// in the threaded one.
TEST(Window, TimeRunIsOneThreadAndTracesNothing) {
  const fs::path dir = testsupport::make_temp_dir("tarnvik-window-");
  ASSERT_FALSE(dir.empty());
  const Result r =
      run_child(kDummy + " PS2_TIME=1 PS2_PACER_MODE=interpolated PS2_PACE_TRACE=" + dir.string(), "one_thread");
  EXPECT_EQ(r.code, 6) << r.err;  // the body's result, the one-thread hook installed
  EXPECT_NE(r.err.find("run_window returned 6\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("[pacer]"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_empty(dir));
  fs::remove_all(dir);
}

// In threaded mode run_window does not return, so code placed after it could not save the card.
// The save has to happen before the process ends, and the body's exit code 3 must still come
// through.
TEST(Window, ThreadedEndSavesTheDirtyCard) {
  const fs::path dir = testsupport::make_temp_dir("tarnvik-window-");
  ASSERT_FALSE(dir.empty());
  const std::string card = (dir / "card.ps2").string();
  const Result r = run_child(kDummy + " TARNVIK_CARD=" + card, "card");
  EXPECT_EQ(r.code, 3) << r.err;
  std::ifstream in(card, std::ios::binary);
  ASSERT_TRUE(in.good()) << r.err;
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // 0x840000 is 8650752 bytes, so a file that was cut short fails here.
  EXPECT_EQ(data.size(), 0x840000u);
  ASSERT_FALSE(data.empty());
  EXPECT_EQ(static_cast<unsigned char>(data[0]), 0x42);
  // Windows refuses to delete a file that is still open, so the stream is closed before the
  // directory goes.
  in.close();
  fs::remove_all(dir);
}

TEST(Window, UnknownVideoDriverFailsInit) {
  const Result r = run_child("SDL_VIDEODRIVER=nosuchdriver SDL_AUDIODRIVER=dummy", "init");
  EXPECT_EQ(r.code, 1);
  // Compares the whole output: the program is registered before SDL starts, and nothing more is
  // written once SDL has failed.
  EXPECT_EQ(r.err,
            "[p61] native VU1 program 11C4016D7C80A620 registered\n"
            "SDL: nosuchdriver not available\n");
}

// The X11 cases start a child built for X11 under Xvfb; Windows' SDL has no
// such driver.
// Why the X11 cases cannot run here; empty when they can.
std::string x11_missing() {
#ifdef _WIN32
  return "a Windows build has no X11 video driver";
#else
  // The shell's command -v succeeds only if it finds the program, so a machine without xvfb-run
  // skips these tests instead of failing them.
  return testsupport::run_command("command -v xvfb-run >/dev/null 2>&1") == 0 ? "" : "xvfb-run missing";
#endif
}

// Follows one run from the surface line through the descriptor to a pixel read back from the
// picture, with the default window size of 960 x 720.
TEST(Window, X11SurfaceLineDescriptorAndPicture) {
  if (const std::string why = x11_missing(); !why.empty()) GTEST_SKIP() << why;
  const Result r = run_child("SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy PS2_ONE_THREAD=1", "x11", true);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("[window] surface 960 x 720 pixels; logical size reported by SDL; scale default 1\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("[window] presenting through SDL\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("descriptor kind 0 display 1 window 1 size 960 x 720\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("centre pixel 30a050\n"), std::string::npos) << r.err;
}

// The second case has a trailing "p", which parse_output_size rejects, so the window keeps its
// default size instead of taking 1024 x 600. The expected lines stop after "pixels" because only
// the size matters here.
TEST(Window, OutputSizeResizesTheX11Window) {
  if (const std::string why = x11_missing(); !why.empty()) GTEST_SKIP() << why;
  struct Case {
    const char* env;
    const char* line;
  } cases[] = {
      {"PS2_OUTPUT_SIZE=1024x600", "[window] surface 1024 x 600 pixels"},
      {"PS2_OUTPUT_SIZE=1024x600p", "[window] surface 960 x 720 pixels"},
      {"PS2_NATIVE_OUTPUT=1", "[window] surface 640 x 448 pixels"},
  };
  for (const Case& c : cases) {
    const Result r =
        run_child(std::string("SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy PS2_ONE_THREAD=1 ") + c.env, "x11", true);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find(c.line), std::string::npos) << c.env << "\n" << r.err;
  }
}

// The body's result 6 shows that the run got through, so the absent surface line does not come
// from an early failure.
TEST(Window, SdlRendererVariableSkipsTheSurface) {
  const Result r = run_child(kDummy + " PS2_SDL_RENDERER=1 PS2_ONE_THREAD=1", "one_thread");
  EXPECT_EQ(r.code, 6);
  EXPECT_EQ(r.err.find("[window] surface"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("[window] presenting through SDL\n"), std::string::npos) << r.err;
}

}  // namespace
