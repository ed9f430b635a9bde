#include "trace_file.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kBufferBytes = 1 << 20;      // each of the two halves
constexpr size_t kWakeBytes = kBufferBytes / 2;  // past this the flush thread is woken early
constexpr DWORD kFlushPeriodMs = 20;
constexpr DWORD kThreadStartWaitMs = 5000;
constexpr int kLastNumber = 9999;

struct Buffer {
  char* bytes = nullptr;
  size_t used = 0;
};

struct TraceFile {
  HANDLE file = INVALID_HANDLE_VALUE;
  char path[MAX_PATH + 32] = {};
  uint64_t limit = 0;    // bytes; 0: none
  uint64_t written = 0;  // bytes in the file
  std::atomic<bool> stopped{false};  // tracing has stopped (write failed or limit reached)

  SRWLOCK bufferLock = SRWLOCK_INIT;  // front, dropped
  Buffer front, back;
  uint32_t dropped = 0;  // lines lost to a full buffer since the last flush

  SRWLOCK fileLock = SRWLOCK_INIT;  // one writer of the file at a time: back, written

  SRWLOCK threadLock = SRWLOCK_INIT;  // thread, starting and stopping it
  std::atomic<bool> threadRunning{false};
  std::atomic<bool> stopRequested{false};
  HANDLE thread = nullptr;
  HANDLE wake = nullptr;
  HANDLE started = nullptr;
  HMODULE self = nullptr;

  LARGE_INTEGER clockStart{}, clockRate{};
};
TraceFile g_trace;

// Writes bytes to the file; the first failure (or the limit) stops tracing for good.
void WriteOut(const char* bytes, size_t count) {
  if (g_trace.file == INVALID_HANDLE_VALUE || g_trace.stopped.load() || count == 0) return;
  const char* why = nullptr;
  char reason[96];
  if (g_trace.limit != 0 && g_trace.written + count > g_trace.limit) {
    why = "the trace reached its size limit";
  } else {
    DWORD done = 0;
    if (!WriteFile(g_trace.file, bytes, static_cast<DWORD>(count), &done, nullptr) || done != count) {
      snprintf(reason, sizeof reason, "a write to the trace failed (error %lu)", GetLastError());
      why = reason;
    } else {
      g_trace.written += count;
      return;
    }
  }
  g_trace.stopped.store(true);
  // One last note, if it still fits; whatever the disk says, nothing more is written.
  TraceLine note;
  note.BeginNote(TraceMicros(), GetCurrentThreadId());
  note.Text("tracing stopped: ");
  note.Text(why);
  note.Text("; the calls go on unrecorded");
  note.End();
  DWORD done = 0;
  WriteFile(g_trace.file, note.data(), static_cast<DWORD>(note.size()), &done, nullptr);
}

// Takes what is queued and writes it, lines lost to a full buffer noted in their place.
void Flush() {
  AcquireSRWLockExclusive(&g_trace.fileLock);
  AcquireSRWLockExclusive(&g_trace.bufferLock);
  Buffer taken = g_trace.front;
  g_trace.front = g_trace.back;
  g_trace.front.used = 0;
  g_trace.back = taken;
  const uint32_t dropped = g_trace.dropped;
  g_trace.dropped = 0;
  ReleaseSRWLockExclusive(&g_trace.bufferLock);
  WriteOut(g_trace.back.bytes, g_trace.back.used);
  g_trace.back.used = 0;
  if (dropped != 0) {
    TraceLine note;
    note.BeginNote(TraceMicros(), GetCurrentThreadId());
    char text[96];
    snprintf(text, sizeof text, "%lu lines lost: the trace's buffer was full", static_cast<unsigned long>(dropped));
    note.Text(text);
    note.End();
    WriteOut(note.data(), note.size());
  }
  ReleaseSRWLockExclusive(&g_trace.fileLock);
}

DWORD WINAPI FlushThread(void*) {
  SetEvent(g_trace.started);
  while (!g_trace.stopRequested.load()) {
    WaitForSingleObject(g_trace.wake, kFlushPeriodMs);
    Flush();
  }
  Flush();
  FreeLibraryAndExitThread(g_trace.self, 0);
}

// True when this thread holds the loader lock (it runs an entry routine, or inside a load).
bool LoaderLockHeld() {
  using IsLocked = BOOLEAN(WINAPI*)(void*);
  static const IsLocked isLocked = reinterpret_cast<IsLocked>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "RtlIsCriticalSectionLockedByThread")));
  if (isLocked == nullptr) return true;  // cannot tell: do not wait
  // The process environment block's LoaderLock, at 0xA0 in a 32-bit process.
  const BYTE* peb = nullptr;
  asm("movl %%fs:0x30, %0" : "=r"(peb));
  void* lock = *reinterpret_cast<void* const*>(peb + 0xA0);
  return lock == nullptr || isLocked(lock) != 0;
}

}  // namespace

void StartTraceClock() {
  QueryPerformanceFrequency(&g_trace.clockRate);
  QueryPerformanceCounter(&g_trace.clockStart);
}

uint64_t TraceMicros() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  const uint64_t ticks = static_cast<uint64_t>(now.QuadPart - g_trace.clockStart.QuadPart);
  const uint64_t rate = static_cast<uint64_t>(g_trace.clockRate.QuadPart);
  if (rate == 0) return 0;
  return ticks / rate * 1000000 + ticks % rate * 1000000 / rate;
}

