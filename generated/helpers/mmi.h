#pragma once
// The seven MMI forms that translated code calls out of line. Every helper
// builds the result in a local and stores all 128 bits last, so rd may be the
// same register as rs or rt.

#include <cstring>

#include "runtime/ee_context.h"
#include "runtime/types.h"

namespace mmi_detail {

// Lane views go through memcpy: Reg128 holds u64s, so casting its address to
// narrower lanes would break aliasing rules.
template <class T>
struct Lanes {
  static constexpr int n = 16 / sizeof(T);
  T v[n];
};
template <class T>
inline Lanes<T> load(const Reg128* r) {
  Lanes<T> l;
  std::memcpy(l.v, r, 16);
  return l;
}
template <class T>
inline void store(Reg128* rd, const Lanes<T>& l) {
  Reg128 out;
  std::memcpy(&out, l.v, 16);
  *rd = out;
}

}  // namespace mmi_detail

// Interleave the low eight bytes: rt supplies the even bytes, rs the odd.
inline void mmi_pextlb(Reg128* rd, const Reg128* rs, const Reg128* rt) {
  const auto s = mmi_detail::load<u8>(rs), t = mmi_detail::load<u8>(rt);
  mmi_detail::Lanes<u8> o;
  for (int i = 0; i < 8; ++i) {
    o.v[2 * i] = t.v[i];
    o.v[2 * i + 1] = s.v[i];
  }
  mmi_detail::store(rd, o);
}

// Same interleave from the upper eight bytes.
inline void mmi_pextub(Reg128* rd, const Reg128* rs, const Reg128* rt) {
  const auto s = mmi_detail::load<u8>(rs), t = mmi_detail::load<u8>(rt);
  mmi_detail::Lanes<u8> o;
  for (int i = 0; i < 8; ++i) {
    o.v[2 * i] = t.v[8 + i];
    o.v[2 * i + 1] = s.v[8 + i];
  }
  mmi_detail::store(rd, o);
}

// The hardware reads only four bits of sa for halfword shifts.
inline void mmi_psrlh(Reg128* rd, const Reg128* rt, u32 sa) {
  auto t = mmi_detail::load<u16>(rt);
  for (u16& h : t.v) h = static_cast<u16>(h >> (sa & 15));
  mmi_detail::store(rd, t);
}

// Signed lanes so the sign bit is replicated (arithmetic shift of negatives is
// defined since C++20).
inline void mmi_psrah(Reg128* rd, const Reg128* rt, u32 sa) {
  auto t = mmi_detail::load<i16>(rt);
  for (i16& h : t.v) h = static_cast<i16>(h >> (sa & 15));
  mmi_detail::store(rd, t);
}

// Promoted to int before shifting; the cast back keeps the low 16 bits.
inline void mmi_psllh(Reg128* rd, const Reg128* rt, u32 sa) {
  auto t = mmi_detail::load<u16>(rt);
  for (u16& h : t.v) h = static_cast<u16>(static_cast<u32>(h) << (sa & 15));
  mmi_detail::store(rd, t);
}

// Unsigned lanes make the wrap well defined; no saturation on this form.
inline void mmi_paddh(Reg128* rd, const Reg128* rs, const Reg128* rt) {
  const auto s = mmi_detail::load<u16>(rs), t = mmi_detail::load<u16>(rt);
  mmi_detail::Lanes<u16> o;
  for (int i = 0; i < 8; ++i) o.v[i] = static_cast<u16>(s.v[i] + t.v[i]);
  mmi_detail::store(rd, o);
}

inline void mmi_psubb(Reg128* rd, const Reg128* rs, const Reg128* rt) {
  const auto s = mmi_detail::load<u8>(rs), t = mmi_detail::load<u8>(rt);
  mmi_detail::Lanes<u8> o;
  for (int i = 0; i < 16; ++i) o.v[i] = static_cast<u8>(s.v[i] - t.v[i]);
  mmi_detail::store(rd, o);
}
