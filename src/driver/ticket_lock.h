// A lock that serves its callers in the order they arrived.
#pragma once

#include <windows.h>

#include <cstdint>
#include <mutex>

#include "sync/srw_lock.h"

class TicketLock {
 public:
  // Each caller draws the next ticket and waits until that ticket is served; unlock serves the
  // next one. The counters are guarded by an inner SrwLock held only for a few instructions,
  // and the waiters sleep on a condition variable: both are initialised statically, so the lock
  // works from the first call and has nothing to make or free.
  void lock() {
    std::lock_guard hold(guard_);
    const uint32_t ticket = nextTicket_++;
    while (serving_ != ticket) SleepConditionVariableSRW(&turn_, guard_.native(), INFINITE, 0);
  }

  void unlock() {
    {
      std::lock_guard hold(guard_);
      ++serving_;
    }
    // Every waiter checks its own ticket; only the next one goes on.
    WakeAllConditionVariable(&turn_);
  }

  // Tickets drawn so far, for tests that line callers up in a known order.
  uint32_t TicketsDrawn() {
    std::lock_guard hold(guard_);
    return nextTicket_;
  }

 private:
  SrwLock guard_;
  CONDITION_VARIABLE turn_ = CONDITION_VARIABLE_INIT;
  uint32_t nextTicket_ = 0;  // guard_: the ticket the next caller draws
  uint32_t serving_ = 0;     // guard_: the ticket that holds the lock; wraps with nextTicket_
};
