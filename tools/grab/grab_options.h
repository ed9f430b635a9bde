// Command line of vorquill-grab.
#pragma once

#include <cstdint>
#include <string>

#include "display_pixels.h"
#include "image_writer.h"
#include "numbered_name.h"

inline constexpr int32_t kDefaultFrames = 10;
inline constexpr int32_t kMaxFrames = 1000000;

struct GrabOptions {
  int32_t frames = kDefaultFrames;  // 0 with --live and no --frames: until the window closes
  bool async = false;  // ASyncCapture and ASyncStatus instead of Snapshot
  bool quiet = false;  // no status line
  bool info = false;   // identity and geometry only
  bool config = false; // the configuration dialog only
  bool help = false;
  bool live = false;   // the live window
  std::string out;     // picture of the last frame; empty for none
  ImageFormat outFormat = ImageFormat::kNone;
  std::string dll;     // empty: Vorquill.dll beside the program
  std::string record;  // --record pattern as given; empty for no recording
  NumberedName recordName;
  ImageFormat recordFormat = ImageFormat::kNone;
  bool rangeFixed = false;  // --range LO:HI: the live window starts with grey shown over `range`
  DisplayRange range;
};

// Fills `options` from argv[1 .. argc-1]. On a bad argument returns false with a one-line
// reason in `error`. "--help" (or "-h") anywhere wins over everything else.
bool ParseGrabOptions(int argc, const char* const* argv, GrabOptions* options, std::string* error);

// The text of --help, exit codes included.
const char* GrabUsageText();
