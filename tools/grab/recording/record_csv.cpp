/*
 * Turns frame lines that arrive out of order from several threads into a CSV in frame order. Add
 * formats a line and parks it in a map keyed by frame number, then WriteReady moves the unbroken
 * run starting at next_ to the file; Close writes whatever a gap still held back. The first write
 * error stays in error_: later lines are still taken but no longer written, and Close reports it.
 */
#include "recording/record_csv.h"

#include <cstdio>

bool RecordCsv::Create(const std::string& path, std::string* error) {
  static const char kHeader[] = "frame,host_us,grab_ms,file\n";
  return file_.Create(path, error) && file_.Write(kHeader, sizeof kHeader - 1, error);
}

void RecordCsv::Add(int64_t number, const FrameTimes& times, const std::string& file) {
  char line[96];
  std::snprintf(line, sizeof line, "%lld,%lld,%.3f,", static_cast<long long>(number),
                static_cast<long long>(times.hostMicros), times.grabMs);
  std::lock_guard<std::mutex> hold(lock_);
  // A file name with a comma or a quote is quoted as CSV does.
  std::string name = file;
  if (name.find_first_of(",\"") != std::string::npos) {
    std::string quoted = "\"";
    // Inner quotes are doubled: a"b.png becomes "a""b.png".
    for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    name = quoted + "\"";
  }
  waiting_[number] = std::string(line) + name + "\n";
  WriteReady();
}

void RecordCsv::WriteReady() {
  std::string text;
  for (auto it = waiting_.begin(); it != waiting_.end() && it->first == next_; it = waiting_.erase(it)) {
    text += it->second;
    ++next_;
  }
  if (!text.empty() && error_.empty() && file_.open()) file_.Write(text.data(), text.size(), &error_);
}

bool RecordCsv::Close(std::string* error) {
  std::lock_guard<std::mutex> hold(lock_);
  // Numbers that never came (none should) do not hold back the rest.
  std::string text;
  for (const auto& [number, line] : waiting_) text += line;
  waiting_.clear();
  if (!text.empty() && error_.empty() && file_.open()) file_.Write(text.data(), text.size(), &error_);
  std::string closing;
  // The file is closed even after an earlier failure, whose reason is the one kept.
  if (!file_.Close(&closing) && error_.empty()) error_ = closing;
  *error = error_;
  return error_.empty();
}

std::string RecordCsvName(const std::string& prefix, const std::string& stackPath) {
  if (!stackPath.empty()) {
    const size_t dot = stackPath.find_last_of('.');
    // Without a dot, substr gets npos as its length and keeps the whole path.
    return stackPath.substr(0, dot) + ".csv";
  }
  const size_t folderEnd = prefix.find_last_of("/\\") == std::string::npos ? 0 : prefix.find_last_of("/\\") + 1;
  std::string stem = prefix.substr(folderEnd);
  while (!stem.empty() && (stem.back() == '-' || stem.back() == '_' || stem.back() == '.' || stem.back() == ' ')) {
    stem.pop_back();
  }
  return prefix.substr(0, folderEnd) + (stem.empty() ? "frames" : stem) + ".csv";
}
