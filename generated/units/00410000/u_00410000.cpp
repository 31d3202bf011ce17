// Unit 0x410000-0x413FFF: the byte-string compare (continued from 0x40FFD4),
// copies and lengths, the heap's release side, stream output (write
// preparation, flushing, vector writes, buffers), formatted output with its
// floating-point conversions and the exact binary-to-decimal conversion, the
// locale routines and the write, close and seek wrappers. Routines not
// listed in ROUTINES answer as the dispatcher's miss.
//
// Words that no path reaches (filler after an unconditional transfer) carry
// no code here; the cycles of the straight-line blocks follow from the
// addresses as laid out below. t5 and t6 hold the 0x01 and 0x80 byte
// patterns of the zero-byte test (x - 0x01..) & ~x & 0x80...
//
// Placed, not read: the entries and loop costs are stated; the instructions
// outside the loops, and so the charge of each straight-line block, are
// placed. Charges outside the loops:
//   guest_strcmp   4 on entry, 2 into the quadword loop; its way out 5, then
//                  2 (return 0) or 2 (to the bytes); doubleword exits 2 and 2;
//                  the join 2, the byte loop's end 3
//   guest_strcpy   head 5, patterns 8, first quadword 11 (then 2), first
//                  doubleword 6, loop exits 2 and 1, return 2
//   guest_strlen   head 3, patterns 7, first quadword 11 (then 2), first
//                  doubleword 7 (then 2), loop exits 2 and 1, the zero byte 4,
//                  return 2
//   guest_strncpy  head 4, patterns 7; doubleword path 3 and 7 (then 2 to the
//                  bytes); quadword path 3, 10, 2, the step 4 and 9, then 2;
//                  1 out of the doubleword loop, 2 from the byte loop into the
//                  zero fill, each loop's last test 2, return 2
// The heap's release side and the stream output: the loop costs of
// guest_free_ctx's bin walk (7 a chunk passed), guest_fflush's write loop (13
// a round) and the segment loops of guest_stream_write_vector (7 a segment
// taken) are stated; every other charge is placed by the layout in the code:
//   guest_free_ctx        4 for a null block; lock call 7
//   guest_heap_trim_ctx   head 10, the division 15 and 3, the test 4
//   guest_stream_write_vector  head 15, then 5 (and 3 + 2 through the write
//                         preparation and 2), dispatch 5; per write of an
//                         unbuffered stream 2 + 8 + 2 + 5
//   the file wrappers     head 10, then 3, 3 and 1 on failure with the error
//                         word set, return 5
// Formatted output: the entries, the loop costs (15 a literal character
// besides the character routine, 10 a width or precision digit, 8 an octal,
// 14 a decimal and 10 a hexadecimal digit, 17 a pad round, 23 in the blank
// and 22 in the zero pads when the round fills the vector) and the frame are
// stated; the straight-line blocks between them are placed, and where the
// stated entries leave more words than the code here needs the words are
// executed as no-ops (the SLL zero fillers) so that each return point stays
// at its address.
// The floating-point printing (the engine's e, E, f, g and G, the formatter's
// digits and exponent, the quotient digit and the digit generator): the
// entries and the loop costs are stated (8 a padding byte, 13 an exponent
// digit and 7 a copied byte, 17 a zero run and 22 when it fills the vector;
// in the digit generator 8 a class step, 6 or 10 a power-of-ten step, 40, 20
// and 30 a digit of the three double paths, 7 a stripped zero, 6 a carry, 49
// or 53 and 16 a digit of the exact loops; 26 and 24 a word of the quotient
// digit's passes, 7 a trimmed word); the straight-line blocks are placed.
// Where two stated return points lie closer than the operations between
// them need, the operations share a word (the charges follow the addresses).
// The float_body test sits at 0x4112D8, after the precision zeroes; a
// number's layout follows it and returns from its comparison at 0x41131C.
// The one DIV guard of guest_format_exponent's digit loop is at 0x411DB4
// (a second guard at 0x411DD8 does not fit a 13-word loop).
// The quadword compare of guest_strcmp finds a0's terminator with PCEQB
// against zero, which flags exactly the bytes the zero-byte test flags and
// leaves the loop at its stated 11 per block.
#include "generated/units/common/all_entries.h"
#include "generated/units/00410000/e_00410000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"
#include "generated/helpers/twin_mark.h"
#include "generated/units/common/lib_file_wrapper.h"

using namespace ee_regs;

namespace {

// PCEQB rd, rs, rt: 0xFF in each byte where rs and rt agree, else 0.
inline void pceqb(EeContext& c, u32 rd, u32 rs, u32 rt) {
  u8 s[16], t[16], o[16];
  std::memcpy(s, &c.gpr[rs], 16);
  std::memcpy(t, &c.gpr[rt], 16);
  for (int i = 0; i < 16; ++i) o[i] = s[i] == t[i] ? 0xFF : 0;
  Reg128 r;
  std::memcpy(&r, o, 16);
  ee::wr128(c, rd, r.lo, r.hi);
}

// The zero-byte test of the quadword in x into rd (both halves ORed into
// the low doubleword); tmp is clobbered. t5, t6 hold the quadword patterns.
inline void zero_test16(EeContext& c, u32 rd, u32 x, u32 tmp) {
  ee::psubb(c, rd, x, t5);
  ee::pnor(c, tmp, zero, x);
  ee::pand(c, rd, rd, tmp);
  ee::pand(c, rd, rd, t6);
  ee::pcpyud(c, tmp, rd, rd);
  ee::or_(c, rd, rd, tmp);
}

// The same on the doubleword in x.
inline void zero_test8(EeContext& c, u32 rd, u32 x, u32 tmp) {
  ee::dsubu(c, rd, x, t5);
  ee::nor(c, tmp, x, zero);
  ee::and_(c, rd, rd, tmp);
  ee::and_(c, rd, rd, t6);
}

// The doubleword patterns in t5 and t6 (five words).
inline void byte_patterns(EeContext& c) {
  ee::lui(c, t5, 0x0101);
  ee::ori(c, t5, t5, 0x0101);
  ee::dsll32(c, t7, t5, 0);
  ee::or_(c, t5, t5, t7);
}

// ---- the heap's release side ---------------------------------------------------

constexpr u32 kHeapBins = 0x4F5A90, kHeapMap = 0x4F5A94, kHeapTop = 0x4F5A98;
constexpr u32 kHeapLrFwd = 0x4F5AA0, kHeapLrBack = 0x4F5AA4;
constexpr u32 kHeapTrimThreshold = 0x4F5E98, kHeapTopPad = 0x4F5EA0, kHeapBase = 0x4F5EA8;
constexpr u32 kHeapSizeWord = 0x4F5EC0;

inline u32 r32(const EeContext& c, u32 r) { return static_cast<u32>(c.gpr[r].lo); }
inline void set32(EeContext& c, u32 r, u32 v) { ee::wr(c, r, ee::sext32(v)); }
inline u32 chunk_size(u32 p) { return ee_load32(p + 4) & ~3u; }

inline u32 bin_index(u32 sz) {
  const u32 s9 = sz >> 9;
  if (s9 == 0) return sz >> 3;
  if (s9 <= 4) return 56 + (sz >> 6);
  if (s9 <= 20) return 91 + s9;
  if (s9 <= 84) return 110 + (sz >> 12);
  if (s9 <= 340) return 119 + (sz >> 15);
  if (s9 <= 1364) return 124 + (sz >> 18);
  return 126;
}

inline void unlink_chunk(u32 p) {
  const u32 fd = ee_load32(p + 8), bk = ee_load32(p + 12);
  ee_store32(fd + 12, bk);
  ee_store32(bk + 8, fd);
}

}  // namespace

namespace tu_00410000_layout {
// Blocks that hold more instructions than their words: stated work after a
// fixed return point with too few words before the next; each carries the
// words' charges.
[[maybe_unused]] inline constexpr kit::PlacedLayout kPlacedLayout[] = {
    {0x412228, "double_to_decimal: the shortest fast digits between the returns at 0x412968, 0x412974, "
               "0x412980 and 0x4129B4, 0x4129C0; the fixed fast digits between 0x412B9C, 0x412BA4 and "
               "0x412BB0, 0x412BBC, 0x412BC8; the exact path's set-up 0x412C94-0x412D07 before the return "
               "at 0x412D08; the digit loops' set-up 0x412FE0-0x41301F between the returns at 0x412FD8 "
               "and 0x413020"},
};

// Loads of the formatting engine whose LW and LWU (LB and LBU, LH and LHU)
// forms cannot differ: the word is an address (bit 31 clear), a count the
// engine bounds, or a value whose upper bits nothing reads; and compares of
// masked values and of the segment count (1 to 8 after its step).
[[maybe_unused]] inline constexpr kit::TwinMark kEngineTwinMarks[] = {
    {0x4106E0, 0x4106E4, kit::TwinKind::load, "the decimal-point text's address, bit 31 clear"},
    {0x4106E8, 0x4106EC, kit::TwinKind::load, "the stream's address, bit 31 clear"},
    {0x4106EC, 0x4106F0, kit::TwinKind::load, "the flags are only masked with ANDI"},
    {0x4106FC, 0x410700, kit::TwinKind::load, "the stream's address, bit 31 clear"},
    {0x410700, 0x410704, kit::TwinKind::load, "buf_base is only compared with 0"},
    {0x41071C, 0x410720, kit::TwinKind::load, "the stream's address, bit 31 clear"},
    {0x410720, 0x410724, kit::TwinKind::load, "the flags are only masked with ANDI"},
    {0x410734, 0x410738, kit::TwinKind::load, "the stream's address, bit 31 clear"},
    {0x410780, 0x410784, kit::TwinKind::load, "the format cursor, an address, bit 31 clear"},
    {0x41078C, 0x410790, kit::TwinKind::load, "the library state's address, bit 31 clear"},
    {0x410790, 0x410794, kit::TwinKind::load, "wide_char's address, bit 31 clear"},
    {0x410794, 0x410798, kit::TwinKind::load, "the format cursor, an address, bit 31 clear"},
    {0x41079C, 0x4107A0, kit::TwinKind::load, "mb_state's address, bit 31 clear"},
    {0x4107A8, 0x4107AC, kit::TwinKind::load, "the format cursor, an address, bit 31 clear"},
    {0x4107CC, 0x4107D0, kit::TwinKind::load, "the format cursor, an address, bit 31 clear"},
    {0x4107DC, 0x4107E0, kit::TwinKind::load, "pending is only added to and stored, or compared with 0"},
    {0x4107E0, 0x4107E4, kit::TwinKind::load, "seg_count is 0 to 8"},
    {0x410808, 0x41080C, kit::TwinKind::load, "the stream's address, bit 31 clear"},
    {0x41081C, 0x410820, kit::TwinKind::load, "count is only added to (ADDU) and stored (SW)"},
    {0x410830, 0x410834, kit::TwinKind::load, "the format cursor, an address, bit 31 clear"},
    {0x41085C, 0x410860, kit::TwinKind::load, "the format cursor, an address, bit 31 clear"},
    {0x410860, 0x410864, kit::TwinKind::load, "only the low byte is used (SLL 24, SRA 24)"},
    {0x41086C, 0x410870, kit::TwinKind::load, "the format cursor, an address, bit 31 clear"},
    {0x410890, 0x410894, kit::TwinKind::load, "a case's code address, bit 31 clear"},
    {0x4108A0, 0x4108A4, kit::TwinKind::load, "the sign byte is 0, 0x20, 0x2B or 0x2D"},
    {0x410900, 0x410904, kit::TwinKind::load, "the format cursor, an address, bit 31 clear"},
    {0x410904, 0x410908, kit::TwinKind::load, "from 0x80 both fail the range tests; only SB stores it"},
    {0x410928, 0x41092C, kit::TwinKind::load, "only the low byte is used (SLL 24, SRA 24)"},
    {0x410958, 0x41095C, kit::TwinKind::load, "the format cursor, an address, bit 31 clear"},
    {0x41095C, 0x410960, kit::TwinKind::load, "from 0x80 both fail the range tests; only SB stores it"},
    {0x4109A4, 0x4109A8, kit::TwinKind::load, "the format cursor, an address, bit 31 clear"},
    {0x4109B0, 0x4109B4, kit::TwinKind::load, "from 0x80 both fail the range tests; only SB stores it"},
    {0x4109F0, 0x4109F4, kit::TwinKind::load, "the format cursor, an address, bit 31 clear"},
    {0x4109F4, 0x4109F8, kit::TwinKind::load, "only compared with 'l' (0x6C)"},
    {0x410A3C, 0x410A40, kit::TwinKind::load, "the character is only stored back with SB"},
    {0x410B40, 0x410B44, kit::TwinKind::load, "the library state's address, bit 31 clear"},
    {0x410C44, 0x410C48, kit::TwinKind::load, "float_sign is 0 or 0x2D"},
    {0x410C78, 0x410C7C, kit::TwinKind::load, "the count's address, bit 31 clear"},
    {0x410C8C, 0x410C90, kit::TwinKind::load, "the count's address, bit 31 clear"},
    {0x410C98, 0x410C9C, kit::TwinKind::load, "the count's address, bit 31 clear"},
    {0x410D10, 0x410D14, kit::TwinKind::load, "the string's address, bit 31 clear"},
    {0x410F1C, 0x410F20, kit::TwinKind::load, "the digit table's address, bit 31 clear"},
    {0x410F28, 0x410F2C, kit::TwinKind::load, "the digit is only stored back with SB"},
    {0x410F88, 0x410F8C, kit::TwinKind::load, "the sign byte is 0, 0x20, 0x2B or 0x2D"},
    {0x410FE8, 0x410FEC, kit::TwinKind::load, "pending is only added to and stored, or compared with 0"},
    {0x410FEC, 0x410FF0, kit::TwinKind::load, "seg_count is 0 to 8"},
    {0x411020, 0x411024, kit::TwinKind::load, "the stream's address, bit 31 clear"},
    {0x41103C, 0x411040, kit::TwinKind::load, "pending is only added to and stored, or compared with 0"},
    {0x411040, 0x411044, kit::TwinKind::load, "seg_count is 0 to 8"},
    {0x411078, 0x41107C, kit::TwinKind::load, "the stream's address, bit 31 clear"},
    {0x41108C, 0x411090, kit::TwinKind::load, "the sign byte is 0, 0x20, 0x2B or 0x2D"},
    {0x4110BC, 0x4110C0, kit::TwinKind::load, "pending is only added to and stored, or compared with 0"},
    {0x4110C0, 0x4110C4, kit::TwinKind::load, "seg_count is 0 to 8"},
    {0x411128, 0x41112C, kit::TwinKind::load, "the stream's address, bit 31 clear"},
    {0x411144, 0x411148, kit::TwinKind::load, "field_len is only subtracted from (SUBU)"},
    {0x411178, 0x41117C, kit::TwinKind::load, "pending is only added to and stored, or compared with 0"},
    {0x41117C, 0x411180, kit::TwinKind::load, "seg_count is 0 to 8"},
    {0x4111AC, 0x4111B0, kit::TwinKind::load, "the stream's address, bit 31 clear"},
    {0x4111C8, 0x4111CC, kit::TwinKind::load, "pending is only added to and stored, or compared with 0"},
    {0x4111CC, 0x4111D0, kit::TwinKind::load, "seg_count is 0 to 8"},
    {0x411200, 0x411204, kit::TwinKind::load, "the stream's address, bit 31 clear"},
    {0x411240, 0x411244, kit::TwinKind::load, "pending is only added to and stored, or compared with 0"},
    {0x411244, 0x411248, kit::TwinKind::load, "seg_count is 0 to 8"},
    {0x411274, 0x411278, kit::TwinKind::load, "the stream's address, bit 31 clear"},
    {0x411290, 0x411294, kit::TwinKind::load, "pending is only added to and stored, or compared with 0"},
    {0x411294, 0x411298, kit::TwinKind::load, "seg_count is 0 to 8"},
    {0x4112C8, 0x4112CC, kit::TwinKind::load, "the stream's address, bit 31 clear"},
    {0x41132C, 0x411330, kit::TwinKind::load, "pending is only added to and stored, or compared with 0"},
    {0x411330, 0x411334, kit::TwinKind::load, "seg_count is 0 to 8"},
    {0x411364, 0x411368, kit::TwinKind::load, "the stream's address, bit 31 clear"},
    {0x41138C, 0x411390, kit::TwinKind::load, "the decimal-point text's address, bit 31 clear"},
    {0x411394, 0x411398, kit::TwinKind::load, "pending is only added to and stored, or compared with 0"},
    {0x411398, 0x41139C, kit::TwinKind::load, "seg_count is 0 to 8"},
    {0x4113C8, 0x4113CC, kit::TwinKind::load, "the stream's address, bit 31 clear"},
    {0x4113F8, 0x4113FC, kit::TwinKind::load, "pending is only added to and stored, or compared with 0"},
    {0x4113FC, 0x411400, kit::TwinKind::load, "seg_count is 0 to 8"},
    {0x41142C, 0x411430, kit::TwinKind::load, "the stream's address, bit 31 clear"},
    {0x411468, 0x41146C, kit::TwinKind::load, "pending is only added to and stored, or compared with 0"},
    {0x41146C, 0x411470, kit::TwinKind::load, "seg_count is 0 to 8"},
    {0x4114C8, 0x4114CC, kit::TwinKind::load, "the stream's address, bit 31 clear"},
    {0x4114D4, 0x4114D8, kit::TwinKind::load, "the decimal-point text's address, bit 31 clear"},
    {0x4114D8, 0x4114DC, kit::TwinKind::load, "pending is only added to and stored, or compared with 0"},
    {0x4114DC, 0x4114E0, kit::TwinKind::load, "seg_count is 0 to 8"},
    {0x41150C, 0x411510, kit::TwinKind::load, "the stream's address, bit 31 clear"},
    {0x411538, 0x41153C, kit::TwinKind::load, "pending is only added to and stored, or compared with 0"},
    {0x41153C, 0x411540, kit::TwinKind::load, "seg_count is 0 to 8"},
    {0x41156C, 0x411570, kit::TwinKind::load, "the stream's address, bit 31 clear"},
    {0x411590, 0x411594, kit::TwinKind::load, "pending is only added to and stored, or compared with 0"},
    {0x411594, 0x411598, kit::TwinKind::load, "seg_count is 0 to 8"},
    {0x4115C8, 0x4115CC, kit::TwinKind::load, "the stream's address, bit 31 clear"},
    {0x4115F4, 0x4115F8, kit::TwinKind::load, "pending is only added to and stored, or compared with 0"},
    {0x4115F8, 0x4115FC, kit::TwinKind::load, "seg_count is 0 to 8"},
    {0x411654, 0x411658, kit::TwinKind::load, "the stream's address, bit 31 clear"},
    {0x411688, 0x41168C, kit::TwinKind::load, "pending is only added to and stored, or compared with 0"},
    {0x41168C, 0x411690, kit::TwinKind::load, "seg_count is 0 to 8"},
    {0x4116BC, 0x4116C0, kit::TwinKind::load, "the stream's address, bit 31 clear"},
    {0x4116E0, 0x4116E4, kit::TwinKind::load, "pending is only added to and stored, or compared with 0"},
    {0x4116E4, 0x4116E8, kit::TwinKind::load, "seg_count is 0 to 8"},
    {0x411718, 0x41171C, kit::TwinKind::load, "the stream's address, bit 31 clear"},
    {0x411748, 0x41174C, kit::TwinKind::load, "pending is only added to and stored, or compared with 0"},
    {0x41174C, 0x411750, kit::TwinKind::load, "seg_count is 0 to 8"},
    {0x411798, 0x41179C, kit::TwinKind::load, "the stream's address, bit 31 clear"},
    {0x4117B4, 0x4117B8, kit::TwinKind::load, "pending is only added to and stored, or compared with 0"},
    {0x4117B8, 0x4117BC, kit::TwinKind::load, "seg_count is 0 to 8"},
    {0x4117EC, 0x4117F0, kit::TwinKind::load, "the stream's address, bit 31 clear"},
    {0x411838, 0x41183C, kit::TwinKind::load, "the digit is only stored back with SB"},
    {0x411854, 0x411858, kit::TwinKind::load, "pending is only added to and stored, or compared with 0"},
    {0x411858, 0x41185C, kit::TwinKind::load, "seg_count is 0 to 8"},
    {0x4118A8, 0x4118AC, kit::TwinKind::load, "the stream's address, bit 31 clear"},
    {0x4118D8, 0x4118DC, kit::TwinKind::load, "pending is only added to and stored, or compared with 0"},
    {0x4118DC, 0x4118E0, kit::TwinKind::load, "seg_count is 0 to 8"},
    {0x411928, 0x41192C, kit::TwinKind::load, "pending is only added to and stored, or compared with 0"},
    {0x41192C, 0x411930, kit::TwinKind::load, "seg_count is 0 to 8"},
    {0x41195C, 0x411960, kit::TwinKind::load, "the stream's address, bit 31 clear"},
    {0x411980, 0x411984, kit::TwinKind::load, "pending is only added to and stored, or compared with 0"},
    {0x411984, 0x411988, kit::TwinKind::load, "seg_count is 0 to 8"},
    {0x4119D0, 0x4119D4, kit::TwinKind::load, "seg_count is 0 to 8"},
    {0x4119E8, 0x4119EC, kit::TwinKind::load, "the stream's address, bit 31 clear"},
    {0x4119FC, 0x411A00, kit::TwinKind::load, "seg_count is 0 to 8"},
    {0x411A30, 0x411A34, kit::TwinKind::load, "the stream's address, bit 31 clear"},
    {0x411A4C, 0x411A50, kit::TwinKind::load, "field_len is only subtracted from (SUBU)"},
    {0x411A68, 0x411A6C, kit::TwinKind::load, "pending is only added to and stored, or compared with 0"},
    {0x411A6C, 0x411A70, kit::TwinKind::load, "seg_count is 0 to 8"},
    {0x411AA0, 0x411AA4, kit::TwinKind::load, "the stream's address, bit 31 clear"},
    {0x411ABC, 0x411AC0, kit::TwinKind::load, "pending is only added to and stored, or compared with 0"},
    {0x411AC0, 0x411AC4, kit::TwinKind::load, "seg_count is 0 to 8"},
    {0x411AFC, 0x411B00, kit::TwinKind::load, "the stream's address, bit 31 clear"},
    {0x411B1C, 0x411B20, kit::TwinKind::load, "count is only added to (ADDU) and stored (SW)"},
    {0x411B30, 0x411B34, kit::TwinKind::load, "the stream's address, bit 31 clear"},
    {0x411B50, 0x411B54, kit::TwinKind::load, "pending is only added to and stored, or compared with 0"},
    {0x411B58, 0x411B5C, kit::TwinKind::load, "the stream's address, bit 31 clear"},
    {0x411B70, 0x411B74, kit::TwinKind::load, "the stream's address, bit 31 clear"},
    {0x411B74, 0x411B78, kit::TwinKind::load, "the flags are only masked with ANDI"},
    {0x41100C, 0x411010, kit::TwinKind::compare, "seg_count + 1 is 1 to 8"},
    {0x41105C, 0x411060, kit::TwinKind::compare, "seg_count + 1 is 1 to 8"},
    {0x4110DC, 0x4110E0, kit::TwinKind::compare, "seg_count + 1 is 1 to 8"},
    {0x4111E8, 0x4111EC, kit::TwinKind::compare, "seg_count + 1 is 1 to 8"},
    {0x4112B0, 0x4112B4, kit::TwinKind::compare, "seg_count + 1 is 1 to 8"},
    {0x411768, 0x41176C, kit::TwinKind::compare, "seg_count + 1 is 1 to 8"},
    {0x4119A0, 0x4119A4, kit::TwinKind::compare, "seg_count + 1 is 1 to 8"},
    {0x4119D4, 0x4119D8, kit::TwinKind::compare, "seg_count + 1 is 1 to 8"},
    {0x411A18, 0x411A1C, kit::TwinKind::compare, "seg_count + 1 is 1 to 8"},
    {0x411A8C, 0x411A90, kit::TwinKind::compare, "seg_count + 1 is 1 to 8"},
    {0x411ADC, 0x411AE0, kit::TwinKind::compare, "seg_count + 1 is 1 to 8"},
    {0x410800, 0x410804, kit::TwinKind::compare, "seg_count + 1 is 1 to 8"},
    {0x41134C, 0x411350, kit::TwinKind::compare, "seg_count + 1 is 1 to 8"},
    {0x4113B4, 0x4113B8, kit::TwinKind::compare, "seg_count + 1 is 1 to 8"},
    {0x411488, 0x41148C, kit::TwinKind::compare, "seg_count + 1 is 1 to 8"},
    {0x4114F8, 0x4114FC, kit::TwinKind::compare, "seg_count + 1 is 1 to 8"},
    {0x4115B0, 0x4115B4, kit::TwinKind::compare, "seg_count + 1 is 1 to 8"},
    {0x411614, 0x411618, kit::TwinKind::compare, "seg_count + 1 is 1 to 8"},
    {0x411700, 0x411704, kit::TwinKind::compare, "seg_count + 1 is 1 to 8"},
    {0x4117D4, 0x4117D8, kit::TwinKind::compare, "seg_count + 1 is 1 to 8"},
    {0x411874, 0x411878, kit::TwinKind::compare, "seg_count + 1 is 1 to 8"},
    {0x4118F8, 0x4118FC, kit::TwinKind::compare, "seg_count + 1 is 1 to 8"},
    {0x410BCC, 0x410BD0, kit::TwinKind::load, "the digit count is 1 or more, far below 2^31"},
    {0x410BD4, 0x410BD8, kit::TwinKind::compare, "the digit count is 1 or more"},
    {0x410BF8, 0x410BFC, kit::TwinKind::load, "the digit count is 1 or more, far below 2^31"},
    {0x411374, 0x411378, kit::TwinKind::load, "a zero's point is 1"},
    {0x411378, 0x41137C, kit::TwinKind::load, "the digit count is 1 or more, far below 2^31"},
    {0x41137C, 0x411380, kit::TwinKind::compare, "a zero's point and digit count are both 1"},
    {0x4113D8, 0x4113DC, kit::TwinKind::load, "the digit count is 1 or more, far below 2^31"},
    {0x4115DC, 0x4115E0, kit::TwinKind::load, "the digit count is 1 or more, far below 2^31"},
    {0x4115E0, 0x4115E4, kit::TwinKind::load, "the point is above 0 on this path (BGTZ at 0x411458)"},
    {0x4115E4, 0x4115E8, kit::TwinKind::load, "the digit count is 1 or more, far below 2^31"},
    {0x4115E8, 0x4115EC, kit::TwinKind::compare, "the point is above 0 here and the digit count 1 or more"},
    {0x411664, 0x411668, kit::TwinKind::load, "the point is above 0 on this path (BGTZ at 0x411458)"},
    {0x411668, 0x41166C, kit::TwinKind::load, "the digit count is 1 or more, far below 2^31"},
    {0x411744, 0x411748, kit::TwinKind::load, "the point is above 0 on this path (BGTZ at 0x411458)"},
    {0x4117FC, 0x411800, kit::TwinKind::load, "the point is above 0 on this path (BGTZ at 0x411458)"},
    {0x411800, 0x411804, kit::TwinKind::load, "the digit count is 1 or more, far below 2^31"},
    {0x411810, 0x411814, kit::TwinKind::load, "the digit count is 1 or more, far below 2^31"},
    {0x411814, 0x411818, kit::TwinKind::compare, "the digit count is 1 or more"},
    {0x4118C4, 0x4118C8, kit::TwinKind::load, "the digit count is 1 or more, far below 2^31"},
    {0x4119CC, 0x4119D0, kit::TwinKind::load, "the exponent suffix's length is 4 or 5"},
    {0x410BA8, 0x410BAC, kit::TwinKind::compare, "the conversion character is e, E, f, g or G"},
    {0x4112E4, 0x4112E8, kit::TwinKind::compare, "the conversion character is e, E, f, g or G"},
    {0x410F90, 0x410F94, kit::TwinKind::compare, "the sign byte is 0, 0x20, 0x2B or 0x2D"},
    {0x411CA4, 0x411CA8, kit::TwinKind::load, "the first digit byte is only compared with '0' (0x30)"},
    {0x411CF0, 0x411CF4, kit::TwinKind::load, "the digits' end, an address, bit 31 clear"},
    {0x411CF4, 0x411CF8, kit::TwinKind::compare, "two addresses in the digit buffer, bit 31 clear"},
    {0x411D0C, 0x411D10, kit::TwinKind::load, "the digits' end, an address, bit 31 clear"},
    {0x411D10, 0x411D14, kit::TwinKind::compare, "two addresses in the digit buffer, bit 31 clear"},
    {0x411D20, 0x411D24, kit::TwinKind::load, "the digits' end, an address, bit 31 clear"},
    {0x411D84, 0x411D88, kit::TwinKind::compare, "the exponent's magnitude, made non-negative at 0x411D70, at most 400"},
    {0x411DB0, 0x411DB4, kit::TwinKind::muldiv, "the exponent's magnitude, made non-negative at 0x411D70, by 10"},
    {0x411E10, 0x411E14, kit::TwinKind::compare, "two addresses in the frame, bit 31 clear"},
    {0x410584, 0x410588, kit::TwinKind::load, "the flags are only masked with ANDI and stored back with SH"},
    {0x410598, 0x41059C, kit::TwinKind::load, "only stored back with SW"},
    {0x4105A0, 0x4105A4, kit::TwinKind::load, "only stored back with SW"},
    {0x4105A8, 0x4105AC, kit::TwinKind::load, "only stored back with SW"},
    {0x4105F4, 0x4105F8, kit::TwinKind::load, "the flags are only masked with ANDI"},
    {0x410604, 0x410608, kit::TwinKind::load, "the flags are only ORed and stored back with SH"},
    {0x410648, 0x41064C, kit::TwinKind::load, "the stream's state address or 0, bit 31 clear"},
    {0x410658, 0x41065C, kit::TwinKind::load, "the library state's address, bit 31 clear"},
    {0x410660, 0x410664, kit::TwinKind::load, "the set-up word is only compared with 0"},
    {0x410674, 0x410678, kit::TwinKind::load, "the stream's state address, bit 31 clear"},
    {0x4107B4, 0x4107B8, kit::TwinKind::load, "the wide character is only compared for equality with '%' (0x25)"},
    {0x411B10, 0x411B14, kit::TwinKind::load, "the field's length, a byte count within the 32 MB of RAM"},
    {0x41181C, 0x411820, kit::TwinKind::compare, "masked with ANDI just before"},
    {0x412E1C, 0x412E20, kit::TwinKind::compare, "masked with ANDI just before"},
    {0x410948, 0x41094C, kit::TwinKind::muldiv, "both operands are the zero register"},
    {0x410340, 0x410344, kit::TwinKind::load, "the byte is only tested for zero; v0 is written anew (SUBU) at the return"},
    {0x410B84, 0x410B88, kit::TwinKind::compare, "s7 is 'g' or 'G' here (the branches at 0x410B70 and 0x410B78), so the XOR is 0 or 0x20"},
    {0x410EDC, 0x410EE0, kit::TwinKind::compare, "the quotient of the unsigned 64-bit division by 10, below 2^61"},
    {0x410FE0, 0x410FE4, kit::TwinKind::compare, "the pad count is above 0 (BLEZ at 0x410FAC) and steps down by 16 only while above 16"},
    {0x411170, 0x411174, kit::TwinKind::compare, "the pad count is above 0 (BLEZ at 0x41114C) and steps down by 16 only while above 16"},
    {0x411238, 0x41123C, kit::TwinKind::compare, "the pad count is above 0 (BLEZ at 0x411218) and steps down by 16 only while above 16"},
    {0x411680, 0x411684, kit::TwinKind::compare, "the pad count is above 0 (BLEZ at 0x411670) and steps down by 16 only while above 16"},
    {0x411A60, 0x411A64, kit::TwinKind::compare, "the pad count is above 0 (BLEZ at 0x411A54) and steps down by 16 only while above 16"},
};

// Loads of the stream routines that cannot tell LW from LWU (LH from LHU):
// record fields that are addresses, flags that are only masked or ORed and
// stored back, and counts only added to, reduced or moved before a store.
[[maybe_unused]] inline constexpr kit::TwinMark kStreamTwinMarks[] = {
    {0x411E80, 0x411E84, kit::TwinKind::load, "the error word is only compared with 0 and stored back with SW"},
    {0x4139D0, 0x4139D4, kit::TwinKind::load, "buf_base is only tested against 0 (MOVZ)"},
    {0x413A1C, 0x413A20, kit::TwinKind::load, "a segment's length, a byte count within the 32 MB of RAM"},
    {0x413AA4, 0x413AA8, kit::TwinKind::load, "a segment's length, a byte count within the 32 MB of RAM"},
    {0x413BE4, 0x413BE8, kit::TwinKind::load, "a segment's length, a byte count within the 32 MB of RAM"},
    {0x413A34, 0x413A38, kit::TwinKind::compare, "a segment's length, a byte count within the 32 MB of RAM"},
    {0x413A94, 0x413A98, kit::TwinKind::load, "the room of a fully buffered or string stream, a byte count: non-negative"},
    {0x413AC4, 0x413AC8, kit::TwinKind::compare, "byte counts within the 32 MB of RAM: non-negative"},
    {0x413B10, 0x413B14, kit::TwinKind::compare, "two addresses in the stream's buffer, bit 31 clear"},
    {0x413B50, 0x413B54, kit::TwinKind::load, "buf_size, a byte count within the 32 MB of RAM"},
    {0x413B54, 0x413B58, kit::TwinKind::compare, "byte counts within the 32 MB of RAM: non-negative"},
    {0x413C28, 0x413C2C, kit::TwinKind::compare, "byte counts within the 32 MB of RAM: non-negative"},
    {0x411EB8, 0x411EBC, kit::TwinKind::load, "the stream's state address, bit 31 clear"},
    {0x411EC8, 0x411ECC, kit::TwinKind::load, "the library state's address, bit 31 clear"},
    {0x411ED0, 0x411ED4, kit::TwinKind::load, "the set-up word is only compared with 0"},
    {0x411EEC, 0x411EF0, kit::TwinKind::load, "the flags are only masked (ANDI) or ORed and stored back (SH)"},
    {0x411EF8, 0x411EFC, kit::TwinKind::load, "buf_base is an address, bit 31 clear"},
    {0x411F14, 0x411F18, kit::TwinKind::load, "extra_buf is an address, bit 31 clear"},
    {0x411F2C, 0x411F30, kit::TwinKind::load, "the stream's state address, bit 31 clear"},
    {0x411F34, 0x411F38, kit::TwinKind::load, "the flags are only masked (ANDI) or ORed and stored back (SH)"},
    {0x411F44, 0x411F48, kit::TwinKind::load, "buf_base is an address, bit 31 clear"},
    {0x411F4C, 0x411F50, kit::TwinKind::load, "the flags are only masked (ANDI) or ORed and stored back (SH)"},
    {0x411F58, 0x411F5C, kit::TwinKind::load, "buf_base is an address, bit 31 clear"},
    {0x411F60, 0x411F64, kit::TwinKind::load, "the flags are only masked (ANDI) or ORed and stored back (SH)"},
    {0x411F6C, 0x411F70, kit::TwinKind::load, "the flags are only masked (ANDI) or ORed and stored back (SH)"},
    {0x411F7C, 0x411F80, kit::TwinKind::load, "buf_size is only negated (SUBU) and stored with SW"},
    {0x411F98, 0x411F9C, kit::TwinKind::load, "buf_size is only moved (MOVN) and stored with SW"},
    {0x411FEC, 0x411FF0, kit::TwinKind::load, "only compared with 0 and stored back with SW"},
    {0x413418, 0x41341C, kit::TwinKind::load, "the library state's address, bit 31 clear"},
    {0x413434, 0x413438, kit::TwinKind::load, "the stream's state address, bit 31 clear"},
    {0x413440, 0x413444, kit::TwinKind::load, "the library state's address, bit 31 clear"},
    {0x413448, 0x41344C, kit::TwinKind::load, "the set-up word is only compared with 0"},
    {0x413450, 0x413454, kit::TwinKind::load, "the flags are only masked (ANDI) or ORed and stored back (SH)"},
    {0x413460, 0x413464, kit::TwinKind::load, "the flags are only masked (ANDI) or ORed and stored back (SH)"},
    {0x413464, 0x413468, kit::TwinKind::load, "buf_base is an address, bit 31 clear"},
    {0x413480, 0x413484, kit::TwinKind::load, "pos is an address, bit 31 clear"},
    {0x413484, 0x413488, kit::TwinKind::load, "the flags are only masked (ANDI) or ORed and stored back (SH)"},
    {0x4134A4, 0x4134A8, kit::TwinKind::load, "buf_size is only moved (MOVN) and stored with SW"},
    {0x4134B8, 0x4134BC, kit::TwinKind::load, "the cookie is an address, bit 31 clear"},
    {0x4134BC, 0x4134C0, kit::TwinKind::load, "write_fn is a code address, bit 31 clear"},
    {0x413700, 0x413704, kit::TwinKind::load, "a chunk's address, bit 31 clear"},
    {0x4137D0, 0x4137D4, kit::TwinKind::load, "a chunk's address, bit 31 clear"},
    {0x4139C8, 0x4139CC, kit::TwinKind::load, "the flags are only masked (ANDI) or ORed and stored back (SH)"},
    {0x4139DC, 0x4139E0, kit::TwinKind::load, "the flags are only masked (ANDI) or ORed and stored back (SH)"},
    {0x4139F0, 0x4139F4, kit::TwinKind::load, "the flags are only masked (ANDI) or ORed and stored back (SH)"},
    {0x413A00, 0x413A04, kit::TwinKind::load, "the segment array's address, bit 31 clear"},
    {0x413A18, 0x413A1C, kit::TwinKind::load, "a segment's address, bit 31 clear"},
    {0x413A40, 0x413A44, kit::TwinKind::load, "the cookie is an address, bit 31 clear"},
    {0x413A44, 0x413A48, kit::TwinKind::load, "write_fn is a code address, bit 31 clear"},
    {0x413A58, 0x413A5C, kit::TwinKind::load, "pending is only reduced (SUBU), stored and compared with 0"},
    {0x413A90, 0x413A94, kit::TwinKind::load, "the flags are only masked (ANDI) or ORed and stored back (SH)"},
    {0x413AA0, 0x413AA4, kit::TwinKind::load, "a segment's address, bit 31 clear"},
    {0x413AD4, 0x413AD8, kit::TwinKind::load, "pos is an address, bit 31 clear"},
    {0x413AE8, 0x413AEC, kit::TwinKind::load, "write_room is only reduced (SUBU) and stored with SW"},
    {0x413AF4, 0x413AF8, kit::TwinKind::load, "pos is an address, bit 31 clear"},
    {0x413B08, 0x413B0C, kit::TwinKind::load, "pos is an address, bit 31 clear"},
    {0x413B0C, 0x413B10, kit::TwinKind::load, "buf_base is an address, bit 31 clear"},
    {0x413B2C, 0x413B30, kit::TwinKind::load, "pos is an address, bit 31 clear"},
    {0x413B60, 0x413B64, kit::TwinKind::load, "the cookie is an address, bit 31 clear"},
    {0x413B64, 0x413B68, kit::TwinKind::load, "write_fn is a code address, bit 31 clear"},
    {0x413B88, 0x413B8C, kit::TwinKind::load, "pos is an address, bit 31 clear"},
    {0x413B98, 0x413B9C, kit::TwinKind::load, "write_room is only reduced (SUBU) and stored with SW"},
    {0x413BA4, 0x413BA8, kit::TwinKind::load, "pos is an address, bit 31 clear"},
    {0x413BB8, 0x413BBC, kit::TwinKind::load, "pending is only reduced (SUBU), stored and compared with 0"},
    {0x413BE0, 0x413BE4, kit::TwinKind::load, "a segment's address, bit 31 clear"},
    {0x413C34, 0x413C38, kit::TwinKind::load, "buf_size is only added to (ADDU)"},
    {0x413C40, 0x413C44, kit::TwinKind::load, "pos is an address, bit 31 clear"},
    {0x413C44, 0x413C48, kit::TwinKind::load, "buf_base is an address, bit 31 clear"},
    {0x413C74, 0x413C78, kit::TwinKind::load, "pos is an address, bit 31 clear"},
    {0x413CA8, 0x413CAC, kit::TwinKind::load, "write_fn is a code address, bit 31 clear"},
    {0x413CB0, 0x413CB4, kit::TwinKind::load, "the cookie is an address, bit 31 clear"},
    {0x413CE4, 0x413CE8, kit::TwinKind::load, "pos is an address, bit 31 clear"},
    {0x413D14, 0x413D18, kit::TwinKind::load, "pending is only reduced (SUBU), stored and compared with 0"},
    {0x413D2C, 0x413D30, kit::TwinKind::load, "the flags are only masked (ANDI) or ORed and stored back (SH)"},
    {0x413E3C, 0x413E40, kit::TwinKind::load, "the library state's address, bit 31 clear"},
    {0x413E90, 0x413E94, kit::TwinKind::load, "the error word is only compared with 0 and stored back with SW"},
    {0x413ED0, 0x413ED4, kit::TwinKind::load, "the flags are only masked (ANDI) or ORed and stored back (SH)"},
    {0x413F00, 0x413F04, kit::TwinKind::load, "the stream's state address, bit 31 clear"},
    {0x413F10, 0x413F14, kit::TwinKind::load, "the mode is only masked with ANDI 0xF000"},
    {0x413F28, 0x413F2C, kit::TwinKind::load, "seek_fn is a code address, bit 31 clear"},
    {0x413F44, 0x413F48, kit::TwinKind::load, "the flags are only masked (ANDI) or ORed and stored back (SH)"},
    {0x413F5C, 0x413F60, kit::TwinKind::load, "the flags are only masked (ANDI) or ORed and stored back (SH)"},
    {0x413F70, 0x413F74, kit::TwinKind::load, "the stream's state address, bit 31 clear"},
    {0x413F8C, 0x413F90, kit::TwinKind::load, "the flags are only masked (ANDI) or ORed and stored back (SH)"},
    {0x413FAC, 0x413FB0, kit::TwinKind::load, "the stream's state address, bit 31 clear"},
    {0x413FB4, 0x413FB8, kit::TwinKind::load, "the flags are only masked (ANDI) or ORed and stored back (SH)"},
    {0x413FE0, 0x413FE4, kit::TwinKind::load, "the flags are only masked (ANDI) or ORed and stored back (SH)"},
    {0x413FD8, 0x413FDC, kit::TwinKind::load, "the file number is not negative here: s2 is 1 only past the BLTZ at 0x413EFC on the same halfword"},
    {0x413F1C, 0x413F20, kit::TwinKind::compare, "the mode masked with ANDI 0xF000 and XORed with 0x2000: 0 to 0xF000 in steps of 0x1000"},
    {0x413C48, 0x413C4C, kit::TwinKind::compare, "buf_base and pos, two addresses, bit 31 clear"},
};

// Loads of the binary-to-decimal conversion that cannot tell LW from LWU or
// LB from LBU: frame words that are addresses or 0/1 flags, counts the
// routine bounds, and digit characters it wrote itself.
[[maybe_unused]] inline constexpr kit::TwinMark kDecimalTwinMarks[] = {
    {0x412270, 0x412274, kit::TwinKind::load, "digit_buf is an address or 0, bit 31 clear"},
    {0x412278, 0x41227C, kit::TwinKind::load, "digit_buf_class is a small size class"},
{0x4122C8, 0x4122CC, kit::TwinKind::load, "point_out is an address, bit 31 clear"},
    {0x4125C0, 0x4125C4, kit::TwinKind::compare, "the mode is 0 to 9 after the SLTIU 10 and MOVZ"},
    {0x412CA8, 0x412CAC, kit::TwinKind::compare, "conv_mode is 0 to 5 as stored at 0x4125D4 (SLTIU 10 and MOVZ, then 6-9 less 4)"},
    {0x4123EC, 0x4123F0, kit::TwinKind::compare, "on the subnormal path sig_bits + bin_exp + 1074 is the significand's bit count, 1 to 52"},
    {0x4125EC, 0x4125F0, kit::TwinKind::load, "a code address of the mode table, bit 31 clear"},
    {0x412688, 0x41268C, kit::TwinKind::compare, "the digit count is at least 1 here (the MOVN before)"},
    {0x4126AC, 0x4126B0, kit::TwinKind::compare, "the digit count is at least 1 and the class size positive"},
    {0x41276C, 0x412770, kit::TwinKind::shift, "j = k >> 4 for k > 0, shifted down towards 0: non-negative"},
    {0x4127A8, 0x4127AC, kit::TwinKind::shift, "-k for k < 0 on this path: positive"},
    {0x4127E4, 0x4127E8, kit::TwinKind::shift, "-k >> 4 for k < 0, shifted down towards 0: non-negative"},
    {0x412810, 0x412814, kit::TwinKind::load, "ilim is 0 to 14 on the fast path (SLTIU 15 at 0x4126E4)"},
    {0x412878, 0x41287C, kit::TwinKind::load, "ilim is 0 to 14 on the fast path (SLTIU 15 at 0x4126E4)"},
    {0x412990, 0x412994, kit::TwinKind::load, "ilim is 0 to 14 on the fast path (SLTIU 15 at 0x4126E4)"},
    {0x412A54, 0x412A58, kit::TwinKind::load, "ilim is 0 to 14 on the fast path (SLTIU 15 at 0x4126E4)"},
    {0x412AE8, 0x412AEC, kit::TwinKind::load, "ilim is 0 to 14 on the fast path (SLTIU 15 at 0x4126E4)"},
    {0x412998, 0x41299C, kit::TwinKind::compare, "a digit index and ilim, both 0 to 14 on the fast path"},
    {0x4122B8, 0x4122BC, kit::TwinKind::shift, "the double's sign bit is cleared at 0x4122B0 (DSLL, DSRL 1) when set"},
    {0x41239C, 0x4123A0, kit::TwinKind::shift, "the double's sign bit is cleared at 0x4122B0 (DSLL, DSRL 1) when set"},
    {0x4123A0, 0x4123A4, kit::TwinKind::shift, "the high word of |d|: bit 31 clear"},
    {0x4122F0, 0x4122F4, kit::TwinKind::load, "the text's fourth byte is only compared with 0"},
    {0x41203C, 0x412040, kit::TwinKind::load, "a big number's word count, a small positive count"},
    {0x412040, 0x412044, kit::TwinKind::load, "a big number's word count, a small positive count"},
    {0x412044, 0x412048, kit::TwinKind::compare, "two word counts, small and positive"},
    {0x41206C, 0x412070, kit::TwinKind::load, "only the low word is used (ADDIU, then DIVU)"},
    {0x4120AC, 0x4120B0, kit::TwinKind::muldiv, "only LO is read: MULT and MULTU give the same low word, and HI is not read after it"},
    {0x4120B8, 0x4120BC, kit::TwinKind::muldiv, "only LO is read: MULT and MULTU give the same low word, and HI is not read after it"},
    {0x4120BC, 0x4120C0, kit::TwinKind::shift, "a half-word times the digit (at most 9: S's top word is in [2^27, 2^28)) plus a carry stays below 2^21"},
    {0x4120C4, 0x4120C8, kit::TwinKind::shift, "a half-word times the digit (at most 9: S's top word is in [2^27, 2^28)) plus a carry stays below 2^21"},
    {0x412174, 0x412178, kit::TwinKind::shift, "a half-word plus a carry of at most 1 stays below 2^17"},
    {0x41217C, 0x412180, kit::TwinKind::shift, "a half-word plus a carry of at most 1 stays below 2^17"},
    {0x4120FC, 0x412100, kit::TwinKind::compare, "two addresses in S's words, bit 31 clear"},
    {0x4121B4, 0x4121B8, kit::TwinKind::compare, "two addresses in S's words, bit 31 clear"},
    {0x412124, 0x412128, kit::TwinKind::load, "a word of b, only compared with 0"},
    {0x4121CC, 0x4121D0, kit::TwinKind::load, "a word of b, only compared with 0"},
    {0x412C94, 0x412C98, kit::TwinKind::load, "the powers of two and five are made non-negative at 0x412564-0x4125B0 and only grow before this load"},
    {0x412C98, 0x412C9C, kit::TwinKind::load, "the powers of two and five are made non-negative at 0x412564-0x4125B0 and only grow before this load"},
    {0x412CF0, 0x412CF4, kit::TwinKind::load, "the powers of two and five are made non-negative at 0x412564-0x4125B0 and only grow before this load"},
    {0x412D18, 0x412D1C, kit::TwinKind::load, "the powers of two and five are made non-negative at 0x412564-0x4125B0 and only grow before this load"},
    {0x412D38, 0x412D3C, kit::TwinKind::load, "the powers of two and five are made non-negative at 0x412564-0x4125B0 and only grow before this load"},
    {0x412D48, 0x412D4C, kit::TwinKind::load, "the powers of two and five are made non-negative at 0x412564-0x4125B0 and only grow before this load"},
    {0x412D54, 0x412D58, kit::TwinKind::load, "the powers of two and five are made non-negative at 0x412564-0x4125B0 and only grow before this load"},
    {0x412DB0, 0x412DB4, kit::TwinKind::load, "the powers of two and five are made non-negative at 0x412564-0x4125B0 and only grow before this load"},
    {0x412DF0, 0x412DF4, kit::TwinKind::load, "the powers of two and five are made non-negative at 0x412564-0x4125B0 and only grow before this load"},
    {0x412E48, 0x412E4C, kit::TwinKind::load, "the powers of two and five are made non-negative at 0x412564-0x4125B0 and only grow before this load"},
    {0x412CE0, 0x412CE4, kit::TwinKind::compare, "m5 is a non-negative power count and the limit less one is held at 0 or more (MOVN)"},
    {0x412D30, 0x412D34, kit::TwinKind::compare, "both counts are above 0 here (the two BLEZ before)"},
    {0x4122E4, 0x4122E8, kit::TwinKind::load, "end_out is an address, bit 31 clear"},
    {0x412354, 0x412358, kit::TwinKind::load, "point_out is an address, bit 31 clear"},
    {0x412368, 0x41236C, kit::TwinKind::load, "end_out is an address, bit 31 clear"},
    {0x4123E0, 0x4123E4, kit::TwinKind::load, "sig_bits is 1 to 53"},
    {0x412564, 0x412568, kit::TwinKind::load, "sig_bits is 1 to 53"},
    {0x41269C, 0x4126A0, kit::TwinKind::load, "digit_buf_class is a small size class"},
    {0x4126B8, 0x4126BC, kit::TwinKind::load, "digit_buf_class is a small size class"},
    {0x4126F4, 0x4126F8, kit::TwinKind::load, "subnormal is 0 or 1"},
    {0x4127F0, 0x4127F4, kit::TwinKind::load, "k_unsure is 0 or 1"},
    {0x4128F4, 0x4128F8, kit::TwinKind::load, "left_to_right is 0 or 1"},
    {0x412AB4, 0x412AB8, kit::TwinKind::load, "a digit character the routine wrote, '0' to '9'"},
    {0x412ADC, 0x412AE0, kit::TwinKind::load, "digits_start is an address, bit 31 clear"},
    {0x412C20, 0x412C24, kit::TwinKind::load, "digits_start is an address, bit 31 clear"},
    {0x412C34, 0x412C38, kit::TwinKind::load, "a digit character the routine wrote, '0' to '9'"},
    {0x412C5C, 0x412C60, kit::TwinKind::load, "a digit character the routine wrote, '0' to '9'"},
    {0x412C70, 0x412C74, kit::TwinKind::load, "digits_start is an address, bit 31 clear"},
    {0x412CA4, 0x412CA8, kit::TwinKind::load, "conv_mode is 0 to 9 once normalised"},
    {0x412CAC, 0x412CB0, kit::TwinKind::load, "left_to_right is 0 or 1"},
    {0x412CB4, 0x412CB8, kit::TwinKind::load, "subnormal is 0 or 1"},
    {0x412CBC, 0x412CC0, kit::TwinKind::load, "sig_bits is 1 to 53"},
    {0x412D5C, 0x412D60, kit::TwinKind::load, "left_to_right is 0 or 1"},
    {0x412D70, 0x412D74, kit::TwinKind::load, "margin_high is an address, bit 31 clear"},
    {0x412D98, 0x412D9C, kit::TwinKind::load, "num is an address, bit 31 clear"},
    {0x412DA0, 0x412DA4, kit::TwinKind::load, "num is an address, bit 31 clear"},
    {0x412DC4, 0x412DC8, kit::TwinKind::load, "num is an address, bit 31 clear"},
    {0x412DD0, 0x412DD4, kit::TwinKind::load, "num is an address, bit 31 clear"},
    {0x412E54, 0x412E58, kit::TwinKind::load, "den is an address, bit 31 clear"},
    {0x412F10, 0x412F14, kit::TwinKind::load, "num is an address, bit 31 clear"},
    {0x412F2C, 0x412F30, kit::TwinKind::load, "den is an address, bit 31 clear"},
    {0x412F34, 0x412F38, kit::TwinKind::load, "k_unsure is 0 or 1"},
    {0x412F3C, 0x412F40, kit::TwinKind::load, "num is an address, bit 31 clear"},
    {0x412F44, 0x412F48, kit::TwinKind::load, "den is an address, bit 31 clear"},
    {0x412F54, 0x412F58, kit::TwinKind::load, "num is an address, bit 31 clear"},
    {0x412F68, 0x412F6C, kit::TwinKind::load, "left_to_right is 0 or 1"},
    {0x412F9C, 0x412FA0, kit::TwinKind::load, "conv_mode is 0 to 9 once normalised"},
    {0x412F74, 0x412F78, kit::TwinKind::load, "margin_high is an address, bit 31 clear"},
    {0x412FB4, 0x412FB8, kit::TwinKind::load, "den is an address, bit 31 clear"},
    {0x412FCC, 0x412FD0, kit::TwinKind::load, "num is an address, bit 31 clear"},
    {0x412FDC, 0x412FE0, kit::TwinKind::load, "digits_start is an address, bit 31 clear"},
    {0x413004, 0x413008, kit::TwinKind::load, "left_to_right is 0 or 1; conv_mode 0 to 9 once normalised"},
    {0x41301C, 0x413020, kit::TwinKind::load, "margin_high is an address, bit 31 clear"},
    {0x413024, 0x413028, kit::TwinKind::load, "margin_high is an address, bit 31 clear"},
    {0x413028, 0x41302C, kit::TwinKind::load, "power_of_two is 0 or 1"},
    {0x413044, 0x413048, kit::TwinKind::load, "margin_low is an address, bit 31 clear"},
    {0x413068, 0x41306C, kit::TwinKind::load, "margin_high is an address, bit 31 clear"},
    {0x41308C, 0x413090, kit::TwinKind::load, "num is an address, bit 31 clear"},
    {0x4130A0, 0x4130A4, kit::TwinKind::load, "margin_low is an address, bit 31 clear"},
    {0x4130A4, 0x4130A8, kit::TwinKind::load, "margin_high is an address, bit 31 clear"},
    {0x4130E8, 0x4130EC, kit::TwinKind::load, "margin_high is an address, bit 31 clear"},
    {0x4130FC, 0x413100, kit::TwinKind::load, "num is an address, bit 31 clear"},
    {0x413100, 0x413104, kit::TwinKind::load, "den is an address, bit 31 clear"},
    {0x413110, 0x413114, kit::TwinKind::load, "num is an address, bit 31 clear"},
    {0x413118, 0x41311C, kit::TwinKind::load, "margin_low is an address, bit 31 clear"},
    {0x413124, 0x413128, kit::TwinKind::load, "den is an address, bit 31 clear"},
    {0x41312C, 0x413130, kit::TwinKind::load, "margin_high is an address, bit 31 clear"},
    {0x413140, 0x413144, kit::TwinKind::load, "num is an address, bit 31 clear"},
    {0x4131C0, 0x4131C4, kit::TwinKind::load, "num is an address, bit 31 clear"},
    {0x4131E0, 0x4131E4, kit::TwinKind::load, "den is an address, bit 31 clear"},
    {0x41326C, 0x413270, kit::TwinKind::load, "num is an address, bit 31 clear"},
    {0x413280, 0x413284, kit::TwinKind::load, "num is an address, bit 31 clear"},
    {0x413284, 0x413288, kit::TwinKind::load, "den is an address, bit 31 clear"},
    {0x4132AC, 0x4132B0, kit::TwinKind::load, "num is an address, bit 31 clear"},
    {0x4132C4, 0x4132C8, kit::TwinKind::load, "den is an address, bit 31 clear"},
    {0x4132E4, 0x4132E8, kit::TwinKind::load, "digits_start is an address, bit 31 clear"},
    {0x4132F8, 0x4132FC, kit::TwinKind::load, "a digit character the routine wrote, '0' to '9'"},
    {0x413324, 0x413328, kit::TwinKind::load, "a digit character the routine wrote, '0' to '9'"},
    {0x41333C, 0x413340, kit::TwinKind::load, "a digit character the routine wrote, '0' to '9'"},
    {0x413358, 0x41335C, kit::TwinKind::load, "den is an address, bit 31 clear"},
    {0x413364, 0x413368, kit::TwinKind::load, "margin_high is an address, bit 31 clear"},
    {0x41336C, 0x413370, kit::TwinKind::load, "margin_low is an address, bit 31 clear"},
    {0x413388, 0x41338C, kit::TwinKind::load, "margin_high is an address, bit 31 clear"},
    {0x413394, 0x413398, kit::TwinKind::load, "num is an address, bit 31 clear"},
    {0x4133AC, 0x4133B0, kit::TwinKind::load, "point_out is an address, bit 31 clear"},
    {0x4133B4, 0x4133B8, kit::TwinKind::load, "end_out is an address, bit 31 clear"},
    {0x4133C4, 0x4133C8, kit::TwinKind::load, "digits_start is an address, bit 31 clear"},
    {0x412D2C, 0x412D30, kit::TwinKind::zero_branch, "den_twos is above 0 here: -bin_exp plus k when k >= 0 for a fraction, k of 15 or more for an integer (bin_exp >= 0 with k below 15 takes the small-integer path at 0x412AF0), and the margins' set-up only adds to it"},
    {0x412E14, 0x412E18, kit::TwinKind::shift, "only the 11 exponent bits are kept (ANDI 0x7FF just after)"},
    {0x412E30, 0x412E34, kit::TwinKind::load, "num_twos in modes 0 and 1 (BEQ at 0x412E0C): grown by i of at least 1, then reduced by at most its own earlier value at 0x412D2C: non-negative"},
    {0x412E3C, 0x412E40, kit::TwinKind::load, "den_twos: made non-negative at 0x412564-0x4125B0, grown by i of 0 or more and reduced at most to 0 at 0x412D2C"},
    {0x412E8C, 0x412E90, kit::TwinKind::load, "den_twos: made non-negative at 0x412564-0x4125B0, grown by i of 0 or more and reduced at most to 0 at 0x412D2C"},
    {0x412EDC, 0x412EE0, kit::TwinKind::load, "den_twos: made non-negative at 0x412564-0x4125B0, grown by i of 0 or more and reduced at most to 0 at 0x412D2C, then grown by t of 0 to 31"},
    {0x412F18, 0x412F1C, kit::TwinKind::load, "den_twos: made non-negative at 0x412564-0x4125B0, grown by i of 0 or more and reduced at most to 0 at 0x412D2C, then grown by t of 0 to 31"},
    {0x412E58, 0x412E5C, kit::TwinKind::load, "den's word count, a small positive count"},
    {0x412EA4, 0x412EA8, kit::TwinKind::compare, "t is 0 to 31 after the ANDI 0x1F, then 32 - t when not 0: 0 to 32"},
    {0x412EAC, 0x412EB0, kit::TwinKind::compare, "t is 0 to 31 after the ANDI 0x1F, then 32 - t when not 0: 0 to 32"},
    {0x412FA0, 0x412FA4, kit::TwinKind::compare, "conv_mode is 0 to 5 as stored at 0x4125D4 (SLTIU 10 and MOVZ, then 6-9 less 4)"},
    {0x412FEC, 0x412FF0, kit::TwinKind::load, "the digit count is only negated with SUBU, whose 32-bit result ignores the upper half"},
    {0x413010, 0x413014, kit::TwinKind::compare, "conv_mode (0 to 5 as stored at 0x4125D4) ORed with bit 0 of the double"},
    {0x41303C, 0x413040, kit::TwinKind::load, "margin_low's size class, a small size class"},
    {0x413048, 0x41304C, kit::TwinKind::load, "margin_low's word count, a small positive count"},
    {0x413134, 0x413138, kit::TwinKind::load, "delta's sign is 0 or 1, only tested for zero"},
    {0x413168, 0x41316C, kit::TwinKind::load, "the even-mantissa flag is 0 or 1 (SLTIU at 0x413010)"},
    {0x41317C, 0x413180, kit::TwinKind::load, "the even-mantissa flag is 0 or 1 (SLTIU at 0x413010)"},
};
}  // namespace tu_00410000_layout


