// The per-level colour paths behind ExchangeToRgb; each SIMD file is built for its own
// instruction set and is only called when the CPU has it.
#pragma once

#include <cstddef>
#include <cstdint>

// Outputs at least this large are written with stores that bypass the cache: with their source
// they outgrow a typical last-level cache, so cached stores would only evict the source. Below
// it, output and source stay cached and cached stores are faster (measured).
inline constexpr size_t kStreamingBytes = size_t{16} << 20;

// How far ahead of the loads the streaming loops prefetch the source.
inline constexpr size_t kPrefetchAhead = 1024;

// A store slows every later load from its page offset (the low 12 address bits) while it is
// still in flight. Whether the three-byte path should run from the end of the frame to its
// start, so that its loads never come upon the page offsets of stores just made.
bool ExchangeBackward(const uint8_t* dst, const uint8_t* src);

void ExchangeToRgbScalar(uint8_t* dst, const uint8_t* src, size_t pixels, size_t bytesPerPixel);

// bytesPerPixel is 3 or 4.
void ExchangeToRgbSsse3(uint8_t* dst, const uint8_t* src, size_t pixels, size_t bytesPerPixel);
void ExchangeToRgbAvx2(uint8_t* dst, const uint8_t* src, size_t pixels, size_t bytesPerPixel);
