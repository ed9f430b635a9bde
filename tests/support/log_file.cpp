/*
 * Reads a log back from its raw bytes and checks the layout of each line while splitting it into
 * time and message. ReadLogFile does the parsing and stops at the first fault; LogMessages and
 * LogIsOneWholeRun build on it and treat a non-empty error text as failure.
 */
#include "log_file.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

namespace {

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// "%5.2f" of a non-negative number: digits, ".", two digits, padded on the left with blanks
// to five characters and never padded beyond that.
bool IsTimeField(const std::string& field) {
  if (field.size() < 5) return false;
  size_t start = field.find_first_not_of(' ');
  if (start == std::string::npos) return false;
  // Blanks may only fill up to five characters: " 1.25" passes, "  12.50" with its seven does not.
  if (start > 0 && field.size() != 5) return false;
  const std::string number = field.substr(start);
  const size_t dot = number.find('.');
  // The dot needs a digit before it and exactly two characters after it: in "12.50" the size 5
  // less the dot's index 2 gives 3.
  if (dot == std::string::npos || dot == 0 || number.size() - dot != 3) return false;
  for (size_t i = 0; i < number.size(); ++i)
    if (i != dot && !IsDigit(number[i])) return false;
  return true;
}

std::string Describe(size_t lineNumber, const std::string& what, const std::string& line) {
  return "line " + std::to_string(lineNumber) + ": " + what + ": \"" + line + "\"";
}

}  // namespace

std::vector<LogLineParts> ReadLogFile(const std::string& path, std::string* error) {
  std::vector<LogLineParts> lines;
  std::string fault;
  // Binary mode keeps CR LF as it stands; text mode would turn it into LF and the check of line
  // ends could not work.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    fault = "cannot open " + path;
  } else {
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    size_t at = 0;
    size_t lineNumber = 1;
    while (at < text.size() && fault.empty()) {
      const size_t end = text.find("\r\n", at);
      if (end == std::string::npos) {
        fault = Describe(lineNumber, "no CR LF at the end", text.substr(at));
        break;
      }
      const std::string line = text.substr(at, end - at);
      at = end + 2;
      const size_t arrow = line.find(" => ");
      // In "Time 12.50 => x" the arrow is at 10, so the field is characters 5 to 9 and the message
      // starts at 14. If the arrow is at 4, arrow - 5 wraps round and the field becomes the rest
      // of the line, which starts with "=" and fails the time check.
      if (line.rfind("Time ", 0) != 0 || arrow == std::string::npos) {
        fault = Describe(lineNumber, "not \"Time <t> => <text>\"", line);
      } else if (!IsTimeField(line.substr(5, arrow - 5))) {
        fault = Describe(lineNumber, "time field not %5.2f", line);
      } else {
        std::string message = line.substr(arrow + 4);
        // The line was cut at the first CR LF pair, so a CR or LF still in it stands alone.
        if (message.find_first_of("\r\n") != std::string::npos) {
          fault = Describe(lineNumber, "a lone CR or LF inside the line", line);
        } else {
          // The conversion stops by itself at the blank before the arrow.
          lines.push_back({std::strtod(line.c_str() + 5, nullptr), std::move(message)});
        }
      }
      ++lineNumber;
    }
  }
  if (error != nullptr) *error = fault;
  return lines;
}

std::vector<std::string> LogMessages(const std::string& path) {
  std::string error;
  std::vector<LogLineParts> lines = ReadLogFile(path, &error);
  std::vector<std::string> messages;
  // Lines read before a fault are dropped, so a damaged log does not pass for a shorter one.
  if (!error.empty()) return messages;
  for (LogLineParts& line : lines) messages.push_back(std::move(line.message));
  return messages;
}

::testing::AssertionResult LogIsOneWholeRun(const std::string& path, std::vector<LogLineParts>* lines) {
  std::string error;
  std::vector<LogLineParts> read = ReadLogFile(path, &error);
  if (!error.empty()) return ::testing::AssertionFailure() << error;
  if (read.empty()) return ::testing::AssertionFailure() << path << " has no line";
  if (read.front().message != "Log Open") {
    return ::testing::AssertionFailure() << "the first line is \"" << read.front().message << "\"";
  }
  if (read.back().message != "Log Close") {
    return ::testing::AssertionFailure() << "the last line is \"" << read.back().message << "\"";
  }
  // The caller's list is replaced only on success; after a failure it keeps what it held.
  if (lines != nullptr) *lines = std::move(read);
  return ::testing::AssertionSuccess();
}
