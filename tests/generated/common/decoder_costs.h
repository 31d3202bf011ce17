#pragma once
// What the MPEG decoder's shared routines charge, for the tests that count
// the cycles of the routines calling them. The descriptions state no
// charges, so each follows from the placed layout of its unit (one cycle a
// word on the path taken, delay slots included), with the IPU answering at
// once (one poll in each wait). The print routines are recording stubs and
// charge nothing.
#include "runtime/types.h"

namespace u11_costs {

// The bit-stream layer of unit 0x3FC000: wait ready (0x3FD548), wait for
// the result (0x3FD5F0), send a command (0x3FD518), VDEC (0x3FD6A0).
inline constexpr u64 kWaitReady = 21, kWaitResult = 16, kSend = 9, kVlc = 50;

// get bits (0x3FDA78): from the cache; refilled first because the class
// word is set (the first read of a run, or the first after a SETIQ); refilled
// because the cache holds too few bits.
inline constexpr u64 kGetCached = 73, kGetStale = 96, kGetShort = 100;
// show bits (0x3FD840) likewise; skip bits (0x3FD970, an FDEC that reloads
// the cache).
inline constexpr u64 kShowCached = 33, kShowStale = 62, kShowShort = 65, kSkip = 53;
// A dmvector (0x3FC4F0): 7 words around its VDEC. The output wait
// (0x3FC320) with nothing for channel 3 to take: 45 words around the ready
// wait (the resync and the ECD test).
inline constexpr u64 kDmvector = 7 + kVlc, kWaitOutputIdle = 45 + kWaitReady;

// The IPU context's save (0x3FF928, one poll of the output FIFO) and
// restore (0x3FF9F0, channel 4 restarted) that event handlers reach.
inline constexpr u64 kSaveStream = 38, kRestoreStream = 52;

// The next start code (0x3FDBF0): 20 words, the wait and one show from a
// byte edge with the prefix there at once; off the edge a skip to it first;
// each byte passed over another 6 words, a skip and a show.
constexpr u64 start_code_cycles(bool aligned, u64 bytes_passed, u64 first_show = kShowCached) {
  return 20 + kWaitReady + (aligned ? 0 : 4 + kSkip) + first_show + bytes_passed * (6 + kSkip + kShowCached);
}

// Unit 0x3F8000's context routines: a post to a context without a handler
// for the event (0x3F9320), with one 18 and the handler's own; a report
// (0x3F9B50) printed for a context without an event-0 handler, or before
// any context, or posted to the event-0 handler (19 and the post, the
// handler's own on top); the formatted report (0x3F9B20) around one.
inline constexpr u64 kPostUnhandled = 15, kPostHandled = 18, kReport = 21, kReportNoContext = 15,
                     kReportPosted = 19 + kPostHandled, kFormatReport = 11 + kReport,
                     kFormatReportNoContext = 11 + kReportNoContext;

// The output side of unit 0x3FC000: the timing (0x3FEE20) with no
// interpolation and nothing pending (22 to the stamp choice, 36 to the end);
// the size check (0x3FEB28) of a picture that fits, without a height limit.
inline constexpr u64 kTimingPlain = 18 + 4 + 4 + 32, kSizeFits = 22;

}  // namespace u11_costs