// From the return point; the addresses of the two tests, the join and the
// return. v1 ends up holding the result.
#define FILE_WRAPPER_TAIL(b1, b2, join, jr)                     \
    ee::addiu(c, a0, zero, -1);                                 \
  TU_B(b1, ee::bne(c, v0, a0), join, ee::addu(c, v1, v0, zero)) \
    ee::lw(c, a1, s1, 0x7118);                                  \
  TU_B(b2, R(c, a1) == 0, join, )                               \
    ee::sw(c, a1, s0, 0);                                       \
  TU_LABEL(join)                                                \
    ee::ld(c, ra, sp, 0x20);                                    \
    ee::ld(c, s1, sp, 0x10);                                    \
    ee::ld(c, s0, sp, 0x00);                                    \
  TU_JR_RA(jr, ee::addiu(c, sp, sp, 48))

#define ROUTINES(X)                                                  \
  X(0x410000, 0x410118) /* guest_strcmp, from unit 0x40C000 */       \
  X(0x410118, 0x41022C) /* guest_strcpy */                           \
  X(0x41022C, 0x410368) /* guest_strlen */                           \
  X(0x410368, 0x410528) /* guest_strncpy */                         \
  X(0x410528, 0x410570) /* guest_print_flush */                      \
  X(0x410570, 0x410628) /* guest_vfprintf_unbuffered */              \
  X(0x410628, 0x4106A0) /* guest_vfprintf */                         \
  X(0x4106A0, 0x411BB8) /* guest_vfprintf_ctx */                     \
  X(0x411BB8, 0x411D68) /* guest_format_float_digits */             \
  X(0x411D68, 0x411E48) /* guest_format_exponent */                 \
  X(0x411E48, 0x411EA8) /* guest_write_ctx */                        \
  X(0x411EA8, 0x411FB8) /* guest_stream_prepare_write */             \
  X(0x411FB8, 0x412010) /* guest_close_ctx */                        \
  X(0x412010, 0x412228) /* guest_bigint_quotient_digit */          \
  X(0x412228, 0x4133F8) /* guest_double_to_decimal */              \
  X(0x4133F8, 0x413500) /* guest_fflush */                           \
  X(0x413500, 0x413820) /* guest_free_ctx */                         \
  X(0x413820, 0x413990) /* guest_heap_trim_ctx */                    \
  X(0x413990, 0x413D68) /* guest_stream_write_vector */              \
  X(0x413D68, 0x413DF0) /* guest_setlocale_ctx */                    \
  X(0x413DF0, 0x413DFC) /* guest_localeconv_ctx */                   \
  X(0x413E30, 0x413E54) /* guest_localeconv */                       \
  X(0x413E58, 0x413EB8) /* guest_lseek_ctx */                        \
  X(0x413EB8, 0x414000) /* guest_stream_make_buffer, ends in unit 0x414000 */

TU_UNIT_BEGIN(00410000, ROUTINES)

// ---- guest_strcmp, continued --------------------------------------------------------

// Entered with both strings 8-aligned and v1 = (a0|a1) & 8. 16-aligned
// strings compare quadwords (t0, t1 loaded ahead), 8-aligned ones
// doublewords; a block that differs or ends a0's string is finished in the
// byte loop, which compares sign-extended bytes and returns the difference
// of the unsigned ones.
TU_ROUTINE(0x410000)
  TU_ENTRY(0x410000)
    ee::lq(c, t0, a0, 0);
  TU_ENTRY(0x410004)
    ee::lq(c, t1, a1, 0);
  TU_B(0x410008, R(c, v1) != 0, 0x4100AC, )
  TU_ENTRY(0x410010)
  TU_B(0x410010, true, 0x41004C, )
    // 0x410018, 0x41001C: filler
  // Out of the quadword loop: a0 back to the block; differing blocks go to
  // the byte loop, equal ones hold a0's terminator.
  TU_ENTRY(0x410020)
    ee::daddiu(c, a0, a0, -16);
  TU_ENTRY(0x410024)
    ee::pcpyud(c, t7, t2, t2);
    ee::or_(c, t2, t2, t7);
  TU_B(0x41002C, R(c, t2) != 0, 0x410040, )
  TU_JR_RA(0x410034, ee::addu(c, v0, zero, zero))
    // 0x41003C: filler
  TU_ENTRY(0x410040)
  TU_B(0x410040, true, 0x410104, ee::lb(c, t0, a0, 0))
  TU_ENTRY(0x410048)
    // 0x410048: filler
  TU_ENTRY(0x41004C)
    ee::psubw(c, t2, t0, t1);
    pceqb(c, t3, t0, zero);
    ee::por(c, t4, t2, t3);
    ee::pcpyud(c, t7, t4, t4);
    ee::or_(c, t4, t4, t7);
  TU_ENTRY(0x410060)
  TU_B(0x410060, R(c, t4) != 0, 0x410020, ee::daddiu(c, a0, a0, 16))
    ee::lq(c, t0, a0, 0);
    ee::daddiu(c, a1, a1, 16);
  TU_B(0x410070, true, 0x41004C, ee::lq(c, t1, a1, 0))
    // 0x410078-0x4100A8: filler
  TU_ENTRY(0x410080)
  TU_ENTRY(0x4100AC)
    ee::ld(c, t0, a0, 0);
    ee::ld(c, t1, a1, 0);
  TU_B(0x4100B4, ee::bne(c, t0, t1), 0x4100DC, ee::dsubu(c, t2, t0, t5))
    ee::nor(c, t3, t0, zero);
    ee::and_(c, t2, t2, t3);
    ee::and_(c, t2, t2, t6);
    ee::daddiu(c, a0, a0, 8);
  TU_B(0x4100CC, R(c, t2) == 0, 0x4100AC, ee::daddiu(c, a1, a1, 8))
  TU_JR_RA(0x4100D4, ee::addu(c, v0, zero, zero))
  TU_LABEL(0x4100DC)
  TU_B(0x4100DC, true, 0x410104, ee::lb(c, t0, a0, 0))
  // Byte loop: t0 = a0's byte, t1 = a1's, both sign-extended.
  TU_ENTRY(0x4100E4)
    // 0x4100E4: nop
  TU_B(0x4100E8, ee::bne(c, t0, t1), 0x41010C, ee::andi(c, t0, t0, 0xFF))
  TU_ENTRY(0x4100F0)
    ee::addiu(c, a0, a0, 1);
    ee::lb(c, t0, a0, 0);
    ee::addiu(c, a1, a1, 1);
    // 0x4100FC, 0x410100: nop
  TU_ENTRY(0x410104)
  TU_B(0x410104, R(c, t0) != 0, 0x4100E4, ee::lb(c, t1, a1, 0))
  TU_LABEL(0x41010C)
    ee::andi(c, t1, t1, 0xFF);
  TU_ENTRY(0x410110)
  TU_JR_RA(0x410110, ee::subu(c, v0, t0, t1))
TU_ROUTINE_END

// ---- guest_strcpy: a0 destination, a1 source ------------------------------------------

