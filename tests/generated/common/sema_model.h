#pragma once
// The kernel's semaphores as a client library sees them through scripted
// system-call stand-ins: each id's count, at most 1 (the libraries here make
// binary semaphores), ids handed out in turn from `next`.
#include <algorithm>
#include <map>

#include "runtime/types.h"

namespace sema_model {

struct Semas {
  std::map<u32, int> count;
  u32 next = 1;
  u32 create(int initial) {
    count[next] = initial;
    return next++;
  }
  // PollSema: takes the count when there is one.
  bool poll(u32 id) {
    auto it = count.find(id);
    if (it == count.end() || it->second == 0) return false;
    --it->second;
    return true;
  }
  // SignalSema and iSignalSema.
  bool signal(u32 id) {
    auto it = count.find(id);
    if (it == count.end()) return false;
    it->second = std::min(it->second + 1, 1);
    return true;
  }
  // The count, -1 for an id that does not exist.
  int of(u32 id) const {
    auto it = count.find(id);
    return it == count.end() ? -1 : it->second;
  }
};

}  // namespace sema_model
