// Options applied at every load and a report written at every unload, both named by the
// environment: a test can then follow the board across the driver's own loads and unloads
// without holding it loaded itself (which would keep its state alive between them).
//   VQ_SIM_OPTIONS  "Name=Value;Name=Value", set through SimSetOption when the board loads
//   VQ_SIM_REPORT   a file the board appends its counters and violations to when it unloads
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cxx_runtime.h"
#include "journal.h"
#include "sim_control.h"

namespace {

constexpr const char* kReportedCounters[] = {"FramesDelivered", "FramesAborted",      "ObjectsAlive",
                                             "DriverOpen",      "AcquisitionStarted", "CallbacksRunning",
                                             "Violations"};

std::string Environment(const char* name) {
  char value[1024];
  const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
  return length > 0 && length < sizeof value ? std::string(value, length) : std::string();
}

void ApplyOptions(const std::string& list) {
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    const std::string item = list.substr(start, end - start);
    const size_t equals = item.find('=');
    if (equals != std::string::npos && item.compare(0, equals, "Replay") == 0) {
      SimSetText("Replay", item.c_str() + equals + 1);  // a trace's path, not a number
    } else if (equals != std::string::npos) {
      SimSetOption(item.substr(0, equals).c_str(), static_cast<int32_t>(std::strtol(item.c_str() + equals + 1, nullptr, 10)));
    }
    start = end + 1;
  }
}

// One line "unload Name=Value ..." and one "violation <text>" line per violation kept.
void WriteReport(const std::string& path) {
  std::string text = "unload";
  for (const char* counter : kReportedCounters) text += std::string(" ") + counter + "=" + std::to_string(SimGetCounter(counter));
  text += "\r\n";
  const std::string violations = ViolationText();
  size_t start = 0;
  while (start < violations.size()) {
    size_t end = violations.find('\n', start);
    if (end == std::string::npos) end = violations.size();
    text += "violation " + violations.substr(start, end - start) + "\r\n";
    start = end + 1;
  }
  // Kernel calls only: this runs under the loader lock.
  HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    ApplyOptions(Environment("VQ_SIM_OPTIONS"));
  } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
    // A FreeLibrary, not the end of the process.
    const std::string report = Environment("VQ_SIM_REPORT");
    if (!report.empty()) WriteReport(report);
    ReleaseCxxRuntime();
  }
  return TRUE;
}