// Whole blocks (16 or 8 bytes by the common alignment) are stored while they
// hold no zero byte; the block with the terminator goes byte by byte. v0 and
// a3 keep the destination, a0 and a1 walk.
TU_ROUTINE(0x410118)
  TU_ENTRY(0x410118)
    ee::addu(c, v0, a0, zero);
    ee::or_(c, v1, a0, a1);
    ee::andi(c, t0, v1, 7);
  TU_B(0x410124, R(c, t0) != 0, 0x410208, ee::addu(c, a3, a0, zero))
    byte_patterns(c);
    ee::andi(c, t0, v1, 8);
    ee::dsll(c, t6, t5, 7);
  TU_B(0x410144, R(c, t0) != 0, 0x4101C8, ee::ld(c, t0, a1, 0))
    ee::pcpyld(c, t5, t5, t5);
    ee::pcpyld(c, t6, t6, t6);
    ee::lq(c, t0, a1, 0);
    zero_test16(c, t1, t0, t3);
  TU_B(0x410170, R(c, t1) != 0, 0x410208, )
  TU_B(0x410178, true, 0x410194, )
    // 0x410180-0x410190: filler
  TU_ENTRY(0x410194)
    ee::sq(c, t0, a0, 0);
    ee::daddiu(c, a1, a1, 16);
    ee::lq(c, t0, a1, 0);
    zero_test16(c, t1, t0, t3);
  TU_B(0x4101B8, R(c, t1) == 0, 0x410194, ee::daddiu(c, a0, a0, 16))
  TU_B(0x4101C0, true, 0x410208, )
  TU_LABEL(0x4101C8)
    zero_test8(c, t1, t0, t3);
  TU_B(0x4101D8, R(c, t1) != 0, 0x410208, )
  TU_ENTRY(0x4101E0)
    ee::sd(c, t0, a0, 0);
    ee::daddiu(c, a1, a1, 8);
    ee::ld(c, t0, a1, 0);
    zero_test8(c, t1, t0, t3);
  TU_B(0x4101FC, R(c, t1) == 0, 0x4101E0, ee::daddiu(c, a0, a0, 8))
    // 0x410204: nop
  TU_ENTRY(0x410208)
    ee::lb(c, t0, a1, 0);
    ee::addiu(c, a1, a1, 1);
    ee::sb(c, t0, a0, 0);
    ee::addiu(c, a0, a0, 1);
    // 0x410218: nop
  TU_B(0x41021C, R(c, t0) != 0, 0x410208, )
  TU_JR_RA(0x410224, )
TU_ROUTINE_END

// ---- guest_strlen: a0 string ---------------------------------------------------------

// The first block at a0 is tested on its own, then the loop from the next
// block; the block with the terminator is scanned byte by byte. a3 keeps
// the start.
TU_ROUTINE(0x41022C)
  TU_ENTRY(0x41022C)
    ee::andi(c, v0, a0, 7);
  TU_B(0x410230, R(c, v0) != 0, 0x410340, ee::addu(c, a3, a0, zero))
    byte_patterns(c);
    ee::andi(c, v0, a0, 8);
  TU_B(0x41024C, R(c, v0) != 0, 0x4102D0, ee::dsll(c, t6, t5, 7))
    ee::pcpyld(c, t5, t5, t5);
    ee::pcpyld(c, t6, t6, t6);
    ee::lq(c, t0, a0, 0);
    zero_test16(c, t1, t0, t3);
  TU_B(0x410278, R(c, t1) != 0, 0x410340, )
  TU_B(0x410280, true, 0x4102A4, ee::addiu(c, a0, a0, 16))
    // 0x410288-0x4102A0: filler
  TU_ENTRY(0x4102A4)
    ee::lq(c, t0, a0, 0);
    zero_test16(c, t1, t0, t3);
  TU_B(0x4102C0, R(c, t1) == 0, 0x4102A4, ee::addiu(c, a0, a0, 16))
  TU_B(0x4102C8, true, 0x410340, ee::addiu(c, a0, a0, -16))
  TU_LABEL(0x4102D0)
    ee::ld(c, t0, a0, 0);
    zero_test8(c, t1, t0, t3);
  TU_B(0x4102E4, R(c, t1) != 0, 0x410340, )
  TU_B(0x4102EC, true, 0x410320, ee::addiu(c, a0, a0, 8))
    // 0x4102F4-0x41031C: filler
  TU_ENTRY(0x410320)
    ee::ld(c, t0, a0, 0);
    zero_test8(c, t1, t0, t3);
  TU_B(0x410334, R(c, t1) == 0, 0x410320, ee::addiu(c, a0, a0, 8))
    ee::addiu(c, a0, a0, -8);
  TU_ENTRY(0x410340)
    ee::lbu(c, v0, a0, 0);
    // 0x410344: nop
  TU_B(0x410348, R(c, v0) == 0, 0x41035C, )
    ee::addiu(c, a0, a0, 1);
  TU_B(0x410354, true, 0x410340, )
  TU_LABEL(0x41035C)
  TU_JR_RA(0x41035C, ee::subu(c, v0, a0, a3))
    // 0x410364: filler
TU_ROUTINE_END

// ---- guest_strncpy: a0 destination, a1 source, a2 count --------------------------------

// Doublewords are copied while the count allows and no zero byte shows; a
// 16-aligned pair copies one quadword first when none of its first 16 bytes
// is below 0x7F. The rest goes byte by byte, then zero bytes up to the
// count. t0 keeps the destination; t1 holds the block in hand.
TU_ROUTINE(0x410368)
  TU_ENTRY(0x410368)
    ee::or_(c, v0, a0, a1);
    ee::andi(c, v1, v0, 7);
  TU_B(0x410370, R(c, v1) != 0, 0x4104D0, ee::addu(c, t0, a0, zero))
    byte_patterns(c);
    ee::andi(c, v1, v0, 0xF);
  TU_B(0x41038C, R(c, v1) == 0, 0x4103C4, ee::dsll(c, t6, t5, 7))
    ee::sltiu(c, v1, a2, 8);
  TU_B(0x410398, R(c, v1) != 0, 0x4104D0, )
    ee::ld(c, t1, a1, 0);
    zero_test8(c, v0, t1, v1);
  TU_B(0x4103B4, R(c, v0) == 0, 0x410498, )
  TU_B(0x4103BC, true, 0x4104D0, )
  TU_LABEL(0x4103C4)
    ee::sltiu(c, v1, a2, 16);
  TU_B(0x4103C8, R(c, v1) != 0, 0x4104D0, ee::pcpyld(c, t5, t5, t5))
    ee::lq(c, t1, a1, 0);
    // Flags every byte in 0x00-0x7E: (~x) & ((~x) - 0x01) & 0x80.
    ee::pnor(c, t2, zero, t1);
    ee::psubb(c, t3, t2, t5);
    ee::pcpyld(c, t6, t6, t6);
    ee::pand(c, t3, t3, t2);
    ee::pand(c, t3, t3, t6);
    ee::pcpyud(c, t4, t3, t3);
    ee::or_(c, t3, t3, t4);
  TU_B(0x4103F0, R(c, t3) != 0, 0x4104D0, )
    ee::addiu(c, a2, a2, -16);
    ee::addiu(c, a1, a1, 16);
  TU_ENTRY(0x410400)
    ee::sq(c, t1, a0, 0);
    ee::sltiu(c, v1, a2, 16);
  TU_B(0x410408, R(c, v1) != 0, 0x4104D0, ee::addiu(c, a0, a0, 16))
    ee::lq(c, t1, a1, 0);
    zero_test16(c, t3, t1, t4);
  TU_B(0x41042C, R(c, t3) != 0, 0x4104D0, )
  TU_B(0x410434, true, 0x410498, ee::ld(c, t1, a1, 0))
    // 0x41043C-0x410494: filler
  TU_ENTRY(0x410498)
    ee::addiu(c, a2, a2, -8);
    ee::addiu(c, a1, a1, 8);
    ee::sd(c, t1, a0, 0);
    ee::sltiu(c, v1, a2, 8);
  TU_B(0x4104A8, R(c, v1) != 0, 0x4104D0, ee::addiu(c, a0, a0, 8))
    ee::ld(c, t1, a1, 0);
    zero_test8(c, v0, t1, v1);
  TU_B(0x4104C4, R(c, v0) == 0, 0x410498, )
    // 0x4104CC: nop
  TU_ENTRY(0x4104D0)
  TU_B(0x4104D0, R(c, a2) == 0, 0x41051C, ee::addiu(c, a2, a2, -1))
    ee::lb(c, v0, a1, 0);
    ee::addiu(c, a1, a1, 1);
    ee::sb(c, v0, a0, 0);
  TU_B(0x4104E4, R(c, v0) != 0, 0x4104D0, ee::addiu(c, a0, a0, 1))
  TU_B(0x4104EC, true, 0x410500, )
    // 0x4104F4-0x4104FC: filler
  TU_ENTRY(0x410500)
  TU_B(0x410500, R(c, a2) == 0, 0x41051C, )
    ee::sb(c, zero, a0, 0);
    ee::addiu(c, a2, a2, -1);
    // 0x410510: nop
  TU_B(0x410514, true, 0x410500, ee::addiu(c, a0, a0, 1))
  TU_LABEL(0x41051C)
  TU_JR_RA(0x41051C, ee::addu(c, v0, t0, zero))
    // 0x410524: filler
TU_ROUTINE_END

// ---- formatted output: the flush, the stream-level entry, unbuffered streams --------

// guest_print_flush: a0 stream, a1 print vector (s0). An empty vector never
// reaches the writer; seg_count is cleared either way.
TU_ROUTINE(0x410528)
  TU_ENTRY(0x410528)
    ee::addiu(c, sp, sp, -32);
    ee::sd(c, s0, sp, 0x00);
    ee::sd(c, ra, sp, 0x10);
    ee::addu(c, s0, a1, zero);
    ee::lw(c, v0, a1, 0x08);
  TU_B(0x41053C, R(c, v0) == 0, 0x41055C, ee::addu(c, v0, zero, zero))
  TU_JAL(0x41054C, 0x413990, )
    ee::sw(c, zero, s0, 0x08);
  TU_LABEL(0x41055C)
    ee::sw(c, zero, s0, 0x04);
    ee::ld(c, ra, sp, 0x10);
    ee::ld(c, s0, sp, 0x00);
  TU_JR_RA(0x410568, ee::addiu(c, sp, sp, 32))
TU_ROUTINE_END

// guest_vfprintf_unbuffered: a0 stream (s1), a1 format, a2 argument pointer.
// Formats into a buffered copy of the stream at sp+0 with a 1 KB buffer at
// sp+0x60, flushes it once, and hands an error seen on the copy back.
TU_ROUTINE(0x410570)
  TU_ENTRY(0x410570)
    ee::addiu(c, sp, sp, -0x490);
    ee::sd(c, s1, sp, 0x470);
    ee::sd(c, s0, sp, 0x460);
    ee::sd(c, ra, sp, 0x480);
    ee::addu(c, s1, a0, zero);
    ee::lhu(c, v0, a0, 0x0C);
    ee::lh(c, v1, a0, 0x0E);
    ee::andi(c, v0, v0, 0xFFFD);
    ee::sh(c, v0, sp, 0x0C);
    ee::sh(c, v1, sp, 0x0E);
    ee::lw(c, v0, a0, 0x54);
    ee::sw(c, v0, sp, 0x54);
    ee::lw(c, v0, a0, 0x1C);
    ee::sw(c, v0, sp, 0x1C);
    ee::lw(c, v0, a0, 0x24);
    ee::sw(c, v0, sp, 0x24);
    ee::addiu(c, v0, sp, 0x60);
    ee::sw(c, v0, sp, 0x10);
    ee::sw(c, v0, sp, 0x00);
    ee::addiu(c, v0, zero, 0x400);
    ee::sw(c, v0, sp, 0x14);
    ee::sw(c, v0, sp, 0x08);
    ee::sw(c, zero, sp, 0x18);
  TU_JAL(0x4105CC, 0x410628, ee::addu(c, a0, sp, zero))
    ee::addu(c, s0, v0, zero);
  TU_B(0x4105D8, ee::bltz(c, s0), 0x4105F4, )
  TU_JAL(0x4105E0, 0x4133F8, ee::addu(c, a0, sp, zero))
  TU_B(0x4105E8, R(c, v0) == 0, 0x4105F4, )
    ee::addiu(c, s0, zero, -1);
  TU_LABEL(0x4105F4)
    ee::lhu(c, v0, sp, 0x0C);
    ee::andi(c, v0, v0, 0x40);
  TU_B(0x4105FC, R(c, v0) == 0, 0x410610, )
    ee::lhu(c, v0, s1, 0x0C);
    ee::ori(c, v0, v0, 0x40);
    ee::sh(c, v0, s1, 0x0C);
  TU_LABEL(0x410610)
    ee::addu(c, v0, s0, zero);
    ee::ld(c, ra, sp, 0x480);
    ee::ld(c, s1, sp, 0x470);
    ee::ld(c, s0, sp, 0x460);
  TU_JR_RA(0x410620, ee::addiu(c, sp, sp, 0x490))
TU_ROUTINE_END

// guest_vfprintf: a0 stream (s0), a1 format (s1), a2 argument pointer (s2).
// A stream without a state adopts the current one for good; the library's
// streams are set up once before the first format.
TU_ROUTINE(0x410628)
  TU_ENTRY(0x410628)
    ee::addiu(c, sp, sp, -64);
    ee::sd(c, s0, sp, 0x00);
    ee::sd(c, s1, sp, 0x10);
    ee::sd(c, s2, sp, 0x20);
    ee::sd(c, ra, sp, 0x30);
    ee::addu(c, s0, a0, zero);
    ee::addu(c, s1, a1, zero);
    ee::addu(c, s2, a2, zero);
    ee::lw(c, v1, a0, 0x54);
  TU_B(0x41064C, R(c, v1) != 0, 0x41065C, )
    ee::lui(c, v1, 0x4F);
    ee::lw(c, v1, v1, 0x5A8C);
  TU_LABEL(0x41065C)
    ee::sw(c, v1, s0, 0x54);
    ee::lw(c, v0, v1, 0x38);
  TU_B(0x410664, R(c, v0) != 0, 0x410674, )
  TU_JAL_JOIN(0x41066C, 0x410674, 0x40EEB8, ee::addu(c, a0, v1, zero))
    ee::lw(c, a0, s0, 0x54);
    ee::addu(c, a1, s0, zero);
    ee::addu(c, a2, s1, zero);
  TU_JAL(0x410680, 0x4106A0, ee::addu(c, a3, s2, zero))
    ee::ld(c, ra, sp, 0x30);
    ee::ld(c, s2, sp, 0x20);
    ee::ld(c, s1, sp, 0x10);
    ee::ld(c, s0, sp, 0x00);
  TU_JR_RA(0x410698, ee::addiu(c, sp, sp, 64))
TU_ROUTINE_END

// ---- guest_vfprintf_ctx: a0 state, a1 stream, a2 format, a3 argument pointer -------

