#pragma once
// Shared fixture of the native VU1 program tests: a register record and a
// 16 KB data memory of their own (seeded), a log of the runtime calls the
// program makes (kicks with a copy of their packet, XTOP, deferred starts)
// and whole-record and whole-memory comparisons that name each word that
// differs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "runtime/types.h"
#include "vu/native/vu1_kit.h"
#include "vu/native/vu1_programs.h"
#include "vu/vu1.h"
#include "vu/vu_regs.h"
#include "vu/vu_start.h"

namespace vu1test {

inline constexpr u32 kOne = 0x3F800000u;

// One VU1 as a program sees it.
struct Machine {
  VuRegs regs;
  alignas(16) u8 data[16384];

  u32* qw(u32 byte_addr) { return reinterpret_cast<u32*>(data + (byte_addr & 0x3FF0u)); }
  const u32* qw(u32 byte_addr) const { return reinterpret_cast<const u32*>(data + (byte_addr & 0x3FF0u)); }
  void set_qw(u32 byte_addr, u32 x, u32 y, u32 z, u32 w) {
    u32* q = qw(byte_addr);
    q[0] = x, q[1] = y, q[2] = z, q[3] = w;
  }
  void set_vf(u32 n, u32 x, u32 y, u32 z, u32 w) {
    regs.vf[n][0] = x, regs.vf[n][1] = y, regs.vf[n][2] = z, regs.vf[n][3] = w;
  }
};

// Seeded random words everywhere, some of them special patterns (zeros,
// denormals, exponent 255, FLT_MAX); VF00 and VI00 hold their constants.
inline u32 special_word(std::mt19937& rng) {
  static constexpr u32 kSpecial[] = {0x00000000u, 0x80000000u, 0x00000001u, 0x807FFFFFu, 0x7F800000u,
                                     0xFF800001u, 0x7FFFFFFFu, 0x7F7FFFFFu, 0xFF7FFFFFu, 0x3F800000u,
                                     0xBF800000u, 0x00800000u, 0x4D000000u, 0xCD000000u, 0x7F7FC99Eu};
  const u32 r = rng();
  if ((r & 7u) == 0) return kSpecial[(r >> 3) % (sizeof kSpecial / sizeof kSpecial[0])];
  return rng();
}
inline void seed_machine(Machine& m, u32 seed) {
  std::mt19937 rng(seed);
  // Through memcpy: the registers hold 16-bit fields too, and stores through
  // a u32 pointer need not be seen by their later 16-bit loads.
  auto fill = [&rng](void* at, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes / 4; ++i) {
      const u32 v = special_word(rng);
      std::memcpy(static_cast<u8*>(at) + i * 4, &v, 4);
    }
  };
  fill(&m.regs, sizeof m.regs);
  fill(m.data, sizeof m.data);
  m.set_vf(0, 0, 0, 0, kOne);
  m.regs.vi[0] = 0;
}

// The name of the word at a byte offset of VuRegs ("vf07.z", "vi05", ...).
inline std::string reg_word_name(std::size_t off) {
  static const char* const kF = "xyzw";
  char b[32];
  if (off < 512) {
    std::snprintf(b, sizeof b, "vf%02zu.%c", off / 16, kF[(off / 4) % 4]);
  } else if (off < 528) {
    std::snprintf(b, sizeof b, "acc.%c", kF[(off - 512) / 4]);
  } else if (off < 560) {
    std::snprintf(b, sizeof b, "vi%02zu", (off - 528) / 2);
  } else {
    static const char* const kNames[] = {"q", "p", "i", "r", "mac", "status", "clip", "cmsar0", "tpc"};
    const std::size_t k = (off - 560) / 4;
    std::snprintf(b, sizeof b, "%s", k < 9 ? kNames[k] : "reserved");
  }
  return b;
}

// "" when equal, else one line per differing word.
inline std::string diff_regs(const VuRegs& got, const VuRegs& want) {
  std::string out;
  const u8* g = reinterpret_cast<const u8*>(&got);
  const u8* w = reinterpret_cast<const u8*>(&want);
  char b[96];
  for (std::size_t off = 0; off < sizeof(VuRegs);) {
    const std::size_t step = (off >= 528 && off < 560) ? 2 : 4;
    u32 gv = 0, wv = 0;
    std::memcpy(&gv, g + off, step);
    std::memcpy(&wv, w + off, step);
    if (gv != wv) {
      std::snprintf(b, sizeof b, "%s: got %08X want %08X\n", reg_word_name(off).c_str(), gv, wv);
      out += b;
    }
    off += step;
  }
  return out;
}
inline std::string diff_data(const u8* got, const u8* want) {
  std::string out;
  char b[96];
  int shown = 0, total = 0;
  for (u32 off = 0; off < 16384; off += 4) {
    u32 gv, wv;
    std::memcpy(&gv, got + off, 4);
    std::memcpy(&wv, want + off, 4);
    if (gv == wv) continue;
    ++total;
    if (shown++ < 24) {
      std::snprintf(b, sizeof b, "data[0x%04X]: got %08X want %08X\n", off, gv, wv);
      out += b;
    }
  }
  if (total > shown) out += std::to_string(total - shown) + " more words differ\n";
  return out;
}

// ---- call log -----------------------------------------------------------------------

