#include "acquisition/thread_geometry.h"

#include <windows.h>

#include <cstdint>

#include "driver/process_exit.h"

namespace {

// The numbers of GeometryBook, one per thread in a slot of the system's thread-local storage:
// 0 (the value of every slot until it is set) for a thread not bound. The slot is taken at the
// first delivery and given back when the DLL unloads.
struct ThreadGeometries {
  DWORD slot = TLS_OUT_OF_INDEXES;
  GeometryBook book;
  uint32_t processDelivered = 0;  // the number of the geometry the process last delivered

  ~ThreadGeometries() {
    // At process exit the slots go with the process; the call could only wait there, on a
    // lock an ended thread may hold.
    if (slot != TLS_OUT_OF_INDEXES && !ProcessIsExiting()) TlsFree(slot);
  }
};

constinit ThreadGeometries g_geometries;  // the driver lock

bool HaveSlot() {
  if (g_geometries.slot == TLS_OUT_OF_INDEXES) g_geometries.slot = TlsAlloc();
  return g_geometries.slot != TLS_OUT_OF_INDEXES;
}

uint32_t ThreadNumber() {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(TlsGetValue(g_geometries.slot)));
}

void SetThreadNumber(uint32_t number) {
  TlsSetValue(g_geometries.slot, reinterpret_cast<void*>(static_cast<uintptr_t>(number)));
}

}  // namespace

void BindThreadGeometry(const FrameGeometry& delivered) {
  const uint32_t number = g_geometries.book.NumberOf(delivered);
  g_geometries.processDelivered = number;
  if (HaveSlot()) SetThreadNumber(number);
}

bool ThreadMayRead(const FrameGeometry& current) {
  if (g_geometries.processDelivered == 0) return true;  // nobody asked: nothing to hold to
  FrameGeometry bound;
  if (!HaveSlot()) {
    // Without a slot of its own every thread counts as one that never asked.
    return g_geometries.book.Find(g_geometries.processDelivered, &bound) && bound == current;
  }
  uint32_t number = ThreadNumber();
  if (number == 0) {
    number = g_geometries.processDelivered;
    SetThreadNumber(number);
  }
  return g_geometries.book.Find(number, &bound) && bound == current;
}
