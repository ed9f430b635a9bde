// vorquill-grab's command line as a table: what each accepted line sets, and why each bad one
// is refused (main turns every refusal into exit code 2).
#include "cli/grab_options.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/exit_codes.h"

namespace {

// Feeds argument lists to ParseGrabOptions and judges either the refusal text or the options it
// filled in, then holds the option list and the help text to the same parser. Accepted results are
// compared as DescribeOptions text, so a failure prints both sides readably. The first test draws
// its rows from the table below; the later ones walk kOptionList, kExitCodeList and the picture
// formats, so a new entry there is tested without a new row here. The tests share no state: each
// parse starts from a fresh argv and, where its result is compared, a fresh GrabOptions.
struct OptionsCase {
  const char* name;
  std::vector<const char*> args;  // without the program name
  const char* error;              // part of the refusal; null when accepted
  GrabOptions expected;           // checked when accepted
};

// googletest finds this by argument lookup and prints a failing row by its name; without it the
// report would dump the struct's bytes.
void PrintTo(const OptionsCase& c, std::ostream* os) { *os << c.name; }

// Starts from the defaults, so a row states only what its arguments change. It takes a plain
// function pointer, so the lambdas passed in cannot capture; kLongestName is still usable in one
// because it lives at namespace scope.
GrabOptions With(void (*change)(GrabOptions*)) {
  GrabOptions options;
  change(&options);
  return options;
}

class GrabOptionsTest : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(GrabOptionsTest, ParsesOrRefuses) {
  const OptionsCase& c = GetParam();
  // The parser gets argv as main would pass it, with the program's name in front; the row's first
  // argument is therefore argv[1].
  std::vector<const char*> argv{"vorquill-grab"};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  GrabOptions options;
  std::string error;
  // Unlike main's argv, this array has no null pointer after its last entry, so the parser has to
  // stop at the count it is given.
  const bool ok = ParseGrabOptions(static_cast<int>(argv.size()), argv.data(), &options, &error);
  // A refused row is judged by its message alone: a fragment is enough, the options are not looked
  // at, and the GrabOptions() in such a row only fills the field.
  if (c.error != nullptr) {
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    return;
  }
  ASSERT_TRUE(ok) << error;
  // The two sides meet as text, so an option's field must appear in what DescribeOptions writes
  // for a row to notice a wrong value in it.
  EXPECT_EQ(DescribeOptions(options), DescribeOptions(c.expected));
}

// One name at the most Windows stores (255 characters), and one past it, in a folder.
const std::string kLongestName = "shots\\" + std::string(251, 'n') + ".png";
// 252 letters and the 4 of ".png" make 256, one over; kLongestName has 251 + 4 = 255. The
// "shots\\" in front does not count, because the limit is on each name, not on the path. Rows keep
// only c_str() pointers to these strings, so they must outlive the tests.
const std::string kNameTooLong = "shots\\" + std::string(252, 'n') + ".png";
// Here the folder is the part that is too long and the file name is short, which shows that the
// check covers every part of a path and not just the last.
const std::string kFolderTooLong = std::string(256, 'f') + "\\run.csv";

// The expected split of a --record name around its number: "shots/frame-%06d.PNG" gives the prefix
// "shots/frame-", the suffix ".PNG" and width 6. Zero padding is on by default here, and a row for
// a plain %d has to switch it off.
NumberedName RecordName(const char* prefix, const char* suffix, int32_t width) {
  NumberedName name;
  name.prefix = prefix;
  name.suffix = suffix;
  name.width = width;
  name.zeroPad = true;
  return name;
}

// The first field of a row becomes part of the test's name, so it must be unique in the table and
// use only letters, digits and underscores. Limits come in pairs, the last value accepted and the
// first refused, such as 1000000 and 1000001 frames; when a limit moves, both rows must move with
// it.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, GrabOptionsTest,
    ::testing::Values(
        OptionsCase{"NoArguments", {}, nullptr, GrabOptions()},
        OptionsCase{"Everything",
                    {"--frames", "30", "--async", "--quiet", "--out", "shot.PNG", "--dll", "C:\\x\\Vorquill.dll"},
                    nullptr, With([](GrabOptions* o) {
                      o->frames = 30;
                      o->framesGiven = true;
                      o->method = GrabMethod::kAsync;
                      o->quiet = true;
                      o->out = "shot.PNG";
                      // The format comes from the extension whatever its case, while the name
                      // itself is kept as typed.
                      o->outFormat = ImageFormat::kPng;
                      o->dll = "C:\\x\\Vorquill.dll";
                    })},
        OptionsCase{"ValuesAfterEquals", {"--frames=1", "--out=f.pgm", "--dll=a=b.dll"}, nullptr,
                    With([](GrabOptions* o) {
                      o->frames = 1;
                      o->framesGiven = true;
                      o->out = "f.pgm";
                      o->outFormat = ImageFormat::kPgm;
                      // Only the first "=" parts the option from its value, so "--dll=a=b.dll"
                      // leaves "a=b.dll" whole.
                      o->dll = "a=b.dll";
                    })},
        OptionsCase{"LargestFrameCount", {"--frames", "1000000"}, nullptr, With([](GrabOptions* o) {
                      o->frames = 1000000;
                      o->framesGiven = true;
                    })},
        OptionsCase{"FramesZeroGrabsUntilStopped", {"--frames", "0"}, nullptr, With([](GrabOptions* o) {
                      o->frames = 0;
                      // framesGiven tells a 0 that was typed from the 0 that --live or --duration
                      // puts there by itself; in those rows it stays false.
                      o->framesGiven = true;
                    })},
        OptionsCase{"DurationAloneGrabsUntilItsEnd", {"--duration", "2.5", "--snapshot"}, nullptr,
                    With([](GrabOptions* o) {
                      // A duration without a count replaces the default frame count with 0,
                      // meaning no limit, so that the time alone ends the run.
                      o->frames = 0;
                      o->durationSeconds = 2.5;
                      o->method = GrabMethod::kSnapshot;
                    })},
        OptionsCase{"DurationWithFramesEndsAtTheFirst", {"--duration=90", "--frames", "5"}, nullptr,
                    With([](GrabOptions* o) {
                      // With both given, neither cancels the other: the count stays 5 beside the
                      // 90 seconds.
                      o->frames = 5;
                      o->framesGiven = true;
                      o->durationSeconds = 90;
                    })},
        OptionsCase{"DurationZero", {"--duration", "0"}, "--duration needs seconds", GrabOptions()},
        OptionsCase{"DurationNotANumber", {"--duration", "1.x"}, "--duration needs seconds", GrabOptions()},
        OptionsCase{"DurationTrailingDot", {"--duration", "3."}, "--duration needs seconds", GrabOptions()},
        OptionsCase{"AsyncAndSnapshot", {"--async", "--snapshot"}, "cannot be combined", GrabOptions()},
        OptionsCase{"InfoWithDuration", {"--info", "--duration", "3"}, "--info grabs nothing", GrabOptions()},
        OptionsCase{"Info", {"--info", "--dll", "d.dll"}, nullptr, With([](GrabOptions* o) {
                      o->info = true;
                      o->dll = "d.dll";
                    })},
        OptionsCase{"Config", {"--config"}, nullptr, With([](GrabOptions* o) { o->config = true; })},
        OptionsCase{"HelpWinsOverABadArgument", {"--bogus", "-h"}, nullptr, With([](GrabOptions* o) { o->help = true; })},
        OptionsCase{"LiveRunsUntilTheWindowCloses", {"--live"}, nullptr, With([](GrabOptions* o) {
                      o->live = true;
                      // --live lifts the default count in the same way as --duration does; the
                      // next row shows that a count given explicitly is kept.
                      o->frames = 0;
                    })},
        OptionsCase{"LiveForSomeFrames", {"--live", "--frames", "25", "--async"}, nullptr, With([](GrabOptions* o) {
                      o->live = true;
                      o->method = GrabMethod::kAsync;
                      o->frames = 25;
                      o->framesGiven = true;
                    })},
        OptionsCase{"Record", {"--record", "shots/frame-%06d.PNG"}, nullptr, With([](GrabOptions* o) {
                      o->record = "shots/frame-%06d.PNG";
                      // The suffix keeps its capitals, so the files written carry the extension as
                      // the user typed it.
                      o->recordName = RecordName("shots/frame-", ".PNG", 6);
                      o->recordFormat = ImageFormat::kPng;
                    })},
        OptionsCase{"RecordLiveWithEquals", {"--record=f%03d.pgm", "--live"}, nullptr, With([](GrabOptions* o) {
                      o->record = "f%03d.pgm";
                      o->recordName = RecordName("f", ".pgm", 3);
                      o->recordFormat = ImageFormat::kPgm;
                      o->live = true;
                      o->frames = 0;
                    })},
        OptionsCase{"LiveWithAFixedRange", {"--live", "--range", "1000:3000"}, nullptr, With([](GrabOptions* o) {
                      o->live = o->rangeFixed = true;
                      o->frames = 0;
                      o->range = DisplayRange{1000, 3000};
                    })},
        OptionsCase{"RangeOfTheWholeScale", {"--range=0:65535", "--live"}, nullptr, With([](GrabOptions* o) {
                      o->live = o->rangeFixed = true;
                      o->frames = 0;
                      // Both ends of the 16-bit scale are allowed; 65536 is refused further down,
                      // as is a low end equal to the high one.
                      o->range = DisplayRange{0, 65535};
                    })},
        OptionsCase{"RangeWithoutLive", {"--range", "0:255"}, "--range sets the live window's", GrabOptions()},
        OptionsCase{"RangeLowNotBelowHigh", {"--live", "--range", "300:300"}, "--range needs LO:HI", GrabOptions()},
        OptionsCase{"RangeAboveSixteenBits", {"--live", "--range", "0:65536"}, "--range needs LO:HI", GrabOptions()},
        OptionsCase{"RangeWithoutColon", {"--live", "--range", "1000"}, "--range needs LO:HI", GrabOptions()},
        OptionsCase{"RangeNegative", {"--live", "--range", "-5:100"}, "--range needs LO:HI", GrabOptions()},
        OptionsCase{"RangeOneEndMissing", {"--live", "--range", "100:"}, "--range needs LO:HI", GrabOptions()},
        OptionsCase{"RecordEveryFrameOverAnEarlierRun", {"--record", "f%d.bmp", "--no-drop", "--overwrite"}, nullptr,
                    With([](GrabOptions* o) {
                      o->record = "f%d.bmp";
                      o->recordName = RecordName("f", ".bmp", 0);
                      // "%d" has no width, so the number is written as it is: frame 7 gives
                      // "f7.bmp", where "%03d" would give "f007.bmp".
                      o->recordName.zeroPad = false;
                      o->recordFormat = ImageFormat::kBmp;
                      o->noDrop = o->overwrite = true;
                    })},
        // A stack needs no number; the files after a full one are numbered beside it.
        OptionsCase{"RecordStack", {"--record", "C:\\runs\\a.TIFF"}, nullptr, With([](GrabOptions* o) {
                      o->record = "C:\\runs\\a.TIFF";
                      // The name is split before its extension and gains a "-" and a three-digit
                      // number, so number 2 would read "C:\\runs\\a-002.TIFF".
                      o->recordName = RecordName("C:\\runs\\a-", ".TIFF", 3);
                      o->recordFormat = ImageFormat::kTiff;
                    })},
        OptionsCase{"StatsPrinted", {"--stats", "-", "--allow-refused"}, nullptr, With([](GrabOptions* o) {
                      // A lone "-" counts as a value. So do "-3" and "-5:100", which are refused
                      // for what they say, whereas "--async" after --frames means that the value
                      // is missing.
                      o->stats = "-";
                      o->allowRefused = true;
                    })},
        OptionsCase{"Version", {"--version"}, nullptr, With([](GrabOptions* o) { o->version = true; })},
        OptionsCase{"CheckAHostFolder", {"--check", "--dll", "d.dll", "--host-folder", "C:\\Host App"}, nullptr,
                    With([](GrabOptions* o) {
                      o->check = true;
                      o->dll = "d.dll";
                      o->hostFolder = "C:\\Host App";
                    })},
        OptionsCase{"HostFolderWithoutCheck", {"--host-folder", "C:\\h"}, "--host-folder goes with --check",
                    GrabOptions()},
        OptionsCase{"CheckWithFrames", {"--check", "--frames", "2"}, "--check grabs nothing", GrabOptions()},
        OptionsCase{"CheckAndInfo", {"--check", "--info"}, "cannot be combined", GrabOptions()},
        OptionsCase{"SlashQuestionIsHelp", {"--frames", "x", "/?"}, nullptr, With([](GrabOptions* o) { o->help = true; })},
        OptionsCase{"OutTiff", {"--out", "page.tif"}, nullptr, With([](GrabOptions* o) {
                      o->out = "page.tif";
                      o->outFormat = ImageFormat::kTiff;
                    })},
        OptionsCase{"NoDropWithoutRecord", {"--no-drop"}, "--no-drop goes with --record", GrabOptions()},
        OptionsCase{"OverwriteWithoutRecord", {"--overwrite"}, "--overwrite goes with --record", GrabOptions()},
        OptionsCase{"VersionWithFrames", {"--version", "--frames", "2"}, "--version grabs nothing", GrabOptions()},
        OptionsCase{"StatsWithoutValue", {"--stats"}, "--stats needs a value", GrabOptions()},
        // Names Windows keeps for devices, in any case, with any extension, in any folder.
        OptionsCase{"OutNul", {"--out", "NUL.png"}, "\"NUL.png\" is the name of a device", GrabOptions()},
        OptionsCase{"OutCom1", {"--out", "shots\\COM1.bmp"}, "\"COM1.bmp\" is the name of a device", GrabOptions()},
        OptionsCase{"OutAuxLowerCase", {"--out", "aux.png"}, "\"aux.png\" is the name of a device", GrabOptions()},
        OptionsCase{"RecordInADeviceFolder", {"--record", "con/f%d.png"}, "\"con\" is the name of a device", GrabOptions()},
        OptionsCase{"RecordNumberMakesADevice", {"--record", "lpt%d.ppm"}, "\"lpt1.ppm\" is the name of a device",
                    GrabOptions()},
        OptionsCase{"RecordWithAColon", {"--record", "shots/a:b-%d.png"}, "a \":\" only belongs after a drive letter",
                    GrabOptions()},
        OptionsCase{"StatsToPrn", {"--stats", "prn.csv"}, "\"prn.csv\" is the name of a device", GrabOptions()},
        // The superscript digits, as the ANSI code page and as UTF-8 give them, and the console.
        OptionsCase{"OutComSuperscriptOneAnsi", {"--out", "COM\xB9.png"}, "is the name of a device", GrabOptions()},
        OptionsCase{"OutLptSuperscriptThreeUtf8", {"--out", "lpt\xC2\xB3.bmp"}, "is the name of a device", GrabOptions()},
        OptionsCase{"RecordIntoConsoleInput", {"--record", "CONIN$/f%d.png"}, "\"CONIN$\" is the name of a device",
                    GrabOptions()},
        OptionsCase{"OutConsoleOutput", {"--out", "conout$.png"}, "is the name of a device", GrabOptions()},
        OptionsCase{"OutNameAtTheLongest", {"--out", kLongestName.c_str()}, nullptr, With([](GrabOptions* o) {
                      o->out = kLongestName;
                      o->outFormat = ImageFormat::kPng;
                    })},
        OptionsCase{"OutNameTooLong", {"--out", kNameTooLong.c_str()},
                    "is 256 characters long; Windows takes at most 255 in one name", GrabOptions()},
        OptionsCase{"StatsFolderTooLong", {"--stats", kFolderTooLong.c_str()},
                    "\"ffffffffffffffffffffffff...\" is 256 characters long", GrabOptions()},
        OptionsCase{"OutComWithTwoDigitsIsAFile", {"--out", "COM10.png"}, nullptr, With([](GrabOptions* o) {
                      // A device name has a single digit after COM or LPT, so COM10 must pass as
                      // an ordinary file; a check on the first four characters alone would refuse
                      // it.
                      o->out = "COM10.png";
                      o->outFormat = ImageFormat::kPng;
                    })},
        OptionsCase{"RecordWithoutNumber", {"--record", "frame.png"}, "--record frame.png: needs a %d", GrabOptions()},
        OptionsCase{"RecordUnknownType", {"--record", "f%d.jpg"}, "unknown picture type", GrabOptions()},
        OptionsCase{"RecordWithoutValue", {"--record"}, "--record needs a value", GrabOptions()},
        OptionsCase{"InfoWithLive", {"--info", "--live"}, "--info grabs nothing", GrabOptions()},
        OptionsCase{"ConfigWithRecord", {"--config", "--record", "f%d.png"}, "--config grabs nothing", GrabOptions()},
        OptionsCase{"FramesNegative", {"--frames", "-3"}, "--frames needs a whole number", GrabOptions()},
        OptionsCase{"FramesTooMany", {"--frames", "1000001"}, "--frames needs a whole number", GrabOptions()},
        OptionsCase{"FramesNotANumber", {"--frames", "12x"}, "--frames needs a whole number", GrabOptions()},
        OptionsCase{"FramesWithoutValue", {"--frames"}, "--frames needs a value", GrabOptions()},
        OptionsCase{"FramesFollowedByAnOption", {"--frames", "--async"}, "--frames needs a value", GrabOptions()},
        OptionsCase{"OutEmpty", {"--out="}, "--out needs a value", GrabOptions()},
        OptionsCase{"OutUnknownType", {"--out", "frame.jpg"}, "unknown picture type", GrabOptions()},
        OptionsCase{"OutWithoutExtension", {"--out", "frame"}, "unknown picture type", GrabOptions()},
        OptionsCase{"DllWithoutValue", {"--dll"}, "--dll needs a value", GrabOptions()},
        OptionsCase{"FlagWithValue", {"--async=1"}, "--async takes no value", GrabOptions()},
        OptionsCase{"UnknownLongOption", {"--fast"}, "unknown option --fast", GrabOptions()},
        OptionsCase{"UnknownShortOption", {"-q"}, "unknown option -q", GrabOptions()},
        OptionsCase{"StrayArgument", {"frame.png"}, "unexpected argument", GrabOptions()},
        OptionsCase{"InfoAndConfig", {"--info", "--config"}, "cannot be combined", GrabOptions()},
        OptionsCase{"InfoWithOut", {"--info", "--out", "f.png"}, "--info grabs nothing", GrabOptions()},
        OptionsCase{"ConfigWithFrames", {"--config", "--frames", "3"}, "--config grabs nothing", GrabOptions()}),
    [](const ::testing::TestParamInfo<OptionsCase>& info) { return std::string(info.param.name); });