struct Call {
  enum Kind : u8 { kKick, kXtop, kDeferred };
  Kind kind;
  u32 vu;
  u64 value;                // kick: VI value; XTOP: TOP returned; deferred: entry
  std::vector<u32> packet;  // kick: the packet's quadwords at the call
  bool operator==(const Call&) const = default;
};
inline std::string describe(const std::vector<Call>& calls) {
  std::string s;
  char b[64];
  for (const Call& c : calls) {
    static const char* const kN[] = {"kick", "xtop", "deferred"};
    std::snprintf(b, sizeof b, "%s(%u, 0x%llX)[%zu qw] ", kN[c.kind], c.vu, static_cast<unsigned long long>(c.value),
                  c.packet.size() / 4);
    s += b;
  }
  return s;
}

// Quadwords of the GIF packet at `qaddr` up to and including the EOP tag's
// data (wrapping, at most 1024).
inline std::vector<u32> packet_at(const u8* data, u32 qaddr) {
  std::vector<u32> out;
  u32 q = qaddr & 1023u;
  auto take = [&](u32 n) {
    for (u32 i = 0; i < n && out.size() < 4096; ++i) {
      const u32* p = reinterpret_cast<const u32*>(data + q * 16);
      out.insert(out.end(), p, p + 4);
      q = (q + 1) & 1023u;
    }
  };
  while (out.size() < 4096) {
    const u32* t = reinterpret_cast<const u32*>(data + q * 16);
    const u64 lo = t[0] | (static_cast<u64>(t[1]) << 32);
    const u32 nloop = static_cast<u32>(lo & 0x7FFFu);
    const bool eop = (lo >> 15) & 1u;
    const u32 flg = static_cast<u32>(lo >> 58) & 3u;
    u32 nreg = static_cast<u32>(lo >> 60) & 15u;
    if (nreg == 0) nreg = 16;
    take(1);
    u32 n = 0;
    if (flg == 0)
      n = nloop * nreg;
    else if (flg == 1)
      n = (nloop * nreg + 1) / 2;
    else
      n = nloop;
    take(n);
    if (eop) break;
  }
  return out;
}

// Points the programs' runtime calls at recorders while alive. XTOP answers
// through `vu_xtop` (set TOP with `vu_set_top_itop`); deferred starts go on
// to `vu1_start_deferred`, which `vu1_start_capture` catches.
class CallRecorder {
 public:
  explicit CallRecorder(const u8* data) : data_(data), saved_(vu1_native_io) {
    current() = this;
    vu1_native_io = Vu1NativeCalls{&kick, &xtop, &deferred};
  }
  ~CallRecorder() {
    vu1_native_io = saved_;
    current() = nullptr;
  }
  CallRecorder(const CallRecorder&) = delete;
  CallRecorder& operator=(const CallRecorder&) = delete;

  std::vector<Call> calls;

 private:
  static CallRecorder*& current() {
    static CallRecorder* c = nullptr;
    return c;
  }
  static void kick(u32 vu, u32 qaddr) {
    CallRecorder* r = current();
    r->calls.push_back({Call::kKick, vu, qaddr, packet_at(r->data_, qaddr)});
  }
  static u32 xtop(u32 vu) {
    const u32 t = vu_xtop(vu);
    current()->calls.push_back({Call::kXtop, vu, t, {}});
    return t;
  }
  static void deferred(u32 vu, u64 entry) {
    current()->calls.push_back({Call::kDeferred, vu, entry, {}});
    vu1_start_deferred(vu, entry);
  }
  const u8* data_;
  Vu1NativeCalls saved_;
};

// One run of a program on a copy of `in` with TOP = top.
struct RunResult {
  std::unique_ptr<Machine> m;
  std::vector<Call> calls;
  u64 captured_start;  // ~0 when none
};
inline RunResult run_on(NativeVuFn fn, const Machine& in, u32 top = 0) {
  RunResult r{std::make_unique<Machine>(in), {}, ~u64{0}};
  vu_set_top_itop(1, top, 0);
  u64* const saved = vu1_start_capture;
  vu1_start_capture = &r.captured_start;
  {
    CallRecorder rec(r.m->data);
    fn(&r.m->regs, r.m->data);
    r.calls = std::move(rec.calls);
  }
  vu1_start_capture = saved;
  return r;
}

// A seeded machine `m`, a copy `before` of it taken at each run, and the
// result of the last run.
struct Vu1NativeFixture : ::testing::Test {
  std::unique_ptr<Machine> m = std::make_unique<Machine>();
  std::unique_ptr<Machine> before = std::make_unique<Machine>();
  std::vector<Call> calls;
  u64 captured_start = ~u64{0};
  u32 top = 0;

  void SetUp() override { seed_machine(*m, 1); }
  void reseed(u32 seed) { seed_machine(*m, seed); }

  // Runs on `m` in place; `before` keeps the entry state.
  void run(NativeVuFn fn) {
    *before = *m;
    RunResult r = run_on(fn, *m, top);
    *m = *r.m;
    calls = std::move(r.calls);
    captured_start = r.captured_start;
  }
  // Expected state, built from `before` by the test.
  std::unique_ptr<Machine> expected() const { return std::make_unique<Machine>(*before); }
  void expect_state(const Machine& want) const {
    EXPECT_EQ(diff_regs(m->regs, want.regs), "");
    EXPECT_EQ(diff_data(m->data, want.data), "");
  }
  static Call kick_call(u32 vi, const Machine& at) { return {Call::kKick, 1, vi, packet_at(at.data, vi)}; }
  static Call xtop_call(u32 t) { return {Call::kXtop, 1, t, {}}; }
  static Call deferred_call(u64 entry) { return {Call::kDeferred, 1, entry, {}}; }
};

}  // namespace vu1test
