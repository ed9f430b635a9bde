// The driver lock's order (callers served as they arrived, the releasing thread included), and
// waiters that are ended, suspended or give up while they wait.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <ostream>
#include <string>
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

// A waiter that is ended or suspended while it waits for its turn.
enum class Misfortune { Terminated, Suspended };

struct WaiterCase {
  const char* name;
  Misfortune misfortune;
};

void PrintTo(const WaiterCase& c, std::ostream* os) { *os << c.name; }

class TicketLockWaiter : public ::testing::TestWithParam<WaiterCase> {};

struct Victim {
  TicketLock* lock;
  std::atomic<bool> served{false};
};

DWORD WINAPI WaitForTheLock(void* context) {
  auto* victim = static_cast<Victim*>(context);
  victim->lock->lock();
  victim->served = true;
  victim->lock->unlock();
  return 0;
}

// The waiter whose turn comes next is ended or suspended; the thread behind it is still served
// (within 10 s here: a lock that waits for the victim waits for ever), its turn passed over
// once. A suspended waiter, once resumed, goes before a thread that keeps taking the lock.
TEST_P(TicketLockWaiter, CannotJamTheOthers) {
  const WaiterCase& c = GetParam();
  TicketLock lock;
  lock.lock();
  Victim victim{&lock};
  HANDLE thread = CreateThread(nullptr, 0, WaitForTheLock, &victim, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  AwaitTickets(lock, 2);
  HANDLE behindServed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::thread behind([&] {
    lock.lock();
    SetEvent(behindServed);
    lock.unlock();
  });
  AwaitTickets(lock, 3);
  Sleep(20);  // both are asleep in the lock
  if (c.misfortune == Misfortune::Terminated) {
    ASSERT_TRUE(TerminateThread(thread, 9));
    WaitForSingleObject(thread, INFINITE);
  } else {
    ASSERT_NE(SuspendThread(thread), static_cast<DWORD>(-1));
  }
  const DWORD released = GetTickCount();
  lock.unlock();
  const DWORD waited = WaitForSingleObject(behindServed, 10000);
  std::printf("%s waiter: the thread behind it was served %lu ms after the unlock\n", c.name,
              static_cast<unsigned long>(GetTickCount() - released));
  EXPECT_EQ(waited, WAIT_OBJECT_0) << "the thread behind was never served";
  if (waited != WAIT_OBJECT_0) {
    // Let the thread behind through, so that the test can end.
    if (c.misfortune == Misfortune::Suspended) ResumeThread(thread);
  }
  behind.join();
  EXPECT_EQ(lock.TurnsPassedOver(), 1u);
  EXPECT_FALSE(victim.served);

  if (c.misfortune == Misfortune::Suspended) {
    // A loop that takes the lock straight back, as a grab loop does; the resumed waiter is
    // served before the loop has had more than a few turns.
    std::atomic<bool> stop{false};
    std::atomic<int> loopTurns{0};
    std::atomic<int> turnsWhenServed{-1};
    std::thread loop([&] {
      while (!stop.load()) {
        lock.lock();
        if (victim.served.load() && turnsWhenServed.load() < 0) turnsWhenServed = loopTurns.load();
        loopTurns.fetch_add(1);
        Sleep(2);
        lock.unlock();
      }
    });
    while (loopTurns.load() < 5) Sleep(1);
    const int before = loopTurns.load();
    ResumeThread(thread);
    EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0) << "the resumed waiter waits on";
    while (turnsWhenServed.load() < 0 && victim.served.load()) Sleep(1);
    stop = true;
    loop.join();
    EXPECT_TRUE(victim.served);
    EXPECT_LE(turnsWhenServed.load() - before, 3) << "the loop went on before the returned waiter";
  }
  CloseHandle(thread);
  CloseHandle(behindServed);
  // The lock works as before.
  lock.lock();
  lock.unlock();
}

INSTANTIATE_TEST_SUITE_P(Waiters, TicketLockWaiter,
                         ::testing::Values(WaiterCase{"Terminated", Misfortune::Terminated},
                                           WaiterCase{"Suspended", Misfortune::Suspended}),
                         [](const auto& info) { return std::string(info.param.name); });

// A caller that gives up its wait leaves no ticket behind: the caller after it is served at the
// unlock, no turn passed over.
TEST(TicketLock, AWaitGivenUpCostsNobodyATurn) {
  TicketLock lock;
  lock.lock();
  std::atomic<int> gaveUp{0};
  std::thread first([&] { gaveUp += lock.try_lock_for(50) ? 0 : 1; });
  AwaitTickets(lock, 2);
  std::atomic<bool> served{false};
  std::thread second([&] {
    lock.lock();
    served = true;
    lock.unlock();
  });
  AwaitTickets(lock, 3);
  first.join();
  EXPECT_EQ(gaveUp.load(), 1);
  lock.unlock();
  second.join();
  EXPECT_TRUE(served);
  EXPECT_EQ(lock.TurnsPassedOver(), 0u);
  EXPECT_TRUE(lock.try_lock_for(50)) << "a free lock is taken at once";
  lock.unlock();
}

}  // namespace
