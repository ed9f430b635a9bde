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
