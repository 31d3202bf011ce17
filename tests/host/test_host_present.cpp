// SDL presentation on the software renderer of an off-screen surface.
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "host/host.h"
#include "host/host_internal.h"
#include "runtime/options.h"

namespace {

// Runs present_sdl without any window: a software renderer draws into a 1000 x 600 surface in
// memory, and the tests read single pixels back. The renderer reaches the code under test through
// host::sdl_host, so SetUp and TearDown have to keep that global in step.
class Present : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // ABGR8888 is also the format of the picture words, so 0xFF2040C0 means red C0, green 40, blue
    // 20, both going in and coming back.
    surface = SDL_CreateRGBSurfaceWithFormat(0, 1000, 600, 32, SDL_PIXELFORMAT_ABGR8888);
    ASSERT_NE(surface, nullptr);
    renderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(renderer, nullptr) << SDL_GetError();
    host::sdl_host.renderer = renderer;
  }
  void TearDown() override {
    // The texture kept between presents belongs to this renderer, and SDL_DestroyRenderer frees
    // its textures. The present state therefore has to be dropped first. The surface goes last
    // because the renderer draws into it.
    host::reset_present();
    host::sdl_host.renderer = nullptr;
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    SDL_Quit();
    // A global option: left set, it would give the following tests 16:9 sizes.
    ps2::options.widescreen = false;
  }
  static std::vector<u32> picture(u32 w, u32 h, u32 rgba) { return std::vector<u32>(std::size_t(w) * h, rgba); }
  // Leaves the renderer with no logical size, so a test that wants to query the logical size must
  // do it before reading a pixel.
  u32 pixel(int x, int y) {
    u32 v = 0;
    SDL_Rect r{x, y, 1, 1};
    // Read in window coordinates: the logical scale does not apply here.
    SDL_RenderSetLogicalSize(renderer, 0, 0);
    // If the read fails, v stays 0 and would pass for a black bar, so the call itself is checked
    // too.
    EXPECT_EQ(SDL_RenderReadPixels(renderer, &r, SDL_PIXELFORMAT_ABGR8888, &v, 4), 0) << SDL_GetError();
    return v;
  }
  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
};

// The logical height comes from the picture's width and the aspect, not from its 448 lines: 640 *
// 3 / 4 = 480, and 640 * 9 / 16 = 360.
TEST_F(Present, LogicalSizeFollowsTheAspect) {
  struct Case {
    bool wide;
    int lw, lh;
  } cases[] = {{false, 640, 480}, {true, 640, 360}};
  for (const Case& c : cases) {
    host::reset_present();
    ps2::options.widescreen = c.wide;
    const std::vector<u32> px = picture(640, 448, 0xFF0000FFu);
    host::present_sdl(px.data(), 640, 448);
    int lw = 0, lh = 0;
    SDL_RenderGetLogicalSize(renderer, &lw, &lh);
    EXPECT_EQ(lw, c.lw);
    EXPECT_EQ(lh, c.lh);
  }
}

// The widths 640, 640, 512, 640 cover the first texture, a reuse, a change and a change back.
TEST_F(Present, TextureRecreatedOnlyOnSizeChangeAndFramesCounted) {
  // The counter is global and other tests present frames too, so only the difference counts.
  const u64 before = presented_frames.load();
  const std::vector<u32> a = picture(640, 448, 0xFF00FF00u), b = picture(512, 448, 0xFF00FF00u);
  struct Step {
    const std::vector<u32>* px;
    u32 w;
  } steps[] = {{&a, 640}, {&a, 640}, {&b, 512}, {&a, 640}};
  int last_w = -1;
  for (const Step& s : steps) {
    SDL_Texture* old = host::present_texture();
    host::present_sdl(s.px->data(), s.w, 448);
    SDL_Texture* now = host::present_texture();
    ASSERT_NE(now, nullptr);
    int w = 0, h = 0;
    u32 format = 0;
    SDL_QueryTexture(now, &format, nullptr, &w, &h);
    EXPECT_EQ(format, static_cast<u32>(SDL_PIXELFORMAT_ABGR8888));
    EXPECT_EQ(w, static_cast<int>(s.w));
    EXPECT_EQ(h, 448);
    // Only the second step repeats the width before it, so only there must the pointer stay the
    // same. After a size change the pointer is not compared, since a new texture may get the
    // address of the freed one; the queried size shows the change instead.
    if (last_w == static_cast<int>(s.w)) {
      EXPECT_EQ(now, old);
    }
    last_w = static_cast<int>(s.w);
  }
  EXPECT_EQ(presented_frames.load() - before, 4u);
}

