#include "dmac/dmac.h"

namespace {

constexpr u32 kFirst = 0x10008000;
constexpr u32 kLast = 0x1000E06F;
constexpr u32 kChcrStr = 1u << 8;

constexpr u32 kChannelBase[10] = {0x10008000, 0x10009000, 0x1000A000, 0x1000B000, 0x1000B400,
                                  0x1000C000, 0x1000C400, 0x1000C800, 0x1000D000, 0x1000D400};

// Register offsets within a channel, in the order of Channel's fields.
constexpr u32 kChannelOffset[7] = {0x00, 0x10, 0x20, 0x30, 0x40, 0x50, 0x80};
constexpr u32 kChcr = 0;  // index of CHCR in the list above

// D_CTRL, D_PCR, D_SQWC, D_RBSR, D_RBOR, D_STADR; D_STAT (0x1000E010) is not here.
constexpr u32 kGlobalAddr[6] = {0x1000E000, 0x1000E020, 0x1000E030,
                                0x1000E040, 0x1000E050, 0x1000E060};

struct Channel {
  u32 reg[7];  // CHCR, MADR, QWC, TADR, ASR0, ASR1, SADR
};

Channel channels[10];
u32 globals[6];

// The storage of a named register, or nullptr for the rest of the range.
u32* find(u32 addr) {
  for (u32 c = 0; c < 10; ++c)
    for (u32 r = 0; r < 7; ++r)
      if (addr == kChannelBase[c] + kChannelOffset[r]) return &channels[c].reg[r];
  for (u32 g = 0; g < 6; ++g)
    if (addr == kGlobalAddr[g]) return &globals[g];
  return nullptr;
}

bool is_chcr(u32 addr) {
  for (u32 base : kChannelBase)
    if (addr == base + kChannelOffset[kChcr]) return true;
  return false;
}

}  // namespace

void dmac_reset() {
  for (Channel& c : channels) c = Channel{};
  for (u32& g : globals) g = 0;
}

bool dmac_is_reg(u32 addr) { return addr >= kFirst && addr <= kLast; }

u32 dmac_read_reg(u32 addr) {
  const u32* r = find(addr);
  return r ? *r : 0;
}

void dmac_write_reg(u32 addr, u32 value) {
  u32* r = find(addr);
  if (!r) return;
  // The transfer is over before the store returns, so STR never stays set.
  *r = is_chcr(addr) ? value & ~kChcrStr : value;
}
