/*
 * Moves save-state data through one io call per field, so the same section code serves both saving
 * and loading. A Writer appends the bytes to its buffer, while a Reader copies them out from its
 * cursor and throws when a request exceeds what is left. The map and set helpers put a u32 count
 * first and, when reading, check it against the remaining bytes before they clear and refill the
 * container.
 */
#include "state/stream.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

namespace ps2::state {

namespace {
constexpr std::size_t kTagBytes = 8;

[[noreturn]] void truncated() { throw std::runtime_error("state file is truncated"); }
}  // namespace

void Stream::section(const char* name) {
  char expected[kTagBytes] = {};
  const std::size_t len = std::strlen(name);
  std::memcpy(expected, name, len < kTagBytes ? len : kTagBytes);
  char tag[kTagBytes];
  std::memcpy(tag, expected, kTagBytes);
  io(tag, kTagBytes);
  if (!writing && std::memcmp(tag, expected, kTagBytes) != 0)
    throw std::runtime_error(std::string("state section mismatch at ") + name);
}

void Stream::check_count(u64 count, std::size_t min_item_bytes) const {
  if (writing) return;
  // Zero-sized items still cost a loop turn each; bound them like bytes.
  const std::size_t item = min_item_bytes == 0 ? 1 : min_item_bytes;
  // Dividing the space left, rather than multiplying the count, cannot overflow: with 100 bytes
  // left and 12-byte items, 8 pass and 9 throw.
  if (count > remaining() / item) truncated();
}

void Writer::io(void* data, std::size_t size) {
  const u8* p = static_cast<const u8*>(data);
  buffer.insert(buffer.end(), p, p + size);
}

std::size_t Writer::remaining() const { return SIZE_MAX; }

void Reader::io(void* data, std::size_t size) {
  // Tested before the copy, so a failed read changes neither the destination nor the cursor.
  if (size > remaining()) truncated();
  if (size == 0) return;
  std::memcpy(data, cursor, size);
  cursor += size;
}

std::size_t Reader::remaining() const {
  return limit > cursor ? static_cast<std::size_t>(limit - cursor) : 0;
}

}  // namespace ps2::state

namespace {

// Reads or writes the u32 count in front of a container; a count read is
// checked against what the file can still hold before anything is sized.
u32 container_count(ps2::state::Stream& s, std::size_t size, std::size_t item_bytes) {
  u32 count = static_cast<u32>(size);
  s.u32v(count);
  s.check_count(count, item_bytes);
  return count;
}

template <class V>
void serialize_map(ps2::state::Stream& s, std::map<u32, V>& m) {
  // An entry is a 4-byte key and its value, so a u64 map needs 12 bytes for each entry counted.
  const u32 count = container_count(s, m.size(), 4 + sizeof(V));
  if (s.writing) {
    for (auto& [key, value] : m) {
      u32 k = key;
      V v = value;
      s.u32v(k);
      s.value(v);
    }
    return;
  }
  m.clear();
  for (u32 i = 0; i < count; ++i) {
    u32 k = 0;
    V v = 0;
    s.u32v(k);
    s.value(v);
    m[k] = v;  // a repeated key keeps the last value
  }
}

}  // namespace

void serialize_map_u32_u64(ps2::state::Stream& s, std::map<u32, u64>& m) { serialize_map(s, m); }

void serialize_map_u32_u32(ps2::state::Stream& s, std::map<u32, u32>& m) { serialize_map(s, m); }

void serialize_set_u32(ps2::state::Stream& s, std::set<u32>& set) {
  const u32 count = container_count(s, set.size(), 4);
  if (s.writing) {
    for (u32 key : set) {
      u32 k = key;
      s.u32v(k);
    }
    return;
  }
  set.clear();
  for (u32 i = 0; i < count; ++i) {
    u32 k = 0;
    s.u32v(k);
    set.insert(k);
  }
}
