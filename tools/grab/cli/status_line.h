// One line of progress rewritten in place with "\r", only on a terminal. Redrawn at most five
// times a second and only when its text changed: a console under Wine writes control
// sequences around every character, so a line drawn for every frame costs more than the grab.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr double kStatusIntervalMs = 200;

struct StatusLine {
  bool enabled = false;
  size_t shownWidth = 0;    // characters of the text now on screen, to blank a shorter successor
  std::string shown;        // the text on screen
  std::string pending;      // the newest text, drawn when its turn comes
  double drawnAtMs = -1e300;
  int64_t redraws = 0;      // lines drawn so far
  std::string* capture = nullptr;  // tests: where the drawing goes instead of stdout
};

// On when `quiet` is off and stdout is a terminal (a console, or a tty under Wine).
StatusLine StartStatusLine(bool quiet);
// `text` is the line as of `nowMs`; drawn when it differs from the line shown and the last
// drawing is kStatusIntervalMs old, otherwise kept for later.
void ShowStatus(StatusLine* line, const std::string& text, double nowMs);
// Draws the last text if it was held back, then moves below the line when one was shown.
void EndStatusLine(StatusLine* line);
