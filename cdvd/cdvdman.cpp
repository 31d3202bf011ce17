/*
 * Provides the IOP's disc library as host functions that take their arguments from guest registers
 * and leave the result in v0. A read has two halves: cd_read sets busy and schedules an event,
 * then cdvd_read_event copies the sectors to IOP RAM, clears busy, wakes the threads blocked in
 * cd_sync and calls the guest's callback. g_cdvd holds the state between the two. File searches
 * and module loads skip this path and ask the disc image directly. install_cdvd has to run before
 * guest code uses the library, as it also binds the event handler.
 */
#include "cdvd/cdvdman.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <span>

#include "disc/image.h"
#include "iop/bus.h"
#include "iop/clock.h"
#include "iop/cpu.h"
#include "iop/guest_call.h"
#include "iop/hle.h"
#include "iop/kernel/console.h"
#include "iop/kernel/kernel.h"
#include "iop/threads.h"
#include "iop/trace.h"
#include "state/stream.h"

using ps2::iop::Cpu;
using ps2::iop::kA0;
using ps2::iop::kA1;
using ps2::iop::kA2;
using ps2::iop::kV0;

namespace {

CdvdState g_cdvd;
CdvdClockSource g_clock = nullptr;

// Sectors moved through the host buffer at a time: a guest count is not
// trusted with an allocation of its size.
constexpr u32 kChunkSectors = 512;

u32 bcd(int v) { return static_cast<u32>((v / 10) << 4 | (v % 10)); }

struct Utc {
  int year, month, day, hour, minute, second;  // month 1-12
};

// Proleptic Gregorian calendar of a time in seconds since 1970 (UTC).
Utc utc_of(std::time_t t) {
  const long long secs = static_cast<long long>(t);
  long long days = secs / 86400;
  long long rem = secs % 86400;
  // Division rounds toward zero, so times before 1970 are corrected here: -1 gives day 0 and
  // remainder -1, which become day -1 and 86399, or 23:59:59 on 31 December 1969.
  if (rem < 0) {
    rem += 86400;
    --days;
  }
  // Days now count from 1 March of year 0, which puts the leap day at the end of a year. Eras of
  // 400 years have 146097 days each: time 0 is day 719468, or day 135080 of era 4.
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const long long doe = days - era * 146097;
  // The corrections take out the leap days before the division: day 135080 gives (135080 - 92 + 3
  // - 0) / 365 = year 369 of the era.
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0, and five of them span 153 days. Day 306 gives month 10 and day
  // 1, which is 1 January.
  const long long mp = (5 * doy + 2) / 153;
  const long long d = doy - (153 * mp + 2) / 5 + 1;
  const long long m = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year, so they need 1 more: 369 + 1600 + 1 = 1970.
  const long long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  return Utc{static_cast<int>(y), static_cast<int>(m), static_cast<int>(d), static_cast<int>(rem / 3600),
             static_cast<int>(rem / 60 % 60), static_cast<int>(rem % 60)};
}

void cd_read(Cpu& c) {
  const u32 lsn = c.gpr[kA0], count = c.gpr[kA1], dst = c.gpr[kA2];
  if (ps2::iop::trace_iop_hle())
    std::fprintf(stderr, "[cdvd] read lsn %u count %u to 0x%08X\n", lsn, count, dst);
  // Only one read may be in flight; a second is refused with 0 and leaves the first untouched.
  if (g_cdvd.busy) {
    c.gpr[kV0] = 0;
    return;
  }
  g_cdvd.busy = true;
  g_cdvd.error = 0;
  ps2::disc::ready(lsn, count);
  iop_schedule_event(iop_now() + cdvd_read_delay(count), IopEventArgs{kIopEventCdvdRead, lsn, count, dst, 0});
  c.gpr[kV0] = 1;
}

void cd_sync(Cpu& c) {
  const u32 mode = c.gpr[kA0];
  // Modes 1 and 0x11 poll; the other modes wait.
  if ((mode | 0x10) == 0x11) {
    c.gpr[kV0] = g_cdvd.busy ? 1 : 0;
    return;
  }
  // Set before the thread blocks. Without a current thread there is nothing to block, and the call
  // returns 0 even during a read.
  c.gpr[kV0] = 0;
  IopThread* t = iop_current_thread();
  if (!g_cdvd.busy || t == nullptr) return;
  // The id is kept rather than the pointer, so a thread that is gone by completion is skipped and
  // the list can be saved.
  g_cdvd.sync_waiters.push_back(t->id);
  iop_block(c, kIopWaitModule, 0);
}

void cd_search_file(Cpu& c) {
  const std::string name = iop_read_string(c.gpr[kA1], 256);
  const std::optional<ps2::disc::File> f = ps2::disc::lookup(name);
  if (!f) {
    c.gpr[kV0] = 0;
    return;
  }
  const u32 rec = c.gpr[kA0];
  iop_write32(rec + 0, f->lsn);
  iop_write32(rec + 4, f->size);
  const std::size_t slash = name.find_last_of("\\/");
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  // The name stays as the guest wrote it, version included: \DIR\FILE.BIN;1 stores FILE.BIN;1.
  // Shorter names are padded with zeros; one of 16 bytes or more leaves no terminator.
  for (u32 j = 0; j < 16; ++j) iop_write8(rec + 8 + j, j < base.size() ? static_cast<u8>(base[j]) : 0);
  c.gpr[kV0] = 1;
}

void cd_layer_search_file(Cpu& c) {
  const std::optional<ps2::disc::File> f = ps2::disc::lookup(iop_read_string(c.gpr[kA1], 256));
  if (!f) {
    c.gpr[kV0] = 0;
    return;
  }
  iop_write32(c.gpr[kA0] + 0, f->lsn);
  iop_write32(c.gpr[kA0] + 4, f->size);
  c.gpr[kV0] = 1;
}

void cd_read_clock(Cpu& c) {
  const Utc u = utc_of(g_clock ? g_clock() : std::time(nullptr));
  const u32 rec = c.gpr[kA0];
  // Japan's time of day on the UTC date, as the console's clock keeps it.
  const u32 bytes[8] = {0, bcd(u.second), bcd(u.minute), bcd((u.hour + 9) % 24), 0,
                        bcd(u.day),     bcd(u.month),  bcd(((u.year % 100) + 100) % 100)};
  for (u32 i = 0; i < 8; ++i) iop_write8(rec + i, bytes[i]);
  c.gpr[kV0] = 1;
}

void answer(Cpu& c, u32 v) { c.gpr[kV0] = v; }

}  // namespace

