// The memory-card client of unit 0x404000: binding and the version check,
// every request with its exact stub calls and request bytes (sent, refused
// while another is pending, refused unbound, failing in the RPC layer), the
// pending word through guest_card_sync, the end routines as the RPC layer
// runs them, the loop charges, the three harness modes and the entry sweep.
// Unit 0x400000 is the scripted RPC stand-in; the C-library routines it uses
// (units 0x40C000 and 0x410000) are host implementations that log too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "generated/helpers/ee_memory.h"
#include "generated/units/common/all_entries.h"
#include "generated/units/00404000/e_00404000.h"
#include "runtime/dispatch.h"
#include "runtime/memory.h"
#include "tests/generated/common/rpc_stub.h"
#include "tests/generated/common/unit_test.h"

// Runs the memory-card client's translated guest routines on the host and checks return value,
// stub calls, memory, saved registers and cycle count against hand-stated expectations. A test
// scripts the RPC stub, then hands a Setup to the harness, whose init rebuilds the same world of
// filled buffers before the test's own changes. Expected memory comes from an Image taken of that
// starting world and edited with what the routine should write; the library stubs here and the RPC
// stub append to one shared log, which is compared with Want records. RAM, the live context and
// that log are global, so expectations must be built before the run and results read before the
// next one. Tests that need several guest calls on the same state bypass the setup and drive the
// live context directly.
U10_RPC_STUB_UNIT()

namespace {

using namespace unit_test;
using harness::Span;
using U = kit::UnitInfo<0x404000>;
using rpc_stub::Call;

// Routines.
constexpr u32 kInit = 0x406560, kOpen = 0x4066E0, kOpenMode40 = 0x4067C8, kCall03 = 0x406800, kCall04 = 0x406890;
constexpr u32 kReadDone = 0x406920, kRead = 0x4069B0, kWrite = 0x406A88, kSync = 0x406BC0, kInfoDone = 0x406CB0;
constexpr u32 kGetInfo = 0x406D08, kCall0d = 0x406E50, kCopyReplyName = 0x406F38, kCall0c = 0x406FC0;
constexpr u32 kCall10 = 0x4070A8, kCall0f = 0x407138, kCall0a = 0x407210, kCall0e = 0x4072A0, kCall0eName = 0x4073F8;
constexpr u32 kCall11 = 0x4074F8, kCall12 = 0x407588;

// Library routines of other units.
constexpr u32 kMemcpy = 0x40F9B0, kPrintf = 0x40FB70, kStrlen = 0x41022C, kStrncpy = 0x410368;

// Guest data of the client.
constexpr u32 kClient = 0x1FCC8C0, kServerWord = 0x1FCC8E4, kInfoPtrs = 0x1FCC8E8, kInfo = 0x1FCC900;
// These areas lie in one stretch: kInfo + 0x40 is kShort, kShort + 0x30 is kRequest, kXfer + 0xC0
// is kNameReply and kNameReply + 0x1000 is kReply. A write past the end of one therefore lands in
// a neighbour or in a filled gap, where the image comparison sees it.
constexpr u32 kShort = 0x1FCC940, kRequest = 0x1FCC970, kXfer = 0x1FCCDC0, kNameReply = 0x1FCCE80;
// The pending word is far from the client's area, so Image does not hold it and the tests read it
// separately with rd32.
constexpr u32 kReply = 0x1FCDE80, kPending = 0x4F5798, kServerId = 0x80000400;
constexpr u32 kMsgBind = 0x5F41B0, kMsgVersion1 = 0x5F41C8, kMsgVersion2 = 0x5F41F0;
constexpr u32 kAreaStart = 0x1FCC8C0, kAreaEnd = 0x1FCDE90;  // every byte the client owns

// The caller's side.
constexpr u32 kSp = 0x1F0000;
// kInfoSrc is odd so that the 64-byte copy of call 0x0E is exercised from an unaligned source. The
// names are 0x800 bytes apart, which leaves room for the 1500-character name of the truncation
// test.
constexpr u32 kName = 0x100000, kName2 = 0x100800, kInfoSrc = 0x101001, kReadDst = 0x102000;
constexpr u32 kWriteSrc = 0x103000, kTable = 0x105000, kNameDst = 0x106000, kResults = 0x107000;
constexpr u32 kCallerStart = 0x100000, kCallerEnd = 0x108000;
// Not zero, so that a zero the client stores, such as a padding byte or a cleared field, differs
// from a byte it left alone.
constexpr u8 kFill = 0xEE;
constexpr u32 kBound = 0x00012340;  // a server address as the bind leaves it

// ---- what the routines may write ---------------------------------------------------------

const Span kPendingWord{kPending, 4};
const Span kServerWordSpan{kServerWord, 4};  // cleared when the versions do not fit
const Span kShortRecord{kShort, 0x30};
// 0x14 bytes of header words and a 0x400-byte name field, the same 0x414 that the requests pass as
// their send size.
const Span kRequestRecord{kRequest, 0x414};
const Span kCardInfo{kInfo, 64};
const Span kInfoPointers{kInfoPtrs, 12};

// The client's own data that the routine at `start` stores (its frame
// aside), with the caller's buffers it writes through its arguments: the
// end routines' destinations, sync's id and result words.
std::vector<Span> writes_of(u32 start, std::vector<Span> caller = {}) {
  // The switch gives only what the routine stores in the client's data; stores through pointer
  // arguments depend on the test, which passes them in as `caller`. A routine missing from the
  // switch gets no spans of its own, so a new request has to be added here.
  std::vector<Span> own;
  switch (start) {
    case kInit:
      own = {kServerWordSpan};
      break;
    case kOpen:
    case kOpenMode40:
    case kCall0d:
    case kCall0c:
    case kCall0f:
    case kCall12:
      own = {kPendingWord, kRequestRecord};
      break;
    case kCall0e:
    case kCall0eName:
      own = {kPendingWord, kRequestRecord, kCardInfo};
      break;
    case kCall03:
    case kCall04:
    case kRead:
    case kWrite:
    case kCall10:
    case kCall0a:
    case kCall11:
      own = {kPendingWord, kShortRecord};
      break;
    case kGetInfo:
      own = {kPendingWord, kShortRecord, kInfoPointers};
      break;
    case kSync:
      own = {kPendingWord};
      break;
    default:  // the end routines: the caller's buffers only
      break;
  }
  own.insert(own.end(), caller.begin(), caller.end());
  return own;
}

// ---- the C library of units 0x40C000 and 0x410000, on the host ------------------------

u8 gb(u32 a) { return static_cast<u8>(ee_load8(a)); }

// Stands in for every routine of a library unit. The call is logged and announced to the harness
// first, and only then is its effect carried out on guest memory, with the result in v0. A target
// other than the four known ones is logged but has no effect, so an unexpected call shows up in
// the log comparison.
template <u32 Base>
void library_enter(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<Base>;
  // Entry numbers start at 1 and run up to and including count. Any other number gives target 0,
  // which matches none of the routines below.
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  Call call{};
  call.target = target;
  call.depth = d;
  // Registers 4 to 11 are a0 to a3 and t0 to t3, the eight argument registers of this calling
  // convention.
  for (int i = 0; i < 8; ++i) call.arg[i] = c.gpr[4 + i].lo;
  rpc_stub::state().log.push_back(call);
  harness::stub_enter(c, target, d);
  const u32 p = static_cast<u32>(call.arg[0]), q = static_cast<u32>(call.arg[1]);
  const u32 n = static_cast<u32>(call.arg[2]);
  if (target == kStrncpy) {  // ISO strncpy: the source up to its zero, then zeros up to n
    bool ended = false;
    for (u32 i = 0; i < n; ++i) {
      // Once the zero has been seen the source is no longer read, so bytes behind a short name
      // cannot leak into the padding.
      const u8 b = ended ? 0 : gb(q + i);
      ended = ended || b == 0;
      ee_store8(p + i, b);
    }
    c.gpr[v0].lo = call.arg[0];
  } else if (target == kStrlen) {
    // The scan gives up at 0x10000 bytes, so a string without a terminator yields that length
    // instead of hanging the test.
    u32 len = 0;
    while (len < 0x10000 && gb(p + len) != 0) ++len;
    c.gpr[v0].lo = len;
  } else if (target == kMemcpy) {
    for (u32 i = 0; i < n; ++i) ee_store8(p + i, gb(q + i));
    c.gpr[v0].lo = call.arg[0];
  } else if (target == kPrintf) {
    // Nothing is formatted or printed. The tests recognise a message by its address in a0, taken
    // from the log.
    c.gpr[v0].lo = 0;
  }
}

}  // namespace

// The unit functions need external linkage, so they stand outside the unnamed namespace, which is
// closed above and opened again below.
void unit_0040c000(EeContext& c, u32 e, u32 d) { library_enter<0x40C000>(c, e, d); }
HARNESS_UNIT_STEP(0040c000)
void unit_00410000(EeContext& c, u32 e, u32 d) { library_enter<0x410000>(c, e, d); }
HARNESS_UNIT_STEP(00410000)

