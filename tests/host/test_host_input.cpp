// Pads from an injected keyboard and controller reading, and window events
// pushed through SDL's queue (SDL's keyboard state does not follow pushed
// events, so held keys come from the injected array).
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/host_internal.h"
#include "runtime/clock.h"
#include "runtime/state_request.h"
#include "sio2/pad_host.h"
#include "tests/support/capture_stderr.h"
#include "tests/support/env.h"
#include "tests/support/files.h"

namespace {

// Drives the host's pad and event code without real input devices. The Pads tests hand made-up
// readings to host::poll_pads_with and record what comes out through spies put into
// host::pad_output: state calls go to calls, rumble requests to motors. The Events tests push SDL
// events, run host::pump_events and check the edge latch, the halt, the capture messages or the
// window. Since an unchanged state is not handed over twice, table tests call SetUp again before
// each case, which resets the ports and the recorded calls.
struct Call {
  char what;  // p pressure, b buttons, a axis, c connected, m motor
  // For 'p' and 'a', a is the index and b the value; for 'b' and 'c' the value is in a and b stays
  // 0, so whole calls can be compared.
  int a, b, port;
  bool operator==(const Call&) const = default;
};
std::vector<Call> calls;
u16 rumble_word[2] = {0, 0};
u32 fake_ticks = 1000;

struct Motor {
  int port;
  u16 low, high;
  u32 ms;
};
std::vector<Motor> motors;

void spy_pressure(int i, u8 v, int port) { calls.push_back({'p', i, v, port}); }
void spy_buttons(u16 b, int port) { calls.push_back({'b', b, 0, port}); }
void spy_axis(int axis, u8 v, int port) { calls.push_back({'a', axis, v, port}); }
void spy_connected(int port, bool c) { calls.push_back({'c', c ? 1 : 0, 0, port}); }
u16 spy_rumble(int port) { return rumble_word[port]; }
void spy_motor(int port, u16 low, u16 high, u32 ms) { motors.push_back({port, low, high, ms}); }
u32 ticks() { return fake_ticks; }

class Pads : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    motors.clear();
    rumble_word[0] = rumble_word[1] = 0;
    fake_ticks = 1000;
    // The hooks are given by position, so their order must follow the members of pad_output.
    host::pad_output = {spy_pressure, spy_buttons, spy_axis, spy_connected, spy_rumble, spy_motor};
    host::host_time.ticks = ticks;
    host::reset_pad_ports();
    // Needed because tests call SetUp several times on one fixture, so held keys would leak into
    // the next case.
    for (u8& k : keys) k = 0;
  }
  void TearDown() override {
    host::use_pad_model_output();
    host::use_sdl_time();
  }
  // The reading refers to the fixture's array and does not copy it: tests set keys after this call
  // and expect them to count.
  host::PadReading keyboard() {
    host::PadReading r;
    r.keys = keys;
    r.key_count = SDL_NUM_SCANCODES;
    return r;
  }
  // The last hand-over of a port, as (buttons, rx, ry, lx, ly, l2, r2).
  std::vector<int> last_state() {
    std::vector<int> s(7, -1);
    for (const Call& c : calls) {
      if (c.what == 'b') s[0] = c.a;
      if (c.what == 'a') s[1 + c.a] = c.b;
      // Pressure index 8 fills entry 5 (l2) and index 9 entry 6 (r2).
      if (c.what == 'p') s[c.a == 8 ? 5 : 6] = c.b;
    }
    return s;
  }
  u8 keys[SDL_NUM_SCANCODES] = {};
};

TEST_F(Pads, HandOverOrderAndNothingWhenUnchanged) {
  host::poll_pads_with(0, keyboard());
  const std::vector<Call> want = {{'p', 8, 255, 0}, {'p', 9, 255, 0}, {'b', 0, 0, 0},   {'a', 0, 128, 0},
                                  {'a', 1, 128, 0}, {'a', 2, 128, 0}, {'a', 3, 128, 0}};
  EXPECT_EQ(calls, want);
  calls.clear();
  host::poll_pads_with(0, keyboard());
  EXPECT_TRUE(calls.empty());
  keys[SDL_SCANCODE_Z] = 1;
  host::poll_pads_with(0, keyboard());
  // One changed button sends the whole set of seven again, with the buttons third.
  ASSERT_EQ(calls.size(), 7u);
  EXPECT_EQ(calls[2], (Call{'b', 0x4000, 0, 0}));
}

