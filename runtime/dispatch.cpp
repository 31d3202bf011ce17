#include "runtime/dispatch.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "runtime/clock.h"
#include "runtime/options.h"

namespace {

std::vector<UnitRecord> g_units;
std::vector<const UnitRecord*> g_pages;
u32 g_first_base = 0;
u32 g_page_size = 1;
// Units are 16 KB, so the division is nearly always a shift; -1 when not.
int g_page_shift = 0;
// Addresses already written to the misses file named by g_misses_path.
std::set<u32> g_misses;
std::string g_misses_path;

int shift_of(u32 size) {
  if (size == 0 || (size & (size - 1)) != 0) return -1;
  int s = 0;
  while ((1u << s) != size) ++s;
  return s;
}

// The record whose page holds pc and the entry number of pc's word, or null.
inline const UnitRecord* find_unit(u32 pc) {
  if (pc < g_first_base) return nullptr;
  const u32 off = pc - g_first_base;
  const u32 page = g_page_shift >= 0 ? off >> g_page_shift : off / g_page_size;
  if (page >= g_pages.size()) return nullptr;
  const UnitRecord* u = g_pages[page];
  // A record placed off its page's start must not be read before its base.
  if (u == nullptr || pc < u->guest_base) return nullptr;
  return u;
}

inline u16 entry_at(const UnitRecord& u, u32 pc) {
  return u.entries[(pc - u.guest_base) >> 2];
}

inline u32 reg32(const EeContext& ctx, int n) {
  return static_cast<u32>(ctx.gpr[n].lo);
}

void note_miss(u32 pc) {
  const std::string& path = ps2::options.misses_path;
  if (path.empty()) return;
  // Another file starts its own list.
  if (path != g_misses_path) {
    g_misses.clear();
    g_misses_path = path;
  }
  if (!g_misses.insert(pc).second) return;
  // Binary: the lines end in a bare line feed on every system.
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (f == nullptr) {
    // The list is a help, not worth stopping for; said once.
    static bool warned = false;
    if (!warned) std::fprintf(stderr, "[misses] cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    warned = true;
    return;
  }
  std::fprintf(f, "%x\n", static_cast<unsigned>(pc));
  std::fclose(f);
}

}  // namespace

void register_units(const UnitRecord* records, std::size_t count) {
  // An empty registration keeps the old list alive: the pages point into it.
  if (count == 0) return;
  g_units.assign(records, records + count);
  // Stable, so that of two records for one page the later given still wins.
  std::stable_sort(g_units.begin(), g_units.end(),
                   [](const UnitRecord& a, const UnitRecord& b) { return a.guest_base < b.guest_base; });
  g_first_base = g_units.front().guest_base;
  g_page_size = g_units.front().guest_size;
  g_page_shift = shift_of(g_page_size);
  g_pages.clear();
  if (g_page_size == 0) {
    // No page can be formed: every lookup fails, and none divides by zero.
    g_page_size = 1;
    g_page_shift = 0;
    return;
  }
  g_pages.assign((g_units.back().guest_base - g_first_base) / g_page_size + 1, nullptr);
  for (const UnitRecord& u : g_units) g_pages[(u.guest_base - g_first_base) / g_page_size] = &u;
}

namespace {

inline Step dispatch_step(EeContext& ctx, u32 depth) {
  const u32 pc = ctx.pc;
  // An unwind request, a host-call return or the idle loop: not guest code.
  if ((pc & 1u) != 0 || (pc & 0xFFFFFFEEu) == 0x1000u) return kStepDone;
  if (const UnitRecord* u = find_unit(pc)) {
    const u16 e = entry_at(*u, pc);
    if (e != 0) {
      if (u->step != nullptr) return Step{u->step, e};
      u->fn(ctx, e, depth);
      return kStepDone;
    }
  }
  ee_report_miss(ctx);
  return kStepDone;
}

}  // namespace

Step ee_dispatch_step(EeContext& ctx, u32, u32 depth) { return dispatch_step(ctx, depth); }

// run_steps from ee_dispatch_step, with the first step inlined: most dispatches
// are one lookup and one unit.
void ee_dispatch(EeContext& ctx, u32, u32 depth) {
  Step s = dispatch_step(ctx, depth);
  while (s.fn != nullptr) s = s.fn(ctx, s.entry, depth);
}

void ee_report_miss(EeContext& ctx) {
  const u32 pc = ctx.pc;
  const u32 ra = reg32(ctx, 31);
  note_miss(pc);
  std::fprintf(stderr, "[ee] no translated code at 0x%08X (ra 0x%08X)\n", pc, ra);
  for (int n = 1; n < 29; n += 4)
    std::fprintf(stderr, "[ee]   r%-2d %08X %08X %08X %08X\n", n, reg32(ctx, n), reg32(ctx, n + 1),
                 reg32(ctx, n + 2), reg32(ctx, n + 3));
  std::fprintf(stderr, "[ee]   r%-2d %08X %08X %08X %08X\n", 29, reg32(ctx, 29), reg32(ctx, 30),
               reg32(ctx, 31), 0u);
  char reason[64];
  std::snprintf(reason, sizeof reason, "missing code at 0x%08X (ra 0x%08X)", pc, ra);
  ps2::halt(reason);
  ctx.pc = pc + 1;
}

void ee_call_indirect(EeContext& ctx, u32 target, u32 depth) {
  ctx.pc = target;
  // Past the deepest call the host stack allows, the caller unwinds and the
  // run loop enters the target from the top.
  if (depth <= 191) ee_dispatch(ctx, 0, depth);
}

void ee_bad_entry(EeContext& ctx, u32 unit_base) {
  std::fprintf(stderr, "[ee] bad entry into unit 0x%08X for pc 0x%08X\n", unit_base, ctx.pc);
  ps2::halt("bad entry");
  ctx.pc |= 1u;
}

void ee_break(EeContext& ctx, u32 pc) {
  std::fprintf(stderr, "[ee] break at 0x%08X (ra 0x%08X)\n", pc, reg32(ctx, 31));
}

bool unit_has_code(u32 pc) {
  const UnitRecord* u = find_unit(pc);
  return u != nullptr && entry_at(*u, pc) != 0;
}
