/*
 * Tabulates the addresses at which control can come into the code from 0x360000 up to the unit's
 * end, so that a jump, call or return from elsewhere can be matched to a place inside a routine.
 * One constexpr table holds an address and a kind of arrival for each entry, and the macros after
 * it register the table with its length and tie chosen addresses to their positions. Those
 * positions depend on the table's order, so table, length and pins have to change together. The
 * unit opens in the middle of job_update, whose head is in the unit below, and closes inside the
 * routine that starts at 0x363FB8.
 */
#pragma once
// Entries of the unit at 0x360000: tail of job_update, job_record_reset, tweens, the dialog boxes and state machines, the GS image upload packet, slot placement and streaming, rotation and slot vector groups, slot transitions and channels, work areas, delta channel decoding and the head of 0x363FB8.
#include "generated/helpers/kit.h"

namespace tu_entries {
using namespace kit::ek;
// Addresses rise strictly, without duplicates, and are multiples of four, the MIPS instruction
// size; a new entry belongs at its sorted place. The third field tells how control arrives: CALL
// at a routine's start, RET after a call, JUMP at a case or state block, LOOP at a branch target,
// which includes routines reached by a tail branch such as 0x3604C8, and OTHER for the rest. The
// optional fourth field appears on RET entries alone and is eight bytes lower, since a MIPS call
// returns past itself and its delay slot: 0x3606DC - 8 = 0x3606D4.
inline constexpr kit::Entry e_00360000[] = {
    {0x360000, S, JUMP},            // continuation of job_update (0x35F370), jumped from 0x35FFE8
    {0x360040, S, JUMP},            // job_update state block
    {0x360090, S, JUMP},
    {0x36009C, S, RET},
    {0x3600A4, S, JUMP},
    {0x3600B8, S, JUMP},
    {0x3600BC, S, JUMP},
    {0x3600C0, S, JUMP},
    {0x3600CC, S, JUMP},
    {0x360108, S, JUMP},
    {0x36014C, S, JUMP},
    {0x360164, S, RET},
    {0x3601C0, S, JUMP},
    {0x3601C4, S, JUMP},
    {0x3601CC, S, JUMP},
    {0x36023C, S, JUMP},
    {0x3602A0, S, JUMP},
    {0x3602C0, S, RET},
    {0x3602CC, S, JUMP},
    {0x36033C, S, JUMP},
    {0x360340, S, JUMP},
    {0x360348, S, JUMP},
    {0x360398, S, JUMP},
    {0x3603E0, S, JUMP},            // job_update epilogue
    {0x3603E4, S, JUMP},
    {0x3603E8, S, JUMP},
    {0x360410, S, CALL},            // job_record_reset
    {0x360424, S, RET},
    {0x360478, S, LOOP},
    {0x3604B0, S, CALL},            // lerp8
    {0x3604C8, S, LOOP},            // tween_set; reached by tail branches
    {0x3604F0, S, CALL},            // tween_start
    {0x360530, S, CALL},            // tween_step
    {0x360574, S, RET},
    {0x360588, S, RET},
    {0x36059C, S, RET},
    {0x3605B0, S, RET},
    {0x3605C0, S, LOOP},
    {0x3605DC, S, RET},
    {0x360670, S, CALL},            // dialog_draw_option_rows
    {0x3606B0, S, LOOP},
    {0x3606DC, S, RET, 0x3606D4},
    {0x360718, S, RET},
    {0x36076C, S, RET},
    {0x360798, S, RET},
    {0x3607C8, S, RET},
    {0x3607D0, S, RET, 0x3607C8},
    {0x3607F8, S, RET},
    {0x360800, S, OTHER},           // inside the argument set-up of the 0x3DBCF0 call; no path reaches it
    {0x360818, S, RET},
    {0x360840, S, RET},
    {0x3608B8, S, LOOP},            // dialog_reset_choice_box; reached by a tail branch
    {0x3608E0, S, CALL},            // dialog_update_choice_box
    {0x360938, S, RET},
    {0x360958, S, RET},
    {0x36097C, S, RET},
    {0x3609D4, S, RET},
    {0x3609EC, S, RET},
    {0x360A08, S, CALL},            // dialog_reset_message_box
    {0x360A30, S, CALL},            // dialog_show_message
    {0x360AB8, S, LOOP},
    {0x360AC4, S, RET},
    {0x360AD4, S, RET},
    {0x360B90, S, CALL},            // dialog_update_message
    {0x360BC0, S, RET},
    {0x360BEC, S, RET},
    {0x360C30, S, LOOP},
    {0x360C38, S, RET},
    {0x360C64, S, RET},
    {0x360C98, S, CALL},            // dialog_set_choice
    {0x360CA0, S, CALL},            // dialog_choice_input
    {0x360CE8, S, RET, 0x360CE0},
    {0x360CF8, S, RET, 0x360CF0},
    {0x360D28, S, RET, 0x360D20},
    {0x360D48, S, CALL},            // dialog_get_choice
    {0x360D50, S, CALL},            // dialog_move_selection
    {0x360D9C, S, RET},
    {0x360DB4, S, RET, 0x360DAC},
    {0x360DC4, S, RET},
    {0x360DE0, S, CALL},            // flag_priority_a
    {0x360E38, S, CALL},            // flag_priority_b
    {0x360E88, S, CALL},            // flag_priority_c
    {0x360EE0, S, CALL},            // dialog_input_bit8
    {0x360F08, S, RET, 0x360F00},
    {0x360F28, S, CALL},            // dialog_wait_then
    {0x360F40, S, CALL},            // dialog_run_main
    {0x360F7C, S, RET},
    {0x360FA8, S, JUMP},            // dialog_run_main case block
    {0x360FB4, S, RET},
    {0x360FBC, S, JUMP},            // dialog_run_main case block
    {0x360FC4, S, RET},
    {0x360FD4, S, RET},
    {0x36101C, S, RET, 0x361014},
    {0x361028, S, RET},
    {0x361070, S, RET, 0x361068},
    {0x361088, S, JUMP},            // dialog_run_main case block
    {0x361094, S, RET},
    {0x3610A8, S, JUMP},            // dialog_run_main case block
    {0x3610C8, S, JUMP},            // dialog_run_main case block
    {0x3610D4, S, RET},
    {0x3610E4, S, JUMP},            // dialog_run_main case block
    {0x3610EC, S, RET},
    {0x3610FC, S, RET, 0x3610F4},
    {0x361110, S, RET},
    {0x361118, S, RET},
    {0x361128, S, RET},
    {0x361138, S, JUMP},            // dialog_run_main case block
    {0x361140, S, RET},
    {0x36117C, S, RET},
    {0x361194, S, RET},
    {0x3611B8, S, RET},
    {0x3611C0, S, JUMP},            // dialog_run_main case block
    {0x3611CC, S, RET},
    {0x3611D4, S, RET},
    {0x3611E4, S, RET},
    {0x3611EC, S, JUMP},            // dialog_run_main case block
    {0x361208, S, RET, 0x361200},
    {0x361214, S, RET},
    {0x36121C, S, RET, 0x361214},
    {0x361234, S, RET},
    {0x36123C, S, RET, 0x361234},
    {0x361244, S, JUMP},            // dialog_run_main case block
    {0x361250, S, RET},
    {0x361260, S, JUMP},            // dialog_run_main case block
    {0x361268, S, RET},
    {0x36127C, S, RET},
    {0x361284, S, RET},
    {0x361294, S, RET},
    {0x3612C0, S, RET},
    {0x3612CC, S, JUMP},            // dialog_run_main case block
    {0x3612D4, S, RET},
    {0x3612E8, S, RET, 0x3612E0},
    {0x361304, S, RET},
    {0x361314, S, RET},
    {0x36131C, S, RET},
    {0x36132C, S, RET},
    {0x36133C, S, JUMP},            // dialog_run_main case block
    {0x361344, S, RET},
    {0x361374, S, RET},
    {0x361390, S, RET},
    {0x3613A8, S, RET},
    {0x3613C4, S, RET},
    {0x3613DC, S, RET},
    {0x3613E4, S, RET},
    {0x3613EC, S, JUMP},            // dialog_run_main case block
    {0x3613F4, S, RET},
    {0x361414, S, JUMP},            // dialog_run_main case block
    {0x361434, S, RET},
    {0x361448, S, RET},
    {0x361450, S, RET},
    {0x361460, S, RET},
    {0x361468, S, JUMP},            // dialog_run_main case block
    {0x36148C, S, RET},
    {0x3614BC, S, RET, 0x3614B4},
    {0x3614D0, S, RET},
    {0x3614E0, S, RET},
    {0x3614E8, S, JUMP},            // dialog_run_main case block
    {0x3614F4, S, RET},
    {0x3614FC, S, JUMP},            // dialog_run_main case block
    {0x361508, S, RET},
    {0x361510, S, RET},
    {0x361520, S, RET},
    {0x361530, S, JUMP},            // dialog_run_main case block
    {0x36153C, S, RET},
    {0x361544, S, RET},
    {0x361554, S, RET},
    {0x36155C, S, JUMP},            // dialog_run_main case block
    {0x361570, S, JUMP},            // dialog_run_main case block
    {0x36157C, S, RET},
    {0x361584, S, JUMP},            // dialog_run_main case block
    {0x361590, S, RET},
    {0x361598, S, RET},
    {0x3615A8, S, RET},
    {0x3615C0, S, JUMP},            // dialog_run_main case block
    {0x3615CC, S, RET},
    {0x3615D4, S, RET},
    {0x3615E4, S, RET},
    {0x3615EC, S, JUMP},            // dialog_run_main case block
    {0x361604, S, RET},
    {0x36160C, S, RET, 0x361604},
    {0x361618, S, JUMP},            // dialog_run_main case block
    {0x361620, S, JUMP},            // dialog_run_main case block
    {0x361630, S, JUMP},            // dialog_run_main case block
    {0x361638, S, RET},
    {0x361640, S, RET},
    {0x361648, S, RET},
    {0x361678, S, CALL},            // dialog_start_main
    {0x3616B0, S, RET},
    {0x3616C8, S, CALL},            // dialog_main_waiting
    {0x3616F8, S, CALL},            // dialog_start_second
    {0x361710, S, CALL},            // dialog_run_second
    {0x361734, S, RET},
    {0x361768, S, JUMP},            // dialog_run_second case block
    {0x36177C, S, RET},
    {0x3617A4, S, JUMP},
    {0x3617AC, S, RET},
    {0x3617C0, S, JUMP},
    {0x3617D4, S, RET},
    {0x3617E4, S, JUMP},
    {0x3617EC, S, RET},
    {0x36181C, S, RET},
    {0x361838, S, RET},
    {0x361850, S, RET},
    {0x36186C, S, RET},
    {0x361884, S, RET},
    {0x3618C4, S, JUMP},
    {0x3618D0, S, RET},
    {0x3618D8, S, RET},
    {0x3618F4, S, JUMP},
    {0x361918, S, JUMP},
    {0x361938, S, RET},             // end entry, return of the request call
    {0x361940, S, RET},             // end entry, after dialog_update_message
    {0x361968, S, CALL},            // dialog_flag_set
    {0x361978, S, CALL},            // dialog_run_third
    {0x361990, S, RET},
    {0x3619C4, S, JUMP},            // dialog_run_third case block
    {0x3619E4, S, JUMP},
    {0x3619EC, S, RET},
    {0x361A00, S, JUMP},
    {0x361A28, S, JUMP},
    {0x361A34, S, RET},
    {0x361A60, S, RET},
    {0x361A6C, S, JUMP},
    {0x361A78, S, RET},
    {0x361A8C, S, JUMP},
    {0x361AA8, S, CALL},            // dialog_start_third
    {0x361AFC, S, RET},
    {0x361B18, S, CALL},            // dialog_flag_clear
    {0x361B28, S, CALL},            // job_flags_only_8002
    {0x361B38, S, RET},
    {0x361B58, S, CALL},
    {0x361B68, S, RET},
    {0x361B88, S, CALL},            // gs_image_upload_packet
    {0x361BE0, S, RET},
    {0x361BEC, S, RET},
    {0x361C0C, S, RET},
    {0x361C2C, S, RET},
    {0x361C44, S, RET},
    {0x361C68, S, RET},
    {0x361C78, S, RET},
    {0x361C80, S, RET},
    {0x361C88, S, RET},
    {0x361C90, S, LOOP},
    {0x361CCC, S, RET},
    {0x361CD8, S, RET},
    {0x361CE4, S, RET},
    {0x361CEC, S, RET},
    {0x361CF4, S, RET},
    {0x361D14, S, RET},
    {0x361D50, S, CALL},            // slot_entry_set
    {0x361D70, S, CALL},            // slot_order_by_size
    {0x361D80, S, LOOP},
    {0x361DA8, S, LOOP},
    {0x361DB8, S, LOOP},
    {0x361E20, S, CALL},            // slot_mark_overflow
    {0x361E28, S, LOOP},
    {0x361E58, S, LOOP},
    {0x361EA8, S, CALL},            // slot_build_and_send
    {0x361EF8, S, RET},
    {0x361F04, S, RET},
    {0x361F08, S, LOOP},
    {0x361F78, S, LOOP},
    {0x361FBC, S, RET},
    {0x361FD8, S, LOOP},
    {0x361FE0, S, RET},
    {0x362000, S, RET},
    {0x362018, S, RET, 0x362010},
    {0x362050, S, RET, 0x362048},
    {0x362070, S, RET},
    {0x3620B4, S, RET},
    {0x3620C4, S, RET},
    {0x3620F0, S, LOOP},
    {0x362130, S, LOOP},
    {0x362150, S, RET},
    {0x36215C, S, RET},
    {0x36218C, S, RET},
    {0x362194, S, RET},
    {0x3621C4, S, RET},
    {0x3621F8, S, CALL},            // stream_slot_through_scratchpad
    {0x362240, S, RET},
    {0x362280, S, LOOP},
    {0x36229C, S, RET},
    {0x3622A8, S, RET},
    {0x3622C8, S, RET},
    {0x3622D4, S, RET},
    {0x3622F8, S, CALL},            // invalidate_slot_cache_for_slot0
    {0x362318, S, CALL},            // invalidate_slot_cache
    {0x362320, S, OTHER},           // second entry: the delay-slot store alone
    {0x362328, S, CALL},            // clear_slot_tables
    {0x362340, S, LOOP},
    {0x362378, S, CALL},            // append_quadwords_align128
    {0x362380, S, LOOP},
    {0x3623B8, S, CALL},            // build_image_upload_chain
    {0x362420, S, LOOP},
    {0x362500, S, RET, 0x3624F8},
    {0x3625B0, S, CALL},            // make_rotation_y_matrix
    {0x36260C, S, RET},
    {0x362648, S, RET},
    {0x3626B8, S, CALL},            // slot_vector_group
    {0x36274C, S, RET},
    {0x362808, S, RET, 0x362800},
    {0x362834, S, RET},
    {0x362A18, S, RET},
    {0x362A68, S, LOOP},
    {0x362B18, S, CALL},            // slot_transition_clear
    {0x362B38, S, CALL},            // slot_transition_start
    {0x362B6C, S, RET},
    {0x362B98, S, RET},
    {0x362C28, S, CALL},            // slot_transition_update
    {0x362C40, S, RET, 0x362C38},
    {0x362C68, S, RET},
    {0x362C78, S, RET},
    {0x362C88, S, RET},
    {0x362CAC, S, RET},
    {0x362CC0, S, RET, 0x362CB8},
    {0x362CE8, S, RET},
    {0x362CFC, S, RET, 0x362CF4},
    {0x362D18, S, RET},
    {0x362D48, S, RET},
    {0x362D84, S, RET, 0x362D7C},
    {0x362DAC, S, RET},
    {0x362DC0, S, RET, 0x362DB8},
    {0x362DD0, S, RET},
    {0x362DF4, S, RET, 0x362DEC},
    {0x362E04, S, RET},
    {0x362E18, S, RET, 0x362E10},
    {0x362E90, S, CALL},            // slot_channels_set
    {0x362F4C, S, RET, 0x362F44},
    {0x362F80, S, RET, 0x362F78},
    {0x362FA4, S, RET, 0x362F9C},
    {0x362FF0, S, LOOP},
    {0x363068, S, CALL},            // slot_channels_set_each
    {0x363088, S, RET},
    {0x36309C, S, RET, 0x363094},
    {0x3630A8, S, RET},
    {0x3630D0, S, CALL},            // slot_channels_set_all_a
    {0x3630EC, S, RET},
    {0x363110, S, CALL},            // slot_channels_set_all_b
    {0x363120, S, OTHER},           // second entry: the rest of the prologue and the call
    {0x36312C, S, RET},
    {0x363150, S, CALL},            // slot_channels_reset
    {0x3631A8, S, LOOP},
    {0x3631BC, S, RET},
    {0x3631F0, S, RET},
    {0x363270, S, CALL},            // approach_int16
    {0x3632E0, S, CALL},            // slot_channels_update
    {0x363310, S, RET},
    {0x3634B8, S, RET},
    {0x3634D0, S, RET},
    {0x3634E0, S, RET},
    {0x36352C, S, RET, 0x363524},
    {0x363544, S, RET, 0x36353C},
    {0x36355C, S, RET},
    {0x363588, S, LOOP},
    {0x363618, S, CALL},            // reset_table_blend
    {0x363628, S, CALL},            // do_nothing
    {0x363630, S, CALL},            // select_table_record
    {0x3636C0, S, LOOP},
    {0x3637B0, S, CALL},            // clear_work_area_words
    {0x3637D0, S, CALL},            // layout_work_areas
    {0x3637F4, S, RET},
    {0x363808, S, RET},
    {0x363820, S, RET},
    {0x36386C, S, RET},
    {0x363888, S, CALL},            // release_work_areas
    {0x3638A0, S, RET},
    {0x3638B4, S, RET},
    {0x3638F0, S, CALL},            // layout_work_areas_with_nodes
    {0x363920, S, RET},
    {0x363938, S, RET},
    {0x363960, S, RET},
    {0x36398C, S, RET},
    {0x3639A0, S, RET},
    {0x3639B8, S, CALL},
    {0x3639C0, S, CALL},
    {0x3639C8, S, CALL},
    {0x3639D0, S, CALL},
    {0x3639D8, S, CALL},
    {0x3639E0, S, CALL},
    {0x3639E8, S, CALL},
    {0x3639F0, S, CALL},            // decode_channels
    {0x363A28, S, RET},
    {0x363A40, S, RET},
    {0x363A5C, S, RET, 0x363A54},
    {0x363A80, S, CALL},            // slot_partner_scale
    {0x363AB8, S, CALL},            // decode_channels_scaled
    {0x363AE4, S, RET, 0x363ADC},
    {0x363AFC, S, RET, 0x363AF4},
    {0x363BD0, S, CALL},            // decode_channels_full
    {0x363BD8, S, CALL},            // decode_channels_full_scaled
    {0x363C04, S, RET, 0x363BFC},
    {0x363C1C, S, RET, 0x363C14},
    {0x363C30, S, RET, 0x363C28},
    {0x363D00, S, CALL},            // decode_delta_channels
    {0x363D50, S, LOOP},
    {0x363D88, S, LOOP},
    {0x363DF8, S, LOOP},
    {0x363E58, S, LOOP},
    {0x363EC8, S, JUMP},            // case block
    {0x363ED0, S, JUMP},
    {0x363ED8, S, JUMP},
    {0x363EE0, S, JUMP},
    {0x363EF0, S, JUMP},
    {0x363F00, S, JUMP},
    {0x363F10, S, JUMP},
    {0x363F64, S, JUMP},
    {0x363FB8, S, CALL},
    {0x363FD4, S, RET},
    {0x363FDC, S, RET},
    {0x363FF0, S, RET},
};
}  // namespace tu_entries
// The length, 410, equals the number of rows, and each pin gives a row's position counted from 1:
// 0x360000 is 1 and the last row, 0x363FF0, is 410. A row's array index is therefore its pin less
// one, so 0x360F40, pinned at 86, is e_00360000[85]. Adding or removing a row moves every later
// position: one new row before 0x360F40 makes that pin 87, raises each pin after it by one and
// makes the length 411, while the pin of 0x360000 stays at 1. Changing a row's kind or fourth
// field moves nothing.
TU_UNIT_ENTRIES(00360000, 410, tu_entries::e_00360000)
TU_PIN(00360000, 0x360000, 1)
TU_PIN(00360000, 0x360F40, 86)
TU_PIN(00360000, 0x361678, 187)
TU_PIN(00360000, 0x3616C8, 189)
TU_PIN(00360000, 0x361968, 213)
TU_PIN(00360000, 0x361978, 214)
TU_PIN(00360000, 0x361AA8, 226)
TU_PIN(00360000, 0x361B28, 229)
TU_PIN(00360000, 0x3621F8, 279)
TU_PIN(00360000, 0x3625B0, 296)
TU_PIN(00360000, 0x362B18, 305)
TU_PIN(00360000, 0x362B38, 306)
TU_PIN(00360000, 0x363068, 332)
TU_PIN(00360000, 0x363150, 341)
TU_PIN(00360000, 0x363618, 355)
TU_PIN(00360000, 0x363628, 356)
TU_PIN(00360000, 0x363630, 357)
TU_PIN(00360000, 0x3637D0, 360)
TU_PIN(00360000, 0x3638F0, 368)
TU_PIN(00360000, 0x3639D8, 378)
TU_PIN(00360000, 0x3639E0, 379)
TU_PIN(00360000, 0x363FB8, 407)
TU_PIN(00360000, 0x363FD4, 408)
TU_PIN(00360000, 0x363FDC, 409)
TU_PIN(00360000, 0x363FF0, 410)