TEST_F(Pads, KeyboardButtonsAndLeftStick) {
  // Opposite keys both keep their button bit, but the stick follows right and down: left with
  // right gives 0x0080 | 0x0020 = 0x00A0 and lx 255.
  struct Case {
    std::vector<SDL_Scancode> held;
    int buttons, lx, ly;
  } cases[] = {
      {{SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT}, 0x00A0, 255, 128},
      {{SDL_SCANCODE_LEFT}, 0x0080, 0, 128},
      {{SDL_SCANCODE_UP, SDL_SCANCODE_DOWN}, 0x0050, 128, 255},
      {{SDL_SCANCODE_UP}, 0x0010, 128, 0},
      {{SDL_SCANCODE_A, SDL_SCANCODE_S, SDL_SCANCODE_X}, 0xB000, 128, 128},
      {{SDL_SCANCODE_Q, SDL_SCANCODE_W, SDL_SCANCODE_RETURN, SDL_SCANCODE_BACKSPACE}, 0x0C09, 128, 128},
      {{SDL_SCANCODE_1, SDL_SCANCODE_2}, 0x0300, 128, 128},
  };
  for (const Case& c : cases) {
    SetUp();
    for (SDL_Scancode k : c.held) keys[k] = 1;
    host::poll_pads_with(0, keyboard());
    const std::vector<int> s = last_state();
    EXPECT_EQ(s[0], c.buttons);
    EXPECT_EQ(s[3], c.lx);
    EXPECT_EQ(s[4], c.ly);
    EXPECT_EQ(s[5], 255);  // keys give no pressure
  }
}

TEST_F(Pads, KeyboardOnlyFeedsPortZero) {
  keys[SDL_SCANCODE_Z] = 1;
  host::PadReading r = keyboard();
  host::poll_pads_with(1, r);
  // 0 and not -1: port 1 was handed over, only without the key.
  EXPECT_EQ(last_state()[0], 0);
}

TEST_F(Pads, ControllerButtonsTable) {
  struct Case {
    SDL_GameControllerButton button;
    int bits;
  } cases[] = {
      {SDL_CONTROLLER_BUTTON_A, 0x4000},           {SDL_CONTROLLER_BUTTON_B, 0x2000},
      {SDL_CONTROLLER_BUTTON_X, 0x8000},           {SDL_CONTROLLER_BUTTON_Y, 0x1000},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0x0400}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0x0800},
      {SDL_CONTROLLER_BUTTON_LEFTSTICK, 0x0002},   {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 0x0004},
      {SDL_CONTROLLER_BUTTON_BACK, 0x0001},        {SDL_CONTROLLER_BUTTON_START, 0x0008},
      {SDL_CONTROLLER_BUTTON_DPAD_UP, 0x0010},     {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0x0040},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0x0080},   {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0x0020},
      {SDL_CONTROLLER_BUTTON_GUIDE, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    host::PadReading r;
    r.has_controller = true;
    r.buttons[c.button] = true;
    host::poll_pads_with(0, r);
    EXPECT_EQ(last_state()[0], c.bits) << c.button;
  }
}

