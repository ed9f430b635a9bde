#include "process_usage.h"

#include <windows.h>
// psapi.h and tlhelp32.h need windows.h first.
#include <psapi.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstdint>

namespace {

constexpr int64_t kPrivateBytesMargin = 256 << 10;
constexpr int64_t kHandleMargin = 4;
constexpr int64_t kThreadMargin = 1;

int64_t CountThreads() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  const DWORD self = GetCurrentProcessId();
  int64_t count = 0;
  THREADENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == self) ++count;
    entry.dwSize = sizeof entry;
  }
  CloseHandle(snapshot);
  return count;
}

// This process's handles, found by asking about each handle value in turn: what
// GetProcessHandleCount answers on Windows, and the way to the same figure on Wine, whose
// GetProcessHandleCount reports 0. Not the system-wide handle list: Wine 8.0's server walks
// past the end of a process's empty handle table while it builds that list (its loop counter
// is unsigned, the table's last index -1), and dies; every program connected to it then
// stops, and threads that were waiting wait for ever.
int64_t CountHandlesByValue() {
  // Handle values are multiples of four, and a new handle takes the lowest free one, so the
  // table ends well before a long run of values that are not handles.
  constexpr uintptr_t kStep = 4;
  constexpr uintptr_t kRunPastTheLast = 1024;
  int64_t count = 0;
  uintptr_t last = 0;
  for (uintptr_t value = kStep; value <= last + kRunPastTheLast * kStep; value += kStep) {
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
      ++count;
      last = value;
    }
  }
  return count;
}

int64_t FirstFreeTlsSlot() {
  const DWORD slot = TlsAlloc();
  if (slot == TLS_OUT_OF_INDEXES) return -1;
  TlsFree(slot);
  return slot;
}

}  // namespace

ProcessUsage MeasureProcessUsage() {
  ProcessUsage usage;
  PROCESS_MEMORY_COUNTERS_EX memory = {};
  memory.cb = sizeof memory;
  if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                           sizeof memory)) {
    // The commit charge; Wine reports it only as PagefileUsage (the same figure on Windows).
    usage.privateBytes = static_cast<int64_t>(memory.PrivateUsage != 0 ? memory.PrivateUsage : memory.PagefileUsage);
  }
  DWORD handles = 0;
  if (GetProcessHandleCount(GetCurrentProcess(), &handles) && handles != 0) {
    usage.handles = handles;
  } else {
    usage.handles = CountHandlesByValue();
  }
  usage.threads = CountThreads();
  usage.firstFreeTlsSlot = FirstFreeTlsSlot();
  return usage;
}

std::string DescribeChange(const ProcessUsage& before, const ProcessUsage& after) {
  char text[320];
  std::snprintf(text, sizeof text,
                "private %+lld bytes (%lld -> %lld), handles %+lld (%lld), threads %+lld (%lld), "
                "first free TLS slot %lld -> %lld",
                static_cast<long long>(after.privateBytes - before.privateBytes),
                static_cast<long long>(before.privateBytes), static_cast<long long>(after.privateBytes),
                static_cast<long long>(after.handles - before.handles), static_cast<long long>(before.handles),
                static_cast<long long>(after.threads - before.threads), static_cast<long long>(before.threads),
                static_cast<long long>(before.firstFreeTlsSlot), static_cast<long long>(after.firstFreeTlsSlot));
  return text;
}

int CyclesFromEnvironment(int fallback) {
  const char* text = std::getenv("VQ_STRESS_CYCLES");
  if (text == nullptr) return fallback;
  const long value = std::strtol(text, nullptr, 10);
  return value > 0 && value <= 10000000 ? static_cast<int>(value) : fallback;
}

std::string ExpectNothingLeftBehind(const ProcessUsage& before, const ProcessUsage& after) {
  const std::string change = DescribeChange(before, after);
  EXPECT_LE(after.privateBytes - before.privateBytes, kPrivateBytesMargin) << change;
  EXPECT_LE(after.handles - before.handles, kHandleMargin) << change;
  EXPECT_LE(after.threads - before.threads, kThreadMargin) << change;
  // Lower is fine: a driver loaded at `before` holds a slot that its unload gave back.
  EXPECT_LE(after.firstFreeTlsSlot, before.firstFreeTlsSlot) << change;
  return change;
}
