// One line of progress rewritten in place with "\r", only on a terminal.
#pragma once

#include <cstddef>
#include <string>

struct StatusLine {
  bool enabled = false;
  size_t shownWidth = 0;  // characters of the text now on screen, to blank a shorter successor
};

// On when `quiet` is off and stdout is a terminal (a console, or a tty under Wine).
StatusLine StartStatusLine(bool quiet);
void ShowStatus(StatusLine* line, const std::string& text);
// Moves below the status line when one was shown.
void EndStatusLine(StatusLine* line);
