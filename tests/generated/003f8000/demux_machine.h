#pragma once
// The program-stream demultiplexer of unit 0x3F8000 on its own, for its
// tests and its fuzz target: the game data its routines read, a decoder
// context with a stream table, callbacks that record what it delivers (a
// unit 0x39C000 of the program's own: DEMUX_MACHINE_CALLBACK_UNIT, once per
// program), the call that feeds it a buffer, and program streams made by
// ffmpeg where it is installed.
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/generated/common/unit_test.h"
#include "tests/support/files.h"

namespace demux_machine {

using namespace unit_test;
using U = kit::UnitInfo<0x3F8000>;
using G = kit::UnitInfo<0x39C000>;

inline constexpr u32 kStreamKey = 0x3F8088, kClassify = 0x3F8118, kDemuxRing = 0x3F8318, kDemux = 0x3F85E8,
                     kRegister = 0x3F8608, kPackHeader = 0x3F8708, kSystemHeader = 0x3F8858, kPesHeader = 0x3F88C8;
inline constexpr u32 kInit = 0x3FF728;
// Game data the routines read: the stream kinds and the optional-field sizes.
inline constexpr u32 kKinds = 0x4F4B10, kOptional = 0x4F4BB0, kMsgPackInPes = 0x5F38D0;
// Fixture addresses.
inline constexpr u32 kCtx = 0x100000, kState = 0x100100, kTable = 0x100400, kReader = 0x100C00,
                     kRecord = 0x100D00, kSp = 0x1F0000, kData = 0x200000, kRing = 0x01000000, kRingSize = 0x10000;

// The game's ten stream kinds, as this fixture fills them: {value, mask}.
inline constexpr u64 kF24 = 0xFFFF000000, kF32 = 0xFF00000000, kF40 = 0xFFFFFFFFFF;
inline constexpr u64 kKindTable[10][2] = {
    {0xE000000000, kF32},  // 0 MPEG video
    {0xC000000000, kF32},  // 1 MPEG audio
    {0xBD80000000, kF24},  // 2 AC-3
    {0xBD20000000, kF24},  // 3 sub-pictures
    {0xBDA0000000, kF24},  // 4 LPCM
    {0xBDFF000000, kF24},  // 5 every other packet
    {0xBD88000000, kF24},  // 6 DTS
    {0xBD90000000, kF24},  // 7 SDDS
    {0xBF00000000, kF40},  // 8 private stream 2, whole key
    {0xBE00000000, 0x1234},  // 9 a mask no kind uses
};

// ---- the recording callbacks (unit 0x39C000) ------------------------------------

struct Delivered {
  u32 callback;
  u32 context;
  u64 argument;  // all of a2: a word loaded with LW arrives sign-extended
  u32 six, packet, payload, length;
  u64 pts, dts;
};
inline std::vector<Delivered> g_delivered;
inline std::vector<u64> g_answers;  // callback answers in call order; 1 past the list

// Every entry of the unit: records the descriptor and answers from g_answers.
inline void record_callback(EeContext& c, u32 e, u32 d) {
  const u32 target = e >= 1 && e <= G::count ? G::addr[e] : 0;
  harness::stub_enter(c, target, d);
  const u32 at = static_cast<u32>(c.gpr[a1].lo);
  g_delivered.push_back({target, static_cast<u32>(c.gpr[a0].lo), c.gpr[a2].lo, rd32(at),
                         rd32(at + 4), rd32(at + 8), rd32(at + 12), rd64(at + 16), rd64(at + 24)});
  const std::size_t n = g_delivered.size() - 1;
  c.gpr[v0].lo = n < g_answers.size() ? g_answers[n] : 1;
}

inline constexpr u32 kVideoCb = G::addr[1], kAudioCb = G::addr[2], kOtherCb = G::addr[3];

// ---- the machine ------------------------------------------------------------------

inline std::vector<harness::Region> regions() {
  return {{ram(kCtx), 0x1000}, {ram(kSp - 0x800), 0x800}, {ram(0x4F4B00), 0x100}};
}

inline void put_tables() {
  for (u32 k = 0; k < 10; ++k) {
    wr64(kKinds + 16 * k, kKindTable[k][0]);
    wr64(kKinds + 16 * k + 8, kKindTable[k][1]);
  }
  // Bits of the optional fields by ES_rate, DSM_trick_mode, additional_copy_info and CRC.
  for (u32 f = 0; f < 16; ++f)
    ram(kOptional)[f] = static_cast<u8>((f & 8 ? 24 : 0) + (f & 4 ? 8 : 0) + (f & 2 ? 8 : 0) + (f & 1 ? 16 : 0));
}

// The units a run reaches registered, the run state cleared, the game data
// in place and every callback answering 1.
inline void fresh() {
  use_units<0x3F8000, 0x3FC000, 0x39C000, 0x40C000>();
  harness::reset_run();
  put_tables();
  g_answers.clear();
}

struct Stream {
  u64 key, mask;
  u32 callback, argument;
};

// A context whose stream table holds `streams`.
inline void put_context(const std::vector<Stream>& streams) {
  std::memset(ram(kCtx), 0, 0x1000);
  wr32(kCtx + 0x40, kState);
  wr32(kState + 0x44, kTable);
  wr32(kState + 0x48, static_cast<u32>(streams.size()));
  for (std::size_t i = 0; i < streams.size(); ++i) {
    const u32 e = kTable + 0x18 * static_cast<u32>(i);
    wr64(e, streams[i].key);
    wr64(e + 8, streams[i].mask);
    wr32(e + 0x10, streams[i].callback);
    wr32(e + 0x14, streams[i].argument);
  }
}

// The audio and catch-all arguments have the top bit set, as an argument
// may: the callback gets them sign-extended.
inline constexpr Stream kVideo{0xE000000000, kF32, 0, 0x11}, kAudio{0xC000000000, kF32, 0, 0x80000022},
    kCatchAll{0xBDFF000000, kF24, 0, 0x80000033};
inline Stream with(Stream s, u32 cb) { return s.callback = cb, s; }

// A run of a routine over `streams` with registers from `regs`: the context
// put anew and the deliveries cleared before each mode.
inline harness::Setup setup(const std::vector<Stream>& streams, std::function<void(EeContext&)> regs,
                            std::vector<harness::Span> writes = {}, std::vector<harness::Region> extra = {},
                            u64 max_dispatches = 2000000) {
  auto mem = regions();
  mem.insert(mem.end(), extra.begin(), extra.end());
  return harness::Setup{[streams, regs = std::move(regs)](EeContext& c) {
                          put_context(streams);
                          g_delivered.clear();
                          c.gpr[sp].lo = kSp;
                          regs(c);
                        },
                        mem, max_dispatches, std::move(writes)};
}

// The demultiplexer over `d` copied to kData, told it holds `size` bytes.
inline harness::Setup demux_setup(const u8* d, std::size_t bytes, u32 size, const std::vector<Stream>& streams,
                                  u64 max_dispatches = 2000000) {
  if (bytes != 0) std::memcpy(ram(kData), d, bytes);
  return setup(
      streams,
      [size](EeContext& c) {
        c.gpr[a0].lo = kCtx;
        c.gpr[a1].lo = kData;
        c.gpr[a2].lo = size;
      },
      {}, {}, max_dispatches);
}

// The demultiplexer's answer: bytes consumed.
inline u32 result(const harness::Outcome& o) { return static_cast<u32>(o.ctx.gpr[v0].lo); }

// ---- streams built by hand ---------------------------------------------------------

// Bits written MSB first.
struct Bits {
  std::vector<u8> bytes;
  u32 n = 0;
  Bits& put(u64 v, u32 width) {
    for (u32 i = width; i-- > 0;) {
      if (n % 8 == 0) bytes.push_back(0);
      bytes.back() |= static_cast<u8>(((v >> i) & 1) << (7 - n % 8));
      ++n;
    }
    return *this;
  }
  Bits& bytes_of(std::initializer_list<u8> b) {
    for (u8 x : b) put(x, 8);
    return *this;
  }
};

// A 33-bit stamp in its 40-bit form with `prefix`.
inline void stamp(Bits& b, u32 prefix, u64 t) {
  b.put(prefix, 4).put(t >> 30, 3).put(1, 1).put((t >> 15) & 0x7FFF, 15).put(1, 1).put(t & 0x7FFF, 15).put(1, 1);
}

// A pack header with a clock reference `scr`, its extension `ext` and
// `stuffing` bytes (0-7).
inline void pack_header(Bits& b, u64 scr, u32 ext, u32 stuffing) {
  b.bytes_of({0, 0, 1, 0xBA}).put(1, 2).put(scr >> 30, 3).put(1, 1).put((scr >> 15) & 0x7FFF, 15).put(1, 1);
  b.put(scr & 0x7FFF, 15).put(1, 1).put(ext, 9).put(1, 1).put(25200, 22).put(3, 2).put(0x1F, 5).put(stuffing, 3);
  for (u32 i = 0; i < stuffing; ++i) b.put(0xFF, 8);
}

// A system header with three stream entries: video, MPEG audio, private stream 1.
inline void system_header(Bits& b) {
  b.bytes_of({0, 0, 1, 0xBB}).put(6 + 9, 16).put(1, 1).put(25200, 22).put(1, 1);
  b.put(1, 6).put(0, 1).put(0, 1).put(1, 1).put(1, 1).put(1, 1).put(1, 5).put(0x7F, 8);
  for (u8 id : {0xE0, 0xC0, 0xBD}) b.put(id, 8).put(3, 2).put(1, 1).put(232, 13);
}

// The header bytes of every_field_packet after PES_header_data_length: PTS,
// ESCR, ES_rate, CRC, the extension's flags, private data, sequence counter,
// P-STD buffer, a 3-byte second extension, then 4 stuffing bytes.
inline constexpr u32 kEveryFieldHeaderBytes = 5 + 6 + 3 + 2 + 1 + 16 + 2 + 2 + 1 + 3 + 4;

// An audio packet (0xC0) with all those fields and 6 payload bytes 0..5.
inline Bits every_field_packet() {
  Bits b;
  const u32 hlen = kEveryFieldHeaderBytes;
  b.bytes_of({0, 0, 1, 0xC0}).put(3 + hlen + 6, 16);
  b.put(2, 2).put(0, 2).put(0, 4).put(2, 2).put(1, 1).put(0b1001, 4).put(1, 1).put(hlen, 8);
  stamp(b, 2, 0x100000000);
  for (int i = 0; i < 6; ++i) b.put(0x5A, 8);   // ESCR
  b.bytes_of({0x81, 0x23, 0x45});              // ES_rate
  b.bytes_of({0x12, 0x34});                    // CRC
  b.put(1, 1).put(0, 1).put(1, 1).put(1, 1).put(7, 3).put(1, 1);
  for (int i = 0; i < 16; ++i) b.put(0xC3, 8);  // private data
  b.bytes_of({0x80, 0x01}).bytes_of({0x40, 0x20}).put(1, 1).put(3, 7).bytes_of({9, 9, 9});
  b.bytes_of({0xFF, 0xFF, 0xFF, 0xFF});        // stuffing
  for (int i = 0; i < 6; ++i) b.put(i, 8);
  return b;
}

// A video packet's head up to its extension's flags, which announce a pack
// header (pack_header_field_flag): PES_packet_length `length`,
// PES_header_data_length `hlen`.
inline void pack_in_extension(Bits& b, u32 length, u32 hlen) {
  b.bytes_of({0, 0, 1, 0xE0}).put(length, 16);
  b.put(2, 2).put(0, 2).put(0, 4).put(0, 2).put(0, 1).put(0, 4).put(1, 1).put(hlen, 8);
  b.put(0, 1).put(1, 1).put(0, 1).put(0, 1).put(7, 3).put(0, 1);
}

// ---- program streams from ffmpeg -----------------------------------------------

inline std::string quoted(const std::filesystem::path& p) {
  std::string s = "\"";
  s += p.string();
  s += '"';
  return s;
}

// Writes to `vob` 1.2 s of a program stream, MPEG-2 video and audio in
// `codec` (mp2: stream 0xC0; ac3: private_stream_1, sub-stream 0x80);
// false, with ffmpeg's words in `log`, when it cannot.
inline bool make_program_stream(const std::string& codec, const std::filesystem::path& vob,
                                const std::filesystem::path& log) {
  return testsupport::run_command("ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=25 "
                                  "-f lavfi -i sine=frequency=440:sample_rate=48000 -t 1.2 -c:v mpeg2video -g 6 "
                                  "-bf 2 -c:a " +
                                  codec + " -b:a 64k -f vob " + quoted(vob) + " > " + quoted(log) + " 2>&1") == 0;
}

}  // namespace demux_machine

// The recording callbacks as the program's unit 0x39C000.
#define DEMUX_MACHINE_CALLBACK_UNIT()                                                                \
  void unit_0039c000(EeContext& c, u32 e, u32 d) { demux_machine::record_callback(c, e, d); } \
  HARNESS_UNIT_STEP(0039c000)
