#pragma once
// The system-call stubs shared by units 0x3FC000 and 0x400000. A stub is four
// words: load v1 with the call number, SYSCALL, return through ra, an empty
// delay slot. Its third word (start + 8) is an entry of its own: a thread
// that the call switched away resumes there, and only returns.
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/kit.h"

// One stub at `start` passing `number` (negative for the interrupt forms;
// v1 is sign-extended as the load does).
#define TU_SYSCALL_STUB(start, number) \
  TU_ROUTINE(start)                    \
  TU_ENTRY(start)                      \
  ee::addiu(c, v1, zero, number);      \
  TU_SYSCALL((start) + 4)              \
  TU_JR_RA((start) + 8, )              \
  TU_ROUTINE_CLOSE
