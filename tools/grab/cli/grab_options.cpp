/*
 * Turns the command line into a GrabOptions and prints the help, both from one table of options.
 * ParseGrabOptions splits each argument into name and value, finds its row and calls the row's
 * take function, which stores the value or writes the error text. Rules between options are
 * checked after the last argument, so their order on the command line does not matter there.
 * GrabUsageText walks the same table and the exit code list, so a new row is parsed and explained
 * at once. Nothing here loads the driver or grabs.
 */
#include "cli/grab_options.h"

#include <charconv>
#include <string_view>

#include "cli/exit_codes.h"
#include "live/live_keys.h"
#include "files/reserved_names.h"

namespace {

// A value that looks like the next option is taken as a forgotten value, not as a file name.
bool IsOptionLike(std::string_view text) { return text.size() >= 2 && text.substr(0, 2) == "--"; }

// The name must match exactly, case included; there are no abbreviations. The pointer leads into
// the static table and stays valid for the whole run. kOptionList is defined further down, after
// the take functions its rows name.
const OptionEntry* FindOption(std::string_view name) {
  for (const OptionEntry& option : kOptionList) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

// The whole text must be the number: "25x" stops before the end and is refused, and so are "", "
// 25" and "+25", which from_chars does not read. Reading into 64 bits lets 3000000000 arrive whole
// and fail the range check instead of wrapping in the 32-bit result. On failure *frames keeps its
// value.
bool ParseFrameCount(std::string_view text, int32_t* frames) {
  int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [last, status] = std::from_chars(text.data(), end, value);
  if (status != std::errc() || last != end || value < 0 || value > kMaxFrames) return false;
  *frames = static_cast<int32_t>(value);
  return true;
}

// Seconds as a decimal number: "90", "2.5"; more than 0, at most a year.
bool ParseSeconds(std::string_view text, double* seconds) {
  // The part before the point is read as an integer and the digits after it are added one by one,
  // so the result does not depend on the locale's decimal sign. "2.5" gives 2, then 5 * 0.1,
  // together 2.5.
  int64_t whole = 0;
  const char* at = text.data();
  const char* end = text.data() + text.size();
  const auto [last, status] = std::from_chars(at, end, whole);
  if (status != std::errc() || whole < 0) return false;
  double value = static_cast<double>(whole);
  if (last != end) {
    // Digits are needed on both sides of the point: "2." ends here, and ".5" has already failed
    // because from_chars found no digit.
    if (*last != '.' || last + 1 == end) return false;
    // The weight of the next digit, a tenth of the one before: "1.25" adds 2 * 0.1 and 5 * 0.01 to
    // 1.
    double scale = 0.1;
    for (const char* c = last + 1; c != end; ++c, scale /= 10) {
      if (*c < '0' || *c > '9') return false;
      value += (*c - '0') * scale;
    }
  }
  // Zero has to fail, because a durationSeconds of 0 means further down that no duration was
  // given. The upper limit is 31 622 400 seconds.
  if (value <= 0 || value > 366.0 * 24 * 3600) return false;
  *seconds = value;
  return true;
}

// Fills record, recordName and recordFormat together; the take function of --record. A TIFF name
// is used as it stands, while another type must hold a number pattern, which ParseNumberedName
// splits up or explains in why.
bool ParseRecord(std::string_view value, GrabOptions* options, std::string* error) {
  options->record = value;
  std::string why;
  const ImageFormat type = ImageFormatFromPath(value);
  if (type == ImageFormat::kTiff) {
    // One stack; the files that follow a full one are numbered beside it.
    options->recordName = NumberedBeside(options->record, 3);
  } else if (!ParseNumberedName(value, &options->recordName, &why)) {
    *error = "--record " + options->record + ": " + why;
    return false;
  }
  // Set before the loop below, because RecordFileName chooses its naming by this field. Both
  // branches above pass through this one check.
  options->recordFormat = ImageFormatFromPath(options->recordName.suffix);
  if (options->recordFormat == ImageFormat::kNone) {
    *error = "--record " + options->record + ": unknown picture type; use " + PictureTypeList();
    return false;
  }
  for (int64_t n = 0; n <= 9; ++n) {  // a one-digit number can make a device name: "com%d.png"
    // For a TIFF stack, 0 gives the name as typed and 1 to 9 the files that follow it, so both
    // kinds of name are checked.
    const std::string name = RecordFileName(*options, n);
    if (!CheckFileName(name, &why)) {
      *error = "--record " + options->record + ": " + why;
      return false;
    }
  }
  return true;
}


// Each option's part of the command line. A value was checked for presence by the parser.
bool TakeFrames(std::string_view value, GrabOptions* options, std::string* error) {
  if (!ParseFrameCount(value, &options->frames)) {
    *error = "--frames needs a whole number from 0 (until stopped) to " + std::to_string(kMaxFrames) + ", not \"" +
             std::string(value) + "\"";
    return false;
  }
  // Tells a count the user typed from the default. ParseGrabOptions needs the difference: --live
  // alone runs without a count, --live --frames 10 ends after 10.
  options->framesGiven = true;
  return true;
}

// Given twice, the later duration replaces the earlier one, as with the other options that simply
// store a value.
bool TakeDuration(std::string_view value, GrabOptions* options, std::string* error) {
  if (!ParseSeconds(value, &options->durationSeconds)) {
    *error = "--duration needs seconds, a number above 0 (90, 2.5), not \"" + std::string(value) + "\"";
    return false;
  }
  return true;
}

// The method field holds just the last choice, so a counter beside it records that a choice was
// made before. With --async --snapshot it reaches 2, and ParseGrabOptions refuses the pair once
// the loop is done.
bool TakeAsync(std::string_view, GrabOptions* options, std::string*) {
  options->method = GrabMethod::kAsync;
  ++options->chosenMethods;
  return true;
}

bool TakeSnapshot(std::string_view, GrabOptions* options, std::string*) {
  options->method = GrabMethod::kSnapshot;
  ++options->chosenMethods;
  return true;
}

// The path is stored before it is checked, and stays stored when a check fails; the parser stops
// at the first false, so such options are not to be used. The type is checked before the name, so
// a path wrong in both ways is reported for its type.
bool TakeOut(std::string_view value, GrabOptions* options, std::string* error) {
  std::string why;
  options->out = value;
  options->outFormat = ImageFormatFromPath(options->out);
  if (options->outFormat == ImageFormat::kNone) {
    *error = "--out " + options->out + ": unknown picture type; use " + PictureTypeList();
    return false;
  }
  if (!CheckFileName(options->out, &why)) {
    *error = "--out " + options->out + ": " + why;
    return false;
  }
  return true;
}

bool TakeRange(std::string_view value, GrabOptions* options, std::string* error) {
  if (!ParseDisplayRange(value, &options->range)) {
    *error = "--range needs LO:HI, whole numbers with 0 <= LO < HI <= 65535, not \"" + std::string(value) + "\"";
    return false;
  }
  // Marks the range as the user's own. ParseGrabOptions uses it to insist on --live, and
  // DescribeOptions to leave the range blank when none was typed.
  options->rangeFixed = true;
  return true;
}

// A lone "-" stands for printing and is no file name, so it skips the name check.
bool TakeStats(std::string_view value, GrabOptions* options, std::string* error) {
  std::string why;
  options->stats = value;
  if (options->stats != "-" && !CheckFileName(options->stats, &why)) {
    *error = "--stats " + options->stats + ": " + why;
    return false;
  }
  return true;
}

// Stored without a look at the disk. The parser refuses empty values, so an empty hostFolder later
// means that the option was not given; the check against --check relies on that.
bool TakeHostFolder(std::string_view value, GrabOptions* options, std::string*) {
  options->hostFolder = value;
  return true;
}

// Whether the file exists is not tested here; only the text is kept, and an empty camera means
// that none was chosen.
bool TakeCamera(std::string_view value, GrabOptions* options, std::string*) {
  options->camera = value;
  return true;
}

bool TakeDll(std::string_view value, GrabOptions* options, std::string*) {
  options->dll = value;
  return true;
}

// A flag: the member of GrabOptions it sets.
template <bool GrabOptions::*Flag>
bool TakeFlag(std::string_view, GrabOptions* options, std::string*) {
  // The member is a template argument, so each flag gets a function of its own with the signature
  // the table needs, and a new flag takes one row and no new function. The value is empty here,
  // since the parser turns away a flag with a value.
  options->*Flag = true;
  return true;
}

// Columns: name, placeholder of the value, help text, take function, a sample value, and what else
// must be on the command line for the option to be accepted. --range has 100:200 and --live, since
// it is refused without a live window. An empty placeholder means a flag; the parser and the help
// both go by it. Names must differ, as FindOption stops at the first match, and the help keeps the
// order of the rows.
constexpr OptionEntry kOptionTable[] = {
    {"--frames", "N",
     "grab N frames (default 10, at most 1 000 000); `--frames 0` grabs until stopped (Ctrl+C, or the window "
     "closed)",
     TakeFrames, "25", ""},
    {"--duration", "SECONDS",
     "end the run after SECONDS (a decimal number); without `--frames` it grabs until then", TakeDuration, "2.5",
     ""},
    {"--async", "",
     "grab one frame at a time with `ASyncCapture`, polling `ASyncStatus` until it returns 0, then `ReadFrame`; a "
     "grab still busy after 1 s is stopped with `ASyncAbort` and counted as a time-out. Without `--async` or "
     "`--snapshot` the next `ASyncCapture` starts before the `ReadFrame` of the frame just grabbed, so the board "
     "fills the next frame while this one is read",
     TakeAsync, "", ""},
    {"--snapshot", "",
     "grab each frame with `Snapshot` (which waits up to 300 ms for it), then `ReadFrame`: one frame at a time",
     TakeSnapshot, "", ""},
    {"--out", "FILE",
     "save the last frame; the type comes from the extension: `.png`, `.bmp`, `.pgm`, `.ppm`, `.tif` (one page). "
     "Checked before the first grab: a type that does not fit the frame (a colour frame as `.pgm`) or a folder "
     "that cannot be written ends the run there, nothing grabbed",
     TakeOut, "shot.png", ""},
    {"--live", "",
     "show the frames in a window as they arrive, until it is closed (with `--frames N`: also ends after N "
     "frames); needs a desktop",
     TakeFlag<&GrabOptions::live>, "", ""},
    {"--range", "LO:HI",
     "with `--live`: grey frames start shown with sample LO black and HI white (at the frame's own depth, "
     "0-65535, LO below HI) instead of the automatic range",
     TakeRange, "100:200", "--live"},
    {"--record", "PATTERN",
     "write every frame as a numbered picture, `PATTERN` holding one `%d` for the number "
     "(`shots/frame-%06d.png`), or as a page of one TIFF stack (`shots/run.tif`); a CSV beside them gives every "
     "frame's time and file",
     ParseRecord, "shots/f%03d.png", ""},
    {"--no-drop", "",
     "with `--record`: the grab waits for the writers instead of leaving frames out, so every frame is written "
     "even when that is slower than the camera",
     TakeFlag<&GrabOptions::noDrop>, "", "--record f%d.png"},
    {"--overwrite", "",
     "with `--record`: remove the files of an earlier run under the same names once the first frame is grabbed; "
     "without it such a run is refused",
     TakeFlag<&GrabOptions::overwrite>, "", "--record f%d.png"},
    {"--stats", "FILE",
     "write one line a second (CSV: seconds, frames, frames per second, MB/s read, time-outs, grab time median, "
     "99th percentile and worst in ms); `-` prints the lines while the run goes",
     TakeStats, "run.csv", ""},
    {"--allow-refused", "",
     "grab even when the board refused a step of the open (a camera file it does not know): on the camera the "
     "board kept",
     TakeFlag<&GrabOptions::allowRefused>, "", ""},
    {"--quiet", "", "no status line while grabbing", TakeFlag<&GrabOptions::quiet>, "", ""},
    {"--info", "", "print identity and geometry, grab nothing", TakeFlag<&GrabOptions::info>, "", ""},
    {"--config", "",
     "show the driver's configuration dialog (\"Frame Grabber Settings\") and report OK or Cancel; needs a "
     "desktop. After OK it reads the settings file beside the driver back and says when the choice was not "
     "saved, and why (`not saved: cannot write ...\\VORQUILL.ini (error 5: Access denied)`)",
     TakeFlag<&GrabOptions::config>, "", ""},
    {"--camera", "FILE",
     "choose the driver's camera file, as OK in its dialog does: stored with its full path in the settings file "
     "beside the driver before the run, and said in the output; a file that does not exist is refused and "
     "nothing is stored",
     TakeCamera, "Mono8_640x480.cam", ""},
    {"--check", "",
     "report on the installation, one line per fact marked ok, warn or FAIL: the driver, the `multicam.dll` a "
     "host would load, the settings file, the camera file, the log's folder, then an open, one snapshot, one "
     "read and a close, timed; exit code 0 when nothing failed, else the first failure's. Changes nothing on "
     "disk but what the driver's own open and close write",
     TakeFlag<&GrabOptions::check>, "", ""},
    {"--host-folder", "DIR",
     "with `--check`: the host program's folder, whose search for `multicam.dll` is checked (default: the "
     "driver's folder)",
     TakeHostFolder, "C:\\Program Files\\Host", "--check"},
    {"--dll", "PATH", "the driver to load; default `Vorquill.dll` beside `vorquill-grab.exe`", TakeDll,
     "C:\\x\\Vorquill.dll", ""},
    {"--version", "", "print vorquill-grab's version and the driver's (`GetDriverVersion`), grab nothing",
     TakeFlag<&GrabOptions::version>, "", ""},
    // --help is found before anything else is parsed; its entry is here for the help text.
    {"--help", "", "options and exit codes (also `-h` and `/?`)", TakeFlag<&GrabOptions::help>, "", ""},
};

}  // namespace

// A view, not a copy: it gives other files the table, whose own name is private to this one. It
// must stay below the table.
const std::span<const OptionEntry> kOptionList{kOptionTable};

namespace {

// Text of the README's tables as plain text: no Markdown backticks.
std::string Plain(std::string_view text) {
  // Runs before Wrapped, so that line widths count only the characters that are printed.
  std::string plain;
  for (char c : text) {
    if (c != '`') plain.push_back(c);
  }
  return plain;
}

// `text` wrapped to lines of at most `width` characters, each after `indent` spaces but the first.
std::string Wrapped(const std::string& text, size_t indent, size_t width) {
  std::string out;
  // Starts at indent because the caller has already written that much of the first line. A column
  // above indent means that the line holds a word.
  size_t column = indent;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view word(text.data() + at, end - at);
    // The 1 is the space before the word. With width 79 and column 70, a word of 8 ends at 79 and
    // fits, one of 9 goes to the next line. The first word of a line is placed whatever its
    // length, so a word longer than the line stays whole and leaves no empty line before it.
    if (column > indent && column + 1 + word.size() > width) {
      out.append("\n").append(indent, ' ');
      column = indent;
    } else if (column > indent) {
      out.push_back(' ');
      ++column;
    }
    out.append(word);
    column += word.size();
    // Steps over the space. After the last word this is size + 1, which ends the loop.
    at = end + 1;
  }
  return out;
}

}  // namespace

