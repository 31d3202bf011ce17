// thvpool: pools of variable-size blocks, first fit from the lowest address.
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

std::map<u32, IopVpl> g_pools;

void ret(Cpu& c, i32 v) { c.gpr[kV0] = static_cast<u32>(v); }

IopVpl* find(u32 id) {
  const auto it = g_pools.find(id);
  return it == g_pools.end() ? nullptr : &it->second;
}

void create(Cpu& c) {
  const u32 p = c.gpr[kA0];
  IopVpl v;
  v.attr = iop_read32(p);
  v.option = iop_read32(p + 4);
  // Rounded up to a multiple of 8, so 13 becomes 16. iop_vpl_alloc rounds requests the same way,
  // which keeps block addresses at multiples of 8 from the base.
  v.size = (iop_read32(p + 8) + 7) & ~u32{7};
  v.base = iop_heap_alloc(v.size, kIopHeapLowest);
  // A base of 0 means the heap had no room; the call ends before an id is drawn or a pool is
  // stored.
  if (v.base == 0) return ret(c, kIopErrNoMemory);
  const u32 id = iop_next_object_id()++;
  g_pools[id] = std::move(v);
  c.gpr[kV0] = id;
}

void destroy(Cpu& c) {
  const auto it = g_pools.find(c.gpr[kA0]);
  if (it == g_pools.end()) return ret(c, kIopErrUnknownVpl);
  if (!it->second.waiters.empty()) {
    for (const IopVplWaiter& w : it->second.waiters) {
      if (IopThread* t = iop_waiter_thread(static_cast<i32>(w.thread)))
        iop_wake(*t, kIopErrWaitDeleted);
    }
    iop_request_reschedule();
  }
  // The pool is a single heap block, so this gives back all blocks inside it, including those the
  // guest has not freed.
  iop_heap_free(it->second.base);
  g_pools.erase(it);
  ret(c, 0);
}

void allocate(Cpu& c) {
  IopVpl* v = find(c.gpr[kA0]);
  if (!v) return ret(c, kIopErrUnknownVpl);
  if (const u32 block = iop_vpl_alloc(*v, c.gpr[kA1])) {
    c.gpr[kV0] = block;
    return;
  }
  // v0 stays as it came: the block arrives as the wake-up result.
  const IopThread* t = iop_current_thread();
  // The size is queued as requested, because free_block passes it to iop_vpl_alloc again and the
  // rounding happens there.
  v->waiters.push_back(IopVplWaiter{t ? static_cast<u32>(t->id) : 0u, c.gpr[kA1]});
  iop_block(c, kIopWaitVpl, c.gpr[kA0]);
}

void poll(Cpu& c) {
  IopVpl* v = find(c.gpr[kA0]);
  if (!v) return ret(c, kIopErrUnknownVpl);
  const u32 block = iop_vpl_alloc(*v, c.gpr[kA1]);
  // The allocator's 0 is turned into an error code here, where allocate would queue the thread.
  if (block == 0) return ret(c, kIopErrNoMemory);
  c.gpr[kV0] = block;
}

void free_block(Cpu& c) {
  IopVpl* v = find(c.gpr[kA0]);
  if (!v) return ret(c, kIopErrUnknownVpl);
  // Only used ranges are recorded, so a freed block joins the gaps beside it without any merging
  // step. An address that starts no block erases nothing, and the call still returns 0.
  v->allocations.erase(c.gpr[kA1]);
  // Head of line: a waiter that does not fit holds back the ones behind it.
  bool served = false;
  while (!v->waiters.empty()) {
    // A copy, since pop_front below destroys the queue entry. One large freed block may serve
    // several waiters in a row.
    const IopVplWaiter w = v->waiters.front();
    const u32 block = iop_vpl_alloc(*v, w.size);
    if (block == 0) break;
    if (IopThread* t = iop_waiter_thread(static_cast<i32>(w.thread)))
      iop_wake(*t, static_cast<i32>(block));
    v->waiters.pop_front();
    served = true;
  }
  if (served) iop_request_reschedule();
  ret(c, 0);
}

void refer(Cpu& c) {
  const IopVpl* v = find(c.gpr[kA0]);
  if (!v) return ret(c, kIopErrUnknownVpl);
  const u32 info = c.gpr[kA1];
  // With an info address of 0 the call only checks that the pool exists.
  if (info != 0) {
    u32 used = 0;
    for (const auto& [address, size] : v->allocations) used += size;
    // The fourth word is the sum of all gaps, not the largest one. A 32-byte pool with 8-byte
    // blocks at offsets 0 and 16 reports 16 free, yet a request for 16 fails.
    const u32 words[5] = {v->attr, v->option, v->size, v->size - used,
                          static_cast<u32>(v->waiters.size())};
    for (u32 i = 0; i < 5; ++i) iop_write32(info + 4 * i, words[i]);
  }
  ret(c, 0);
}

}  // namespace

std::map<u32, IopVpl>& iop_vpls() { return g_pools; }

u32 iop_vpl_alloc(IopVpl& pool, u32 request) {
  u32 need = (request + 7) & ~u32{7};
  // Even a request for 0 bytes takes 8, so that every block has an address of its own to serve as
  // its key.
  if (need == 0) need = 8;
  u32 candidate = pool.base;
  for (const auto& [address, size] : pool.allocations) {
    // The map is sorted by address, so the difference is the gap before this block. With base
    // 0x1000, blocks 0x1000 (0x10 long) and 0x1020, and a need of 0x10, the first gap is 0, the
    // candidate moves to 0x1010, and the next gap of 0x10 fits.
    if (address - candidate >= need) break;
    candidate = address + size;
  }
  // In 64 bits: a huge request must not wrap round to a fit.
  if (u64{pool.base} + pool.size < u64{candidate} + need) return 0;
  pool.allocations.emplace(candidate, need);
  return candidate;
}

namespace ps2::iop::kernel {

void install_thvpool() {
  constexpr const char* L = "thvpool";
  hle_set_library_version(L, 0x101);
  def(L, 4, "CreateVpl", create);
  def(L, 5, "DeleteVpl", destroy);
  def(L, 6, "AllocateVpl", allocate);
  def(L, 7, "pAllocateVpl", poll);
  def(L, 8, "ipAllocateVpl", poll);
  def(L, 9, "FreeVpl", free_block);
  def(L, 11, "ReferVplStatus", refer);
  def(L, 12, "iReferVplStatus", refer);
}

}  // namespace ps2::iop::kernel
