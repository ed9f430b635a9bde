/*
 * Checks the pure text rules behind the settings file, without touching a disk or loading the
 * driver. The path tests turn a module path into its upper-cased folder, base name and INI path,
 * including the longest input that fits and one that does not. The number tests cover both output
 * formats, then parse text to a double and pass that double on to the integer conversion, so each
 * parse case checks the two steps in sequence.
 */
#include "config/settings_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

namespace {

// `module` is the input and the other strings are the expected results. In each case `ini` equals
// `directory` + `base` + ".ini", with the extension in lower case even after an upper-case module
// name.
struct PathCase {
  const char* name;
  std::string module;
  std::string directory;
  std::string base;
  std::string ini;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class SettingsPathRule : public ::testing::TestWithParam<PathCase> {};

TEST_P(SettingsPathRule, UpperCasesSplitsAndJoins) {
  const PathCase& c = GetParam();
  auto paths = std::make_unique<SettingsPaths>();
  ASSERT_TRUE(MakeSettingsPaths(c.module.c_str(), paths.get()));
  EXPECT_EQ(paths->directoryPath, c.directory);
  EXPECT_EQ(paths->baseName, c.base);
  EXPECT_EQ(paths->iniPath, c.ini);
}

// Separators keep their kind, and a drive without a folder gains a backslash: "c:vorquill.dll"
// gives "C:\". The UTF-8 literals are split before the letter d because a hex escape takes in
// every hex digit after it, so "\xb3d" would be read as one number.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsPathRule,
    ::testing::Values(
        PathCase{"lower", "c:\\apps\\drivers\\vorquill.dll", "C:\\APPS\\DRIVERS\\", "VORQUILL",
                 "C:\\APPS\\DRIVERS\\VORQUILL.ini"},
        PathCase{"mixed", "D:\\Imaging\\VorQuill.Dll", "D:\\IMAGING\\", "VORQUILL",
                 "D:\\IMAGING\\VORQUILL.ini"},
        PathCase{"upper", "E:\\X\\VORQUILL.DLL", "E:\\X\\", "VORQUILL", "E:\\X\\VORQUILL.ini"},
        PathCase{"no_drive_unc", "\\\\server\\share\\vq.dll", "\\\\SERVER\\SHARE\\", "VQ",
                 "\\\\SERVER\\SHARE\\VQ.ini"},
        PathCase{"forward_slashes", "c:/apps/vorquill.dll", "C:/APPS/", "VORQUILL",
                 "C:/APPS/VORQUILL.ini"},
        PathCase{"mixed_separators", "c:\\apps/sub\\vorquill.dll", "C:\\APPS/SUB\\", "VORQUILL",
                 "C:\\APPS/SUB\\VORQUILL.ini"},
        PathCase{"no_drive_relative", "drivers/vorquill.dll", "DRIVERS/", "VORQUILL",
                 "DRIVERS/VORQUILL.ini"},
        PathCase{"drive_without_directory", "c:vorquill.dll", "C:\\", "VORQUILL",
                 "C:\\VORQUILL.ini"},
        PathCase{"spaces_and_digits", "c:\\program files\\vq 2\\grab 64.dll",
                 "C:\\PROGRAM FILES\\VQ 2\\", "GRAB 64", "C:\\PROGRAM FILES\\VQ 2\\GRAB 64.ini"},
        PathCase{"only_last_dot_is_extension", "c:\\v1.2\\my.driver.dll", "C:\\V1.2\\",
                 "MY.DRIVER", "C:\\V1.2\\MY.DRIVER.ini"},
        PathCase{"no_extension", "c:\\apps\\vorquill", "C:\\APPS\\", "VORQUILL",
                 "C:\\APPS\\VORQUILL.ini"},
        // Only a to z change: accented bytes stay as they are.
        PathCase{"accented_bytes_kept", "c:\\caf\xe9\\\xe0vq.dll", "C:\\CAF\xe9\\", "\xe0VQ",
                 "C:\\CAF\xe9\\\xe0VQ.ini"},
        // UTF-8 of other scripts passes through: none of its bytes is a separator or a dot.
        PathCase{"utf8_kept", "c:\\\xc5\x82\xc3\xb3" "d\xc5\xba\\\xe3\x82\xab\xe3\x83\xa1\xe3\x83\xa9.v.dll",
                 "C:\\\xc5\x82\xc3\xb3" "D\xc5\xba\\", "\xe3\x82\xab\xe3\x83\xa1\xe3\x83\xa9.V",
                 "C:\\\xc5\x82\xc3\xb3" "D\xc5\xba\\\xe3\x82\xab\xe3\x83\xa1\xe3\x83\xa9.V.ini"}));

TEST(SettingsPathRule, LongestPathThatFitsIsKept) {
  // As long as the system's longest path: the ".dll" becomes ".ini", so the INI path is as
  // long as the module path.
  const size_t name = kPathBytes - 1 - std::string("c:\\.dll").size();
  // "c:\.dll" has 7 characters, so the name gets kPathBytes - 8 and the module path kPathBytes -
  // 1, the most that fits beside a terminator in kPathBytes.
  const std::string module = "c:\\" + std::string(name, 'a') + ".dll";
  auto paths = std::make_unique<SettingsPaths>();
  ASSERT_TRUE(MakeSettingsPaths(module.c_str(), paths.get()));
  EXPECT_EQ(std::string(paths->iniPath), "C:\\" + std::string(name, 'A') + ".ini");
}

TEST(SettingsPathRule, PathThatWouldNotFitLeavesEverythingEmpty) {
  // No extension to give back its four bytes: the ".ini" would overrun the longest path.
  const std::string module = "c:\\" + std::string(kPathBytes - 4, 'a');
  // The module path itself has kPathBytes - 1 characters and would fit; adding ".ini" brings it to
  // kPathBytes + 3.
  auto paths = std::make_unique<SettingsPaths>();
  // Planted so that an empty iniPath afterwards can only come from the failing call clearing it.
  paths->iniPath[0] = 'X';
  EXPECT_FALSE(MakeSettingsPaths(module.c_str(), paths.get()));
  EXPECT_STREQ(paths->iniPath, "");
  EXPECT_STREQ(paths->directoryPath, "");
  EXPECT_STREQ(paths->baseName, "");
}

TEST(SettingNumberTexts, DefaultIsTwentyWideWithFiveDecimals) {
  char text[64];
  FormatSettingDefault(text, sizeof text, 1.0f);
  EXPECT_EQ(std::string(text), std::string(13, ' ') + "1.00000");
  // The sign takes one of the padding blanks: 12 + 8 characters here, 13 + 7 above, 20 both times.
  FormatSettingDefault(text, sizeof text, -2.25f);
  EXPECT_EQ(std::string(text), std::string(12, ' ') + "-2.25000");
}

TEST(SettingNumberTexts, WrittenWithSixDecimals) {
  char text[64];
  FormatSettingNumber(text, sizeof text, 1.0f);
  EXPECT_STREQ(text, "1.000000");
  FormatSettingNumber(text, sizeof text, 0.0f);
  EXPECT_STREQ(text, "0.000000");
  // The value is a 32-bit float widened to double before formatting.
  FormatSettingNumber(text, sizeof text, 16777217.0f);
  // 16777217 is 2^24 + 1, one more than a float's 24-bit significand can hold exactly. The literal
  // is already 16777216 before the call, and widening cannot bring the lost unit back.
  EXPECT_STREQ(text, "16777216.000000");
}

struct NumberCase {
  const char* text;
  double number;  // NaN: not checked (the C runtime decides whether "nan" parses)
  int32_t flag;
};

void PrintTo(const NumberCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class SettingNumberParse : public ::testing::TestWithParam<NumberCase> {};

TEST_P(SettingNumberParse, ReadsTextAndTruncatesTowardZero) {
  const NumberCase& c = GetParam();
  const double number = ParseSettingNumber(c.text);
  // NaN equals nothing, itself included, so a comparison would always fail. The flag is still
  // checked: it must be 0 whether the runtime parsed "nan" as NaN or as 0.
  if (!std::isnan(c.number)) {
    EXPECT_DOUBLE_EQ(number, c.number);
  }
  EXPECT_EQ(SettingNumberToFlag(number), c.flag);
}

// Parsing skips leading blanks and tabs and stops at the first character that is not part of the
// number, so "3abc" gives 3 and "abc" gives 0. Truncation goes toward zero: -1.9 becomes -1, where
// rounding down would give -2. Values outside the int32_t range must clamp to its ends, since a
// plain cast of 1e10 is undefined in C++. 2147483647.9 needs only truncation to land on INT32_MAX.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingNumberParse,
    ::testing::Values(NumberCase{"             1.00000", 1.0, 1}, NumberCase{"1.000000", 1.0, 1},
                      NumberCase{"0.000000", 0.0, 0}, NumberCase{"  2.5  ", 2.5, 2},
                      NumberCase{"2", 2.0, 2}, NumberCase{"0.9", 0.9, 0},
                      NumberCase{"-1.9", -1.9, -1}, NumberCase{"abc", 0.0, 0},
                      NumberCase{"", 0.0, 0}, NumberCase{"3abc", 3.0, 3},
                      NumberCase{"\t7", 7.0, 7}, NumberCase{"1e10", 1e10, INT32_MAX},
                      NumberCase{"-1e10", -1e10, INT32_MIN},
                      NumberCase{"2147483647.9", 2147483647.9, INT32_MAX},
                      NumberCase{"nan", NAN, 0}));

}  // namespace
