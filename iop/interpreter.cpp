// The R3000 interpreter. RAM loads, stores and fetches are done inline; every
// other address goes through the IOP bus.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "iop/bus.h"
#include "iop/clock.h"
#include "iop/cpu.h"
#include "iop/hle.h"
#include "iop/threads.h"
#include "runtime/cost.h"

namespace {

using ps2::iop::Cpu;

// One bit per RAM word; address bits above bit 20 are ignored.
struct ProbeSet {
  bool on = false;
  std::unique_ptr<u8[]> bits;
};

// Eight words share one byte: 0x1000C goes to byte 0x800, bit 3.
void probe_set_bit(u8* bits, u32 a) { bits[(a >> 5) & 0xFFFF] |= u8(1u << ((a >> 2) & 7)); }

// The list is parsed once, on first use, so a later change of the environment variable has no
// effect. Addresses are hexadecimal.
const ProbeSet& probe_set() {
  static const ProbeSet set = [] {
    ProbeSet s;
    const char* text = std::getenv("PS2_IOP_PROBE");
    if (!text) return s;
    s.on = true;
    s.bits = std::make_unique<u8[]>(0x10000);
    const char* p = text;
    while (*p) {
      char* end = nullptr;
      unsigned long v = std::strtoul(p, &end, 16);
      if (end == p) v = 0;  // nothing readable here: probe address 0
      probe_set_bit(s.bits.get(), u32(v));
      p = end;
      // Skips one separator, whatever character it is. It also steps over a character strtoul
      // could not read, so the loop always moves on.
      if (*p) ++p;
    }
    return s;
  }();
  return set;
}

// The bit array exists only when `on` is set, so callers test that first.
bool probe_hit(const ProbeSet& set, u32 a) {
  return (set.bits[(a >> 5) & 0xFFFF] >> ((a >> 2) & 7)) & 1;
}

// PS2_IOP_PROBE_MEM: a register whose target gets a 16-word line.
struct ProbeMem {
  bool on = false;
  u32 reg = 0;
  const char* text = nullptr;
};

const ProbeMem& probe_mem() {
  static const ProbeMem m = [] {
    ProbeMem r;
    r.text = std::getenv("PS2_IOP_PROBE_MEM");
    if (r.text) {
      r.on = true;
      // The number is decimal and wraps at 32: 33 selects register 1.
      r.reg = u32(std::strtoul(r.text, nullptr, 10)) & 31;
    }
    return r;
  }();
  return m;
}

u32 ram_word(u32 a) {
  u32 w;
  std::memcpy(&w, iop_ram + (a & kIopRamMask), 4);
  return w;
}

// Prints cpu.pc as the probed address, so the loop must store its local pc before the call.
[[gnu::noinline, gnu::cold]] void probe_line(const Cpu& cpu) {
  const u32* r = cpu.gpr;
  const auto* t = iop_current_thread();
  std::fprintf(stderr,
               "[iop-probe] 0x%08X a0 %08X a1 %08X a2 %08X a3 %08X v0 %08X v1 %08X s0 %08X s1 %08X "
               "ra %08X thread %d time %llu\n",
               cpu.pc, r[4], r[5], r[6], r[7], r[2], r[3], r[16], r[17], r[31], t ? int(t->id) : 0,
               static_cast<unsigned long long>(iop_now()));
  const ProbeMem& m = probe_mem();
  if (!m.on) return;
  const u32 base = r[m.reg] & 0x1FFFFFFF;
  // 0x1FFFC0 is the last base whose sixteen words end by 0x200000; anything higher, mirrors
  // included, gets no memory line.
  if (base > 0x1FFFC0) return;
  std::fprintf(stderr, "[iop-probe]   r%s:", m.text);
  for (u32 i = 0; i < 16; ++i) std::fprintf(stderr, " %08X", ram_word(base + 4 * i));
  std::fputc('\n', stderr);
}

[[gnu::noinline, gnu::cold]] void unknown_instruction(const Cpu& cpu, u32 word, u32 ia) {
  std::fprintf(stderr, "[iop] unknown instruction %08X at 0x%08X (ra 0x%08X)\n", word, ia,
               cpu.gpr[31]);
  iop_fault("unknown instruction");
}

[[gnu::noinline, gnu::cold]] void break_trace(u32 ia) {
  std::fprintf(stderr, "[iop] break at 0x%08X\n", ia);
}

// RAM fast paths: the address lies in RAM (or a mirror below 8 MB) and is
// aligned to its width, so it cannot run past the end.
inline bool ram32(u32 a) { return (a & 0x1F800003u) == 0; }
// The top three address bits are not tested, so 0x80001000 and 0xA0001000 count as RAM just like
// 0x1000. An odd address fails the test and goes to the bus.
inline bool ram16(u32 a) { return (a & 0x1F800001u) == 0; }
inline bool ram8(u32 a) { return (a & 0x1F800000u) == 0; }

inline u32 load32(u32 a) {
  if (ram32(a)) return ram_word(a);
  return iop_read32(a);
}
// The result is zero-extended on both paths; the signed load sign-extends it itself.
inline u32 load16(u32 a) {
  if (ram16(a)) {
    u16 h;
    std::memcpy(&h, iop_ram + (a & kIopRamMask), 2);
    return h;
  }
  return iop_read16(a) & 0xFFFF;
}
inline u32 load8(u32 a) {
  if (ram8(a)) return iop_ram[a & kIopRamMask];
  return iop_read8(a) & 0xFF;
}
inline void store32(u32 a, u32 v) {
  if (ram32(a)) {
    std::memcpy(iop_ram + (a & kIopRamMask), &v, 4);
    return;
  }
  iop_write32(a, v);
}
inline void store16(u32 a, u32 v) {
  if (ram16(a)) {
    const u16 h = u16(v);
    std::memcpy(iop_ram + (a & kIopRamMask), &h, 2);
    return;
  }
  iop_write16(a, v & 0xFFFF);
}
inline void store8(u32 a, u32 v) {
  if (ram8(a)) {
    iop_ram[a & kIopRamMask] = u8(v);
    return;
  }
  iop_write8(a, v & 0xFF);
}

}  // namespace

