/*
 * Checks host functions whose results depend on their arguments alone, so nothing here calls
 * SDL_Init or opens a window. Most tests walk a table of inputs and expected results, with values
 * at and just past each limit. Results come back as return values or through reference parameters,
 * and for rejected input the tests also check what is left in those parameters or which default is
 * used. The window system records are filled in by hand, and which of them can be tested depends
 * on the drivers SDL was built with.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include <string>

#include "host/host_internal.h"

namespace {

// Both limits are inclusive: widths from 640 to 7680, heights from 448 to 4320. The text must
// match to its end, so a trailing "p" rejects an otherwise good size.
TEST(OutputSize, OnlyExactSizesInRangeApply) {
  struct Case {
    const char* text;
    bool applies;
    int w, h;
  } cases[] = {
      {"1920x1080", true, 1920, 1080}, {"640x448", true, 640, 448},   {"7680x4320", true, 7680, 4320},
      {"1920x1080p", false, 0, 0},     {"639x480", false, 0, 0},     {"1920x4321", false, 0, 0},
      {"1920", false, 0, 0},           {"7681x1000", false, 0, 0},   {"1000x447", false, 0, 0},
      {"", false, 0, 0},               {"x", false, 0, 0},           {"-640x-448", false, 0, 0},
  };
  for (const Case& c : cases) {
    // Neither number is a valid size, so a write to w or h before the text is rejected would show.
    int w = 11, h = 22;
    EXPECT_EQ(host::parse_output_size(c.text, w, h), c.applies) << c.text;
    if (c.applies) {
      EXPECT_EQ(w, c.w) << c.text;
      EXPECT_EQ(h, c.h) << c.text;
    } else {
      EXPECT_EQ(w, 11) << c.text;  // untouched
      EXPECT_EQ(h, 22) << c.text;
    }
  }
  int w = 0, h = 0;
  // A null text is rejected like a malformed one.
  EXPECT_FALSE(host::parse_output_size(nullptr, w, h));
}

// With both flags set the native size wins, so the wide flag matters only when native is off.
TEST(WindowSize, NativeOutputWinsThenWideThenDefault) {
  struct Case {
    bool native, wide;
    int w, h;
  } cases[] = {{true, true, 640, 448}, {true, false, 640, 448}, {false, true, 1280, 720}, {false, false, 960, 720}};
  for (const Case& c : cases) {
    int w = 0, h = 0;
    host::window_size_for(c.native, c.wide, w, h);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
  }
}

// 20 and 160 themselves are accepted. A value outside is not moved to the nearest limit: "19.9"
// gives the default 80, not 20, just as null and text without a number do.
TEST(PacerTarget, AcceptedOnlyInsideTwentyToOneSixty) {
  struct Case {
    const char* text;
    double ms;
  } cases[] = {{nullptr, 80.0}, {"200", 80.0}, {"20", 20.0}, {"160", 160.0}, {"19.9", 80.0},
               {"160.5", 80.0}, {"abc", 80.0}, {"45.5", 45.5}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(host::pacer_target_ms(c.text), c.ms) << (c.text ? c.text : "null");
  EXPECT_DOUBLE_EQ(192.0 * host::pacer_target_ms("20"), 3840.0);
}

// The frame rate keeps one decimal and the other figures none. 12.5 prints as 12 because an exact
// half rounds to the even digit, while 3.6 becomes 4 and 79.9 becomes 80.
TEST(Title, FormatsEveryFieldWithTheEmDash) {
  host::TitleValues v{59.94, 123.4, 12.5, 40.2, 7.0, 3.6, 512.4, 79.9, false, 0.0};
  EXPECT_EQ(host::title_text(v),
            "Valdrosse \xE2\x80\x94 Ostrevin  59.9 fps  CPU 123%  GPU 12%  idle emu 40% vu 7% gs 4%  RAM 512 MB  "
            "audio 80 ms");
  // The flag, not the rate, decides whether the last field appears.
  v.vu1_rose = true;
  v.vu1_rate = 1234.4;
  EXPECT_EQ(host::title_text(v),
            "Valdrosse \xE2\x80\x94 Ostrevin  59.9 fps  CPU 123%  GPU 12%  idle emu 40% vu 7% gs 4%  RAM 512 MB  "
            "audio 80 ms  vu1 interpreted 1234/s");
}

// 1e200 takes 201 digits without decimals, so the full text would run well past a thousand
// characters. It has to be cut at 255 with its beginning intact.
TEST(Title, HugeValuesStayInsideTheBuffer) {
  host::TitleValues v{1e200, 1e200, 1e200, 1e200, 1e200, 1e200, 1e200, 1e200, true, 1e200};
  const std::string t = host::title_text(v);
  EXPECT_LE(t.size(), 255u);
  EXPECT_EQ(t.rfind("Valdrosse", 0), 0u);
}

// The width passes through and the height is rounded down: 641 * 9 / 16 = 360.56 gives 360.
TEST(LogicalSize, FourThreeOrSixteenNine) {
  struct Case {
    u32 w;
    bool wide;
    int lw, lh;
  } cases[] = {{640, false, 640, 480}, {640, true, 640, 360}, {512, false, 512, 384}, {641, true, 641, 360}};
  for (const Case& c : cases) {
    int lw = 0, lh = 0;
    host::logical_size_for(c.w, c.wide, lw, lh);
    EXPECT_EQ(lw, c.lw);
    EXPECT_EQ(lh, c.lh);
  }
}

TEST(Descriptor, X11FillsDisplayAndWindow) {
  SDL_SysWMinfo info;
  SDL_zero(info);
  info.subsystem = SDL_SYSWM_X11;
#if defined(SDL_VIDEO_DRIVER_X11)
  int fake_display = 0;
  // The address of a plain int stands in for the display, so descriptor_from_wm may pass the
  // pointer on but must not read through it.
  info.info.x11.display = reinterpret_cast<Display*>(&fake_display);
  info.info.x11.window = 0x4200007;
  SurfaceDescriptor d{};
  ASSERT_TRUE(host::descriptor_from_wm(info, 1920, 1080, d));
  EXPECT_EQ(d.kind, 0u);
  EXPECT_EQ(d.p0, &fake_display);
  // The window is a number, not an address; it travels in the pointer field by a cast.
  EXPECT_EQ(d.p1, reinterpret_cast<void*>(0x4200007));
  EXPECT_EQ(d.p2, nullptr);
  EXPECT_EQ(d.p3, nullptr);
  EXPECT_EQ(d.pixel_width, 1920u);
  EXPECT_EQ(d.pixel_height, 1080u);
#else
  GTEST_SKIP() << "SDL built without X11";
#endif
}

TEST(Descriptor, OtherWindowSystemsGiveNone) {
  const SDL_SYSWM_TYPE others[] = {SDL_SYSWM_UNKNOWN, SDL_SYSWM_WAYLAND, SDL_SYSWM_COCOA, SDL_SYSWM_KMSDRM,
#if !defined(SDL_VIDEO_DRIVER_WINDOWS)
                                   SDL_SYSWM_WINDOWS,  // only a Windows build reads that record
#endif
                                   SDL_SYSWM_VIVANTE};
  // Each of these has to be refused through the return value, so a caller must check it before
  // using the descriptor.
  for (SDL_SYSWM_TYPE t : others) {
    SDL_SysWMinfo info;
    SDL_zero(info);
    info.subsystem = t;
    SurfaceDescriptor d{};
    d.kind = 99;
    EXPECT_FALSE(host::descriptor_from_wm(info, 10, 20, d)) << t;
  }
}

// Each mapped key sets one bit that no other key here shares, so taps can be combined with OR. A
// key without a mapping gives 0 and adds nothing.
TEST(KeyTaps, TableOfKeys) {
  struct Case {
    SDL_Scancode key;
    u16 bits;
  } cases[] = {
      {SDL_SCANCODE_UP, 0x0010},     {SDL_SCANCODE_DOWN, 0x0040}, {SDL_SCANCODE_LEFT, 0x0080},
      {SDL_SCANCODE_RIGHT, 0x0020},  {SDL_SCANCODE_Z, 0x4000},    {SDL_SCANCODE_X, 0x2000},
      {SDL_SCANCODE_A, 0x8000},      {SDL_SCANCODE_S, 0x1000},    {SDL_SCANCODE_Q, 0x0400},
      {SDL_SCANCODE_W, 0x0800},      {SDL_SCANCODE_1, 0x0100},    {SDL_SCANCODE_2, 0x0200},
      {SDL_SCANCODE_RETURN, 0x0008}, {SDL_SCANCODE_BACKSPACE, 0x0001}, {SDL_SCANCODE_F9, 0},
      {SDL_SCANCODE_3, 0},           {SDL_SCANCODE_SPACE, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(host::key_tap_bits(c.key), c.bits) << c.key;
}

// The 16-bit value takes the lowest bits and each following byte sits 8 bits higher, from 0x56 at
// bit 16 to 0xF0 at bit 56. Arguments of different values make a swapped pair visible.
TEST(PadPacking, FieldsInTheirBits) {
  EXPECT_EQ(host::pack_pad_state(0x1234, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0), 0xF0DEBC9A78561234ull);
}

}  // namespace
