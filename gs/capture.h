#pragma once
// Draw capture, the VRAM dump and the end-of-run GS report: tools for the
// renderer's maintainers, fed by primitive kicks, TRXDIR writes and vblanks.
#include <string>

#include "gs/regs.h"

namespace ps2::gs {

// PS2_CAPTURE="first,dir[,count]": true while the frame counter is inside the
// window; opens "draws.tsv" on the first true answer.
bool capture_active();
// A kicked primitive of `n` vertices, with the registers it was drawn with.
void capture_draw(const Regs& r, u32 n);
// A TRXDIR write.
void capture_transfer(u64 trxdir);
// A vertical blank start; the first one after the window closes the capture.
void capture_vblank();
// Dumps the frame buffer `frame` (FBP, FBW, PSM as in FRAME), `rows` high.
void capture_image(u64 frame, i64 rows, const char* reason);
// Writes the pending draw's line.
void capture_write_draw();

// PS2_DUMP_VRAM's text: "bp,bw,psm,width,height,path" (bp in hex); nothing
// with fewer fields, a side above 2048 or an unopenable file.
void dump_vram(const char* text);
// The end-of-run GS report.
void report_stats();

}  // namespace ps2::gs