// A TIFF run starts with the file as typed and numbers the ones after it from 1; the other types
// put the number into the pattern from 0 on. Needs recordName and recordFormat as ParseRecord sets
// them.
std::string RecordFileName(const GrabOptions& options, int64_t n) {
  if (options.recordFormat == ImageFormat::kTiff) return n == 0 ? options.record : NumberedPath(options.recordName, n);
  return NumberedPath(options.recordName, n);
}

// On true the options are filled and error is empty; on false error holds one message, for the
// first problem found, and the options may be half filled. When help is set nothing else was
// parsed, so the caller has to look at it first.
bool ParseGrabOptions(int argc, const char* const* argv, GrabOptions* options, std::string* error) {
  *options = GrabOptions();
  error->clear();
  // A pass of its own, so that help wins over a mistake anywhere on the line: --bogus --help shows
  // the help and no error.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h" || arg == "/?") {
      options->help = true;
      return true;
    }
  }

  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string_view value;
    bool hasValue = false;
    // Only the first "=" splits, so --out=a=b.png gives the value a=b.png. The value is cut out
    // before arg is shortened, because both are views of the same text.
    if (const size_t eq = arg.find('='); IsOptionLike(arg) && eq != std::string_view::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      hasValue = true;
    }
    const OptionEntry* option = FindOption(arg);
    if (option == nullptr) {
      *error = IsOptionLike(arg) || (arg.size() > 1 && arg[0] == '-') ? "unknown option " + std::string(arg)
                                                                      : "unexpected argument \"" + std::string(arg) + "\"";
      return false;
    }
    const bool takesValue = *option->value != '\0';
    // "-" is a value (--stats -), not an option.
    if (takesValue && !hasValue && i + 1 < argc && !IsOptionLike(argv[i + 1])) {
      // Moves past the value so that the loop does not take it for an argument. In --out --live
      // nothing is taken and --out is reported without a value; a name that does begin with "--"
      // can be given as --out=--x.png.
      value = argv[++i];
      hasValue = true;
    }
    // "--out=" has a value, but an empty one, and is refused too. That is what lets the checks
    // below read an empty string as "not given".
    if (takesValue && (!hasValue || value.empty())) {
      *error = std::string(arg) + " needs a value";
      return false;
    }
    if (!takesValue && hasValue) {
      *error = std::string(arg) + " takes no value";
      return false;
    }

    // The take function has already written the error when it returns false.
    if (!option->take(value, options, error)) return false;
  }

  // Each bool counts as 0 or 1, so the sum is how many of the four modes were asked for.
  const int only = options->info + options->config + options->version + options->check;
  if (only > 1) {
    *error = "--info, --config, --version and --check cannot be combined";
    return false;
  }
  if (!options->camera.empty() && options->check) {
    *error = "--check changes no setting: leave out --camera";
    return false;
  }
  if (!options->hostFolder.empty() && !options->check) {
    *error = "--host-folder goes with --check";
    return false;
  }
  // Asks for framesGiven and not for frames, which has a default. --no-drop, --overwrite and
  // --range are not listed: without --record or --live the checks below refuse them anyway.
  const bool grabs = options->framesGiven || options->durationSeconds > 0 || options->method != GrabMethod::kPipelined || !options->out.empty() || options->live ||
                     !options->record.empty() || !options->stats.empty();
  // Sums above 1 have already returned, so exactly one mode is set here and the last branch of the
  // chain can only be --version.
  if (only == 1 && grabs) {
    *error = std::string(options->info ? "--info" : options->config ? "--config" : options->check ? "--check" : "--version") +
             " grabs nothing: leave out --frames, --duration, --async, --snapshot, --out, --live, --record and --stats";
    return false;
  }
  if ((options->noDrop || options->overwrite) && options->record.empty()) {
    *error = std::string(options->noDrop ? "--no-drop" : "--overwrite") + " goes with --record";
    return false;
  }
  if (options->rangeFixed && !options->live) {
    *error = "--range sets the live window's display range: it needs --live";
    return false;
  }
  if (options->chosenMethods > 1) {
    *error = "--async and --snapshot cannot be combined: each names how every frame is grabbed";
    return false;
  }
  // A window or a duration ends the run by itself: no count of frames unless one is given.
  if ((options->live || options->durationSeconds > 0) && !options->framesGiven) options->frames = 0;
  return true;
}

