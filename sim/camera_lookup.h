// Finds and reads a camera file: a relative name is looked up in the current directory, then
// beside the board's own DLL.
#pragma once

#include "camera_file.h"

bool ReadCameraFile(const char* name, CameraConfig* camera);
