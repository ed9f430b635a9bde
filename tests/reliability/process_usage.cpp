#include "process_usage.h"

#include <windows.h>
// psapi.h and tlhelp32.h need windows.h first.
#include <psapi.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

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

// The system's handle table, counted for this process: what GetProcessHandleCount answers on
// Windows, and the way to the same figure on Wine, whose GetProcessHandleCount reports 0.
int64_t CountHandlesInSystemTable() {
  struct HandleEntry {
    ULONG ownerProcess;
    BYTE objectType;
    BYTE flags;
    USHORT value;
    PVOID object;
    ACCESS_MASK access;
  };
  struct HandleTable {
    ULONG count;
    HandleEntry entries[1];
  };
  using QueryFn = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
  constexpr ULONG kSystemHandleInformation = 16;
  constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);
  const auto query = reinterpret_cast<QueryFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
  if (query == nullptr) return -1;
  std::vector<char> buffer(1 << 20);
  LONG status;
  ULONG length = 0;
  while ((status = query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &length)) ==
         kInfoLengthMismatch) {
    buffer.resize(buffer.size() * 2);
  }
  if (status != 0) return -1;
  const auto* table = reinterpret_cast<const HandleTable*>(buffer.data());
  const DWORD self = GetCurrentProcessId();
  int64_t count = 0;
  for (ULONG i = 0; i < table->count; ++i) {
    if (table->entries[i].ownerProcess == self) ++count;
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
    usage.handles = CountHandlesInSystemTable();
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
  EXPECT_EQ(after.firstFreeTlsSlot, before.firstFreeTlsSlot) << change;
  return change;
}
