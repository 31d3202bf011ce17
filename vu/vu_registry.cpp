/*
 * Decides for each VU1 start whether a registered native function or the interpreter runs it. The
 * code reachable from the entry is hashed into a key, the key is looked up in the registry, and
 * the answer is cached in a slot stamped with the generation of VU1 micro memory. Whoever changes
 * that memory must report it through vu_code_written, or a slot keeps answering for the old
 * program. Sampled native runs can be repeated in the interpreter for comparison. The tables and
 * most counters have no lock and belong to the VU1 thread.
 */
#include "vu/vu_registry.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>

#include "runtime/cost.h"
#include "vu/vu1.h"
#include "vu/vu_decode.h"
#include "vu/vu_interp.h"
#include "vu/vu_memory.h"
#include "vu/vu_start.h"
#include "vu/xgkick.h"

namespace {

constexpr u64 kFnvBasis = 0xCBF29CE484222325ull;
constexpr u64 kFnvPrime = 0x100000001B3ull;
constexpr u32 kVu1Mask = kVu1MemSize - 1;
constexpr u32 kSlots = kVu1MemSize / 8;
constexpr u32 kVariants = 8;
constexpr u32 kWalkSteps = 4096;
constexpr u64 kCheckEvery = 64;
constexpr u64 kCountEvery = 5000;
constexpr u64 kCheckLines = 20;
constexpr u64 kSummaryEvery = 100;

// Byte-wise so that an unaligned address at the end of memory wraps.
u32 word_at(const u8* micro, u32 mask, u32 addr) {
  // With mask 0x3FFF, address 0x3FFC takes the direct copy, while 0x4000 fails the bound and is
  // read bytewise from address 0. The mask must be a power of two minus one.
  if ((addr & 3) == 0 && addr + 4 <= mask + 1) {
    u32 w;
    std::memcpy(&w, micro + addr, 4);
    return w;
  }
  u32 w = 0;
  for (u32 b = 0; b < 4; ++b) w |= static_cast<u32>(micro[(addr + b) & mask]) << (8 * b);
  return w;
}

void fnv_word(u64& h, u32 w) {
  for (u32 b = 0; b < 4; ++b) {
    h ^= (w >> (8 * b)) & 0xFF;
    h *= kFnvPrime;
  }
}

// One earlier content of a slot's code and its lookup result. A null `fn` is kept too, so a
// program known to have no native code is not walked again.
struct Variant {
  VuProgramSignature sig;
  u64 key;
  NativeVuFn fn;
};

struct Slot {
  u32 generation = 0;
  u32 entry = 0;
  u64 key = 0;
  NativeVuFn fn = nullptr;
  u32 victim = 0;
  u32 count = 0;
  Variant variants[kVariants];
};

std::unordered_map<u64, NativeVuFn>& registry() {
  static std::unordered_map<u64, NativeVuFn> map;
  return map;
}

Slot* slots() {
  static Slot* table = new Slot[kSlots];
  return table;
}

// Only presence counts: a variable set to "0" still switches its option on.
bool env_present(const char* name) { return std::getenv(name) != nullptr; }

bool interpret_all() {
  static const bool on = env_present("PS2_VU_INTERPRET");
  return on;
}
bool check_on() {
  static const bool on = env_present("PS2_VU_CHECK");
  return on;
}
bool count_on() {
  static const bool on = env_present("PS2_VU_COUNT");
  return on;
}
const std::optional<std::string>& record_dir() {
  static const std::optional<std::string> dir = []() -> std::optional<std::string> {
    const char* v = std::getenv("PS2_VU_RECORD");
    if (!v) return std::nullopt;
    return std::string(v);
  }();
  return dir;
}

[[noreturn]] void fatal_fs(const char* op, const std::filesystem::path& path, const std::error_code& ec) {
  std::fprintf(stderr, "[vu1] %s %s: %s\n", op, path.string().c_str(), ec.message().c_str());
  std::fflush(stderr);
  std::abort();
}

// Writes VU1 micro memory once per program without native code.
void record_program(u64 key, u32 entry) {
  namespace fs = std::filesystem;
  const fs::path dir(*record_dir());
  // The longest name has 16 + 1 + 4 + 4 characters, so it needs 26 bytes with the terminator.
  char name[40];
  std::snprintf(name, sizeof name, "%016llX_%04X.bin", static_cast<unsigned long long>(key), entry & kVu1Mask);
  const fs::path file = dir / name;
  std::error_code ec;
  // The name holds key and entry, so an existing file means that this program was recorded before,
  // perhaps by an earlier run.
  const bool exists = fs::exists(file, ec);
  if (ec) fatal_fs("exists", file, ec);
  if (exists) return;
  fs::create_directories(dir, ec);
  if (ec) fatal_fs("create_directories", dir, ec);
  std::FILE* f = std::fopen(file.string().c_str(), "wb");
  if (!f) return;
  std::fwrite(vu1_micro, 1, kVu1MemSize, f);
  std::fclose(f);
}

// Replaces a new walk: the walk is steered only by words inside these ranges, so if their bytes
// are unchanged it would reach the same code and give the same key. A range passing the end of
// memory is compared with wrapped addresses, as it was built.
bool variant_matches(const VuProgramSignature& sig) {
  const u8* bytes = sig.bytes.data();
  for (const auto& [offset, length] : sig.ranges) {
    if (offset + length <= kVu1MemSize) {
      if (std::memcmp(vu1_micro + offset, bytes, length) != 0) return false;
    } else {
      for (u32 i = 0; i < length; ++i)
        if (vu1_micro[(offset + i) & kVu1Mask] != bytes[i]) return false;
    }
    bytes += length;
  }
  return true;
}

// Counters of the VU1 thread.
u64 native_calls = 0;
u64 count_interpreted = 0;
std::unordered_map<u32, u64>& entry_counts() {
  static std::unordered_map<u32, u64> map;
  return map;
}
u64 check_samples = 0;  // native calls seen while checking
u64 check_sampled = 0;
u64 check_mismatch = 0;
// Keeps vu1_dispatch from beginning a check inside a check, which would overwrite the static
// buffers of run_check.
bool check_running = false;

std::atomic<u64> interpreted_calls{0};

// A jump of a recorded interpreted run may enter a program of its own.
void look_up_jump(u32 target) { vu1_lookup_native(target); }

// What the interpreter tells about VU1 jumps: only recording wants them.
VuJumpObserver jump_observer() { return vu1_recording() ? look_up_jump : nullptr; }

int first_vf_diff(const VuRegs& a, const VuRegs& b) {
  for (int r = 0; r < 32; ++r)
    if (std::memcmp(a.vf[r], b.vf[r], 16) != 0) return r;
  return -1;
}

int first_vi_diff(const VuRegs& a, const VuRegs& b) {
  for (int r = 0; r < 16; ++r)
    if (a.vi[r] != b.vi[r]) return r;
  return -1;
}

// Runs the native function, saves its outcome, rewinds registers and data memory, and lets the
// interpreter repeat the program from the same state.
void run_check(NativeVuFn fn, u32 entry) {
  // Kept off the stack: the worker's stack need not hold two data memories.
  static VuRegs before_regs, native_regs;
  static u8 before_data[kVu1MemSize], native_data[kVu1MemSize];
  before_regs = vu1_regs;
  std::memcpy(before_data, vu1_data, kVu1MemSize);
  const u64 key = vu_program_key(vu1_micro, kVu1Mask, entry);

  // All ones means that no start was captured. A captured entry is a zero-extended u32, so it is
  // never negative as i64. Capturing holds a restart back until the native state has been restored
  // below.
  u64 captured = ~0ull;
  u64* const outer_capture = vu1_start_capture;
  vu1_start_capture = &captured;
  fn(&vu1_regs, vu1_data);
  vu1_start_capture = outer_capture;

  native_regs = vu1_regs;
  std::memcpy(native_data, vu1_data, kVu1MemSize);
  vu1_regs = before_regs;
  std::memcpy(vu1_data, before_data, kVu1MemSize);

  check_running = true;
  vu_xgkick_silent = 1;
  vu_interpret(1, entry, jump_observer());
  vu_xgkick_silent = 0;
  check_running = false;

  const bool restarted = static_cast<i64>(captured) >= 0;
  // The whole record is compared, but the printed line covers only part of it. A line showing -1
  // and 0 throughout points to acc, cmsar0, tpc or the reserved bytes.
  if (!restarted && (std::memcmp(&vu1_regs, &native_regs, sizeof(VuRegs)) != 0 ||
                     std::memcmp(vu1_data, native_data, kVu1MemSize) != 0)) {
    ++check_mismatch;
    if (check_mismatch <= kCheckLines) {
      const VuRegs& a = vu1_regs;
      const VuRegs& n = native_regs;
      const int qpir = a.q != n.q || a.p != n.p || a.i != n.i || a.r != n.r;
      const int flags = a.mac != n.mac || a.status != n.status || a.clip != n.clip;
      int mem = -1;
      for (u32 k = 0; k < kVu1MemSize; ++k)
        if (vu1_data[k] != native_data[k]) {
          mem = static_cast<int>(k);
          break;
        }
      // The call number is taken before the increment below, so the first sampled call prints as
      // 0.
      std::fprintf(stderr, "[vu-check] key %016llX entry %04X call %llu: vf%d vi%d q/p/i/r %d flags %d mem %d\n",
                   static_cast<unsigned long long>(key), entry & kVu1Mask,
                   static_cast<unsigned long long>(check_sampled), first_vf_diff(a, n), first_vi_diff(a, n), qpir,
                   flags, mem);
    }
  }
  ++check_sampled;
  if (check_sampled == 1 || check_sampled % kSummaryEvery == 0)
    std::fprintf(stderr, "[vu-check-summary] sampled %llu calls, %llu mismatches\n",
                 static_cast<unsigned long long>(check_sampled), static_cast<unsigned long long>(check_mismatch));

  // The native outcome stands; the interpreter's was only compared.
  vu1_regs = native_regs;
  std::memcpy(vu1_data, native_data, kVu1MemSize);

  // Comes last because the restarted program may run at once and must begin from the native
  // outcome.
  if (restarted) vu1_start_deferred(1, captured);
}

}  // namespace

