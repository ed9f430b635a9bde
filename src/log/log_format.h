// The log's pure pieces, free of Windows calls: elapsed time and line layout.
#pragma once

#include <cstddef>
#include <cstdint>

// The line layout: elapsed seconds right-aligned in five with two decimals, then the text.
inline constexpr const char kLogLineFormat[] = "Time %5.2f => %s\n";

// Seconds from `start` to `now`, two millisecond tick counts. The difference is taken modulo
// 2^32, so a tick counter that wrapped in between still gives the short positive interval.
double ElapsedSeconds(uint32_t start, uint32_t now);

// Lays out one line (with its "\n") into `buffer` of `size` bytes, zero-terminated when
// `size` > 0. Returns the line's full length, as snprintf does: a result >= `size` means the
// line was cut and a buffer of result + 1 bytes holds it whole.
int FormatLogLine(char* buffer, size_t size, double seconds, const char* text);
