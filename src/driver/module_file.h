// A module's own file name in full, whatever characters its folders are named with and up to
// the system's long-path limit: the ANSI functions give "?" for characters outside the code
// page and stop at 260.
#pragma once

#include <windows.h>

#include "driver/path_limits.h"

class ModuleFile {
 public:
  explicit ModuleFile(HMODULE module);
  ~ModuleFile();
  ModuleFile(const ModuleFile&) = delete;
  ModuleFile& operator=(const ModuleFile&) = delete;

  // The path, or null when it could not be read (no memory, or a path the system cut).
  const wchar_t* path() const { return path_; }

 private:
  wchar_t* path_ = nullptr;  // kPathChars units from the heap: too many for a host's stack
};

// `text` (UTF-16) as UTF-8 into `out` of `size` bytes; false, with `out` empty, when it would
// not fit.
bool WideToUtf8(const wchar_t* text, char* out, size_t size);
