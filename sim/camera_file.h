// Camera files of this board's own format: "Key=Value" lines, ';' starts a comment.
//   Width, Height      pixels and lines, 1 to 16384 (required)
//   BytesPerPixel      1 to 4 (required)
//   FrameRate          frames per second, a positive decimal number up to 100000 (default 50)
//   Pattern            the test picture; "Bars" is the one this board draws (default)
//   Pictures           a picture file, a folder of them, or a pattern such as frames\*.png,
//                      relative to the camera file's folder or absolute: played instead of the
//                      test pattern (see picture_source.h); Width and Height may then be left
//                      out and come from the first picture
//   FrameCode          0 (default) or 1: the frame number drawn into the last line of each
//                      picture, as the test pattern always has it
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
  std::string pictures;    // empty: the test pattern
  bool frameCode = false;  // pictures only: the frame number in the last line
};

// Parses the text of a camera file; on failure returns false and leaves *camera unchanged.
bool ParseCameraText(std::string_view text, CameraConfig* camera);
