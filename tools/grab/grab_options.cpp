/*
 * Turns the command line into a GrabOptions, or into a one-line reason why it can't. A first pass
 * looks only for help; a second splits each argument into a name and an optional value, checks
 * that the value belongs there, and stores it. Rules about combinations come after the loop, so
 * the order of the options doesn't matter. After a failure the options hold whatever had been
 * stored up to then, so they are meaningful only when the result is true.
 */
#include "grab_options.h"

#include <charconv>
#include <string_view>

namespace {

// A value that looks like the next option is taken as a forgotten value, not as a file name.
bool IsOptionLike(std::string_view text) { return text.size() >= 2 && text.substr(0, 2) == "--"; }

// The whole text must be the number: "10x" stops before the end, and from_chars accepts no leading
// space or plus sign. Parsing into 64 bits lets a value such as 5000000000 reach the range check
// instead of wrapping; anything larger than 64 bits fails by status.
bool ParseFrameCount(std::string_view text, int32_t* frames) {
  int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [last, status] = std::from_chars(text.data(), end, value);
  if (status != std::errc() || last != end || value < 1 || value > kMaxFrames) return false;
  *frames = static_cast<int32_t>(value);
  return true;
}

}  // namespace

bool ParseGrabOptions(int argc, const char* const* argv, GrabOptions* options, std::string* error) {
  *options = GrabOptions();
  error->clear();
  // A pass of its own, so that "--bogus --help" shows the help instead of failing at the first
  // argument. Only the exact words count: "--help=1" goes on to the second pass and is refused
  // there for its value.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      options->help = true;
      return true;
    }
  }

  // Kept apart from the count, because "--frames 10" is indistinguishable from the default by its
  // number alone, yet the checks after the loop must know that it was given.
  bool framesGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string_view value;
    bool hasValue = false;
    // Splits at the first "=", so "--out=a=b.png" has the value "a=b.png". An argument without the
    // two dashes is left whole.
    if (const size_t eq = arg.find('='); IsOptionLike(arg) && eq != std::string_view::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      hasValue = true;
    }
    const bool takesValue = arg == "--frames" || arg == "--out" || arg == "--dll" || arg == "--record" ||
                            arg == "--range";
    // The next argument is taken only if it doesn't start with "--": "--out --live" is a missing
    // value, not a file called "--live". A name that does start that way can still be given as
    // "--out=--x.png".
    if (takesValue && !hasValue && i + 1 < argc && !IsOptionLike(argv[i + 1])) {
      value = argv[++i];
      hasValue = true;
    }
    // Also catches "--out=", where a value was given but is empty.
    if (takesValue && (!hasValue || value.empty())) {
      *error = std::string(arg) + " needs a value";
      return false;
    }
    if (!takesValue && hasValue) {
      *error = std::string(arg) + " takes no value";
      return false;
    }

    if (arg == "--frames") {
      if (!ParseFrameCount(value, &options->frames)) {
        *error = "--frames needs a whole number from 1 to " + std::to_string(kMaxFrames) + ", not \"" +
                 std::string(value) + "\"";
        return false;
      }
      framesGiven = true;
    } else if (arg == "--out") {
      options->out = value;
      // The format is settled while parsing, so an unknown ending is reported as a bad argument.
      options->outFormat = ImageFormatFromPath(options->out);
      if (options->outFormat == ImageFormat::kNone) {
        *error = "--out " + options->out + ": unknown picture type; use .png, .bmp, .pgm or .ppm";
        return false;
      }
    } else if (arg == "--record") {
      options->record = value;
      std::string why;
      if (!ParseNumberedName(value, &options->recordName, &why)) {
        *error = "--record " + options->record + ": " + why;
        return false;
      }
      options->recordFormat = ImageFormatFromPath(options->recordName.suffix);
      if (options->recordFormat == ImageFormat::kNone) {
        *error = "--record " + options->record + ": unknown picture type; use .png, .bmp, .pgm or .ppm";
        return false;
      }
    } else if (arg == "--range") {
      if (!ParseDisplayRange(value, &options->range)) {
        *error = "--range needs LO:HI, whole numbers with 0 <= LO < HI <= 65535, not \"" + std::string(value) + "\"";
        return false;
      }
      // Needed beside the range itself, since 0:255 is both a valid choice and the default.
      options->rangeFixed = true;
    } else if (arg == "--dll") {
      options->dll = value;
    } else if (arg == "--live") {
      options->live = true;
    } else if (arg == "--async") {
      options->async = true;
    } else if (arg == "--quiet") {
      options->quiet = true;
    } else if (arg == "--info") {
      options->info = true;
    } else if (arg == "--config") {
      options->config = true;
    } else if (IsOptionLike(arg) || (arg.size() > 1 && arg[0] == '-')) {
      *error = "unknown option " + std::string(arg);
      return false;
    } else {
      *error = "unexpected argument \"" + std::string(arg) + "\"";
      // Plain words and a lone "-" end here, as the unknown-option test asks for at least two
      // characters.
      return false;
    }
  }

  if (options->info && options->config) {
    *error = "--info and --config cannot be combined";
    return false;
  }
  // Testing framesGiven rather than the count refuses "--info --frames 10" as well. --quiet and
  // --dll stay allowed with either mode.
  if ((options->info || options->config) &&
      (framesGiven || options->async || !options->out.empty() || options->live || !options->record.empty())) {
    *error = std::string(options->info ? "--info" : "--config") +
             " grabs nothing: leave out --frames, --async, --out, --live and --record";
    return false;
  }
  if (options->rangeFixed && !options->live) {
    *error = "--range sets the live window's display range: it needs --live";
    return false;
  }
  // Zero can't come from --frames itself, whose minimum is 1, so it is free to mean no limit.
  // Without --live the default count stays.
  if (options->live && !framesGiven) options->frames = 0;
  return true;
}

