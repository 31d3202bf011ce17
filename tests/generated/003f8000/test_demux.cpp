// The program-stream demultiplexer and its header parsers (unit 0x3F8000)
// over the bit reader of unit 0x3FC000, both compiled here with the harness
// probes. Program streams come from ffmpeg (-f vob: MPEG-2 video and MPEG
// audio); the packets that reach the callbacks are checked against
// ffprobe's packet list and the payloads against ffmpeg's own stream copy.
// The callbacks are this test's recording unit 0x39C000; every other unit
// is a recording stub. Every routine runs in the three modes of the harness.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/generated/003f8000/demux_machine.h"
#include "tests/support/capture_stderr.h"
#include "tests/support/files.h"

DEMUX_MACHINE_CALLBACK_UNIT()

namespace fs = std::filesystem;

namespace {

using namespace demux_machine;

// What the routines may store besides their stack frames: classify its two
// answer words; register the context's stream table (64 entries of 0x18
// bytes) and its count; the parsers the reader record and their own record.
// The demultiplexer keeps its reader and records on its own stack.
constexpr u32 kStreamTableBytes = 64 * 0x18, kReaderBytes = 0x2C, kPackRecordBytes = 0x10, kPesRecordBytes = 0x2C;
const std::vector<harness::Span> kClassifyWrites = {{kRecord, 4}, {kRecord + 4, 4}};
const std::vector<harness::Span> kRegisterWrites = {{kTable, kStreamTableBytes}, {kState + 0x48, 4}};

// ---- program streams from ffmpeg -----------------------------------------------

struct Probed {
  u32 stream_id;
  u64 pts, dts;  // -1: none
  u32 size, pos;
};

struct PsFixture {
  std::vector<u8> ps;                       // the program stream
  std::vector<Probed> packets;              // ffprobe's list, unparsed
  std::vector<u8> video, audio;             // ffmpeg's stream copies
  std::string problem;                      // why there is none
};

// A temp directory of this process, removed at exit.
struct TempDir {
  fs::path path;
  TempDir() {
    std::random_device rd;
    path = fs::temp_directory_path() / ("tarnvik-demux-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};
const fs::path& temp_dir() {
  static const TempDir dir;
  return dir.path;
}

u64 field(const std::string& s) { return s == "N/A" || s.empty() ? ~0ull : std::stoull(s); }

// A program stream of MPEG-2 video and audio in `codec` (mp2: stream 0xC0;
// ac3: private_stream_1, sub-stream 0x80), made once per codec.
const PsFixture& program_stream(const std::string& codec = "mp2") {
  static std::map<std::string, PsFixture> made;
  if (auto it = made.find(codec); it != made.end()) return it->second;
  PsFixture& r = made[codec];
  const fs::path dir = temp_dir(), vob = dir / (codec + ".vob"), log = dir / "log", csv = dir / "p.csv",
                 ids = dir / "ids.csv", v = dir / "v.m2v", a = dir / ("a." + codec);
  const std::string quiet = "-hide_banner -loglevel error -y ";
  if (!make_program_stream(codec, vob, log)) {
    r.problem = "ffmpeg cannot make a program stream: " + testsupport::read_file(log);
    return r;
  }
  // Without parsers ffprobe lists the PES packets as they stand.
  const std::string probe = "ffprobe -v error -fflags +noparse+nofillin -of csv=p=0 ";
  // Each line's stdout to `out` (its stderr to the log), or both to the log.
  const auto run = [&log](const std::string& line, const fs::path& out) {
    return testsupport::run_command(line + " > " + quoted(out) + (out == log ? " 2>&1" : " 2> " + quoted(log))) == 0;
  };
  if (!run(probe + "-show_entries packet=stream_index,pts,dts,size,pos " + quoted(vob), csv) ||
      !run(probe + "-show_entries stream=index,id " + quoted(vob), ids) ||
      !run("ffmpeg " + quiet + "-i " + quoted(vob) + " -map 0:v -c copy -f mpeg2video " + quoted(v), log) ||
      !run("ffmpeg " + quiet + "-i " + quoted(vob) + " -map 0:a -c copy -f " + codec + " " + quoted(a), log)) {
    r.problem = "ffprobe or ffmpeg failed: " + testsupport::read_file(log);
    return r;
  }
  const std::string ps = testsupport::read_file(vob), vs = testsupport::read_file(v), as = testsupport::read_file(a);
  r.ps.assign(ps.begin(), ps.end());
  r.video.assign(vs.begin(), vs.end());
  r.audio.assign(as.begin(), as.end());
  // Stream ids: 0x1E0 and 0x1C0 for stream_ids, a sub-stream number alone
  // for private_stream_1.
  u32 id_of[4] = {};
  std::istringstream idl(testsupport::read_file(ids));
  for (std::string line; std::getline(idl, line);) {
    const auto comma = line.find(',');
    if (comma == std::string::npos) continue;
    const u32 index = std::stoul(line.substr(0, comma));
    const u32 id = std::stoul(line.substr(comma + 1), nullptr, 16);
    if (index < 4) id_of[index] = id >= 0x100 ? id & 0xFF : 0xBD;
  }
  std::istringstream pl(testsupport::read_file(csv));
  for (std::string line; std::getline(pl, line);) {
    std::vector<std::string> f;
    std::stringstream ls(line);
    for (std::string x; std::getline(ls, x, ',');) f.push_back(x);
    if (f.size() < 5) continue;
    r.packets.push_back({id_of[std::stoul(f[0]) & 3], field(f[1]), field(f[2]), static_cast<u32>(field(f[3])),
                         static_cast<u32>(field(f[4]))});
  }
  return r;
}

// A PES packet as the host finds it: where it starts and ends.
struct HostPacket {
  u32 stream_id, start, end;
};
std::vector<HostPacket> host_packets(const std::vector<u8>& d) {
  std::vector<HostPacket> out;
  std::size_t i = 0;
  while (i + 6 <= d.size()) {
    if (d[i] != 0 || d[i + 1] != 0 || d[i + 2] != 1) {
      ++i;
      continue;
    }
    const u8 id = d[i + 3];
    if (id == 0xB9) break;
    if (id == 0xBA) {
      i += 14 + (d[i + 13] & 7);
      continue;
    }
    const u32 len = (d[i + 4] << 8) | d[i + 5];
    if (id != 0xBB) out.push_back({id, static_cast<u32>(i), static_cast<u32>(i + 6 + len)});
    i += 6 + len;
  }
  return out;
}

// ---- the fixture ------------------------------------------------------------------

class Demux : public testing::Test {
 protected:
  void SetUp() override { fresh(); }
  // Runs `start` in the three modes over `streams` with registers from `regs`.
  static harness::Outcome run(u32 start, const std::vector<Stream>& streams, std::function<void(EeContext&)> regs,
                              std::vector<harness::Span> writes = {}, std::vector<harness::Region> extra = {}) {
    return harness::checked_run(start, setup(streams, std::move(regs), std::move(writes), std::move(extra)));
  }
  static harness::Outcome demux(const std::vector<u8>& d, u32 size, const std::vector<Stream>& streams) {
    return harness::checked_run(kDemux, demux_setup(d.data(), d.size(), size, streams));
  }
};

// ---- keys, kinds and registration -----------------------------------------------

// Cycles here and below follow from the placed layout of the unit (the
// descriptions state none): one a word, delay slots included.
TEST_F(Demux, StreamKeysComeFromTheKindTable) {
  // 6 without a kind; 24 for the first mask test's match, 28 for the
  // second's, 34 past both.
  struct Case {
    u32 kind, sub;
    u64 key;
    u64 cycles;
  } cases[] = {
      {0, 0, 0xE000000000, 28}, {0, 3, 0xE300000000, 28},     // stream_id kinds: the number in bits 32-39
      {1, 1, 0xC100000000, 28}, {2, 2, 0xBD82000000, 24},     // sub-stream kinds: in bits 24-31
      {3, 0x1F, 0xBD3F000000, 24}, {8, 5, 0xBF00000005, 34},  // a whole-key kind: the number in bits 0-31
      {10, 0, 0, 6}, {0xFFFFFFFF, 1, 0, 6},                   // no such kind
  };
  for (const Case& k : cases) {
    const harness::Outcome o = run(kStreamKey, {}, [k](EeContext& c) {
      c.gpr[a0].lo = sx(k.kind);
      c.gpr[a1].lo = k.sub;
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.key) << k.kind << "/" << k.sub;
    EXPECT_EQ(o.cycles, k.cycles) << k.kind << "/" << k.sub;
  }
}

TEST_F(Demux, KeysAreClassifiedByKindAndSubStream) {
  struct Case {
    u64 key;
    bool found;
    u32 kind, sub;
  } cases[] = {
      {0xE300000000, true, 0, 3},   {0xEF00000000, true, 0, 15},  {0xF000000000, false, 0, 0},
      {0xC700000000, true, 1, 7},   {0xDF00000000, true, 1, 31},  {0xBD83000000, true, 2, 3},
      {0xBD23000000, true, 3, 3},   {0xBDA7000000, true, 4, 7},   {0xBDFF000000, true, 5, 0},
      {0xBD8B000000, true, 6, 3},   {0xBD97000000, true, 7, 7},   {0xBF0000ABCD, true, 8, 0xABCD}, {0xBF0001ABCD, false, 0, 0},
      {0xBE00000000, false, 0, 0},  // its kind's mask is none the code knows
      {0xBDB0000000, false, 0, 0},
  };
  // 44 to set up and 10 to return; each kind tried costs its mask's path
  // (20 for a stream_id kind, 30 for a sub-stream kind, 14 for the whole-key
  // kind) and 3 for the compare, then 5 to go on or 4 to store a match; a
  // mask no kind uses costs 13. Ten misses fall out with 3 more.
  const u64 tried[10] = {28, 28, 38, 38, 38, 38, 38, 38, 22, 13};
  auto cycles = [&](const Case& k) {
    u64 n = 44 + 10;
    const u32 last = k.found ? k.kind : 10;
    for (u32 i = 0; i < last; ++i) n += tried[i];
    return n + (k.found ? tried[last] - 1 : 3);
  };
  for (const Case& k : cases) {
    const harness::Outcome o = run(kClassify, {}, [k](EeContext& c) {
      wr32(kRecord, 0xAAAAAAAA);
      wr32(kRecord + 4, 0xBBBBBBBB);
      c.gpr[a0].lo = kRecord;
      c.gpr[a1].lo = kRecord + 4;
      c.gpr[a2].lo = k.key;
    }, kClassifyWrites);
    SCOPED_TRACE(testing::Message() << std::hex << k.key);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.found ? 1u : 0u);
    EXPECT_EQ(rd32(kRecord), k.found ? k.kind : 0xAAAAAAAA);
    EXPECT_EQ(rd32(kRecord + 4), k.found ? k.sub : 0xBBBBBBBB);
    EXPECT_EQ(o.cycles, cycles(k));
  }
}

TEST_F(Demux, RegisteringAKeyAgainReplacesItsCallback) {
  const Stream audio1{0xC100000000, kF32, 0x1234, 9};
  const harness::Outcome o = run(kRegister, {kVideo, audio1}, [](EeContext& c) {
    c.gpr[a0].lo = kCtx;
    c.gpr[a1].lo = 1;
    c.gpr[a2].lo = 1;
    c.gpr[a3].lo = 0x5678;
    c.gpr[t0].lo = 0x99;
  }, kRegisterWrites);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x1234u);
  EXPECT_EQ(rd32(kState + 0x48), 2u);
  EXPECT_EQ(rd64(kTable + 0x18), 0xC100000000u);
  EXPECT_EQ(rd64(kTable + 0x18 + 8), kF32);
  EXPECT_EQ(rd32(kTable + 0x18 + 0x10), 0x5678u);
  EXPECT_EQ(rd32(kTable + 0x18 + 0x14), 0x99u);
  // 17 and 10 around the key (28), 7 for the entry that differs, 3 for the
  // one that matches, 8 to write it and 10 to return.
  EXPECT_EQ(o.cycles, 17u + 28 + 10 + 7 + 3 + 8 + 10);
}

TEST_F(Demux, ANewKeyIsAppendedUntilTheTableIsFull) {
  // 51 up to the search (the key costs 24), 7 for each entry searched and 4
  // after the last; the full test 3, then 5 and 8 to append; 10 to return.
  struct Case {
    u32 count;  // entries before the call
    bool taken;
    u64 cycles;
  } cases[] = {{0, true, 51 + 3 + 5 + 8 + 10},
               {5, true, 51 + 5 * 7 + 4 + 3 + 5 + 8 + 10},
               {63, true, 51 + 63 * 7 + 4 + 3 + 5 + 8 + 10},
               {64, false, 51 + 64 * 7 + 4 + 3 + 10}};
  for (const Case& k : cases) {
    std::vector<Stream> streams;
    for (u32 i = 0; i < k.count; ++i) streams.push_back({0xBD20000000 + (u64{i} << 24), kF24, 0x100 + i, i});
    const harness::Outcome o = run(kRegister, streams, [](EeContext& c) {
      c.gpr[a0].lo = kCtx;
      c.gpr[a1].lo = 2;  // AC-3, sub-stream 4
      c.gpr[a2].lo = 4;
      c.gpr[a3].lo = 0xCAFE;
      c.gpr[t0].lo = 0x77;
    }, kRegisterWrites);
    SCOPED_TRACE(k.count);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(rd32(kState + 0x48), k.taken ? k.count + 1 : 64u);
    EXPECT_EQ(o.cycles, k.cycles);
    const u32 e = kTable + 0x18 * k.count;
    if (k.taken) {
      EXPECT_EQ(rd64(e), 0xBD84000000u);
      EXPECT_EQ(rd64(e + 8), kF24);
      EXPECT_EQ(rd32(e + 0x10), 0xCAFEu);
      EXPECT_EQ(rd32(e + 0x14), 0x77u);
    } else {
      EXPECT_EQ(rd64(e), 0u);  // nothing written past the 64 entries
    }
  }
}

// ---- whole program streams against ffprobe ------------------------------------------

// Checks the callbacks' packets against ffprobe's and the payload bytes,
// read at the delivered addresses through `at`, against ffmpeg's copies.
void expect_ffprobe_packets(const PsFixture& f, u32 data, const std::function<u32(u32)>& at) {
  std::vector<Probed> want;
  for (const Probed& p : f.packets)
    if (p.stream_id == 0xE0 || p.stream_id == 0xC0 || p.stream_id == 0xBD) want.push_back(p);
  ASSERT_EQ(g_delivered.size(), want.size());
  std::vector<u8> video, audio;
  for (std::size_t i = 0; i < want.size(); ++i) {
    const Delivered& d = g_delivered[i];
    const Probed& p = want[i];
    SCOPED_TRACE(testing::Message() << "packet " << i << " at " << p.pos);
    EXPECT_EQ(d.callback, p.stream_id == 0xE0 ? kVideoCb : kAudioCb);
    EXPECT_EQ(d.argument, p.stream_id == 0xE0 ? 0x11u : 0xFFFFFFFF80000022u);
    EXPECT_EQ(d.context, kCtx);
    EXPECT_EQ(d.six, 6u);
    // A private_stream_1 payload begins with the four bytes that went into
    // the key; ffmpeg leaves them out.
    const u32 lead = p.stream_id == 0xBD ? 4 : 0;
    EXPECT_EQ(d.length, p.size + lead);
    EXPECT_EQ(d.pts, p.pts);
    // ffprobe fills a missing DTS with the PTS.
    EXPECT_EQ(d.dts == ~0ull ? p.pts : d.dts, p.dts);
    EXPECT_EQ(d.packet, at(data + p.pos));
    auto& out = p.stream_id == 0xE0 ? video : audio;
    for (u32 k = lead; k < d.length; ++k) out.push_back(ram(0)[at(d.payload + k) & 0x01FFFFFF]);
  }
  EXPECT_TRUE(video == f.video) << "video payloads differ from ffmpeg's copy";
  EXPECT_TRUE(audio == f.audio) << "audio payloads differ from ffmpeg's copy";
}

TEST_F(Demux, PacketsOfAProgramStreamAreThoseFfprobeLists) {
  const PsFixture& f = program_stream();
  if (!f.problem.empty()) GTEST_SKIP() << f.problem;
  ASSERT_GE(f.packets.size(), 10u);
  const auto hp = host_packets(f.ps);
  const harness::Outcome o = demux(f.ps, static_cast<u32>(f.ps.size()),
                                   {with(kVideo, kVideoCb), with(kAudio, kAudioCb)});
  expect_ffprobe_packets(f, kData, [](u32 a) { return a; });
  // The result ends after the last packet, the end of the data.
  EXPECT_EQ(result(o), hp.back().end);
  EXPECT_EQ(result(o), f.ps.size());
}

TEST_F(Demux, PrivateStreamOneSubStreamsMatchTheirKindsMask) {
  const PsFixture& f = program_stream("ac3");
  if (!f.problem.empty()) GTEST_SKIP() << f.problem;
  // AC-3 sub-stream 0 (0x80) is the kind table's key 0xBD80000000 under the
  // mask 0xFFFF000000, whatever the three bytes after the sub-stream number.
  const Stream ac3{0xBD80000000, kF24, kAudioCb, 0x80000022};
  const Stream ac3_other{0xBD81000000, kF24, kOtherCb, 0x44};
  const harness::Outcome o =
      demux(f.ps, static_cast<u32>(f.ps.size()), {ac3_other, with(kVideo, kVideoCb), ac3});
  expect_ffprobe_packets(f, kData, [](u32 a) { return a; });
  EXPECT_EQ(result(o), f.ps.size());
}

TEST_F(Demux, InARingPayloadAddressesWrapAndPacketAddressesStay) {
  const PsFixture& f = program_stream();
  if (!f.problem.empty()) GTEST_SKIP() << f.problem;
  const auto hp = host_packets(f.ps);
  // A packet that starts 5 bytes before the ring's end: its header and
  // payload lie past the end, back at the ring's base.
  std::size_t mid = hp.size() / 2;
  while (mid < hp.size() && hp[mid].stream_id != 0xE0 && hp[mid].stream_id != 0xC0) ++mid;
  ASSERT_LT(mid, hp.size());
  const HostPacket& cross = hp[mid];
  const u32 start = kRing + kRingSize - 5 - cross.start;
  const u32 size = static_cast<u32>(f.ps.size());
  ASSERT_LT(size, kRingSize);
  std::memset(ram(kRing), 0, kRingSize);
  for (u32 i = 0; i < size; ++i) ram(kRing)[(start - kRing + i) % kRingSize] = f.ps[i];
  const auto wrap = [](u32 a) { return a >= kRing + kRingSize ? a - kRingSize : a; };
  const harness::Outcome o = run(kDemuxRing, {with(kVideo, kVideoCb), with(kAudio, kAudioCb)},
                                 [start, size](EeContext& c) {
                                   c.gpr[a0].lo = kCtx;
                                   c.gpr[a1].lo = start;
                                   c.gpr[a2].lo = size;
                                   c.gpr[a3].lo = kRing;
                                   c.gpr[t0].lo = kRingSize;
                                 });
  expect_ffprobe_packets(f, start, wrap);
  EXPECT_EQ(result(o), hp.back().end);
  bool seen = false;
  for (const Delivered& d : g_delivered)
    if (d.packet == start + cross.start) {
      seen = true;
      EXPECT_EQ(d.packet, kRing + kRingSize - 5);
      EXPECT_LT(d.payload, kRing + 0x40) << "the payload address is back at the ring's base";
      EXPECT_GE(d.payload, kRing);
    }
  EXPECT_TRUE(seen);
}

TEST_F(Demux, TheCatchAllTakesEveryPacketNoEntryMatches) {
  const PsFixture& f = program_stream();
  if (!f.problem.empty()) GTEST_SKIP() << f.problem;
  const auto hp = host_packets(f.ps);
  // A catch-all without a callback first: the walk goes on to the next.
  demux(f.ps, static_cast<u32>(f.ps.size()), {with(kVideo, kVideoCb), with(kCatchAll, 0), with(kCatchAll, kOtherCb)});
  std::size_t video = 0, other = 0;
  for (const HostPacket& p : hp) (p.stream_id == 0xE0 ? video : other) += 1;
  std::size_t got_video = 0, got_other = 0;
  for (const Delivered& d : g_delivered) {
    if (d.callback == kVideoCb) ++got_video;
    if (d.callback == kOtherCb) {
      ++got_other;
      EXPECT_EQ(d.argument, 0xFFFFFFFF80000033u);
    }
  }
  EXPECT_EQ(got_video, video);
  EXPECT_EQ(got_other, other);
  EXPECT_GT(other, 0u);
}

TEST_F(Demux, HowFarTheResultGoes) {
  const PsFixture& f = program_stream();
  if (!f.problem.empty()) GTEST_SKIP() << f.problem;
  const auto hp = host_packets(f.ps);
  // The second video packet and the packet before it.
  std::size_t second = 0;
  for (std::size_t i = 0, n = 0; i < hp.size(); ++i)
    if (hp[i].stream_id == 0xE0 && ++n == 2) second = i;
  ASSERT_GT(second, 0u);
  const u32 all = static_cast<u32>(f.ps.size());
  struct Case {
    const char* what;
    u32 size;
    std::vector<u64> answers;
    bool video_only;
    u32 result;
    std::size_t calls;
  } cases[] = {
      // Nothing registered: every packet still moves the result on.
      {"no streams", all, {}, false, hp.back().end, 0},
      // The second callback says stop: the result ends before its packet.
      {"stop", all, {1, 0}, true, hp[second - 1].end, 2},
      // Data that ends inside a packet: that packet is not delivered.
      {"cut", hp[second].end - 1, {}, true, hp[second - 1].end, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    g_answers = k.answers;
    const harness::Outcome o =
        demux(f.ps, k.size, k.video_only ? std::vector<Stream>{with(kVideo, kVideoCb)} : std::vector<Stream>{});
    EXPECT_EQ(result(o), k.result);
    EXPECT_EQ(g_delivered.size(), k.calls);
  }
  // Data without a start code: nothing at all.
  std::vector<u8> junk(64, 0x55);
  const harness::Outcome o = demux(junk, 64, {with(kCatchAll, kOtherCb)});
  EXPECT_EQ(result(o), 0u);
  EXPECT_TRUE(g_delivered.empty());
  // demux: 5 and 3 around demux_ring: 24 and 10 around the reader's set-up
  // (143), 8 to find the catch-all, the pack and the packet test (11 each
  // with their peek), the end's test (5) and its pack test (13), 2 for each
  // jump between them, and 13 to return.
  EXPECT_EQ(o.cycles, 5u + (24 + 143 + 10 + 8 + 2 + 11 + 2 + 11 + 2 + 5 + 13 + 13) + 3);
}

// ---- the header parsers on small packets ---------------------------------------------

// Parses the header at kData with a reader that the reader's own set-up put
// there; the record is kRecord, with marks in the words a parse may keep.
harness::Setup parse_setup(u32 routine, const std::vector<u8>& d) {
  std::memcpy(ram(kData), d.data(), d.size());
  std::memset(ram(kData + d.size()), 0, 64);
  const harness::Outcome set_up = harness::run(kInit, harness::Mode::plain,
                                               harness::Setup{[](EeContext& c) {
                                                                put_context({});
                                                                c.gpr[sp].lo = kSp;
                                                                c.gpr[a0].lo = kReader;
                                                                c.gpr[a1].lo = kData;
                                                                c.gpr[a2].lo = 0;
                                                                c.gpr[a3].lo = 0xFFFFFFFF;
                                                              },
                                                              regions(), 100000, {{kReader, kReaderBytes}}});
  EXPECT_TRUE(set_up.finished);
  const std::vector<u8> reader(ram(kReader), ram(kReader) + 0x30);
  harness::Setup p{[reader](EeContext& c) {
                     std::memset(ram(kRecord), 0xEE, 0x30);
                     wr64(kRecord + 0x20, 0x1111111122222222);
                     std::memcpy(ram(kReader), reader.data(), reader.size());
                     c.gpr[sp].lo = kSp;
                     c.gpr[a0].lo = kReader;
                     c.gpr[a1].lo = kRecord;
                   },
                   regions(), 100000,
                   {{kReader, kReaderBytes}, {kRecord, routine == kPackHeader ? kPackRecordBytes : kPesRecordBytes}}};
  p.memory.push_back({ram(kData), 0x1000});
  return p;
}
harness::Outcome parse(u32 routine, const std::vector<u8>& d) {
  return harness::checked_run(routine, parse_setup(routine, d));
}
u64 consumed() { return rd64(kReader + 0x18); }

// What the reader's calls charge, refills aside (Reader tests: get 44,
// get_bit 42, peek 6), and 14 for each byte a refill loads: from a full
// buffer and without skip_bytes, one for each whole byte consumed.
constexpr u64 kGetCycles = 44, kGetBitCycles = 42, kPeekCycles = 6, kRefillByteCycles = 14;

TEST_F(Demux, PesTimeStampsAsTheFlagsSay) {
  struct Case {
    u32 flags;  // PTS_DTS_flags
    u64 pts, dts;
  } cases[] = {{2, 0x1FEDCBA98, ~0ull}, {3, 0x123456789, 0x0ABCDEF01}, {1, ~0ull, ~0ull}, {0, ~0ull, ~0ull}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.flags);
    Bits b;
    const u32 hlen = (k.flags & 2 ? 5 : 0) + (k.flags == 3 ? 5 : 0) + 2;  // two stuffing bytes
    b.bytes_of({0, 0, 1, 0xE0}).put(3 + hlen + 10, 16);
    b.put(2, 2).put(1, 2).put(0, 4).put(k.flags, 2).put(0, 6).put(hlen, 8);
    if (k.flags & 2) stamp(b, k.flags == 3 ? 3 : 2, k.pts);
    if (k.flags == 3) stamp(b, 1, k.dts);
    b.bytes_of({0xFF, 0xFF});
    for (int i = 0; i < 10; ++i) b.put(i, 8);
    const harness::Outcome o = parse(kPesHeader, b.bytes);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(rd64(kRecord), 0xE000000000u);
    EXPECT_EQ(rd32(kRecord + 8), 3 + hlen + 10);
    EXPECT_EQ(rd32(kRecord + 0xC), 1u);
    EXPECT_EQ(rd64(kRecord + 0x10), k.flags & 2 ? k.pts : ~0ull);
    EXPECT_EQ(rd64(kRecord + 0x18), k.flags == 3 ? k.dts : ~0ull);
    EXPECT_EQ(rd32(kRecord + 0x20), 8 * (9 + hlen));
    EXPECT_EQ(rd32(kRecord + 0x24), 10u);
    EXPECT_EQ(rd32(kRecord + 0x28), 0u);
    EXPECT_EQ(consumed(), 8u * b.bytes.size());
  }
}

TEST_F(Demux, PrivateStreamOneTakesItsFirstPayloadWordIntoTheKey) {
  Bits b;
  b.bytes_of({0, 0, 1, 0xBD}).put(0x800, 16).put(0x81, 8).put(0x80, 8).put(5, 8);
  stamp(b, 2, 90000);
  b.bytes_of({0x81, 0x02, 0x03, 0x04});
  while (b.bytes.size() < 6 + 0x800) b.put(0xA5, 8);
  const harness::Outcome o = parse(kPesHeader, b.bytes);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(rd64(kRecord), 0xBD81020304u);
  EXPECT_EQ(rd32(kRecord + 0x24), 0x7F8u);
  EXPECT_EQ(rd32(kRecord + 0x20), 8u * 14);
  EXPECT_EQ(rd64(kRecord + 0x10), 90000u);
  EXPECT_EQ(consumed(), 8u * (6 + 0x800));
}

// Nothing left of the payload (after the private word for private_stream_1):
// no skip_bytes call; from the payload's test to the return point after
// that call, the code charges 2 less (the call and its delay slot).
TEST_F(Demux, AnEmptyPayloadIsNotSkipped) {
  struct Case {
    u8 id;
    std::vector<u8> payload;
    u64 key;
    u64 skip_call;  // what the skip's call block charges
  } cases[] = {{0xE0, {}, 0xE000000000, 0},
               {0xE0, {7, 8, 9}, 0xE000000000, 2},
               {0xBD, {0x81, 2, 3, 4}, 0xBD81020304, 0},
               {0xBD, {0x81, 2, 3, 4, 5}, 0xBD81020304, 2}};
  u64 test_block = 0;  // the payload's test, as the empty payload charges it
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(k.id) << " " << k.payload.size());
    Bits b;
    b.bytes_of({0, 0, 1, k.id}).put(3 + static_cast<u32>(k.payload.size()), 16).put(0x80, 8).put(0, 8).put(0, 8);
    for (u8 x : k.payload) b.put(x, 8);
    const harness::Outcome o = parse(kPesHeader, b.bytes);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(rd64(kRecord), k.key);
    EXPECT_EQ(rd32(kRecord + 0x20), 8u * 9);
    EXPECT_EQ(rd32(kRecord + 0x24), k.payload.size());
    EXPECT_EQ(consumed(), 8u * b.bytes.size());
    const harness::OwnCycles own = harness::own_cycles(kPesHeader, 0x3F8D08, 0x3F8D1C, parse_setup(kPesHeader, b.bytes));
    if (test_block == 0) test_block = own.own;
    EXPECT_EQ(test_block, 3u);  // the length's copy, the test and its delay slot
    EXPECT_EQ(own.own, test_block + k.skip_call);
  }
}

// The optional fields' length comes from the table as an unsigned byte: a
// fixture length of 0x90 bits (18 bytes, not a length of the game's table)
// moves the position on by 0x90, exactly to the header's stated end.
TEST_F(Demux, TheOptionalFieldsLengthIsAnUnsignedByte) {
  Bits b;
  b.bytes_of({0, 0, 1, 0xE0}).put(3 + 0x12 + 5, 16).put(0x80, 8).put(0x02, 8).put(0x12, 8);  // the CRC flag alone
  for (int i = 0; i < 0x12; ++i) b.put(0xC0 + i, 8);
  for (int i = 0; i < 5; ++i) b.put(i + 1, 8);
  harness::Setup s = parse_setup(kPesHeader, b.bytes);
  const std::function<void(EeContext&)> base = s.init;
  s.init = [base](EeContext& c) {
    base(c);
    ram(kOptional)[1] = 0x90;
  };
  const harness::Outcome o = harness::checked_run(kPesHeader, s);
  put_tables();
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(rd64(kRecord), 0xE000000000u);
  EXPECT_EQ(rd32(kRecord + 0x20), 8u * (9 + 0x12));
  EXPECT_EQ(rd32(kRecord + 0x24), 5u);
  EXPECT_EQ(consumed(), 8u * b.bytes.size());
  // As with the table's own 16 bits and two bytes of the header, but for
  // the refill of those two bytes: the long read leaves a count below 0,
  // which the reader's unsigned test takes for a full buffer.
  Bits n;
  n.bytes_of({0, 0, 1, 0xE0}).put(3 + 2 + 5, 16).put(0x80, 8).put(0x02, 8).put(2, 8).put(0xAB, 8).put(0xCD, 8);
  for (int i = 0; i < 5; ++i) n.put(i + 1, 8);
  const harness::Outcome k = parse(kPesHeader, n.bytes);
  EXPECT_EQ(rd32(kRecord + 0x24), 5u);
  EXPECT_EQ(o.cycles + 2 * kRefillByteCycles, k.cycles);
}

TEST_F(Demux, PacketsWithoutTheStandardHeaderAreSkippedWhole) {
  // Cycles where nothing is left to skip (a skip_bytes loads the buffer
  // anew; 0: not asserted): 36 to the stream-id tests with three gets, then
  // 21 (two more tests, 0xBE's branch and the return) for a padding packet,
  // 3 fewer or more per test before or after it in the order 0xBC, 0xBE,
  // 0xF0, 0xF1, 0xF2, 0xF8, 0xFF, or 47 and a get of the first word for
  // private_stream_2.
  struct Case {
    u8 id;
    u32 length;
    u64 key;
    u64 cycles;
  } cases[] = {{0xBE, 0, 0xBE00000000, 36 + 21 + 3 * kGetCycles + 6 * kRefillByteCycles},
               {0xBE, 20, 0xBE00000000, 0},
               {0xBF, 12, 0xBFDEADBEEF, 0},
               {0xBF, 4, 0xBFDEADBEEF, 36 + 47 + 4 * kGetCycles + 10 * kRefillByteCycles},
               {0xBC, 0, 0xBC00000000, 36 + 18 + 3 * kGetCycles + 6 * kRefillByteCycles},
               {0xBC, 9, 0xBC00000000, 0},
               {0xF0, 0, 0xF000000000, 36 + 24 + 3 * kGetCycles + 6 * kRefillByteCycles},
               {0xF1, 5, 0xF100000000, 0},
               {0xF1, 0, 0xF100000000, 36 + 27 + 3 * kGetCycles + 6 * kRefillByteCycles},
               {0xF2, 7, 0xF200000000, 0},
               {0xF8, 0, 0xF800000000, 36 + 33 + 3 * kGetCycles + 6 * kRefillByteCycles},
               {0xF8, 2, 0xF800000000, 0},
               {0xFF, 3, 0xFF00000000, 0},
               {0xFF, 0, 0xFF00000000, 36 + 36 + 3 * kGetCycles + 6 * kRefillByteCycles}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(k.id) << " " << k.length);
    Bits b;
    b.bytes_of({0, 0, 1, k.id}).put(k.length, 16).bytes_of({0xDE, 0xAD, 0xBE, 0xEF});
    while (b.bytes.size() < 6 + k.length) b.put(0x5A, 8);
    const harness::Outcome o = parse(kPesHeader, b.bytes);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(rd64(kRecord), k.key);
    EXPECT_EQ(consumed(), 8u * (6 + k.length));
    EXPECT_EQ(rd64(kRecord + 0x10), ~0ull);
    EXPECT_EQ(rd64(kRecord + 0x18), ~0ull);
    // The payload words keep an earlier packet's values.
    EXPECT_EQ(rd64(kRecord + 0x20), 0x1111111122222222u);
    EXPECT_EQ(rd32(kRecord + 0x0C), 0xEEEEEEEEu);
    if (k.cycles != 0) {
      EXPECT_EQ(o.cycles, k.cycles);
    }
  }
}

