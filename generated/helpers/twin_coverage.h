#pragma once
// Twin and bound coverage: in the developer's coverage build (probed units
// compiled with TARNVIK_TWIN_COVERAGE) every load, compare, right shift,
// multiply and divide whose twin instruction differs on some value, and every
// conditional branch, records which of the telling values a test ran it with.
// Each site registers itself at start-up, run or not, so that a report counts
// the sites no test reached. Nothing here is compiled into the shipped units.
//
// The sites are caught by function-like macros over the instruction names,
// defined at the end of this header: `ee::lbu(c, ...)` becomes
// `ee::lbu_cov_(site, c, ...)`, so the header must come after every header
// that declares or calls those names (ee_access.h includes it last).

// Everything a unit may include, declared before the names become macros
// (the VU0 forms have a madd of their own).
#include <cmath>
#include <cstdlib>

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_cop.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"
#include "generated/helpers/fpu.h"
#include "generated/helpers/kit.h"
#include "generated/helpers/mmi.h"
#include "generated/helpers/vu0_chain.h"
#include "generated/helpers/vu0_fast.h"
#include "generated/helpers/twin_coverage_record.h"

// The recording forms call the probed memory forms, like every unit that uses them.
#ifndef TARNVIK_UNIT_STORE_PROBES
#error "twin coverage is recorded in the probed units only"
#endif

// Outside a routine's blocks (a family's inline helper) the block is unknown.
inline constexpr u32 kit_blk = 0xFFFFFFFFu;

#define KIT_COV_SITE_(op, text, addr, flags)                                                 \
  ::kit::cov::SiteOf<decltype([] {                                                           \
    return ::kit::cov::Site{__FILE__, op, text, __LINE__, addr, flags, 0u, nullptr};         \
  })>::get()

// A branch site, in a kit form: recorded with the outcome.
#define KIT_COV_BRANCH_(site, op, text, taken) \
  ::kit::cov::branch(KIT_COV_SITE_(op, text, site, ::kit::cov::branch_flags(text)), c, taken);

// The kit's conditional forms record their outcome through this hook.
#undef TU_COV_BRANCH_
#define TU_COV_BRANCH_(site, op, text, taken) KIT_COV_BRANCH_(site, op, text, taken)

// ---- the recording forms of the instructions --------------------------------------

namespace ee {
namespace cov_detail {

using kit::cov::Site;
using kit::cov::note;

inline u32 order(u64 a, u64 b) {
  return (static_cast<i64>(a) < static_cast<i64>(b)) != (a < b) ? kit::cov::kOrder : 0u;
}
inline u32 top(const EeContext& c, u32 rt, u64 bit) {
  if (rt == 0) return 0;  // the value is dropped: nothing to tell
  return (c.gpr[rt].lo & bit) ? kit::cov::kTopSet : kit::cov::kTopClear;
}
inline u32 neg32(u32 v, u32 sa) { return ((v >> 31) && (sa & 31u)) ? kit::cov::kNegative : 0u; }
inline u32 neg64(u64 v, u32 sa) { return ((v >> 63) && (sa & 63u)) ? kit::cov::kNegative : 0u; }
inline u32 neg_product(u32 a, u32 b) {
  const i32 x = static_cast<i32>(a), y = static_cast<i32>(b);
  return ((x < 0 && y != 0) || (y < 0 && x != 0)) ? kit::cov::kNegative : 0u;
}
inline u32 neg_quotient(u32 n, u32 d) {
  return d != 0 && (static_cast<i32>(n) < 0 || static_cast<i32>(d) < 0) ? kit::cov::kNegative : 0u;
}

}  // namespace cov_detail

#define KIT_COV_LOAD_(name, bit)                                                     \
  inline void name##_cov_(kit::cov::Site& s, EeContext& c, u32 rt, u32 rs, i32 off) { \
    (name)(c, rt, rs, off);                                                          \
    cov_detail::note(s, cov_detail::top(c, rt, bit));                                \
  }
