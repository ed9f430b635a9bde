// Where vorquill-bench runs from, and the exports of the libraries it loads by hand.
#pragma once

#include <windows.h>

#include <string>

// The folder of vorquill-bench.exe, ending in its backslash.
inline std::string BenchFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder = path;
  return folder.substr(0, folder.find_last_of("\\/") + 1);
}

// `name` in `module` as a function of type Fn; null when it has none.
template <typename Fn>
Fn FindExport(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}