namespace {

// ---- expected stub calls ---------------------------------------------------------------

// A call as a test states it: its target and the arguments that matter
// (an RPC call: all eight and the end argument).
struct Want {
  u32 target;
  // Compared from a0 onwards, as far as the list reaches; registers beyond it may hold anything.
  // There are eight logged registers, so the list must not be longer than that.
  std::vector<u64> args;
  // The ninth argument, which no longer fits the registers and is taken from the stack. When left
  // empty it is not compared.
  std::optional<u32> sp0;
};

// The first eight values travel in registers and only end_arg goes through the stack, so it is
// kept apart in sp0. All nine are stated, since a wrong receive size or end routine would
// otherwise pass unnoticed.
Want rpc_call(u32 fn, u32 mode, u32 send, u32 size, u32 recv, u32 recv_size, u32 end, u32 end_arg) {
  return {rpc_stub::kRpcCall, {kClient, fn, mode, send, size, recv, recv_size, end}, end_arg};
}
// The form the card requests share: mode 1 returns once the request is sent, and a single 4-byte
// result word arrives at kReply later. Requests that need no work on completion leave the end
// routine and its argument at 0.
Want async_call(u32 fn, u32 record, u32 size, u32 end = 0, u32 end_arg = 0) {
  return rpc_call(fn, 1, record, size, kReply, 4, end, end_arg);
}

std::string describe(const std::vector<Call>& log) {
  std::ostringstream s;
  s << std::hex;
  for (const Call& c : log) {
    s << "\n  0x" << c.target << "(";
    for (int i = 0; i < 8; ++i) s << (i ? ", 0x" : "0x") << c.arg[i];
    s << ") sp0 0x" << c.sp0;
  }
  return s.str();
}

// Compares number, order, targets and stated arguments. The count comes first because the loop
// indexes the log by the expected position; on a mismatch the whole log is printed, as the cause
// is often an earlier call.
testing::AssertionResult calls_are(const std::vector<Want>& want) {
  const auto& log = rpc_stub::log();
  if (log.size() != want.size())
    return testing::AssertionFailure() << log.size() << " calls, " << want.size() << " expected:" << describe(log);
  for (std::size_t i = 0; i < want.size(); ++i) {
    const Call& got = log[i];
    bool same = got.target == want[i].target;
    for (std::size_t k = 0; same && k < want[i].args.size(); ++k) same = got.arg[k] == want[i].args[k];
    if (same && want[i].sp0) same = got.sp0 == *want[i].sp0;
    if (!same) return testing::AssertionFailure() << "call " << i << " differs:" << describe(log);
  }
  return testing::AssertionSuccess();
}

// ---- the world -----------------------------------------------------------------------------

// The bytes of the client's area and of the caller's buffers, for expected images.
struct Image {
  // Copies, not views, so an image keeps the old bytes while the guest changes RAM.
  std::vector<u8> area, caller;
  static Image now() {
    return {{ram(kAreaStart), ram(kAreaEnd)}, {ram(kCallerStart), ram(kCallerEnd)}};
  }
  // An address outside the caller's range is taken to be in the client's area without a check, so
  // it must lie in one of the two. The pending word at 0x4F5798 is in neither and must not be
  // passed.
  u8& at(u32 a) { return a >= kCallerStart && a < kCallerEnd ? caller[a - kCallerStart] : area[a - kAreaStart]; }
  void word(u32 a, u32 v) {
    // Little endian, as the guest stores words: 0x00012340 becomes the bytes 40 23 01 00.
    for (int i = 0; i < 4; ++i) at(a + i) = static_cast<u8>(v >> (8 * i));
  }
  // strncpy's result, n bytes at a from the string s.
  void name(u32 a, const std::string& s, u32 n) {
    // As with strncpy, a string of n characters or more leaves no terminator within the n bytes;
    // where the routine adds one, the caller of this helper writes it separately.
    for (u32 i = 0; i < n; ++i) at(a + i) = i < s.size() ? static_cast<u8>(s[i]) : 0;
  }
  // p usually points into guest RAM and is read now, so the source bytes must already be in place
  // and must not yet have been changed by the run.
  void bytes(u32 a, const u8* p, u32 n) {
    for (u32 i = 0; i < n; ++i) at(a + i) = p[i];
  }
};

std::string hex(u64 v) {
  std::ostringstream s;
  s << "0x" << std::hex << v;
  return s.str();
}

testing::AssertionResult memory_is(const Image& want) {
  // Compares the two regions whole and reports the first differing byte, so stray stores are found
  // as well as missing ones. Stores outside both regions are left to the harness's write spans.
  const Image got = Image::now();
  for (std::size_t i = 0; i < want.area.size(); ++i)
    if (got.area[i] != want.area[i])
      return testing::AssertionFailure() << "byte " << hex(kAreaStart + i) << " is " << hex(got.area[i])
                                         << ", expected " << hex(want.area[i]);
  for (std::size_t i = 0; i < want.caller.size(); ++i)
    if (got.caller[i] != want.caller[i])
      return testing::AssertionFailure() << "byte " << hex(kCallerStart + i) << " is " << hex(got.caller[i])
                                         << ", expected " << hex(want.caller[i]);
  return testing::AssertionSuccess();
}

std::string text_of(char first, u32 n) {
  std::string s;
  // The pattern repeats after 23 characters, a length that does not divide 16 or 1024, so a copy
  // displaced by such a step does not compare equal. Starting at 'a' it runs to 'w' and begins
  // again; it never contains a zero.
  for (u32 i = 0; i < n; ++i) s.push_back(static_cast<char>(first + i % 23));
  return s;
}
void put_text(u32 a, const std::string& s) {
  // Writes one byte more than the string has, for the terminator.
  std::memcpy(ram(a), s.data(), s.size());
  *ram(a + static_cast<u32>(s.size())) = 0;
}

const std::string kNameText = "save/slot-1.dat";
const std::string kName2Text = "icon.sys";
// A different value in each register shows a swapped restore, and nonzero upper halves show a save
// or restore of only 32 bits.
constexpr u64 kSaved[8] = {0x5050505050505050, 0x5151515151515151, 0x5252525252525252, 0x5353535353535353,
                           0x5454545454545454, 0x5555555555555555, 0x5656565656565656, 0x5757575757575757};

// A bound client with nothing pending, the caller's buffers filled.
void world(EeContext& c) {
  rpc_stub::clear_log();
  // The fills come before the individual values, since the server word lies inside the client's
  // area and the names inside the caller's. In the other order the fill would wipe them out.
  std::memset(ram(kAreaStart), kFill, kAreaEnd - kAreaStart);
  std::memset(ram(kCallerStart), 0xA5, kCallerEnd - kCallerStart);
  // The stack below the starting sp. The largest frame tested is 128 bytes, plus 16 when the
  // mode-0x40 open calls the plain one, so 0x200 covers them.
  std::memset(ram(kSp - 0x200), 0xCC, 0x200);
  // By default the client looks bound with nothing pending, the only state in which a request is
  // sent. Tests of init or of a refusal overwrite these two words afterwards.
  wr32(kServerWord, kBound);
  wr32(kPending, 0);
  put_text(kName, kNameText);
  put_text(kName2, kName2Text);
  for (u32 i = 0; i < 64; ++i) *ram(kInfoSrc + i) = static_cast<u8>(0x40 + i);
  // 48 patterned bytes are enough to recognise a write's head, which is at most 16 bytes long; the
  // bytes after them keep the buffer's fill.
  for (u32 i = 0; i < 48; ++i) *ram(kWriteSrc + i) = static_cast<u8>(0x80 + i);
  for (u32 r = 0; r < 8; ++r) c.gpr[s0 + r].lo = kSaved[r];
  c.gpr[sp].lo = kSp;
}

harness::Setup setup(std::vector<Span> writes, std::function<void(EeContext&)> more, u64 max_dispatches = 100000) {
  harness::Setup s;
  s.writes = std::move(writes);
  // The world is set first and `more` second, so a test can override any default. `more` is
  // captured by value because the harness calls init after this function has returned.
  s.init = [more](EeContext& c) {
    world(c);
    if (more) more(c);
  };
  // The client's area, the caller's buffers, the 0x40 bytes around the pending word and the stack
  // below sp: the places world fills or the client stores into.
  s.memory = {{ram(kAreaStart), kAreaEnd - kAreaStart},
              {ram(kCallerStart), kCallerEnd - kCallerStart},
              {ram(0x4F5780), 0x40},
              {ram(kSp - 0x200), 0x200}};
  s.max_dispatches = max_dispatches;
  return s;
}

// The image the world starts with, before any run.
Image start_image(const std::function<void(EeContext&)>& more = {}) {
  // Uses the same world and the same `more` that the later run's setup will apply. `more` must
  // therefore produce the same bytes each time, or the image will not match the state the run
  // starts from.
  harness::reset_run();
  world(ps2::live_context);
  if (more) more(ps2::live_context);
  return Image::now();
}

// s0 to s7 and sp belong to the caller, so a routine must give them back unchanged on every way
// out, refusals included.
void expect_saved_registers(const EeContext& c) {
  for (u32 r = 0; r < 8; ++r) EXPECT_EQ(c.gpr[s0 + r].lo, kSaved[r]) << "s" << r;
  EXPECT_EQ(c.gpr[sp].lo, kSp);
}

class Card : public testing::Test {
 protected:
  void SetUp() override {
    // The card's unit and the three it calls into. Static, so the records outlive SetUp.
    static const UnitRecord rec[] = {kit::record<U>(), kit::record<kit::UnitInfo<0x400000>>(),
                                     kit::record<kit::UnitInfo<0x40C000>>(), kit::record<kit::UnitInfo<0x410000>>()};
    register_units(rec, std::size(rec));
    harness::reset_run();
    rpc_stub::reset();
    // An asynchronous call returns once sent; its reply comes later.
    rpc_stub::script(rpc_stub::kRpcCall, rpc_stub::returns(0));
  }
};

// ---- the requests -------------------------------------------------------------------------

struct Request {
  const char* name;
  u32 start;
  u64 cycles;  // when sent, from the placed layout (the write: 8 a head byte)
  std::function<void(EeContext&)> args;
  u32 pending;                        // the id recorded once sent
  // Includes the library calls, so the list also fixes that, for example, a name is copied before
  // caches are written back and the request sent.
  std::vector<Want> calls;            // every stub call, in order
  std::function<void(Image&)> sends;  // what the routine writes besides the pending word
};

void name_field(Image& m, const std::string& s) {
  // strncpy is given 0x3FF bytes and may fill them all, so the last byte of the field, 0x14 +
  // 0x3FF = 0x413, is a separate store of zero.
  m.name(kRequest + 0x14, s, 0x3FF);
  m.at(kRequest + 0x413) = 0;
}

const Want kCopyName{kStrncpy, {kRequest + 0x14, kName, 0x3FF}, {}};

std::vector<Request> requests() {
  // The arguments differ within each row, so a value stored at the wrong offset of the record is
  // caught. Words a request does not set keep the fill and are sent like that.
  return {
      {"open", kOpen, 56,
       [](EeContext& c) {
         c.gpr[a0].lo = 0x11, c.gpr[a1].lo = 0x22, c.gpr[a2].lo = kName, c.gpr[a3].lo = 0x21;
       },
       2, {kCopyName, async_call(2, kRequest, 0x414)},
       [](Image& m) {
         name_field(m, kNameText);
         m.word(kRequest, 0x11), m.word(kRequest + 4, 0x22), m.word(kRequest + 8, 0x21);
       }},
      {"open_mode40", kOpenMode40, 67,
       [](EeContext& c) { c.gpr[a0].lo = 0x11, c.gpr[a1].lo = 0x22, c.gpr[a2].lo = kName, c.gpr[a3].lo = 0x21; },
       11, {kCopyName, async_call(2, kRequest, 0x414)},
       [](Image& m) {
         name_field(m, kNameText);
         // a3 holds 0x21 here too, but the routine replaces it by 0x40 before it goes through the
         // plain open. The call on the wire is number 2 and only the recorded id is 11; the 67
         // cycles are the open's 56 and 11 of its own.
         m.word(kRequest, 0x11), m.word(kRequest + 4, 0x22), m.word(kRequest + 8, 0x40);
       }},
      {"call_03", kCall03, 34, [](EeContext& c) { c.gpr[a0].lo = 0x13; }, 3, {async_call(3, kShort, 0x30)},
       [](Image& m) { m.word(kShort, 0x13); }},
      {"call_04", kCall04, 35,
       [](EeContext& c) { c.gpr[a0].lo = 0x14, c.gpr[a1].lo = 0x24, c.gpr[a2].lo = 0x34; }, 4,
       {async_call(4, kShort, 0x30)},
       [](Image& m) { m.word(kShort, 0x14), m.word(kShort + 0x10, 0x24), m.word(kShort + 0x14, 0x34); }},
      {"read", kRead, 53, [](EeContext& c) { c.gpr[a0].lo = 0x15, c.gpr[a1].lo = kReadDst, c.gpr[a2].lo = 0x123; }, 5,
       {{rpc_stub::kDcacheWriteback, {kReadDst, 0x123}, {}},
        {rpc_stub::kDcacheWriteback, {kXfer, 192}, {}},
        async_call(5, kShort, 0x30, kReadDone, kXfer)},
       [](Image& m) {
         // The destination is written back before the call because the data arrives behind the
         // cache. The transfer area, named at +0x1C, is handed to the end routine as its argument
         // too.
         m.word(kShort, 0x15), m.word(kShort + 0x18, kReadDst), m.word(kShort + 0xC, 0x123);
         m.word(kShort + 0x1C, kXfer);
       }},
      {"write", kWrite, 65 + 13 * 8,
       [](EeContext& c) { c.gpr[a0].lo = 0x16, c.gpr[a1].lo = kWriteSrc + 3, c.gpr[a2].lo = 40; }, 6,
       {{rpc_stub::kFlushCache, {0}, {}}, async_call(6, kShort, 0x30)},
       [](Image& m) {
         // The source 0x103003 is 13 bytes short of the boundary at 0x103010. Those 13 travel in
         // the record, and the other 40 - 13 = 27 are described by the aligned address.
         m.word(kShort, 0x16), m.word(kShort + 0xC, 27), m.word(kShort + 0x14, 13);
         m.word(kShort + 0x18, kWriteSrc + 0x10);
         // The head sits at +0x20 of the 0x30-byte record, which leaves it exactly 16 bytes.
         m.bytes(kShort + 0x20, ram(kWriteSrc + 3), 13);
       }},
      {"get_info", kGetInfo, 80,
       [](EeContext& c) {
         c.gpr[a0].lo = 0x17, c.gpr[a1].lo = 0x27, c.gpr[a2].lo = kResults, c.gpr[a3].lo = 0,
         c.gpr[t0].lo = kResults + 8;
       },
       1, {{rpc_stub::kDcacheWriteback, {kXfer, 192}, {}}, async_call(1, kShort, 0x30, kInfoDone, kXfer)},
       [](Image& m) {
         m.word(kShort + 4, 0x17), m.word(kShort + 8, 0x27), m.word(kShort + 0x1C, kXfer);
         // The flags stand in reverse order of the pointers: a2 sets +0x14, a3 sets +0x10 and t0
         // sets +0xC. a3 is null here, so its flag is stored as 0 and not left at the fill.
         m.word(kShort + 0x14, 1), m.word(kShort + 0x10, 0), m.word(kShort + 0xC, 1);
         m.word(kInfoPtrs, kResults), m.word(kInfoPtrs + 4, 0), m.word(kInfoPtrs + 8, kResults + 8);
       }},
      {"call_0d", kCall0d, 57,
       [](EeContext& c) {
         c.gpr[a0].lo = 0x18, c.gpr[a1].lo = 0x28, c.gpr[a2].lo = kName, c.gpr[a3].lo = 0x38, c.gpr[t0].lo = 3,
         c.gpr[t1].lo = kTable;
       },
       0x0D, {kCopyName, {rpc_stub::kDcacheWriteback, {kTable, 3 * 64}, {}}, async_call(0x0D, kRequest, 0x414)},
       [](Image& m) {
         name_field(m, kNameText);
         m.word(kRequest, 0x18), m.word(kRequest + 4, 0x28), m.word(kRequest + 8, 0x38);
         // Count and table address go into the record, while the table itself is written back
         // beforehand: 3 entries of 64 bytes, 192 in all.
         m.word(kRequest + 0xC, 3), m.word(kRequest + 0x10, kTable);
       }},
      {"call_0c", kCall0c, 57,
       [](EeContext& c) {
         c.gpr[a0].lo = 0x19, c.gpr[a1].lo = 0x29, c.gpr[a2].lo = kName, c.gpr[a3].lo = kNameDst;
       },
       0x0C,
       {kCopyName, {rpc_stub::kDcacheWriteback, {kNameReply, 0x400}, {}},
        async_call(0x0C, kRequest, 0x414, kCopyReplyName, kNameDst)},
       [](Image& m) {
         name_field(m, kNameText);
         // The record names the client's own reply buffer. The caller's destination is not sent;
         // it travels as the end argument, and kCopyReplyName copies the name there on completion.
         m.word(kRequest, 0x19), m.word(kRequest + 4, 0x29), m.word(kRequest + 0x10, kNameReply);
       }},
      {"call_10", kCall10, 35, [](EeContext& c) { c.gpr[a0].lo = 0x1A, c.gpr[a1].lo = 0x2A; }, 0x10,
       {async_call(0x10, kShort, 0x30)}, [](Image& m) { m.word(kShort + 4, 0x1A), m.word(kShort + 8, 0x2A); }},
      {"call_0f", kCall0f, 53, [](EeContext& c) { c.gpr[a0].lo = 0x1B, c.gpr[a1].lo = 0x2B, c.gpr[a2].lo = kName; },
       0x0F, {kCopyName, async_call(0x0F, kRequest, 0x414)},
       [](Image& m) {
         name_field(m, kNameText);
         // An explicit zero: the word would otherwise keep the fill, as +0xC and +0x10 do.
         m.word(kRequest, 0x1B), m.word(kRequest + 4, 0x2B), m.word(kRequest + 8, 0);
       }},
      {"call_0a", kCall0a, 34, [](EeContext& c) { c.gpr[a0].lo = 0x1C; }, 0x0A, {async_call(0x0A, kShort, 0x30)},
       [](Image& m) { m.word(kShort, 0x1C); }},
      {"call_0e", kCall0e, 84,
       [](EeContext& c) {
         c.gpr[a0].lo = 0x1D, c.gpr[a1].lo = 0x2D, c.gpr[a2].lo = kName, c.gpr[a3].lo = kInfoSrc,
         c.gpr[t0].lo = 0xFD;
       },
       0x0E, {kCopyName, {rpc_stub::kFlushCache, {0}, {}}, async_call(0x0E, kRequest, 0x414)},
       [](Image& m) {
         name_field(m, kNameText);
         // The 0xFD in t0 is masked before it is stored: bits 3 to 7 are dropped, which leaves 5.
         m.word(kRequest, 0x1D), m.word(kRequest + 4, 0x2D), m.word(kRequest + 8, 5);
         m.word(kRequest + 0x10, kInfo);
         m.bytes(kInfo, ram(kInfoSrc), 64);
       }},
      {"call_0e_name", kCall0eName, 62,
       [](EeContext& c) {
         c.gpr[a0].lo = 0x1E, c.gpr[a1].lo = 0x2E, c.gpr[a2].lo = kName, c.gpr[a3].lo = kName2;
       },
       0x0E,
       {kCopyName, {kStrncpy, {kInfo + 0x20, kName2, 0x20}, {}}, {rpc_stub::kFlushCache, {0}, {}},
        async_call(0x0E, kRequest, 0x414)},
       [](Image& m) {
         name_field(m, kNameText);
         m.word(kRequest, 0x1E), m.word(kRequest + 4, 0x2E), m.word(kRequest + 8, 0x10);
         m.word(kRequest + 0x10, kInfo);
         m.name(kInfo + 0x20, kName2Text, 0x20);
         // The second name gets all 0x20 bytes from strncpy, then its last byte is cleared, so at
         // most 31 characters remain and the record always ends in a zero.
         m.at(kInfo + 0x3F) = 0;
       }},
      {"call_11", kCall11, 35, [](EeContext& c) { c.gpr[a0].lo = 0x1F, c.gpr[a1].lo = 0x2F; }, 0x11,
       {async_call(0x11, kShort, 0x30)}, [](Image& m) { m.word(kShort + 4, 0x1F), m.word(kShort + 8, 0x2F); }},
      {"call_12", kCall12, 45, [](EeContext& c) { c.gpr[a0].lo = 0x20, c.gpr[a1].lo = 0x30, c.gpr[a2].lo = kName; },
       0x12, {kCopyName, async_call(0x12, kRequest, 0x414)},
       [](Image& m) {
         name_field(m, kNameText);
         // Only two header words are set, so +8 to +0x13 go out with the fill still in them.
         m.word(kRequest, 0x20), m.word(kRequest + 4, 0x30);
       }},
  };
}

TEST_F(Card, EveryRequestSendsItsRecordAndBecomesThePendingOne) {
  for (const Request& r : requests()) {
    SCOPED_TRACE(r.name);
    // The image has to be taken and edited before the run: some of the `sends` functions read the
    // caller's source bytes from RAM, which start_image has just filled.
    Image want = start_image(r.args);
    r.sends(want);
    const harness::Outcome o = harness::checked_run(r.start, setup(writes_of(r.start), r.args));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[v1].lo, 0u);
    EXPECT_TRUE(calls_are(r.calls));
    EXPECT_TRUE(memory_is(want));
    EXPECT_EQ(rd32(kPending), r.pending);
    expect_saved_registers(o.ctx);
    EXPECT_EQ(o.cycles, r.cycles);
    // The record was complete when it went out.
    const auto sent = rpc_stub::calls_to(rpc_stub::kRpcCall);
    ASSERT_EQ(sent.size(), 1u);
    const u32 rec = static_cast<u32>(sent[0].arg[3]), size = static_cast<u32>(sent[0].arg[4]);
    // The record lies wholly within the client's area, so its bytes are contiguous in the image
    // and can be taken as one range.
    const std::vector<u8> record(&want.at(rec), &want.at(rec) + size);
    EXPECT_TRUE(sent[0].sent == record);
  }
}

