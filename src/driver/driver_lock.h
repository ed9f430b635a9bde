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

#include "driver/ticket_lock.h"

class DriverLock {
 public:
  DriverLock() { lock_.lock(); }
  ~DriverLock() { lock_.unlock(); }
  DriverLock(const DriverLock&) = delete;
  DriverLock& operator=(const DriverLock&) = delete;

 private:
  // Served in arrival order: a thread looping Snapshot and ReadFrame would otherwise take a
  // plain lock straight back and hold off another thread's CloseDriver for seconds.
  static inline TicketLock lock_;
};
