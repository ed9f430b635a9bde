// The driver lock's order: callers are served as they arrived, the releasing thread included.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

#include "driver/ticket_lock.h"
#include "wait_until.h"

namespace {

// Waits until `drawn` tickets are out: the caller behind the last one is in the queue.
void AwaitTickets(TicketLock& lock, uint32_t drawn) {
  ASSERT_TRUE(WaitUntil([&] { return lock.TicketsDrawn() >= drawn; })) << "a caller drew no ticket";
}

// Five threads line up behind the holder, one after the other. The holder then releases and
// at once asks again, as a thread looping Snapshot and ReadFrame does: a lock that lets it take
// the lock straight back starves the others, this one serves it last.
TEST(TicketLock, ServesCallersInArrivalOrderAndTheReleasingThreadLast) {
  constexpr int kWaiters = 5;
  constexpr int kHolder = -1;
  TicketLock lock;
  std::vector<int> order;  // written under the lock
  lock.lock();
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i) {
    waiters.emplace_back([&lock, &order, i] {
      lock.lock();
      order.push_back(i);
      lock.unlock();
    });
    AwaitTickets(lock, static_cast<uint32_t>(i) + 2);
  }
  lock.unlock();
  lock.lock();
  order.push_back(kHolder);
  lock.unlock();
  for (std::thread& t : waiters) t.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, kHolder}));
}

// Many threads hammering it at once still exclude one another, and no ticket is lost.
TEST(TicketLock, ExcludesAndServesEveryCallerUnderContention) {
  constexpr int kThreads = 6;
  constexpr int kRounds = 2000;
  TicketLock lock;
  int inside = 0;        // under the lock
  int total = 0;         // under the lock
  std::atomic<int> overlaps{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int r = 0; r < kRounds; ++r) {
        lock.lock();
        if (++inside != 1) overlaps.fetch_add(1);
        ++total;
        --inside;
        lock.unlock();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(total, kThreads * kRounds);
  EXPECT_EQ(lock.TicketsDrawn(), static_cast<uint32_t>(kThreads * kRounds));
}

}  // namespace
