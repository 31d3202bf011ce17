#pragma once
// The remote-command routine 0x404BB8 as a recording stand-in for the game
// code that sends commands through it. Each call is logged with a0-a3 and
// t0-t3 and, for the block commands (the 0x6000 and 0x7000 classes), the
// 0x40 bytes at a2 as they were at the call; a command can carry an action
// (v0, status bytes written back). Every other entry of unit 0x404000
// records and returns as the shared stubs do.
//
// Use: put REMOTE_COMMAND_STUB_UNIT() in one source file of the test (it
// defines unit_00404000); call remote_command::clear() from the Setup's init
// so that each harness run starts with an empty log.
#include <cstring>
#include <functional>
#include <map>
#include <ostream>
#include <vector>

#include "generated/units/common/all_entries.h"
#include "runtime/memory.h"
#include "tests/generated/common/harness.h"

namespace remote_command {

inline constexpr u32 kRoutine = 0x404BB8;
inline constexpr u32 kBlockBytes = 0x40;

struct Call {
  u64 arg[8];             // a0-a3, t0-t3
  std::vector<u8> block;  // the bytes at a2 for a block command
  u32 mode() const { return static_cast<u32>(arg[0]); }
  u32 command() const { return static_cast<u32>(arg[1]); }
  u32 a2() const { return static_cast<u32>(arg[2]); }
  u32 a3() const { return static_cast<u32>(arg[3]); }
  u32 block_word(u32 off) const {
    u32 v;
    std::memcpy(&v, block.data() + off, 4);
    return v;
  }
  u16 block_half(u32 off) const {
    u16 v;
    std::memcpy(&v, block.data() + off, 2);
    return v;
  }
};

inline bool is_block_command(u32 command) { return (command & 0xE000u) == 0x6000u; }

// What a command does besides being logged, at its n-th call since clear().
using Action = std::function<void(EeContext&, const Call&, unsigned n)>;

struct State {
  std::map<u32, Action> actions;  // by command code
  std::vector<Call> log;
};
inline State& state() {
  static State s;
  return s;
}

inline void clear() { state().log.clear(); }
// Drops the actions too: every command returns v0 as the caller left it.
inline void reset() { state() = State{}; }
inline void on(u32 command, Action a) { state().actions[command] = std::move(a); }
inline const std::vector<Call>& log() { return state().log; }

// v0 = `first` for the first call of a command, counting up by one.
inline Action counts_from(u64 first) {
  return [first](EeContext& c, const Call&, unsigned n) { c.gpr[2].lo = first + n; };
}

inline std::ostream& operator<<(std::ostream& os, const Call& c) {
  os << std::hex << "command 0x" << c.command() << " (";
  for (int i = 0; i < 8; ++i) os << (i ? ", 0x" : "0x") << c.arg[i];
  return os << ")" << std::dec;
}

inline void enter(EeContext& c, u32 entry, u32 depth) {
  using I = kit::UnitInfo<0x404000>;
  const u32 target = entry >= 1 && entry <= I::count ? I::addr[entry] : 0;
  if (target != kRoutine) {
    harness::stub_enter(c, target, depth);
    return;
  }
  Call call{};
  for (int i = 0; i < 8; ++i) call.arg[i] = c.gpr[4 + i].lo;
  const u32 at = call.a2();
  if (is_block_command(call.command()) && u64{at} + kBlockBytes <= ps2::kEeRamSize)
    call.block.assign(ps2::ee_ram + at, ps2::ee_ram + at + kBlockBytes);
  unsigned n = 0;
  for (const Call& k : state().log) n += k.command() == call.command();
  state().log.push_back(call);
  harness::stub_enter(c, target, depth);
  auto it = state().actions.find(call.command());
  if (it != state().actions.end()) it->second(c, call, n);
}

}  // namespace remote_command

#define REMOTE_COMMAND_STUB_UNIT()                                                    \
  void unit_00404000(EeContext& c, u32 e, u32 d) { remote_command::enter(c, e, d); } \
  HARNESS_UNIT_STEP(00404000)
