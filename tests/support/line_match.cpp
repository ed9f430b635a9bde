/*
 * Checks a list of lines against wildcard patterns pair by pair, and cuts a list at the first line
 * with a given prefix.
 */
#include "line_match.h"

#include <sstream>

namespace {

bool Matches(const char* text, const char* pattern) {
  for (; *pattern != '\0'; ++pattern, ++text) {
    if (*pattern == '*') {
      // The star first takes nothing, then one character more each round, while the recursion
      // matches what follows it. The end of the text is tried too, so a trailing star matches
      // nothing: "ab*" fits "ab".
      for (const char* rest = text;; ++rest) {
        if (Matches(rest, pattern + 1)) return true;
        if (*rest == '\0') return false;
      }
    }
    if (*text != *pattern) return false;
  }
  return *text == '\0';
}

}  // namespace

::testing::AssertionResult LinesMatch(const std::vector<std::string>& actual,
                                      const std::vector<std::string>& patterns) {
  size_t i = 0;
  for (; i < actual.size() && i < patterns.size(); ++i) {
    if (!Matches(actual[i].c_str(), patterns[i].c_str())) break;
  }
  // The index stops at the first mismatch or at the end of the shorter list, so a missing or
  // surplus line fails as well.
  if (i == actual.size() && i == patterns.size()) return ::testing::AssertionSuccess();
  std::ostringstream out;
  out << "first difference at line " << i << ": expected "
      << (i < patterns.size() ? "\"" + patterns[i] + "\"" : "nothing") << "\nactual lines:\n";
  for (size_t k = 0; k < actual.size(); ++k) out << "  [" << k << "] " << actual[k] << "\n";
  return ::testing::AssertionFailure() << out.str();
}

std::vector<std::string> From(const std::vector<std::string>& lines, const std::string& prefix) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind(prefix, 0) == 0) return {lines.begin() + static_cast<long>(i), lines.end()};
  }
  return {};
}
