#pragma once
// What the tests of the picture codec (units 0x3E4000 and 0x3E8000) share:
// the game data the codec reads, placed as a standard baseline codec's (the
// JPEG standard's example quantisation and Huffman tables, the zig-zag order,
// T[k] = cos(k pi / 16), the JFIF colour factors, sqrt(2) and 1/sqrt(2)), so
// that the host's libjpeg tools and ffmpeg are valid references; the stream
// state; pictures written and read as PPM files; and bulk runs that keep the
// store check without recording every label and store.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "tests/generated/common/harness.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/files.h"

namespace jpeg_fixture {

using namespace unit_test;

inline constexpr u32 kGp = 0x600000, kSp = 0x1F0000;

// The codec's globals below gp.
inline constexpr u32 kStart = kGp - 0x6058, kEnd = kGp - 0x6054, kCurrent = kGp - 0x6050, kBits = kGp - 0x604C,
                     kWraps = kGp - 0x604A, kPicture = kGp - 0x6060, kFlag = kGp - 0x605C;
// The work area.
inline constexpr u32 kYBlocks = 0x1FC4AA0, kCbBlock = 0x1FC4EA0, kCrBlock = 0x1FC4FA0, kCoefs = 0x1FC50A0,
                     kPredictors = 0x1FC51A0, kWorkEnd = 0x1FC51AC;
// The game's tables.
inline constexpr u32 kQuantY = 0x46B4A8, kQuantC = 0x46B4E8, kZigZag = 0x523518, kCosines = 0x5234F0,
                     kComment = 0x523558, kApp0 = kGp - 0x6770;
inline constexpr u32 kDcYDesc = 0x46B550, kDcCDesc = 0x46B588, kAcYDesc = 0x46B788, kAcCDesc = 0x46B988;
inline constexpr u32 kDhtDcY = 0x46B998, kDhtDcC = 0x46B9C0, kDhtAcY = 0x46B9E8, kDhtAcC = 0x46BAA0;
// Where the fixture keeps the descriptors' code and length arrays.
inline constexpr u32 kDescArrays = 0x480000;

inline constexpr u32 kHeaderBytes = 647;
inline constexpr u32 kWidth = 640, kHeight = 448, kRowBytes = 1920;

// The JPEG standard's example tables (its annex K), quantisation in natural order.
inline constexpr std::array<u8, 64> kStdQuantY = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,  14, 13, 16, 24,  40,  57,
    69, 56, 14, 17, 22,  29,  51,  87,  80, 62, 18, 22, 37,  56,  68,  109, 103, 77, 24, 35, 55,  64,
    81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
inline constexpr std::array<u8, 64> kStdQuantC = [] {
  std::array<u8, 64> q{};
  const u8 top[4][4] = {{17, 18, 24, 47}, {18, 21, 26, 66}, {24, 26, 56, 99}, {47, 66, 99, 99}};
  for (u32 i = 0; i < 64; ++i) q[i] = (i / 8 < 4 && i % 8 < 4) ? top[i / 8][i % 8] : 99;
  return q;
}();
inline constexpr std::array<u8, 64> kNaturalOfZigZag = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

struct HuffSpec {
  std::array<u8, 16> bits;  // codes of each length 1..16
  std::vector<u8> vals;     // symbols in code order
};
inline const HuffSpec& dc_y() {
  static const HuffSpec s{{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
  return s;
}
inline const HuffSpec& dc_c() {
  static const HuffSpec s{{0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
  return s;
}
inline const HuffSpec& ac_y() {
  static const HuffSpec s{
      {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D},
      {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
       0x14, 0x32, 0x81, 0x91, 0xA1, 0x08, 0x23, 0x42, 0xB1, 0xC1, 0x15, 0x52, 0xD1, 0xF0, 0x24, 0x33, 0x62, 0x72,
       0x82, 0x09, 0x0A, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x34, 0x35, 0x36, 0x37,
       0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
       0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x83,
       0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0xA2, 0xA3,
       0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3,
       0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE1, 0xE2,
       0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA}};
  return s;
}
inline const HuffSpec& ac_c() {
  static const HuffSpec s{
      {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77},
      {0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
       0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xA1, 0xB1, 0xC1, 0x09, 0x23, 0x33, 0x52, 0xF0, 0x15, 0x62, 0x72, 0xD1,
       0x0A, 0x16, 0x24, 0x34, 0xE1, 0x25, 0xF1, 0x17, 0x18, 0x19, 0x1A, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x35, 0x36,
       0x37, 0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
       0x59, 0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A,
       0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A,
       0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA,
       0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA,
       0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA}};
  return s;
}

// A symbol's canonical code and length.
struct Code {
  u16 code = 0;
  u8 length = 0;
};
inline std::array<Code, 256> codes_of(const HuffSpec& s) {
  std::array<Code, 256> out{};
  u32 code = 0, k = 0;
  for (u32 len = 1; len <= 16; ++len) {
    for (u32 i = 0; i < s.bits[len - 1]; ++i) out[s.vals[k++]] = {static_cast<u16>(code++), static_cast<u8>(len)};
    code <<= 1;
  }
  return out;
}

// The coder's symbol index of an AC run and size: 0 EOB, 10r + s, 151 ZRL, 151 + s for run 15.
inline u32 ac_index(u32 run, u32 size) {
  if (size == 0) return run == 15 ? 151 : 0;
  return run == 15 ? 151 + size : 10 * run + size;
}
inline constexpr u32 kAcIndices = 162, kDcLimit = 11;

inline std::vector<u8> dht_segment(u8 class_id, const HuffSpec& s) {
  std::vector<u8> seg(5 + s.bits.size() + s.vals.size());
  seg[0] = 0xFF;
  seg[1] = 0xC4;
  seg[4] = class_id;
  std::copy(s.bits.begin(), s.bits.end(), seg.begin() + 5);
  std::copy(s.vals.begin(), s.vals.end(), seg.begin() + 5 + static_cast<std::ptrdiff_t>(s.bits.size()));
  const u32 len = static_cast<u32>(seg.size() - 2);
  seg[2] = static_cast<u8>(len >> 8);
  seg[3] = static_cast<u8>(len);
  return seg;
}

inline void wr8(u32 addr, u32 v) { *ram(addr) = static_cast<u8>(v); }
inline u8 rd8(u32 addr) { return *ram(addr); }
inline void put_bytes(u32 addr, const std::vector<u8>& b) { std::memcpy(ram(addr), b.data(), b.size()); }
inline std::vector<u8> get_bytes(u32 addr, u32 n) { return std::vector<u8>(ram(addr), ram(addr) + n); }
inline void put_float(u32 addr, float f) { wr32(addr, std::bit_cast<u32>(f)); }
inline float get_float(u32 addr) { return std::bit_cast<float>(rd32(addr)); }

// A coder's descriptor at `desc`: the limit, then its lengths and codes
// placed at `arrays` (lengths first, codes 2-aligned after them).
inline u32 put_descriptor(u32 desc, u32 arrays, u32 limit, const std::vector<Code>& by_index) {
  const u32 lengths = arrays, codes = (arrays + static_cast<u32>(by_index.size()) + 1) & ~1u;
  wr32(desc, limit);
  wr32(desc + 4, lengths);
  wr32(desc + 8, codes);
  for (u32 i = 0; i < by_index.size(); ++i) {
    wr8(lengths + i, by_index[i].length);
    wr16(codes + 2 * i, by_index[i].code);
  }
  return (codes + 2 * static_cast<u32>(by_index.size()) + 15) & ~15u;
}

inline std::vector<Code> dc_by_index(const HuffSpec& s) {
  const auto c = codes_of(s);
  return std::vector<Code>(c.begin(), c.begin() + kDcLimit + 1);
}
inline std::vector<Code> ac_by_index(const HuffSpec& s) {
  const auto c = codes_of(s);
  std::vector<Code> v(kAcIndices);
  for (u32 run = 0; run < 16; ++run)
    for (u32 size = 0; size <= 10; ++size)
      if ((size == 0 && (run == 0 || run == 15)) || size > 0) v[ac_index(run, size)] = c[run << 4 | size];
  return v;
}

// Every table and constant the codec reads, in guest memory.
inline void place_tables() {
  std::memcpy(ram(kQuantY), kStdQuantY.data(), 64);
  std::memcpy(ram(kQuantC), kStdQuantC.data(), 64);
  std::memcpy(ram(kZigZag), kNaturalOfZigZag.data(), 64);
  for (u32 k = 0; k <= 8; ++k) put_float(kCosines + 4 * k, static_cast<float>(std::cos(k * std::numbers::pi / 16)));
  put_bytes(kComment,
            {'t', 'a', 'r', 'n', 'v', 'i', 'k', ' ', 't', 'e', 's', 't', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'});
  put_bytes(kApp0, {'J', 'F', 'I', 'F', 0});
  put_bytes(kDhtDcY, dht_segment(0x00, dc_y()));
  put_bytes(kDhtDcC, dht_segment(0x01, dc_c()));
  put_bytes(kDhtAcY, dht_segment(0x10, ac_y()));
  put_bytes(kDhtAcC, dht_segment(0x11, ac_c()));
  u32 at = kDescArrays;
  at = put_descriptor(kDcYDesc, at, kDcLimit, dc_by_index(dc_y()));
  at = put_descriptor(kDcCDesc, at, kDcLimit, dc_by_index(dc_c()));
  at = put_descriptor(kAcYDesc, at, kAcIndices, ac_by_index(ac_y()));
  put_descriptor(kAcCDesc, at, kAcIndices, ac_by_index(ac_c()));
  // Inverse DCT weights, colour factors (JFIF), the forward DCT's sqrt(2).
  const float r2 = static_cast<float>(1 / std::sqrt(2.0));
  put_float(kGp - 0x779C, r2);
  put_float(kGp - 0x7798, r2);
  put_float(kGp - 0x7794, 1.402f);
  put_float(kGp - 0x7790, 0.344136f);
  put_float(kGp - 0x778C, 0.714136f);
  put_float(kGp - 0x7788, 1.772f);
  put_float(kGp - 0x77BC, 0.299f);
  put_float(kGp - 0x77B8, 0.587f);
  put_float(kGp - 0x77B4, 0.114f);
  put_float(kGp - 0x77B0, 0.168736f);
  put_float(kGp - 0x77AC, 0.331264f);
  put_float(kGp - 0x77A8, 0.418688f);
  put_float(kGp - 0x77A4, 0.081312f);
  put_float(kGp - 0x77A0, static_cast<float>(std::sqrt(2.0)));
}

// The stream state as the open leaves it, or as a test sets it.
struct Stream {
  u32 start, end, current;
  i16 bits, wraps;
};
inline void set_stream(const Stream& s) {
  wr32(kStart, s.start);
  wr32(kEnd, s.end);
  wr32(kCurrent, s.current);
  wr16(kBits, static_cast<u16>(s.bits));
  wr16(kWraps, static_cast<u16>(s.wraps));
}
inline Stream stream() {
  return {rd32(kStart), rd32(kEnd), rd32(kCurrent), static_cast<i16>(rd16(kBits)), static_cast<i16>(rd16(kWraps))};
}
inline Spans stream_writes() { return {{kStart, 12}, {kBits, 4}}; }
inline Spans work_writes() { return {{kYBlocks, kWorkEnd - kYBlocks}, {kFlag, 4}, {kPicture, 4}}; }

// An RGB picture, rows top down.
struct Picture {
  u32 width = 0, height = 0;
  std::vector<u8> rgb;
};
inline bool write_ppm(const std::filesystem::path& p, const Picture& pic) {
  FILE* f = std::fopen(p.string().c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P6\n%u %u\n255\n", pic.width, pic.height);
  const bool ok = std::fwrite(pic.rgb.data(), 1, pic.rgb.size(), f) == pic.rgb.size();
  return std::fclose(f) == 0 && ok;
}
// A binary PPM with maxval 255, as djpeg and ffmpeg write them; empty when not.
inline Picture read_ppm(const std::filesystem::path& p) {
  const std::string s = testsupport::read_file(p);
  Picture pic;
  std::size_t at = 0;
  auto field = [&]() -> long {
    while (at < s.size() && (s[at] == ' ' || s[at] == '\n' || s[at] == '\r' || s[at] == '\t')) ++at;
    long v = 0;
    bool any = false;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') v = v * 10 + (s[at++] - '0'), any = true;
    return any ? v : -1;
  };
  if (s.size() < 2 || s[0] != 'P' || s[1] != '6') return {};
  at = 2;
  const long w = field(), h = field(), maxval = field();
  if (w <= 0 || h <= 0 || maxval != 255 || at >= s.size()) return {};
  ++at;
  if (s.size() - at < static_cast<std::size_t>(w * h * 3)) return {};
  pic.width = static_cast<u32>(w);
  pic.height = static_cast<u32>(h);
  pic.rgb.assign(s.begin() + static_cast<std::ptrdiff_t>(at), s.begin() + static_cast<std::ptrdiff_t>(at + w * h * 3));
  return pic;
}

// The largest difference of two pictures' bytes, and their mean.
struct Difference {
  int largest = 256;
  double mean = 256;
};
inline Difference difference(const std::vector<u8>& a, const std::vector<u8>& b) {
  if (a.size() != b.size() || a.empty()) return {};
  Difference d{0, 0};
  for (std::size_t i = 0; i < a.size(); ++i) {
    const int e = std::abs(int(a[i]) - int(b[i]));
    d.largest = std::max(d.largest, e);
    d.mean += e;
  }
  d.mean /= static_cast<double>(a.size());
  return d;
}

// A smooth test picture with edges and colour everywhere.
inline Picture test_picture(u32 width = kWidth, u32 height = kHeight) {
  Picture p{width, height, std::vector<u8>(width * height * 3)};
  for (u32 y = 0; y < height; ++y)
    for (u32 x = 0; x < width; ++x) {
      u8* px = &p.rgb[3 * (y * width + x)];
      const double fx = x / double(width), fy = y / double(height);
      px[0] = static_cast<u8>(127.5 + 110 * std::sin(6.2832 * fx * 2 + fy));
      px[1] = static_cast<u8>(127.5 + 100 * std::cos(6.2832 * fy * 1.5));
      px[2] = static_cast<u8>((x / 80 + y / 56) % 2 ? 200 - 100 * fy : 40 + 120 * fx);
    }
  return p;
}

// The host's bit writer, as the standard has it: bits from the top of each
// byte down, a 0x00 after each completed 0xFF, padding with 1-bits.
struct BitWriter {
  std::vector<u8> out;
  u32 acc = 0, n = 0;
  void put(u32 v, u32 len) {
    for (u32 i = len; i-- > 0;) {
      acc = acc << 1 | ((v >> i) & 1);
      if (++n == 8) {
        out.push_back(static_cast<u8>(acc));
        if (acc == 0xFF) out.push_back(0);
        acc = n = 0;
      }
    }
  }
  void put(const Code& c) { put(c.code, c.length); }
  void pad() {
    while (n) put(1, 1);
  }
};

// The number of significant bits of |v|.
inline u32 category(i32 v) {
  u32 a = static_cast<u32>(v < 0 ? -static_cast<i64>(v) : v), c = 0;
  while (a) ++c, a >>= 1;
  return c;
}

// One block of quantised coefficients (natural order) coded as a baseline
// codec codes it, the DC as a difference from `pred` (then updated).
inline void code_block(BitWriter& w, const std::array<i32, 64>& coef, i32& pred, bool chroma) {
  const auto dc = codes_of(chroma ? dc_c() : dc_y());
  const auto ac = codes_of(chroma ? ac_c() : ac_y());
  const i32 diff = coef[0] - pred;
  pred = coef[0];
  const u32 cat = category(diff);
  w.put(dc[cat]);
  if (cat) w.put(static_cast<u32>(diff < 0 ? diff - 1 : diff), cat);
  u32 run = 0;
  for (u32 k = 1; k < 64; ++k) {
    const i32 c = coef[kNaturalOfZigZag[k]];
    if (c == 0) {
      if (k == 63) w.put(ac[0]);
      else ++run;
      continue;
    }
    for (; run >= 16; run -= 16) w.put(ac[0xF0]);
    const u32 size = category(c);
    w.put(ac[run << 4 | size]);
    w.put(static_cast<u32>(c < 0 ? c - 1 : c), size);
    run = 0;
  }
}

// The 647 bytes of the header the encoder writes (its Part's order), from
// the tables as place_tables leaves them.
inline std::vector<u8> header_bytes() {
  // Room for the whole header first: GCC 12 at -O3 misreads the first insert
  // into a vector just filled to its capacity (-Warray-bounds).
  std::vector<u8> h;
  h.reserve(647);
  h.insert(h.end(), {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 2, 0, 0, 1, 0, 1, 0, 0});
  const char* comment = "tarnvik test picture";
  h.insert(h.end(), {0xFF, 0xFE, 0, 22});
  h.insert(h.end(), comment, comment + 20);
  for (u8 t = 0; t < 2; ++t) {
    h.insert(h.end(), {0xFF, 0xDB, 0, 67, t});
    for (u32 i = 0; i < 64; ++i) h.push_back((t ? kStdQuantC : kStdQuantY)[kNaturalOfZigZag[i]]);
  }
  for (const auto& seg : {dht_segment(0x00, dc_y()), dht_segment(0x01, dc_c()), dht_segment(0x10, ac_y()),
                          dht_segment(0x11, ac_c())})
    h.insert(h.end(), seg.begin(), seg.end());
  h.insert(h.end(), {0xFF, 0xC0, 0, 17, 8, 0x01, 0xC0, 0x02, 0x80, 3, 0, 0x22, 0, 1, 0x11, 1, 2, 0x11, 1});
  h.insert(h.end(), {0xFF, 0xDA, 0, 12, 3, 0, 0x00, 1, 0x11, 2, 0x11, 0, 0x3F, 0});
  return h;
}

// A baseline JFIF file's scan data and end marker (cjpeg's, say) behind the
// encoder's own header; empty when the file has no scan.
inline std::vector<u8> scan_behind_header(const std::string& f) {
  std::size_t at = 2;
  while (at + 4 < f.size() && static_cast<u8>(f[at]) == 0xFF && static_cast<u8>(f[at + 1]) != 0xDA)
    at += 2 + (static_cast<u8>(f[at + 2]) << 8 | static_cast<u8>(f[at + 3]));
  if (!(at + 4 < f.size() && static_cast<u8>(f[at + 1]) == 0xDA)) return {};
  at += 2 + (static_cast<u8>(f[at + 2]) << 8 | static_cast<u8>(f[at + 3]));
  if (at > f.size()) return {};
  std::vector<u8> out = header_bytes();
  out.insert(out.end(), f.begin() + static_cast<std::ptrdiff_t>(at), f.end());
  return out;
}

// Runs a host tool line; true when it exited with 0.
inline bool tool(const std::string& line) { return testsupport::run_command("{ " + line + "; } >/dev/null 2>&1") == 0; }

// cjpeg's baseline coding of `p` with the standard's tables and the codec's
// sampling, as scan_behind_header gives it; empty when cjpeg fails. Its
// files go to `dir`.
inline std::vector<u8> cjpeg_stream(const Picture& p, const std::filesystem::path& dir) {
  const std::string in = (dir / "in.ppm").string(), out = (dir / "c.jpg").string();
  if (!write_ppm(in, p) ||
      !tool("cjpeg -quality 50 -sample 2x2,1x1,1x1 -baseline -dct float -outfile " + out + " " + in))
    return {};
  return scan_behind_header(testsupport::read_file(out));
}

// The registers of an entry sweep: the stream open on 0x40 bytes at
// 0x100000, small counts in the argument and saved registers (which the
// inner entries take as counts and indices), sp and gp.
inline void sweep_registers(EeContext& c) {
  for (u32 r = 1; r < 32; ++r) c.gpr[r].lo = c.gpr[r].hi = 0;
  for (const u32 r : {a0, a1, a2, a3, s0, s1, s2, s3, s4, s5, s6, s7, fp}) c.gpr[r].lo = 3;
  c.gpr[sp].lo = kSp;
  c.gpr[gp].lo = kGp;
  set_stream({0x100000, 0x100040, 0x100004, 8, 0});
}

// The fixture of the codec's tests: every unit registered (the two codec
// units real), the game's tables placed, the codec's globals and work area
// cleared.
class CodecTest : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
    std::memset(ram(kYBlocks), 0, kWorkEnd - kYBlocks);
    place_tables();
  }

  // A cleared buffer of `size` bytes at `buf`, the stream open on it.
  static void open_stream(u32 buf, u32 size) {
    std::memset(ram(buf), 0, size);
    set_stream({buf, buf + size, buf, 8, 0});
  }

  static harness::Setup setup(std::function<void(EeContext&)> regs, const Spans& writes, u64 max) {
    std::vector<std::pair<u32, std::vector<u8>>> saved;
    std::vector<harness::Region> memory;
    for (const harness::Span& w : writes) {
      saved.emplace_back(w.addr, get_bytes(w.addr, w.size));
      memory.push_back({ram(w.addr), w.size});
    }
    return {.init = from_marked(kSp, kGp,
                                [saved, regs](EeContext& c) {
                                  for (const auto& [a, b] : saved) put_bytes(a, b);
                                  if (regs) regs(c);
                                }),
            .memory = memory,
            .max_dispatches = max,
            .writes = writes};
  }
  // A run in the three modes from the memory of `writes` as it is now, which
  // are the regions it may store to and that the modes must agree on.
  static harness::Outcome call(u32 routine, std::function<void(EeContext&)> regs, const Spans& writes,
                               u64 max = 1000000) {
    return harness::checked_run(routine, setup(std::move(regs), writes, max));
  }
  // The cycles the code in [routine, end) charged on such a run.
  static u64 own(u32 routine, u32 end, std::function<void(EeContext&)> regs, const Spans& writes) {
    return harness::own_cycles(routine, routine, end, setup(std::move(regs), writes, 1000000)).own;
  }
};

// Bulk runs (whole pictures): the labels are not recorded and each store is
// checked as it is made against the declared regions and the stack window,
// so that millions of them need no list. Restores the harness's hooks.
class BulkRun {
 public:
  BulkRun(Spans writes) : writes_(std::move(writes)) {
    instance() = this;
    probe_ = kit::probe_hook;
    store_ = kit::store_hook;
    kit::probe_hook = [](EeContext&, u32) {};
    kit::store_hook = [](u32 addr, u32 bytes) { instance()->check(addr, bytes); };
  }
  ~BulkRun() {
    kit::probe_hook = probe_;
    kit::store_hook = store_;
    instance() = nullptr;
  }
  BulkRun(const BulkRun&) = delete;
  BulkRun& operator=(const BulkRun&) = delete;
  u64 strays() const { return strays_; }
  u32 first_stray() const { return first_; }

 private:
  static BulkRun*& instance() {
    static BulkRun* p = nullptr;
    return p;
  }
  void check(u32 addr, u32 bytes) {
    if (addr >= kSp - harness::kStackWindow && u64{addr} + bytes <= kSp) return;
    for (const harness::Span& s : writes_)
      if (s.contains(addr, bytes)) return;
    if (strays_++ == 0) first_ = addr;
  }
  Spans writes_;
  void (*probe_)(EeContext&, u32) = nullptr;
  void (*store_)(u32, u32) = nullptr;
  u64 strays_ = 0;
  u32 first_ = 0;
};

// A plain run of `start` from the given registers, as bulk work: true when it
// returned.
inline bool bulk_call(u32 start, const std::function<void(EeContext&)>& regs, u64* cycles = nullptr) {
  harness::Setup s{.init = from_marked(kSp, kGp,
                                      [regs](EeContext& c) {
                                        if (regs) regs(c);
                                      }),
                   .max_dispatches = 100000000};
  const harness::Outcome o = harness::run(start, harness::Mode::plain, s);
  if (cycles) *cycles = o.cycles;
  return o.finished;
}

// A codec test with a cleared stream buffer of `Size` bytes at `Buf`, open
// from its start.
template <u32 Buf, u32 Size>
class StreamTest : public CodecTest {
 protected:
  void SetUp() override {
    CodecTest::SetUp();
    open_stream(Buf, Size);
  }
};

// The tests that hand pictures to the host's tools: a temporary folder of
// their own, the tools on PATH (scripts/setup.sh installs them).
class PictureTest : public CodecTest {
 protected:
  void SetUp() override {
    CodecTest::SetUp();
    dir_ = testsupport::make_temp_dir("tarnvik_jpeg");
    ASSERT_FALSE(dir_.empty());
    for (const char* t : {"cjpeg", "djpeg", "ffmpeg"})
      ASSERT_TRUE(tool(std::string("command -v ") + t)) << t << " (scripts/setup.sh) is needed";
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  std::string path(const char* name) const { return (dir_ / name).string(); }
  bool write_file(const char* name, const std::vector<u8>& bytes) const {
    FILE* f = std::fopen(path(name).c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
  }
  // djpeg's reading of a file, chroma replicated as the codec does; empty
  // when djpeg fails or warns.
  Picture djpeg(const char* jpg) const {
    if (!tool("djpeg -nosmooth -dct float -ppm -outfile " + path("d.ppm") + " " + path(jpg))) return {};
    return read_ppm(path("d.ppm"));
  }
  std::filesystem::path dir_;
};

// A picture the codec's own decoder read, the game's way: the open, then
// the decode twice into the same half-height buffer at `base`, each half
// copied out before the next call; then the end check. The results are each
// call's v0.
struct Decoded {
  bool finished = false;
  u32 open = 1, first = 1, second = 1, end = 1;
  u64 strays = 0;
  Picture picture;
};
inline Decoded guest_decode(const std::vector<u8>& file, u32 stream_at, u32 stream_size, u32 base) {
  constexpr u32 kHalf = kRowBytes * 224;
  put_bytes(stream_at, file);
  Decoded d;
  d.picture = {kWidth, kHeight, std::vector<u8>(kRowBytes * kHeight)};
  BulkRun bulk(work_writes() + stream_writes() + Spans{{base, kHalf}});
  auto v0_of = [] { return static_cast<u32>(ps2::live_context.gpr[v0].lo); };
  d.finished = bulk_call(0x3E8A18, [=](EeContext& c) {
    c.gpr[a0].lo = base;
    c.gpr[a1].lo = stream_at;
    c.gpr[a2].lo = stream_size;
  });
  d.open = v0_of();
  for (u32 half = 0; half < 2 && d.finished; ++half) {
    d.finished = bulk_call(0x3E8980, {});
    (half ? d.second : d.first) = v0_of();
    std::memcpy(d.picture.rgb.data() + half * kHalf, ram(base), kHalf);
  }
  if (d.finished) d.finished = bulk_call(0x3E8A90, {});
  d.end = v0_of();
  d.strays = bulk.strays();
  return d;
}

// A picture the codec's own encoder wrote, as unit 0x39C000 drives it: the
// open on a strip buffer, then per strip of 16 lines the strip filled and
// the strip loop; the end and the size. The wrap counts are each call's v0
// (strips their sum).
struct Encoded {
  bool finished = false;
  u32 open = 1, strips = 0, end = 1;
  u64 strays = 0;
  std::vector<u8> file;
};
inline Encoded guest_encode(const Picture& p) {
  constexpr u32 kOpen = 0x3E8050, kStrip = 0x3E7FE0, kClose = 0x3E8098, kSizeOf = 0x3E80C0;
  constexpr u32 kStripAt = 0x1000000, kOut = kStripAt + 0x7800, kOutSize = 0x25800;
  Encoded e;
  BulkRun bulk(work_writes() + stream_writes() + Spans{{kOut, kOutSize}});
  auto v0_of = [] { return static_cast<u32>(ps2::live_context.gpr[v0].lo); };
  e.finished = bulk_call(kOpen, [](EeContext& c) {
    c.gpr[a0].lo = kStripAt;
    c.gpr[a1].lo = kOut;
    c.gpr[a2].lo = kOutSize;
  });
  e.open = v0_of();
  for (u32 strip = 0; strip < kHeight / 16 && e.finished; ++strip) {
    std::memcpy(ram(kStripAt), p.rgb.data() + strip * 16 * kRowBytes, 16 * kRowBytes);
    e.finished = bulk_call(kStrip, {});
    e.strips += v0_of();
  }
  if (e.finished) e.finished = bulk_call(kClose, {});
  e.end = v0_of();
  if (e.finished) e.finished = bulk_call(kSizeOf, {});
  const u32 size = v0_of();
  if (size <= kOutSize) e.file = get_bytes(kOut, size);
  e.strays = bulk.strays();
  return e;
}

}  // namespace jpeg_fixture
