// The driver's one process-wide record: open state, last error and the module it lives in.
#pragma once

#include <windows.h>

#include <cstdint>

struct DriverState {
  int32_t open = 0;          // 1 while a channel is open; set and cleared by OpenDriver/CloseDriver
  int32_t lastError = 0;     // what DeviceError returns (VQ_ERROR_ values of vorquill.h)
  HMODULE module = nullptr;  // this DLL's instance handle, recorded by DllMain
};

extern DriverState g_driver;

// The open-state guard of every export that needs a channel.
inline bool DriverIsOpen() { return g_driver.open == 1; }
