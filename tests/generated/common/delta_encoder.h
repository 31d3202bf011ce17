#pragma once
// A host encoder of the two delta-coded channel formats that the decoders of
// units 0x360000 (5-bit lengths and repeat fields, 32-frame blocks, the frame
// count a byte) and 0x364000 (4-bit fields, 16-frame blocks, the count a
// halfword) read, written from the formats alone, with a random track maker.
// Which code selects which case is the fixture's table; the encoder takes it.
#include <cstring>
#include <optional>
#include <random>
#include <vector>

#include "tests/generated/common/unit_test.h"

namespace u13_delta {

using namespace unit_test;

// The eight cases in their block order: bits read and bias; 6 is the
// absolute value, 7 no change.
struct Case {
  u32 width;
  i32 bias;
};
inline constexpr Case kCases[8] = {{6, -84}, {4, -20}, {2, -4}, {2, 1}, {4, 5}, {6, 21}, {12, 0}, {0, 0}};
inline constexpr u32 kAbsolute = 6, kNoChange = 7;

struct Format {
  u32 field;     // bits of the length field (5 or 4)
  u32 run_bits;  // bits of the repeat field after a code of 8 or more
  u32 block;     // frames a block
  bool count_halfword;
  // Further steps of a repeat field r.
  u32 further(u32 r) const { return run_bits == 5 ? (r + 1) & 31 : r + 1; }
};
inline constexpr Format kFive{5, 5, 32, false}, kFour{4, 4, 16, true};

inline u32 shift_of(u32 j) { return j == 1 || j == 2 ? 2 : 4; }
inline i16 cut16(i64 v) { return static_cast<i16>(static_cast<u16>(v & 0xFFFF)); }

// One value's bit stream, least significant bit first.
struct Bits {
  std::vector<u16> hw;
  u32 n = 0;
  void put(u32 v, u32 w) {
    for (u32 i = 0; i < w; ++i, ++n) {
      if (n % 16 == 0) hw.push_back(0);
      if ((v >> i) & 1) hw.back() = static_cast<u16>(hw.back() | (1u << (n % 16)));
    }
  }
};

// The case and its field that take v to t, if any.
inline std::optional<std::pair<u32, u32>> step_for(i32 v, i32 t, u32 shift) {
  if (t == v) return std::pair{kNoChange, 0u};
  const i32 d = t - v;
  if (d % (1 << shift) == 0) {
    const i32 q = d / (1 << shift);
    for (u32 k = 0; k < 6; ++k)
      if (q >= kCases[k].bias && q < kCases[k].bias + (1 << kCases[k].width))
        return std::pair{k, static_cast<u32>(q - kCases[k].bias)};
  }
  const u32 u = static_cast<u16>(t);
  if ((u & ((1u << shift) - 1)) == 0 && (u >> shift) <= 0xFFF) return std::pair{kAbsolute, u >> shift};
  return std::nullopt;
}

// Encodes one value's record: the steps from `from` through `targets`; code
// of each case from `code_of`; `slack` unused halfwords after it. A group of
// steps of one case takes a repeat code; a single step a plain code, or with
// five-bit fields at random a repeat field of 31.
inline std::optional<std::vector<u16>> encode_record(const Format& fm, const u32 (&code_of)[8], i32 from,
                                                     const std::vector<i32>& targets, u32 shift, u32 slack,
                                                     std::mt19937& rng) {
  std::vector<std::pair<u32, u32>> steps;
  i32 v = from;
  for (const i32 t : targets) {
    const auto s = step_for(v, t, shift);
    if (!s) return std::nullopt;
    steps.push_back(*s);
    v = t;
  }
  Bits b;
  b.put(0, fm.field);
  for (std::size_t i = 0; i < steps.size();) {
    std::size_t l = 1;
    while (i + l < steps.size() && steps[i + l].first == steps[i].first) ++l;
    const u32 code = code_of[steps[i].first];
    if (l >= 2) {
      b.put(code + 8, 4);
      b.put(static_cast<u32>(l - 2), fm.run_bits);  // l - 1 further steps
    } else if (fm.run_bits == 5 && (rng() & 1)) {
      b.put(code + 8, 4);
      b.put(31, 5);  // repeats nothing
    } else {
      b.put(code, 4);
    }
    for (std::size_t k = 0; k < l; ++k) b.put(steps[i + k].second, kCases[steps[i + k].first].width);
    i += l;
  }
  std::vector<u16> out = b.hw;
  for (u32 k = 0; k < slack; ++k) out.push_back(static_cast<u16>(rng()));
  if (out.size() >= (1u << fm.field)) return std::nullopt;
  out[0] = static_cast<u16>((out[0] & ~((1u << fm.field) - 1)) | out.size());
  return out;
}

}  // namespace u13_delta

