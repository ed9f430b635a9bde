// Comparing lists of lines (log messages, the board's journal) against patterns.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Lines match patterns where "*" stands for any run of characters; on a mismatch the whole
// actual list is printed.
::testing::AssertionResult LinesMatch(const std::vector<std::string>& actual,
                                      const std::vector<std::string>& patterns);

// The lines of `lines` from the first one that starts with `prefix` (inclusive).
std::vector<std::string> From(const std::vector<std::string>& lines, const std::string& prefix);