KIT_COV_LOAD_(lb, 0x80u)
KIT_COV_LOAD_(lbu, 0x80u)
KIT_COV_LOAD_(lh, 0x8000u)
KIT_COV_LOAD_(lhu, 0x8000u)
KIT_COV_LOAD_(lw, 0x80000000u)
KIT_COV_LOAD_(lwu, 0x80000000u)
#undef KIT_COV_LOAD_

#define KIT_COV_SET_(name)                                                           \
  inline void name##_cov_(kit::cov::Site& s, EeContext& c, u32 rd, u32 rs, u32 rt) { \
    cov_detail::note(s, cov_detail::order(rd64(c, rs), rd64(c, rt)));                \
    (name)(c, rd, rs, rt);                                                           \
  }
#define KIT_COV_SETI_(name)                                                           \
  inline void name##_cov_(kit::cov::Site& s, EeContext& c, u32 rt, u32 rs, i32 imm) { \
    const u64 x = rd64(c, rs), k = sext16(static_cast<u32>(imm));                     \
    cov_detail::note(s, cov_detail::order(x, k) | (x == k ? kit::cov::kBound : 0u));  \
    (name)(c, rt, rs, imm);                                                           \
  }
KIT_COV_SET_(slt)
KIT_COV_SET_(sltu)
KIT_COV_SETI_(slti)
KIT_COV_SETI_(sltiu)
#undef KIT_COV_SET_
#undef KIT_COV_SETI_

// Right shifts: the shifted operand, and the amount (a shift by 0 tells nothing).
#define KIT_COV_SHIFT_(name, test)                                                   \
  inline void name##_cov_(kit::cov::Site& s, EeContext& c, u32 rd, u32 rt, u32 sa) { \
    cov_detail::note(s, cov_detail::test);                                           \
    (name)(c, rd, rt, sa);                                                           \
  }
KIT_COV_SHIFT_(srl, neg32(rd32(c, rt), sa))
KIT_COV_SHIFT_(sra, neg32(rd32(c, rt), sa))
KIT_COV_SHIFT_(srlv, neg32(rd32(c, rt), rd32(c, sa)))
KIT_COV_SHIFT_(srav, neg32(rd32(c, rt), rd32(c, sa)))
KIT_COV_SHIFT_(dsrl, neg64(rd64(c, rt), sa))
KIT_COV_SHIFT_(dsra, neg64(rd64(c, rt), sa))
KIT_COV_SHIFT_(dsrl32, neg64(rd64(c, rt), 32))
KIT_COV_SHIFT_(dsra32, neg64(rd64(c, rt), 32))
KIT_COV_SHIFT_(dsrlv, neg64(rd64(c, rt), rd32(c, sa)))
KIT_COV_SHIFT_(dsrav, neg64(rd64(c, rt), rd32(c, sa)))
#undef KIT_COV_SHIFT_

#define KIT_COV_MULT_(name)                                                          \
  inline void name##_cov_(kit::cov::Site& s, EeContext& c, u32 rd, u32 rs, u32 rt) { \
    cov_detail::note(s, cov_detail::neg_product(rd32(c, rs), rd32(c, rt)));          \
    (name)(c, rd, rs, rt);                                                           \
  }
#define KIT_COV_DIV_(name)                                                   \
  inline void name##_cov_(kit::cov::Site& s, EeContext& c, u32 rs, u32 rt) { \
    cov_detail::note(s, cov_detail::neg_quotient(rd32(c, rs), rd32(c, rt))); \
    (name)(c, rs, rt);                                                       \
  }
