/*
 * Tabulates the addresses in 0x358000-0x35BFFF at which control can enter this unit's code, each
 * tagged with the way it arrives, and hands the table to the unit macros together with its length.
 * The cut between units goes by address, not by routine, so the first six rows belong to 0x357FA0,
 * which starts in the unit below, and the last row starts a routine with only eight bytes left
 * before 0x35C000. The rows, the length and the pinned positions describe one another, so a change
 * to the rows has to be carried through to the macro lines after the namespace.
 */
#pragma once
// Entries of the unit at 0x358000: tail of 0x357FA0, isqrt_u32, input maps and sampling, control-record rows, the kind handlers, state_machine_step, view matrices and placement, typed call dispatch and the head of 0x35BFF8.
#include "generated/helpers/kit.h"

namespace tu_entries {
using namespace kit::ek;
// Rows stand in strictly ascending address order with no address twice, and a new row has to keep
// that, because the pins below count positions in it. The optional fourth value occurs only on RET
// rows and is the row's address less 8: on MIPS a call returns past itself and its delay slot, so
// the call behind 0x358A48 sits at 0x358A40. That address can be an entry too: 0x358A48 is a
// return point and also the call behind 0x358A50, and the state case 0x35AE58 opens with the call
// that returns to 0x35AE60. The names S, CALL, JUMP, LOOP and RET need the using directive above.
inline constexpr kit::Entry e_00358000[] = {
    {0x358000, S, JUMP},            // continuation of 0x357FA0: its divide guard BREAK, reached only by falling in
    {0x358004, S, JUMP},            // jumped to from the head of 0x357FA0
    {0x358018, S, RET},
    {0x358020, S, JUMP},            // jumped to from the head of 0x357FA0
    {0x35803C, S, RET},
    {0x358048, S, JUMP},            // jumped to from the head of 0x357FA0; join
    {0x358090, S, CALL},            // isqrt_u32
    {0x3580B0, S, LOOP},
    {0x3580D0, S, LOOP},
    {0x358100, S, CALL},            // map_slot_select
    {0x358180, S, CALL},            // input_map_build
    {0x3581B8, S, LOOP},
    {0x3581F0, S, LOOP},
    {0x358258, S, CALL},            // input_map_reset
    {0x358280, S, LOOP},
    {0x3582B8, S, CALL},            // input_merge_ports
    {0x358338, S, LOOP},
    {0x358480, S, CALL},            // input_map_apply
    {0x3584C8, S, LOOP},
    {0x358570, S, LOOP},
    {0x3585E0, S, CALL},            // input_maps_init
    {0x358628, S, LOOP},
    {0x358664, S, RET},
    {0x358698, S, CALL},            // axis_center_bits
    {0x3586B8, S, LOOP},
    {0x358720, S, CALL},            // byte_level_bits
    {0x358758, S, CALL},            // input_frame_update
    {0x358798, S, LOOP},
    {0x3587A0, S, RET},
    {0x3587AC, S, RET},
    {0x358830, S, LOOP},
    {0x3588C0, S, RET},
    {0x3588D4, S, RET},
    {0x358908, S, LOOP},
    {0x358914, S, RET},
    {0x358924, S, RET},
    {0x358954, S, RET},
    {0x358970, S, LOOP},
    {0x358980, S, RET},
    {0x3589B8, S, CALL},            // input_any_new_masked
    {0x3589E8, S, LOOP},
    {0x3589F0, S, RET},
    {0x358A30, S, CALL},            // set_state_24
    {0x358A38, S, CALL},            // state_reset_step
    {0x358A48, S, RET, 0x358A40},
    {0x358A50, S, RET, 0x358A48},
    {0x358A58, S, RET},
    {0x358A60, S, RET},
    {0x358A98, S, CALL},            // random_flag_index
    {0x358AB0, S, LOOP},
    {0x358ADC, S, RET},
    {0x358B08, S, CALL},            // kind_a_handler_0
    {0x358B28, S, RET},
    {0x358B40, S, CALL},            // kind_a_handler_1
    {0x358B48, S, CALL},            // row_pair_check
    {0x358B90, S, LOOP},
    {0x358BD8, S, CALL},            // row_draw
    {0x358C24, S, RET},
    {0x358C48, S, LOOP},
    {0x358C50, S, RET},
    {0x358C64, S, RET},
    {0x358C6C, S, RET},
    {0x358D00, S, RET},
    {0x358D14, S, RET},
    {0x358D2C, S, RET},
    {0x358D3C, S, RET},
    {0x358DA8, S, CALL},            // rows_reset
    {0x358DD4, S, RET},
    {0x358DF4, S, RET},
    {0x358E18, S, LOOP},
    {0x358E58, S, LOOP},
    {0x358E68, S, LOOP},
    {0x358ED0, S, CALL},            // kind_a_handler_3
    {0x358ED8, S, CALL},            // kind_a_handler_4
    {0x358EE8, S, RET},
    {0x358EF8, S, LOOP},
    {0x358F20, S, CALL},            // kind_a_handler_5
    {0x358F40, S, CALL},            // kind_a_handler_6
    {0x358F50, S, RET},
    {0x358F60, S, CALL},            // kind_a_handler_7
    {0x358F80, S, CALL},            // cue_select
    {0x358FC4, S, RET},
    {0x358FCC, S, RET},
    {0x358FDC, S, RET},
    {0x358FFC, S, RET},
    {0x359004, S, RET},
    {0x359024, S, RET},
    {0x359038, S, CALL},            // side_pair_match
    {0x359098, S, LOOP},
    {0x3590BC, S, RET},
    {0x3590D0, S, RET},
    {0x3590E0, S, RET},
    {0x3590F4, S, RET},
    {0x359104, S, RET},
    {0x3591F8, S, LOOP},
    {0x359218, S, LOOP},
    {0x359254, S, RET},
    {0x359268, S, RET},
    {0x359348, S, RET},
    {0x359380, S, CALL},            // kind_b_handler_1
    {0x359394, S, RET},
    {0x3593B0, S, CALL},            // row_first_free
    {0x3593C8, S, LOOP},
    {0x3593F0, S, CALL},            // side_draw_from_rows
    {0x359468, S, LOOP},
    {0x359480, S, LOOP},
    {0x359490, S, RET},
    {0x3594A0, S, RET},
    {0x3594F8, S, RET},
    {0x359500, S, LOOP},
    {0x359510, S, RET},
    {0x359528, S, RET},
    {0x359538, S, RET},
    {0x35956C, S, RET},
    {0x35957C, S, RET},
    {0x3595B0, S, LOOP},
    {0x3595B8, S, RET},
    {0x3595E0, S, LOOP},
    {0x35965C, S, RET},
    {0x359698, S, CALL},            // kind_b_handler_3
    {0x3596AC, S, RET},
    {0x3596D8, S, CALL},            // side_draw_random
    {0x359738, S, RET},
    {0x359754, S, RET},
    {0x359760, S, RET},
    {0x35976C, S, RET},
    {0x359778, S, RET},
    {0x359780, S, RET},
    {0x359798, S, LOOP},
    {0x3597B0, S, RET},
    {0x3597C8, S, RET},
    {0x3597DC, S, RET},
    {0x3597E4, S, RET},
    {0x359818, S, LOOP},
    {0x35987C, S, RET},
    {0x3598DC, S, RET},
    {0x3598EC, S, RET},
    {0x359960, S, LOOP},
    {0x359968, S, RET},
    {0x359A94, S, RET},
    {0x359AA8, S, RET},
    {0x359AD0, S, RET},
    {0x359B5C, S, RET},
    {0x359B98, S, CALL},            // kind_b_handler_5
    {0x359BC4, S, RET, 0x359BBC},
    {0x359BD4, S, RET, 0x359BCC},
    {0x359BE4, S, RET},
    {0x359C00, S, CALL},            // kind_b_handler_6
    {0x359C08, S, CALL},            // kind_b_handler_7
    {0x359C1C, S, RET},
    {0x359C40, S, CALL},            // kind_c_handler_0
    {0x359CFC, S, RET},
    {0x359D3C, S, RET},
    {0x359D7C, S, RET, 0x359D74},
    {0x359DCC, S, RET},
    {0x359DE8, S, RET},
    {0x359E10, S, RET},
    {0x359EBC, S, RET},
    {0x359EE8, S, RET},
    {0x359F20, S, RET},
    {0x359F5C, S, RET},
    {0x359F70, S, RET},
    {0x359F8C, S, RET},
    {0x359FB8, S, CALL},            // kind_c_handler_1
    {0x35A06C, S, RET},
    {0x35A090, S, RET},
    {0x35A0A4, S, RET},
    {0x35A0B8, S, RET},
    {0x35A0C0, S, RET},
    {0x35A0EC, S, RET},
    {0x35A10C, S, RET},
    {0x35A114, S, RET},
    {0x35A13C, S, RET},
    {0x35A158, S, LOOP},
    {0x35A170, S, RET},
    {0x35A1B0, S, RET},
    {0x35A1E8, S, CALL},            // pair_mask_without_2
    {0x35A208, S, LOOP},
    {0x35A228, S, LOOP},
    {0x35A280, S, CALL},            // kind_c_handler_2
    {0x35A2F8, S, RET},
    {0x35A310, S, CALL},            // kind_c_handler_3
    {0x35A320, S, RET},
    {0x35A330, S, CALL},            // kind_c_handler_4
    {0x35A374, S, RET},
    {0x35A39C, S, RET},
    {0x35A3B4, S, RET},
    {0x35A3C4, S, RET},
    {0x35A41C, S, RET},
    {0x35A434, S, RET},
    {0x35A458, S, CALL},            // kind_c_handler_5
    {0x35A460, S, CALL},
    {0x35A468, S, CALL},            // kind_c_handler_7
    {0x35A47C, S, RET, 0x35A474},
    {0x35A4CC, S, RET},
    {0x35A4F0, S, CALL},            // set_state
    {0x35A518, S, CALL},            // set_state_23
    {0x35A520, S, CALL},            // state_is_not_9
    {0x35A530, S, CALL},            // state_pair_is_4_7_8
    {0x35A558, S, CALL},            // state_is_13
    {0x35A568, S, CALL},            // state_is_15
    {0x35A578, S, CALL},            // state_is_11
    {0x35A588, S, CALL},            // state_is_9
    {0x35A5A8, S, CALL},            // state_is_8_or_19
    {0x35A5D0, S, CALL},            // state_timer_check
    {0x35A5E4, S, RET},
    {0x35A600, S, RET},
    {0x35A61C, S, RET},
    {0x35A648, S, CALL},
    {0x35A670, S, CALL},            // state_is_23_to_25
    {0x35A6A0, S, CALL},            // state_machine_step
    {0x35A6EC, S, RET, 0x35A6E4},
    {0x35A6FC, S, RET},
    {0x35A704, S, RET, 0x35A6FC},
    {0x35A714, S, RET},
    {0x35A744, S, JUMP},            // state case
    {0x35A74C, S, RET},
    {0x35A760, S, RET},
    {0x35A768, S, RET},
    {0x35A780, S, RET},
    {0x35A788, S, RET},
    {0x35A7B0, S, LOOP},
    {0x35A7B8, S, RET},
    {0x35A7D0, S, LOOP},
    {0x35A7D8, S, RET},
    {0x35A7E4, S, RET},
    {0x35A810, S, RET},
    {0x35A818, S, RET},
    {0x35A840, S, RET},
    {0x35A860, S, JUMP},            // state case
    {0x35A86C, S, RET},
    {0x35A874, S, RET},
    {0x35A87C, S, RET},
    {0x35A8A4, S, JUMP},            // kind case
    {0x35A8AC, S, RET},
    {0x35A8B4, S, JUMP},            // kind case
    {0x35A8BC, S, RET},
    {0x35A8C4, S, JUMP},            // kind case
    {0x35A8CC, S, RET},
    {0x35A8D4, S, JUMP},            // kind case
    {0x35A8DC, S, RET},
    {0x35A8E4, S, JUMP},            // kind case
    {0x35A8EC, S, RET},
    {0x35A8F4, S, JUMP},            // kind case
    {0x35A8FC, S, RET},
    {0x35A904, S, JUMP},            // kind case
    {0x35A90C, S, RET},
    {0x35A914, S, JUMP},            // kind case
    {0x35A91C, S, RET},
    {0x35A92C, S, JUMP},            // state case
    {0x35A934, S, RET},
    {0x35A93C, S, RET},
    {0x35A9F8, S, RET},
    {0x35AA20, S, JUMP},            // kind case
    {0x35AA28, S, RET},
    {0x35AA30, S, JUMP},            // kind case
    {0x35AA38, S, RET},
    {0x35AA40, S, JUMP},            // kind case
    {0x35AA48, S, RET},
    {0x35AA50, S, JUMP},            // kind case
    {0x35AA58, S, RET},
    {0x35AA60, S, JUMP},            // kind case
    {0x35AA68, S, RET},
    {0x35AA70, S, JUMP},            // kind case
    {0x35AA78, S, RET},
    {0x35AA80, S, JUMP},            // kind case
    {0x35AA88, S, RET},
    {0x35AA90, S, JUMP},            // kind case
    {0x35AA98, S, RET},
    {0x35AAA0, S, RET},
    {0x35AAA8, S, RET},
    {0x35AAB0, S, RET},
    {0x35AAC0, S, RET},
    {0x35AAC8, S, JUMP},            // state case
    {0x35AAD0, S, RET},
    {0x35AAE0, S, JUMP},            // state case
    {0x35AAEC, S, RET, 0x35AAE4},
    {0x35AAF4, S, JUMP},            // state case
    {0x35AAFC, S, RET},
    {0x35AB10, S, LOOP},
    {0x35AB18, S, RET},
    {0x35AB24, S, RET},
    {0x35AB40, S, LOOP},
    {0x35AB48, S, RET},
    {0x35AB6C, S, RET},
    {0x35AB74, S, JUMP},            // state case
    {0x35AB80, S, RET},
    {0x35AB88, S, RET, 0x35AB80},
    {0x35AB90, S, RET},
    {0x35AB98, S, RET},
    {0x35ABA0, S, RET, 0x35AB98},
    {0x35ABAC, S, RET},
    {0x35AC08, S, RET, 0x35AC00},
    {0x35AC10, S, JUMP},            // state case
    {0x35AC18, S, RET},
    {0x35AC2C, S, RET, 0x35AC24},
    {0x35AC54, S, RET, 0x35AC4C},
    {0x35AC6C, S, JUMP},            // state case
    {0x35AC80, S, RET, 0x35AC78},
    {0x35ACA8, S, RET},
    {0x35ACB8, S, RET, 0x35ACB0},
    {0x35ACD4, S, RET, 0x35ACCC},
    {0x35AD0C, S, RET},
    {0x35AD28, S, RET, 0x35AD20},
    {0x35AD60, S, RET},
    {0x35AD9C, S, JUMP},            // kind case
    {0x35ADA4, S, RET},
    {0x35ADAC, S, JUMP},            // kind case
    {0x35ADB4, S, RET},
    {0x35ADBC, S, JUMP},            // kind case
    {0x35ADC4, S, RET},
    {0x35ADCC, S, JUMP},            // kind case
    {0x35ADD4, S, RET},
    {0x35ADDC, S, JUMP},            // kind case
    {0x35ADE4, S, RET},
    {0x35ADEC, S, JUMP},            // kind case
    {0x35ADF4, S, RET},
    {0x35ADFC, S, JUMP},            // kind case
    {0x35AE04, S, RET},
    {0x35AE0C, S, JUMP},            // kind case
    {0x35AE14, S, RET},
    {0x35AE1C, S, RET},
    {0x35AE24, S, RET},
    {0x35AE3C, S, RET},
    {0x35AE50, S, RET},
    {0x35AE58, S, JUMP},            // state case
    {0x35AE60, S, RET, 0x35AE58},
    {0x35AE7C, S, RET},
    {0x35AE84, S, RET},
    {0x35AED8, S, RET},
    {0x35AEEC, S, JUMP},            // state case
    {0x35AF04, S, RET},
    {0x35AF0C, S, RET},
    {0x35AF14, S, RET},
    {0x35AF1C, S, RET},
    {0x35AF28, S, RET},
    {0x35AF30, S, RET},
    {0x35AF44, S, JUMP},            // state case
    {0x35AF4C, S, RET, 0x35AF44},
    {0x35AF64, S, RET},
    {0x35AFF0, S, RET},
    {0x35AFFC, S, RET},
    {0x35B004, S, RET},
    {0x35B010, S, RET},
    {0x35B018, S, RET},
    {0x35B030, S, RET},
    {0x35B038, S, JUMP},            // state case
    {0x35B064, S, RET},
    {0x35B09C, S, RET},
    {0x35B0A4, S, JUMP},            // state case
    {0x35B0C0, S, RET},
    {0x35B0F8, S, RET},
    {0x35B110, S, RET, 0x35B108},
    {0x35B150, S, RET},
    {0x35B158, S, RET},
    {0x35B160, S, JUMP},            // state case
    {0x35B168, S, RET},
    {0x35B170, S, RET, 0x35B168},
    {0x35B178, S, RET},
    {0x35B184, S, RET},
    {0x35B190, S, RET},
    {0x35B1AC, S, RET},
    {0x35B1E4, S, RET, 0x35B1DC},
    {0x35B1F0, S, JUMP},            // state case
    {0x35B1F8, S, RET, 0x35B1F0},
    {0x35B244, S, RET},
    {0x35B25C, S, RET},
    {0x35B264, S, RET},
    {0x35B27C, S, RET},
    {0x35B284, S, JUMP},            // state case
    {0x35B28C, S, RET, 0x35B284},
    {0x35B294, S, RET},
    {0x35B29C, S, RET},
    {0x35B2A8, S, JUMP},            // state case
    {0x35B2B0, S, RET},
    {0x35B2C4, S, RET},
    {0x35B2CC, S, JUMP},            // state case
    {0x35B2D4, S, RET},
    {0x35B2DC, S, RET},
    {0x35B2E4, S, JUMP},            // state case
    {0x35B2EC, S, RET, 0x35B2E4},
    {0x35B2FC, S, RET},
    {0x35B31C, S, RET},
    {0x35B324, S, RET, 0x35B31C},
    {0x35B32C, S, RET},
    {0x35B340, S, JUMP},            // state case
    {0x35B348, S, RET},
    {0x35B36C, S, RET},
    {0x35B374, S, RET},
    {0x35B37C, S, RET, 0x35B374},
    {0x35B38C, S, RET},
    {0x35B394, S, RET},
    {0x35B39C, S, RET, 0x35B394},
    {0x35B3A4, S, RET, 0x35B39C},
    {0x35B3B4, S, JUMP},            // state case
    {0x35B3BC, S, RET},
    {0x35B3C4, S, JUMP},            // state case
    {0x35B3E0, S, RET},
    {0x35B3E8, S, RET},
    {0x35B3F0, S, RET},
    {0x35B408, S, RET},
    {0x35B424, S, RET},
    {0x35B43C, S, RET},
    {0x35B45C, S, RET},
    {0x35B46C, S, RET, 0x35B464},
    {0x35B488, S, CALL},            // kind8_in_state_7
    {0x35B4B0, S, CALL},            // view_matrix_build
    {0x35B588, S, RET},
    {0x35B5E4, S, RET},
    {0x35B66C, S, RET},
    {0x35B674, S, RET, 0x35B66C},
    {0x35B690, S, CALL},            // view_angles_from_points
    {0x35B6E8, S, RET},
    {0x35B6F4, S, RET},
    {0x35B714, S, RET},
    {0x35B760, S, CALL},            // view_angles_from_points_x64
    {0x35B774, S, RET},
    {0x35B7A8, S, CALL},            // view_set_global
    {0x35B858, S, CALL},            // view_set_global_raw
    {0x35B9A8, S, CALL},            // compare_flags_update
    {0x35B9E8, S, CALL},            // compare_flag_get
    {0x35BA00, S, CALL},            // compare_flag_prev_get
    {0x35BA58, S, CALL},            // view_aim_at_object
    {0x35BAC8, S, RET},
    {0x35BAE4, S, RET},
    {0x35BB0C, S, RET},
    {0x35BB58, S, CALL},            // view_place_around_object
    {0x35BBF8, S, RET},
    {0x35BCFC, S, RET},
    {0x35BD20, S, CALL},            // view_follow_object
    {0x35BD94, S, RET},
    {0x35BE3C, S, RET},
    {0x35BEE8, S, RET},
    {0x35BF10, S, CALL},            // typed_call_dispatch
    {0x35BF70, S, CALL},            // typed_call_guarded
    {0x35BF94, S, RET},
    {0x35BFB8, S, RET},
    {0x35BFF8, S, CALL},            // typed_call2_guarded
};
}  // namespace tu_entries
// 438 is the number of rows, and each pin gives a row's position counted from 1, not its array
// index: 0x358000 is 1, 0x358180 is 11 after the ten rows before it, and 0x35BFF8, the last row,
// is 438. Adding or removing a row moves each later position. A new row between 0x358100 and
// 0x358180, for example, leaves the pins 1 and 2 alone, turns 11 into 12 and 14 into 15, and makes
// both the length and the last pin 439. Changing only a row's kind or its fourth value moves
// nothing.
TU_UNIT_ENTRIES(00358000, 438, tu_entries::e_00358000)
TU_PIN(00358000, 0x358000, 1)
TU_PIN(00358000, 0x358004, 2)
TU_PIN(00358000, 0x358180, 11)
TU_PIN(00358000, 0x358258, 14)
TU_PIN(00358000, 0x358A98, 49)
TU_PIN(00358000, 0x35A1E8, 177)
TU_PIN(00358000, 0x35A670, 210)
TU_PIN(00358000, 0x35B4B0, 407)
TU_PIN(00358000, 0x35B690, 412)
TU_PIN(00358000, 0x35B858, 419)
TU_PIN(00358000, 0x35BFF8, 438)
