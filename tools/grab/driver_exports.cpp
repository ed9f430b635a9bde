#include "driver_exports.h"

namespace {

// FARPROC goes through the generic function pointer type, which the compiler accepts as a
// cast to any other function pointer.
template <typename Fn>
void Resolve(HMODULE module, const char* name, Fn* slot, std::vector<std::string>* missing) {
  const FARPROC entry = GetProcAddress(module, name);
  if (entry == nullptr) missing->push_back(name);
  *slot = reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(entry));
}

std::string SystemMessage(DWORD code) {
  char text[512] = {};
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                      text, sizeof text, nullptr);
  std::string message(text, length);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                              message.back() == '.')) {
    message.pop_back();
  }
  return "error " + std::to_string(code) + (message.empty() ? "" : ": " + message);
}

}  // namespace

DriverLoadResult LoadDriverExports(const std::string& path, DriverExports* driver, std::string* error,
                                   std::vector<std::string>* missing) {
  *driver = DriverExports();
  error->clear();
  missing->clear();
  // No "cannot find the DLL" box from the system: the message is ours.
  const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  driver->module = LoadLibraryA(path.c_str());
  const DWORD loadError = GetLastError();
  SetErrorMode(previousMode);
  if (driver->module == nullptr) {
    *error = SystemMessage(loadError);
    return DriverLoadResult::kNotLoaded;
  }
  const HMODULE m = driver->module;
  Resolve(m, "ASyncAbort", &driver->ASyncAbort, missing);
  Resolve(m, "ASyncCapture", &driver->ASyncCapture, missing);
  Resolve(m, "ASyncStatus", &driver->ASyncStatus, missing);
  Resolve(m, "CloseDriver", &driver->CloseDriver, missing);
  Resolve(m, "DeviceError", &driver->DeviceError, missing);
  Resolve(m, "DeviceReady", &driver->DeviceReady, missing);
  Resolve(m, "GetDeviceName", &driver->GetDeviceName, missing);
  Resolve(m, "GetDriverName", &driver->GetDriverName, missing);
  Resolve(m, "GetDriverProvider", &driver->GetDriverProvider, missing);
  Resolve(m, "GetDriverVersion", &driver->GetDriverVersion, missing);
  Resolve(m, "GetFrameInfo", &driver->GetFrameInfo, missing);
  Resolve(m, "OpenDriver", &driver->OpenDriver, missing);
  Resolve(m, "ReadFrame", &driver->ReadFrame, missing);
  Resolve(m, "ShowConfigForm", &driver->ShowConfigForm, missing);
  Resolve(m, "Snapshot", &driver->Snapshot, missing);
  if (!missing->empty()) {
    UnloadDriverExports(driver);
    return DriverLoadResult::kExportMissing;
  }
  return DriverLoadResult::kLoaded;
}

void UnloadDriverExports(DriverExports* driver) {
  if (driver->module != nullptr) FreeLibrary(driver->module);
  *driver = DriverExports();
}

std::string DefaultDriverPath() {
  char path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, length < MAX_PATH ? length : 0);
  const size_t slash = folder.find_last_of("\\/");
  folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
  return folder + "Vorquill.dll";
}

std::string FullPath(const std::string& path) {
  char full[MAX_PATH] = {};
  const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
  return length > 0 && length < MAX_PATH ? std::string(full, length) : path;
}

std::string CurrentFolder() {
  char folder[MAX_PATH] = {};
  const DWORD length = GetCurrentDirectoryA(MAX_PATH, folder);
  std::string text(folder, length < MAX_PATH ? length : 0);
  if (!text.empty() && text.back() != '\\') text += '\\';
  return text;
}
