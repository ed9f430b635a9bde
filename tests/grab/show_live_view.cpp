// Runs vorquill-grab --live so that a picture can be taken of its window.
//   show_live_view.exe FOLDER RECT_FILE STOP_FILE
// Starts FOLDER\vorquill-grab.exe --live in FOLDER, waits until its window has counted 60
// frames, shows the histogram on log counts and puts the cursor on the picture, then writes
// the window's screen rectangle to RECT_FILE as "x y width height"; once STOP_FILE exists (or
// after a minute) it presses Esc in the window and waits for the program.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dialog_search.h"
#include "live/live_view.h"

namespace {

// The frame count in "vorquill-grab live - ... - 57 frames, 47.9 fps, 0 time-outs".
long FramesShown(HWND window) {
  char title[256] = {};
  GetWindowTextA(window, title, sizeof title);
  const std::string text = title;
  const size_t dash = text.rfind(" - ");
  return dash != std::string::npos ? std::strtol(text.c_str() + dash + 3, nullptr, 10) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: show_live_view FOLDER RECT_FILE STOP_FILE\n");
    return 2;
  }
  const std::string folder = argv[1];
  std::string command = "\"" + folder + "\\vorquill-grab.exe\" --live";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                      &process)) {
    std::fprintf(stderr, "cannot start %s\n", command.c_str());
    return 1;
  }
  HWND window = WaitForProcessWindow(process.dwProcessId, kLiveWindowClass, kLiveTitlePrefix, 30000);
  if (window != nullptr) {
    SetWindowPos(window, HWND_TOP, 16, 16, 0, 0, SWP_NOSIZE);
    for (int waited = 0; waited < 20000 && FramesShown(window) < 60; waited += 50) Sleep(50);
    // The histogram on log counts, and the cursor on the grey ramp for a readout.
    PostMessageA(window, WM_KEYDOWN, 'L', 0);
    RECT client;
    GetClientRect(window, &client);
    POINT at{client.right * 7 / 10, (client.bottom - kHistogramPanelHeight) * 3 / 4};
    ClientToScreen(window, &at);
    SetCursorPos(at.x, at.y);
    Sleep(300);  // the title shows the rate of a full second
    // Nothing gives the display's focus to Wine under a bare X server: draw the caption as
    // the focused window a user sees.
    SendMessageA(window, WM_NCACTIVATE, TRUE, 0);
    RECT r;
    GetWindowRect(window, &r);
    if (FILE* out = std::fopen(argv[2], "w")) {
      std::fprintf(out, "%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
      std::fclose(out);
    }
    for (int waited = 0; waited < 60000 && GetFileAttributesA(argv[3]) == INVALID_FILE_ATTRIBUTES; waited += 50) {
      Sleep(50);
    }
    PostMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0);
  }
  WaitForSingleObject(process.hProcess, 30000);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  std::printf("vorquill-grab exited with %lu\n", code);
  return window != nullptr && code == 0 ? 0 : 1;
}
