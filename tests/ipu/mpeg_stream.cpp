/*
 * Makes synthetic video, has ffmpeg encode it and decode it again for reference pictures, and
 * takes the resulting MPEG stream through the emulated IPU with register accesses and DMA. The
 * header parsers are written once against BitSource: HostBits serves them from a byte vector,
 * Driver from FDEC results, so both sides follow the same syntax. Driver walks the start codes,
 * hands slices to IDEC or macroblocks to VDEC and BDEC, and does motion compensation itself.
 * Problems surface as StreamError through fail. Encoded streams are cached for the whole process,
 * and the interrupt count is shared state that reset_machine restarts.
 */
#include "tests/ipu/mpeg_stream.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>

#include "dmac/dmac.h"
#include "hw/hw.h"
#include "hw/io.h"
#include "ipu/ipu.h"
#include "ipu/ipu_state.h"
#include "runtime/memory.h"
#include "tests/support/files.h"

namespace ipustream {

namespace fs = std::filesystem;

// Maps scan position to raster index: the third value sent (position 2) belongs at raster index 8,
// the first column of the second row.
const u8 kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
                        41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
                        30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Held in raster order, so it can be copied into a SequenceHeader or compared with the IPU's table
// without going through kZigzag.
const u8 kDefaultIntraMatrix[64] = {8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37,
                                    19, 22, 26, 27, 29, 34, 34, 38, 22, 22, 26, 27, 29, 34, 37, 40,
                                    22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32, 35, 40, 48, 58,
                                    26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83};

namespace {

// Formats into a fixed buffer, so a message longer than 511 characters, such as one carrying a
// long ffmpeg log, is cut rather than overrun. va_end has to come before the throw, since nothing
// after the throw runs.
[[noreturn]] void fail(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  throw StreamError(buf);
}

u8 clamp8(int v) { return static_cast<u8>(std::clamp(v, 0, 255)); }

// ---- temp directory and ffmpeg ----------------------------------------------

struct TempDir {
  fs::path path;
  // create_directory returns false without an error when the name already exists, so a collision
  // just leads to another random name. After 100 failed tries path is still empty and the
  // constructor throws.
  TempDir() {
    std::random_device rd;
    for (int i = 0; i < 100 && path.empty(); ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "tarnvik-ipu-%08x%08x", rd(), rd());
      fs::path p = fs::temp_directory_path() / name;
      std::error_code ec;
      if (fs::create_directory(p, ec)) path = p;
    }
    if (path.empty()) fail("cannot create a temp directory under %s", fs::temp_directory_path().string().c_str());
  }
  // The error_code overload keeps a failed removal from throwing out of a destructor; leftover
  // files are tolerated.
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// The directory is created on first use and removed when statics are destroyed at normal exit, so
// paths under it stay usable between encode calls.
const fs::path& temp_dir() {
  static TempDir dir;
  return dir.path;
}

// Appended, not added: GCC 12 at -O3 sees an overlap in `"\"" + s` that is
// not there (-Wrestrict).
std::string quoted(const fs::path& p) {
  std::string q = "\"";
  q += p.string();
  q += '"';
  return q;
}

#ifdef _WIN32
const char* kNullOut = "NUL";
#else
const char* kNullOut = "/dev/null";
#endif

// ---- bit sources ------------------------------------------------------------

struct BitSource {
  virtual ~BitSource() = default;
  // Peeks at the next n bits, right-aligned, without consuming them. The result is 32 bits wide,
  // so n must not exceed 32.
  virtual u32 show(u32 n) = 0;
  // Neither source checks a skip against the end of the stream; running past the end shows up at
  // the next read.
  virtual void skip(u64 n) = 0;
  // Bit position modulo 8.
  virtual u32 phase() = 0;
  // The 64 bytes of a quantiser matrix at the position, consumed.
  virtual void load_matrix(bool nonintra, u8 raster[64]) = 0;
  u32 get(u32 n) {
    const u32 v = show(n);
    skip(n);
    return v;
  }
  // Moves to a byte boundary, then on by whole bytes until the next 24 bits are 0x000001. The
  // prefix is left unread, because the header parsers consume all 32 bits of the start code
  // themselves. There is no end test here: show has to fail when the data runs out.
  void next_start_code() {
    const u32 p = phase();
    if (p != 0) skip(8 - p);
    while (show(24) != 1) skip(8);
  }
};

// Keeps a reference to the bytes, so the vector must outlive the reader.
class HostBits final : public BitSource {
 public:
  explicit HostBits(const std::vector<u8>& b, u64 pos = 0) : b_(b), pos_(pos) {}
  u32 show(u32 n) override {
    if (n == 0) return 0;
    // The limit is checked in bits before loading. It lets the loop below fill with zeros past the
    // last byte, because none of those padding bits can end up in the returned n.
    if (pos_ + n > 8 * u64{b_.size()}) fail("headers run past the end of the stream at bit %llu", ull(pos_));
    u64 v = 0;
    const u64 first = pos_ / 8;
    for (u64 i = 0; i < 8; ++i) v = (v << 8) | (first + i < b_.size() ? b_[first + i] : 0);
    // Drops the bits of the first byte that are already consumed. At pos_ 13, bytes 1 to 8 are
    // loaded and 5 bits are shifted out; at worst 7 go, leaving 57 valid bits, enough for any n up
    // to 32.
    v <<= pos_ & 7;
    return static_cast<u32>(v >> (64 - n));
  }
  void skip(u64 n) override { pos_ += n; }
  u32 phase() override { return static_cast<u32>(pos_ & 7); }
  void load_matrix(bool, u8 raster[64]) override {
    // Matrix bytes arrive in zigzag order and need not be byte-aligned, so each is read as 8 bits
    // and put at its raster place.
    for (int i = 0; i < 64; ++i) raster[kZigzag[i]] = static_cast<u8>(get(8));
  }
  u64 pos() const { return pos_; }

