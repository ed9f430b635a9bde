// The one lock of the exports that change or use the channel.
//
// OpenDriver, CloseDriver, Snapshot, ASyncCapture, ASyncAbort, ASyncStatus, GetFrameInfo,
// ReadFrame, GetDeviceName and the configuration dialog's accept and set-up take it for their
// whole run, so calls a host makes at once from several threads run one after the other, each
// as it would alone. DeviceReady and DeviceError read whole values without it. The vendor
// library's callback never takes it: CloseDriver holds it while McStopAcq waits for that
// callback to end. The modal dialog does not hold it while it waits for the user.
// Lock order: this lock, then the log's, then the vendor library's own.
#pragma once

#include <windows.h>

class DriverLock {
 public:
  DriverLock() { AcquireSRWLockExclusive(&lock_); }
  ~DriverLock() { ReleaseSRWLockExclusive(&lock_); }
  DriverLock(const DriverLock&) = delete;
  DriverLock& operator=(const DriverLock&) = delete;

 private:
  // Statically initialised: usable from the first call, with nothing to make or free.
  static inline SRWLOCK lock_ = SRWLOCK_INIT;
};
