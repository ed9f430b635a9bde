// Runs vorquill-grab.exe as a user would, in a folder laid out like the demo's.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "dialog_search.h"
#include "temp_folder.h"

struct GrabRun {
  bool finished = false;    // false: it did not start, or was killed after the time limit
  DWORD exitCode = 0;
  std::string output;       // stdout and stderr together, as the pipe received them
};

// What a user does while the program runs (on a thread of its own), given the program's id.
using GrabUser = std::function<void(DWORD processId)>;

// Starts `folder`\vorquill-grab.exe with `arguments`, the folder as its current directory and
// both output streams on one pipe; runs `user` meanwhile; waits at most `limitMs`.
GrabRun RunGrab(const TempFolder& folder, const std::string& arguments, const GrabUser& user = nullptr,
                DWORD limitMs = 120000, DWORD creationFlags = 0);
// The same for any program in `folder`.
GrabRun RunProgram(const TempFolder& folder, const std::string& program, const std::string& arguments,
                   const GrabUser& user = nullptr, DWORD limitMs = 120000, DWORD creationFlags = 0);


// What the folder gets: the driver (or another DLL named Vorquill.dll), the program, and the
// simulated board with its sample cameras and their pictures folder.
enum class DriverCopy { kReal, kNone, kBoardAsDriver };
void LayOutGrabFolder(const TempFolder& folder, DriverCopy driver, bool board);

// The driver's settings file beside it: an empty camera leaves the key out (the driver's
// default camera file is used).
void WriteDriverSettings(const TempFolder& folder, const std::string& camera, bool logging);