namespace u13_delta {

// The code of each case under a selector table that sends code k to case
// kCodeCase[k] (a fixture: the game's own table is its data).
inline constexpr u32 kCodeCase[8] = {5, 2, 7, 0, 6, 3, 1, 4};
struct CodeOf {
  u32 of[8];
};
inline constexpr CodeOf code_of() {
  CodeOf c{};
  for (u32 k = 0; k < 8; ++k) c.of[kCodeCase[k]] = k;
  return c;
}
inline constexpr CodeOf kCodeOf = code_of();

// The selector table at `at`: code k's word the address of case kCodeCase[k].
inline void put_table(u32 at, const u32 (&case_addr)[8]) {
  for (u32 k = 0; k < 8; ++k) wr32(at + 4 * k, case_addr[kCodeCase[k]]);
}

// Random channel tracks: track[j][f] for f < frames, each value a multiple of
// its shift's unit that the cases can reach (values 1 and 2 stay non-negative,
// so that an absolute step reaches any of them); `absolute` percent of the
// steps jump anywhere.
inline std::vector<std::vector<i32>> make_tracks(u32 n, u32 frames, u32 absolute, std::mt19937& rng) {
  std::vector<std::vector<i32>> track(n);
  for (u32 j = 0; j < n; ++j) {
    const u32 s = shift_of(j);
    const i32 lo = s == 2 ? 0 : -32768, hi = s == 2 ? 16380 : 32752;
    auto any = [&] { return s == 2 ? static_cast<i32>(rng() % 4096) * 4 : (static_cast<i32>(rng() % 4096) - 2048) * 16; };
    i32 v = any();
    for (u32 f = 0; f < frames; ++f) {
      track[j].push_back(v);
      const u32 r = rng() % 100;
      i32 q = 0;
      if (r < 100 - absolute) {
        const u32 band = rng() % 4;
        const i32 mag = band == 0 ? 0 : band == 1 ? 1 + rng() % 4 : band == 2 ? 5 + rng() % 16 : 21 + rng() % 64;
        q = (rng() & 1) ? mag : -mag;
        i32 t = v + q * (1 << s);
        if (t < lo || t > hi) t = v - q * (1 << s);
        v = t;
      } else {
        v = any();
      }
    }
  }
  return track;
}

// A frame set at its start: the count, base values (track frame 0), end
// values, the blocks' offsets and each block's records. Frames 1 .. b - 2
// decode to the track; the steps past b - 2 change nothing. No set when a
// record does not fit its length field.
inline std::optional<std::vector<u8>> build(const Format& fm, u32 n, u32 b,
                                            const std::vector<std::vector<i32>>& track,
                                            const std::vector<i32>& end, std::mt19937& rng) {
  const u32 blocks = b >= 3 ? (b - 3) / fm.block + 1 : 0;
  std::vector<u8> out(0xE6 + 2 * blocks, 0);
  auto put16 = [&](u32 at, u32 v) {
    out[at] = static_cast<u8>(v);
    out[at + 1] = static_cast<u8>(v >> 8);
  };
  if (fm.count_halfword)
    put16(0, b);
  else
    out[0] = static_cast<u8>(b), out[1] = static_cast<u8>(rng());  // the byte after the count means nothing
  for (u32 j = 0; j < n; ++j) {
    put16(2 + 2 * j, static_cast<u16>(track[j][0]));
    put16(0x74 + 2 * j, static_cast<u16>(end[j]));
  }
  for (u32 k = 0; k < blocks; ++k) {
    put16(0xE6 + 2 * k, static_cast<u32>(out.size() / 2));
    for (u32 j = 0; j < n; ++j) {
      std::vector<i32> targets;
      for (u32 i = 1; i <= fm.block; ++i) {
        const u32 f = k * fm.block + i;
        targets.push_back(f <= b - 2 ? track[j][f] : targets.back());
      }
      const auto rec = encode_record(fm, kCodeOf.of, track[j][0], targets, shift_of(j), rng() % 3, rng);
      if (!rec) return std::nullopt;
      for (const u16 h : *rec) out.push_back(static_cast<u8>(h)), out.push_back(static_cast<u8>(h >> 8));
    }
  }
  return out;
}

// What a decoder gives for frame f of that set.
inline std::vector<i32> expected(u32 n, u32 b, i32 f, const std::vector<std::vector<i32>>& track,
                                 const std::vector<i32>& end) {
  std::vector<i32> v(n);
  for (u32 j = 0; j < n; ++j) v[j] = f + 1 >= static_cast<i32>(b) ? end[j] : track[j][static_cast<u32>(f)];
  return v;
}

// Random tracks of n values over b frames (one absolute step in `absolute`),
// random end values and their set in format fm, drawn again until every
// record fits.
struct Encoded {
  std::vector<u8> set;
  std::vector<std::vector<i32>> track;
  std::vector<i32> end;
};
inline Encoded encode_random(const Format& fm, u32 n, u32 b, u32 absolute, std::mt19937& rng) {
  for (;;) {
    Encoded e;
    e.track = make_tracks(n, b > 0 ? b : 1, absolute, rng);
    e.end.resize(n);
    for (u32 j = 0; j < n; ++j) e.end[j] = static_cast<i32>(static_cast<i16>(rng()));
    if (auto set = build(fm, n, b, e.track, e.end, rng)) {
      e.set = std::move(*set);
      return e;
    }
  }
}

// Random tracks of n values over b frames encoded in fm (seeded), decoded
// at every frame 0 .. b + 1 by `decode`(set, n, f), which returns the run's
// outcome: the n signed halfwords at `out` are the tracks' values, the guard
// halfwords on both sides keep 0x5A5A and sp is back at `sp0`.
template <class Decode>
inline void round_trip(const Format& fm, u32 n, u32 b, u32 absolute, u32 seed, u32 out, u32 sp0, Decode decode) {
  std::mt19937 rng(seed);
  const Encoded e = encode_random(fm, n, b, absolute, rng);
  for (i32 f = 0; f <= static_cast<i32>(b) + 1; ++f) {
    SCOPED_TRACE(f);
    const harness::Outcome o = decode(e.set, n, f);
    std::vector<i32> got(n);
    for (u32 j = 0; j < n; ++j) got[j] = static_cast<i16>(rd16(out + 2 * j));
    ASSERT_EQ(got, expected(n, b, f, e.track, e.end));
    EXPECT_EQ(rd16(out - 2), 0x5A5Au);
    EXPECT_EQ(rd16(out + 2 * n), 0x5A5Au);
    EXPECT_EQ(o.ctx.gpr[29].lo, u64{sp0});
  }
}

}  // namespace u13_delta
