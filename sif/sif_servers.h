#pragma once
// The native RPC servers loadfile (0x80000006), fileio (0x80000001) and
// iopheap (0x80000003).
#include <vector>

#include "runtime/types.h"

namespace ps2::sif {

inline constexpr u32 kFileioServer = 0x80000001;
inline constexpr u32 kIopheapServer = 0x80000003;
inline constexpr u32 kLoadfileServer = 0x80000006;

// Registers the three servers, in the order loadfile, fileio, iopheap.
void install_servers();

// The asynchronous fileio reply: header and body at `fileio_reply_buffer`
// (when set), then the 0x80000011 notice in any case.
void fileio_async_reply(u32 block, u32 fno, const std::vector<u32>& body);

}  // namespace ps2::sif
