// Encoding and submission against a spy layer: what reaches the command
// encoder, in which order, and the book-keeping around it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/capture_stderr.h"
#include "gpu/gpu.h"
#include "gpu/gpu_device.h"
#include "tests/gpu/gpu_spy_layer.h"
#include "tests/support/env.h"

namespace {

using namespace ps2::gpu;

// Drives the GPU submission code against a spy that records encoder and queue calls by name and
// arguments, then checks those records and the fields of the global device. Submit resets that
// device and installs the spy; TimeStats adds timestamp handles, and Profile adds an output file
// and a frame window, so each derived SetUp runs its base first. A typical test pushes params and
// dispatches, submits, then reads the recorded calls back. DeviceSubmit skips the spy and checks
// timing and profile output on a real Vulkan device.
class Submit : public testing::Test {
 protected:
  void SetUp() override {
    // The reset must come before the install, or it would wipe what the spy put into the device.
    // The pointer d stays good through later resets because assignment replaces the contents of
    // the global object, not the object.
    gpu_device() = GpuDevice{};
    gpuspy::install(gpu_device());
    d = &gpu_device();
  }
  void TearDown() override {
    // Closed before the reset below, which drops the only pointer to the file held here. Profile
    // relies on this for its temporary file.
    if (d->profile_file) std::fclose(d->profile_file);
    gpu_device() = GpuDevice{};
  }
  // Queues one default params block and returns its index; indices start at 0 after a reset or a
  // submission and rise by one per push.
  u32 slot() { return gpu_push_params(GpuParams{}); }
  // SetPipeline calls as pipeline indices (-2 for decode_batch).
  std::vector<int> pipelines_set() {
    std::vector<int> out;
    for (const auto& c : gpuspy::calls_named("SetPipeline")) {
      // Stays -1 if the recorded handle matches no known pipeline, so an unexpected one shows up
      // in the comparison instead of being dropped.
      int idx = -1;
      for (int i = 0; i < kPipeCount; ++i)
        if (gpuspy::value_of(d->pipelines[i]) == c.args[0]) idx = i;
      if (gpuspy::value_of(d->decode_batch) == c.args[0]) idx = -2;
      out.push_back(idx);
    }
    return out;
  }
  GpuDevice* d = nullptr;
};

// Six dispatches give four SetPipeline calls: the second raster and the second resolve reuse what
// is set, while the later raster sets its pipeline again because resolve came between. All six
// share one pass.
TEST_F(Submit, PipelineIsSetOnlyWhenItChanges) {
  const u32 s = slot();
  for (i32 p : {kPipeRaster, kPipeRaster, kPipeResolve, kPipeResolve, kPipeRaster, kPipeSnapshot})
    gpu_push_dispatch({p, 1, 1, s, 1});
  gpu_submit(nullptr);
  EXPECT_EQ(pipelines_set(), (std::vector<int>{kPipeRaster, kPipeResolve, kPipeRaster, kPipeSnapshot}));
  EXPECT_EQ(gpuspy::count("Dispatch"), 6u);
  EXPECT_EQ(gpuspy::count("BeginComputePass"), 1u);
  EXPECT_EQ(gpuspy::count("Submit"), 1u);
}

// A decode record with z = 1 uses the plain decode pipeline, z = 2 or 3 the batch one. The two
// batch records are neighbours, so four dispatches need three SetPipeline calls, and z still
// reaches Dispatch as the third group count.
TEST_F(Submit, DecodeRecordsPickTheirPipelineByZ) {
  struct Row {
    u32 z;
    int expected;
  };
  const Row rows[] = {{1, kPipeDecode}, {2, -2}, {3, -2}, {1, kPipeDecode}};
  for (const Row& r : rows) gpu_push_dispatch({kPipeDecode, 4, 1, 0, r.z});
  gpu_submit(nullptr);
  EXPECT_EQ(pipelines_set(), (std::vector<int>{kPipeDecode, -2, kPipeDecode}));
  const auto disp = gpuspy::calls_named("Dispatch");
  ASSERT_EQ(disp.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(disp[i].args, (std::vector<uint64_t>{4, 1, rows[i].z})) << i;
  // Batched decodes count under decode.
  EXPECT_EQ(d->stats.dispatches[kPipeDecode], 4u);
}

TEST_F(Submit, EachDispatchBindsItsParamsSlotByDynamicOffset) {
  for (u32 i = 0; i < 3; ++i) slot();
  gpu_push_dispatch({kPipeRaster, 7, 2, 2, 1});
  gpu_push_dispatch({kPipeRaster, 1, 1, 0, 1});
  gpu_submit(nullptr);
  const auto bg = gpuspy::calls_named("SetBindGroup");
  ASSERT_EQ(bg.size(), 2u);
  // Arguments are group index, group handle, number of dynamic offsets and the offset itself. A
  // params slot takes 256 bytes, so slot 2 lies at 512 and slot 0 at 0.
  EXPECT_EQ(bg[0].args, (std::vector<uint64_t>{0, gpuspy::value_of(d->bind_group), 1, 512}));
  EXPECT_EQ(bg[1].args[3], 0u);
  // The arenas went to their buffers before the pass.
  const auto writes = gpuspy::calls_named("WriteBuffer");
  ASSERT_EQ(writes.size(), 1u);  // the data arena is empty
  EXPECT_EQ(writes[0].args, (std::vector<uint64_t>{gpuspy::value_of(d->params), 0, 3 * 256}));
}

TEST_F(Submit, ASlotAlreadyBoundInThePassIsNotBoundAgain) {
  // Slots per dispatch, and whether that dispatch binds: a pipeline change
  // keeps the binding; the next submission's pass starts unbound.
  struct Row {
    i32 pipeline;
    u32 slot;
    bool binds;
  };
  // Expected offsets in this pass are 256, 0, 256: slot 1 binds once for three dispatches across a
  // pipeline change, then slot 0 replaces it and slot 1 has to be bound again.
  const Row rows[] = {{kPipeSnapshot, 1, true}, {kPipeSnapshot, 1, false}, {kPipeRaster, 1, false},
                      {kPipeRaster, 0, true},   {kPipeRaster, 1, true},    {kPipeRaster, 1, false}};
  for (u32 i = 0; i < 2; ++i) slot();
  for (const Row& r : rows) gpu_push_dispatch({r.pipeline, 1, 1, r.slot, 1});
  gpu_submit(nullptr);
  std::vector<uint64_t> offsets, expected;
  for (const auto& c : gpuspy::calls_named("SetBindGroup")) offsets.push_back(c.args[3]);
  for (const Row& r : rows)
    if (r.binds) expected.push_back(r.slot * 256u);
  EXPECT_EQ(offsets, expected);
  EXPECT_EQ(gpuspy::count("Dispatch"), 6u);

  gpuspy::spy().calls.clear();
  slot();
  slot();
  // Slot 1 was also the last one bound in the previous pass, so this catches a remembered slot
  // that wrongly survives into a new pass.
  gpu_push_dispatch({kPipeRaster, 1, 1, 1, 1});
  gpu_submit(nullptr);
  const auto again = gpuspy::calls_named("SetBindGroup");
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].args[3], 256u);
}

