/*
 * Checks a byte ring that carries command records from one producer thread to one consumer, along
 * with the wait accounting and the two global rings built on it. A record goes in with post, is
 * read in place through peek, and frees its space only on release. The read and write positions
 * are running byte totals that do not return to zero at a wrap, so their difference is the space
 * in use. Thread roles, wait totals and the global rings outlive a single test, and several tests
 * expect them untouched, so those tests need a fresh process.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include "gs/command_ring.h"

namespace {

using Clock = std::chrono::steady_clock;

// Owns a copy of the payload, so it stays valid after the record's space has gone back to the
// producer.
struct Record {
  i32 command;
  i32 arg0;
  i32 arg1;
  std::vector<u8> payload;
};

// Makes bytes that reveal misplaced data. i * 7 alone repeats every 256 bytes, so i >> 8 shifts
// each block: with seed 1, byte 0 is 31 and byte 256 is 32.
std::vector<u8> pattern(u32 bytes, u32 seed) {
  std::vector<u8> v(bytes);
  for (u32 i = 0; i < bytes; ++i) v[i] = static_cast<u8>(seed * 31 + i * 7 + (i >> 8));
  return v;
}

// Peeks and releases one record; fails the test when there is none.
Record take(CommandRing& ring) {
  RingHeader h{};
  const u8* p = nullptr;
  EXPECT_TRUE(ring.peek(h, p));
  // The copy must come before release, which lets the producer overwrite these bytes.
  Record r{h.command, h.arg0, h.arg1, std::vector<u8>(p, p + h.size)};
  ring.release(h);
  return r;
}

// Spins (yielding) until `cond` holds; the test's time-out catches a hang.
template <class F>
void until(F cond) {
  while (!cond()) std::this_thread::yield();
}

// --- Sizes and layout, one thread -------------------------------------------

TEST(CommandRingLayout, RecordTakesHeaderPlusPayloadPaddedTo16) {
  // The header takes 16 bytes and the payload is rounded up to a multiple of 16: 17 bytes become
  // 32, plus 16 gives 48. A new ring per case makes the position equal the size of one record.
  struct Case {
    u32 payload;
    u64 bytes;
  } cases[] = {{0, 16}, {1, 32}, {16, 32}, {17, 48}, {48, 64}, {4096, 4112}};
  for (const Case& c : cases) {
    CommandRing ring;
    ring.allocate(0x10000);
    const std::vector<u8> data = pattern(c.payload, c.payload);
    ring.post(5, 1, 2, data.data(), c.payload);
    EXPECT_EQ(ring.write_position(), c.bytes) << "payload " << c.payload;
    EXPECT_EQ(CommandRing::record_bytes(c.payload), c.bytes);
    const Record r = take(ring);
    EXPECT_EQ(r.payload, data);
    EXPECT_EQ(ring.read_position(), c.bytes);
  }
}

TEST(CommandRingLayout, HeaderFieldsArriveAsPosted) {
  CommandRing ring;
  ring.allocate(256);
  const std::vector<u8> data = pattern(20, 3);
  ring.post(RingCommand::FifoRead, -7, 0x7FFFFFFF, data.data(), 20);
  RingHeader h{};
  const u8* p = nullptr;
  ASSERT_TRUE(ring.peek(h, p));
  EXPECT_EQ(h.command, 7);
  // The size field keeps the posted 20 bytes, not the 32 that the padded payload occupies.
  EXPECT_EQ(h.size, 20u);
  EXPECT_EQ(h.arg0, -7);
  EXPECT_EQ(h.arg1, 0x7FFFFFFF);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
  EXPECT_EQ(std::memcmp(p, data.data(), 20), 0);
  // Peek does not consume.
  RingHeader again{};
  ASSERT_TRUE(ring.peek(again, p));
  EXPECT_EQ(again.command, 7);
  ring.release(h);
  EXPECT_FALSE(ring.peek(h, p));
  EXPECT_EQ(ring.post_count(), 1u);
  EXPECT_EQ(ring.consume_count(), 1u);
}

TEST(CommandRingLayout, RecordThatDoesNotFitBeforeTheEndStartsAfterAWrap) {
  CommandRing ring;
  ring.allocate(256);
  // 5 records of 48 bytes fill 240; the next 48-byte record needs the start.
  for (int i = 0; i < 5; ++i) ring.post(1, i, 0, pattern(17, i).data(), 17);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(take(ring).arg0, i);
  EXPECT_EQ(ring.read_position(), 240u);
  const std::vector<u8> data = pattern(32, 9);
  ring.post(2, 42, 43, data.data(), 32);
  // 16 bytes of wrap, then the record at the start.
  EXPECT_EQ(ring.write_position(), 256u + 48u);
  const Record r = take(ring);
  EXPECT_EQ(r.command, 2);
  EXPECT_EQ(r.arg0, 42);
  EXPECT_EQ(r.payload, data);
  // Reading skips the padding too: the position moves from 240 over 16 unused bytes and the
  // 48-byte record to 304, which is offset 48 in the buffer.
  EXPECT_EQ(ring.read_position(), 256u + 48u);
  EXPECT_TRUE(ring.empty());
}

TEST(CommandRingLayout, RecordThatExactlyReachesTheEndNeedsNoWrap) {
  CommandRing ring;
  ring.allocate(128);
  ring.post(1, 0, 0, nullptr, 0);  // 16
  take(ring);
  ring.post(1, 1, 0, pattern(32, 1).data(), 32);  // 48, up to 64
  // The record starts at 64 and ends at 128, which must count as fitting. A needless wrap would
  // add 64 bytes of padding and need 192 + 64 - 16 = 240 bytes in a 128-byte ring, so the post
  // would block.
  ring.post(1, 2, 0, pattern(48, 2).data(), 48);  // 64, exactly to the end
  EXPECT_EQ(ring.write_position(), 128u);
  EXPECT_EQ(take(ring).arg0, 1);
  EXPECT_EQ(take(ring).payload, pattern(48, 2));
}

TEST(CommandRingLayout, WrapPaddingCountsAsUsedSpace) {
  CommandRing ring;
  ring.allocate(256);
  ring.post(1, 0, 0, pattern(80, 0).data(), 80);  // 96 at 0
  ring.post(1, 1, 0, pattern(80, 1).data(), 80);  // 96 at 96, up to 192
  EXPECT_EQ(take(ring).arg0, 0);                  // read at 96
  // 64 left at the end, 96 free at the start: a 96-byte record fits only
  // with the wrap counted (192 + 64 + 96 - 96 = 256).
  ring.post(1, 2, 0, pattern(80, 2).data(), 80);
  // Now 352 - 96 = 256 bytes are in use, the whole capacity. A ring may be filled completely; it
  // is empty only when the positions are equal.
  EXPECT_EQ(ring.write_position(), 256u + 96u);
  EXPECT_EQ(take(ring).payload, pattern(80, 1));
  EXPECT_EQ(take(ring).payload, pattern(80, 2));
}

TEST(CommandRingBlock, RecordThatFitsOnlyWithoutThePaddingWaits) {
  CommandRing ring;
  ring.allocate(256);
  ring.post(1, 0, 0, pattern(80, 0).data(), 80);  // 96 at 0
  ring.post(1, 1, 0, pattern(80, 1).data(), 80);  // 96 at 96
  EXPECT_EQ(take(ring).arg0, 0);                  // read at 96
  // 112 bytes: 192 + 112 - 96 fits, 192 + 64 + 112 - 96 does not; written
  // at the start it would run into the unread record at 96.
  std::atomic<bool> done{false};
  std::thread producer([&] {
    ring.post(1, 2, 0, pattern(96, 2).data(), 96);
    done = true;
  });
  // Also stops on done, so a post that wrongly goes through fails the next check instead of
  // leaving this loop spinning.
  until([&] { return ring.producer_waiting() || done.load(); });
  EXPECT_FALSE(done.load());
  // Releasing this record moves the read position to 192. The waiting post then needs 192 + 64 +
  // 112 - 192 = 176 bytes, which fits.
  EXPECT_EQ(take(ring).payload, pattern(80, 1));
  producer.join();
  EXPECT_EQ(take(ring).payload, pattern(96, 2));
}

TEST(CommandRingLayout, AllocateGivesAZeroedBufferAndKeepsPositions) {
  CommandRing ring;
  EXPECT_FALSE(ring.active());
  ring.allocate(128);
  EXPECT_TRUE(ring.active());
  ring.post(3, 0, 0, nullptr, 0);
  take(ring);
  // Replaces the buffer while the ring is empty. Positions and counts carry on, so the next record
  // starts at offset 16 rather than 0.
  ring.allocate(256);
  EXPECT_EQ(ring.capacity(), 256u);
  EXPECT_EQ(ring.write_position(), 16u);
  EXPECT_EQ(ring.read_position(), 16u);
  EXPECT_EQ(ring.post_count(), 1u);
  EXPECT_TRUE(ring.empty());
  ring.post(4, 0, 0, nullptr, 0);
  EXPECT_EQ(take(ring).command, 4);
}

TEST(CommandRingErrors, BadUseIsReportedNotACrash) {
  CommandRing none;
  EXPECT_THROW(none.post(1, 0, 0, nullptr, 0), std::logic_error);
  CommandRing ring;
  // None of these is a positive multiple of 16, the unit in which records are laid out.
  for (u64 bytes : {u64{0}, u64{8}, u64{100}})
    EXPECT_THROW(ring.allocate(bytes), std::invalid_argument) << bytes;
  EXPECT_FALSE(ring.active());
  ring.allocate(256);
  // A null pointer is accepted only with size 0, as other tests post it; command 0 is refused even
  // without a payload.
  EXPECT_THROW(ring.post(1, 0, 0, nullptr, 16), std::invalid_argument);
  EXPECT_THROW(ring.post(0, 0, 0, nullptr, 0), std::invalid_argument);
  // Half the ring is the largest record that fits whatever the positions.
  EXPECT_NO_THROW(ring.post(1, 0, 0, pattern(112, 0).data(), 112));
  take(ring);
  // One byte more pads to 128, and with the header makes 144, above the limit of 128. The throw
  // must leave no partial record behind.
  EXPECT_THROW(ring.post(1, 0, 0, pattern(113, 0).data(), 113), std::length_error);
  EXPECT_TRUE(ring.empty());
}

// --- Waking and blocking, two threads ----------------------------------------

TEST(CommandRingWake, PostWakesASleepingConsumerAndASecondPostTakesNoLock) {
  CommandRing ring;
  ring.allocate(4096);
  std::thread consumer([&] { ring.wait(-1); });
  // Posting before the flag is up would let the consumer find the record without sleeping, and the
  // wake-up path would go untested.
  until([&] { return ring.consumer_sleeping(); });
  ring.post(5, 0, 0, nullptr, 0);
  consumer.join();
  EXPECT_FALSE(ring.consumer_sleeping());
  const u64 signals = ring.signal_count();
  EXPECT_LE(signals, 1u);
  ring.post(5, 0, 0, nullptr, 0);
  EXPECT_EQ(ring.signal_count(), signals);
  EXPECT_FALSE(ring.consumer_sleeping());
  // wait only blocks and takes nothing, so both records are still in the ring.
  EXPECT_EQ(take(ring).command, 5);
  EXPECT_EQ(take(ring).command, 5);
}

TEST(CommandRingWake, WaitReturnsAtOnceWhenARecordIsThere) {
  // Covers the ring with and without a spin phase: in both, the check for records must come before
  // the sleep.
  for (u32 spin : {0u, 20u}) {
    CommandRing ring(spin);
    ring.allocate(256);
    ring.post(5, 0, 0, nullptr, 0);
    ring.wait(-1);  // would hang otherwise
    EXPECT_FALSE(ring.consumer_sleeping());
    EXPECT_EQ(ring.signal_count(), 0u);
  }
}

TEST(CommandRingWake, WakeEndsAWaitWithoutARecord) {
  CommandRing ring;
  ring.allocate(256);
  std::atomic<bool> returned{false};
  std::thread consumer([&] {
    ring.wait(-1);
    returned = true;
  });
  until([&] { return ring.consumer_sleeping(); });
  ring.wake();
  consumer.join();
  EXPECT_TRUE(returned);
  EXPECT_TRUE(ring.empty());
  // A wake raises the post count without adding a record, so this count is not the number of
  // records posted.
  EXPECT_EQ(ring.post_count(), 1u);
}

TEST(CommandRingWake, WakeJustAfterTheConsumerCheckedForRecordsIsNotLost) {
  // The flag goes up before the consumer takes the mutex, so many of these
  // wakes land between its emptiness check and its sleep.
  CommandRing ring;
  ring.allocate(256);
  for (int round = 0; round < 500; ++round) {
    std::thread consumer([&] { ring.wait(-1); });
    until([&] { return ring.consumer_sleeping(); });
    ring.wake();
    // A lost wake shows up as a hang in this join, since the consumer waits without a time limit.
    consumer.join();
  }
  EXPECT_EQ(ring.post_count(), 500u);
}

TEST(CommandRingWake, TimedWaitOnAnEmptyRingAddsItsTimeToTheRole) {
  CommandRing ring;
  ring.allocate(256);
  // The total accumulates, so the test measures the difference. The main thread has role 0 unless
  // it sets another.
  const double before = role_wait_ms(0);
  const auto t0 = Clock::now();
  ring.wait(4);
  const auto took = Clock::now() - t0;
  EXPECT_GE(took, std::chrono::milliseconds(4));
  EXPECT_GE(role_wait_ms(0) - before, 4.0);
  EXPECT_FALSE(ring.consumer_sleeping());
}

TEST(CommandRingWake, WaitTotalsBelongToTheCallersRole) {
  CommandRing ring;
  ring.allocate(256);
  std::thread t([&] {
    // The role must be set before the wait, because the time is charged to the waiting thread's
    // role. The other roles must stay at exactly zero, and an index outside the range reads as
    // zero.
    thread_role() = 2;
    ring.wait(2);
  });
  t.join();
  EXPECT_GE(role_wait_ms(2), 2.0);
  EXPECT_EQ(role_wait_ms(0), 0.0);
  EXPECT_EQ(role_wait_ms(1), 0.0);
  EXPECT_EQ(role_wait_ms(3), 0.0);
  EXPECT_EQ(role_wait_ms(-1), 0.0);
}

TEST(CommandRingBlock, ProducerOnAFullRingResumesAfterReleasesInOrder) {
  CommandRing ring;
  ring.allocate(256);
  constexpr int kRecords = 40;  // 48 bytes each: five fill the ring
  std::atomic<int> posted{0};
  std::thread producer([&] {
    thread_role() = 0;
    for (int i = 0; i < kRecords; ++i) {
      ring.post(1, i, -i, pattern(17, i).data(), 17);
      posted = i + 1;
    }
  });
  until([&] { return ring.producer_waiting(); });
  // Five records use 240 bytes. The sixth would need 16 bytes of padding plus 48, 304 in all, so
  // its post is still blocked and posted stays at 5.
  EXPECT_EQ(posted.load(), 5);
  // Keeps the producer blocked long enough for its wait to register.
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  for (int i = 0; i < kRecords; ++i) {
    RingHeader h{};
    const u8* p = nullptr;
    while (!ring.peek(h, p)) std::this_thread::yield();
    EXPECT_EQ(h.arg0, i);
    EXPECT_EQ(h.arg1, -i);
    EXPECT_EQ(std::memcmp(p, pattern(17, i).data(), 17), 0);
    ring.release(h);
  }
  producer.join();
  EXPECT_FALSE(ring.producer_waiting());
  EXPECT_GT(role_wait_ms(0), 0.0);
}

TEST(CommandRingStress, MixedSizesOverManyWrapsArriveWholeAndInOrder) {
  CommandRing ring;
  ring.allocate(4096);
  constexpr u32 kRecords = 20000;
  // Both threads compute the same scattered sizes from the index, with no shared data. They run
  // from 0 to 1499, so the largest record is 16 + 1504 = 1520 bytes, within half of the 4096-byte
  // ring.
  const auto size_of = [](u32 i) { return (i * 2654435761u >> 7) % 1500; };
  std::thread producer([&] {
    for (u32 i = 0; i < kRecords; ++i) {
      const std::vector<u8> data = pattern(size_of(i), i);
      // Commands cycle through 1 to 14, avoiding 0, which post rejects.
      ring.post(1 + static_cast<i32>(i % 14), static_cast<i32>(i), static_cast<i32>(~i),
                data.data(), static_cast<u32>(data.size()));
    }
  });
  // Mismatches are counted rather than ending the loop: a consumer that stopped early would leave
  // the producer blocked on a full ring and the join below would hang.
  u32 bad = 0;
  for (u32 i = 0; i < kRecords; ++i) {
    RingHeader h{};
    const u8* p = nullptr;
    while (!ring.peek(h, p)) ring.wait(1);
    const std::vector<u8> want = pattern(size_of(i), i);
    if (h.command != 1 + static_cast<i32>(i % 14) || h.arg0 != static_cast<i32>(i) ||
        h.arg1 != static_cast<i32>(~i) || h.size != want.size() ||
        (!want.empty() && std::memcmp(p, want.data(), want.size()) != 0))
      ++bad;
    ring.release(h);
  }
  producer.join();
  EXPECT_EQ(bad, 0u);
  EXPECT_TRUE(ring.empty());
  EXPECT_GT(ring.write_position(), 100u * 4096u);  // many wraps
  EXPECT_EQ(ring.consume_count(), kRecords);
}

// --- Roles, the global rings, counters ---------------------------------------

TEST(CommandRingRoles, ThreadRoleIsPerThreadAndStartsAtZero) {
  EXPECT_EQ(thread_role(), 0);
  thread_role() = 2;
  int other = -1;
  // A new thread starts at role 0 and does not inherit the 2 set by its creator; its own role does
  // not disturb the creator's either.
  std::thread([&] { other = thread_role(); }).join();
  EXPECT_EQ(other, 0);
  EXPECT_EQ(thread_role(), 2);
}

TEST(CommandRingRoles, PostCommandPicksTheRingByRoleAndVifRing) {
  EXPECT_FALSE(gs_threaded());
  EXPECT_FALSE(vif_ring_active());
  gs_ring.allocate(4096);
  EXPECT_TRUE(gs_threaded());
  // No VIF ring: role 0 posts to the GS ring.
  post_command(RingCommand::Vblank, 1, 0, nullptr, 0);
  EXPECT_EQ(gs_ring.post_count(), 1u);
  vif_ring.allocate(4096);
  EXPECT_TRUE(vif_ring_active());
  struct Case {
    int role;
    bool to_vif;
  } cases[] = {{0, true}, {1, false}, {2, false}};
  // Once the VIF ring is active, only role 0 is diverted to it. Each case runs in its own thread
  // so that the main thread's role stays unchanged, and the join makes the counts final before
  // they are compared.
  for (const Case& c : cases) {
    const u32 gs_before = gs_ring.post_count(), vif_before = vif_ring.post_count();
    std::thread([&] {
      thread_role() = c.role;
      post_command(RingCommand::Vblank, c.role, 0, nullptr, 0);
    }).join();
    EXPECT_EQ(vif_ring.post_count() - vif_before, c.to_vif ? 1u : 0u) << c.role;
    EXPECT_EQ(gs_ring.post_count() - gs_before, c.to_vif ? 0u : 1u) << c.role;
  }
}

TEST(CommandRingRoles, WaitCounterChangeReturnsOnChangeAndCountsTheWait) {
  std::atomic<u32> counter{7};
  // The second argument is the value the caller last saw, so 7 against 6 returns at once and
  // charges no time.
  wait_counter_change(counter, 6);  // already different: no wait
  EXPECT_EQ(role_wait_ms(0), 0.0);
  std::thread t([&] {
    // Long enough that the main thread is inside its wait by then.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    counter.fetch_add(1);
    // The change comes before the notify: a waiter woken first could still see 7 and go back to
    // sleep.
    counter.notify_all();
  });
  wait_counter_change(counter, 7);
  t.join();
  EXPECT_EQ(counter.load(), 8u);
  EXPECT_GT(role_wait_ms(0), 0.0);
}

TEST(CommandRingRoles, AddRoleWaitAddsTheTimeSinceStart) {
  // The start time is set 5 ms in the past, so the test needs no sleep and the total can only come
  // out at 5 ms or more.
  add_role_wait(Clock::now() - std::chrono::milliseconds(5));
  EXPECT_GE(role_wait_ms(0), 5.0);
}

}  // namespace
