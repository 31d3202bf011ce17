#pragma once
// Unit 0x400000: the SIF command layer, transport and RPC client
// (0x401C40-0x40270F, 0x4029A8-0x402AC7, 0x402B58-0x402D4F) and the
// module-loading client with the head of the IOP reboot (0x403A28-0x403FFF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00400000_SIF(X)                                   \
  X(0x401C40, 0x401C60) /* guest_sif_cmd_sreg_handler */          \
  X(0x401C60, 0x401C70) /* guest_sif_cmd_change_addr_handler */   \
  X(0x401C70, 0x401CB8) /* guest_sif_get_sreg */                  \
  X(0x401CB8, 0x401F30) /* guest_sif_cmd_init */                  \
  X(0x401F30, 0x401F58) /* guest_sif_cmd_exit */                  \
  X(0x401F58, 0x401F88) /* guest_sif_set_cmd_table */             \
  X(0x401F88, 0x401FE0) /* guest_sif_add_cmd_handler */           \
  X(0x401FE0, 0x402120) /* guest_sif_send_cmd_core */             \
  X(0x402120, 0x402160) /* guest_sif_send_cmd */                  \
  X(0x402160, 0x4021A0) /* guest_sif_isend_cmd */                 \
  X(0x4021A0, 0x4022C0) /* guest_sif_cmd_dma_handler */           \
  X(0x4022C0, 0x402370) /* guest_dcache_range */                  \
  X(0x402370, 0x402500) /* guest_sif_rpc_init */                  \
  X(0x402500, 0x402528) /* guest_sif_rpc_exit */                  \
  X(0x402528, 0x4025D0) /* guest_sif_rpc_alloc_packet */          \
  X(0x4025D0, 0x4025F0) /* guest_sif_rpc_free_packet */           \
  X(0x4025F0, 0x402620) /* guest_sif_rpc_next_reply_packet */     \
  X(0x402620, 0x402660) /* guest_sif_rpc_reply_packet_at */       \
  X(0x402660, 0x402710) /* guest_sif_rpc_end_handler */
#define ROUTINES_00400000_SIF_BIND(X) X(0x4029A8, 0x402AC8) /* guest_sif_rpc_bind */
#define ROUTINES_00400000_SIF_CALL(X)                \
  X(0x402B58, 0x402D10) /* guest_sif_rpc_call */    \
  X(0x402D10, 0x402D50) /* guest_sif_rpc_busy */
#define ROUTINES_00400000_MODLOAD(X)                          \
  X(0x403A28, 0x403AE8) /* guest_loadfile_init */            \
  X(0x403AE8, 0x403CC8) /* guest_loadfile_request */         \
  X(0x403CC8, 0x403CE8) /* guest_loadfile_load_module */     \
  X(0x403CE8, 0x403DD8) /* guest_loadfile_request_names */   \
  X(0x403DD8, 0x403E20) /* guest_loadfile_load_names */      \
  X(0x403E20, 0x403F10) /* guest_loadfile_get_value */       \
  X(0x403F10, 0x403FF0) /* guest_loadfile_set_value */       \
  X(0x403FF0, 0x404000) /* guest_sif_iop_reboot, on into unit 0x404000 */

