#include "live/desktop_check.h"

#include <windows.h>

#include "files/output_file.h"

bool DesktopAvailable(std::string* why) {
  // A hidden window that is never shown: it exists only where a desktop can take windows.
  HWND probe = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, GetModuleHandleA(nullptr),
                               nullptr);
  if (probe == nullptr) {
    *why = GetLastError() == 0 ? std::string("no window can be created") : LastSystemError();
    return false;
  }
  DestroyWindow(probe);
  return true;
}
