// Controllers through SDL's virtual joysticks: hot-plug into the two slots and
// rumble as the device sees it.
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "host/host_internal.h"
#include "sio2/pad_host.h"

namespace {

// Checks the host's controller slots and rumble output against SDL virtual joysticks. A test
// attaches devices, lets host::pump_events handle the queued SDL events, then looks at
// host::sdl_host.controllers and the pad globals. Rumble takes the way back: a word stored in
// pad_aux goes through poll_pads to SDL, which calls on_rumble, and that appends to rumbles. The
// host reads fake_ticks as its clock, so its time moves only when a test moves it.
struct RumbleCall {
  int device;
  u16 low, high;
};
std::vector<RumbleCall> rumbles;
int devices_made = 0;
u32 fake_ticks = 5000;
u32 ticks() { return fake_ticks; }

// SDL hands back the userdata that attach() stored, a running number cast to a pointer, so device
// tells the pads apart; 0 reports success to SDL.
int SDLCALL on_rumble(void* user, Uint16 low, Uint16 high) {
  rumbles.push_back({static_cast<int>(reinterpret_cast<std::intptr_t>(user)), low, high});
  return 0;
}

class Controllers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    host::reset_pad_ports();
    host::use_pad_model_output();
    host::host_time.ticks = ticks;
    rumbles.clear();
  }
  void TearDown() override {
    // The slots are global: left filled, they would hold stale pointers after SDL_Quit and look
    // taken to the next test.
    for (SDL_GameController*& c : host::sdl_host.controllers) c = nullptr;
    host::use_sdl_time();
    SDL_Quit();
  }
  // A virtual game controller; its device index.
  static int attach() {
    SDL_VirtualJoystickDesc d;
    SDL_zero(d);
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    d.vendor_id = 0x1234;
    d.product_id = static_cast<Uint16>(0x100 + devices_made);
    d.name = "tarnvik test pad";
    d.userdata = reinterpret_cast<void*>(static_cast<std::intptr_t>(devices_made++));
    d.Rumble = on_rumble;
    return SDL_JoystickAttachVirtualEx(&d);
  }
  static SDL_JoystickID id_of(SDL_GameController* c) {
    return c ? SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) : -1;
  }
};

TEST_F(Controllers, HotPlugFillsSlotZeroFirstAndIgnoresAThird) {
  const int a = attach(), b = attach(), c = attach();
  ASSERT_GE(a, 0) << SDL_GetError();
  ASSERT_GE(c, 0);
  ASSERT_TRUE(SDL_IsGameController(a));
  // Taken before any removal: device indices shift when a joystick goes, instance ids do not.
  const SDL_JoystickID ida = SDL_JoystickGetDeviceInstanceID(a), idb = SDL_JoystickGetDeviceInstanceID(b);
  host::pump_events();
  EXPECT_EQ(id_of(host::sdl_host.controllers[0]), ida);
  EXPECT_EQ(id_of(host::sdl_host.controllers[1]), idb);
  EXPECT_EQ(ps2::sio2::host_pad_connected[1].load(), 1);
  // Opening a device twice does nothing.
  host::open_controller(a);
  EXPECT_EQ(id_of(host::sdl_host.controllers[0]), ida);
  // Removing the first frees slot 0 only; the next device added takes it.
  ASSERT_EQ(SDL_JoystickDetachVirtual(a), 0);
  host::pump_events();
  EXPECT_EQ(host::sdl_host.controllers[0], nullptr);
  EXPECT_EQ(id_of(host::sdl_host.controllers[1]), idb);
  const int d = attach();
  ASSERT_GE(d, 0);
  host::pump_events();
  // The ignored third pad is still attached, yet the newly added one gets the slot.
  EXPECT_EQ(id_of(host::sdl_host.controllers[0]), SDL_JoystickGetDeviceInstanceID(d));
  EXPECT_EQ(id_of(host::sdl_host.controllers[1]), idb);
  // Removing slot 1 reports port 1 disconnected.
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    // Found by instance id, since detaching the first pad may have moved this one to another
    // index.
    if (SDL_JoystickGetDeviceInstanceID(i) == idb) {
      ASSERT_EQ(SDL_JoystickDetachVirtual(i), 0);
    }
  }
  host::pump_events();
  EXPECT_EQ(host::sdl_host.controllers[1], nullptr);
  EXPECT_EQ(ps2::sio2::host_pad_connected[1].load(), 0);
}

TEST_F(Controllers, RumbleReachesTheDevice) {
  const int a = attach();
  ASSERT_GE(a, 0);
  host::pump_events();
  ASSERT_NE(host::sdl_host.controllers[0], nullptr);
  struct Case {
    u16 word;
    bool called;
    u16 low, high;
  } cases[] = {
      {0x0F00, false, 0, 0},       // below 0x1000: the large motor stays off
      {0xFF00, true, 65535, 0},    // full level
      {0x0000, true, 0, 0},        // stopped
      {0x0001, true, 0, 0xFFFF},   // the small motor only
  };
  for (const Case& c : cases) {
    rumbles.clear();
    ps2::sio2::pad_aux[0].rumble.store(c.word);
    // Less than the 100 ms renewal, so a call here comes from the changed word.
    fake_ticks += 10;
    host::poll_pads(0);
    ASSERT_EQ(!rumbles.empty(), c.called) << c.word;
    if (c.called) {
      EXPECT_EQ(rumbles.back().low, c.low) << c.word;
      EXPECT_EQ(rumbles.back().high, c.high) << c.word;
    }
  }
  // The word is global, and the last case leaves the small motor on.
  ps2::sio2::pad_aux[0].rumble.store(0);
}

}  // namespace
