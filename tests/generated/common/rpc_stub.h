#pragma once
// Unit 0x400000 (the SIF RPC layer, the cache walk and the system-call stubs)
// as a scripted stand-in for the clients of the library layer. Every call is
// logged with all eight argument registers and the end argument word at
// sp+0; each entry can carry a script that answers its n-th call.
//
// Use: put U10_RPC_STUB_UNIT() in one source file of the test (it defines
// unit_00400000); call rpc_stub::clear_log() from the Setup's init so that
// every harness run starts with an empty log and fresh call counts.
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <ostream>
#include <vector>

#include "generated/units/common/all_entries.h"
#include "runtime/memory.h"
#include "tests/generated/common/harness.h"

namespace rpc_stub {

// Routines of unit 0x400000 that the library-layer clients call.
inline constexpr u32 kStartThread = 0x400000, kRotateReadyQueue = 0x400090, kGetThreadId = 0x4000D0;
inline constexpr u32 kIReferThreadStatus = 0x4000F0, kIWakeupThread = 0x400120, kISuspendThread = 0x400160;
inline constexpr u32 kIResumeThread = 0x400180, kFlushCache = 0x400460, kSifStopDma = 0x4004B0;
inline constexpr u32 kSifSetDma = 0x4005A0, kSifSetReg = 0x4005E0, kSifGetReg = 0x4005F0, kDeci2Call = 0x400610;
inline constexpr u32 kDeci2Setup = 0x401158, kDcacheWriteback = 0x4022C0, kRpcInit = 0x402370;
inline constexpr u32 kRpcExit = 0x402500, kRpcBind = 0x4029A8, kRpcCall = 0x402B58, kRpcCheckStatus = 0x402D10;
inline constexpr u32 kRpcQueueSetup = 0x402D50, kRpcRegisterServer = 0x402DC8, kRpcServeLoop = 0x403190;

// One call that reached the stub.
struct Call {
  u32 target;
  u64 arg[8];  // a0-a3, t0-t3
  u32 sp0;     // the word at sp+0: an RPC call's end argument
  u32 depth;
  std::vector<u8> sent;  // an RPC call's send buffer (t0 bytes at a3, at most 4 KB) as it went out
  // Target and arguments; the depth differs between the harness modes.
  bool operator==(const Call& o) const {
    return target == o.target && std::memcmp(arg, o.arg, sizeof arg) == 0 && sp0 == o.sp0;
  }
};

// What an entry does at its n-th call (n counts from 0 since clear_log).
using Action = std::function<void(EeContext&, const Call&, unsigned n)>;

struct State {
  std::map<u32, Action> scripts;
  std::vector<Call> log;
};
inline State& state() {
  static State s;
  return s;
}

inline void script(u32 target, Action a) { state().scripts[target] = std::move(a); }
inline void clear_log() { state().log.clear(); }
// Drops the scripts too: every entry plainly returns.
inline void reset() {
  state().scripts.clear();
  state().log.clear();
}
inline const std::vector<Call>& log() { return state().log; }
inline std::vector<Call> calls_to(u32 target) {
  std::vector<Call> out;
  for (const Call& c : state().log)
    if (c.target == target) out.push_back(c);
  return out;
}
// The calls of `target` whose first argument was `a0`.
inline std::vector<Call> calls_to(u32 target, u64 a0) {
  std::vector<Call> out;
  for (const Call& c : state().log)
    if (c.target == target && c.arg[0] == a0) out.push_back(c);
  return out;
}

// An expected call, for comparisons with the log.
inline Call expect(u32 target, std::initializer_list<u64> args, u32 sp0 = 0) {
  Call c{target, {}, sp0, 0, {}};
  std::size_t i = 0;
  for (u64 a : args) c.arg[i++] = a;
  return c;
}

inline std::ostream& operator<<(std::ostream& os, const Call& c) {
  os << std::hex << "call 0x" << c.target << " (";
  for (int i = 0; i < 8; ++i) os << (i ? ", 0x" : "0x") << c.arg[i];
  return os << "; sp+0 0x" << c.sp0 << ")" << std::dec;
}

// A call with only its target and its first `n` arguments, for comparisons
// with an expected call of `n` arguments.
inline Call first_args(const Call& c, std::size_t n) {
  Call out{c.target, {}, 0, 0, {}};
  for (std::size_t i = 0; i < n; ++i) out.arg[i] = c.arg[i];
  return out;
}

// The whole log against expected calls, each compared by its target and its
// first `second` arguments: the first difference, a missing or an extra call.
inline testing::AssertionResult same_calls_by(const std::vector<std::pair<Call, std::size_t>>& want) {
  const std::vector<Call>& got = log();
  for (std::size_t n = 0; n < want.size() || n < got.size(); ++n) {
    if (n >= got.size()) return testing::AssertionFailure() << "missing " << want[n].first;
    if (n >= want.size()) return testing::AssertionFailure() << "extra " << got[n];
    if (!(first_args(got[n], want[n].second) == want[n].first))
      return testing::AssertionFailure() << "call " << n << ": " << got[n] << ", not " << want[n].first;
  }
  return testing::AssertionSuccess();
}

// The target and the first arguments of a call (the others are left over
// from the caller's own work and mean nothing to the callee).
inline testing::AssertionResult called(const Call& c, u32 target, std::initializer_list<u64> args) {
  if (c.target != target) return testing::AssertionFailure() << c << " is not a call of 0x" << std::hex << target;
  std::size_t i = 0;
  for (u64 a : args) {
    if (c.arg[i] != a)
      return testing::AssertionFailure() << c << ": argument " << i << " is not 0x" << std::hex << a;
    ++i;
  }
  return testing::AssertionSuccess();
}

inline u64 sx(i64 v) { return static_cast<u64>(v); }

// ---- common scripts -------------------------------------------------------------

inline Action returns(u64 v0) {
  return [v0](EeContext& c, const Call&, unsigned) { c.gpr[2].lo = v0; };
}

// v0 in turn for each call; the last one repeats.
inline Action returns_in_turn(std::vector<u64> v0s) {
  return [v0s](EeContext& c, const Call&, unsigned n) { c.gpr[2].lo = v0s[n < v0s.size() ? n : v0s.size() - 1]; };
}

// A bind that answers v0 and finds the server only at its `tries`-th call
// (1 = at once): from then on the client's word +0x24 holds `server`.
inline Action bind_after(unsigned tries, u32 server = 0x00012340, u64 v0 = 0) {
  return [=](EeContext& c, const Call& call, unsigned n) {
    const u32 client = static_cast<u32>(call.arg[0]);
    if (n + 1 >= tries && u64{client} + 0x28 <= ps2::kEeRamSize) std::memcpy(ps2::ee_ram + client + 0x24, &server, 4);
    c.gpr[2].lo = v0;
  };
}

// A call that copies `bytes` into its receive buffer (t1, at most t2 bytes)
// and answers v0; a non-zero v0 copies nothing, as a call that could not be
// made.
inline Action reply(std::vector<u8> bytes, u64 v0 = 0) {
  return [bytes = std::move(bytes), v0](EeContext& c, const Call& call, unsigned) {
    c.gpr[2].lo = v0;
    if (v0 != 0) return;
    const u32 dst = static_cast<u32>(call.arg[5]);
    std::size_t n = std::min<std::size_t>(bytes.size(), static_cast<u32>(call.arg[6]));
    if (dst >= ps2::kEeRamSize) return;
    n = std::min<std::size_t>(n, ps2::kEeRamSize - dst);
    std::memcpy(ps2::ee_ram + dst, bytes.data(), n);
  };
}

// Little-endian words, for replies.
inline std::vector<u8> words(std::initializer_list<u32> ws) {
  std::vector<u8> b;
  for (u32 w : ws)
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<u8>(w >> (8 * i)));
  return b;
}