 private:
  static unsigned long long ull(u64 v) { return v; }
  const std::vector<u8>& b_;
  u64 pos_;
};

// ---- header syntax, shared by the host parser and the guest driver ----------

void parse_sequence_header(BitSource& s, SequenceHeader& h) {
  // The start code is skipped, not checked: the caller has already identified it. The reads below
  // must keep the order of the bitstream. An intra matrix begins 95 bits into the header, off a
  // byte boundary, which is why load_matrix works from a bit position.
  s.skip(32);
  h.width = s.get(12);
  h.height = s.get(12);
  h.aspect = s.get(4);
  h.frame_rate = s.get(4);
  h.bit_rate = s.get(18);
  if (s.get(1) != 1) fail("sequence header marker bit is 0");
  h.vbv_size = s.get(10);
  h.constrained = s.get(1) != 0;
  h.load_intra = s.get(1) != 0;
  if (h.load_intra)
    s.load_matrix(false, h.intra);
  else
    std::memcpy(h.intra, kDefaultIntraMatrix, 64);
  // This flag follows the whole intra matrix when one is sent, so it can be read only after
  // load_matrix has consumed those 64 bytes. Without a matrix in the stream, the non-intra default
  // is a flat 16.
  h.load_nonintra = s.get(1) != 0;
  if (h.load_nonintra)
    s.load_matrix(true, h.nonintra);
  else
    std::memset(h.nonintra, 16, 64);
}

// Returns the extension id.
u32 parse_extension(BitSource& s, StreamInfo& info, PictureInfo* pic) {
  // Only the leading fields of the sequence extension are read, and for other ids nothing past the
  // id. That is enough because callers look for the next start code afterwards rather than relying
  // on where the parser stopped.
  s.skip(32);
  const u32 id = s.get(4);
  if (id == 1) {
    SequenceExtension& e = info.extension;
    e.present = true;
    e.profile_level = s.get(8);
    e.progressive_sequence = s.get(1);
    e.chroma_format = s.get(2);
    // The presence of a sequence extension is what marks the stream as MPEG-2. Slice headers and
    // the IPU control word depend on this flag, so the extension has to be parsed before the first
    // slice.
    info.mpeg2 = true;
  } else if (id == 8) {
    if (pic == nullptr) fail("picture coding extension outside a picture");
    PictureCodingExtension& c = pic->coding;
    c.present = true;
    // The first index is direction (forward, then backward), the second is component (horizontal,
    // then vertical). Driver uses row 0 for P pictures.
    for (auto& fs2 : c.f_code)
      for (u32& f : fs2) f = s.get(4);
    c.intra_dc_precision = s.get(2);
    c.picture_structure = s.get(2);
    c.top_field_first = s.get(1);
    c.frame_pred_frame_dct = s.get(1);
    c.concealment_vectors = s.get(1);
    c.q_scale_type = s.get(1);
    c.intra_vlc_format = s.get(1);
    c.alternate_scan = s.get(1);
    c.repeat_first_field = s.get(1);
    c.chroma_420_type = s.get(1);
    c.progressive_frame = s.get(1);
  }
  return id;
}

// The forward vector fields exist only for P (2) and B (3) pictures, and B adds 4 backward bits
// that are skipped. The closing loop passes over extra information: each 1 bit announces 8 more
// bits, and the first 0 bit ends the header.
void parse_picture_header(BitSource& s, PictureHeader& h) {
  s.skip(32);
  h.temporal_reference = s.get(10);
  h.coding_type = s.get(3);
  h.vbv_delay = s.get(16);
  if (h.coding_type == 2 || h.coding_type == 3) {
    h.full_pel_forward = s.get(1);
    h.forward_f_code = s.get(3);
  }
  if (h.coding_type == 3) s.skip(4);
  while (s.get(1)) s.skip(8);
}

// Leaves the source on the first macroblock's address increment. vertical_position is the last
// byte of the start code, so it counts rows from 1.
void parse_slice_header(BitSource& s, bool mpeg2, SliceHeader& h) {
  h.vertical_position = s.get(32) & 0xFF;
  h.quantiser_scale_code = s.get(5);
  // Peeked, not read: a 1 opens the 9-bit group with the intra_slice flag, but a 0 is already the
  // terminating bit that the loop below must consume.
  if (mpeg2 && s.show(1)) {
    s.skip(1);
    h.intra_slice = s.get(1);
    s.skip(7);
  }
  while (s.get(1)) s.skip(8);
}

}  // namespace

// ---- fixtures -----------------------------------------------------------------

std::vector<u8> make_source(int width, int height, int frames, Content content, u32 seed) {
  // Writes planar 4:2:0 frames: the full luma plane, then Cb and Cr at half size each way. A 64x48
  // frame takes 3072 + 768 + 768 = 4608 bytes.
  const size_t luma = size_t(width) * height, chroma = luma / 4;
  std::vector<u8> out;
  out.reserve((luma + 2 * chroma) * frames);
  // A fixed seed makes the noise repeatable between runs with the same standard library, so a
  // given set of arguments yields the same source video.
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> noise(-12, 12);
  for (int t = 0; t < frames; ++t) {
    // The pattern moves 1.5 luma samples across and 0.75 down its own axes per frame, which gives
    // an encoder fractional motion to find. Chroma uses half these offsets to stay in step with
    // luma.
    const double sx = 1.5 * t, sy = 0.75 * t;
    auto pattern = [&](double x, double y, double a, double b) {
      return 128.0 + a * std::sin(0.31 * x + 0.9 * std::sin(0.13 * y)) + b * std::cos(0.23 * y - 0.07 * x);
    };
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        if (content == Content::Flat) {
          out.push_back(100);
          continue;
        }
        // Combed content displaces the odd lines of the left half by 6 samples, imitating two
        // fields taken at different times. The right half stays smooth, so one picture holds both
        // kinds of area.
        const double comb = content == Content::Combed && (y & 1) && x < width / 2 ? 6.0 : 0.0;
        out.push_back(clamp8(static_cast<int>(pattern(x + sx + comb, y + sy, 60, 40)) + noise(rng)));
      }
    for (int plane = 0; plane < 2; ++plane)
      for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width / 2; ++x) {
          if (content == Content::Flat) {
            out.push_back(plane == 0 ? 90 : 160);
            continue;
          }
          const double v = pattern((x + sx / 2) * 1.7 + plane * 5, (y + sy / 2) * 1.3, 35, 20);
          out.push_back(clamp8(static_cast<int>(v) + noise(rng) / 2));
        }
  }
  return out;
}

// Returns an empty string when ffmpeg runs, otherwise the reason it does not. The command is tried
// once and the answer kept for the process.
std::string ffmpeg_problem() {
  static const std::string problem = [] {
    const int rc = testsupport::run_command(std::string("ffmpeg -hide_banner -version > ") + kNullOut + " 2>&1");
    return rc == 0 ? std::string() : std::string("ffmpeg cannot be run (status " + std::to_string(rc) + ")");
  }();
  return problem;
}