CdvdState& cdvd_state() { return g_cdvd; }

void cdvd_set_clock_source(CdvdClockSource source) { g_clock = source; }

u64 cdvd_read_delay(u32 sectors) { return iop_usec_to_cycles(400) + u64{sectors} * iop_usec_to_cycles(250); }

void cdvd_read_event(const IopEventArgs& args) {
  const u32 lsn = args.a, count = args.b, dst = args.c;
  // Until the disc is ready busy stays set, so new reads are refused and waiters stay blocked
  // across the retries.
  if (!ps2::disc::ready(lsn, count)) {
    iop_schedule_event(iop_now() + iop_usec_to_cycles(1000), args);
    return;
  }
  std::vector<u8> buf;
  u32 at = dst;
  for (u32 done = 0; done < count;) {
    // 1200 sectors go as 512, 512 and 176. The buffer is zeroed for each chunk, so a failed read
    // writes zeros.
    const u32 n = std::min(count - done, kChunkSectors);
    buf.assign(std::size_t{n} * ps2::disc::kSectorSize, 0);
    ps2::disc::read_sectors(lsn + done, n, buf.data());
    for (const u8 b : buf) iop_write8(at++, b);
    done += n;
  }
  // Cleared before the waiters wake and the callback runs, so that they can start the next read.
  g_cdvd.busy = false;
  if (!g_cdvd.sync_waiters.empty()) {
    for (const i32 id : g_cdvd.sync_waiters)
      if (IopThread* t = iop_find_thread(id)) iop_wake(*t, 0);
    iop_request_reschedule();
    g_cdvd.sync_waiters.clear();
  }
  if (g_cdvd.callback != 0) iop_call_guest(g_cdvd.callback, 1, 0, 0, 0);
}

std::vector<u8> cdvd_read_file(const std::string& path) {
  const std::optional<ps2::disc::File> f = ps2::disc::lookup(path);
  if (!f || f->directory) return {};
  // A recorded size the image cannot hold is cut to what it has: a damaged
  // record must not size the buffer.
  const u64 start = u64{f->lsn} * ps2::disc::kSectorSize;
  // A start at or past the image's end gives 0 instead of letting the unsigned subtraction wrap.
  const u64 have = start < ps2::disc::image_size() ? ps2::disc::image_size() - start : 0;
  const u64 keep = std::min<u64>(f->size, have);
  const u32 sectors = static_cast<u32>((keep + ps2::disc::kSectorSize - 1) / ps2::disc::kSectorSize);
  std::vector<u8> out(std::size_t{sectors} * ps2::disc::kSectorSize, 0);
  if (sectors > 0 && !ps2::disc::read_sectors(f->lsn, sectors, out.data())) std::fill(out.begin(), out.end(), 0);
  out.resize(static_cast<std::size_t>(keep));
  return out;
}

