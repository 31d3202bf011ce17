// Device bring-up on the private lavapipe driver: the backend rules and exit
// codes (in child processes), layer failures injected into a copy of the
// real function table, and what a successful start prints and creates.
#include <gtest/gtest.h>

#include <string>

#include "gpu/gpu.h"
#include "gpu/gpu_device.h"
#include "gs/gs.h"
#include "tests/support/capture_stderr.h"
#include "tests/support/env.h"

namespace {

using namespace ps2::gpu;
using testsupport::set_env;

// Covers the decision as a pure function. The results are 0 to go on, -1 to give up quietly so the
// caller can fall back, and otherwise the exit code: 2 invalid request, 3 no usable adapter, 4 no
// device, 5 wrong backend. Backend 4 is D3D12 and 6 is Vulkan; an adapter reporting 1 counts as
// none. A mismatch outranks a missing device: D3D12 requested, 6 found and no device gives 5. With
// nothing requested each failure is -1.
TEST(GpuBringupOutcome, DecisionTable) {
  using R = BackendRequest;
  struct Row {
    R req;
    bool adapter;
    u32 backend;
    bool device;
    i32 expected;
  };
  const Row rows[] = {
      {R::Unset, false, 0, false, -1}, {R::Auto, false, 0, false, 3},  {R::Vulkan, false, 0, false, 3},
      {R::D3D12, false, 0, false, 3},  {R::Unset, true, 1, true, -1},  {R::Vulkan, true, 1, true, 3},
      {R::Vulkan, true, 6, true, 0},   {R::Vulkan, true, 4, true, 5},  {R::D3D12, true, 6, true, 5},
      {R::D3D12, true, 4, true, 0},    {R::Auto, true, 4, true, 0},    {R::Auto, true, 6, true, 0},
      {R::Unset, true, 6, true, 0},    {R::Vulkan, true, 6, false, 4}, {R::Auto, true, 6, false, 4},
      {R::Unset, true, 6, false, -1},  {R::D3D12, true, 6, false, 5},  {R::Vulkan, true, 4, false, 5},
      {R::Invalid, true, 6, true, 2},
  };
  for (const Row& r : rows)
    EXPECT_EQ(gpu_bringup_outcome(r.req, r.adapter, r.backend, r.device), r.expected)
        << static_cast<int>(r.req) << " " << r.adapter << " " << r.backend << " " << r.device;
}

// Mode 0 returns false without making an instance.
TEST(GpuInitMode, ZeroCreatesNothing) {
  EXPECT_FALSE(gpu_init(0));
  EXPECT_EQ(gpu_mode(), 0u);
  EXPECT_EQ(gpu_device().instance, nullptr);
}

// Exit codes before any adapter or with none to be had.
TEST(GpuInitExit, BackendValuesThatEndTheProcess) {
  struct Row {
    const char* value;
    int code;
    // A regular expression matched against the child's stderr, which is why the brackets are
    // escaped.
    const char* line;
  };
  const Row rows[] = {
      {"D3D12", 2, "\\[gpu\\] invalid PS2_BACKEND=D3D12"},
      {"x", 2, "\\[gpu\\] invalid PS2_BACKEND=x"},
#ifndef _WIN32
      // Windows holds no empty variables: setting one to "" removes it.
      {"", 2, "\\[gpu\\] invalid PS2_BACKEND="},
#endif
      // On Windows without dxcompiler.dll and dxil.dll beside the program
      // there is no D3D12 adapter either.
      {"d3d12", 3, "\\[gpu\\] no adapter"},
  };
  for (const Row& r : rows) {
    EXPECT_EXIT(
        {
          set_env("PS2_BACKEND", r.value);
          gpu_init(1);
          std::exit(0);
        },
        testing::ExitedWithCode(r.code), r.line)
        << r.value;
  }
}

// The Vulkan loader reads VK_DRIVER_FILES when an instance is made.
TEST(GpuInitExit, NoVulkanDriverEndsTheProcess) {
  // "auto" counts as naming a backend, so it ends the process just as "vulkan" does. Leaving the
  // variable unset is what permits the fallback tested next.
  for (const char* value : {"auto", "vulkan"}) {
    EXPECT_EXIT(
        {
          set_env("PS2_BACKEND", value);
          set_env("VK_DRIVER_FILES", "/nonexistent/no_icd.json");
          gpu_init(1);
          std::exit(0);
        },
        testing::ExitedWithCode(3), "\\[gpu\\] no adapter")
        << value;
  }
}

// Goes through gs::init, the caller that turns a false gpu_init into the software renderer. Both
// variables are removed first, since a value left in the environment could name a backend or
// renderer.
TEST(GpuInitFallback, NoBackendNamedFallsBackToSoftware) {
  set_env("VK_DRIVER_FILES", "/nonexistent/no_icd.json");
  testsupport::unset_env("PS2_BACKEND");
  testsupport::unset_env("PS2_GS");
  testsupport::StderrCapture cap;
  ps2::gs::init();
  const std::string text = cap.text();
  EXPECT_NE(text.find("[gpu] no adapter\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[gs] WebGPU unavailable, using the software renderer\n"), std::string::npos) << text;
  EXPECT_EQ(gpu_mode(), 0u);
}

// A copy of the real table with one entry replaced.
WebGpuApi g_injected;
// What lying_info reports as the backend; inject() sets it.
u32 g_fake_backend = 0;
// The real function behind lying_info. inject() must store it before the table is used.
uint32_t (*g_real_info)(WGPUAdapter, WGPUAdapterInfo*) = nullptr;

using HandleCb = void (*)(uint32_t, void*, WGPUStringView, void*, void*);

// Runs the callback at once, before returning, with status 3, a null device and the 8-character
// message the tests look for. The cast spells the status as an integer and the device as void*, so
// HandleCb must keep the same parameter order as the library's callback.
WGPUFuture failing_device(WGPUAdapter, const WGPUDeviceDescriptor*, WGPURequestDeviceCallbackInfo info) {
  reinterpret_cast<HandleCb>(info.callback)(3, nullptr, WGPUStringView{"injected", 8}, info.userdata1,
                                            info.userdata2);
  return WGPUFuture{0};
}

// Lets the real call fill in the adapter info and then replaces just the backend type, so the name
// and the other fields stay genuine.
uint32_t lying_info(WGPUAdapter a, WGPUAdapterInfo* info) {
  const uint32_t s = g_real_info(a, info);
  info->backendType = g_fake_backend;
  return s;
}

WGPUInstance no_instance(const WGPUInstanceDescriptor*) { return nullptr; }

enum class Inject { Device, Backend, Instance };

// Replaces one entry in a copy of the real table and installs the copy. It has to run before
// gpu_init. The copy is a global because the installed pointer is still used after this function
// returns. A failed ASSERT here leaves only inject(), not the test that called it.
void inject(Inject what, u32 backend = 0) {
  const WebGpuApi* real = webgpu();
  ASSERT_NE(real, nullptr) << "the WebGPU library did not load (scripts/gpu_deps.sh installs it)";
  g_injected = *real;
  switch (what) {
    case Inject::Device: g_injected.wgpuAdapterRequestDevice = failing_device; break;
    case Inject::Backend:
      g_real_info = real->wgpuAdapterGetInfo;
      g_fake_backend = backend;
      g_injected.wgpuAdapterGetInfo = lying_info;
      break;
    case Inject::Instance: g_injected.wgpuCreateInstance = no_instance; break;
  }
  gpu_set_api(&g_injected);
}

// The whole start-up runs with one lying or failing call. A reported backend of 4 contradicts the
// "vulkan" request and exits with 5, while 1 is treated as having no adapter and exits with 3.
TEST(GpuInitInjected, FailuresWithABackendNamedEndTheProcess) {
  struct Row {
    Inject what;
    u32 backend;
    int code;
    const char* line;
  };
  const Row rows[] = {
      {Inject::Device, 0, 4, "\\[gpu\\] device: injected"},
      {Inject::Backend, 4, 5, "\\[gpu\\] requested backend mismatch"},
      {Inject::Backend, 1, 3, "\\[gpu\\] no adapter"},
  };
  for (const Row& r : rows) {
    EXPECT_EXIT(
        {
          set_env("PS2_BACKEND", "vulkan");
          inject(r.what, r.backend);
          gpu_init(1);
          std::exit(0);
        },
        testing::ExitedWithCode(r.code), r.line)
        << r.code;
  }
}

// The same device failure as above, but with no backend named it returns false instead of exiting.
// The adapter line is still printed, because the adapter was found before the device failed.
TEST(GpuInitInjected, NoDeviceWithoutABackendNamedIsFalse) {
  testsupport::unset_env("PS2_BACKEND");
  inject(Inject::Device);
  testsupport::StderrCapture cap;
  EXPECT_FALSE(gpu_init(2));
  const std::string text = cap.text();
  EXPECT_NE(text.find("[gpu] backend=6 "), std::string::npos) << text;
  EXPECT_NE(text.find("[gpu] device: injected\n"), std::string::npos) << text;
  EXPECT_EQ(gpu_mode(), 0u);
}

// A missing instance is handled apart from a missing adapter: it returns false without output,
// even though a backend is named.
TEST(GpuInitInjected, NoInstanceIsFalseWithoutALine) {
  set_env("PS2_BACKEND", "vulkan");
  inject(Inject::Instance);
  testsupport::StderrCapture cap;
  EXPECT_FALSE(gpu_init(1));
  EXPECT_EQ(cap.text(), "");
  EXPECT_EQ(gpu_mode(), 0u);
}

TEST(GpuInitDevice, StartsOnVulkanWithEveryPipelineAndItsLines) {
  set_env("PS2_BACKEND", "vulkan");
  set_env("PS2_GPU_DECODE_BATCH", "on");
  set_env("PS2_GPU_CLUT_O1B", "on");
  set_env("PS2_GPU_CLUT_O1B_WAYS", "7");
  testsupport::StderrCapture cap;
  ASSERT_TRUE(gpu_init(1));
  const std::vector<std::string> lines = cap.lines();
  ASSERT_GE(lines.size(), 3u);
  // Matches a prefix only, since the rest of the line depends on the driver.
  EXPECT_EQ(lines[0].rfind("[gpu] backend=6 llvmpipe", 0), 0u) << lines[0];
  // The batched decode builds on this device, so no "unavailable" line.
  const std::vector<std::string> tail(lines.end() - 2, lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{
                      "[o1c] decode_batch=on max_jobs=64 words=1024",
                      "[o1b] mode=on ways=7 model_bytes=1349376",
                  }));
  for (const auto& l : lines) EXPECT_EQ(l.find("[gpu] error"), std::string::npos) << l;

