// The configuration dialog: camera file and logging, saved on OK. Its export, ShowConfigForm,
// is declared in vorquill.h.
#pragma once

#include <windows.h>

#include "vorquill.h"

// Dialog procedure of "FrameGrabberConfig": 1 for the messages it handles, else 0.
INT_PTR CALLBACK ConfigDialogProc(HWND window, UINT message, WPARAM first, LPARAM second);
