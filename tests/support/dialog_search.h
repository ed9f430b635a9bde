// Finding a dialog or a window by its caption among one process's windows: other test
// processes may show the same dialog at the same time.
#pragma once

#include <windows.h>

#include <cstddef>
#include <vector>

// The visible dialog of `processId` with `caption`, waited for up to `timeoutMs`; null when none
// appeared.
HWND WaitForProcessDialog(DWORD processId, const char* caption, DWORD timeoutMs = 15000);

// The visible dialogs of `processId` with `caption`, once `count` of them are shown, or those
// shown when `timeoutMs` is up.
std::vector<HWND> WaitForProcessDialogs(DWORD processId, const char* caption, size_t count,
                                        DWORD timeoutMs = 15000);

// The visible top-level window of `processId` of window class `className` whose caption starts
// with `captionStart`, waited for up to `timeoutMs`; null when none appeared.
HWND WaitForProcessWindow(DWORD processId, const char* className, const char* captionStart, DWORD timeoutMs = 15000);
