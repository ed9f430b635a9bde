// The real Vorquill.dll, copied into a test's own folder and loaded as a host loads it.
#pragma once

#include <windows.h>

#include <string>

#include "temp_folder.h"
#include <gtest/gtest.h>

#include "vorquill_loader.h"

// Every export, resolved by name through the public loader.
using DriverExports = VqDriver;

// The driver's export names with their fixed ordinals, from the loader's one list.
struct ExportOrdinal {
  const char* name;
  WORD ordinal;
};
extern const ExportOrdinal kDriverExportOrdinals[VQ_DRIVER_EXPORT_COUNT];

std::string DefaultDriverPath();  // bin\Vorquill.dll

class DriverLibrary {
 public:
  // Copies `source` into `folder` as Vorquill.dll and loads the copy.
  DriverLibrary(const TempFolder& folder, const std::string& source = DefaultDriverPath());
  ~DriverLibrary();
  DriverLibrary(const DriverLibrary&) = delete;
  DriverLibrary& operator=(const DriverLibrary&) = delete;

  bool loaded() const { return exports_.module != nullptr; }
  HMODULE module() const { return exports_.module; }
  const std::string& path() const { return path_; }
  const DriverExports* operator->() const { return &exports_; }
  // Unloads the DLL now (as FreeLibrary at the end of a host's use); safe to call twice.
  void Unload();

 private:
  std::string path_;
  DriverExports exports_{};
};

// A test with its own folder as the current directory and a fresh driver loaded from it.
class DriverTest : public ::testing::Test {
 protected:
  TempFolder folder_;
  CurrentDirectory cwd_{folder_.path()};
  DriverLibrary driver_{folder_};
};