TEST_F(Pads, TriggersAndSticks) {
  // A trigger counts as pressed above 2000, and only then does its pressure replace the idle 255.
  // The byte is value * 255 / 32767 rounded down: 2001 gives 15 and 16384 gives 127. Key 1 and the
  // left trigger share bit 0x0100.
  struct Case {
    int lt, rt;
    bool key1;
    int buttons, l2, r2;
  } cases[] = {
      {2000, 0, false, 0, 255, 255},       {2001, 0, false, 0x0100, 15, 255}, {32767, 32767, false, 0x0300, 255, 255},
      {32767, 0, true, 0x0100, 255, 255},  {0, 16384, false, 0x0200, 255, 127},
  };
  for (const Case& c : cases) {
    SetUp();
    host::PadReading r = keyboard();
    if (c.key1) keys[SDL_SCANCODE_1] = 1;
    r.has_controller = true;
    r.axes[SDL_CONTROLLER_AXIS_TRIGGERLEFT] = static_cast<i16>(c.lt);
    r.axes[SDL_CONTROLLER_AXIS_TRIGGERRIGHT] = static_cast<i16>(c.rt);
    host::poll_pads_with(0, r);
    const std::vector<int> s = last_state();
    EXPECT_EQ(s[0], c.buttons) << c.lt << " " << c.rt;
    EXPECT_EQ(s[5], c.l2) << c.lt;
    EXPECT_EQ(s[6], c.r2) << c.rt;
  }
  // The byte is the upper half of axis + 32768: -1 becomes 32767, whose upper byte is 127, and 256
  // becomes 33024, giving 129.
  struct Stick {
    i16 axis;
    int byte;
  } sticks[] = {{-32768, 0}, {32767, 255}, {0, 128}, {-1, 127}, {256, 129}};
  for (const Stick& st : sticks) {
    SetUp();
    host::PadReading r;
    r.has_controller = true;
    for (int a = 0; a < 4; ++a) r.axes[a] = st.axis;
    host::poll_pads_with(1, r);
    const std::vector<int> s = last_state();
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(s[i], st.byte) << st.axis;
  }
}

// The choice is made per axis. Left held gives X 0 where the controller alone would give 255; Y
// has no key held, so the controller's full up shows.
TEST_F(Pads, KeyboardLeftStickWinsOverTheController) {
  host::PadReading r = keyboard();
  keys[SDL_SCANCODE_LEFT] = 1;
  r.has_controller = true;
  r.axes[SDL_CONTROLLER_AXIS_LEFTX] = 32767;
  r.axes[SDL_CONTROLLER_AXIS_LEFTY] = -32768;
  r.axes[SDL_CONTROLLER_AXIS_RIGHTX] = 32767;
  host::poll_pads_with(0, r);
  const std::vector<int> s = last_state();
  EXPECT_EQ(s[3], 0);    // keyboard X
  EXPECT_EQ(s[4], 0);    // controller Y where the keyboard left 128
  EXPECT_EQ(s[1], 255);  // right stick always from the controller
}

TEST_F(Pads, PortOneReportsConnectionChangesOnly) {
  host::PadReading none, pad;
  pad.has_controller = true;
  host::poll_pads_with(1, none);
  // After a reset the port counts as disconnected, so a first poll without a controller is no
  // change.
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const Call& c) { return c.what == 'c'; }), 0);
  calls.clear();
  host::poll_pads_with(1, pad);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0], (Call{'c', 1, 0, 1}));
  calls.clear();
  host::poll_pads_with(1, pad);
  EXPECT_TRUE(calls.empty());
  host::poll_pads_with(1, none);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0], (Call{'c', 0, 0, 1}));
  calls.clear();
  host::poll_pads_with(0, none);  // port 0 is never reported
  for (const Call& c : calls) EXPECT_NE(c.what, 'c');
}

TEST_F(Pads, RumbleLevelsAndRenewal) {
  host::PadReading pad;
  pad.has_controller = true;
  // The word's upper byte sets the large motor through a square root: 0x80 is 128, and sqrt(128 /
  // 255) * 65535 is cut to 46431. Bit 0 turns the small motor fully on.
  struct Case {
    u16 word;
    u16 low, high;
    u32 ms;
  } cases[] = {{0xFF00, 65535, 0, 200}, {0x8000, static_cast<u16>(static_cast<int>(std::sqrt(128.0 / 255) * 65535)), 0, 200},
               {0x0001, 0, 0xFFFF, 200}};
  for (const Case& c : cases) {
    SetUp();
    rumble_word[0] = c.word;
    host::poll_pads_with(0, pad);
    ASSERT_EQ(motors.size(), 1u) << c.word;
    EXPECT_EQ(motors[0].low, c.low);
    EXPECT_EQ(motors[0].high, c.high);
    EXPECT_EQ(motors[0].ms, c.ms);
    // Each request lasts 200 ms and is renewed after 100, so a held rumble has no gap.
    fake_ticks += 99;  // not yet due
    host::poll_pads_with(0, pad);
    EXPECT_EQ(motors.size(), 1u);
    fake_ticks += 1;  // 100 ms after the last call
    host::poll_pads_with(0, pad);
    EXPECT_EQ(motors.size(), 2u);
  }
  // Below 0x1000 the large motor stays off and nothing is renewed.
  SetUp();
  rumble_word[0] = 0x0F00;
  host::poll_pads_with(0, pad);
  EXPECT_TRUE(motors.empty());
  fake_ticks += 500;
  host::poll_pads_with(0, pad);
  EXPECT_TRUE(motors.empty());
  // Stopping sends one call of duration 0.
  SetUp();
  rumble_word[0] = 0xFF00;
  host::poll_pads_with(0, pad);
  rumble_word[0] = 0;
  // No time has passed since the first call: a stop does not wait for the renewal.
  host::poll_pads_with(0, pad);
  ASSERT_EQ(motors.size(), 2u);
  EXPECT_EQ(motors[1].low, 0);
  EXPECT_EQ(motors[1].ms, 0u);
  // No controller, no rumble call.
  SetUp();
  rumble_word[0] = 0xFF00;
  host::poll_pads_with(0, keyboard());
  EXPECT_TRUE(motors.empty());
}

