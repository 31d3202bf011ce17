// SDL events and input state turned into the two pads and the window's few
// commands: quit, fullscreen, F9 capture, resize and controller hot-plug.
#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "host/host_internal.h"
#include "runtime/clock.h"
#include "runtime/facade.h"
#include "runtime/run_loop.h"

namespace host {

namespace {

struct KeyTap {
  SDL_Scancode key;
  u16 bits;
};

// Used both for taps and for held keys. The bits are those of kButtons, so Z and controller button
// A both set 0x4000.
constexpr KeyTap kKeys[] = {
    {SDL_SCANCODE_UP, 0x0010},     {SDL_SCANCODE_DOWN, 0x0040},      {SDL_SCANCODE_LEFT, 0x0080},
    {SDL_SCANCODE_RIGHT, 0x0020},  {SDL_SCANCODE_Z, 0x4000},         {SDL_SCANCODE_X, 0x2000},
    {SDL_SCANCODE_A, 0x8000},      {SDL_SCANCODE_S, 0x1000},         {SDL_SCANCODE_Q, 0x0400},
    {SDL_SCANCODE_W, 0x0800},      {SDL_SCANCODE_1, 0x0100},         {SDL_SCANCODE_2, 0x0200},
    {SDL_SCANCODE_RETURN, 0x0008}, {SDL_SCANCODE_BACKSPACE, 0x0001},
};

struct PadButton {
  SDL_GameControllerButton button;
  u16 bits;
};

// 0x0100 and 0x0200 are missing because the analogue triggers supply them in poll_pads_with.
constexpr PadButton kButtons[] = {
    {SDL_CONTROLLER_BUTTON_A, 0x4000},          {SDL_CONTROLLER_BUTTON_B, 0x2000},
    {SDL_CONTROLLER_BUTTON_X, 0x8000},          {SDL_CONTROLLER_BUTTON_Y, 0x1000},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0x0400}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0x0800},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, 0x0002},  {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 0x0004},
    {SDL_CONTROLLER_BUTTON_BACK, 0x0001},       {SDL_CONTROLLER_BUTTON_START, 0x0008},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, 0x0010},    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0x0040},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0x0080},  {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0x0020},
};

void model_pressure(int index, u8 value, int port) { ps2::input_pressure(index, value, port); }
void model_buttons(u16 buttons, int port) { ps2::input_buttons(buttons, port); }
void model_axis(int axis, u8 value, int port) { ps2::input_axis(axis, value, port); }
void model_connected(int port, bool c) { ps2::input_connected(port, c); }
u16 model_rumble(int port) { return ps2::input_rumble(port); }
void sdl_motor(int port, u16 low, u16 high, u32 duration_ms) {
  // An empty slot is normal, as controllers come and go.
  if (port < 0 || port > 1 || !sdl_host.controllers[port]) return;
  SDL_GameControllerRumble(sdl_host.controllers[port], low, high, duration_ms);
}

// The F9 capture: the main thread asks, the emulation thread answers.
struct Capture {
  // Tells a directory not yet looked up from one looked up and found unset, which both leave dir
  // null.
  bool dir_read = false;
  const char* dir = nullptr;
  // Numbers the file names; a refused request gives its number back.
  u64 counter = 0;
  std::mutex lock;  // the shown path is written and read on different threads
  std::string shown;
} capture;

// False without a keyboard array, as on port 1, and for scancodes beyond its length.
bool held(const PadReading& in, SDL_Scancode key) {
  return in.keys && static_cast<int>(key) < in.key_count && in.keys[key] != 0;
}

// Keeps the high byte and moves the centre: -32768 gives 0, 0 gives 128 and 32767 gives 255.
u8 stick_byte(i16 axis) { return static_cast<u8>((axis >> 8) + 128); }

}  // namespace

PadOutput pad_output{model_pressure, model_buttons, model_axis, model_connected, model_rumble, sdl_motor};

void use_pad_model_output() {
  pad_output = PadOutput{model_pressure, model_buttons, model_axis, model_connected, model_rumble, sdl_motor};
}

PadPortState pad_ports[2];

void reset_pad_ports() {
  // last_sent returns to all ones, so the next poll sends even an idle pad.
  pad_ports[0] = PadPortState{};
  pad_ports[1] = PadPortState{};
}

u16 key_tap_bits(SDL_Scancode key) {
  for (const KeyTap& k : kKeys)
    if (k.key == key) return k.bits;
  return 0;
}

// Gives each input its own bits, so one comparison detects any change. An idle pad packs to
// 0xFFFF808080800000.
u64 pack_pad_state(u16 buttons, u8 rx, u8 ry, u8 lx, u8 ly, u8 l2, u8 r2) {
  return static_cast<u64>(buttons) | static_cast<u64>(rx) << 16 | static_cast<u64>(ry) << 24 |
         static_cast<u64>(lx) << 32 | static_cast<u64>(ly) << 40 | static_cast<u64>(l2) << 48 |
         static_cast<u64>(r2) << 56;
}

void reset_capture() {
  std::lock_guard<std::mutex> g(capture.lock);
  capture.dir_read = false;
  capture.dir = nullptr;
  capture.counter = 0;
  capture.shown.clear();
}