namespace tu_00400000_sif_layout {
// The stated values are the entries, the ranges, the frames and the order of
// the calls. The instruction layout between them is placed: which call each
// return point follows, the words with no effect (nops) and the words no path
// reaches; every block charge follows from it (delay slots counted).
[[maybe_unused]] inline constexpr kit::PlacedLayout kSifPlacedLayout[] = {
    {0x401C40, "sreg_handler 7 words, change_addr 3, get_sreg 6 (0x401C88-0x401CB4 unreached)"},
    {0x401CB8, "cmd_init: JALs 0x401DDC FlushCache, 0x401E1C SifSetDChain, 0x401E30 AddDmacHandler, 0x401E40 "
               "enable_dmac_locked, 0x401E4C SifGetReg(0x80000000), 0x401EA8 SifGetReg(4) (the poll, mask in "
               "s1), 0x401EBC SifGetReg(2), 0x401ECC and 0x401EDC SifSetReg; jumps to the sender at 0x401EA0 and "
               "0x401F28; nops 0x401CD4, 0x401D38-0x401D5C, 0x401D7C-0x401D8C, 0x401DC0-0x401DD8, "
               "0x401E14-0x401E18, 0x401E94-0x401E9C, 0x401F20-0x401F24"},
    {0x401F30, "cmd_exit JAL 0x401F38, jump 0x401F50; set_cmd_table 6 words; add_cmd_handler 11 (nop 0x401F9C, "
               "0x401FB4 on unreached)"},
    {0x401FE0, "send_cmd_core: JALs 0x402068 walk of the extra block, 0x4020D0 walk of the packet, 0x4020E4 "
               "-119, 0x4020F4 119; nops 0x4020B4-0x4020CC; send_cmd/isend_cmd JAL at +0x28 (nops +0x20, +0x24, "
               "+0x3C unreached)"},
    {0x4021A0, "dma_handler: JALs 0x402214 -120, JALRs 0x402260 (system) and 0x40229C (user); nops "
               "0x4021E4-0x4021F4, 0x402210, 0x4022A4; copies at most 7 quadwords"},
    {0x4022C0, "dcache_range: nops 0x4022F0, 0x402304, 0x402310; returns at 0x402340 (0x402348-0x40236C "
               "unreached)"},
    {0x402370, "rpc_init: JALs 0x402394 cmd_init, 0x40242C/0x402444/0x40245C/0x402474 add_cmd_handler, 0x402484 "
               "SifGetReg, 0x4024B0 the announcement, 0x4024B8 get_sreg (the poll); jump 0x4024E0 SifSetReg; "
               "nops 0x402400-0x402418"},
    {0x402500, "rpc_exit JAL 0x402508 (0x402524 unreached); alloc_packet nops 0x40252C, 0x40255C-0x402564; "
               "free_packet 6 words; next_reply 10 words without a divide guard "
               "(0x402618-0x40261C unreached); reply_packet_at JAL 0x40263C"},
    {0x402660, "end_handler: JALR 0x4026B4 end function, JALs 0x4026EC iSignalSema, 0x4026F4 free_packet; nops "
               "0x4026BC, 0x4026CC-0x4026E8"},
    {0x4029A8, "bind: JALs 0x4029D8 alloc, 0x402A18 CreateSema, 0x402A48 send (waiting), 0x402A58 WaitSema, "
               "0x402A60 DeleteSema, 0x402A90 send (not waiting); 0x402AC4 unreached"},
    {0x402B58, "call: JALs 0x402BA8 alloc, 0x402C04 and 0x402C1C walks, 0x402C64 send (not waiting), 0x402C84 "
               "CreateSema, 0x402CB8 send (waiting), 0x402CC8 WaitSema, 0x402CD0 DeleteSema; nops "
               "0x402C5C-0x402C60, 0x402C78 (a delay slot); 0x402D0C unreached; busy 10 words (0x402D38 on "
               "unreached)"},
    {0x403A28, "loadfile_init: JAL 0x403A5C bind; nops 0x403A80-0x403A8C; request: JALs 0x403B0C init, 0x403B30 "
               "copy_string_n, 0x403C50 copy_memory, 0x403C90 call; nops 0x403B2C, 0x403BFC, 0x403C88-0x403C8C; "
               "0x403AC4-0x403AE4, 0x403B98-0x403BCC and 0x403C10-0x403C3C unreached; after the call's return point "
                "0x403C98 the answer, the sign test and the restores take 13 instructions for the 12 words to the "
                "routine's end: the good answer's move has no word of its own and both paths are charged 12"},
    {0x403CC8, "load_module JAL 0x403CD0, load_names JAL 0x403DE0; request_names JALs 0x403D10 init, 0x403D38 "
               "and 0x403D4C copy_string_n, 0x403D7C call, nop 0x403D34, 0x403D9C reached by no path; get_value "
               "JALs 0x403E40, 0x403E90 (0x403EF0 on unreached); set_value JALs 0x403F2C, 0x403FB8, nops 0x403FB0-0x403FB4, 0x403FE8-0x403FEC unreached"},
    {0x403FF0, "iop_reboot head: 4 words, running on into unit 0x404000 at its first entry"},
};
}  // namespace tu_00400000_sif_layout
