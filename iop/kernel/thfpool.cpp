// thfpool: pools of fixed-size blocks carved out of the IOP heap.
#include "iop/bus.h"
#include "iop/cpu.h"
#include "iop/heap.h"
#include "iop/hle.h"
#include "iop/kernel/kernel.h"
#include "iop/kernel/threadman.h"
#include "iop/threads.h"

using ps2::iop::Cpu;
using ps2::iop::kA0;
using ps2::iop::kA1;
using ps2::iop::kV0;

namespace {

std::map<u32, IopFpl> g_pools;

void ret(Cpu& c, i32 v) { c.gpr[kV0] = static_cast<u32>(v); }

IopFpl* find(u32 id) {
  const auto it = g_pools.find(id);
  return it == g_pools.end() ? nullptr : &it->second;
}

void create(Cpu& c) {
  const u32 p = c.gpr[kA0];
  IopFpl f;
  f.attr = iop_read32(p);
  f.option = iop_read32(p + 4);
  const u64 size = (u64{iop_read32(p + 8)} + 3) & ~u64{3};
  const u64 count = iop_read32(p + 12);
  // A pool larger than the heap, or so many blocks that their product wraps,
  // can never be had; refuse it before the free list is built.
  if (size * count > kIopHeapSize || count > kIopHeapSize) return ret(c, kIopErrNoMemory);
  f.block_size = static_cast<u32>(size);
  f.block_count = static_cast<u32>(count);
  f.base = iop_heap_alloc(static_cast<u32>(size * count), kIopHeapLowest);
  if (f.base == 0) return ret(c, kIopErrNoMemory);
  f.free_list.reserve(f.block_count);
  for (u32 i = f.block_count; i-- > 0;) f.free_list.push_back(f.base + i * f.block_size);
  const u32 id = iop_next_object_id()++;
  g_pools[id] = std::move(f);
  c.gpr[kV0] = id;
}

void destroy(Cpu& c) {
  const auto it = g_pools.find(c.gpr[kA0]);
  if (it != g_pools.end()) {
    for (i32 id : it->second.waiters) {
      if (IopThread* t = iop_waiter_thread(id)) iop_wake(*t, kIopErrWaitDeleted);
    }
    iop_heap_free(it->second.base);
    g_pools.erase(it);
  }
  ret(c, 0);
}

// A free block off the list's end, or 0.
u32 take(IopFpl& f) {
  if (f.free_list.empty()) return 0;
  const u32 block = f.free_list.back();
  f.free_list.pop_back();
  return block;
}

void allocate(Cpu& c) {
  IopFpl* f = find(c.gpr[kA0]);
  if (!f) return ret(c, kIopErrUnknownFpl);
  if (!f->free_list.empty()) {
    c.gpr[kV0] = take(*f);
    return;
  }
  // v0 stays as it came: the block arrives as the wake-up result.
  const IopThread* t = iop_current_thread();
  f->waiters.push_back(t ? t->id : 0);
  iop_block(c, kIopWaitFpl, c.gpr[kA0]);
}

void poll(Cpu& c) {
  IopFpl* f = find(c.gpr[kA0]);
  if (!f) return ret(c, kIopErrUnknownFpl);
  c.gpr[kV0] = take(*f);
}

void free_block(Cpu& c) {
  IopFpl* f = find(c.gpr[kA0]);
  if (!f) return ret(c, kIopErrUnknownFpl);
  const u32 block = c.gpr[kA1];
  if (!f->waiters.empty()) {
    const i32 tid = f->waiters.front();
    f->waiters.pop_front();
    if (IopThread* t = iop_waiter_thread(tid)) iop_wake(*t, static_cast<i32>(block));
    iop_request_reschedule();
  } else {
    f->free_list.push_back(block);
  }
  ret(c, 0);
}

}  // namespace

std::map<u32, IopFpl>& iop_fpls() { return g_pools; }

namespace ps2::iop::kernel {

void install_thfpool() {
  constexpr const char* L = "thfpool";
  hle_set_library_version(L, 0x101);
  def(L, 4, "CreateFpl", create);
  def(L, 5, "DeleteFpl", destroy);
  def(L, 6, "AllocateFpl", allocate);
  def(L, 7, "pAllocateFpl", poll);
  def(L, 8, "ipAllocateFpl", poll);
  def(L, 9, "FreeFpl", free_block);
}

}  // namespace ps2::iop::kernel
