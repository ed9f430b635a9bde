/*
 * The path lookup and the UTF-8 conversion each yield a complete text or none, never a cut one.
 */
#include "driver/module_file.h"

#include <cstdlib>

ModuleFile::ModuleFile(HMODULE module) {
  path_ = static_cast<wchar_t*>(std::malloc(kPathChars * sizeof(wchar_t)));
  if (path_ == nullptr) return;
  const DWORD length = GetModuleFileNameW(module, path_, kPathChars);
  // A full buffer means the name was cut (older systems leave it unterminated too).
  if (length == 0 || length >= kPathChars) {
    std::free(path_);
    path_ = nullptr;
  }
}

ModuleFile::~ModuleFile() { std::free(path_); }

bool WideToUtf8(const wchar_t* text, char* out, size_t size) {
  if (size == 0) return false;
  out[0] = '\0';
  const int capacity = size > 0x7fffffff ? 0x7fffffff : static_cast<int>(size);
  // With -1 the terminating zero is converted and must fit too; a failed call may leave partial
  // text, hence the reset below.
  if (WideCharToMultiByte(CP_UTF8, 0, text, -1, out, capacity, nullptr, nullptr) == 0) {
    out[0] = '\0';
    return false;
  }
  return true;
}