// Register before the first lookup: slots and their variants keep a null result and do not ask the
// registry again while the code bytes match.
void vu_register_natives(const NativeVuProgram* programs, std::size_t count) {
  if (!programs) return;
  for (std::size_t k = 0; k < count; ++k)
    if (programs[k].fn) registry()[programs[k].key] = programs[k].fn;
}

// Walks straight ahead from each address on the stack, one 8-byte pair at a time, and stacks
// branch targets and return addresses for later. Targets of JR and JALR come from registers, so
// they are not followed and do not enter the key.
std::vector<u32> vu_reachable(const u8* micro, u32 mask, u32 entry) {
  std::vector<u8> visited((mask + 1) / 8 + 1, 0);
  std::vector<u32> stack{entry & mask};
  std::vector<u32> result;
  while (!stack.empty()) {
    u32 addr = stack.back();
    stack.pop_back();
    bool ends = false;
    // VU1 memory has 2048 pairs, so there a walk meets a visited pair before it reaches this
    // bound.
    for (u32 steps = 0; steps < kWalkSteps; ++steps) {
      u8& mark = visited[(addr & mask) / 8];
      if (mark) break;
      mark = 1;
      result.push_back(addr);
      if (ends) break;  // the delay slot is taken but not examined
      const u32 lower = word_at(micro, mask, addr);
      const u32 upper = word_at(micro, mask, addr + 4);
      // Takes effect one round later, so that the delay slot is still collected: a B at 0x40 also
      // records 0x48 before the walk stops.
      ends = vu_e_bit(upper);
      if (!vu_i_bit(upper)) {  // with the I bit the lower word is data
        const u32 op = vu_lower_op(lower);
        switch (op) {
          case kVuB: case kVuBal: case kVuJr: case kVuJalr: ends = true; break;
          default: break;
        }
        switch (op) {
          case kVuB: case kVuBal: case kVuIbeq: case kVuIbne:
          case kVuIbltz: case kVuIbgtz: case kVuIblez: case kVuIbgez:
            stack.push_back(vu_branch_target(addr, lower, mask));
            break;
          default: break;
        }
        // The return address lies behind the delay slot: a BAL at 0x100 returns to 0x110.
        if (op == kVuBal || op == kVuJalr) stack.push_back((addr + 16) & mask);
      }
      addr = (addr + 8) & mask;
    }
  }
  // Makes key and signature independent of the order of the walk, and lets neighbouring pairs
  // merge into ranges.
  std::sort(result.begin(), result.end());
  return result;
}

