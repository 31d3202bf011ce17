#pragma once
// The game records that the routines of 0x384000-0x397FFF share: fixed
// addresses, field offsets, widths and signedness, and the gp offsets of the
// small-data globals. One layout for every unit that touches them; the
// relations between them are checked here at compile time.
#include "runtime/types.h"

namespace game_records {

// A field of a guest record: offset, bytes per element, signedness and the
// number of elements (arrays).
struct Field {
  u32 off;
  u32 bytes;
  bool is_signed;
  u32 count = 1;
  constexpr i32 at() const { return static_cast<i32>(off); }  // as a load or store offset
  constexpr u32 end() const { return off + bytes * count; }
  constexpr u32 at(u32 i) const { return off + bytes * i; }
};

constexpr Field s32f(u32 off, u32 n = 1) { return {off, 4, true, n}; }
constexpr Field u32f(u32 off, u32 n = 1) { return {off, 4, false, n}; }
constexpr Field s16f(u32 off, u32 n = 1) { return {off, 2, true, n}; }
constexpr Field u16f(u32 off, u32 n = 1) { return {off, 2, false, n}; }
constexpr Field u8f(u32 off, u32 n = 1) { return {off, 1, false, n}; }

// The LUI and ADDIU halves that build a fixed address.
constexpr u32 hi16(u32 a) { return (a + 0x8000u) >> 16; }
constexpr i32 lo16(u32 a) { return static_cast<i16>(static_cast<u16>(a & 0xFFFFu)); }

// A word of the small-data area: its offset from the game's gp (negative).
struct Global {
  i32 gp;
  u32 bytes;
  bool is_signed;
};

// ---- small-data globals ------------------------------------------------------------

namespace globals {
inline constexpr Global state_record{-0x6FCC, 4, false};  // address of the state record S
inline constexpr Global record_r{-0x6FC8, 4, false};      // address of actor record R
inline constexpr Global record_p{-0x6FC4, 4, false};      // address of actor record P
inline constexpr Global random_seed{-0x64E8, 4, false};   // the draw adds it, then stores 5 * seed + 3
inline constexpr Global object_arrays{-0x64F0, 4, false}; // table of object-array addresses by R+0x20
inline constexpr Global counter_74c8{-0x74C8, 4, true};
inline constexpr Global flag_7434{-0x7434, 2, false};
inline constexpr Global flags_74d8{-0x74D8, 2, false};
inline constexpr Global sequence_index{-0x64E4, 4, true};
inline constexpr Global sequence_step{-0x64E0, 4, true};
inline constexpr Global sequence_countdown{-0x64DC, 4, true};
inline constexpr Global blend_enable{-0x6FB0, 4, true};
inline constexpr Global word_6fac{-0x6FAC, 4, true};
inline constexpr Global word_6fbc{-0x6FBC, 4, true};
inline constexpr Global view_counter{-0x6FB8, 4, true};  // its low two bits choose the view set-up
inline constexpr Global view_parity{-0x6FB4, 4, true};   // bit 0 passed to 0x395718
inline constexpr Global focal_index{-0x743A, 2, false};  // into the focal table; 25 and above read entry 0
inline constexpr Global actor0_code{-0x6FA0, 4, true};
inline constexpr Global actor1_code{-0x6F9C, 4, true};
inline constexpr Global actor0_code_before{-0x6F98, 4, true};
inline constexpr Global actor1_code_before{-0x6F94, 4, true};
inline constexpr Global previous_flag0{-0x6F90, 4, true};  // the actors' flags of the last reference step
inline constexpr Global previous_flag1{-0x6F8C, 4, true};
inline constexpr Global previous_kind0{-0x6F88, 4, true};  // and their kinds
inline constexpr Global previous_kind1{-0x6F84, 4, true};
inline constexpr Global smoothing0{-0x6F80, 4, true};
inline constexpr Global smoothing1{-0x6F7C, 4, true};
inline constexpr Global word_6f78{-0x6F78, 4, true};  // cleared when an actor's flag is raised
inline constexpr Global word_6f74{-0x6F74, 4, true};
inline constexpr Global no_fit{-0x6F70, 4, true};
inline constexpr Global clamped_value{-0x7420, 4, true};
inline constexpr Global focal_parameter0{-0x7F7C, 4, false};  // floats passed to 0x34AFB0
inline constexpr Global focal_parameter1{-0x7F78, 4, false};
inline constexpr Global four_player{-0x6494, 4, true};
inline constexpr Global published_record{-0x64C8, 4, false};
inline constexpr Global word_64c4{-0x64C4, 4, true};
// The request queue and the transfer channel.
inline constexpr Global queued_requests{-0x648C, 4, true};
inline constexpr Global loader_status{-0x6490, 4, false};  // the status command's answer, each queue step
inline constexpr Global projection_distance{-0x647C, 4, true};
inline constexpr Global handler_word0{-0x6488, 4, true};
inline constexpr Global handler_word1{-0x6484, 4, true};
inline constexpr Global transfer_ready{-0x6F20, 4, true};
inline constexpr Global transfer_offset{-0x6F1C, 4, true};
inline constexpr Global word_6f18{-0x6F18, 4, true};
inline constexpr Global word_6f14{-0x6F14, 4, true};
// The view phase machine.
inline constexpr Global phase_counter{-0x64A0, 2, false};  // incremented without a wrap test
inline constexpr Global phase_code{-0x649E, 2, false};
inline constexpr Global phase_countdown{-0x6F38, 4, true};
inline constexpr Global framing_pitch{-0x6F34, 4, true};
inline constexpr Global framing_heading{-0x6F30, 4, true};
inline constexpr Global framing_third{-0x6F2C, 4, true};
inline constexpr Global framing_step{-0x6F28, 4, true};
inline constexpr Global view_enable{-0x6F24, 4, true};
}  // namespace globals

// ---- state record S (its address is the word at gp-0x6FCC) -------------------------

namespace state {
inline constexpr Field scan_word = u32f(0x00);
inline constexpr Field scan_bits = u16f(0x04);
inline constexpr Field command = u16f(0x06);
inline constexpr Field command_source = u16f(0x08);
inline constexpr Field data_address = u32f(0x0C);
inline constexpr Field object_array = u32f(0x10);
inline constexpr Field collect_gate = u32f(0x1C);
inline constexpr Field mode = s32f(0x20);
inline constexpr Field level = s32f(0x24);
inline constexpr Field value_34 = s32f(0x34);
inline constexpr Field value_38 = s32f(0x38);
inline constexpr Field value_3c = s32f(0x3C);
inline constexpr Field word_48 = u32f(0x48);
inline constexpr Field timer_4c = u32f(0x4C);
inline constexpr Field timer_50 = u32f(0x50);
inline constexpr Field value_54 = s32f(0x54);
inline constexpr Field timer_5c = s32f(0x5C);
inline constexpr Field free_60 = s32f(0x60);
inline constexpr Field free_64 = s32f(0x64);
inline constexpr Field free_68 = s32f(0x68);
inline constexpr Field timer_6c = s32f(0x6C);
inline constexpr Field value_70 = s32f(0x70);
inline constexpr Field countdown_74 = s32f(0x74);
inline constexpr Field bias_copy = s32f(0x78);
inline constexpr Field gate_7c = u32f(0x7C);
inline constexpr Field gate_80 = u32f(0x80);
inline constexpr Field value_84 = s32f(0x84);
inline constexpr Field walked_object = u32f(0x88);
inline constexpr Field record_8c = u32f(0x8C);
inline constexpr Field chosen_object = u32f(0x90);
inline constexpr Field value_94 = s32f(0x94);
inline constexpr Field gate_98 = u32f(0x98);
inline constexpr Field value_9c = s32f(0x9C);
inline constexpr Field countdown_a0 = s32f(0xA0);
inline constexpr Field gate_a4 = u32f(0xA4);
inline constexpr Field slot_count = s32f(0xAC);
inline constexpr Field claimed_count = s32f(0xB0);
inline constexpr Field action_b4 = u32f(0xB4);
inline constexpr Field action_b8 = u32f(0xB8);
inline constexpr Field slot_callback = u32f(0xBC);
inline constexpr Field value_c0 = s32f(0xC0);
inline constexpr Field value_c4 = s32f(0xC4);
inline constexpr Field gate_c8 = u32f(0xC8);
inline constexpr Field value_cc = s32f(0xCC);
inline constexpr Field value_d0 = s32f(0xD0);
inline constexpr Field word_e0 = u32f(0xE0);
inline constexpr Field gate_e4 = u32f(0xE4);
inline constexpr Field gate_ec = u32f(0xEC);
inline constexpr Field word_f0 = u32f(0xF0);
inline constexpr Field sub_state = s32f(0xF8);
inline constexpr Field count_fc = s32f(0xFC);
inline constexpr Field word_100 = u32f(0x100);
inline constexpr Field list_a_enable = s32f(0x12C);
inline constexpr Field list_a_count = s32f(0x130);
inline constexpr Field list_a = u32f(0x134, 4);
inline constexpr Field list_a_abandoned = u32f(0x144);
inline constexpr Field list_b_enable = s32f(0x14C);
inline constexpr Field list_b_count = s32f(0x150);
inline constexpr Field list_b = u32f(0x154, 48);
inline constexpr Field list_c_skip = u32f(0x21C);
inline constexpr Field list_c_runs = s32f(0x220);
inline constexpr Field list_c_count = s32f(0x224);
inline constexpr Field list_c = u32f(0x228, 10);
inline constexpr Field list_c_largest = s32f(0x254);
inline constexpr Field pair_low = s32f(0x258);
inline constexpr Field pair_high = s32f(0x25C);
inline constexpr Field pending = s32f(0x260);
inline constexpr Field pending_descriptor = u32f(0x264);
inline constexpr Field picked_value = s32f(0x268);
inline constexpr Field pick_flag = u32f(0x26C);
inline constexpr Field pick_result = s32f(0x270);
inline constexpr Field delay_274 = s32f(0x274);
inline constexpr Field word_278 = u32f(0x278);
inline constexpr Field word_288 = u32f(0x288);
inline constexpr Field gate_294 = u32f(0x294);
inline constexpr Field gate_298 = u32f(0x298);
inline constexpr Field gate_2a4 = u32f(0x2A4);
inline constexpr Field count_bound = s32f(0x2A8);
inline constexpr Field mode_gate = u32f(0x2AC);
inline constexpr Field value_2b0 = s32f(0x2B0);
inline constexpr Field gate_2bc = u32f(0x2BC);
inline constexpr Field value_2c0 = s32f(0x2C0);
inline constexpr Field gate_2cc = u32f(0x2CC);
inline constexpr Field counted_objects = u32f(0x2D0, 20);
inline constexpr Field counter_320 = s32f(0x320);
inline constexpr Field counter_324 = s32f(0x324);
inline constexpr Field calls_328 = s32f(0x328);
inline constexpr Field flags_330 = u32f(0x330);
inline constexpr Field word_334 = u32f(0x334);
inline constexpr Field flags_338 = u32f(0x338);
inline constexpr Field flags_33c = u32f(0x33C);
inline constexpr Field mode_code = u32f(0x340);
inline constexpr Field reloads_a0 = s16f(0x344, 4);
inline constexpr Field sum_base = s16f(0x34C);
inline constexpr Field sum_variants = s16f(0x34E, 4);
// Chance thresholds out of 4096 and limits (s16).
inline constexpr Field chance_358 = s16f(0x358);
inline constexpr Field chance_35e = s16f(0x35E);
inline constexpr Field chance_360 = s16f(0x360);
inline constexpr Field chance_362 = s16f(0x362);
inline constexpr Field chance_364 = s16f(0x364);
inline constexpr Field chance_366 = s16f(0x366);
inline constexpr Field chance_368 = s16f(0x368);
inline constexpr Field chance_36a = s16f(0x36A);
inline constexpr Field chance_36c = s16f(0x36C);
inline constexpr Field chance_36e = s16f(0x36E);
inline constexpr Field chance_372 = s16f(0x372);
inline constexpr Field limit_376 = s16f(0x376);
inline constexpr Field chance_378 = s16f(0x378);
inline constexpr Field limit_37a = s16f(0x37A);
inline constexpr Field chance_37c = s16f(0x37C);
inline constexpr Field limit_37e = s16f(0x37E);
inline constexpr Field chance_380 = s16f(0x380);
inline constexpr Field chance_382 = s16f(0x382);
inline constexpr Field chance_384 = s16f(0x384);
inline constexpr Field chance_38e = s16f(0x38E);
inline constexpr Field chance_390 = s16f(0x390);
inline constexpr Field chance_394 = s16f(0x394);
inline constexpr Field chance_3a2 = s16f(0x3A2);
inline constexpr Field chance_3a6 = s16f(0x3A6);
inline constexpr Field chance_3aa = s16f(0x3AA);
inline constexpr Field chance_3ac = s16f(0x3AC);
inline constexpr Field chance_3b2 = s16f(0x3B2);
inline constexpr Field chance_3b4 = s16f(0x3B4);
inline constexpr Field chance_3b6 = s16f(0x3B6);
inline constexpr Field chance_3b8 = s16f(0x3B8);
inline constexpr Field bound_3ba = s16f(0x3BA);
inline constexpr Field chance_3bc = s16f(0x3BC);
inline constexpr Field gate_3dc = u32f(0x3DC);
inline constexpr Field gate_3e0 = u32f(0x3E0);
inline constexpr Field word_3e4 = u32f(0x3E4);
}  // namespace state

// ---- actor records (R, P and the fixed pair) ----------------------------------------

namespace actor {
inline constexpr u32 kFirst = 0x879640;
inline constexpr u32 kStride = 0xB8A0;
inline constexpr u32 kSecond = 0x884EE0;
constexpr u32 fixed(u32 i) { return kFirst + kStride * i; }

inline constexpr Field index_b = s16f(0x00);
inline constexpr Field index_a = s16f(0x02);
inline constexpr Field position = s32f(0x04, 3);
inline constexpr Field angle = s16f(0x1A);
inline constexpr Field ribbon_slot = s16f(0x1E);  // the figure's ribbon slot
inline constexpr Field array_index = s16f(0x20);
inline constexpr Field selector = s16f(0x28);
inline constexpr Field value_2a = s16f(0x2A);
inline constexpr Field model_kind = s16f(0x2E);
inline constexpr Field angle_3c = s16f(0x3C);
inline constexpr Field code_3e = u16f(0x3E);
inline constexpr Field value_40 = s16f(0x40);
inline constexpr Field value_42 = s16f(0x42);
inline constexpr Field object = u32f(0xC0);
inline constexpr Field bias = s16f(0xC4);
inline constexpr Field code_cc = u16f(0xCC);
inline constexpr Field byte_d4 = u8f(0xD4);
inline constexpr Field count_e0 = s16f(0xE0);
inline constexpr Field flag_f2 = u8f(0xF2);
inline constexpr Field state_f3 = u8f(0xF3);
inline constexpr Field flag_f7 = u8f(0xF7);
inline constexpr Field code_10c = s16f(0x10C);
inline constexpr Field hold_allow = u8f(0x118);  // non-zero lets the ribbon's hold byte be set
inline constexpr Field flag_11a = u8f(0x11A);
inline constexpr Field hold_block = u8f(0x11B);  // non-zero keeps it from being set
inline constexpr Field byte_12b = u8f(0x12B);
inline constexpr Field flag_131 = u8f(0x131);
inline constexpr Field flag_135 = u8f(0x135);
inline constexpr Field flag_139 = u8f(0x139);
inline constexpr Field flag_13a = u8f(0x13A);
inline constexpr Field flag_13b = u8f(0x13B);
inline constexpr Field value_16a = s16f(0x16A);
inline constexpr Field code_176 = s16f(0x176);
inline constexpr Field code_17a = s16f(0x17A);
inline constexpr Field triple_39c = s32f(0x39C, 3);
inline constexpr Field value_3f4 = s32f(0x3F4);
inline constexpr Field value_3f8 = s32f(0x3F8);
inline constexpr Field world_position = s32f(0x51C, 3);
inline constexpr Field code_624 = s16f(0x624);
inline constexpr Field codes_628 = s16f(0x628, 3);
inline constexpr Field triple_708 = s32f(0x708, 3);  // +0x70C: the second y
inline constexpr Field point_matrix = u32f(0x3CF0, 16);  // four rows of four floats: carries the ribbon's points
}  // namespace actor

// ---- object record (actor +0xC0, slot +0x4) ----------------------------------------

namespace object {
inline constexpr Field flags = u32f(0x04);
inline constexpr Field kind = u32f(0x08);
inline constexpr Field entry_list = u32f(0x0C);
inline constexpr Field area_index = u16f(0x14);
inline constexpr Field state_byte = u8f(0x19);
inline constexpr Field range_high = u8f(0x1A);
inline constexpr Field items = u32f(0x20);
inline constexpr Field class_word = u32f(0x24);
inline constexpr Field count_byte = u8f(0x2C);
inline constexpr Field count_limit = u8f(0x2D);
inline constexpr Field ribbon_bytes = u8f(0x28, 4);  // tested for 22, 23 and 10 by the ribbon's decision
}  // namespace object

// ---- slot table ----------------------------------------------------------------------

namespace slot {
inline constexpr u32 kTable = 0x8B8848;
inline constexpr u32 kBytes = 12;
inline constexpr u32 kMostFilled = 180;
constexpr u32 at(u32 i) { return kTable + kBytes * i; }
inline constexpr Field state = s16f(0x0);  // 0 free, above 0 claimed, -1 rejected
inline constexpr Field object = u32f(0x4);
inline constexpr Field descriptor = u32f(0x8);
}  // namespace slot

// ---- entry lists, descriptor records and the entry table -------------------------------

namespace entry {
inline constexpr u32 kTable = 0x47F780;
inline constexpr u32 kBytes = 14;
inline constexpr u16 kEnd = 0x8000;
inline constexpr u16 kGroup = 0x8004;
inline constexpr u16 kGroupEnd = 0x8005;  // back to the entry after the last group header
constexpr u32 at(u32 k) { return kTable + kBytes * k; }
inline constexpr Field code = u16f(0x00);
inline constexpr Field selector = u8f(0x02);
inline constexpr Field type = u8f(0x03);  // bits 0-6
inline constexpr Field id = u16f(0x06);   // in a group record: its first entry
inline constexpr Field class_code = u16f(0x08);
inline constexpr Field low_bound = u8f(0x0B);
inline constexpr Field high_bound = u8f(0x0C);
inline constexpr Field count = u8f(0x0D);  // in a group record: its entries
}  // namespace entry

// ---- control block (0x433330, all words) -------------------------------------------------

namespace control {
inline constexpr u32 kAddress = 0x433330;
inline constexpr Field state = s32f(0x00);
inline constexpr Field weights = s32f(0x04, 5);  // 0x1000 = one
inline constexpr Field previous_weights = s32f(0x18, 5);
inline constexpr Field word_2c = s32f(0x2C);
inline constexpr Field side = s32f(0x30);
inline constexpr Field direction = s32f(0x34);
inline constexpr Field delay = s32f(0x38);
inline constexpr Field fade_position = s32f(0x3C);
inline constexpr Field fade_length = s32f(0x40);
inline constexpr Field last_side = s32f(0x44);
inline constexpr Field started = s32f(0x48);
inline constexpr Field steps = s32f(0x4C);
inline constexpr Field channel1 = s32f(0x50);
inline constexpr Field picked = s32f(0x54);
inline constexpr Field framing_mode = s32f(0x58);
inline constexpr Field picked_entry = s32f(0x5C);
inline constexpr Field last_object = u32f(0x60);
inline constexpr Field slot1_angles = s32f(0x64, 3);  // pitch, heading, third
inline constexpr Field base_heading = s32f(0x74);
inline constexpr Field actor_slots = u32f(0x7C, 2);
inline constexpr Field stream_frame = s32f(0x84);
inline constexpr Field base_position = s32f(0x8C, 3);
inline constexpr Field word_9c = s32f(0x9C);
inline constexpr Field mirror = s32f(0xA0);
inline constexpr Field focal = s32f(0xA4);
inline constexpr Field clamp_low = s32f(0xA8);
inline constexpr Field clamp_high = s32f(0xAC);
inline constexpr Field scale_mode = s32f(0xB0);
inline constexpr Field position_mode = s32f(0xB4);
inline constexpr Field one_shot = s32f(0xB8);
inline constexpr Field word_bc = s32f(0xBC);
inline constexpr Field result_c0 = s32f(0xC0);
inline constexpr Field countdown_c4 = s32f(0xC4);
inline constexpr Field countdown_c8 = s32f(0xC8);
}  // namespace control

// ---- view sequences (0x433010: ten of ten steps) -------------------------------------------

namespace sequence {
inline constexpr u32 kTable = 0x433010;
inline constexpr u32 kBytes = 80;
inline constexpr u32 kSteps = 10;
inline constexpr u32 kStepBytes = 8;
inline constexpr Field selector = s32f(0x00);  // per step
inline constexpr Field duration = s32f(0x04);
}  // namespace sequence

// ---- focal table (0x507FE0: 25 entries of five halfwords) ---------------------------------

namespace focal_table {
inline constexpr u32 kAddress = 0x507FE0;
inline constexpr u32 kEntries = 25;
inline constexpr u32 kBytes = 10;
inline constexpr Field initial = s16f(0x0);
inline constexpr Field low = s16f(0x2);
inline constexpr Field high = s16f(0x4);
inline constexpr Field value_6 = s16f(0x6);
inline constexpr Field value_8 = s16f(0x8);
}  // namespace focal_table

// ---- focal parameter blocks (floats filled by 0x34AFB0, then scaled) -----------------------

namespace focal_blocks {
inline constexpr u32 kFirst = 0x433440;
inline constexpr u32 kSecond = 0x433480;
inline constexpr Field scaled = u32f(0x00);  // with +0x14, the floats scaled by 1.25
inline constexpr Field scaled_14 = u32f(0x14);
}  // namespace focal_blocks

// ---- placement records and the placement array -------------------------------------------

namespace placement {
inline constexpr u32 kArray = 0x8B90B8;
inline constexpr u32 kBytes = 28;
inline constexpr u32 kSlots = 5;
inline constexpr u32 kTurn = 0x40000;  // angle units per turn
constexpr u32 at(u32 i) { return kArray + kBytes * i; }
inline constexpr Field position = s32f(0x00, 3);
inline constexpr Field pitch = s32f(0x0C);
inline constexpr Field heading = s32f(0x10);
inline constexpr Field third = s32f(0x14);
inline constexpr Field clamped = s32f(0x18);
}  // namespace placement

// ---- tracking records ------------------------------------------------------------------------

namespace tracking {
inline constexpr u32 kFirst = 0x8B9148;
inline constexpr u32 kBytes = 60;
inline constexpr u32 kCount = 5;
constexpr u32 at(u32 s) { return kFirst + kBytes * s; }
inline constexpr Field state = s32f(0x00);
inline constexpr Field angle_offset = s32f(0x04);
inline constexpr Field offset_step = s32f(0x08);
inline constexpr Field smoothed = s32f(0x0C);
inline constexpr Field target = s32f(0x10);
inline constexpr Field last_step = s32f(0x14);
inline constexpr Field difference = u32f(0x18);
inline constexpr Field large_calls = u32f(0x1C);
inline constexpr Field counter = u32f(0x20);
inline constexpr Field moving = s32f(0x24);
inline constexpr Field depth_step = s32f(0x28);
inline constexpr Field depth_offset = s32f(0x2C);
inline constexpr Field depth_fit = s32f(0x30);
inline constexpr Field cleared = s32f(0x34, 2);
}  // namespace tracking

// ---- reference block (0x433520) ------------------------------------------------------------

namespace reference {
inline constexpr u32 kAddress = 0x433520;
inline constexpr u32 kPrevious = 0x433540;  // A and B of the previous call, same layout
inline constexpr Field a = s32f(0x00, 3);
inline constexpr Field b = s32f(0x10, 3);
}  // namespace reference

// ---- sine table --------------------------------------------------------------------------------

namespace sine {
inline constexpr u32 kAddress = 0x4FCE88;
inline constexpr u32 kEntries = 0x1400;
inline constexpr u32 kCosine = 0x400;  // the cosine reads this many entries on, unwrapped
inline constexpr i32 kOne = 4096;
}  // namespace sine

// ---- recorded view streams (0x8B9280) ----------------------------------------------------------

namespace stream {
inline constexpr u32 kCleared = 0x8B9280;     // 8 words cleared at each start
inline constexpr u32 kValues = 0x8B92A0;      // 8 channel accumulators
inline constexpr u32 kDeltas = 0x8B92C0;      // 8 signed halfwords: each channel's last delta
inline constexpr u32 kFrame = 0x8B92D0;       // the frame record every caller decodes into
inline constexpr u32 kBuffer = 0x8B92E8;      // 0x3200 bytes, 0x40 a fetch
inline constexpr u32 kBufferBytes = 0x3200;
inline constexpr u32 kFetch = 0x40;
inline constexpr u32 kRead = 0x8BC4E8;        // read position
inline constexpr u32 kWrite = 0x8BC4EC;       // write position
inline constexpr u32 kFill = 0x8BC4F0;        // bytes buffered and not consumed (signed)
inline constexpr u32 kChannels = 8;
inline constexpr u32 kStarts = 0x508130;      // game data: the offset of stream n at 4 (n - 1)
inline constexpr u32 kHandlers = 0x5088D0;    // game data: the handler of channel ch at 4 ch
inline constexpr Global source{-0x64D4, 4, false};  // address of the next fetch
// Where each channel lands in the frame record: 0-5 halfwords, 6 and 7 words.
inline constexpr u32 kFrameOffset[kChannels] = {0x02, 0x0A, 0x00, 0x04, 0x08, 0x0C, 0x14, 0x10};
inline constexpr u32 kFrameBytes = 0x18;
inline constexpr u32 kFlagged = 0x80;  // frame +0x10 of each frame decoded under the flag
}  // namespace stream

// ---- view globals reset by the recorded views ---------------------------------------------------

namespace globals {
inline constexpr Global view_word_64d0{-0x64D0, 4, true};  // set to -1 by both view resets
inline constexpr Global step_index{-0x64D8, 2, true};        // the entry of the step table 0x508120
inline constexpr Global running_position{-0x64D6, 2, false};  // advanced by the step, modulo 0x10000
}  // namespace globals

// ---- controller-state records ------------------------------------------------------------------

namespace pad {
inline constexpr u32 kRecords = 0x8BCC80;
inline constexpr u32 kBytes = 0x24;
inline constexpr u32 kCount = 5;
inline constexpr u32 kPorts = 0x436280;  // 5 x {s16 port, s16 slot}
constexpr u32 at(u32 i) { return kRecords + kBytes * i; }
inline constexpr Field state = u16f(0x00);
inline constexpr Field wait = u16f(0x02);
inline constexpr Field mode_number = u16f(0x04);
inline constexpr Field mode_byte = u32f(0x08);
inline constexpr Field pad_state = u32f(0x0C);
inline constexpr Field buttons = u16f(0x10);  // 1 = pressed
inline constexpr Field actuator = u16f(0x12);
inline constexpr Field axes = u8f(0x14, 4);  // 0x80 = centred
inline constexpr Field pressures = u8f(0x18, 12);
// The player tables: the controller of each player (s16, -1 = none).
inline constexpr u32 kPlayers2 = 0x509D00, kPlayers4 = 0x509D08;
inline constexpr u32 kStateTable = 0x509D30;  // 49 case addresses by state code
inline constexpr u32 kAxisTable = 0x509DF8;   // 16 words by axis bits 4-7
}  // namespace pad

// ---- request queue ----------------------------------------------------------------------------

namespace request {
inline constexpr u32 kRecords = 0x8BCD40;
inline constexpr u32 kBytes = 24;
inline constexpr u32 kCount = 24;
inline constexpr u32 kList = 0x8BCF80;    // 24 record addresses in queue order, 0 = empty
inline constexpr u32 kQueued = 0x8BCFE0;  // 1 once a request is queued
inline constexpr u32 kStateTable = 0x50CE20;  // 6 case addresses for states 1..6
inline constexpr u32 kStepTable = 0x50CE40;   // the same for the queue step's bodies
inline constexpr u32 kFileTable = 0x509E40;   // 16-byte entries by file number: first word, length
inline constexpr u32 kLongRequest = 0xFFF;    // kept with its address unchanged, state 3
constexpr u32 at(u32 k) { return kRecords + kBytes * k; }
constexpr u32 list(u32 k) { return kList + 4 * k; }
inline constexpr Field number = s32f(0x00);  // -1 when free
inline constexpr Field data = u32f(0x04);
inline constexpr Field word_08 = u32f(0x08);
inline constexpr Field queued_mark = s32f(0x0C);  // -1 when queued
inline constexpr Field own = s32f(0x10);
inline constexpr Field state = u16f(0x14);  // 1 free, 2 queued, 3 queued long; 6 finished
inline constexpr Field byte2 = u8f(0x16);
inline constexpr Field byte3 = u8f(0x17);
inline constexpr Field length = s32f(0x0C);  // once its load has started: the file's length
inline constexpr u16 kFree = 1, kQueuedState = 2, kQueuedLong = 3, kStarted = 4, kLoaded = 5, kFinished = 6;
inline constexpr u32 kUndescrambledFile = 0x2C;  // loaded as it is, whatever +0x17 says
}  // namespace request

// ---- records of subsystem 17 only -----------------------------------------------------------

namespace view_record {  // 0x415808
inline constexpr u32 kAddress = 0x415808;
inline constexpr Field pitch = s32f(0x00);
inline constexpr Field heading = s32f(0x04);
inline constexpr Field cleared = s32f(0x08);
inline constexpr Field position = s32f(0x14, 3);
}  // namespace view_record

namespace published {  // at the word gp-0x64C8
inline constexpr Field code = s16f(0x00);
inline constexpr Field values = s16f(0x02, 3);
inline constexpr Field distances = s32f(0x08, 2);
inline constexpr Field pitches = s16f(0x10, 4);
inline constexpr Field height = s16f(0x14);
inline constexpr Field headings = s16f(0x18, 4);
}  // namespace published

namespace target {
inline constexpr u32 kTriple = 0x8BC680;  // x, y, z words
}

namespace class_record {
inline constexpr u32 kRecords = 0x508908;
inline constexpr u32 kBytes = 20;
inline constexpr u32 kValueTable = 0x508B60;  // 30 s16
inline constexpr Field value_00 = s16f(0x00);
inline constexpr Field value_02 = s16f(0x02);
inline constexpr Field by32 = s16f(0x04, 4);
inline constexpr Field by64 = s16f(0x0C, 4);
}  // namespace class_record

namespace track {
inline constexpr u32 kPointers = 0x8BC4F8;
inline constexpr u32 kLengths = 0x8BC578;
inline constexpr u32 kTracks = 32;
inline constexpr u32 kFrameBytes = 28;  // seven floats
inline constexpr u32 kOffsets = 0x8BC604;  // six floats
}  // namespace track

// The control record that the game-flow state machine passes around: its kind
// byte, the slot fields, the pass fields, two rows of up to eight (key, value)
// pairs, the history and the flag pool.
namespace flow_control {
inline constexpr u32 kAddress = 0x43B7F8;
inline constexpr Field kind = u8f(0x00);
inline constexpr Field early = u8f(0x0F);  // non-zero: several step routines return it at once
inline constexpr Field slot_count = u8f(0x1A);
inline constexpr Field slot_mask = u8f(0x1B);
inline constexpr Field other_side = u8f(0x1C);
inline constexpr Field this_side = u8f(0x1D);
inline constexpr Field result = u8f(0x1E);
inline constexpr Field pass_counter = s32f(0x24);
inline constexpr Field history_position = u8f(0x40);
inline constexpr u32 kRows = 0x42;
inline constexpr u32 kRowBytes = 30;
constexpr u32 row(u32 r) { return kRows + kRowBytes * r; }
// Within a row.
inline constexpr Field keys = u8f(0x00, 8);
inline constexpr Field values = u8f(0x08, 8);
inline constexpr Field used = u8f(0x10, 8);  // signed: 0 = free
inline constexpr Field drawn = u8f(0x1A);    // cleared after a draw by rows_reset
inline constexpr Field pairs = u8f(0x1B);    // n
inline constexpr Field history = u16f(0x7E, 8 * 15);  // 15 blocks of 8 halfwords; 0xFFFF empty
inline constexpr u32 kHistoryBlockBytes = 16;
inline constexpr Field pool = u8f(0x198, 34);  // a non-zero signed byte: the key is available
inline constexpr Field key_bytes = u8f(0x1C0);  // one signed byte per key
inline constexpr u32 kKeys = 34;
}  // namespace flow_control

// ---- relations the layouts must keep ----------------------------------------------------------

static_assert(state::list_a.end() == state::list_a_abandoned.off, "the abandon flag follows list A");
static_assert(state::list_a.end() == 0x144 && state::list_b.end() == 0x214 && state::list_c.end() == 0x250);
static_assert(state::list_c_largest.off == state::list_c.end() + 4, "+0x254 lies one word after list C");
static_assert(actor::fixed(1) == actor::kSecond && actor::kSecond - actor::kFirst == 47264);
static_assert(actor::fixed(1) + actor::object.off == 0x884FA0);
static_assert(actor::fixed(0) + actor::count_e0.off == 0x879720 && actor::fixed(1) + actor::count_e0.off == 0x884FC0);
static_assert(slot::descriptor.end() == slot::kBytes, "12-byte slots");
static_assert(entry::count.end() == entry::kBytes, "14-byte entries");
static_assert(focal_table::value_8.end() == focal_table::kBytes, "10-byte focal entries");
static_assert(sequence::kStepBytes * sequence::kSteps == sequence::kBytes, "ten 8-byte steps a sequence");
static_assert(placement::clamped.end() == placement::kBytes, "28-byte placement records");
static_assert(placement::at(3) == 0x8B910C && placement::at(4) == 0x8B9128 &&
              placement::at(placement::kSlots) == 0x8B9144);
static_assert(tracking::cleared.end() == tracking::kBytes, "60-byte tracking records");
static_assert(tracking::kFirst + tracking::smoothed.off == 0x8B9154);
static_assert(reference::kAddress + 0x20 == reference::kPrevious && reference::b.end() == 0x1C);
static_assert(sine::kCosine + 0xFFF == sine::kEntries - 1, "the largest cosine index is the last entry");
static_assert(stream::kBuffer + stream::kBufferBytes == stream::kRead && stream::kDeltas + 0x10 == stream::kFrame);
static_assert(pad::pressures.end() == pad::kBytes, "0x24-byte controller-state records");
static_assert(pad::at(pad::kCount) <= request::kRecords);
static_assert(request::byte3.end() == request::kBytes, "24-byte request records");
static_assert(request::at(request::kCount) == request::kList, "the list follows the records");
static_assert(request::list(request::kCount) == request::kQueued);
static_assert(flow_control::kAddress + flow_control::pool.off == 0x43B990 &&
              flow_control::kAddress + flow_control::key_bytes.off == 0x43B9B8);
static_assert(flow_control::row(2) == flow_control::history.off, "the history follows row 1");

}  // namespace game_records
