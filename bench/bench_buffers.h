// Buffers laid out as the driver meets them: its frames are whole pages from VirtualAlloc, a
// host's buffer comes from its own heap, a few bytes into a page.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

class PageBuffer {
 public:
  explicit PageBuffer(size_t bytes)
      : data_(static_cast<uint8_t*>(
            VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE))) {}
  ~PageBuffer() {
    if (data_ != nullptr) VirtualFree(data_, 0, MEM_RELEASE);
  }
  PageBuffer(const PageBuffer&) = delete;
  PageBuffer& operator=(const PageBuffer&) = delete;
  uint8_t* data() const { return data_; }

 private:
  uint8_t* data_;
};

inline size_t PageOffset(const void* p) { return reinterpret_cast<uintptr_t>(p) % 4096; }

// A frame's bytes: no run of equal bytes, so no kernel meets a case faster than real pictures.
inline void FillPattern(uint8_t* p, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(i * 7 + (i >> 12));
}
