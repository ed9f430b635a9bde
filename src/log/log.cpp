#include "log/log.h"

#include <windows.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "log/log_format.h"

namespace {

constexpr const char kLogFileName[] = "Grabber_logfile.txt";

// The log state. The flag is atomic because the vendor's callback thread reads it; `started`
// and `startTick` are touched only under g_logLock.
struct LogState {
  std::atomic<int32_t> loggingFlag{0};  // nonzero: lines are written
  bool started = false;                 // the file was created since the last CloseLog
  uint32_t startTick = 0;               // GetTickCount when the file was created
  char pinnedPath[MAX_PATH] = {};       // the log's full path while pinned, else empty
};

LogState g_log;

// Taken once by each of StartLog, LogLine and CloseLog and held for the whole call; what they
// share runs in the ...Locked functions below, which expect it held. A slim reader-writer lock
// cannot be taken twice by one thread, so nothing can come to rely on that; it is initialised
// statically, usable before any line can be written, and needs no thread runtime.
class LogLock {
 public:
  void lock() { AcquireSRWLockExclusive(&lock_); }
  void unlock() { ReleaseSRWLockExclusive(&lock_); }

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;
};

LogLock g_logLock;

// The file each line goes to; expects g_logLock held.
const char* LogFilePathLocked() {
  return g_log.pinnedPath[0] != '\0' ? g_log.pinnedPath : kLogFileName;
}

bool LoggingOn() { return g_log.loggingFlag.load(std::memory_order_acquire) != 0; }

// Opens, appends and closes. A file that cannot be opened loses this line only.
void AppendLine(const char* text) {
  const double seconds = ElapsedSeconds(g_log.startTick, GetTickCount());
  char line[512];
  char* out = line;
  const int length = FormatLogLine(line, sizeof line, seconds, text);
  if (length < 0) return;
  if (static_cast<size_t>(length) >= sizeof line) {
    out = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
    if (out == nullptr) return;
    FormatLogLine(out, static_cast<size_t>(length) + 1, seconds, text);
  }
  // Text mode: the C runtime turns each "\n" into CR LF.
  if (FILE* file = std::fopen(LogFilePathLocked(), "at")) {
    std::fputs(out, file);
    std::fclose(file);
  }
  if (out != line) std::free(out);
}

// Creates the file when no run is started, then writes "Log Open".
void StartLogLocked() {
  if (!g_log.started) {
    DeleteFileA(LogFilePathLocked());
    // Created now, empty, and closed at once. If it cannot be created the run still counts as
    // started: its lines are then lost one by one, as any line whose open fails.
    if (FILE* file = std::fopen(LogFilePathLocked(), "wt")) std::fclose(file);
    g_log.startTick = GetTickCount();
    g_log.started = true;
  }
  AppendLine("Log Open");
}

void LogLineLocked(const char* text) {
  if (!g_log.started) StartLogLocked();
  AppendLine(text);
}

}  // namespace

void SetLoggingFlag(int32_t flag) { g_log.loggingFlag.store(flag, std::memory_order_release); }

int32_t LoggingFlag() { return g_log.loggingFlag.load(std::memory_order_acquire); }

void PinLogFolder() {
  std::lock_guard<LogLock> hold(g_logLock);
  const DWORD length = GetFullPathNameA(kLogFileName, sizeof g_log.pinnedPath, g_log.pinnedPath,
                                        nullptr);
  // A folder whose path does not fit stays unpinned: its lines follow the current directory.
  if (length == 0 || length >= sizeof g_log.pinnedPath) g_log.pinnedPath[0] = '\0';
}

void UnpinLogFolder() {
  std::lock_guard<LogLock> hold(g_logLock);
  g_log.pinnedPath[0] = '\0';
}

void StartLog() {
  if (!LoggingOn()) return;
  std::lock_guard<LogLock> hold(g_logLock);
  StartLogLocked();
}

void LogLine(const char* text) {
  if (!LoggingOn()) return;
  std::lock_guard<LogLock> hold(g_logLock);
  LogLineLocked(text);
}

void CloseLog() {
  std::lock_guard<LogLock> hold(g_logLock);
  if (!LoggingOn() || !g_log.started) return;
  LogLineLocked("Log Close");
  g_log.started = false;
}

void LogMessage(const char* format, ...) {
  if (!LoggingOn()) return;
  char message[kLogMessageCapacity];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  if (length < 0) return;
  LogLine(message);
}