bool OpenTraceFile(const char* folder, uint64_t limitBytes) {
  g_trace.limit = limitBytes;
  for (int number = 1; number <= kLastNumber; ++number) {
    char path[sizeof g_trace.path];
    const int length = snprintf(path, sizeof path, "%smulticam-trace-%04d.txt", folder, number);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof path) return false;
    // CREATE_NEW: an earlier trace is never overwritten, even by a process racing this one.
    HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      g_trace.file = file;
      memcpy(g_trace.path, path, static_cast<size_t>(length) + 1);
      break;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return false;
  }
  if (g_trace.file == INVALID_HANDLE_VALUE) return false;
  g_trace.front.bytes = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, kBufferBytes));
  g_trace.back.bytes = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, kBufferBytes));
  g_trace.wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  g_trace.started = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (g_trace.front.bytes == nullptr || g_trace.back.bytes == nullptr || g_trace.wake == nullptr ||
      g_trace.started == nullptr) {
    CloseTraceFile(false);
    return false;
  }
  return true;
}

const char* TraceFilePath() { return g_trace.path; }

void WriteLineNow(const TraceLine& line) {
  AcquireSRWLockExclusive(&g_trace.fileLock);
  WriteOut(line.data(), line.size());
  ReleaseSRWLockExclusive(&g_trace.fileLock);
}

void AppendLine(const TraceLine& line) {
  if (g_trace.front.bytes == nullptr || g_trace.stopped.load(std::memory_order_relaxed)) return;
  AcquireSRWLockExclusive(&g_trace.bufferLock);
  bool wake = false;
  if (g_trace.front.used + line.size() <= kBufferBytes) {
    memcpy(g_trace.front.bytes + g_trace.front.used, line.data(), line.size());
    const size_t before = g_trace.front.used;
    g_trace.front.used += line.size();
    wake = before < kWakeBytes && g_trace.front.used >= kWakeBytes;
  } else {
    ++g_trace.dropped;
  }
  ReleaseSRWLockExclusive(&g_trace.bufferLock);
  if (wake) SetEvent(g_trace.wake);
}

void EnsureFlushThread(HMODULE self) {
  if (g_trace.threadRunning.load(std::memory_order_acquire) || g_trace.wake == nullptr) return;
  AcquireSRWLockExclusive(&g_trace.threadLock);
  if (!g_trace.threadRunning.load()) {
    if (g_trace.thread != nullptr) {
      // The thread of the previous open, on its way out: let it finish first.
      WaitForSingleObject(g_trace.thread, kThreadStartWaitMs);
      CloseHandle(g_trace.thread);
      g_trace.thread = nullptr;
    }
    // The thread's own reference, so that an unload can never pull the code from under it.
    HMODULE held = nullptr;
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&FlushThread), &held)) {
      g_trace.self = held;
      g_trace.stopRequested.store(false);
      g_trace.thread = CreateThread(nullptr, 0, FlushThread, nullptr, 0, nullptr);
      if (g_trace.thread != nullptr) {
        WaitForSingleObject(g_trace.started, kThreadStartWaitMs);
        g_trace.threadRunning.store(true, std::memory_order_release);
      } else {
        FreeLibrary(held);
      }
    }
  }
  ReleaseSRWLockExclusive(&g_trace.threadLock);
  (void)self;
}

void FlushAndStopThread() {
  Flush();
  AcquireSRWLockExclusive(&g_trace.threadLock);
  if (g_trace.threadRunning.load()) {
    g_trace.stopRequested.store(true);
    SetEvent(g_trace.wake);
    g_trace.threadRunning.store(false);
    // Once it has ended its reference is gone, and the driver's unload that follows unloads
    // the tracer. An ending thread needs the loader lock: under it (a close from an entry
    // routine) the thread ends later on its own.
    if (!LoaderLockHeld()) {
      WaitForSingleObject(g_trace.thread, kThreadStartWaitMs);
      CloseHandle(g_trace.thread);
      g_trace.thread = nullptr;
    }
  }
  ReleaseSRWLockExclusive(&g_trace.threadLock);
}

void CloseTraceFile(bool processExit) {
  if (processExit) {
    // Threads were ended where they stood: a lock one of them held stays held.
    if (TryAcquireSRWLockExclusive(&g_trace.fileLock)) {
      if (TryAcquireSRWLockExclusive(&g_trace.bufferLock)) {
        WriteOut(g_trace.front.bytes, g_trace.front.used);
        g_trace.front.used = 0;
        ReleaseSRWLockExclusive(&g_trace.bufferLock);
      }
      ReleaseSRWLockExclusive(&g_trace.fileLock);
    }
  } else {
    Flush();
  }
  if (g_trace.file != INVALID_HANDLE_VALUE) CloseHandle(g_trace.file);
  g_trace.file = INVALID_HANDLE_VALUE;
  if (processExit) return;
  if (g_trace.thread != nullptr) CloseHandle(g_trace.thread);
  if (g_trace.wake != nullptr) CloseHandle(g_trace.wake);
  if (g_trace.started != nullptr) CloseHandle(g_trace.started);
  g_trace.thread = g_trace.wake = g_trace.started = nullptr;
  if (g_trace.front.bytes != nullptr) HeapFree(GetProcessHeap(), 0, g_trace.front.bytes);
  if (g_trace.back.bytes != nullptr) HeapFree(GetProcessHeap(), 0, g_trace.back.bytes);
  g_trace.front = g_trace.back = Buffer{};
}