const Encoded& encode(const std::string& name, int width, int height, int frames, Content content,
                      const std::string& ffmpeg_args, u32 seed) {
  // A std::map keeps its elements in place as others are inserted, so the references handed out
  // earlier remain valid.
  static std::map<std::string, Encoded> cache;
  // Every argument that affects the output is in the key; one left out would make two different
  // requests share a stream.
  const std::string key = name + "|" + std::to_string(width) + "x" + std::to_string(height) + "|" +
                          std::to_string(frames) + "|" + std::to_string(int(content)) + "|" + ffmpeg_args + "|" +
                          std::to_string(seed);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  if (const std::string p = ffmpeg_problem(); !p.empty()) fail("%s: the stream fixtures need it", p.c_str());

  const fs::path dir = temp_dir();
  // The cache size makes file names distinct between entries, so two encodes with the same name
  // but different arguments do not overwrite each other's streams.
  const std::string tag = name + "-" + std::to_string(cache.size());
  const fs::path src = dir / (tag + "-src.yuv"), enc = dir / (tag + ".mpg"), ref = dir / (tag + "-ref.yuv"),
                 log = dir / (tag + ".log");
  {
    const std::vector<u8> raw = make_source(width, height, frames, content, seed);
    std::FILE* f = std::fopen(src.string().c_str(), "wb");
    if (f == nullptr) fail("cannot write %s", src.string().c_str());
    std::fwrite(raw.data(), 1, raw.size(), f);
    std::fclose(f);
  }
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const std::string cmd1 = "ffmpeg -hide_banner -loglevel error -y -f rawvideo -pix_fmt yuv420p -s " + size +
                           " -r 25 -i " + quoted(src) + " -frames:v " + std::to_string(frames) + " " + ffmpeg_args +
                           " " + quoted(enc) + " > " + quoted(log) + " 2>&1";
  if (testsupport::run_command(cmd1) != 0)
    fail("ffmpeg failed to encode %s (%s): %s", name.c_str(), ffmpeg_args.c_str(),
         testsupport::read_file(log).c_str());
  Encoded e;
  const std::string st = testsupport::read_file(enc);
  if (st.empty()) fail("ffmpeg wrote no stream for %s", name.c_str());
  e.stream.assign(st.begin(), st.end());
  // ffmpeg's elementary-stream muxer leaves out the sequence end code.
  static const u8 kEnd[4] = {0, 0, 1, 0xB7};
  // Driver's walk returns only on the sequence end code, so a stream without one would be read
  // until the input runs out and fail. The code is added in memory only; the file that ffmpeg
  // decodes below stays as written.
  if (e.stream.size() < 4 || std::memcmp(e.stream.data() + e.stream.size() - 4, kEnd, 4) != 0)
    e.stream.insert(e.stream.end(), kEnd, kEnd + 4);
  const size_t luma = size_t(width) * height, frame = luma * 3 / 2;
  // Two references are made with different inverse DCTs, so a comparison can allow for rounding
  // differences between transforms. Both passes write the same file, which must therefore be read
  // before the next pass overwrites it.
  for (const char* idct : {"simple", "faani"}) {
    const std::string cmd2 = std::string("ffmpeg -hide_banner -loglevel error -y -idct ") + idct + " -i " +
                             quoted(enc) + " -f rawvideo -pix_fmt yuv420p -fps_mode passthrough " + quoted(ref) +
                             " > " + quoted(log) + " 2>&1";
    if (testsupport::run_command(cmd2) != 0)
      fail("ffmpeg failed to decode %s: %s", name.c_str(), testsupport::read_file(log).c_str());
    const std::string r = testsupport::read_file(ref);
    // An exact size check catches dropped or repeated frames, which would otherwise pair pictures
    // with the wrong reference or read past the end of the buffer below.
    if (r.size() != frame * frames)
      fail("ffmpeg's decode of %s has %zu bytes, expected %zu", name.c_str(), r.size(), frame * frames);
    std::vector<Picture>& dst = idct[0] == 's' ? e.reference : e.reference_float;
    for (int t = 0; t < frames; ++t) {
      Picture p(width, height);
      const u8* base = reinterpret_cast<const u8*>(r.data()) + frame * t;
      std::memcpy(p.y.data(), base, luma);
      std::memcpy(p.cb.data(), base + luma, luma / 4);
      std::memcpy(p.cr.data(), base + luma + luma / 4, luma / 4);
      dst.push_back(std::move(p));
    }
  }
  std::error_code ec;
  fs::remove(src, ec);
  return cache.emplace(key, std::move(e)).first->second;
}

// ---- host parser ----------------------------------------------------------------

std::vector<size_t> start_codes(const std::vector<u8>& b, u8 lo, u8 hi) {
  // Returns the offset of each 00 00 01 prefix whose fourth byte lies in [lo, hi]. The bound i + 3
  // < size keeps that fourth byte inside the vector and also covers an empty one.
  std::vector<size_t> at;
  for (size_t i = 0; i + 3 < b.size(); ++i)
    if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1 && b[i + 3] >= lo && b[i + 3] <= hi) at.push_back(i);
  return at;
}

StreamInfo parse_stream(const std::vector<u8>& stream) {
  StreamInfo info;
  PictureInfo* pic = nullptr;
  bool ended = false;
  // Each start code gets its own HostBits at its byte offset, so a parser that leaves part of a
  // header unread cannot disturb the next one. Codes after the first sequence end code are
  // ignored.
  for (size_t at : start_codes(stream, 0x00, 0xFF)) {
    if (ended) break;
    HostBits s(stream, u64{at} * 8);
    const u8 code = stream[at + 3];
    if (code == 0xB3) {
      parse_sequence_header(s, info.sequence);
      ++info.sequence_headers;
    } else if (code == 0xB5) {
      parse_extension(s, info, pic);
    } else if (code == 0x00) {
      info.pictures.emplace_back();
      // The pointer goes stale when the vector grows, so it is taken again right after each
      // emplace_back and not used in between.
      pic = &info.pictures.back();
      parse_picture_header(s, pic->header);
    } else if (code >= 0x01 && code <= 0xAF) {
      if (pic == nullptr) fail("slice before any picture at byte %zu", at);
      SliceHeader h;
      parse_slice_header(s, info.mpeg2, h);
      pic->slices.push_back(h);
    } else if (code == 0xB7) {
      ended = true;
    }
  }
  if (info.sequence_headers == 0) fail("no sequence header in the stream");
  return info;
}

