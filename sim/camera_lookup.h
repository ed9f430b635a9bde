// Finds and reads a camera file: a relative name is looked up in the current directory, then
// beside the board's own DLL.
#pragma once

#include <string>

#include "camera_file.h"

// On success *folder (when given) is the absolute folder the file was found in, with a
// trailing separator: the camera's pictures are looked up from there.
bool ReadCameraFile(const char* name, CameraConfig* camera, std::string* folder = nullptr);
// Neither "C:..." nor rooted at "\\" or "/".
bool IsRelative(const std::string& name);
