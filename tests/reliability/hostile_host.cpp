// Hosts that call the driver from DllMain or end while a thread reads, run by
// ReliabilityHostileHosts under a time limit:
//   hostile_host.exe CASE DRIVER PLUGIN [EVENT]
// CASE is one of
//   attach-open   the plug-in's process attach opens, grabs and reads; the host then grabs,
//                 reads and closes as usual
//   thread-open   the host loads the driver; the plug-in's thread attach opens it and reads
//   thread-read   the host opens and grabs; the plug-in's thread attach asks and reads
//   attach-while-cycling  a thread of the host opens and closes the driver over and over (each
//                 open loads the board's library, each close unloads it) while the plug-in's
//                 process attach asks and reads: neither may wait for the other for ever
//   cycles        the host opens and closes the driver PLUGIN times (a count here) and
//                 exits 0 when every open succeeded. With EVERY (a count) after it, each
//                 EVERY-th open also runs the configuration dialog, whose user only types the
//                 other of the camera files named after EVERY and presses OK; the host fails
//                 when a dialog showed logging on (nobody chose it) or did not end in OK.
//   close-workers the host opens (its copy threads start, where the driver runs them), grabs
//                 and reads; the plug-in then closes the driver under the loader lock: in its
//                 process detach at FreeLibrary (PLUGIN) or, with EVENT "thread", in its thread
//                 attach. The close must return within 1 s and leave the copy threads asleep
//                 (not joined there); the next open, read and close outside the loader lock
//                 must work and end them. Run with the board's StopWithoutJoin, whose stop
//                 does not wait for its own thread to end.
//   exit-reading  the host opens, a thread of its own loops ReadFrame, and the host calls
//                 ExitProcess(7) with the driver open; with PLUGIN "-" no plug-in is loaded,
//                 otherwise the plug-in's process detach calls CloseDriver. EVENT (an
//                 inherited event handle, in decimal) is set right before the exit.
// Exit code 0 (7 for exit-reading) when everything went as a host expects; otherwise a code
// from 10 up, with a line on stderr that says what went wrong.
#include <windows.h>
#include <tlhelp32.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dialog_user.h"
#include "vorquill_loader.h"

namespace {

struct PluginResults {
  int32_t calls;
  int32_t openResult;
  int32_t errorAfterOpen;
  int32_t width, height, bits;
  int32_t readResult;
  DWORD slowestMs;
};

VqDriver g_driver;
std::vector<uint8_t> g_frame;

int Fail(int code, const char* what) {
  std::fprintf(stderr, "hostile_host: %s\n", what);
  std::fflush(stderr);
  return code;
}

// A thread that starts and ends: the plug-in's thread attach runs on it, holding the loader lock.
DWORD WINAPI Nothing(void*) { return 0; }

int32_t FrameBytes() {
  int32_t width = 0, height = 0, bits = 0, depth = 0;
  g_driver.GetFrameInfo(&width, &height, &bits, &depth);
  g_frame.resize(VQ_FRAME_BUFFER_BYTES(width, height, bits));
  return static_cast<int32_t>(g_frame.size());
}

// A Snapshot that got its frame, of up to ten: the board's frames of 36.9 MB may come late on a
// loaded machine.
bool Grab() {
  for (int tries = 0; tries < 10; ++tries) {
    g_driver.Snapshot();
    if (g_driver.DeviceError() == VQ_ERROR_NONE) return true;
  }
  return false;
}

// A grab and a read as any host makes them, after the plug-in's calls.
int GrabAndClose() {
  const int32_t bytes = FrameBytes();
  if (bytes <= 0) return Fail(20, "no frame size after the plug-in's calls");
  if (!Grab()) return Fail(21, "Snapshot timed out ten times");
  if (g_driver.ReadFrame(g_frame.data()) != bytes) return Fail(22, "ReadFrame gave no whole frame");
  if (g_driver.CloseDriver() != 0 || g_driver.DeviceReady() != 0) return Fail(23, "CloseDriver");
  return 0;
}

int CheckPlugin(HMODULE plugin, bool opened, bool read) {
  const auto* results =
      reinterpret_cast<const PluginResults*>(GetProcAddress(plugin, "g_pluginResults"));
  if (results == nullptr) return Fail(30, "the plug-in has no results");
  std::printf("plug-in: %d calls, slowest %lu ms, open %d, error %d, %dx%dx%d, read %d\n",
              results->calls, static_cast<unsigned long>(results->slowestMs), results->openResult,
              results->errorAfterOpen, results->width, results->height, results->bits,
              results->readResult);
  if (results->calls == 0) return Fail(31, "the plug-in made no call");
  if (results->slowestMs >= 1000) return Fail(32, "an export took 1 s or more under the loader lock");
  if (opened && (results->openResult != 0 || results->errorAfterOpen != VQ_ERROR_NONE))
    return Fail(33, "OpenDriver under the loader lock failed");
  if (results->width <= 0 || results->height <= 0 || results->bits <= 0)
    return Fail(34, "GetFrameInfo under the loader lock gave no geometry");
  // A read under the loader lock either finds a frame (the board's thread ran before) or none
  // (it could not start yet), and never more than the buffer.
  const int32_t whole = static_cast<int32_t>(
      VQ_FRAME_BUFFER_BYTES(results->width, results->height, results->bits));
  if (read && results->readResult != whole) return Fail(35, "ReadFrame under the loader lock gave no frame");
  if (results->readResult != 0 && results->readResult != whole)
    return Fail(36, "ReadFrame under the loader lock gave part of a frame");
  return 0;
}

// The threads of this process now.
int ThreadCount() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  int count = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  }
  CloseHandle(snapshot);
  return count;
}