// The formatting engine. fp holds the directive's flags, s1 the next free
// segment of the print vector at sp+0x10, s4 the argument pointer; see the
// frame layout in the slot offsets below. Output is never copied: segments
// point into the format, the frame, the argument strings and the game's pad
// texts, and the vector is flushed when full, after each printing directive
// and at the end. The jump table at 0x5F4D70, the pad texts at 0x5F4CD0 and
// 0x5F4CE0, the digit tables at 0x5F4D00 and 0x5F4D20 and the texts at
// 0x5F4D18 and 0x5F4D38 are read from the game's data. The pad loops keep the
// text's address in s6 across their flushes. The floating-point conversions
// lay out the digits of guest_format_float_digits with the texts at 0x5F4CF0
// (infinity), 0x5F4CF8 (NaN), 0x5F4D58 (a zero) and 0x5F4D60 (a point), the
// locale's point and zero runs from 0x5F4CE0; the double stays in its frame
// slot (sp+0x200) and is only compared, never computed with, here.
TU_ROUTINE(0x4106A0)
  // Start: the frame, the decimal point, making the stream writable.
  TU_ENTRY(0x4106A0)
    ee::addiu(c, sp, sp, -0x2D0);
    ee::sd(c, s4, sp, 0x270);
    ee::sd(c, s0, sp, 0x230);
    ee::addu(c, s4, a3, zero);
    ee::sw(c, a1, sp, 0x1E8);
    ee::addu(c, s0, a2, zero);
    ee::sd(c, ra, sp, 0x2C0);
    ee::sd(c, fp, sp, 0x2B0);
    ee::sd(c, s7, sp, 0x2A0);
    ee::sd(c, s6, sp, 0x290);
    ee::sd(c, s5, sp, 0x280);
    ee::sd(c, s3, sp, 0x260);
    ee::sd(c, s2, sp, 0x250);
    ee::sd(c, s1, sp, 0x240);
  TU_JAL(0x4106D8, 0x413E30, ee::sw(c, a0, sp, 0x1E4))
    ee::lw(c, v0, v0, 0);
    ee::sw(c, v0, sp, 0x1F8);
    ee::lw(c, v0, sp, 0x1E8);
    ee::lhu(c, v1, v0, 0x0C);
    ee::andi(c, v0, v1, 8);
    ee::sw(c, zero, sp, 0x1D8);
  TU_B(0x4106F8, R(c, v0) == 0, 0x41070C, ee::lw(c, a0, sp, 0x1E8))
    ee::lw(c, v0, a0, 0x10);
  TU_B(0x410704, R(c, v0) != 0, 0x410728, ee::andi(c, v1, v1, 0x1A))
  TU_LABEL(0x41070C)
  TU_JAL(0x41070C, 0x411EA8, )
  TU_B(0x410714, R(c, v0) != 0, 0x411B88, ee::addiu(c, v0, zero, -1))
    ee::lw(c, v0, sp, 0x1E8);
    ee::lhu(c, v1, v0, 0x0C);
    ee::andi(c, v1, v1, 0x1A);
  TU_LABEL(0x410728)
    ee::addiu(c, v0, zero, 10);
    ee::addiu(c, s1, sp, 0x20);
  TU_B(0x410730, ee::bne(c, v1, v0), 0x410758, ee::lw(c, a0, sp, 0x1E8))
    ee::lh(c, v0, a0, 0x0E);
  TU_B(0x41073C, ee::bltz(c, v0), 0x410758, ee::addu(c, a1, s0, zero))
    ee::sll(c, zero, zero, 0);
  TU_JAL(0x410748, 0x410570, ee::addu(c, a2, s4, zero))
  TU_J(0x410750, 0x411B88, )
  TU_LABEL(0x410758)
    ee::addiu(c, v0, sp, 0x1D4);
    ee::addiu(c, v1, sp, 0x1D8);
    ee::sw(c, zero, sp, 0x18);
    ee::sw(c, s1, sp, 0x10);
    ee::sw(c, zero, sp, 0x14);
    ee::sw(c, s0, sp, 0x1EC);
    ee::sw(c, zero, sp, 0x1F0);
    ee::sw(c, v0, sp, 0x218);
    ee::sw(c, v1, sp, 0x21C);
  // Literal text: scan to the next %, print the run.
    ee::sll(c, zero, zero, 0);
  TU_ENTRY(0x410780)
    ee::lw(c, s3, sp, 0x1EC);
    ee::addiu(c, s2, zero, 0x25);
  TU_ENTRY(0x410788)
    ee::lui(c, v0, 0x4F);
    ee::lw(c, a0, v0, 0x5A8C);
    ee::lw(c, a1, sp, 0x218);
    ee::lw(c, a2, sp, 0x1EC);
    ee::lw(c, a3, v0, 0x5EE8);
    ee::lw(c, t0, sp, 0x21C);
  TU_JAL(0x4107A0, 0x414008, )
    ee::lw(c, v1, sp, 0x1EC);
  TU_B(0x4107AC, ee::blez(c, v0), 0x4107CC, ee::addu(c, s0, v0, zero))
    ee::lw(c, a0, sp, 0x1D4);
    ee::addu(c, v1, v1, s0);
  TU_B(0x4107BC, ee::bne(c, a0, s2), 0x410788, ee::sw(c, v1, sp, 0x1EC))
    ee::addiu(c, v1, v1, -1);
    ee::sw(c, v1, sp, 0x1EC);
  TU_LABEL(0x4107CC)
    ee::lw(c, a0, sp, 0x1EC);
    ee::subu(c, s2, a0, s3);
  TU_B(0x4107D4, R(c, s2) == 0, 0x410828, )
    ee::lw(c, v0, sp, 0x18);
    ee::lw(c, v1, sp, 0x14);
    ee::sw(c, s3, s1, 0);
    ee::sw(c, s2, s1, 4);
    ee::addu(c, v0, v0, s2);
    ee::addiu(c, v1, v1, 1);
    ee::sw(c, v0, sp, 0x18);
    ee::addiu(c, s1, s1, 8);
    ee::sw(c, v1, sp, 0x14);
  TU_ENTRY(0x410800)
    ee::slti(c, v1, v1, 8);
  TU_B(0x410804, R(c, v1) != 0, 0x41081C, ee::lw(c, a0, sp, 0x1E8))
  TU_JAL(0x41080C, 0x410528, ee::addiu(c, a1, sp, 0x10))
  TU_B(0x410814, R(c, v0) != 0, 0x411B70, ee::addiu(c, s1, sp, 0x20))
  TU_LABEL(0x41081C)
    ee::lw(c, v0, sp, 0x1F0);
    ee::addu(c, v0, v0, s2);
    ee::sw(c, v0, sp, 0x1F0);
  TU_LABEL(0x410828)
  TU_B(0x410828, ee::blez(c, s0), 0x411B50, )
  // A directive: clear its state, read its first character.
    ee::lw(c, v0, sp, 0x1EC);
    ee::addu(c, fp, zero, zero);
    ee::sw(c, zero, sp, 0x20C);
    ee::addiu(c, v0, v0, 1);
    ee::sw(c, v0, sp, 0x1EC);
    ee::addiu(c, s2, zero, -1);
    ee::sw(c, zero, sp, 0x1F4);
    ee::sb(c, zero, sp, 0x1D1);
    ee::sll(c, zero, zero, 0);
  TU_ENTRY(0x410854)
  TU_B(0x410854, true, 0x410864, ee::lbu(c, a0, v0, 0))
  TU_ENTRY(0x41085C)
    ee::lw(c, v1, sp, 0x1EC);
  TU_ENTRY(0x410860)
    ee::lbu(c, a0, v1, 0);
  TU_ENTRY(0x410864)
    ee::sll(c, v0, a0, 24);
    ee::sra(c, s7, v0, 24);
    ee::lw(c, v0, sp, 0x1EC);
    ee::addiu(c, v0, v0, 1);
    ee::sw(c, v0, sp, 0x1EC);
  TU_ENTRY(0x410878)
    ee::addiu(c, v1, s7, -0x20);
    ee::sltiu(c, v0, v1, 0x59);
  TU_B(0x410880, R(c, v0) == 0, 0x410F5C, ee::sll(c, v0, v1, 2))
    ee::lui(c, v1, 0x5F);
    ee::addu(c, v1, v1, v0);
    ee::lw(c, a0, v1, 0x4D70);
  TU_JR(0x410894, a0, )
  // ' ': a blank sign unless one is set.
  TU_ENTRY(0x4108A0)
    ee::lb(c, v0, sp, 0x1D1);
  TU_B(0x4108A4, R(c, v0) != 0, 0x41085C, ee::addiu(c, v0, zero, 0x20))
  TU_B(0x4108AC, true, 0x41085C, ee::sb(c, v0, sp, 0x1D1))
  TU_ENTRY(0x4108B8)
  TU_B(0x4108B8, true, 0x41085C, ee::ori(c, fp, fp, 0x001))
  // '*' in the width: a negative width is a '-'.
  TU_ENTRY(0x4108C8)
    ee::addiu(c, s4, s4, 8);
    ee::lw(c, v0, s4, -8);
  TU_B(0x4108D0, ee::bgez(c, v0), 0x41085C, ee::sw(c, v0, sp, 0x1F4))
    ee::subu(c, v0, zero, v0);
    ee::sw(c, v0, sp, 0x1F4);
  TU_ENTRY(0x4108E0)
  TU_B(0x4108E0, true, 0x41085C, ee::ori(c, fp, fp, 0x004))
  TU_ENTRY(0x4108EC)
    ee::addiu(c, v0, zero, 0x2B);
  TU_B(0x4108F0, true, 0x41085C, ee::sb(c, v0, sp, 0x1D1))
  // '.': the precision, as digits or '*'; a negative one is none.
  TU_ENTRY(0x410900)
    ee::lw(c, a2, sp, 0x1EC);
    ee::lb(c, s7, a2, 0);
    ee::addiu(c, a2, a2, 1);
    ee::sw(c, a2, sp, 0x1EC);
    ee::addiu(c, v0, zero, 0x2A);
  TU_B(0x410914, ee::bne(c, s7, v0), 0x410938, ee::addu(c, s0, zero, zero))
    ee::addiu(c, s4, s4, 8);
    ee::lw(c, s0, s4, -8);
    ee::addiu(c, s2, zero, -1);
    ee::lbu(c, a0, a2, 0);
    ee::slti(c, v0, s0, -1);
  TU_B(0x410930, true, 0x410864, ee::movz(c, s2, s0, v0))
  TU_LABEL(0x410938)
    ee::addiu(c, v0, s7, -0x30);
    ee::sltiu(c, v0, v0, 10);
  TU_B(0x410940, R(c, v0) == 0, 0x410978, ee::addiu(c, v1, zero, 10))
    ee::mult(c, zero, zero, zero);
    ee::addu(c, v0, zero, zero);
  TU_ENTRY(0x410950)
    ee::addiu(c, v0, v0, -0x30);
    ee::addu(c, s0, v0, s7);
    ee::lw(c, v0, sp, 0x1EC);
    ee::lb(c, s7, v0, 0);
    ee::addiu(c, v0, v0, 1);
    ee::sw(c, v0, sp, 0x1EC);
    ee::addiu(c, a0, s7, -0x30);
    ee::sltiu(c, a0, a0, 10);
  TU_B(0x410970, R(c, a0) != 0, 0x410950, ee::mult(c, v0, s0, v1))
  TU_LABEL(0x410978)
    ee::slti(c, v0, s0, -1);
    ee::addiu(c, s2, zero, -1);
  TU_B(0x410980, true, 0x410878, ee::movz(c, s2, s0, v0))
  TU_ENTRY(0x41098C)
  TU_B(0x41098C, true, 0x41085C, ee::ori(c, fp, fp, 0x080))
  // Width digits.
  TU_ENTRY(0x410998)
    ee::addu(c, s0, zero, zero);
    ee::addiu(c, v1, zero, 10);
  TU_ENTRY(0x4109A0)
    ee::mult(c, v0, s0, v1);
    ee::lw(c, a0, sp, 0x1EC);
    ee::addiu(c, v0, v0, -0x30);
    ee::addu(c, s0, v0, s7);
    ee::lb(c, s7, a0, 0);
    ee::addiu(c, a0, a0, 1);
    ee::addiu(c, v0, s7, -0x30);
    ee::sltiu(c, v0, v0, 10);
  TU_B(0x4109C0, R(c, v0) != 0, 0x4109A0, ee::sw(c, a0, sp, 0x1EC))
  TU_B(0x4109C8, true, 0x410878, ee::sw(c, s0, sp, 0x1F4))
  TU_ENTRY(0x4109D0)
  TU_B(0x4109D0, true, 0x41085C, ee::ori(c, fp, fp, 0x008))
  TU_ENTRY(0x4109E0)
  TU_B(0x4109E0, true, 0x41085C, ee::ori(c, fp, fp, 0x040))
  // 'l', or 'll' as quad_int.
  TU_ENTRY(0x4109F0)
    ee::lw(c, v0, sp, 0x1EC);
    ee::lbu(c, v1, v0, 0);
    ee::addiu(c, a1, zero, 0x6C);
  TU_B(0x4109FC, ee::bne(c, v1, a1), 0x410A14, )
    ee::addiu(c, v0, v0, 1);
    ee::sw(c, v0, sp, 0x1EC);
  TU_B(0x410A0C, true, 0x410854, ee::ori(c, fp, fp, 0x020))
  TU_LABEL(0x410A14)
  TU_B(0x410A14, true, 0x410854, ee::ori(c, fp, fp, 0x010))
  TU_ENTRY(0x410A24)
  TU_B(0x410A24, true, 0x41085C, ee::ori(c, fp, fp, 0x020))
  // c: the low byte of the slot.
  TU_ENTRY(0x410A34)
    ee::addiu(c, s4, s4, 8);
    ee::addiu(c, s3, sp, 0x60);
    ee::lbu(c, v0, s4, -8);
    ee::addiu(c, s5, zero, 1);
    ee::addiu(c, s2, s1, 8);
    ee::sb(c, v0, sp, 0x60);
  TU_J(0x410A4C, 0x410F70, ee::andi(c, s6, fp, 0x84))
  // D, d, i.
  TU_ENTRY(0x410A54)
    ee::ori(c, fp, fp, 0x010);
  TU_ENTRY(0x410A58)
    ee::andi(c, v0, fp, 0x10);
  TU_B(0x410A5C, R(c, v0) != 0, 0x410A78, ee::addiu(c, s4, s4, 8))
    ee::andi(c, v0, fp, 0x40);
  TU_B(0x410A68, R(c, v0) == 0, 0x410A7C, ee::lw(c, s0, s4, -8))
  TU_B(0x410A70, true, 0x410A7C, ee::lh(c, s0, s4, -8))
  TU_LABEL(0x410A78)
    ee::ld(c, s0, s4, -8);
  TU_LABEL(0x410A7C)
  TU_B(0x410A7C, ee::bgez(c, s0), 0x410DF0, ee::addiu(c, a0, zero, 1))
    ee::addiu(c, v0, zero, 0x2D);
    ee::sb(c, v0, sp, 0x1D1);
  TU_J(0x410A8C, 0x410DF0, ee::dsubu(c, s0, zero, s0))
  // e, E, f, g, G: precision 6 by default, at least 1 for g and G; the
  // double's 8 bytes (the same with 'L'); infinity and NaN print as texts.
  TU_ENTRY(0x410A9C)
    ee::addiu(c, v0, zero, -1);
  TU_B(0x410AA0, ee::bne(c, s2, v0), 0x410AB0, ee::addiu(c, v0, zero, 0x67))
  TU_B(0x410AA8, true, 0x410AC8, ee::addiu(c, s2, zero, 6))
  TU_LABEL(0x410AB0)
  TU_B(0x410AB0, ee::beq(c, s7, v0), 0x410AC0, ee::addiu(c, v0, zero, 0x47))
  TU_B(0x410AB8, ee::bne(c, s7, v0), 0x410AC8, )
  TU_LABEL(0x410AC0)
    ee::addiu(c, v0, zero, 1);
    ee::movz(c, s2, v0, s2);
  TU_LABEL(0x410AC8)
    ee::andi(c, v0, fp, 0x008);
  TU_B(0x410ACC, R(c, v0) == 0, 0x410ADC, ee::addiu(c, s4, s4, 8))
  TU_B(0x410AD4, true, 0x410AE0, ee::ld(c, v0, s4, -8))
  TU_LABEL(0x410ADC)
    ee::ld(c, v0, s4, -8);
  TU_LABEL(0x410AE0)
    ee::sd(c, v0, sp, 0x200);
    ee::daddu(c, a0, v0, zero);
  TU_JAL(0x410AE8, 0x4152A8, )
  TU_B(0x410AF0, R(c, v0) == 0, 0x410B1C, ee::ld(c, a0, sp, 0x200))
  TU_JAL(0x410AF8, 0x40DE00, ee::addu(c, a1, zero, zero))
  TU_B(0x410B00, ee::bgez(c, v0), 0x410B10, ee::addiu(c, s5, zero, 3))
    ee::addiu(c, v0, zero, 0x2D);
    ee::sb(c, v0, sp, 0x1D1);
  TU_LABEL(0x410B10)
    ee::lui(c, s3, 0x5F);
  TU_J(0x410B14, 0x410F74, ee::ori(c, s3, s3, 0x4CF0))
  TU_LABEL(0x410B1C)
    ee::ld(c, a0, sp, 0x200);
  TU_JAL(0x410B20, 0x40B070, )
  TU_B(0x410B28, R(c, v0) == 0, 0x410B3C, ee::addiu(c, s5, zero, 3))
    ee::lui(c, s3, 0x5F);
  TU_J(0x410B34, 0x410F74, ee::ori(c, s3, s3, 0x4CF8))
  // A number: its digits, the sign and the point's position.
  TU_LABEL(0x410B3C)
    ee::ori(c, fp, fp, 0x100);
    ee::lw(c, a0, sp, 0x1E4);
    ee::ld(c, a1, sp, 0x200);
    ee::addu(c, a2, s2, zero);
    ee::addu(c, a3, fp, zero);
    ee::addiu(c, t0, sp, 0x1D0);
    ee::addiu(c, t1, sp, 0x1DC);
    ee::addiu(c, t3, sp, 0x1E0);
  TU_JAL(0x410B5C, 0x411BB8, ee::addu(c, t2, s7, zero))
    ee::addu(c, s3, v0, zero);
  // g and G: the exponent form below 1e-4 or from 10^precision on.
    ee::addiu(c, v0, zero, 0x67);
    ee::addiu(c, v1, zero, 0x47);
  TU_B(0x410B70, ee::beq(c, s7, v0), 0x410B80, ee::lw(c, a0, sp, 0x1DC))
  TU_B(0x410B78, ee::bne(c, s7, v1), 0x410BA8, )
  TU_LABEL(0x410B80)
    ee::xori(c, v0, s7, 0x67);
    ee::sltiu(c, v0, v0, 1);
    ee::sll(c, v0, v0, 5);
    ee::ori(c, v0, v0, 0x45);
    ee::slti(c, v1, a0, -3);
    ee::slt(c, a1, s2, a0);
    ee::or_(c, v1, v1, a1);
    ee::addiu(c, a1, zero, 0x67);
    ee::movz(c, v0, a1, v1);
    ee::addu(c, s7, v0, zero);
  TU_LABEL(0x410BA8)
    ee::slti(c, v0, s7, 0x66);
  TU_B(0x410BAC, R(c, v0) == 0, 0x410BF0, ee::lw(c, a1, sp, 0x1DC))
  // The exponent forms: the suffix, then the digits and a point.
    ee::addiu(c, a1, a1, -1);
    ee::sw(c, a1, sp, 0x1DC);
    ee::addu(c, a0, sp, zero);
  TU_JAL(0x410BC0, 0x411D68, ee::addu(c, a2, s7, zero))
    ee::sw(c, v0, sp, 0x208);
    ee::lw(c, v1, sp, 0x1E0);
    ee::addu(c, s5, v0, v1);
    ee::slti(c, v1, v1, 2);
  TU_B(0x410BD8, R(c, v1) == 0, 0x410BE8, ee::andi(c, v0, fp, 0x001))
  TU_B(0x410BE0, R(c, v0) == 0, 0x410C44, )
  TU_LABEL(0x410BE8)
  TU_B(0x410BE8, true, 0x410C44, ee::addiu(c, s5, s5, 1))
  // The fixed forms.
  TU_LABEL(0x410BF0)
    ee::addiu(c, v0, zero, 0x66);
  TU_B(0x410BF4, ee::bne(c, s7, v0), 0x410C1C, ee::lw(c, a2, sp, 0x1E0))
  TU_B(0x410BFC, ee::blez(c, a1), 0x410C44, ee::addiu(c, s5, s2, 2))
    ee::andi(c, v0, fp, 0x001);
    ee::or_(c, v0, v0, s2);
    ee::addu(c, s5, a1, s2);
    ee::addiu(c, s5, s5, 1);
  TU_B(0x410C14, true, 0x410C44, ee::movz(c, s5, a1, v0))
  TU_LABEL(0x410C1C)
    ee::slt(c, v0, a1, a2);
  TU_B(0x410C20, R(c, v0) != 0, 0x410C30, ee::andi(c, v1, fp, 0x001))
  TU_B(0x410C28, true, 0x410C44, ee::addu(c, s5, a1, v1))
  TU_LABEL(0x410C30)
    ee::addiu(c, v0, a2, 2);
    ee::subu(c, s5, v0, a1);
  TU_B(0x410C38, ee::blez(c, a1), 0x410C44, )
    ee::addiu(c, s5, a2, 1);
  TU_LABEL(0x410C44)
    ee::lb(c, v0, sp, 0x1D0);
  TU_B(0x410C48, R(c, v0) == 0, 0x410C54, ee::addiu(c, v1, zero, 0x2D))
    ee::sb(c, v1, sp, 0x1D1);
  TU_LABEL(0x410C54)
  TU_J(0x410C54, 0x410F74, )
    // 0x410C5C-0x410C60: filler
  // n: the count so far, stored at the size of the modifier.
  TU_ENTRY(0x410C64)
    ee::lw(c, a1, sp, 0x1F0);
    ee::andi(c, v0, fp, 0x10);
  TU_B(0x410C6C, R(c, v0) == 0, 0x410C84, ee::andi(c, v1, fp, 0x40))
    ee::addiu(c, s4, s4, 8);
    ee::lw(c, v0, s4, -8);
  TU_B(0x410C7C, true, 0x410CA0, ee::sd(c, a1, v0, 0))
  TU_LABEL(0x410C84)
  TU_B(0x410C84, R(c, v1) == 0, 0x410C98, ee::addiu(c, s4, s4, 8))
    ee::lw(c, v0, s4, -8);
  TU_B(0x410C90, true, 0x410CA0, ee::sh(c, a1, v0, 0))
  TU_LABEL(0x410C98)
    ee::lw(c, v0, s4, -8);
    ee::sw(c, a1, v0, 0);
  TU_LABEL(0x410CA0)
  TU_J(0x410CA0, 0x410780, )
  // O, o.
  TU_ENTRY(0x410CB0)
    ee::ori(c, fp, fp, 0x010);
  TU_ENTRY(0x410CB4)
    ee::andi(c, v0, fp, 0x10);
  TU_B(0x410CB8, R(c, v0) != 0, 0x410CD4, ee::addiu(c, s4, s4, 8))
    ee::andi(c, v0, fp, 0x40);
  TU_B(0x410CC4, R(c, v0) == 0, 0x410CD8, ee::lwu(c, s0, s4, -8))
  TU_B(0x410CCC, true, 0x410CD8, ee::lhu(c, s0, s4, -8))
  TU_LABEL(0x410CD4)
    ee::ld(c, s0, s4, -8);
  TU_LABEL(0x410CD8)
  TU_J(0x410CD8, 0x410DEC, ee::addu(c, a0, zero, zero))
  // p: hexadecimal with the 0x prefix, whatever the value.
  TU_ENTRY(0x410CE8)
    ee::addiu(c, s4, s4, 8);
    ee::lui(c, v0, 0x5F);
    ee::ori(c, v0, v0, 0x4D00);
    ee::sw(c, v0, sp, 0x214);
    ee::addiu(c, a0, zero, 2);
    ee::ori(c, fp, fp, 0x002);
    ee::addiu(c, s7, zero, 0x78);
  TU_J(0x410D04, 0x410DEC, ee::lw(c, s0, s4, -8))
  // s: at most the precision is read; a null pointer prints the null text.
  TU_ENTRY(0x410D0C)
    ee::addiu(c, s4, s4, 8);
    ee::lw(c, s3, s4, -8);
    ee::lui(c, v0, 0x5F);
    ee::ori(c, v0, v0, 0x4D18);
    ee::movz(c, s3, v0, s3);
  TU_B(0x410D20, ee::bltz(c, s2), 0x410D50, ee::addu(c, a0, s3, zero))
    ee::addu(c, a1, zero, zero);
  TU_JAL(0x410D2C, 0x414044, ee::addu(c, a2, s2, zero))
    ee::subu(c, s5, v0, s3);
    ee::slt(c, v1, s2, s5);
    ee::movn(c, s5, s2, v1);
    ee::movz(c, s5, s2, v0);
  TU_J(0x410D44, 0x410F70, )
  TU_LABEL(0x410D50)
  TU_JAL(0x410D50, 0x41022C, )
  TU_J(0x410D58, 0x410F70, ee::addu(c, s5, v0, zero))
  // U, u.
  TU_ENTRY(0x410D60)
    ee::ori(c, fp, fp, 0x010);
  TU_ENTRY(0x410D64)
    ee::andi(c, v0, fp, 0x10);
  TU_B(0x410D68, R(c, v0) != 0, 0x410D84, ee::addiu(c, s4, s4, 8))
    ee::andi(c, v0, fp, 0x40);
  TU_B(0x410D74, R(c, v0) == 0, 0x410D88, ee::lwu(c, s0, s4, -8))
  TU_B(0x410D7C, true, 0x410D88, ee::lhu(c, s0, s4, -8))
  TU_LABEL(0x410D84)
    ee::ld(c, s0, s4, -8);
  TU_LABEL(0x410D88)
  TU_J(0x410D88, 0x410DEC, ee::addiu(c, a0, zero, 1))
  // X, x: the digit table of the case; # prefixes a non-zero value.
  TU_ENTRY(0x410D98)
    ee::lui(c, v0, 0x5F);
  TU_B(0x410D9C, true, 0x410DAC, ee::ori(c, v0, v0, 0x4D20))
  TU_ENTRY(0x410DA4)
    ee::lui(c, v0, 0x5F);
    ee::ori(c, v0, v0, 0x4D00);
  TU_LABEL(0x410DAC)
    ee::sw(c, v0, sp, 0x214);
    ee::andi(c, v0, fp, 0x10);
  TU_B(0x410DB4, R(c, v0) != 0, 0x410DD0, ee::addiu(c, s4, s4, 8))
    ee::andi(c, v0, fp, 0x40);
  TU_B(0x410DC0, R(c, v0) == 0, 0x410DD4, ee::lwu(c, s0, s4, -8))
  TU_B(0x410DC8, true, 0x410DD4, ee::lhu(c, s0, s4, -8))
  TU_LABEL(0x410DD0)
    ee::ld(c, s0, s4, -8);
  TU_LABEL(0x410DD4)
    ee::andi(c, v0, fp, 0x001);
  TU_B(0x410DD8, R(c, v0) == 0, 0x410DEC, ee::addiu(c, a0, zero, 2))
  TU_B(0x410DE0, R(c, s0) == 0, 0x410DEC, )
    ee::ori(c, fp, fp, 0x002);
  TU_LABEL(0x410DEC)
    ee::sb(c, zero, sp, 0x1D1);
  // The digits, backwards from the end of conv_buf; a precision cancels 0.
  TU_LABEL(0x410DF0)
    ee::sw(c, s2, sp, 0x20C);
  TU_B(0x410DF4, ee::bltz(c, s2), 0x410E00, ee::addiu(c, s3, sp, 0x1BC))
    ee::andi(c, fp, fp, 0xFF7F);
  TU_LABEL(0x410E00)
  TU_B(0x410E00, R(c, s0) != 0, 0x410E10, ee::lw(c, v0, sp, 0x20C))
  TU_B(0x410E08, R(c, v0) == 0, 0x410F40, )
  TU_LABEL(0x410E10)
    ee::addiu(c, v0, zero, 1);
  TU_B(0x410E14, ee::beq(c, a0, v0), 0x410EA4, ee::addiu(c, v0, zero, 2))
  TU_B(0x410E1C, ee::beq(c, a0, v0), 0x410F18, ee::andi(c, v1, fp, 0x001))
  TU_B(0x410E24, R(c, a0) == 0, 0x410E60, )
    ee::lui(c, s3, 0x5F);
    ee::ori(c, s3, s3, 0x4D38);
    ee::addu(c, a0, s3, zero);
    ee::andi(c, s6, fp, 0x84);
    ee::sll(c, zero, zero, 0);
  TU_JAL(0x410E40, 0x41022C, )
  TU_J(0x410E48, 0x410F74, ee::addu(c, s5, v0, zero))
  TU_ENTRY(0x410E60)
    ee::andi(c, v0, s0, 7);
    ee::dsrl(c, s0, s0, 3);
    ee::addiu(c, s3, s3, -1);
    ee::ori(c, v0, v0, 0x30);
    ee::sb(c, v0, s3, 0);
    ee::daddu(c, a1, s0, zero);
  TU_B(0x410E78, R(c, a1) != 0, 0x410E60, )
  TU_B(0x410E80, R(c, v1) == 0, 0x410F40, ee::addiu(c, a1, zero, 0x30))
  TU_B(0x410E88, ee::beq(c, v0, a1), 0x410F40, )
    ee::addiu(c, s3, s3, -1);
  TU_J(0x410E94, 0x410F40, ee::sb(c, a1, s3, 0))
  TU_LABEL(0x410EA4)
    ee::sltiu(c, v0, s0, 10);
  TU_B(0x410EA8, R(c, v0) != 0, 0x410EE8, )
  TU_ENTRY(0x410EB0)
    ee::daddu(c, a0, s0, zero);
  TU_JAL(0x410EB4, 0x40CEC8, ee::addiu(c, a1, zero, 10))
    ee::addiu(c, s3, s3, -1);
    ee::addiu(c, v0, v0, 0x30);
    ee::sb(c, v0, s3, 0);
    ee::daddu(c, a0, s0, zero);
    ee::addiu(c, a1, zero, 10);
  TU_JAL(0x410ED0, 0x40C8F8, )
    ee::daddu(c, s0, v0, zero);
    ee::sltiu(c, v0, s0, 10);
  TU_B(0x410EE0, R(c, v0) == 0, 0x410EB0, )
  TU_LABEL(0x410EE8)
    ee::addiu(c, s3, s3, -1);
    ee::addiu(c, v0, s0, 0x30);
  TU_J(0x410EF0, 0x410F40, ee::sb(c, v0, s3, 0))
  TU_ENTRY(0x410F18)
    ee::andi(c, v0, s0, 0xF);
    ee::lw(c, a1, sp, 0x214);
    ee::addiu(c, s3, s3, -1);
    ee::addu(c, v0, a1, v0);
    ee::lbu(c, v1, v0, 0);
    ee::dsrl(c, s0, s0, 4);
    ee::sb(c, v1, s3, 0);
    ee::daddu(c, a2, s0, zero);
  TU_B(0x410F38, R(c, a2) != 0, 0x410F18, )
  TU_LABEL(0x410F40)
    ee::addiu(c, v0, sp, 0x1BC);
  TU_J(0x410F44, 0x410F74, ee::subu(c, s5, v0, s3))
  // Default: the character prints as it stands; the zero byte ends the format.
  TU_ENTRY(0x410F5C)
    ee::addiu(c, s3, sp, 0x60);
  TU_B(0x410F60, R(c, s7) == 0, 0x411B50, )
    ee::sb(c, s7, sp, 0x60);
    ee::addiu(c, s5, zero, 1);
  TU_LABEL(0x410F70)
    ee::sb(c, zero, sp, 0x1D1);
  // The field: blanks, sign or prefix, zeroes, precision zeroes, body, blanks.
  TU_LABEL(0x410F74)
    ee::andi(c, s6, fp, 0x84);
    ee::addiu(c, s2, s1, 8);
    ee::lw(c, v0, sp, 0x20C);
    ee::slt(c, v1, v0, s5);
    ee::movn(c, v0, s5, v1);
    ee::lb(c, v1, sp, 0x1D1);
    ee::andi(c, a1, fp, 0x002);
    ee::sltu(c, v1, zero, v1);
    ee::movn(c, a1, v1, v1);
    ee::addu(c, v0, v0, a1);
    ee::sw(c, v0, sp, 0x210);
  TU_B(0x410FA0, R(c, s6) != 0, 0x411088, ee::lw(c, v1, sp, 0x1F4))
    ee::subu(c, s0, v1, v0);
  TU_B(0x410FAC, ee::blez(c, s0), 0x411088, ee::lui(c, s6, 0x5F))
    ee::ori(c, s6, s6, 0x4CD0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
  TU_ENTRY(0x410FE0)
    ee::slti(c, v0, s0, 17);
  TU_B(0x410FE4, R(c, v0) != 0, 0x41103C, ee::lw(c, v0, sp, 0x18))
    ee::lw(c, v1, sp, 0x14);
    ee::addiu(c, t1, zero, 16);
    ee::sw(c, s6, s1, 0);
    ee::sw(c, t1, s1, 4);
    ee::addiu(c, v0, v0, 16);
    ee::addiu(c, v1, v1, 1);
    ee::sw(c, v0, sp, 0x18);
    ee::sw(c, v1, sp, 0x14);
    ee::slti(c, v1, v1, 8);
  TU_B(0x411010, R(c, v1) != 0, 0x411030, ee::addiu(c, s1, s1, 8))
    ee::addiu(c, a1, sp, 0x10);
  TU_JAL(0x41101C, 0x410528, ee::lw(c, a0, sp, 0x1E8))
  TU_B(0x411024, R(c, v0) != 0, 0x411B70, ee::addiu(c, s1, sp, 0x20))
    ee::addiu(c, s2, sp, 0x28);
  TU_LABEL(0x411030)
    ee::addiu(c, s0, s0, -16);
  TU_B(0x411034, true, 0x410FE0, ee::addiu(c, s2, s1, 8))
  TU_LABEL(0x41103C)
    ee::lw(c, v0, sp, 0x18);
    ee::lw(c, v1, sp, 0x14);
    ee::sw(c, s6, s1, 0);
    ee::sw(c, s0, s1, 4);
    ee::addu(c, v0, v0, s0);
    ee::addiu(c, v1, v1, 1);
    ee::sw(c, v0, sp, 0x18);
    ee::sw(c, v1, sp, 0x14);
    ee::slti(c, v1, v1, 8);
  TU_B(0x411060, R(c, v1) != 0, 0x411088, ee::addiu(c, s1, s1, 8))
    ee::addiu(c, a1, sp, 0x10);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
  TU_JAL(0x411074, 0x410528, ee::lw(c, a0, sp, 0x1E8))
  TU_B(0x41107C, R(c, v0) != 0, 0x411B70, ee::addiu(c, s1, sp, 0x20))
    ee::addiu(c, s2, sp, 0x28);
  TU_LABEL(0x411088)
    ee::andi(c, s6, fp, 0x84);
    ee::lb(c, v0, sp, 0x1D1);
  TU_B(0x411090, R(c, v0) == 0, 0x4110A0, ee::addiu(c, a2, sp, 0x1D1))
  TU_B(0x411098, true, 0x4110BC, ee::addiu(c, a3, zero, 1))
  TU_LABEL(0x4110A0)
    ee::andi(c, v0, fp, 0x002);
  TU_B(0x4110A4, R(c, v0) == 0, 0x411138, ee::addiu(c, a2, sp, 0x1C0))
    ee::addiu(c, v0, zero, 0x30);
    ee::sb(c, v0, sp, 0x1C0);
    ee::sb(c, s7, sp, 0x1C1);
    ee::addiu(c, a3, zero, 2);
  TU_LABEL(0x4110BC)
    ee::lw(c, v0, sp, 0x18);
    ee::lw(c, v1, sp, 0x14);
    ee::sw(c, a2, s1, 0);
    ee::sw(c, a3, s1, 4);
    ee::addu(c, v0, v0, a3);
    ee::addiu(c, v1, v1, 1);
    ee::sw(c, v0, sp, 0x18);
    ee::sw(c, v1, sp, 0x14);
    ee::slti(c, v1, v1, 8);
  TU_B(0x4110E0, R(c, v1) != 0, 0x411138, ee::addiu(c, s1, s1, 8))
    ee::addiu(c, a1, sp, 0x10);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
  TU_JAL(0x411124, 0x410528, ee::lw(c, a0, sp, 0x1E8))
  TU_B(0x41112C, R(c, v0) != 0, 0x411B70, ee::addiu(c, s1, sp, 0x20))
    ee::addiu(c, s2, sp, 0x28);
  TU_LABEL(0x411138)
    ee::addiu(c, v0, zero, 0x80);
  TU_B(0x41113C, ee::bne(c, s6, v0), 0x411210, ee::lw(c, v1, sp, 0x1F4))
    ee::lw(c, v0, sp, 0x210);
    ee::subu(c, s0, v1, v0);
  TU_B(0x41114C, ee::blez(c, s0), 0x411210, ee::lui(c, s6, 0x5F))
    ee::ori(c, s6, s6, 0x4CE0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
  TU_ENTRY(0x411170)
    ee::slti(c, v0, s0, 17);
  TU_B(0x411174, R(c, v0) != 0, 0x4111C8, ee::lw(c, v0, sp, 0x18))
    ee::lw(c, v1, sp, 0x14);
    ee::addiu(c, t1, zero, 16);
    ee::sw(c, s6, s1, 0);
    ee::sw(c, t1, s1, 4);
    ee::addiu(c, v0, v0, 16);
    ee::addiu(c, v1, v1, 1);
    ee::sw(c, v0, sp, 0x18);
    ee::sw(c, v1, sp, 0x14);
  TU_B(0x41119C, static_cast<i64>(R(c, v1)) < 8, 0x4111B8, ee::addiu(c, s1, s1, 8))
    ee::addiu(c, a1, sp, 0x10);
  TU_JAL(0x4111A8, 0x410528, ee::lw(c, a0, sp, 0x1E8))
  TU_B(0x4111B0, R(c, v0) != 0, 0x411B70, ee::addiu(c, s1, sp, 0x20))
  TU_LABEL(0x4111B8)
    ee::addiu(c, s0, s0, -16);
    ee::addiu(c, s2, s1, 8);
  TU_B(0x4111C0, true, 0x411170, )
  TU_LABEL(0x4111C8)
    ee::lw(c, v0, sp, 0x18);
    ee::lw(c, v1, sp, 0x14);
    ee::sw(c, s6, s1, 0);
    ee::sw(c, s0, s1, 4);
    ee::addu(c, v0, v0, s0);
    ee::addiu(c, v1, v1, 1);
    ee::sw(c, v0, sp, 0x18);
    ee::sw(c, v1, sp, 0x14);
    ee::slti(c, v1, v1, 8);
  TU_B(0x4111EC, R(c, v1) != 0, 0x411210, ee::addiu(c, s1, s1, 8))
    ee::addiu(c, a1, sp, 0x10);
    ee::sll(c, zero, zero, 0);
  TU_JAL(0x4111FC, 0x410528, ee::lw(c, a0, sp, 0x1E8))
  TU_B(0x411204, R(c, v0) != 0, 0x411B70, ee::addiu(c, s1, sp, 0x20))
    ee::addiu(c, s2, sp, 0x28);
  TU_LABEL(0x411210)
    ee::lw(c, v0, sp, 0x20C);
    ee::subu(c, s0, v0, s5);
  TU_B(0x411218, ee::blez(c, s0), 0x4112D8, ee::lui(c, s6, 0x5F))
    ee::ori(c, s6, s6, 0x4CE0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
  TU_ENTRY(0x411238)
    ee::slti(c, v0, s0, 17);
  TU_B(0x41123C, R(c, v0) != 0, 0x411290, ee::lw(c, v0, sp, 0x18))
    ee::lw(c, v1, sp, 0x14);
    ee::addiu(c, t1, zero, 16);
    ee::sw(c, s6, s1, 0);
    ee::sw(c, t1, s1, 4);
    ee::addiu(c, v0, v0, 16);
    ee::addiu(c, v1, v1, 1);
    ee::sw(c, v0, sp, 0x18);
    ee::sw(c, v1, sp, 0x14);
  TU_B(0x411264, static_cast<i64>(R(c, v1)) < 8, 0x411280, ee::addiu(c, s1, s1, 8))
    ee::addiu(c, a1, sp, 0x10);
  TU_JAL(0x411270, 0x410528, ee::lw(c, a0, sp, 0x1E8))
  TU_B(0x411278, R(c, v0) != 0, 0x411B70, ee::addiu(c, s1, sp, 0x20))
  TU_LABEL(0x411280)
    ee::addiu(c, s0, s0, -16);
    ee::addiu(c, s2, s1, 8);
  TU_B(0x411288, true, 0x411238, )
  TU_LABEL(0x411290)
    ee::lw(c, v0, sp, 0x18);
    ee::lw(c, v1, sp, 0x14);
    ee::sw(c, s6, s1, 0);
    ee::sw(c, s0, s1, 4);
    ee::addu(c, v0, v0, s0);
    ee::addiu(c, v1, v1, 1);
    ee::sw(c, v0, sp, 0x18);
    ee::sw(c, v1, sp, 0x14);
    ee::slti(c, v1, v1, 8);
  TU_B(0x4112B4, R(c, v1) != 0, 0x4112D8, ee::addiu(c, s1, s1, 8))
    ee::addiu(c, a1, sp, 0x10);
    ee::sll(c, zero, zero, 0);
  TU_JAL(0x4112C4, 0x410528, ee::lw(c, a0, sp, 0x1E8))
  TU_B(0x4112CC, R(c, v0) != 0, 0x411B70, ee::addiu(c, s1, sp, 0x20))
    ee::addiu(c, s2, sp, 0x28);
  // The body: a number's layout, or the bytes at s3.
  TU_LABEL(0x4112D8)
    ee::andi(c, v0, fp, 0x100);
  TU_B(0x4112DC, R(c, v0) == 0, 0x4119F8, )
    ee::slti(c, v0, s7, 0x66);
  TU_B(0x4112E8, R(c, v0) != 0, 0x411810, )
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
  // Fixed forms: a zero value prints its own zero and point.
    ee::ld(c, a0, sp, 0x200);
  TU_JAL(0x411314, 0x40DE00, ee::addu(c, a1, zero, zero))
  TU_B(0x41131C, R(c, v0) != 0, 0x411454, ee::lui(c, a2, 0x5F))
    ee::ori(c, a2, a2, 0x4D58);
    ee::addiu(c, a3, zero, 1);
    ee::lw(c, v0, sp, 0x18);
    ee::lw(c, v1, sp, 0x14);
    ee::sw(c, a2, s1, 0);
    ee::sw(c, a3, s1, 4);
    ee::addu(c, v0, v0, a3);
    ee::addiu(c, v1, v1, 1);
    ee::sw(c, v0, sp, 0x18);
    ee::sw(c, v1, sp, 0x14);
    ee::slti(c, v1, v1, 8);
  TU_B(0x411350, R(c, v1) != 0, 0x411374, ee::addiu(c, s1, s1, 8))
    ee::addiu(c, a1, sp, 0x10);
    ee::sll(c, zero, zero, 0);
  TU_JAL(0x411360, 0x410528, ee::lw(c, a0, sp, 0x1E8))
  TU_B(0x411368, R(c, v0) != 0, 0x411B70, ee::addiu(c, s1, sp, 0x20))
    ee::addiu(c, s2, sp, 0x28);
  TU_LABEL(0x411374)
    ee::lw(c, v0, sp, 0x1DC);
    ee::lw(c, v1, sp, 0x1E0);
    ee::slt(c, v0, v0, v1);
    ee::andi(c, v1, fp, 0x001);
    ee::or_(c, v0, v0, v1);
  TU_B(0x411388, R(c, v0) == 0, 0x411A40, ee::lw(c, a2, sp, 0x1F8))
    ee::addiu(c, a3, zero, 1);
    ee::lw(c, v0, sp, 0x18);
    ee::lw(c, v1, sp, 0x14);
    ee::sw(c, a2, s1, 0);
    ee::sw(c, a3, s1, 4);
    ee::addu(c, v0, v0, a3);
    ee::addiu(c, v1, v1, 1);
    ee::sw(c, v0, sp, 0x18);
    ee::sw(c, v1, sp, 0x14);
    ee::slti(c, v1, v1, 8);
  TU_B(0x4113B8, R(c, v1) != 0, 0x4113D8, ee::addiu(c, s1, s1, 8))
    ee::addiu(c, a1, sp, 0x10);
  TU_JAL(0x4113C4, 0x410528, ee::lw(c, a0, sp, 0x1E8))
  TU_B(0x4113CC, R(c, v0) != 0, 0x411B70, ee::addiu(c, s1, sp, 0x20))
    ee::addiu(c, s2, sp, 0x28);
  TU_LABEL(0x4113D8)
    ee::lw(c, v0, sp, 0x1E0);
    ee::addiu(c, s0, v0, -1);
  TU_B(0x4113E0, ee::blez(c, s0), 0x411A40, ee::lui(c, s6, 0x5F))
    ee::ori(c, s6, s6, 0x4CE0);
    ee::sll(c, zero, zero, 0);
  TU_ENTRY(0x4113F0)
    ee::slti(c, v0, s0, 17);
  TU_B(0x4113F4, R(c, v0) != 0, 0x411448, ee::lw(c, v0, sp, 0x18))
    ee::lw(c, v1, sp, 0x14);
    ee::addiu(c, t1, zero, 16);
    ee::sw(c, s6, s1, 0);
    ee::sw(c, t1, s1, 4);
    ee::addiu(c, v0, v0, 16);
    ee::addiu(c, v1, v1, 1);
    ee::sw(c, v0, sp, 0x18);
    ee::sw(c, v1, sp, 0x14);
  TU_B(0x41141C, static_cast<i64>(R(c, v1)) < 8, 0x411438, ee::addiu(c, s1, s1, 8))
    ee::addiu(c, a1, sp, 0x10);
  TU_JAL(0x411428, 0x410528, ee::lw(c, a0, sp, 0x1E8))
  TU_B(0x411430, R(c, v0) != 0, 0x411B70, ee::addiu(c, s1, sp, 0x20))
  TU_LABEL(0x411438)
    ee::addiu(c, s0, s0, -16);
    ee::addiu(c, s2, s1, 8);
  TU_B(0x411440, true, 0x4113F0, )
  TU_LABEL(0x411448)
    ee::addu(c, s3, s6, zero);
  TU_J(0x41144C, 0x4119F8, ee::addu(c, s5, s0, zero))
  // Below 1: a zero, the point, the zeroes after it, the digits.
  TU_LABEL(0x411454)
    ee::lw(c, v0, sp, 0x1DC);
  TU_B(0x411458, ee::bgtz(c, v0), 0x4115E0, ee::lui(c, a2, 0x5F))
    ee::ori(c, a2, a2, 0x4D58);
    ee::addiu(c, s5, zero, 1);
    ee::lw(c, v0, sp, 0x18);
    ee::lw(c, v1, sp, 0x14);
    ee::sw(c, a2, s1, 0);
    ee::sw(c, s5, s1, 4);
    ee::addu(c, v0, v0, s5);
    ee::addiu(c, v1, v1, 1);
    ee::sw(c, v0, sp, 0x18);
    ee::sw(c, v1, sp, 0x14);
    ee::slti(c, v1, v1, 8);
  TU_B(0x41148C, R(c, v1) != 0, 0x4114D4, ee::addiu(c, s1, s1, 8))
    ee::addiu(c, a1, sp, 0x10);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
  TU_JAL(0x4114C4, 0x410528, ee::lw(c, a0, sp, 0x1E8))
  TU_B(0x4114CC, R(c, v0) != 0, 0x411B70, ee::addiu(c, s1, sp, 0x20))
  TU_LABEL(0x4114D4)
    ee::lw(c, a2, sp, 0x1F8);
    ee::lw(c, v0, sp, 0x18);
    ee::lw(c, v1, sp, 0x14);
    ee::sw(c, a2, s1, 0);
    ee::sw(c, s5, s1, 4);
    ee::addu(c, v0, v0, s5);
    ee::addiu(c, v1, v1, 1);
    ee::sw(c, v0, sp, 0x18);
    ee::sw(c, v1, sp, 0x14);
    ee::slti(c, v1, v1, 8);
  TU_B(0x4114FC, R(c, v1) != 0, 0x41151C, ee::addiu(c, s1, s1, 8))
    ee::addiu(c, a1, sp, 0x10);
  TU_JAL(0x411508, 0x410528, ee::lw(c, a0, sp, 0x1E8))
  TU_B(0x411510, R(c, v0) != 0, 0x411B70, ee::addiu(c, s1, sp, 0x20))
    ee::addiu(c, s2, sp, 0x28);
  TU_LABEL(0x41151C)
    ee::lw(c, v0, sp, 0x1DC);
    ee::subu(c, s0, zero, v0);
  TU_B(0x411524, ee::blez(c, s0), 0x4115D8, ee::lui(c, s6, 0x5F))
    ee::ori(c, s6, s6, 0x4CE0);
  TU_ENTRY(0x411530)
    ee::slti(c, v0, s0, 17);
  TU_B(0x411534, R(c, v0) != 0, 0x411588, ee::lw(c, v0, sp, 0x18))
    ee::lw(c, v1, sp, 0x14);
    ee::addiu(c, t1, zero, 16);
    ee::sw(c, s6, s1, 0);
    ee::sw(c, t1, s1, 4);
    ee::addiu(c, v0, v0, 16);
    ee::addiu(c, v1, v1, 1);
    ee::sw(c, v0, sp, 0x18);
    ee::sw(c, v1, sp, 0x14);
  TU_B(0x41155C, static_cast<i64>(R(c, v1)) < 8, 0x411578, ee::addiu(c, s1, s1, 8))
    ee::addiu(c, a1, sp, 0x10);
  TU_JAL(0x411568, 0x410528, ee::lw(c, a0, sp, 0x1E8))
  TU_B(0x411570, R(c, v0) != 0, 0x411B70, ee::addiu(c, s1, sp, 0x20))
  TU_LABEL(0x411578)
    ee::addiu(c, s0, s0, -16);
    ee::addiu(c, s2, s1, 8);
  TU_B(0x411580, true, 0x411530, )
  TU_LABEL(0x411588)
    ee::addu(c, a2, s6, zero);
    ee::addu(c, a3, s0, zero);
    ee::lw(c, v0, sp, 0x18);
    ee::lw(c, v1, sp, 0x14);
    ee::sw(c, a2, s1, 0);
    ee::sw(c, a3, s1, 4);
    ee::addu(c, v0, v0, a3);
    ee::addiu(c, v1, v1, 1);
    ee::sw(c, v0, sp, 0x18);
    ee::sw(c, v1, sp, 0x14);
    ee::slti(c, v1, v1, 8);
  TU_B(0x4115B4, R(c, v1) != 0, 0x4115D8, ee::addiu(c, s1, s1, 8))
    ee::addiu(c, a1, sp, 0x10);
    ee::sll(c, zero, zero, 0);
  TU_JAL(0x4115C4, 0x410528, ee::lw(c, a0, sp, 0x1E8))
  TU_B(0x4115CC, R(c, v0) != 0, 0x411B70, ee::addiu(c, s1, sp, 0x20))
    ee::addiu(c, s2, sp, 0x28);
  TU_LABEL(0x4115D8)
  TU_J(0x4115D8, 0x4119F8, ee::lw(c, s5, sp, 0x1E0))
  // Whole numbers: the digits, the zeroes up to the point, '#' the point.
  TU_LABEL(0x4115E0)
    ee::lw(c, v0, sp, 0x1DC);
    ee::lw(c, a3, sp, 0x1E0);
    ee::slt(c, v1, v0, a3);
  TU_B(0x4115EC, R(c, v1) != 0, 0x411740, ee::addu(c, a2, s3, zero))
    ee::lw(c, v0, sp, 0x18);
    ee::lw(c, v1, sp, 0x14);
    ee::sw(c, a2, s1, 0);
    ee::sw(c, a3, s1, 4);
    ee::addu(c, v0, v0, a3);
    ee::addiu(c, v1, v1, 1);
    ee::sw(c, v0, sp, 0x18);
    ee::sw(c, v1, sp, 0x14);
    ee::slti(c, v1, v1, 8);
  TU_B(0x411618, R(c, v1) != 0, 0x411664, ee::addiu(c, s1, s1, 8))
    ee::addiu(c, a1, sp, 0x10);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
  TU_JAL(0x411650, 0x410528, ee::lw(c, a0, sp, 0x1E8))
  TU_B(0x411658, R(c, v0) != 0, 0x411B70, ee::addiu(c, s1, sp, 0x20))
    ee::addiu(c, s2, sp, 0x28);
  TU_LABEL(0x411664)
    ee::lw(c, v0, sp, 0x1DC);
    ee::lw(c, v1, sp, 0x1E0);
    ee::subu(c, s0, v0, v1);
  TU_B(0x411670, ee::blez(c, s0), 0x411728, ee::lui(c, s6, 0x5F))
    ee::ori(c, s6, s6, 0x4CE0);
    ee::sll(c, zero, zero, 0);
  TU_ENTRY(0x411680)
    ee::slti(c, v0, s0, 17);
  TU_B(0x411684, R(c, v0) != 0, 0x4116D8, ee::lw(c, v0, sp, 0x18))
    ee::lw(c, v1, sp, 0x14);
    ee::addiu(c, t1, zero, 16);
    ee::sw(c, s6, s1, 0);
    ee::sw(c, t1, s1, 4);
    ee::addiu(c, v0, v0, 16);
    ee::addiu(c, v1, v1, 1);
    ee::sw(c, v0, sp, 0x18);
    ee::sw(c, v1, sp, 0x14);
  TU_B(0x4116AC, static_cast<i64>(R(c, v1)) < 8, 0x4116C8, ee::addiu(c, s1, s1, 8))
    ee::addiu(c, a1, sp, 0x10);
  TU_JAL(0x4116B8, 0x410528, ee::lw(c, a0, sp, 0x1E8))
  TU_B(0x4116C0, R(c, v0) != 0, 0x411B70, ee::addiu(c, s1, sp, 0x20))
  TU_LABEL(0x4116C8)
    ee::addiu(c, s0, s0, -16);
    ee::addiu(c, s2, s1, 8);
  TU_B(0x4116D0, true, 0x411680, )
  TU_LABEL(0x4116D8)
    ee::addu(c, a2, s6, zero);
    ee::addu(c, a3, s0, zero);
    ee::lw(c, v0, sp, 0x18);
    ee::lw(c, v1, sp, 0x14);
    ee::sw(c, a2, s1, 0);
    ee::sw(c, a3, s1, 4);
    ee::addu(c, v0, v0, a3);
    ee::addiu(c, v1, v1, 1);
    ee::sw(c, v0, sp, 0x18);
    ee::sw(c, v1, sp, 0x14);
    ee::slti(c, v1, v1, 8);
  TU_B(0x411704, R(c, v1) != 0, 0x411728, ee::addiu(c, s1, s1, 8))
    ee::addiu(c, a1, sp, 0x10);
    ee::sll(c, zero, zero, 0);
  TU_JAL(0x411714, 0x410528, ee::lw(c, a0, sp, 0x1E8))
  TU_B(0x41171C, R(c, v0) != 0, 0x411B70, ee::addiu(c, s1, sp, 0x20))
    ee::addiu(c, s2, sp, 0x28);
  TU_LABEL(0x411728)
    ee::andi(c, v0, fp, 0x001);
  TU_B(0x41172C, R(c, v0) == 0, 0x411A40, ee::lui(c, s3, 0x5F))
    ee::ori(c, s3, s3, 0x4D60);
  TU_J(0x411738, 0x4119F8, ee::addiu(c, s5, zero, 1))
  // The point inside the digits.
  TU_LABEL(0x411740)
    ee::addu(c, a2, s3, zero);
    ee::lw(c, a3, sp, 0x1DC);
    ee::lw(c, v0, sp, 0x18);
    ee::lw(c, v1, sp, 0x14);
    ee::sw(c, a2, s1, 0);
    ee::sw(c, a3, s1, 4);
    ee::addu(c, v0, v0, a3);
    ee::addiu(c, v1, v1, 1);
    ee::sw(c, v0, sp, 0x18);
    ee::sw(c, v1, sp, 0x14);
    ee::slti(c, v1, v1, 8);
  TU_B(0x41176C, R(c, v1) != 0, 0x4117A8, ee::addiu(c, s1, s1, 8))
    ee::addiu(c, a1, sp, 0x10);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
  TU_JAL(0x411794, 0x410528, ee::lw(c, a0, sp, 0x1E8))
  TU_B(0x41179C, R(c, v0) != 0, 0x411B70, ee::addiu(c, s1, sp, 0x20))
    ee::addiu(c, s2, sp, 0x28);
  TU_LABEL(0x4117A8)
    ee::lui(c, a2, 0x5F);
    ee::ori(c, a2, a2, 0x4D60);
    ee::addiu(c, a3, zero, 1);
    ee::lw(c, v0, sp, 0x18);
    ee::lw(c, v1, sp, 0x14);
    ee::sw(c, a2, s1, 0);
    ee::sw(c, a3, s1, 4);
    ee::addu(c, v0, v0, a3);
    ee::addiu(c, v1, v1, 1);
    ee::sw(c, v0, sp, 0x18);
    ee::sw(c, v1, sp, 0x14);
    ee::slti(c, v1, v1, 8);
  TU_B(0x4117D8, R(c, v1) != 0, 0x4117FC, ee::addiu(c, s1, s1, 8))
    ee::addiu(c, a1, sp, 0x10);
    ee::sll(c, zero, zero, 0);
  TU_JAL(0x4117E8, 0x410528, ee::lw(c, a0, sp, 0x1E8))
  TU_B(0x4117F0, R(c, v0) != 0, 0x411B70, ee::addiu(c, s1, sp, 0x20))
    ee::addiu(c, s2, sp, 0x28);
  TU_LABEL(0x4117FC)
    ee::lw(c, v0, sp, 0x1DC);
    ee::lw(c, v1, sp, 0x1E0);
    ee::addu(c, s3, s3, v0);
  TU_J(0x411808, 0x4119F8, ee::subu(c, s5, v1, v0))
  // Exponent forms: the first digit and '.', the rest (zeroes for a zero
  // value), the exponent text.
  TU_LABEL(0x411810)
    ee::lw(c, v0, sp, 0x1E0);
    ee::slti(c, v0, v0, 2);
    ee::andi(c, v1, fp, 0x001);
    ee::sltu(c, v1, zero, v1);
    ee::xori(c, v0, v0, 1);
    ee::or_(c, v0, v0, v1);
  TU_B(0x411828, R(c, v0) != 0, 0x411838, ee::addu(c, a2, s3, zero))
  TU_J(0x411830, 0x4118D8, ee::addiu(c, a3, zero, 1))
  TU_LABEL(0x411838)
    ee::lbu(c, v0, s3, 0);
    ee::sb(c, v0, sp, 0x1C0);
    ee::addiu(c, v0, zero, 0x2E);
    ee::sb(c, v0, sp, 0x1C1);
    ee::addiu(c, s3, s3, 1);
    ee::addiu(c, a2, sp, 0x1C0);
    ee::addiu(c, a3, zero, 2);
    ee::lw(c, v0, sp, 0x18);
    ee::lw(c, v1, sp, 0x14);
    ee::sw(c, a2, s1, 0);
    ee::sw(c, a3, s1, 4);
    ee::addu(c, v0, v0, a3);
    ee::addiu(c, v1, v1, 1);
    ee::sw(c, v0, sp, 0x18);
    ee::sw(c, v1, sp, 0x14);
    ee::slti(c, v1, v1, 8);
  TU_B(0x411878, R(c, v1) != 0, 0x4118B4, ee::addiu(c, s1, s1, 8))
    ee::addiu(c, a1, sp, 0x10);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
  TU_JAL(0x4118A4, 0x410528, ee::lw(c, a0, sp, 0x1E8))
  TU_B(0x4118AC, R(c, v0) != 0, 0x411B70, ee::addiu(c, s1, sp, 0x20))
  TU_LABEL(0x4118B4)
    ee::ld(c, a0, sp, 0x200);
  TU_JAL(0x4118B8, 0x40DE00, ee::addu(c, a1, zero, zero))
    ee::addiu(c, s2, s1, 8);
    ee::lw(c, a3, sp, 0x1E0);
  TU_B(0x4118C8, R(c, v0) == 0, 0x411904, ee::addiu(c, s0, a3, -1))
    ee::addu(c, a2, s3, zero);
    ee::addiu(c, a3, a3, -1);
  TU_LABEL(0x4118D8)
    ee::lw(c, v0, sp, 0x18);
    ee::lw(c, v1, sp, 0x14);
    ee::sw(c, a2, s1, 0);
    ee::sw(c, a3, s1, 4);
    ee::addu(c, v0, v0, a3);
    ee::addiu(c, v1, v1, 1);
    ee::sw(c, v0, sp, 0x18);
    ee::sw(c, v1, sp, 0x14);
    ee::slti(c, v1, v1, 8);
  TU_J(0x4118FC, 0x4119C8, ee::addiu(c, s1, s1, 8))
  TU_LABEL(0x411904)
  TU_B(0x411904, ee::blez(c, s0), 0x4119C8, ee::lui(c, s6, 0x5F))
    ee::ori(c, s6, s6, 0x4CE0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
  TU_ENTRY(0x411920)
    ee::slti(c, v0, s0, 17);
  TU_B(0x411924, R(c, v0) != 0, 0x411978, ee::lw(c, v0, sp, 0x18))
    ee::lw(c, v1, sp, 0x14);
    ee::addiu(c, t1, zero, 16);
    ee::sw(c, s6, s1, 0);
    ee::sw(c, t1, s1, 4);
    ee::addiu(c, v0, v0, 16);
    ee::addiu(c, v1, v1, 1);
    ee::sw(c, v0, sp, 0x18);
    ee::sw(c, v1, sp, 0x14);
  TU_B(0x41194C, static_cast<i64>(R(c, v1)) < 8, 0x411968, ee::addiu(c, s1, s1, 8))
    ee::addiu(c, a1, sp, 0x10);
  TU_JAL(0x411958, 0x410528, ee::lw(c, a0, sp, 0x1E8))
  TU_B(0x411960, R(c, v0) != 0, 0x411B70, ee::addiu(c, s1, sp, 0x20))
  TU_LABEL(0x411968)
    ee::addiu(c, s0, s0, -16);
    ee::addiu(c, s2, s1, 8);
  TU_B(0x411970, true, 0x411920, )
  TU_LABEL(0x411978)
    ee::addu(c, a2, s6, zero);
    ee::addu(c, a3, s0, zero);
    ee::lw(c, v0, sp, 0x18);
    ee::lw(c, v1, sp, 0x14);
    ee::sw(c, a2, s1, 0);
    ee::sw(c, a3, s1, 4);
    ee::addu(c, v0, v0, a3);
    ee::addiu(c, v1, v1, 1);
    ee::sw(c, v0, sp, 0x18);
    ee::sw(c, v1, sp, 0x14);
    ee::slti(c, v1, v1, 8);
  TU_J(0x4119A4, 0x4119C8, ee::addiu(c, s1, s1, 8))
    // 0x4119AC-0x4119C4: filler
  TU_LABEL(0x4119C8)
    ee::addu(c, s3, sp, zero);
    ee::lw(c, s5, sp, 0x208);
    ee::lw(c, v1, sp, 0x14);
    ee::slti(c, v1, v1, 8);
  TU_B(0x4119D8, R(c, v1) != 0, 0x4119F8, ee::addiu(c, a1, sp, 0x10))
    ee::sll(c, zero, zero, 0);
  TU_JAL(0x4119E4, 0x410528, ee::lw(c, a0, sp, 0x1E8))
  TU_B(0x4119EC, R(c, v0) != 0, 0x411B70, ee::addiu(c, s1, sp, 0x20))
    ee::addiu(c, s2, sp, 0x28);
  TU_LABEL(0x4119F8)
    ee::lw(c, v0, sp, 0x18);
    ee::lw(c, v1, sp, 0x14);
    ee::sw(c, s3, s1, 0);
    ee::sw(c, s5, s1, 4);
    ee::addu(c, v0, v0, s5);
    ee::addiu(c, v1, v1, 1);
    ee::sw(c, v0, sp, 0x18);
    ee::sw(c, v1, sp, 0x14);
    ee::slti(c, v1, v1, 8);
  TU_B(0x411A1C, R(c, v1) != 0, 0x411A40, ee::addiu(c, s1, s1, 8))
    ee::addiu(c, a1, sp, 0x10);
    ee::sll(c, zero, zero, 0);
  TU_JAL(0x411A2C, 0x410528, ee::lw(c, a0, sp, 0x1E8))
  TU_B(0x411A34, R(c, v0) != 0, 0x411B70, ee::addiu(c, s1, sp, 0x20))
    ee::addiu(c, s2, sp, 0x28);
  TU_LABEL(0x411A40)
    ee::andi(c, v0, fp, 0x004);
  TU_B(0x411A44, R(c, v0) == 0, 0x411B0C, ee::lw(c, v1, sp, 0x1F4))
    ee::lw(c, v0, sp, 0x210);
    ee::subu(c, s0, v1, v0);
  TU_B(0x411A54, ee::blez(c, s0), 0x411B0C, ee::lui(c, s6, 0x5F))
    ee::ori(c, s6, s6, 0x4CD0);
  TU_ENTRY(0x411A60)
    ee::slti(c, v0, s0, 17);
  TU_B(0x411A64, R(c, v0) != 0, 0x411ABC, ee::lw(c, v0, sp, 0x18))
    ee::lw(c, v1, sp, 0x14);
    ee::addiu(c, t1, zero, 16);
    ee::sw(c, s6, s1, 0);
    ee::sw(c, t1, s1, 4);
    ee::addiu(c, v0, v0, 16);
    ee::addiu(c, v1, v1, 1);
    ee::sw(c, v0, sp, 0x18);
    ee::sw(c, v1, sp, 0x14);
    ee::slti(c, v1, v1, 8);
  TU_B(0x411A90, R(c, v1) != 0, 0x411AB0, ee::addiu(c, s1, s1, 8))
    ee::addiu(c, a1, sp, 0x10);
  TU_JAL(0x411A9C, 0x410528, ee::lw(c, a0, sp, 0x1E8))
  TU_B(0x411AA4, R(c, v0) != 0, 0x411B70, ee::addiu(c, s1, sp, 0x20))
    ee::addiu(c, s2, sp, 0x28);
  TU_LABEL(0x411AB0)
    ee::addiu(c, s0, s0, -16);
  TU_B(0x411AB4, true, 0x411A60, ee::addiu(c, s2, s1, 8))
  TU_LABEL(0x411ABC)
    ee::lw(c, v0, sp, 0x18);
    ee::lw(c, v1, sp, 0x14);
    ee::sw(c, s6, s1, 0);
    ee::sw(c, s0, s1, 4);
    ee::addu(c, v0, v0, s0);
    ee::addiu(c, v1, v1, 1);
    ee::sw(c, v0, sp, 0x18);
    ee::sw(c, v1, sp, 0x14);
    ee::slti(c, v1, v1, 8);
  TU_B(0x411AE0, R(c, v1) != 0, 0x411B0C, ee::addiu(c, s1, s1, 8))
    ee::addiu(c, a1, sp, 0x10);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
  TU_JAL(0x411AF8, 0x410528, ee::lw(c, a0, sp, 0x1E8))
  TU_B(0x411B00, R(c, v0) != 0, 0x411B70, ee::addiu(c, s1, sp, 0x20))
    ee::addiu(c, s2, sp, 0x28);
  TU_LABEL(0x411B0C)
  // The width (or the longer field) counts; the output of the directive goes out.
    ee::lw(c, v0, sp, 0x1F4);
    ee::lw(c, v1, sp, 0x210);
    ee::slt(c, a0, v0, v1);
    ee::movn(c, v0, v1, a0);
    ee::lw(c, v1, sp, 0x1F0);
    ee::addu(c, v1, v1, v0);
    ee::sw(c, v1, sp, 0x1F0);
    ee::lw(c, v0, sp, 0x18);
  TU_B(0x411B2C, R(c, v0) == 0, 0x411B44, ee::lw(c, a0, sp, 0x1E8))
  TU_JAL(0x411B34, 0x410528, ee::addiu(c, a1, sp, 0x10))
  TU_B(0x411B3C, R(c, v0) != 0, 0x411B70, )
  TU_LABEL(0x411B44)
    ee::sw(c, zero, sp, 0x14);
  TU_J(0x411B48, 0x410780, ee::addiu(c, s1, sp, 0x20))
  // The end of the format: the last flush, then the result.
  TU_LABEL(0x411B50)
    ee::lw(c, v0, sp, 0x18);
  TU_B(0x411B54, R(c, v0) == 0, 0x411B6C, ee::lw(c, a0, sp, 0x1E8))
  TU_JAL(0x411B5C, 0x410528, ee::addiu(c, a1, sp, 0x10))
  TU_B(0x411B64, R(c, v0) != 0, 0x411B70, )
  TU_LABEL(0x411B6C)
    ee::sw(c, zero, sp, 0x14);
  TU_LABEL(0x411B70)
    ee::lw(c, v0, sp, 0x1E8);
    ee::lhu(c, v1, v0, 0x0C);
    ee::andi(c, v1, v1, 0x40);
    ee::lw(c, v0, sp, 0x1F0);
    ee::addiu(c, a0, zero, -1);
    ee::movn(c, v0, a0, v1);
  TU_LABEL(0x411B88)
    ee::ld(c, ra, sp, 0x2C0);
    ee::ld(c, fp, sp, 0x2B0);
    ee::ld(c, s7, sp, 0x2A0);
    ee::ld(c, s6, sp, 0x290);
    ee::ld(c, s5, sp, 0x280);
    ee::ld(c, s4, sp, 0x270);
    ee::ld(c, s3, sp, 0x260);
    ee::ld(c, s2, sp, 0x250);
    ee::ld(c, s1, sp, 0x240);
    ee::ld(c, s0, sp, 0x230);
  TU_JR_RA(0x411BB0, ee::addiu(c, sp, sp, 0x2D0))
TU_ROUTINE_END


// ---- the digits of a floating-point conversion and the exponent suffix -----------

// guest_format_float_digits: a0 state (s6), a1 the double (s2), a2 the digit
// count (s4), a3 the engine's flags (s7), t0 the sign byte (s0), t1 the
// decimal point (s5), t2 the conversion letter (s1), t3 the length (fp).
// 'f' asks for digits after the point (mode 3), every other letter for
// significant digits (mode 2), e and E for one more. The digits are padded
// with '0' up to the count, except for g and G without '#'.
TU_ROUTINE(0x411BB8)
  TU_ENTRY(0x411BB8)
    ee::addiu(c, sp, sp, -0xB0);
    ee::sd(c, s0, sp, 0x10);
    ee::sd(c, s1, sp, 0x20);
    ee::sd(c, s2, sp, 0x30);
    ee::sd(c, s3, sp, 0x40);
    ee::sd(c, s4, sp, 0x50);
    ee::sd(c, s5, sp, 0x60);
    ee::sd(c, s6, sp, 0x70);
    ee::sd(c, s7, sp, 0x80);
    ee::sd(c, fp, sp, 0x90);
    ee::sd(c, ra, sp, 0xA0);
    ee::addu(c, s6, a0, zero);
    ee::daddu(c, s2, a1, zero);
    ee::addu(c, s4, a2, zero);
    ee::addu(c, s7, a3, zero);
    ee::addu(c, s0, t0, zero);
    ee::addu(c, s5, t1, zero);
    ee::addu(c, s1, t2, zero);
    ee::addu(c, fp, t3, zero);
    ee::addiu(c, v0, zero, 0x66);
  TU_B(0x411C08, ee::bne(c, s1, v0), 0x411C1C, ee::addiu(c, s3, zero, 2))
  TU_J(0x411C10, 0x411C34, ee::addiu(c, s3, zero, 3))
    // 0x411C18: filler
  TU_ENTRY(0x411C1C)
    ee::addiu(c, v0, zero, 0x65);
  TU_B(0x411C20, ee::beq(c, s1, v0), 0x411C30, ee::addiu(c, v0, zero, 0x45))
  TU_B(0x411C28, ee::bne(c, s1, v0), 0x411C34, )
  TU_LABEL(0x411C30)
    ee::addiu(c, s4, s4, 1);
  // The sign: a negative value (zero included) becomes 0.0 minus itself.
  TU_LABEL(0x411C34)
    ee::dsrl32(c, v0, s2, 31);
  TU_B(0x411C38, R(c, v0) == 0, 0x411C58, ee::sb(c, zero, s0, 0))
    ee::addu(c, a0, zero, zero);
  TU_JAL(0x411C44, 0x40D870, ee::daddu(c, a1, s2, zero))
    ee::addiu(c, v1, zero, 0x2D);
    ee::daddu(c, s2, v0, zero);
    ee::sb(c, v1, s0, 0);
  TU_LABEL(0x411C58)
    ee::addu(c, a0, s6, zero);
    ee::daddu(c, a1, s2, zero);
    ee::addu(c, a2, s3, zero);
    ee::addu(c, a3, s4, zero);
    ee::addu(c, t0, s5, zero);
    ee::addu(c, t1, sp, zero);
  TU_JAL(0x411C70, 0x412228, ee::addiu(c, t2, sp, 4))
    ee::addu(c, s3, v0, zero);
    ee::andi(c, v1, s7, 1);
  TU_B(0x411C80, R(c, v1) != 0, 0x411C98, ee::addiu(c, v0, zero, 0x67))
  TU_B(0x411C88, ee::beq(c, s1, v0), 0x411D20, ee::addiu(c, v0, zero, 0x47))
  TU_B(0x411C90, ee::beq(c, s1, v0), 0x411D20, )
  // The padding limit; for f the point moves to 1 - count when the digits
  // of a non-zero value start with '0' (none were produced).
  TU_LABEL(0x411C98)
    ee::addu(c, s0, s3, s4);
    ee::addiu(c, v0, zero, 0x66);
  TU_B(0x411CA0, ee::bne(c, s1, v0), 0x411CD8, ee::lbu(c, v1, s3, 0))
    ee::addiu(c, v0, zero, 0x30);
  TU_B(0x411CAC, ee::bne(c, v1, v0), 0x411CD0, ee::daddu(c, a0, s2, zero))
    ee::addu(c, a1, zero, zero);
  TU_JAL(0x411CB8, 0x40DE00, )
  TU_B(0x411CC0, R(c, v0) == 0, 0x411CD0, ee::addiu(c, v0, zero, 1))
    ee::subu(c, v0, v0, s4);
    ee::sw(c, v0, s5, 0);
  TU_LABEL(0x411CD0)
    ee::lw(c, v0, s5, 0);
    ee::addu(c, s0, s0, v0);
  // A zero value takes the whole count as its end.
  TU_LABEL(0x411CD8)
    ee::daddu(c, a0, s2, zero);
  TU_JAL(0x411CDC, 0x40DE00, ee::addu(c, a1, zero, zero))
  TU_B(0x411CE4, R(c, v0) != 0, 0x411CF0, )
    ee::sw(c, s0, sp, 4);
  TU_LABEL(0x411CF0)
    ee::lw(c, v0, sp, 4);
    ee::sltu(c, v1, v0, s0);
  TU_B(0x411CF8, R(c, v1) == 0, 0x411D20, ee::addiu(c, a0, zero, 0x30))
  TU_ENTRY(0x411D00)
    ee::sb(c, a0, v0, 0);
    ee::addiu(c, v0, v0, 1);
    ee::sw(c, v0, sp, 4);
    ee::lw(c, v0, sp, 4);
    ee::sltu(c, v1, v0, s0);
    ee::sll(c, zero, zero, 0);
  TU_B(0x411D18, R(c, v1) != 0, 0x411D00, ee::addiu(c, a0, zero, 0x30))
  TU_LABEL(0x411D20)
    ee::lw(c, v0, sp, 4);
    ee::subu(c, v0, v0, s3);
    ee::sw(c, v0, fp, 0);
    ee::addu(c, v0, s3, zero);
    ee::ld(c, ra, sp, 0xA0);
    ee::ld(c, fp, sp, 0x90);
    ee::ld(c, s7, sp, 0x80);
    ee::ld(c, s6, sp, 0x70);
    ee::ld(c, s5, sp, 0x60);
    ee::ld(c, s4, sp, 0x50);
    ee::ld(c, s3, sp, 0x40);
    ee::ld(c, s2, sp, 0x30);
    ee::ld(c, s1, sp, 0x20);
    ee::ld(c, s0, sp, 0x10);
  TU_JR_RA(0x411D58, ee::addiu(c, sp, sp, 0xB0))
TU_ROUTINE_END

// guest_format_exponent: a0 output, a1 exponent, a2 letter; v0 the bytes
// written. At least two digits; longer exponents are built backwards below
// sp+0x134 and copied out (t0 the digit, v1 the write position).
TU_ROUTINE(0x411D68)
  TU_ENTRY(0x411D68)
    ee::addiu(c, sp, sp, -0x140);
    ee::sb(c, a2, a0, 0);
  TU_B(0x411D70, ee::bgez(c, a1), 0x411D80, ee::addiu(c, v0, zero, 0x2B))
    ee::addiu(c, v0, zero, 0x2D);
    ee::subu(c, a1, zero, a1);
  TU_LABEL(0x411D80)
    ee::sb(c, v0, a0, 1);
    ee::slti(c, v0, a1, 10);
  TU_B(0x411D88, R(c, v0) == 0, 0x411DA8, ee::addiu(c, v1, a0, 2))
    ee::addiu(c, v0, zero, 0x30);
    ee::sb(c, v0, a0, 2);
    ee::addiu(c, v0, a1, 0x30);
    ee::sb(c, v0, a0, 3);
  TU_B(0x411DA0, true, 0x411E1C, ee::addiu(c, v1, a0, 4))
  TU_LABEL(0x411DA8)
    ee::addiu(c, t0, sp, 0x134);
    ee::addiu(c, a3, zero, 10);
  TU_ENTRY(0x411DB0)
    ee::div(c, a1, a3);
  TU_DIV_GUARD(0x411DB4, R(c, a3) != 0, )
    ee::mfhi(c, v0);
    ee::addiu(c, t0, t0, -1);
    ee::addiu(c, v0, v0, 0x30);
    ee::sb(c, v0, t0, 0);
    ee::mflo(c, a1);
    ee::slti(c, v0, a1, 10);
    ee::sll(c, zero, zero, 0);
  TU_B(0x411DDC, R(c, v0) == 0, 0x411DB0, )
    ee::addiu(c, t0, t0, -1);
    ee::addiu(c, v0, a1, 0x30);
    ee::sb(c, v0, t0, 0);
    ee::addiu(c, a2, sp, 0x134);
    ee::sltu(c, v0, t0, a2);
  TU_B(0x411DF8, R(c, v0) == 0, 0x411E1C, )
  TU_ENTRY(0x411E00)
    ee::lbu(c, v0, t0, 0);
    ee::addiu(c, t0, t0, 1);
    ee::sb(c, v0, v1, 0);
    ee::addiu(c, a1, sp, 0x134);
    ee::sltu(c, a1, t0, a1);
  TU_B(0x411E14, R(c, a1) != 0, 0x411E00, ee::addiu(c, v1, v1, 1))
  TU_LABEL(0x411E1C)
    ee::subu(c, v0, v1, a0);
  TU_JR_RA(0x411E20, ee::addiu(c, sp, sp, 0x140))
TU_ROUTINE_END

// ---- the write and close wrappers, making a stream writable -----------------------

// guest_write_ctx: a0 state, a1 file, a2 buffer, a3 count.
TU_ROUTINE(0x411E48)
  FILE_WRAPPER_HEAD(0x411E48, 0x411E6C, 0x4006E0, ee::addu(c, a1, a2, zero); ee::addu(c, a2, a3, zero))
  FILE_WRAPPER_TAIL(0x411E78, 0x411E84, 0x411E90, 0x411E9C)
TU_ROUTINE_END

// guest_stream_prepare_write: a0 stream (s0). v0 0 when it can be written, -1
// when it is not open for writing.
TU_ROUTINE(0x411EA8)
  TU_ENTRY(0x411EA8)
    ee::addiu(c, sp, sp, -32);
    ee::sd(c, s0, sp, 0x00);
    ee::sd(c, ra, sp, 0x10);
    ee::addu(c, s0, a0, zero);
    ee::lw(c, a0, a0, 0x54);
  TU_B(0x411EBC, R(c, a0) != 0, 0x411ED0, )
    ee::lui(c, v0, 0x4F);
    ee::lw(c, a0, v0, 0x5A8C);
    ee::sw(c, a0, s0, 0x54);
  TU_LABEL(0x411ED0)
    ee::lw(c, v0, a0, 0x38);
  TU_B(0x411ED8, R(c, v0) != 0, 0x411EEC, )
  TU_JAL(0x411EE0, 0x40EEB8, )
  TU_LABEL(0x411EEC)
    ee::lhu(c, v0, s0, 0x0C);
    ee::andi(c, v1, v0, 8);
  TU_B(0x411EF4, R(c, v1) != 0, 0x411F5C, ee::lw(c, t0, s0, 0x10))
    ee::andi(c, v1, v0, 0x10);
    ee::andi(c, a3, v0, 4);
    ee::addiu(c, a2, s0, 0x40);
  TU_B(0x411F08, R(c, v1) == 0, 0x411FA8, ee::addiu(c, v0, zero, -1))
  TU_B(0x411F10, R(c, a3) == 0, 0x411F4C, ee::lw(c, a1, s0, 0x30))
    // Leaving read mode: the extra buffer goes unless it is the record's own area.
  TU_B(0x411F18, R(c, a1) == 0, 0x411F34, ee::sw(c, zero, s0, 0x30))
  TU_B(0x411F20, R(c, a1) == R(c, a2), 0x411F34, ee::sw(c, zero, s0, 0x30))
  TU_JAL(0x411F28, 0x413500, ee::lw(c, a0, s0, 0x54))
    ee::sw(c, zero, s0, 0x30);
  TU_LABEL(0x411F34)
    ee::lhu(c, v0, s0, 0x0C);
    ee::andi(c, v0, v0, 0xFFDB);
    ee::sw(c, zero, s0, 0x04);
    ee::sh(c, v0, s0, 0x0C);
    ee::lw(c, v1, s0, 0x10);
    ee::sw(c, v1, s0, 0x00);
  TU_LABEL(0x411F4C)
    ee::lhu(c, v0, s0, 0x0C);
    ee::ori(c, v0, v0, 8);
    ee::sh(c, v0, s0, 0x0C);
    ee::lw(c, t0, s0, 0x10);
  TU_LABEL(0x411F5C)
  TU_B(0x411F5C, R(c, t0) != 0, 0x411F70, ee::lhu(c, v0, s0, 0x0C))
  TU_JAL(0x411F64, 0x413EB8, ee::addu(c, a0, s0, zero))
    ee::lhu(c, v0, s0, 0x0C);
  TU_LABEL(0x411F70)
    ee::andi(c, v1, v0, 1);
  TU_B(0x411F74, R(c, v1) == 0, 0x411F94, )
    // Line-buffered: no room, the line size negative.
    ee::lw(c, v1, s0, 0x14);
    ee::subu(c, v1, zero, v1);
    ee::sw(c, v1, s0, 0x18);
    ee::sw(c, zero, s0, 0x08);
  TU_B(0x411F8C, true, 0x411FA8, ee::addu(c, v0, zero, zero))
  TU_LABEL(0x411F94)
    ee::andi(c, v1, v0, 2);
    ee::lw(c, a1, s0, 0x14);
    ee::movn(c, a1, zero, v1);
    ee::sw(c, a1, s0, 0x08);
    ee::addu(c, v0, zero, zero);
  TU_LABEL(0x411FA8)
    ee::ld(c, ra, sp, 0x10);
    ee::ld(c, s0, sp, 0x00);
  TU_JR_RA(0x411FB0, ee::addiu(c, sp, sp, 32))
TU_ROUTINE_END

// guest_close_ctx: a0 state (s1), a1 file; the error word through s0.
TU_ROUTINE(0x411FB8)
  TU_ENTRY(0x411FB8)
    ee::addiu(c, sp, sp, -48);
    ee::sd(c, s0, sp, 0x00);
    ee::sd(c, s1, sp, 0x10);
    ee::sd(c, ra, sp, 0x20);
    ee::addu(c, s1, a0, zero);
    ee::lui(c, s0, 0x5F);
    ee::sw(c, zero, s0, 0x7118);
  TU_JAL(0x411FD4, 0x400800, ee::addu(c, a0, a1, zero))
    ee::ld(c, ra, sp, 0x20);
    ee::addiu(c, a0, zero, -1);
  TU_B(0x411FE4, ee::bne(c, v0, a0), 0x412000, )
    ee::lw(c, v1, s0, 0x7118);
  TU_B(0x411FF0, R(c, v1) == 0, 0x412000, )
    ee::sw(c, v1, s1, 0);
  TU_ENTRY(0x412000)
    ee::ld(c, s1, sp, 0x10);
    ee::ld(c, s0, sp, 0x00);
  TU_JR_RA(0x412008, ee::addiu(c, sp, sp, 48))
TU_ROUTINE_END

// ---- the decimal digits of a double ---------------------------------------------

// guest_bigint_quotient_digit: a0 b (s0), a1 S (s1); v0 the digit q with b
// reduced to b - q * S. The callers keep b < 10 * S and S's top word below
// 2^28, so q is one digit and the first estimate at most one short.
TU_ROUTINE(0x412010)
  TU_ENTRY(0x412010)
    ee::addiu(c, sp, sp, -0x80);
    ee::sd(c, s0, sp, 0x0);
    ee::sd(c, s1, sp, 0x10);
    ee::sd(c, s2, sp, 0x20);
    ee::sd(c, s3, sp, 0x30);
    ee::sd(c, s4, sp, 0x40);
    ee::sd(c, s5, sp, 0x50);
    ee::sd(c, s6, sp, 0x60);
    ee::sd(c, ra, sp, 0x70);
    ee::addu(c, s0, a0, zero);
    ee::addu(c, s1, a1, zero);
    ee::lw(c, v1, a1, 0x10);
    ee::lw(c, v0, a0, 0x10);
    ee::slt(c, v0, v0, v1);
  TU_B(0x412048, R(c, v0) != 0, 0x4121F8, ee::addu(c, s3, zero, zero))
  // n (s2) = N - 1; q from the top words, S's one more so that q never
  // exceeds the quotient.
    ee::addiu(c, s2, v1, -1);
    ee::addiu(c, s4, a1, 0x14);
    ee::addiu(c, s5, a0, 0x14);
    ee::sll(c, a2, s2, 2);
    ee::addu(c, a3, s5, a2);
    ee::lw(c, s6, a3, 0);
    ee::addu(c, v1, s4, a2);
    ee::lw(c, a2, v1, 0);
    ee::addiu(c, a2, a2, 1);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::divu(c, s6, a2);
  TU_DIV_GUARD(0x412080, R(c, a2) != 0, )
    ee::mflo(c, s3);
  TU_B(0x412090, R(c, s3) == 0, 0x412138, ee::addu(c, t0, zero, zero))
    ee::addu(c, t1, zero, zero);
  // b -= q * S in 16-bit halves: t1 the carry, t0 the borrow.
    ee::sll(c, zero, zero, 0);
  TU_ENTRY(0x4120A0)
    ee::lw(c, t2, s4, 0);
    ee::addiu(c, s4, s4, 4);
    ee::andi(c, t3, t2, 0xFFFF);
    ee::mult(c, t3, t3, s3);
    ee::addu(c, t3, t3, t1);
    ee::srl(c, t2, t2, 16);
    ee::mult(c, t2, t2, s3);
    ee::srl(c, t4, t3, 16);
    ee::addu(c, t2, t2, t4);
    ee::srl(c, t1, t2, 16);
    ee::lw(c, a2, s5, 0);
    ee::andi(c, a3, a2, 0xFFFF);
    ee::andi(c, t3, t3, 0xFFFF);
    ee::subu(c, a3, a3, t3);
    ee::addu(c, a3, a3, t0);
    ee::sra(c, t0, a3, 16);
    ee::srl(c, a2, a2, 16);
    ee::andi(c, t2, t2, 0xFFFF);
    ee::subu(c, a2, a2, t2);
    ee::addu(c, a2, a2, t0);
    ee::sra(c, t0, a2, 16);
    ee::sh(c, a3, s5, 0);
    ee::sh(c, a2, s5, 2);
    ee::sltu(c, v0, v1, s4);
  TU_B(0x412100, R(c, v0) == 0, 0x4120A0, ee::addiu(c, s5, s5, 4))
  // A top word of 0 before the subtraction: drop b's leading zero words.
  TU_B(0x412108, R(c, s6) != 0, 0x412138, ee::addiu(c, t9, s0, 0x14))
    ee::sll(c, a2, s2, 2);
    ee::addu(c, a2, t9, a2);
  TU_ENTRY(0x412118)
    ee::addiu(c, a2, a2, -4);
    ee::sltu(c, v0, t9, a2);
  TU_B(0x412120, R(c, v0) == 0, 0x412134, ee::lw(c, a3, a2, 0))
    ee::sll(c, zero, zero, 0);
  TU_BL(0x41212C, R(c, a3) == 0, 0x412118, ee::addiu(c, s2, s2, -1))
  TU_LABEL(0x412134)
    ee::sw(c, s2, s0, 0x10);
  // b still at least S: one more.
  TU_LABEL(0x412138)
    ee::addu(c, a0, s0, zero);
  TU_JAL(0x41213C, 0x414B88, ee::addu(c, a1, s1, zero))
  TU_B(0x412144, ee::bltz(c, v0), 0x4121F8, ee::addiu(c, s4, s1, 0x14))
    ee::addiu(c, s5, s0, 0x14);
    ee::addu(c, t0, zero, zero);
    ee::addu(c, t1, zero, zero);
    ee::sll(c, a2, s2, 2);
    ee::addu(c, v1, s4, a2);
  TU_ENTRY(0x412160)
    ee::lw(c, t2, s4, 0);
    ee::addiu(c, s4, s4, 4);
    ee::andi(c, t3, t2, 0xFFFF);
    ee::addu(c, t3, t3, t1);
    ee::srl(c, t2, t2, 16);
    ee::srl(c, t4, t3, 16);
    ee::addu(c, t2, t2, t4);
    ee::srl(c, t1, t2, 16);
    ee::lw(c, a2, s5, 0);
    ee::andi(c, a3, a2, 0xFFFF);
    ee::andi(c, t3, t3, 0xFFFF);
    ee::subu(c, a3, a3, t3);
    ee::addu(c, a3, a3, t0);
    ee::sra(c, t0, a3, 16);
    ee::srl(c, a2, a2, 16);
    ee::andi(c, t2, t2, 0xFFFF);
    ee::subu(c, a2, a2, t2);
    ee::addu(c, a2, a2, t0);
    ee::sra(c, t0, a2, 16);
    ee::sh(c, a3, s5, 0);
    ee::sh(c, a2, s5, 2);
    ee::sltu(c, v0, v1, s4);
  TU_B(0x4121B8, R(c, v0) == 0, 0x412160, ee::addiu(c, s5, s5, 4))
    ee::sll(c, a2, s2, 2);
    ee::addiu(c, t9, s0, 0x14);
    ee::addu(c, a2, t9, a2);
    ee::lw(c, a3, a2, 0);
  // The digit's increment waits for the slot: the loop does not read it.
  TU_B(0x4121D0, R(c, a3) != 0, 0x4121F8, ee::addiu(c, s3, s3, 1))
  TU_ENTRY(0x4121D8)
    ee::addiu(c, a2, a2, -4);
    ee::sltu(c, v0, t9, a2);
  TU_B(0x4121E0, R(c, v0) == 0, 0x4121F4, ee::lw(c, a3, a2, 0))
    ee::sll(c, zero, zero, 0);
  TU_BL(0x4121EC, R(c, a3) == 0, 0x4121D8, ee::addiu(c, s2, s2, -1))
  TU_LABEL(0x4121F4)
    ee::sw(c, s2, s0, 0x10);
  TU_LABEL(0x4121F8)
    ee::addu(c, v0, s3, zero);
    ee::ld(c, ra, sp, 0x70);
    ee::ld(c, s6, sp, 0x60);
    ee::ld(c, s5, sp, 0x50);
    ee::ld(c, s4, sp, 0x40);
    ee::ld(c, s3, sp, 0x30);
    ee::ld(c, s2, sp, 0x20);
    ee::ld(c, s1, sp, 0x10);
    ee::ld(c, s0, sp, 0x0);
  TU_JR_RA(0x41221C, ee::addiu(c, sp, sp, 0x80))
    // 0x412224: filler
TU_ROUTINE_END

// guest_double_to_decimal: a0 state (fp), a1 the double (s6), a2 mode, a3
// digit count, t0 the point's output, t1 the sign's, t2 the end's (or 0); v0
// the digits, in the state's result buffer. Double arithmetic through the
// soft double routines tries first; the exact path divides big integers.
// The tables (tens at 0x5F4F90, big_tens at 0x5F5058), the estimate's
// coefficients (0x5F4F00-0x5F4F10), the mode table (0x5F4F20) and the texts
// (0x5F4EE0, 0x5F4EF0, 0x5F4EF8) are the game's data. Where a stated return
// point leaves fewer words than its operations need, they share a word (the
// charges follow the addresses); sp+0x5C holds the even-mantissa flag of the
// shortest mode across the exact digit loop.
TU_ROUTINE(0x412228)
  // Entry: the frame, the arguments kept; the last result's buffer goes back
  // to its free list with the class and capacity its digits overwrote.
  TU_ENTRY(0x412228)
    ee::addiu(c, sp, sp, -0x100);
    ee::sd(c, s0, sp, 0x60);
    ee::sd(c, s1, sp, 0x70);
    ee::sd(c, s2, sp, 0x80);
    ee::sd(c, s3, sp, 0x90);
    ee::sd(c, s4, sp, 0xA0);
    ee::sd(c, s5, sp, 0xB0);
    ee::sd(c, s6, sp, 0xC0);
    ee::sd(c, s7, sp, 0xD0);
    ee::sd(c, fp, sp, 0xE0);
    ee::sd(c, ra, sp, 0xF0);
    ee::sw(c, a2, sp, 0x08);
    ee::sw(c, a3, sp, 0x0C);
    ee::sw(c, t0, sp, 0x10);
    ee::sw(c, t2, sp, 0x14);
    ee::addu(c, fp, a0, zero);
    ee::daddu(c, s6, a1, zero);
    ee::addu(c, s0, t1, zero);
    ee::lw(c, v0, fp, 0x40);
  TU_B(0x412274, R(c, v0) == 0, 0x41229C, ee::lw(c, v1, fp, 0x44))
    ee::addiu(c, a0, zero, 1);
    ee::sllv(c, a0, a0, v1);
    ee::sw(c, v1, v0, 4);
    ee::sw(c, a0, v0, 8);
    ee::addu(c, a1, v0, zero);
  TU_JAL(0x412290, 0x4142D0, ee::addu(c, a0, fp, zero))
    ee::sw(c, zero, fp, 0x40);
  // The sign.
  TU_LABEL(0x41229C)
    ee::dsrl32(c, v0, s6, 31);
  TU_B(0x4122A0, R(c, v0) == 0, 0x4122B8, ee::sw(c, zero, s0, 0))
    ee::addiu(c, v0, zero, 1);
    ee::sw(c, v0, s0, 0);
    ee::dsll(c, s6, s6, 1);
    ee::dsrl(c, s6, s6, 1);
  // Infinity and NaN: the point at 9999 and a text; nothing freed or kept.
  TU_LABEL(0x4122B8)
    ee::dsrl32(c, v0, s6, 0);
    ee::lui(c, v1, 0x7FF0);
    ee::and_(c, a0, v0, v1);
  TU_B(0x4122C4, ee::bne(c, a0, v1), 0x412308, ee::lw(c, t0, sp, 0x10))
    ee::addiu(c, a0, zero, 0x270F);
    ee::sw(c, a0, t0, 0);
    ee::lui(c, v0, 0x5F);
    ee::dsll(c, a1, s6, 12);
    ee::ori(c, v0, v0, 0x4EE0);
  TU_B(0x4122E0, R(c, a1) == 0, 0x4122EC, ee::lw(c, a2, sp, 0x14))
    ee::addiu(c, v0, v0, 0x10);
  TU_LABEL(0x4122EC)
  TU_B(0x4122EC, R(c, a2) == 0, 0x4133C8, ee::lbu(c, v1, v0, 3))
    ee::addiu(c, a3, v0, 3);
    ee::addiu(c, a1, v0, 8);
    ee::movn(c, a3, a1, v1);
  TU_J(0x412300, 0x4133C8, ee::sw(c, a3, a2, 0))
  // Zero: "0" with the point at 1. The soft compare reads a subnormal as
  // zero too; the pattern tells them apart.
  TU_LABEL(0x412308)
    ee::daddu(c, a0, s6, zero);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
  TU_JAL(0x412348, 0x40DE00, ee::addu(c, a1, zero, zero))
  TU_B(0x412350, R(c, v0) != 0, 0x412384, ee::lw(c, t0, sp, 0x10))
  TU_B(0x412358, R(c, s6) != 0, 0x412384, )
    ee::addiu(c, v1, zero, 1);
    ee::sw(c, v1, t0, 0);
    ee::lw(c, a2, sp, 0x14);
    ee::lui(c, v0, 0x5F);
    ee::ori(c, v0, v0, 0x4EF8);
  TU_B(0x412374, R(c, a2) == 0, 0x4133C8, ee::addiu(c, v1, v0, 1))
  TU_J(0x41237C, 0x4133C8, ee::sw(c, v1, a2, 0))
  // The value as a big integer with its exponent and significant bits.
  TU_LABEL(0x412384)
    ee::addu(c, a0, fp, zero);
    ee::daddu(c, a1, s6, zero);
    ee::addu(c, a2, sp, zero);
  TU_JAL(0x412390, 0x414F98, ee::addiu(c, a3, sp, 4))
    ee::sw(c, v0, sp, 0x48);
  // The estimate of k = floor(log10 d) from x in [1, 2) and the exponent i (s4).
    ee::dsrl32(c, v1, s6, 0);
    ee::srl(c, v0, v1, 20);
    ee::andi(c, v0, v0, 0x7FF);
  TU_B(0x4123A8, R(c, v0) == 0, 0x4123DC, ee::lui(c, a0, 0x000F))
    ee::ori(c, a0, a0, 0xFFFF);
    ee::and_(c, a0, v1, a0);
    ee::lui(c, a1, 0x3FF0);
    ee::or_(c, a0, a0, a1);
    ee::dsll32(c, a0, a0, 0);
    ee::dsll32(c, a2, s6, 0);
    ee::dsrl32(c, a2, a2, 0);
    ee::or_(c, s1, a0, a2);
    ee::addiu(c, s4, v0, -0x3FF);
  TU_J(0x4123D4, 0x41247C, ee::sw(c, zero, sp, 0x44))
  TU_LABEL(0x4123DC)
    ee::lw(c, a0, sp, 0x00);
    ee::lw(c, a1, sp, 0x04);
    ee::addu(c, a0, a0, a1);
    ee::addiu(c, s4, a0, 0x432);
    ee::slti(c, v0, s4, 33);
  TU_B(0x4123F0, R(c, v0) != 0, 0x412410, ee::addiu(c, a0, zero, 64))
    ee::subu(c, a0, a0, s4);
    ee::sllv(c, a0, v1, a0);
    ee::addiu(c, a1, s4, -32);
    ee::srlv(c, a1, s6, a1);
  TU_J(0x412408, 0x41241C, ee::or_(c, a0, a0, a1))
  TU_LABEL(0x412410)
    ee::addiu(c, a0, zero, 32);
    ee::subu(c, a0, a0, s4);
    ee::sllv(c, a0, s6, a0);
  TU_LABEL(0x41241C)
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
  TU_JAL(0x412440, 0x40DE50, ee::addu(c, s1, a0, zero))
  TU_B(0x412448, ee::bgez(c, s1), 0x412464, ee::daddu(c, a0, v0, zero))
    ee::lui(c, a1, 0x41F0);
    ee::dsll32(c, a1, a1, 0);
  TU_JAL(0x412458, 0x40D818, )
    ee::daddu(c, a0, v0, zero);
  TU_LABEL(0x412464)
    ee::lui(c, v1, 0x01F0);
    ee::dsll32(c, v1, v1, 0);
    ee::dsubu(c, s1, a0, v1);
    ee::addiu(c, s4, s4, -0x433);
    ee::addiu(c, v0, zero, 1);
    ee::sw(c, v0, sp, 0x44);
  TU_LABEL(0x41247C)
    ee::lui(c, a1, 0x3FF8);
    ee::dsll32(c, a1, a1, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
  TU_JAL(0x412498, 0x40D870, ee::daddu(c, a0, s1, zero))
    ee::lui(c, v1, 0x5F);
    ee::ld(c, a1, v1, 0x4F00);
  TU_JAL(0x4124A8, 0x40D8D8, ee::daddu(c, a0, v0, zero))
    ee::lui(c, v1, 0x5F);
    ee::ld(c, a1, v1, 0x4F08);
  TU_JAL(0x4124B8, 0x40D818, ee::daddu(c, a0, v0, zero))
    ee::daddu(c, s1, v0, zero);
  TU_JAL(0x4124C4, 0x40DE50, ee::addu(c, a0, s4, zero))
    ee::lui(c, v1, 0x5F);
    ee::ld(c, a1, v1, 0x4F10);
  TU_JAL(0x4124D4, 0x40D8D8, ee::daddu(c, a0, v0, zero))
    ee::daddu(c, a1, v0, zero);
  TU_JAL(0x4124E0, 0x40D818, ee::daddu(c, a0, s1, zero))
    ee::daddu(c, s1, v0, zero);
  TU_JAL(0x4124EC, 0x40DF08, ee::daddu(c, a0, v0, zero))
    ee::addu(c, s3, v0, zero);
    ee::daddu(c, a0, s1, zero);
  TU_JAL(0x4124FC, 0x40DE00, ee::addu(c, a1, zero, zero))
  TU_B(0x412504, ee::bgez(c, v0), 0x41252C, )
  TU_JAL(0x41250C, 0x40DE50, ee::addu(c, a0, s3, zero))
    ee::daddu(c, a1, v0, zero);
  TU_JAL(0x412518, 0x40DE00, ee::daddu(c, a0, s1, zero))
  TU_B(0x412520, R(c, v0) == 0, 0x41252C, )
    ee::addiu(c, s3, s3, -1);
  TU_LABEL(0x41252C)
    ee::addiu(c, v0, zero, 1);
    ee::sw(c, v0, sp, 0x30);
    ee::sltiu(c, v0, s3, 23);
  TU_B(0x412538, R(c, v0) == 0, 0x412564, ee::daddu(c, a0, s6, zero))
    ee::sw(c, zero, sp, 0x30);
    ee::sll(c, v0, s3, 3);
    ee::lui(c, v1, 0x5F);
    ee::addu(c, v1, v1, v0);
  TU_JAL(0x412550, 0x40DE00, ee::ld(c, a1, v1, 0x4F90))
  TU_B(0x412558, ee::bgez(c, v0), 0x412564, )
    ee::addiu(c, s3, s3, -1);
  // The powers of two and five of numerator and denominator.
  TU_LABEL(0x412564)
    ee::lw(c, v0, sp, 0x04);
    ee::subu(c, v0, v0, s4);
    ee::addiu(c, v0, v0, -1);
    ee::subu(c, v1, zero, v0);
    ee::slt(c, a0, v0, zero);
    ee::movz(c, v1, zero, a0);
    ee::sw(c, v1, sp, 0x18);
    ee::movn(c, v0, zero, a0);
    ee::sw(c, v0, sp, 0x38);
  TU_B(0x412588, ee::bltz(c, s3), 0x4125A0, ee::sw(c, zero, sp, 0x1C))
    ee::sw(c, s3, sp, 0x3C);
    ee::addu(c, v0, v0, s3);
  TU_J(0x412598, 0x4125B4, ee::sw(c, v0, sp, 0x38))
  TU_LABEL(0x4125A0)
    ee::subu(c, v1, v1, s3);
    ee::sw(c, v1, sp, 0x18);
    ee::subu(c, v0, zero, s3);
    ee::sw(c, v0, sp, 0x1C);
    ee::sw(c, zero, sp, 0x3C);
  // The mode: 10 and up (and negative ones) as 0, 6-9 as 2-5 without the
  // fast attempt (s2), then the game's jump table at 0x5F4F20.
  TU_LABEL(0x4125B4)
    ee::lw(c, v0, sp, 0x08);
    ee::sltiu(c, v1, v0, 10);
    ee::movz(c, v0, zero, v1);
    ee::slti(c, v1, v0, 6);
  TU_B(0x4125C4, R(c, v1) != 0, 0x4125D4, ee::addiu(c, s2, zero, 1))
    ee::addiu(c, v0, v0, -4);
    ee::addu(c, s2, zero, zero);
  TU_LABEL(0x4125D4)
    ee::sw(c, v0, sp, 0x08);
    ee::addiu(c, v1, zero, 1);
    ee::sw(c, v1, sp, 0x34);
    ee::lui(c, a0, 0x5F);
    ee::sll(c, v0, v0, 2);
    ee::addu(c, a0, a0, v0);
    ee::lw(c, a0, a0, 0x4F20);
  TU_JR(0x4125F0, a0, )
    // 0x4125F8-0x412614: filler
  TU_ENTRY(0x412618)
    ee::addiu(c, v0, zero, -1);
    ee::sw(c, v0, sp, 0x20);
    ee::sw(c, v0, sp, 0x28);
    ee::addiu(c, s4, zero, 18);
  TU_J(0x412628, 0x412680, ee::sw(c, zero, sp, 0x0C))
    // 0x412630: filler
  TU_ENTRY(0x412634)
    ee::sw(c, zero, sp, 0x34);
  TU_ENTRY(0x412638)
    ee::lw(c, v0, sp, 0x0C);
    ee::slti(c, a0, v0, 1);
    ee::movn(c, v0, a0, a0);
    ee::sw(c, v0, sp, 0x0C);
    ee::sw(c, v0, sp, 0x20);
    ee::sw(c, v0, sp, 0x28);
  TU_J(0x412650, 0x412680, ee::addu(c, s4, v0, zero))
  TU_ENTRY(0x412658)
    ee::sw(c, zero, sp, 0x34);
  TU_ENTRY(0x41265C)
    ee::lw(c, v0, sp, 0x0C);
    ee::addu(c, v0, v0, s3);
    ee::addiu(c, v0, v0, 1);
    ee::sw(c, v0, sp, 0x20);
    ee::addiu(c, v1, v0, -1);
    ee::sw(c, v1, sp, 0x28);
    ee::slti(c, a0, v0, 1);
    ee::addu(c, s4, v0, zero);
    ee::movn(c, s4, a0, a0);
  // The result buffer: the class whose record holds i digits.
  TU_LABEL(0x412680)
    ee::sw(c, zero, fp, 0x44);
    ee::addiu(c, v1, zero, 4);
    ee::sltiu(c, a0, s4, 24);
  TU_B(0x41268C, R(c, a0) != 0, 0x4126B8, )
    ee::sll(c, zero, zero, 0);
  TU_ENTRY(0x412698)
    ee::sll(c, v1, v1, 1);
    ee::lw(c, v0, fp, 0x44);
    ee::addiu(c, v0, v0, 1);
    ee::sw(c, v0, fp, 0x44);
    ee::addiu(c, a0, v1, 20);
    ee::sltu(c, a0, s4, a0);
  TU_B(0x4126B0, R(c, a0) == 0, 0x412698, )
  TU_LABEL(0x4126B8)
    ee::lw(c, a1, fp, 0x44);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
  TU_JAL(0x4126CC, 0x414228, ee::addu(c, a0, fp, zero))
    ee::sw(c, v0, fp, 0x40);
    ee::sw(c, v0, sp, 0x58);
    ee::addu(c, s5, v0, zero);
  // The fast attempt in double arithmetic, for at most 14 digits; not for a
  // subnormal, which the soft doubles would read as zero.
    ee::lw(c, v0, sp, 0x20);
    ee::sltiu(c, v1, v0, 15);
  // The saves go ahead into the slots: the exits to the exact path
  // overwrite s7 and never read the saved k.
  TU_B(0x4126E8, R(c, v1) == 0, 0x412AF0, ee::daddu(c, s7, s6, zero))
  TU_B(0x4126F0, R(c, s2) == 0, 0x412AF0, ee::lw(c, v1, sp, 0x44))
  TU_B(0x4126F8, R(c, v1) != 0, 0x412AF0, ee::sw(c, s3, sp, 0x2C))
    ee::sw(c, v0, sp, 0x24);
    ee::sra(c, s0, s3, 4);
  TU_B(0x412708, ee::blez(c, s3), 0x41278C, ee::addiu(c, s4, zero, 2))
    ee::andi(c, v0, s3, 0xF);
    ee::sll(c, v0, v0, 3);
    ee::lui(c, v1, 0x5F);
    ee::addu(c, v1, v1, v0);
    ee::ld(c, s1, v1, 0x4F90);
    ee::andi(c, v0, s0, 0x10);
    ee::lui(c, v1, 0x5F);
  TU_B(0x41272C, R(c, v0) == 0, 0x412748, ee::daddu(c, a0, s6, zero))
  TU_JAL(0x412734, 0x40DB80, ee::ld(c, a1, v1, 0x5078))
    ee::daddu(c, s6, v0, zero);
    ee::andi(c, s0, s0, 0xF);
    ee::addiu(c, s4, zero, 3);
  TU_LABEL(0x412748)
    ee::lui(c, s2, 0x5F);
    ee::ori(c, s2, s2, 0x5058);
  TU_ENTRY(0x412750)
    ee::andi(c, v0, s0, 1);
  TU_B(0x412754, R(c, v0) == 0, 0x41276C, ee::ld(c, a1, s2, 0))
    ee::addiu(c, s4, s4, 1);
  TU_JAL(0x412760, 0x40D8D8, ee::daddu(c, a0, s1, zero))
    ee::daddu(c, s1, v0, zero);
  TU_LABEL(0x41276C)
    ee::sra(c, s0, s0, 1);
  TU_B(0x412770, R(c, s0) != 0, 0x412750, ee::addiu(c, s2, s2, 8))
    ee::daddu(c, a0, s6, zero);
  TU_JAL(0x41277C, 0x40DB80, ee::daddu(c, a1, s1, zero))
  TU_J(0x412784, 0x4127F0, ee::daddu(c, s6, v0, zero))
  TU_LABEL(0x41278C)
  TU_B(0x41278C, R(c, s3) == 0, 0x4127F0, ee::subu(c, s0, zero, s3))
    ee::andi(c, v0, s0, 0xF);
    ee::sll(c, v0, v0, 3);
    ee::lui(c, v1, 0x5F);
    ee::addu(c, v1, v1, v0);
    ee::ld(c, a0, v1, 0x4F90);
    ee::sra(c, s0, s0, 4);
    ee::sll(c, zero, zero, 0);
  TU_JAL(0x4127B0, 0x40D8D8, ee::daddu(c, a1, s6, zero))
    ee::daddu(c, s6, v0, zero);
    ee::lui(c, s2, 0x5F);
    ee::ori(c, s2, s2, 0x5058);
    ee::sll(c, zero, zero, 0);
  TU_ENTRY(0x4127C8)
    ee::andi(c, v0, s0, 1);
  TU_B(0x4127CC, R(c, v0) == 0, 0x4127E4, ee::ld(c, a0, s2, 0))
    ee::addiu(c, s4, s4, 1);
  TU_JAL(0x4127D8, 0x40D8D8, ee::daddu(c, a1, s6, zero))
    ee::daddu(c, s6, v0, zero);
  TU_LABEL(0x4127E4)
    ee::sra(c, s0, s0, 1);
  TU_B(0x4127E8, R(c, s0) != 0, 0x4127C8, ee::addiu(c, s2, s2, 8))
  // k one too high: one digit fewer, or give up.
  TU_LABEL(0x4127F0)
    ee::lw(c, v0, sp, 0x30);
  TU_B(0x4127F4, R(c, v0) == 0, 0x412848, ee::lui(c, a1, 0x3FF0))
    ee::dsll32(c, a1, a1, 0);
    ee::daddu(c, a0, s6, zero);
  TU_JAL(0x412804, 0x40DE00, )
  TU_B(0x41280C, ee::bgez(c, v0), 0x412848, ee::lw(c, v0, sp, 0x20))
  TU_B(0x412814, ee::blez(c, v0), 0x412848, ee::lw(c, v1, sp, 0x28))
  TU_B(0x41281C, ee::blez(c, v1), 0x412ADC, )
    ee::sw(c, v1, sp, 0x20);
    ee::addiu(c, s3, s3, -1);
    ee::lui(c, a0, 0x4024);
    ee::dsll32(c, a0, a0, 0);
    ee::daddu(c, a1, s6, zero);
    ee::sll(c, zero, zero, 0);
  TU_JAL(0x41283C, 0x40D8D8, ee::addiu(c, s4, s4, 1))
    ee::daddu(c, s6, v0, zero);
  // eps (s4): ieps units of the last place of d, plus 7.
  TU_LABEL(0x412848)
  TU_JAL(0x412848, 0x40DE50, ee::addu(c, a0, s4, zero))
    ee::daddu(c, a0, v0, zero);
  TU_JAL(0x412854, 0x40D8D8, ee::daddu(c, a1, s6, zero))
    ee::daddu(c, a0, v0, zero);
    ee::lui(c, a1, 0x401C);
  TU_JAL(0x412864, 0x40D818, ee::dsll32(c, a1, a1, 0))
    ee::lui(c, v1, 0x0340);
    ee::dsll32(c, v1, v1, 0);
    ee::dsubu(c, s4, v0, v1);
  // No digit asked for: only whether d rounds to one.
    ee::lw(c, v0, sp, 0x20);
  TU_B(0x41287C, R(c, v0) != 0, 0x4128F4, ee::sw(c, zero, sp, 0x54))
    ee::sw(c, zero, sp, 0x50);
    ee::daddu(c, a0, s6, zero);
    ee::lui(c, a1, 0x4014);
    ee::dsll32(c, a1, a1, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
  TU_JAL(0x4128AC, 0x40D870, )
    ee::daddu(c, s6, v0, zero);
    ee::daddu(c, a1, s4, zero);
  TU_JAL(0x4128BC, 0x40DE00, ee::daddu(c, a0, v0, zero))
  TU_B(0x4128C4, ee::bgtz(c, v0), 0x412C70, )
    ee::daddu(c, a1, s4, zero);
  TU_JAL(0x4128D0, 0x40D870, ee::addu(c, a0, zero, zero))
    ee::daddu(c, a1, v0, zero);
  TU_JAL(0x4128DC, 0x40DE00, ee::daddu(c, a0, s6, zero))
  TU_B(0x4128E4, ee::bltz(c, v0), 0x412C88, )
  TU_J(0x4128EC, 0x412ADC, )
  // Shortest digits: stop as soon as the rest is within eps.
  TU_LABEL(0x4128F4)
    ee::lw(c, v1, sp, 0x34);
  TU_B(0x4128F8, R(c, v1) == 0, 0x4129E8, ee::sll(c, v0, v0, 3))
    ee::lui(c, v1, 0x5F);
    ee::addu(c, v1, v1, v0);
    ee::ld(c, a1, v1, 0x4F88);
    ee::lui(c, a0, 0x3FE0);
    ee::dsll32(c, a0, a0, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
  TU_JAL(0x41291C, 0x40DB80, )
    ee::daddu(c, a0, v0, zero);
  TU_JAL(0x412928, 0x40D870, ee::daddu(c, a1, s4, zero))
    ee::daddu(c, s4, v0, zero);
    ee::addu(c, s2, zero, zero);
  TU_ENTRY(0x412938)
    ee::daddu(c, a0, s6, zero);
    ee::sll(c, zero, zero, 0);
  TU_JAL(0x412940, 0x40DF08, )
    ee::addiu(c, v1, v0, 0x30);
    ee::sb(c, v1, s5, 0);
    ee::addiu(c, s5, s5, 1);
  TU_JAL(0x412954, 0x40DE50, ee::addu(c, a0, v0, zero))
    ee::daddu(c, a1, v0, zero);
  // kit-exception: the returns at 0x412968 and 0x412974 leave one word and a slot for more work
  TU_JAL(0x412960, 0x40D870, ee::daddu(c, a0, s6, zero))
    ee::daddu(c, s6, v0, zero);
    ee::daddu(c, a1, s4, zero);  // shares the word above
  // kit-exception: the returns at 0x412974 and 0x412980 leave one word and a slot for more work
  TU_JAL(0x41296C, 0x40DE00, ee::daddu(c, a0, v0, zero))
    ee::addu(c, s1, v0, zero);
    ee::lui(c, a0, 0x3FF0);  // shares the word above
    ee::dsll32(c, a0, a0, 0);  // shares the word above
    ee::daddu(c, a1, s6, zero);  // shares the word above
  TU_JAL(0x412978, 0x40D870, )
  TU_B(0x412980, ee::bltz(c, s1), 0x4129D8, ee::daddu(c, a0, v0, zero))
    ee::daddu(c, a1, s4, zero);
    // Whether another digit fits is known before the compare: s1 is free
    // once the branch above has read it.
    ee::addiu(c, s1, s2, 1);
    ee::lw(c, v1, sp, 0x20);
  TU_JAL(0x412994, 0x40DE00, ee::slt(c, s1, s1, v1))
  TU_B(0x41299C, ee::bltz(c, v0), 0x4129E0, ee::addiu(c, s2, s2, 1))
    ee::lui(c, a0, 0x4024);
    ee::dsll32(c, a0, a0, 0);
  // kit-exception: the returns at 0x4129B4 and 0x4129C0 leave one word and a slot for more work
  TU_JAL(0x4129AC, 0x40D8D8, ee::daddu(c, a1, s4, zero))
    ee::daddu(c, s4, v0, zero);
    ee::lui(c, a0, 0x4024);  // shares the word above
    ee::dsll32(c, a0, a0, 0);  // shares the word above
  TU_JAL(0x4129B8, 0x40D8D8, ee::daddu(c, a1, s6, zero))
  TU_B(0x4129C0, R(c, s1) == 0, 0x412ADC, ee::daddu(c, s6, v0, zero))
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
  TU_B(0x4129D0, true, 0x412938, )
  TU_LABEL(0x4129D8)
  TU_J(0x4129D8, 0x413394, ee::addiu(c, s7, s3, 1))
  TU_LABEL(0x4129E0)
  TU_J(0x4129E0, 0x412C1C, ee::addiu(c, s7, s3, 1))
  // Fixed digits: the last one decides against eps.
  TU_LABEL(0x4129E8)
    ee::lui(c, v1, 0x5F);
    ee::addu(c, v1, v1, v0);
    ee::ld(c, a0, v1, 0x4F88);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
  TU_JAL(0x4129FC, 0x40D8D8, ee::daddu(c, a1, s4, zero))
    ee::daddu(c, s4, v0, zero);
  TU_J(0x412A08, 0x412A28, ee::addiu(c, s2, zero, 1))
  TU_ENTRY(0x412A10)
    ee::lui(c, a0, 0x4024);
    ee::dsll32(c, a0, a0, 0);
    ee::addiu(c, s2, s2, 1);
  TU_JAL(0x412A1C, 0x40D8D8, ee::daddu(c, a1, s6, zero))
    ee::daddu(c, s6, v0, zero);
  TU_LABEL(0x412A28)
  TU_JAL(0x412A28, 0x40DF08, ee::daddu(c, a0, s6, zero))
    ee::addu(c, s0, v0, zero);
  TU_JAL(0x412A34, 0x40DE50, ee::addu(c, a0, v0, zero))
    ee::daddu(c, a1, v0, zero);
  TU_JAL(0x412A40, 0x40D870, ee::daddu(c, a0, s6, zero))
    ee::daddu(c, s6, v0, zero);
    ee::addiu(c, v0, s0, 0x30);
    ee::sb(c, v0, s5, 0);
    ee::lw(c, v1, sp, 0x20);
  TU_B(0x412A58, ee::bne(c, s2, v1), 0x412A10, ee::addiu(c, s5, s5, 1))
    ee::lui(c, a0, 0x3FE0);
    ee::dsll32(c, a0, a0, 0);
  TU_JAL(0x412A68, 0x40D818, ee::daddu(c, a1, s4, zero))
    ee::daddu(c, a1, v0, zero);
  TU_JAL(0x412A74, 0x40DE00, ee::daddu(c, a0, s6, zero))
  TU_B(0x412A7C, ee::bgtz(c, v0), 0x412AD4, )
    ee::lui(c, a0, 0x3FE0);
    ee::dsll32(c, a0, a0, 0);
  TU_JAL(0x412A8C, 0x40D870, ee::daddu(c, a1, s4, zero))
    ee::daddu(c, a1, v0, zero);
  TU_JAL(0x412A98, 0x40DE00, ee::daddu(c, a0, s6, zero))
  TU_B(0x412AA0, ee::bgez(c, v0), 0x412ADC, )
  // Trailing zeros go.
    ee::addiu(c, s7, s3, 1);
    ee::sll(c, zero, zero, 0);
  TU_ENTRY(0x412AB0)
    ee::addiu(c, s5, s5, -1);
    ee::lbu(c, v0, s5, 0);
    ee::addiu(c, v1, zero, 0x30);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
  TU_B(0x412AC4, ee::beq(c, v0, v1), 0x412AB0, )
  TU_J(0x412ACC, 0x413394, ee::addiu(c, s5, s5, 1))
  TU_LABEL(0x412AD4)
  TU_J(0x412AD4, 0x412C1C, ee::addiu(c, s7, s3, 1))
  // Giving up: back to d, k and the digit limit as they were.
  TU_LABEL(0x412ADC)
    ee::lw(c, s5, sp, 0x58);
    ee::daddu(c, s6, s7, zero);
    ee::lw(c, s3, sp, 0x2C);
    ee::lw(c, v0, sp, 0x24);
    ee::sw(c, v0, sp, 0x20);
  // A small integer: digits by exact double division by 10^k.
  TU_LABEL(0x412AF0)
    ee::lw(c, v0, sp, 0x00);
  TU_B(0x412AF4, ee::bltz(c, v0), 0x412C94, ee::slti(c, v0, s3, 15))
  TU_B(0x412AFC, R(c, v0) == 0, 0x412C94, ee::sll(c, v0, s3, 3))
    ee::lui(c, v1, 0x5F);
    ee::addu(c, v1, v1, v0);
    ee::ld(c, s1, v1, 0x4F90);
    ee::lw(c, v0, sp, 0x0C);
  TU_B(0x412B14, ee::bgez(c, v0), 0x412B58, ee::lw(c, v1, sp, 0x20))
  TU_B(0x412B1C, ee::bgtz(c, v1), 0x412B58, ee::sw(c, zero, sp, 0x54))
    ee::sw(c, zero, sp, 0x50);
  TU_B(0x412B28, ee::bltz(c, v1), 0x412C88, ee::daddu(c, a0, s1, zero))
    ee::lui(c, a1, 0x4014);
  TU_JAL(0x412B34, 0x40D8D8, ee::dsll32(c, a1, a1, 0))
    ee::daddu(c, a1, v0, zero);
  TU_JAL(0x412B40, 0x40DE00, ee::daddu(c, a0, s6, zero))
  TU_B(0x412B48, ee::blez(c, v0), 0x412C88, )
  TU_J(0x412B50, 0x412C70, )
  TU_LABEL(0x412B58)
    ee::addiu(c, s7, s3, 1);
    ee::addu(c, s2, zero, zero);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
  // n counts at the loop's head and s moves on before the digit is known,
  // so that the words between the calls hold their work.
  TU_ENTRY(0x412B68)
    ee::daddu(c, a0, s6, zero);
    ee::addiu(c, s2, s2, 1);
  TU_JAL(0x412B70, 0x40DB80, ee::daddu(c, a1, s1, zero))
    ee::daddu(c, a0, v0, zero);
    ee::addiu(c, s5, s5, 1);
  TU_JAL(0x412B80, 0x40DF08, )
    ee::addu(c, s4, v0, zero);
    ee::addiu(c, v1, v0, 0x30);
    ee::sb(c, v1, s5, -1);
  // kit-exception: the return at 0x412B9C is the next call's site: both arguments share its slot
  TU_JAL(0x412B94, 0x40DE50, ee::addu(c, a0, v0, zero))
  TU_JAL(0x412B9C, 0x40D8D8, ee::daddu(c, a0, v0, zero); ee::daddu(c, a1, s1, zero))
    ee::daddu(c, a1, v0, zero);
  // kit-exception: the returns at 0x412BB0 and 0x412BBC leave one word and a slot for more work
  TU_JAL(0x412BA8, 0x40D870, ee::daddu(c, a0, s6, zero))
    ee::daddu(c, s6, v0, zero);
    ee::lui(c, a0, 0x4024);  // shares the word above
    ee::dsll32(c, a0, a0, 0);  // shares the word above
  // kit-exception: the returns at 0x412BBC and 0x412BC8 leave one word and a slot for more work
  TU_JAL(0x412BB4, 0x40D8D8, ee::daddu(c, a1, v0, zero))
    ee::daddu(c, s0, v0, zero);
    ee::addu(c, a1, zero, zero);  // shares the word above
  TU_JAL(0x412BC0, 0x40DE00, ee::daddu(c, a0, v0, zero))
  TU_B(0x412BC8, R(c, v0) == 0, 0x413394, ee::lw(c, v1, sp, 0x20))
  TU_B(0x412BD0, ee::beq(c, s2, v1), 0x412BE0, ee::daddu(c, a0, s6, zero))
  TU_B(0x412BD8, true, 0x412B68, ee::daddu(c, s6, s0, zero))
  // The last digit: the rest doubled against 10^k, a tie to even.
  TU_LABEL(0x412BE0)
  TU_JAL(0x412BE0, 0x40D818, ee::daddu(c, a1, s6, zero))
    ee::daddu(c, s0, v0, zero);
    ee::daddu(c, a1, s1, zero);
  TU_JAL(0x412BF0, 0x40DE00, ee::daddu(c, a0, v0, zero))
  TU_B(0x412BF8, ee::bgtz(c, v0), 0x412C1C, ee::daddu(c, a0, s0, zero))
    ee::daddu(c, a1, s1, zero);
  TU_JAL(0x412C04, 0x40DE00, )
  TU_B(0x412C0C, R(c, v0) != 0, 0x413394, ee::andi(c, v1, s4, 1))
  TU_B(0x412C14, R(c, v1) == 0, 0x413394, )
  // Rounding up: nines become zeros; all nines give "1" one place up.
  TU_LABEL(0x412C1C)
    ee::addiu(c, s5, s5, -1);
    ee::lw(c, a0, sp, 0x58);
    ee::addiu(c, v1, zero, 0x39);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
  TU_ENTRY(0x412C34)
    ee::lbu(c, v0, s5, 0);
    ee::sll(c, zero, zero, 0);
  TU_B(0x412C3C, ee::bne(c, v0, v1), 0x412C5C, )
  TU_B(0x412C44, ee::bne(c, s5, a0), 0x412C34, ee::addiu(c, s5, s5, -1))
    ee::addiu(c, v0, zero, 0x30);
    ee::sb(c, v0, a0, 0);
    ee::addiu(c, s7, s7, 1);
    ee::addu(c, s5, a0, zero);
  TU_LABEL(0x412C5C)
    ee::lbu(c, v0, s5, 0);
    ee::addiu(c, v0, v0, 1);
    ee::sb(c, v0, s5, 0);
  TU_J(0x412C68, 0x413394, ee::addiu(c, s5, s5, 1))
  // One digit, "1", one place up; or none.
  TU_LABEL(0x412C70)
    ee::lw(c, v0, sp, 0x58);
    ee::addiu(c, v1, zero, 0x31);
    ee::sb(c, v1, v0, 0);
    ee::addiu(c, s5, v0, 1);
  TU_J(0x412C80, 0x413358, ee::addiu(c, s7, s3, 2))
  TU_LABEL(0x412C88)
    ee::lw(c, v0, sp, 0x0C);
  TU_J(0x412C8C, 0x413358, ee::subu(c, s7, zero, v0))
  // The exact path: num / den with the margins of the shortest modes.
  // kit-exception: the exact path's set-up has fewer words than it needs before the return at 0x412D08
  TU_LABEL(0x412C94)
    ee::lw(c, s1, sp, 0x18);
    ee::lw(c, s2, sp, 0x1C);
    ee::sw(c, zero, sp, 0x4C);
    ee::sw(c, zero, sp, 0x50);  // shares the word above
    ee::lw(c, v0, sp, 0x08);
    ee::slti(c, s7, v0, 2);  // shares the word above
    ee::lw(c, v1, sp, 0x34);
  TU_B(0x412CA8, R(c, v1) == 0, 0x412D24, ee::addu(c, s4, zero, zero))
  TU_B(0x412CB0, R(c, s7) == 0, 0x412CD0, ee::lw(c, v0, sp, 0x44))
  // kit-exception: the exact path's set-up has fewer words than it needs before the return at 0x412D08
  TU_B(0x412CB8, R(c, v0) == 0, 0x412CC8, ee::lw(c, v1, sp, 0x04))
  TU_J(0x412CC0, 0x412D00, ee::lw(c, v0, sp, 0x00); ee::addiu(c, s4, v0, 0x433))
  // kit-exception: the exact path's set-up has fewer words than it needs before the return at 0x412D08
  TU_LABEL(0x412CC8)
  TU_J(0x412CC8, 0x412D00, ee::addiu(c, v0, zero, 0x36); ee::subu(c, s4, v0, v1))
  // Modes 4 and 5: the margin's fives from the digit limit, never below
  // none (a limit of 0 or less would ask num for a negative power of five).
  // kit-exception: the exact path's set-up has fewer words than it needs before the return at 0x412D08
  TU_LABEL(0x412CD0)
    ee::lw(c, v0, sp, 0x20);
    ee::addiu(c, v1, v0, -1);
    ee::slt(c, a0, v1, zero);  // shares the word above
    ee::movn(c, v1, zero, a0);  // shares the word above
    ee::slt(c, a0, s2, v1);
  TU_B(0x412CDC, R(c, a0) != 0, 0x412CEC, ee::addu(c, s4, v0, zero))
  TU_J(0x412CE4, 0x412CF4, ee::subu(c, s2, s2, v1))
  // kit-exception: the exact path's set-up has fewer words than it needs before the return at 0x412D08
  TU_LABEL(0x412CEC)
    ee::subu(c, a1, v1, s2);
    ee::lw(c, a2, sp, 0x3C);
    ee::addu(c, a2, a2, a1);  // shares the word above
    ee::sw(c, a2, sp, 0x3C);  // shares the word above
    ee::sw(c, v1, sp, 0x1C);  // shares the word above
    ee::addu(c, s2, zero, zero);  // shares the word above
  TU_LABEL(0x412CF4)
  // kit-exception: the exact path's set-up has fewer words than it needs before the return at 0x412D08
  TU_B(0x412CF4, ee::bgez(c, s4), 0x412D00, )
    ee::subu(c, s1, s1, s4);
    ee::addu(c, s4, zero, zero);  // shares the word above
  // kit-exception: the exact path's set-up has fewer words than it needs before the return at 0x412D08
  TU_LABEL(0x412D00)
  TU_JAL(0x412D00, 0x4146A8, ee::addu(c, a0, fp, zero); ee::addiu(c, a1, zero, 1))
    ee::sw(c, v0, sp, 0x50);
    ee::lw(c, v0, sp, 0x38);
    ee::addu(c, v0, v0, s4);
    ee::sw(c, v0, sp, 0x38);
    ee::lw(c, v0, sp, 0x18);
    ee::addu(c, v0, v0, s4);
    ee::sw(c, v0, sp, 0x18);
  // Common powers of two come off both sides.
  TU_LABEL(0x412D24)
  TU_B(0x412D24, ee::blez(c, s1), 0x412D54, ee::lw(c, v1, sp, 0x38))
  TU_B(0x412D2C, ee::blez(c, v1), 0x412D54, ee::slt(c, a0, s1, v1))
    ee::movn(c, v1, s1, a0);
    ee::lw(c, a0, sp, 0x18);
    ee::subu(c, a0, a0, v1);
    ee::sw(c, a0, sp, 0x18);
    ee::subu(c, s1, s1, v1);
    ee::lw(c, a0, sp, 0x38);
    ee::subu(c, a0, a0, v1);
    ee::sw(c, a0, sp, 0x38);
  TU_LABEL(0x412D54)
    ee::lw(c, v0, sp, 0x1C);
  TU_B(0x412D58, ee::blez(c, v0), 0x412DE0, ee::lw(c, v1, sp, 0x34))
  TU_B(0x412D60, R(c, v1) == 0, 0x412DD0, ee::addu(c, a0, fp, zero))
  TU_B(0x412D68, ee::blez(c, s2), 0x412DB0, ee::addu(c, a0, fp, zero))
    ee::lw(c, a1, sp, 0x50);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
  TU_JAL(0x412D80, 0x414910, ee::addu(c, a2, s2, zero))
    ee::sw(c, v0, sp, 0x50);
    ee::addu(c, a0, fp, zero);
    ee::addu(c, a1, v0, zero);
  TU_JAL(0x412D94, 0x4146E0, ee::lw(c, a2, sp, 0x48))
    ee::addu(c, s0, v0, zero);
    ee::lw(c, a1, sp, 0x48);
  TU_JAL(0x412DA4, 0x4142D0, ee::addu(c, a0, fp, zero))
    ee::sw(c, s0, sp, 0x48);
  TU_LABEL(0x412DB0)
    ee::lw(c, a2, sp, 0x1C);
    ee::subu(c, a2, a2, s2);
  TU_B(0x412DB8, R(c, a2) == 0, 0x412DE0, ee::addu(c, a0, fp, zero))
  TU_JAL(0x412DC0, 0x414910, ee::lw(c, a1, sp, 0x48))
  TU_J(0x412DC8, 0x412DE0, ee::sw(c, v0, sp, 0x48))
  TU_LABEL(0x412DD0)
    ee::lw(c, a1, sp, 0x48);
  TU_JAL(0x412DD4, 0x414910, ee::addu(c, a2, v0, zero))
    ee::sw(c, v0, sp, 0x48);
  TU_LABEL(0x412DE0)
    ee::addu(c, a0, fp, zero);
  TU_JAL(0x412DE4, 0x4146A8, ee::addiu(c, a1, zero, 1))
    ee::sw(c, v0, sp, 0x54);
    ee::lw(c, a2, sp, 0x3C);
  TU_B(0x412DF4, ee::blez(c, a2), 0x412E0C, ee::addu(c, a0, fp, zero))
    ee::sll(c, zero, zero, 0);
  TU_JAL(0x412E00, 0x414910, ee::addu(c, a1, v0, zero))
    ee::sw(c, v0, sp, 0x54);
  // An exact power of two (modes 0 and 1) has a closer lower neighbour.
  TU_LABEL(0x412E0C)
  TU_B(0x412E0C, R(c, s7) == 0, 0x412E48, ee::dsll(c, v0, s6, 12))
    ee::dsrl32(c, v1, s6, 20);
    ee::andi(c, v1, v1, 0x7FF);
    ee::sltu(c, v1, zero, v1);
    ee::sltiu(c, v0, v0, 1);
    ee::and_(c, v0, v0, v1);
  TU_B(0x412E28, R(c, v0) == 0, 0x412E48, ee::sw(c, v0, sp, 0x40))
    ee::lw(c, v1, sp, 0x18);
    ee::addiu(c, v1, v1, 1);
    ee::sw(c, v1, sp, 0x18);
    ee::lw(c, v1, sp, 0x38);
    ee::addiu(c, v1, v1, 1);
    ee::sw(c, v1, sp, 0x38);
  // Shift so that den's top word lies in [2^27, 2^28).
  TU_LABEL(0x412E48)
    ee::lw(c, v0, sp, 0x3C);
  TU_B(0x412E4C, R(c, v0) == 0, 0x412E8C, ee::addiu(c, v0, zero, 1))
    ee::lw(c, a0, sp, 0x54);
    ee::lw(c, v1, a0, 0x10);
    ee::sll(c, v1, v1, 2);
    ee::addu(c, a0, a0, v1);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
  TU_JAL(0x412E7C, 0x414560, ee::lw(c, a0, a0, 0x10))
    ee::addiu(c, v1, zero, 32);
    ee::subu(c, v0, v1, v0);
  TU_LABEL(0x412E8C)
    ee::lw(c, v1, sp, 0x38);
    ee::addu(c, v0, v0, v1);
    ee::andi(c, v0, v0, 0x1F);
  TU_B(0x412E98, R(c, v0) == 0, 0x412EA4, ee::addiu(c, v1, zero, 32))
    ee::subu(c, v0, v1, v0);
  TU_LABEL(0x412EA4)
    ee::slti(c, v1, v0, 5);
  TU_B(0x412EA8, R(c, v1) != 0, 0x412EB8, ee::slti(c, v1, v0, 4))
  TU_J(0x412EB0, 0x412ECC, ee::addiu(c, v0, v0, -4))
  TU_LABEL(0x412EB8)
  TU_B(0x412EB8, R(c, v1) == 0, 0x412EC8, ee::addu(c, a0, v0, zero))
  TU_J(0x412EC0, 0x412ECC, ee::addiu(c, v0, v0, 28))
  TU_LABEL(0x412EC8)
    ee::addu(c, v0, zero, zero);
  TU_LABEL(0x412ECC)
    ee::lw(c, v1, sp, 0x18);
    ee::addu(c, v1, v1, v0);
    ee::sw(c, v1, sp, 0x18);
    ee::addu(c, s1, s1, v0);
    ee::lw(c, v1, sp, 0x38);
    ee::addu(c, v1, v1, v0);
    ee::sw(c, v1, sp, 0x38);
  TU_LABEL(0x412EE8)
    ee::lw(c, a2, sp, 0x18);
  TU_B(0x412EEC, ee::blez(c, a2), 0x412F18, ee::addu(c, a0, fp, zero))
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
  TU_JAL(0x412F0C, 0x414A10, ee::lw(c, a1, sp, 0x48))
    ee::sw(c, v0, sp, 0x48);
  TU_LABEL(0x412F18)
    ee::lw(c, a2, sp, 0x38);
  TU_B(0x412F1C, ee::blez(c, a2), 0x412F34, ee::addu(c, a0, fp, zero))
    ee::sll(c, zero, zero, 0);
  TU_JAL(0x412F28, 0x414A10, ee::lw(c, a1, sp, 0x54))
    ee::sw(c, v0, sp, 0x54);
  // k one too high: one more factor of ten on num (and the margin).
  TU_LABEL(0x412F34)
    ee::lw(c, v0, sp, 0x30);
  TU_B(0x412F38, R(c, v0) == 0, 0x412F94, ee::lw(c, a0, sp, 0x48))
  TU_JAL(0x412F40, 0x414B88, ee::lw(c, a1, sp, 0x54))
  TU_B(0x412F48, ee::bgez(c, v0), 0x412F94, ee::addu(c, a0, fp, zero))
    ee::addiu(c, s3, s3, -1);
    ee::lw(c, a1, sp, 0x48);
    ee::addiu(c, a2, zero, 10);
  TU_JAL(0x412F5C, 0x414300, ee::addu(c, a3, zero, zero))
    ee::sw(c, v0, sp, 0x48);
    ee::lw(c, v1, sp, 0x34);
  TU_B(0x412F6C, R(c, v1) == 0, 0x412F8C, ee::addu(c, a0, fp, zero))
    ee::lw(c, a1, sp, 0x50);
    ee::addiu(c, a2, zero, 10);
    ee::sll(c, zero, zero, 0);
  TU_JAL(0x412F80, 0x414300, ee::addu(c, a3, zero, zero))
    ee::sw(c, v0, sp, 0x50);
  TU_LABEL(0x412F8C)
    ee::lw(c, v0, sp, 0x28);
    ee::sw(c, v0, sp, 0x20);
  // No digit in modes 3 and 5: only whether num rounds to one.
  TU_LABEL(0x412F94)
    ee::lw(c, v0, sp, 0x20);
  TU_B(0x412F98, ee::bgtz(c, v0), 0x412FF8, ee::lw(c, v1, sp, 0x08))
    ee::slti(c, v1, v1, 3);
  TU_B(0x412FA4, R(c, v1) != 0, 0x412FF8, )
  TU_B(0x412FAC, ee::bltz(c, v0), 0x412FEC, ee::addu(c, a0, fp, zero))
    ee::lw(c, a1, sp, 0x54);
    ee::addiu(c, a2, zero, 5);
    ee::sll(c, zero, zero, 0);
  TU_JAL(0x412FC0, 0x414300, ee::addu(c, a3, zero, zero))
    ee::sw(c, v0, sp, 0x54);
    ee::lw(c, a0, sp, 0x48);
  TU_JAL(0x412FD0, 0x414B88, ee::addu(c, a1, v0, zero))
  // kit-exception: after the return at 0x412FD8 the work up to the return at 0x413020 has fewer words than it needs
  TU_B(0x412FD8, ee::blez(c, v0), 0x412FEC, ee::lw(c, v0, sp, 0x58))
    ee::addiu(c, v1, zero, 0x31);
    ee::sb(c, v1, v0, 0);  // shares the word above
    ee::addiu(c, s5, v0, 1);  // shares the word above
  TU_J(0x412FE4, 0x413358, ee::addiu(c, s7, s3, 2))
  TU_LABEL(0x412FEC)
    ee::lw(c, v0, sp, 0x0C);
  TU_J(0x412FF0, 0x413358, ee::subu(c, s7, zero, v0))
  // The digit loops: n (s3) from 1 to the limit (s4), the point k + 1 (s7).
  // kit-exception: after the return at 0x412FD8 the work up to the return at 0x413020 has fewer words than it needs
  TU_LABEL(0x412FF8)
    ee::addiu(c, s7, s3, 1);
    ee::addiu(c, s3, zero, 1);  // shares the word above
    ee::lw(c, s4, sp, 0x20);
    ee::lw(c, v0, sp, 0x34);  // shares the word above
  // kit-exception: after the return at 0x412FD8 the work up to the return at 0x413020 has fewer words than it needs
  TU_B(0x413000, R(c, v0) == 0, 0x413280, ee::lw(c, v0, sp, 0x08))
  // Mode 0 with an even mantissa may end on a margin itself (sp+0x5C).
    ee::andi(c, v1, s6, 1);
    ee::or_(c, v0, v0, v1);  // shares the word above
    ee::sltiu(c, v0, v0, 1);
    ee::sw(c, v0, sp, 0x5C);  // shares the word above
  // kit-exception: after the return at 0x412FD8 the work up to the return at 0x413020 has fewer words than it needs
  TU_B(0x413010, ee::blez(c, s1), 0x413024, ee::addu(c, a0, fp, zero))
  TU_JAL(0x413018, 0x414A10, ee::lw(c, a1, sp, 0x50); ee::addu(c, a2, s1, zero))
    ee::sw(c, v0, sp, 0x50);
  TU_LABEL(0x413024)
    ee::lw(c, a1, sp, 0x50);
    ee::lw(c, v0, sp, 0x40);
  TU_B(0x41302C, R(c, v0) == 0, 0x4130FC, ee::sw(c, a1, sp, 0x4C))
    ee::addu(c, a0, fp, zero);
  TU_JAL(0x413038, 0x414228, ee::lw(c, a1, a1, 0x04))
    ee::sw(c, v0, sp, 0x50);
    ee::lw(c, a1, sp, 0x4C);
    ee::lw(c, a2, a1, 0x10);
    ee::sll(c, a2, a2, 2);
    ee::addiu(c, a2, a2, 8);
    ee::addiu(c, a0, v0, 0x0C);
    ee::sll(c, zero, zero, 0);
  TU_JAL(0x41305C, 0x40F9B0, ee::addiu(c, a1, a1, 0x0C))
    ee::addu(c, a0, fp, zero);
    ee::lw(c, a1, sp, 0x50);
  TU_JAL(0x41306C, 0x414A10, ee::addiu(c, a2, zero, 1))
  TU_J(0x413074, 0x4130FC, ee::sw(c, v0, sp, 0x50))
  // Later digits: num and the margins times ten.
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
  TU_ENTRY(0x413088)
    ee::addu(c, a0, fp, zero);
    ee::lw(c, a1, sp, 0x48);
    ee::addiu(c, a2, zero, 10);
  TU_JAL(0x413094, 0x414300, ee::addu(c, a3, zero, zero))
    ee::sw(c, v0, sp, 0x48);
    ee::lw(c, a1, sp, 0x4C);
    ee::lw(c, v0, sp, 0x50);
  TU_B(0x4130A8, ee::bne(c, a1, v0), 0x4130D0, ee::addu(c, a0, fp, zero))
    ee::addiu(c, a2, zero, 10);
    ee::sll(c, zero, zero, 0);
  TU_JAL(0x4130B8, 0x414300, ee::addu(c, a3, zero, zero))
    ee::sw(c, v0, sp, 0x4C);
  TU_J(0x4130C4, 0x4130FC, ee::sw(c, v0, sp, 0x50))
    // 0x4130CC: filler
  TU_LABEL(0x4130D0)
    ee::addiu(c, a2, zero, 10);
    ee::sll(c, zero, zero, 0);
  TU_JAL(0x4130D8, 0x414300, ee::addu(c, a3, zero, zero))
    ee::sw(c, v0, sp, 0x4C);
    ee::addu(c, a0, fp, zero);
    ee::lw(c, a1, sp, 0x50);
    ee::addiu(c, a2, zero, 10);
  TU_JAL(0x4130F0, 0x414300, ee::addu(c, a3, zero, zero))
    ee::sw(c, v0, sp, 0x50);
  // The digit (s0), num against the lower margin (j, s1) and against
  // den minus the upper margin (j1, s2).
  TU_LABEL(0x4130FC)
    ee::lw(c, a0, sp, 0x48);
    ee::lw(c, a1, sp, 0x54);
  TU_JAL(0x413104, 0x412010, )
    ee::addiu(c, s0, v0, 0x30);
    ee::lw(c, a0, sp, 0x48);
  TU_JAL(0x413114, 0x414B88, ee::lw(c, a1, sp, 0x4C))
    ee::addu(c, s1, v0, zero);
    ee::addu(c, a0, fp, zero);
    ee::lw(c, a1, sp, 0x54);
  TU_JAL(0x413128, 0x414BF0, ee::lw(c, a2, sp, 0x50))
    ee::addu(c, s6, v0, zero);
    ee::lw(c, v1, v0, 0x0C);
  TU_B(0x413138, R(c, v1) != 0, 0x413150, ee::addiu(c, s2, zero, 1))
    ee::lw(c, a0, sp, 0x48);
  TU_JAL(0x413144, 0x414B88, ee::addu(c, a1, s6, zero))
    ee::addu(c, s2, v0, zero);
  TU_LABEL(0x413150)
    ee::addu(c, a0, fp, zero);
  TU_JAL(0x413154, 0x4142D0, ee::addu(c, a1, s6, zero))
  TU_B(0x41315C, ee::bgez(c, s2), 0x41317C, ee::sb(c, s0, s5, 0))
  TU_B(0x413164, ee::blez(c, s1), 0x413190, ee::lw(c, v0, sp, 0x5C))
  TU_B(0x41316C, ee::beq(c, s3, s4), 0x4132A8, ee::addiu(c, s5, s5, 1))
  TU_B(0x413174, true, 0x413088, ee::addiu(c, s3, s3, 1))
  TU_LABEL(0x41317C)
    ee::lw(c, v0, sp, 0x5C);
  TU_B(0x413180, R(c, s2) != 0, 0x413190, ee::addiu(c, v1, zero, 0x39))
  TU_B(0x413188, R(c, v0) != 0, 0x413210, )
  TU_LABEL(0x413190)
  TU_B(0x413190, ee::bltz(c, s1), 0x4131B8, )
  TU_B(0x413198, R(c, s1) != 0, 0x4131A8, )
  TU_B(0x4131A0, R(c, v0) != 0, 0x4131B8, )
  TU_LABEL(0x4131A8)
  TU_B(0x4131A8, ee::bgtz(c, s2), 0x413228, ee::addiu(c, v1, zero, 0x39))
  TU_J(0x4131B0, 0x413240, )
  // Below the lower margin: the closer of dig and dig + 1, weighed only
  // when num is past den minus the upper margin (j1 > 0); else dig stays.
  TU_LABEL(0x4131B8)
  TU_B(0x4131B8, ee::blez(c, s2), 0x413234, ee::addu(c, a0, fp, zero))
    ee::lw(c, a1, sp, 0x48);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
  TU_JAL(0x4131CC, 0x414A10, ee::addiu(c, a2, zero, 1))
    ee::sw(c, v0, sp, 0x48);
    ee::addu(c, a0, v0, zero);
  TU_JAL(0x4131DC, 0x414B88, ee::lw(c, a1, sp, 0x54))
    ee::addu(c, s2, v0, zero);
  TU_LABEL(0x4131E8)
  TU_B(0x4131E8, ee::bgtz(c, s2), 0x413200, ee::addiu(c, v1, zero, 0x39))
  TU_B(0x4131F0, R(c, s2) != 0, 0x413234, ee::andi(c, v1, s0, 1))
  TU_B(0x4131F8, R(c, v1) == 0, 0x413234, ee::addiu(c, v1, zero, 0x39))
  TU_LABEL(0x413200)
  TU_B(0x413200, ee::beq(c, s0, v1), 0x413254, )
  TU_B(0x413208, true, 0x413234, ee::addiu(c, s0, s0, 1))
  TU_LABEL(0x413210)
  TU_B(0x413210, ee::beq(c, s0, v1), 0x413254, )
  TU_B(0x413218, ee::blez(c, s1), 0x413234, )
  TU_B(0x413220, true, 0x413234, ee::addiu(c, s0, s0, 1))
  TU_LABEL(0x413228)
  TU_B(0x413228, ee::beq(c, s0, v1), 0x413254, )
    ee::addiu(c, s0, s0, 1);
  TU_LABEL(0x413234)
    ee::sb(c, s0, s5, 0);
  TU_J(0x413238, 0x413358, ee::addiu(c, s5, s5, 1))
  TU_LABEL(0x413240)
    ee::addiu(c, s5, s5, 1);
  TU_B(0x413244, ee::beq(c, s3, s4), 0x4132A8, )
  TU_B(0x41324C, true, 0x413088, ee::addiu(c, s3, s3, 1))
  TU_LABEL(0x413254)
    ee::addiu(c, v0, zero, 0x39);
  TU_J(0x413258, 0x4132E4, ee::sb(c, v0, s5, 0))
  // Fixed digits (modes 2 and 3).
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
  TU_ENTRY(0x413268)
    ee::addu(c, a0, fp, zero);
    ee::lw(c, a1, sp, 0x48);
    ee::addiu(c, a2, zero, 10);
  TU_JAL(0x413274, 0x414300, ee::addu(c, a3, zero, zero))
    ee::sw(c, v0, sp, 0x48);
  TU_LABEL(0x413280)
    ee::lw(c, a0, sp, 0x48);
    ee::lw(c, a1, sp, 0x54);
  TU_JAL(0x413288, 0x412010, )
    ee::addiu(c, s0, v0, 0x30);
    ee::sb(c, s0, s5, 0);
  TU_B(0x413298, ee::beq(c, s3, s4), 0x4132A8, ee::addiu(c, s5, s5, 1))
  TU_B(0x4132A0, true, 0x413268, ee::addiu(c, s3, s3, 1))
  // The last digit: twice the rest against den, a tie to even.
  TU_LABEL(0x4132A8)
    ee::addu(c, a0, fp, zero);
    ee::lw(c, a1, sp, 0x48);
  TU_JAL(0x4132B0, 0x414A10, ee::addiu(c, a2, zero, 1))
    ee::sw(c, v0, sp, 0x48);
    ee::addu(c, a0, v0, zero);
  TU_JAL(0x4132C0, 0x414B88, ee::lw(c, a1, sp, 0x54))
  TU_B(0x4132C8, ee::bgtz(c, v0), 0x4132E0, ee::andi(c, v1, s0, 1))
  TU_B(0x4132D0, R(c, v0) != 0, 0x413338, )
  TU_B(0x4132D8, R(c, v1) == 0, 0x413338, )
  TU_LABEL(0x4132E0)
    ee::addiu(c, s5, s5, -1);
  // The carry: nines become zeros; all nines give "1" one place up.
  TU_LABEL(0x4132E4)
    ee::lw(c, a0, sp, 0x58);
    ee::addiu(c, v1, zero, 0x39);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
  TU_ENTRY(0x4132F8)
    ee::lbu(c, v0, s5, 0);
    ee::sll(c, zero, zero, 0);
  TU_B(0x413300, ee::bne(c, v0, v1), 0x413324, )
  TU_B(0x413308, ee::bne(c, s5, a0), 0x4132F8, ee::addiu(c, s5, s5, -1))
    ee::addiu(c, v0, zero, 0x31);
    ee::sb(c, v0, a0, 0);
    ee::addiu(c, s7, s7, 1);
  TU_J(0x41331C, 0x413358, ee::addiu(c, s5, a0, 1))
  TU_LABEL(0x413324)
    ee::lbu(c, v0, s5, 0);
    ee::addiu(c, v0, v0, 1);
    ee::sb(c, v0, s5, 0);
  TU_J(0x413330, 0x413358, ee::addiu(c, s5, s5, 1))
  // Trailing zeros go.
  TU_ENTRY(0x413338)
    ee::addiu(c, s5, s5, -1);
    ee::lbu(c, v0, s5, 0);
    ee::addiu(c, v1, zero, 0x30);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
  TU_B(0x41334C, ee::beq(c, v0, v1), 0x413338, )
    ee::addiu(c, s5, s5, 1);
  // The full exit frees den and the margins, the short one num; then the
  // terminator, the point and the end.
  TU_LABEL(0x413358)
    ee::lw(c, a1, sp, 0x54);
  TU_JAL(0x41335C, 0x4142D0, ee::addu(c, a0, fp, zero))
    ee::lw(c, v0, sp, 0x50);
  TU_B(0x413368, R(c, v0) == 0, 0x413394, ee::lw(c, a1, sp, 0x4C))
  TU_B(0x413370, R(c, a1) == 0, 0x413388, )
  TU_B(0x413378, ee::beq(c, a1, v0), 0x413388, )
  TU_JAL_JOIN(0x413380, 0x413388, 0x4142D0, ee::addu(c, a0, fp, zero))
    ee::lw(c, a1, sp, 0x50);
  TU_JAL_JOIN(0x41338C, 0x413394, 0x4142D0, ee::addu(c, a0, fp, zero))
    ee::lw(c, a1, sp, 0x48);
    ee::sll(c, zero, zero, 0);
    ee::sll(c, zero, zero, 0);
  TU_JAL(0x4133A0, 0x4142D0, ee::addu(c, a0, fp, zero))
    ee::sb(c, zero, s5, 0);
    ee::lw(c, t0, sp, 0x10);
    ee::sw(c, s7, t0, 0);
    ee::lw(c, v1, sp, 0x14);
  TU_B(0x4133B8, R(c, v1) == 0, 0x4133C4, )
    ee::sw(c, s5, v1, 0);
  TU_LABEL(0x4133C4)
    ee::lw(c, v0, sp, 0x58);
  TU_LABEL(0x4133C8)
    ee::ld(c, ra, sp, 0xF0);
    ee::ld(c, fp, sp, 0xE0);
    ee::ld(c, s7, sp, 0xD0);
    ee::ld(c, s6, sp, 0xC0);
    ee::ld(c, s5, sp, 0xB0);
    ee::ld(c, s4, sp, 0xA0);
    ee::ld(c, s3, sp, 0x90);
    ee::ld(c, s2, sp, 0x80);
    ee::ld(c, s1, sp, 0x70);
    ee::ld(c, s0, sp, 0x60);
  TU_JR_RA(0x4133F0, ee::addiu(c, sp, sp, 0x100))
TU_ROUTINE_END

// ---- guest_fflush: a0 stream, or 0 for every stream ------------------------------

// s0 the stream, s1 the bytes' address, s2 their count. ra is restored in
// delay slots on the way out (the write routine's JALR sets it anew each round).
TU_ROUTINE(0x4133F8)
  TU_ENTRY(0x4133F8)
    ee::addiu(c, sp, sp, -64);
    ee::sd(c, s0, sp, 0x00);
    ee::sd(c, s1, sp, 0x10);
    ee::sd(c, s2, sp, 0x20);
    ee::sd(c, ra, sp, 0x30);
  TU_B(0x41340C, R(c, a0) != 0, 0x413434, ee::addu(c, s0, a0, zero))
    ee::lui(c, a0, 0x4F);
    ee::lw(c, a0, a0, 0x5A8C);
    ee::lui(c, a1, 0x41);
  TU_JAL(0x413420, 0x40EF48, ee::ori(c, a1, a1, 0x33F8))
    ee::ld(c, ra, sp, 0x30);
  TU_B(0x41342C, true, 0x4134EC, )
  TU_LABEL(0x413434)
    ee::lw(c, a0, s0, 0x54);
  TU_B(0x413438, R(c, a0) != 0, 0x413448, ee::lui(c, v0, 0x4F))
    ee::lw(c, a0, v0, 0x5A8C);
    ee::sw(c, a0, s0, 0x54);
  TU_LABEL(0x413448)
    ee::lw(c, v0, a0, 0x38);
  TU_B(0x41344C, R(c, v0) != 0, 0x413464, ee::lhu(c, v1, s0, 0x0C))
  TU_JAL(0x413458, 0x40EEB8, )
    ee::lhu(c, v1, s0, 0x0C);
  // Nothing to write unless in write mode with a buffer.
  TU_LABEL(0x413464)
    ee::lw(c, a0, s0, 0x10);
    ee::andi(c, t0, v1, 8);
    ee::movz(c, t0, zero, a0);
    ee::addu(c, v0, zero, zero);
  TU_B(0x413474, R(c, t0) == 0, 0x4134EC, ee::ld(c, ra, sp, 0x30))
  TU_B(0x41347C, true, 0x413498, ee::lw(c, t1, s0, 0))
  // A write that took nothing: the error flag and -1; the bytes stay buffered.
  TU_ENTRY(0x413484)
    ee::lhu(c, v1, s0, 0x0C);
    ee::ori(c, v1, v1, 0x40);
    ee::addiu(c, v0, zero, -1);
  TU_B(0x413490, true, 0x4134EC, ee::sh(c, v1, s0, 0x0C))
  TU_LABEL(0x413498)
    ee::subu(c, s2, t1, a0);
    ee::sw(c, a0, s0, 0);
    ee::andi(c, v1, v1, 3);
    ee::lw(c, a1, s0, 0x14);
    ee::movn(c, a1, zero, v1);
    ee::sw(c, a1, s0, 0x08);
  TU_B(0x4134B0, static_cast<i64>(R(c, s2)) <= 0, 0x4134EC, ee::addu(c, s1, a0, zero))
  TU_ENTRY(0x4134B8)
    ee::lw(c, a0, s0, 0x1C);
    ee::lw(c, v0, s0, 0x24);
    ee::addu(c, a1, s1, zero);
  TU_JALR(0x4134C4, ra, v0, ee::addu(c, a2, s2, zero))
  TU_B(0x4134CC, static_cast<i64>(R(c, v0)) <= 0, 0x413484, ee::ld(c, ra, sp, 0x30))
    ee::addu(c, s1, s1, v0);
    ee::subu(c, s2, s2, v0);
  TU_B(0x4134E4, static_cast<i64>(R(c, s2)) > 0, 0x4134B8, ee::addu(c, v0, zero, zero))
  TU_LABEL(0x4134EC)
    ee::ld(c, s2, sp, 0x20);
    ee::ld(c, s1, sp, 0x10);
    ee::ld(c, s0, sp, 0x00);
  TU_JR_RA(0x4134F8, ee::addiu(c, sp, sp, 64))
TU_ROUTINE_END

// ---- guest_free_ctx: a0 state, a1 block -----------------------------------------------

// s0 the block, s1 the state. t0 the chunk, t2 its size, t3 the next chunk
// and t4 its size; a2 is 1 while the chunk is the last remainder.
TU_ROUTINE(0x413500)
  TU_ENTRY(0x413500)
  TU_B(0x413500, R(c, a1) == 0, 0x413818, )
    ee::addiu(c, sp, sp, -48);
    ee::sd(c, s0, sp, 0x00);
    ee::sd(c, s1, sp, 0x10);
    ee::sd(c, ra, sp, 0x20);
    ee::addu(c, s0, a1, zero);
  TU_JAL(0x41351C, 0x40FB20, ee::addu(c, s1, a0, zero))
    {
      const u32 p = r32(c, s0) - 8, hd = ee_load32(p + 4), sz = hd & ~1u, next = p + sz;
      set32(c, t0, p);
      set32(c, t1, hd);
      set32(c, t2, sz);
      set32(c, t3, next);
      set32(c, t4, chunk_size(next));
      set32(c, v0, ee_load32(kHeapTop));
    }
  TU_B(0x413540, R(c, t3) != R(c, v0), 0x4135D0, )
    // Into the top, with the chunk before it when that one is free.
    set32(c, t2, r32(c, t2) + r32(c, t4));
  TU_B(0x41354C, (R(c, t1) & 1) != 0, 0x413570, )
    {
      const u32 prev = ee_load32(r32(c, t0));
      set32(c, t0, r32(c, t0) - prev);
      set32(c, t2, r32(c, t2) + prev);
      unlink_chunk(r32(c, t0));
    }
  TU_LABEL(0x413570)
    ee_store32(kHeapTop, r32(c, t0));
    ee_store32(r32(c, t0) + 4, r32(c, t2) | 1u);
    ee::wr(c, v0, ee_load64(kHeapTrimThreshold));
    ee::wr(c, v1, static_cast<u64>(r32(c, t2)));
  TU_B(0x413598, R(c, v1) < R(c, v0), 0x4135BC, ee::addu(c, a0, s1, zero))
    ee::addu(c, a0, s1, zero);
    set32(c, a1, ee_load32(kHeapTopPad));
  TU_JAL(0x4135B0, 0x413820, )
    ee::addu(c, a0, s1, zero);
  TU_LABEL(0x4135BC)
    ee::ld(c, ra, sp, 0x20);
    ee::ld(c, s1, sp, 0x10);
    ee::ld(c, s0, sp, 0x00);
  TU_JX(0x4135C8, 0x40FB28, ee::addiu(c, sp, sp, 48))
  // Between two chunks: merge with the free ones, then bin the result.
  TU_LABEL(0x4135D0)
    ee_store32(r32(c, t3) + 4, r32(c, t4));
    ee::addu(c, a2, zero, zero);
  TU_B(0x4135DC, (R(c, t1) & 1) != 0, 0x413610, )
    {
      const u32 prev = ee_load32(r32(c, t0));
      set32(c, t0, r32(c, t0) - prev);
      set32(c, t2, r32(c, t2) + prev);
      set32(c, v0, ee_load32(r32(c, t0) + 8));
    }
  TU_B(0x4135F4, r32(c, v0) == kHeapTop, 0x413608, )
    unlink_chunk(r32(c, t0));
  TU_B(0x413600, true, 0x413610, )
  TU_LABEL(0x413608)
    ee::addiu(c, a2, zero, 1);
  TU_LABEL(0x413610)
    set32(c, t5, ee_load32(r32(c, t3) + r32(c, t4) + 4));
  TU_B(0x413618, (R(c, t5) & 1) != 0, 0x413650, )
    set32(c, t2, r32(c, t2) + r32(c, t4));
    set32(c, v0, ee_load32(r32(c, t3) + 8));
  TU_B(0x41362C, !(R(c, a2) == 0 && r32(c, v0) == kHeapTop), 0x413648, )
    // The next chunk was the last remainder: the merged chunk takes its place.
    ee::addiu(c, a2, zero, 1);
    ee_store32(kHeapLrBack, r32(c, t0));
    ee_store32(kHeapLrFwd, r32(c, t0));
    ee_store32(r32(c, t0) + 8, kHeapTop);
  TU_B(0x413640, true, 0x413650, ee_store32(r32(c, t0) + 12, kHeapTop))
  TU_LABEL(0x413648)
    unlink_chunk(r32(c, t3));
  TU_LABEL(0x413650)
    ee_store32(r32(c, t0) + 4, r32(c, t2) | 1u);
    ee_store32(r32(c, t0) + r32(c, t2), r32(c, t2));
  TU_B(0x41365C, R(c, a2) != 0, 0x4137F8, )
  TU_B(0x413664, r32(c, t2) >= 0x200, 0x413700, set32(c, t6, bin_index(r32(c, t2))))
    {
      const u32 p = r32(c, t0), i = r32(c, t6), h = kHeapBins + 8 * i;
      ee_store32(kHeapMap, ee_load32(kHeapMap) | (1u << (i >> 2)));
      const u32 fd = ee_load32(h + 8);
      ee_store32(p + 12, h);
      ee_store32(p + 8, fd);
      ee_store32(h + 8, p);
      ee_store32(fd + 12, p);
    }
  TU_B(0x413698, true, 0x4137F8, )
  // A large bin stays sorted by decreasing size from its front.
  TU_LABEL(0x413700)
    set32(c, t7, kHeapBins + 8 * r32(c, t6));
    ee::lw(c, t8, t7, 8);
  TU_B(0x41370C, R(c, t8) != R(c, t7), 0x4137C0, )
  TU_B(0x413714, true, 0x4137E0, ee_store32(kHeapMap, ee_load32(kHeapMap) | (1u << (r32(c, t6) >> 2))))
  TU_ENTRY(0x4137C0)
    set32(c, v0, chunk_size(r32(c, t8)));
  TU_B(0x4137C8, !(r32(c, t2) < r32(c, v0)), 0x4137E0, )
    ee::lw(c, t8, t8, 8);
  TU_B(0x4137D4, R(c, t8) != R(c, t7), 0x4137C0, )
  TU_LABEL(0x4137E0)
    {
      const u32 p = r32(c, t0), fd = r32(c, t8), bk = ee_load32(fd + 12);
      set32(c, t9, bk);
      ee_store32(p + 12, bk);
      ee_store32(p + 8, fd);
      ee_store32(bk + 8, p);
      ee_store32(fd + 12, p);
    }
  TU_LABEL(0x4137F8)
    ee::addu(c, a0, s1, zero);
    ee::ld(c, ra, sp, 0x20);
    ee::ld(c, s1, sp, 0x10);
    ee::ld(c, s0, sp, 0x00);
  TU_JX(0x413808, 0x40FB28, ee::addiu(c, sp, sp, 48))
  TU_LABEL(0x413818)
  TU_JR_RA(0x413818, )
TU_ROUTINE_END

// ---- guest_heap_trim_ctx: a0 state, a1 pad --------------------------------------------

// s2 the state, s0 the pad, s1 the top's size, s4 the bytes to give back,
// s3 the result.
TU_ROUTINE(0x413820)
  TU_ENTRY(0x413820)
    ee::addiu(c, sp, sp, -96);
    ee::sd(c, s0, sp, 0x00);
    ee::sd(c, s1, sp, 0x10);
    ee::sd(c, s2, sp, 0x20);
    ee::sd(c, s3, sp, 0x30);
    ee::sd(c, s4, sp, 0x40);
    ee::sd(c, ra, sp, 0x50);
    ee::addu(c, s2, a0, zero);
  // The pad's zero extension spans the call: its upper half is made after it.
  TU_JAL(0x413840, 0x40FB20, ee::dsll32(c, s0, a1, 0))
    ee::dsrl32(c, s0, s0, 0);
    ee::wr(c, s1, static_cast<u64>(chunk_size(ee_load32(kHeapTop))));
    // Whole pages above the pad and a minimal chunk.
    ee::wr(c, a0, R(c, s1) - R(c, s0) + 0xFEF);
  TU_JAL(0x41387C, 0x40C8F8, ee::addiu(c, a1, zero, 0x1000))
    ee::daddiu(c, a0, v0, -1);
  TU_JAL(0x413888, 0x40C898, ee::addiu(c, a1, zero, 0x1000))
    ee::addu(c, s4, v0, zero);
    ee::wr(c, v1, static_cast<i64>(R(c, s4)) < 0x1000 ? 1 : 0);
  TU_B(0x413898, R(c, v1) == 0, 0x4138B8, )
  TU_JAL(0x4138A0, 0x40FB28, ee::addu(c, a0, s2, zero))
  TU_B(0x4138A8, true, 0x413970, ee::addu(c, v0, zero, zero))
  TU_LABEL(0x4138B8)
    ee::addu(c, a0, s2, zero);
  TU_JAL(0x4138C8, 0x40FC00, ee::addu(c, a1, zero, zero))
    {
      const u32 top = ee_load32(kHeapTop);
      ee::wr(c, v1, ee::sext32(top + r32(c, s1)));
    }
  // Someone else moved the break: nothing is given back.
  TU_B(0x4138D8, R(c, v0) != R(c, v1), 0x413958, ee::addu(c, s3, zero, zero))
    ee::addu(c, a0, s2, zero);
  TU_JAL(0x4138E4, 0x40FC00, ee::subu(c, a1, zero, s4))
  TU_B(0x4138EC, r32(c, v0) == 0xFFFFFFFFu, 0x413920, )
    {
      const u32 top = ee_load32(kHeapTop);
      ee_store32(top + 4, (r32(c, s1) - r32(c, s4)) | 1u);
      ee_store32(kHeapSizeWord, ee_load32(kHeapSizeWord) - r32(c, s4));
    }
  TU_B(0x413910, true, 0x413958, ee::addiu(c, s3, zero, 1))
  // The shrink failed: the top is measured again against the break.
  TU_LABEL(0x413920)
    ee::addu(c, a0, s2, zero);
  TU_JAL(0x413928, 0x40FC00, ee::addu(c, a1, zero, zero))
    {
      const u32 top = ee_load32(kHeapTop);
      set32(c, v1, r32(c, v0) - top);
    }
  TU_B(0x41393C, static_cast<i32>(r32(c, v1)) < 16, 0x413958, ee::addu(c, s3, zero, zero))
    ee_store32(kHeapSizeWord, r32(c, v0) - ee_load32(kHeapBase));
    ee_store32(ee_load32(kHeapTop) + 4, r32(c, v1) | 1u);
  TU_LABEL(0x413958)
    ee::addu(c, a0, s2, zero);
  TU_JAL(0x413960, 0x40FB28, )
    ee::addu(c, v0, s3, zero);
  TU_LABEL(0x413970)
    ee::ld(c, ra, sp, 0x50);
    ee::ld(c, s4, sp, 0x40);
    ee::ld(c, s3, sp, 0x30);
    ee::ld(c, s2, sp, 0x20);
    ee::ld(c, s1, sp, 0x10);
    ee::ld(c, s0, sp, 0x00);
  TU_JR_RA(0x413988, ee::addiu(c, sp, sp, 96))
TU_ROUTINE_END

// ---- guest_stream_write_vector: a0 stream, a1 print vector -----------------------------

// s1 the stream, s6 the vector, s4 the next segment, s3 and s2 the bytes in
// hand and their count, s0 the bytes taken this round; the line-buffered
// path keeps the distance past the next new-line in s5 while s7 says it is
// known. Each round ends with the pending count stored back.
TU_ROUTINE(0x413990)
  TU_ENTRY(0x413990)
    ee::addiu(c, sp, sp, -144);
    ee::sd(c, s0, sp, 0x00);
    ee::sd(c, s1, sp, 0x10);
    ee::sd(c, s2, sp, 0x20);
    ee::sd(c, s3, sp, 0x30);
    ee::sd(c, s4, sp, 0x40);
    ee::sd(c, s5, sp, 0x50);
    ee::sd(c, s6, sp, 0x60);
    ee::sd(c, s7, sp, 0x70);
    ee::sd(c, ra, sp, 0x80);
    ee::addu(c, s1, a0, zero);
    ee::addu(c, s6, a1, zero);
    ee::lw(c, v0, a1, 8);
  TU_B(0x4139C4, R(c, v0) == 0, 0x413D24, ee::lhu(c, v1, a0, 0x0C))
    ee::andi(c, v1, v1, 8);
    ee::lw(c, a0, s1, 0x10);
    ee::movz(c, v1, zero, a0);
  TU_B(0x4139D8, R(c, v1) != 0, 0x4139FC, ee::lhu(c, v0, s1, 0x0C))
  TU_JAL(0x4139E4, 0x411EA8, ee::addu(c, a0, s1, zero))
  TU_B(0x4139EC, R(c, v0) != 0, 0x413D38, ee::lhu(c, v0, s1, 0x0C))
  TU_LABEL(0x4139FC)
    ee::addu(c, s2, zero, zero);
    ee::lw(c, s4, s6, 0);
    ee::andi(c, v1, v0, 2);
  TU_B(0x413A08, R(c, v1) == 0, 0x413A78, ee::andi(c, t0, v0, 1))
  // Unbuffered: straight to the write routine, 0x400 bytes at most a call.
  TU_ENTRY(0x413A10)
  TU_B(0x413A10, R(c, s2) != 0, 0x413A34, )
  TU_ENTRY(0x413A18)
    ee::lw(c, s3, s4, 0);
    ee::lw(c, s2, s4, 4);
  TU_B(0x413A2C, R(c, s2) == 0, 0x413A18, ee::addiu(c, s4, s4, 8))
  TU_LABEL(0x413A34)
    ee::sltiu(c, v1, s2, 0x401);
    ee::addiu(c, a2, zero, 0x400);
    ee::movn(c, a2, s2, v1);
    ee::lw(c, a0, s1, 0x1C);
    ee::lw(c, v0, s1, 0x24);
    ee::addu(c, a1, s3, zero);
  TU_JALR(0x413A4C, ra, v0, )
  TU_B(0x413A54, static_cast<i64>(R(c, v0)) <= 0, 0x413D2C, ee::lw(c, v1, s6, 8))
    ee::addu(c, s3, s3, v0);
    ee::subu(c, s2, s2, v0);
    ee::subu(c, v1, v1, v0);
  TU_B(0x413A68, R(c, v1) != 0, 0x413A10, ee::sw(c, v1, s6, 8))
  TU_B(0x413A70, true, 0x413D3C, ee::addu(c, v0, zero, zero))
  TU_LABEL(0x413A78)
  TU_B(0x413A88, R(c, t0) != 0, 0x413BD0, ee::addu(c, s7, zero, zero))
  // Fully buffered (and string streams): t2 the flags of the round, s0 the room.
  TU_ENTRY(0x413A90)
    ee::lhu(c, t2, s1, 0x0C);
    ee::lw(c, s0, s1, 8);
  TU_B(0x413A98, R(c, s2) != 0, 0x413AC0, )
  TU_ENTRY(0x413AA0)
    ee::lw(c, s3, s4, 0);
    ee::lw(c, s2, s4, 4);
  TU_B(0x413AB4, R(c, s2) == 0, 0x413AA0, ee::addiu(c, s4, s4, 8))
  TU_LABEL(0x413AC0)
    ee::andi(c, v1, t2, 0x200);
    ee::sltu(c, t4, s0, s2);
  TU_B(0x413AC8, R(c, v1) == 0, 0x413B08, )
    // A string stream takes what fits, and the whole segment counts as taken.
    ee::movz(c, s0, s2, t4);
    ee::lw(c, a0, s1, 0);
    ee::addu(c, a1, s3, zero);
  TU_JAL(0x413AE0, 0x414124, ee::addu(c, a2, s0, zero))
    ee::lw(c, v1, s1, 8);
    ee::subu(c, v1, v1, s0);
    ee::sw(c, v1, s1, 8);
    ee::lw(c, v1, s1, 0);
    ee::addu(c, v1, v1, s0);
    ee::sw(c, v1, s1, 0);
  TU_B(0x413B00, true, 0x413BB0, ee::addu(c, s0, s2, zero))
  // Fill the buffer and flush it when the segment does not fit.
  TU_LABEL(0x413B08)
    ee::lw(c, v0, s1, 0);
    ee::lw(c, v1, s1, 0x10);
    ee::sltu(c, t3, v1, v0);
    ee::and_(c, t3, t3, t4);
    ee::addu(c, a1, s3, zero);
  TU_B(0x413B1C, R(c, t3) == 0, 0x413B50, ee::addu(c, a0, v0, zero))
  TU_JAL(0x413B24, 0x414124, ee::addu(c, a2, s0, zero))
    ee::lw(c, v1, s1, 0);
    ee::addu(c, v1, v1, s0);
    ee::sw(c, v1, s1, 0);
  TU_JAL(0x413B38, 0x4133F8, ee::addu(c, a0, s1, zero))
  TU_B(0x413B40, R(c, v0) != 0, 0x413D2C, )
  TU_B(0x413B48, true, 0x413BB0, )
  // A segment as large as the buffer goes straight out, a buffer's worth.
  TU_LABEL(0x413B50)
    ee::lw(c, a2, s1, 0x14);
    ee::sltu(c, v1, s2, a2);
  TU_B(0x413B58, R(c, v1) != 0, 0x413B84, )
    ee::lw(c, a0, s1, 0x1C);
    ee::lw(c, v0, s1, 0x24);
    ee::addu(c, a1, s3, zero);
  TU_JALR(0x413B6C, ra, v0, )
  TU_B(0x413B74, static_cast<i64>(R(c, v0)) <= 0, 0x413D2C, ee::addu(c, s0, v0, zero))
  TU_B(0x413B7C, true, 0x413BB0, )
  TU_LABEL(0x413B84)
    ee::addu(c, s0, s2, zero);
    ee::lw(c, a0, s1, 0);
    ee::addu(c, a1, s3, zero);
  TU_JAL(0x413B90, 0x414124, ee::addu(c, a2, s2, zero))
    ee::lw(c, v1, s1, 8);
    ee::subu(c, v1, v1, s0);
    ee::sw(c, v1, s1, 8);
    ee::lw(c, v1, s1, 0);
    ee::addu(c, v1, v1, s0);
    ee::sw(c, v1, s1, 0);
  TU_LABEL(0x413BB0)
    ee::addu(c, s3, s3, s0);
    ee::subu(c, s2, s2, s0);
    ee::lw(c, v1, s6, 8);
    ee::subu(c, v1, v1, s0);
  TU_B(0x413BC0, R(c, v1) != 0, 0x413A90, ee::sw(c, v1, s6, 8))
  TU_B(0x413BC8, true, 0x413D3C, ee::addu(c, v0, zero, zero))
  // Line-buffered: the buffer is flushed at each new-line.
  TU_ENTRY(0x413BD0)
  TU_B(0x413BD0, R(c, s2) != 0, 0x413BFC, )
    ee::addu(c, s7, zero, zero);
  TU_ENTRY(0x413BE0)
    ee::lw(c, s3, s4, 0);
    ee::lw(c, s2, s4, 4);
  TU_B(0x413BF4, R(c, s2) == 0, 0x413BE0, ee::addiu(c, s4, s4, 8))
  TU_LABEL(0x413BFC)
  TU_B(0x413BFC, R(c, s7) != 0, 0x413C28, )
    ee::addu(c, a0, s3, zero);
    ee::addiu(c, a1, zero, 0x0A);
  TU_JAL(0x413C0C, 0x414044, ee::addu(c, a2, s2, zero))
    ee::addiu(c, s5, s2, 1);
  TU_B(0x413C18, R(c, v0) == 0, 0x413C28, ee::addiu(c, s7, zero, 1))
    ee::subu(c, s5, v0, s3);
    ee::addiu(c, s5, s5, 1);
  // t5 the bytes up to and with the new-line, s0 the room left in the line.
  TU_LABEL(0x413C28)
    ee::sltu(c, v1, s2, s5);
    ee::addu(c, t5, s5, zero);
    ee::movn(c, t5, s2, v1);
    ee::lw(c, a2, s1, 0x14);
    ee::lw(c, v1, s1, 8);
    ee::addu(c, s0, a2, v1);
    ee::lw(c, v0, s1, 0);
    ee::lw(c, t6, s1, 0x10);
    ee::sltu(c, t3, t6, v0);
    ee::slt(c, t4, s0, t5);
    ee::and_(c, t3, t3, t4);
    ee::addu(c, a1, s3, zero);
  TU_B(0x413C58, R(c, t3) == 0, 0x413C9C, ee::addu(c, a0, v0, zero))
  TU_JAL(0x413C6C, 0x414124, ee::addu(c, a2, s0, zero))
    ee::lw(c, v1, s1, 0);
    ee::addu(c, v1, v1, s0);
    ee::sw(c, v1, s1, 0);
  TU_JAL(0x413C80, 0x4133F8, ee::addu(c, a0, s1, zero))
    ee::subu(c, s5, s5, s0);
  TU_B(0x413C8C, R(c, v0) != 0, 0x413D2C, )
  TU_B(0x413C94, true, 0x413CF4, )
  TU_LABEL(0x413C9C)
    ee::slt(c, v1, t5, a2);
  TU_B(0x413CA0, R(c, v1) != 0, 0x413CCC, ee::addu(c, a1, s3, zero))
    ee::lw(c, v0, s1, 0x24);
  TU_JALR(0x413CAC, ra, v0, ee::lw(c, a0, s1, 0x1C))
    ee::addu(c, s0, v0, zero);
    ee::subu(c, s5, s5, v0);
  TU_B(0x413CBC, static_cast<i64>(R(c, v0)) <= 0, 0x413D2C, )
  TU_B(0x413CC4, true, 0x413CF4, )
  TU_LABEL(0x413CCC)
  TU_JAL(0x413CD0, 0x414124, ee::addu(c, s0, t5, zero); ee::addu(c, a2, t5, zero))
    ee::lw(c, v1, s1, 8);
    ee::subu(c, v1, v1, s0);
    ee::sw(c, v1, s1, 8);
    ee::lw(c, v1, s1, 0);
    ee::addu(c, v1, v1, s0);
    ee::sw(c, v1, s1, 0);
    ee::subu(c, s5, s5, s0);
  TU_LABEL(0x413CF4)
  TU_B(0x413CF4, R(c, s5) != 0, 0x413D0C, )
  TU_JAL(0x413CFC, 0x4133F8, ee::addu(c, a0, s1, zero))
  TU_B(0x413D04, R(c, v0) != 0, 0x413D2C, ee::addu(c, s7, zero, zero))
  TU_LABEL(0x413D0C)
    ee::addu(c, s3, s3, s0);
    ee::subu(c, s2, s2, s0);
    ee::lw(c, v1, s6, 8);
    ee::subu(c, v1, v1, s0);
  TU_B(0x413D1C, R(c, v1) != 0, 0x413BD0, ee::sw(c, v1, s6, 8))
  TU_LABEL(0x413D24)
  TU_B(0x413D24, true, 0x413D3C, ee::addu(c, v0, zero, zero))
  // A failed write marks the stream; one that cannot be prepared does not.
  TU_LABEL(0x413D2C)
    ee::lhu(c, v1, s1, 0x0C);
    ee::ori(c, v1, v1, 0x40);
    ee::sh(c, v1, s1, 0x0C);
  TU_LABEL(0x413D38)
    ee::addiu(c, v0, zero, -1);
  TU_LABEL(0x413D3C)
    ee::ld(c, ra, sp, 0x80);
    ee::ld(c, s7, sp, 0x70);
    ee::ld(c, s6, sp, 0x60);
    ee::ld(c, s5, sp, 0x50);
    ee::ld(c, s4, sp, 0x40);
    ee::ld(c, s3, sp, 0x30);
    ee::ld(c, s2, sp, 0x20);
    ee::ld(c, s1, sp, 0x10);
    ee::ld(c, s0, sp, 0x00);
  TU_JR_RA(0x413D60, ee::addiu(c, sp, sp, 144))
TU_ROUTINE_END

// ---- locale ------------------------------------------------------------------------

// guest_setlocale_ctx: a0 state (s1), a1 category (s2), a2 name or 0 (s0).
// Two names are accepted; either answers with the first.
TU_ROUTINE(0x413D68)
  TU_ENTRY(0x413D68)
    ee::addiu(c, sp, sp, -80);
    ee::sd(c, s0, sp, 0x00);
    ee::sd(c, s1, sp, 0x10);
    ee::sd(c, s2, sp, 0x20);
    ee::sd(c, s3, sp, 0x30);
    ee::sd(c, ra, sp, 0x40);
    ee::addu(c, s1, a0, zero);
    ee::addu(c, s2, a1, zero);
    ee::addu(c, s0, a2, zero);
  TU_B(0x413D8C, R(c, a2) == 0, 0x413DC4, ee::lui(c, s3, 0x5F))
    ee::addu(c, a0, s0, zero);
  TU_JAL(0x413D98, 0x40FFD4, ee::addiu(c, a1, s3, 0x4F78))
  TU_B(0x413DA0, R(c, v0) == 0, 0x413DBC, ee::addu(c, a0, s0, zero))
  TU_JAL(0x413DAC, 0x40FFD4, ee::addiu(c, a1, s3, 0x4F68))
  TU_B(0x413DB4, R(c, v0) != 0, 0x413DD0, )
  TU_LABEL(0x413DBC)
    ee::sw(c, s0, s1, 0x34);
    ee::sw(c, s2, s1, 0x30);
  TU_LABEL(0x413DC4)
  TU_B(0x413DC8, true, 0x413DD4, ee::addiu(c, v0, s3, 0x4F78))
  TU_LABEL(0x413DD0)
    ee::addu(c, v0, zero, zero);
  TU_LABEL(0x413DD4)
    ee::ld(c, ra, sp, 0x40);
    ee::ld(c, s3, sp, 0x30);
    ee::ld(c, s2, sp, 0x20);
    ee::ld(c, s1, sp, 0x10);
    ee::ld(c, s0, sp, 0x00);
  TU_JR_RA(0x413DE8, ee::addiu(c, sp, sp, 80))
TU_ROUTINE_END

// guest_localeconv_ctx: the conventions record at 0x5F4F38, for any state.
TU_ROUTINE(0x413DF0)
  TU_ENTRY(0x413DF0)
    ee::lui(c, v0, 0x5F);
  TU_JR_RA(0x413DF4, ee::addiu(c, v0, v0, 0x4F38))
TU_ROUTINE_END

// guest_localeconv: the same through the current state.
TU_ROUTINE(0x413E30)
  TU_ENTRY(0x413E30)
    ee::addiu(c, sp, sp, -16);
    ee::sd(c, ra, sp, 0x00);
    ee::lui(c, a0, 0x4F);
    ee::lw(c, a0, a0, 0x5A8C);
  TU_JAL(0x413E40, 0x413DF0, )
    ee::ld(c, ra, sp, 0x00);
  TU_JR_RA(0x413E4C, ee::addiu(c, sp, sp, 16))
TU_ROUTINE_END

// ---- guest_lseek_ctx: a0 state, a1 file, a2 offset, a3 whence ------------------------

TU_ROUTINE(0x413E58)
  FILE_WRAPPER_HEAD(0x413E58, 0x413E7C, 0x400810, ee::addu(c, a1, a2, zero); ee::addu(c, a2, a3, zero))
  FILE_WRAPPER_TAIL(0x413E88, 0x413E94, 0x413EA0, 0x413EAC)
TU_ROUTINE_END

// ---- guest_stream_make_buffer: a0 stream (s0) ------------------------------------------

// A 1024-byte heap buffer, or the record's spare byte for an unbuffered
// stream or when the heap is out. s2 is 1 for a character device (then the
// terminal test decides line buffering), s1 the clean-up routine's address.
// The registers are restored here; the return, reached by a jump, is unit
// 0x414000's first entry.
TU_ROUTINE(0x413EB8)
  TU_ENTRY(0x413EB8)
    ee::addiu(c, sp, sp, -0xB0);
    ee::sd(c, s0, sp, 0x70);
    ee::sd(c, s1, sp, 0x80);
    ee::sd(c, s2, sp, 0x90);
    ee::sd(c, ra, sp, 0xA0);
    ee::addu(c, s0, a0, zero);
    ee::lhu(c, v0, a0, 0x0C);
    ee::andi(c, v0, v0, 2);
  TU_B(0x413ED8, R(c, v0) == 0, 0x413EF8, )
    ee::addiu(c, v1, zero, 1);
    ee::addiu(c, a0, s0, 0x43);
    ee::sw(c, v1, s0, 0x14);
    ee::sw(c, a0, s0, 0x10);
  TU_B(0x413EF0, true, 0x413FEC, ee::sw(c, a0, s0, 0x00))
  TU_LABEL(0x413EF8)
    ee::lh(c, a1, s0, 0x0E);
  TU_B(0x413EFC, static_cast<i64>(R(c, a1)) < 0, 0x413F54, ee::lw(c, a0, s0, 0x54))
  TU_JAL(0x413F04, 0x4153B0, ee::addu(c, a2, sp, zero))
  TU_B(0x413F0C, static_cast<i32>(R(c, v0)) < 0, 0x413F54, ee::lw(c, v1, sp, 4))
    ee::andi(c, t0, v1, 0xF000);
    ee::xori(c, v1, t0, 0x2000);
    ee::sltiu(c, s2, v1, 1);
    ee::xori(c, v1, t0, 0x8000);
  TU_B(0x413F24, R(c, v1) != 0, 0x413F5C, ee::lw(c, v0, s0, 0x28))
    // A regular file with the default seek keeps its block size.
    ee::lui(c, v1, 0x40);
    ee::ori(c, v1, v1, 0xFE20);
  TU_B(0x413F34, ee::bne(c, v0, v1), 0x413F5C, )
    ee::addiu(c, v1, zero, 0x400);
    ee::sw(c, v1, s0, 0x4C);
    ee::lhu(c, v0, s0, 0x0C);
    ee::ori(c, v0, v0, 0x400);
  TU_B(0x413F4C, true, 0x413F68, ee::sh(c, v0, s0, 0x0C))
  TU_LABEL(0x413F54)
    ee::addu(c, s2, zero, zero);
  TU_LABEL(0x413F5C)
    ee::lhu(c, v0, s0, 0x0C);
    ee::ori(c, v0, v0, 0x800);
    ee::sh(c, v0, s0, 0x0C);
  TU_LABEL(0x413F68)
    ee::lui(c, s1, 0x40);
    ee::ori(c, s1, s1, 0xEE98);
    ee::lw(c, a0, s0, 0x54);
  TU_JAL(0x413F78, 0x40F238, ee::addiu(c, a1, zero, 0x400))
  TU_B(0x413F80, R(c, v0) != 0, 0x413FA8, ee::addiu(c, a0, s0, 0x43))
    // No heap: the spare byte, unbuffered.
    ee::sw(c, a0, s0, 0x10);
    ee::lhu(c, v1, s0, 0x0C);
    ee::ori(c, v1, v1, 2);
    ee::sh(c, v1, s0, 0x0C);
    ee::addiu(c, v1, zero, 1);
    ee::sw(c, v1, s0, 0x14);
  TU_B(0x413FA0, true, 0x413FEC, ee::sw(c, a0, s0, 0x00))
  TU_LABEL(0x413FA8)
    ee::sw(c, v0, s0, 0x10);
    ee::lw(c, v1, s0, 0x54);
    ee::sw(c, s1, v1, 0x3C);
    ee::lhu(c, a0, s0, 0x0C);
    ee::ori(c, a0, a0, 0x80);
    ee::sh(c, a0, s0, 0x0C);
    ee::addiu(c, a1, zero, 0x400);
    ee::sw(c, a1, s0, 0x14);
  TU_B(0x413FC8, R(c, s2) == 0, 0x413FEC, ee::sw(c, v0, s0, 0x00))
  TU_JAL(0x413FD4, 0x4008C0, ee::lh(c, a0, s0, 0x0E))
  TU_B(0x413FDC, R(c, v0) == 0, 0x413FEC, ee::lhu(c, v1, s0, 0x0C))
    ee::ori(c, v1, v1, 1);
    ee::sh(c, v1, s0, 0x0C);
  TU_LABEL(0x413FEC)
    ee::ld(c, ra, sp, 0xA0);
    ee::ld(c, s2, sp, 0x90);
    ee::ld(c, s1, sp, 0x80);
  TU_JX(0x413FF8, 0x414000, ee::ld(c, s0, sp, 0x70))
TU_ROUTINE_END

TU_UNIT_END(00410000)