  const GpuDevice& d = gpu_device();
  EXPECT_EQ(gpu_mode(), 1u);
  EXPECT_EQ(d.scale, 1u);
  for (int i = 0; i < kPipeCount; ++i) EXPECT_NE(d.pipelines[i], nullptr) << kGpuPipelineNames[i];
  EXPECT_NE(d.decode_batch, nullptr);
  EXPECT_NE(d.bind_group, nullptr);
  EXPECT_EQ(d.data_size, 4u << 20);
  EXPECT_EQ(d.params_size, 65536u);
  // 128 tiles of 16 pixels per side, one counter for each.
  EXPECT_EQ(d.tile_count.size(), 128u * 128u);
  EXPECT_EQ(d.cache_cpu.size(), 4194304u);
  EXPECT_EQ(d.sizes.tables_bytes, 45056u * 4);

  // A later device error is printed with its type and the run goes on.
  testsupport::StderrCapture err;
  WGPUBufferDescriptor bad{};
  // WebGPU allows map-read usage together with copy-destination only, so adding storage makes this
  // descriptor invalid and raises a validation error.
  bad.usage = wgpu_enum::kBufferMapRead | wgpu_enum::kBufferStorage;
  bad.size = 64;
  WGPUBuffer b = d.api->wgpuDeviceCreateBuffer(d.device, &bad);
  // The error need not arrive within the create call itself, so the device is polled a few times
  // before the text is read.
  for (int i = 0; i < 10; ++i) gpu_device_poll(false);
  const std::string text = err.text();
  EXPECT_NE(text.find("[gpu] error 2: "), std::string::npos) << text;
  // An invalid buffer can still come back as a non-null handle, which has to be released like any
  // other.
  if (b) d.api->wgpuBufferRelease(b);
  gpu_wait_idle();
}