// The stub's entry: logs, returns to r31 through the harness (which records
// the call for the mode comparisons) and runs the entry's script. Other
// units can answer through the same log and scripts (RPC_STUB_SCRIPTED_UNIT).
template <u32 Base>
inline void enter_unit(EeContext& c, u32 entry, u32 depth) {
  using I = kit::UnitInfo<Base>;
  const u32 target = entry >= 1 && entry <= I::count ? I::addr[entry] : 0;
  Call call{target, {}, 0, depth, {}};
  for (int i = 0; i < 8; ++i) call.arg[i] = c.gpr[4 + i].lo;
  const u32 sp = static_cast<u32>(c.gpr[29].lo);
  if (u64{sp} + 4 <= ps2::kEeRamSize) std::memcpy(&call.sp0, ps2::ee_ram + sp, 4);
  if (target == kRpcCall) {
    const u32 src = static_cast<u32>(call.arg[3]);
    const u64 n = std::min<u64>(static_cast<u32>(call.arg[4]), 0x1000);
    if (u64{src} + n <= ps2::kEeRamSize) call.sent.assign(ps2::ee_ram + src, ps2::ee_ram + src + n);
  }
  const unsigned n = static_cast<unsigned>(calls_to(target).size());
  state().log.push_back(call);
  harness::stub_enter(c, target, depth);
  auto it = state().scripts.find(target);
  if (it != state().scripts.end()) it->second(c, call, n);
}

inline void enter(EeContext& c, u32 entry, u32 depth) { enter_unit<0x400000>(c, entry, depth); }

}  // namespace rpc_stub

#define U10_RPC_STUB_UNIT()                                                    \
  void unit_00400000(EeContext& c, u32 e, u32 d) { rpc_stub::enter(c, e, d); } \
  HARNESS_UNIT_STEP(00400000)

// Another unit as a scripted stand-in with the same log and scripts.
#define RPC_STUB_SCRIPTED_UNIT(hex8)                                                          \
  void unit_##hex8(EeContext& c, u32 e, u32 d) { rpc_stub::enter_unit<0x##hex8>(c, e, d); } \
  HARNESS_UNIT_STEP(hex8)
