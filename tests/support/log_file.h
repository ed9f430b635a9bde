// Reading the driver's log file back: every line checked for its exact layout.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct LogLineParts {
  double seconds;       // the elapsed-time field
  std::string message;  // the text after " => "
};

// Parses `path` line by line. Every line must be "Time " + the elapsed time right-aligned in
// five with two decimals + " => " + text + CR LF. On the first malformed line (or a missing
// file) returns what was read so far and, when `error` is given, describes the fault there;
// otherwise `error` is cleared.
std::vector<LogLineParts> ReadLogFile(const std::string& path, std::string* error);

// The messages of `path` in order; empty when the file is missing or malformed (the test then
// fails on comparison and ReadLogFile says why).
std::vector<std::string> LogMessages(const std::string& path);

// The log at `path` is one whole run: every line well formed, the first "Log Open", the last
// "Log Close". The lines go to `lines` when it is given.
::testing::AssertionResult LogIsOneWholeRun(const std::string& path,
                                            std::vector<LogLineParts>* lines = nullptr);