// "ON" is not the exact word "on", so batching stays off. The ways value is ignored while its
// model is off, and the line shows the default of 32.
TEST(GpuInitDevice, DefaultsPrintTheOffLinesWhateverTheWays) {
  set_env("PS2_BACKEND", "vulkan");
  set_env("PS2_GPU_DECODE_BATCH", "ON");
  set_env("PS2_GPU_CLUT_O1B_WAYS", "7");
  set_env("PS2_SCALE", "2");
  testsupport::StderrCapture cap;
  ASSERT_TRUE(gpu_init(2));
  const std::vector<std::string> lines = cap.lines();
  ASSERT_GE(lines.size(), 3u);
  const std::vector<std::string> tail(lines.end() - 2, lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"[o1c] decode_batch=off max_jobs=64 words=1024",
                                            "[o1b] mode=off ways=32 model_bytes=0"}));
  const GpuDevice& d = gpu_device();
  EXPECT_EQ(gpu_mode(), 2u);
  EXPECT_EQ(d.scale, 2u);
  // Scale 2 doubles both sides: 4 MiB becomes 16 MiB, and 128 tiles per side become 256.
  EXPECT_EQ(d.sizes.vram_bytes, 16u << 20);
  EXPECT_EQ(d.readback_size, 16u << 20);
  EXPECT_EQ(d.tile_count.size(), 256u * 256u);
}

// Asking for an audit without a frame, or with a path that cannot be created, must stop the
// program at start-up. The empty pattern accepts any output, so these rows check just that the
// child dies.
TEST(GpuInitDevice, AuditWithoutItsFrameOrFileAborts) {
  struct Row {
    const char* path;
    const char* frame;
  };
  for (const Row& r : {Row{"/tmp/tarnvik_gpu_audit_test.bin", nullptr}, Row{"/nonexistent/dir/audit.bin", "3"}}) {
    EXPECT_DEATH(
        {
          set_env("PS2_BACKEND", "vulkan");
          set_env("PS2_GPU_CLUT_AUDIT", r.path);
          if (r.frame) set_env("PS2_GPU_CLUT_AUDIT_FRAME", r.frame);
          gpu_init(1);
        },
        "")
        << r.path;
  }
}

}  // namespace