// Pending data words alone do not cause a submission. They stay queued for the next one that has
// dispatches, so the arena must not be cleared on this early exit.
TEST_F(Submit, NothingHappensWithoutDispatchesOrView) {
  d->data_words.assign(10, 1);
  gpu_submit(nullptr);
  EXPECT_TRUE(gpuspy::spy().calls.empty());
  EXPECT_EQ(d->submit_counter, 0u);
  EXPECT_EQ(d->data_words.size(), 10u);
}

// Each field starts at a non-default value so that the reset is visible. The 100 data words go out
// first as 400 bytes, followed by the single params slot.
TEST_F(Submit, ASubmissionClearsTheListsAndCountsItself) {
  d->data_words.assign(100, 7);
  d->clut_loads_since_submit = 3;
  d->decoded_cursor = 99;
  d->profile_records.push_back({0, {}});
  gpu_push_dispatch({kPipeUpload, 1, 1, slot(), 1});
  gpu_submit(nullptr);
  EXPECT_TRUE(d->dispatch_list.empty());
  EXPECT_TRUE(d->params_list.empty());
  EXPECT_TRUE(d->data_words.empty());
  EXPECT_TRUE(d->profile_records.empty());
  EXPECT_EQ(d->submit_counter, 1u);
  EXPECT_EQ(d->clut_loads_since_submit, 0u);
  EXPECT_EQ(d->decoded_cursor, 0u);
  EXPECT_EQ(d->stats.submits, 1u);
  EXPECT_EQ(d->stats.compute_submits, 1u);
  const auto writes = gpuspy::calls_named("WriteBuffer");
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].args, (std::vector<uint64_t>{gpuspy::value_of(d->data), 0, 400}));
}

