#pragma once
// Fixture of the image A shading program tests (entries 0x250 and 0x750):
// image A in micro memory, a cleared record and data memory, float helpers,
// the comparison with the interpreter, seeded fills with special floats,
// and the table runs both programs' tests make (every case with one to four
// bones, seeded random runs, the words a rerun needs, the checked starts).
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "runtime/cpu_features.h"
#include "runtime/ee_context.h"
#include "vu/native/vu0_native.h"
#include "vu/vu0_compare.h"
#include "vu/vu0_image.h"
#include "vu/vu_memory.h"
#include "vu/vu_start.h"
#include "tests/vu/test_vu0n_rerun_words.h"
#include "tests/vu/vu0n_prog_fixture.h"

namespace vu0n_shade {

using vu0n_test::bits;
using vu0n_test::kOne;

// Special words the programs must carry through unchanged in meaning.
inline constexpr u32 kSpecial[] = {0x00000000u, 0x80000000u, 0x00000001u, 0x807FFFFFu, 0x7FFFFFFFu, 0xFFFFFFFFu,
                                   0x7F800000u, 0xFF800001u, 0x00800000u, 0x3F800000u, 0xBF800000u, 0x7F7FFFFFu};

class ShadeProgram : public ::testing::Test {
 public:
  VuRegs& r = ps2::live_context.vu0;

  void SetUp() override {
    if (!ps2::cpu::has_avx2_fma()) GTEST_SKIP() << "no AVX2/FMA3 on this host: native programs not run";
    ASSERT_NE(vu0_native_images[0], nullptr);
    std::memset(&ps2::live_context, 0, sizeof ps2::live_context);
    r.vf[0][3] = kOne;
    std::memcpy(vu0_micro, vu0_native_images[0], kVu0MemSize);
    vu_code_written(0);
    vu0_image_is_b = 0;
    std::memset(vu0_data, 0, kVu0MemSize);
  }

  void put(u32 qword, u32 field, u32 v) { std::memcpy(vu0_data + 16 * (qword & 0xFF) + 4 * field, &v, 4); }
  void put_f(u32 qword, u32 field, float f) { put(qword, field, bits(f)); }
  void put_q(u32 qword, float x, float y, float z, float w) {
    put_f(qword, 0, x);
    put_f(qword, 1, y);
    put_f(qword, 2, z);
    put_f(qword, 3, w);
  }
  u32 get(u32 qword, u32 field) const {
    u32 v;
    std::memcpy(&v, vu0_data + 16 * (qword & 0xFF) + 4 * field, 4);
    return v;
  }
  void set_vf(u32 reg, float x, float y, float z, float w) {
    r.vf[reg][0] = bits(x);
    r.vf[reg][1] = bits(y);
    r.vf[reg][2] = bits(z);
    r.vf[reg][3] = bits(w);
  }

  // Native and interpreter from the same state; the native outcome stays
  // when they agree.
  Vu0Difference compare(u32 entry, const std::string& what) {
    const Vu0Difference d = vu0_compare(vu0_native_image_a, entry, vu0_reference);
    EXPECT_EQ(d.area, Vu0DiffArea::kNone) << what << ": " << vu0n_test::describe(d);
    EXPECT_EQ(d.native.t, d.native.steps + 16) << what;
    return d;
  }

  // Any word, a special one in about a third of the draws.
  static u32 draw(std::mt19937& g) {
    const u32 pick = g() % 3;
    if (pick == 0) return kSpecial[g() % (sizeof kSpecial / sizeof kSpecial[0])];
    if (pick == 1) return static_cast<u32>(g());
    // A moderate float of either sign.
    return bits((static_cast<float>(g() % 2001) - 1000.0f) / 256.0f);
  }

  void fill_random(std::mt19937& g) {
    for (u32 k = 0; k < kVu0MemSize; k += 4) {
      const u32 v = draw(g);
      std::memcpy(vu0_data + k, &v, 4);
    }
    for (u32 reg = 1; reg < 32; ++reg)
      for (u32 f = 0; f < 4; ++f) r.vf[reg][f] = draw(g);
    for (u32 f = 0; f < 4; ++f) r.acc[f] = draw(g);
    for (u32 k = 1; k < 16; ++k) r.vi[k] = static_cast<u16>(g());
    r.q = draw(g);
    r.i = draw(g);
    r.mac = g() & 0xFFFFu;
    r.status = g() & 0xFFFu;
    r.clip = g() & 0xFFFFFFu;
  }

