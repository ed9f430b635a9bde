// Camera files of this board's own format: "Key=Value" lines, ';' starts a comment.
//   Width, Height      pixels and lines, 1 to 16384 (required)
//   BytesPerPixel      1 to 4 (required)
//   FrameRate          frames per second, a positive decimal number up to 100000 (default 50)
//   Pattern            the test picture; "Bars" is the one this board draws (default)
// Keys are matched without regard to case; an unknown key, a malformed line or a value out of
// range makes the whole file unreadable.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct CameraConfig {
  int32_t width = 640;
  int32_t height = 480;
  int32_t bytesPerPixel = 1;
  double frameRate = 50.0;
};

// Parses the text of a camera file; on failure returns false and leaves *camera unchanged.
bool ParseCameraText(std::string_view text, CameraConfig* camera);