TEST_F(Submit, StatsLineNamesEveryPipelineInOrder) {
  // Three rasters here and one in the second submission give the total of 4, which shows that the
  // counts add up across submissions.
  const i32 seq[] = {kPipeUpload, kPipeRaster, kPipeRaster, kPipeResolve, kPipeDecode, kPipeSnapshot, kPipeRaster};
  for (i32 p : seq) gpu_push_dispatch({p, 1, 1, 0, 1});
  gpu_submit(nullptr);
  gpu_push_dispatch({kPipeRaster, 1, 1, 0, 1});
  gpu_submit(nullptr);
  testsupport::StderrCapture cap;
  gpu_report_stats();
  const std::vector<std::string> lines = cap.lines();
  // The model and decode lines come first, in this order; the dispatch line last.
  const char* const heads[] = {"[o1a] ", "[o1b] ", "[dec] ", "[o1c] "};
  ASSERT_EQ(lines.size(), 5u) << cap.text();
  // A search with rfind from position 0 can match only at the start of the line, so this is a
  // prefix test.
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(lines[i].rfind(heads[i], 0), 0u) << lines[i];
  EXPECT_EQ(lines[4],
            "[gpu] 2 submits, dispatches: upload 1 copy_read 0 copy_write 0 load_clut 0 display 0 raster 4 "
            "resolve 1 snapshot 1 decode 1");
}

TEST_F(Submit, RebindGrowsBuffersAndRecreatesTheBindGroupOnlyOnGrowth) {
  struct Row {
    size_t data_words;
    size_t params_slots;
    uint64_t data_bytes;
    uint64_t params_bytes;
    bool new_group;
  };
  // The rows build on each other, since buffer sizes carry over. 1,048,576 words are exactly 4
  // MiB, and one more word forces 8 MiB. In the last row 5 << 20 words need 20 MiB, more than the
  // doubled 16 MiB, so the need decides the size. For params, 256 slots of 256 bytes fill 65,536
  // bytes and slot 257 doubles that.
  const Row rows[] = {
      {0, 0, 4u << 20, 65536, true},          // first: both created
      {1000, 10, 4u << 20, 65536, false},     // fits
      {1048576, 256, 4u << 20, 65536, false}, // exactly full
      {1048577, 256, 8u << 20, 65536, true},  // data doubles
      {1048577, 257, 8u << 20, 131072, true}, // params doubles
      {5u << 20, 257, 20u << 20, 131072, true},  // rounded up past double
  };
  for (const Row& r : rows) {
    d->data_words.assign(r.data_words, 0);
    d->params_list.assign(r.params_slots, GpuParams{});
    const size_t before = gpuspy::count("CreateBindGroup");
    gpu_rebind();
    EXPECT_EQ(d->data_size, r.data_bytes) << r.data_words;
    EXPECT_EQ(d->params_size, r.params_bytes) << r.params_slots;
    EXPECT_EQ(gpuspy::count("CreateBindGroup") - before, r.new_group ? 1u : 0u) << r.data_words;
  }
  // The group binds params as one 256-byte slot and data whole.
  const auto last = gpuspy::calls_named("CreateBindGroup").back();
  // Binding sizes start at argument 1, so the second number in each index is the binding: 2 is
  // params, 3 is data.
  EXPECT_EQ(last.args[1 + 2], 256u);
  EXPECT_EQ(last.args[1 + 3], 20u << 20);
  EXPECT_EQ(last.args[1 + 0], 4u << 20);
}

// Turns timestamps on with made-up handles, which serve only as values for the spy to record. The
// tick pairs come from the spy's mapped list.
class TimeStats : public Submit {
 protected:
  void SetUp() override {
    Submit::SetUp();
    d->timestamps = true;
    d->ts_set = reinterpret_cast<WGPUQuerySet>(gpuspy::handle_of(0x77));
    d->ts_resolve = reinterpret_cast<WGPUBuffer>(gpuspy::handle_of(0x78));
    d->ts_read = reinterpret_cast<WGPUBuffer>(gpuspy::handle_of(0x79));
  }
  void one() {
    gpu_push_dispatch({kPipeRaster, 1, 1, 0, 1});
    gpu_submit(nullptr);
  }
  // The first argument recorded for BeginComputePass is 1 when the pass writes timestamps.
  bool measured_last() {
    return gpuspy::calls_named("BeginComputePass").back().args[0] == 1;
  }
};

