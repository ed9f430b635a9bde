#include "cli/grab_options.h"

#include <charconv>
#include <string_view>

#include "cli/exit_codes.h"
#include "files/reserved_names.h"

namespace {

// A value that looks like the next option is taken as a forgotten value, not as a file name.
bool IsOptionLike(std::string_view text) { return text.size() >= 2 && text.substr(0, 2) == "--"; }

const OptionEntry* FindOption(std::string_view name) {
  for (const OptionEntry& option : kOptionList) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

bool ParseFrameCount(std::string_view text, int32_t* frames) {
  int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [last, status] = std::from_chars(text.data(), end, value);
  if (status != std::errc() || last != end || value < 1 || value > kMaxFrames) return false;
  *frames = static_cast<int32_t>(value);
  return true;
}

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
  options->recordFormat = ImageFormatFromPath(options->recordName.suffix);
  if (options->recordFormat == ImageFormat::kNone) {
    *error = "--record " + options->record + ": unknown picture type; use " + PictureTypeList();
    return false;
  }
  for (int64_t n = 0; n <= 9; ++n) {  // a one-digit number can make a device name: "com%d.png"
    const std::string name = RecordFileName(*options, n);
    if (!CheckFileName(name, &why)) {
      *error = "--record " + options->record + ": " + why;
      return false;
    }
  }
  return true;
}

// Text of the README's tables as plain text: no Markdown backticks.
std::string Plain(std::string_view text) {
  std::string plain;
  for (char c : text) {
    if (c != '`') plain.push_back(c);
  }
  return plain;
}

// `text` wrapped to lines of at most `width` characters, each after `indent` spaces but the first.
std::string Wrapped(const std::string& text, size_t indent, size_t width) {
  std::string out;
  size_t column = indent;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view word(text.data() + at, end - at);
    if (column > indent && column + 1 + word.size() > width) {
      out.append("\n").append(indent, ' ');
      column = indent;
    } else if (column > indent) {
      out.push_back(' ');
      ++column;
    }
    out.append(word);
    column += word.size();
    at = end + 1;
  }
  return out;
}

}  // namespace

std::string RecordFileName(const GrabOptions& options, int64_t n) {
  if (options.recordFormat == ImageFormat::kTiff) return n == 0 ? options.record : NumberedPath(options.recordName, n);
  return NumberedPath(options.recordName, n);
}

bool ParseGrabOptions(int argc, const char* const* argv, GrabOptions* options, std::string* error) {
  *options = GrabOptions();
  error->clear();
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h" || arg == "/?") {
      options->help = true;
      return true;
    }
  }

  bool framesGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string_view value;
    bool hasValue = false;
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
      value = argv[++i];
      hasValue = true;
    }
    if (takesValue && (!hasValue || value.empty())) {
      *error = std::string(arg) + " needs a value";
      return false;
    }
    if (!takesValue && hasValue) {
      *error = std::string(arg) + " takes no value";
      return false;
    }

    std::string why;
    if (arg == "--frames") {
      if (!ParseFrameCount(value, &options->frames)) {
        *error = "--frames needs a whole number from 1 to " + std::to_string(kMaxFrames) + ", not \"" +
                 std::string(value) + "\"";
        return false;
      }
      framesGiven = true;
    } else if (arg == "--out") {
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
    } else if (arg == "--record") {
      if (!ParseRecord(value, options, error)) return false;
    } else if (arg == "--range") {
      if (!ParseDisplayRange(value, &options->range)) {
        *error = "--range needs LO:HI, whole numbers with 0 <= LO < HI <= 65535, not \"" + std::string(value) + "\"";
        return false;
      }
      options->rangeFixed = true;
    } else if (arg == "--stats") {
      options->stats = value;
      if (options->stats != "-" && !CheckFileName(options->stats, &why)) {
        *error = "--stats " + options->stats + ": " + why;
        return false;
      }
    } else if (arg == "--dll") {
      options->dll = value;
    } else if (arg == "--host-folder") {
      options->hostFolder = value;
    } else if (arg == "--check") {
      options->check = true;
    } else if (arg == "--live") {
      options->live = true;
    } else if (arg == "--async") {
      options->async = true;
    } else if (arg == "--no-drop") {
      options->noDrop = true;
    } else if (arg == "--overwrite") {
      options->overwrite = true;
    } else if (arg == "--allow-refused") {
      options->allowRefused = true;
    } else if (arg == "--quiet") {
      options->quiet = true;
    } else if (arg == "--info") {
      options->info = true;
    } else if (arg == "--config") {
      options->config = true;
    } else if (arg == "--version") {
      options->version = true;
    }
  }

  const int only = options->info + options->config + options->version + options->check;
  if (only > 1) {
    *error = "--info, --config, --version and --check cannot be combined";
    return false;
  }
  if (!options->hostFolder.empty() && !options->check) {
    *error = "--host-folder goes with --check";
    return false;
  }
  const bool grabs = framesGiven || options->async || !options->out.empty() || options->live ||
                     !options->record.empty() || !options->stats.empty();
  if (only == 1 && grabs) {
    *error = std::string(options->info ? "--info" : options->config ? "--config" : options->check ? "--check" : "--version") +
             " grabs nothing: leave out --frames, --async, --out, --live, --record and --stats";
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
  if (options->live && !framesGiven) options->frames = 0;
  return true;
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
    if (name.size() + 1 > kIndent) {
      name.append("\n");
      name.append(kIndent, ' ');
    } else {
      name.append(kIndent - name.size(), ' ');
    }
    text.append(name).append(Wrapped(Plain(option.text), kIndent, kWidth)).append("\n");
  }
  text += "\nexit codes:\n";
  for (const ExitCodeEntry& code : kExitCodeList) {
    std::string number = std::to_string(code.code);
    text.append(number.size() == 1 ? "   " : "  ").append(number).append("  ");
    text.append(Wrapped(Plain(code.text), 6, kWidth)).append("\n");
  }
  return text;
}