bool iop_probe_parse() { return probe_set().on; }

// Runs until the budget is spent, the stop test says so or an unknown instruction turns up. The
// local pc is the next instruction and npc the one after it. A branch therefore changes only npc,
// and the instruction at pc still runs as its delay slot. The locals must be stored in cpu before
// outside code looks at it and on every way out.
void iop_interpret(Cpu& cpu, i64& budget) {
  CostScope cost(kCostIopExecute);
  const ProbeSet& probes = probe_set();
  const bool probing = probes.on;

  u32* const r = cpu.gpr;
  i64 left = budget;
  u32 pc = cpu.pc;
  u32 npc = cpu.npc;
  // The stop test's inputs change only inside calls out of the interpreter
  // (bus devices, traps, faults), so it is asked once at the start and then
  // only after such a call.
  bool ask = true;

#define RS (r[(w >> 21) & 31])
#define RT (r[(w >> 16) & 31])
#define RD (r[(w >> 11) & 31])
#define SA ((w >> 6) & 31)
#define SIMM (u32(i32(i16(u16(w)))))
#define UIMM (w & 0xFFFF)
#define ADDR (RS + SIMM)
#define BRANCH_TARGET (ia + 4 + (SIMM << 2))
// Calls that can reach devices or handlers see the live pc and may change
// what the stop test answers.
#define SYNC_OUT() (cpu.pc = pc, cpu.npc = npc, ask = true)
#define SLOW(a, mask) \
  do {                  \
    if ((a) & (mask)) SYNC_OUT(); \
  } while (0)

  for (;;) {
    // The failing test still decrements: a budget of 1 runs one instruction and leaves -1, which
    // the caller has to clamp to 0.
    if (left-- <= 0) break;
    const u32 ia = pc;
    if (probing && probe_hit(probes, ia)) {
      cpu.pc = pc;
      cpu.npc = npc;
      probe_line(cpu);
    }
    u32 w;
    // Outside RAM the fetch hook supplies the word to execute. It sees the stored pc and npc, but
    // changes it makes to them are not read back.
    if (ia & 0x1F800000u) {
      cpu.pc = pc;
      cpu.npc = npc;
      w = iop_fetch_fault(ia);
      ask = true;
    } else {
      // An unaligned jump target reads the word it lies in.
      w = ram_word(ia & ~3u);
    }
    // Advanced before the instruction executes. For a branch at 0x1000 to 0x2000, pc is now 0x1004
    // and npc goes from 0x1008 to 0x2000, so 0x1004 runs first.
    pc = npc;
    npc += 4;

    switch (w >> 26) {
      case 0x00:  // SPECIAL
        switch (w & 0x3F) {
          case 0x00: RD = RT << SA; break;
          case 0x02: RD = RT >> SA; break;
          case 0x03: RD = u32(i32(RT) >> SA); break;
          case 0x04: RD = RT << (RS & 31); break;
          case 0x06: RD = RT >> (RS & 31); break;
          case 0x07: RD = u32(i32(RT) >> (RS & 31)); break;
          case 0x08: npc = RS; break;
          // JALR reads the target before writing the link, so it still jumps correctly when rd and
          // rs are the same register.
          case 0x09: {
            const u32 target = RS;
            RD = ia + 8;
            npc = target;
            break;
          }
          // The syscall is handed to the trace call, and execution goes on with the next
          // instruction.
          case 0x0C:
            SYNC_OUT();
            iop_syscall_trace(cpu, ia);
            break;
          case 0x0D:
            break_trace(ia);
            break;
          case 0x0F: break;  // SYNC
          case 0x10: RD = cpu.hi; break;
          case 0x11: cpu.hi = RS; break;
          case 0x12: RD = cpu.lo; break;
          case 0x13: cpu.lo = RS; break;
          case 0x18: {
            const i64 p = i64(i32(RS)) * i64(i32(RT));
            cpu.hi = u32(u64(p) >> 32);
            cpu.lo = u32(u64(p));
            break;
          }
          case 0x19: {
            const u64 p = u64(RS) * u64(RT);
            cpu.hi = u32(p >> 32);
            cpu.lo = u32(p);
            break;
          }
          // DIV raises no exception. Dividing by zero leaves the dividend in hi and -1 or 1 in lo,
          // depending on its sign. 0x80000000 / -1 has its own case because that quotient
          // overflows, which is undefined in C++ and can trap on the host.
          case 0x1A: {
            const i32 n = i32(RS), d = i32(RT);
            if (d == 0) {
              cpu.lo = n >= 0 ? 0xFFFFFFFFu : 1u;
              cpu.hi = u32(n);
            } else if (u32(n) == 0x80000000u && d == -1) {
              cpu.lo = 0x80000000u;
              cpu.hi = 0;
            } else {
              cpu.lo = u32(n / d);
              cpu.hi = u32(n % d);
            }
            break;
          }
          case 0x1B: {
            const u32 n = RS, d = RT;
            if (d == 0) {
              cpu.lo = 0xFFFFFFFFu;
              cpu.hi = n;
            } else {
              cpu.lo = n / d;
              cpu.hi = n % d;
            }
            break;
          }
          // The forms with and without overflow checks share one body: the sum wraps at 32 bits
          // and no exception is raised.
          case 0x20:
          case 0x21: RD = RS + RT; break;
          case 0x22:
          case 0x23: RD = RS - RT; break;
          case 0x24: RD = RS & RT; break;
          case 0x25: RD = RS | RT; break;
          case 0x26: RD = RS ^ RT; break;
          case 0x27: RD = ~(RS | RT); break;
          case 0x2A: RD = i32(RS) < i32(RT) ? 1 : 0; break;
          case 0x2B: RD = RS < RT ? 1 : 0; break;
          default:
            cpu.pc = pc;
            cpu.npc = npc;
            // This path returns past the common write-back below the loop, so pc, npc and the
            // budget are stored here.
            budget = left;
            unknown_instruction(cpu, w, ia);
            return;
        }
        break;
      // Bit 0 of rt chooses between "not negative" and "negative". The condition is taken before
      // the link is written, so a test of register 31 sees its old value. The link is written even
      // when the branch is not taken.
      case 0x01: {  // REGIMM
        const u32 rt = (w >> 16) & 31;
        const bool taken = (rt & 1) ? i32(RS) >= 0 : i32(RS) < 0;
        if (rt == 0x10 || rt == 0x11) r[31] = ia + 8;
        if (taken) npc = BRANCH_TARGET;
        break;
      }
      case 0x02: npc = (ia & 0xF0000000u) | ((w & 0x03FFFFFFu) << 2); break;
      case 0x03:
        npc = (ia & 0xF0000000u) | ((w & 0x03FFFFFFu) << 2);
        r[31] = ia + 8;
        break;
      // The offset counts words from the delay slot: 0xFFFF at 0x1000 gives 0x1004 - 4, a branch
      // to itself.
      case 0x04: if (RS == RT) npc = BRANCH_TARGET; break;
      case 0x05: if (RS != RT) npc = BRANCH_TARGET; break;
      case 0x06: if (i32(RS) <= 0) npc = BRANCH_TARGET; break;
      case 0x07: if (i32(RS) > 0) npc = BRANCH_TARGET; break;
      case 0x08:
      case 0x09: RT = RS + SIMM; break;
      case 0x0A: RT = i32(RS) < i32(SIMM) ? 1 : 0; break;
      // The immediate is sign-extended first and then compared unsigned, so 0xFFFF stands for
      // 0xFFFFFFFF.
      case 0x0B: RT = RS < SIMM ? 1 : 0; break;
      case 0x0C: RT = RS & UIMM; break;
      case 0x0D: RT = RS | UIMM; break;
      case 0x0E: RT = RS ^ UIMM; break;
      case 0x0F: RT = UIMM << 16; break;
      case 0x10: {  // COP0
        const u32 rs = (w >> 21) & 31;
        const u32 rd = (w >> 11) & 31;
        // Moves to COP0 keep registers 12, 13 and 14 and drop the rest. Status goes through its
        // setter instead of being stored directly.
        if (rs == 4) {
          const u32 v = RT;
          if (rd == 12) iop_set_status(cpu, v);
          else if (rd == 13) cpu.cause = v;
          else if (rd == 14) cpu.epc = v;
        } else if (rs == 0) {
          // Registers other than 12 to 15 read as 0.
          u32 v = 0;
          if (rd == 12) v = cpu.status;
          else if (rd == 13) v = cpu.cause;
          else if (rd == 14) v = cpu.epc;
          else if (rd == 15) v = 0x1F;
          RT = v;
        } else if ((w & 0x3F) == 0x10) {  // RFE
          // Moves bits 5-2 down to 3-0 and leaves bits 4 and up alone, which restores the previous
          // mode and interrupt enable: 0x414 becomes 0x415.
          cpu.status = (cpu.status & ~0xFu) | ((cpu.status >> 2) & 0xF);
        }
        break;
      }
      case 0x20: {
        const u32 a = ADDR;
        // Stores pc and npc only when the access will miss the RAM fast path. The mask has to
        // match the one that the load or store helper tests, or a device would see a stale pc.
        SLOW(a, 0x1F800000u);
        RT = u32(i32(i8(u8(load8(a)))));
        break;
      }
      case 0x21: {
        const u32 a = ADDR;
        SLOW(a, 0x1F800001u);
        RT = u32(i32(i16(u16(load16(a)))));
        break;
      }
      // Fills the high end of RT with the bytes from the word's start up to a. With a & 3 = 1, m
      // << 16 supplies the top two bytes and RT keeps its low two.
      case 0x22: {  // LWL
        const u32 a = ADDR;
        SLOW(a, 0x1F800000u);
        const u32 m = load32(a & ~3u);
        const u32 s = (a & 3) * 8;
        RT = s == 24 ? m : (m << (24 - s)) | (RT & (0x00FFFFFFu >> s));
        break;
      }
      case 0x23: {
        const u32 a = ADDR;
        SLOW(a, 0x1F800003u);
        // The loaded value is there for the very next instruction; no load delay is modelled.
        RT = load32(a);
        break;
      }
      case 0x24: {
        const u32 a = ADDR;
        SLOW(a, 0x1F800000u);
        RT = load8(a);
        break;
      }
      case 0x25: {
        const u32 a = ADDR;
        SLOW(a, 0x1F800001u);
        RT = load16(a);
        break;
      }
      // The counterpart of LWL fills the low end: with a & 3 = 1, m >> 8 supplies three bytes and
      // RT keeps its top one. A word at 0x1001 takes LWR at 0x1001 and LWL at 0x1004, in either
      // order.
      case 0x26: {  // LWR
        const u32 a = ADDR;
        SLOW(a, 0x1F800000u);
        const u32 m = load32(a & ~3u);
        const u32 s = (a & 3) * 8;
        RT = s == 0 ? m : (m >> s) | (RT & ~(0xFFFFFFFFu >> s));
        break;
      }
      case 0x28: {
        const u32 a = ADDR;
        SLOW(a, 0x1F800000u);
        store8(a, RT);
        break;
      }
      case 0x29: {
        const u32 a = ADDR;
        SLOW(a, 0x1F800001u);
        store16(a, RT);
        break;
      }
      // Reads the aligned word, merges and writes it back whole, so a bus address sees a read and
      // a 32-bit write. With a & 3 = 1, the top two bytes of RT land in the low two of the word.
      case 0x2A: {  // SWL
        const u32 a = ADDR;
        SLOW(a, 0x1F800000u);
        const u32 m = load32(a & ~3u);
        const u32 s = (a & 3) * 8;
        store32(a & ~3u, s == 24 ? RT : (RT >> (24 - s)) | (m & ~(0xFFFFFFFFu >> (24 - s))));
        break;
      }
      case 0x2B: {
        const u32 a = ADDR;
        SLOW(a, 0x1F800003u);
        store32(a, RT);
        break;
      }
      // With a & 3 = 1, RT << 8 replaces the upper three bytes and the word keeps its lowest one.
      case 0x2E: {  // SWR
        const u32 a = ADDR;
        SLOW(a, 0x1F800000u);
        const u32 m = load32(a & ~3u);
        const u32 s = (a & 3) * 8;
        store32(a & ~3u, s == 0 ? RT : (RT << s) | (m & ~(0xFFFFFFFFu << s)));
        break;
      }
      case 0x2F: break;  // CACHE
      // The trap stands for a whole function and has no delay slot. The return to the caller is
      // set up before the handler runs, and pc and npc are read back afterwards, so a handler can
      // redirect execution by changing cpu.
      case 0x3F: {  // HLE trap
        pc = r[31];
        npc = pc + 4;
        r[0] = 0;
        cpu.pc = pc;
        cpu.npc = npc;
        hle_dispatch(cpu, w & 0x03FFFFFFu);
        pc = cpu.pc;
        npc = cpu.npc;
        ask = true;
        break;
      }
      default:
        cpu.pc = pc;
        cpu.npc = npc;
        budget = left;
        unknown_instruction(cpu, w, ia);
        return;
    }
    // Instructions may write register 0 like any other; clearing it here spares each case a test.
    r[0] = 0;
    // Asked after the instruction, so a call with a positive budget runs at least one. The stored
    // pc already points at the next instruction, and nothing is repeated on resuming.
    if (ask) {
      ask = false;
      cpu.pc = pc;
      cpu.npc = npc;
      if (iop_slice_should_end()) break;
    }
  }
#undef RS
#undef RT
#undef RD
#undef SA
#undef SIMM
#undef UIMM
#undef ADDR
#undef BRANCH_TARGET
#undef SYNC_OUT
#undef SLOW
  // With npc saved as well, a slice can end between a branch and its delay slot and still reach
  // the target later.
  cpu.pc = pc;
  cpu.npc = npc;
  budget = left;
}