// The smaller of 1000 / 640 = 1.5625 and 600 / 480 = 1.25 sets the scale. At 1.25 the picture is
// 800 wide, which leaves 100 pixels for each bar.
TEST_F(Present, PictureIsLetterboxedInTheWindow) {
  // 1000 x 600 with a 640 x 480 logical area: 800 x 600 in the middle.
  const std::vector<u32> px = picture(640, 448, 0xFF2040C0u);
  host::present_sdl(px.data(), 640, 448);
  EXPECT_EQ(pixel(50, 300) & 0x00FFFFFFu, 0u);   // left bar
  EXPECT_EQ(pixel(950, 300) & 0x00FFFFFFu, 0u);  // right bar
  EXPECT_EQ(pixel(500, 300) & 0x00FFFFFFu, 0x2040C0u);
  // One pixel inside the left edge at x 100 and one below the top: the picture starts right at the
  // bar and has no bar above it.
  EXPECT_EQ(pixel(101, 1) & 0x00FFFFFFu, 0x2040C0u);
}

TEST_F(Present, BarsClearedWhenThePictureAreaMoves) {
  // A 4:3 picture leaves bars left and right; a 16:9 one of another width
  // moves them to the top and bottom, where the old picture was.
  const std::vector<u32> a = picture(640, 448, 0xFF2040C0u), b = picture(512, 448, 0xFF30A050u);
  host::present_sdl(a.data(), 640, 448);
  // Proves the first picture really covered this spot. Without that, the black expected here later
  // would say nothing about clearing.
  ASSERT_EQ(pixel(500, 5) & 0x00FFFFFFu, 0x2040C0u);
  ps2::options.widescreen = true;
  // The logical size is now 512 x 288, and the width limits the scale: 1000 / 512 = 1.95, which
  // makes the height 562.5.
  host::present_sdl(b.data(), 512, 448);  // 1000 x 562 from y 19
  EXPECT_EQ(pixel(500, 5) & 0x00FFFFFFu, 0u);
  EXPECT_EQ(pixel(500, 595) & 0x00FFFFFFu, 0u);
  EXPECT_EQ(pixel(50, 300) & 0x00FFFFFFu, 0x30A050u);
  EXPECT_EQ(pixel(500, 25) & 0x00FFFFFFu, 0x30A050u);
}

// Through a window of the dummy driver, whose surface is not ABGR8888.
class PresentWindow : public ::testing::Test {
 protected:
  // Unlike in Present, the pixels pass through a conversion to the window's own format, so the
  // fixture uses a picture with three colours to show both swapped channels and misplaced parts.
  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window = SDL_CreateWindow("present", 0, 0, 1000, 600, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    ASSERT_NE(renderer, nullptr) << SDL_GetError();
    host::sdl_host.renderer = renderer;
    // Left half, right half and the last row in distinct colours.
    px.assign(640 * 448, kLeft);
    for (u32 y = 0; y < 448; ++y)
      for (u32 x = 320; x < 640; ++x) px[y * 640 + x] = kRight;
    // Written after the right half, so the last row has one colour over its full width.
    for (u32 x = 0; x < 640; ++x) px[447 * 640 + x] = kBottom;
  }
  void TearDown() override {
    // Same order as in Present: present state, then renderer, then the window it draws to.
    host::reset_present();
    host::sdl_host.renderer = nullptr;
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    ps2::options.widescreen = false;
  }
  // Puts the logical size back after reading, so a probe between two presents does not change the
  // state the next present finds. BarsStayBlackAfterASizeChange depends on this.
  u32 pixel(int x, int y) {
    int lw = 0, lh = 0;
    SDL_RenderGetLogicalSize(renderer, &lw, &lh);
    SDL_RenderSetLogicalSize(renderer, 0, 0);
    u32 v = 0;
    SDL_Rect r{x, y, 1, 1};
    EXPECT_EQ(SDL_RenderReadPixels(renderer, &r, SDL_PIXELFORMAT_ABGR8888, &v, 4), 0) << SDL_GetError();
    SDL_RenderSetLogicalSize(renderer, lw, lh);
    return v & 0x00FFFFFFu;
  }
  // Paints the window's surface as a window system may hand it over.
  void scribble() {
    // The fill is magenta, which is neither black nor one of the picture's colours, so any pixel
    // that present_sdl leaves alone fails the checks.
    SDL_Surface* s = SDL_GetWindowSurface(window);
    ASSERT_NE(s, nullptr) << SDL_GetError();
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0xFF, 0, 0xFF));
  }
  static constexpr u32 kLeft = 0xFFC06030u, kRight = 0xFF10E080u, kBottom = 0xFF5090F0u;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  std::vector<u32> px;
};

