#include "ipu/ipu_decode.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "ipu/ipu_idct_wide.h"
#include "ipu/ipu_state.h"
#include "ipu/ipu_tables.h"
#include "runtime/cpu_features.h"

#if defined(_MSC_VER)
#include <stdlib.h>
#endif

// TARNVIK_IPU_NO_SIMD builds the plain loops, which other targets use.
#if !defined(TARNVIK_IPU_NO_SIMD) && \
    (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
#include <emmintrin.h>
#define TARNVIK_IPU_SSE2 1
#endif

namespace ps2::ipu {

namespace {

constexpr u32 kCtrlIdpShift = 16;
constexpr u32 kCtrlAs = 1u << 20;
constexpr u32 kCtrlIvf = 1u << 21;
constexpr u32 kCtrlQst = 1u << 22;
constexpr u32 kCtrlMp1 = 1u << 23;

// The shared reader, which pulls from IPU_TO only when the bits asked for
// are not all held.
class Bits {
 public:
  explicit Bits(State& s) : s_(s) {}

  u32 show(u32 n) { return show_bits(n); }

  u32 read(u32 n) {
    const u32 v = show_bits(n);
    s_.bit_pos += n;
    return v;
  }

  void skip(u32 n) { s_.bit_pos += n; }

  // One table lookup; a stall costs this one throw.
  template <class Entry>
  const Entry& symbol(const std::vector<Entry>& entries, u32 width) {
    u64 available = 0;
    const u32 index = peek_bits(width, available);
    const Entry& e = entries[index];
    if (e.length == 0) {
      if (available < width) throw NeedData{};
      throw BadCode{};
    }
    if (available < e.length) throw NeedData{};
    s_.bit_pos += e.length;
    return e;
  }

 private:
  State& s_;
};

inline i32 sign_of(i32 v) { return v < 0 ? -1 : 1; }

inline i32 saturate(i32 v, i32 lo, i32 hi) { return std::min(std::max(v, lo), hi); }

// Dequantisation of one macroblock: its blocks share the scale and the
// matrix, so each scan index gets their product once and a coefficient costs
// one multiply (no product exceeds 2^31: |level| <= 2048, scale <= 224,
// weight <= 255, so the grouping changes no result).
struct Dequant {
  bool mp1;
  const u8* scan;
  const i32* weight;         // 64 by scan index: intra 2 * scale * W, non-intra scale * W
  const i32* weight_raster;  // the same by raster position, for whole blocks
};

// The last weights built, with what they were built from: the macroblocks
// of a picture mostly share the scale and the matrix. One decoder, one
// thread, as the state.
struct DequantKey {
  i32 scale = -1;
  const u8* scan = nullptr;
  u8 matrix[64] = {};
};
DequantKey g_dequant_key;
i32 g_dequant_weight[64];
i32 g_dequant_weight_raster[64];

void dequant_setup(Dequant& d, bool intra, bool mp1, const u8* scan, const u8 matrix[64], i32 quantiser_scale) {
  d.mp1 = mp1;
  d.scan = scan;
  const i32 scale = intra ? 2 * quantiser_scale : quantiser_scale;
  DequantKey& key = g_dequant_key;
  if (key.scale != scale || key.scan != scan || std::memcmp(key.matrix, matrix, 64) != 0) {
    for (int k = 0; k < 64; ++k) g_dequant_weight[k] = scale * matrix[scan[k]];
    for (int p = 0; p < 64; ++p) g_dequant_weight_raster[p] = scale * matrix[p];
    key.scale = scale;
    key.scan = scan;
    std::memcpy(key.matrix, matrix, 64);
  }
  d.weight = g_dequant_weight;
  d.weight_raster = g_dequant_weight_raster;
}

// F of a non-zero QF whose weight is w (the DC of intra blocks apart).
template <bool Intra>
inline i32 dequantise_one(bool mp1, i32 w, i32 q) {
  i32 val = Intra ? q * w / 32 : (2 * q + sign_of(q)) * w / 32;
  if (mp1 && val != 0 && (val & 1) == 0) val -= sign_of(q);
  return saturate(val, -2048, 2047);
}

// One block's coefficients, dequantised as they are decoded: f (raster
// order, zero where nothing was placed) and the sum of what was placed.
template <bool Intra>
struct BlockSum {
  i32* f;
  const u8* scan;
  const i32* weight;
  bool mp1;
  i32 sum;
  BlockSum(const Dequant& d, i32* out, i32 start) : f(out), scan(d.scan), weight(d.weight), mp1(d.mp1), sum(start) {}
  void place(int k, i32 q) {
    if (q != 0) place_nonzero(k, q);
  }
  void place_nonzero(int k, i32 q) {
    const i32 val = dequantise_one<Intra>(mp1, weight[k], q);
    f[scan[k]] = val;
    sum += val;
  }
};

// The levels alone (raster order, zero where nothing was placed), for a
// dequantisation of the whole block afterwards. A level 0 stored is the same
// as none placed.
struct RawLevels {
  i32* f;
  const u8* scan;
  RawLevels(const Dequant& d, i32* out) : f(out), scan(d.scan) {}
  void place(int k, i32 q) { f[scan[k]] = q; }
  void place_nonzero(int k, i32 q) { f[scan[k]] = q; }
};

// The escape's level: 12 bits two's complement, or with MP1 8 bits where
// 0x80 and 0 announce a second byte.
template <class Read>
inline i32 escape_level(bool mp1, Read&& read) {
  if (!mp1) {
    const i32 raw = static_cast<i32>(read(12));
    return raw >= 2048 ? raw - 4096 : raw;
  }
  const u32 b1 = read(8);
  if (b1 == 0x80) return static_cast<i32>(read(8)) - 256;
  if (b1 == 0) return static_cast<i32>(read(8));
  return static_cast<i8>(static_cast<u8>(b1));
}

// Run/level codes of one block from scan index i on, placed into out (a
// copy, so that its fields stay in registers across the stores), which is
// handed back at the end of block.
template <bool Intra, bool TableOne, class Sink>
Sink decode_coefficients(State& s, Bits& bits, const DctTable& table, bool mp1, Sink out, int i) {
  constexpr bool table_one = TableOne;
  // The table and the FIFO in locals: the stores into the block would make
  // the compiler reload them from memory on every symbol.
  const DctSigned* const root = table.signed_root.data();
  const DctSigned* const sub = table.signed_sub.data();
  const DctSigned* const lng = table.signed_long.data();
  const u32 width = table.width;
  const u32 sub_bits = table.signed_sub_bits();
  constexpr u32 eob_shift = table_one ? 60 : 62;
  constexpr u64 eob_code = table_one ? 0x6 : 0x2;
  constexpr u32 eob_length = table_one ? 4 : 2;
  // The longest symbol with its fields: an escape with a 16-bit level.
  constexpr u64 kLongest = 28;
  enum Step { Next, End, Short };
  for (;;) {
    // Symbols whose every read the held bits serve: the reader would pull
    // nothing for them, so they are decoded from one window.
    const u8* data = s.in_fifo.data();
    const u64 size = s.in_fifo.size();
    const u64 held = 8 * size;
    u64 pos = s.bit_pos;
    // The window moves by shifts, refilled from memory only when fewer bits
    // are left in it than the longest symbol with its fields (28) and the
    // end-of-block test need: the loads leave the chain from one symbol's
    // length to the next symbol's lookup.
    u64 w = detail::window_at(data, size, pos);
    u32 fresh = 64 - static_cast<u32>(pos & 7);
    // One symbol from the window. Checked: the held bits may end inside it
    // (Short, nothing consumed); unchecked, at least kLongest bits are held.
    auto symbol = [&]<bool Checked>() -> Step {
      if (fresh < 32) {
        w = detail::window_at(data, size, pos);
        fresh = 64 - static_cast<u32>(pos & 7);
      }
      if ((Intra || i != 0) && (w >> eob_shift) == eob_code) {  // intra blocks start at 1
        pos += eob_length;
        return End;
      }
      // One load for the codes of up to 8 bits with their sign, and one for
      // the long ones from their own table, not two in a row.
      const DctSigned* const in_root = dct_signed_root(root, w);
      const DctSigned* const in_long = lng + ((w << kDctLongPrefixBits) >> (64 - kDctSignedLongBits));
      const DctSigned* e = (w >> (64 - kDctLongPrefixBits)) == 0 ? in_long : in_root;
      if (e->length == 0) [[unlikely]] {
        if (e->run == kDctSignedLonger) e = dct_signed_part(sub, sub_bits, *e, w);
      }
      if (e->length == 0) [[unlikely]] {
        if (e->run != kDctSignedEscape) {
          s.bit_pos = pos;
          throw BadCode{};
        }
        u32 used = static_cast<u32>(e->level);
        auto take = [&](u32 count) {
          const u32 v = static_cast<u32>((w << used) >> (64 - count));
          used += count;
          return v;
        };
        const i32 run = static_cast<i32>(take(6));
        const i32 level = escape_level(mp1, take);
        if (Checked && pos + used > held) return Short;  // its fields run past the held bits
        pos += used;
        w <<= used;
        fresh -= used;
        const i32 at = i + run;
        if (at >= 64) {
          s.bit_pos = pos;
          throw BadCode{};
        }
        out.place(at, level);
        i = at + 1;
        return Next;
      }
      const u32 used = e->length;
      if (Checked && pos + used > held) return Short;  // its sign is past the held bits
      pos += used;
      w <<= used;
      fresh -= used;
      const i32 at = i + e->run;
      if (at >= 64) {
        s.bit_pos = pos;
        throw BadCode{};
      }
      out.place_nonzero(at, e->level);  // a table level is never 0
      i = at + 1;
      return Next;
    };
    Step step = Next;
    while (pos + kLongest <= held) {
      step = symbol.template operator()<false>();
      if (step != Next) break;
    }
    while (step == Next && pos + width <= held) step = symbol.template operator()<true>();
    s.bit_pos = pos;
    if (step == End) return out;
    // One symbol through the reader, which pulls.
    if (i != 0) {
      if (table_one) {
        if (bits.show(4) == 0x6) {
          bits.skip(4);
          return out;
        }
      } else if (bits.show(2) == 0x2) {
        bits.skip(2);
        return out;
      }
    }
    // The pulls the symbol's lookup makes; with the bits for it now held the
    // window decodes it, the same symbol with the same reads.
    const u64 had = s.in_fifo.size();
    u64 available = 0;
    peek_bits(width, available);
    if (s.in_fifo.size() != had && available >= width) continue;
    const DctEntry& e = bits.symbol(table.entries, table.width);
    i32 run;
    i32 level;
    if (e.run == kDctEscapeRun) {
      run = static_cast<i32>(bits.read(6));
      level = escape_level(mp1, [&](u32 count) { return bits.read(count); });
    } else {
      run = e.run;
      level = bits.read(1) ? -e.level : e.level;
    }
    const i32 at = i + run;
    if (at >= 64) throw BadCode{};
    out.place(at, level);
    i = at + 1;
  }
}

// 64 zeros in whole vectors: memset of this size becomes a string store,
// which costs more to start than the stores themselves.
inline void clear_block(i32 f[64]) {
#if defined(TARNVIK_IPU_SSE2)
  const __m128i z = _mm_setzero_si128();
  for (int k = 0; k < 64; k += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(f + k), z);
#else
  std::memset(f, 0, 64 * sizeof(i32));
#endif
}

// M transposed, so that one row of T is a sum over u of M column u.
struct IdctMatrices {
  alignas(64) double m[8][8];   // M[x][u]
  alignas(64) double mt[8][8];  // M[x][u] at [u][x]
};

const IdctMatrices& idct_matrices() {
  static const IdctMatrices mats = [] {
    IdctMatrices r{};
    const Tables& t = tables();
    for (int x = 0; x < 8; ++x)
      for (int u = 0; u < 8; ++u) {
        r.m[x][u] = t.idct[x][u];
        r.mt[u][x] = t.idct[x][u];
      }
    return r;
  }();
  return mats;
}

#if defined(TARNVIK_IPU_SSE2)
// floor(s + 0.5) of two sums as two i32 in the low half; |s| stays far
// below 2^31.
inline __m128i floor_half(__m128d s) {
  const __m128d h = _mm_add_pd(s, _mm_set1_pd(0.5));
  const __m128i t = _mm_cvttpd_epi32(h);
  const __m128d back = _mm_cvtepi32_pd(t);
  const __m128i above = _mm_castpd_si128(_mm_cmpgt_pd(back, h));
  return _mm_add_epi32(t, _mm_shuffle_epi32(above, _MM_SHUFFLE(3, 3, 2, 0)));
}
#else
inline i16 to_sample(double s) {
  const double h = s + 0.5;
  i32 t = static_cast<i32>(h);
  if (static_cast<double>(t) > h) --t;  // floor
  return static_cast<i16>(saturate(t, -256, 255));
}
#endif

IdctPath widest_idct_path() {
#if TARNVIK_IPU_WIDE
  if (cpu::has_avx512()) return IdctPath::Avx512;
  if (cpu::has_avx2_fma()) return IdctPath::Avx2;
#endif
  return IdctPath::Sse2;
}

// Read on every block: one well-predicted branch.
IdctPath g_idct_path = widest_idct_path();

// Each output is its own sum in the fixed order; vectors only run several
// outputs side by side. Zero terms are skipped: from +0.0 a sum never turns
// into -0.0, so adding a zero product changes no bit.
void idct_block_sse2(const i32 F[64], i16 out[64]) {
  const IdctMatrices& mm = idct_matrices();
  alignas(16) double t[8][8];
  bool row_used[8];
  for (int v = 0; v < 8; ++v) {
    const i32* fr = F + v * 8;
    bool any = false;
    for (int u = 0; u < 8; ++u) any |= fr[u] != 0;
    row_used[v] = any;
    if (!any) continue;
#if defined(TARNVIK_IPU_SSE2)
    __m128d a0 = _mm_setzero_pd(), a1 = a0, a2 = a0, a3 = a0;
    for (int u = 0; u < 8; ++u) {
      const __m128d c = _mm_set1_pd(static_cast<double>(fr[u]));
      const double* m = mm.mt[u];
      a0 = _mm_add_pd(a0, _mm_mul_pd(_mm_load_pd(m + 0), c));
      a1 = _mm_add_pd(a1, _mm_mul_pd(_mm_load_pd(m + 2), c));
      a2 = _mm_add_pd(a2, _mm_mul_pd(_mm_load_pd(m + 4), c));
      a3 = _mm_add_pd(a3, _mm_mul_pd(_mm_load_pd(m + 6), c));
    }
    _mm_store_pd(t[v] + 0, a0);
    _mm_store_pd(t[v] + 2, a1);
    _mm_store_pd(t[v] + 4, a2);
    _mm_store_pd(t[v] + 6, a3);
#else
    double acc[8] = {};
    for (int u = 0; u < 8; ++u) {
      if (fr[u] == 0) continue;
      const double c = static_cast<double>(fr[u]);
      for (int x = 0; x < 8; ++x) acc[x] = acc[x] + mm.mt[u][x] * c;
    }
    for (int x = 0; x < 8; ++x) t[v][x] = acc[x];
#endif
  }
  int rows[8];
  int used = 0;
  for (int v = 0; v < 8; ++v)
    if (row_used[v]) rows[used++] = v;
  for (int y = 0; y < 8; ++y) {
#if defined(TARNVIK_IPU_SSE2)
    __m128d a0 = _mm_setzero_pd(), a1 = a0, a2 = a0, a3 = a0;
    for (int k = 0; k < used; ++k) {
      const int v = rows[k];
      const __m128d c = _mm_set1_pd(mm.m[y][v]);
      a0 = _mm_add_pd(a0, _mm_mul_pd(c, _mm_load_pd(t[v] + 0)));
      a1 = _mm_add_pd(a1, _mm_mul_pd(c, _mm_load_pd(t[v] + 2)));
      a2 = _mm_add_pd(a2, _mm_mul_pd(c, _mm_load_pd(t[v] + 4)));
      a3 = _mm_add_pd(a3, _mm_mul_pd(c, _mm_load_pd(t[v] + 6)));
    }
    const __m128i s01 = _mm_unpacklo_epi64(floor_half(a0), floor_half(a1));
    const __m128i s23 = _mm_unpacklo_epi64(floor_half(a2), floor_half(a3));
    __m128i v16 = _mm_packs_epi32(s01, s23);
    v16 = _mm_max_epi16(_mm_min_epi16(v16, _mm_set1_epi16(255)), _mm_set1_epi16(-256));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + y * 8), v16);
#else
    double acc[8] = {};
    for (int k = 0; k < used; ++k) {
      const int v = rows[k];
      const double c = mm.m[y][v];
      for (int x = 0; x < 8; ++x) acc[x] = acc[x] + c * t[v][x];
    }
    for (int x = 0; x < 8; ++x) out[y * 8 + x] = to_sample(acc[x]);
#endif
  }
}

}  // namespace