std::vector<u8> bits_from(const std::vector<u8>& bytes, u64 from, u64 count) {
  // The result is left-aligned and zero-padded: 10 bits give 2 bytes with the last 6 bits clear.
  // Source bits past the end of the input also read as 0.
  std::vector<u8> out((count + 7) / 8, 0);
  for (u64 i = 0; i < count; ++i) {
    const u64 p = from + i;
    const u8 bit = p / 8 < bytes.size() ? (bytes[p / 8] >> (7 - p % 8)) & 1 : 0;
    out[i / 8] |= static_cast<u8>(bit << (7 - i % 8));
  }
  return out;
}

// ---- colour conversion formula ------------------------------------------------------

void csc_reference(const u8 mb[384], bool rgb16, u32 th0, u32 th1, u8* out) {
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 16; ++c) {
      // Luma below 16 is raised to 16 before the offset is removed, so y is never negative. The
      // coefficients are scaled by 128 and the 64 rounds to nearest: luma 235 with neutral chroma
      // gives (149 * 219 + 64) >> 7 = 255 in all three channels.
      const int y = std::max<int>(mb[r * 16 + c], 16) - 16;
      // The block holds 256 luma bytes, then 64 Cb at 256 and 64 Cr at 320. Halving both
      // coordinates makes each chroma sample serve a 2x2 group of pixels.
      const int cb = mb[256 + (r / 2) * 8 + c / 2] - 128, cr = mb[320 + (r / 2) * 8 + c / 2] - 128;
      const int R = std::clamp((149 * y + 204 * cr + 64) >> 7, 0, 255);
      const int G = std::clamp((149 * y - 50 * cb - 104 * cr + 64) >> 7, 0, 255);
      const int B = std::clamp((149 * y + 258 * cb + 64) >> 7, 0, 255);
      const u32 ur = R, ug = G, ub = B;
      u8 alpha = 0x80;
      // The lower threshold is tested first, and all three channels must be strictly below a
      // threshold to match it. One bright channel is enough to keep alpha at 0x80, and a threshold
      // of 0 never matches.
      if (ur < th0 && ug < th0 && ub < th0)
        alpha = 0;
      else if (ur < th1 && ug < th1 && ub < th1)
        alpha = 0x40;
      const int px = r * 16 + c;
      if (rgb16) {
        // Each channel keeps its top 5 bits. Only alpha 0x80 sets bit 15, so 0 and 0x40 become
        // indistinguishable here. White with alpha 0x80 packs to 0xFFFF.
        const u16 w = static_cast<u16>((R >> 3) | ((G >> 3) << 5) | ((B >> 3) << 10) | (alpha == 0x80 ? 0x8000 : 0));
        out[2 * px] = static_cast<u8>(w);
        out[2 * px + 1] = static_cast<u8>(w >> 8);
      } else {
        out[4 * px] = static_cast<u8>(R);
        out[4 * px + 1] = static_cast<u8>(G);
        out[4 * px + 2] = static_cast<u8>(B);
        out[4 * px + 3] = alpha;
      }
    }
}

// Copies one macroblock into the layout csc_reference expects: Y, then Cb at 256, then Cr at 320.
// Coordinates are in macroblocks and are not checked, so they must lie inside the picture.
void macroblock_of(const Picture& p, int mbx, int mby, u8 out[384]) {
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 16; ++c) out[r * 16 + c] = p.y[size_t(mby * 16 + r) * p.width + mbx * 16 + c];
  const int cw = p.width / 2;
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) {
      out[256 + r * 8 + c] = p.cb[size_t(mby * 8 + r) * cw + mbx * 8 + c];
      out[320 + r * 8 + c] = p.cr[size_t(mby * 8 + r) * cw + mbx * 8 + c];
    }
}

// ---- guest side -----------------------------------------------------------------------

namespace {

u64 line8_raises = 0;
void on_raise(u32 line) {
  if (line == 8) ++line8_raises;
}

constexpr u32 kCh3 = 0x1000B000, kCh4 = 0x1000B400;
constexpr u32 kChcr = 0x00, kMadr = 0x10, kQwc = 0x20, kTadr = 0x30;

u32 rd(u32 a) { return ps2::hw::io_read32(a); }
void wr(u32 a, u32 v) { ps2::hw::io_write32(a, v); }
bool running(u32 ch) { return (dmac_channel(ch).chcr & kChcrStr) != 0; }

}  // namespace

// Takes over the interrupt observer, replacing whatever was installed. The counter is cleared
// last, so nothing raised during the resets is included.
void reset_machine() {
  dmac_reset();
  ps2::ipu::reset();
  ps2::hw::state.dstat = 0;
  ps2::hw::intc_raise_observer = on_raise;
  line8_raises = 0;
}

// Counts since the last reset_machine. A Driver run calls that in setup, so afterwards this covers
// the latest decode.
u64 interrupts_raised() { return line8_raises; }

namespace {

// Tracks a stream position that can run ahead of the IPU's own: pending_ bits have been consumed
// here but not yet skipped there, and window_ caches bits from the logical position. Any command
// that reads the stream must carry the pending skip in its FB field through take_fb, or it would
// decode from too early a bit. The stream is held by reference and must outlive the object.
class Driver final : public BitSource {
 public:
  Driver(const std::vector<u8>& stream, const DecodeOptions& o) : stream_(stream), opt_(o) {}

  Decoded run() {
    setup();
    walk();
    return std::move(out_);
  }

  // ---- BitSource through FDEC ----
  u32 show(u32 n) override {
    // Returning early also avoids a shift by 32 below, which would be undefined for a 32-bit
    // value.
    if (n == 0) return 0;
    if (n > window_bits_) fetch();
    return window_ >> (32 - n);
  }
  void skip(u64 n) override {
    // The comparison is strict, so skipping exactly what the window holds empties it instead of
    // shifting by up to 32 bits. Either way the IPU is not touched; the skip is only added to
    // pending_.
    if (n < window_bits_) {
      window_ <<= n;
      window_bits_ -= static_cast<u32>(n);
    } else {
      window_bits_ = 0;
    }
    pending_ += n;
  }
  u32 phase() override {
    // The IPU's bit pointer is behind by the pending skip, so that has to be carried out before
    // the register can be trusted for alignment.
    if (pending_ != 0) fetch();
    return (rd(kIpuBp) & 0x7F) & 7;
  }
  void load_matrix(bool nonintra, u8 raster[64]) override {
    // The pending skip goes into the SETIQ command itself, and take_fb empties the window because
    // the command moves the stream past the matrix. The table is then read back from the IPU
    // state, so the header records what the IPU stored.
    const u32 fb = take_fb();
    command((5u << 28) | (nonintra ? 1u << 27 : 0) | fb);
    const ps2::ipu::State& st = ps2::ipu::state();
    std::memcpy(raster, nonintra ? st.nonintra_iq : st.intra_iq, 64);
  }

