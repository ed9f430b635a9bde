// The per-level colour paths behind ExchangeToRgb; each SIMD file is built for its own
// instruction set and is only called when the CPU has it.
#pragma once

#include <cstddef>
#include <cstdint>

// Outputs at least this large are written with stores that bypass the cache: they would only
// evict the source, and the host reads the frame much later.
inline constexpr size_t kStreamingBytes = size_t{4} << 20;

void ExchangeToRgbScalar(uint8_t* dst, const uint8_t* src, size_t pixels, size_t bytesPerPixel);

// bytesPerPixel is 3 or 4.
void ExchangeToRgbSsse3(uint8_t* dst, const uint8_t* src, size_t pixels, size_t bytesPerPixel);
void ExchangeToRgbAvx2(uint8_t* dst, const uint8_t* src, size_t pixels, size_t bytesPerPixel);
