/*
 * Lists the ranges of the EE-side RPC server routines and the file I/O client, with the word
 * counts of their paths. Three lists are needed because the bind and call routines of the RPC
 * client, listed in the SIF header, lie between them; ROUTINES in u_00400000.cpp interleaves the
 * two families. On the server side, the call handler queues a request, and the server loop looks
 * one up and serves it. The file routines work on descriptor slots. Nothing is included here, so
 * kit::PlacedLayout must already be declared when this header is read; u_00400000.cpp includes the
 * console header earlier.
 */
#pragma once
// Unit 0x400000: the EE side of RPC servers (0x402710-0x4029A7,
// 0x402AC8-0x402B57, 0x402D50-0x4031CF) and the file I/O client
// (0x4031D0-0x403A27).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00400000_SERVER_A(X)                             \
  X(0x402710, 0x402770) /* guest_sif_rpc_get_data_handler */     \
  X(0x4028A8, 0x4028F8) /* guest_sif_rpc_find_server */          \
  X(0x4028F8, 0x4029A8) /* guest_sif_rpc_bind_handler */
// A list of its own, since guest_sif_rpc_bind ends at its start, 0x402AC8, and guest_sif_rpc_call
// begins at its end, 0x402B58. ROUTINES therefore has to name it between the SIF_BIND and SIF_CALL
// lists to stay in address order. The 36 words are 5 + 2 + 2 + 20 + 3 + 2 + 2, but one run takes
// one list branch and one exit: a request put on an empty list that also wakes the thread costs 5
// + 2 + 20 + 3 + 2 = 32.
#define ROUTINES_00400000_SERVER_B(X) X(0x402AC8, 0x402B58) /* guest_sif_rpc_call_handler */
// An end marks where the range stops, not the last instruction reached:
// guest_sif_rpc_register_server spans 102 words, but 35 hold its layout and the 67 from 0x402E54
// to 0x402F5C are unreached. The queue, registration, request and slot-allocation routines first
// loop on DI until interrupts are off, so a handler cannot change a list halfway through their
// update. guest_fio_open runs the init and takes a slot, while close, lseek, read, write and
// status begin with guest_fio_slot and check its result before going on. guest_fio_read_end copies
// the head and tail bytes of a read separately, testing each part first.
#define ROUTINES_00400000_SERVER_C(X)                             \
  X(0x402D50, 0x402DC8) /* guest_sif_rpc_add_queue */            \
  X(0x402DC8, 0x402F60) /* guest_sif_rpc_register_server */      \
  X(0x402F60, 0x402FB0) /* guest_sif_rpc_next_request */         \
  X(0x402FB0, 0x403190) /* guest_sif_rpc_serve_request */        \
  X(0x403190, 0x4031D0) /* guest_sif_rpc_server_loop */          \
  X(0x4031D0, 0x403240) /* guest_fio_alloc_slot */               \
  X(0x403240, 0x403268) /* guest_fio_slot */                     \
  X(0x403268, 0x403350) /* guest_fio_init */                     \
  X(0x403350, 0x403360) /* guest_fio_reset */                    \
  X(0x403360, 0x4034B8) /* guest_fio_open */                     \
  X(0x4034B8, 0x403570) /* guest_fio_close */                    \
  X(0x403570, 0x403650) /* guest_fio_lseek */                    \
  X(0x403650, 0x4036E0) /* guest_fio_read_end */                 \
  X(0x4036E0, 0x403810) /* guest_fio_read */                     \
  X(0x403810, 0x403990) /* guest_fio_write */                    \
  X(0x403990, 0x403A28) /* guest_fio_status */

