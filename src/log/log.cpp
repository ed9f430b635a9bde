#include "log/log.h"

#include <windows.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "log/log_format.h"
#include "sync/srw_lock.h"
#include "vorquill.h"

namespace {

constexpr const char kLogFileName[] = VQ_LOG_FILE_NAME;
// The byte the line writers of all processes lock in turn: 2^62, beyond any log.
constexpr DWORD kLineLockOffsetHigh = 0x40000000;

// The log state. Lines come from the exports' threads, the vendor's callback thread and the
// dialog's file picker; all but the flag are touched only under g_logLock.
struct LogState {
  // Nonzero: lines are written. Set by the settings' read and the dialog's OK (driver lock);
  // read without a lock by every line, on any thread: atomic, release store, acquire load.
  std::atomic<int32_t> loggingFlag{0};
  // The file was created since the last CloseLog: set by the first line of a run, cleared by
  // CloseLog; g_logLock.
  bool started = false;
  uint32_t startTick = 0;          // GetTickCount when the file was created, set with `started`; g_logLock
  // The log's full path while pinned, else empty: written by PinLogFolder and UnpinLogFolder
  // (the file picker), read by every line; g_logLock.
  char pinnedPath[MAX_PATH] = {};
};

LogState g_log;

// Taken once by each of StartLog, LogLine and CloseLog and held for the whole call; what they
// share runs in the ...Locked functions below, which expect it held. It works before any line
// can be written, and cannot be taken again by the thread holding it.
SrwLock g_logLock;

// The file each line goes to; expects g_logLock held.
const char* LogFilePathLocked() {
  return g_log.pinnedPath[0] != '\0' ? g_log.pinnedPath : kLogFileName;
}

bool LoggingOn() { return g_log.loggingFlag.load(std::memory_order_acquire) != 0; }

// Text as the file holds it: each "\n" becomes CR LF, as a text-mode stream writes it. `out`
// holds twice the text's length and a zero.
size_t ToFileText(const char* text, size_t length, char* out) {
  size_t used = 0;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] == '\n') out[used++] = '\r';
    out[used++] = text[i];
  }
  return used;
}

// Set by a close while the process ends, when the lines go out without waiting: a thread the
// exit ended in the middle of a line still holds the line range through its handle, which stays
// open until the process is gone.
std::atomic<bool> g_linesAtExit{false};

// The range every line writer locks; at the exit a few tries, then the line goes out without it.
bool LockLineRange(HANDLE file, OVERLAPPED* at) {
  if (!g_linesAtExit.load()) return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, at) != FALSE;
  for (int tries = 0; tries < 10; ++tries) {
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, at)) return true;
    Sleep(5);
  }
  return false;
}

// Opens, appends and closes. The handle may only append, so the system puts each write at the
// end of the file as it is at that moment: lines from two processes logging into one folder
// follow one another whole, where a seek to the end and a write apart let one overwrite the
// other. Wine's append-only handles are not atomic across processes (two hosts logging into one
// folder broke lines: docs/reliability.md), so each write also holds a lock on a byte range no
// file reaches; it needs the read right besides, which still gives no right to write anywhere
// but at the end. A file that cannot be opened loses this line only.
void AppendLine(const char* text) {
  const double seconds = ElapsedSeconds(g_log.startTick, GetTickCount());
  char line[512];
  char fileText[2 * sizeof line];
  const int length = FormatLogLine(line, sizeof line, seconds, text);
  if (length < 0) return;
  const char* whole = line;
  char* formatted = nullptr;
  char* out = fileText;
  if (static_cast<size_t>(length) >= sizeof line) {
    formatted = static_cast<char*>(std::malloc(3 * (static_cast<size_t>(length) + 1)));
    if (formatted == nullptr) return;
    FormatLogLine(formatted, static_cast<size_t>(length) + 1, seconds, text);
    whole = formatted;
    out = formatted + length + 1;
  }
  const size_t bytes = ToFileText(whole, static_cast<size_t>(length), out);
  HANDLE file = CreateFileA(LogFilePathLocked(), FILE_READ_DATA | FILE_APPEND_DATA | SYNCHRONIZE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    OVERLAPPED lockAt{};
    lockAt.OffsetHigh = kLineLockOffsetHigh;
    const bool locked = LockLineRange(file, &lockAt);
    DWORD written = 0;
    WriteFile(file, out, static_cast<DWORD>(bytes), &written, nullptr);
    if (locked) UnlockFileEx(file, 0, 1, 0, &lockAt);
    CloseHandle(file);
  }
  std::free(formatted);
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
  std::lock_guard hold(g_logLock);
  const DWORD length = GetFullPathNameA(kLogFileName, sizeof g_log.pinnedPath, g_log.pinnedPath,
                                        nullptr);
  // A folder whose path does not fit stays unpinned: its lines follow the current directory.
  if (length == 0 || length >= sizeof g_log.pinnedPath) g_log.pinnedPath[0] = '\0';
}

void UnpinLogFolder() {
  std::lock_guard hold(g_logLock);
  g_log.pinnedPath[0] = '\0';
}

void StartLog() {
  if (!LoggingOn()) return;
  std::lock_guard hold(g_logLock);
  StartLogLocked();
}

void LogLine(const char* text) {
  if (!LoggingOn()) return;
  std::lock_guard hold(g_logLock);
  LogLineLocked(text);
}

void CloseLog() {
  std::lock_guard hold(g_logLock);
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

void LogLineAtExit(const char* text) {
  if (!LoggingOn()) return;
  g_linesAtExit.store(true);
  LogLineLocked(text);
}

void CloseLogAtExit() {
  if (!LoggingOn() || !g_log.started) return;
  g_linesAtExit.store(true);
  LogLineLocked("Log Close");
  g_log.started = false;
}
