// The interpreter against Unicorn's MIPS32 core on random streams of MIPS I
// instructions, comparing the registers, HI/LO and a data window. Streams
// avoid by construction what the two are not meant to agree on: overflowing
// ADD/ADDI/SUB, DIV/DIVU by 0 or 0x80000000 / -1, unaligned LW/LH/LHU/SW/SH,
// COP0, SYSCALL, BREAK and traps.
#include <gtest/gtest.h>
#include <unicorn/unicorn.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "iop/cpu.h"
#include "iop/hle.h"
#include "iop/threads.h"

namespace {

constexpr u32 kCode = 0x10000;       // streams, one after the other
constexpr u32 kCodeSize = 0x100000;
constexpr u32 kData = 0x8000;        // the compared window
constexpr u32 kDataSize = 0x400;
constexpr u32 kBase = kData + 0x200;  // r28 points into its middle
constexpr int kBaseReg = 28;          // never written by a stream
constexpr int kJumpReg = 27;          // only the JR/JALR target sequences write it
constexpr int kStreams = 3000;
constexpr size_t kLength = 48;        // about this many instructions before the end trap

u32 enc_r(u32 rs, u32 rt, u32 rd, u32 sa, u32 fn) {
  return (rs << 21) | (rt << 16) | (rd << 11) | (sa << 6) | fn;
}
u32 enc_i(u32 op, u32 rs, u32 rt, u32 imm) { return (op << 26) | (rs << 21) | (rt << 16) | (imm & 0xFFFF); }

class Generator {
 public:
  explicit Generator(u32 seed) : rng_(seed) {}

  u32 pick(u32 n) { return std::uniform_int_distribution<u32>(0, n - 1)(rng_); }
  u32 word() { return u32(rng_()); }

  u32 value() {
    static const u32 special[] = {0, 1, 2, 0xFFFFFFFF, 0x80000000, 0x7FFFFFFF, 0xFFFF, 0x8000,
                                  0xFFFF8000, 31, 32, 0x55555555};
    switch (pick(4)) {
      case 0: return special[pick(sizeof special / sizeof special[0])];
      case 1: return pick(0x200) - 0x100;
      default: return word();
    }
  }

  // One stream for address `at`: units of one or more words (a control
  // transfer with its delay slot is one unit), then the end trap. Branch
  // targets are unit starts after the delay slot, or the end trap, so no
  // jump lands inside a prepared sequence.
  std::vector<u32> stream(u32 at) {
    struct Unit {
      std::vector<u32> words;
      int branch = -1;  // index in words of a transfer to patch
      int kind = 0;     // 1 branch, 2 J/JAL, 3 JR/JALR (lui/ori at 0 and 1)
    };
    std::vector<Unit> units;
    size_t total = 0;
    while (total < kLength) {
      Unit u;
      if (total + 6 < kLength && pick(4) == 0) control(u.words, u.kind, u.branch);
      else straight(u.words);
      total += u.words.size();
      units.push_back(std::move(u));
    }
    std::vector<size_t> starts;
    size_t pos = 0;
    for (const Unit& u : units) {
      starts.push_back(pos);
      pos += u.words.size();
    }
    const size_t end = pos;
    starts.push_back(end);
    std::vector<u32> out;
    for (size_t i = 0; i < units.size(); ++i) {
      Unit& u = units[i];
      if (u.branch >= 0) {
        const size_t b = starts[i] + size_t(u.branch);
        // Unit i + 1 starts right after the delay slot.
        const size_t first = i + 1;
        const size_t t = starts[first + pick(u32(starts.size() - first))];
        const u32 target = at + 4 * u32(t);
        u32& w = u.words[size_t(u.branch)];
        if (u.kind == 1) w |= u32(t - (b + 1)) & 0xFFFF;
        if (u.kind == 2) w |= (target >> 2) & 0x03FFFFFF;
        if (u.kind == 3) {
          u.words[0] |= target >> 16;
          u.words[1] |= target & 0xFFFF;
        }
      }
      out.insert(out.end(), u.words.begin(), u.words.end());
    }
    out.push_back(0xFC000000);  // entry 0: the end of the stream
    return out;
  }

 private:
  // A register a stream may write (not r0, the base or the jump register).
  u32 dst() {
    for (;;) {
      const u32 r = 1 + pick(31);
      if (r != kBaseReg && r != kJumpReg) return r;
    }
  }
  u32 src() { return pick(32); }