IdctPath idct_path() { return g_idct_path; }

bool idct_select_path(IdctPath p) {
  if (p == IdctPath::Avx512 && widest_idct_path() != IdctPath::Avx512) return false;
  if (p == IdctPath::Avx2 && widest_idct_path() == IdctPath::Sse2) return false;
  g_idct_path = p;
  return true;
}

void idct_block(const i32 F[64], i16 out[64]) {
#if TARNVIK_IPU_WIDE
  if (g_idct_path != IdctPath::Sse2) {
    const IdctMatrices& mm = idct_matrices();
    if (g_idct_path == IdctPath::Avx512)
      wide::idct_avx512(mm.m, mm.mt, F, out);
    else
      wide::idct_avx2(mm.m, mm.mt, F, out);
    return;
  }
#endif
  idct_block_sse2(F, out);
}

void dequantise_block(const i32 q[64], const i32 w[64], bool intra, bool mp1, i32 dc, i32 F[64]) {
#if TARNVIK_IPU_WIDE
  if (g_idct_path != IdctPath::Sse2) {
    if (g_idct_path == IdctPath::Avx512)
      wide::dequantise_avx512(q, w, intra, mp1, dc, F);
    else
      wide::dequantise_avx2(q, w, intra, mp1, dc, F);
    return;
  }
#endif
  // The decoder's own steps, a level at a time.
  i32 f[64];
  i32 sum = 0;
  for (int p = 0; p < 64; ++p) {
    i32 v = 0;
    if (intra && p == 0)
      v = dc;
    else if (q[p] != 0)
      v = intra ? dequantise_one<true>(mp1, w[p], q[p]) : dequantise_one<false>(mp1, w[p], q[p]);
    f[p] = v;
    sum += v;
  }
  if (!mp1 && (sum & 1) == 0) f[63] ^= 1;
  std::memcpy(F, f, sizeof f);
}

