#pragma once
// Entries of the unit at 0x35C000: tail of 0x35BFF8, typed calls and the delta stream, utilities, code records and flag pools, tally counters, cue wrappers and player, the scratchpad header, the DMA sequence and channel routines, the job record routines and job_update up to 0x35FFFF.
#include "generated/helpers/kit.h"

namespace tu_entries {
using namespace kit::ek;
inline constexpr kit::Entry e_0035c000[] = {
    {0x35C000, S, JUMP},            // continuation of 0x35BFF8
    {0x35C014, S, RET},
    {0x35C038, S, RET},
    {0x35C070, S, CALL},            // typed_call_flagged
    {0x35C0AC, S, RET},
    {0x35C0D8, S, CALL},            // slot_side_notify
    {0x35C110, S, RET},
    {0x35C148, S, RET},
    {0x35C168, S, RET},
    {0x35C1D8, S, RET},
    {0x35C1E8, S, RET},
    {0x35C200, S, RET},
    {0x35C210, S, RET},
    {0x35C230, S, CALL},
    {0x35C238, S, CALL},
    {0x35C240, S, CALL},            // typed_call3_block
    {0x35C288, S, OTHER},           // delay-slot instruction of the first call
    {0x35C28C, S, RET},
    {0x35C2A0, S, RET},
    {0x35C2B0, S, CALL},            // delta_stream_stop
    {0x35C2C8, S, CALL},            // delta_stream_start_notify
    {0x35C2F8, S, CALL},            // delta_stream_start
    {0x35C320, S, CALL},            // delta_stream_step
    {0x35C370, S, CALL},            // time_mark_advance
    {0x35C38C, S, RET, 0x35C384},
    {0x35C394, S, RET},
    {0x35C39C, S, RET, 0x35C394},
    {0x35C3A4, S, RET, 0x35C39C},
    {0x35C3C8, S, CALL},            // time_mark_from_timer0
    {0x35C3E4, S, RET, 0x35C3DC},
    {0x35C3EC, S, RET, 0x35C3E4},
    {0x35C400, S, CALL},            // view_matrix_publish_offset
    {0x35C438, S, RET},
    {0x35C470, S, RET},
    {0x35C478, S, RET},
    {0x35C488, S, CALL},            // str_copy_end
    {0x35C498, S, LOOP},
    {0x35C4C0, S, CALL},            // str_prefix_compare
    {0x35C4D0, S, LOOP},
    {0x35C508, S, CALL},            // wrap_range
    {0x35C528, S, CALL},            // mem_copy_bytes
    {0x35C530, S, LOOP},
    {0x35C558, S, CALL},            // permille
    {0x35C588, S, LOOP},
    {0x35C5D0, S, CALL},            // sort_pairs
    {0x35C5F8, S, LOOP},
    {0x35C608, S, LOOP},
    {0x35C678, S, CALL},            // random_step
    {0x35C698, S, CALL},            // word_copy_covering
    {0x35C6C0, S, LOOP},
    {0x35C6F0, S, CALL},            // pointer_table_deref
    {0x35C710, S, CALL},            // code_record
    {0x35C738, S, CALL},            // code_record_of
    {0x35C74C, S, RET},
    {0x35C758, S, CALL},            // code_from_family
    {0x35C7A8, S, CALL},            // random_set_member
    {0x35C7D4, S, RET},
    {0x35C7DC, S, RET},
    {0x35C7E4, S, RET},
    {0x35C800, S, LOOP},
    {0x35C808, S, RET},
    {0x35C850, S, CALL},            // slot_random_code
    {0x35C86C, S, RET, 0x35C864},
    {0x35C8AC, S, RET},
    {0x35C8B8, S, RET},
    {0x35C8D0, S, CALL},            // slot_set_code
    {0x35C900, S, RET},
    {0x35C970, S, CALL},            // code_record_byte8
    {0x35C998, S, CALL},            // flag_pool_add_a
    {0x35C9B8, S, RET},
    {0x35C9C4, S, RET},
    {0x35C9D4, S, RET},
    {0x35C9EC, S, RET},
    {0x35CA00, S, CALL},            // flag_pool_add_b
    {0x35CA20, S, RET},
    {0x35CA2C, S, RET},
    {0x35CA3C, S, RET},
    {0x35CA54, S, RET},
    {0x35CA68, S, CALL},            // flag_pool_add_c
    {0x35CA88, S, RET},
    {0x35CA94, S, RET},
    {0x35CAA4, S, RET},
    {0x35CAB8, S, RET},
    {0x35CAD0, S, RET},
    {0x35CAE0, S, CALL},            // flag_pools_copy_c0
    {0x35CAF8, S, CALL},            // flag_pools_reset
    {0x35CB1C, S, RET},
    {0x35CB2C, S, RET},
    {0x35CB38, S, RET},
    {0x35CB50, S, CALL},            // count16_sat_inc
    {0x35CB70, S, CALL},            // tally_inc_a
    {0x35CBA8, S, RET},
    {0x35CBC0, S, CALL},            // tally_inc_b_c
    {0x35CC10, S, RET},
    {0x35CC34, S, RET},
    {0x35CC68, S, CALL},            // tally_inc_d_d
    {0x35CCA8, S, RET},
    {0x35CCC8, S, RET},
    {0x35CCE0, S, CALL},            // tally_inc_global
    {0x35CD48, S, CALL},            // tally_sum_acd
    {0x35CE00, S, LOOP},            // tally_clear; reached through the alias 0x35CE38
    {0x35CE10, S, LOOP},
    {0x35CE38, S, CALL},
    {0x35CE40, S, CALL},            // cue_run
    {0x35CE50, S, RET},
    {0x35CE60, S, CALL},            // cue_present
    {0x35CE70, S, RET},
    {0x35CE80, S, CALL},            // reached only through a code pointer
    {0x35CEA8, S, RET},
    {0x35CEB8, S, RET},
    {0x35CED8, S, CALL},            // cue_value
    {0x35CEE8, S, RET},
    {0x35CEF8, S, CALL},
    {0x35CF10, S, RET},
    {0x35CF20, S, CALL},
    {0x35CF48, S, RET},
    {0x35CF58, S, RET},
    {0x35CF78, S, CALL},
    {0x35CFA0, S, RET},
    {0x35CFB0, S, RET},
    {0x35CFD0, S, CALL},
    {0x35D01C, S, RET},
    {0x35D028, S, CALL},
    {0x35D03C, S, RET},
    {0x35D048, S, CALL},
    {0x35D068, S, RET},
    {0x35D078, S, CALL},            // cue_player_reset
    {0x35D090, S, CALL},            // cue_player_stop
    {0x35D0A8, S, RET, 0x35D0A0},
    {0x35D0C8, S, CALL},            // cue_player_start
    {0x35D0E4, S, RET},
    {0x35D104, S, RET, 0x35D0FC},
    {0x35D120, S, CALL},            // cue_player_poll
    {0x35D150, S, RET, 0x35D148},
    {0x35D190, S, RET},
    {0x35D1A8, S, RET, 0x35D1A0},
    {0x35D1C8, S, CALL},
    {0x35D1E8, S, RET},
    {0x35D1F8, S, CALL},            // reached only through a code pointer
    {0x35D20C, S, RET},
    {0x35D218, S, CALL},            // reached only through a code pointer
    {0x35D22C, S, RET},
    {0x35D238, S, CALL},
    {0x35D294, S, RET},
    {0x35D2A0, S, CALL},            // reached only through a code pointer
    {0x35D2B0, S, RET},
    {0x35D2C0, S, CALL},            // reached only through a code pointer
    {0x35D2D4, S, RET},
    {0x35D2E0, S, CALL},
    {0x35D2F4, S, RET},
    {0x35D300, S, CALL},
    {0x35D318, S, RET},
    {0x35D328, S, CALL},            // reached only through a code pointer
    {0x35D33C, S, RET},
    {0x35D348, S, CALL},
    {0x35D368, S, RET},
    {0x35D3A0, S, CALL},            // cue_run_alt
    {0x35D3B0, S, RET},
    {0x35D3C0, S, CALL},            // handle_probe; reached only through a code pointer
    {0x35D3D8, S, RET},
    {0x35D3E8, S, RET},
    {0x35D408, S, CALL},            // reached only through a code pointer
    {0x35D428, S, RET},
    {0x35D438, S, RET},
    {0x35D458, S, CALL},            // spr_header_clear
    {0x35D480, S, CALL},            // spr_area_setup
    {0x35D570, S, RET},
    {0x35D588, S, CALL},            // spr_header_save
    {0x35D590, S, LOOP},
    {0x35D5BC, S, LOOP},
    {0x35D608, S, CALL},            // spr_header_restore
    {0x35D610, S, LOOP},
    {0x35D638, S, LOOP},
    {0x35D680, S, CALL},            // spr_header_address
    {0x35D698, S, CALL},            // dma_seq_reserve
    {0x35D6AC, S, LOOP},            // return-0 block, backward-branch target
    {0x35D6D0, S, CALL},            // dma_seq_reserved_area
    {0x35D6E0, S, CALL},            // dmac_suspend
    {0x35D710, S, LOOP},
    {0x35D738, S, CALL},            // dmac_resume
    {0x35D768, S, LOOP},
    {0x35D790, S, CALL},            // dma_seq_begin
    {0x35D7EC, S, RET},
    {0x35D7F8, S, RET},
    {0x35D810, S, RET},
    {0x35D818, S, RET},
    {0x35D824, S, RET},
    {0x35D84C, S, RET},
    {0x35D858, S, RET},
    {0x35D89C, S, RET},
    {0x35D8A4, S, RET},
    {0x35D8AC, S, RET},
    {0x35D8C8, S, CALL},            // mfifo_drain_wait
    {0x35D8F0, S, RET},
    {0x35D900, S, LOOP},
    {0x35D92C, S, RET},
    {0x35D958, S, LOOP},            // mfifo_end; entered by backward branches
    {0x35D980, S, RET},
    {0x35D988, S, RET},
    {0x35D9BC, S, RET},
    {0x35DA08, S, LOOP},            // mfifo_prime; reached through the alias 0x35DA70
    {0x35DA20, S, RET},
    {0x35DA34, S, RET},
    {0x35DA50, S, RET},
    {0x35DA5C, S, RET},
    {0x35DA70, S, CALL},
    {0x35DA78, S, CALL},            // dma_seq_vif1_ring
    {0x35DAC0, S, LOOP},
    {0x35DAF0, S, RET},
    {0x35DAFC, S, RET},
    {0x35DB90, S, CALL},            // dma_seq_mode2
    {0x35DBA8, S, RET},
    {0x35DBC0, S, LOOP},
    {0x35DC04, S, RET},
    {0x35DC20, S, CALL},            // dma_seq_end_vif1_ring
    {0x35DC38, S, RET},
    {0x35DC58, S, CALL},            // dma_seq_gif_ring
    {0x35DC7C, S, RET},
    {0x35DCC0, S, LOOP},
    {0x35DCFC, S, RET},
    {0x35DD08, S, RET},
    {0x35DD48, S, LOOP},
    {0x35DDB8, S, RET},
    {0x35DDE0, S, CALL},            // dma_seq_mode4
    {0x35DE08, S, LOOP},
    {0x35DE4C, S, RET},
    {0x35DE68, S, CALL},            // dma_seq_mode5
    {0x35DE90, S, LOOP},
    {0x35DED4, S, RET},
    {0x35DEF0, S, CALL},            // dma_seq_end
    {0x35DF18, S, RET},
    {0x35DF38, S, CALL},            // dma_seq_end_note
    {0x35DF48, S, RET},
    {0x35DF68, S, CALL},            // dma_seq_send_vif1a
    {0x35DFA8, S, CALL},            // dma_seq_send_vif1b
    {0x35DFF0, S, CALL},            // dma_seq_send_gif1
    {0x35E038, S, RET},
    {0x35E048, S, CALL},            // dma_seq_send_vif1c
    {0x35E0AC, S, RET},
    {0x35E0E0, S, RET},
    {0x35E0E8, S, RET},
    {0x35E100, S, CALL},            // dma_seq_send_gif2
    {0x35E154, S, RET},
    {0x35E17C, S, RET},
    {0x35E184, S, RET},
    {0x35E198, S, CALL},            // dma_seq_mode_ready
    {0x35E1C8, S, CALL},            // dma_seq_kick
    {0x35E1E8, S, LOOP},
    {0x35E20C, S, RET},
    {0x35E228, S, CALL},            // dma_seq_vif1_handler; reached only through a code pointer; DMAC handler of channel 1
    {0x35E298, S, RET},
    {0x35E2A8, S, RET},
    {0x35E2B0, S, RET},
    {0x35E2C0, S, RET},
    {0x35E2C8, S, RET},
    {0x35E2E8, S, CALL},            // dma_seq_gif_handler; reached only through a code pointer; DMAC handler of channel 2
    {0x35E338, S, RET},
    {0x35E348, S, RET},
    {0x35E358, S, RET},
    {0x35E370, S, CALL},            // spr_note_wait_channel
    {0x35E388, S, CALL},            // dmac_pcr_select
    {0x35E3B0, S, CALL},            // dmac_pcr_reset
    {0x35E3E0, S, CALL},            // spr_wait_noted_channel
    {0x35E400, S, CALL},            // dma_seq_init
    {0x35E484, S, RET},
    {0x35E4E8, S, RET},
    {0x35E4F0, S, RET},
    {0x35E504, S, RET},
    {0x35E588, S, CALL},            // dma_send_normal; reached only through a code pointer
    {0x35E5BC, S, RET},
    {0x35E600, S, CALL},            // dma_channel_busy
    {0x35E610, S, CALL},            // dma_seq_wait_idle
    {0x35E618, S, LOOP},
    {0x35E640, S, CALL},            // dma_from_spr; reached only through a code pointer
    {0x35E674, S, RET},
    {0x35E6B8, S, CALL},            // gif_send_chain_wait
    {0x35E6CC, S, RET},
    {0x35E6E0, S, LOOP},
    {0x35E728, S, LOOP},
    {0x35E758, S, CALL},            // gif_send_normal_wait; reached only through a code pointer
    {0x35E774, S, RET},
    {0x35E788, S, LOOP},
    {0x35E7D0, S, LOOP},
    {0x35E808, S, CALL},            // job_request
    {0x35E838, S, CALL},
    {0x35E848, S, RET},
    {0x35E858, S, CALL},
    {0x35E868, S, RET},
    {0x35E878, S, CALL},
    {0x35E888, S, RET},
    {0x35E898, S, CALL},
    {0x35E8A8, S, RET},
    {0x35E8B8, S, CALL},
    {0x35E8C8, S, RET},
    {0x35E8D8, S, CALL},            // job_flags_masked
    {0x35E920, S, CALL},            // job_flags
    {0x35E958, S, CALL},
    {0x35E98C, S, RET},
    {0x35E9B8, S, CALL},
    {0x35E9E4, S, RET},
    {0x35EA08, S, CALL},
    {0x35EA2C, S, RET},
    {0x35EA48, S, CALL},            // job_first_missing
    {0x35EA58, S, LOOP},
    {0x35EA80, S, CALL},            // job_found_mask
    {0x35EA90, S, CALL},            // job_result_code
    {0x35EAA0, S, RET},
    {0x35EB20, S, CALL},            // job_set_state, entered by jumps
    {0x35EB38, S, CALL},            // job_set_state, entered by jumps
    {0x35EB58, S, CALL},            // job_set_state, entered by jumps
    {0x35EB78, S, CALL},            // job_set_state, entered by jumps
    {0x35EB90, S, CALL},            // job_set_state, entered by jumps
    {0x35EBA0, S, CALL},            // block_pack
    {0x35EBCC, S, RET},
    {0x35EBE0, S, RET},
    {0x35EBF4, S, RET},
    {0x35EC08, S, RET},
    {0x35EC18, S, LOOP},
    {0x35EC50, S, LOOP},
    {0x35EC98, S, CALL},            // block_unpack
    {0x35ECC0, S, LOOP},
    {0x35ED10, S, RET},
    {0x35ED24, S, RET},
    {0x35ED38, S, RET},
    {0x35ED4C, S, RET},
    {0x35ED68, S, CALL},            // job_refresh_flags; entered by the hand-over jump of two idle states
    {0x35EDE8, S, CALL},            // job_issue, entered by a hand-over jump
    {0x35EE10, S, RET},
    {0x35EE38, S, CALL},            // job_issue, entered by a hand-over jump
    {0x35EE5C, S, RET},
    {0x35EE80, S, CALL},            // job_issue, entered by a hand-over jump
    {0x35EE98, S, RET},
    {0x35EEC0, S, CALL},            // job_issue, entered by a hand-over jump
    {0x35EEE0, S, RET},
    {0x35EF08, S, CALL},            // job_issue, entered by a hand-over jump
    {0x35EF28, S, RET},
    {0x35EF50, S, CALL},            // job_issue, entered by a hand-over jump
    {0x35EF70, S, RET, 0x35EF68},
    {0x35EF98, S, CALL},            // job_issue, entered by a hand-over jump
    {0x35EFE4, S, RET, 0x35EFDC},
    {0x35F028, S, CALL},            // job_issue, entered by a hand-over jump
    {0x35F050, S, RET},
    {0x35F080, S, CALL},            // job_issue, entered by a hand-over jump
    {0x35F0A4, S, RET, 0x35F09C},
    {0x35F0C8, S, CALL},            // job_issue, entered by a hand-over jump
    {0x35F0E4, S, RET, 0x35F0DC},
    {0x35F108, S, CALL},            // job_issue, entered by a hand-over jump
    {0x35F124, S, RET, 0x35F11C},
    {0x35F148, S, CALL},            // mem_differs
    {0x35F150, S, LOOP},
    {0x35F180, S, CALL},
    {0x35F1B0, S, RET},
    {0x35F208, S, JUMP},            // filing block (register jump)
    {0x35F220, S, JUMP},
    {0x35F228, S, JUMP},
    {0x35F230, S, JUMP},
    {0x35F298, S, JUMP},
    {0x35F2BC, S, JUMP},
    {0x35F2D8, S, CALL},            // job_state_code
    {0x35F370, S, CALL},            // job_update
    {0x35F3AC, S, RET},
    {0x35F3B8, S, RET},
    {0x35F3E4, S, JUMP},            // state block
    {0x35F40C, S, JUMP},
    {0x35F454, S, JUMP},
    {0x35F498, S, JUMP},
    {0x35F538, S, JUMP},
    {0x35F63C, S, JUMP},
    {0x35F658, S, LOOP},
    {0x35F65C, S, LOOP},
    {0x35F688, S, RET, 0x35F680},
    {0x35F6BC, S, JUMP},
    {0x35F6E8, S, LOOP},
    {0x35F6FC, S, RET, 0x35F6F4},
    {0x35F71C, S, RET},
    {0x35F738, S, RET},
    {0x35F788, S, RET},
    {0x35F7C0, S, JUMP},
    {0x35F7E0, S, LOOP},
    {0x35F800, S, LOOP},
    {0x35F818, S, RET, 0x35F810},
    {0x35F894, S, JUMP},            // state block
    {0x35F90C, S, JUMP},
    {0x35F988, S, JUMP},
    {0x35F9AC, S, JUMP},
    {0x35FA04, S, JUMP},
    {0x35FA7C, S, JUMP},
    {0x35FAF8, S, JUMP},
    {0x35FB44, S, JUMP},
    {0x35FBD0, S, JUMP},
    {0x35FBF4, S, JUMP},
    {0x35FC44, S, JUMP},
    {0x35FC90, S, JUMP},
    {0x35FD1C, S, JUMP},
    {0x35FDDC, S, JUMP},
    {0x35FEA0, S, JUMP},
    {0x35FEB0, S, JUMP},
    {0x35FECC, S, RET, 0x35FEC4},
    {0x35FEDC, S, JUMP},
    {0x35FEE4, S, RET},
    {0x35FEF4, S, RET, 0x35FEEC},
    {0x35FF18, S, RET},
    {0x35FF60, S, JUMP},
    {0x35FF8C, S, JUMP},
    {0x35FF9C, S, RET},
    {0x35FFE8, S, JUMP},
};
}  // namespace tu_entries
TU_UNIT_ENTRIES(0035c000, 406, tu_entries::e_0035c000)
TU_PIN(0035c000, 0x35C000, 1)
TU_PIN(0035c000, 0x35C238, 15)
TU_PIN(0035c000, 0x35C488, 36)
TU_PIN(0035c000, 0x35C4C0, 38)
TU_PIN(0035c000, 0x35C508, 40)
TU_PIN(0035c000, 0x35C558, 43)
TU_PIN(0035c000, 0x35C5D0, 45)
TU_PIN(0035c000, 0x35C6F0, 51)
TU_PIN(0035c000, 0x35C850, 62)
TU_PIN(0035c000, 0x35C8D0, 66)
TU_PIN(0035c000, 0x35C900, 67)
TU_PIN(0035c000, 0x35CD48, 100)
TU_PIN(0035c000, 0x35CE40, 104)
TU_PIN(0035c000, 0x35D048, 125)
TU_PIN(0035c000, 0x35D078, 127)
TU_PIN(0035c000, 0x35D090, 128)
TU_PIN(0035c000, 0x35D0C8, 130)
TU_PIN(0035c000, 0x35D120, 133)
TU_PIN(0035c000, 0x35D1C8, 137)
TU_PIN(0035c000, 0x35D2E0, 149)
TU_PIN(0035c000, 0x35D300, 151)
TU_PIN(0035c000, 0x35D480, 166)
TU_PIN(0035c000, 0x35E6B8, 276)
TU_PIN(0035c000, 0x35EA48, 303)
TU_PIN(0035c000, 0x35FFE8, 406)
