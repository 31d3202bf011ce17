#pragma once
// The record of twin and branch sites (see twin_coverage.h): what a site is,
// what a run showed there, and the program's list of them.

#include <atomic>
#include <cstdio>
#include <string_view>

#include "runtime/ee_context.h"
#include "runtime/types.h"

namespace kit::cov {

// What a run showed at a site.
enum Fact : u32 {
  kRan = 1u << 0,
  kTopSet = 1u << 1,    // a load whose value had its top bit set
  kTopClear = 1u << 2,  // ... and one whose top bit was clear
  kOrder = 1u << 3,     // compare operands that order differently signed and unsigned
  kBound = 1u << 4,     // an immediate compare run at x = k
  kNegative = 1u << 5,  // a right shift, multiply or divide with a negative operand
  kTaken = 1u << 6,
  kNotTaken = 1u << 7,
  kAtZero = 1u << 8,  // a compare-with-zero branch run at zero
};

// Static facts of a branch site, read from its condition's text.
enum Flag : u32 {
  kRegMask = 31u,
  kZeroCompare = 1u << 5,  // a signed compare of one register with zero
  kWord = 1u << 6,         // ... of its low word only
  kUnconditional = 1u << 7,
};

struct Site {
  const char* file;
  const char* op;    // the instruction, or "b" / "guard" for branches
  const char* text;  // its operands, or the branch condition
  u32 line;
  u32 addr;  // the block that holds it (a branch: its own address)
  u32 flags;
  u32 seen;
  Site* next;
};

// Every site of the program, the last registered first.
Site* sites();
void add(Site* s);
// One line per site (every site, or those some run reached): file, line,
// address, op, text, flags, order among equal sites, facts seen.
void write(std::FILE* f, bool all);
// Forgets what the sites saw (the recorder's own tests).
void reset();

struct Link {
  explicit Link(Site* s) { add(s); }
};

// One instance per site: the tag is the site's own closure type.
template <class Tag>
struct SiteOf {
  static inline constinit Site site = Tag{}();
  static inline Link link{&site};
  static Site& get() {
    (void)&link;
    return site;
  }
};

inline void note(Site& s, u32 facts) {
  facts |= kRan;
  if ((s.seen & facts) != facts) std::atomic_ref<u32>(s.seen).fetch_or(facts, std::memory_order_relaxed);
}

// ---- branch conditions ----------------------------------------------------------

consteval int reg_number(std::string_view n) {
  constexpr std::string_view names[] = {"zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2",
                                        "t3",   "t4", "t5", "t6", "t7", "s0", "s1", "s2", "s3", "s4", "s5",
                                        "s6",   "s7", "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra"};
  for (int i = 0; i < 32; ++i)
    if (names[i] == n) return i;
  return -1;
}

// The condition's text without blanks, cut at a register name closed by ')'.
consteval u32 zero_compare(std::string_view t, std::string_view head, std::string_view tail_ops, u32 width) {
  if (!t.starts_with(head)) return 0;
  t.remove_prefix(head.size());
  const std::size_t close = t.find(')');
  if (close == std::string_view::npos) return 0;
  const int r = reg_number(t.substr(0, close));
  if (r < 0) return 0;
  t.remove_prefix(close);
  // tail_ops lists the accepted endings, separated by '|'.
  while (!tail_ops.empty()) {
    const std::size_t bar = tail_ops.find('|');
    const std::string_view one = tail_ops.substr(0, bar);
    if (t == one) return kZeroCompare | width | static_cast<u32>(r);
    if (bar == std::string_view::npos) break;
    tail_ops.remove_prefix(bar + 1);
  }
  return 0;
}

consteval u32 branch_flags(const char* text) {
  char buf[512] = {};
  std::size_t n = 0;
  for (const char* p = text; *p && n + 1 < sizeof buf; ++p)
    if (*p != ' ' && *p != '\t' && *p != '\n') buf[n++] = *p;
  const std::string_view t(buf, n);
  if (t == "true") return kUnconditional;
  // beq r, r is the plain b and bne r, r never branches: neither has two ways.
  for (std::string_view f : {"ee::beq(c,", "ee::bne(c,"}) {
    if (!t.starts_with(f)) continue;
    const std::string_view ops = t.substr(f.size());
    const std::size_t comma = ops.find(',');
    if (comma == std::string_view::npos) continue;
    const std::string_view a = ops.substr(0, comma), b = ops.substr(comma + 1);
    if (b.size() == a.size() + 1 && b.starts_with(a) && b.ends_with(')')) return kUnconditional;
  }
  for (std::string_view f : {"ee::blez(c,", "ee::bgtz(c,", "ee::bltz(c,", "ee::bgez(c,"})
    if (u32 z = zero_compare(t, f, ")", 0)) return z;
  if (u32 z = zero_compare(t, "static_cast<i64>(R(c,", "))<0|))<=0|))>0|))>=0", 0)) return z;
  if (u32 z = zero_compare(t, "static_cast<i32>(R(c,", "))<0|))<=0|))>0|))>=0", kWord)) return z;
  return 0;
}

inline void branch(Site& s, const EeContext& c, bool taken) {
  u32 f = taken ? kTaken : kNotTaken;
  if (s.flags & kZeroCompare) {
    const u64 v = c.gpr[s.flags & kRegMask].lo;
    if ((s.flags & kWord) ? static_cast<u32>(v) == 0 : v == 0) f |= kAtZero;
  }
  note(s, f);
}

}  // namespace kit::cov
