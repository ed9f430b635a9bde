// The one lock type of the driver and the simulated board: a slim reader-writer lock, taken
// exclusively, used through std::lock_guard.
//
// It is initialised statically, so it works from the first call (DllMain's included) and has
// nothing to make or free, and it needs no thread runtime. It cannot be taken twice by one
// thread, so nothing can come to rely on that.
#pragma once

#include <windows.h>

class SrwLock {
 public:
  constexpr SrwLock() = default;
  SrwLock(const SrwLock&) = delete;
  SrwLock& operator=(const SrwLock&) = delete;

  void lock() { AcquireSRWLockExclusive(&lock_); }
  void unlock() { ReleaseSRWLockExclusive(&lock_); }

  // For SleepConditionVariableSRW, which releases and retakes it while it waits.
  SRWLOCK* native() { return &lock_; }

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;
};
