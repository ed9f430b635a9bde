// The status line costs nothing: over a run it is redrawn at most five times a second, only
// when its text changed, and the last text is on screen when the run ends.
#include "cli/status_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

StatusLine CapturedLine(std::string* screen) {
  StatusLine line;
  line.enabled = true;
  line.capture = screen;
  return line;
}

struct RedrawCase {
  const char* name;
  int updates;        // calls of ShowStatus
  double intervalMs;  // between them
  bool textChanges;   // a new text each call, or the same one
  int64_t redraws;    // lines drawn, the last one included
};

void PrintTo(const RedrawCase& c, std::ostream* os) { *os << c.name; }

class StatusLineRedraws : public ::testing::TestWithParam<RedrawCase> {};

TEST_P(StatusLineRedraws, AtMostFiveASecondAndOnlyWhenChanged) {
  const RedrawCase& c = GetParam();
  std::string screen;
  StatusLine line = CapturedLine(&screen);
  std::string last;
  for (int i = 0; i < c.updates; ++i) {
    last = c.textChanges ? "grabbed " + std::to_string(i + 1) : std::string("grabbed 0");
    ShowStatus(&line, last, 1000.0 + i * c.intervalMs);
  }
  EndStatusLine(&line);
  EXPECT_EQ(line.redraws, c.redraws);
  // The run's last figures are what the screen shows, then the line ends.
  const size_t lastDraw = screen.rfind('\r');
  ASSERT_NE(lastDraw, std::string::npos);
  EXPECT_EQ(screen.substr(lastDraw + 1, last.size()), last);
  EXPECT_EQ(screen.back(), '\n');
}

INSTANTIATE_TEST_SUITE_P(
    Runs, StatusLineRedraws,
    ::testing::Values(
        // 2000 frames a second for 10 s: 5 a second and the last one.
        RedrawCase{"FastCameraTenSeconds", 20000, 0.5, true, 51},
        // 2 frames a second: every frame is drawn.
        RedrawCase{"SlowCamera", 10, 500, true, 10},
        // Nothing changes (every grab timing out shows the same text): drawn once.
        RedrawCase{"UnchangedText", 1000, 1, false, 1}),
    [](const ::testing::TestParamInfo<RedrawCase>& info) { return std::string(info.param.name); });

TEST(StatusLine, OffDrawsNothing) {
  std::string screen;
  StatusLine line = CapturedLine(&screen);
  line.enabled = false;
  ShowStatus(&line, "grabbed 1", 0);
  EndStatusLine(&line);
  EXPECT_TRUE(screen.empty());
  EXPECT_EQ(line.redraws, 0);
}

TEST(StatusLine, ShorterTextBlanksTheRest) {
  std::string screen;
  StatusLine line = CapturedLine(&screen);
  ShowStatus(&line, "grabbed 1000  written 998", 0);
  ShowStatus(&line, "grabbed 1001", 500);
  EXPECT_EQ(screen.substr(screen.rfind('\r')), "\rgrabbed 1001" + std::string(13, ' '));
}

}  // namespace
