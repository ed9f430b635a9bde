// Large blocks of the board's own memory, taken with malloc so that a failure is a null pointer
// the caller reports: the board is built without exceptions, where a failed new ends the
// process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

struct FreeHeapBytes {
  void operator()(uint8_t* bytes) const { std::free(bytes); }
};
using HeapBytes = std::unique_ptr<uint8_t[], FreeHeapBytes>;

// Null when the memory cannot be had.
inline HeapBytes AllocateHeapBytes(size_t count) {
  return HeapBytes(static_cast<uint8_t*>(std::malloc(count > 0 ? count : 1)));
}
