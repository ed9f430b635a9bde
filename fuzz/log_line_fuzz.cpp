// The log's line layout: any text, at any elapsed time, into buffers of every small size and
// one that holds the line whole.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_input.h"
#include "log/log_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  uint32_t start = 0, now = 0;
  std::memcpy(&start, data, 4);
  std::memcpy(&now, data + 4, 4);
  const double seconds = ElapsedSeconds(start, now);
  if (!(seconds >= 0) || seconds > 4294967.295) std::abort();
  const std::string text = InputText(data + 8, size - 8);
  const int whole = FormatLogLine(nullptr, 0, seconds, text.c_str());
  if (whole < 0) std::abort();
  std::vector<char> buffer(static_cast<size_t>(whole) + 1);
  for (size_t cap = 1; cap <= buffer.size(); cap = cap < 16 ? cap + 1 : cap * 2) {
    if (FormatLogLine(buffer.data(), cap, seconds, text.c_str()) != whole) std::abort();
    if (std::strlen(buffer.data()) >= cap) std::abort();
  }
  if (FormatLogLine(buffer.data(), buffer.size(), seconds, text.c_str()) != whole ||
      buffer[static_cast<size_t>(whole) - 1] != '\n')
    std::abort();
  return 0;
}