// ---- events ----

class Events : public ::testing::Test {
 protected:
  // SDL is started once for the whole suite, so the tests share its event queue; each pumps what
  // it has pushed.
  static void SetUpTestSuite() { ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError(); }
  static void TearDownTestSuite() { SDL_Quit(); }
  void SetUp() override {
    // Restarts the capture numbering at 01 and drops a pending capture, so file names do not
    // depend on earlier tests.
    host::reset_capture();
    ps2::state_request.kind.store(0);
    ps2::sio2::pad_aux[0].edges.store(0);
  }
  static void push_key(SDL_Scancode key, bool down, int repeat = 0) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = static_cast<u8>(repeat);
    e.key.keysym.scancode = key;
    // SDL_PushEvent returns 1 when the event is queued. A failed ASSERT leaves only this helper,
    // not the calling test.
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
};

TEST_F(Events, TapBetweenPollsReachesTheEdgeLatchOnce) {
  push_key(SDL_SCANCODE_Z, true);
  push_key(SDL_SCANCODE_Z, true, 1);  // a repeat adds nothing
  push_key(SDL_SCANCODE_Z, false);
  push_key(SDL_SCANCODE_RETURN, true);
  push_key(SDL_SCANCODE_RETURN, false);
  push_key(SDL_SCANCODE_F5, true);  // not a pad key
  host::pump_events();
  // Z gives 0x4000 and Return 0x0008; the releases do not take the bits out again.
  EXPECT_EQ(ps2::sio2::pad_aux[0].edges.load(), 0x4008);
  EXPECT_EQ(ps2::sio2::pad_aux[1].edges.load(), 0);
}

TEST_F(Events, TracePadLinesWithRepeats) {
  testsupport::set_env("PS2_TRACE_PAD", "1");
  ps2::run_state.frame = 77;
  testsupport::StderrCapture cap;
  push_key(SDL_SCANCODE_A, true);
  push_key(SDL_SCANCODE_A, true, 1);
  push_key(SDL_SCANCODE_A, false);
  host::pump_events();
  const std::string out = cap.text();
  testsupport::unset_env("PS2_TRACE_PAD");
  EXPECT_EQ(out,
            "[sdl-key] f 77 scan 4 down 1 repeat 0\n[sdl-key] f 77 scan 4 down 1 repeat 1\n"
            "[sdl-key] f 77 scan 4 down 0 repeat 0\n");
}

TEST_F(Events, QuitHaltsTheRun) {
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
  testsupport::StderrCapture cap;
  host::pump_events();
  cap.text();
  EXPECT_TRUE(ps2::is_halted());
  EXPECT_EQ(ps2::halt_reason(), "window closed");
}

