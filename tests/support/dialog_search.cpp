#include "dialog_search.h"

#include <cstring>

namespace {

struct DialogSearch {
  DWORD processId;
  const char* caption;
  HWND found;
};

BOOL CALLBACK MatchDialog(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<DialogSearch*>(param);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  char className[16] = {};
  char caption[256] = {};
  GetClassNameA(window, className, sizeof className);
  GetWindowTextA(window, caption, sizeof caption);
  if (process == search->processId && std::strcmp(className, "#32770") == 0 &&
      std::strcmp(caption, search->caption) == 0 && IsWindowVisible(window)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

HWND WaitForProcessDialog(DWORD processId, const char* caption, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    DialogSearch search{processId, caption, nullptr};
    EnumWindows(MatchDialog, reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) return search.found;
    if (GetTickCount() - start >= timeoutMs) return nullptr;
    Sleep(20);
  }
}
