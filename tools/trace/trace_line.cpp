#include "trace_line.h"

#include <cstdio>
#include <cstring>

void TraceLine::Put(char c) {
  if (size_ < kCapacity - 2) text_[size_++] = c;  // room kept for the CR LF
}

void TraceLine::Put(const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) Put(text[i]);
}

void TraceLine::Begin(uint64_t micros, uint32_t thread) {
  size_ = 0;
  char head[48];
  const int n = snprintf(head, sizeof head, "%llu.%06llu %lu ", static_cast<unsigned long long>(micros / 1000000),
                         static_cast<unsigned long long>(micros % 1000000), static_cast<unsigned long>(thread));
  Put(head, static_cast<size_t>(n));
}

void TraceLine::BeginNote(uint64_t micros, uint32_t thread) {
  Begin(micros, thread);
  Put("# ", 2);
}

void TraceLine::Text(const char* text) { Put(text, strlen(text)); }

void TraceLine::Open(const char* entry) {
  Text(entry);
  Put('(');
}

void TraceLine::Separator() { Put(", ", 2); }

void TraceLine::Decimal(int32_t value) {
  char digits[16];
  Put(digits, static_cast<size_t>(snprintf(digits, sizeof digits, "%ld", static_cast<long>(value))));
}

void TraceLine::Unsigned(uint32_t value) {
  char digits[16];
  Put(digits, static_cast<size_t>(snprintf(digits, sizeof digits, "%lu", static_cast<unsigned long>(value))));
}

void TraceLine::Hex(int32_t identifier) {
  char digits[16];
  Put(digits, static_cast<size_t>(snprintf(digits, sizeof digits, "0x%lX",
                                           static_cast<unsigned long>(static_cast<uint32_t>(identifier)))));
}

void TraceLine::Pointer(const void* pointer) {
  if (pointer == nullptr) {
    Text("NULL");
    return;
  }
  Address(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer)));
}

void TraceLine::Address(uint32_t address) {
  char digits[16];
  Put(digits, static_cast<size_t>(snprintf(digits, sizeof digits, "0x%08lX", static_cast<unsigned long>(address))));
}

void TraceLine::Quoted(const char* text) {
  if (text == nullptr) {
    Text("NULL");
    return;
  }
  Put('"');
  size_t i = 0;
  for (; text[i] != '\0' && i < kLongestText; ++i) {
    switch (text[i]) {
      case '"': Put("\\\"", 2); break;
      case '\n': Put("\\n", 2); break;
      case '\r': Put("\\r", 2); break;
      default: Put(text[i]); break;
    }
  }
  if (text[i] != '\0') Put("...", 3);
  Put('"');
}

void TraceLine::Float(double value) {
  char digits[40];
  Put(digits, static_cast<size_t>(snprintf(digits, sizeof digits, "%g", value)));
}

void TraceLine::Handle(const char* name) { Text(name); }

void TraceLine::OutMark(const void* pointer, bool written) {
  if (pointer == nullptr) {
    Text("NULL");
  } else if (!written) {
    Put("&?", 2);
  } else {
    Put('&');
  }
}

void TraceLine::Close(int32_t status) {
  Put(") -> ", 5);
  Decimal(status);
}

void TraceLine::End() {
  text_[size_++] = '\r';
  text_[size_++] = '\n';
}
