// Native VU1 programs. Targets: a set-up program at most 50 ns a call;
// vertex batches (eight batches of 64 vertices) at the rates stated with
// their cases below.
//
// The set-up cases come first; the batch cases follow after them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "vu/native/vu1_batch_fast.h"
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
  u32 input_bytes;  // no initializer: the record stays trivial, cleared whole by memset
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

// The SSE2 forms on a host that would take the AVX-512 ones, for comparison.
struct Sse2Only {
  bool was = vu1k::wide_enabled();
  explicit Sse2Only(bool on) {
    if (on) vu1k::wide_enabled() = false;
  }
  ~Sse2Only() { vu1k::wide_enabled() = was; }
};

void BM_Vu1Batch(benchmark::State& state, NativeVuFn fn, void (*input)(BatchMachine&), bool sse2 = false) {
  const Sse2Only only(sse2);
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
BENCHMARK_CAPTURE(BM_Vu1Batch, F2C69F04EBB78E77_sse2, &vu1_program_F2C69F04EBB78E77, &lit_two_matrix_input, true);
BENCHMARK_CAPTURE(BM_Vu1Batch, A0FC7A2135476C8A_sse2, &vu1_program_A0FC7A2135476C8A, &two_matrix_input, true);

// Lattice-blended batch: corners of a slightly bent box, lattice coordinates
// inside the cube. At least 10 M vertices/s.
void lattice_input(BatchMachine& m) {
  batch_registers(m);
  const u32 corner_regs[8] = {5, 6, 7, 8, 28, 29, 30, 21};
  const float cx[8] = {1, -1, -1, 1, 1, -1, -1, 1}, cy[8] = {1, 1, -1, -1, 1, 1, -1, -1},
              cz[8] = {-1, -1, -1, -1, 1, 1, 1, 1};
  // w fields: fog scale, fog offset, alpha scale in VF05, VF06, VF08.
  const float cw[8] = {0.01f, 10.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  Lcg g;
  for (u32 k = 0; k < 8; ++k)
    m.set_vf(corner_regs[k], 12.0f * cx[k] + g.next(-1, 1), 12.0f * cy[k] + g.next(-1, 1),
             12.0f * cz[k] + g.next(-1, 1), cw[k]);
  batch_header(m, 0);
  for (u32 k = 0; k < kBatchVertices; ++k) {
    const u32 v = 6 + 4 * k;
    m.set_q(v + 1, g.next(0, 1), g.next(0, 1), 1.0f, 1.0f);
    m.set_q(v + 3, g.next(-1, 1), g.next(-1, 1), g.next(-1, 1), 0.0f);
  }
  finish(m, 6 + 4 * kBatchVertices + 8);
}
BENCHMARK_CAPTURE(BM_Vu1Batch, 11C4016D7C80A620, &vu1_program_11C4016D7C80A620, &lattice_input);

// ---- particle-field sprites -------------------------------------------------------------
// Eight runs of 32 sprites per iteration; items are sprites. Target: at least
// 8 M sprites/s (four microseconds per run).

constexpr u32 kFieldSprites = 32;
constexpr u32 kFieldBlock = 0x300;

void field_input(BatchMachine& m, bool fixed) {
  batch_registers(m);
  Lcg g;
  m.set_vf(13, 0, 0, 0, 0);
  m.regs.vf[13][0] = 0x80, m.regs.vf[13][1] = 0x70, m.regs.vf[13][2] = 0x60, m.regs.vf[13][3] = 100;
  m.set_vf(15, 40.0f, 0.0f, -25.0f, 0.5f);
  m.set_vf(30, 0.0f, 0.0f, 1.0f / 256.0f, 256.0f);
  m.set_vf(31, 0.002f, 0.002f, 0.001f, 1.0f);
  m.regs.vi[14] = static_cast<u16>(kFieldBlock);
  m.regs.vi[7] = 300;
  m.regs.vi[6] = 0x3FF;
  // Block: a perspective-like transform, texture corners, offsets, segments.
  m.set_q(kFieldBlock + 0, 1.2f, 0.1f, 0.0f, 0.05f);
  m.set_q(kFieldBlock + 1, -0.1f, 1.3f, 0.2f, 0.02f);
  m.set_q(kFieldBlock + 2, 0.0f, 0.3f, 1.1f, 0.9f);
  m.set_q(kFieldBlock + 3, 2048.0f, 2048.0f, 100.0f, 40.0f);
  for (u32 j = 0; j < 4; ++j) m.set_q(kFieldBlock + 4 + j, j & 1 ? 1.0f : 0.0f, j & 2 ? 1.0f : 0.0f, 1.0f, 0.0f);
  for (u32 j = 0; j < 5; ++j) m.set_q(kFieldBlock + 8 + j, g.next(-20, 20), 0.0f, g.next(-20, 20), 0.0f);
  for (u32 i = 0; i < 5; ++i) {
    m.set_q(kFieldBlock + 12 + 2 * i, 0.9f, 0.8f, 0.9f, 1.0f);
    m.set_q(kFieldBlock + 13 + 2 * i, g.next(-1, 1), -2.0f, g.next(-1, 1), -0.1f);
  }
  for (u32 k = 0; k < 8; ++k) {
    u32* r = m.q(4 * k);
    for (u32 f = 0; f < 3; ++f) r[f] = static_cast<u32>(static_cast<int>(g.next(-500, 500)));
    for (u32 f = 0; f < 4; ++f) m.q(4 * k + 1)[f] = static_cast<u32>(static_cast<int>(g.next(-64, 64)));
    u32* r2 = m.q(4 * k + 2);
    r2[0] = 6, r2[1] = 6, r2[2] = 37 * k, r2[3] = 90;  // walks two or three segments
    for (u32 f = 0; f < 4; ++f) m.q(4 * k + 3)[f] = 80 + 10 * f;
  }
  if (fixed) {
    // Parameters at data[0] to data[8], the block at 9.
    std::memcpy(m.q(0x200), m.q(0), 32 * 16);  // records move to TOP = 0x200
    std::memcpy(m.q(9), m.q(kFieldBlock), 22 * 16);
    std::memcpy(m.q(0), m.regs.vf[28], 16);
    std::memcpy(m.q(1), m.regs.vf[2], 16);
    std::memcpy(m.q(2), m.regs.vf[3], 16);
    std::memcpy(m.q(3), m.regs.vf[4], 16);
    std::memcpy(m.q(4), m.regs.vf[13], 16);
    std::memcpy(m.q(5), m.regs.vf[15], 16);
    std::memcpy(m.q(6), m.regs.vf[14], 16);
    std::memcpy(m.q(7), m.regs.vf[19], 16);
    const u32 p8[4] = {300, 0x3FF, m.regs.vf[30][2], m.regs.vf[30][3]};
    std::memcpy(m.q(8), p8, 16);
  }
  finish(m, 0);
}

void BM_Vu1Field(benchmark::State& state, NativeVuFn fn, bool fixed) {
  auto m = std::make_unique<BatchMachine>();
  std::memset(m.get(), 0, sizeof *m);
  field_input(*m, fixed);
  vu_set_top_itop(1, fixed ? 0x200 : 0, 0);
  const Vu1NativeCalls saved = vu1_native_io;
  vu1_native_io.kick = &no_kick;
  for (auto _ : state) {
    for (u32 b = 0; b < kBatches; ++b) {
      // The packet lies behind the records: only the registers change.
      m->regs = m->entry;
      fn(&m->regs, m->data);
      benchmark::ClobberMemory();
    }
  }
  vu1_native_io = saved;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBatches * kFieldSprites);
}
BENCHMARK_CAPTURE(BM_Vu1Field, 7448A6159EEC227D, &vu1_program_7448A6159EEC227D, false);
BENCHMARK_CAPTURE(BM_Vu1Field, 7AF56A62D6A66582, &vu1_program_7AF56A62D6A66582, true);

// ---- main vertex routine ------------------------------------------------------------------
// One packet of 64 vertices at TOP = 0 with the given path word, eight runs
// per iteration; items are vertices. Targets: the plain paths at least 20 M
// vertices/s, the reflection paths (0x8, 0x4, 0x400: ERLENG, and for 0x4 and
// 0x400 an arctangent per vertex) at least 8 M/s.
void main_input(BatchMachine& m, u32 word) {
  batch_registers(m);
  m.set_vf(2, 0.6f, 0.0f, -0.8f, 0.38f);  // w: sine and cosine of a turn
  m.set_vf(3, 0.0f, 1.0f, 0.0f, 0.92f);
  m.set_vf(9, 2.0f, 0.159f, 255.0f, 0.5f);
  m.set_vf(21, 10.0f, 50.0f, -30.0f, 0.0f);
  m.set_vf(31, 0.002f, 0.002f, 0.001f, 1.0f);
  Lcg g;
  batch_header(m, 0);
  m.q(0)[0] = word;
  for (u32 k = 0; k < kBatchVertices; ++k) {
    const u32 v = 6 + 4 * k;
    for (u32 f = 0; f < 4; ++f) m.q(v)[f] = static_cast<u32>(g.next(0, 255));
    m.set_q(v + 1, g.next(0, 1), g.next(0, 1), 1.0f, 1.0f);
    const float nx = g.next(-1, 1), ny = g.next(-1, 1), nz = g.next(-1, 1);
    const float l = 1.0f / std::sqrt(nx * nx + ny * ny + nz * nz + 1e-6f);
    m.set_q(v + 2, nx * l, ny * l, nz * l, 0.0f);
    m.set_q(v + 3, g.next(-100, 100), g.next(-100, 100), g.next(-100, 100), 1.0f);
  }
  finish(m, 6 + 4 * kBatchVertices + 4);
}

void BM_Vu1Main(benchmark::State& state, NativeVuFn fn, u32 word, bool sse2 = false) {
  const Sse2Only only(sse2);
  auto m = std::make_unique<BatchMachine>();
  std::memset(m.get(), 0, sizeof *m);
  main_input(*m, word);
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
BENCHMARK_CAPTURE(BM_Vu1Main, 98C7DF5B6B6D6D3C_lit, &vu1_program_98C7DF5B6B6D6D3C, 0x0u);
BENCHMARK_CAPTURE(BM_Vu1Main, 98C7DF5B6B6D6D3C_prelit_10, &vu1_program_98C7DF5B6B6D6D3C, 0x10u);
BENCHMARK_CAPTURE(BM_Vu1Main, 98C7DF5B6B6D6D3C_offset_20, &vu1_program_98C7DF5B6B6D6D3C, 0x20u);
BENCHMARK_CAPTURE(BM_Vu1Main, 98C7DF5B6B6D6D3C_flat_100, &vu1_program_98C7DF5B6B6D6D3C, 0x100u);
BENCHMARK_CAPTURE(BM_Vu1Main, 98C7DF5B6B6D6D3C_env_2, &vu1_program_98C7DF5B6B6D6D3C, 0x2u);
BENCHMARK_CAPTURE(BM_Vu1Main, 98C7DF5B6B6D6D3C_env_1, &vu1_program_98C7DF5B6B6D6D3C, 0x1u);
BENCHMARK_CAPTURE(BM_Vu1Main, 98C7DF5B6B6D6D3C_point_8, &vu1_program_98C7DF5B6B6D6D3C, 0x8u);
BENCHMARK_CAPTURE(BM_Vu1Main, 98C7DF5B6B6D6D3C_cylinder_4, &vu1_program_98C7DF5B6B6D6D3C, 0x4u);
BENCHMARK_CAPTURE(BM_Vu1Main, 98C7DF5B6B6D6D3C_cylinder_400, &vu1_program_98C7DF5B6B6D6D3C, 0x400u);

BENCHMARK_CAPTURE(BM_Vu1Main, 98C7DF5B6B6D6D3C_lit_sse2, &vu1_program_98C7DF5B6B6D6D3C, 0x0u, true);
BENCHMARK_CAPTURE(BM_Vu1Main, 98C7DF5B6B6D6D3C_offset_20_sse2, &vu1_program_98C7DF5B6B6D6D3C, 0x20u, true);

}  // namespace