// The default count and the maximum are written out in this text, so a change to kDefaultFrames or
// kMaxFrames must be repeated here.
const char* GrabUsageText() {
  return "usage: vorquill-grab [options]\n"
         "Loads Vorquill.dll as an imaging host does, grabs frames, prints timings and saves the\n"
         "last frame as a picture; shows the frames live and records them on request.\n"
         "\n"
         "  --frames N   grab N frames (default 10, at most 1000000)\n"
         "  --async      grab with ASyncCapture and ASyncStatus instead of Snapshot\n"
         "  --out FILE   save the last frame: .png, .bmp, .pgm or .ppm (.pgm for grey frames only)\n"
         "  --live       show the frames in a window until it is closed (Esc); Space or S\n"
         "               saves the frame shown; with --frames N it also ends after N frames\n"
         "  --range LO:HI\n"
         "               with --live: grey frames shown with LO black and HI white (samples\n"
         "               at the frame's own depth, 0-65535) instead of the automatic range\n"
         "  --record PATTERN\n"
         "               write every frame, numbered from 0: shots/frame-%06d.png\n"
         "               (.png, .bmp, .pgm or .ppm); frames the disk cannot take in time\n"
         "               are left out, counted and listed\n"
         "  --quiet      no status line while grabbing\n"
         "  --info       print the driver's identity and the frame geometry, grab nothing\n"
         "  --config     show the driver's configuration dialog and report its result\n"
         "  --dll PATH   the driver to load (default: Vorquill.dll beside this program)\n"
         "  --help       this text\n"
         "\n"
         "16-bit grey frames are saved with 16 bits in .png, .pgm and .ppm, and as their high\n"
         "byte in .bmp.\n"
         "\n"
         "exit codes:\n"
         "  0  success\n"
         "  1  any other failure (the dialog cannot be created, no memory for a frame)\n"
         "  2  bad arguments\n"
         "  3  the driver DLL cannot be loaded\n"
         "  4  the driver DLL lacks an export\n"
         "  5  OpenDriver failed\n"
         "  6  not every grab delivered a frame (snapshot or asynchronous time-outs; a live\n"
         "     window closed by the user counts them in its title and exits 0)\n"
         "  7  the picture cannot be written\n"
         "  8  the recording stopped: a picture could not be written (disk full, folder\n"
         "     not writable); the pictures written before are complete\n"
         "  9  frames were left out of the recording (the disk fell behind)\n";
}
