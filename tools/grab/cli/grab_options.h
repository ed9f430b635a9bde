// Command line of vorquill-grab.
#pragma once

#include <cstddef>
#include <span>
#include <cstdint>
#include <string>
#include <string_view>

#include "files/numbered_name.h"
#include "live/display_pixels.h"
#include "pictures/image_writer.h"

inline constexpr int32_t kDefaultFrames = 10;
inline constexpr int32_t kMaxFrames = 1000000;

struct GrabOptions;

// One option: its name, the name of its value (empty for none), what it does in the words of
// the README's table (Markdown backticks and all), and the function that takes it. The
// parser, --help and the README's table all come from this list; a test compares the table
// with it and runs every entry's function with its example value.
struct OptionEntry {
  const char* name;
  const char* value;
  const char* text;
  // Stores the option in `options`; `value` is empty for an option without one. False with
  // the reason in `error`.
  bool (*take)(std::string_view value, GrabOptions* options, std::string* error);
  const char* example;   // a value `take` accepts (empty for none)
  const char* needs;     // the options it goes with, for the example ("--record f%d.png")
};

// The list itself, in the order --help shows it.
extern const std::span<const OptionEntry> kOptionList;

// How each frame is grabbed.
enum class GrabMethod {
  kPipelined,  // ASyncCapture of the next frame before ReadFrame of the one just ended
  kAsync,      // ASyncCapture, ASyncStatus until idle, ReadFrame: one grab at a time
  kSnapshot,   // Snapshot, ReadFrame
};

struct GrabOptions {
  int32_t frames = kDefaultFrames;  // 0: until stopped (--frames 0, --live or --duration without --frames)
  bool framesGiven = false;         // --frames was given
  double durationSeconds = 0;       // --duration: the run ends after this long; 0 for no limit
  GrabMethod method = GrabMethod::kPipelined;
  int chosenMethods = 0;            // --async and --snapshot given: at most one
  bool quiet = false;  // no status line
  bool info = false;   // identity and geometry only
  bool config = false; // the configuration dialog only
  bool help = false;
  bool version = false;       // the tool's and the driver's version only
  bool check = false;         // the installation's report only
  std::string hostFolder;     // --check: the host program's folder; empty: the driver's
  bool live = false;          // the live window
  bool noDrop = false;        // --record waits for its writers rather than leave a frame out
  bool overwrite = false;     // --record may replace an earlier run's files
  bool allowRefused = false;  // grab although the board refused a step of the open
  std::string out;     // picture of the last frame; empty for none
  ImageFormat outFormat = ImageFormat::kNone;
  std::string dll;     // empty: Vorquill.dll beside the program
  std::string camera;  // --camera: the camera file to store in the driver's settings; empty for none
  std::string record;  // --record pattern (or stack) as given; empty for no recording
  NumberedName recordName;  // the pattern; for a stack, the stack's name with no number
  ImageFormat recordFormat = ImageFormat::kNone;
  std::string stats;   // --stats file; "-" for standard output; empty for none
  bool rangeFixed = false;  // --range LO:HI: the live window starts with grey shown over `range`
  DisplayRange range;
};

// Every field of `options`, one `name=value` a line: what a test compares to see that an
// option changed something.
std::string DescribeOptions(const GrabOptions& options);

// Fills `options` from argv[1 .. argc-1]. On a bad argument returns false with a one-line
// reason in `error`. "--help" (or "-h", "/?") anywhere wins over everything else.
bool ParseGrabOptions(int argc, const char* const* argv, GrabOptions* options, std::string* error);

// The name of --record's file for frame `n`: the numbered picture, or for a stack its n-th
// file (0: the name as given, then NAME-001.tif, ...).
std::string RecordFileName(const GrabOptions& options, int64_t n);

// The text of --help: the options and exit codes from their lists.
std::string GrabUsageText();