namespace tu_00400000_server_layout {
// The stated values are the entries, the ranges, the frames and the call
// order; the instruction layout between them is placed (words counted with
// their delay slots) and every block charge follows from it.
[[maybe_unused]] inline constexpr kit::PlacedLayout kServerPlacedLayout[] = {
    {0x402710, "get_data_handler: 6 with the reply-packet JAL, 18 to the jump into isend_cmd (its delay slot "
               "included); 0x402770-0x4028A7 no code"},
    {0x4028A8, "find_server: 3 + 1 to the queue head, 3 + 1 a queue, 3 + 3 a server, 3 the next queue, 1 + 2 "
               "closing"},
    {0x4028F8, "bind_handler: 9 with the reply-packet JAL, 11 with the lookup JAL, 2 the test, 5 found or 2 not, "
               "13 to the jump into isend_cmd; 0x4029A0-0x4029A4 unreached"},
    {0x402AC8, "call_handler: 5 to the list test, 2 (empty list) or 2 (append), 20 the copies and the thread "
               "test, 3 the busy test, 2 the jump to iwakeup_thread or 2 the return"},
    {0x402D50, "add_queue: 2 to the DI head, 6 a DI pass, 11 the stores and the first-queue test, 1 + 3 a link, "
               "1 + 3 closing; 0x402DBC-0x402DC4 unreached"},
    {0x402DC8, "register_server: 2 to the DI head, 6 a DI pass, 11 the stores and the first-server test, 7 nops "
               "to the link head, 3 a link, 3 + 3 closing; 0x402E54-0x402F5C unreached"},
    {0x402F60, "next_request: 2 to the DI head, 6 a DI pass, 3 the test, 2 (empty) or 3 (taken), 3 closing"},
    {0x402FB0, "serve_request: 14 with the server's JALR, 6 + 2 the receive-buffer walk, 2 + 2 the answer walk, "
               "4 to the DI head, 6 a DI pass, 4 + 2 + 2 or 4 + 2 the packet choice, 10 to the mode test, 8 + 2 a "
               "send pass, 2 the jump out; 6 + 7 + 13 to the SifSetDma head, 2 a SifSetDma JAL, 2 + 4 the "
               "counter set-up, 3 a wait step, 2 back; 8 closing; 0x40315C-0x403164, 0x403188-0x40318C "
               "unreached"},
    {0x403190, "server_loop: 6 to the first lookup, 2 each JAL, 2 the test, 2 back"},
    {0x4031D0, "alloc_slot: 2 to the DI head, 6 a DI pass, 8 to the scan head, 3 + 3 a slot, 3 + 3 (all taken) "
               "or 3 (one taken) closing"},
    {0x403240, "fio_slot: 3 the bounds test, 4 the address, 2 the return; 0x403264 unreached"},
    {0x403268, "fio_init: 6 with the rpc_init JAL, 2 to the bind, 4 the counter set-up, 3 a wait step, 1 + 9 with "
               "the bind JAL, 2 + 3 the tests, 8 + 11 the slot stores with the cache JAL (unrolled; 0x403300 the "
               "eighth store), 4 + 5 closing"},
    {0x403350, "fio_reset: 4"},
    {0x403360, "fio_open: 13 + 2 + 2 with the init JAL, 2 with alloc_slot, 3 the test, 8 to the copy head, 6 + 4 a "
               "byte, 2 the overflow, 18 with the call, 2 + 4 + 2 the answer, 8 the descriptor, 8 closing; "
               "0x4034B0-0x4034B4 unreached"},
    {0x4034B8, "fio_close: 9 with fio_slot, 5 + 2 + 3 the checks, 15 with the call, 2 + 3 the answer, 7 closing"},
    {0x403570, "fio_lseek: 12 with fio_slot, 5 + 2 + 3 the checks, 18 with the call, 2 + 2 + 4 the answer, 8 "
               "closing"},
    {0x403650, "fio_read_end: 5 the head test, 5 to its copy head, 8 a head byte, 2 + 3 the tail test, 3 to its "
               "copy head, 8 a tail byte, 2 closing"},
    {0x4036E0, "fio_read: 13 with fio_slot, 5 + 2 + 3 the checks, 13 + 2 to the buffer walk, 2 the walk, 3 + 4 the "
               "record and request walks, 12 with the call, 2 + 2 + 2 the answer, 9 closing; 0x403808-0x40380C "
               "unreached"},
    {0x403810, "fio_write: 16 with fio_slot, 5 + 2 + 3 the checks, 3 + 4 the alignment test, 3 the head count, 8 + "
               "5 to the walk, 2 the walk, 5 + 2 to the copy head, 8 a byte, 10 with the call, 2 + 2 + 4 the "
               "answer, 11 closing; 0x40398C unreached"},
    {0x403990, "fio_status: 7 with fio_slot, 5 + 2 + 3 + 2 the checks, 5 with the busy JAL, 5 the store, 3 + 1 "
               "the answer, 5 closing"},
};
}  // namespace tu_00400000_server_layout
