// Command line of vorquill-grab.
#pragma once

#include <cstdint>
#include <string>

#include "files/numbered_name.h"
#include "live/display_pixels.h"
#include "pictures/image_writer.h"

inline constexpr int32_t kDefaultFrames = 10;
inline constexpr int32_t kMaxFrames = 1000000;

// One option: its name, the name of its value (empty for none) and what it does, in the words
// of the README's table (Markdown backticks and all). The parser, --help and the README's table
// all come from this list; a test compares the table with it.
struct OptionEntry {
  const char* name;
  const char* value;
  const char* text;
};

inline constexpr OptionEntry kOptionList[] = {
    {"--frames", "N", "grab N frames (default 10, at most 1 000 000)"},
    {"--async", "",
     "grab with `ASyncCapture`, polling `ASyncStatus` until it returns 0; a grab still busy after 1 s is stopped "
     "with `ASyncAbort` and counted as a time-out"},
    {"--out", "FILE",
     "save the last frame; the type comes from the extension: `.png`, `.bmp`, `.pgm`, `.ppm`, `.tif` (one page). "
     "Checked before the first grab: a type that does not fit the frame (a colour frame as `.pgm`) or a folder "
     "that cannot be written ends the run there, nothing grabbed"},
    {"--live", "",
     "show the frames in a window as they arrive, until it is closed (with `--frames N`: also ends after N "
     "frames); needs a desktop"},
    {"--range", "LO:HI",
     "with `--live`: grey frames start shown with sample LO black and HI white (at the frame's own depth, "
     "0-65535, LO below HI) instead of the automatic range"},
    {"--record", "PATTERN",
     "write every frame as a numbered picture, `PATTERN` holding one `%d` for the number "
     "(`shots/frame-%06d.png`), or as a page of one TIFF stack (`shots/run.tif`); a CSV beside them gives every "
     "frame's time and file"},
    {"--no-drop", "",
     "with `--record`: the grab waits for the writers instead of leaving frames out, so every frame is written "
     "even when that is slower than the camera"},
    {"--overwrite", "",
     "with `--record`: remove the files of an earlier run under the same names before grabbing; without it such "
     "a run is refused"},
    {"--stats", "FILE",
     "write one line a second (CSV: seconds, frames, frames per second, MB/s read, time-outs, grab time median, "
     "99th percentile and worst in ms); `-` prints the lines while the run goes"},
    {"--allow-refused", "",
     "grab even when the board refused a step of the open (a camera file it does not know): on the camera the "
     "board kept"},
    {"--quiet", "", "no status line while grabbing"},
    {"--info", "", "print identity and geometry, grab nothing"},
    {"--config", "",
     "show the driver's configuration dialog (\"Frame Grabber Settings\") and report OK or Cancel; needs a "
     "desktop. After OK it reads the settings file beside the driver back and says when the choice was not "
     "saved, and why (`not saved: cannot write ...\\VORQUILL.ini (error 5: Access denied)`)"},
    {"--check", "",
     "report on the installation, one line per fact marked ok, warn or FAIL: the driver, the `multicam.dll` a "
     "host would load, the settings file, the camera file, the log's folder, then an open, one snapshot, one "
     "read and a close, timed; exit code 0 when nothing failed, else the first failure's. Changes nothing on "
     "disk but what the driver's own open and close write"},
    {"--host-folder", "DIR",
     "with `--check`: the host program's folder, whose search for `multicam.dll` is checked (default: the "
     "driver's folder)"},
    {"--dll", "PATH", "the driver to load; default `Vorquill.dll` beside `vorquill-grab.exe`"},
    {"--version", "", "print vorquill-grab's version and the driver's (`GetDriverVersion`), grab nothing"},
    {"--help", "", "options and exit codes (also `-h` and `/?`)"},
};

struct GrabOptions {
  int32_t frames = kDefaultFrames;  // 0 with --live and no --frames: until the window closes
  bool async = false;  // ASyncCapture and ASyncStatus instead of Snapshot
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
  std::string record;  // --record pattern (or stack) as given; empty for no recording
  NumberedName recordName;  // the pattern; for a stack, the stack's name with no number
  ImageFormat recordFormat = ImageFormat::kNone;
  std::string stats;   // --stats file; "-" for standard output; empty for none
  bool rangeFixed = false;  // --range LO:HI: the live window starts with grey shown over `range`
  DisplayRange range;
};

// Fills `options` from argv[1 .. argc-1]. On a bad argument returns false with a one-line
// reason in `error`. "--help" (or "-h", "/?") anywhere wins over everything else.
bool ParseGrabOptions(int argc, const char* const* argv, GrabOptions* options, std::string* error);

// The name of --record's file for frame `n`: the numbered picture, or for a stack its n-th
// file (0: the name as given, then NAME-001.tif, ...).
std::string RecordFileName(const GrabOptions& options, int64_t n);

// The text of --help: the options and exit codes from their lists.
std::string GrabUsageText();