// One name=value line per field, in a fixed order. Flags print as 0 or 1, the duration with six
// decimals (2.5 as 2.500000) and the enums as their numbers, so reordering an enum changes this
// text.
std::string DescribeOptions(const GrabOptions& o) {
  std::string text;
  auto add = [&](const char* name, const std::string& value) { text.append(name).append("=").append(value).append("\n"); };
  add("frames", std::to_string(o.frames));
  add("framesGiven", std::to_string(o.framesGiven));
  add("duration", std::to_string(o.durationSeconds));
  add("method", std::to_string(static_cast<int>(o.method)));
  add("quiet", std::to_string(o.quiet));
  add("info", std::to_string(o.info));
  add("config", std::to_string(o.config));
  add("help", std::to_string(o.help));
  add("version", std::to_string(o.version));
  add("check", std::to_string(o.check));
  add("hostFolder", o.hostFolder);
  add("live", std::to_string(o.live));
  add("noDrop", std::to_string(o.noDrop));
  add("overwrite", std::to_string(o.overwrite));
  add("allowRefused", std::to_string(o.allowRefused));
  add("out", o.out);
  add("outFormat", std::to_string(static_cast<int>(o.outFormat)));
  add("dll", o.dll);
  add("camera", o.camera);
  add("record", o.record);
  // Shows the parsed pattern through the name it makes for number 5. Without --record there is no
  // pattern to apply, so the line stays empty.
  add("recordName", o.record.empty() ? std::string() : NumberedPath(o.recordName, 5));
  add("recordFormat", std::to_string(static_cast<int>(o.recordFormat)));
  add("stats", o.stats);
  add("range", o.rangeFixed ? std::to_string(o.range.low) + ":" + std::to_string(o.range.high) : std::string());
  return text;
}