 private:
  // FDEC skipping what is pending: the window holds the next 32 bits.
  void fetch() {
    // At least one FDEC is issued even with nothing pending, since the window still has to be
    // refilled. The FB field reaches 63, so a skip of 100 becomes FDEC 63 and then FDEC 37, and
    // the last result is the one kept.
    do {
      const u32 fb = static_cast<u32>(std::min<u64>(pending_, 63));
      pending_ -= fb;
      command((4u << 28) | fb);
    } while (pending_ != 0);
    window_ = last_result_;
    window_bits_ = 32;
  }
  // The pending skip as an FB field (0-63).
  u32 take_fb() {
    // Leaves up to 63 bits for the caller's own command: a pending 100 costs one FDEC of 63 and
    // returns 37. The caller must issue a command with the returned value, because pending_ is
    // cleared here.
    while (pending_ > 63) {
      pending_ -= 63;
      command((4u << 28) | 63);
    }
    const u32 fb = static_cast<u32>(pending_);
    pending_ = 0;
    window_bits_ = 0;
    return fb;
  }

  // With DMA the channel's address register shows how much has been delivered. This holds in chain
  // mode too, since the tags cover the stream contiguously and in order.
  u64 fed_bytes() const {
    if (opt_.feed == Feed::FifoStore) return fed_;
    return dmac_channel(4).madr - kDataArea;
  }
  u64 stream_bit() const {
    const ps2::ipu::State& st = ps2::ipu::state();
    // Bytes still in the input FIFO were fed but not used up. With 64 bytes fed, 32 held and
    // bit_pos 5, the position is 512 - 256 + 5 = 261.
    return fed_bytes() * 8 - u64{st.in_fifo.size()} * 8 + st.bit_pos;
  }

  void start_out() {
    // Stops the channel before its address and count are rewritten, then starts it last. The count
    // of 0xFFFF is large enough that few commands exhaust it; command restarts the channel when
    // one does.
    wr(kCh3 + kChcr, 0);
    wr(kCh3 + kMadr, kOutArea);
    wr(kCh3 + kQwc, 0xFFFF);
    collected_ = kOutArea;
    wr(kCh3 + kChcr, kChcrStr);
  }
  void collect() {
    // Output since the last call lies between collected_ and the channel's address. A full
    // transfer ends 0xFFFF0 bytes into the area, so an address beyond 0x100000 cannot come from a
    // transfer set up by start_out.
    const u32 m = dmac_channel(3).madr;
    if (m < collected_ || m > kOutArea + 0x100000) fail("channel 3 address 0x%08X out of its area", m);
    if (opt_.keep) cmd_out_.insert(cmd_out_.end(), ps2::ee_ram + collected_, ps2::ee_ram + m);
    cmd_bytes_ += m - collected_;
    collected_ = m;
  }

  // Supplies one more qword to a stalled command and returns false when there is none. A chain
  // delivers the whole stream on its own, so a stall there means the input has run out.
  bool feed_one() {
    switch (opt_.feed) {
      case Feed::Chain: return false;
      case Feed::FifoStore:
        if (fed_ >= padded_.size()) return false;
        ps2::hw::io_write128(kIpuInFifo, padded_.data() + fed_);
        fed_ += 16;
        return true;
      case Feed::OneQword: {
        // The channel's address already points past the last qword sent, so it serves as the read
        // position and fed_ stays unused in this mode.
        const u32 m = dmac_channel(4).madr;
        if (m - kDataArea >= padded_.size()) return false;
        wr(kCh4 + kQwc, 1);
        wr(kCh4 + kMadr, m);
        wr(kCh4 + kChcr, kChcrStr | kChcrDir);
        return true;
      }
    }
    return false;
  }

  // Runs one command to completion. Each pass of the loop checks busy first, then whether the
  // output channel has run dry, and only then treats the wait as a lack of input. Output is
  // gathered afterwards, the flags are read, and a set ECD becomes an error.
  void command(u32 word) {
    if (!running(3)) start_out();
    cmd_out_.clear();
    cmd_bytes_ = 0;
    const u64 irq0 = line8_raises;
    wr(kIpuCmd, word);
    ++out_.counts.commands;
    for (u64 guard = 0;; ++guard) {
      if (!(rd(kIpuCtrl) & kCtrlBusy)) break;
      if (guard > 100000000) fail("command 0x%08X never finishes", word);
      // The output transfer has used up its count. What it wrote must be collected before
      // start_out rewinds the address to the start of the area, or it would be overwritten.
      if (!running(3)) {
        collect();
        start_out();
        continue;
      }
      if (opt_.on_stall) opt_.on_stall(word);
      ++out_.counts.stalls;
      if (!feed_one())
        fail("the stream ends inside command 0x%08X at stream bit %llu of %zu", word,
             static_cast<unsigned long long>(stream_bit()), 8 * stream_.size());
    }
    collect();
    const u32 code = word >> 28;
    // Only VDEC (3) and FDEC (4) leave a value to read here; for other commands the result is
    // recorded as 0.
    last_result_ = (code == 3 || code == 4) ? rd(kIpuCmd) : 0;
    last_flags_ = rd(kIpuCtrl) & (kCtrlEcd | kCtrlScd);
    if (opt_.record) {
      CommandRecord r;
      r.word = word;
      r.result = last_result_;
      r.flags = last_flags_;
      // Taken as a difference because the counter runs across commands.
      r.interrupts = static_cast<u32>(line8_raises - irq0);
      r.stream_bit = stream_bit();
      r.out_bytes = cmd_bytes_;
      out_.log.push_back(r);
    }
    if (last_flags_ & kCtrlEcd)
      fail("command 0x%08X ends with a bad code at stream bit %llu", word,
           static_cast<unsigned long long>(stream_bit()));
  }