// Addresses 0x00, 0x08 and 0x20 give the ranges (0x00, 16) and (0x20, 8) with 24 bytes. An
// unsorted list would merge less.
VuProgramSignature vu_signature_build(const std::vector<u32>& addrs, const u8* micro) {
  if (!micro) micro = vu1_micro;
  VuProgramSignature sig;
  sig.bytes.reserve(addrs.size() * 8);
  for (u32 a : addrs) {
    if (!sig.ranges.empty() && sig.ranges.back().first + sig.ranges.back().second == a)
      sig.ranges.back().second += 8;
    else
      sig.ranges.emplace_back(a, 8);
    for (u32 b = 0; b < 8; ++b) sig.bytes.push_back(micro[(a + b) & kVu1Mask]);
  }
  return sig;
}

// Entry and addresses are hashed with the words, so the same instructions at another place get
// another key. Changing anything here invalidates the keys of registered programs.
u64 vu_program_key(const u8* micro, u32 entry, const std::vector<u32>& addrs) {
  u64 h = kFnvBasis ^ (entry & kVu1Mask);
  for (u32 a : addrs) {
    fnv_word(h, a);
    fnv_word(h, word_at(micro, kVu1Mask, a));
    fnv_word(h, word_at(micro, kVu1Mask, a + 4));
  }
  return h;
}

