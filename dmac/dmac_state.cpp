// The "dmac" save-state section.
#include <initializer_list>

#include "dmac/dmac.h"
#include "dmac/dmac_internal.h"
#include "state/stream.h"

using namespace dmac_detail;

namespace {

// Seven 32-bit words fill bytes 0 to 27, three flags take 28 to 30, and byte 31 is written as
// zero.
constexpr u32 kRecordBytes = 32;

// Shifting fixes the order as little-endian on any host: 0x12345678 is stored as 78 56 34 12.
void put32(u8* p, u32 v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<u8>(v >> (8 * i));
}

u32 get32(const u8* p) {
  return u32{p[0]} | (u32{p[1]} << 8) | (u32{p[2]} << 16) | (u32{p[3]} << 24);
}

// Saving and loading both index this list, so its order is the stored layout; `i` must stay below
// 7.
u32* record_words(DmaChannel& c, u32 i) {
  u32* const w[7] = {&c.chcr, &c.madr, &c.qwc, &c.tadr, &c.asr0, &c.asr1, &c.sadr};
  return w[i];
}

// The drain is stopped at the producer: its next tag, or the rest of its
// block, is where channel 8 will write next.
bool drain_waits() {
  const u32 d = drain_channel();
  if (!mfifo_active() || d == kChannels) return false;
  const DmaChannel& c = channels[d];
  if (!(c.chcr & kChcrStr) || c.paused) return false;
  const u32 producer = ctrl.rbor | (ctrl.rbsr & channels[8].madr);
  if (c.qwc == 0) return (ctrl.rbor | (ctrl.rbsr & c.tadr)) == producer;
  if (!in_ring(c.madr)) return false;
  // The mask keeps the distance right across the ring's end: with rbsr 0x3FF0, a producer at madr
  // gives 0 and waits, while one 16 bytes behind gives 0x3FF0 and does not.
  return (ctrl.rbsr & (producer - c.madr)) < 16;
}

}  // namespace

void dmac_serialize(ps2::state::Stream& s) {
  s.section("dmac");
  u8 block[kChannels * kRecordBytes] = {};
  if (s.writing) {
    for (u32 ch = 0; ch < kChannels; ++ch) {
      u8* r = block + ch * kRecordBytes;
      for (u32 i = 0; i < 7; ++i) put32(r + 4 * i, *record_words(channels[ch], i));
      r[28] = channels[ch].paused;
      r[29] = channels[ch].end_on_resume;
      r[30] = channels[ch].last_tag;
      r[31] = 0;
    }
  }
  s.io(block, sizeof block);
  if (!s.writing) {
    for (u32 ch = 0; ch < kChannels; ++ch) {
      const u8* r = block + ch * kRecordBytes;
      for (u32 i = 0; i < 7; ++i) *record_words(channels[ch], i) = get32(r + 4 * i);
      channels[ch].paused = r[28];
      channels[ch].end_on_resume = r[29];
      channels[ch].last_tag = r[30];
    }
  }
  for (u32* w : {&ctrl.ctrl, &ctrl.pcr, &ctrl.sqwc, &ctrl.rbsr, &ctrl.rbor, &ctrl.stadr, &ctrl.spare}) s.u32v(*w);
  // Has to come last: drain_waits() reads both the channel records and the controller words, which
  // a load has only now restored.
  if (!s.writing) mfifo_waiting = drain_waits();
}
