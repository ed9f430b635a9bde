/* A DLL with every export of the driver but ReadFrame: what the loader must refuse, naming
   the one that is missing. The functions do nothing; nothing calls them. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdint.h>

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);
BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
  (void)module;
  (void)reason;
  (void)reserved;
  return TRUE;
}

#define VQ_PARTIAL_EXPORT(name) \
  int32_t __cdecl name(void);   \
  int32_t __cdecl name(void) { return 0; }

VQ_PARTIAL_EXPORT(ASyncAbort)
VQ_PARTIAL_EXPORT(ASyncCapture)
VQ_PARTIAL_EXPORT(ASyncStatus)
VQ_PARTIAL_EXPORT(CloseDriver)
VQ_PARTIAL_EXPORT(DeviceError)
VQ_PARTIAL_EXPORT(DeviceReady)
VQ_PARTIAL_EXPORT(GetDeviceName)
VQ_PARTIAL_EXPORT(GetDriverName)
VQ_PARTIAL_EXPORT(GetDriverProvider)
VQ_PARTIAL_EXPORT(GetDriverVersion)
VQ_PARTIAL_EXPORT(GetFrameInfo)
VQ_PARTIAL_EXPORT(OpenDriver)
VQ_PARTIAL_EXPORT(ShowConfigForm)
VQ_PARTIAL_EXPORT(Snapshot)
