// The driver as vorquill-grab sees it: loaded by path and resolved by name, as a host does.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "vorquill.h"

struct DriverExports {
  HMODULE module = nullptr;
  VqGrabFn ASyncAbort = nullptr;
  VqGrabFn ASyncCapture = nullptr;
  VqASyncStatusFn ASyncStatus = nullptr;
  VqCloseDriverFn CloseDriver = nullptr;
  VqDeviceErrorFn DeviceError = nullptr;
  VqDeviceReadyFn DeviceReady = nullptr;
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

enum class DriverLoadResult { kLoaded, kNotLoaded, kExportMissing };

// Loads the DLL at `path` and resolves every export above. kNotLoaded leaves `error` with the
// system's reason; kExportMissing names every missing export in `missing` (and unloads the DLL).
DriverLoadResult LoadDriverExports(const std::string& path, DriverExports* driver, std::string* error,
                                   std::vector<std::string>* missing);
void UnloadDriverExports(DriverExports* driver);

// The full path of Vorquill.dll in the folder of the running program.
std::string DefaultDriverPath();
// `path` made absolute against the current directory.
std::string FullPath(const std::string& path);
// The current directory with a trailing "\".
std::string CurrentFolder();
