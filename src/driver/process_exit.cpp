#include "driver/process_exit.h"

#include <windows.h>

#include <atomic>

namespace {

using ShutdownQuery = BOOLEAN(NTAPI*)();

// Looked up at the first question, which OpenDriver asks, so the exit's own question only
// reads it back. Two threads asking at once both look it up and store the same address.
std::atomic<ShutdownQuery> g_query{nullptr};
std::atomic<bool> g_lookedUp{false};

}  // namespace

bool ProcessIsExiting() {
  if (!g_lookedUp.load(std::memory_order_acquire)) {
    if (HMODULE ntdll = GetModuleHandleA("ntdll.dll")) {
      g_query.store(reinterpret_cast<ShutdownQuery>(
                        reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlDllShutdownInProgress"))),
                    std::memory_order_relaxed);
    }
    g_lookedUp.store(true, std::memory_order_release);
  }
  const ShutdownQuery query = g_query.load(std::memory_order_relaxed);
  return query != nullptr && query() != 0;
}
