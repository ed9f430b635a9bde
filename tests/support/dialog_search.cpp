/*
 * Polls the top-level windows until one, or a wanted number, matches a process, window class and
 * caption, or time runs out. The public functions fill a WindowSearch, whose address EnumWindows
 * hands to MatchWindow for each window it visits; matches come back through that struct.
 */
#include "dialog_search.h"

#include <cstring>

namespace {

struct WindowSearch {
  DWORD processId;
  const char* className;
  const char* caption;
  bool wholeCaption;  // false: the caption only has to start with it
  HWND found;
  std::vector<HWND>* all = nullptr;  // when set, every match goes here and the search goes on
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<WindowSearch*>(param);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  char className[64] = {};
  char caption[256] = {};
  GetClassNameA(window, className, sizeof className);
  GetWindowTextA(window, caption, sizeof caption);
  // strncmp stops at the terminator, so the full buffer size compares whole captions, while the
  // wanted text's own length lets "Cam" match "Cam 2".
  const size_t length = search->wholeCaption ? sizeof caption : std::strlen(search->caption);
  if (process == search->processId && std::strcmp(className, search->className) == 0 &&
      std::strncmp(caption, search->caption, length) == 0 && IsWindowVisible(window)) {
    if (search->all != nullptr) {
      search->all->push_back(window);
      return TRUE;
    }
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
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms. The check follows the search, so a timeout of 0 still looks once.
    if (GetTickCount() - start >= timeoutMs) return nullptr;
    Sleep(20);
  }
}

}  // namespace

HWND WaitForProcessDialog(DWORD processId, const char* caption, DWORD timeoutMs) {
  return WaitForWindow(WindowSearch{processId, "#32770", caption, true, nullptr}, timeoutMs);
}

std::vector<HWND> WaitForProcessDialogs(DWORD processId, const char* caption, size_t count,
                                        DWORD timeoutMs) {
  std::vector<HWND> found;
  WindowSearch search{processId, "#32770", caption, true, nullptr, &found};
  for (const DWORD start = GetTickCount();; Sleep(20)) {
    // Each pass starts afresh; otherwise one dialog seen in two passes would count twice towards
    // `count`.
    found.clear();
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
    if (found.size() >= count || GetTickCount() - start >= timeoutMs) return found;
  }
}

HWND WaitForProcessWindow(DWORD processId, const char* className, const char* captionStart, DWORD timeoutMs) {
  return WaitForWindow(WindowSearch{processId, className, captionStart, false, nullptr}, timeoutMs);
}
