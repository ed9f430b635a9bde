#include "driver_library.h"

const ExportOrdinal kDriverExportOrdinals[16] = {
    {"ASyncAbort", 1},     {"ASyncCapture", 2},      {"ASyncStatus", 3},
    {"CloseDriver", 4},    {"DeviceError", 5},       {"DeviceReady", 6},
    {"DllMain", 7},        {"GetDeviceName", 8},     {"GetDriverName", 9},
    {"GetDriverProvider", 10}, {"GetDriverVersion", 11}, {"GetFrameInfo", 12},
    {"OpenDriver", 13},    {"ReadFrame", 14},        {"ShowConfigForm", 15},
    {"Snapshot", 16},
};

namespace {
template <typename Fn>
void Resolve(HMODULE module, Fn& slot, const char* name) {
  slot = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}
}  // namespace

std::string DefaultDriverPath() { return ExecutableFolder() + "Vorquill.dll"; }

DriverLibrary::DriverLibrary(const TempFolder& folder, const std::string& source)
    : path_(folder / "Vorquill.dll") {
  if (!CopyFileA(source.c_str(), path_.c_str(), FALSE)) return;
  module_ = LoadLibraryA(path_.c_str());
  if (module_ == nullptr) return;
  DriverExports& e = exports_;
  Resolve(module_, e.ASyncAbort, "ASyncAbort");
  Resolve(module_, e.ASyncCapture, "ASyncCapture");
  Resolve(module_, e.ASyncStatus, "ASyncStatus");
  Resolve(module_, e.CloseDriver, "CloseDriver");
  Resolve(module_, e.DeviceError, "DeviceError");
  Resolve(module_, e.DeviceReady, "DeviceReady");
  Resolve(module_, e.DllMain, "DllMain");
  Resolve(module_, e.GetDeviceName, "GetDeviceName");
  Resolve(module_, e.GetDriverName, "GetDriverName");
  Resolve(module_, e.GetDriverProvider, "GetDriverProvider");
  Resolve(module_, e.GetDriverVersion, "GetDriverVersion");
  Resolve(module_, e.GetFrameInfo, "GetFrameInfo");
  Resolve(module_, e.OpenDriver, "OpenDriver");
  Resolve(module_, e.ReadFrame, "ReadFrame");
  Resolve(module_, e.ShowConfigForm, "ShowConfigForm");
  Resolve(module_, e.Snapshot, "Snapshot");
}

DriverLibrary::~DriverLibrary() { Unload(); }

void DriverLibrary::Unload() {
  if (module_ != nullptr) FreeLibrary(module_);
  module_ = nullptr;
  exports_ = DriverExports{};
}