TEST_F(Demux, OptionalFieldsAndTheExtensionAreSkipped) {
  // ESCR, ES_rate and CRC, then an extension with private data, a sequence
  // counter, P-STD buffer and a 3-byte second extension, then stuffing.
  const Bits b = every_field_packet();
  const u32 hlen = kEveryFieldHeaderBytes;
  const harness::Outcome o = parse(kPesHeader, b.bytes);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(rd64(kRecord + 0x10), 0x100000000u);
  EXPECT_EQ(rd32(kRecord + 0x20), 8 * (9 + hlen));
  EXPECT_EQ(rd32(kRecord + 0x24), 6u);
  EXPECT_EQ(consumed(), 8u * b.bytes.size());
}

TEST_F(Demux, APackHeaderInsideAPesExtensionEndsTheHeader) {
  Bits b;
  pack_in_extension(b, 40, 20);
  while (b.bytes.size() < 46) b.put(0, 8);
  const harness::Outcome o = parse(kPesHeader, b.bytes);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  // Reported (no context: through the print routine) and left mid-header.
  bool reported = false;
  for (const harness::StubCall& k : o.calls)
    for (u64 x : k.a) reported |= x == kMsgPackInPes;
  EXPECT_TRUE(reported);
  EXPECT_EQ(consumed(), 8u * 10);
}