// Follows one pair through its stages: measured and mapped, pending, ready after a poll, read by
// the next submission. While a map is pending no second measurement starts, because the readback
// is still in use.
TEST_F(TimeStats, ZeroUntilTheFirstPairIsRead) {
  gpuspy::spy().deliver_on_poll = false;
  gpuspy::spy().mapped = {1000, 3000};
  one();
  EXPECT_TRUE(measured_last());
  EXPECT_EQ(gpuspy::count("ResolveQuerySet"), 1u);
  EXPECT_EQ(gpuspy::count("MapAsync"), 1u);
  EXPECT_TRUE(d->ts_pending);
  GpuTimeStats t = gpu_time_stats();
  EXPECT_EQ(t.gpu_ms, 0.0);
  EXPECT_EQ(t.submissions, 0.0);

  // Still in flight: this one is not measured.
  one();
  EXPECT_FALSE(measured_last());
  EXPECT_EQ(gpu_time_stats().submissions, 0.0);

  // Delivered inside the next poll; read at the following submission.
  gpuspy::spy().deliver_on_poll = true;
  gpu_device_poll(false);
  EXPECT_TRUE(d->ts_ready);
  EXPECT_EQ(gpu_time_stats().submissions, 0.0);
  one();
  EXPECT_TRUE(measured_last());
  t = gpu_time_stats();
  EXPECT_EQ(t.submissions, 3.0);
  // The one pair read spans 3000 - 1000 = 2000 ticks, taken as nanoseconds. It stands for all
  // three submissions, including the unmeasured one, giving 0.006 ms.
  EXPECT_DOUBLE_EQ(t.gpu_ms, 3.0 * 2000.0 / 1e6);
}

TEST_F(TimeStats, AFailedMapLosesTheSampleAndFreesTheNextMeasure) {
  gpuspy::spy().map_status = wgpu_enum::kMapError;
  one();  // measured; the map fails inside the submission's own poll
  EXPECT_FALSE(d->ts_pending);
  EXPECT_FALSE(d->ts_ready);
  one();
  EXPECT_TRUE(measured_last());
  EXPECT_EQ(gpu_time_stats().submissions, 0.0);
}

// The end tick is below the begin tick, and an unsigned difference would be huge, so the pair is
// dropped. The second submission is needed because that is when the first one's pair is read.
TEST_F(TimeStats, ABackwardsPairIsNotASample) {
  gpuspy::spy().mapped = {5000, 4000};
  one();
  one();
  EXPECT_EQ(d->ts_samples, 0u);
  EXPECT_EQ(gpu_time_stats().gpu_ms, 0.0);
}

class Profile : public TimeStats {
 protected:
  void SetUp() override {
    TimeStats::SetUp();
    d->profile_file = std::tmpfile();
    // The end is exclusive: frame 5 is profiled, frames 4 and 6 are not.
    d->profile_first = 5;
    d->profile_end = 6;
    d->frame_counter = 5;
  }
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    // Flushing and rewinding let the same stream that was written be read from its start.
    std::fflush(d->profile_file);
    std::rewind(d->profile_file);
    char buf[512];
    while (std::fgets(buf, sizeof buf, d->profile_file)) out.emplace_back(buf);
    return out;
  }
};

