// The audio sink against SDL's disk driver: what the game queues is what the
// device plays.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/host_internal.h"
#include "spu2/spu2.h"
#include "tests/support/capture_stderr.h"
#include "tests/support/env.h"
#include "tests/support/files.h"

namespace {

// This program's own folder for SDL's disk files, gone when it ends.
struct Scratch {
  std::filesystem::path dir = testsupport::make_temp_dir("tarnvik-audio-");
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

std::string disk_file(const char* name) {
  static Scratch s;
  return (s.dir / (std::string(name) + ".raw")).string();
}

std::vector<u8> read_all(const std::string& path) {
  std::vector<u8> out;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  u8 buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return out;
}

// Starts the host with the disk driver writing to `path`.
void start_host(const std::string& path, std::string* log = nullptr) {
  testsupport::set_env("SDL_AUDIODRIVER", "disk");
  testsupport::set_env("SDL_DISKAUDIOFILE", path.c_str());
  testsupport::StderrCapture cap;
  ASSERT_TRUE(init_sdl_host(false));
  if (log) *log = cap.text();
}

// Lets the device play what is queued: until the file holds `bytes` beyond
// its leading silence (bounded, for a loaded machine).
void drain(const std::string& path, std::size_t bytes) {
  for (int i = 0; i < 1000; ++i) {
    const std::vector<u8> f = read_all(path);
    std::size_t start = 0;
    while (start < f.size() && f[start] == 0) ++start;
    if (start < f.size() && f.size() - start >= bytes + 4096) return;
    SDL_Delay(5);
  }
}

TEST(AudioSink, DeviceFileHoldsTheQueuedPcmByteForByte) {
  const std::string path = disk_file("exact");
  std::string log;
  start_host(path, &log);
  ASSERT_NE(host::sdl_host.audio_device, 0u);
  ASSERT_TRUE(static_cast<bool>(spu2_sink()));
  // The disk driver's one warning is all SDL says.
  EXPECT_NE(log.find("CRITICAL: You are using the SDL disk i/o audio driver!"), std::string::npos);
  EXPECT_NE(log.find("[input] SDL joysticks=0\n"), std::string::npos);
  // A pattern that silence cannot imitate: no zero sample anywhere.
  std::vector<i16> pcm(2 * 32 * 100);
  for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<i16>(1 + (i * 7919) % 30000);
  // Queued while paused, so a loaded machine cannot drain the queue between
  // two batches and play silence inside the pattern.
  SDL_PauseAudioDevice(host::sdl_host.audio_device, 1);
  for (int batch = 0; batch < 100; ++batch) spu2_sink()(pcm.data() + batch * 64, 32);
  SDL_PauseAudioDevice(host::sdl_host.audio_device, 0);
  drain(path, pcm.size() * 2);
  SDL_CloseAudioDevice(host::sdl_host.audio_device);
  const std::vector<u8> file = read_all(path);
  const u8* want = reinterpret_cast<const u8*>(pcm.data());
  const std::size_t n = pcm.size() * 2;
  ASSERT_GE(file.size(), n);
  std::size_t start = 0;
  while (start < file.size() && file[start] == 0) ++start;  // silence before the first batch
  ASSERT_LE(start + n, file.size());
  EXPECT_EQ(0, std::memcmp(file.data() + start, want, n));
  for (std::size_t i = start + n; i < file.size(); ++i) ASSERT_EQ(file[i], 0) << i;
  std::remove(path.c_str());
}

TEST(AudioSink, BatchAbove96000QueuedBytesIsDropped) {
  const std::string path = disk_file("drop");
  start_host(path);
  const SDL_AudioDeviceID dev = host::sdl_host.audio_device;
  ASSERT_NE(dev, 0u);
  SDL_PauseAudioDevice(dev, 1);  // nothing leaves the queue meanwhile
  SDL_ClearQueuedAudio(dev);
  std::vector<i16> big(96000 / 2, 1), batch(64, 2);
  host::sdl_audio_sink(big.data(), 96000 / 4);
  ASSERT_EQ(SDL_GetQueuedAudioSize(dev), 96000u);
  host::sdl_audio_sink(batch.data(), 32);  // 96000 queued: still taken
  EXPECT_EQ(SDL_GetQueuedAudioSize(dev), 96128u);
  host::sdl_audio_sink(batch.data(), 32);  // above 96000: dropped
  EXPECT_EQ(SDL_GetQueuedAudioSize(dev), 96128u);
  SDL_CloseAudioDevice(dev);
  std::remove(path.c_str());
}

TEST(AudioSink, ToneKeepsItsFrequency) {
  if (testsupport::run_command("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox missing";
  const std::string path = disk_file("tone");
  start_host(path);
  std::vector<i16> pcm(2 * 48000 / 4);  // 250 ms of 1 kHz
  for (std::size_t i = 0; i < pcm.size() / 2; ++i)
    pcm[2 * i] = pcm[2 * i + 1] = static_cast<i16>(12000 * std::sin(2 * std::numbers::pi * 1000.0 * i / 48000.0));
  for (std::size_t f = 0; f + 32 <= pcm.size() / 2; f += 32) spu2_sink()(pcm.data() + 2 * f, 32);
  drain(path, pcm.size() * 2);
  SDL_CloseAudioDevice(host::sdl_host.audio_device);
  // sox measures the tone alone: the silence around it is cut off first.
  std::vector<u8> file = read_all(path);
  std::size_t a = 0, b = file.size();
  while (a < b && file[a] == 0) ++a;
  while (b > a && file[b - 1] == 0) --b;
  a &= ~std::size_t{3};
  b = (b + 3) & ~std::size_t{3};
  const std::string cut = path + ".cut";
  std::FILE* out = std::fopen(cut.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(file.data() + a, 1, b - a, out);
  std::fclose(out);
  const std::string cmd = "sox -t raw -r 48000 -e signed -b 16 -c 2 " + cut + " -n remix 1 stat 2>&1";
  const std::string text = testsupport::command_output(cmd);
  std::remove(cut.c_str());
  const std::size_t at = text.find("Rough   frequency:");
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_NEAR(std::atof(text.c_str() + at + 18), 1000.0, 10.0) << text;
  EXPECT_NEAR(static_cast<double>(b - a), pcm.size() * 2.0, 8.0);
  std::remove(path.c_str());
}

TEST(AudioSink, DeviceFailureGivesASilentRun) {
  testsupport::StderrCapture cap;
  testsupport::set_env("SDL_AUDIODRIVER", "disk");
  testsupport::set_env("SDL_DISKAUDIOFILE", "/nonexistent/tarnvik/audio.raw");
  ASSERT_TRUE(init_sdl_host(false));
  EXPECT_EQ(host::sdl_host.audio_device, 0u);
  EXPECT_FALSE(static_cast<bool>(spu2_sink()));
  const std::string log = cap.text();
  EXPECT_EQ(log.rfind("[p61] native VU1 program 11C4016D7C80A620 registered\n", 0), 0u);
  EXPECT_EQ(log.find("SDL: "), std::string::npos);
}

}  // namespace
