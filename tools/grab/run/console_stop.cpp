#include "run/console_stop.h"

#include <windows.h>

#include <atomic>
#include <cstdio>

#include "cli/exit_codes.h"

namespace {

std::atomic<int> g_event{-1};      // the first event's type, -1 before one
std::atomic<int> g_presses{0};     // Ctrl+C and Ctrl+Break presses
HANDLE g_done = nullptr;           // set by ConsoleStopDone

// Runs on a thread the system starts for the event.
BOOL WINAPI OnConsoleEvent(DWORD type) {
  int none = -1;
  g_event.compare_exchange_strong(none, static_cast<int>(type));
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      if (g_presses.fetch_add(1) >= 1) {
        // The second press: at once. Pictures are renamed from .part only when whole and a
        // stack's pages are linked in only when whole, so what is on disk stays valid.
        static const char kText[] =
            "\nvorquill-grab: stopped at once (a second Ctrl+C): the pictures written so far are whole; the summary "
            "and the CSV's last rows were not written\n";
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), kText, sizeof kText - 1, &written, nullptr);
        TerminateProcess(GetCurrentProcess(), kExitStoppedByUser);
      }
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The process ends when this returns: hold it until the run has written its ending (the
      // system waits about 5 s after a close).
      if (g_done != nullptr) WaitForSingleObject(g_done, 4500);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void InstallConsoleStop() {
  if (g_done == nullptr) g_done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool StopRequested() { return g_event.load() != -1; }

const char* StopEventName() {
  switch (g_event.load()) {
    case CTRL_C_EVENT:
      return "Ctrl+C";
    case CTRL_BREAK_EVENT:
      return "Ctrl+Break";
    case CTRL_CLOSE_EVENT:
      return "the console window's close";
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      return "the end of the session";
    default:
      return "";
  }
}

void ConsoleStopDone() {
  if (g_done != nullptr) SetEvent(g_done);
}