KIT_COV_MULT_(mult)
KIT_COV_MULT_(multu)
KIT_COV_MULT_(mult1)
KIT_COV_MULT_(multu1)
KIT_COV_MULT_(madd)
KIT_COV_MULT_(maddu)
KIT_COV_MULT_(madd1)
KIT_COV_MULT_(maddu1)
KIT_COV_DIV_(div)
KIT_COV_DIV_(divu)
KIT_COV_DIV_(div1)
KIT_COV_DIV_(divu1)
#undef KIT_COV_MULT_
#undef KIT_COV_DIV_

}  // namespace ee

// From here on a unit's `ee::lbu(c, ...)` records its site. The op's name
// and its operands' text go with the site, for the report.
#define KIT_COV_OP_(name, ...) name##_cov_(KIT_COV_SITE_(#name, #__VA_ARGS__, kit_blk, 0u), __VA_ARGS__)
#define lb(...) KIT_COV_OP_(lb, __VA_ARGS__)
#define lbu(...) KIT_COV_OP_(lbu, __VA_ARGS__)
#define lh(...) KIT_COV_OP_(lh, __VA_ARGS__)
#define lhu(...) KIT_COV_OP_(lhu, __VA_ARGS__)
#define lw(...) KIT_COV_OP_(lw, __VA_ARGS__)
#define lwu(...) KIT_COV_OP_(lwu, __VA_ARGS__)
#define slt(...) KIT_COV_OP_(slt, __VA_ARGS__)
#define sltu(...) KIT_COV_OP_(sltu, __VA_ARGS__)
#define slti(...) KIT_COV_OP_(slti, __VA_ARGS__)
#define sltiu(...) KIT_COV_OP_(sltiu, __VA_ARGS__)
#define srl(...) KIT_COV_OP_(srl, __VA_ARGS__)
#define sra(...) KIT_COV_OP_(sra, __VA_ARGS__)
#define srlv(...) KIT_COV_OP_(srlv, __VA_ARGS__)
#define srav(...) KIT_COV_OP_(srav, __VA_ARGS__)
#define dsrl(...) KIT_COV_OP_(dsrl, __VA_ARGS__)
#define dsra(...) KIT_COV_OP_(dsra, __VA_ARGS__)
#define dsrl32(...) KIT_COV_OP_(dsrl32, __VA_ARGS__)
#define dsra32(...) KIT_COV_OP_(dsra32, __VA_ARGS__)
#define dsrlv(...) KIT_COV_OP_(dsrlv, __VA_ARGS__)
#define dsrav(...) KIT_COV_OP_(dsrav, __VA_ARGS__)
#define mult(...) KIT_COV_OP_(mult, __VA_ARGS__)
#define multu(...) KIT_COV_OP_(multu, __VA_ARGS__)
#define mult1(...) KIT_COV_OP_(mult1, __VA_ARGS__)
#define multu1(...) KIT_COV_OP_(multu1, __VA_ARGS__)
#define madd(...) KIT_COV_OP_(madd, __VA_ARGS__)
#define maddu(...) KIT_COV_OP_(maddu, __VA_ARGS__)
#define madd1(...) KIT_COV_OP_(madd1, __VA_ARGS__)
#define maddu1(...) KIT_COV_OP_(maddu1, __VA_ARGS__)
// A family may have a div of its own (an FPU helper of four operands): only
// the three-operand form is the instruction.
#define KIT_COV_FIFTH_(a, b, c, d, e, ...) e
#define KIT_COV_DIV_PLAIN_(...) div(__VA_ARGS__)
#define KIT_COV_DIV_OP_(...) KIT_COV_OP_(div, __VA_ARGS__)
#define div(...) KIT_COV_FIFTH_(__VA_ARGS__, KIT_COV_DIV_PLAIN_, KIT_COV_DIV_OP_, ~, ~)(__VA_ARGS__)
#define divu(...) KIT_COV_OP_(divu, __VA_ARGS__)
#define div1(...) KIT_COV_OP_(div1, __VA_ARGS__)
#define divu1(...) KIT_COV_OP_(divu1, __VA_ARGS__)