  void setup() {
    // Checked before the copy into RAM, so an oversized stream cannot spill out of its area.
    if (stream_.size() > kMaxStream) fail("stream of %zu bytes is too large", stream_.size());
    padded_ = stream_;
    // Both the FIFO stores and the DMA work in 16-byte units, so the tail is filled with zeros: 33
    // bytes become 48.
    padded_.resize((stream_.size() + 15) & ~size_t{15}, 0);
    reset_machine();
    std::memcpy(ps2::ee_ram + kDataArea, padded_.data(), padded_.size());
    // fed_bytes measures from this address, so it has to be set before the first command, even
    // though no transfer starts yet.
    wr(kCh4 + kMadr, kDataArea);
    wr(kIpuCtrl, kCtrlRst);
    // Sent before any input is supplied, so the clear cannot discard stream data. It goes through
    // command, so it counts in counts.commands and is the first log entry when recording.
    command(0);  // BCLR: empty input, bit pointer 0
    if (opt_.feed == Feed::Chain) {
      // ref tags of varying sizes over the contiguous data, refe last.
      static constexpr u32 sizes[] = {1, 3, 8, 2, 5, 16, 7};
      const u32 total = static_cast<u32>(padded_.size() / 16);
      u32 at = 0, t = 0, k = 0;
      while (at < total) {
        // The last tag is cut to what remains: 20 qwords give tags of 1, 3, 8, 2, 5 and then 1
        // instead of 16.
        const u32 n = std::min(sizes[k++ % 7], total - at);
        const bool last = at + n == total;
        // Quadword count in the low bits, tag id at bit 28 (3 for ref, 0 for refe) and the data
        // address in the upper word.
        const u64 lo = u64{n} | (u64{last ? 0u : 3u} << 28) | (u64{kDataArea + 16 * at} << 32);
        std::memcpy(ps2::ee_ram + kTagArea + 16 * t, &lo, 8);
        std::memset(ps2::ee_ram + kTagArea + 16 * t + 8, 0, 8);
        at += n;
        ++t;
        if (kTagArea + 16 * t >= kDataArea) fail("too many chain tags");
      }
      wr(kCh4 + kTadr, kTagArea);
      // With a count of 0 the channel has no data of its own to move and begins with the first
      // tag. The 1 << 2 in the control word below selects chain mode.
      wr(kCh4 + kQwc, 0);
      wr(kCh4 + kChcr, kChcrStr | kChcrDir | (1u << 2));
    }
  }

  // ---- stream walk ----
  void walk() {
    PictureInfo* pic = nullptr;
    for (;;) {
      next_start_code();
      // Peeks at the code without consuming it; each parser skips or reads the 32 bits itself, and
      // the final branch does so for codes that are not handled.
      const u32 code = show(32) & 0xFF;
      if (code == 0xB3) {
        parse_sequence_header(*this, out_.info.sequence);
        ++out_.info.sequence_headers;
        // A header without a matrix calls for the default, and no SETIQ is sent in that case, so
        // the IPU must already hold it. The test fails only after an earlier header loaded a
        // different matrix.
        if (!out_.info.sequence.load_intra &&
            std::memcmp(ps2::ipu::state().intra_iq, kDefaultIntraMatrix, 64) != 0)
          fail("the stream goes back to the default intra matrix, which this driver cannot load");
      } else if (code == 0xB5) {
        parse_extension(*this, out_.info, pic);
      } else if (code == 0x00) {
        finish_picture();
        out_.info.pictures.emplace_back();
        pic = &out_.info.pictures.back();
        parse_picture_header(*this, pic->header);
        picture_open_ = true;
        // The control word needs fields from the picture coding extension, which follows this
        // header, so it is put off until the first slice.
        ctrl_set_ = false;
      } else if (code >= 0x01 && code <= 0xAF) {
        if (pic == nullptr) fail("slice outside a picture");
        decode_slice(*pic);
      } else if (code == 0xB7) {
        finish_picture();
        return;
      } else {
        skip(32);
      }
    }
  }

  void finish_picture() {
    // Reached at the next picture header and at the end code, so the call before the first picture
    // must do nothing.
    if (!picture_open_) return;
    picture_open_ = false;
    const u32 type = out_.info.pictures.back().header.coding_type;
    // The copy has to be made before current_ is moved out below. Only the Blocks road needs it,
    // as the source for the next P picture's prediction.
    if ((type == 1 || type == 2) && opt_.road == Road::Blocks) reference_ = current_;
    out_.pictures.push_back(std::move(current_));
    if (!idec_current_.empty()) {
      // Moved-from vectors have unspecified contents, hence the explicit clear: the emptiness test
      // above has to work for the next picture. The index ties this output to its entry in
      // out_.pictures.
      out_.idec_out.push_back(std::move(idec_current_));
      out_.idec_picture_index.push_back(static_cast<u8>(out_.pictures.size() - 1));
      idec_current_.clear();
    }
  }

  void set_ctrl(const PictureInfo& pic) {
    const SequenceHeader& seq = out_.info.sequence;
    if (seq.width % 16 != 0 || seq.height % 16 != 0 || seq.width == 0 || seq.height == 0)
      fail("picture size %ux%u is not whole macroblocks", seq.width, seq.height);
    mbw_ = static_cast<int>(seq.width / 16);
    mbh_ = static_cast<int>(seq.height / 16);
    current_ = Picture(static_cast<int>(seq.width), static_cast<int>(seq.height));
    const bool mpeg2 = out_.info.mpeg2;
    const PictureCodingExtension& c = pic.coding;
    // Structure 3 is a frame picture; field pictures would need different addressing of rows and
    // references.
    if (mpeg2 && (!c.present || c.picture_structure != 3)) fail("only frame pictures are decoded");
    u32 v = pic.header.coding_type << 24;
    if (mpeg2)
      v |= (c.intra_dc_precision << 16) | (c.alternate_scan << 20) | (c.intra_vlc_format << 21) |
           (c.q_scale_type << 22);
    else
      v |= 1u << 23;
    wr(kIpuCtrl, v);
    ctrl_set_ = true;
  }

  // Symbol 35 is the escape and adds 33, while 34 is stuffing and adds nothing. The symbols 35,
  // 35, 5 therefore give an increment of 71.
  int read_increment() {
    int inc = 0;
    for (;;) {
      const u32 r = vdec(0);
      const u32 sym = r & 0xFFFF;
      if (sym == 35)
        inc += 33;
      else if (sym != 34)
        return inc + static_cast<int>(sym);
    }
  }

