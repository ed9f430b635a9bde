// The driver's one process-wide record: open state, last error and the module it lives in. Each
// field says who writes it, who reads it and what guards it; "driver lock" is the lock of
// driver/driver_lock.h.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

struct DriverState {
  // 1 while a channel is open; set and cleared by OpenDriver/CloseDriver under the driver lock,
  // read without it by DeviceReady: atomic, written and read whole.
  std::atomic<int32_t> open{0};
  // What DeviceError returns (VQ_ERROR_ values of vorquill.h). Atomic: DllMain clears it on
  // whichever thread starts in the process, the vendor library's own among them, while an
  // export on the host's thread may be writing it.
  std::atomic<int32_t> lastError{0};
  // This DLL's instance handle: written once, by DllMain's process attach under the loader lock,
  // before any export can run; read afterwards without a lock (settings path, version).
  HMODULE module = nullptr;
  // A reference to this DLL taken by a successful OpenDriver and dropped by CloseDriver, so a
  // FreeLibrary before CloseDriver leaves the code the vendor's callback runs in loaded. Driver
  // lock.
  HMODULE openReference = nullptr;
};
static_assert(std::atomic<int32_t>::is_always_lock_free, "DllMain may not wait on a lock");

extern DriverState g_driver;

// The open-state guard of every export that needs a channel.
inline bool DriverIsOpen() { return g_driver.open == 1; }
