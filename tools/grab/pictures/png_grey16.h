// 16-bit grey PNG, which the image-writing library does not offer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Appends a complete PNG file (colour type 0, bit depth 16, no interlace) of `width` x
// `height` little-endian 16-bit samples to `bytes`; leaves `bytes` empty when compression fails.
void EncodePngGrey16(const uint8_t* samples, int32_t width, int32_t height, std::vector<uint8_t>* bytes);

// The CRC-32 of PNG chunks (ISO 3309, reflected polynomial 0xEDB88320).
uint32_t PngCrc32(const uint8_t* data, size_t length, uint32_t crc = 0);