  u32 vdec(u32 tbl) {
    const u32 fb = take_fb();
    command((3u << 28) | (tbl << 26) | fb);
    // The upper half of the result is the code length and the lower half the symbol. A length of 0
    // would mean no progress, and read_increment could loop on it forever.
    if ((last_result_ >> 16) == 0) fail("VDEC %u gave a zero-length code", tbl);
    return last_result_;
  }

  int motion_component(u32 f_code, int& pmv) {
    // Bounds the shift below and the number of residual bits to read, which is f_code - 1.
    if (f_code < 1 || f_code > 9) fail("f_code %u", f_code);
    const int code = static_cast<i16>(vdec(2) & 0xFFFF);
    const int r_size = static_cast<int>(f_code) - 1, f = 1 << r_size;
    int residual = 0;
    if (f != 1 && code != 0) residual = static_cast<int>(get(static_cast<u32>(r_size)));
    int delta = code;
    // Rebuilds the difference from code and residual. With f_code 2, f is 2, so code -3 and
    // residual 1 give (3 - 1) * 2 + 1 + 1 = 6, negated to -6. A code of 0 carries no residual bits
    // and leaves the difference at 0.
    if (f != 1 && code != 0) {
      delta = (std::abs(code) - 1) * f + residual + 1;
      if (code < 0) delta = -delta;
    }
    // Vectors wrap around instead of saturating. For f_code 2 the range is -32 to 31, so a
    // predictor of -30 with a difference of -6 gives -36, which becomes 28. The result is stored
    // as the predictor for the next macroblock.
    const int high = 16 * f - 1, low = -16 * f, range = 32 * f;
    int v = pmv + delta;
    if (v < low) v += range;
    if (v > high) v -= range;
    pmv = v;
    return v;
  }

  static int sample(const std::vector<u8>& plane, int w, int h, int x, int y) {
    // Coordinates outside the plane take the nearest edge sample, so a vector pointing over the
    // border stays within the buffer.
    return plane[size_t(std::clamp(y, 0, h - 1)) * w + std::clamp(x, 0, w - 1)];
  }
  // Averages with rounding up: two samples for a half step in one direction, four for a half step
  // in both.
  static int predict(const std::vector<u8>& plane, int w, int h, int x, int y, int hx, int hy) {
    const int a = sample(plane, w, h, x, y);
    if (!hx && !hy) return a;
    const int b = sample(plane, w, h, x + 1, y), c = sample(plane, w, h, x, y + 1);
    if (hx && !hy) return (a + b + 1) >> 1;
    if (!hx && hy) return (a + c + 1) >> 1;
    return (a + b + c + sample(plane, w, h, x + 1, y + 1) + 2) >> 2;
  }

  // Writes macroblock `addr`: intra samples, or prediction plus residual.
  void place(int addr, const i16* res, bool intra, int mvx, int mvy) {
    // addr counts macroblocks in raster order, so with 4 per row address 6 is column 2 of row 1.
    const int mbx = addr % mbw_, mby = addr / mbw_;
    const int w = current_.width, h = current_.height, cw = w / 2, ch = h / 2;
    // Intra samples are complete values and need no reference picture. On the other path a null
    // res stands for no residual, and the prediction is written as it is.
    if (intra) {
      for (int r = 0; r < 16; ++r) {
        u8* dst = current_.y.data() + size_t(mby * 16 + r) * w + mbx * 16;
        for (int c = 0; c < 16; ++c) dst[c] = clamp8(res[r * 16 + c]);
      }
      for (int r = 0; r < 8; ++r) {
        u8* cb = current_.cb.data() + size_t(mby * 8 + r) * cw + mbx * 8;
        u8* cr = current_.cr.data() + size_t(mby * 8 + r) * cw + mbx * 8;
        for (int c = 0; c < 8; ++c) {
          cb[c] = clamp8(res[256 + r * 8 + c]);
          cr[c] = clamp8(res[320 + r * 8 + c]);
        }
      }
      return;
    }
    if (reference_.y.empty()) fail("inter macroblock without a reference picture");
    for (int r = 0; r < 16; ++r)
      for (int c = 0; c < 16; ++c) {
        const int x = mbx * 16 + c, y = mby * 16 + r;
        const int v = res != nullptr ? res[r * 16 + c] : 0;
        // The arithmetic shift rounds down and the low bit marks the half step, so -3 splits into
        // -2 plus a half, which is -1.5 samples.
        const int p = predict(reference_.y, w, h, x + (mvx >> 1), y + (mvy >> 1), mvx & 1, mvy & 1);
        current_.y[size_t(y) * w + x] = clamp8(p + v);
      }
    // Chroma planes are half size, so the vector is halved, and here division truncates toward
    // zero: -3 becomes -1, which the shift and mask below read as -0.5 of a chroma sample.
    const int cmx = mvx / 2, cmy = mvy / 2;
    for (int plane = 0; plane < 2; ++plane) {
      std::vector<u8>& dst = plane == 0 ? current_.cb : current_.cr;
      const std::vector<u8>& src = plane == 0 ? reference_.cb : reference_.cr;
      for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
          const int x = mbx * 8 + c, y = mby * 8 + r;
          const int v = res != nullptr ? res[256 + 64 * plane + r * 8 + c] : 0;
          const int p = predict(src, cw, ch, x + (cmx >> 1), y + (cmy >> 1), cmx & 1, cmy & 1);
          dst[size_t(y) * cw + x] = clamp8(p + v);
        }
    }
  }

