// A lock that serves its callers in the order they arrived, and that no waiter can jam by
// being ended or suspended while it waits.
#pragma once

#include <windows.h>

#include <cstdint>
#include <mutex>

#include "sync/srw_lock.h"

class TicketLock {
 public:
  // A turn that nobody takes within this long of the lock falling free passes to the next
  // ticket: a waiter ended (TerminateThread) or suspended while it waits costs the others at
  // most this, once, on top of the call that held the lock.
  static constexpr DWORD kPassOverMs = 50;
  // A passed-over waiter that is back goes before the ticket whose turn it is; that ticket
  // waits for it at most this long, in case it is suspended again before it gets there.
  static constexpr DWORD kYieldToReturnerMs = 25;

  // Each caller draws the next ticket and waits until that ticket is served; unlock serves the
  // next one. The counters are guarded by an inner SrwLock held only for a few instructions,
  // and the waiters sleep on a condition variable: both are initialised statically, so the lock
  // works from the first call and has nothing to make or free.
  void lock() { Acquire(INFINITE); }

  // As lock, but gives up after `limitMs`: false, and the ticket is given up so that it costs
  // nobody anything.
  bool try_lock_for(DWORD limitMs) { return Acquire(limitMs); }

  void unlock() {
    {
      std::lock_guard hold(guard_);
      held_ = false;
      // A passed-over holder went out of turn: the ticket whose turn it is still has it.
      if (!holderPassedOver_) ++serving_;
      SkipAbandonedLocked();
      freeSince_ = GetTickCount();
    }
    // Every waiter checks its own ticket; only the next one goes on.
    WakeAllConditionVariable(&turn_);
  }

  // Tickets drawn so far, for tests that line callers up in a known order.
  uint32_t TicketsDrawn() {
    std::lock_guard hold(guard_);
    return nextTicket_;
  }
  // Turns passed on because their waiter did not come, for tests.
  uint32_t TurnsPassedOver() {
    std::lock_guard hold(guard_);
    return passedOver_;
  }

 private:
  static constexpr uint32_t kNoEpoch = UINT32_MAX;
  static constexpr int kAbandonedSlots = 8;

  static bool Before(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }

  bool Acquire(DWORD limitMs) {
    std::lock_guard hold(guard_);
    const uint32_t ticket = nextTicket_++;
    const DWORD start = GetTickCount();
    uint32_t returnEpoch = kNoEpoch;  // the epoch in which this waiter counted as returning
    for (;;) {
      const DWORD now = GetTickCount();
      const bool passedOver = Before(ticket, serving_);
      if (passedOver && returnEpoch != epoch_) {
        ++returning_;
        returnEpoch = epoch_;
      }
      DWORD wait = INFINITE;  // while the lock is held, its unlock wakes everyone
      if (!held_) {
        const DWORD free = now - freeSince_;
        if (passedOver) {
          --returning_;
          Take(true);
          return true;
        }
        if (ticket == serving_) {
          if (returning_ == 0 || free >= kYieldToReturnerMs) {
            // Returners that did not come in time count again only once they are back.
            if (returning_ != 0) {
              returning_ = 0;
              ++epoch_;
            }
            Take(false);
            return true;
          }
          wait = kYieldToReturnerMs - free;
        } else if (free >= kPassOverMs) {
          // The waiter whose turn it is did not come: its turn passes on.
          ++serving_;
          ++passedOver_;
          SkipAbandonedLocked();
          freeSince_ = now;
          WakeAllConditionVariable(&turn_);
          continue;
        } else {
          wait = kPassOverMs - free;
        }
      }
      if (limitMs != INFINITE) {
        const DWORD waited = now - start;
        if (waited >= limitMs) {
          GiveUp(ticket, passedOver, returnEpoch);
          return false;
        }
        if (wait == INFINITE || wait > limitMs - waited) wait = limitMs - waited;
      }
      SleepConditionVariableSRW(&turn_, guard_.native(), wait, 0);
    }
  }

  void Take(bool passedOver) {
    held_ = true;
    holderPassedOver_ = passedOver;
  }

  // A waiter that stops waiting: its turn, if it has come, passes on at once, and a ticket
  // still to come is skipped when it comes (or passed over, when too many are given up).
  void GiveUp(uint32_t ticket, bool passedOver, uint32_t returnEpoch) {
    if (passedOver) {
      if (returnEpoch == epoch_) --returning_;
      return;
    }
    if (ticket == serving_) {
      ++serving_;
      SkipAbandonedLocked();
      freeSince_ = GetTickCount();
      WakeAllConditionVariable(&turn_);
      return;
    }
    for (uint32_t& slot : abandoned_) {
      if (slot == kNoTicket) {
        slot = ticket;
        return;
      }
    }
  }

  void SkipAbandonedLocked() {
    for (bool skipped = true; skipped;) {
      skipped = false;
      for (uint32_t& slot : abandoned_) {
        if (slot != kNoTicket && slot == serving_) {
          slot = kNoTicket;
          ++serving_;
          skipped = true;
        }
      }
    }
  }

  static constexpr uint32_t kNoTicket = UINT32_MAX;

  SrwLock guard_;
  CONDITION_VARIABLE turn_ = CONDITION_VARIABLE_INIT;
  // All guard_.
  uint32_t nextTicket_ = 0;  // the ticket the next caller draws
  uint32_t serving_ = 0;     // the ticket whose turn it is; wraps with nextTicket_
  bool held_ = false;        // someone holds the lock
  bool holderPassedOver_ = false;  // the holder was passed over and came back
  DWORD freeSince_ = 0;      // tick count when the lock last fell free or a turn passed on
  uint32_t returning_ = 0;   // passed-over waiters back and waiting, counted in `epoch_`
  uint32_t epoch_ = 0;       // raised when the ticket whose turn it is stops yielding to them
  uint32_t passedOver_ = 0;  // turns passed on so far
  // Tickets given up before their turn came; kNoTicket when free. UINT32_MAX is also a ticket
  // once in 2^32 draws: that one ticket is then passed over instead of skipped.
  uint32_t abandoned_[kAbandonedSlots] = {kNoTicket, kNoTicket, kNoTicket, kNoTicket,
                                          kNoTicket, kNoTicket, kNoTicket, kNoTicket};
};
