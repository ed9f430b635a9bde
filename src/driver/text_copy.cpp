/*
 * Copies text into a fixed-length field and zeroes whatever the text leaves.
 */
#include "driver/text_copy.h"

#include <cstring>

char* CopyTextFixed(char* buffer, int32_t length, const char* text) {
  if (buffer == nullptr || length <= 0) return buffer;
  const size_t capacity = static_cast<size_t>(length);
  // Null text yields all zeros; strnlen reads at most `capacity` bytes.
  const size_t textLength = text ? strnlen(text, capacity) : 0;
  if (textLength > 0) memcpy(buffer, text, textLength);
  memset(buffer + textLength, 0, capacity - textLength);
  return buffer;
}
