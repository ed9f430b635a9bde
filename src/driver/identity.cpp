// Driver identity queries: fixed name and provider, version from the DLL's own resource.
#include <windows.h>

#include "driver/driver_state.h"
#include "driver/module_file.h"
#include "driver/text_copy.h"
#include "vorquill.h"
#include "vorquill_version.h"

namespace {
constexpr char kDriverName[] = "Orvanel Vorquill Driver";
constexpr char kProvider[] = VQ_PROVIDER_TEXT;
// The eight digits name a language and code page block of the version resource; if the DLL's
// resource has no block of that name, the query fails and no version is copied.
constexpr char kVersionPath[] = "\\StringFileInfo\\000004b0\\FileVersion";
}  // namespace

extern "C" char* VQ_CALL GetDriverName(char* buffer, int32_t length) {
  return CopyTextFixed(buffer, length, kDriverName);
}

extern "C" char* VQ_CALL GetDriverProvider(char* buffer, int32_t length) {
  return CopyTextFixed(buffer, length, kProvider);
}

// The return value is `buffer` on success and failure alike, and each failure leaves its contents
// as passed in, so a caller can tell them apart only by what it put there first.
extern "C" char* VQ_CALL GetDriverVersion(char* buffer, int32_t length) {
  const ModuleFile file(g_driver.module);
  const wchar_t* path = file.path();
  if (path == nullptr) return buffer;

  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &handle);
  if (size == 0) return buffer;

  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  if (block == nullptr) return buffer;
  void* info = GlobalLock(block);
  if (info != nullptr) {
    char* value = nullptr;
    UINT valueLength = 0;
    if (GetFileVersionInfoW(path, 0, size, info) &&
        VerQueryValueA(info, kVersionPath, reinterpret_cast<void**>(&value), &valueLength) &&
        value != nullptr) {
      // `value` points into the locked block, so the text is copied out before the unlock and the
      // free.
      CopyTextFixed(buffer, length, value);
    }
    GlobalUnlock(block);
  }
  GlobalFree(block);
  return buffer;
}
