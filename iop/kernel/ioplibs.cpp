/*
 * Saves and restores the state of the IOP libraries as one section, one table after another.
 * Fields carry no names here, so their order and widths are the format, and s.writing chooses
 * between copying the live tables out and rebuilding them. iop_libs_serialize drives the helpers
 * above it. On a load, the version decides which tables and timer fields are present. The smallest
 * record size given with each count covers the id, if there is one, the fixed fields and the
 * counts of empty inner lists.
 */
#include "iop/kernel/ioplibs.h"

#include <cstdio>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

#include "iop/kernel/dmacman.h"
#include "iop/kernel/heaplib.h"
#include "iop/kernel/sysclib.h"
#include "iop/kernel/threadman.h"
#include "iop/kernel/timrman.h"
#include "iop/kernel/vblank.h"
#include "state/stream.h"

using ps2::state::Stream;

namespace {

constexpr u32 kMaxTimerBases = 65536;

// The count in front of a list; a count read is checked against the bytes
// left before anything is sized from it.
u32 count_of(Stream& s, size_t size, size_t item_bytes) {
  u32 n = static_cast<u32>(size);
  s.u32v(n);
  if (!s.writing) s.check_count(n, item_bytes);
  return n;
}

template <class Seq>
void id_list(Stream& s, Seq& list) {
  using V = typename Seq::value_type;
  // The list is read as raw 4-byte words, so an element of another size would break the byte
  // count.
  static_assert(sizeof(V) == 4);
  const u32 n = count_of(s, list.size(), 4);
  if (s.writing) {
    for (auto& v : list) s.value(v);
    return;
  }
  // One read for the whole list.
  static std::vector<V> words;
  words.resize(n);
  if (n != 0) s.io(words.data(), 4 * size_t{n});
  list.assign(words.begin(), words.end());
}

// A map of records keyed by id, emptied before a read.
template <class Key, class T, class Body>
void table(Stream& s, std::map<u32, T>& m, size_t min_record, Body body) {
  const u32 n = count_of(s, m.size(), min_record);
  if (s.writing) {
    for (auto& [key, record] : m) {
      Key k = static_cast<Key>(key);
      s.value(k);
      body(record);
    }
    return;
  }
  // Records whose id comes back are reused in place (every field is read
  // over them), which spares the allocations of their queues.
  std::map<u32, T> old = std::move(m);
  // A moved-from map is valid but not sure to be empty.
  m.clear();
  for (u32 i = 0; i < n; ++i) {
    Key k{};
    s.value(k);
    auto node = old.extract(static_cast<u32>(k));
    // Tables are written in key order, so the end is the right hint. An id that occurs twice is
    // read over the record already inserted.
    auto it = node.empty() ? m.emplace_hint(m.end(), std::piecewise_construct,
                                            std::forward_as_tuple(static_cast<u32>(k)),
                                            std::forward_as_tuple())
                           : m.insert(m.end(), std::move(node));
    body(it->second);
  }
}

void sema(Stream& s, IopSema& x) {
  s.value(x.count);
  s.value(x.max);
  s.u32v(x.attr);
  s.u32v(x.option);
  id_list(s, x.waiters);
}

void event_flag(Stream& s, IopEventFlag& x) {
  s.u32v(x.bits);
  s.u32v(x.attr);
  s.u32v(x.option);
  id_list(s, x.waiters);
}

void timer(Stream& s, IopHardTimer& t) {
  if (s.writing || s.version >= 5) {
    s.u32v(t.compare);
    s.u32v(t.handler);
    s.u32v(t.argument);
    s.u32v(t.source);
    s.u32v(t.prescale);
    s.u32v(t.mode);
    s.u32v(t.status);
    s.value(t.running);
    s.value(t.interrupt_enabled);
    s.u64v(t.generation);
    return;
  }
  // Versions 2-4: mode, status and the interrupt flag keep their defaults.
  t = IopHardTimer{};
  s.u32v(t.compare);
  s.u32v(t.handler);
  s.u32v(t.argument);
  s.u32v(t.source);
  s.u32v(t.prescale);
  s.value(t.running);
  // Three filler bytes follow the flag in the old record and must be consumed, or the generation
  // would be read from the wrong place.
  u8 unused[3] = {};
  s.io(unused, 3);
  s.u64v(t.generation);
}

}  // namespace

void iop_mbx_serialize(Stream& s, IopMbx& m) {
  s.u32v(m.attr);
  s.u32v(m.option);
  id_list(s, m.messages);
  id_list(s, m.receivers);
}

void iop_fpl_serialize(Stream& s, IopFpl& p) {
  s.u32v(p.attr);
  s.u32v(p.option);
  s.u32v(p.block_size);
  s.u32v(p.block_count);
  s.u32v(p.base);
  id_list(s, p.free_list);
  id_list(s, p.waiters);
}

void iop_vpl_serialize(Stream& s, IopVpl& p) {
  s.u32v(p.attr);
  s.u32v(p.option);
  s.u32v(p.base);
  s.u32v(p.size);
  serialize_map_u32_u32(s, p.allocations);
  const u32 n = count_of(s, p.waiters.size(), 8);
  // Sized before the loop, so that one loop serves both directions.
  if (!s.writing) p.waiters.resize(n);
  for (IopVplWaiter& w : p.waiters) {
    s.u32v(w.thread);
    s.u32v(w.size);
  }
}

