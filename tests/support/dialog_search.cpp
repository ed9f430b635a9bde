#include "dialog_search.h"

#include <cstring>

namespace {

struct WindowSearch {
  DWORD processId;
  const char* className;
  const char* caption;
  bool wholeCaption;  // false: the caption only has to start with it
  HWND found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<WindowSearch*>(param);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  char className[64] = {};
  char caption[256] = {};
  GetClassNameA(window, className, sizeof className);
  GetWindowTextA(window, caption, sizeof caption);
  const size_t length = search->wholeCaption ? sizeof caption : std::strlen(search->caption);
  if (process == search->processId && std::strcmp(className, search->className) == 0 &&
      std::strncmp(caption, search->caption, length) == 0 && IsWindowVisible(window)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

HWND WaitForWindow(WindowSearch search, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    search.found = nullptr;
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) return search.found;
    if (GetTickCount() - start >= timeoutMs) return nullptr;
    Sleep(20);
  }
}

}  // namespace

HWND WaitForProcessDialog(DWORD processId, const char* caption, DWORD timeoutMs) {
  return WaitForWindow(WindowSearch{processId, "#32770", caption, true, nullptr}, timeoutMs);
}

HWND WaitForProcessWindow(DWORD processId, const char* className, const char* captionStart, DWORD timeoutMs) {
  return WaitForWindow(WindowSearch{processId, className, captionStart, false, nullptr}, timeoutMs);
}