// The thread count once it has been `wanted` for 100 ms, or whatever it is after 3 s.
int SettledThreadCount(int wanted) {
  int count = ThreadCount();
  for (DWORD start = GetTickCount(), same = GetTickCount(); GetTickCount() - start < 3000; Sleep(10)) {
    const int now = ThreadCount();
    if (now != count || now != wanted) same = GetTickCount();
    count = now;
    if (GetTickCount() - same >= 100) break;
  }
  return count;
}

int CloseWorkers(const char* plugin, bool inThreadAttach) {
  const int before = ThreadCount();
  if (g_driver.OpenDriver() != 0) return Fail(13, "OpenDriver");
  const int32_t bytes = FrameBytes();
  if (bytes <= 0) return Fail(20, "no frame size");
  if (!Grab()) return Fail(21, "Snapshot timed out ten times");
  if (g_driver.ReadFrame(g_frame.data()) != bytes) return Fail(22, "ReadFrame gave no whole frame");
  // The copy threads and the board's frame thread.
  const int open = ThreadCount();
  const int workers = open - before - 1;
  SetEnvironmentVariableA("VQ_PLUGIN_CALLS", inThreadAttach ? "thread-close" : "detach-close");
  HMODULE loaded = LoadLibraryA(plugin);
  if (loaded == nullptr) return Fail(12, "the plug-in did not load");
  if (inThreadAttach) {
    HANDLE thread = CreateThread(nullptr, 0, Nothing, nullptr, 0, nullptr);
    if (thread == nullptr) return Fail(15, "CreateThread");
    if (WaitForSingleObject(thread, 10000) != WAIT_OBJECT_0)
      return Fail(16, "the thread's start did not end within 10 s");
    CloseHandle(thread);
  } else {
    FreeLibrary(loaded);
  }
  char closed[64] = {};
  GetEnvironmentVariableA("VQ_PLUGIN_CLOSED", closed, sizeof closed);
  int result = -1;
  unsigned long ms = 0;
  if (std::sscanf(closed, "%d %lu", &result, &ms) != 2) return Fail(40, "the plug-in did not close");
  // The board's frame thread ends once the loader lock is let go; the copy threads sleep on.
  const int asleep = SettledThreadCount(before + workers);
  std::printf("threads: %d before the open, %d open (%d copy threads), %d after the close under the "
              "loader lock, which took %lu ms\n", before, open, workers, asleep, ms);
  if (result != 0) return Fail(41, "CloseDriver under the loader lock did not return 0");
  if (ms >= 1000) return Fail(42, "CloseDriver under the loader lock took 1 s or more");
  if (g_driver.DeviceReady() != 0) return Fail(43, "the driver is still open after the close");
  if (asleep != before + workers) return Fail(44, "the copy threads did not sleep on after the close");
  // Outside the loader lock: the next open reads with them, and its close ends them.
  if (g_driver.OpenDriver() != 0) return Fail(13, "OpenDriver after the close under the loader lock");
  if (!Grab()) return Fail(21, "Snapshot timed out ten times");
  if (g_driver.ReadFrame(g_frame.data()) != bytes) return Fail(22, "ReadFrame gave no whole frame");
  if (g_driver.CloseDriver() != 0) return Fail(23, "CloseDriver");
  const int after = SettledThreadCount(before);
  std::printf("threads: %d after the next close\n", after);
  if (after != before) return Fail(45, "the next close outside the loader lock left threads behind");
  return 0;
}

std::atomic<bool> g_stop{false};

DWORD WINAPI KeepCycling(void*) {
  while (!g_stop.load()) {
    g_driver.OpenDriver();
    g_driver.CloseDriver();
  }
  return 0;
}

