// A host's own plug-in DLL that calls the driver from its DllMain, as hostile_host.exe loads
// it. What it does is read from the environment when it loads:
//   VQ_PLUGIN_DRIVER  the driver's path
//   VQ_PLUGIN_CALLS   "attach-open": its process attach loads the driver, opens it, grabs and
//                     reads; "thread-open": its first thread attach opens the (loaded) driver;
//                     "thread-read": its first thread attach asks for the geometry and reads;
//                     "attach-read": its process attach asks for the geometry and reads;
//                     "detach-close": its process detach closes the driver;
//                     "thread-close": its first thread attach closes the driver.
// Each call's result and time are kept in PluginResults for the host to check; a close's result
// and time also go into the variable VQ_PLUGIN_CLOSED ("RESULT MS"), which outlives the
// plug-in's unload.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "vorquill_loader.h"

struct PluginResults {
  int32_t calls = 0;        // the exports it called
  int32_t openResult = -1;  // OpenDriver's result
  int32_t errorAfterOpen = -1;
  int32_t width = 0, height = 0, bits = 0;
  int32_t readResult = -1;
  DWORD slowestMs = 0;      // the longest any one export took
};

extern "C" __declspec(dllexport) PluginResults g_pluginResults;
PluginResults g_pluginResults;

namespace {

char g_calls[32];
char g_driverPath[MAX_PATH];
VqDriver g_driver;
bool g_threadCallsDone = false;

template <typename Call>
auto Timed(Call call) {
  const DWORD start = GetTickCount();
  auto result = call();
  const DWORD took = GetTickCount() - start;
  if (took > g_pluginResults.slowestMs) g_pluginResults.slowestMs = took;
  ++g_pluginResults.calls;
  return result;
}

void AskAndRead() {
  Timed([] {
    g_driver.GetFrameInfo(&g_pluginResults.width, &g_pluginResults.height, &g_pluginResults.bits,
                          nullptr);
    return 0;
  });
  std::vector<uint8_t> frame(VQ_FRAME_BUFFER_BYTES(g_pluginResults.width, g_pluginResults.height,
                                                    g_pluginResults.bits));
  if (frame.empty()) return;
  g_pluginResults.readResult = Timed([&] { return g_driver.ReadFrame(frame.data()); });
}

void Close() {
  const int32_t result = Timed([] { return g_driver.CloseDriver(); });
  char text[64];
  wsprintfA(text, "%d %lu", static_cast<int>(result), static_cast<unsigned long>(g_pluginResults.slowestMs));
  SetEnvironmentVariableA("VQ_PLUGIN_CLOSED", text);
}

void Open() {
  g_pluginResults.openResult = Timed([] { return g_driver.OpenDriver(); });
  g_pluginResults.errorAfterOpen = g_driver.DeviceError();
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      GetEnvironmentVariableA("VQ_PLUGIN_CALLS", g_calls, sizeof g_calls);
      GetEnvironmentVariableA("VQ_PLUGIN_DRIVER", g_driverPath, sizeof g_driverPath);
      // The driver is loaded here in every case, as a plug-in that uses it does: for the
      // thread and detach cases the host has loaded it already, and this takes a reference.
      if (VqLoadDriver(&g_driver, g_driverPath) != VQ_LOAD_OK) return FALSE;
      if (std::strcmp(g_calls, "attach-open") == 0) {
        Open();
        Timed([] {
          g_driver.Snapshot();
          return 0;
        });
        AskAndRead();
      } else if (std::strcmp(g_calls, "attach-read") == 0) {
        AskAndRead();
      }
      return TRUE;
    case DLL_THREAD_ATTACH:
      if (g_threadCallsDone) return TRUE;
      if (std::strcmp(g_calls, "thread-open") == 0) {
        g_threadCallsDone = true;
        Open();
        AskAndRead();
      } else if (std::strcmp(g_calls, "thread-read") == 0) {
        g_threadCallsDone = true;
        AskAndRead();
      } else if (std::strcmp(g_calls, "thread-close") == 0) {
        g_threadCallsDone = true;
        Close();
      }
      return TRUE;
    case DLL_PROCESS_DETACH:
      // reserved is non-null when the process is ending rather than the DLL being unloaded.
      if (std::strcmp(g_calls, "detach-close") == 0) Close();
      (void)reserved;
      return TRUE;
    default:
      return TRUE;
  }
}