TEST_F(Card, ARequestIsRefusedWhileAnotherIsPendingOrTheClientIsUnbound) {
  // The pending id comes back as a signed 32-bit value, so 0xFFFFFFF0 is widened to
  // 0xFFFFFFFFFFFFFFF0. An unbound client answers -100.
  const struct {
    const char* what;
    u32 pending, server;
    u64 result;
  } refusals[] = {
      {"pending", 0x0C, kBound, 0x0C},
      {"pending, negative id", 0xFFFFFFF0u, kBound, sx(0xFFFFFFF0u)},
      {"unbound", 0, 0, sx(static_cast<u32>(-100))},
  };
  for (const Request& r : requests()) {
    u64 cycles[3] = {};
    for (const auto& f : refusals) {
      SCOPED_TRACE(std::string(r.name) + ", " + f.what);
      auto more = [&](EeContext& c) {
        r.args(c);
        // The two words are set after the arguments and after world, whose defaults would let the
        // request through.
        wr32(kPending, f.pending);
        wr32(kServerWord, f.server);
      };
      const Image want = start_image(more);
      const harness::Outcome o = harness::checked_run(r.start, setup(writes_of(r.start), more));
      EXPECT_EQ(o.ctx.gpr[v0].lo, f.result);
      // A refusal comes before any work: not even the name is copied, so the record of the request
      // still under way is left intact.
      EXPECT_TRUE(calls_are({}));
      EXPECT_TRUE(memory_is(want));
      EXPECT_EQ(rd32(kPending), f.pending);
      expect_saved_registers(o.ctx);
      // f is a reference into the array, so the pointer difference is the row number.
      cycles[&f - refusals] = o.cycles;
    }
    // Placed layout: either id refuses at the first test; unbound passes it
    // and refuses at the server test, 4 words on (its lui, lw, branch and slot).
    EXPECT_EQ(cycles[1], cycles[0]) << r.name;
    EXPECT_EQ(cycles[2], cycles[0] + 4) << r.name;
  }
}

