#pragma once
// Unit 0x400000: the SIF command layer, transport and RPC client
// (0x401C40-0x40270F, 0x4029A8-0x402AC7, 0x402B58-0x402D4F) and the
// module-loading client with the head of the IOP reboot (0x403A28-0x403FFF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00400000_SIF(X)
#define ROUTINES_00400000_SIF_BIND(X)
#define ROUTINES_00400000_SIF_CALL(X)
#define ROUTINES_00400000_MODLOAD(X)