  void straight(std::vector<u32>& out) {
    const u32 k = pick(10);
    if (k == 0) {  // ADD / ADDI / SUB: operands shrunk first so nothing overflows
      const u32 a = dst(), b = dst(), d = dst();
      out.push_back(enc_r(0, a, a, 2, 0x03));  // sra a, a, 2
      out.push_back(enc_r(0, b, b, 2, 0x03));
      switch (pick(3)) {
        case 0: out.push_back(enc_r(a, b, d, 0, 0x20)); break;
        case 1: out.push_back(enc_r(a, b, d, 0, 0x22)); break;
        default: out.push_back(enc_i(0x08, a, d, word())); break;
      }
      return;
    }
    if (k == 1) {  // DIV / DIVU: divisor in [1, 0x7FFFFFFF]
      const u32 n = src(), d = dst();
      out.push_back(enc_r(0, d, d, 1, 0x02));  // srl d, d, 1
      out.push_back(enc_i(0x0D, d, d, 1));     // ori d, d, 1
      out.push_back(enc_r(n, d, 0, 0, pick(2) ? 0x1A : 0x1B));
      return;
    }
    if (k <= 3) {  // loads and stores around the base
      static const u32 ops[] = {0x20, 0x21, 0x22, 0x23, 0x24, 0x25,
                                0x26, 0x28, 0x29, 0x2A, 0x2B, 0x2E};
      const u32 op = ops[pick(sizeof ops / sizeof ops[0])];
      i32 off = i32(pick(kDataSize - 4)) - i32(kBase - kData);
      if (op == 0x23 || op == 0x2B) off &= ~3;
      if (op == 0x21 || op == 0x25 || op == 0x29) off &= ~1;
      const bool store = op >= 0x28;
      out.push_back(enc_i(op, kBaseReg, store ? src() : dst(), u32(off)));
      return;
    }
    out.push_back(plain());
  }