TEST_F(Card, AFailedRpcCallIsHandedBackAndLeavesNothingPending) {
  rpc_stub::script(rpc_stub::kRpcCall, rpc_stub::returns(sx(static_cast<u32>(-2))));
  for (const Request& r : requests()) {
    SCOPED_TRACE(r.name);
    Image want = start_image(r.args);
    // The record is filled in and the call made just as on success; only the result and the
    // pending word differ. With the open failing, the mode-0x40 form does not record 11 either.
    r.sends(want);
    const harness::Outcome o = harness::checked_run(r.start, setup(writes_of(r.start), r.args));
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(-2)));
    EXPECT_TRUE(calls_are(r.calls));
    EXPECT_TRUE(memory_is(want));
    EXPECT_EQ(rd32(kPending), 0u);
  }
}

TEST_F(Card, ASecondRequestWithoutCompletionGetsTheFirstOnesNumber) {
  const harness::Setup s = setup(writes_of(kCall03), [](EeContext& c) {
    c.gpr[a0].lo = 0x13;
    wr32(kPending, 0);
  });
  harness::Outcome first = harness::checked_run(kCall03, s);
  ASSERT_EQ(first.ctx.gpr[v0].lo, 0u);
  ASSERT_EQ(rd32(kPending), 3u);
  // The pending word stays as the first request left it; the second sends nothing.
  rpc_stub::clear_log();
  // Drives the live context by hand, because a checked run would call init again and reset the
  // pending word that the first request left. ra is set to 0x1000, the return address the tests
  // use for the harness.
  EeContext& c = ps2::live_context;
  c.gpr[a0].lo = 0x1C;
  c.gpr[ra].lo = 0x1000;
  c.pc = kCall0a;
  harness::Outcome second;
  harness::drive(harness::Mode::plain, 1000, second, writes_of(kCall0a));
  ASSERT_TRUE(second.finished);
  EXPECT_EQ(c.gpr[v0].lo, 3u);
  EXPECT_TRUE(calls_are({}));
  // Both requests store their first argument at the same word, so 0x13 still standing there, and
  // not 0x1C, shows that the second did not touch the record.
  EXPECT_EQ(rd32(kShort), 0x13u);
}

TEST_F(Card, FramesSaveTheirRegistersWhereTheRoutinesSay) {
  // For kInit the frame starts at 0x1F0000 - 112 = 0x1EFF90, with s0 to s4 at 0x1EFFA0 to 0x1EFFE0
  // and ra at 0x1EFFF0.
  const struct {
    u32 start, frame, first, count, ra;  // s0.. from `first` in 16-byte steps
  } frames[] = {
      {kInit, 112, 0x10, 5, 0x60},   {kOpen, 128, 0x10, 6, 0x70},   {kCall03, 48, 0x10, 1, 0x20},
      {kCall04, 48, 0x10, 1, 0x20},  {kRead, 96, 0x10, 4, 0x50},    {kWrite, 80, 0x10, 3, 0x40},
      {kSync, 96, 0x00, 5, 0x50},    {kGetInfo, 96, 0x10, 4, 0x50}, {kCall0d, 112, 0x10, 5, 0x60},
      {kCopyReplyName, 64, 0x00, 3, 0x30}, {kCall0c, 112, 0x10, 5, 0x60}, {kCall10, 48, 0x10, 1, 0x20},
      {kCall0f, 112, 0x10, 5, 0x60}, {kCall0a, 48, 0x10, 1, 0x20},  {kCall0e, 80, 0x10, 3, 0x40},
      {kCall0eName, 112, 0x10, 5, 0x60}, {kCall11, 48, 0x10, 1, 0x20}, {kCall12, 80, 0x10, 3, 0x40},
  };
  rpc_stub::script(rpc_stub::kRpcBind, rpc_stub::bind_after(1, kBound));
  // Versions 0x205 and 0x206 are the lowest that init accepts, so it takes its normal way out. The
  // requests get the same answer with a result of 0.
  rpc_stub::script(rpc_stub::kRpcCall, rpc_stub::reply(rpc_stub::words({0, 0x205, 0x206})));
  for (const auto& f : frames) {
    SCOPED_TRACE(testing::Message() << std::hex << f.start);
    // sync stores the id and the result through a1 and a2, the name copy at a0.
    const std::vector<Span> caller = f.start == kSync            ? std::vector<Span>{{kReadDst, 4}, {kName, 4}}
                                     : f.start == kCopyReplyName ? std::vector<Span>{{kNameDst, 0x400}}
                                                                 : std::vector<Span>{};
    harness::checked_run(f.start, setup(writes_of(f.start, caller), [](EeContext& c) {
                           // One set of arguments serves all the routines. For sync the nonzero a0
                           // means poll, and as world leaves nothing pending it returns without
                           // asking the RPC layer.
                           c.gpr[a0].lo = kNameDst, c.gpr[a1].lo = kReadDst, c.gpr[a2].lo = kName,
                           c.gpr[a3].lo = kName2;
                           c.gpr[t1].lo = kTable;
                           // An empty reply name, since the fill puts no terminator in the buffer
                           // and the name copy would otherwise run to its full length.
                           wr32(kNameReply, 0);
                         }));
    const u32 base = kSp - f.frame;
    // The slots are read after the return: popping the frame only moves sp and leaves the saved
    // values in memory.
    for (u32 r = 0; r < f.count; ++r) EXPECT_EQ(rd64(base + f.first + 0x10 * r), kSaved[r]) << "s" << r;
    EXPECT_EQ(rd64(base + f.ra), 0x1000u);
  }
  // The mode-0x40 form keeps only ra, at the bottom of its 16 bytes.
  harness::checked_run(kOpenMode40, setup(writes_of(kOpenMode40), {}));
  EXPECT_EQ(rd64(kSp - 16), 0x1000u);
}

