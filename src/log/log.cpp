#include "log/log.h"

#include <windows.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "log/line_lock.h"
#include "log/log_format.h"
#include "sync/srw_lock.h"
#include "vorquill.h"

namespace {

constexpr const char kLogFileName[] = VQ_LOG_FILE_NAME;
// The longest wait for the lock between processes (LineLock), on any thread (the vendor's
// callback thread included): a process that holds it longer, suspended, ended or slow, gets
// its line written without it, and a hold kept for the whole wait is taken over, so that the
// next line finds the lock free. So is the hold of a thread the process's exit ended in the
// middle of a line: the lines written at the exit wait for it no longer than any other.
constexpr DWORD kCrossProcessWaitMs = 50;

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
  // Lines of this run written without the cross-process lock, its wait having run out; the
  // close's log counts them. g_logLock.
  int32_t unlockedLines = 0;
  // While the driver is open the lock between processes stays open between lines
  // (HoldLineLockOpen): the lock and the log's full path it was opened for (empty while it is
  // closed). g_logLock.
  bool keepLockOpen = false;
  LineLock lineLock;
  char lockPath[MAX_PATH + 8] = {};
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

// The lock held open between lines, closed; expects g_logLock held.
void CloseHeldLockLocked() {
  g_log.lineLock.Close();
  g_log.lockPath[0] = '\0';
}

// The lock shared with other processes that log into the same file (LineLock, keyed by the
// log's full path), held for one line or one start of a log and waited for at most
// kCrossProcessWaitMs. Expects g_logLock held. While the driver is open the lock stays open
// from one line to the next and a line's hold costs no call into the system (a line is then
// the log's open, write and close alone, each a round trip to the Wine server); it is opened
// again when the log's path is another (the current directory moved). Otherwise each line
// opens and closes it.
class FolderLock {
 public:
  FolderLock() {
    char full[sizeof g_log.lockPath];
    const DWORD fullLength = GetFullPathNameA(LogFilePathLocked(), sizeof full, full, nullptr);
    if (fullLength == 0 || fullLength >= sizeof full) return;
    if (g_log.keepLockOpen) {
      if (!g_log.lineLock.IsOpen() || std::strcmp(full, g_log.lockPath) != 0) {
        CloseHeldLockLocked();
        if (g_log.lineLock.Open(full)) std::memcpy(g_log.lockPath, full, fullLength + 1);
      }
      if (g_log.lineLock.IsOpen()) lock_ = &g_log.lineLock;
    }
    if (lock_ == nullptr && own_.Open(full)) lock_ = &own_;
    if (lock_ != nullptr) hold_ = lock_->Take(kCrossProcessWaitMs);
  }
  ~FolderLock() {
    if (lock_ != nullptr) lock_->Release(hold_);
    own_.Close();
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool locked() const { return hold_.ordered; }

 private:
  LineLock own_;  // a line's own, when the lock is not held open
  LineLock* lock_ = nullptr;
  LineLock::Hold hold_;
};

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

// Opens, appends and closes. The handle may only append, so the system puts each write at the
// end of the file as it is at that moment: lines from two processes logging into one folder
// follow one another whole, where a seek to the end and a write apart let one overwrite the
// other. Wine's append-only handles are not atomic across processes (two hosts logging into one
// folder broke lines: docs/reliability.md), so each write also holds the folder's lock
// (FolderLock); when another process holds it past the bound the line is written without it,
// as one write, and counted. A file that cannot be opened loses this line only.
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
  {
    const FolderLock folder;
    if (!folder.locked()) ++g_log.unlockedLines;
    HANDLE file = CreateFileA(LogFilePathLocked(), FILE_APPEND_DATA | SYNCHRONIZE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      DWORD written = 0;
      WriteFile(file, out, static_cast<DWORD>(bytes), &written, nullptr);
      CloseHandle(file);
    }
  }
  std::free(formatted);
}

// Creates the file when no run is started, then writes "Log Open".
void StartLogLocked() {
  if (!g_log.started) {
    {
      // Under the folder's lock, so that no other process has the file open for a line while
      // it is deleted (the deletion would stay pending and the fresh file could not be made).
      const FolderLock folder;
      DeleteFileA(LogFilePathLocked());
      // Created now, empty, and closed at once. If it cannot be created the run still counts
      // as started: its lines are then lost one by one, as any line whose open fails.
      if (FILE* file = std::fopen(LogFilePathLocked(), "wt")) std::fclose(file);
    }
    g_log.startTick = GetTickCount();
    g_log.started = true;
    g_log.unlockedLines = 0;
  }
  AppendLine("Log Open");
}

void LogLineLocked(const char* text) {
  if (!g_log.started) StartLogLocked();
  AppendLine(text);
}

// The count of lines written without the folder's lock when there were any, "Log Close", and
// the run ended; expects a started run.
void CloseLogLocked() {
  if (g_log.unlockedLines != 0) {
    char count[64];
    std::snprintf(count, sizeof count, "Log Lines Unlocked %i", static_cast<int>(g_log.unlockedLines));
    LogLineLocked(count);
  }
  LogLineLocked("Log Close");
  g_log.started = false;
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
  if (LoggingOn() && g_log.started) CloseLogLocked();
  g_log.keepLockOpen = false;
  CloseHeldLockLocked();
}

void HoldLineLockOpen(bool hold) {
  std::lock_guard lock(g_logLock);
  g_log.keepLockOpen = hold;
  if (!hold) CloseHeldLockLocked();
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
  LogLineLocked(text);
}

void CloseLogAtExit() {
  if (!LoggingOn() || !g_log.started) return;
  CloseLogLocked();
}
