// The real Vorquill.dll, copied into a test's own folder and loaded as a host loads it.
#pragma once

#include <windows.h>

#include <string>

#include "temp_folder.h"
#include <gtest/gtest.h>

#include "vorquill.h"

// Every export, resolved by name; a missing one stays null.
struct DriverExports {
  VqGrabFn ASyncAbort = nullptr;
  VqGrabFn ASyncCapture = nullptr;
  VqASyncStatusFn ASyncStatus = nullptr;
  VqCloseDriverFn CloseDriver = nullptr;
  VqDeviceErrorFn DeviceError = nullptr;
  VqDeviceReadyFn DeviceReady = nullptr;
  BOOL(WINAPI* DllMain)(HINSTANCE, DWORD, LPVOID) = nullptr;
  VqTextQueryFn GetDeviceName = nullptr;
  VqTextQueryFn GetDriverName = nullptr;
  VqTextQueryFn GetDriverProvider = nullptr;
  VqTextQueryFn GetDriverVersion = nullptr;
  VqGetFrameInfoFn GetFrameInfo = nullptr;
  VqOpenDriverFn OpenDriver = nullptr;
  VqReadFrameFn ReadFrame = nullptr;
  VqShowConfigFormFn ShowConfigForm = nullptr;
  VqGrabFn Snapshot = nullptr;
};

// The driver's export names with their fixed ordinals.
struct ExportOrdinal {
  const char* name;
  WORD ordinal;
};
extern const ExportOrdinal kDriverExportOrdinals[16];

std::string DefaultDriverPath();  // bin\Vorquill.dll

class DriverLibrary {
 public:
  // Copies `source` into `folder` as Vorquill.dll and loads the copy.
  DriverLibrary(const TempFolder& folder, const std::string& source = DefaultDriverPath());
  ~DriverLibrary();
  DriverLibrary(const DriverLibrary&) = delete;
  DriverLibrary& operator=(const DriverLibrary&) = delete;

  bool loaded() const { return module_ != nullptr; }
  HMODULE module() const { return module_; }
  const std::string& path() const { return path_; }
  const DriverExports* operator->() const { return &exports_; }
  // Unloads the DLL now (as FreeLibrary at the end of a host's use); safe to call twice.
  void Unload();

 private:
  std::string path_;
  HMODULE module_ = nullptr;
  DriverExports exports_;
};

// A test with its own folder as the current directory and a fresh driver loaded from it.
class DriverTest : public ::testing::Test {
 protected:
  TempFolder folder_;
  CurrentDirectory cwd_{folder_.path()};
  DriverLibrary driver_{folder_};
};
