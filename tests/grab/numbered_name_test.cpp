// Numbered file names: the --record pattern as a table of accepted and refused patterns, and
// the names saved beside --out.
#include "files/numbered_name.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// A row is one of two kinds, chosen by `error`: null means the pattern is accepted and the last
// three fields are compared, otherwise they are not read and the pointers may be null.
struct PatternCase {
  const char* name;
  const char* pattern;
  const char* error;      // part of the refusal; null when accepted
  int64_t number;         // checked when accepted
  const char* path;       // the name of frame `number`
  const char* folder;     // NumberedFolder
};

// GoogleTest finds this by argument-dependent lookup, so it stays in the namespace of its type;
// failures then show the row's name instead of raw bytes.
void PrintTo(const PatternCase& c, std::ostream* os) { *os << c.name; }

class NumberedNameTest : public ::testing::TestWithParam<PatternCase> {};

TEST_P(NumberedNameTest, ParsesOrRefuses) {
  const PatternCase& c = GetParam();
  NumberedName name;
  std::string error;
  const bool ok = ParseNumberedName(c.pattern, &name, &error);
  if (c.error != nullptr) {
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    // Refused rows have null `path` and `folder`, which must not reach the comparisons below.
    return;
  }
  // ASSERT ends the test here, as `name` is of use only after a successful parse.
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(NumberedPath(name, c.number), c.path);
  EXPECT_EQ(NumberedFolder(name), c.folder);
}

// A width is a minimum: %03d with 123456 keeps all six digits. A doubled percent sign becomes one
// in both the path and the folder, and the folder keeps its closing slash or backslash. Row names
// become part of the test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Patterns, NumberedNameTest,
    ::testing::Values(
        PatternCase{"ZeroPadded", "shots/frame-%06d.png", nullptr, 42, "shots/frame-000042.png", "shots/"},
        PatternCase{"NumberWiderThanThePadding", "f%03d.bmp", nullptr, 123456, "f123456.bmp", ""},
        PatternCase{"Plain", "f%d.ppm", nullptr, 7, "f7.ppm", ""},
        PatternCase{"SpacePadded", "f%4d.pgm", nullptr, 7, "f   7.pgm", ""},
        PatternCase{"LiteralPercent", "100%%\\run %d.png", nullptr, 0, "100%\\run 0.png", "100%\\"},
        PatternCase{"NumberFirst", "C:\\out\\%05d_frame.png", nullptr, 3, "C:\\out\\00003_frame.png", "C:\\out\\"},
        PatternCase{"NoNumber", "frame.png", "needs a %d", 0, nullptr, nullptr},
        PatternCase{"TwoNumbers", "%d-%d.png", "not two", 0, nullptr, nullptr},
        PatternCase{"OtherConversion", "frame-%s.png", "only %d", 0, nullptr, nullptr},
        PatternCase{"ZeroWithoutWidth", "frame-%0d.png", "only %d", 0, nullptr, nullptr},
        PatternCase{"WidthTooLarge", "frame-%10d.png", "only %d", 0, nullptr, nullptr},
        PatternCase{"PercentAtTheEnd", "frame.png%", "only %d", 0, nullptr, nullptr},
        PatternCase{"NumberInTheFolder", "run%d/frame.png", "not in a folder name", 0, nullptr, nullptr}),
    [](const ::testing::TestParamInfo<PatternCase>& info) { return std::string(info.param.name); });

// `out` is the name that gets numbered, and `path` is the full result expected, folder included.
struct BesideCase {
  const char* name;
  const char* out;
  const char* path;  // frame 12
};

void PrintTo(const BesideCase& c, std::ostream* os) { *os << c.name; }

class NumberedBesideTest : public ::testing::TestWithParam<BesideCase> {};

// Going through NumberedPath checks the pattern by the name it yields, so the test does not depend
// on how NumberedBeside stores it.
TEST_P(NumberedBesideTest, NumbersTheOutName) {
  EXPECT_EQ(NumberedPath(NumberedBeside(GetParam().out), 12), GetParam().path);
}

// The number goes before the extension, padded to six digits: shot.bmp gives shot-000012.bmp. A
// dot counts as the start of an extension only after the last folder separator, so a.b/shot gets
// its number at the end.
INSTANTIATE_TEST_SUITE_P(
    OutNames, NumberedBesideTest,
    ::testing::Values(BesideCase{"NoOut", "", "frame-000012.png"}, BesideCase{"Out", "shot.bmp", "shot-000012.bmp"},
                      BesideCase{"OutInAFolder", "a.b\\shot.pgm", "a.b\\shot-000012.pgm"},
                      BesideCase{"DotOnlyInTheFolder", "a.b/shot", "a.b/shot-000012"}),
    [](const ::testing::TestParamInfo<BesideCase>& info) { return std::string(info.param.name); });

}  // namespace
