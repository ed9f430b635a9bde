// The configuration dialog: camera file and logging, saved on OK.
#pragma once

#include <windows.h>

#include <cstdint>

#include "vorquill.h"

// Dialog procedure of "FrameGrabberConfig": 1 for the messages it handles, else 0.
INT_PTR CALLBACK ConfigDialogProc(HWND window, UINT message, WPARAM first, LPARAM second);

extern "C" VQ_API int32_t VQ_CALL ShowConfigForm(HWND owner);
