// Finding a dialog by its caption among one process's windows: other test processes may show
// the same dialog at the same time.
#pragma once

#include <windows.h>

// The visible dialog of `processId` with `caption`, waited for up to `timeoutMs`; null when none
// appeared.
HWND WaitForProcessDialog(DWORD processId, const char* caption, DWORD timeoutMs = 15000);