int iop_read_module(const std::string& path, std::string_view args, IopModuleStarted on_started) {
  std::string lower = path;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const bool disc = lower.size() >= 5 && lower.compare(0, 5, "cdrom") == 0;
  const bool rom = lower.size() >= 5 && lower.compare(0, 5, "rom0:") == 0;
  std::vector<u8> image;
  if (disc) image = cdvd_read_file(path);
  // A rom0: path is never read from disc, so its empty image is no error. Other empty images are
  // reported, yet still go to the loader.
  if (image.empty() && !rom) std::fprintf(stderr, "[iop] cannot read module %s\n", path.c_str());
  // The span points into the local vector and is valid only during this call.
  return iop_load_module(std::span<const u8>(image.data(), image.size()), path, args, std::move(on_started));
}

void cdvd_serialize(ps2::state::Stream& s) {
  s.section("cdvd");
  u8 busy = g_cdvd.busy ? 1 : 0;
  s.value(busy);
  g_cdvd.busy = busy != 0;
  s.u32v(g_cdvd.callback);
  s.u32v(g_cdvd.error);
  u32 n = static_cast<u32>(g_cdvd.sync_waiters.size());
  s.u32v(n);
  if (!s.writing) {
    s.check_count(n, 4);
    g_cdvd.sync_waiters.resize(n);
  }
  for (i32& id : g_cdvd.sync_waiters) s.value(id);
}

namespace ps2::iop::kernel {

void install_cdvd() {
  g_cdvd = CdvdState{};
  iop_set_event_handler(kIopEventCdvdRead, cdvd_read_event);
  hle_set_library_version("cdvdman", 0x101);
  def("cdvdman", 4, "sceCdInit", [](Cpu& c) { answer(c, 1); });
  def("cdvdman", 5, "sceCdStandby", [](Cpu& c) { answer(c, 1); });
  def("cdvdman", 6, "sceCdRead", cd_read);
  def("cdvdman", 7, "sceCdSeek", [](Cpu& c) { answer(c, 1); });
  def("cdvdman", 8, "sceCdGetError", [](Cpu& c) { answer(c, g_cdvd.error); });
  def("cdvdman", 10, "sceCdSearchFile", cd_search_file);
  def("cdvdman", 11, "sceCdSync", cd_sync);
  def("cdvdman", 12, "sceCdGetDiskType", [](Cpu& c) { answer(c, 20); });
  def("cdvdman", 13, "sceCdDiskReady", [](Cpu& c) { answer(c, 2); });
  def("cdvdman", 14, "sceCdTrayReq", [](Cpu& c) {
    if (c.gpr[kA1] != 0) iop_write32(c.gpr[kA1], 0);
    answer(c, 1);
  });
  def("cdvdman", 15, "sceCdStop", [](Cpu& c) { answer(c, 1); });
  def("cdvdman", 22, "sceCdRI", [](Cpu& c) {
    for (u32 i = 0; i < 8; ++i) iop_write8(c.gpr[kA0] + i, 0);
    if (c.gpr[kA1] != 0) iop_write32(c.gpr[kA1], 0);
    answer(c, 1);
  });
  def("cdvdman", 24, "sceCdReadClock", cd_read_clock);
  def("cdvdman", 28, "sceCdStatus", [](Cpu& c) { answer(c, g_cdvd.busy ? 6 : 10); });
  def("cdvdman", 37, "sceCdCallback", [](Cpu& c) {
    const u32 previous = g_cdvd.callback;
    // The callback is looked up at completion, so a change made during a read already applies to
    // that read.
    g_cdvd.callback = c.gpr[kA0];
    answer(c, previous);
  });
  def("cdvdman", 38, "sceCdPause", [](Cpu& c) { answer(c, 1); });
  def("cdvdman", 39, "sceCdBreak", [](Cpu& c) { answer(c, 1); });
  def("cdvdman", 74, "sceCdPowerOff", [](Cpu& c) { answer(c, 1); });
  def("cdvdman", 75, "sceCdMmode", [](Cpu& c) { answer(c, 1); });
  def("cdvdman", 78, "sceCdPOffCallback", [](Cpu& c) { answer(c, 0); });
  def("cdvdman", 83, "sceCdReadDvdDualInfo", [](Cpu& c) {
    const u32 base = ps2::disc::layer1_base();
    iop_write32(c.gpr[kA0], base != 0 ? 1 : 0);
    iop_write32(c.gpr[kA1], base);
    answer(c, 1);
  });
  def("cdvdman", 84, "sceCdLayerSearchFile", cd_layer_search_file);
}

}  // namespace ps2::iop::kernel