// Every entry of the table is parsed through its own function: its example changes what the
// options hold, and a flag given a value or a value left out is refused by the one parser.
TEST(GrabOptionTable, EveryEntryTakesItsExample) {
  for (const OptionEntry& option : kOptionList) {
    SCOPED_TRACE(option.name);
    ASSERT_NE(option.take, nullptr);
    std::vector<std::string> words{"vorquill-grab"};
    // Some options are accepted only beside others, as --no-drop is beside --record. The entry's
    // needs text is cut at its spaces into separate arguments: "a b" adds "a" and then "b". At the
    // last word find returns npos, substr takes the rest, and the empty view ends the loop.
    for (std::string_view needs = option.needs; !needs.empty();) {
      const size_t space = needs.find(' ');
      words.emplace_back(needs.substr(0, space));
      needs = space == std::string_view::npos ? std::string_view() : needs.substr(space + 1);
    }
    // Marks where the needed words end, so the option under test can be taken off again and put
    // back in another form.
    const size_t before = words.size();
    // The pointers are collected anew for each call, because words changes between calls and its
    // strings may move in memory when it grows.
    auto parse = [](const std::vector<std::string>& w, GrabOptions* options, std::string* error) {
      std::vector<const char*> argv;
      for (const std::string& word : w) argv.push_back(word.c_str());
      return ParseGrabOptions(static_cast<int>(argv.size()), argv.data(), options, error);
    };
    // The baseline holds the needed words alone and must parse by itself; any difference found
    // later is then due to the option under test.
    GrabOptions without;
    std::string error;
    ASSERT_TRUE(parse(words, &without, &error)) << error;
    words.emplace_back(option.name);
    const bool takesValue = *option.value != '\0';
    // Value and example must both be there or both be empty; otherwise the option would be tried
    // without its value, or a flag would carry an example that is never used.
    ASSERT_EQ(takesValue, *option.example != '\0') << "an option with a value needs an example of one";
    if (takesValue) words.emplace_back(option.example);
    GrabOptions with;
    ASSERT_TRUE(parse(words, &with, &error)) << error;
    // An example equal to the default would fail here even if the option worked, so an entry's
    // example must be a value that differs from it.
    EXPECT_NE(DescribeOptions(with), DescribeOptions(without)) << "the option changed nothing";
    // The same through "--name=value", and the parser's own refusals.
    if (takesValue) {
      // Drops both the name and its separate value, then adds them as one word; cutting only the
      // last word would leave the bare option in front and have it swallow the joined one as its
      // value.
      words.resize(before);
      words.push_back(std::string(option.name) + "=" + option.example);
      GrabOptions equals;
      ASSERT_TRUE(parse(words, &equals, &error)) << error;
      EXPECT_EQ(DescribeOptions(equals), DescribeOptions(with));
      // The bare name is now the last word, so there is nothing after it that could be taken for
      // its value.
      words.back() = option.name;
      EXPECT_FALSE(parse(words, &equals, &error));
      EXPECT_NE(error.find("needs a value"), std::string::npos) << error;
    } else if (std::string_view(option.name) != "--help") {
      // A flag added no value word, so the last word is still its name, and "--async" becomes
      // "--async=1". --help is left out of this check.
      words.back() = std::string(option.name) + "=1";
      EXPECT_FALSE(parse(words, &with, &error));
      EXPECT_NE(error.find("takes no value"), std::string::npos) << error;
    }
  }
}