  // 160 seeded random records and data memories run at `entry`, with one to
  // four bones in turn (now and then the last at address 0 through the
  // 16-bit compare) and a repeat count that is never 0; `check` sees each
  // run that agreed with the interpreter.
  template <class Check>
  void random_runs(u32 seed, u32 entry, Check check) {
    std::mt19937 g(seed);
    for (u32 n = 0; n < 160; ++n) {
      fill_random(g);
      const u32 m = 1 + n % 4;
      for (u32 k = m; k < 4; ++k) r.vi[2 + k] = 0;
      if (m > 1 && g() % 4 == 0) r.vi[2 + m - 1] = 0x100;
      if ((r.vi[6] & 0xFF) == 0) r.vi[6] = static_cast<u16>(r.vi[6] | 0x11);
      if (g() % 2) std::memcpy(r.vf[0], std::array<u32, 4>{0, 0, 0, kOne}.data(), 16);
      const Vu0Difference d = compare(entry, "random " + std::to_string(n));
      if (d.area != Vu0DiffArea::kNone) break;
      check(d);
    }
  }

  // For every case of the table with one to four bones, from a cleared
  // record: the words the wide build does not keep for a rerun are
  // rewritten before the program reads them.
  template <class Self, class Case, std::size_t N, std::size_t NK, std::size_t NU>
  static void expect_rerun_words(Self& t, const Case (&cases)[N], u32 seed,
                                 void (*program)(VuRunResult&), const u8 (&kept)[NK],
                                 const vu0n_rerun::UnkeptWord (&unkept)[NU]) {
    std::mt19937 g(seed);
    for (const Case& c : cases) {
      for (u32 bones = 1; bones <= 4; ++bones) {
        std::memset(&t.r, 0, sizeof t.r);
        std::memset(vu0_data, 0, kVu0MemSize);
        t.r.vf[0][3] = kOne;
        t.scene(bones);
        c.setup(t);
        const VuRegs start = t.r;
        vu0n_rerun::expect_unkept_words_rewritten(start, program, kept, unkept, g,
                                                  std::string(c.name) + " bones " + std::to_string(bones));
        if (::testing::Test::HasFailure()) return;
      }
    }
  }

  // Through vu_start at `entry` with PS2_VU0_MODE=check (the environment of
  // the binary): each start, from each of `starts` with one to four bones,
  // is one checked run and one native call, no interpreter call, ending at
  // the start's TPC. A mismatch would end the process with its
  // "[vu0-mismatch]" line.
  template <class Self, class Start, std::size_t N>
  static void expect_checked_starts(Self& t, u32 entry, const Start (&starts)[N]) {
    u64 n = 0;
    vu0_run_counters = Vu0RunCounters{};
    for (u32 bones = 1; bones <= 4; ++bones) {
      for (const Start& st : starts) {
        t.scene(bones);
        t.r.clip = 0;
        st.setup(t);
        vu_start(0, entry);
        ++n;
        EXPECT_EQ(vu0_run_counters.checked, n);
        EXPECT_EQ(vu0_run_counters.native_calls, n);
        EXPECT_EQ(vu0_run_counters.interp_calls, 0u);
        EXPECT_EQ(vu0_image_is_b, 0);
        EXPECT_EQ(vu0_last_result.t, vu0_last_result.steps + 16);
        EXPECT_EQ(t.r.tpc, st.tpc);
      }
    }
  }
};

// A case of a program's path table with a bone count: the parameter of the
// table tests.
template <class Case>
struct WithBones {
  const Case* c;
  u32 bones;
};

template <class Case>
void PrintTo(const WithBones<Case>& p, std::ostream* os) {
  *os << p.c->name << " bones " << p.bones;
}

// Every case of `cases` with one to four bones.
template <class Case, std::size_t N>
std::vector<WithBones<Case>> with_bones(const Case (&cases)[N]) {
  std::vector<WithBones<Case>> v;
  for (const Case& c : cases)
    for (u32 m = 1; m <= 4; ++m) v.push_back({&c, m});
  return v;
}

// The test name of a parameter: the case's name and "_bones" and the count.
inline const auto with_bones_name = [](const auto& info) {
  return std::string(info.param.c->name) + "_bones" + std::to_string(info.param.bones);
};

}  // namespace vu0n_shade
