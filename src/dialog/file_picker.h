// The platform's open-file dialog, for choosing one existing file.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

// Shows the open-file dialog over `owner` with the filter list of `flags` (file_filter.h), the
// first entry selected; `title` null or empty shows "Select File". When the user chooses a file
// whose full path fits `out` (`outBytes` with the terminating zero), copies it there and
// returns 1; otherwise returns 0 and leaves `out` untouched.
int32_t PickFile(const char* title, HWND owner, char* out, size_t outBytes, uint32_t flags);