std::string GrabUsageText() {
  constexpr size_t kIndent = 15;
  constexpr size_t kWidth = 79;
  std::string text =
      "usage: vorquill-grab [options]\n"
      "Loads Vorquill.dll as an imaging host does, grabs frames, prints timings and\n"
      "saves the last frame as a picture; shows the frames live and records them on\n"
      "request.\n"
      "\n";
  for (const OptionEntry& option : kOptionList) {
    std::string name = std::string("  ") + option.name;
    if (*option.value != '\0') name.append(" ").append(option.value);
    // The extra 1 keeps at least one space between name and text. "  --frames N" has 12 characters
    // and is padded to 15; "  --range LO:HI" has 15 already, so its text starts on the next line.
    if (name.size() + 1 > kIndent) {
      name.append("\n");
      name.append(kIndent, ' ');
    } else {
      name.append(kIndent - name.size(), ' ');
    }
    text.append(name).append(Wrapped(Plain(option.text), kIndent, kWidth)).append("\n");
  }
  // The keys, two spaces apart in the window, one to a line here.
  text += "\nkeys of the live window (--live):\n";
  // Two spaces end a key's entry, so single spaces inside it are kept. The last entry has no gap:
  // substr then takes the rest, and the npos test empties keys to end the loop, where npos + 2
  // would wrap round to 1.
  for (std::string_view keys = kLiveKeys; !keys.empty();) {
    const size_t gap = keys.find("  ");
    text.append("  ").append(keys.substr(0, gap)).append("\n");
    keys = gap == std::string_view::npos ? std::string_view() : keys.substr(gap + 2);
  }
  text += "\nexit codes:\n";
  for (const ExitCodeEntry& code : kExitCodeList) {
    std::string number = std::to_string(code.code);
    // Brings the text to column 6 in both cases: 3 + 1 + 2 for one digit, 2 + 2 + 2 for two. The
    // indent passed to Wrapped below must stay equal to it.
    text.append(number.size() == 1 ? "   " : "  ").append(number).append("  ");
    text.append(Wrapped(Plain(code.text), 6, kWidth)).append("\n");
  }
  return text;
}