TEST_F(Demux, APackHeaderWithStuffingAndASystemHeader) {
  Bits b;
  const u64 scr = 0x1A2B3C4D5;
  pack_header(b, scr, 0x123, 7);
  const u32 pack = static_cast<u32>(b.bytes.size());
  system_header(b);  // three stream entries
  const u32 end = static_cast<u32>(b.bytes.size());
  b.bytes_of({0, 0, 1, 0xE0, 0, 0});
  const harness::Outcome o = parse(kPackHeader, b.bytes);
  EXPECT_EQ(pack, 14u + 7u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(rd32(kRecord + 0), 0x123u);
  EXPECT_EQ(rd32(kRecord + 4), static_cast<u32>(scr));
  EXPECT_EQ(rd32(kRecord + 8), 1u);
  EXPECT_EQ(rd32(kRecord + 0xC), 1u);
  EXPECT_EQ(consumed(), 8u * end);
  // The pack header's own words: 107 with seven stuffing bytes (5 each), 5
  // more to call the system header's skip; seven gets, three get_bits and a
  // peek, then a get for each stuffing byte. The system header's skip: 51
  // with three entries (9 each), five gets and four peeks.
  const u64 pack_calls = 7 * kGetCycles + 3 * kGetBitCycles + kPeekCycles + 7 * kGetCycles;
  EXPECT_EQ(o.cycles, 112 + pack_calls + (51 + 5 * kGetCycles + 4 * kPeekCycles) + kRefillByteCycles * end);
  // Without the system header the pack header ends after its stuffing.
  b.bytes.resize(pack);
  b.bytes_of({0, 0, 1, 0xE0});
  const harness::Outcome alone = parse(kPackHeader, b.bytes);
  EXPECT_EQ(rd32(kRecord + 0xC), 0u);
  EXPECT_EQ(consumed(), 8u * pack);
  EXPECT_EQ(alone.cycles, 107 + pack_calls + kRefillByteCycles * pack);
}

// A pack header announced inside a PES extension ends that header early;
// the run goes on from where the parser stopped.
TEST_F(Demux, AfterAPackHeaderInAnExtensionTheRunGoesOn) {
  Bits b;
  pack_in_extension(b, 4, 1);
  const u32 second = static_cast<u32>(b.bytes.size());
  b.bytes_of({0, 0, 1, 0xE0}).put(3 + 5 + 4, 16).put(0x80, 8).put(0x80, 8).put(5, 8);
  stamp(b, 2, 12345);
  b.bytes_of({1, 2, 3, 4});
  const harness::Outcome o = demux(b.bytes, static_cast<u32>(b.bytes.size()), {with(kVideo, kVideoCb)});
  bool reported = false;
  for (const harness::StubCall& k : o.calls)
    for (u64 x : k.a) reported |= x == kMsgPackInPes;
  EXPECT_TRUE(reported);
  ASSERT_EQ(g_delivered.size(), 2u);
  EXPECT_EQ(g_delivered[0].packet, kData);
  EXPECT_EQ(g_delivered[1].packet, kData + second);
  EXPECT_EQ(g_delivered[1].payload, kData + second + 14);
  EXPECT_EQ(g_delivered[1].length, 4u);
  EXPECT_EQ(g_delivered[1].pts, 12345u);
  EXPECT_EQ(g_delivered[1].dts, ~0ull);
  EXPECT_EQ(result(o), b.bytes.size());
}

// ---- the entry sweep -----------------------------------------------------------------

TEST_F(Demux, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<U>({{kStreamKey, 0x3F8E48}});
  EXPECT_EQ(mine.size() - 1, 99u);
  // A short stream of one packet in the data, a reader on it in the frame
  // the demultiplexer uses and in the parsers' s0.
  const std::vector<u8> data = {0, 0, 1, 0xE0, 0, 8, 0x80, 0, 0, 1, 2, 3, 4, 5, 0, 0, 1, 0xB9};
  std::memcpy(ram(kData), data.data(), data.size());
  harness::Setup s{[](EeContext& c) {
                     put_context({with(kVideo, kVideoCb)});
                     g_delivered.clear();
                     c.gpr[sp].lo = kSp;
                     for (u32 r : {a0, s0, s7}) c.gpr[r].lo = kSp;
                     c.gpr[a1].lo = kData;
                     c.gpr[a2].lo = 18;
                     c.gpr[s1].lo = 1;
                     c.gpr[s3].lo = 1;  // loop counts of the parsers
                     c.gpr[s5].lo = 1;
                     c.gpr[s6].lo = kRecord;
                     c.gpr[fp].lo = kRecord + 0x40;
                     c.gpr[s4].lo = kRecord;
                     c.gpr[t1].lo = 1;  // the catch-all walk: one entry left at the table
                     c.gpr[t2].lo = kTable;
                     wr32(kKinds, 0);
                     std::memset(ram(kSp), 0, 0x200);
                     wr32(kSp + 0x08, kData);
                     wr32(kSp + 0x0C, kData);
                     wr32(kSp + 0x24, 0xFFFFFFFF);
                     wr32(kSp + 0x28, 0xFFFFFFFF);
                     wr32(kSp + 0xAC, 18 * 8);
                     wr32(kSp + 0xA4, kTable);
                   },
                   regions(), 20000,
                   // The records s4, s6 and fp name, the data a1 names, and the
                   // low 0x50 bytes the loop counts of 1 name when an entry
                   // takes them for pointers; the frames (0x150 the largest)
                   // are the scratch a0, s0 and s7 name.
                   {{kRecord, 0x100}, {kData, 0x40}, {0, 0x50}},
                   0x150};
  const auto failures = harness::sweep_entries<U>(mine, s);
  EXPECT_TRUE(harness::no_failures(failures));
  for (const auto& f : failures) ADD_FAILURE() << f;
}

}  // namespace
