// An open-addressing table: lookups on the callback's thread take a shared lock only, and
// the table never allocates.
#include "handle_names.h"

#include <windows.h>

#include <cstdio>

namespace {

constexpr uint32_t kBoardObject = 0x20000000;
constexpr uint32_t kSlots = 8192;  // more handles than that show as 0x%X

struct Slot {
  uint32_t handle;  // 0: empty
  uint32_t number;  // kind in the top bit, number below
};

constexpr uint32_t kBufferBit = 0x80000000;

struct Names {
  SRWLOCK lock = SRWLOCK_INIT;
  Slot slots[kSlots];
  uint32_t used = 0;
  uint32_t next[2] = {1, 1};
};
Names g_names;

// The modulo keeps the product's low 13 bits. Handles 1 and 2 start at slots 6577 and 4962, so
// neighbours land apart.
uint32_t Home(uint32_t handle) { return (handle * 2654435761u) % kSlots; }

}  // namespace

void NameHandle(uint32_t handle, HandleKind kind) {
  if (handle == 0 || handle == kBoardObject) return;
  AcquireSRWLockExclusive(&g_names.lock);
  // Names are stored for at most 4096 handles, half the slots. The empty rest is what ends the
  // probing loops here and in HandleName, which have no other bound.
  if (g_names.used < kSlots / 2) {
    for (uint32_t i = Home(handle);; i = (i + 1) % kSlots) {
      Slot& slot = g_names.slots[i];
      if (slot.handle == handle) break;
      if (slot.handle == 0) {
        const int k = kind == HandleKind::kBuffer ? 1 : 0;
        slot.handle = handle;
        // The second buffer is stored as 0x80000002 and shown as buffer#2.
        slot.number = g_names.next[k]++ | (k == 1 ? kBufferBit : 0);
        ++g_names.used;
        break;
      }
    }
  }
  ReleaseSRWLockExclusive(&g_names.lock);
}

void HandleName(uint32_t handle, char* out) {
  if (handle == kBoardObject) {
    snprintf(out, 24, "board");
    return;
  }
  // Numbers start at 1, so 0 can stand for a handle that was not found.
  uint32_t number = 0;
  if (handle != 0) {
    AcquireSRWLockShared(&g_names.lock);
    for (uint32_t i = Home(handle);; i = (i + 1) % kSlots) {
      const Slot& slot = g_names.slots[i];
      // Single entries are never removed, so an empty slot proves that the handle is not further
      // along.
      if (slot.handle == 0) break;
      if (slot.handle == handle) {
        number = slot.number;
        break;
      }
    }
    ReleaseSRWLockShared(&g_names.lock);
  }
  if (number == 0) {
    snprintf(out, 24, "0x%lX", static_cast<unsigned long>(handle));
  } else {
    snprintf(out, 24, "%s#%lu", (number & kBufferBit) ? "buffer" : "channel",
             static_cast<unsigned long>(number & ~kBufferBit));
  }
}

void ForgetHandles() {
  AcquireSRWLockExclusive(&g_names.lock);
  // Clearing the whole table at once leaves no gap in a probe's path.
  for (Slot& slot : g_names.slots) slot = Slot{0, 0};
  g_names.used = 0;
  g_names.next[0] = g_names.next[1] = 1;
  ReleaseSRWLockExclusive(&g_names.lock);
}
