#pragma once
// Test-side MPEG tooling: fixtures encoded by ffmpeg, a header parser, and
// the game's decoder, which walks a stream through the IPU's guest registers
// and DMA channels 3 and 4 the way the game's own movie player does.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/types.h"

namespace ipustream {

// Any failure of the tooling or the driver: the text says what and where.
struct StreamError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One 4:2:0 picture.
struct Picture {
  int width = 0, height = 0;
  std::vector<u8> y, cb, cr;
  Picture() = default;
  Picture(int w, int h) : width(w), height(h), y(size_t(w) * h), cb(size_t(w / 2) * (h / 2)), cr(cb.size()) {}
};

// ---- Fixtures -------------------------------------------------------------

enum class Content {
  Texture,  // smooth pattern plus noise in every block, moving between frames
  Flat,     // one colour
  Combed,   // Texture whose two fields are apart, as in interlaced video
};

// Raw yuv420p frames, deterministic per seed. Texture moves by (1.5, 0.75)
// samples a frame so that a motion search finds half-sample vectors.
std::vector<u8> make_source(int width, int height, int frames, Content content, u32 seed);

// "" when ffmpeg can be run, else why not.
std::string ffmpeg_problem();

struct Encoded {
  std::vector<u8> stream;            // the elementary stream
  std::vector<Picture> reference;        // ffmpeg's own decode (simple IDCT), display order
  std::vector<Picture> reference_float;  // the same with ffmpeg's floating-point IDCT
};

// Encodes `source` with `ffmpeg_args` (codec, format and options) in a
// per-process temp directory and decodes it back with ffmpeg. Encodings are
// cached per process by (name, args). Throws StreamError when ffmpeg fails.
const Encoded& encode(const std::string& name, int width, int height, int frames, Content content,
                      const std::string& ffmpeg_args, u32 seed = 1);

// ---- Headers ---------------------------------------------------------------

// The zig-zag scan: raster position of each scan index.
extern const u8 kZigzag[64];
extern const u8 kDefaultIntraMatrix[64];  // raster order

struct SequenceHeader {
  u32 width = 0, height = 0, aspect = 0, frame_rate = 0, bit_rate = 0, vbv_size = 0;
  bool constrained = false, load_intra = false, load_nonintra = false;
  u8 intra[64] = {}, nonintra[64] = {};  // raster order, as loaded
  bool operator==(const SequenceHeader&) const = default;
};

struct SequenceExtension {
  bool present = false;
  u32 profile_level = 0, progressive_sequence = 0, chroma_format = 0;
  bool operator==(const SequenceExtension&) const = default;
};

struct PictureHeader {
  u32 temporal_reference = 0, coding_type = 0, vbv_delay = 0;
  u32 full_pel_forward = 0, forward_f_code = 0;
  bool operator==(const PictureHeader&) const = default;
};

struct PictureCodingExtension {
  bool present = false;
  u32 f_code[2][2] = {};
  u32 intra_dc_precision = 0, picture_structure = 3, top_field_first = 0, frame_pred_frame_dct = 1,
      concealment_vectors = 0, q_scale_type = 0, intra_vlc_format = 0, alternate_scan = 0,
      repeat_first_field = 0, chroma_420_type = 0, progressive_frame = 0;
  bool operator==(const PictureCodingExtension&) const = default;
};

struct SliceHeader {
  u32 vertical_position = 0, quantiser_scale_code = 0, intra_slice = 0;
  bool operator==(const SliceHeader&) const = default;
};

struct PictureInfo {
  PictureHeader header;
  PictureCodingExtension coding;
  std::vector<SliceHeader> slices;
  bool operator==(const PictureInfo&) const = default;
};

struct StreamInfo {
  bool mpeg2 = false;
  SequenceHeader sequence;  // the last one seen
  SequenceExtension extension;
  std::vector<PictureInfo> pictures;
  u32 sequence_headers = 0;
  bool operator==(const StreamInfo&) const = default;
};

// Parses the headers of a whole stream on the host. Throws StreamError.
StreamInfo parse_stream(const std::vector<u8>& stream);

// ---- The game's decoder ----------------------------------------------------

enum class Feed {
  Chain,      // one channel-4 source chain for the whole stream, started at once
  FifoStore,  // 16-byte stores to the input FIFO, one each time the IPU stalls
  OneQword,   // channel-4 transfers of one quadword, started after each stall
};

enum class Road {
  Blocks,  // VDEC and BDEC for every macroblock: YCbCr samples
  Idec,    // IDEC for intra slices (RGB), BDEC for the rest
};

// What one command did, as the guest sees it.
struct CommandRecord {
  u32 word = 0;
  u32 result = 0;       // IPU_CMD low word after VDEC and FDEC, else 0
  u32 flags = 0;        // IPU_CTRL ECD and SCD
  u32 interrupts = 0;   // raises of line 8 while the command ran
  u64 stream_bit = 0;   // absolute stream position at its end
  u64 out_bytes = 0;    // output it delivered
  bool operator==(const CommandRecord&) const = default;
};

struct DecodeOptions {
  Feed feed = Feed::Chain;
  Road road = Road::Blocks;
  bool rgb16 = false;  // IDEC output format
  bool record = true;  // keep a CommandRecord per command
  bool keep = true;    // assemble pictures and keep IDEC output (false: count only)
  // Called each time a command waits for input, before the driver feeds.
  std::function<void(u32 command)> on_stall;
};

struct Counts {
  u64 macroblocks = 0, intra = 0, skipped = 0, field_dct = 0, quant = 0;
  u64 vectors = 0, nonzero_vectors = 0, half_sample_vectors = 0;
  u64 commands = 0, stalls = 0;
};

struct Decoded {
  StreamInfo info;                        // headers as read through the IPU
  std::vector<Picture> pictures;          // decode order (IDEC pictures stay zero)
  std::vector<std::vector<u8>> idec_out;  // per intra picture decoded by IDEC: its raw output bytes
  std::vector<u8> idec_picture_index;     // which picture each idec_out belongs to
  std::vector<CommandRecord> log;
  Counts counts;
};

// Resets the IPU and the DMA controller, then decodes the whole stream.
// Throws StreamError with the command and stream position on any failure.
Decoded decode_through_ipu(const std::vector<u8>& stream, const DecodeOptions& options = {});

// The colour conversion as a formula, for checks: one 16x16 macroblock.
void csc_reference(const u8 mb[384], bool rgb16, u32 th0, u32 th1, u8* out);
// Macroblock (mbx, mby) of a picture in the 384-byte layout.
void macroblock_of(const Picture& p, int mbx, int mby, u8 out[384]);

// ---- Guest-side helpers shared by the tests --------------------------------

inline constexpr u32 kIpuCmd = 0x10002000, kIpuCtrl = 0x10002010, kIpuBp = 0x10002020, kIpuTop = 0x10002030,
                     kIpuOutFifo = 0x10007000, kIpuInFifo = 0x10007010;
inline constexpr u32 kCtrlBusy = 1u << 31, kCtrlRst = 1u << 30, kCtrlEcd = 1u << 14, kCtrlScd = 1u << 15;
// EE RAM areas the driver uses.
inline constexpr u32 kTagArea = 0x00100000, kDataArea = 0x00200000, kOutArea = 0x01000000;
inline constexpr u32 kMaxStream = kOutArea - kDataArea;

// Resets IPU, DMAC, INTC observer; counts line-8 raises from then on.
void reset_machine();
u64 interrupts_raised();

// Bits of a byte string from bit `from` on, repacked so that they start at a
// byte boundary (missing bits 0).
std::vector<u8> bits_from(const std::vector<u8>& bytes, u64 from, u64 count);

// Byte offsets of every start code 00 00 01 xx with xx in [lo, hi].
std::vector<size_t> start_codes(const std::vector<u8>& bytes, u8 lo, u8 hi);

}  // namespace ipustream