  // ALU, shifts, HI/LO moves, multiplies and immediates, with the fields an
  // instruction does not use left 0 (MIPS32 gives some of them meanings).
  u32 plain() {
    if (pick(2)) {
      static const u32 ops[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
      const u32 op = ops[pick(sizeof ops / sizeof ops[0])];
      return enc_i(op, op == 0x0F ? 0 : src(), dst(), word());
    }
    static const u32 fns[] = {0x00, 0x02, 0x03, 0x04, 0x06, 0x07, 0x10, 0x11, 0x12, 0x13,
                              0x18, 0x19, 0x21, 0x23, 0x24, 0x25, 0x26, 0x27, 0x2A, 0x2B};
    const u32 fn = fns[pick(sizeof fns / sizeof fns[0])];
    switch (fn) {
      case 0x00:
      case 0x02:
      case 0x03: return enc_r(0, src(), dst(), pick(32), fn);
      case 0x10:
      case 0x12: return enc_r(0, 0, dst(), 0, fn);
      case 0x11:
      case 0x13: return enc_r(src(), 0, 0, 0, fn);
      case 0x18:
      case 0x19: return enc_r(src(), src(), 0, 0, fn);
      default: return enc_r(src(), src(), dst(), 0, fn);
    }
  }

  // A forward transfer and its delay slot; the target is patched later.
  void control(std::vector<u32>& out, int& kind, int& branch) {
    const u32 k = pick(4);
    if (k == 3) {
      kind = 3;
      out.push_back(enc_i(0x0F, 0, kJumpReg, 0));         // lui
      out.push_back(enc_i(0x0D, kJumpReg, kJumpReg, 0));  // ori
      branch = 2;
      if (pick(2)) out.push_back(enc_r(kJumpReg, 0, 0, 0, 0x08));
      else out.push_back(enc_r(kJumpReg, 0, dst(), 0, 0x09));
    } else if (k == 2) {
      kind = 2;
      branch = 0;
      out.push_back((pick(2) ? 0x02u : 0x03u) << 26);
    } else {
      kind = 1;
      branch = 0;
      u32 rs = src();
      if (pick(2)) {
        static const u32 ops[] = {0x04, 0x05, 0x06, 0x07};
        const u32 op = ops[pick(4)];
        out.push_back(enc_i(op, rs, op <= 0x05 ? src() : 0, 0));
      } else {
        static const u32 rts[] = {0x00, 0x01, 0x10, 0x11};
        const u32 rt = rts[pick(4)];
        if (rt >= 0x10 && rs == 31) rs = 30;  // a linking branch reading r31 is unpredictable
        out.push_back(enc_i(0x01, rs, rt, 0));
      }
    }
    out.push_back(plain());  // the delay slot
  }

  std::mt19937 rng_;
};

// Unicorn stops when it is about to run the current stream's end trap.
u32 g_end = 0;
bool g_reached = false;

void on_code(uc_engine* uc, u64 address, u32, void*) {
  if (u32(address) == g_end) {
    g_reached = true;
    uc_emu_stop(uc);
  }
}

struct Unicorn {
  uc_engine* uc = nullptr;
  uc_hook hook{};
  bool ok = false;
  Unicorn() {
    if (uc_open(UC_ARCH_MIPS, uc_mode(UC_MODE_MIPS32 | UC_MODE_LITTLE_ENDIAN), &uc) != UC_ERR_OK) return;
    ok = uc_mem_map(uc, 0, kCode + kCodeSize, UC_PROT_ALL) == UC_ERR_OK &&
         uc_hook_add(uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&on_code), nullptr, kCode,
                     kCode + kCodeSize - 1) == UC_ERR_OK;
  }
  ~Unicorn() {
    if (uc) uc_close(uc);
  }
};

int ureg(int i) { return UC_MIPS_REG_0 + i; }

TEST(IopDifferential, RandomStreamsMatchUnicorn) {
  Unicorn u;
  ASSERT_TRUE(u.ok) << "unicorn did not start";
  hle_clear();
  hle_register("test", 0, [](ps2::iop::Cpu&) { iop_request_reschedule(); });

  Generator gen(0x10F5EED);
  u32 at = kCode;
  int compared = 0;
  for (int n = 0; n < kStreams; ++n) {
    const std::vector<u32> code = gen.stream(at);
    const u32 end = at + 4 * u32(code.size() - 1);
    ASSERT_LE(end + 4, kCode + kCodeSize);

    u32 regs[32];
    regs[0] = 0;
    for (int i = 1; i < 32; ++i) regs[i] = gen.value();
    regs[kBaseReg] = kBase;
    const u32 hi = gen.value(), lo = gen.value();
    std::vector<u8> data(kDataSize);
    for (auto& b : data) b = u8(gen.word());

    // Ours.
    std::memcpy(iop_ram + at, code.data(), code.size() * 4);
    std::memcpy(iop_ram + kData, data.data(), kDataSize);
    iop_cpu = ps2::iop::Cpu{};
    std::memcpy(iop_cpu.gpr, regs, sizeof regs);
    iop_cpu.hi = hi;
    iop_cpu.lo = lo;
    iop_cpu.pc = at;
    iop_cpu.npc = at + 4;
    iop_sched.reschedule = false;
    i64 budget = 4 * kLength;
    iop_interpret(iop_cpu, budget);
    ASSERT_TRUE(iop_sched.reschedule) << "stream " << n << " did not reach its end";

    // Theirs.
    ASSERT_EQ(uc_mem_write(u.uc, at, code.data(), code.size() * 4), UC_ERR_OK);
    ASSERT_EQ(uc_mem_write(u.uc, kData, data.data(), kDataSize), UC_ERR_OK);
    for (int i = 1; i < 32; ++i) {
      u32 v = regs[i];
      uc_reg_write(u.uc, ureg(i), &v);
    }
    u32 h = hi, l = lo;
    uc_reg_write(u.uc, UC_MIPS_REG_HI, &h);
    uc_reg_write(u.uc, UC_MIPS_REG_LO, &l);
    g_end = end;
    g_reached = false;
    const uc_err err = uc_emu_start(u.uc, at, 0xFFFFFFF0u, 0, 4 * kLength);
    ASSERT_EQ(err, UC_ERR_OK) << "stream " << n << ": " << uc_strerror(err);
    ASSERT_TRUE(g_reached) << "stream " << n << " did not reach its end under unicorn";

    std::string diff;
    char line[96];
    for (int i = 1; i < 32; ++i) {
      u32 v = 0;
      uc_reg_read(u.uc, ureg(i), &v);
      if (v != iop_cpu.gpr[i]) {
        std::snprintf(line, sizeof line, " r%d ours %08X theirs %08X;", i, iop_cpu.gpr[i], v);
        diff += line;
      }
    }
    uc_reg_read(u.uc, UC_MIPS_REG_HI, &h);
    uc_reg_read(u.uc, UC_MIPS_REG_LO, &l);
    if (h != iop_cpu.hi) diff += " hi;";
    if (l != iop_cpu.lo) diff += " lo;";
    std::vector<u8> theirs(kDataSize);
    uc_mem_read(u.uc, kData, theirs.data(), kDataSize);
    if (std::memcmp(theirs.data(), iop_ram + kData, kDataSize) != 0) diff += " data window;";
    if (!diff.empty()) {
      std::string listing;
      for (u32 w : code) {
        std::snprintf(line, sizeof line, "%08X ", w);
        listing += line;
      }
      FAIL() << "stream " << n << " at 0x" << std::hex << at << ":" << diff << "\n" << listing;
    }
    ++compared;
    at = end + 4;
  }
  EXPECT_EQ(compared, kStreams);
}

}  // namespace