TEST(GrabUsage, OutNamesEveryPictureType) {
  std::string out;
  for (const OptionEntry& option : kOptionList) {
    if (std::string_view(option.name) == "--out") out = option.text;
  }
  // Stops here if no entry is called --out or its text is empty, rather than reporting every
  // format as missing.
  ASSERT_FALSE(out.empty());
// VQ_PICTURE_FORMATS expands this once for each format, so no list is kept here. The extension
// must be a string literal without its dot, since it is joined to its neighbours at compile time:
// "png" becomes a search for "`.png`". The semicolon belongs to the macro because nothing
// separates the expansions.
#define VQ_EXPECT_NAMED(name, extension) EXPECT_NE(out.find("`." extension "`"), std::string::npos) << extension;
  VQ_PICTURE_FORMATS(VQ_EXPECT_NAMED)
#undef VQ_EXPECT_NAMED
}

TEST(GrabUsage, DocumentsEveryOptionAndExitCode) {
  const std::string usage = GrabUsageText();
  for (const OptionEntry& option : kOptionList) {
    // The line break and two spaces tie the match to the start of a help line, so an option merely
    // mentioned in another one's text does not count. The value's name, where there is one, must
    // follow after one space.
    const std::string shown = std::string("\n  ") + option.name + (*option.value ? std::string(" ") + option.value : "");
    EXPECT_NE(usage.find(shown), std::string::npos) << option.name;
  }
  for (const ExitCodeEntry& code : kExitCodeList) {
    const std::string number = std::to_string(code.code);
    // Codes are right-aligned in two columns: 6 is looked for as three spaces and "6", 10 as two
    // spaces and "10", each followed by two spaces.
    const std::string line = (number.size() == 1 ? "\n   " : "\n  ") + number + "  ";
    EXPECT_NE(usage.find(line), std::string::npos) << "exit code line \"" << line << "\"";
  }
  // The option texts do hold backticks, as the test of --out above relies on, so GrabUsageText
  // must take them out on the way to the help.
  EXPECT_EQ(usage.find('`'), std::string::npos) << "Markdown in the help text";
  // With a line break at both ends, each key must have a line to itself with exactly this wording.
  // Neighbouring keys may share a break, as each search starts from the beginning.
  for (const char* key : {"\n  H histogram\n", "\n  L log\n", "\n  O saturated\n", "\n  R range\n",
                          "\n  Z 1:1/fit\n", "\n  wheel zoom\n", "\n  drag pan\n", "\n  P pause\n",
                          "\n  Space/S save\n", "\n  Esc end\n"}) {
    EXPECT_NE(usage.find(key), std::string::npos) << "live key" << key;
  }
  size_t longest = 0;
  // Measures each line without its break. For "ab\ncd" the ends are 2 and 5 and both lengths are
  // 2; a last line without a break ends at the text's size, and the step past it ends the loop.
  for (size_t at = 0, end; at < usage.size(); at = end + 1) {
    end = usage.find('\n', at);
    if (end == std::string::npos) end = usage.size();
    longest = std::max(longest, end - at);
  }
  // 79 characters leave the last column of an 80-column console free, so no line of the help
  // wraps.
  EXPECT_LE(longest, 79u) << usage;
}

}  // namespace