// Profiling gives every dispatch its own pass, and only the first 2048 passes carry timestamps,
// two queries each, hence 4096. The other 952 still run but get no output line.
TEST_F(Profile, AFrameOf3000DispatchesTimesTheFirst2048) {
  std::vector<uint64_t> ticks(2 * 2048);
  for (size_t i = 0; i < 2048; ++i) ticks[2 * i] = 100 * i, ticks[2 * i + 1] = 100 * i + i % 7;
  ticks[2 * 5 + 1] = 0;  // end before begin prints 0
  gpuspy::spy().mapped = ticks;
  // Even indices are decodes and odd ones rasters; index 4 alone has z = 2, so its line must say
  // decode_batch. The index doubles as the x count, which ties each line to its dispatch.
  for (u32 i = 0; i < 3000; ++i) gpu_push_dispatch({i % 2 ? kPipeRaster : kPipeDecode, i, 2, 0, i == 4 ? 2u : 1u});
  d->profile_records.push_back({3, {1, 2, 3, 4, 5, 6, 7, 8}});
  gpu_submit(nullptr);

  EXPECT_EQ(gpuspy::count("BeginComputePass"), 3000u);
  size_t timed = 0;
  for (const auto& c : gpuspy::calls_named("BeginComputePass")) timed += c.args[0];
  EXPECT_EQ(timed, 2048u);
  const auto resolve = gpuspy::calls_named("ResolveQuerySet");
  ASSERT_EQ(resolve.size(), 1u);
  EXPECT_EQ(resolve[0].args[2], 4096u);
  const auto qs = gpuspy::calls_named("CreateQuerySet");
  ASSERT_EQ(qs.size(), 1u);
  EXPECT_EQ(qs[0].args[1], 4096u);

  const auto l = lines();
  ASSERT_EQ(l.size(), 2048u);
  // A line holds frame, dispatch index, pipeline name, ticks, x and y. The eight values of a
  // profile record follow on the line whose index the record names, here 3.
  EXPECT_EQ(l[0], "5 0 decode 0 0 2\n");
  EXPECT_EQ(l[1], "5 1 raster 1 1 2\n");
  EXPECT_EQ(l[3], "5 3 raster 3 3 2 1 2 3 4 5 6 7 8\n");
  EXPECT_EQ(l[4], "5 4 decode_batch 4 4 2\n");
  EXPECT_EQ(l[5], "5 5 raster 0 5 2\n");
  // The ticks for index 2047 are 2047 % 7 = 3.
  EXPECT_EQ(l[2047], "5 2047 raster 3 2047 2\n");
  // Profiled submissions are not counted.
  EXPECT_EQ(d->stats.submits, 0u);
  EXPECT_EQ(d->stats.dispatches[kPipeRaster], 0u);
  EXPECT_TRUE(d->dispatch_list.empty());
}

TEST_F(Profile, OutsideTheWindowOrWithoutTimestampsTheNormalPathRuns) {
  struct Row {
    u64 frame;
    bool timestamps;
  };
  // One frame before the window, one at its exclusive end, and one inside it but without
  // timestamps. In each case both dispatches share a single pass and the submission counts in the
  // stats.
  for (const Row& r : {Row{4, true}, Row{6, true}, Row{5, false}}) {
    d->frame_counter = r.frame;
    d->timestamps = r.timestamps;
    gpuspy::spy().calls.clear();
    gpu_push_dispatch({kPipeRaster, 1, 1, 0, 1});
    gpu_push_dispatch({kPipeRaster, 1, 1, 0, 1});
    gpu_submit(nullptr);
    EXPECT_EQ(gpuspy::count("BeginComputePass"), 1u) << r.frame;
  }
  EXPECT_TRUE(lines().empty());
  EXPECT_EQ(d->stats.submits, 3u);
}

// No spy is installed here, so these calls have to return before they reach for a graphics API.
TEST(SubmitOff, CallsDoNothingWhileTheRendererIsOff) {
  gpu_device() = GpuDevice{};
  gpu_sync();
  gpu_wait_idle();
  gpu_texflush();
  testsupport::StderrCapture cap;
  gpu_report_stats();
  EXPECT_EQ(cap.text(), "");
  GpuTimeStats t = gpu_time_stats();
  EXPECT_EQ(t.gpu_ms, 0.0);
  EXPECT_EQ(gpu_mode(), 0u);
}

TEST_F(Submit, WaitIdleSubmitsThenPollsUntilTheQueueIsDone) {
  gpu_push_dispatch({kPipeRaster, 1, 1, 0, 1});
  gpu_wait_idle();
  const auto& c = gpuspy::spy().calls;
  size_t submit = c.size(), done = c.size(), poll = c.size();
  for (size_t i = 0; i < c.size(); ++i) {
    // Keeps the first Submit, whereas the two lines below keep the last match. A poll counts only
    // if it comes after the work-done request.
    if (c[i].name == "Submit" && submit == c.size()) submit = i;
    if (c[i].name == "OnSubmittedWorkDone") done = i;
    if (c[i].name == "ProcessEvents" && done != c.size() && i > done) poll = i;
  }
  EXPECT_LT(submit, done);
  EXPECT_LT(done, poll);
  EXPECT_TRUE(gpuspy::spy().pending_done.empty());
}