// Copies the name under the lock and prints after releasing it, so the main thread is not held up
// by the output.
void capture_done(bool, bool ok) {
  std::string path;
  {
    std::lock_guard<std::mutex> g(capture.lock);
    path = capture.shown;
  }
  std::fprintf(stderr, "[capture] %s %s at frame %llu\n", ok ? "saved" : "FAILED", path.c_str(),
               static_cast<unsigned long long>(ps2::current_frame()));
}

namespace {

void request_capture() {
  if (!capture.dir_read) {
    capture.dir = std::getenv("PS2_STATE_DIR");
    capture.dir_read = true;
  }
  // Without PS2_STATE_DIR, F9 does nothing.
  if (!capture.dir) return;
  const u64 frame = ps2::current_frame();
  ++capture.counter;
  char name[96];
  // The first capture, at frame 1200, is named /estado-f1200-01.state under the directory.
  std::snprintf(name, sizeof name, "/estado-f%llu-%02d.state", static_cast<unsigned long long>(frame),
                static_cast<int>(capture.counter));
  const std::string path = std::string(capture.dir) + name;
  // Named before the request: the emulation thread may finish it at once.
  std::string previous;
  {
    std::lock_guard<std::mutex> g(capture.lock);
    previous = capture.shown;
    capture.shown = path;
  }
  // A refusal means another request is outstanding; its name goes back into shown, because
  // capture_done will still report it.
  if (ps2::request_state_op(0, path, capture_done)) {
    std::fprintf(stderr, "[capture] requested %s at frame %llu\n", path.c_str(),
                 static_cast<unsigned long long>(frame));
  } else {
    {
      std::lock_guard<std::mutex> g(capture.lock);
      capture.shown = previous;  // the pending request keeps its name
    }
    std::fprintf(stderr, "[capture] busy, request ignored\n");
    --capture.counter;
  }
}

void toggle_fullscreen() {
  if (!sdl_host.window) return;
  // The desktop fullscreen mode set below contains this flag, so one test recognises it.
  if (SDL_GetWindowFlags(sdl_host.window) & SDL_WINDOW_FULLSCREEN) {
    SDL_SetWindowFullscreen(sdl_host.window, 0);
    SDL_ShowCursor(1);
  } else {
    SDL_SetWindowFullscreen(sdl_host.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_ShowCursor(0);
  }
}

}  // namespace

void handle_event(const SDL_Event& e) {
  const bool key_down = e.type == SDL_KEYDOWN;
  if (key_down && !e.key.repeat) {
    const u16 bits = key_tap_bits(e.key.keysym.scancode);
    // Sent from the event because a key pressed and released between two polls is already up when
    // the keyboard state is read. Auto-repeat adds no taps.
    if (bits) ps2::input_tap(bits, 0);
  }
  if ((key_down || e.type == SDL_KEYUP) && std::getenv("PS2_TRACE_PAD"))
    std::fprintf(stderr, "[sdl-key] f %llu scan %d down %d repeat %d\n",
                 static_cast<unsigned long long>(ps2::current_frame()), static_cast<int>(e.key.keysym.scancode),
                 key_down ? 1 : 0, static_cast<int>(e.key.repeat));
  if (e.type == SDL_QUIT) ps2::halt("window closed");
  if (key_down && !e.key.repeat && e.key.keysym.scancode == SDL_SCANCODE_F9) request_capture();
  if (key_down && !e.key.repeat && e.key.keysym.scancode == SDL_SCANCODE_F11) toggle_fullscreen();
  if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && sdl_host.gpu_presenting &&
      sdl_host.window) {
    int w = 0, h = 0;
    // Asks for pixels, which differ from window units on high-density displays.
    SDL_GetWindowSizeInPixels(sdl_host.window, &w, &h);
    ps2::resize_presenter(w, h);
  }
  // For an added device, which is a device index; for a removed one it is an instance id, hence
  // the different lookup below.
  if (e.type == SDL_CONTROLLERDEVICEADDED) open_controller(e.cdevice.which);
  if (e.type == SDL_CONTROLLERDEVICEREMOVED) {
    for (SDL_GameController*& c : sdl_host.controllers) {
      if (c && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == e.cdevice.which) {
        SDL_GameControllerClose(c);
        // Frees the slot for the next controller, and poll_pads then sees the port as having none.
        c = nullptr;
      }
    }
  }
}

void open_controller(int device_index) {
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device_index);
  // The device may have gone again before its event was handled.
  if (id < 0) return;
  // A device already open must not take the second port as well.
  for (SDL_GameController* c : sdl_host.controllers)
    if (c && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == id) return;
  for (SDL_GameController*& c : sdl_host.controllers) {
    if (!c) {
      // The first free slot wins, so port 0 fills before port 1 and a third controller is ignored.
      // A failed open leaves the slot null.
      c = SDL_GameControllerOpen(device_index);
      return;
    }
  }
}

// Events are drained first, so both polls see the current keyboard state and the controllers just
// opened or closed.
void pump_events() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) handle_event(e);
  poll_pads(0);
  poll_pads(1);
}

