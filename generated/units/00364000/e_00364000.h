/*
 * Tabulates the addresses inside 0x364000-0x367FFF at which execution can enter the unit, tags
 * each with how it is reached, and then registers the table with its size and a set of fixed
 * positions. Callable starts share the table with points in the middle of routines: resumptions
 * after a call, loop heads, jump targets and a few joins. Control can also cross the unit's edges,
 * since the first rows continue a routine begun in the unit below and the last row starts one that
 * goes on at 0x368000. The rows, the registered count and the pinned positions describe the same
 * sequence, so they have to change together.
 */
#pragma once
// Entries of the unit at 0x364000: tail of 0x363FB8, offset tables and grids, LZ decompression, the history ring, its pages and fields, angle routines, slot word and kind tables, sprite packets, view matrices, slot word loading, item tables, the delta frame decoder and the head of 0x367FF0.
#include "generated/helpers/kit.h"

namespace tu_entries {
using namespace kit::ek;
// Rows stay in ascending address order, because the pins below refer to positions in it. Where a
// RET row has a fourth value, it is the call's address, eight bytes lower: a MIPS call returns
// past its delay slot, so the call at 0x364A58 resumes at 0x364A60. The first two rows split one
// such call across units: the call sits at 0x363FFC, its delay slot at 0x364000 runs before the
// callee, and the return lands on 0x364004. Back-to-back calls make one address serve twice, as
// 0x367978 is both a resumption and the call that returns to 0x367980.
inline constexpr kit::Entry e_00364000[] = {
    {0x364000, S, JUMP},            // continuation of 0x363FB8 (delay slot of the call at 0x363FFC)
    {0x364004, S, RET, 0x363FFC},   // after 0x40C078, also the target of the branch at 0x363FF4
    {0x364014, S, RET},
    {0x36401C, S, RET},
    {0x36402C, S, RET},
    {0x36403C, S, RET},
    {0x364048, S, RET},
    {0x364054, S, RET},
    {0x364060, S, RET},
    {0x364080, S, CALL},            // set_current_grid
    {0x364088, S, CALL},            // grid_rows
    {0x36409C, S, RET},
    {0x3640B0, S, CALL},            // copy_current_grid_elements
    {0x3640FC, S, RET},
    {0x364130, S, CALL},            // select_grid_table
    {0x364144, S, RET},
    {0x364160, S, CALL},            // selected_grid_table_count
    {0x364168, S, CALL},            // selected_grid_rows
    {0x36417C, S, RET},
    {0x364190, S, CALL},            // selected_grid_row
    {0x3641B0, S, RET},
    {0x364200, S, LOOP},
    {0x364248, S, CALL},            // grid_row_address
    {0x364260, S, RET},
    {0x364298, S, CALL},            // slot_grid_row
    {0x3642C4, S, RET},
    {0x364314, S, RET},
    {0x364330, S, CALL},            // slot_grid_rows; reached only through a code pointer
    {0x364358, S, RET},
    {0x364374, S, RET},
    {0x364390, S, CALL},            // slot_selector_grid_row
    {0x3643CC, S, RET},
    {0x364428, S, RET},
    {0x364448, S, CALL},            // lz_decompress
    {0x364460, S, LOOP},
    {0x364470, S, LOOP},
    {0x3644D0, S, LOOP},
    {0x364528, S, CALL},            // offset_table_item
    {0x364550, S, CALL},            // load_word
    {0x364558, S, CALL},            // offset_table_second_word
    {0x364568, S, CALL},            // wrap_120
    {0x3645A0, S, CALL},            // wrap_240
    {0x3645D8, S, CALL},            // history_reset
    {0x364618, S, LOOP},
    {0x364678, S, CALL},            // history_mark_from_record
    {0x364698, S, CALL},            // history_prepare; reached by a jump from 0x36C000
    {0x3646D8, S, LOOP},
    {0x36472C, S, RET},
    {0x364754, S, RET},
    {0x36476C, S, RET},
    {0x36479C, S, RET},
    {0x3647A4, S, RET},
    {0x3647AC, S, RET},
    {0x3647D0, S, RET},
    {0x3647D8, S, RET},
    {0x3647E8, S, CALL},            // history_store_page
    {0x3648B8, S, RET},
    {0x3648E0, S, LOOP},
    {0x364958, S, LOOP},
    {0x364980, S, LOOP},
    {0x364A60, S, RET, 0x364A58},
    {0x364A70, S, RET, 0x364A68},
    {0x364A90, S, RET, 0x364A88},
    {0x364B50, S, CALL},            // history_step
    {0x364BB4, S, JUMP},            // history_step case block
    {0x364C08, S, LOOP},
    {0x364C20, S, LOOP},
    {0x364C84, S, RET, 0x364C7C},
    {0x364C8C, S, RET, 0x364C84},
    {0x364C94, S, RET, 0x364C8C},
    {0x364C9C, S, JUMP},
    {0x364CAC, S, JUMP},
    {0x364CC0, S, RET},
    {0x364CE4, S, RET},
    {0x364CEC, S, JUMP},
    {0x364D1C, S, RET},
    {0x364D90, S, RET},
    {0x364D9C, S, RET},
    {0x364DB4, S, RET},
    {0x364DF8, S, LOOP},
    {0x364E08, S, LOOP},
    {0x364E58, S, RET, 0x364E50},
    {0x364E60, S, RET},
    {0x364E68, S, JUMP},
    {0x364E74, S, RET, 0x364E6C},
    {0x364E7C, S, JUMP},
    {0x364E98, S, RET},
    {0x364EA0, S, RET},
    {0x364EA4, S, JUMP},
    {0x364EE8, S, CALL},            // history_flag_clear
    {0x364F18, S, CALL},            // history_mode_is_5
    {0x364F38, S, CALL},            // history_sync_words
    {0x364F88, S, RET},
    {0x364FC8, S, LOOP},
    {0x365068, S, LOOP},
    {0x3650C8, S, LOOP},
    {0x365108, S, CALL},            // history_sync_vector16
    {0x365248, S, CALL},            // history_record_fields
    {0x365300, S, CALL},            // history_sync_fields
    {0x365520, S, CALL},            // history_sync_half16
    {0x365610, S, CALL},            // history_sync_byte
    {0x365718, S, CALL},            // history_sync_selectors
    {0x3657D0, S, LOOP},
    {0x3659B0, S, CALL},            // history_sync_halved
    {0x365AC0, S, CALL},            // history_sync_byte32
    {0x365BB0, S, CALL},            // pair_list_append
    {0x365BEC, S, RET},
    {0x365C30, S, CALL},            // pair_list_advance
    {0x365C5C, S, RET},
    {0x365C80, S, CALL},            // pair_dispatch_current
    {0x365CE0, S, RET, 0x365CD8},
    {0x365CF4, S, RET, 0x365CEC},
    {0x365D00, S, CALL},            // history_index_even
    {0x365D10, S, CALL},            // history_restore_page
    {0x365D7C, S, RET},
    {0x365D8C, S, RET},
    {0x365D98, S, RET},
    {0x365DC8, S, LOOP},
    {0x365E18, S, RET, 0x365E10},
    {0x365E50, S, RET},
    {0x365E5C, S, RET},
    {0x365E6C, S, RET},
    {0x365E78, S, LOOP},
    {0x365E8C, S, RET},
    {0x365EA0, S, RET},
    {0x365EB8, S, RET, 0x365EB0},
    {0x365ED4, S, RET},
    {0x365F18, S, RET, 0x365F10},
    {0x365F24, S, RET, 0x365F1C},
    {0x365F58, S, LOOP},
    {0x365F68, S, LOOP},
    {0x366020, S, RET, 0x366018},
    {0x36602C, S, RET, 0x366024},
    {0x366040, S, RET, 0x366038},
    {0x36604C, S, RET, 0x366044},
    {0x36605C, S, RET},
    {0x366064, S, OTHER},           // epilogue
    {0x366090, S, CALL},
    {0x366098, S, CALL},
    {0x3660A8, S, CALL},
    {0x3660B8, S, CALL},            // angle_of_ratio
    {0x366108, S, CALL},            // atan2_fixed
    {0x366174, S, OTHER},           // join of the subtracting octants
    {0x366188, S, LOOP},            // common exit, target of backward branches
    {0x3662D8, S, CALL},            // atan2_scaled
    {0x366308, S, LOOP},
    {0x36630C, S, LOOP},
    {0x366350, S, RET},
    {0x366380, S, CALL},            // slot_code_to_kind; tail jump from 0x35C000
    {0x366460, S, CALL},            // count_kind_group
    {0x366498, S, LOOP},
    {0x3664E0, S, CALL},            // kind_pair_byte
    {0x366518, S, CALL},
    {0x366540, S, CALL},
    {0x366568, S, CALL},
    {0x366590, S, CALL},
    {0x3665B8, S, CALL},
    {0x3665E0, S, CALL},            // build_sprite_packet
    {0x366614, S, RET},
    {0x366820, S, CALL},            // gif_packet_qwords
    {0x366840, S, RET},
    {0x366880, S, CALL},            // upload_image_packet
    {0x3668A0, S, RET},
    {0x3669B0, S, RET},
    {0x3669FC, S, RET},
    {0x366A20, S, CALL},            // load_sprite_images
    {0x366A4C, S, RET},
    {0x366A60, S, RET},
    {0x366A70, S, LOOP},
    {0x366A80, S, RET},
    {0x366AB8, S, CALL},            // draw_sprite_pair; tail jump from 0x3B8000
    {0x366AEC, S, RET},
    {0x366B00, S, RET},
    {0x366B20, S, RET},
    {0x366B40, S, RET},
    {0x366B68, S, CALL},            // node_init
    {0x366BD0, S, CALL},            // sincos_scale
    {0x366C18, S, CALL},            // view_turn_offset
    {0x366C54, S, RET},
    {0x366C84, S, RET},
    {0x366CA8, S, RET, 0x366CA0},
    {0x366CB8, S, RET, 0x366CB0},
    {0x366DB0, S, CALL},            // view_mode_set
    {0x366DC8, S, CALL},
    {0x366E38, S, CALL},
    {0x366EA8, S, CALL},
    {0x366EB8, S, CALL},
    {0x366EC8, S, CALL},            // view_yaw_get
    {0x366ED0, S, CALL},            // view_matrices_update
    {0x366EF8, S, RET, 0x366EF0},
    {0x366F08, S, RET},
    {0x366F18, S, RET},
    {0x366F28, S, RET, 0x366F20},
    {0x366FCC, S, RET},
    {0x366FDC, S, RET},
    {0x366FEC, S, RET},
    {0x366FF4, S, RET},
    {0x367078, S, RET},
    {0x367080, S, RET},
    {0x3670B8, S, RET},
    {0x3670C4, S, RET, 0x3670BC},
    {0x3670D4, S, RET},
    {0x3670F8, S, RET},
    {0x367110, S, RET},
    {0x367124, S, RET},
    {0x367134, S, RET},
    {0x367148, S, RET},
    {0x367158, S, RET},
    {0x367174, S, RET},
    {0x367188, S, RET},
    {0x36719C, S, RET},
    {0x3671B8, S, RET},
    {0x3671D0, S, CALL},            // view_set_yaw
    {0x3671FC, S, RET},
    {0x36720C, S, RET},
    {0x36722C, S, RET},
    {0x367250, S, CALL},            // slot_word_get members 0..10
    {0x367270, S, CALL},
    {0x367290, S, CALL},
    {0x3672B0, S, CALL},
    {0x3672D0, S, CALL},
    {0x3672F0, S, CALL},
    {0x367310, S, CALL},
    {0x367330, S, CALL},
    {0x367350, S, CALL},
    {0x367370, S, CALL},
    {0x367390, S, CALL},
    {0x3673B0, S, CALL},            // slot_words_clear
    {0x3673D0, S, LOOP},
    {0x3673F8, S, CALL},            // slot_words_clear_all
    {0x367420, S, LOOP},
    {0x36742C, S, RET},
    {0x367450, S, CALL},            // slot_reload
    {0x367468, S, RET},
    {0x367470, S, RET},
    {0x367488, S, CALL},            // slot_handles_open
    {0x3674C0, S, RET},
    {0x3674CC, S, RET},
    {0x3674E0, S, RET},
    {0x3674F4, S, RET},
    {0x367514, S, RET, 0x36750C},
    {0x367528, S, RET, 0x367520},
    {0x367598, S, RET, 0x367590},
    {0x3675A8, S, RET},
    {0x3675C0, S, RET, 0x3675B8},
    {0x367600, S, CALL},            // slot_words_load
    {0x367644, S, RET},
    {0x36764C, S, RET},
    {0x367664, S, RET},
    {0x367678, S, RET, 0x367670},
    {0x367680, S, RET},
    {0x367690, S, RET},
    {0x367698, S, LOOP},
    {0x3676A0, S, RET},
    {0x3676B4, S, RET},
    {0x3676E4, S, RET},
    {0x367704, S, RET, 0x3676FC},
    {0x367718, S, RET},
    {0x36772C, S, RET},
    {0x36773C, S, RET},
    {0x367744, S, RET},
    {0x367754, S, RET},
    {0x367760, S, RET},
    {0x367774, S, RET, 0x36776C},
    {0x367788, S, RET, 0x367780},
    {0x3677A8, S, RET},
    {0x3677B4, S, RET},
    {0x3677CC, S, RET},
    {0x3677D4, S, RET},
    {0x3677F8, S, LOOP},
    {0x367818, S, RET, 0x367810},
    {0x367850, S, CALL},
    {0x367868, S, CALL},
    {0x367878, S, CALL},
    {0x367898, S, CALL},
    {0x3678A8, S, CALL},
    {0x3678B8, S, CALL},
    {0x3678C8, S, CALL},
    {0x3678D0, S, CALL},            // item_tables_clear
    {0x3678E0, S, LOOP},
    {0x367908, S, LOOP},
    {0x367930, S, CALL},
    {0x367938, S, CALL},            // item_tables_load
    {0x367978, S, RET},
    {0x367980, S, RET, 0x367978},
    {0x367988, S, RET},
    {0x367990, S, RET, 0x367988},
    {0x367998, S, RET, 0x367990},
    {0x3679A0, S, RET},
    {0x3679A8, S, RET, 0x3679A0},
    {0x3679B0, S, RET},
    {0x3679B8, S, RET},
    {0x3679C8, S, RET},
    {0x3679DC, S, RET},
    {0x3679F4, S, RET},
    {0x367A10, S, LOOP},
    {0x367A18, S, RET},
    {0x367A28, S, RET},
    {0x367A50, S, LOOP},
    {0x367A58, S, RET},
    {0x367A68, S, RET},
    {0x367AAC, S, RET},
    {0x367AB8, S, LOOP},
    {0x367ADC, S, RET, 0x367AD4},
    {0x367AE4, S, RET, 0x367ADC},
    {0x367AF4, S, RET},
    {0x367AFC, S, RET, 0x367AF4},
    {0x367B0C, S, RET},
    {0x367B14, S, RET, 0x367B0C},
    {0x367B24, S, RET},
    {0x367B2C, S, RET, 0x367B24},
    {0x367B3C, S, RET},
    {0x367B50, S, LOOP},
    {0x367B58, S, RET},
    {0x367B6C, S, RET},
    {0x367B74, S, RET, 0x367B6C},
    {0x367B84, S, RET},
    {0x367BA0, S, RET},
    {0x367BAC, S, RET},
    {0x367BB0, S, LOOP},
    {0x367BD4, S, RET, 0x367BCC},
    {0x367BDC, S, RET},
    {0x367BF0, S, RET, 0x367BE8},
    {0x367BF8, S, RET},
    {0x367C0C, S, RET, 0x367C04},
    {0x367C14, S, RET},
    {0x367C34, S, RET, 0x367C2C},
    {0x367C4C, S, RET, 0x367C44},
    {0x367C60, S, RET},
    {0x367C68, S, RET},
    {0x367C70, S, RET},
    {0x367CA0, S, CALL},            // entry_table_set
    {0x367CC8, S, CALL},            // entry_table_count
    {0x367CD0, S, CALL},            // entry_table_halfword
    {0x367D00, S, CALL},            // entry_table_address
    {0x367D28, S, LOOP},            // delta_decode_frame; reached only by the wrappers' backward jumps
    {0x367D78, S, LOOP},
    {0x367DB0, S, LOOP},
    {0x367E20, S, LOOP},
    {0x367E80, S, LOOP},
    {0x367EF0, S, JUMP},            // case entry (jump table)
    {0x367EF8, S, JUMP},
    {0x367F00, S, JUMP},
    {0x367F08, S, JUMP},
    {0x367F18, S, JUMP},
    {0x367F28, S, JUMP},
    {0x367F38, S, JUMP},
    {0x367F8C, S, JUMP},
    {0x367FE0, S, CALL},
    {0x367FE8, S, CALL},
    {0x367FF0, S, CALL},            // tail call from 0x3B8000; continues at 0x368000
};
}  // namespace tu_entries
// The count is the number of rows, and each pin's last number is a row's position counted from
// one, not a C++ array index: 0x364080 is the tenth row, pinned as 10, and sits at e_00364000[9].
// The first pin, 1, and the last, 351, mark both ends of the table, so the last one equals the
// count. Adding or removing a row shifts every later position; a new row between 0x364004 and
// 0x364014, for example, would leave the pin of 0x364000 at 1 but move 0x364080 to 11 and 0x367FF0
// to 352, with the count becoming 352 as well.
TU_UNIT_ENTRIES(00364000, 351, tu_entries::e_00364000)
TU_PIN(00364000, 0x364000, 1)
TU_PIN(00364000, 0x364080, 10)
TU_PIN(00364000, 0x364298, 25)
TU_PIN(00364000, 0x364390, 31)
TU_PIN(00364000, 0x364528, 38)
TU_PIN(00364000, 0x364550, 39)
TU_PIN(00364000, 0x3645D8, 43)
TU_PIN(00364000, 0x364618, 44)
TU_PIN(00364000, 0x364EE8, 90)
TU_PIN(00364000, 0x365718, 102)
TU_PIN(00364000, 0x365D00, 113)
TU_PIN(00364000, 0x365D10, 114)
TU_PIN(00364000, 0x366090, 138)
TU_PIN(00364000, 0x366B68, 176)
TU_PIN(00364000, 0x366DB0, 183)
TU_PIN(00364000, 0x366EB8, 187)
TU_PIN(00364000, 0x366ED0, 189)
TU_PIN(00364000, 0x367270, 218)
TU_PIN(00364000, 0x367290, 219)
TU_PIN(00364000, 0x367310, 223)
TU_PIN(00364000, 0x367330, 224)
TU_PIN(00364000, 0x367350, 225)
TU_PIN(00364000, 0x367450, 233)
TU_PIN(00364000, 0x367468, 234)
TU_PIN(00364000, 0x367470, 235)
TU_PIN(00364000, 0x367488, 236)
TU_PIN(00364000, 0x367600, 246)
TU_PIN(00364000, 0x367938, 283)
TU_PIN(00364000, 0x367C70, 331)
TU_PIN(00364000, 0x367FF0, 351)