TEST_F(Submit, TexflushCounts) {
  for (int i = 0; i < 3; ++i) gpu_texflush();
  EXPECT_EQ(d->texflush_count, 3u);
}

// On the device: the title-bar figure grows, and a profiled frame writes
// one line per timed dispatch.
class DeviceSubmit : public testing::Test {
 protected:
  void start() {
    testsupport::set_env("PS2_BACKEND", "vulkan");
    ASSERT_TRUE(gpu_init(1));
    if (!gpu_device().timestamps) GTEST_SKIP() << "no timestamp queries on this device";
  }
  // All n dispatches share one default params slot. The large group count gives the device enough
  // work for a measurable time.
  void resolves(u32 n) {
    const u32 s = gpu_push_params(GpuParams{});
    for (u32 i = 0; i < n; ++i) gpu_push_dispatch({kPipeResolve, 1024, 16, s, 1});
  }
};

TEST_F(DeviceSubmit, GpuTimeGrowsOverSubmissions) {
  start();
  // The pair arrives some submissions later; a busy machine may take a few.
  int rounds = 0;
  // Polling gives the map callback a chance to arrive, and a later submission then reads the pair.
  // The cap of 500 rounds keeps the test from hanging if none arrives.
  for (; rounds < 500 && gpu_time_stats().submissions == 0.0; ++rounds) {
    resolves(1);
    gpu_wait_idle();
    gpu_device_poll(false);
  }
  const GpuTimeStats a = gpu_time_stats();
  ASSERT_GT(a.submissions, 0.0) << "no timestamp pair was read back in " << rounds << " submissions";
  EXPECT_GT(a.gpu_ms, 0.0);
  // Every round makes one submission, and those made before the first pair was read count too.
  EXPECT_EQ(a.submissions, static_cast<double>(rounds));
  for (int i = 0; i < 4; ++i) {
    resolves(1);
    gpu_wait_idle();
  }
  const GpuTimeStats b = gpu_time_stats();
  // The count rises by exactly four whether or not those submissions were measured. The time is
  // checked only for being positive, since it is scaled from measured passes and not summed per
  // submission.
  EXPECT_EQ(b.submissions, a.submissions + 4);
  EXPECT_GT(b.gpu_ms, 0.0);
}

TEST_F(DeviceSubmit, AProfiledFrameTimesAtMost2048Dispatches) {
  const std::string path = testing::TempDir() + "tarnvik_gpu_profile.txt";
  // Covers frame 0 alone, as the end is exclusive. It is set before start() brings up the device
  // that writes to this path.
  testsupport::set_env("PS2_GPU_PROFILE", ("0,1," + path).c_str());
  start();
  const u32 s = gpu_push_params(GpuParams{});
  for (u32 i = 0; i < 3000; ++i) gpu_push_dispatch({kPipeResolve, 1, 1, s, 1});
  gpu_submit(nullptr);
  // The device still holds the file open, so its buffered lines must be flushed before a second
  // handle can read them.
  std::fflush(gpu_device().profile_file);
  std::FILE* f = std::fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char buf[256];
  u32 n = 0;
  while (std::fgets(buf, sizeof buf, f)) {
    unsigned long long frame = 9, ticks = 0;
    unsigned i = 0, x = 0, y = 0;
    char name[32] = {};
    ASSERT_EQ(std::sscanf(buf, "%llu %u %31s %llu %u %u", &frame, &i, name, &ticks, &x, &y), 6) << buf;
    EXPECT_EQ(frame, 0u);
    // Comparing with the running count proves that indices start at 0 with no gap or repeat. The
    // ticks are parsed but not compared, since they vary from run to run.
    EXPECT_EQ(i, n);
    EXPECT_STREQ(name, "resolve");
    EXPECT_EQ(x, 1u);
    ++n;
  }
  std::fclose(f);
  EXPECT_EQ(n, 2048u);
  EXPECT_EQ(gpu_device().stats.submits, 0u);
}

}  // namespace
