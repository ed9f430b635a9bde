#include "driver/loader_lock.h"

#include <windows.h>

#include <cstdint>

bool ThisThreadHoldsTheLoaderLock() {
  // The process environment block names the loader lock, a critical section. Only its owner
  // writes its own id into it, so reading it unlocked cannot mistake another thread for this
  // one.
#if defined(__i386__)
  const uint8_t* peb = nullptr;
  __asm__("movl %%fs:0x30, %0" : "=r"(peb));
  constexpr size_t kLoaderLockOffset = 0xA0;
#else
  const uint8_t* peb = nullptr;
  __asm__("movq %%gs:0x60, %0" : "=r"(peb));
  constexpr size_t kLoaderLockOffset = 0x110;
#endif
  if (peb == nullptr) return false;
  const auto* lock = *reinterpret_cast<RTL_CRITICAL_SECTION* const*>(peb + kLoaderLockOffset);
  if (lock == nullptr) return false;
  const auto owner = reinterpret_cast<uintptr_t>(
      static_cast<HANDLE>(*const_cast<HANDLE volatile*>(&lock->OwningThread)));
  return owner == GetCurrentThreadId();
}