// `mask` bounds the walk alone; the hash reads its words with VU1's mask.
u64 vu_program_key(const u8* micro, u32 mask, u32 entry) {
  return vu_program_key(micro, entry, vu_reachable(micro, mask, entry));
}

bool vu1_recording() { return record_dir().has_value(); }

// Tries the cheapest answer first: the stamped slot, then the stored variants, and last a full
// walk with hash and registry search.
NativeVuFn vu1_lookup_native(u32 entry) {
  entry &= kVu1Mask;
  Slot& slot = slots()[entry / 8];
  const u32 generation = vu_code_dirty.generation[1];
  // The slot is shared by the eight byte addresses of one pair; an entry
  // that is not a multiple of 8 must not take another entry's program.
  if (slot.entry != entry) {
    // The stored variants belong to the other entry, so they are dropped as well.
    slot = Slot{};
    slot.entry = entry;
  } else if (slot.generation == generation) {
    return slot.fn;
  }
  // Stamped before the search, so a null result also counts as current until the next write.
  slot.generation = generation;
  for (u32 v = 0; v < slot.count; ++v) {
    if (variant_matches(slot.variants[v].sig)) {
      slot.key = slot.variants[v].key;
      slot.fn = slot.variants[v].fn;
      return slot.fn;
    }
  }
  const std::vector<u32> addrs = vu_reachable(vu1_micro, kVu1Mask, entry);
  const u64 key = vu_program_key(vu1_micro, entry, addrs);
  const auto found = registry().find(key);
  slot.key = key;
  slot.fn = found == registry().end() ? nullptr : found->second;
  Variant fresh{vu_signature_build(addrs, vu1_micro), key, slot.fn};
  if (slot.count < kVariants) {
    slot.variants[slot.count++] = std::move(fresh);
  } else {
    // Round robin once all eight are filled: the ninth program replaces variant 0, the tenth
    // variant 1.
    slot.variants[slot.victim & (kVariants - 1)] = std::move(fresh);
    ++slot.victim;
  }
  // Reached only after a full walk, so a cached null does not touch the disk again.
  if (!slot.fn && record_dir()) record_program(key, entry);
  return slot.fn;
}

void vu1_dispatch(u32 vu, u32 entry) {
  CostScope scope(kCostVu1Entry);
  if (vu != 1) {
    vu_interpret(vu, entry);
    return;
  }
  NativeVuFn fn = interpret_all() ? nullptr : vu1_lookup_native(entry);
  if (fn) {
    ++native_calls;
    // The sample counter moves only while checking is on and no check is running; the 64th, 128th
    // and so on are checked.
    if (check_on() && !check_running && ++check_samples % kCheckEvery == 0) {
      run_check(fn, entry);
    } else {
      fn(&vu1_regs, vu1_data);
    }
    return;
  }
  // Relaxed is enough, since the count publishes no other data.
  interpreted_calls.fetch_add(1, std::memory_order_relaxed);
  if (count_on()) {
    ++entry_counts()[entry & kVu1Mask];
    // Totals are cumulative and count interpreted runs only under PS2_VU_COUNT, unlike
    // interpreted_calls.
    if (++count_interpreted % kCountEvery == 0) {
      std::string line = "[vu1] compiled " + std::to_string(native_calls) + " interpreted " +
                         std::to_string(count_interpreted) + ":";
      for (const auto& [e, n] : entry_counts()) {
        char item[32];
        std::snprintf(item, sizeof item, " %04X:%llu", e, static_cast<unsigned long long>(n));
        line += item;
      }
      line += "\n";
      std::fputs(line.c_str(), stderr);
    }
  }
  vu_interpret(1, entry, jump_observer());
}

u64 vu1_interpreted_calls() { return interpreted_calls.load(std::memory_order_relaxed); }
u64 vu1_native_calls() { return native_calls; }
u64 vu_check_sampled() { return check_sampled; }
u64 vu_check_mismatches() { return check_mismatch; }
