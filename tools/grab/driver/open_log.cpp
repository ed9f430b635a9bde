#include "driver/open_log.h"

#include <charconv>

namespace {

constexpr std::string_view kArrow = " => ";

// The message of a log line "Time %5.2f => %s"; empty for anything else.
std::string_view MessageOf(std::string_view line) {
  const size_t arrow = line.find(kArrow);
  if (line.substr(0, 5) != "Time " || arrow == std::string_view::npos) return {};
  return line.substr(arrow + kArrow.size());
}

bool ParseStatus(std::string_view token, long* status) {
  const char* end = token.data() + token.size();
  const auto [last, code] = std::from_chars(token.data(), end, *status);
  return !token.empty() && code == std::errc() && last == end;
}

// The name of a vendor call as the log writes it: "MCOpen", or "Mc" and a capital ("McCreateNm").
bool IsCallName(std::string_view token) {
  if (token == "MCOpen") return true;
  if (token.size() < 3 || token.substr(0, 2) != "Mc" || token[2] < 'A' || token[2] > 'Z') return false;
  for (char c : token) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_')) return false;
  }
  return true;
}

// A vendor call's line: its name, then the status, or words and the status last
// ("McSetParamInt_Ext Channel State 2 -5").
bool IsRefusedStep(std::string_view message) {
  std::vector<std::string_view> tokens;
  for (size_t at = 0; at < message.size();) {
    const size_t space = message.find(' ', at);
    const size_t end = space == std::string_view::npos ? message.size() : space;
    if (end > at) tokens.push_back(message.substr(at, end - at));
    at = end + 1;
  }
  long status = 0;
  if (tokens.size() < 2 || !IsCallName(tokens[0])) return false;
  if (ParseStatus(tokens[1], &status)) return status != 0;
  return ParseStatus(tokens.back(), &status) && status != 0;
}

bool SaysWhatIsMissing(std::string_view message) {
  return message.substr(0, 8) == "Missing " || message.find("Refused") != std::string_view::npos;
}

// Calls `take(line, message)` for each line of the log, its line break cut off.
template <typename Take>
void ForEachLine(std::string_view log, Take take) {
  for (size_t at = 0; at < log.size();) {
    size_t end = log.find('\n', at);
    if (end == std::string_view::npos) end = log.size();
    std::string_view line = log.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    take(line, MessageOf(line));
  }
}

template <typename Keep>
std::vector<std::string> Lines(std::string_view log, Keep keep) {
  std::vector<std::string> kept;
  std::vector<std::string_view> seen;
  ForEachLine(log, [&](std::string_view line, std::string_view message) {
    if (message.empty() || !keep(message)) return;
    for (std::string_view earlier : seen)
      if (earlier == message) return;
    seen.push_back(message);
    kept.emplace_back(line);
  });
  return kept;
}

}  // namespace

std::string RefusedValue(std::string_view line) {
  std::string_view message = MessageOf(line);
  const size_t nameEnd = message.find(' ');
  if (nameEnd == std::string_view::npos) return {};
  message.remove_prefix(nameEnd + 1);
  const size_t statusEnd = message.find(' ');
  long status = 0;
  if (statusEnd == std::string_view::npos || !ParseStatus(message.substr(0, statusEnd), &status)) return {};
  message.remove_prefix(statusEnd);
  while (!message.empty() && message.front() == ' ') message.remove_prefix(1);
  while (!message.empty() && (message.back() == ' ' || message.back() == '\r')) message.remove_suffix(1);
  return std::string(message);
}

bool IsCameraFileStep(std::string_view line) { return MessageOf(line).substr(0, 14) == "McSetParamStr "; }

std::vector<std::string> RefusedSteps(std::string_view log) { return Lines(log, IsRefusedStep); }

std::vector<std::string> OpenFailureReasons(std::string_view log) {
  return Lines(log, [](std::string_view message) { return IsRefusedStep(message) || SaysWhatIsMissing(message); });
}

RunLogFindings ReadRunLog(std::string_view log) {
  RunLogFindings found;
  ForEachLine(log, [&found](std::string_view, std::string_view message) {
    if (message.substr(0, 11) == "Read Mixed ") ++found.mixedReads;
    if (message == "Close Driver") found.stopRefused = false;
    if (message.substr(0, 10) == "McStopAcq " && IsRefusedStep(message)) found.stopRefused = true;
  });
  return found;
}
