// The one lock of the exports that change or use the channel, held through std::lock_guard.
//
// Which exports take it, for their whole run, is written once, for hosts: "Threads" in
// vorquill.h. Beside those, the configuration dialog takes it to show and to accept the
// settings, never while it waits for the user. The vendor library's callback never takes it:
// CloseDriver holds it while McStopAcq waits for that callback to end.
// Lock order (docs/architecture.md, "The locks"): on a host's thread this lock, then the
// vendor library's own or the log's; the callback thread, inside the vendor library, takes the
// log's and never this one.
#pragma once

#include <mutex>

#include "driver/loader_lock.h"
#include "driver/ticket_lock.h"

// Served in arrival order: a thread looping Snapshot and ReadFrame would otherwise take a plain
// lock straight back and hold off another thread's CloseDriver for seconds.
constinit inline TicketLock g_driverLock;

// An export's hold on the driver lock. Under the loader lock (a host DLL's DllMain) it waits at
// most kLoaderLockWaitMs: the thread holding the driver lock may itself be waiting for the
// loader lock (to load or unload the board's library, or for a thread to start or end), and the
// two would wait for each other for ever. An export that is not served in time does what it
// does on a closed driver and returns.
class DriverCall {
 public:
  static constexpr DWORD kLoaderLockWaitMs = 500;

  DriverCall()
      : held_(ThisThreadHoldsTheLoaderLock() ? g_driverLock.try_lock_for(kLoaderLockWaitMs)
                                             : (g_driverLock.lock(), true)) {}
  ~DriverCall() {
    if (held_) g_driverLock.unlock();
  }
  DriverCall(const DriverCall&) = delete;
  DriverCall& operator=(const DriverCall&) = delete;

  bool held() const { return held_; }

 private:
  bool held_;
};
