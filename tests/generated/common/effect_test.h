#pragma once
// What the tests of the effect tasks of unit 0x3A0000 share: one task record
// carried from run to run, the effect system's hold words and routine, and
// a fixture that runs a task routine once the way the task pool does
// (a0 = the record) with its state kept for the next run.
#include <cstring>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "tests/generated/common/task_pool.h"
#include "tests/generated/common/single_math.h"
#include "tests/generated/common/unit_test.h"

namespace effect_test {

using namespace unit_test;
using u10_math_test::bits;
using u10_math_test::flt;

inline constexpr u32 kTask = 0x200000, kTaskBytes = 0x160;
inline constexpr u32 kGp = 0x300000, kSp = 0x1F0000;
inline constexpr u32 kHoldWord1 = kGp - 0x7210, kHoldWord2 = kGp - 0x720C;
inline constexpr u32 kHoldRoutine = 0x3A9698, kRandomFloat = 0x3A94B0, kEndTask = 0x3465C8;
inline constexpr u32 kFlags = 0x14, kEnded = 0x10000;  // bit 16 of the flag word: the pool removes the task

// The task pool's free records a test creates into, filled with kPoolMark.
inline constexpr u32 kPoolRecords = 0x240000, kPoolMark = 0xCD;
inline u32 pool_record(u32 i) { return kPoolRecords + i * task_pool::kRecordBytes; }

// What creating tasks may write: the pool's links and counts, each of the
// `n` records' header and effect fields.
inline Spans pool_writes(u32 n) {
  Spans s = task_pool::writes(kGp, kPoolRecords, n);
  for (u32 i = 0; i < n; ++i) s.push_back({pool_record(i) + 0x20, 0x140});
  return s;
}

// What a task routine may write of its own record: the flag word, the state
// and the effect fields.
inline Spans own_writes() { return {{kTask + kFlags, 4}, {kTask + 0x18, 2}, {kTask + 0x20, 0x140}}; }

// Which part of the hold condition is set.
enum class Hold { none, word1, word2, routine };

inline void set_hold(Hold h) {
  wr32(kHoldWord1, h == Hold::word1 ? 1 : 0);
  wr32(kHoldWord2, h == Hold::word2 ? 1 : 0);
  harness::script(kHoldRoutine, {.v0 = h == Hold::routine ? 1u : 0u, .f0 = 0, .writes = {}});
}

inline float rdf(u32 a) { return flt(rd32(a)); }
inline void wrf(u32 a, float f) { wr32(a, bits(f)); }

// The calls of a run to one target.
inline u32 calls_to(const harness::Outcome& o, u32 target) {
  u32 n = 0;
  for (const harness::StubCall& k : o.calls) n += k.target == target;
  return n;
}

// The targets of a run's calls, in order.
using unit_test::call_targets;

// A field of a record and the value it should hold: a word, or a halfword
// when `half`.
struct Field {
  u32 off, value;
  bool half = false;
};

// Each field of the record at `record` holds its value.
inline void expect_fields(u32 record, std::initializer_list<Field> fields) {
  for (const Field& f : fields)
    EXPECT_EQ(f.half ? rd16(record + f.off) : rd32(record + f.off), f.value) << "at +0x" << std::hex << f.off;
}

// An entry sweep's set-up: the task record cleared, then `more`; sp, gp,
// and a0 and s0 = the record; the record compared.
inline harness::Setup task_sweep(std::function<void(EeContext&)> more, Spans writes, u32 frame) {
  return {.init =
              [more](EeContext& c) {
                std::memset(ram(kTask), 0, kTaskBytes);
                c.gpr[sp].lo = kSp;
                c.gpr[gp].lo = kGp;
                c.gpr[a0].lo = kTask;
                c.gpr[s0].lo = kTask;
                if (more) more(c);
              },
          .memory = {{ram(kTask), kTaskBytes}},
          .max_dispatches = 1000,
          .writes = std::move(writes),
          .frame = frame};
}

// One task record whose bytes each run starts from and leaves for the next.
class TaskRuns {
 public:
  TaskRuns() : rec_(kTaskBytes, 0) {}
  u8* bytes() { return rec_.data(); }
  void set32(u32 off, u32 v) { std::memcpy(&rec_[off], &v, 4); }
  void set16(u32 off, u16 v) { std::memcpy(&rec_[off], &v, 2); }
  void setf(u32 off, float f) { set32(off, bits(f)); }
  u32 get32(u32 off) const {
    u32 v;
    std::memcpy(&v, &rec_[off], 4);
    return v;
  }
  u16 get16(u32 off) const {
    u16 v;
    std::memcpy(&v, &rec_[off], 2);
    return v;
  }
  float getf(u32 off) const { return flt(get32(off)); }

  // One run of `routine` in the three modes (the record and `more` reset
  // before each; the record and `memory` compared); the record as the plain
  // run left it is kept.
  harness::Outcome run(u32 routine, const Spans& writes, std::function<void(EeContext&)> more = {},
                       std::vector<harness::Region> memory = {}) {
    memory.insert(memory.begin(), {ram(kTask), kTaskBytes});
    const harness::Outcome o = harness::checked_run(routine, setup(writes, std::move(more), std::move(memory)));
    std::memcpy(rec_.data(), ram(kTask), kTaskBytes);
    return o;
  }

  // What the code in [routine, end) charged in a plain run from the record
  // as it is (the record is not kept).
  u64 own(u32 routine, u32 end, const Spans& writes, std::function<void(EeContext&)> more = {}) {
    return harness::own_cycles(routine, routine, end, setup(writes, std::move(more), {})).own;
  }

 private:
  harness::Setup setup(const Spans& writes, std::function<void(EeContext&)> more,
                       std::vector<harness::Region> memory) {
    return {.init = from_marked(kSp, kGp,
                                [this, more](EeContext& c) {
                                  c.gpr[a0].lo = kTask;
                                  std::memcpy(ram(kTask), rec_.data(), kTaskBytes);
                                  if (more) more(c);
                                }),
            .memory = std::move(memory),
            .writes = writes};
  }

  std::vector<u8> rec_;
};

}  // namespace effect_test