void poll_pads(unsigned port) {
  if (port > 1) return;
  PadReading in;
  // Only port 0 has the keyboard; in.keys stays null for the other.
  if (port == 0) in.keys = SDL_GetKeyboardState(&in.key_count);
  SDL_GameController* c = sdl_host.controllers[port];
  if (c) {
    in.has_controller = true;
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b)
      in.buttons[b] = SDL_GameControllerGetButton(c, static_cast<SDL_GameControllerButton>(b)) != 0;
    for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a)
      in.axes[a] = SDL_GameControllerGetAxis(c, static_cast<SDL_GameControllerAxis>(a));
  }
  poll_pads_with(port, in);
}

// Merges keyboard and controller into one state, renews the rumble, then forwards the state only
// if it differs from the last one sent.
void poll_pads_with(unsigned port, const PadReading& in) {
  if (port > 1) return;
  const int p = static_cast<int>(port);
  PadPortState& st = pad_ports[port];
  u16 buttons = 0;
  // Sticks rest at the centre. The pressures rest at full, so keys 1 and 2 count as full presses;
  // only a trigger sets another value.
  u8 rx = 128, ry = 128, lx = 128, ly = 128, l2 = 255, r2 = 255;

  if (port == 0 && in.keys) {
    for (const KeyTap& k : kKeys)
      if (held(in, k.key)) buttons |= k.bits;
    // The arrows move the left stick as well as the direction bits. Right wins over left, and down
    // over up.
    if (held(in, SDL_SCANCODE_RIGHT)) lx = 255;
    else if (held(in, SDL_SCANCODE_LEFT)) lx = 0;
    if (held(in, SDL_SCANCODE_DOWN)) ly = 255;
    else if (held(in, SDL_SCANCODE_UP)) ly = 0;
  }

  // Reported on changes only, and for port 1 alone.
  if (port == 1 && st.connected != in.has_controller) {
    st.connected = in.has_controller;
    pad_output.connected(1, in.has_controller);
  }

  if (in.has_controller) {
    for (const PadButton& b : kButtons)
      if (in.buttons[b.button]) buttons |= b.bits;
    const int lt = in.axes[SDL_CONTROLLER_AXIS_TRIGGERLEFT];
    const int rt = in.axes[SDL_CONTROLLER_AXIS_TRIGGERRIGHT];
    // A trigger counts from 2001, where the pressure is 15; 16384 gives 127 and 32767 gives 255.
    // If the bit is already set by the keyboard, its full pressure stands.
    if (lt >= 2001 && !(buttons & 0x0100)) {
      buttons |= 0x0100;
      l2 = static_cast<u8>(lt * 255 / 32767);
    }
    if (rt >= 2001 && !(buttons & 0x0200)) {
      buttons |= 0x0200;
      r2 = static_cast<u8>(rt * 255 / 32767);
    }
    rx = stick_byte(in.axes[SDL_CONTROLLER_AXIS_RIGHTX]);
    ry = stick_byte(in.axes[SDL_CONTROLLER_AXIS_RIGHTY]);
    // The controller supplies an axis only where the arrows left it centred.
    if (lx == 128) lx = stick_byte(in.axes[SDL_CONTROLLER_AXIS_LEFTX]);
    if (ly == 128) ly = stick_byte(in.axes[SDL_CONTROLLER_AXIS_LEFTY]);

    const u16 word = pad_output.rumble(p);
    // The high byte is the strength, and words below 0x1000 are off. The square root lifts weak
    // values: 0x4000 is 64/255, about 0.25, and becomes 0.50.
    const double level = word < 0x1000 ? 0.0 : std::sqrt(static_cast<double>(word >> 8 & 0xFF) / 255.0);
    const bool small = (word & 1) != 0;
    const bool active = level > 0.0 || small;
    const u32 now = host_time.ticks();
    // Each motor call lasts 200 ms, so an active rumble is renewed after 100 ms, before it lapses.
    // The lowest nonzero level is about 0.25, so switching off always passes the 0.08 threshold.
    // The unsigned difference also survives a wrap of the tick counter.
    if (std::fabs(level - st.rumble_level) > 0.08 || small != st.rumble_small ||
        (active && now - st.rumble_time > 99)) {
      pad_output.motor(p, static_cast<u16>(static_cast<int>(level * 65535)), small ? 0xFFFF : 0,
                       active ? 200 : 0);
      // Stored only when sent, so a slow drift adds up until it crosses the threshold.
      st.rumble_level = level;
      st.rumble_small = small;
      st.rumble_time = now;
    }
  }

  const u64 packed = pack_pad_state(buttons, rx, ry, lx, ly, l2, r2);
  // The rumble above runs before this return, since it needs renewing even while the inputs are
  // still.
  if (packed == st.last_sent) return;
  st.last_sent = packed;
  pad_output.pressure(8, l2, p);
  pad_output.pressure(9, r2, p);
  pad_output.buttons(buttons, p);
  pad_output.axis(0, rx, p);
  pad_output.axis(1, ry, p);
  pad_output.axis(2, lx, p);
  pad_output.axis(3, ly, p);
}

}  // namespace host