TEST_F(Events, F9CapturesNameCountAndRollBack) {
  testsupport::set_env("PS2_STATE_DIR", "/tmp/states");
  ps2::run_state.frame = 1000;
  testsupport::StderrCapture cap;
  push_key(SDL_SCANCODE_F9, true);
  host::pump_events();
  ps2::run_state.frame = 1100;
  push_key(SDL_SCANCODE_F9, true);  // the first is still pending
  host::pump_events();
  host::capture_done(false, true);  // the first finishes
  // The test clears the request itself, standing in for the code that serves it.
  ps2::state_request.kind.store(0);
  ps2::run_state.frame = 1234;
  push_key(SDL_SCANCODE_F9, true);
  push_key(SDL_SCANCODE_F9, true, 1);  // repeats ask nothing
  host::pump_events();
  ps2::run_state.frame = 1240;
  // The second argument tells success, hence FAILED here. The line carries the current frame,
  // 1240, while the name keeps the frame of the request, 1234.
  host::capture_done(false, false);
  EXPECT_EQ(cap.text(),
            "[capture] requested /tmp/states/estado-f1000-01.state at frame 1000\n"
            "[capture] busy, request ignored\n"
            "[capture] saved /tmp/states/estado-f1000-01.state at frame 1100\n"
            "[capture] requested /tmp/states/estado-f1234-02.state at frame 1234\n"
            "[capture] FAILED /tmp/states/estado-f1234-02.state at frame 1240\n");
  testsupport::unset_env("PS2_STATE_DIR");
}

// The name is a usable path in the folder, whether the folder is given with
// a closing separator of this system or without one.
TEST_F(Events, F9NamesAFileInsideTheStateDir) {
  namespace fs = std::filesystem;
  const fs::path dir = testsupport::make_temp_dir("tarnvik-states-");
  ASSERT_FALSE(dir.empty());
  const std::string plain = dir.string();
  for (const std::string& given : {plain, plain + std::string(1, static_cast<char>(fs::path::preferred_separator)),
                                   plain + "/"}) {
    SCOPED_TRACE(given);
    host::reset_capture();
    ps2::state_request.kind.store(0);
    testsupport::set_env("PS2_STATE_DIR", given.c_str());
    ps2::run_state.frame = 5;
    testsupport::StderrCapture cap;
    push_key(SDL_SCANCODE_F9, true);
    host::pump_events();
    const std::string out = cap.text();
    const std::string head = "[capture] requested ", tail = " at frame 5\n";
    ASSERT_EQ(out.rfind(head, 0), 0u) << out;
    // Guards the subtraction below, which is unsigned and would wrap on a short line.
    ASSERT_GT(out.size(), head.size() + tail.size());
    const std::string path = out.substr(head.size(), out.size() - head.size() - tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    // Written through the reported path and read back through dir, which shows that both name the
    // same file. The temporary stream closes at the end of this statement, so the data is flushed
    // before the read.
    std::ofstream(path, std::ios::binary) << "state";
    EXPECT_EQ(testsupport::read_file(dir / "estado-f5-01.state"), "state") << path;
    // A leftover file would let the next round pass without writing its own.
    fs::remove(dir / "estado-f5-01.state");
  }
  testsupport::unset_env("PS2_STATE_DIR");
  fs::remove_all(dir);
}

TEST_F(Events, F9WithoutStateDirDoesNothing) {
  testsupport::unset_env("PS2_STATE_DIR");
  testsupport::StderrCapture cap;
  push_key(SDL_SCANCODE_F9, true);
  host::pump_events();
  EXPECT_EQ(cap.text(), "");
  EXPECT_EQ(ps2::state_request.kind.load(), 0u);
}

TEST_F(Events, F11TogglesFullscreen) {
  SDL_Window* w = SDL_CreateWindow("t", 0, 0, 320, 240, SDL_WINDOW_RESIZABLE);
  ASSERT_NE(w, nullptr) << SDL_GetError();
  host::sdl_host.window = w;
  push_key(SDL_SCANCODE_F11, true);
  host::pump_events();
  EXPECT_NE(SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN, 0u);
  // An argument of -1 only asks: 0 means the cursor is hidden, 1 shown.
  EXPECT_EQ(SDL_ShowCursor(-1), 0);
  push_key(SDL_SCANCODE_F11, true);
  host::pump_events();
  EXPECT_EQ(SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN, 0u);
  EXPECT_EQ(SDL_ShowCursor(-1), 1);
  // Cleared before the window goes, so no later event reaches a destroyed window.
  host::sdl_host.window = nullptr;
  SDL_DestroyWindow(w);
}

}  // namespace
