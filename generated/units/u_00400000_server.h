#pragma once
// Unit 0x400000: the EE side of RPC servers (0x402710-0x4029A7,
// 0x402AC8-0x402B57, 0x402D50-0x4031CF) and the file I/O client
// (0x4031D0-0x403A27).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00400000_SERVER_A(X)
#define ROUTINES_00400000_SERVER_B(X)
#define ROUTINES_00400000_SERVER_C(X)
