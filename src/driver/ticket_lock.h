// A lock that serves its callers in the order they arrived.
#pragma once

#include <windows.h>

#include <cstdint>

class TicketLock {
 public:
  // Each caller draws the next ticket and waits until that ticket is served; unlock serves the
  // next one. The counters are guarded by an inner slim lock held only for a few instructions,
  // and the waiters sleep on a condition variable: both are initialised statically, so the lock
  // works from the first call and has nothing to make or free.
  void lock() {
    AcquireSRWLockExclusive(&guard_);
    const uint32_t ticket = nextTicket_++;
    while (serving_ != ticket) SleepConditionVariableSRW(&turn_, &guard_, INFINITE, 0);
    ReleaseSRWLockExclusive(&guard_);
  }

  void unlock() {
    AcquireSRWLockExclusive(&guard_);
    ++serving_;
    ReleaseSRWLockExclusive(&guard_);
    // Every waiter checks its own ticket; only the next one goes on.
    WakeAllConditionVariable(&turn_);
  }

  // Tickets drawn so far, for tests that line callers up in a known order.
  uint32_t TicketsDrawn() {
    AcquireSRWLockShared(&guard_);
    const uint32_t drawn = nextTicket_;
    ReleaseSRWLockShared(&guard_);
    return drawn;
  }

 private:
  SRWLOCK guard_ = SRWLOCK_INIT;
  CONDITION_VARIABLE turn_ = CONDITION_VARIABLE_INIT;
  uint32_t nextTicket_ = 0;  // guard_: the ticket the next caller draws
  uint32_t serving_ = 0;     // guard_: the ticket that holds the lock; wraps with nextTicket_
};