// The mode-0x40 open's own words: 4 to the call, the test 2, recording the
// request 2 when the open answers 0, the way out 3.
TEST_F(Card, OpenMode40RecordsRequest11OnlyWhenTheOpenAnswersZero) {
  const struct {
    const char* what;
    u32 pending, server;
    u64 result;
    u32 pending_after;
    u64 own;
  } cases[] = {
      {"sent", 0, kBound, 0, 11, 4 + 2 + 2 + 3},
      {"refused while pending", 0x0C, kBound, 0x0C, 0x0C, 4 + 2 + 3},
      {"refused unbound", 0, 0, sx(static_cast<u32>(-100)), 0, 4 + 2 + 3},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    auto more = [&](EeContext& c) {
      c.gpr[a0].lo = 0x11, c.gpr[a1].lo = 0x22, c.gpr[a2].lo = kName;
      wr32(kPending, k.pending);
      wr32(kServerWord, k.server);
    };
    // Counts only the cycles spent from kOpenMode40 up to kCall03, where the next routine begins,
    // so the plain open's share is left out. A sent request takes 11; a refused one skips the
    // recording and takes 9.
    const harness::OwnCycles r = harness::own_cycles(kOpenMode40, kOpenMode40, kCall03, setup(writes_of(kOpenMode40), more));
    EXPECT_TRUE(r.o.finished);
    EXPECT_EQ(r.o.ctx.gpr[v0].lo, k.result);
    EXPECT_EQ(rd32(kPending), k.pending_after);
    EXPECT_EQ(r.own, k.own);
  }
}

