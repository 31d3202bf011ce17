// Native VU1 programs. Targets: a set-up program at most 50 ns a call;
// vertex batches (eight batches of 64 vertices) at the rates stated with
// their cases below.
//
// The set-up cases come first; the batch cases follow after them.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "vu/native/vu1_kit.h"
#include "vu/native/vu1_programs.h"
#include "vu/vu1.h"
#include "vu/vu_regs.h"

namespace {

// ---- set-up programs -----------------------------------------------------------------

struct SetupMachine {
  VuRegs regs;
  alignas(16) u8 data[16384];
};

void BM_Vu1Setup(benchmark::State& state, NativeVuFn fn) {
  auto m = std::make_unique<SetupMachine>();
  std::memset(m.get(), 0, sizeof *m);
  m->regs.vf[0][3] = 0x3F800000u;
  for (u32 k = 0; k < 16384 / 4; ++k) reinterpret_cast<u32*>(m->data)[k] = 0x3F800000u + k;
  vu_set_top_itop(1, 0x1A0, 0);
  for (auto _ : state) {
    fn(&m->regs, m->data);
    benchmark::DoNotOptimize(m->regs);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK_CAPTURE(BM_Vu1Setup, 2F17B6C92FF95451, &vu1_program_2F17B6C92FF95451);
BENCHMARK_CAPTURE(BM_Vu1Setup, 63CE63E4B4DBB872, &vu1_program_63CE63E4B4DBB872);
BENCHMARK_CAPTURE(BM_Vu1Setup, 819E2A276A24283A, &vu1_program_819E2A276A24283A);
BENCHMARK_CAPTURE(BM_Vu1Setup, 7CF133AA396F7430, &vu1_program_7CF133AA396F7430);

// ---- vertex batches ------------------------------------------------------------------
// Eight calls of one 64-vertex batch each per iteration; items are vertices.
// The batch's input is restored before each call (the packet a call writes
// overlaps the end of its own input), and kicks go nowhere so that only the
// program is measured.

constexpr u32 kBatchVertices = 64;
constexpr u32 kBatches = 8;

void no_kick(u32, u32) {}

struct BatchMachine {
  VuRegs regs;
  alignas(16) u8 data[16384];
  alignas(16) u8 pristine[16384];
  VuRegs entry;
  u32 input_bytes = 0;
  u32* q(u32 a) { return reinterpret_cast<u32*>(data + 16 * (a & 1023)); }
  void set_q(u32 a, float x, float y, float z, float w) {
    u32* p = q(a);
    const float v[4] = {x, y, z, w};
    std::memcpy(p, v, 16);
  }
  void set_vf(u32 n, float x, float y, float z, float w) {
    const float v[4] = {x, y, z, w};
    std::memcpy(regs.vf[n], v, 16);
  }
};

// A little pseudo-random generator for plausible model data.
struct Lcg {
  u32 s = 12345;
  float next(float lo, float hi) {
    s = s * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(s >> 8) / 16777216.0f;
  }
};

// Common registers as the set-up programs leave them, and matrices.
void batch_registers(BatchMachine& m) {
  std::memset(&m.regs, 0, sizeof m.regs);
  m.set_vf(0, 0, 0, 0, 1);
  m.set_vf(1, 1.0f, 0.9f, 0.8f, 1.0f);
  m.regs.i = 0x43000000u;  // 128.0
  m.regs.vi[12] = 0x7FFF;
  m.regs.vi[13] = 0x8000;
  // A perspective-like position matrix, texture matrix, box scale.
  m.set_vf(10, 1.2f, 0.1f, 0.0f, 0.05f);
  m.set_vf(11, -0.1f, 1.3f, 0.2f, 0.02f);
  m.set_vf(12, 0.0f, 0.3f, 1.1f, 0.9f);
  m.set_vf(13, 2048.0f, 2048.0f, 100.0f, 40.0f);
  m.set_vf(28, 0.01f, 0.0f, 0.0f, 0.0f);
  m.set_vf(29, 0.0f, 0.01f, 0.0f, 0.0f);
  m.set_vf(30, 0.002f, 0.003f, 0.0f, 0.0f);
  m.set_vf(21, 0.5f, 0.5f, 0.0f, 0.0f);
  m.set_vf(31, 0.002f, 0.002f, 0.001f, 1.0f);
  // Lights and clamps.
  m.set_vf(2, 0.6f, 0.0f, -0.8f, 0.0f);
  m.set_vf(3, 0.0f, 1.0f, 0.0f, 0.0f);
  m.set_vf(4, 0.8f, 0.0f, 0.6f, 0.0f);
  m.set_vf(5, 0.8f, 0.7f, 0.6f, 0.01f);
  m.set_vf(6, 0.2f, 0.2f, 0.3f, 10.0f);
  m.set_vf(7, 0.1f, 0.1f, 0.1f, 0.0f);
  m.set_vf(8, 0.2f, 0.2f, 0.2f, 0.0f);
  m.set_vf(9, 0.0f, 0.0f, 255.0f, 0.0f);
}

// Header at f (tag NLOOP 64 with EOP), vertices of `stride` quadwords.
void batch_header(BatchMachine& m, u32 f) {
  for (u32 h = 1; h <= 4; ++h) m.set_q(f + h, 0, 0, 0, 0);
  m.q(f + 5)[0] = 0x8000u | kBatchVertices;
}

// Bone blocks (7 quadwords) / matrices (4) at 0x3C0 and 0x3D0.
void bones(BatchMachine& m) {
  Lcg g;
  for (u32 b : {0x3C0u, 0x3D0u})
    for (u32 r = 0; r < 7; ++r) m.set_q(b + r, g.next(-1, 1), g.next(-1, 1), g.next(-1, 1), r == 3 ? 1.0f : 0.0f);
}

void finish(BatchMachine& m, u32 input_qwords) {
  m.input_bytes = input_qwords * 16;
  std::memcpy(m.pristine, m.data, sizeof m.data);
  m.entry = m.regs;
}

void two_matrix_input(BatchMachine& m) {
  batch_registers(m);
  bones(m);
  Lcg g;
  batch_header(m, 0);
  for (u32 k = 0; k < kBatchVertices; ++k) {
    const u32 v = 6 + 5 * k;
    m.q(v)[2] = 0x3C1u;
    m.q(v)[3] = 0x3D1u;
    m.set_q(v + 3, g.next(-100, 100), g.next(-100, 100), g.next(-100, 100), 0.6f);
    m.set_q(v + 4, g.next(-100, 100), g.next(-100, 100), g.next(-100, 100), 0.4f);
  }
  finish(m, 6 + 5 * kBatchVertices);
}

void perspective_input(BatchMachine& m) {
  batch_registers(m);
  Lcg g;
  batch_header(m, 0);
  for (u32 k = 0; k < kBatchVertices; ++k)
    m.set_q(6 + 4 * k + 3, g.next(-100, 100), g.next(-100, 100), g.next(-100, 100), 1.0f);
  finish(m, 6 + 4 * kBatchVertices + 8);
}

void lit_input(BatchMachine& m) {
  batch_registers(m);
  Lcg g;
  for (u32 k = 0; k < kBatchVertices + 2; ++k) {
    m.set_q(3 * k, g.next(0, 1), g.next(0, 1), 1.0f, 1.0f);
    m.set_q(3 * k + 1, g.next(-1, 1), g.next(-1, 1), g.next(-1, 1), 0.0f);
    m.set_q(3 * k + 2, g.next(-100, 100), g.next(-100, 100), g.next(-100, 100), 1.0f);
  }
  // Loop state as the batch program that runs before it leaves it.
  m.set_vf(14, 10.0f, 20.0f, 30.0f, 1.0f);
  m.set_vf(15, 5.0f, 6.0f, 7.0f, 50.0f);
  m.regs.q = 0x3C23D70Au;  // 0.01
  m.regs.vi[2] = 3;
  m.regs.vi[3] = 3;
  m.regs.vi[5] = 0;
  m.regs.vi[6] = 0x200;
  m.regs.vi[8] = kBatchVertices;
  m.regs.vi[9] = 0x8000u | kBatchVertices;
  finish(m, 3 * (kBatchVertices + 2));
}

void lit_two_matrix_input(BatchMachine& m) {
  batch_registers(m);
  bones(m);
  m.regs.i = 0x3F000000u;  // light scale 0.5
  Lcg g;
  batch_header(m, 0);
  for (u32 k = 0; k < kBatchVertices; ++k) {
    const u32 v = 6 + 5 * k;
    m.set_q(v, g.next(0, 1), g.next(0, 1), 0, 0);
    m.q(v)[2] = 0x3C1u;
    m.q(v)[3] = 0x3D1u;
    m.set_q(v + 1, g.next(-1, 1), g.next(-1, 1), g.next(-1, 1), 0.0f);
    m.set_q(v + 2, g.next(-1, 1), g.next(-1, 1), g.next(-1, 1), 0.0f);
    m.set_q(v + 3, g.next(-100, 100), g.next(-100, 100), g.next(-100, 100), 0.6f);
    m.set_q(v + 4, g.next(-100, 100), g.next(-100, 100), g.next(-100, 100), 0.4f);
  }
  finish(m, 6 + 5 * kBatchVertices);
}

void BM_Vu1Batch(benchmark::State& state, NativeVuFn fn, void (*input)(BatchMachine&)) {
  auto m = std::make_unique<BatchMachine>();
  std::memset(m.get(), 0, sizeof *m);
  input(*m);
  vu_set_top_itop(1, 0, 0);
  const Vu1NativeCalls saved = vu1_native_io;
  vu1_native_io.kick = &no_kick;
  for (auto _ : state) {
    for (u32 b = 0; b < kBatches; ++b) {
      std::memcpy(m->data, m->pristine, m->input_bytes);
      m->regs = m->entry;
      fn(&m->regs, m->data);
      benchmark::ClobberMemory();
    }
  }
  vu1_native_io = saved;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBatches * kBatchVertices);
}
// Targets: two-matrix at least 25 M vertices/s; the others at least 15 M/s.
BENCHMARK_CAPTURE(BM_Vu1Batch, 5F80CD7495C60712, &vu1_program_5F80CD7495C60712, &two_matrix_input);
BENCHMARK_CAPTURE(BM_Vu1Batch, 73EA8BBC782DC3F4, &vu1_program_73EA8BBC782DC3F4, &perspective_input);
BENCHMARK_CAPTURE(BM_Vu1Batch, D2BDA22CF6A114B5, &vu1_program_D2BDA22CF6A114B5, &lit_input);
BENCHMARK_CAPTURE(BM_Vu1Batch, F2C69F04EBB78E77, &vu1_program_F2C69F04EBB78E77, &lit_two_matrix_input);
// Table-B two-matrix batch, the same vertex records: at least 20 M vertices/s.
BENCHMARK_CAPTURE(BM_Vu1Batch, A0FC7A2135476C8A, &vu1_program_A0FC7A2135476C8A, &two_matrix_input);

}  // namespace
