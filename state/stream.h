#pragma once
// The save-state stream: one section routine serves both directions, moving
// each field through `io` in place.
#include <cstddef>
#include <map>
#include <set>
#include <vector>

#include "runtime/types.h"

namespace ps2::state {

class Stream {
 public:
  Stream(bool writing) : writing(writing) {}
  virtual ~Stream() = default;
  // Moves `size` bytes between `data` and the stream.
  virtual void io(void* data, std::size_t size) = 0;

  // The 8-byte zero-padded tag; reading a different tag throws
  // "state section mismatch at <name>".
  void section(const char* name);

  // Bytes a reader has left (SIZE_MAX for a writer): counts read from a file
  // are checked against it before anything is sized from them.
  virtual std::size_t remaining() const = 0;
  // Throws "state file is truncated" unless `count` items of at least
  // `min_item_bytes` each can still follow; a writer never throws.
  void check_count(u64 count, std::size_t min_item_bytes) const;

  template <class T>
  void value(T& v) {
    io(&v, sizeof v);
  }
  void u32v(u32& v) { io(&v, 4); }
  void u64v(u64& v) { io(&v, 8); }

  bool writing;
  u32 version = 0;
};

class Writer final : public Stream {
 public:
  Writer() : Stream(true) {}
  void io(void* data, std::size_t size) override;
  std::size_t remaining() const override;
  std::vector<u8> buffer;
};

class Reader final : public Stream {
 public:
  Reader(const u8* begin, const u8* end) : Stream(false), cursor(begin), limit(end) {}
  void io(void* data, std::size_t size) override;
  std::size_t remaining() const override;
  const u8* cursor;
  const u8* limit;
};

}  // namespace ps2::state

// Container encodings shared by several sections.
void serialize_map_u32_u64(ps2::state::Stream& s, std::map<u32, u64>& m);
void serialize_map_u32_u32(ps2::state::Stream& s, std::map<u32, u32>& m);
void serialize_set_u32(ps2::state::Stream& s, std::set<u32>& set);