// A request, its completion by the IOP side and the end routine that the RPC
// layer then calls with the end argument, taken from the logged call.
TEST_F(Card, TheEndRoutineOfARequestFinishesItAsTheRpcLayerWould) {
  const struct {
    const char* what;
    u32 start;
    std::function<void(EeContext&)> args;
    std::function<void()> iop;            // what the server leaves in the transfer areas
    std::function<void(Image&)> results;  // what the end routine then stores
    std::vector<Span> stores;             // and where
  } cases[] = {
      {"read", kRead,
       [](EeContext& c) { c.gpr[a0].lo = 1, c.gpr[a1].lo = kReadDst + 5, c.gpr[a2].lo = 0x40; },
       [] {
         // The transfer area holds the two byte counts, then the two destinations, with head bytes
         // at +0x10 and tail bytes at +0x50. A head of 11 fits the destination 0x102005, whose
         // next 16-byte boundary is 0x102010.
         wr32(kXfer, 11), wr32(kXfer + 4, 6), wr32(kXfer + 8, kReadDst + 5), wr32(kXfer + 0xC, kReadDst + 0x3A);
         for (u32 i = 0; i < 11; ++i) *ram(kXfer + 0x10 + i) = static_cast<u8>(0x60 + i);
         for (u32 i = 0; i < 6; ++i) *ram(kXfer + 0x50 + i) = static_cast<u8>(0x70 + i);
       },
       [](Image& m) {
         m.bytes(kReadDst + 5, ram(kXfer + 0x10), 11);
         m.bytes(kReadDst + 0x3A, ram(kXfer + 0x50), 6);
       },
       {{kReadDst + 5, 11}, {kReadDst + 0x3A, 6}}},
      {"get_info", kGetInfo,
       [](EeContext& c) { c.gpr[a2].lo = kResults, c.gpr[a3].lo = kResults + 4, c.gpr[t0].lo = 0; },
       [] { wr32(kXfer, 0xAAAA), wr32(kXfer + 4, 0xBBBB), wr32(kXfer + 0x90, 0xCCCC); },
       [](Image& m) { m.word(kResults, 0xAAAA), m.word(kResults + 4, 0xBBBB); }, {{kResults, 8}}},
      {"call_0c", kCall0c, [](EeContext& c) { c.gpr[a2].lo = kName, c.gpr[a3].lo = kNameDst; },
       [] { put_text(kNameReply, "BESLES-00000"); },
       [](Image& m) { m.name(kNameDst, "BESLES-00000", 13); }, {{kNameDst, 13}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::checked_run(k.start, setup(writes_of(k.start), k.args));
    const auto sent = rpc_stub::calls_to(rpc_stub::kRpcCall);
    ASSERT_EQ(sent.size(), 1u);
    // Has to follow the request's run, whose init refills the transfer areas. The expected image
    // is taken after it, since `results` copies from what it left.
    k.iop();
    Image want = Image::now();
    k.results(want);
    rpc_stub::clear_log();
    EeContext& c = ps2::live_context;
    // Argument and address both come from the logged call, so a request that named the wrong end
    // routine or passed it the wrong argument fails here.
    c.gpr[a0].lo = sent[0].sp0;
    c.gpr[ra].lo = 0x1000;
    c.pc = static_cast<u32>(sent[0].arg[7]);
    harness::Outcome done;
    harness::drive(harness::Mode::plain, 1000, done, k.stores);
    ASSERT_TRUE(done.finished);
    EXPECT_TRUE(memory_is(want));
  }
}

// One request's life: refused companions while it is pending, polled while
// busy, waited for, and the next request accepted once it is done.
TEST_F(Card, OnlySyncEndsAPendingRequest) {
  rpc_stub::script(rpc_stub::kRpcCheckStatus, rpc_stub::returns_in_turn({1, 1, 0}));
  // Sync's id and result words, and the read's destination, as the caller's.
  auto call = [](u32 start, std::function<void(EeContext&)> args) {
    // The world is not rebuilt between calls, so the pending word, the records and the stub's
    // position in its scripted answers carry over from one to the next. Registers carry over too,
    // and ra and sp are set again each time.
    EeContext& c = ps2::live_context;
    args(c);
    c.gpr[ra].lo = 0x1000;
    c.gpr[sp].lo = kSp;
    c.pc = start;
    harness::Outcome o;
    harness::drive(harness::Mode::plain, 1000000, o, writes_of(start, {{kResults, 8}, {kReadDst, 8}}));
    EXPECT_TRUE(o.finished);
    return c.gpr[v0].lo;
  };
  world(ps2::live_context);
  EXPECT_EQ(call(kCall03, [](EeContext& c) { c.gpr[a0].lo = 7; }), 0u);
  // The read is turned away with 3, the id of the request still under way.
  EXPECT_EQ(call(kRead, [](EeContext& c) { c.gpr[a1].lo = kReadDst, c.gpr[a2].lo = 8; }), 3u);
  // Uses up the first busy answer: a poll returns 0 at once, gives the id and leaves the request
  // pending.
  EXPECT_EQ(call(kSync, [](EeContext& c) { c.gpr[a0].lo = 1, c.gpr[a1].lo = kResults, c.gpr[a2].lo = 0; }), 0u);
  EXPECT_EQ(rd32(kResults), 3u);
  EXPECT_EQ(rd32(kPending), 3u);
  wr32(kReply, 0x2A);
  // Waiting uses up the remaining answers, 1 and then 0. Only then does it return 1, hand over the
  // reply word and clear the pending word.
  EXPECT_EQ(call(kSync, [](EeContext& c) { c.gpr[a0].lo = 0, c.gpr[a1].lo = 0, c.gpr[a2].lo = kResults + 4; }), 1u);
  EXPECT_EQ(rd32(kResults + 4), 0x2Au);
  EXPECT_EQ(rd32(kPending), 0u);
  EXPECT_EQ(call(kSync, [](EeContext& c) { c.gpr[a0].lo = 0; }), sx(0xFFFFFFFFu));
  EXPECT_EQ(call(kCall0a, [](EeContext& c) { c.gpr[a0].lo = 8; }), 0u);
  EXPECT_EQ(rd32(kPending), 0x0Au);
  // The refused read never reached the RPC layer, so just calls 3 and 0x0A count. Of the three
  // status queries one is the poll's and two are the wait's; the sync with nothing pending asks
  // nothing.
  EXPECT_EQ(rpc_stub::calls_to(rpc_stub::kRpcCall).size(), 2u);
  EXPECT_EQ(rpc_stub::calls_to(rpc_stub::kRpcCheckStatus).size(), 3u);
}

TEST_F(Card, NamesAreCutTo1023AndSecondNamesTo31Characters) {
  // One below each limit, exactly at it, and beyond it. The exact lengths leave room for the
  // terminator alone.
  const struct {
    u32 name, second;  // lengths
  } lengths[] = {{1022, 30}, {1023, 31}, {1500, 40}};
  for (const auto& k : lengths) {
    const std::string name = text_of('a', k.name), second = text_of('A', k.second);
    auto more = [&](EeContext& c) {
      put_text(kName, name);
      put_text(kName2, second);
      c.gpr[a0].lo = 1, c.gpr[a1].lo = 2, c.gpr[a2].lo = kName, c.gpr[a3].lo = kName2;
      c.gpr[t0].lo = 1, c.gpr[t1].lo = kTable;
    };
    for (u32 start : {kOpen, kOpenMode40, kCall0d, kCall0c, kCall0f, kCall0e, kCall0eName, kCall12}) {
      SCOPED_TRACE(testing::Message() << std::hex << start << std::dec << ", " << k.name << " and " << k.second);
      harness::checked_run(start, setup(writes_of(start), more));
      const u32 kept = std::min(k.name, 0x3FFu);
      EXPECT_EQ(std::memcmp(ram(kRequest + 0x14), name.data(), kept), 0);
      // Everything after the kept characters must be zero up to the end of the field, so old
      // contents are never sent behind a shorter name.
      for (u32 i = kept; i < 0x400; ++i) ASSERT_EQ(*ram(kRequest + 0x14 + i), 0) << i;
      EXPECT_EQ(rd32(kRequest + 0x414), 0xEEEEEEEEu) << "past the record";
      if (start == kCall0eName) {
        const u32 kept2 = std::min(k.second, 31u);
        EXPECT_EQ(std::memcmp(ram(kInfo + 0x20), second.data(), kept2), 0);
        for (u32 i = kept2; i < 0x20; ++i) ASSERT_EQ(*ram(kInfo + 0x20 + i), 0) << i;
        // kShort directly follows the card information, so its first byte shows whether the second
        // name ran over.
        EXPECT_EQ(*ram(kShort), kFill) << "past the card information";
      }
    }
  }
}

TEST_F(Card, GetInfoFlagsTheWantedResultsAndKeepsTheirPointers) {
  // Pointers into RAM and into the kernel segment's view of it (bit 31 set).
  for (u32 seg : {0u, 0x80000000u})
  for (u32 mask = 0; mask < 8; ++mask) {
    SCOPED_TRACE(testing::Message() << mask << " segment " << std::hex << seg);
    // Mask 5, for example, gives the first and third pointers and a null second, which must yield
    // 1, 0 and 1 in the flags at +0x14, +0x10 and +0xC.
    auto ptr = [&](u32 i) -> u32 { return mask & (1u << i) ? seg | (kResults + 0x10 * i) : 0; };
    const harness::Outcome o = harness::checked_run(kGetInfo, setup(writes_of(kGetInfo), [&](EeContext& c) {
                                                      // Widened with sign, as the guest holds 32-bit
                                                      // values in 64-bit registers. A pointer with bit 31
                                                      // set is then negative, so only a test against zero,
                                                      // not one for greater than zero, flags it.
                                                      c.gpr[a2].lo = sx(ptr(0)), c.gpr[a3].lo = sx(ptr(1)),
                                                      c.gpr[t0].lo = sx(ptr(2));
                                                    }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(rd32(kShort + 0x14), (mask >> 0) & 1);
    EXPECT_EQ(rd32(kShort + 0x10), (mask >> 1) & 1);
    EXPECT_EQ(rd32(kShort + 0xC), (mask >> 2) & 1);
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(rd32(kInfoPtrs + 4 * i), ptr(i));
    EXPECT_EQ(o.cycles, 80u) << "placed layout: no branch on the pointers";
  }
}

// ---- the write's head ---------------------------------------------------------------------

TEST_F(Card, AWriteSendsTheBytesBeforeTheFirst16ByteBoundaryInTheRequest) {
  // Up to 16 bytes go whole into the request, aligned or not, with a null address and no rest.
  // Beyond that only the bytes before the boundary do: offset 15 and size 17 start at 0x10300F,
  // which gives a head of 1 and leaves 16 at 0x103010.
  const struct {
    u32 offset, size;
    u32 head, aligned, rest;  // +0x14, +0x18, +0xC
  } cases[] = {
      {3, 16, 16, 0, 0},                             // 16 bytes or fewer: all in the request
      {0, 16, 16, 0, 0},
      {0, 5, 5, 0, 0},
      {7, 0, 0, 0, 0},                               // nothing at all
      {0, 17, 0, kWriteSrc, 17},                     // aligned: no head, nothing copied
      {0, 40, 0, kWriteSrc, 40},
      {3, 40, 13, kWriteSrc + 0x10, 27},
      {15, 17, 1, kWriteSrc + 0x10, 16},
      {1, 100, 15, kWriteSrc + 0x10, 85},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << k.offset << ", size " << k.size);
    auto more = [&](EeContext& c) { c.gpr[a0].lo = 9, c.gpr[a1].lo = kWriteSrc + k.offset, c.gpr[a2].lo = k.size; };
    Image want = start_image(more);
    want.word(kShort, 9), want.word(kShort + 0x14, k.head), want.word(kShort + 0x18, k.aligned);
    want.word(kShort + 0xC, k.rest);
    want.bytes(kShort + 0x20, ram(kWriteSrc + k.offset), k.head);
    const harness::Outcome o = harness::checked_run(kWrite, setup(writes_of(kWrite), more));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_TRUE(memory_is(want));
  }
}

// A size with the top bit set is 16 bytes or fewer, compared signed: it goes
// whole into the request, whose copy then stops after its first byte, at the
// cost of a size of 1.
TEST_F(Card, AWriteOfANegativeSizeCopiesOneByte) {
  auto cycles = [](u32 size) {
    return harness::checked_run(
               kWrite, setup(writes_of(kWrite), [=](EeContext& c) { c.gpr[a1].lo = kWriteSrc, c.gpr[a2].lo = sx(size); }))
        .cycles;
  };
  for (u32 size : {0xFFFFFFFFu, 0x80000000u, 0xFFFFFFF0u}) {
    SCOPED_TRACE(testing::Message() << std::hex << size);
    auto more = [&](EeContext& c) {
      // Sixteen different bytes, so that a copy going on past the first one would show in the
      // record.
      for (u32 i = 0; i < 16; ++i) *ram(kWriteSrc + 3 + i) = static_cast<u8>(0x41 + i);
      c.gpr[a0].lo = 9, c.gpr[a1].lo = kWriteSrc + 3, c.gpr[a2].lo = sx(size);
    };
    Image want = start_image(more);
    // The size is stored unchanged as the head count, although only one byte is copied.
    want.word(kShort, 9), want.word(kShort + 0x14, size), want.word(kShort + 0x18, 0);
    want.word(kShort + 0xC, 0);
    want.bytes(kShort + 0x20, ram(kWriteSrc + 3), 1);
    const harness::Outcome o = harness::checked_run(kWrite, setup(writes_of(kWrite), more));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_TRUE(memory_is(want));
    EXPECT_EQ(*ram(kShort + 0x21), kFill) << "one byte only";
    // cycles(1) makes another run, which rebuilds memory and the live context, so it must come
    // after the checks on this run's memory.
    EXPECT_EQ(o.cycles, cycles(1));
  }
}

TEST_F(Card, TheHeadCopiesOfWriteAndReadEndCost8AByte) {
  auto write_cycles = [](u32 offset) {
    return harness::checked_run(
               kWrite,
               setup(writes_of(kWrite), [=](EeContext& c) { c.gpr[a1].lo = kWriteSrc + offset, c.gpr[a2].lo = 40; }))
        .cycles;
  };
  // Offset 1 has 15 bytes before the boundary and offset 15 has one. The rest of the path is the
  // same, so the difference is 14 copied bytes, 112 cycles.
  EXPECT_EQ(write_cycles(1) - write_cycles(15), (15u - 1u) * 8u);
  auto done_cycles = [](u32 head, u32 tail) {
    const std::vector<Span> dst = {{kReadDst, head}, {kReadDst + 64, tail}};
    return harness::checked_run(kReadDone, setup(writes_of(kReadDone, dst),
                                                 [=](EeContext& c) {
                                                   wr32(kXfer, head), wr32(kXfer + 4, tail), wr32(kXfer + 8, kReadDst),
                                                       wr32(kXfer + 0xC, kReadDst + 64);
                                                   c.gpr[a0].lo = kXfer;
                                                 }))
        .cycles;
  };
  // Each difference changes one count and keeps both above zero, so the fixed cost of entering a
  // copy cancels out: 4 more head bytes make 32 cycles, 8 more tail bytes 64.
  EXPECT_EQ(done_cycles(5, 1) - done_cycles(1, 1), 4u * 8u);
  EXPECT_EQ(done_cycles(1, 9) - done_cycles(1, 1), 8u * 8u);
}

// ---- the end routines ----------------------------------------------------------------------

TEST_F(Card, ReadDoneCopiesHeadAndTailThroughTheUncachedRecord) {
  // The counts are signed: 0 and -1 both skip their copy, and either copy can be skipped without
  // the other.
  const struct {
    i32 head, tail;
  } cases[] = {{3, 5}, {0, 5}, {3, 0}, {0, 0}, {-1, 2}, {16, 16}};
  // Setting bit 29 selects the uncached view of the same RAM, so both forms of the argument must
  // give the same result.
  for (u32 arg : {kXfer, kXfer | 0x20000000u})
    for (const auto& k : cases) {
      SCOPED_TRACE(testing::Message() << std::hex << arg << std::dec << " head " << k.head << " tail " << k.tail);
      auto more = [&](EeContext& c) {
        wr32(kXfer, static_cast<u32>(k.head)), wr32(kXfer + 4, static_cast<u32>(k.tail));
        wr32(kXfer + 8, kReadDst + 1), wr32(kXfer + 0xC, kReadDst + 0x101);
        for (u32 i = 0; i < 16; ++i) *ram(kXfer + 0x10 + i) = static_cast<u8>(0x10 + i);
        for (u32 i = 0; i < 16; ++i) *ram(kXfer + 0x50 + i) = static_cast<u8>(0x50 + i);
        c.gpr[a0].lo = arg;
      };
      Image want = start_image(more);
      if (k.head > 0) want.bytes(kReadDst + 1, ram(kXfer + 0x10), static_cast<u32>(k.head));
      if (k.tail > 0) want.bytes(kReadDst + 0x101, ram(kXfer + 0x50), static_cast<u32>(k.tail));
      // A skipped copy gets a span of length 0, so not a single byte may be stored at its
      // destination.
      const std::vector<Span> dst = {{kReadDst + 1, static_cast<u32>(std::max(k.head, 0))},
                                     {kReadDst + 0x101, static_cast<u32>(std::max(k.tail, 0))}};
      const harness::Outcome o = harness::checked_run(kReadDone, setup(writes_of(kReadDone, dst), more));
      EXPECT_TRUE(calls_are({}));
      EXPECT_TRUE(memory_is(want));
      // Placed layout: 5, 3 and 2 around the copies; 5 before each copy and 8 a byte.
      const auto copy = [](i32 n) -> u64 { return n > 0 ? 5 + 8 * static_cast<u64>(n) : 0; };
      // For head 3 and tail 5 this is 5 + 29 + 3 + 45 + 2 = 84 cycles; with both at 0 it is 10.
      EXPECT_EQ(o.cycles, 5 + copy(k.head) + 3 + copy(k.tail) + 2);
    }
}

TEST_F(Card, InfoDoneStoresOnlyTheWantedResults) {
  for (u32 mask = 0; mask < 8; ++mask) {
    SCOPED_TRACE(mask);
    auto more = [&](EeContext& c) {
      wr32(kXfer, 0x1111), wr32(kXfer + 4, 0x2222), wr32(kXfer + 0x90, 0x3333);
      for (u32 i = 0; i < 3; ++i) wr32(kInfoPtrs + 4 * i, mask & (1u << i) ? kResults + 0x10 * i : 0);
      c.gpr[a0].lo = kXfer;
    };
    Image want = start_image(more);
    const u32 values[3] = {0x1111, 0x2222, 0x3333};
    for (u32 i = 0; i < 3; ++i)
      if (mask & (1u << i)) want.word(kResults + 0x10 * i, values[i]);
    // Just the wanted words are allowed as writes, so a store through an unwanted slot is reported
    // even where it would not change memory.
    std::vector<Span> wanted;
    for (u32 i = 0; i < 3; ++i)
      if (mask & (1u << i)) wanted.push_back({kResults + 0x10 * i, 4});
    const harness::Outcome o = harness::checked_run(kInfoDone, setup(writes_of(kInfoDone, wanted), more));
    EXPECT_TRUE(memory_is(want));
    // Placed layout: 6, 3, 3 and 2 for the tests and the return, 2 a result stored.
    EXPECT_EQ(o.cycles, 14u + 2u * wanted.size());
  }
}

TEST_F(Card, CopyReplyNameCopiesAtMost1023CharactersAndTerminates) {
  // strlen is asked once to test the length and, if the name fits, a second time for the number to
  // copy. From 0x400 characters on, the fixed 0x3FF is used and the second call drops out.
  const struct {
    u32 length, copied, strlen_calls;
  } cases[] = {{0, 0, 2}, {9, 9, 2}, {0x3FE, 0x3FE, 2}, {0x3FF, 0x3FF, 2}, {0x400, 0x3FF, 1}, {0x500, 0x3FF, 1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.length);
    const std::string reply = text_of('0', k.length);
    auto more = [&](EeContext& c) {
      // Clears the buffer up to kReply, so the text below is terminated whatever its length.
      std::memset(ram(kNameReply), 0, 0x1000);
      std::memcpy(ram(kNameReply), reply.data(), reply.size());
      c.gpr[a0].lo = kNameDst;
    };
    Image want = start_image(more);
    want.name(kNameDst, reply, k.copied);
    want.at(kNameDst + k.copied) = 0;
    const harness::Outcome o =
        harness::checked_run(kCopyReplyName, setup(writes_of(kCopyReplyName, {{kNameDst, k.copied + 1}}), more));
    // 0x21FCCE80 is kNameReply with bit 29 set: the reply is read through the uncached view, as
    // the IOP side wrote it behind the cache.
    std::vector<Want> calls(k.strlen_calls, Want{kStrlen, {0x21FCCE80}, {}});
    calls.push_back({kMemcpy, {kNameDst, 0x21FCCE80, k.copied}, {}});
    EXPECT_TRUE(calls_are(calls));
    EXPECT_TRUE(memory_is(want));
    expect_saved_registers(o.ctx);
    // Placed layout: 8 to the test, 6 + 3 to the length's test, 2 + 1 for the
    // second strlen, 6 to the copy, 2 for the terminator, 6 to return.
    EXPECT_EQ(o.cycles, 8u + 6 + 3 + (k.strlen_calls == 2 ? 2 + 1 : 0) + 6 + 2 + 6);
  }
  // No destination: nothing at all.
  const Image want = start_image();
  // A null destination is noticed before the reply is looked at, so not even strlen is called: 8
  // to the test and 6 to return.
  const harness::Outcome o =
      harness::checked_run(kCopyReplyName, setup(writes_of(kCopyReplyName), [](EeContext& c) { c.gpr[a0].lo = 0; }));
  EXPECT_TRUE(calls_are({}));
  EXPECT_TRUE(memory_is(want));
  EXPECT_EQ(o.cycles, 8u + 6u);
}

// ---- guest_card_sync -------------------------------------------------------------------------

TEST_F(Card, SyncWaitsOrPollsAndClearsThePendingWordOnceDone) {
  const struct {
    const char* what;
    u32 mode, pending;
    std::vector<u64> busy;  // check-status answers in turn
    bool id_ptr, result_ptr;
    u64 result;
    u32 status_calls, pending_after;
    u64 cycles;
  } cases[] = {
      // Placed layout: the head 14 and the way out 9; 6 + 2 to ask and test the
      // mode; in wait mode 2 + 2 + 2 + 3 to ask again, then per busy answer a
      // countdown of 2 + 99999 x 7 + 2 + 3; after it 3 (+1 storing the id),
      // 2, and when done 3 (+2 storing the result).
      {"nothing pending", 0, 0, {0}, true, true, sx(0xFFFFFFFFu), 0, 0, 14 + 9},
      {"poll, busy", 1, 5, {1}, true, true, 0, 1, 5, 14 + 6 + 2 + 3 + 1 + 2 + 9},
      {"poll, done", 7, 5, {0}, true, true, 1, 1, 0, 14 + 6 + 2 + 3 + 1 + 2 + 3 + 2 + 9},
      {"wait, done at once", 0, 0x0C, {0}, true, true, 1, 1, 0, 14 + 6 + 2 + 2 + 3 + 1 + 2 + 3 + 2 + 9},
      {"wait, busy twice",
       0,
       0x0C,
       {1, 1, 0},
       true,
       true,
       1,
       3,
       0,
       14 + 6 + 2 + 2 + 2 + 2 + 3 + (2 + 99999 * 7 + 2 + 3) + 3 + 1 + 2 + 3 + 2 + 9},
      {"wait, no pointers", 0, 2, {1, 0}, false, false, 1, 2, 0, 14 + 6 + 2 + 2 + 2 + 2 + 3 + 3 + 2 + 3 + 9},
      {"poll, busy, no pointers", 1, 2, {1}, false, false, 0, 1, 2, 14 + 6 + 2 + 3 + 2 + 9},
      // Only an answer of 0 is done: a negative one is busy.
      {"poll, a negative answer", 1, 5, {sx(0x80000000u)}, true, true, 0, 1, 5, 14 + 6 + 2 + 3 + 1 + 2 + 9},
      {"wait, a negative answer once",
       0,
       0x0C,
       {sx(0xFFFFFFFFu), 0},
       true,
       true,
       1,
       2,
       0,
       14 + 6 + 2 + 2 + 2 + 2 + 3 + 3 + 1 + 2 + 3 + 2 + 9},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    rpc_stub::script(rpc_stub::kRpcCheckStatus, rpc_stub::returns_in_turn(k.busy));
    auto more = [&](EeContext& c) {
      wr32(kPending, k.pending);
      wr32(kReply, 0x7654);
      c.gpr[a0].lo = k.mode;
      c.gpr[a1].lo = k.id_ptr ? kResults : 0;
      c.gpr[a2].lo = k.result_ptr ? kResults + 4 : 0;
    };
    Image want = start_image(more);
    // The id is stored whenever a request is pending, busy or done; the reply word follows only
    // when it is done. With nothing pending neither pointer is written through.
    if (k.pending != 0 && k.id_ptr) want.word(kResults, k.pending);
    if (k.pending != 0 && k.result == 1 && k.result_ptr) want.word(kResults + 4, 0x7654);
    std::vector<Span> results;
    if (k.id_ptr) results.push_back({kResults, 4});
    if (k.result_ptr) results.push_back({kResults + 4, 4});
    // A wait with two busy answers counts down 99999 passes, which comes too close to the default
    // limit of 100000 dispatches.
    const harness::Outcome o = harness::checked_run(kSync, setup(writes_of(kSync, results), more, 1000000));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.result);
    EXPECT_TRUE(calls_are(std::vector<Want>(k.status_calls, Want{rpc_stub::kRpcCheckStatus, {kClient}, {}})));
    EXPECT_TRUE(memory_is(want));
    EXPECT_EQ(rd32(kPending), k.pending_after);
    expect_saved_registers(o.ctx);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Card, EachBusyAnswerInWaitModeCostsA99999PassCountdown) {
  auto cycles = [](std::vector<u64> busy) {
    rpc_stub::script(rpc_stub::kRpcCheckStatus, rpc_stub::returns_in_turn(busy));
    return harness::checked_run(kSync, setup(
                                           writes_of(kSync),
                                           [](EeContext& c) {
                                             wr32(kPending, 3);
                                             c.gpr[a0].lo = 0;
                                           },
                                           1000000))
        .cycles;
  };
  // Head 2, 99999 passes of 7, the call block 2 and the test after it 3.
  EXPECT_EQ(cycles({1, 1, 1, 0}) - cycles({1, 1, 0}), 2u + 99999u * 7u + 2u + 3u);
  // The first busy answer asks again at once: the branch to the call 2, the
  // call block 2 and the test after it 3.
  EXPECT_EQ(cycles({1, 0}) - cycles({0}), 2u + 2u + 3u);
}

// ---- guest_card_init ---------------------------------------------------------------------------

TEST_F(Card, InitBindsChecksTheVersionsAndGivesReplyWordZero) {
  // The three reply words are init's result and the two versions, which must be at least 0x205 and
  // 0x206. The versions are compared signed, so 0xFFFFFFFF counts as too old. A failed query
  // returns its own code less 100, -3 becoming -103, and prints nothing.
  const struct {
    const char* what;
    std::vector<u8> reply;
    u64 call_v0;
    u64 result;
    std::optional<u32> message;
    bool stays_bound;
    u64 cycles;
  } cases[] = {
      // Placed layout: 9 + 5 + 5 + 2 + 3 to bind and test the server word, 11
      // to the query and 2 to test it, 8 on the way out; then 4 and 5 for the
      // version tests and 1 to take reply word 0, or 2 to print and 3 to
      // clear the server word.
      {"versions new enough", rpc_stub::words({0x31, 0x205, 0x206}), 0, 0x31, {}, true, 24 + 11 + 2 + 4 + 5 + 1 + 8},
      {"first version too old", rpc_stub::words({0x31, 0x204, 0x300}), 0, sx(static_cast<u32>(-120)), kMsgVersion1,
       false, 24 + 11 + 2 + 4 + 2 + 2 + 3 + 8},
      {"first version negative", rpc_stub::words({0x31, 0xFFFFFFFFu, 0x300}), 0, sx(static_cast<u32>(-120)),
       kMsgVersion1, false, 24 + 11 + 2 + 4 + 2 + 2 + 3 + 8},
      {"second version too old", rpc_stub::words({0x31, 0x205, 0x205}), 0, sx(static_cast<u32>(-121)), kMsgVersion2,
       false, 24 + 11 + 2 + 4 + 5 + 2 + 3 + 8},
      {"second version negative", rpc_stub::words({0x31, 0x205, 0x80000000u}), 0, sx(static_cast<u32>(-121)),
       kMsgVersion2, false, 24 + 11 + 2 + 4 + 5 + 2 + 3 + 8},
      {"the query fails", {}, sx(static_cast<u32>(-3)), sx(static_cast<u32>(-103)), {}, false, 24 + 11 + 2 + 2 + 3 + 8},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    rpc_stub::script(rpc_stub::kRpcBind, rpc_stub::bind_after(1, kBound));
    rpc_stub::script(rpc_stub::kRpcCall, rpc_stub::reply(k.reply, k.call_v0));
    // Starts unbound, so that a server word of kBound afterwards can only have come from the bind.
    auto more = [](EeContext&) { wr32(kServerWord, 0); };
    const harness::Outcome o = harness::checked_run(kInit, setup(writes_of(kInit), more));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.result);
    std::vector<Want> calls = {{rpc_stub::kRpcInit, {0}, {}},
                               {rpc_stub::kRpcBind, {kClient, sx(kServerId), 0}, {}},
                               rpc_call(0xFE, 0, kShort, 0x30, kReply, 12, 0, 0)};
    if (k.message) calls.push_back({kPrintf, {*k.message}, {}});
    EXPECT_TRUE(calls_are(calls));
    EXPECT_EQ(rd32(kServerWord), k.stays_bound ? kBound : 0u);
    expect_saved_registers(o.ctx);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Card, InitBindsAgainAfterACountdownWhileTheServerIsMissing) {
  auto run = [](unsigned tries) {
    rpc_stub::script(rpc_stub::kRpcBind, rpc_stub::bind_after(tries, kBound));
    rpc_stub::script(rpc_stub::kRpcCall, rpc_stub::reply(rpc_stub::words({0x44, 0x205, 0x206})));
    // Three tries include two countdowns of 0xFFFFF passes, over two million in all, hence the
    // limit of 3000000 dispatches.
    const harness::Outcome o =
        harness::checked_run(kInit, setup(
                                        writes_of(kInit), [](EeContext&) { wr32(kServerWord, 0); }, 3000000));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x44u);
    EXPECT_EQ(rpc_stub::calls_to(rpc_stub::kRpcBind).size(), tries);
    EXPECT_EQ(rpc_stub::calls_to(rpc_stub::kRpcInit).size(), 1u);
    return o.cycles;
  };
  const u64 once = run(1), twice = run(2), thrice = run(3);
  // Per retry: the head 2, 0xFFFFF passes of 7, the bind block 5, the test of
  // its result 2 and of the server word 3.
  EXPECT_EQ(twice - once, 2u + 0xFFFFFu * 7u + 5u + 2u + 3u);
  // The second retry costs the same as the first, so the countdown starts again from its full
  // length each time.
  EXPECT_EQ(thrice - twice, twice - once);
}

TEST_F(Card, AFailedBindPrintsAndSpinsForEverYieldingAtEveryPass) {
  rpc_stub::script(rpc_stub::kRpcBind, rpc_stub::returns(sx(static_cast<u32>(-1))));
  auto run = [](u64 dispatches) {
    return harness::run(kInit, harness::Mode::forced_leave, setup(writes_of(kInit), {}, dispatches));
  };
  // Both limits are reached inside the loop, so the two runs differ only by ten passes of it.
  const harness::Outcome a = run(20), b = run(30);
  for (const harness::Outcome* o : {&a, &b}) {
    EXPECT_FALSE(o->finished);
    EXPECT_FALSE(o->halted);
    // This is the loop's entry 0x4065E8 with bit 0 set, a value no instruction address can have.
    EXPECT_EQ(o->ctx.pc, 0x4065E9u);
  }
  EXPECT_EQ(b.cycles - a.cycles, 10u * 7u);
  // world clears the log before each run, so these are the calls of the second run alone: however
  // long it spins, it binds once and prints once.
  EXPECT_TRUE(calls_are({{rpc_stub::kRpcInit, {0}, {}},
                         {rpc_stub::kRpcBind, {kClient, sx(kServerId), 0}, {}},
                         {kPrintf, {kMsgBind}, {}}}));
}

// ---- entries ------------------------------------------------------------------------------------

constexpr u32 kCardStart = 0x406560, kCardEnd = 0x407640;

TEST_F(Card, EveryRoutineOwnsTheEntriesOfItsRange) {
  std::vector<u32> mine;
  // Entry numbers start at 1, and number 0 has no address to look at. The front and back checks
  // below rely on the table being in address order.
  for (u32 e = 1; e <= U::count; ++e)
    if (U::addr[e] >= kCardStart && U::addr[e] < kCardEnd) mine.push_back(U::addr[e]);
  EXPECT_EQ(mine.size(), 72u);
  EXPECT_EQ(mine.front(), kInit);
  EXPECT_EQ(mine.back(), 0x407610u);
}

TEST_F(Card, TheEntrySweepEntersEveryCardEntry) {
  rpc_stub::script(rpc_stub::kRpcCall, rpc_stub::reply(rpc_stub::words({0, 0x205, 0x206})));
  rpc_stub::script(rpc_stub::kRpcBind, rpc_stub::bind_after(1, kBound));
  rpc_stub::script(rpc_stub::kRpcCheckStatus, rpc_stub::returns(0));
  // Number 0 is swept along with the routine's own entries.
  std::vector<u32> mine = {0};
  for (u32 e = 1; e <= U::count; ++e) {
    const u32 a = U::addr[e];
    // The endless loop and the return point that falls into it never end.
    if (a < kCardStart || a >= kCardEnd || a == 0x4065E4 || a == 0x4065E8) continue;
    mine.push_back(e);
  }
  // Registers that every entry can use: RAM pointers, small counts, a frame
  // whose saved ra returns to the harness. An entry may store into the
  // client's area, the pending word and the caller's buffers; through the
  // registers left 0 or small (the low 0x420 bytes), and with s0 = kClient
  // where its head left the pending word's base 0x4F0000 (also from 0).
  harness::Setup s = setup(
      {{kAreaStart, kAreaEnd - kAreaStart}, kPendingWord, {kCallerStart, kCallerEnd - kCallerStart}, {0, 0x420},
       {kClient + 0x5798, 4}, {0x5798, 4}},
      [](EeContext& c) {
        // Entries in the middle of a routine expect registers its head would have loaded, so each
        // gets a value that is usable as an address or as a small count.
        for (u32 r : {s0, s1, s3, s4, s5}) c.gpr[r].lo = kClient;
        c.gpr[s2].lo = 0;
        for (u32 r : {a1, a3, t1}) c.gpr[r].lo = kReadDst;
        c.gpr[a0].lo = kNameDst;
        c.gpr[a2].lo = 4;
        c.gpr[v0].lo = 0, c.gpr[v1].lo = 0;
        c.gpr[sp].lo = kSp - 0x80;
        // Each 16-byte slot of the made-up frame holds the return address, so an entry finds it
        // wherever its routine keeps ra. The s registers restored from there become 0x1000 as
        // well.
        for (u32 off = 0; off < 0x80; off += 0x10) wr64(kSp - 0x80 + off, 0x1000);
        // Entries of init behind the query read the versions straight from the reply area, where
        // the fill would be negative and count as too old.
        wr32(kReply + 4, 0x205), wr32(kReply + 8, 0x206);
        // Null result pointers, so the entries of the info end routine have nothing to store
        // through them.
        for (u32 i = 0; i < 3; ++i) wr32(kInfoPtrs + 4 * i, 0);
      },
      3000000);
  s.frame = 0x80;  // the frame made above the sp the entries start with
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(mine, s)));
}

TEST_F(Card, TheEndlessLoopEntriesStartAtTheirLabelsAndNeverReturn) {
  for (u32 a : {0x4065E4u, 0x4065E8u}) {
    SCOPED_TRACE(testing::Message() << std::hex << a);
    const harness::Outcome o = harness::run(a, harness::Mode::forced_leave, setup(writes_of(kInit), {}, 10));
    ASSERT_FALSE(harness::probes().empty());
    // The first probe shows where the run really started; the final pc alone could not tell the
    // two entries apart, since both end up in the same loop.
    EXPECT_EQ(harness::probes().front(), a);
    EXPECT_FALSE(o.finished);
    EXPECT_EQ(o.ctx.pc, 0x4065E9u);
  }
}

}  // namespace