  void decode_slice(PictureInfo& pic) {
    if (!ctrl_set_) set_ctrl(pic);
    const bool mpeg2 = out_.info.mpeg2;
    const PictureCodingExtension& ce = pic.coding;
    SliceHeader sh;
    parse_slice_header(*this, mpeg2, sh);
    pic.slices.push_back(sh);
    const u32 type = pic.header.coding_type;
    if (type != 1 && type != 2) fail("picture coding type %u is not decoded", type);
    if (type == 2 && !mpeg2) fail("MPEG-1 P pictures are not decoded");
    // MPEG-1 has no frame_pred_frame_dct flag and no field coding, so it is treated as if the flag
    // were set and the motion and DCT type bits are not read.
    const bool fpfd = !mpeg2 || ce.frame_pred_frame_dct;
    u32 qsc = sh.quantiser_scale_code;
    const int row = static_cast<int>(sh.vertical_position) - 1;
    if (row < 0 || row >= mbh_) fail("slice row %d", row);

    if (opt_.road == Road::Idec && type == 1) {
      // The slice's first address increment is read by VDEC before IDEC starts, which gives the
      // position of its first macroblock. take_fb must come after it so that the skip matches the
      // new position.
      const int first = row * mbw_ + read_increment() - 1;
      const u32 fb = take_fb();
      // 256 pixels at 2 or 4 bytes each.
      const size_t mb_bytes = opt_.rgb16 ? 512 : 1024;
      command((1u << 28) | (opt_.rgb16 ? 1u << 27 : 0) | (fpfd ? 0 : 1u << 24) | (qsc << 16) | fb);
      if (!(last_flags_ & kCtrlScd)) fail("IDEC ended without SCD");
      if (cmd_bytes_ % mb_bytes != 0) fail("IDEC output of %zu bytes", size_t(cmd_bytes_));
      const size_t n = cmd_bytes_ / mb_bytes;
      if (first + n > size_t(mbw_) * mbh_) fail("IDEC gave %zu macroblocks from %d", n, first);
      if (opt_.keep) {
        // The buffer has full picture size, so the resize changes nothing after the first slice
        // and earlier rows are kept while this one is copied to its place.
        idec_current_.resize(size_t(mbw_) * mbh_ * mb_bytes);
        std::memcpy(idec_current_.data() + first * mb_bytes, cmd_out_.data(), cmd_out_.size());
      }
      out_.counts.macroblocks += n;
      out_.counts.intra += n;
      return;
    }

    int addr = -1;
    bool first = true, prev_intra = false;
    int pmv[2] = {0, 0};
    i16 res[384];
    for (;;) {
      const int inc = read_increment();
      if (first) {
        addr = row * mbw_ + inc - 1;
      } else {
        // The first increment only gives the starting column, so skipping applies from the second
        // macroblock on. An increment of 3 means two skipped macroblocks, each copied from the
        // reference with a zero vector, and both the vector predictors and the intra history
        // restart.
        for (int k = 1; k < inc; ++k) {
          if (type != 2) fail("skipped macroblock in an I picture");
          if (opt_.keep) place(addr + k, nullptr, false, 0, 0);
          ++out_.counts.skipped;
        }
        if (inc > 1) {
          pmv[0] = pmv[1] = 0;
          prev_intra = false;
        }
        addr += inc;
      }
      first = false;
      if (addr < 0 || addr >= mbw_ * mbh_) fail("macroblock address %d", addr);
      const u32 mbt = vdec(1) & 0xFFFF;
      const bool quant = mbt & 0x10, fwd = mbt & 0x08, pattern = mbt & 0x02, intra = mbt & 0x01;
      if (mbt & 0x04) fail("backward prediction in a P picture");
      // Short-circuiting matters here: the 2 motion type bits are consumed only when the stream
      // contains them. Value 2 is frame prediction.
      if (mpeg2 && fwd && !fpfd && get(2) != 2) fail("only frame motion is decoded");
      u32 dt = 0;
      if (!fpfd && (intra || pattern)) dt = get(1);
      // A new quantiser scale stays in force for the following macroblocks until another one
      // replaces it.
      if (quant) qsc = get(5);
      int mv[2] = {0, 0};
      if (fwd) {
        for (int r = 0; r < 2; ++r) {
          const u32 f = mpeg2 ? ce.f_code[0][r] : pic.header.forward_f_code;
          mv[r] = motion_component(f, pmv[r]);
        }
        ++out_.counts.vectors;
        if (mv[0] != 0 || mv[1] != 0) ++out_.counts.nonzero_vectors;
        if ((mv[0] & 1) || (mv[1] & 1)) ++out_.counts.half_sample_vectors;
      } else if (!intra || !ce.concealment_vectors) {
        pmv[0] = pmv[1] = 0;
      }
      bool coded = false;
      if (intra || pattern) {
        const u32 fb = take_fb();
        // The DC predictors restart at the first intra macroblock of a slice and after any
        // macroblock that was not intra, skipped ones included.
        const bool dcr = intra && !prev_intra;
        command((2u << 28) | (intra ? 1u << 27 : 0) | (dcr ? 1u << 26 : 0) | (dt << 25) | (qsc << 16) | fb);
        // 384 coefficients of 16 bits: 256 luma, 64 Cb and 64 Cr, stored low byte first.
        if (cmd_bytes_ != 768) fail("BDEC output of %zu bytes", size_t(cmd_bytes_));
        if (opt_.keep)
          for (int i = 0; i < 384; ++i) res[i] = static_cast<i16>(cmd_out_[2 * i] | (cmd_out_[2 * i + 1] << 8));
        coded = true;
      }
      if (opt_.keep) place(addr, coded ? res : nullptr, intra, mv[0], mv[1]);
      ++out_.counts.macroblocks;
      out_.counts.intra += intra;
      out_.counts.field_dct += dt;
      out_.counts.quant += quant;
      prev_intra = intra;
      // After BDEC the start code flag tells whether the slice is over; nothing may issue another
      // command in between, since that would replace last_flags_. Without BDEC the stream is
      // peeked: 23 zero bits can only lead into a start code.
      const bool end = coded ? (last_flags_ & kCtrlScd) != 0 : show(23) == 0;
      if (end) break;
    }
  }

  const std::vector<u8>& stream_;
  DecodeOptions opt_;
  Decoded out_;
  std::vector<u8> padded_;
  // Advances only with Feed::FifoStore; the DMA modes use channel 4's address instead.
  u64 fed_ = 0;
  // Valid bits sit at the top of window_, and window_bits_ says how many there are.
  u32 window_ = 0, window_bits_ = 0;
  u64 pending_ = 0;
  u32 last_result_ = 0, last_flags_ = 0;
  // Filled only when opt_.keep is set, while cmd_bytes_ counts the output either way, so size
  // checks work without keeping data.
  std::vector<u8> cmd_out_;
  u64 cmd_bytes_ = 0;
  u32 collected_ = kOutArea;
  bool picture_open_ = false, ctrl_set_ = false;
  int mbw_ = 0, mbh_ = 0;
  Picture current_, reference_;
  std::vector<u8> idec_current_;
};

}  // namespace

// Resets the emulated DMA controller and IPU through setup, so earlier machine state does not
// survive the call. Throws StreamError when the stream cannot be decoded.
Decoded decode_through_ipu(const std::vector<u8>& stream, const DecodeOptions& options) {
  Driver d(stream, options);
  return d.run();
}

}  // namespace ipustream
