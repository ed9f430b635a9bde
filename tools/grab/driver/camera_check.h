// The camera file the driver hands the board at its open, whether it is where the board looks,
// and what it states of its frames: what this program can know of the board's answer where the
// driver's log does not say it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "driver/camera_geometry.h"

struct CameraFileFacts {
  std::string name;                 // as the driver passes it: the settings file's, else its default
  std::string found;                // the file found, in full; empty: none
  std::vector<std::string> looked;  // where it was looked for, in order
  // Not found although the board looks nowhere else: a full path, or a relative name on the
  // simulated board (the current folder, then its own folder). Another board library may have
  // folders of its own for a relative name.
  bool surelyMissing = false;
  bool readable = false;            // found and read
  StatedGeometry stated;            // what the file found states
};

// The camera file of the driver whose settings file is `iniPath`, looked for as the board
// library `board` (the one the driver loaded, or null) looks for it: as named (a relative name
// in the current folder), then beside the board library.
CameraFileFacts LookUpCameraFile(const std::wstring& iniPath, HMODULE board);

// Whether `board` is Vorquill's simulated board (it has the simulation's control entries).
bool IsSimulatedBoard(HMODULE board);

// "C:\a\X.cam or C:\b\X.cam": the places looked, for a message.
std::string PlacesLooked(const CameraFileFacts& facts);