void iop_timer_bases_serialize(Stream& s) {
  std::map<u32, u64>& bases = iop_timer_bases();
  if (s.writing) {
    // The limit holds for saving too, so no section is written that the load below would refuse
    // for its count.
    if (bases.size() > kMaxTimerBases) throw std::runtime_error("too many IOP timer bases");
    u32 n = static_cast<u32>(bases.size());
    s.u32v(n);
    for (auto& [id, base] : bases) {
      i32 k = static_cast<i32>(id);
      u64 b = base;
      s.value(k);
      s.u64v(b);
    }
    return;
  }
  u32 n = 0;
  s.u32v(n);
  if (n > kMaxTimerBases) throw std::runtime_error("IOP timer base count exceeds limit");
  s.check_count(n, 12);
  // Into a new table: a failed load keeps the old bases.
  std::map<u32, u64> fresh;
  for (u32 i = 0; i < n; ++i) {
    i32 k = 0;
    u64 b = 0;
    s.value(k);
    s.u64v(b);
    // Unlike table(), a repeated id fails the load, and the live bases stay as they were.
    if (!fresh.emplace(static_cast<u32>(k), b).second) {
      throw std::runtime_error("duplicate IOP timer base ID");
    }
  }
  bases = std::move(fresh);
}

void iop_libs_serialize(Stream& s) {
  s.section("ioplibs");
  table<i32>(s, iop_semas(), 24, [&](IopSema& x) { sema(s, x); });
  // The 20 bytes are the id, three words and the waiter count, with no waiter in the list; the
  // other minimums add up the same way.
  table<i32>(s, iop_event_flags(), 20, [&](IopEventFlag& x) { event_flag(s, x); });
  table<i32>(s, iop_mbxs(), 20, [&](IopMbx& x) { iop_mbx_serialize(s, x); });
  table<i32>(s, iop_fpls(), 32, [&](IopFpl& x) { iop_fpl_serialize(s, x); });
  // Version 3 is the first with this table; in older data the heap list comes next.
  if (s.writing || s.version >= 3) {
    table<i32>(s, iop_vpls(), 28, [&](IopVpl& x) { iop_vpl_serialize(s, x); });
  }

  {
    std::map<u32, std::set<u32>>& heaps = iop_heaps();
    const u32 n = count_of(s, heaps.size(), 8);
    if (s.writing) {
      for (auto& [handle, blocks] : heaps) {
        u32 h = handle;
        s.u32v(h);
        serialize_set_u32(s, blocks);
      }
    } else {
      heaps.clear();
      for (u32 i = 0; i < n; ++i) {
        u32 h = 0;
        s.u32v(h);
        std::set<u32> blocks;
        serialize_set_u32(s, blocks);
        heaps[h] = std::move(blocks);
      }
    }
  }

  {
    std::vector<IopVblankHandler>& handlers = iop_vblank_handlers();
    const u32 n = count_of(s, handlers.size(), 12);
    if (!s.writing) handlers.assign(n, IopVblankHandler{});
    for (IopVblankHandler& h : handlers) {
      s.u32v(h.edge);
      s.u32v(h.handler);
      s.u32v(h.argument);
    }
  }
  id_list(s, iop_vblank_start_waiters());
  id_list(s, iop_vblank_end_waiters());

  {
    std::map<u64, IopAlarm>& alarms = iop_alarms();
    const u32 n = count_of(s, alarms.size(), 20);
    // One body for both directions keeps the layouts equal. The padding fills the record to 20
    // bytes: 8 for the id, 4 + 4 + 1 for the fields and 3 more.
    auto record = [&](IopAlarm& a) {
      s.u32v(a.handler);
      s.u32v(a.argument);
      s.value(a.active);
      u8 pad[3] = {};
      s.io(pad, 3);
    };
    if (s.writing) {
      for (auto& [id, alarm] : alarms) {
        u64 k = id;
        s.u64v(k);
        record(alarm);
      }
    } else {
      alarms.clear();
      for (u32 i = 0; i < n; ++i) {
        u64 k = 0;
        s.u64v(k);
        IopAlarm a;
        record(a);
        alarms[k] = a;
      }
    }
  }

  // The 42 bytes are the id, seven words, two flag bytes and a u64. Before version 5 there were
  // 36: the id, five words, one flag, three filler bytes and the u64.
  const size_t timer_bytes = (s.writing || s.version >= 5) ? 42 : 36;
  table<i32>(s, iop_timers(), timer_bytes, [&](IopHardTimer& t) { timer(s, t); });

  if (s.writing || s.version >= 7) {
    iop_timer_bases_serialize(s);
  } else {
    // Clearing keeps bases from before the load from being paired with the timers just read.
    iop_timer_bases().clear();
    std::fprintf(stderr,
                 "[state] legacy v%u omits IOP timer bases; exact continuation unavailable; "
                 "previous bases cleared\n",
                 s.version);
  }

  // The counters go with the tables, so that ids handed out after a load do not collide with
  // restored ones.
  s.u64v(iop_next_alarm_id());
  s.u32v(iop_next_object_id());
  s.u64v(iop_rotation_sequence());
  s.u32v(iop_strtok_position());
  s.u32v(iop_next_timer_id());
  // All 16 directions are stored, so a sceStartDMA after a load uses the one given to
  // sceSetSliceDMA before the save.
  for (u32& direction : iop_dma_directions()) s.u32v(direction);
}