TEST_F(PresentWindow, PictureKeepsItsColoursAndPlace) {
  struct Point {
    int x, y;
    u32 want;
  };
  // The points lie two or three pixels to either side of a bar's edge, which leaves room for
  // rounding. At 960 x 720 the scale is 1.5 with no bars; there y 700 maps to row 435, still above
  // the bottom row, while y 719 maps to row 447.
  struct Case {
    int w, h;
    bool wide;
    std::vector<Point> points;
  } cases[] = {
      // 800 x 600 from x 100.
      {1000, 600, false, {{97, 300, 0}, {902, 300, 0}, {103, 2, kLeft}, {896, 2, kRight}, {500, 599, kBottom}}},
      // The default window: the logical area fills it.
      {960, 720, false, {{0, 0, kLeft}, {959, 0, kRight}, {480, 719, kBottom}, {478, 700, kLeft}}},
      // 1000 x 562 from y 19.
      {1000, 600, true, {{500, 16, 0}, {500, 584, 0}, {2, 22, kLeft}, {997, 22, kRight}, {500, 580, kBottom}}},
  };
  for (const Case& c : cases) {
    host::reset_present();
    ps2::options.widescreen = c.wide;
    SDL_SetWindowSize(window, c.w, c.h);
    scribble();
    // The second present finds texture and logical size already set up, and has to leave the same
    // result as the first.
    for (int i = 0; i < 2; ++i) host::present_sdl(px.data(), 640, 448);
    for (const Point& p : c.points)
      EXPECT_EQ(pixel(p.x, p.y), p.want & 0x00FFFFFFu) << c.w << "x" << c.h << " wide " << c.wide << " at " << p.x
                                                        << "," << p.y;
  }
}

// Neither the texture size nor the logical size changes here, so clearing the bars only when one
// of those changes would leave the magenta visible.
TEST_F(PresentWindow, BarsStayBlackAfterASizeChange) {
  host::present_sdl(px.data(), 640, 448);
  host::present_sdl(px.data(), 640, 448);
  ASSERT_EQ(pixel(50, 300), 0u);
  // A new window surface with stale contents, same texture and logical size.
  SDL_SetWindowSize(window, 1200, 600);
  scribble();
  host::present_sdl(px.data(), 640, 448);
  host::present_sdl(px.data(), 640, 448);
  int w = 0, h = 0;
  ASSERT_EQ(SDL_GetRendererOutputSize(renderer, &w, &h), 0);
  ASSERT_EQ(w, 1200);
  // The scale stays at 1.25 because the height still limits it, so the picture is 800 wide and
  // starts at x 200. This column belonged to the picture while the window was 1000 wide.
  EXPECT_EQ(pixel(100, 300), 0u);   // left bar, 200 wide now
  EXPECT_EQ(pixel(1100, 300), 0u);  // right bar
  EXPECT_EQ(pixel(203, 300), kLeft & 0x00FFFFFFu);
  EXPECT_EQ(pixel(996, 300), kRight & 0x00FFFFFFu);
}

}  // namespace

#include <cstring>

#include "runtime/clock.h"
#include "tests/support/capture_stderr.h"
#include "tests/support/env.h"

namespace {

// A clock moved by hand, with 1000 ticks to the second, so one tick is a millisecond.
u64 fake_now = 1000;
u64 now_ticks() { return fake_now; }
u64 freq() { return 1000; }

// Each call counts as a frame, and the title changes only once a full second has passed since the
// last baseline.
TEST(TitleStats, OncePerSecondWithBenchLine) {
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
  SDL_Window* w = SDL_CreateWindow("start", 0, 0, 320, 240, 0);
  ASSERT_NE(w, nullptr);
  host::sdl_host.window = w;
  host::host_time.counter = now_ticks;
  host::host_time.frequency = freq;
  testsupport::set_env("PS2_BENCH", "1");
  ps2::run_state.frame = 4321;
  testsupport::StderrCapture cap;
  host::update_title_stats();  // baselines
  // 49 steps of 19 ms make 931 ms, still short of the second.
  for (int i = 0; i < 49; ++i) {
    fake_now += 19;
    host::update_title_stats();  // under a second: nothing yet
  }
  EXPECT_STREQ(SDL_GetWindowTitle(w), "start");
  fake_now = 1000 + 1000;  // one second after the first call
  host::update_title_stats();
  const std::string out = cap.text();
  const std::string title = SDL_GetWindowTitle(w);
  // The first call, the 49 in the loop and the last one are 51 calls in one second, hence 51.0.
  // The compared prefix stops before the CPU figure, which depends on the machine.
  EXPECT_EQ(title.rfind("Valdrosse \xE2\x80\x94 Ostrevin  51.0 fps  CPU ", 0), 0u) << title;
  EXPECT_NE(title.find("  audio 0 ms"), std::string::npos) << title;  // no device
  EXPECT_EQ(title.find("vu1 interpreted"), std::string::npos);
  // Compares the whole captured text, so the earlier calls must have written nothing.
  EXPECT_EQ(out, "[present-callback] f 4321 " + title + "\n");
  // The next second starts from the new baselines.
  fake_now += 2000;
  host::update_title_stats();
  // One call in two seconds gives 0.5; calls from the first second no longer count.
  EXPECT_EQ(std::string(SDL_GetWindowTitle(w)).rfind("Valdrosse \xE2\x80\x94 Ostrevin  0.5 fps", 0), 0u);
  host::sdl_host.window = nullptr;
  // Takes the fake clock out again, since host_time is shared with the rest of the program.
  host::use_sdl_time();
  SDL_DestroyWindow(w);
  SDL_Quit();
}

}  // namespace