DWORD WINAPI KeepReading(void*) {
  for (;;) g_driver.ReadFrame(g_frame.data());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return Fail(10, "usage: hostile_host CASE DRIVER PLUGIN [EVENT]");
  const char* which = argv[1];
  SetEnvironmentVariableA("VQ_PLUGIN_DRIVER", argv[2]);
  if (VqLoadDriver(&g_driver, argv[2]) != VQ_LOAD_OK) return Fail(11, g_driver.message);

  if (std::strcmp(which, "attach-open") == 0) {
    SetEnvironmentVariableA("VQ_PLUGIN_CALLS", "attach-open");
    HMODULE plugin = LoadLibraryA(argv[3]);
    if (plugin == nullptr) return Fail(12, "the plug-in did not load");
    if (const int failed = CheckPlugin(plugin, true, false)) return failed;
    return GrabAndClose();
  }
  if (std::strcmp(which, "thread-open") == 0 || std::strcmp(which, "thread-read") == 0) {
    const bool opens = std::strcmp(which, "thread-open") == 0;
    if (!opens) {
      if (g_driver.OpenDriver() != 0) return Fail(13, "OpenDriver");
      if (!Grab()) return Fail(14, "Snapshot timed out ten times");
    }
    SetEnvironmentVariableA("VQ_PLUGIN_CALLS", which);
    HMODULE plugin = LoadLibraryA(argv[3]);
    if (plugin == nullptr) return Fail(12, "the plug-in did not load");
    HANDLE thread = CreateThread(nullptr, 0, Nothing, nullptr, 0, nullptr);
    if (thread == nullptr) return Fail(15, "CreateThread");
    if (WaitForSingleObject(thread, 10000) != WAIT_OBJECT_0)
      return Fail(16, "the thread's start did not end within 10 s");
    CloseHandle(thread);
    if (const int failed = CheckPlugin(plugin, opens, !opens)) return failed;
    return GrabAndClose();
  }
  if (std::strcmp(which, "cycles") == 0) {
    const int count = std::atoi(argv[3]);
    const int every = argc > 4 ? std::atoi(argv[4]) : 0;
    for (int i = 0; i < count; ++i) {
      if (g_driver.OpenDriver() != 0) return Fail(13, "OpenDriver");
      if (every > 0 && argc > 6 && i % every == every - 1) {
        bool logOn = false;
        const DialogRun run = RunConfigDialog(g_driver.ShowConfigForm, nullptr, [&](HWND dialog) {
          logOn = IsChecked(dialog, kLogOnBox);
          const std::string shown = ControlText(dialog, kCameraFileText);
          SetControlText(dialog, kCameraFileText, shown == argv[5] ? argv[6] : argv[5]);
          Click(dialog, IDOK);
        });
        if (!run.appeared || run.result != 1) return Fail(17, "the dialog did not end in OK");
        if (logOn) return Fail(18, "the dialog showed logging on, which nobody chose");
      }
      g_driver.CloseDriver();
    }
    return 0;
  }
  if (std::strcmp(which, "attach-while-cycling") == 0) {
    HANDLE cycling = CreateThread(nullptr, 0, KeepCycling, nullptr, 0, nullptr);
    if (cycling == nullptr) return Fail(15, "CreateThread");
    Sleep(50);
    SetEnvironmentVariableA("VQ_PLUGIN_CALLS", "attach-read");
    HMODULE plugin = LoadLibraryA(argv[3]);
    if (plugin == nullptr) return Fail(12, "the plug-in did not load");
    g_stop = true;
    if (WaitForSingleObject(cycling, 10000) != WAIT_OBJECT_0)
      return Fail(16, "the cycling thread did not end within 10 s");
    CloseHandle(cycling);
    const auto* results =
        reinterpret_cast<const PluginResults*>(GetProcAddress(plugin, "g_pluginResults"));
    if (results == nullptr || results->calls == 0) return Fail(31, "the plug-in made no call");
    std::printf("plug-in: %d calls, slowest %lu ms\n", results->calls,
                static_cast<unsigned long>(results->slowestMs));
    if (results->slowestMs >= 1000) return Fail(32, "an export took 1 s or more under the loader lock");
    if (g_driver.OpenDriver() != 0) return Fail(13, "OpenDriver after the cycles");
    return GrabAndClose();
  }
  if (std::strcmp(which, "close-workers") == 0) {
    return CloseWorkers(argv[3], argc > 4 && std::strcmp(argv[4], "thread") == 0);
  }
  if (std::strcmp(which, "exit-reading") == 0) {
    HANDLE exiting = argc > 4 ? reinterpret_cast<HANDLE>(std::strtoul(argv[4], nullptr, 10)) : nullptr;
    if (std::strcmp(argv[3], "-") != 0) {
      SetEnvironmentVariableA("VQ_PLUGIN_CALLS", "detach-close");
      if (LoadLibraryA(argv[3]) == nullptr) return Fail(12, "the plug-in did not load");
    }
    if (g_driver.OpenDriver() != 0) return Fail(13, "OpenDriver");
    if (FrameBytes() <= 0) return Fail(20, "no frame size");
    if (!Grab()) return Fail(21, "Snapshot timed out ten times");
    if (g_driver.ReadFrame(g_frame.data()) <= 0) return Fail(22, "ReadFrame gave no frame");
    if (CreateThread(nullptr, 0, KeepReading, nullptr, 0, nullptr) == nullptr)
      return Fail(15, "CreateThread");
    Sleep(100);
    if (exiting != nullptr) SetEvent(exiting);
    ExitProcess(7);
  }
  return Fail(10, "unknown case");
}
