// A camera that plays pictures instead of the test pattern: its Pictures key names a file, a
// folder (every picture in it) or a pattern such as frames\*.png, relative to the camera file's
// folder or absolute. Files are taken in name order (letters compared without regard to case)
// and played in a loop, one per delivered frame. Each is decoded and turned into the camera's
// pixel layout once, when the camera file is set (picture_convert.h); a frame is then one copy,
// plus the frame number in the last line when FrameCode=1. Every reason for refusing a source
// and every picture of another size than the frame is written to the journal as a
// "Pictures: ..." line.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "camera_file.h"
#include "heap_bytes.h"
#include "picture_convert.h"

inline constexpr size_t kMaxPictures = 10000;

struct PictureFrames {
  FrameLayout layout;
  bool frameCode = false;
  size_t count = 0;
  HeapBytes frames;  // count frames of layout.bytes() each, in playing order

  uint8_t* frame(size_t index) const { return frames.get() + index * layout.bytes(); }
};

// Geometry that replaces the camera file's (the board's Width, Height and BytesPerPixel
// options); 0 keeps the file's.
struct GeometryOverride {
  int32_t width = 0, height = 0, bytesPerPixel = 0;
};

// Prepares the pictures of `camera` (whose Pictures key is set), found from `folder`. On
// success fills *frames and sets the camera's geometry to theirs; on failure journals the
// reason and changes nothing.
bool LoadPictures(const std::string& folder, const GeometryOverride& override, CameraConfig* camera,
                  std::shared_ptr<const PictureFrames>* frames);

// Frame `shown` of the loop (0 for the first picture) carrying frame number `frameNumber`.
void FillPictureFrame(const PictureFrames& pictures, uint64_t shown, uint32_t frameNumber, uint8_t* out);