void decode_macroblock(i16 out[384], bool intra, bool dct_type, bool dc_reset,
                       u32 quantiser_scale_code) {
  const Tables& tab = tables();
  State& s = state();
  Bits bits(s);

  const u32 ctrl = s.ctrl;
  const u32 idp = (ctrl >> kCtrlIdpShift) & 3;
  const bool mp1 = (ctrl & kCtrlMp1) != 0;
  const u32 qsc = quantiser_scale_code & 31;
  const i32 quantiser_scale = ((ctrl & kCtrlQst) && !mp1) ? kNonLinearQuantiserScale[qsc]
                                                          : static_cast<i32>(2 * qsc);

  u32 cbp = 0x3F;
  if (!intra) {
    const VlcTable& t = tab.of(Vlc::CodedBlockPattern);
    cbp = bits.symbol(t.entries, t.width).value;
  }
  if (dc_reset) {
    const i16 reset = static_cast<i16>(128 << idp);
    s.dc_pred[0] = s.dc_pred[1] = s.dc_pred[2] = reset;
  }
  // Every block coded (always so for intra) writes all 384 samples.
  if (cbp != 0x3F) std::fill(out, out + 384, i16{0});
  if (cbp == 0) return;

  const bool table_one = intra && (ctrl & kCtrlIvf);
  const DctTable& coeffs = tab.of(table_one ? Dct::TableOne : Dct::TableZero);
  Dequant dq;
  dequant_setup(dq, intra, mp1, kScan[(ctrl & kCtrlAs) ? 1 : 0], intra ? s.intra_iq : s.nonintra_iq,
                quantiser_scale);

#if TARNVIK_IPU_WIDE
  // The wide forms take the levels alone and dequantise each block whole.
  const bool whole_blocks = g_idct_path != IdctPath::Sse2;
#endif

  // Every block's coefficients first, then every transform: the transforms
  // of neighbouring blocks overlap, and a block cut short by the input has
  // cost no transform.
  i32 coeffs_of[6][64];
#if TARNVIK_IPU_WIDE
  i32 dc_of[6];  // intra DCs, for the wide forms' dequantisation
#endif
  for (int b = 0; b < 6; ++b) {
    if (!(cbp & (1u << (5 - b)))) continue;
    i32* const f = coeffs_of[b];
    clear_block(f);
    i32 v0 = 0;
    if (intra) {
      const VlcTable& t = tab.of(b < 4 ? Vlc::DcSizeLuminance : Vlc::DcSizeChrominance);
      u32 size;
      i32 d = 0;
      if (bits_ahead(s) >= 32) [[likely]] {
        // Size code and differential (at most 10 + 11 bits) from one window:
        // held, so the reader would pull nothing, and a code missing from
        // the table is a bad one.
        const u64 w = held_window(s);
        const VlcEntry& e = t.entries[w >> (64 - t.width)];
        if (e.length == 0) throw BadCode{};
        size = e.value;
        if (size != 0) d = static_cast<i32>((w << e.length) >> (64 - size));
        s.bit_pos += e.length + size;
      } else {
        size = bits.symbol(t.entries, t.width).value;
        if (size != 0) d = static_cast<i32>(bits.read(size));
      }
      i32 diff = 0;
      if (size != 0) diff = d >= (1 << (size - 1)) ? d : d - ((1 << size) - 1);
      const int c = b < 4 ? 0 : b - 3;
      s.dc_pred[c] = static_cast<i16>(static_cast<u16>(s.dc_pred[c]) + static_cast<u16>(diff));
      v0 = saturate(static_cast<i32>(static_cast<u32>(s.dc_pred[c]) << (3 - idp)), -2048, 2047);
    }
#if TARNVIK_IPU_WIDE
    if (whole_blocks) {
      const RawLevels levels(dq, f);
      if (intra) {
        if (table_one)
          decode_coefficients<true, true>(s, bits, coeffs, mp1, levels, 1);
        else
          decode_coefficients<true, false>(s, bits, coeffs, mp1, levels, 1);
      } else {
        int i = 0;
        if (bits.show(1)) {
          f[0] = bits.read(2) & 1 ? -1 : 1;
          i = 1;
        }
        decode_coefficients<false, false>(s, bits, coeffs, mp1, levels, i);
      }
      dc_of[b] = v0;
    } else
#endif
    {
      i32 sum;
      if (intra) {
        f[0] = v0;
        const BlockSum<true> block(dq, f, v0);
        sum = table_one ? decode_coefficients<true, true>(s, bits, coeffs, mp1, block, 1).sum
                        : decode_coefficients<true, false>(s, bits, coeffs, mp1, block, 1).sum;
      } else {
        BlockSum<false> block(dq, f, 0);
        int i = 0;
        if (bits.show(1)) {
          block.place(0, bits.read(2) & 1 ? -1 : 1);
          i = 1;
        }
        sum = decode_coefficients<false, false>(s, bits, coeffs, mp1, block, i).sum;
      }
      if (!mp1 && (sum & 1) == 0) f[63] ^= 1;
    }

  }

  for (int b = 0; b < 6; ++b) {
    if (!(cbp & (1u << (5 - b)))) continue;
    // Where the block's rows go: luminance in the 16-wide plane, as frame or
    // as field rows, chrominance whole.
    i16* const at = b < 4 ? out + (dct_type ? (b >> 1) * 16 : (b >> 1) * 128) + (b & 1) * 8 : out + 256 + (b - 4) * 64;
    const int stride = b < 4 ? (dct_type ? 32 : 16) : 8;
#if TARNVIK_IPU_WIDE
    if (whole_blocks) {
      const IdctMatrices& mm = idct_matrices();
      if (g_idct_path == IdctPath::Avx512)
        wide::dequantise_idct_avx512(mm.m, mm.mt, coeffs_of[b], dq.weight_raster, intra, mp1, dc_of[b], at, stride);
      else
        wide::dequantise_idct_avx2(mm.mt, coeffs_of[b], dq.weight_raster, intra, mp1, dc_of[b], at, stride);
      continue;
    }
#endif
    i16 blk[64];
    idct_block(coeffs_of[b], blk);
    for (int k = 0; k < 8; ++k) std::memcpy(at + k * stride, blk + k * 8, 8 * sizeof(i16));
  }
}

}  // namespace ps2::ipu
