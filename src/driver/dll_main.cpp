// Entry routine and the two state queries.
#include "driver/driver_state.h"
#include "vorquill.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID /*reserved*/) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      // Once, before any export: read afterwards without a lock.
      g_driver.module = module;
      [[fallthrough]];
    case DLL_THREAD_ATTACH:
      // Every thread start in the host clears the last error: hosts of this driver read
      // DeviceError right after the call they care about.
      g_driver.lastError = VQ_ERROR_NONE;
      return TRUE;
    case DLL_PROCESS_DETACH:
    case DLL_THREAD_DETACH:
      // Nothing is released here: CloseDriver owns the tear-down, and the loader lock is held.
      return TRUE;
    default:
      return FALSE;
  }
}

extern "C" int32_t VQ_CALL DeviceReady(void) { return DriverIsOpen() ? 1 : 0; }

extern "C" int32_t VQ_CALL DeviceError(void) { return g_driver.lastError; }
