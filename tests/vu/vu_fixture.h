/*
 * Puts the global VU1 into a known state before each test and places small programs in its micro
 * memory. SetUp overwrites what an earlier test left behind, and both loaders report the changed
 * code through vu_code_written.
 */
#pragma once
// VU1 with no-operation pairs in micro memory, zeroed data and registers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "vu/vu1.h"
#include "vu/vu_asm.h"
#include "vu/vu_memory.h"

struct Vu1Fixture : ::testing::Test {
  VuRegs& r = vu1_regs;

  void SetUp() override {
    vuasm::place(vu1_micro, 0x3FFF, 0, std::vector<vuasm::Pair>(2048, vuasm::Pair{vuasm::NOP, vuasm::NOP_L}));
    std::memset(vu1_data, 0, sizeof vu1_data);
    std::memset(&vu1_regs, 0, sizeof vu1_regs);
    // VF00 is the constant (0, 0, 0, 1.0), and the memset has just cleared its w.
    vu1_regs.vf[0][3] = 0x3F800000u;
    for (u32& w : vu_top_itop) w = 0;
    vu_code_written(1);
  }

  // Places code at `at`, followed by an E-bit pair and its delay slot.
  void load(std::vector<vuasm::Pair> code, u32 at = 0) {
    code.push_back({vuasm::NOP | vuasm::kEBit, vuasm::NOP_L});
    code.push_back({vuasm::NOP, vuasm::NOP_L});
    load_raw(code, at);
  }
  // Adds no ending, so the code must bring its own E bit.
  void load_raw(const std::vector<vuasm::Pair>& code, u32 at = 0) {
    vuasm::place(vu1_micro, 0x3FFF, at, code);
    vu_code_written(1);
  }

  void set_vf(u32 n, u32 x, u32 y, u32 z, u32 w) {
    r.vf[n][0] = x;
    r.vf[n][1] = y;
    r.vf[n][2] = z;
    r.vf[n][3] = w;
  }
  void set_vf(u32 n, float x, float y, float z, float w) {
    set_vf(n, vuasm::fbits(x), vuasm::fbits(y), vuasm::fbits(z), vuasm::fbits(w));
  }
  // Wraps at 1024 quadwords: 1025 gives quadword 1.
  u32* qword(u32 q) { return reinterpret_cast<u32*>(vu1_data + 16 * (q & 1023)); }
};
